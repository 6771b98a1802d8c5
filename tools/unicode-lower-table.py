#!/usr/bin/env python3
"""Writes converter/unicode_lower_table.inc, Unicode's simple lowercase mapping as korvelin keeps
it: runs of code points that map at one distance, either each code point of the run (stride 1) or
every other one (stride 2, the capital and small letters that alternate), from UnicodeData.txt.

    tools/unicode-lower-table.py [/usr/share/unicode/UnicodeData.txt] > converter/unicode_lower_table.inc

UnicodeData.txt comes with Debian's unicode-data package; rerun when Unicode's data changes (the
unit test compares the table with the installed file code point by code point).
"""
import sys


def mappings(path):
    """(code point, its simple lowercase) for every code point that has one other than itself."""
    pairs = []
    with open(path, encoding="utf-8") as data:
        for line in data:
            fields = line.split(";")
            if len(fields) < 15 or not fields[13]:
                continue
            code, lower = int(fields[0], 16), int(fields[13], 16)
            if code != lower:
                pairs.append((code, lower))
    return sorted(pairs)


def runs(pairs):
    """[first, last, delta, stride] runs that together give exactly pairs."""
    out = []
    for code, lower in pairs:
        delta = lower - code
        if out:
            run = out[-1]
            step = code - run[1]
            if run[2] == delta and (step == run[3] or (run[0] == run[1] and step in (1, 2))):
                run[1], run[3] = code, step
                continue
        out.append([code, code, delta, 1])
    return out


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/UnicodeData.txt"
    pairs = mappings(path)
    table = runs(pairs)
    print("// Unicode's simple lowercase mapping, written by tools/unicode-lower-table.py from")
    print(f"// UnicodeData.txt: {len(pairs)} code points in {len(table)} runs. Do not edit by hand.")
    print("// {first, last, distance to the small letter, stride}")
    print("// clang-format off")
    for first, last, delta, stride in table:
        print(f"{{0x{first:05X}, 0x{last:05X}, {delta}, {stride}}},")
    print("// clang-format on")


if __name__ == "__main__":
    main()
