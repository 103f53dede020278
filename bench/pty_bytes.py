#!/usr/bin/env python3
"""qxedit next to hexedit, nano and vim in a pseudo-terminal: start-up time, memory, CPU per key
and bytes written.

Each program is started with posix_spawn (no copy of this Python process, as pty.fork makes) in a
new session whose controlling terminal is the pseudo-terminal, TERM=xterm-256color (or --term), a UTF-8
locale. Reported, as medians over the runs:

  - the time from exec to the first settled frame (the last byte before the output goes quiet),
  - peak memory (VmHWM from /proc/PID/status, read while the program runs, after all the keys),
  - CPU time per key over 10,000 keys of typeahead (cursor right and left in turn), from the
    kernel's count of the program's time on the CPU (/proc/PID/schedstat, nanoseconds; utime and
    stime of /proc/PID/stat where it is missing),
  - bytes written for the first screen, one cursor move and one "=" (PgDn for the peers), at
    80 x 25, and for the first screen at 200 x 60; the time from sending the cursor move to the
    last byte of the answer,
  - a slow link: ten "=" (PgDn) at 30 a second while nothing reads the terminal, then the bytes
    that reach the reader once it reads again.
  - a 9600-baud link: the same ten presses while the terminal takes the output at 960 bytes a
    second, once answering the status request (Esc [ 5 n, as terminals do) and once ignoring it:
    the bytes from the first press on, and the seconds to the last of them (the settled screen).

The terminal answers no status request in the other figures, unless --answer is given.

A peer that is not installed is left out. Standard library only; Linux (/proc).

    python3 bench/pty_bytes.py [--binary build/qxedit] [--runs 5] [--starts 5] [--keys 10000]
                               [--only qxedit] ... [--term xterm-256color] [--link-only] [--answer]
"""
import argparse
import fcntl
import os
import select
import shutil
import statistics
import struct
import sys
import tempfile
import termios
import time

QUIET = 0.12  # seconds without output that count as "settled"
CSI_KEYS = {"right": b"\x1b[C", "left": b"\x1b[D"}
SS3_KEYS = {"right": b"\x1bOC", "left": b"\x1bOD"}  # what a terminal sends in keypad-transmit mode
KEYPAD_TRANSMIT = b"\x1b[?1h"
PAGE_DOWN = b"\x1b[6~"
STATUS_REQUEST, STATUS_ANSWER = b"\x1b[5n", b"\x1b[0n"
LINK_BYTES_PER_SECOND = 960  # a 9600-baud line: ten bits a byte


