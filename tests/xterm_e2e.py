#!/usr/bin/env python3
"""qxedit in a real xterm: Xvfb is the X server, xterm runs the editor in 80 x 25, and xdotool
types on the server's keyboard as a person does (Alt held down, NumLock switched on and off, the
keypad's keys by their own names), so every byte the editor reads is xterm's own.

    xterm_e2e.py [QXEDIT_BINARY] [--case NAME]...   # default build/qxedit of this checkout, every case
    xterm_e2e.py --list                             # the names of the cases, one a line

Each case starts its own X server and xterm. Inside, a shell script probes the keys (what xterm
sends for a few of them, read raw), records `stty -g`, runs the editor, records its status and
`stty -g` again, and probes the keys once more: the editor must give xterm back as it found it.
The run's QXLEVELS.ASM is held against the one stream mode saves for the key codes the typed keys
stand for (`qxedit < keys`). Nothing waits a fixed time: xterm logs what it is sent (-lf), and
every step waits for what it needs in that log or in the case's files. Exits 77 (skipped) when
xterm, Xvfb or xdotool is not installed, except with CI=true (CI installs them).
"""
import argparse
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from end_to_end import CASE_MARK, CaseRun, Cases, end_left_processes, new_case_mark  # noqa: E402 - found through the path just set

CHECKOUT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BINARY = os.path.join(CHECKOUT, "build", "qxedit")
TOOLS = ("xterm", "Xvfb", "xdotool")
TIMEOUT = 30.0  # for anything to show: generous, for a loaded machine; a passing case waits far less

# The first of what the editor asks of xterm on start (modifyOtherKeys 2), and of what it gives
# back on the way out; the probes tell whether all of it was.
ASK = b"\x1b[>4;2m"
GIVE_BACK = b"\x1b[>4m"
PROBE_READY = b"qxedit-probe-ready"
PROBE_END = b"."  # the key that ends a probe: "period" on the main keyboard

# Keys whose bytes tell xterm's modes: the keypad with NumLock on and off, with and without Alt,
# the cursor keys' mode and Alt on the top row. NumLock is switched twice: it ends as it began.
PROBE_KEYS = ["Num_Lock", ("Alt_L", ["KP_Down"]), "KP_Enter", "KP_Down", "Num_Lock", "Up", ("Alt_L", ["KP_Down"]),
              "KP_Enter", ("Alt_L", ["1"]), "period"]


# --- the probe, run inside xterm ---------------------------------------------------------------

# A probe reads the keys twice: with the keypad as it is, then in its application mode, as the
# next program to ask for it (terminfo's smkx) gets it.
PROBE_MODES = (b"", b"\x1b[?1h\x1b=")
LEAVE_APPLICATION_MODE = b"\x1b[?1l\x1b>"


def probe(path):
    """Reads what the keyboard sends, raw, until the end key, in each mode; the bytes go to `path`."""
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    received = b""
    try:
        for mode in PROBE_MODES:
            os.write(1, mode + PROBE_READY + b"\r\n")
            while not received.endswith(PROBE_END):
                received += os.read(0, 256)
            received += b"\n"
    finally:
        os.write(1, LEAVE_APPLICATION_MODE)
        termios.tcsetattr(0, termios.TCSANOW, saved)
    with open(path + ".tmp", "wb") as out:
        out.write(received)
    os.rename(path + ".tmp", path)


# --- the X server, xterm and the keyboard ------------------------------------------------------

def wait_for(condition, what, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.02)
    raise AssertionError(f"timed out waiting for {what}")


def end_process(process):
    process.terminate()
    with contextlib.suppress(subprocess.TimeoutExpired):
        process.wait(timeout=10)
    if process.poll() is None:
        process.kill()
        process.wait()


class Display:
    """A fresh Xvfb of its own: NumLock off, no window manager, no resources of anyone's."""

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                        "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            number = pipe.readline().strip()  # written once the server takes clients
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number.decode()}"

    def close(self):
        end_process(self.server)


