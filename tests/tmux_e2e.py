#!/usr/bin/env python3
"""qxedit in a real terminal: tmux runs it in a detached 80 x 25 session, send-keys types, and
capture-pane reads the screen.

    tmux_e2e.py [QXEDIT_BINARY] [--case NAME]...   # default build/qxedit of this checkout, every case
    tmux_e2e.py --list                             # the names of the cases, one a line

Each case runs the editor from a small shell wrapper that records `stty -g` before and after,
standard error and the exit status, prints "PROMPT$ " where a shell's prompt would come, and keeps
the pane open afterwards so the final screen can be read. Exits 77
(skipped) when tmux is not installed. The cases' tmux server is killed on every way out: at the
end, on an error, on SIGINT, SIGTERM or SIGHUP, and, should this script be killed outright, by a
watchdog in the server itself once the script's process is gone.
"""
import atexit
import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from end_to_end import CASE_MARK, CaseRun, Cases, Skipped, end_left_processes, new_case_mark  # noqa: E402 - found through the path just set

CHECKOUT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BINARY = os.path.join(CHECKOUT, "build", "qxedit")  # absolute: each case runs in a directory of its own
SOCKET = f"qxedit-e2e-{os.getpid()}"
RUN_DIR = None  # the directory of this run's cases, made by main()


