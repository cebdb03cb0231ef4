#!/usr/bin/env python3
"""Start-up of the application against a bare Qt Quick Controls window.

Runs the two programs in turn (A B A B ...), offscreen, each in the same
prepared profile, and times every run from the spawn to the "first frame"
line (VELISTO_EXIT_AFTER_FIRST_FRAME, see src/shell/helper/first_frame_probe.h).
Prints the medians, the median of the pair-by-pair ratios, the resident
memory at the first frame and, with --settle, some time after it.

  bench/startup_bench.py --build build [-n 10] [--settle 3000] [--app OTHER_BINARY]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(command, env, settle_ms, timeout_s):
    env = dict(env, VELISTO_EXIT_AFTER_FIRST_FRAME=str(settle_ms))
    start = time.monotonic()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    first_ms = None
    first_line = settled_line = ""
    deadline = start + timeout_s
    for line in proc.stdout:
        if line.startswith("first frame:") and first_ms is None:
            first_ms = (time.monotonic() - start) * 1000.0
            first_line = line.strip()
        elif line.startswith("settled:"):
            settled_line = line.strip()
        if time.monotonic() > deadline:
            proc.kill()
            break
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = status
    return first_ms, first_line, settled_line, usage.ru_maxrss / 1024.0


def field(line, name):
    """The number after `name` in a probe line ("rss 120.5 MB" -> 120.5)."""
    words = line.replace(",", "").split()
    for i, word in enumerate(words[:-1]):
        if word == name:
            return float(words[i + 1])
    return None


def prepare_profile(root, build, app):
    for d in ("data", "config", "cache", "home", "runtime"):
        os.makedirs(os.path.join(root, d), exist_ok=True)
    os.chmod(os.path.join(root, "runtime"), 0o700)
    env = dict(os.environ, XDG_DATA_HOME=f"{root}/data", XDG_CONFIG_HOME=f"{root}/config",
               XDG_CACHE_HOME=f"{root}/cache", XDG_RUNTIME_DIR=f"{root}/runtime", HOME=f"{root}/home",
               QT_QPA_PLATFORM="offscreen", LC_NUMERIC="C")
    # Every address the app would reach points at a closed local port (1 to 7): the
    # start never leaves this machine.
    server = os.path.join(build, "tools", "dev_server", "velisto_dev_server")
    prefs = os.path.join(root, "data", "velisto", "preferences.json")
    if os.path.exists(server):
        subprocess.run([server, "--port-base", "1", "--write-prefs", prefs], check=True, stdout=subprocess.DEVNULL)
    else:
        sys.exit(f"build the stand-in server first: {server}")
    # The first start copies the bundled database; the measured starts are the later ones.
    run_once([app], env, 4000, 120)
    return env


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("-n", type=int, default=10, help="measured pairs")
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--settle", type=int, default=0, help="also measure the memory this many ms after the first frame")
    parser.add_argument("--app", help="the program to measure (default: the build's velisto)")
    args = parser.parse_args()

    app = args.app or os.path.join(args.build, "velisto")
    reference = os.path.join(args.build, "bench", "startup_reference")
    with tempfile.TemporaryDirectory(prefix="velisto-startup-") as root:
        env = prepare_profile(root, args.build, app)
        rows = {"app": [], "reference": []}
        for i in range(args.warmup + args.n):
            for name, command in (("app", [app]), ("reference", [reference])):
                first_ms, first_line, settled_line, peak = run_once(command, env, 0, 60)
                if i >= args.warmup and first_ms is not None:
                    rows[name].append((first_ms, field(first_line, "rss"), field(first_line, "libraries"), peak))
        settled = []
        for _ in range(args.n if args.settle else 0):
            _, _, line, _ = run_once([app], env, args.settle, 60)
            if line:
                settled.append((field(line, "rss"), field(line, "peak")))

    def med(values):
        values = [v for v in values if v is not None]
        return statistics.median(values) if values else float("nan")

    pairs = min(len(rows["app"]), len(rows["reference"]))
    print(f"{pairs} pairs")
    for name in ("app", "reference"):
        r = rows[name]
        times = [x[0] for x in r]
        print(f"{name:10s} first frame median {med(times):7.1f} ms (min {min(times):.1f}, max {max(times):.1f}), "
              f"rss {med([x[1] for x in r]):6.1f} MB, peak {med([x[3] for x in r]):6.1f} MB, "
              f"libraries {med([x[2] for x in r]):.0f}")
    ratios = [a[0] / b[0] for a, b in zip(rows["app"], rows["reference"])]
    if ratios:
        print(f"ratio app/reference median {med(ratios):.2f} (min {min(ratios):.2f}, max {max(ratios):.2f})")
    if settled:
        print(f"app {args.settle} ms after the first frame: rss median {med([s[0] for s in settled]):.1f} MB, "
              f"peak {med([s[1] for s in settled]):.1f} MB ({len(settled)} runs)")


if __name__ == "__main__":
    main()
