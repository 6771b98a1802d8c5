#!/usr/bin/env python3
"""korvelin.exe under Wine against the native korvelin, byte for byte.

Every case is set up twice, in two fresh folders: the native program runs in one with the Chinese
locale available (LOCPATH holding a generated zh_CN.GBK), korvelin.exe runs in the other under
Wine, whose Chinese locale is always there. Console bytes, exit status and every file of the
folder afterwards (names, contents, links) must be the same.

korvelin.exe takes its name as UTF-16 and hands it to the wide file functions, so what a name
means to it does not depend on Wine's ANSI code page; the tests run under both that matter,
--code-page 1252 (LANG=C.UTF-8, most Windows outside China) and 936 (LC_ALL=zh_CN.UTF-8, a
Chinese Windows). A name of the names table that code page 936 holds goes to Wine as the UTF-8 of
its GBK reading, as a Chinese user would type it, and must give the native program's HTML name;
other raw bytes go as the UTF-8 of their cp1252 reading, and come back from the file system the
same way.

Run it inside a private prefix: tools/wine-prefix.sh run TEMPLATE python3 korvelin_wine_test.py ...
"""
import os
import random
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import testlib  # noqa: E402
from testlib import document, message  # noqa: E402

# Bytes that code page 1252 leaves undefined; Wine maps them to U+0081 and so on.
CP1252_UNDEFINED = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def wine_text(raw):
    """The text Wine's code page 1252 reads from raw bytes."""
    return "".join(chr(b) if b in CP1252_UNDEFINED else bytes([b]).decode("cp1252") for b in raw)


def wine_unix_name(raw):
    """The Unix name of a file that a Windows program names by raw bytes."""
    return wine_text(raw).encode("utf-8")


def raw_from_wine_unix_name(name):
    text = name.decode("utf-8")
    return bytes(ord(c) if ord(c) in CP1252_UNDEFINED else c.encode("cp1252")[0] for c in text)


def gbk_text(raw):
    """The characters that raw bytes stand for in code page 936, or None when they are not GBK."""
    try:
        return raw.decode("gbk")
    except UnicodeDecodeError:
        return None


# How raw names of a case reach Wine and come back from its file system: as their cp1252 reading
# (every byte one character) or as their GBK reading.
CODECS = {
    "cp1252": (wine_unix_name, raw_from_wine_unix_name),
    "gbk": (lambda raw: raw.decode("gbk").encode("utf-8"),
            lambda name: name.decode("utf-8").encode("gbk", "backslashreplace")),
    "utf-8": (lambda raw: raw, lambda name: name),
}


def wine_env():
    """Wine's environment for the code page under test."""
    if testlib.args.code_page == 936:
        return testlib.wine_env(LC_ALL="zh_CN.UTF-8", LOCPATH=testlib.args.gbk_locpath)
    return testlib.wine_env()


# A case: the folder's entries before the run, and the argument vector.
# Entries: name -> bytes (a file), DIR (a folder), ("link", target), ("hardlink", name) or
# ("readonly", bytes).
DIR = "dir"


class Case:
    """expect: the (status, stdout) that the case was written for, and made: files it makes, name
    -> contents; agreement alone would pass two programs that fail alike."""

    def __init__(self, what, args, files=None, expect=None, made=None, tmpfs=None, codec="cp1252"):
        self.what = what
        self.codec = codec
        self.args = [a.encode("latin-1") if isinstance(a, str) else a for a in args]
        self.files = files or {}
        self.expect = expect
        self.made = made or {}
        self.tmpfs = tmpfs  # the size of a file system of its own for the folder, e.g. "128k"


def make_tree(root, files, unix_name):
    for name, entry in files.items():
        path = os.path.join(root, *[unix_name(part) for part in name.split(b"/")])
        if entry == DIR:
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(entry, bytes):
            with open(path, "wb") as f:
                f.write(entry)
        elif entry[0] == "readonly":
            with open(path, "wb") as f:
                f.write(entry[1])
            os.chmod(path, 0o444)
        elif entry[0] == "link":
            target = entry[1]
            os.symlink(target if target.startswith(b"/") else unix_name(target), path)
        elif entry[0] == "hardlink":
            os.link(os.path.join(root, unix_name(entry[1])), path)


