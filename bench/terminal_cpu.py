#!/usr/bin/env python3
"""What a terminal frame costs the program itself: wobblejar in a pseudo-terminal of the given size,
read as fast as a local terminal reads it, its own CPU time over a stretch of the run divided by
the frames it wrote in that stretch. The time is the scheduler's count in nanoseconds
(/proc/PID/schedstat); the share of it in the kernel is the tick counts' (/proc/PID/stat), which
are too coarse for the total.

    bench/terminal_cpu.py BUILD [--size 160x50] [--graphics cells] [--colours 24|256|16]
                                [--seconds 10] [--runs 3]

Frames are counted by the synchronized-update sequence that opens each half-block frame, or the
sixel or kitty image's introducer. Prints one line a run: ms of CPU a frame (and how much of it in
the program and in the kernel), frames a second, bytes a frame, and the share of a core.
"""
import argparse
import os
import pty
import select
import signal
import struct
import sys
import termios
import fcntl
import time

FRAME_MARKS = {"cells": b"\x1b[?2026h", "sixel": b"\x1bP0;1;0q", "kitty": b"\x1b_Ga=T"}


def cpu_seconds(pid):
    """CPU time so far, and the user and system ticks so far."""
    with open(f"/proc/{pid}/schedstat") as f:
        total = int(f.read().split()[0]) / 1e9
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return total, int(fields[11]), int(fields[12])  # utime, stime in ticks


def run_once(build, columns, rows, graphics, colours, seconds):
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "TERM": "xterm-256color" if colours != 16 else "xterm",
        "LC_ALL": "C.UTF-8",
        "WOBBLEJAR_OUTPUT": "terminal",
        "WOBBLEJAR_TERMINAL_GRAPHICS": graphics,
        "WOBBLEJAR_SEED": "2024",
    }
    if colours == 24:
        env["COLORTERM"] = "truecolor"
    pid, master = pty.fork()
    if pid == 0:
        os.execve(os.path.join(build, "wobblejar"), ["wobblejar"], env)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, columns * 8, rows * 16))
    os.kill(pid, signal.SIGWINCH)
    mark = FRAME_MARKS[graphics]

    def read_for(length, counting):
        frames, total, tail = 0, 0, b""
        end = time.monotonic() + length
        while time.monotonic() < end:
            ready, _, _ = select.select([master], [], [], 0.05)
            if not ready:
                continue
            try:
                chunk = os.read(master, 1 << 20)
            except OSError:
                break
            if counting:
                seen = tail + chunk
                frames += seen.count(mark)
                tail = seen[-(len(mark) - 1):]
                total += len(chunk)
        return frames, total

    read_for(1.0, False)  # the help text
    os.write(master, b" ")  # the start key
    read_for(2.0, False)  # settling
    before = cpu_seconds(pid)
    start = time.monotonic()
    frames, total = read_for(seconds, True)
    after = cpu_seconds(pid)
    total_seconds = after[0] - before[0]
    user_ticks, system_ticks = after[1] - before[1], after[2] - before[2]
    system_share = system_ticks / max(user_ticks + system_ticks, 1)
    spent = (total_seconds * (1 - system_share), total_seconds * system_share)
    elapsed = time.monotonic() - start
    os.write(master, b"\x1b")
    read_for(0.5, False)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(master)
    return spent, frames, total, elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--size", default="160x50")
    parser.add_argument("--graphics", default="cells", choices=sorted(FRAME_MARKS))
    parser.add_argument("--colours", type=int, default=24, choices=[24, 256, 16])
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    columns, rows = (int(n) for n in args.size.split("x"))
    for _ in range(args.runs):
        spent, frames, total, elapsed = run_once(args.build, columns, rows, args.graphics, args.colours, args.seconds)
        if frames == 0:
            sys.exit("no frames seen")
        user, system = spent
        print(f"{args.size} {args.graphics} {args.colours}: {1000 * (user + system) / frames:.2f} ms a frame "
              f"({1000 * user / frames:.2f} user, {1000 * system / frames:.2f} system), "
              f"{frames / elapsed:.1f} frames/s, {total / frames:,.0f} bytes a frame, "
              f"{100 * (user + system) / elapsed:.1f} % of a core", flush=True)


if __name__ == "__main__":
    main()
