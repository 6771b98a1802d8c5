#!/usr/bin/env python3
"""korvelin.exe under Wine against the native korvelin, byte for byte.

Every case is set up twice, in two fresh folders: the native program runs in one with the Chinese
locale available (LOCPATH holding a generated zh_CN.GBK), korvelin.exe runs in the other under
Wine, whose Chinese locale is always there. Console bytes, exit status and every file of the
folder afterwards (names, contents, links) must be the same.

Wine runs with LANG=C.UTF-8: its ANSI code page is then 1252, in which every byte 0x80-0xFF
stands for one character, so a name made of raw bytes goes to Wine as the UTF-8 of its cp1252
reading and comes back from the file system the same way.

Run it inside a private prefix: tools/wine-prefix.sh run TEMPLATE python3 korvelin_wine_test.py ...
"""
import argparse
import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

HEAD = b"<html>\r\n<body>\r\n"
TAIL = b"\r\n</body>\r\n</html>\r\n"
USAGE = b"Usage: KORVELIN filename.TXT\r\n\r\nfilename - the name of the text file."
NOT_TXT = b"Input file must be a .TXT file!\r\n"
OPEN_ERROR = b"Error opening file(s)!\r\n"
READ_ERROR = b"Error reading file(s)!\r\n"
WRITE_ERROR = b"Error writing file(s)!\r\n"
BLOCK = 64 * 1024  # the converter's read block

ARGS = None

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


# A case: the folder's entries before the run, and the argument vector.
# Entries: name -> bytes (a file), DIR (a folder), ("link", target), ("hardlink", name) or
# ("readonly", bytes).
DIR = "dir"


class Case:
    def __init__(self, what, args, files=None, tmpfs=None):
        self.what = what
        self.args = [a.encode("latin-1") if isinstance(a, str) else a for a in args]
        self.files = files or {}
        self.tmpfs = tmpfs  # the size of a file system of its own for the folder, e.g. "128k"


class Run:
    def __init__(self, status, stdout, tree):
        self.status = status
        self.stdout = stdout
        self.tree = tree

    def __repr__(self):
        return "status %d, stdout %r" % (self.status, self.stdout)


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

    def run(self, command, cwd, env, raw_name):
        out_path = cwd + ".stdout"
        with open(out_path, "wb") as out, open(cwd + ".stderr", "wb") as err:
            proc = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=err, timeout=120)
        with open(out_path, "rb") as f:
            stdout = f.read()
        return Run(proc.returncode, stdout, snapshot(cwd, raw_name))

    def native(self, case):
        cwd = self.folder("native", case.tmpfs)
        make_tree(fs_bytes(cwd), case.files, lambda raw: raw)
        env = dict(os.environ, LOCPATH=ARGS.gbk_locpath)
        env.pop("LC_ALL", None)
        return self.run([ARGS.native] + case.args, cwd, env, lambda raw: raw)

    def wine(self, case, retry=True):
        cwd = self.folder("wine", case.tmpfs)
        make_tree(fs_bytes(cwd), case.files, wine_unix_name)
        env = wine_env()
        command = [os.environ["WINE"], ARGS.exe] + [wine_unix_name(a) for a in case.args]
        run = self.run(command, cwd, env, raw_from_wine_unix_name)
        # Wine rarely fails before the program starts (no output, status 1 or 127); the program
        # itself never ends without a message on those statuses, and a real fault repeats.
        if retry and run.status in (1, 127) and run.stdout == b"":
            return self.wine(case, retry=False)
        return run


def wine_env():
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
    env["LANG"] = "C.UTF-8"
    return env