def snapshot(root, raw_name):
    """Every entry under root: raw name -> what it is (file contents and write permission, link
    target, folder)."""
    tree = {}
    for folder, dirs, names in os.walk(root):
        for name in dirs + names:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).encode("utf-8", "surrogateescape")
            key = b"/".join(raw_name(part) for part in rel.split(b"/"))
            mode = os.lstat(path).st_mode
            if stat.S_ISLNK(mode):
                tree[key] = ("link", os.readlink(path))
            elif stat.S_ISDIR(mode):
                tree[key] = ("dir",)
            else:
                with open(path, "rb") as f:
                    tree[key] = ("file", f.read(), bool(mode & 0o222))
    return tree


def fs_bytes(path):
    return os.fsencode(path)


class Programs:
    """Runs one case natively and under Wine, each in a folder of its own."""

    def __init__(self, work):
        self.work = work
        self.count = 0
        self.mounts = []

    def folder(self, kind, tmpfs=None):
        self.count += 1
        path = os.path.join(self.work, "%s-%d" % (kind, self.count))
        os.mkdir(path)
        if tmpfs is not None:
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0755" % tmpfs, "korvelin-wine", path],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            self.mounts.append(path)
        return path

    def unmount_all(self):
        for path in self.mounts:
            subprocess.run(["umount", path], check=False)
        self.mounts = []

    def native(self, case):
        cwd = self.folder("native", case.tmpfs)
        make_tree(fs_bytes(cwd), case.files, lambda raw: raw)
        env = dict(os.environ, LOCPATH=testlib.args.gbk_locpath)
        env.pop("LC_ALL", None)
        run = testlib.run_to_file([testlib.args.native] + case.args, cwd + ".stdout", cwd=cwd,
                                  env=env)
        run.tree = snapshot(cwd, lambda raw: raw)
        return run

    def wine(self, case):
        cwd = self.folder("wine", case.tmpfs)
        unix_name, raw_name = CODECS[case.codec]
        make_tree(fs_bytes(cwd), case.files, unix_name)
        return self.wine_run([unix_name(a) for a in case.args], cwd, raw_name)

    @staticmethod
    def wine_run(args, cwd, raw_name=raw_from_wine_unix_name):
        run = testlib.run_wine([os.environ["WINE"], testlib.args.exe] + args, cwd + ".stdout",
                               cwd=cwd, env=wine_env())
        run.tree = snapshot(cwd, raw_name)
        return run


# ---------------------------------------------------------------------------------------------
# The shared set of inputs.

def golden_cases():
    """The golden pairs, under the Chinese locale, which Wine always has."""
    return [Case("golden " + c.name, ["in.txt"], {b"in.txt": c.text}, expect=(0, b""),
                 made={b"in.htm": c.html}) for c in testlib.conversion_cases()]


def generated_texts():
    rng = random.Random(1729)
    alphabet = [b" ", b"  ", b"a", b"Z", b"&", b"<", b">", b"\t", b"\r\n", b"\n", b"\r",
                b"\xd6\xd0", b"\xb0\x41", b"\xb0 ", b"\xb0\n", b"\xb0<", b"\x80", b"\xff", b"\x00"]

    def random_text(size):
        parts, n = [], 0
        while n < size:
            p = rng.choice(alphabet)
            parts.append(p)
            n += len(p)
        return b"".join(parts)

    cases = []
    cases.append(("random 300 KB", random_text(300 * 1024)))
    # Lead bytes, CR LF and space runs put on every side of the read block boundaries.
    block = testlib.constants(testlib.args.constants)["read_block_size"]
    text = bytearray(random_text(5 * block))
    for k in range(1, 5):
        edge = k * block
        text[edge - 1] = 0xB0                     # lead byte last in a block, trail first in the next
        text[edge - 3:edge - 1] = b"\r\n"
        text[edge + 2] = 0x0D                     # CR ... LF across nothing special
        text[edge + 3] = 0x0A
    text[3 * block - 1:3 * block + 1] = b"\r\n"   # CR last in a block, LF first in the next
    text[4 * block - 2:4 * block + 2] = b"    "   # a space run across the boundary
    cases.append(("block boundaries", bytes(text)))
    cases.append(("lead byte as the very last byte", random_text(200 * 1024) + b"\xd6"))
    cases.append(("CR as the very last byte", random_text(block - 1) + b"\r"))
    cases.append(("Ctrl-Z in the middle", random_text(150 * 1024) + b"\x1a" + random_text(150 * 1024)))
    cases.append(("Ctrl-Z as a trail byte", random_text(100 * 1024) + b"\xb0\x1a" + random_text(1000)))
    cases.append(("only CR LF", b"\r\n" * (200 * 1024)))
    cases.append(("long space runs", (b" " * 70000 + b"x\r\n") * 4))
    return [Case("generated: " + what, ["Big.TXT"], {b"Big.TXT": t}) for what, t in cases]


