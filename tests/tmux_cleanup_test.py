#!/usr/bin/env python3
"""tmux_e2e.py leaves no tmux server and no files behind however it is stopped: by SIGTERM or
SIGHUP while a case runs, and killed outright (SIGKILL), when the watchdog inside the server
cleans up.

    tmux_cleanup_test.py QXEDIT_BINARY

Exits 77 (skipped) when tmux is not installed.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tmux_e2e.py")


def server_alive(socket):
    return subprocess.run(["tmux", "-L", socket, "has-session"], stdin=subprocess.DEVNULL,
                          capture_output=True).returncode == 0


def wait(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.02)
    return False


def stop_while_running(binary, number):
    """Starts every case and stops the script with signal `number` once its server is up; the
    server must be gone within 3 s (the watchdog looks once a second). Returns what failed, or None."""
    tmp = tempfile.mkdtemp(prefix="qxedit-cleanup-")  # the script's TMPDIR, to see what it leaves
    script = subprocess.Popen([sys.executable, SCRIPT, binary], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env={**os.environ, "TMPDIR": tmp})
    socket = f"qxedit-e2e-{script.pid}"
    try:
        if not wait(lambda: server_alive(socket), 10):
            return f"{signal.Signals(number).name}: the script's tmux server never came up"
        script.send_signal(number)
        # Its clean-up ends the case that runs (up to 3 s for the editor) and waits for the panes'
        # last files (up to 5 s): on a loaded machine that is more than 10 s.
        status = script.wait(timeout=30)
        # Stopped by SIGTERM or SIGHUP, the script ends through its own clean-up, with 128 + N.
        if number != signal.SIGKILL and status != 128 + number:
            return f"{signal.Signals(number).name}: the script ended with {status}, not through its clean-up"
        if not wait(lambda: not server_alive(socket), 3):
            return f"{signal.Signals(number).name}: the tmux server outlived the script"
        if not wait(lambda: not os.listdir(tmp), 1):
            return f"{signal.Signals(number).name}: the script left {', '.join(os.listdir(tmp))}"
        return None
    finally:
        if script.poll() is None:
            script.kill()
            script.wait()
        subprocess.run(["tmux", "-L", socket, "kill-server"], capture_output=True)
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    if shutil.which("tmux") is None:
        print("tmux is not installed: skipped")
        return 77
    binary = os.path.abspath(sys.argv[1])
    failures = [message for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGKILL)
                if (message := stop_while_running(binary, number))]
    for message in failures:
        print(f"FAIL {message}")
    print(f"{3 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
