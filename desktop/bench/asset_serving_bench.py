#!/usr/bin/env python3
"""Serving the whole web client: the shell against a minimal GTK + WebKitGTK program.

A page fetches every file of the synthetic web client (781 files) in batches of 16, eight passes;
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
    starts, bench, web, port = bench_arguments(__doc__, 20, "asset-serving-web", "files.js", r"reportPort = (\d+);")
    programs = {
        "shell": [str(bench / "boru_asset_serving_bench_shell")],
        "minimal": [str(bench / "boru_minimal_webview"), "--from-disk", str(web)],
    }
    # The warm-up start fills the page cache for the minimal program's reads.
    runs = run_alternately(programs, port, starts, lambda name, body, *_: best_pass(name, body),
                           warm_up="minimal")
    shapes = {shape for samples in runs.values() for _, shape in samples}
    if len(shapes) != 1:
        raise SystemExit(f"the programs fetched different files (count, bytes): {sorted(shapes)}")
    shape = shapes.pop()
    results = {name: [best for best, _ in samples] for name, samples in runs.items()}

    print(f"{shape[0]} files, {shape[1] / 1e6:.1f} MB, batches of 16; {starts} starts each, "
          f"best of eight passes per start; load average {os.getloadavg()[0]:.1f} on {len(os.sched_getaffinity(0))} cores")
    medians = {}
    for name, times in results.items():
        medians[name] = statistics.median(times)
        print(f"{name:8} ms: median {medians[name]:7.1f}  min {min(times):7.1f}  max {max(times):7.1f}  "
              f"all {' '.join(f'{t:.1f}' for t in times)}")
    # Starts alternate, so each pair saw much the same machine: their ratios show the spread.
    pairs = sorted(shell / minimal for shell, minimal in zip(results["shell"], results["minimal"]))
    print(f"shell / minimal: {medians['shell'] / medians['minimal']:.3f} (goal: at most 1.03); "
          f"per pair of starts: median {statistics.median(pairs):.3f}, "
          f"middle half {pairs[len(pairs) // 4]:.3f} to {pairs[(3 * len(pairs)) // 4]:.3f}")


if __name__ == "__main__":
    main()