def utf16_cases():
    """Texts behind a UTF-16 mark: the golden pairs in UTF-8 saved as UTF-16 in both byte orders,
    whose pages must be the UTF-8 pages with the UTF-8 mark; malformed UTF-16; a text of several
    read blocks."""
    mark = b"\xef\xbb\xbf"
    cases = []
    for c in testlib.conversion_cases():
        try:
            text = c.text.decode("utf-8")
        except UnicodeDecodeError:
            continue
        for order, bom in (("le", b"\xff\xfe"), ("be", b"\xfe\xff")):
            cases.append(Case("UTF-16%s %s" % (order.upper(), c.name), ["In.TXT"],
                              {b"In.TXT": bom + text.encode("utf-16-" + order)}, expect=(0, b""),
                              made={b"in.htm": mark + c.html}))
    fffd = "\ufffd".encode("utf-8")
    for what, raw, body in (
            ("the mark alone", b"\xff\xfe", b""),
            ("odd last byte", b"\xff\xfeA\x00B", b"A" + fffd),
            ("lone surrogates", b"\xfe\xff\xdc\x00\x00\r\x00\n\xd8\x00", fffd + b"<br>\r\n" + fffd)):
        cases.append(Case("UTF-16, " + what, ["In.TXT"], {b"In.TXT": raw}, expect=(0, b""),
                          made={b"in.htm": mark + document(body)}))
    rng = random.Random(16)
    words = ["业 ", "😀", "\r\n", "<&>", "ᨀ", "abc", "   ", "\ud800", "\udc00"]
    text = "".join(rng.choice(words) for _ in range(100000))
    cases.append(Case("UTF-16 across many read blocks", ["Big.TXT"],
                      {b"Big.TXT": b"\xff\xfe" + text.encode("utf-16-le", "surrogatepass")}))
    return cases


def name_cases():
    """The names of names.tsv that code page 936 holds, typed as their GBK reading, each with a
    file of that name, but for accepted ones that Windows reads as paths or patterns (a drive, a
    backslash, a wildcard); and the argument vectors around them."""
    golden = testlib.conversion_case("markup-with-single-spaces-and-cr-lf")
    cases = []
    for row in testlib.name_cases():
        html_name = row.outcomes["gbk"]
        if html_name is not None and any(c in row.name for c in b"\\:*?"):
            continue
        if gbk_text(row.name) is None:
            continue
        files = {row.name: golden.text} if row.name else {}
        if html_name is None:
            cases.append(Case(row.what, [row.name], files, expect=(1, message("not_txt")),
                              codec="gbk"))
        else:
            cases.append(Case(row.what, [row.name], files, expect=(0, b""),
                              made={html_name: golden.html}, codec="gbk"))
    text = b"x < y\r\n"
    return cases + [
        Case("no argument", [], expect=(1, message("usage"))),
        # Windows drops trailing spaces when it opens a file: the name rule comes first.
        Case("trailing space, beside the file without it", ["notes.txt "], {b"notes.txt": text},
             expect=(1, message("not_txt"))),
        Case("only the first argument counts", ["a.txt", "b.txt"], {b"a.txt": b"a", b"b.txt": b"b"}),
        Case("second argument ignored when the first is refused", ["x", "y.txt"], {b"y.txt": b"y"}),
        Case("long name", ["N" * 200 + ".TXT"], {b"N" * 200 + b".TXT": text}),
        Case("name too long for the file system", ["x" * 300 + ".txt"]),
        Case("--version", ["--version"], {b"a.txt": text},
             expect=(0, message("version", program="korvelin",
                                version=testlib.args.project_version))),
        Case("--help after the name", ["a.txt", "--help"], {b"a.txt": text}),
    ] + [
        # Capitals that code page 936 holds without their small forms (Roman numerals eleven and
        # twelve): such a name keeps its bytes, as it always did.
        Case("capital without a small form in code page 936, " + what, [name.encode("gbk")],
             {name.encode("gbk"): text}, codec="gbk")
        for name, what in (("Ⅻ.TXT", "upper-case .TXT"), ("ⅪNotes.txt", "lower-case .txt"))
    ]


