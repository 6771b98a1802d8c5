#!/usr/bin/env python3
"""Writes the fuzzers' seeds that the cases under tests/cases give, beside the committed ones in
fuzz/corpus (tools/fuzz.sh runs it):

  convert/NAME-MODE          each golden pair's text, in each locale mode, and each
                             text of units.tsv in both, 4096-byte read blocks
  reader/NAME-MODE-block1    the same texts read a byte at a time
  names/NAME-MODE            each name of names.tsv and text_names.tsv, under the "C" rules and
                             the Chinese locale
  utf16/NAME-ORDER           each golden text in UTF-8 as UTF-16 (without the mark, which the
                             target adds), little- and big-endian, read a byte at a time

The layout of an input is fuzz/fuzz_support.h's (a flags byte, bit 0 the GBK lead bytes, bit 2
big-endian UTF-16; the read block size less one, low byte first) and names_fuzz.cpp's (bit 0 of the first byte: the Chinese
locale; then the name).

  fuzz/seeds.py FOLDER
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "support"))
import testlib  # noqa: E402

FLAGS = {"c": 0, "gbk": 1}


def slug(what):
    return re.sub(r"[^a-z0-9]+", "-", what.lower()).strip("-")


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main(out):
    for mode, flag in FLAGS.items():
        texts = [(case.name, case.text) for case in testlib.conversion_cases()]
        texts += [("units-" + slug(row[3].decode()), row[0]) for row in testlib.read_table("units.tsv")]
        for name, text in texts:
            name += "-" + mode
            write(os.path.join(out, "convert"), name, bytes([flag, 0xFF, 0x0F]) + text)
            write(os.path.join(out, "reader"), name + "-block1", bytes([flag, 0, 0]) + text)
        for case in testlib.name_cases():
            write(os.path.join(out, "names"), slug(case.what) + "-" + mode, bytes([flag]) + case.name)
        for case in testlib.text_name_cases():
            write(os.path.join(out, "names"), "text-" + slug(case.what) + "-" + mode,
                  bytes([flag]) + case.name)
    for case in testlib.conversion_cases():
        try:
            text = case.text.decode("utf-8")
        except UnicodeDecodeError:
            continue
        for order, flag in (("le", 0), ("be", 4)):
            write(os.path.join(out, "utf16"), case.name + "-" + order,
                  bytes([flag, 0, 0]) + text.encode("utf-16-" + order))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: fuzz/seeds.py FOLDER")
    main(sys.argv[1])
