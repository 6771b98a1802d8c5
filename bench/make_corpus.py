#!/usr/bin/env python3
"""Writes the benchmark's texts into a folder: English and GBK Chinese prose, and the worst cases.

    make_corpus.py FOLDER [--size BYTES] [--fortunes DIR]

Every file is SIZE bytes (default 256 MiB), and the same on every run: the prose comes from a
fixed random seed (and, for Chinese, the fortunes-zh texts), a few MiB of it written out once
and then repeated.

  english.txt  English prose: CR LF line ends, two spaces after some full stops, indented lines,
               some & < >
  chinese.txt  Chinese prose in GBK from fortunes-zh, with ASCII words and numbers, full-width
               punctuation, indents (full-width and ASCII spaces), CR LF line ends
  spaces.txt   all spaces
  lt.txt       all '<'
  crlf.txt     CR LF repeated
  a2sp.txt     "a" and two spaces, repeated
  leadlt.txt   the lead byte B0 before '<', repeated (each a byte of its own and an escape)
"""
import argparse
import os
import random
import re
import sys

BASE_SIZE = 4 << 20  # distinct text before it repeats

WORDS = """the of and to in a is that for it as was with be by on not he this are or his from at
which but have an they you were her she there been one all we their has would when if so no will
can more other what into some could them time these two may then do first any my now such like
our over man me even most made after also did many before must through back years where much
your way well down should because each just those people how too little state good very make
world still own see men work long get here between both life being under never day same another
know while last might us great old year off come since against go came right used take three
states himself few house use during without again place american around however home small found
thought went say part once general high upon school every does got united left number course war
until always away something fact though water less public put think almost hand enough far took
head yet government system better set told nothing night end why called didn't eyes find going
look asked later knew point next program city business give group toward young days let room
president side social given present several order national possible rather second face per
among form important often things looked early white case john become large big need four within
felt along children saw best church ever least power development light thing seemed family
interest want members mind country area others done turned although open god service problem
certain kind different thus began door help means sense whole matter perhaps itself york times
human law line above name example action company hands local show whether five history gave
today either act feet across taken past quite anything seen having death experience body word
half really week field car words already themselves information tell college shall together
money period held keep sure real probably free seems political cannot behind""".split()


def english_block(rng, size):
    lines = []
    total = 0
    while total < size:
        paragraph = []
        for _ in range(rng.randint(2, 7)):
            words = [rng.choice(WORDS) for _ in range(rng.randint(5, 22))]
            if rng.random() < 0.08:
                words.insert(rng.randrange(len(words)), rng.choice(["&", "<b>", "a < b", "x > y", "R&D"]))
            if rng.random() < 0.1:
                words.insert(rng.randrange(len(words)), str(rng.randint(1, 99999)))
            sentence = " ".join(words)
            sentence = sentence[0].upper() + sentence[1:]
            paragraph.append(sentence + rng.choice([".", ".", ".", "?", "!", ";"]))
            paragraph.append(rng.choice(["  ", " ", " "]))  # two spaces after some full stops
        text = "".join(paragraph).rstrip()
        indent = rng.choice(["", "", "    ", "  ", "\t"])
        # Wrap to lines of at most 72 characters.
        line, empty = indent, True
        for word in text.split(" "):
            if not empty and len(line) + 1 + len(word) > 72:
                lines.append(line)
                total += len(line) + 2
                line = word
            else:
                line += word if empty else " " + word
            empty = False
        lines.append(line)
        lines.append("")
        total += len(line) + 4
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


ESCAPES = re.compile(r"\x1b\[[0-9;]*m")


def chinese_sources(fortunes):
    paragraphs = []
    for name in ("chinese", "tang300", "song100"):
        path = os.path.join(fortunes, name)
        with open(path, encoding="utf-8", errors="replace") as f:
            text = ESCAPES.sub("", f.read())
        for chunk in text.split("\n%\n"):
            chunk = chunk.strip("\n")
            if not chunk:
                continue
            # Prose, not layout: the poems' centring and the signatures' indents go, and so do
            # characters GBK cannot hold.
            lines = [re.sub(r"\s{2,}", " ", line.strip()) for line in chunk.split("\n")]
            text = "\n".join(line for line in lines if line)
            paragraphs.append(text.encode("gbk", errors="ignore").decode("gbk"))
    return paragraphs


def chinese_block(rng, paragraphs, size):
    out = []
    total = 0
    ascii_words = ["Debian", "Linux", "GNU", "HTML", "OK", "CPU", "Python", "C++", "Unicode", "2024", "3.14"]
    while total < size:
        p = rng.choice(paragraphs)
        lines = p.split("\n")
        indent = rng.choice(["", "\u3000\u3000", "  ", "    "])
        text_lines = []
        for i, line in enumerate(lines):
            if rng.random() < 0.3:
                pos = rng.randrange(len(line) + 1)
                word = rng.choice(ascii_words) if rng.random() < 0.7 else str(rng.randint(0, 100000))
                line = line[:pos] + " " + word + " " + line[pos:]
            text_lines.append((indent if i == 0 else "") + line)
        block = "\r\n".join(text_lines) + "\r\n\r\n"
        data = block.encode("gbk", errors="ignore")
        out.append(data)
        total += len(data)
    return b"".join(out)


def write_repeated(path, block, size, cut_at=None):
    """Writes `block` over and over up to `size` bytes; cuts the last copy after a CR LF."""
    with open(path, "wb") as f:
        written = 0
        while written + len(block) <= size:
            f.write(block)
            written += len(block)
        rest = block[: size - written]
        if cut_at is not None:
            end = rest.rfind(cut_at)
            rest = rest[: end + len(cut_at)] if end >= 0 else b""
        f.write(rest)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--size", type=int, default=256 << 20, help="bytes per file")
    parser.add_argument("--fortunes", default="/usr/share/games/fortunes", help="fortunes-zh texts")
    parser.add_argument("--only", default="", help="comma-separated subset of the file names")
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    only = set(filter(None, args.only.split(",")))
    base = min(BASE_SIZE, args.size)

    def wanted(name):
        return not only or name in only or name.removesuffix(".txt") in only

    def out(name):
        return os.path.join(args.folder, name)

    if wanted("english.txt"):
        write_repeated(out("english.txt"), english_block(random.Random(1), base), args.size, b"\r\n")
    if wanted("chinese.txt"):
        block = chinese_block(random.Random(2), chinese_sources(args.fortunes), base)
        write_repeated(out("chinese.txt"), block, args.size, b"\r\n")
    worst = {
        "spaces.txt": b" ",
        "lt.txt": b"<",
        "crlf.txt": b"\r\n",
        "a2sp.txt": b"a  ",
        "leadlt.txt": b"\xb0<",
    }
    for name, unit in worst.items():
        if wanted(name):
            block = unit * (65536 // len(unit))
            write_repeated(out(name), block, args.size - args.size % len(unit))
    return 0


if __name__ == "__main__":
    sys.exit(main())