def file_cases():
    text = b"new text\r\n"
    refused = (1, message("open_error"))
    return [
        Case("missing file", ["missing.txt"]),
        Case("wildcard", ["*.txt"], {b"a.txt": text}, expect=refused),
        Case("question mark", ["?.txt"], {b"a.txt": text}),
        Case("folder named .txt", ["folder.txt"], {b"folder.txt": DIR}),
        Case("existing HTML file replaced", ["notes.txt"],
             {b"notes.txt": text, b"notes.htm": b"old contents, longer than the new document" * 20}),
        Case("read-only HTML file kept", ["notes.txt"],
             {b"notes.txt": text, b"notes.htm": ("readonly", b"precious")}, expect=refused),
        Case("read-only text converts", ["ro.txt"], {b"ro.txt": ("readonly", text)}),
        Case("HTML name is a symbolic link to the text", ["notes.txt"],
             {b"notes.txt": b"the only copy\r\n", b"notes.htm": ("link", b"notes.txt")}),
        Case("HTML name is a hard link to the text", ["notes.txt"],
             {b"notes.txt": b"the only copy\r\n", b"notes.htm": ("hardlink", b"notes.txt")},
             expect=refused),
        Case("HTML name is a folder", ["page.txt"], {b"page.txt": text, b"page.htm": DIR}),
        Case("HTML folder missing", ["in.txt"], {b"in.txt": text, b"in.htm": ("link", b"nowhere/x.htm")}),
        Case("text through a symbolic link", ["link.txt"],
             {b"real.txt": text, b"link.txt": ("link", b"real.txt")}),
        Case("write failure", ["full.txt"], {b"full.txt": b"some text\n" * 10000,
                                             b"full.htm": ("link", b"/dev/full")},
             expect=(2, message("write_error"))),
        # Reading /proc/self/mem from its start fails (EIO).
        Case("read error", ["mem.txt"], {b"mem.txt": ("link", b"/proc/self/mem")},
             expect=(2, message("read_error"))),
        Case("read error, older document kept", ["mem.txt"],
             {b"mem.txt": ("link", b"/proc/self/mem"), b"mem.htm": b"older document"}),
        Case("read error, HTML name a link to a device", ["mem.txt"],
             {b"mem.txt": ("link", b"/proc/self/mem"), b"mem.htm": ("link", b"/dev/null")}),
        Case("HTML name a link that leads nowhere", ["in.txt"],
             {b"in.txt": text, b"in.htm": ("link", b"gone.htm")}, expect=refused),
    ]


def full_disk_cases():
    # 30 000 bytes of markup become 120 000 bytes of entities, more than the file system holds.
    markup = b"<>" * 15000
    return [
        Case("document larger than the disk", ["Page.TXT"], {b"Page.TXT": markup}, tmpfs="128k"),
        Case("document larger than the disk, older one in place", ["Page.TXT"],
             {b"Page.TXT": markup, b"page.htm": b"<html>older document</html>" * 1000}, tmpfs="128k"),
        Case("document that fits", ["Page.TXT"], {b"Page.TXT": b"<a & b>\r\n" * 400}, tmpfs="128k"),
    ]


