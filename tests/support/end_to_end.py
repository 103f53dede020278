"""What the end-to-end scripts (tmux_e2e.py, xterm_e2e.py) share: their cases, each run on its
own and reported, their command line, and the check that a case leaves no process behind."""
import argparse
import contextlib
import itertools
import os
import signal
import time

# Every process of a case's run carries this variable in its environment, with a value of that
# run's own: what is still running once the case is over is found by it.
CASE_MARK = "QX_E2E_CASE"
_marks = itertools.count(1)


def new_case_mark():
    return f"{os.getpid()}-{next(_marks)}"


def processes_marked(mark):
    """The pid and command line of each process whose environment holds the case's mark."""
    wanted = f"{CASE_MARK}={mark}".encode()
    found = []
    if not os.path.isdir("/proc"):
        return found
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        with contextlib.suppress(OSError):
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if wanted not in environ.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                found.append((int(entry), cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()))
    return found


def end_left_processes(mark, grace=3.0):
    """Once a case is over its processes must end by themselves within `grace` seconds: those
    that do not are killed, and named in the failure."""
    end = time.monotonic() + grace
    while (left := processes_marked(mark)) and time.monotonic() < end:
        time.sleep(0.05)
    for pid, _ in left:
        with contextlib.suppress(OSError):
            os.kill(pid, signal.SIGKILL)
    if left:
        raise AssertionError("left running after the case: " + "; ".join(f"{pid} {command}" for pid, command in left))


class CaseRun:
    """A run of the editor in a directory of its own (`dir`), ended by close() on leaving a
    `with`."""

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def close(self):
        raise NotImplementedError

    def path(self, name):
        return os.path.join(self.dir, name)


class Skipped(Exception):
    """A case that cannot run here (a program it needs is missing)."""


class Cases:
    """The cases of a script, in the order they were declared."""

    def __init__(self):
        self.runs = []
        self.failures = []
        self.skipped = []

    def case(self, function):
        """Declares a case; when it runs, a failure is reported and the next case goes on."""
        def run():
            try:
                function()
                print(f"ok   {function.__name__}")
            except Skipped as reason:
                self.skipped.append(function.__name__)
                print(f"skip {function.__name__}: {reason}")
            except Exception as error:  # noqa: BLE001 - every failure is reported the same way
                self.failures.append(function.__name__)
                print(f"FAIL {function.__name__}: {error}")
        run.__name__ = function.__name__
        self.runs.append(run)
        return run

    def command_line(self, description, binary, parser=None):
        """Reads `[QXEDIT_BINARY] [--case NAME]... | --list` (into `parser`, which may hold more
        options): the options, the binary to run (default `binary`) and the cases chosen; with
        --list it prints the cases' names, and the chosen cases are none."""
        parser = parser or argparse.ArgumentParser()
        parser.description = description
        parser.add_argument("binary", nargs="?", help="the qxedit to run (default: build/qxedit of this checkout)")
        parser.add_argument("--case", action="append", default=[], metavar="NAME", help="run only this case")
        parser.add_argument("--list", action="store_true", help="print the names of the cases")
        options = parser.parse_args()
        names = [run.__name__ for run in self.runs]
        if options.list:
            print("\n".join(names))
            return options, binary, []
        unknown = [name for name in options.case if name not in names]
        if unknown:
            parser.error(f"no such case: {', '.join(unknown)}")
        if options.binary:
            binary = os.path.abspath(options.binary)
        if not os.access(binary, os.X_OK):
            parser.error(f"no qxedit at {binary}: build it first (make build), or name the binary")
        return options, binary, [run for run in self.runs if not options.case or run.__name__ in options.case]

    def summary(self, chosen):
        """Prints the closing line; the exit status: 1 after a failure, 77 when every case was
        skipped."""
        print(f"{len(chosen) - len(self.failures) - len(self.skipped)} passed, {len(self.failures)} failed, "
              f"{len(self.skipped)} skipped")
        if self.failures:
            return 1
        return 77 if len(self.skipped) == len(chosen) else 0