class XtermRun(CaseRun):
    """One xterm on its own X server running the probe, the editor and the probe again, in a
    directory of its own."""

    def __init__(self, run_dir):
        self.dir = tempfile.mkdtemp(prefix="case-", dir=run_dir)
        me = os.path.abspath(__file__)
        probe_command = f"'{sys.executable}' '{me}' --probe"
        with open(self.path("case.sh"), "w") as script:
            script.write(f"{probe_command} probe-before\n"
                         f"stty -g > before\n"
                         f"sh -c 'echo $$ > pid; exec \"{BINARY}\" 2> stderr'\n"
                         f"echo $? > status.tmp; mv status.tmp status\n"
                         f"stty -g > after\n"
                         f"{probe_command} probe-after\n")
        self.display = Display()
        self.mark = new_case_mark()
        self.env = dict(os.environ, DISPLAY=self.display.name, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                        **{CASE_MARK: self.mark})
        for name in ("TERM", "ESCDELAY", "LINES", "COLUMNS", "XENVIRONMENT", "XAPPLRESDIR"):
            self.env.pop(name, None)
        self.xterm = subprocess.Popen(["xterm", "-geometry", "80x25", "-l", "-lf", self.path("log"),
                                       "-e", "sh", "case.sh"], cwd=self.dir, env=self.env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=open(self.path("xterm.stderr"), "wb"))
        # Only once it is mapped may it take the focus: a window just made is not yet.
        window = self.xdotool("search", "--sync", "--onlyvisible", "--pid", str(self.xterm.pid)).split()[0]
        self.xdotool("windowfocus", "--sync", window)

    def read(self, name, mode="r"):
        with open(self.path(name), mode) as f:
            return f.read()

    def log(self):
        try:
            return self.read("log", "rb")
        except FileNotFoundError:
            return b""

    def wait_log(self, condition, what):
        try:
            wait_for(lambda: condition(self.log()), what)
        except AssertionError:
            raise AssertionError(f"timed out waiting for {what}; xterm was sent the end "
                                 f"{self.log()[-300:]!r}") from None

    def xdotool(self, *arguments):
        result = subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True, text=True,
                                timeout=TIMEOUT, check=True)
        return result.stdout

    def type(self, keys):
        """Types each key as a keyboard does: a name for `xdotool key` ("Right", "ctrl+a", "H" with
        Shift, "KP_Down" for the keypad's 2 whatever NumLock says), or (modifier, [keys]) for keys
        typed while the modifier is held down."""
        for key in keys:
            if isinstance(key, tuple):
                held, typed = key
                words = ["keydown", held]
                for name in typed:
                    words += ["key", name]
                self.xdotool(*words, "keyup", held)
            else:
                self.xdotool("key", key)

    def probe(self, name, number):
        """The keys as the `number`th probe (1 or 2) reads them."""
        for mode in range(len(PROBE_MODES)):
            ready = (number - 1) * len(PROBE_MODES) + mode + 1
            self.wait_log(lambda log: log.count(PROBE_READY) == ready, f"probe {name}, mode {mode + 1}")
            self.type(PROBE_KEYS)
        wait_for(lambda: os.path.exists(self.path(name)), f"the keys of probe {name}")
        return self.read(name, "rb")

    def start_editor(self):
        """Probes xterm as it is, and waits for the editor's first screen: xterm has then taken
        what the editor asks for, and reads keys in its modes."""
        self.before = self.probe("probe-before", 1)
        self.wait_log(lambda log: ASK in log and b"X=1 Y=1" in log[log.rfind(ASK):], "the editor's screen")

    def pid(self):
        return int(self.read("pid"))

    def finish(self):
        """The status, once the editor has ended, after which the probe must find xterm's modes as
        they were."""
        wait_for(lambda: os.path.exists(self.path("status")), "the editor to end")
        status = int(self.read("status"))
        after = self.probe("probe-after", 2)
        assert after == self.before, f"xterm's keys were not given back: {self.before!r} before, {after!r} after"
        assert self.read("before") == self.read("after"), "stty settings differ"
        return status

    def close(self):
        if not os.path.exists(self.path("status")):
            with contextlib.suppress(OSError, ValueError):
                os.kill(self.pid(), signal.SIGTERM)
        end_process(self.xterm)
        self.display.close()
        try:
            end_left_processes(self.mark)  # the closed xterm's hang-up ends them all
        finally:
            shutil.rmtree(self.dir, ignore_errors=True)


def stream_save(codes):
    """QXLEVELS.ASM as stream mode saves it for these key codes, and the status."""
    with tempfile.TemporaryDirectory(prefix="qxedit-stream-") as directory:
        result = subprocess.run([BINARY], input=bytes(codes), cwd=directory, capture_output=True, timeout=TIMEOUT)
        path = os.path.join(directory, "QXLEVELS.ASM")
        saved = open(path, "rb").read() if os.path.exists(path) else None
        return saved, result.returncode


