#!/usr/bin/env python3
"""Prints why each test that ctest skipped was skipped, from the JUnit report ctest writes
(--output-junit): ctest's own summary names a skipped test but not its reason, which the test
gave in its output.

    skip_reasons.py CTEST_JUNIT_XML
"""
import re
import sys
import xml.etree.ElementTree as ElementTree


def reason(output):
    """The reason a test gave: GoogleTest's message after "FILE:LINE: Skipped", an end-to-end
    case's "skip NAME: reason", or else its last line that says it skipped, or its last line."""
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    for number, line in enumerate(lines):
        if line.endswith(": Skipped") and number + 1 < len(lines):
            return lines[number + 1]
    for line in lines:
        found = re.match(r"skip \S+: (.+)", line)
        if found:
            return found.group(1)
    saying = [line for line in lines if "skip" in line.lower()]
    if saying:
        return saying[-1]
    return lines[-1] if lines else "no reason given"


def main():
    try:
        cases = ElementTree.parse(sys.argv[1]).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as error:
        print(f"qxedit: no skip reasons: {error}", file=sys.stderr)
        return 0
    for case in cases:
        if case.find("skipped") is None:
            continue
        output = case.findtext("system-out") or ""
        print(f"skipped {case.get('name')}: {reason(output)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