class WineTestCase(unittest.TestCase):
    """A scratch folder and a running wineserver for the tests of one class."""
    programs = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="korvelin-wine-")
        cls.programs = Programs(cls.work)
        testlib.wineserver("-p")

    @classmethod
    def tearDownClass(cls):
        testlib.wineserver("-k")
        cls.programs.unmount_all()
        testlib.remove_tree(cls.work)


class SameAsNative(WineTestCase):

    def check_cases(self, cases):
        for case in cases:
            with self.subTest(case.what):
                native = self.programs.native(case)
                wine = self.programs.wine(case)
                self.assertEqual(wine.stdout, native.stdout)
                self.assertEqual(wine.status, native.status)
                self.assertEqual(sorted(wine.tree), sorted(native.tree), "the same files")
                for name in native.tree:
                    self.assertTrue(wine.tree[name] == native.tree[name], "%r differs" % name)
                if case.expect is not None:
                    self.assertEqual((wine.status, wine.stdout), case.expect)
                for name, contents in case.made.items():
                    self.assertEqual(wine.tree[name][1], contents, name)

    def test_golden_cases(self):
        self.check_cases(golden_cases())

    def test_generated_texts(self):
        self.check_cases(generated_texts())

    def test_names(self):
        self.check_cases(name_cases())

    def test_files(self):
        self.check_cases(file_cases())

    def test_utf8_text_keeps_every_line(self):
        # Under code page 936, which Wine always selects: a character whose last byte is a lead
        # byte (CJK, curly quotes, a dash) never takes the line feed or space after it.
        case = testlib.conversion_case("utf-8-text-keeps-every-line")
        run = self.programs.wine(Case("UTF-8 text", ["Poem.TXT"], {b"Poem.TXT": case.text}))
        self.assertEqual((run.status, run.stdout), (0, b""))
        page = run.tree[b"poem.htm"][1]
        self.assertEqual(page.count(b"<br>\r\n"), case.text.count(b"\n"))
        self.assertEqual(page, case.html)

    def test_help_touches_no_file(self):
        # The same text for each spelling, naming README.txt and not the man page.
        texts = set()
        for switch in ("--help", "-h", "/?"):
            with self.subTest(switch=switch):
                wine = self.programs.wine(Case(switch, [switch, "a.txt"], {b"a.txt": b"a"}))
                self.assertEqual(wine.status, 0)
                testlib.check_help(self, wine.stdout, "korvelin", system="windows")
                self.assertEqual(sorted(wine.tree), [b"a.txt"])
                texts.add(wine.stdout)
        self.assertEqual(len(texts), 1)

    def test_utf16_texts(self):
        self.check_cases(utf16_cases())