def tmux(*args, check=True):
    result = subprocess.run(["tmux", "-u", "-L", SOCKET, "-f", "/dev/null", *args], stdin=subprocess.DEVNULL,
                            capture_output=True, text=True)
    if check and result.returncode != 0:
        raise RuntimeError(f"tmux {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout


class Run(CaseRun):
    """One run of qxedit in its own tmux session, in its own directory."""

    count = 0

    def __init__(self, *arguments, term="tmux-256color", locale="C.UTF-8", width=80, height=25, exports="",
                 within=""):
        """`within` is a command that runs the case in a terminal of its own (GNU screen)."""
        Run.count += 1
        self.name = f"case{Run.count}"
        self.dir = tempfile.mkdtemp(prefix="case-", dir=RUN_DIR)
        quoted = " ".join(f"'{a}'" for a in [BINARY, *arguments])
        with open(self.path("case.sh"), "w") as case_script:
            case_script.write(f"stty -g > before\n"
                              f"sh -c 'echo $$ > pid; exec {quoted} 2> stderr'\n"
                              f"echo $? > status.tmp; mv status.tmp status\n"
                              f"stty -g > after\n"
                              f"printf 'PROMPT$ '\n"
                              f"sleep 600\n")
        # tmux sets TERM itself, so the script sets it again.
        script = f"export TERM={term} {exports}; cd '{self.dir}'; {within} sh case.sh"
        self.mark = new_case_mark()
        env = ["-e", f"LANG={locale}", "-e", f"LC_ALL={locale}", "-e", f"{CASE_MARK}={self.mark}"]
        tmux("new-session", "-d", "-s", self.name, "-x", str(width), "-y", str(height), *env, script)
        self.wait_for(lambda: os.path.exists(self.path("pid")), "the editor to start")

    def read(self, name):
        with open(self.path(name)) as f:
            return f.read().strip()

    def keys(self, *keys):
        tmux("send-keys", "-t", self.name, *keys)

    def bytes(self, *hex_bytes):
        """Sends these bytes in one write, as a terminal sends one key, untranslated by tmux."""
        tmux("send-keys", "-t", self.name, "-H", *hex_bytes)

    def screen(self, colours=False, trailing=False):
        """The pane's rows; `trailing` keeps the blanks at their ends."""
        options = (["-e"] if colours else []) + (["-N"] if trailing else [])
        return tmux("capture-pane", "-p", *options, "-t", self.name).split("\n")

    def row(self, number):
        rows = self.screen()
        return rows[number - 1].rstrip() if number <= len(rows) else ""

    def wait_for(self, condition, what, timeout=5.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if condition():
                return True
            time.sleep(0.02)
        raise AssertionError(f"timed out waiting for {what}; screen:\n" + "\n".join(self.screen()))

    def wait_row(self, number, text):
        self.wait_for(lambda: text in self.row(number), f"row {number} to show {text!r}")

    def level(self):
        return self.row(15).rsplit("Current level=", 1)[-1]

    def wait_level(self, number):
        self.wait_for(lambda: self.level() == str(number), f"level {number}")

    def status(self):
        self.wait_for(lambda: os.path.exists(self.path("status")), "the editor to end")
        return int(self.read("status"))

    def modes_kept(self):
        self.wait_for(lambda: os.path.exists(self.path("after")) and self.read("after"), "stty after")
        return self.read("before") == self.read("after")

    def close(self):
        # An editor still running is ended with SIGTERM while its terminal is still there, and
        # waited for: ended by the hang-up of a killed session instead, a sanitizer build can
        # hang in its exit-time leak check, spinning on after the case.
        if not os.path.exists(self.path("status")):
            with contextlib.suppress(OSError, ValueError):
                os.kill(int(self.read("pid")), signal.SIGTERM)
            with contextlib.suppress(AssertionError):
                self.wait_for(lambda: os.path.exists(self.path("status")), "the editor to end", timeout=3)
        tmux("kill-session", "-t", self.name, check=False)
        try:
            end_left_processes(self.mark)  # the session's hang-up ends them all
        finally:
            shutil.rmtree(self.dir, ignore_errors=True)


CASES = Cases()
case = CASES.case


@case
def initial_screen_in_its_colours():
    with Run() as run:
        run.wait_row(8, ".db $54 $41 $15")
        assert run.row(2) == " " * 24 + "Quibrix level maker!v1.0", run.row(2)
        assert run.row(6).startswith(" X=1 Y=1 "), run.row(6)
        assert run.row(8).startswith(" ███░░░░░░   ░░░"), run.row(8)
        assert run.row(15).startswith("     Is an empty space.   Current level=1"), run.row(15)
        assert run.row(23) == " ███ Is where you currently are in the map.", run.row(23)
        coloured = run.screen(colours=True)
        # Grid row: bright white on black, the separators light grey.
        assert "\x1b[97m\x1b[40m███░░░" in coloured[7], coloured[7]
        assert "\x1b[47m \x1b[40m.db $54" in coloured[7], coloured[7]
        assert "\x1b[47m" in coloured[0] and "\x1b[30m" in coloured[0], coloured[0]
        run.keys("Escape")
        assert run.status() == 0


@case
def unbreakable_and_bonus_bricks_in_utf8():
    with Run() as run:
        run.wait_row(6, "X=1 Y=1")
        run.keys("BSpace")  # level 8, walled with unbreakable bricks
        run.wait_level(8)
        run.keys("f", "Right")  # a bonus brick first, the cursor block beside it
        run.wait_row(8, ".db $EA $AA $AA")
        assert run.row(8) == " ▓▓▓███" + "▒▒▒" * 10 + " .db $EA $AA $AA 11101010 10101010 10101010", run.row(8)
        assert run.row(9) == (" ▒▒▒░░░░░░░░░▒▒▒      ▒▒▒░░░░░░░░░▒▒▒"
                              " .db $95 $82 $56 10010101 10000010 01010110"), run.row(9)
        assert run.row(19).startswith(" ▒▒▒ Is an unbreakable brick."), run.row(19)
        assert run.row(21).startswith(" ▓▓▓ Is a bonus brick."), run.row(21)
        run.keys("Escape")
        assert run.status() == 0


@case
def arrows_wrap_round_the_grid():
    with Run() as run:
        run.wait_row(6, "X=1 Y=1")
        run.keys("Left")
        run.wait_row(6, "X=23 Y=1")
        assert run.row(8).endswith("░░░░░░███ .db $54 $41 $15 01010100 01000001 00010101"), run.row(8)
        run.keys("Up")
        run.wait_row(6, "X=23 Y=6")
        run.keys("Right", "Down")
        run.wait_row(6, "X=1 Y=1")
        assert run.row(8).startswith(" ███"), run.row(8)


@case
def a_key_followed_by_bytes_that_make_no_key_is_drawn():
    with Run() as run:
        run.wait_row(6, "X=1 Y=1")
        # Right, then a sequence no key has, sent in one write: the frame of Right must show.
        run.keys("-H", *"1b 5b 43 1b 5b 39 39 7e".split())
        run.wait_row(6, "X=3 Y=1")
        run.wait_for(lambda: run.row(8).startswith(" ░░░███░░░   "), "the cursor block on brick 2")


@case
def users_escape_delay_is_honoured():
    with Run(exports="ESCDELAY=1500") as run:
        run.wait_row(6, "X=1 Y=1")
        run.keys("Escape")
        time.sleep(0.3)  # the pause is the input here: longer than the usual delay, within the user's
        run.keys("q")  # still within the user's delay: Alt+Q, level 16, not Esc then q
        run.wait_level(16)
        assert not os.path.exists(run.path("status"))


@case
def alt_letter_and_alt_digits_jump_to_levels():
    with Run() as run:
        run.wait_level(1)
        run.keys("M-q")  # Alt+Q: scan code 16
        run.wait_level(16)
        run.keys("M-1", "M-2")  # delivered as 12 after the pause
        run.wait_level(12)
        run.keys("M-2", "M-5", "Right")  # delivered as 25 when the next key arrives, which follows
        run.wait_level(25)
        run.wait_row(6, "X=3 Y=1")
        run.keys("BTab")  # Shift+Tab: scan code 15
        run.wait_level(15)
        run.keys("F3")  # scan code 61, like "="
        run.wait_level(16)


@case
def alt_with_a_key_that_sends_a_sequence_is_that_key_with_alt():
    with Run() as run:
        run.wait_row(6, "X=1 Y=1")
        run.bytes("1b", "1b", "5b", "41")  # Alt+Up as Esc and Up's sequence: 152, no command
        run.keys("M-Up")  # tmux's own form, CSI 1;3A
        run.keys("Right")
        run.wait_row(6, "X=3 Y=1")  # neither quit nor moved up
        run.bytes("1b", "1b", "4f", "50")  # Alt+F1: 104, the help like "h"
        run.wait_row(25, "<Press Enter>")
        run.bytes("1b", "4f", "4d")  # keypad Enter in application mode leaves it
        run.wait_row(6, "X=3 Y=1")
        assert "Current level=1" in run.row(15), run.row(15)
        run.bytes("1b", "1b")  # Esc pressed twice: Esc, nothing saved
        assert run.status() == 0
        assert not os.path.exists(run.path("QXLEVELS.ASM"))


@case
def alt_shift_o_with_an_esc_prefix_reaches_level_24():
    # Alt+O with Caps Lock where Alt sends Esc first: Esc O, which nothing follows.
    with Run() as run:
        run.wait_level(1)
        run.bytes("1b", "4f")
        run.wait_level(24)
        run.bytes("1b", "4f", "1b", "70")  # Alt+Shift+O, then Alt+P in the same write: 24, 25
        run.wait_level(25)
        assert not os.path.exists(run.path("status"))


@case
def eight_bit_meta_alt_digits_reach_level_12():
    # xterm's default: Alt sets the top bit of the key's byte, sent as U+0080..U+00FF in UTF-8.
    for locale, alt_1_alt_2, alt_q in (("C", ["b1", "b2"], ["f1"]),
                                       ("C.UTF-8", ["c2", "b1", "c2", "b2"], ["c3", "b1"])):
        with Run(locale=locale) as run:
            run.wait_level(1)
            run.bytes(*alt_1_alt_2)
            run.wait_level(12)
            run.bytes(*alt_q)  # scan code 16: level 16
            run.wait_level(16)


@case
def escape_delay_0_splits_no_key():
    with Run(exports="ESCDELAY=0") as run:
        run.wait_row(6, "X=1 Y=1")
        run.bytes("1b", "5b", "43")
        run.wait_row(6, "X=3 Y=1")
        run.keys("Down", "Down")
        run.wait_row(6, "X=3 Y=3")
        run.keys("M-q")
        run.wait_level(16)
        assert not os.path.exists(run.path("status")), "an arrow key quit"
        run.keys("Escape")  # a lone Esc needs no wait at all
        assert run.status() == 0


@case
def alt_numbers_that_are_no_level_do_nothing():
    with Run() as run:
        run.wait_row(6, "X=1 Y=1")
        # 27 would be Esc, 113 "q" (save and quit), 104 "h" (help): each ends at the next key.
        run.keys("M-2", "M-7", "Right", "M-1", "M-1", "M-3", "Right", "M-1", "M-0", "M-4", "Right")
        run.wait_row(6, "X=7 Y=1")
        assert "Current level=1" in run.row(15), run.row(15)
        run.keys("M-2", "M-4")
        run.wait_level(24)
        assert not os.path.exists(run.path("status"))
        assert not os.path.exists(run.path("QXLEVELS.ASM"))


@case
def help_survives_a_small_terminal():
    with Run() as run:
        run.wait_row(6, "X=1 Y=1")
        run.keys("h")
        run.wait_row(25, "<Press Enter>")
        tmux("resize-window", "-t", run.name, "-x", "60", "-y", "20")
        run.wait_row(2, "needs 80 x 24")
        run.wait_row(3, "has 60 x 20")
        tmux("resize-window", "-t", run.name, "-x", "80", "-y", "25")
        run.wait_row(25, "<Press Enter>")
        assert run.row(1) == " " * 26 + "-" * 28, run.row(1)
        assert run.row(11).startswith('  Space "toggles" the current block.'), run.row(11)
        run.keys("Escape", "q", "M")  # dropped while the help is shown
        run.keys("Enter")
        run.wait_row(8, ".db $54 $41 $15")
        assert run.row(6).startswith(" X=1 Y=1"), run.row(6)
        assert "Current level=1" in run.row(15), run.row(15)
        assert not os.path.exists(run.path("status")), "the help let a key through"


@case
def quit_and_save_leaves_the_farewell():
    with Run() as run:
        run.wait_row(6, "X=1 Y=1")
        run.keys("s", "q")
        assert run.status() == 2
        assert os.path.exists(run.path("QXLEVELS.ASM")), "no QXLEVELS.ASM"
        run.wait_row(1, "Thanks for using this program.")
        assert run.row(5) == "Thanks guys! Without your work none of this would be possible!", run.row(5)
        assert run.row(6) == "For comments, suggestions, flames, etc... E-Mail to:", run.row(6)
        assert run.modes_kept(), "stty settings differ"


@case
def esc_quits_with_0_and_writes_nothing():
    with Run() as run:
        run.wait_row(6, "X=1 Y=1")
        run.keys("s", "Escape")
        assert run.status() == 0
        assert not os.path.exists(run.path("QXLEVELS.ASM"))
        run.wait_row(1, "Thanks for using this program.")
        assert run.modes_kept(), "stty settings differ"


@case
def break_key_ends_with_255_and_restores_the_terminal():
    with Run() as run:
        run.wait_row(6, "X=1 Y=1")
        run.keys("s", "C-\\")
        assert run.status() == 255
        assert not os.path.exists(run.path("QXLEVELS.ASM"))
        assert run.modes_kept(), "stty settings differ"
        run.wait_row(1, "PROMPT$")
        assert run.row(1) == "PROMPT$", "the editor screen stayed: " + run.row(1)


@case
def control_keys_reach_the_editor_as_codes():
    with Run() as run:
        run.wait_row(6, "X=1 Y=1")
        for key, level in (("C-c", 3), ("C-s", 19), ("C-q", 17), ("Tab", 9), ("BSpace", 8), ("Enter", 13)):
            run.keys(key)
            run.wait_level(level)
        run.keys("C-z", "Right")  # 26: nothing; Right shows that it has been read
        run.wait_row(6, "X=3 Y=1")
        assert run.level() == "13", run.row(15)
        assert not os.path.exists(run.path("status"))


@case
def signals_end_with_255_and_restore_the_terminal():
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
        with Run() as run:
            run.wait_row(6, "X=1 Y=1")
            os.kill(int(run.read("pid")), number)
            assert run.status() == 255, f"{number.name}: status {run.status()}"
            assert run.modes_kept(), f"{number.name}: stty settings differ"


@case
def a_stop_from_outside_gives_the_terminal_back_until_continued():
    with Run() as run:
        run.wait_row(6, "X=1 Y=1")
        pid = int(run.read("pid"))
        os.kill(pid, signal.SIGTSTP)
        run.wait_for(lambda: "X=1 Y=1" not in "\n".join(run.screen()), "the normal screen")
        os.kill(pid, signal.SIGCONT)
        run.wait_row(6, "X=1 Y=1")
        assert run.row(2) == " " * 24 + "Quibrix level maker!v1.0", run.row(2)
        run.keys("C-c")  # raw mode is back: a plain key
        run.wait_level(3)
        run.keys("Escape")
        assert run.status() == 0
        assert run.modes_kept(), "stty settings differ"


# Every signal whose default is to end the process, but the break signals: crashes, timers, user
# signals, real-time ones. Each leaves the terminal as it was, the normal screen and the cursor
# back, and ends the process by the same signal.
ENDING_SIGNALS = ["SEGV", "ABRT", "BUS", "FPE", "ILL", "TRAP", "SYS", "USR1", "USR2", "ALRM", "VTALRM", "PROF",
                  "XCPU", "PWR", "STKFLT", "IO", "RTMIN", "RTMAX"]


@case
def every_other_ending_signal_restores_the_terminal_and_dies_of_it():
    for name in ENDING_SIGNALS:
        number = getattr(signal, "SIG" + name, None)
        if number is None:
            continue
        with Run() as run:
            run.wait_row(6, "X=1 Y=1")
            os.kill(int(run.read("pid")), number)
            assert run.status() == 128 + number, f"SIG{name}: status {run.status()}"
            assert run.modes_kept(), f"SIG{name}: stty settings differ"
            pane = tmux("display-message", "-p", "-t", run.name, "#{alternate_on} #{cursor_flag}").split()
            assert pane == ["0", "1"], f"SIG{name}: alternate screen, cursor shown: {pane}"
            assert "X=1 Y=1" not in "\n".join(run.screen()), f"SIG{name}: still on the editor screen"


@case
def a_signal_during_a_save_restores_the_terminal_and_takes_the_temporary_file_along():
    if shutil.which("strace") is None:
        raise Skipped("strace is not installed")
    # SIGUSR1 comes as the new source is flushed in its temporary file, before the rename.
    # -I1: given -o, strace ignores the hang-up of a killed session, and the case's processes,
    # which the hang-up reaches only once strace (the session's leader) has ended, would outlive it.
    tracer = "strace -I1 -f -qq -o /dev/null -e trace=fsync -e inject=fsync:signal=USR1:when=1"
    with Run(within=tracer) as run:
        with open(run.path("QXLEVELS.ASM"), "w") as old:
            old.write("old source\r\n")
        run.wait_row(6, "X=1 Y=1")
        run.keys("q")
        assert run.status() == 128 + signal.SIGUSR1, run.status()
        assert run.modes_kept(), "stty settings differ"
        pane = tmux("display-message", "-p", "-t", run.name, "#{alternate_on} #{cursor_flag}").split()
        assert pane == ["0", "1"], f"alternate screen, cursor shown: {pane}"
        assert run.read("QXLEVELS.ASM") == "old source", run.read("QXLEVELS.ASM")
        left = [name for name in os.listdir(run.dir) if name.startswith("QXLEVELS.ASM.")]
        assert not left, f"left behind: {left}"


@case
def fatal_message_before_full_screen_stays_visible():
    with Run("NO-SUCH-FILE.85S") as run:
        assert run.status() == 0
        run.wait_row(1, "That file doesn't seem to exist!")
        assert run.modes_kept(), "stty settings differ"


@case
def eight_colour_terminal_shows_bright_white_as_bold():
    with Run(term="xterm") as run:
        run.wait_row(6, "X=1 Y=1")
        coloured = run.screen(colours=True)
        assert "\x1b[1m" in coloured[7] and "97m" not in coloured[7], coloured[7]
        run.keys("Escape")
        assert run.status() == 0


@case
def other_locales_get_line_drawing_glyphs():
    with Run(locale="C") as run:
        run.wait_row(6, "X=1 Y=1")
        # Normal bricks are dots, never the line-drawing set's h, which tmux shows as a newline
        # symbol (capture-pane keeps it as the letter); the cursor block is a blank in reverse video.
        assert run.row(8).startswith("    ......   ..."), run.row(8)
        assert re.search("\x1b\\[7m(\x1b\\[[0-9;]*m)*   ", run.screen(colours=True)[7]), run.screen(colours=True)[7]
        assert "█" not in "\n".join(run.screen()), "UTF-8 glyphs in the C locale"
        run.keys("Escape")
        assert run.status() == 0


FAREWELL_FIRST_ROW = "Thanks for using this program."


def assert_farewell_then_prompt(run):
    """The final screen from row 1 at column 1, and the prompt on the row after its last."""
    run.wait_row(8, "PROMPT$")
    assert run.row(1).startswith(FAREWELL_FIRST_ROW), run.screen()
    assert run.row(7) == "qxedit@example.org", run.screen()
    assert run.row(8) == "PROMPT$", run.screen()


@case
def eighty_by_twenty_four_shows_the_editor_and_the_whole_help():
    with Run(height=24) as run:
        run.wait_row(8, ".db $54 $41 $15")
        assert run.row(23) == " ███ Is where you currently are in the map.", run.row(23)
        assert run.row(24) == "", run.row(24)
        run.keys("h")
        run.wait_row(24, "<Press Enter>")
        # Row 24's own text ends at column 31; row 25's "<Press Enter>" follows after a blank.
        assert run.row(24) == " 8       Column               F <Press Enter>", run.row(24)
        assert run.row(23).startswith(" 7       Row                  F      ONE breakable"), run.row(23)
        run.keys("Enter")
        run.wait_row(6, "X=1 Y=1")
        run.keys("Escape")
        assert run.status() == 0


@case
def seventy_nine_columns_get_the_size_notice():
    with Run(width=79) as run:
        run.wait_row(2, "needs 80 x 24,")
        assert run.row(3) == "has 79 x 25.", run.row(3)
        tmux("resize-window", "-t", run.name, "-x", "80", "-y", "25")
        run.wait_row(8, ".db $54 $41 $15")
        run.keys("Escape")
        assert run.status() == 0


@case
def exported_lines_and_columns_do_not_override_the_terminal():
    with Run(exports="LINES=10 COLUMNS=40") as run:
        run.wait_row(8, ".db $54 $41 $15")
        run.keys("Escape")
        assert run.status() == 0


@case
def terminals_without_an_alternate_screen_end_on_a_clean_screen():
    for term in ("linux", "vt100"):
        with Run(term=term) as run:
            run.wait_row(6, "X=1 Y=1")
            run.keys("Escape")
            assert run.status() == 0, term
            assert_farewell_then_prompt(run)
        with Run(term=term) as run:
            run.wait_row(6, "X=1 Y=1")
            run.keys("C-\\")
            assert run.status() == 255, term
            run.wait_row(1, "PROMPT$")
            assert "\n".join(run.screen()).strip() == "PROMPT$", f"{term}: " + "\n".join(run.screen())
            assert run.modes_kept(), f"{term}: stty settings differ"


# GNU screen with its defaults (altscreen off), except that it ends with its terminal instead of
# detaching, so no screen session outlives the case.
GNU_SCREEN = "printf 'autodetach off\\n' > screenrc; screen -q -c screenrc"


@case
def gnu_screen_with_its_alternate_screen_off_ends_on_a_clean_screen():
    if shutil.which("screen") is None:
        raise Skipped("GNU screen is not installed")
    with Run(within=GNU_SCREEN) as run:  # inside, TERM=screen; altscreen is off
        run.wait_row(6, "X=1 Y=1")
        run.keys("Escape")
        assert run.status() == 0
        assert_farewell_then_prompt(run)
    with Run(within=GNU_SCREEN) as run:
        run.wait_row(6, "X=1 Y=1")
        run.keys("C-\\")
        assert run.status() == 255
        run.wait_row(1, "PROMPT$")
        assert "\n".join(run.screen()).strip() == "PROMPT$", "\n".join(run.screen())


def legend_looks(run):
    """Columns 2-4 of the five legend rows as tmux holds them: text and attributes."""
    coloured = run.screen(colours=True)
    looks = []
    for row in (15, 17, 19, 21, 23):
        # The escapes before a legend text, and the three glyph cells, with nothing that varies.
        line = coloured[row - 1]
        cut = line.index("Is ")
        looks.append(line[:cut])
    return looks


@case
def other_terminals_and_locales_show_five_different_looks():
    # Outside UTF-8 never the line-drawing set's h, which tmux and GNU screen show as a newline symbol.
    cases = [("linux", "C", "...aaa###", ""), ("vt100", "C", "...aaa###", ""), ("tmux-256color", "C", "...aaa###", ""),
             ("vt100", "C.UTF-8", "░░░▒▒▒▓▓▓", ""),
             # A UTF-8 locale that need not be installed: its name decides.
             ("tmux-256color", "en_US.UTF-8", "░░░▒▒▒▓▓▓", "")]
    if shutil.which("screen") is not None:
        cases.append(("screen", "C", "...aaa###", GNU_SCREEN))  # inside, TERM=screen
    for term, locale, shown, within in cases:
        with Run(term=term, locale=locale, within=within) as run:
            run.wait_row(6, "X=1 Y=1")
            bricks = "".join(run.row(row)[1:4] for row in (17, 19, 21))
            assert bricks == shown, f"{term} {locale}: {bricks!r}"
            looks = legend_looks(run)
            assert len(set(looks)) == 5, f"{term} {locale}: {looks}"
            run.keys("Escape")
            assert run.status() == 0


@case
def an_unknown_terminal_type_gets_the_built_in_description():
    with Run(term="kitty-unknown-xyz") as run:
        run.wait_row(8, ".db $54 $41 $15")
        assert run.row(8).startswith(" ███░░░░░░   ░░░"), run.row(8)
        coloured = run.screen(colours=True)
        assert "\x1b[47m \x1b[40m.db $54" in coloured[7], coloured[7]
        run.keys("Right")
        run.wait_row(6, "X=3 Y=1")
        run.keys("Escape")
        assert run.status() == 0
        assert_farewell_then_prompt(run)
        assert run.read("stderr") == ("qxedit: terminfo has no entry for TERM=kitty-unknown-xyz; "
                                      "drew with the built-in xterm/ANSI description"), run.read("stderr")


@case
def a_terminal_that_cannot_place_the_cursor_is_refused():
    with Run(term="dumb") as run:
        assert run.status() == 78
        message = run.read("stderr")
        assert "TERM=dumb" in message and "set TERM" in message and "pipe the keys in" in message, message
        assert len(message.splitlines()) == 1, message
        run.wait_row(1, "PROMPT$")
        assert run.row(1) == "PROMPT$", "something was written: " + "\n".join(run.screen())
        assert run.modes_kept(), "stty settings differ"


def visible_cells(run, trailing=False):
    """Every cell of the pane as seen: glyph, foreground, background, bold, reverse, from
    capture-pane -e, whose attributes carry on from line to line. A blank not in reverse video
    shows no foreground, so it has none. The blanks that end a row only with `trailing`."""
    rows = []
    style = {"fg": None, "bg": None, "bold": False, "reverse": False}
    for line in run.screen(colours=True, trailing=trailing):
        cells = []
        for token in re.findall("\x1b\\[([0-9;]*)m|(.)", line):
            sgr, glyph = token
            if not glyph:
                codes = [int(c) for c in sgr.split(";") if c] or [0]
                for code in codes:
                    if code == 0:
                        style = {"fg": None, "bg": None, "bold": False, "reverse": False}
                    elif code == 1:
                        style["bold"] = True
                    elif code == 7:
                        style["reverse"] = True
                    elif 30 <= code <= 37 or 90 <= code <= 97 or code == 39:
                        style["fg"] = code
                    elif 40 <= code <= 47 or 100 <= code <= 107 or code == 49:
                        style["bg"] = code
                continue
            blank = glyph == " " and not style["reverse"]
            cells.append((glyph, None if blank else style["fg"], style["bg"], style["bold"] and not blank,
                          style["reverse"]))
        rows.append(cells)
    return rows


def first_difference(a, b):
    for number, (row_a, row_b) in enumerate(zip(a, b), 1):
        for column, (cell_a, cell_b) in enumerate(zip(row_a, row_b), 1):
            if cell_a != cell_b:
                return f"row {number} column {column}: {cell_a} vs {cell_b}"
        if len(row_a) != len(row_b):
            return f"row {number}: {len(row_a)} cells vs {len(row_b)}"
    return None


def settled_cells(run):
    """The cells once two captures in a row agree: the frame has arrived whole."""
    previous = [None]

    def unchanged():
        cells = visible_cells(run)
        same, previous[0] = cells == previous[0], cells
        return same

    run.wait_for(unchanged, "the screen to settle")
    return previous[0]


def wait_cells(run, expected, what):
    """Waits for the screen to show exactly `expected`; else fails with the first difference."""
    try:
        run.wait_for(lambda: visible_cells(run) == expected, what)
    except AssertionError:
        raise AssertionError(f"{what}: {first_difference(visible_cells(run), expected)}") from None


def expect_repainted_alike(run, expected):
    """A stop and a continue repaint everything from a clear: it must draw `expected` again."""
    pid = int(run.read("pid"))
    os.kill(pid, signal.SIGTSTP)
    run.wait_for(lambda: "X=" not in "\n".join(run.screen()), "the normal screen")
    os.kill(pid, signal.SIGCONT)
    wait_cells(run, expected, "the repaint from a clear")


@case
def every_cell_keeps_its_colours_after_the_help_and_a_level_change():
    with Run() as run:
        run.wait_row(6, "X=1 Y=1")
        run.wait_row(23, "Is where you currently are in the map.")
        start = settled_cells(run)
        expect_repainted_alike(run, start)
        run.keys("h")
        run.wait_row(25, "<Press Enter>")
        run.keys("Enter")
        wait_cells(run, start, "the editor after the help")
        # The last key moves the position line, so once it shows X=3 every key has been drawn: a
        # slow editor is not caught between the edit and its frame.
        run.keys("=", "Space", "Right")
        run.wait_level(2)
        run.wait_row(6, "X=3 Y=1")
        expect_repainted_alike(run, settled_cells(run))


TEST_TERMINFO = []


def test_terminfo():
    """TERMINFO=... for the entries of tests/fixtures/terminals.ti, compiled once for this run."""
    if not TEST_TERMINFO:
        directory = tempfile.mkdtemp(prefix="qxedit-terminfo-")
        atexit.register(shutil.rmtree, directory, True)
        source = os.path.join(CHECKOUT, "tests", "fixtures", "terminals.ti")
        subprocess.run(["tic", "-x", "-o", directory, source], check=True, capture_output=True)
        TEST_TERMINFO.append(directory)
    return f"TERMINFO={TEST_TERMINFO[0]}"


@case
def direct_colour_types_draw_in_their_colours():
    for term in ("xterm-direct", "xterm-direct256"):
        with Run(term=term, exports=test_terminfo()) as run:
            run.wait_row(8, ".db $54 $41 $15")
            coloured = run.screen(colours=True)
            # The grid bright white (as red, green and blue) on black, the separators light grey.
            assert "\x1b[38;2;255;255;255m" in coloured[7] and "\x1b[40m" in coloured[7], f"{term}: {coloured[7]!r}"
            assert "\x1b[47m \x1b[38;2;255;255;255m\x1b[40m.db $54" in coloured[7], f"{term}: {coloured[7]!r}"
            assert "\x1b[47m" in coloured[0] and "\x1b[30m" in coloured[0], f"{term}: {coloured[0]!r}"
            run.keys("Escape")
            assert run.status() == 0
            run.wait_row(1, "Thanks for using this program.")
            assert "\x1b[38;2;255;255;255m" in run.screen(colours=True)[0], f"{term}: the farewell"


@case
def the_bottom_right_cell_is_light_grey_where_the_terminal_wraps_at_once():
    # ansi and cygwin wrap as soon as their last column is written, and erase in the default
    # colours: the bottom right cell is written by an insert, light grey as the rest of row 25.
    for term in ("ansi", "cygwin"):
        with Run(term=term, exports=test_terminfo()) as run:
            run.wait_row(6, "X=1 Y=1")
            run.wait_for(lambda: [cell[2] for cell in visible_cells(run, trailing=True)[24]] == [47] * 80,
                         f"{term}: row 25 light grey to its last cell")
            assert run.row(1).strip() == "-" * 28, f"{term}: the screen scrolled: {run.row(1)!r}"


@case
def generic_hardcopy_and_overlong_types_are_refused_for_what_they_lack():
    for term, lack in (("unknown", "is a generic type (terminfo's gn flag)"), ("network", "is a generic type"),
                       ("lpr", "is a hardcopy terminal (terminfo's hc flag)"), ("tty33", "is a hardcopy terminal"),
                       ("qxtest-overlong-cup", "has a cup that is 616 bytes")):
        with Run(term=term, exports=test_terminfo()) as run:
            assert run.status() == 78, term
            message = run.read("stderr")
            assert f"TERM={term} {lack}" in message and "pipe the keys in" in message, message
            assert len(message.splitlines()) == 1, message
            run.wait_row(1, "PROMPT$")
            assert run.row(1) == "PROMPT$", f"{term}: something was written: " + "\n".join(run.screen())
            assert run.modes_kept(), f"{term}: stty settings differ"


@case
def keys_reported_the_xterm_way_reach_their_levels():
    # With extended-keys, tmux answers modifyOtherKeys: Ctrl+Shift+C comes as CSI 67;6u.
    tmux("set-option", "-s", "extended-keys", "on")
    try:
        with Run() as run:
            run.wait_level(1)
            run.keys("C-S-c")
            run.wait_level(3)
            run.keys("M-2", "M-1")
            run.wait_level(21)
            run.keys("C-s")
            run.wait_level(19)
    finally:
        tmux("set-option", "-s", "extended-keys", "off")


def pane_format(run, text):
    return tmux("display-message", "-p", "-t", run.name, text).strip()


@case
def the_keypad_is_in_application_mode_while_the_editor_runs():
    with Run() as run:
        run.wait_level(1)
        assert pane_format(run, "#{keypad_flag}") == "1", "the keypad is in numeric mode"
        run.keys("M-KP1", "M-KP2")  # Alt and the keypad's digits: level 12, no row or column filled
        run.wait_level(12)
        run.keys("KP3")  # the keypad's 3: fills the row with normal bricks, as 3 does
        run.wait_row(8, ".db $55 $55 $55")
        run.keys("Escape")
        assert run.status() == 0
        run.wait_row(1, "Thanks for using this program.")
        assert pane_format(run, "#{keypad_flag}") == "0", "the keypad was left in application mode"


@case
def without_civis_the_cursor_sits_on_the_cursor_block():
    with Run(term="vt100") as run:
        run.wait_row(6, "X=1 Y=1")
        run.wait_for(lambda: pane_format(run, "#{cursor_x},#{cursor_y}") == "1,7", "the cursor on the block")
        run.keys("Right", "Down")
        run.wait_row(6, "X=3 Y=2")
        run.wait_for(lambda: pane_format(run, "#{cursor_x},#{cursor_y}") == "4,8", "the cursor on the block")
        run.keys("=")
        run.wait_level(2)
        run.wait_for(lambda: pane_format(run, "#{cursor_x},#{cursor_y}") == "4,8", "the cursor on the block")


def stopped(pid):
    if not os.path.exists(f"/proc/{pid}/stat"):  # no /proc: a pause stands in
        time.sleep(0.5)
        return True
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] == "T"


def wait_until_stopped(pid):
    """A continue that came before the stop itself would be lost, and the stop last for ever."""
    end = time.monotonic() + 5
    while not stopped(pid) and time.monotonic() < end:
        time.sleep(0.01)


def run_in_pty(term, way_out, tracer=()):
    """qxedit in a pseudo-terminal of its own: every byte it writes, until it has ended by
    `way_out` (a function given the child's pid, the terminal's descriptor and a wait for a
    condition on what has been received). With a `tracer` (a command that runs the editor as
    its child, strace), the child is the tracer."""
    import fcntl
    import pty
    import select
    import struct
    import termios
    mark = new_case_mark()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.environ.update(TERM=term, LANG="C.UTF-8", **{CASE_MARK: mark})
        os.chdir(tempfile.gettempdir())
        command = [*tracer, BINARY]
        os.execvp(command[0], command)

    # The status requests are answered as xterm answers them: a terminal that never answers is
    # waited for, up to 5 s from the start, before the editor gives it back.
    def read_until(done, seconds=5):
        nonlocal received, answered
        end = time.monotonic() + seconds
        while not done() and time.monotonic() < end:
            if select.select([fd], [], [], 0.05)[0]:
                try:
                    received += os.read(fd, 65536)
                    for _ in range(received.count(b"\x1b[5n") - answered):
                        os.write(fd, b"\x1b[0n")
                        answered += 1
                except OSError:
                    return
    received, answered = b"", 0
    read_until(lambda: b"X=1 Y=1" in received)
    way_out(pid, fd, lambda seen: read_until(lambda: seen(received)))
    end = time.monotonic() + 5
    while time.monotonic() < end:
        read_until(lambda: False, 0.05)
        if os.waitpid(pid, os.WNOHANG)[0]:
            break
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        raise AssertionError(f"still running after {way_out.__name__}")
    read_until(lambda: False, 0.1)
    os.close(fd)
    end_left_processes(mark)
    return received


@case
def xterms_key_reports_and_wheel_are_given_back_on_every_way_out():
    ask, give_back = b"\x1b[>4;2m\x1b[?1035;1007s\x1b[?1035;1007l", b"\x1b[>4m\x1b[?1035;1007r"

    def stop_and_continue(pid, fd, wait_for):
        os.kill(pid, signal.SIGTSTP)
        wait_for(lambda received: give_back in received)
        wait_until_stopped(pid)
        os.kill(pid, signal.SIGCONT)
        wait_for(lambda received: received.count(ask) == 2 and b"X=1 Y=1" in received[received.rfind(ask):])
        os.write(fd, b"\x1b")

    for name, way_out in (("Esc", lambda pid, fd, wait_for: os.write(fd, b"\x1b")),
                          ("the break key", lambda pid, fd, wait_for: os.write(fd, b"\x1c")),
                          ("SIGTERM", lambda pid, fd, wait_for: os.kill(pid, signal.SIGTERM)),
                          ("a stop", stop_and_continue)):
        received = run_in_pty("xterm-256color", way_out)
        first = received.find(ask)
        assert 0 <= first < received.find(b"X=1 Y=1"), f"{name}: not asked for at the start"
        assert received.count(give_back) == received.count(ask) >= 1, f"{name}: {received.count(ask)} asked, " \
            f"{received.count(give_back)} given back"
        assert received.rfind(give_back) > received.rfind(ask), f"{name}: not given back at the end"
    received = run_in_pty("linux", lambda pid, fd, wait_for: os.write(fd, b"\x1b"))
    assert b"1007" not in received and b"[>4" not in received, "asked of a terminal that is no xterm"


@case
def a_signal_that_comes_while_a_frame_is_written_still_ends_the_wait():
    # Every write of the editor's returns 0.3 s late (strace), so that a signal sent as soon as the
    # screen shows comes after the key wait last looked for one and before it begins to wait. The
    # wait must end at once all the same, not when the next key comes.
    if shutil.which("strace") is None:
        raise Skipped("strace is not installed")
    tracer = ("strace", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e", "inject=write:delay_exit=300000")

    def editor(tracer_pid):
        with open(f"/proc/{tracer_pid}/task/{tracer_pid}/children") as children:
            return int(children.read().split()[0])

    # (A stop wakes the wait the same way; under a tracer it cannot be told from a traced call.)
    received = run_in_pty("xterm-256color", lambda pid, fd, wait_for: os.kill(editor(pid), signal.SIGTERM), tracer)
    assert received.count(b"\x1b[>4m") == received.count(b"\x1b[>4;2m") == 1, "not given back"


@case
def a_vanished_terminal_ends_the_run_without_spinning():
    # Not tmux: a pseudo-terminal whose other side this test closes, as a closed window does.
    # A loop that kept reading the dead terminal would never end.
    import fcntl
    import pty
    import select
    import struct
    import termios
    mark = new_case_mark()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.environ.update(TERM="xterm-256color", LANG="C.UTF-8", **{CASE_MARK: mark})
        os.chdir(tempfile.gettempdir())
        os.execv(BINARY, [BINARY])
    received = b""
    end = time.monotonic() + 5
    while b"X=1 Y=1" not in received and time.monotonic() < end:
        if select.select([fd], [], [], 0.1)[0]:
            received += os.read(fd, 65536)
    assert b"X=1 Y=1" in received, "no editor screen"
    os.close(fd)
    end = time.monotonic() + 5
    while time.monotonic() < end:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        time.sleep(0.02)
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        raise AssertionError("still running after its terminal vanished")
    assert os.waitstatus_to_exitcode(status) == 255, status
    end_left_processes(mark)



# Bursts typed faster than a slow line shows their frames; nine "=" take level 1 to 10.
SLOW_LINE_BURSTS = [("=", "Right", "s"), ("Down", "d", "="), ("3", "Right", "f"), ("=", "Space", "Up"),
                    ("6", "=", "Left"), ("=", "s", "Down"), ("Right", "Right", "="), ("5", "=", "d"),
                    ("=", "Up", "7"), ("f", "Left", "=")]


def settled_screen(run, quiet=0.6):
    """The screen once it has not changed for `quiet` seconds."""
    screen, since = run.screen(colours=True), time.monotonic()
    while time.monotonic() - since < quiet:
        time.sleep(0.05)
        now = run.screen(colours=True)
        if now != screen:
            screen, since = now, time.monotonic()
    return screen


@case
def over_a_slow_line_paced_frames_end_on_the_screen_of_every_frame_painted():
    # Between tmux and the editor a line of 4,000 bytes a second: tmux answers each status
    # request once it has come through the line, or the line takes the requests out, as a
    # terminal that ignores them would. Keys come faster than the frames get through.
    line = os.path.join(CHECKOUT, "tests", "support", "slow_line.py")
    screens = []
    for ignore in ("", " --ignore-status"):
        with Run(within=f"'{sys.executable}' '{line}' 4000{ignore}") as run:
            run.wait_row(6, "X=1 Y=1")
            for burst in SLOW_LINE_BURSTS:
                run.keys(*burst)
                time.sleep(0.03)
            run.wait_level(10)
            screens.append(settled_screen(run))
            run.keys("Escape")
            assert run.status() == 0
            assert_farewell_then_prompt(run)
    assert screens[0] == screens[1], first_difference(screens[0], screens[1])

def remove_run_dir():
    """The panes of a killed server may still be writing their last files (status, stty) for a
    moment, so a removal that races them is tried again until the directory is gone."""
    deadline = time.monotonic() + 5
    while True:
        shutil.rmtree(RUN_DIR, ignore_errors=True)
        if not os.path.exists(RUN_DIR) or time.monotonic() > deadline:
            return
        time.sleep(0.05)


def stop_on_signal(number, _frame):
    """SIGTERM and SIGHUP end the run like SIGINT: through the `finally` that kills the server."""
    raise SystemExit(128 + number)


def main():
    global BINARY, RUN_DIR
    options, BINARY, chosen = CASES.command_line("qxedit end to end in tmux", BINARY)
    if options.list:
        return 0
    if shutil.which("tmux") is None:
        print("tmux is not installed: skipped")
        return 77
    os.environ.pop("TMUX", None)
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, stop_on_signal)
    socket_path = None
    RUN_DIR = tempfile.mkdtemp(prefix="qxedit-e2e-")
    try:
        # A session that outlives the cases, so the server does not exit (and race the next
        # case's start) each time a case's session is killed. It also watches this process, and
        # takes the server and the cases' files away should this process die without its `finally`.
        watchdog = (f"while kill -0 {os.getpid()} 2>/dev/null; do sleep 1; done; "
                    f"rm -rf '{RUN_DIR}'; tmux -L {SOCKET} kill-server")
        tmux("new-session", "-d", "-s", "keeper", watchdog)
        socket_path = tmux("display-message", "-p", "-t", "keeper", "#{socket_path}").strip()
        for run in chosen:
            run()
    finally:
        tmux("kill-server", check=False)
        if socket_path:
            with contextlib.suppress(OSError):
                os.unlink(socket_path)
        remove_run_dir()
    return CASES.summary(chosen)


if __name__ == "__main__":
    sys.exit(main())
