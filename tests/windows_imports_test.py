#!/usr/bin/env python3
"""What the Windows programs need from Windows, held against a committed list.

The list (tests/windows_imports/PROCESSOR.txt) names the image format, the Windows version that
the PE header states as the subsystem version (the oldest Windows that starts the program), and
every function that each program imports, DLL by DLL. A new import, a dropped one or another
version fails the test with the difference. When the change is meant, check the new functions
against the oldest Windows that the README names, then rewrite the list:

  python3 tests/windows_imports_test.py --objdump OBJDUMP --list LIST --update EXE...
"""
import argparse
import os
import re
import subprocess
import sys


def pe_facts(objdump, exe):
    """The facts of one program as list lines: format, subsystem version, imports."""
    dump = subprocess.run([objdump, "-p", exe], check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True).stdout
    name = os.path.basename(exe)
    image_format = re.search(r"file format (\S+)", dump).group(1)
    major = int(re.search(r"^MajorSubsystemVersion\s+(\d+)$", dump, re.M).group(1))
    minor = int(re.search(r"^MinorSubsystemVersion\s+(\d+)$", dump, re.M).group(1))
    lines = [f"{name} format {image_format}", f"{name} subsystem {major}.{minor}"]
    dll = None
    for line in dump.splitlines():
        found = re.match(r"\s+DLL Name: (\S+)$", line)
        if found:
            dll = found.group(1)
            continue
        if dll is None:
            continue
        if not line.strip():
            dll = None
            continue
        entry = re.match(r"\s+[0-9a-f]+\s+\d+\s+(\S+)$", line)
        if entry:
            lines.append(f"{name} import {dll} {entry.group(1)}")
        elif not line.strip().startswith("vma:"):
            lines.append(f"{name} import {dll} {line.strip()}")  # by ordinal: kept as printed
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--list", required=True, help="the committed list of this processor")
    parser.add_argument("--update", action="store_true", help="rewrite the list from the programs")
    parser.add_argument("exe", nargs="+")
    args = parser.parse_args()

    actual = []
    for exe in args.exe:
        actual += pe_facts(args.objdump, exe)
    actual.sort()
    with open(args.list, encoding="utf-8") as f:
        text = f.read().splitlines()
    header = [line for line in text if line.startswith("#")]
    expected = sorted(line for line in text if line and not line.startswith("#"))

    if args.update:
        with open(args.list, "w", encoding="utf-8") as f:
            f.write("\n".join(header + actual) + "\n")
        print(f"{args.list} rewritten")
        return 0
    if actual == expected:
        print(f"{len(args.exe)} programs as listed in {args.list}")
        return 0
    for line in expected:
        if line not in actual:
            print(f"gone: {line}")
    for line in actual:
        if line not in expected:
            print(f"new:  {line}")
    print(f"The programs differ from {args.list}; if that is meant, see {__file__} for the "
          "update command.")
    return 1


if __name__ == "__main__":
    sys.exit(main())