class Session:
    """One program in a pseudo-terminal of the given size; the output is read and counted."""

    def __init__(self, argv, cwd, rows=25, columns=80, term="xterm-256color"):
        env = {name: value for name, value in os.environ.items()
               if name not in ("LC_ALL", "LC_CTYPE", "ESCDELAY", "LINES", "COLUMNS", "TMUX")}
        env.update(TERM=term, LANG="C.UTF-8")
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        os.set_blocking(self.master, False)
        # The child opens the slave by name after setsid, so it becomes the controlling terminal.
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(self.slave), os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0, 1),
                   (os.POSIX_SPAWN_DUP2, 0, 2)]
        here = os.getcwd()
        os.chdir(cwd)
        try:
            self.started = time.perf_counter()
            self.pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setsid=True)
        finally:
            os.chdir(here)
        self.argv0 = argv[0]
        self.output = bytearray()
        self.keypad_transmit = False
        self.answers_status = False  # answer the status request, as most terminals do

    def take(self, data):
        """What the terminal does with output it has taken."""
        self.output += data
        if KEYPAD_TRANSMIT in self.output[-len(data) - 8:]:
            self.keypad_transmit = True
        if self.answers_status:  # once every byte before the request has been taken
            for _ in range(self.output.count(STATUS_REQUEST, max(len(self.output) - len(data) - 3, 0))):
                os.write(self.master, STATUS_ANSWER)

    def read_available(self):
        """Reads what the program has written so far; the time of the last byte, or None."""
        last = None
        while True:
            try:
                data = os.read(self.master, 65536)
            except (BlockingIOError, OSError):
                return last
            if not data:
                return last
            self.take(data)
            last = time.perf_counter()

    def unread_input(self):
        """Bytes sent that the program has not read yet."""
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0\0\0\0"))[0]

    def settle(self, since):
        """Reads until the program has taken all input and its output has been quiet a while:
        (bytes written, seconds from `since` to the last byte)."""
        start, last = len(self.output), since
        while True:
            ready, _, _ = select.select([self.master], [], [], QUIET)
            if ready:
                arrived = self.read_available()
                if arrived is not None:
                    last = arrived
                    continue
                if not self.alive():
                    break
            elif self.unread_input() == 0:
                break
        return len(self.output) - start, last - since

    def send(self, data, read=True):
        """Writes `data` as fast as the terminal takes it, reading the output meanwhile unless
        `read` is false; then settles (when reading). Returns what settle returns."""
        sent = time.perf_counter()
        view = memoryview(data)
        while view:
            readers = [self.master] if read else []
            ready_read, ready_write, _ = select.select(readers, [self.master], [], 1.0)
            if not ready_read and not ready_write and not self.alive():
                sys.exit(f"{os.path.basename(self.argv0)} ended before it had read all its keys")
            if ready_read:
                self.read_available()
            if ready_write:
                try:
                    view = view[os.write(self.master, view):]
                except BlockingIOError:
                    pass
        return self.settle(sent) if read else (0, 0.0)

    def key(self, name):
        return (SS3_KEYS if self.keypad_transmit else CSI_KEYS)[name]

    def alive(self):
        try:
            return os.waitpid(self.pid, os.WNOHANG) == (0, 0)
        except ChildProcessError:
            return False

    def proc(self, name):
        with open(f"/proc/{self.pid}/{name}") as f:
            return f.read()

    def peak_memory_kib(self):
        for line in self.proc("status").splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
        return 0

    def cpu_seconds(self):
        try:
            return int(self.proc("schedstat").split()[0]) / 1e9
        except (OSError, ValueError, IndexError):
            fields = self.proc("stat").rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def kill(self):
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)
        os.close(self.master)
        os.close(self.slave)

    def finish(self, quit_keys):
        """Sends the program's quit keys; the exit status, or None when it had to be killed."""
        try:
            os.write(self.master, quit_keys)
        except OSError:
            pass
        # A terminal that answers no status request is waited for, up to 5 s from the start.
        deadline = time.perf_counter() + 7
        status = None
        while time.perf_counter() < deadline:
            self.read_available()
            pid, raw = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                status = os.waitstatus_to_exitcode(raw)
                break
            time.sleep(0.01)
        else:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        os.close(self.master)
        os.close(self.slave)
        return status


class Program:
    """How to start a program on a scratch file, leave it, and page through it."""

    def __init__(self, name, argv, quit_keys, page_key, file_text=None):
        self.name, self.argv, self.quit_keys, self.page_key = name, argv, quit_keys, page_key
        self.file_text = file_text

    term = "xterm-256color"
    answers_status = False  # the terminal of every figure answers the status request (--answer)

    def start(self, cwd, rows=25, columns=80):
        argv = list(self.argv)
        if self.file_text is not None:
            path = os.path.join(cwd, "file")
            with open(path, "wb") as f:
                f.write(self.file_text)
            argv.append(path)
        session = Session(argv, cwd, rows, columns, self.term)
        session.answers_status = self.answers_status
        return session


def programs(binary):
    text = b"".join(b"line %5d: the quick brown fox jumps over the lazy dog, twice over.\n" % i
                    for i in range(2000))
    found = [Program("qxedit", [binary], b"\x1b", b"=")]
    peers = [
        Program("hexedit", ["hexedit"], b"\x03", PAGE_DOWN, text[:65536]),
        Program("nano", ["nano", "--ignorercfiles"], b"\x18", PAGE_DOWN, text),
        Program("vim", ["vim", "-u", "NONE", "-i", "NONE", "-N", "-n"], b"\x1b:qa!\r", PAGE_DOWN, text),
    ]
    for peer in peers:
        path = shutil.which(peer.argv[0])
        if path is None:
            print(f"{peer.name}: not installed, left out", file=sys.stderr)
            continue
        peer.argv[0] = path
        found.append(peer)
    return found


