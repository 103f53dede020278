#!/usr/bin/env python3
"""make test's note on each skipped test: the reason the test itself gave, for each kind of test
ctest runs, read from a JUnit report as ctest writes it."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skip_reasons.py")

# (test name, its output, the line make test prints for it)
CASES = [
    ("AsmWriterTest.ReadOnly",
     "[ RUN      ] AsmWriterTest.ReadOnly\n/src/tests/asm_writer_test.cpp:328: Skipped\n"
     "root writes any file\n\n[  SKIPPED ] AsmWriterTest.ReadOnly (0 ms)\n[  SKIPPED ] 1 test, listed below:\n",
     "skipped AsmWriterTest.ReadOnly: root writes any file"),
    ("xterm.every_way_out",
     "skip every_way_out: xdotool is not installed\n0 passed, 0 failed, 1 skipped\n",
     "skipped xterm.every_way_out: xdotool is not installed"),
    ("tmux_e2e_cleanup", "tmux is not installed: skipped\n",
     "skipped tmux_e2e_cleanup: tmux is not installed: skipped"),
    ("quiet", "", "skipped quiet: no reason given"),
]


def report(cases):
    rows = "".join(
        f'<testcase name="{name}" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/>'
        f"<system-out><![CDATA[{output}]]></system-out></testcase>" for name, output, _ in cases)
    passed = '<testcase name="Passing" status="run"><system-out>skip nothing: here</system-out></testcase>'
    return f'<?xml version="1.0" encoding="UTF-8"?><testsuite>{passed}{rows}</testsuite>'


def main():
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "ctest.xml")
        with open(path, "w", encoding="utf-8") as file:
            file.write(report(CASES))
        printed = subprocess.run([sys.executable, SCRIPT, path], capture_output=True, text=True, check=True)
    expected = "".join(line + "\n" for _, _, line in CASES)
    if printed.stdout != expected:
        print(f"FAIL: printed\n{printed.stdout}expected\n{expected}")
        return 1
    print("each skipped test named with its reason, the passing one not at all")
    return 0


if __name__ == "__main__":
    sys.exit(main())
