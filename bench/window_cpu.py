#!/usr/bin/env python3
"""What the window costs the program and the X server together: for each build given, in turn,
a fresh Xvfb at 1920 x 1080 x 24 with no window manager, wobblejar in a window on it (fullscreen
with --fullscreen), the start key typed with xdotool, a few seconds to settle, then the user and
system CPU time of the program and of Xvfb (from /proc) over a stretch of the run.

    bench/window_cpu.py BUILD [BUILD...] [--fullscreen | --unmapped] [--seconds 10] [--runs 3]
                                         [--cores 12,13]

Both processes run on the cores given (taskset; --cores '' for any core), so that builds compared
turn about see the same machine. --unmapped unmaps the window after the start key, so that nothing
is drawn. Prints one line a run and build: the program's, the server's and the sum's share of a
core.
"""
import argparse
import os
import signal
import subprocess
import sys
import time

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User plus system CPU time so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def wait_until(check, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.05)
    sys.exit(f"timed out waiting for {what}")


def free_display():
    for n in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    sys.exit("no free X display number")


def run_once(build, case, seconds, settle, cores):
    pinned = ["taskset", "-c", cores] if cores else []
    display = free_display()
    server = subprocess.Popen(pinned + ["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten",
                               "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=display, WOBBLEJAR_OUTPUT="window", WOBBLEJAR_SEED="2024")
    env.pop("WAYLAND_DISPLAY", None)
    if case == "fullscreen":
        env["WOBBLEJAR_FULLSCREEN"] = "1"
    program = None
    try:
        wait_until(lambda: os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"), 10, "Xvfb")
        program = subprocess.Popen(pinned + [os.path.join(build, "wobblejar")], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        window = []

        def window_shown():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Wobblejar$"], env=env,
                                   capture_output=True, text=True)
            window[:] = found.stdout.split()
            return found.returncode == 0 and window

        wait_until(window_shown, 10, "the window")
        subprocess.run(["xdotool", "key", "space"], env=env, check=True)
        if case == "unmapped":
            subprocess.run(["xdotool", "windowunmap", window[0]], env=env, check=True)
        time.sleep(settle)
        before = (cpu_seconds(program.pid), cpu_seconds(server.pid), time.monotonic())
        time.sleep(seconds)
        after = (cpu_seconds(program.pid), cpu_seconds(server.pid), time.monotonic())
        elapsed = after[2] - before[2]
        return (after[0] - before[0]) / elapsed, (after[1] - before[1]) / elapsed
    finally:
        if program:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(5)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        server.terminate()
        server.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("builds", nargs="+")
    shown = parser.add_mutually_exclusive_group()
    shown.add_argument("--fullscreen", action="store_const", dest="case", const="fullscreen", default="window")
    shown.add_argument("--unmapped", action="store_const", dest="case", const="unmapped")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--settle", type=float, default=3)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cores", default="12,13")
    args = parser.parse_args()
    for run in range(1, args.runs + 1):
        for build in args.builds:
            program, server = run_once(build, args.case, args.seconds, args.settle, args.cores)
            print(f"{args.case} run {run} {build}: program {100 * program:.1f} %, X server {100 * server:.1f} %, "
                  f"together {100 * (program + server):.1f} %", flush=True)


if __name__ == "__main__":
    main()