def assert_saves_as_stream_mode(keys_and_codes, status=2):
    """Types the keys into the editor in xterm; its save and status must be stream mode's for
    the key codes given beside them."""
    keys = [key for key, _ in keys_and_codes]
    codes = [code for _, key_codes in keys_and_codes for code in key_codes]
    expected, expected_status = stream_save(codes)
    assert expected_status == status, f"stream mode ended with {expected_status}"
    with XtermRun(RUN_DIR) as run:
        run.start_editor()
        run.type(keys)
        assert run.finish() == status
        saved = run.read("QXLEVELS.ASM", "rb")
    if saved != expected:
        lines = list(zip(saved.split(b"\r\n"), expected.split(b"\r\n")))
        difference = next(((n, a, b) for n, (a, b) in enumerate(lines, 1) if a != b), None)
        raise AssertionError(f"the save differs from stream mode's: line {difference}")


CASES = Cases()
case = CASES.case


RUN_DIR = None

# Each key as typed, beside the PC key codes it stands for (0 and a scan code for a key without
# a character code). A mark after a move or a jump (a brick set, a row or column filled) puts
# where it went into the save.
UP, DOWN, LEFT, RIGHT = [0, 72], [0, 80], [0, 75], [0, 77]
EVERY_KEY_CLASS = [
    # Level 1: moves and the letters that move, each followed by a brick set where it went.
    ("Right", RIGHT), ("Right", RIGHT), ("Down", DOWN), ("f", b"f"), ("Left", LEFT), ("Up", UP),
    ("P", b"P"), ("s", b"s"), ("H", b"H"), ("f", b"f"), ("K", b"K"), ("d", b"d"), ("M", b"M"), ("M", b"M"),
    ("f", b"f"), ("space", b" "), ("Right", RIGHT), ("space", b" "), ("space", b" "),
    ("Down", DOWN), ("D", b"D"), ("Right", RIGHT), ("a", b"a"), ("Right", RIGHT), ("F", b"F"), ("Right", RIGHT),
    ("S", b"S"), ("Right", RIGHT), ("A", b"A"),
    # Rows and columns filled.
    ("Down", DOWN), ("3", b"3"), ("Down", DOWN), ("5", b"5"), ("Down", DOWN), ("7", b"7"),
    ("Right", RIGHT), ("4", b"4"), ("Right", RIGHT), ("6", b"6"), ("Right", RIGHT), ("8", b"8"),
    ("Right", RIGHT), ("2", b"2"),
    # Level changes, each followed by a row filled otherwise than the level before.
    ("equal", b"="), ("equal", b"="), ("minus", b"-"), ("7", b"7"), ("Up", UP), ("1", b"1"),
    (("Alt_L", ["2", "1"]), [21]), ("3", b"3"), (("Alt_L", ["4"]), [4]), ("Left", LEFT), ("4", b"4"),
    ("ctrl+e", [5]), ("3", b"3"), ("ctrl+y", [25]), ("4", b"4"), ("ctrl+c", [3]), ("3", b"3"),
    ("Tab", [9]), ("4", b"4"), ("BackSpace", [8]), ("3", b"3"), ("Return", [13]), ("4", b"4"),
    ("shift+Tab", [0, 15]), ("3", b"3"), ("alt+q", [0, 16]), ("4", b"4"), ("alt+o", [0, 24]), ("3", b"3"),
    ("alt+w", [0, 17]), ("4", b"4"),
    # The help: every key but Enter is dropped there; the keypad's Enter leaves it too.
    ("h", b"h"), ("q", b"q"), ("h", b"h"), ("Up", UP), ("3", b"3"), ("Return", [13]), ("f", b"f"),
    ("h", b"h"), ("F3", [0, 61]), ("KP_Enter", [13]), ("Right", RIGHT),
    # Keys that count as their scan codes.
    ("d", b"d"), ("Delete", [0, 83]), ("F3", [0, 61]), ("5", b"5"), ("alt+F1", [0, 104]), ("Return", [13]),
    ("alt+d", [0, 32]), ("alt+x", [0, 45]), ("Down", DOWN), ("f", b"f"),
    # Keys without a command: nothing happens.
    ("alt+Up", [0, 152]), ("alt+Delete", [0, 163]), ("Home", [0, 71]), ("End", [0, 79]), ("Insert", [0, 82]),
    ("Prior", [0, 73]), ("F1", [0, 59]), ("F12", [0, 134]), ("ctrl+F1", [0, 94]), ("alt+F11", [0, 139]),
    ("Down", DOWN), ("s", b"s"),
    # The keypad with NumLock off: its cursor keys; then on: its digits and signs.
    ("KP_Up", UP), ("KP_Right", RIGHT), ("KP_Right", RIGHT), ("d", b"d"), ("KP_Home", [0, 71]),
    ("KP_End", [0, 79]), ("KP_Left", LEFT), ("KP_Down", DOWN), ("f", b"f"),
    ("Num_Lock", []), ("KP_Subtract", b"-"), ("KP_Begin", b"5"), ("Right", RIGHT), ("KP_Right", b"6"),
    ("KP_Add", b"+"), ("KP_Multiply", b"*"), ("KP_Divide", b"/"), ("KP_Delete", b"."), ("Right", RIGHT),
    ("KP_Up", b"8"), ("KP_Enter", [13]), ("KP_Home", b"7"), ("Num_Lock", []),
    ("q", b"q"),
]


