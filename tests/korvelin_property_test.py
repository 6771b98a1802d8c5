#!/usr/bin/env python3
"""Properties of the built korvelin on random texts: the page is the same whether the Chinese
locale is in force or not, it is the reference model's page (the plain unit loop reading the text
with the lead bytes of code page 936, which pair only with a byte from 0x40 up), and it holds no
markup of the text's own.

Random texts, heavy in lead bytes, '&', '<', '>', spaces, CR, LF and Ctrl-Z, a quarter of them
behind a UTF-16 byte order mark (so that they are read as UTF-16), are converted by the program
under zh_CN.GBK and without it, and by the reference. Each page is also decoded as a browser
decodes GBK (an invalid pair gives a replacement character and its second byte is read again,
which Python's gbk codec with errors="replace" does too), or UTF-8 after the UTF-8 mark, and
parsed with html.parser: no element but html, body and br may appear, and no comment,
declaration or processing instruction. The texts come from a seed (--seed), so a failure is repeated by running again with
the seed it prints.
"""
import html.parser
import os
import random
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import testlib  # noqa: E402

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
    (lambda r: r.choice(["“", "”", "—", "€", "中文", "。"]).encode("utf-8"), 4),  # UTF-8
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
    # The page of a UTF-16 text is UTF-8 and says so with its mark, which a browser obeys.
    utf8 = page.startswith(b"\xef\xbb\xbf")
    parser.feed(page.decode("utf-8" if utf8 else "gbk", errors="replace"))
    parser.close()
    return parser.found


def add_arguments(parser):
    parser.add_argument("--program", required=True, type=os.path.abspath)
    parser.add_argument("--reference", required=True, type=os.path.abspath,
                        help="korvelin_reference_cli")
    parser.add_argument("--gbk-locpath", required=True, help="LOCPATH holding zh_CN.GBK")
    parser.add_argument("--no-locpath", required=True, help="an empty LOCPATH")
    parser.add_argument("--seed", type=int, default=20261213)
    parser.add_argument("--texts", type=int, default=400)


def main():
    args, rest = testlib.parse_options(add_arguments)
    if rest:
        sys.exit("unknown arguments: %s" % " ".join(rest))

    envs = {}
    for mode, locpath in (("gbk", args.gbk_locpath), ("c", args.no_locpath)):
        envs[mode] = dict(os.environ)
        envs[mode].pop("LC_ALL", None)
        envs[mode]["LOCPATH"] = os.path.abspath(locpath)
    folder = tempfile.mkdtemp(prefix="korvelin-property-")
    console_path = os.path.join(folder, "console")

    def convert(text, mode, name=b"in.txt"):
        """The page korvelin makes of text under a locale mode, and its exit status."""
        text_path = os.path.join(folder.encode(), name)
        if os.path.exists(text_path[:-4] + b".htm"):
            os.remove(text_path[:-4] + b".htm")
        with open(text_path, "wb") as f:
            f.write(text)
        run = testlib.run_to_file([args.program, name], console_path, cwd=folder, env=envs[mode],
                                  timeout=60)
        page = testlib.read_file(text_path[:-4] + b".htm")
        return run.status, page

    def reference(text):
        text_path, page_path = os.path.join(folder, "ref.txt"), os.path.join(folder, "ref.htm")
        if os.path.exists(page_path):
            os.remove(page_path)
        with open(text_path, "wb") as f:
            f.write(text)
        run = testlib.run_to_file([args.reference, text_path, page_path], console_path,
                                  env=envs["gbk"], timeout=60)
        return run.status, testlib.read_file(page_path)

    try:
        # Equal pages say nothing unless the locale is in force under one mode and not under the
        # other: it shows in how a name is lowercased (full-width A, A3 C1, becomes A3 E1).
        for mode, lowered in (("gbk", b"\xa3\xe1.htm"), ("c", b"\xa3\xc1.htm")):
            convert(b"x", mode, b"\xa3\xc1.TXT")
            if not os.path.exists(os.path.join(folder.encode(), lowered)):
                sys.exit(f"under mode {mode} the name was not lowercased as that locale does")

        r = random.Random(args.seed)
        for number in range(args.texts):
            text = random_text(r)
            if r.random() < 0.25:
                text = r.choice([b"\xff\xfe", b"\xfe\xff"]) + text  # read as UTF-16
            pages = {mode: convert(text, mode) for mode in ("gbk", "c")}
            pages["reference"] = reference(text)
            found = markup_in(pages["gbk"][1] or b"")
            same = len(set(pages.values())) == 1
            if not same or pages["gbk"][0] != 0 or found:
                print(f"seed {args.seed}, text {number}: markup {found}\ntext: {text.hex(' ')}")
                for what, (status, page) in pages.items():
                    print(f"{what}: status {status}, page {page.hex(' ') if page else page}")
                return 1
        print(f"seed {args.seed}: {args.texts} texts, the same page with and without the Chinese "
              "locale and from the reference, no markup of their own in any page")
        return 0
    finally:
        testlib.remove_tree(folder)


if __name__ == "__main__":
    sys.exit(main())
