#!/usr/bin/env python3
"""The Python way a user would write it: html.escape per line, runs of spaces kept visible.

    escape.py TEXT HTML

Reads the bytes as Latin-1 (every byte kept as it is), line by line in constant memory; CR LF and
LF end a line. Writes CR LF line ends.
"""
import html
import re
import sys

RUN = re.compile(r" {2,}")


def nbsp(match):
    return "&nbsp;" * (len(match.group()) - 1) + " "


with open(sys.argv[1], encoding="latin-1", newline=None) as text, \
        open(sys.argv[2], "w", encoding="latin-1", newline="\r\n") as out:
    out.write("<html>\n<body>\n")
    for line in text:
        end = line.endswith("\n")
        line = RUN.sub(nbsp, html.escape(line.rstrip("\n"), quote=False))
        out.write(line + ("<br>\n" if end else ""))
    out.write("\n</body>\n</html>\n")