@case
def every_key_class_edits_as_in_stream_mode():
    assert_saves_as_stream_mode(EVERY_KEY_CLASS)


# Alt and the level number: on the top row always; on the keypad with NumLock on, where xterm
# then sends the application keypad's digits with Alt; with NumLock off xterm sends Alt and the
# keypad's cursor keys (Alt+Down, Alt+End), which no command has.
ALT_DIGITS = [
    ("Num_Lock", []), (("Alt_L", ["KP_Down", "KP_End"]), [21]), ("7", b"7"),
    (("Alt_L", ["KP_End", "KP_Prior"]), [19]), ("Right", RIGHT), ("d", b"d"),
    (("Alt_L", ["KP_Next", "KP_Insert"]), []), ("Down", DOWN), ("f", b"f"),  # 30: no level
    (("Alt_L", ["KP_Insert", "KP_Left"]), [4]), ("Down", DOWN), ("d", b"d"),
    ("Num_Lock", []), (("Alt_L", ["KP_Down", "KP_End"]), [0, 160, 0, 159]), ("Right", RIGHT), ("f", b"f"),
    (("Alt_L", ["2", "1"]), [21]), ("Right", RIGHT), ("f", b"f"), (("Alt_L", ["2", "6"]), []), ("Down", DOWN),
    ("s", b"s"), (("Alt_L", ["0"]), []), ("Right", RIGHT), ("a", b"a"), (("Alt_L", ["1", "2"]), [12]), ("8", b"8"),
    ("Next", [0, 81]),  # PgDn: quit and save
]


@case
def alt_digits_on_the_top_row_and_the_keypad_with_numlock_on_and_off():
    assert_saves_as_stream_mode(ALT_DIGITS)


def process_state(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


@case
def every_way_out_gives_xterm_back():
    def stop_and_continue(run):
        os.kill(run.pid(), signal.SIGTSTP)
        run.wait_log(lambda log: log.count(GIVE_BACK) == 1, "the modes given back at the stop")
        wait_for(lambda: process_state(run.pid()) == "T", "the editor to stop")  # just after giving back
        os.kill(run.pid(), signal.SIGCONT)
        run.wait_log(lambda log: log.count(ASK) == 2 and b"X=1 Y=1" in log[log.rfind(ASK):], "the screen again")
        run.type(["q"])

    for name, way_out, status in (("q", lambda run: run.type(["q"]), 2), ("Q", lambda run: run.type(["Q"]), 2),
                                  ("Esc", lambda run: run.type(["Escape"]), 0),
                                  ("the break key", lambda run: run.type(["ctrl+backslash"]), 255),
                                  ("SIGTERM", lambda run: os.kill(run.pid(), signal.SIGTERM), 255),
                                  ("a stop", stop_and_continue, 2)):
        with XtermRun(RUN_DIR) as run:
            run.start_editor()
            way_out(run)
            try:
                assert run.finish() == status, f"status {run.read('status').strip()}"
            except AssertionError as error:
                raise AssertionError(f"{name}: {error}") from None
            log = run.log()
            assert log.count(GIVE_BACK) == log.count(ASK), f"{name}: {log.count(ASK)} asked, " \
                f"{log.count(GIVE_BACK)} given back"
            assert os.path.exists(run.path("QXLEVELS.ASM")) == (status == 2), f"{name}: saved or not"


def main():
    global BINARY, RUN_DIR
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", metavar="FILE", help=argparse.SUPPRESS)  # run inside xterm
    if "--probe" in sys.argv:
        probe(parser.parse_known_args()[0].probe)
        return 0
    options, BINARY, chosen = CASES.command_line("qxedit end to end in xterm", BINARY, parser)
    if options.list:
        return 0
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        in_ci = os.environ.get("CI") == "true"  # CI installs them: there a missing one is a failure
        print(f"{', '.join(missing)} not installed (Debian/Ubuntu: apt install xterm xvfb xdotool)"
              f"{'' if in_ci else ': skipped'}")
        return 1 if in_ci else 77
    RUN_DIR = tempfile.mkdtemp(prefix="qxedit-xterm-")
    try:
        for run in chosen:
            run()
    finally:
        shutil.rmtree(RUN_DIR, ignore_errors=True)
    return CASES.summary(chosen)


if __name__ == "__main__":
    sys.exit(main())
