#!/usr/bin/env python3
"""A slow line between this terminal and a command: the command runs in a pseudo-terminal of its
own, its keys pass at once, and its output reaches this terminal at RATE bytes a second, as over
a poor serial line or ssh session. With --ignore-status the status request (Esc [ 5 n) is taken
out on the way, as by a terminal that never answers it.

    slow_line.py RATE [--ignore-status] COMMAND [ARGUMENT]...
"""
import fcntl
import os
import pty
import select
import sys
import termios
import time
import tty

STATUS_REQUEST = b"\x1b[5n"
TICK = 0.01  # seconds between the line's writes


def main():
    rate = int(sys.argv[1])
    ignore_status = sys.argv[2] == "--ignore-status"
    command = sys.argv[3:] if ignore_status else sys.argv[2:]
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    pid, inner = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, size)
        os.execvp(command[0], command)
    tty.setraw(0)  # the keys go on untouched: the inner terminal has the modes the command set
    waiting = bytearray()
    started, sent, open_ = time.monotonic(), 0, True
    while open_ or waiting:
        ready = select.select([0, inner] if open_ else [], [], [], TICK)[0]
        if 0 in ready:
            os.write(inner, os.read(0, 4096))
        if inner in ready:
            try:
                data = os.read(inner, 4096)
            except OSError:
                data = b""
            open_ = bool(data)
            waiting += data
            if ignore_status:
                waiting = bytearray(waiting.replace(STATUS_REQUEST, b""))
        # Held back while it may be the start of a request that is cut out.
        keep = next((n for n in (3, 2, 1) if waiting.endswith(STATUS_REQUEST[:n])), 0) if ignore_status and open_ else 0
        allowed = int((time.monotonic() - started) * rate) - sent
        if allowed > 0 and len(waiting) > keep:
            n = os.write(1, bytes(waiting[:min(allowed, len(waiting) - keep)]))
            del waiting[:n]
            sent += n
        elif not waiting:
            started, sent = time.monotonic(), 0  # an idle line saves up no speed
    os.waitpid(pid, 0)


if __name__ == "__main__":
    main()
