#!/usr/bin/env python3
"""Start-up of the shell against a minimal GTK + WebKitGTK program showing the same page.

For each run of each program: the wall time from exec to the page's load event (reported by the
page to a loopback listener) and the peak resident set size of the UI process at that moment.
Both run on a private Xvfb display with openbox, each run with a fresh HOME.

Usage: startup_bench.py [BUILD_DIR] [--runs N]     (BUILD_DIR defaults to build/release)
"""

import argparse
import http.server
import os
import pathlib
import re
import shutil
import signal
import statistics
import subprocess
import tempfile
import threading
import time


class Listener(http.server.ThreadingHTTPServer):
    def __init__(self, port):
        super().__init__(("127.0.0.1", port), Handler)
        self.arrived = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.server.body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.server.arrival = time.monotonic()
        self.server.arrived.set()
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()

    def log_message(self, *args):
        pass


def start_display(workdir):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read_end)
    display = ":" + number.decode().strip()
    wm = subprocess.Popen(["openbox"], env={"DISPLAY": display, "HOME": str(workdir), "PATH": "/usr/bin:/bin"},
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return display, [wm, xvfb]


def peak_rss_kib(pid):
    status = pathlib.Path(f"/proc/{pid}/status").read_text()
    return int(re.search(r"VmHWM:\s+(\d+) kB", status).group(1))


def run_until_report(command, display, listener, workdir, read):
    """Starts `command` with a fresh HOME, waits for the page's report, and returns what
    read(process, seconds from exec to the report) makes of it before the program is ended."""
    home = pathlib.Path(tempfile.mkdtemp(dir=workdir))
    env = {"DISPLAY": display, "HOME": str(home), "XDG_DATA_HOME": str(home / "data"), "PATH": "/usr/bin:/bin"}
    listener.arrived.clear()
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not listener.arrived.wait(60):
        process.kill()
        raise SystemExit(f"{command[0]}: the page never reported its load")
    result = read(process, listener.arrival - start)
    process.send_signal(signal.SIGTERM)
    process.wait(30)
    shutil.rmtree(home, ignore_errors=True)
    return result


def run_alternately(programs, port, runs, read, warm_up=None):
    """Starts each of `programs` (name: command) `runs` times, alternating, on one private display
    with a listener on `port`; returns per name the list of read(name, body of the report,
    process, seconds from exec to the report). `warm_up` names a program started once before."""
    listener = Listener(port)
    threading.Thread(target=listener.serve_forever, daemon=True).start()
    workdir = pathlib.Path(tempfile.mkdtemp(prefix="boru-bench-"))
    display, services = start_display(workdir)
    results = {name: [] for name in programs}
    try:
        if warm_up:
            run_until_report(programs[warm_up], display, listener, workdir, lambda *_: None)
        for _ in range(runs):
            for name, command in programs.items():
                results[name].append(run_until_report(command, display, listener, workdir,
                                                      lambda p, s, name=name: read(name, listener.body, p, s)))
    finally:
        for service in services:
            service.terminate()
            service.wait()
        listener.shutdown()
        shutil.rmtree(workdir, ignore_errors=True)
    return results


def bench_arguments(doc, runs, web_folder, port_file, port_pattern):
    """The command line of a comparison: the runs asked for, the build's benchmark folder, its web
    folder and the report port that the build wrote into `port_file` there."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir", nargs="?", default="build/release")
    parser.add_argument("--runs", type=int, default=runs)
    args = parser.parse_args()
    bench = pathlib.Path(args.build_dir).resolve() / "desktop" / "bench"
    web = bench / web_folder
    port = int(re.search(port_pattern, (web / port_file).read_text()).group(1))
    return args.runs, bench, web, port


def main():
    runs, bench, web, port = bench_arguments(__doc__, 10, "startup-bench-web", "bench-report.js",
                                             r"127\.0\.0\.1:(\d+)")
    programs = {
        "shell": [str(bench / "boru_startup_bench_shell")],
        "minimal": [str(bench / "boru_minimal_webview"), str(web)],
    }
    # The warm-up start fills the page cache for both.
    results = run_alternately(programs, port, runs,
                              lambda _name, _body, process, seconds: (seconds, peak_rss_kib(process.pid)),
                              warm_up="minimal")

    print(f"{runs} runs each, exec to load event / peak RSS of the UI process")
    medians = {}
    for name, samples in results.items():
        times = [s for s, _ in samples]
        rss = [r for _, r in samples]
        medians[name] = (statistics.median(times), statistics.median(rss))
        print(f"{name:8} time ms: median {medians[name][0] * 1000:7.1f}  min {min(times) * 1000:7.1f}  "
              f"max {max(times) * 1000:7.1f}   peak RSS MiB: median {medians[name][1] / 1024:6.1f}  "
              f"min {min(rss) / 1024:6.1f}  max {max(rss) / 1024:6.1f}")
    time_ratio = medians["shell"][0] / medians["minimal"][0]
    rss_ratio = medians["shell"][1] / medians["minimal"][1]
    print(f"shell / minimal: time {time_ratio:.3f}, peak RSS {rss_ratio:.3f} (goal: at most 1.10 each)")


if __name__ == "__main__":
    main()
