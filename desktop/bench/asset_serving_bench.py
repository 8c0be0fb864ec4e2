#!/usr/bin/env python3
"""Serving the whole web client: the shell against a minimal GTK + WebKitGTK program.

A page fetches every file of the synthetic web client (781 files) in batches of 16, three passes;
each start of a program counts its best pass. The shell answers from its asset table, the minimal
program synchronously on the main thread from the folder on disk. Starts alternate between the
two, on a private Xvfb display with openbox, each with a fresh HOME.

Usage: asset_serving_bench.py [BUILD_DIR] [--runs N]     (BUILD_DIR defaults to build/release)
"""

import json
import os
import statistics

from startup_bench import bench_arguments, run_alternately


def best_pass(name, body):
    report = json.loads(body)
    if "error" in report:
        raise SystemExit(f"{name}: {report['error']}")
    return min(report["times"]), (report["files"], report["bytes"])


def main():
    runs, bench, web, port = bench_arguments(__doc__, 5, "asset-serving-web", "files.js", r"reportPort = (\d+);")
    programs = {
        "shell": [str(bench / "boru_asset_serving_bench_shell")],
        "minimal": [str(bench / "boru_minimal_webview"), "--from-disk", str(web)],
    }
    # The warm-up start fills the page cache for the minimal program's reads.
    runs = run_alternately(programs, port, runs, lambda name, body, *_: best_pass(name, body),
                           warm_up="minimal")
    shapes = {shape for samples in runs.values() for _, shape in samples}
    if len(shapes) != 1:
        raise SystemExit(f"the programs fetched different files (count, bytes): {sorted(shapes)}")
    shape = shapes.pop()
    results = {name: [best for best, _ in samples] for name, samples in runs.items()}

    print(f"{shape[0]} files, {shape[1] / 1e6:.1f} MB, batches of 16; {runs} starts each, "
          f"best of three passes per start; load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    medians = {}
    for name, times in results.items():
        medians[name] = statistics.median(times)
        print(f"{name:8} ms: median {medians[name]:7.1f}  min {min(times):7.1f}  max {max(times):7.1f}  "
              f"all {' '.join(f'{t:.1f}' for t in times)}")
    print(f"shell / minimal: {medians['shell'] / medians['minimal']:.3f} (goal: at most 1.03)")


if __name__ == "__main__":
    main()