class FullFileSystem(WineTestCase):
    """The HTML file runs out of room on a small file system (a tmpfs mounted as the folder)."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root")
        try:
            self.programs.folder("probe", "16k")
        except subprocess.CalledProcessError:
            self.skipTest("cannot mount a tmpfs here")

    def test_previous_page_is_kept_as_natively(self):
        full = (2, message("write_error"))
        outcomes = {"document larger than the disk": full,
                    "document larger than the disk, older one in place": full,
                    "document that fits": (0, b"")}
        for case in full_disk_cases():
            with self.subTest(case.what):
                native = self.programs.native(case)
                wine = self.programs.wine(case)
                self.assertEqual((wine.status, wine.stdout), outcomes[case.what])
                self.assertEqual((native.status, native.stdout), outcomes[case.what])
                self.assertEqual(wine.tree, native.tree)
                if wine.status != 0:
                    older = {name: what for name, what in case.files.items() if name != b"Page.TXT"}
                    self.assertEqual({name: what[1] for name, what in wine.tree.items()
                                      if name != b"Page.TXT"}, older, "the previous page kept")


class WindowsOnly(WineTestCase):
    """Where Windows legitimately differs from the POSIX build."""

    def test_0x80_is_a_character_of_code_page_936(self):
        # Windows' code page 936 reads 0x80 as the euro sign, so the name is valid and lowercased;
        # glibc's GBK has no 0x80 and keeps such a name as typed.
        run = self.programs.wine(Case("0x80", [b"AB\x80.TXT"], {b"AB\x80.TXT": b"\x80"}))
        self.assertEqual((run.status, run.stdout), (0, b""))
        self.assertEqual(run.tree[b"ab\x80.htm"][1], document(b"\x80"))

    def test_roman_numeral_twelve_keeps_a_name_code_page_936_holds(self):
        # Code page 936 holds Ⅺ and Ⅻ but not their small forms: a name that code page holds
        # goes through it and keeps its letters as typed, as it always did. On Linux the same
        # UTF-8 name is lowercased by Unicode's mapping.
        name = "Ⅻ Notes.TXT".encode("utf-8")
        case = Case("Ⅻ", [name], {name: b"a"}, codec="utf-8")
        wine = self.programs.wine(case)
        native = self.programs.native(case)
        self.assertEqual((wine.status, wine.stdout, native.status), (0, b"", 0))
        self.assertEqual(sorted(wine.tree), [name, "Ⅻ Notes.htm".encode("utf-8")])
        self.assertEqual(sorted(native.tree), [name, "ⅻ notes.htm".encode("utf-8")])

    def test_backslashes_and_drive_letter(self):
        case = Case("backslashes", [], {b"Sub Dir/Notes.TXT": b"a  b"})
        cwd = self.programs.folder("wine")
        make_tree(fs_bytes(cwd), case.files, wine_unix_name)
        path = "Z:" + cwd.replace("/", "\\") + "\\SUB DIR\\Notes.TXT"
        run = self.programs.wine_run([path], cwd)
        self.assertEqual((run.status, run.stdout), (0, b""))
        self.assertEqual(run.tree[b"Sub Dir/notes.htm"][1], document(b"a&nbsp; b"))

    def test_existing_html_file_in_other_letter_case_is_replaced(self):
        # Windows file names ignore case: "NOTES.HTM" is the file that notes.htm names.
        run = self.programs.wine(Case("case", ["Notes.TXT"],
                                      {b"Notes.TXT": b"new", b"NOTES.HTM": b"old"}))
        self.assertEqual((run.status, run.stdout), (0, b""))
        self.assertEqual(sorted(run.tree), [b"NOTES.HTM", b"Notes.TXT"])
        self.assertEqual(run.tree[b"NOTES.HTM"][1], document(b"new"))


class Reasons(WineTestCase):
    """Each failure adds one line on standard error naming the file, with Windows' own reason."""

    def test_each_failure_names_its_file(self):
        text = b"new text\r\n"
        rows = [
            ("missing text", "missing.txt", {}, "open_error", b"missing.txt"),
            ("folder at the HTML name", "page.txt", {b"page.txt": text, b"page.htm": DIR},
             "open_error", b"page.htm"),
            ("read-only page", "notes.txt", {b"notes.txt": text, b"notes.htm": ("readonly", b"x")},
             "open_error", b"notes.htm"),
            ("link that leads nowhere", "in.txt", {b"in.txt": text, b"in.htm": ("link", b"gone.htm")},
             "open_error", b"in.htm"),
            ("write failure", "full.txt", {b"full.txt": text, b"full.htm": ("link", b"/dev/full")},
             "write_error", b"full.htm"),
            ("read error", "mem.txt", {b"mem.txt": ("link", b"/proc/self/mem")}, "read_error",
             b"mem.txt"),
        ]
        for what, name, files, key, subject in rows:
            with self.subTest(what):
                cwd = self.programs.folder("wine")
                make_tree(fs_bytes(cwd), files, wine_unix_name)
                run = self.programs.wine_run([name], cwd)
                self.assertEqual(run.stdout, message(key))
                prefix = b"korvelin: " + subject + b": "
                self.assertTrue(run.stderr.startswith(prefix) and run.stderr.endswith(b"\r\n")
                                and run.stderr.count(b"\n") == 1
                                and len(run.stderr) > len(prefix) + 2, run.stderr)
                self.assertNotIn(b".\r\n", run.stderr, "the system's final period is dropped")

    def test_nothing_after_success(self):
        cwd = self.programs.folder("wine")
        make_tree(fs_bytes(cwd), {b"a.txt": b"a"}, wine_unix_name)
        run = self.programs.wine_run(["a.txt"], cwd)
        self.assertEqual((run.status, run.stdout, run.stderr), (0, b"", b""))


