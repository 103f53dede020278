#!/usr/bin/env python3
"""The folder table of CONTRIBUTING.md holds: every folder of src/ is in it, each folder's files
include headers only from the folders its line says it uses, and a folder uses only folders listed
below it (the arrows point down, so there are no circles). The linker checks the calls
(CMakeLists.txt, the layering check); this checks the includes and the table itself.

    layering_test.py SOURCE_DIR
"""
import os
import re
import sys

TABLE_LINE = re.compile(r"^    src/(\w+)\s.*\buses (.*)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"(\w+)/', re.MULTILINE)


def folder_table(contributing):
    """The folders in the table's order, top first, each with the folders it says it uses."""
    table = []
    for line in contributing.splitlines():
        match = TABLE_LINE.match(line)
        if match:
            named = match.group(2).split("(")[0]  # "(never console)" and the like are remarks
            table.append((match.group(1), set(re.findall(r"\w+", named)) - {"nothing"}))
    return table


def included_folders(folder_path):
    """Each folder a file of this folder includes from, with the files that do."""
    found = {}
    for name in sorted(os.listdir(folder_path)):
        if not name.endswith((".cpp", ".h")):
            continue
        with open(os.path.join(folder_path, name), encoding="utf-8") as source:
            for included in INCLUDE.findall(source.read()):
                if name not in found.setdefault(included, []):
                    found[included].append(name)
    return found


def problems(source_dir):
    with open(os.path.join(source_dir, "CONTRIBUTING.md"), encoding="utf-8") as text:
        table = folder_table(text.read())
    order = [folder for folder, _ in table]
    src = os.path.join(source_dir, "src")
    folders = sorted(name for name in os.listdir(src) if os.path.isdir(os.path.join(src, name)))
    found = [f"src/{folder} is not in CONTRIBUTING's folder table" for folder in folders if folder not in order]
    for position, (folder, uses) in enumerate(table):
        below = set(order[position + 1:])
        for used in sorted(uses - below):
            found.append(f"src/{folder} uses {used}, which is not below it in the table")
        if not os.path.isdir(os.path.join(src, folder)):
            found.append(f"the table names src/{folder}, which does not exist")
            continue
        for included, files in sorted(included_folders(os.path.join(src, folder)).items()):
            if included != folder and included not in uses:
                found.append(f"src/{folder} includes from {included} ({', '.join(files)}), "
                             "which its line in the table does not name")
    return found


def main():
    found = problems(sys.argv[1])
    for problem in found:
        print(problem, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
