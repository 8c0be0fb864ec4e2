#!/usr/bin/env bash
# Renders the bundle icons of desktop/icons/ from icon.svg: the three PNG sizes, and icon.ico with
# the images of the executable's icon group (16, 24, 32, 48, 64 and 256 pixels, each in PNG form).
# The results are committed; run this again only after a change to icon.svg.
set -euo pipefail
cd "$(dirname "$0")/../desktop/icons"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() {  # render SIZE FILE
  /usr/bin/convert -background none -density 384 icon.svg -resize "$1x$1" -strip "PNG32:$2"
}
render 32 32x32.png
render 128 128x128.png
render 256 128x128@2x.png
for size in 16 24 32 48 64 256; do render "$size" "$work/$size.png"; done

python3 - "$work" <<'PY'
import struct, sys
sizes = [16, 24, 32, 48, 64, 256]
images = [open(f"{sys.argv[1]}/{s}.png", "rb").read() for s in sizes]
header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
entries, data = b"", b""
for size, png in zip(sizes, images):
    side = size % 256  # 0 stands for 256
    entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset + len(data))
    data += png
open("icon.ico", "wb").write(header + entries + data)
PY