class EndedFromTheConsole(WineTestCase):
    """Ctrl+C typed on the console while korvelin.exe writes removes the new page and leaves the
    previous one as it was. The
    console is a pseudo-terminal, which Wine's console reads keys from (standard output stays a
    file); the text is a large sparse file, so that the run is still writing when the key comes.
    Wine delivers no Ctrl+Break from a terminal, and a terminal that goes away ends its programs
    by SIGHUP rather than by a console event: those two are not tested here."""

    TEXT_SIZE = 2 << 30
    MID_WAY = 4 << 20  # of the document written when the key is typed

    def test_ctrl_c_leaves_the_previous_page(self):
        for older in (None, b"<html>the older page</html>\r\n"):
            with self.subTest(older_page=older is not None):
                cwd = self.programs.folder("wine")
                with open(os.path.join(cwd, "notes.txt"), "wb") as f:
                    f.truncate(self.TEXT_SIZE)
                if older is not None:
                    with open(os.path.join(cwd, "notes.htm"), "wb") as f:
                        f.write(older)
                self.run_and_type_ctrl_c(cwd)
                if older is None:
                    self.assertEqual(sorted(os.listdir(cwd)), ["notes.txt"], "no page left")
                else:
                    self.assertEqual(sorted(os.listdir(cwd)), ["notes.htm", "notes.txt"])
                    with open(os.path.join(cwd, "notes.htm"), "rb") as f:
                        self.assertEqual(f.read(), older)

    @staticmethod
    def new_page_size(cwd):
        """The size of the new page being written beside the text and the previous page."""
        sizes = [0]
        for name in os.listdir(cwd):
            if name not in ("notes.txt", "notes.htm"):
                try:
                    sizes.append(os.stat(os.path.join(cwd, name)).st_size)
                except FileNotFoundError:
                    pass
        return max(sizes)

    def run_and_type_ctrl_c(self, cwd):
        testlib.type_ctrl_c_midway(
            self, [os.environ["WINE"], testlib.args.exe, "notes.txt"], cwd, testlib.wine_env(),
            cwd + ".stdout", lambda: self.new_page_size(cwd) >= self.MID_WAY, "writing")


