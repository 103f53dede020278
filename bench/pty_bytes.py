#!/usr/bin/env python3
"""Bytes and response times of qxedit in an 80 x 25 pseudo-terminal.

Runs the built editor several times (TERM=xterm-256color, a UTF-8 locale) and reports medians:
the first screen until it has settled, single keys (cursor right from the start position, "s" on
the empty fourth brick of the top row of level 1, "=" to level 2), a burst of 40 cursor moves
sent in one write, the response time next to a program that only echoes keys (one byte back, and
as many bytes back as "=" gets), and peak memory.

    python3 bench/pty_bytes.py [--binary build/qxedit] [--runs 7] [--term xterm-256color]

Standard library only.
"""
import argparse
import fcntl
import os
import pty
import select
import statistics
import struct
import sys
import tempfile
import termios
import time

RIGHT = b"\x1b[C"
LEFT = b"\x1b[D"
QUIET = 0.12  # seconds without output that count as "settled"


class Session:
    def __init__(self, argv, cwd, term="xterm-256color"):
        env = dict(os.environ)
        for name in ("LC_ALL", "LC_CTYPE", "ESCDELAY"):
            env.pop(name, None)
        env.update(TERM=term, LANG="C.UTF-8")
        self.started = time.perf_counter()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execve(argv[0], argv, env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def settle(self, since):
        """Reads until the output has been quiet a while: (bytes, seconds from `since` to the last byte)."""
        count, last = 0, since
        while True:
            ready, _, _ = select.select([self.fd], [], [], QUIET)
            if not ready:
                return count, last - since
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return count, last - since
            if not data:
                return count, last - since
            count += len(data)
            last = time.perf_counter()

    def send(self, data):
        sent = time.perf_counter()
        os.write(self.fd, data)
        return self.settle(sent)

    def peak_memory_kb(self):
        """The program's peak resident size so far. (The rusage of a child would count the
        Python process it was forked from.)"""
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def finish(self):
        os.write(self.fd, b"\x1b")
        self.settle(time.perf_counter())
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)


def editor_run(binary, samples, term):
    with tempfile.TemporaryDirectory() as cwd:
        session = Session([binary], cwd, term)
        figures = {}
        figures["first screen"] = session.settle(session.started)
        right, left = [], []
        for _ in range(samples):
            right.append(session.send(RIGHT))
            left.append(session.send(LEFT))
        figures["cursor right"] = right[0]
        figures["cursor move (time)"] = (0, statistics.median(t for _, t in right + left))
        figures["= to level 2"] = session.send(b"=")
        session.send(b"-")
        for _ in range(3):
            session.send(RIGHT)
        figures["s on brick 4"] = session.send(b"s")
        figures["40-move burst"] = session.send(RIGHT * 40)
        figures["peak memory (KB)"] = (session.peak_memory_kb(), 0)
        status = session.finish()
        if status != 0:
            sys.exit(f"qxedit ended with status {status}, expected 0")
        return figures


# Answers every read with `size` bytes: what the pseudo-terminal itself costs for an answer that
# long, with next to no work in between.
ECHO_PROGRAM = """
import os, sys, tty
tty.setraw(0)
answer = b"x" * int(sys.argv[1])
while os.read(0, 64):
    os.write(1, answer)
"""


def echo_run(samples, size=1):
    if size == 1:
        argv = ["/bin/sh", "-c", "stty raw -echo; exec cat"]
    else:
        argv = [sys.executable, "-c", ECHO_PROGRAM, str(size)]
    session = Session(argv, "/")
    session.settle(session.started)
    times = [session.send(b"x")[1] for _ in range(2 * samples)]
    os.kill(session.pid, 15)
    os.waitpid(session.pid, 0)
    os.close(session.fd)
    return statistics.median(times)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.path.join(here, "..", "build", "qxedit"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--samples", type=int, default=10, help="cursor moves timed per run")
    parser.add_argument("--term", default="xterm-256color", help="the TERM the editor is given")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)

    runs = [editor_run(binary, args.samples, args.term) for _ in range(args.runs)]
    echo = statistics.median(echo_run(args.samples) for _ in range(args.runs))
    level_bytes = int(statistics.median(run["= to level 2"][0] for run in runs))
    echo_level = statistics.median(echo_run(args.samples, level_bytes) for _ in range(args.runs))

    print(f"medians over {args.runs} runs, 80 x 25, TERM={args.term}, UTF-8")
    print(f"{'':22} {'bytes':>7} {'ms to last byte':>16}")
    for name in runs[0]:
        if name == "peak memory (KB)":
            continue
        count = statistics.median(run[name][0] for run in runs)
        ms = statistics.median(run[name][1] for run in runs) * 1000
        shown = "" if name.endswith("(time)") else f"{count:7.0f}"
        print(f"{name:22} {shown:>7} {ms:16.3f}")
    print(f"{'echo-only program':22} {1:7} {echo * 1000:16.3f}")
    print(f"{'echo, answer as =':22} {level_bytes:7} {echo_level * 1000:16.3f}")
    peak = statistics.median(run["peak memory (KB)"][0] for run in runs)
    print(f"peak memory: {peak / 1024:.2f} MB")


if __name__ == "__main__":
    main()