def main_run(program, keys):
    """80 x 25: first screen, one cursor move, one page, then typeahead; figures of one run."""
    with tempfile.TemporaryDirectory() as cwd:
        session = program.start(cwd)
        figures = {}
        figures["first screen bytes"], _ = session.settle(session.started)
        figures["cursor move bytes"], figures["cursor move ms"] = session.send(session.key("right"))
        figures["cursor move ms"] *= 1000
        session.send(session.key("left"))
        figures["page bytes"] = session.send(program.page_key)[0]
        if program.name == "qxedit":  # back to level 1, then "s" on its empty fourth brick
            session.send(b"-")
            for _ in range(3):
                session.send(session.key("right"))
            figures["s bytes"] = session.send(b"s")[0]
        figures["burst bytes"] = session.send(session.key("right") * 40)[0]
        moves = (session.key("right") + session.key("left")) * (keys // 2)
        before = session.cpu_seconds()
        session.send(moves)
        figures["CPU per key us"] = (session.cpu_seconds() - before) / keys * 1e6
        figures["peak RSS KiB"] = session.peak_memory_kib()
        status = session.finish(program.quit_keys)
        if program.name == "qxedit" and status != 0:
            sys.exit(f"qxedit ended with status {status}, expected 0")
        return figures


def start_run(program, starts):
    """Only the start, `starts` times: the time from exec to the first settled frame."""
    times = []
    with tempfile.TemporaryDirectory() as cwd:
        for _ in range(starts):
            session = program.start(cwd)
            times.append(session.settle(session.started)[1] * 1000)
            session.kill()
    return times


def large_run(program):
    with tempfile.TemporaryDirectory() as cwd:
        session = program.start(cwd, rows=60, columns=200)
        count, _ = session.settle(session.started)
        session.finish(program.quit_keys)
        return {"first screen 200 x 60 bytes": count}


def link_run(program, answer, presses=10, rate=30):
    """The pages typed at `rate` a second while the terminal takes the output at the speed of a
    9600-baud line, answering the status request as a terminal does once it has taken every byte
    before it (or, with `answer` false, ignoring it as some terminals do). Bytes that reach the
    terminal from the first page on, and the seconds from the first page to the last byte."""
    with tempfile.TemporaryDirectory() as cwd:
        session = program.start(cwd)
        session.answers_status = answer
        session.settle(session.started)  # the first screen at full speed
        start = len(session.output)
        keys = [time.perf_counter() + i / rate for i in range(presses)]
        began = keys[0]
        taken, last = 0, began
        while True:
            now = time.perf_counter()
            if keys and now >= keys[0]:
                keys.pop(0)
                os.write(session.master, program.page_key)
            allowed = int((now - began) * LINK_BYTES_PER_SECOND) - taken
            if allowed > 0:
                try:
                    data = os.read(session.master, allowed)
                except (BlockingIOError, OSError):
                    data = b""
                if data:
                    session.take(data)
                    taken += len(data)
                    last = time.perf_counter()
                    continue
                if not keys and now - last > QUIET and session.unread_input() == 0:
                    break
            time.sleep(0.002)
        kind = "answered" if answer else "unanswered"
        figures = {f"link {kind} bytes": len(session.output) - start, f"link {kind} s": last - began}
        session.finish(program.quit_keys)
        return figures


def slow_link_run(program, presses=10, rate=30):
    """The pages typed at `rate` a second while nobody reads; then what arrives once read."""
    with tempfile.TemporaryDirectory() as cwd:
        session = program.start(cwd)
        session.settle(session.started)
        for _ in range(presses):
            session.send(program.page_key, read=False)
            time.sleep(1 / rate)
        count, _ = session.settle(time.perf_counter())
        session.finish(program.quit_keys)
        return {"slow link bytes": count}


ROWS = [
    # (figure, how it is shown, goal for qxedit)
    ("exec to first frame ms", "{:.2f}", "<= 0.8 x hexedit"),
    ("peak RSS KiB", "{:,.0f}", "<= hexedit"),
    ("CPU per key us", "{:.2f}", "<= vim"),
    ("first screen bytes", "{:,.0f}", "1,506"),
    ("cursor move bytes", "{:,.0f}", "31"),
    ("cursor move ms", "{:.2f}", ""),
    ("page bytes", "{:,.0f}", "476"),
    ("s bytes", "{:,.0f}", "12"),
    ("burst bytes", "{:,.0f}", ""),
    ("first screen 200 x 60 bytes", "{:,.0f}", "well below 2,779"),
    ("slow link bytes", "{:,.0f}", "about one frame"),
    ("link answered bytes", "{:,.0f}", "<= 0.7 x nano"),
    ("link answered s", "{:.2f}", "<= 0.7 x nano"),
    ("link unanswered bytes", "{:,.0f}", "<= 6,503"),
    ("link unanswered s", "{:.2f}", ""),
]
LABELS = {"cursor move ms": "cursor move, ms to the last byte",
          "page bytes": '"=" (peers: PgDn) bytes', "s bytes": '"s" on an empty brick, bytes',
          "burst bytes": "40 cursor moves in one write, bytes", "slow link bytes": 'ten "=" (PgDn) at 30/s, unread, bytes',
          "link answered bytes": "the same at 960 B/s, status answered, bytes",
          "link answered s": "  seconds to the settled screen",
          "link unanswered bytes": "the same at 960 B/s, unanswered, bytes",
          "link unanswered s": "  seconds to the settled screen"}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.path.join(here, "..", "build", "qxedit"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keys", type=int, default=10000, help="keys of typeahead for CPU per key")
    parser.add_argument("--starts", type=int, default=5, help="extra starts per run for the start-up time")
    parser.add_argument("--only", action="append", help="measure only this program (repeatable)")
    parser.add_argument("--term", default="xterm-256color", help="the TERM every program is given")
    parser.add_argument("--link-only", action="store_true", help="only the figures of the 960 B/s link")
    parser.add_argument("--answer", action="store_true",
                        help="the terminal answers the status request in every figure, not only the link's")
    args = parser.parse_args()

    Program.term = args.term
    Program.answers_status = args.answer
    chosen = [p for p in programs(os.path.abspath(args.binary)) if not args.only or p.name in args.only]
    results = {p.name: [] for p in chosen}
    starts = {p.name: [] for p in chosen}
    for _ in range(args.runs):
        for program in chosen:  # one program after the other in each run, so drift hits all alike
            figures = {}
            if not args.link_only:
                starts[program.name] += start_run(program, args.starts)
                figures = main_run(program, args.keys)
                figures.update(large_run(program))
                figures.update(slow_link_run(program))
            figures.update(link_run(program, answer=True))
            figures.update(link_run(program, answer=False))
            results[program.name].append(figures)
    for name, times in starts.items():  # the median of all starts, not of the runs' medians
        for figures in results[name] if times else []:
            figures["exec to first frame ms"] = statistics.median(times)

    print(f"medians over {args.runs} runs ({args.runs * args.starts} starts); {args.keys:,} keys of typeahead; "
          f"TERM={args.term}, C.UTF-8; status requests {'answered' if args.answer else 'unanswered'} but on the link")
    names = [p.name for p in chosen]
    width = max(len(LABELS.get(r[0], r[0])) for r in ROWS)
    print(f"{'':{width}}" + "".join(f"{n:>10}" for n in names) + "   goal (qxedit)")
    for figure, form, goal in ROWS:
        cells = [form.format(statistics.median(run[figure] for run in results[n])) if figure in results[n][0] else "-"
                 for n in names]
        print(f"{LABELS.get(figure, figure):{width}}" + "".join(f"{c:>10}" for c in cells) + f"   {goal}")

    def median(name, figure):
        return statistics.median(run[figure] for run in results[name])
    for figure, peer in (("exec to first frame ms", "hexedit"), ("peak RSS KiB", "hexedit"), ("CPU per key us", "vim")):
        if "qxedit" in results and peer in results:
            print(f"qxedit's {figure.rsplit(' ', 1)[0]}: {median('qxedit', figure) / median(peer, figure):.2f} x {peer}'s")


if __name__ == "__main__":
    main()