class WideNames(WineTestCase):
    """Names as Windows keeps them, in UTF-16: whatever the ANSI code page, a name in any script
    converts, and so does a path longer than the classic 260 characters."""

    TEXT = b"a  b\r\n"

    def convert(self, name, files, cwd=None):
        """Runs korvelin.exe on the text name (a str) in a folder holding files (str -> bytes);
        returns the run, with the folder's entries as str."""
        cwd = cwd or self.programs.folder("wide")
        for path, data in files.items():
            full = os.path.join(cwd, *path.split("/"))
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full.encode("utf-8"), "wb") as f:
                f.write(data)
        run = self.programs.wine_run([name.encode("utf-8")], cwd, lambda raw: raw)
        run.tree = {key.decode("utf-8"): entry for key, entry in run.tree.items()}
        return run

    def check_converted(self, run, files, html_name):
        self.assertEqual((run.status, run.stdout), (0, b""))
        folders = {f[:i] for f in files for i, c in enumerate(f) if c == "/"}
        self.assertEqual(sorted(run.tree), sorted(set(files) | folders | {html_name}))
        self.assertEqual(run.tree[html_name][1], document(b"a&nbsp; b<br>\r\n"))

    def test_names_in_any_script_convert(self):
        cases = [
            ("笔记 ABC.TXT", "笔记 abc.htm", "Chinese"),
            ("ﾉｰﾄ Ｍｅｍｏ.TXT", "ﾉｰﾄ ｍｅｍｏ.htm", "Japanese half-width katakana, outside code page 936"),
            ("メモ帳.Txt", "メモ帳.htm", "Japanese katakana and kanji"),
            ("Notes 😀.TXT", "notes 😀.htm", "an emoji, outside every ANSI code page"),
            ("Ünïcödé ΑΒΓ.TXT", "ünïcödé αβγ.htm", "Latin and Greek capitals"),
        ]
        for name, html_name, what in cases:
            with self.subTest(what):
                run = self.convert(name, {name: self.TEXT})
                self.check_converted(run, {name: self.TEXT}, html_name)

    def test_text_names_give_the_html_name_they_give_natively(self):
        # The names of text_names.tsv, typed as they stand: the very HTML name that the native
        # program makes of them under either locale (tests/korvelin_cli_test.py), whether code
        # page 936 holds them or not.
        for row in testlib.text_name_cases():
            name = row.name.decode("utf-8")
            with self.subTest(row.what):
                run = self.convert(name, {name: self.TEXT})
                html_name = row.outcomes["gbk"]
                if html_name is None:
                    self.assertEqual((run.status, run.stdout), (1, testlib.message("not_txt")))
                    self.assertNotIn(".htm", "".join(run.tree))
                    continue
                self.check_converted(run, {name: self.TEXT}, html_name.decode("utf-8"))

    def test_names_code_page_936_cannot_hold_are_lowercased(self):
        # The names of the table that are not GBK, typed as their cp1252 reading: they used to
        # keep their bytes (and were refused when those did not end in ".txt"); those that do not
        # end in ".txt" in any letter case are still refused.
        for row in testlib.name_cases():
            if gbk_text(row.name) is not None:
                continue
            name = wine_text(row.name)
            html_name = name.lower()[:-4] + ".htm"
            with self.subTest(row.what):
                run = self.convert(name, {name: self.TEXT})
                if not name.lower().endswith(".txt"):
                    # Lowercased or not, such a name is no .txt file.
                    self.assertEqual((run.status, run.stdout), (1, testlib.message("not_txt")))
                    self.assertEqual(sorted(run.tree), [name])
                    continue
                self.check_converted(run, {name: self.TEXT}, html_name)

    def test_paths_past_260_characters(self):
        # Three folders of about 100 characters each (fewer than 256 bytes of UTF-8, as Linux
        # file systems want them), 312 characters in all.
        folders = ["长路径Folder" + "目录" * 30 + "x" * 30, "Zweiter Ördner " + "ü" * 80,
                   "第三" + "Dir" * 33]
        relative = "/".join(folders) + "/长文件名 Notes.TXT"
        html = "/".join(folders) + "/长文件名 notes.htm"
        self.assertGreater(len(relative), 300)
        for what in ("relative", "absolute"):
            with self.subTest(what):
                cwd = self.programs.folder("wide")
                name = relative.replace("/", "\\")
                if what == "absolute":
                    name = "Z:" + cwd.replace("/", "\\") + "\\" + name
                run = self.convert(name, {relative: self.TEXT}, cwd)
                # The folders are lowercased too; Windows finds them whatever their case.
                self.check_converted(run, {relative: self.TEXT}, html)


def add_arguments(parser):
    parser.add_argument("--exe", required=True, help="korvelin.exe")
    parser.add_argument("--native", required=True, help="the native korvelin")
    parser.add_argument("--constants", required=True, help="the native korvelin_constants")
    parser.add_argument("--gbk-locpath", required=True, help="LOCPATH holding zh_CN.GBK")
    parser.add_argument("--project-version", required=True, help="the version --version shows")
    parser.add_argument("--code-page", type=int, choices=(1252, 936), default=1252,
                        help="Wine's ANSI code page: 936 needs zh_CN.UTF-8 in --gbk-locpath")


if __name__ == "__main__":
    testlib.main(add_arguments, wine=True)
