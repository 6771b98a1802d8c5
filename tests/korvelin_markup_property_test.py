#!/usr/bin/env python3
"""Property of the built korvelin under the Chinese locale: whatever the text, the page holds no
markup of the text's own.

Random texts, heavy in lead bytes, '&', '<', '>', spaces, CR, LF and Ctrl-Z, are converted by the
program. Each page is decoded as a browser decodes GBK (an invalid pair gives a replacement
character and its second byte is read again, which Python's gbk codec with errors="replace"
does too) and parsed with html.parser: no element but html, body and br may appear, and no
comment, declaration or processing instruction. The texts come from a seed (--seed), so a
failure is repeated by running again with the seed it prints.
"""
import argparse
import html.parser
import os
import random
import shutil
import subprocess
import sys
import tempfile

ALLOWED = {"html", "body", "br"}

# Pieces a text is made of, with their weights.
PIECES = [
    (lambda r: bytes([r.randint(0x81, 0xFE)]), 12),                  # a lead byte
    (lambda r: b"<", 6), (lambda r: b">", 3), (lambda r: b"&", 3),
    (lambda r: b" ", 5), (lambda r: b"\r", 3), (lambda r: b"\n", 3), (lambda r: b"\r\n", 2),
    (lambda r: b"\x1a", 1),
    (lambda r: r.choice([b"img src=x onerror=alert(1)", b"script", b"b", b"/b", b"!--", b"?x",
                         b"!doctype", b"a href=", b"svg/onload=x", b"lt;", b"#60;"]), 6),
    (lambda r: bytes([r.randint(0x40, 0x7E)]), 4),                   # a trail byte of GBK
    (lambda r: bytes([r.randint(0, 255)]), 3),                       # any byte
]
MAKERS = [maker for maker, weight in PIECES for _ in range(weight)]


def random_text(r):
    size = r.choice([r.randint(0, 8), r.randint(0, 40), r.randint(0, 200)])
    return b"".join(r.choice(MAKERS)(r) for _ in range(size))


class Elements(html.parser.HTMLParser):
    """Collects what the parser takes for markup."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.found = []

    def handle_starttag(self, tag, attrs):
        if tag not in ALLOWED or attrs:
            self.found.append(f"<{tag} {attrs}>")

    def handle_startendtag(self, tag, attrs):
        self.found.append(f"<{tag}/ {attrs}>")

    def handle_endtag(self, tag):
        if tag not in ALLOWED:
            self.found.append(f"</{tag}>")

    def handle_comment(self, data):
        self.found.append(f"comment {data!r}")

    def handle_decl(self, decl):
        self.found.append(f"declaration {decl!r}")

    def unknown_decl(self, data):
        self.found.append(f"declaration {data!r}")

    def handle_pi(self, data):
        self.found.append(f"processing instruction {data!r}")


def markup_in(page):
    parser = Elements()
    parser.feed(page.decode("gbk", errors="replace"))
    parser.close()
    return parser.found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, type=os.path.abspath)
    parser.add_argument("--gbk-locpath", required=True)
    parser.add_argument("--seed", type=int, default=20261213)
    parser.add_argument("--texts", type=int, default=400)
    args = parser.parse_args()

    env = dict(os.environ)
    env.pop("LC_ALL", None)
    env["LOCPATH"] = os.path.abspath(args.gbk_locpath)
    folder = tempfile.mkdtemp(prefix="korvelin-markup-")
    text_path, page_path = os.path.join(folder, "in.txt"), os.path.join(folder, "in.htm")
    console_path = os.path.join(folder, "console")

    def convert(text):
        with open(text_path, "wb") as f:
            f.write(text)
        with open(console_path, "wb") as console:
            status = subprocess.run([args.program, "in.txt"], cwd=folder, env=env,
                                    stdin=subprocess.DEVNULL, stdout=console, timeout=60).returncode
        with open(page_path, "rb") as f:
            return status, f.read()

    try:
        # The property says nothing unless the lead bytes are in force: B0 0A must be one
        # character, copied without a line break.
        status, page = convert(b"\xb0\n")
        if status != 0 or b"<br>" in page:
            sys.exit("the Chinese locale is not in force: B0 0A was not taken as one character")

        r = random.Random(args.seed)
        for number in range(args.texts):
            text = random_text(r)
            status, page = convert(text)
            found = markup_in(page)
            if status != 0 or found:
                print(f"seed {args.seed}, text {number}: status {status}, markup {found}\n"
                      f"text: {text.hex(' ')}\npage: {page.hex(' ')}")
                return 1
        print(f"seed {args.seed}: {args.texts} texts, no markup of their own in any page")
        return 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
