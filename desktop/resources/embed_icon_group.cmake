# Writes OUTPUT: the C++ source of the executable's resources outside Windows, the icon file INPUT
# as icon group boru::app_icon_resource (what the resource compiler does on Windows).
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(([^,]*,){16})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}.
#include <win32/module_resources.h>

#include \"app_icon.h\"

namespace {
constexpr unsigned char icon_file[] = {
  ${bytes}
};
constexpr win32::IconGroupResource icon_groups[] = {{boru::app_icon_resource, icon_file, sizeof icon_file}};
}  // namespace

extern \"C\" const win32::ModuleResources win32_module_resources{icon_groups, 1};
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