def start_wineserver():
    # A persistent server makes each run take milliseconds instead of half a second. Its output
    # goes nowhere: a pipe would be held open by Wine's background processes.
    subprocess.run([os.environ["WINESERVER"], "-p"], env=wine_env(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def stop_wineserver():
    subprocess.run([os.environ["WINESERVER"], "-k"], env=wine_env(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


# ---------------------------------------------------------------------------------------------
# The shared set of inputs.

def worked_examples():
    texts = [
        b"", b" ", b"a  b", b"a   ", b"  <", b"x < y & z\r\n", b"a \tb", b"\xd6\xd0  \xd6\xd0\n",
        b"caf\xe9 au lait", b"caf\xe9\n", b"a\x1ab", b"a\rb\r", b"x\n  y", b"a  \n", b"     ",
        b"\n\n", b"a>b", b"  \xb0 ", b"\xb0&\xb0<\xb0>", b"a\xb0", b" \t ", b"\"'",
        b"\x00\x81\xff", b"a  \x1a  b", b"\r\n\r\r\n\r", b"\xb0\r\n", b"\xb0\x1a<",
        # A Notes.TXT as a user would write it.
        b"Meeting notes\r\n\r\n  1. Budget & plan  <draft>\r\n\t\xd6\xd0\xce\xc4 text\r\n",
    ]
    return [Case("text %r" % t, ["in.txt"], {b"in.txt": t}) for t in texts]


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
    text = bytearray(random_text(5 * BLOCK))
    for k in range(1, 5):
        edge = k * BLOCK
        text[edge - 1] = 0xB0                     # lead byte last in a block, trail first in the next
        text[edge - 3:edge - 1] = b"\r\n"
        text[edge + 2] = 0x0D                     # CR ... LF across nothing special
        text[edge + 3] = 0x0A
    text[3 * BLOCK - 1:3 * BLOCK + 1] = b"\r\n"   # CR last in a block, LF first in the next
    text[4 * BLOCK - 2:4 * BLOCK + 2] = b"    "   # a space run across the boundary
    cases.append(("block boundaries", bytes(text)))
    cases.append(("lead byte as the very last byte", random_text(200 * 1024) + b"\xd6"))
    cases.append(("CR as the very last byte", random_text(BLOCK - 1) + b"\r"))
    cases.append(("Ctrl-Z in the middle", random_text(150 * 1024) + b"\x1a" + random_text(150 * 1024)))
    cases.append(("Ctrl-Z as a trail byte", random_text(100 * 1024) + b"\xb0\x1a" + random_text(1000)))
    cases.append(("only CR LF", b"\r\n" * (200 * 1024)))
    cases.append(("long space runs", (b" " * 70000 + b"x\r\n") * 4))
    return [Case("generated: " + what, ["Big.TXT"], {b"Big.TXT": t}) for what, t in cases]


def name_cases():
    text = b"x < y\r\n"
    cases = [
        Case("no argument", []),
        Case("empty argument", [""]),
        Case("three bytes", ["TXT"]),
        Case(".text", ["notes.text"], {b"notes.text": text}),
        Case(".txt.bak", ["notes.txt.bak"], {b"notes.txt.bak": text}),
        Case("trailing space", ["notes.txt "], {b"notes.txt": text}),
        Case("only the first argument counts", ["a.txt", "b.txt"], {b"a.txt": b"a", b"b.txt": b"b"}),
        Case("second argument ignored when the first is refused", ["x", "y.txt"], {b"y.txt": b"y"}),
        Case("capitals", ["README.TXT"], {b"README.TXT": text}),
        Case("mixed case", ["Notes.Txt"], {b"Notes.Txt": text}),
        Case("exactly .txt", [".txt"], {b".txt": text}),
        Case("name with spaces", ["My Notes.TXT"], {b"My Notes.TXT": text}),
        Case("path with spaces", ["Sub Dir/My Notes.TXT"], {b"Sub Dir/My Notes.TXT": text}),
        Case("deeper path", ["a b/C D/E.Txt"], {b"a b/C D/E.Txt": text}),
        Case("long name", ["N" * 200 + ".TXT"], {b"N" * 200 + b".TXT": text}),
        Case("name too long for the file system", ["x" * 300 + ".txt"]),
        Case("GBK name, trail byte in A-Z", [b"\xb0\x41\xd6\xd0AB.TXT"], {b"\xb0\x41\xd6\xd0AB.TXT": text}),
        Case("GBK full-width capitals", [b"\xa3\xc1\xa3\xc2.TXT"], {b"\xa3\xc1\xa3\xc2.TXT": text}),
        Case("GBK pair before lower-case .txt", [b"\xc4\xbf.txt"], {b"\xc4\xbf.txt": text}),
        Case("invalid GBK keeps its capitals", [b"AB\xff.TXT"], {b"AB\xff.TXT": text}),
        Case("invalid GBK, lower-case .txt", [b"AB\xff.txt"], {b"AB\xff.txt": text}),
        Case("lone lead byte before the extension", [b"AB\xb0.txt"], {b"AB\xb0.txt": text}),
        Case("lead byte eats the dot", [b"caf\xe9.TXT"], {b"caf\xe9.TXT": text}),
        Case("trail byte 7F is invalid", [b"A\xb0\x7f.TXT"], {b"A\xb0\x7f.TXT": text}),
        Case("--help", ["--help", "a.txt"], {b"a.txt": text}),
        Case("--version", ["--version"], {b"a.txt": text}),
        Case("-h is a name", ["-h"]),
        Case("/? is a name", ["/?"]),
        Case("--HELP is a name", ["--HELP"]),
        Case("--help.txt is a name", ["--help.txt"], {b"--help.txt": text}),
        Case("--help after the name", ["a.txt", "--help"], {b"a.txt": text}),
    ]
    return cases


def file_cases():
    text = b"new text\r\n"
    return [
        Case("missing file", ["missing.txt"]),
        Case("wildcard", ["*.txt"], {b"a.txt": text}),
        Case("question mark", ["?.txt"], {b"a.txt": text}),
        Case("folder named .txt", ["folder.txt"], {b"folder.txt": DIR}),
        Case("existing HTML file replaced", ["notes.txt"],
             {b"notes.txt": text, b"notes.htm": b"old contents, longer than the new document" * 20}),
        Case("read-only HTML file kept", ["notes.txt"],
             {b"notes.txt": text, b"notes.htm": ("readonly", b"precious")}),
        Case("read-only text converts", ["ro.txt"], {b"ro.txt": ("readonly", text)}),
        Case("HTML name is a symbolic link to the text", ["notes.txt"],
             {b"notes.txt": b"the only copy\r\n", b"notes.htm": ("link", b"notes.txt")}),
        Case("HTML name is a hard link to the text", ["notes.txt"],
             {b"notes.txt": b"the only copy\r\n", b"notes.htm": ("hardlink", b"notes.txt")}),
        Case("HTML name is a folder", ["page.txt"], {b"page.txt": text, b"page.htm": DIR}),
        Case("HTML folder missing", ["in.txt"], {b"in.txt": text, b"in.htm": ("link", b"nowhere/x.htm")}),
        Case("text through a symbolic link", ["link.txt"],
             {b"real.txt": text, b"link.txt": ("link", b"real.txt")}),
        Case("write failure", ["full.txt"], {b"full.txt": b"some text\n" * 10000,
                                             b"full.htm": ("link", b"/dev/full")}),
        # Reading /proc/self/mem from its start fails (EIO).
        Case("read error", ["mem.txt"], {b"mem.txt": ("link", b"/proc/self/mem")}),
        Case("read error, older document removed", ["mem.txt"],
             {b"mem.txt": ("link", b"/proc/self/mem"), b"mem.htm": b"older document"}),
        Case("read error, HTML name a link to a device", ["mem.txt"],
             {b"mem.txt": ("link", b"/proc/self/mem"), b"mem.htm": ("link", b"/dev/null")}),
        Case("HTML name a link that leads nowhere", ["in.txt"],
             {b"in.txt": text, b"in.htm": ("link", b"gone.htm")}),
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
        start_wineserver()

    @classmethod
    def tearDownClass(cls):
        stop_wineserver()
        cls.programs.unmount_all()
        subprocess.run(["chmod", "-R", "u+rwX", cls.work], check=False)
        shutil.rmtree(cls.work, ignore_errors=True)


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

    def test_worked_examples(self):
        self.check_cases(worked_examples())

    def test_generated_texts(self):
        self.check_cases(generated_texts())

    def test_names(self):
        self.check_cases(name_cases())

    def test_files(self):
        self.check_cases(file_cases())

    def test_the_cases_have_the_outcomes_they_were_written_for(self):
        # Agreement alone would pass two programs that fail alike.
        expected = {
            "no argument": (1, USAGE, None),
            "--version": (0, b"korvelin " + ARGS.project_version.encode() + b"\r\n", None),
            "-h is a name": (1, NOT_TXT, None),
            "/? is a name": (1, NOT_TXT, None),
            "--help.txt is a name": (0, b"", b"--help.htm"),
            "trailing space": (1, NOT_TXT, None),
            "invalid GBK keeps its capitals": (1, NOT_TXT, None),
            "lead byte eats the dot": (1, NOT_TXT, None),
            "GBK name, trail byte in A-Z": (0, b"", b"\xb0\x41\xd6\xd0ab.htm"),
            "GBK full-width capitals": (0, b"", b"\xa3\xe1\xa3\xe2.htm"),
            "path with spaces": (0, b"", b"Sub Dir/my notes.htm"),
            "read-only HTML file kept": (1, OPEN_ERROR, None),
            "HTML name is a hard link to the text": (1, OPEN_ERROR, None),
            "wildcard": (1, OPEN_ERROR, None),
            "write failure": (2, WRITE_ERROR, None),
            "read error": (2, READ_ERROR, None),
            "HTML name a link that leads nowhere": (1, OPEN_ERROR, None),
        }
        cases = [c for c in name_cases() + file_cases() if c.what in expected]
        self.assertEqual(len(cases), len(expected))
        for case in cases:
            with self.subTest(case.what):
                status, stdout, made = expected[case.what]
                wine = self.programs.wine(case)
                self.assertEqual((wine.status, wine.stdout), (status, stdout))
                if made is not None:
                    self.assertEqual(wine.tree[made][1], HEAD + b"x &lt; y<br>\r\n" + TAIL)

    def test_help_touches_no_file(self):
        wine = self.programs.wine(Case("--help", ["--help", "a.txt"], {b"a.txt": b"a"}))
        self.assertEqual(wine.status, 0)
        self.assertTrue(wine.stdout.startswith(b"Usage: korvelin NAME.TXT\r\n"), wine.stdout)
        self.assertIn(b"man korvelin; on Windows, README.txt beside korvelin.exe.\r\n", wine.stdout)
        self.assertEqual(sorted(wine.tree), [b"a.txt"])


class FullFileSystem(WineTestCase):
    """The HTML file runs out of room on a small file system (a tmpfs mounted as the folder)."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root")
        try:
            self.programs.folder("probe", "16k")
        except subprocess.CalledProcessError:
            self.skipTest("cannot mount a tmpfs here")

    def test_incomplete_document_is_removed_as_natively(self):
        outcomes = {"document larger than the disk": (2, WRITE_ERROR),
                    "document larger than the disk, older one in place": (2, WRITE_ERROR),
                    "document that fits": (0, b"")}
        for case in full_disk_cases():
            with self.subTest(case.what):
                native = self.programs.native(case)
                wine = self.programs.wine(case)
                self.assertEqual((wine.status, wine.stdout), outcomes[case.what])
                self.assertEqual((native.status, native.stdout), outcomes[case.what])
                self.assertEqual(wine.tree, native.tree)
                if wine.status != 0:
                    self.assertEqual(sorted(wine.tree), [b"Page.TXT"], "no incomplete document left")


class WindowsOnly(WineTestCase):
    """Where Windows legitimately differs from the POSIX build."""

    def test_0x80_is_a_character_of_code_page_936(self):
        # Windows' code page 936 reads 0x80 as the euro sign, so the name is valid and lowercased;
        # glibc's GBK has no 0x80 and keeps such a name as typed.
        run = self.programs.wine(Case("0x80", [b"AB\x80.TXT"], {b"AB\x80.TXT": b"\x80"}))
        self.assertEqual((run.status, run.stdout), (0, b""))
        self.assertEqual(run.tree[b"ab\x80.htm"][1], HEAD + b"\x80" + TAIL)

    def test_backslashes_and_drive_letter(self):
        case = Case("backslashes", [], {b"Sub Dir/Notes.TXT": b"a  b"})
        cwd = self.programs.folder("wine")
        make_tree(fs_bytes(cwd), case.files, wine_unix_name)
        path = "Z:" + cwd.replace("/", "\\") + "\\SUB DIR\\Notes.TXT"
        command = [os.environ["WINE"], ARGS.exe, path]
        run = self.programs.run(command, cwd, wine_env(), raw_from_wine_unix_name)
        self.assertEqual((run.status, run.stdout), (0, b""))
        self.assertEqual(run.tree[b"Sub Dir/notes.htm"][1], HEAD + b"a&nbsp; b" + TAIL)

    def test_existing_html_file_in_other_letter_case_is_replaced(self):
        # Windows file names ignore case: "NOTES.HTM" is the file that notes.htm names.
        run = self.programs.wine(Case("case", ["Notes.TXT"],
                                      {b"Notes.TXT": b"new", b"NOTES.HTM": b"old"}))
        self.assertEqual((run.status, run.stdout), (0, b""))
        self.assertEqual(sorted(run.tree), [b"NOTES.HTM", b"Notes.TXT"])
        self.assertEqual(run.tree[b"NOTES.HTM"][1], HEAD + b"new" + TAIL)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True, help="korvelin.exe")
    parser.add_argument("--native", required=True, help="the native korvelin")
    parser.add_argument("--gbk-locpath", required=True, help="LOCPATH holding zh_CN.GBK")
    parser.add_argument("--project-version", required=True, help="the version --version shows")
    ARGS, rest = parser.parse_known_args()
    for name in ("WINEPREFIX", "WINE", "WINESERVER"):
        if name not in os.environ:
            sys.exit("%s is not set: run this under tools/wine-prefix.sh run TEMPLATE ..." % name)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
