#!/usr/bin/env python3
"""End-to-end tests of the korvelin program.

Each test runs the built program in a fresh temporary folder with standard input closed and
standard output sent to a file, then checks the console bytes, the exit status and which files
were made, changed or left alone. The Chinese locale is made available or unavailable through
LOCPATH.
"""
import os
import random
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import testlib  # noqa: E402
from testlib import document, message  # noqa: E402

MODES = ("gbk", "c")  # the Chinese locale available to the program, or not


class KorvelinTest(testlib.ScratchTest):
    scratch_prefix = "korvelin-cli-"

    def path(self, name):
        return os.path.join(self.dir.encode(), name if isinstance(name, bytes) else name.encode())

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def files(self):
        return sorted(os.listdir(self.dir.encode()))

    def link_target(self, name):
        return os.fsdecode(os.readlink(self.path(name)))

    def run_program(self, *args, program=None, user=None, mode="gbk", cwd=None):
        """Runs korvelin (or `program`, a copy of it) with args in the locale mode; as `user` (a
        uid) when given."""
        env = dict(os.environ)
        env.pop("LC_ALL", None)
        env["LOCPATH"] = testlib.args.gbk_locpath if mode == "gbk" else testlib.args.no_locpath
        as_user = {} if user is None else {"user": user, "group": user, "extra_groups": []}
        command = (program or shlex.split(testlib.args.program)) + [
            os.fsencode(a) if isinstance(a, str) else a for a in args]
        return testlib.run_to_file(command, os.path.join(self.root, "stdout"),
                                   cwd=cwd or self.dir, env=env, timeout=60, **as_user)

    def assert_refused(self, run, key):
        self.assertEqual(run.stdout, message(key))
        self.assertEqual(run.status, 1)


class CommandLine(KorvelinTest):
    def test_no_argument_prints_usage(self):
        run = self.run_program()
        self.assert_refused(run, "usage")
        self.assertEqual(self.files(), [])

    def test_names(self):
        # Each name of names.tsv and text_names.tsv, in a folder of its own where a file of that
        # name exists: a refused name leaves the folder as it was; an accepted one converts into
        # the HTML name.
        text = testlib.conversion_case("markup-with-single-spaces-and-cr-lf")
        for case in testlib.name_cases() + testlib.text_name_cases():
            for mode in MODES:
                with self.subTest(case.what, mode=mode):
                    work = tempfile.mkdtemp(dir=self.dir).encode()
                    if case.name:
                        # Joined by hand: a name such as "/?" stays inside the folder.
                        path = work + b"/" + case.name
                        os.makedirs(os.path.dirname(path), exist_ok=True)
                        with open(path, "wb") as f:
                            f.write(text.text)
                    before = sorted(os.walk(work))
                    run = self.run_program(case.name, mode=mode, cwd=work)
                    html_name = case.outcomes[mode]
                    if html_name is None:
                        self.assert_refused(run, "not_txt")
                        self.assertEqual(sorted(os.walk(work)), before)
                        continue
                    self.assertEqual((run.status, run.stdout), (0, b""))
                    with open(work + b"/" + html_name, "rb") as f:
                        self.assertEqual(f.read(), text.html)
                    with open(work + b"/" + case.name, "rb") as f:
                        self.assertEqual(f.read(), text.text, "the text is never changed")

    def test_only_the_first_argument_counts(self):
        self.write("a.txt", b"a")
        self.write("b.txt", b"b")
        run = self.run_program("a.txt", "b.txt")
        self.assertEqual((run.status, run.stdout), (0, b""))
        self.assertEqual(self.files(), [b"a.htm", b"a.txt", b"b.txt"])
        self.assert_refused(self.run_program("x", "y.txt"), "not_txt")

    def test_long_name(self):
        name = "N" * 200 + ".TXT"
        self.write(name, b"")
        run = self.run_program(name)
        self.assertEqual((run.status, run.stdout), (0, b""))
        self.assertEqual(self.read("n" * 200 + ".htm"), document(b""))
        deep = "/".join(["d" * 200] * 4)
        os.makedirs(self.path(deep))
        self.write(deep + "/" + "x" * 200 + ".txt", b"deep")
        self.assertEqual(self.run_program(deep + "/" + "x" * 200 + ".txt").status, 0)
        self.assertEqual(self.read(deep + "/" + "x" * 200 + ".htm"), document(b"deep"))

    def test_name_too_long_for_the_file_system(self):
        self.assert_refused(self.run_program("x" * 300 + ".txt"), "open_error")
        self.assertEqual(self.files(), [])


class HelpAndVersion(KorvelinTest):
    HELP = ("--help", "-h", "/?")

    def test_help_and_version_as_the_first_argument_touch_no_file(self):
        self.write("a.txt", b"a")
        self.write("a.htm", b"old")
        before = [(name, self.read(name)) for name in self.files()]
        version = message("version", program="korvelin", version=testlib.args.project_version)
        help_runs = [[switch] + rest for switch in self.HELP
                     for rest in ([], ["a.txt"], ["--version"], ["-h"])]
        for args in help_runs + [["--version"], ["--version", "a.txt"], ["--version", "--help"]]:
            with self.subTest(args=args):
                run = self.run_program(*args)
                self.assertEqual(run.status, 0)
                if args[0] == "--version":
                    self.assertEqual(run.stdout, version)
                else:
                    testlib.check_help(self, run.stdout, "korvelin", system="posix")
                self.assertEqual(run.stderr, b"")
                self.assertEqual([(name, self.read(name)) for name in self.files()], before)
        # Every spelling gives the same text.
        texts = {self.run_program(switch).stdout for switch in self.HELP}
        self.assertEqual(len(texts), 1)

    def test_text_that_cannot_be_written_fails(self):
        # A full disk, and standard output closed.
        for args in [[switch] for switch in self.HELP] + [["--version"]]:
            for where, close in (("/dev/full", False), (os.devnull, True)):
                with self.subTest(args=args, stdout=where, closed=close):
                    with open(where, "wb") as out:
                        status = subprocess.run(
                            shlex.split(testlib.args.program) + args, stdin=subprocess.DEVNULL,
                            stdout=out, cwd=self.dir, timeout=60,
                            preexec_fn=(lambda: os.close(1)) if close else None).returncode
                    self.assertEqual(status, 1)
                    self.assertEqual(self.files(), [])

    def test_help_after_the_name_is_not_an_option(self):
        # Other spellings of the options are names: tests/cases/names.tsv.
        self.write("b.txt", b"b")
        for switch in self.HELP:
            with self.subTest(switch=switch):
                run = self.run_program("b.txt", switch)
                self.assertEqual((run.status, run.stdout), (0, b""))
                self.assertEqual(self.read("b.htm"), document(b"b"))


class Files(KorvelinTest):
    def test_unopenable_inputs_make_no_html_file(self):
        self.write("a.txt", b"a")
        os.mkdir(self.path("folder.txt"))
        for name in ["*.txt", "?.txt", "missing.txt", "folder.txt"]:
            with self.subTest(name=name):
                self.assert_refused(self.run_program(name), "open_error")
                self.assertEqual(self.files(), [b"a.txt", b"folder.txt"])

    def test_link_that_leads_nowhere_is_refused(self):
        # A link planted at the HTML name must not make the converter create a file elsewhere,
        # whether or not the folder it names exists.
        os.mkdir(self.path("shared"))
        for target in ["nowhere/x.htm", "gone.htm", self.path("shared/planted.htm").decode()]:
            with self.subTest(target=target):
                self.write("in.txt", b"a")
                os.symlink(target, self.path("in.htm"))
                self.assert_refused(self.run_program("in.txt"), "open_error")
                self.assertEqual(self.read("in.txt"), b"a")
                self.assertEqual(self.link_target("in.htm"), target)
                self.assertEqual(self.files(), [b"in.htm", b"in.txt", b"shared"])
                self.assertEqual(os.listdir(self.path("shared")), [])
                os.remove(self.path("in.htm"))

    def test_existing_html_file_is_replaced(self):
        self.write("notes.txt", b"new")
        self.write("notes.htm", b"old contents that are longer than the new document" * 10)
        run = self.run_program("notes.txt")
        self.assertEqual((run.status, run.stdout), (0, b""))
        self.assertEqual(self.read("notes.htm"), document(b"new"))

    def test_read_only_html_file_keeps_its_contents(self):
        self.write("notes.txt", b"new")
        self.write("notes.htm", b"precious")
        os.chmod(self.path("notes.htm"), 0o444)
        self.assert_refused(self.run_program("notes.txt"), "open_error")
        self.assertEqual(self.read("notes.htm"), b"precious")
        self.assertEqual(self.read("notes.txt"), b"new")

    def test_html_name_leading_to_the_text_itself_is_refused(self):
        for kind in ["symlink", "hardlink"]:
            with self.subTest(kind=kind):
                self.write("notes.txt", b"the only copy\r\n")
                link = os.symlink if kind == "symlink" else os.link
                link(self.path("notes.txt") if kind == "hardlink" else "notes.txt", self.path("notes.htm"))
                self.assert_refused(self.run_program("notes.txt"), "open_error")
                self.assertEqual(self.read("notes.txt"), b"the only copy\r\n")
                os.remove(self.path("notes.htm"))

    def test_write_failure_on_a_device_leaves_the_link(self):
        # One output buffer, written at the close; and many, written while the conversion runs.
        os.symlink("/dev/full", self.path("full.htm"))
        for lines in (10000, 400000):
            with self.subTest(lines=lines):
                self.write("full.txt", b"some text\n" * lines)
                run = self.run_program("full.txt")
                self.assertEqual((run.status, run.stdout), (2, message("write_error")))
                self.assertEqual(self.read("full.txt"), b"some text\n" * lines)
                self.assertEqual(self.link_target("full.htm"), "/dev/full")

    def test_read_error_leaves_no_document(self):
        # Reading /proc/self/mem from its start fails (EIO): the text cannot be read at all.
        if not os.path.exists("/proc/self/mem"):
            self.skipTest("no /proc/self/mem to read")
        # What is at the HTML name before the run, and what must be there afterwards.
        cases = [
            ("nothing", None, None),
            ("an older document", b"older document", None),
            ("a link to a device", ("link", "/dev/null"), ("link", "/dev/null")),
            ("a link to a file elsewhere", ("link", "other.htm"), ("link", "other.htm")),
        ]
        for what, before, after in cases:
            with self.subTest(html_name=what):
                for name in os.listdir(self.dir):
                    os.remove(self.path(name))
                os.symlink("/proc/self/mem", self.path("mem.txt"))
                self.write("other.htm", b"other")
                if isinstance(before, bytes):
                    self.write("mem.htm", before)
                elif before is not None:
                    os.symlink(before[1], self.path("mem.htm"))
                run = self.run_program("mem.txt")
                self.assertEqual((run.status, run.stdout), (2, message("read_error")))
                self.assertEqual(self.link_target("mem.txt"), "/proc/self/mem")
                if after is None:
                    self.assertFalse(os.path.lexists(self.path("mem.htm")))
                else:
                    self.assertEqual(self.link_target("mem.htm"), after[1])
                self.assertTrue(os.path.exists(self.path("other.htm")), "nothing elsewhere removed")

    def test_unreadable_input_makes_no_html_file(self):
        # Root reads any file, so the check runs as the unprivileged user nobody (65534), with a
        # copy of the program it may run, in a folder it may write: nothing but the order of the
        # opens keeps an HTML file from appearing there.
        program = shlex.split(testlib.args.program)
        user = None
        if os.geteuid() == 0:
            if len(program) != 1 or not os.path.isfile(program[0]):
                self.skipTest("the program is not one native executable that can be run as another user")
            os.mkdir(self.path("bin"))
            shutil.copy(program[0], self.path("bin/korvelin"))
            os.chmod(self.path("bin"), 0o755)
            os.chmod(self.path("bin/korvelin"), 0o755)
            program = [self.path("bin/korvelin").decode()]
            user = 65534
        os.chmod(self.root, 0o755)
        os.chmod(self.dir, 0o777)
        self.write("secret.txt", b"for the owner only")
        os.chmod(self.path("secret.txt"), 0o000 if user is None else 0o600)
        before = self.files()
        self.assert_refused(self.run_program("secret.txt", program=program, user=user), "open_error")
        self.assertEqual(self.files(), before)
        self.assertEqual(self.read("secret.txt"), b"for the owner only")

    def test_output_to_a_device_that_discards(self):
        self.write("null.txt", b"abc")
        os.symlink("/dev/null", self.path("null.htm"))
        run = self.run_program("null.txt")
        self.assertEqual((run.status, run.stdout), (0, b""))


class FullFileSystem(KorvelinTest):
    """The HTML file runs out of room on a real, small file system (a tmpfs mounted here)."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root")
        self.mount = self.path("small").decode()
        os.mkdir(self.mount)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=128k,mode=0755", "korvelin-full", self.mount],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: " + mounted.stdout.decode(errors="replace").strip())
        self.addCleanup(subprocess.run, ["umount", self.mount], check=True)

    def test_html_file_that_cannot_be_written_to_the_end_is_removed(self):
        # 30 000 bytes of markup become 120 000 bytes of entities: far more than the 98 KiB left.
        # An older document in place is emptied at the start, and the new one fails all the same.
        text = b"<>" * 15000
        self.write("small/Page.TXT", text)
        before = os.stat(self.path("small/Page.TXT"))
        for older in [None, b"<html>older document</html>" * 1000]:
            with self.subTest(older=older is not None):
                if older is not None:
                    self.write("small/page.htm", older)
                run = self.run_program("small/Page.TXT")
                self.assertEqual((run.status, run.stdout), (2, message("write_error")))
                self.assertEqual(self.read("small/Page.TXT"), text)
                after = os.stat(self.path("small/Page.TXT"))
                self.assertEqual((after.st_size, after.st_mtime_ns), (before.st_size, before.st_mtime_ns))
                self.assertEqual(os.listdir(self.mount), ["Page.TXT"], "no incomplete document left")

    def test_document_that_just_fits(self):
        # The same file system with room to spare: the failure above is the lack of room alone.
        text = b"<a & b>\r\n" * 400
        self.write("small/Page.TXT", text)
        run = self.run_program("small/Page.TXT")
        self.assertEqual((run.status, run.stdout), (0, b""))
        self.assertEqual(self.read("small/page.htm"), document(b"&lt;a &amp; b&gt;<br>\r\n" * 400))


class Interrupted(KorvelinTest):
    """A run cut short from outside while it writes leaves no incomplete document: one ended by a
    signal removes it and ends by that signal; a file size limit fails the write as a full disk
    does. The text is a large sparse file, so that the run is still writing when the signal
    comes; under the limit, a few times the limit (the run converts the whole text before it
    reports the failed write)."""

    TEXT_SIZE = 2 << 30
    MID_WAY = 4 << 20  # of the document written when the signal is sent
    LIMIT = 1 << 20
    LIMITED_TEXT_SIZE = 4 * LIMIT

    @staticmethod
    def start_as_from_a_shell(limit=None):
        """In the child: every signal at its default action, no core file, and the file size
        limit if given."""
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGXFSZ):
            signal.signal(sig, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))

    def convert_until(self, sig):
        """Runs the conversion of notes.txt; sends sig once the document has grown mid-way, or,
        for SIGXFSZ, runs it under the file size limit. Returns the exit status and the output."""
        out_path = os.path.join(self.root, "stdout")
        limit = self.LIMIT if sig == signal.SIGXFSZ else None
        with open(out_path, "wb") as out:
            proc = subprocess.Popen(shlex.split(testlib.args.program) + ["notes.txt"], cwd=self.dir,
                                    stdin=subprocess.DEVNULL, stdout=out,
                                    preexec_fn=lambda: self.start_as_from_a_shell(limit))
        try:
            if sig != signal.SIGXFSZ:
                deadline = time.monotonic() + 30
                while proc.poll() is None and time.monotonic() < deadline:
                    try:
                        if os.stat(self.path("notes.htm")).st_size >= self.MID_WAY:
                            break
                    except FileNotFoundError:
                        pass
                    time.sleep(0.005)
                self.assertIsNone(proc.poll(), "still writing when the signal comes")
                proc.send_signal(sig)
            status = proc.wait(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        with open(out_path, "rb") as f:
            return status, f.read()

    def test_no_incomplete_document_is_left(self):
        # What each ending gives: the status as Popen shows it, and the message.
        endings = [
            (signal.SIGTERM, -signal.SIGTERM, b""),
            (signal.SIGINT, -signal.SIGINT, b""),
            (signal.SIGHUP, -signal.SIGHUP, b""),
            (signal.SIGXFSZ, 2, message("write_error")),
        ]
        for sig, status, said in endings:
            size = self.LIMITED_TEXT_SIZE if sig == signal.SIGXFSZ else self.TEXT_SIZE
            with open(self.path("notes.txt"), "wb") as f:
                f.truncate(size)
            for older in (None, b"<html>the older page</html>\r\n"):
                with self.subTest(signal=sig.name, older_page=older is not None):
                    if older is not None:
                        self.write("notes.htm", older)
                    self.assertEqual(self.convert_until(sig), (status, said))
                    self.assertEqual(self.files(), [b"notes.txt"], "no page left")
                    self.assertEqual(os.stat(self.path("notes.txt")).st_size, size)


class Conversion(KorvelinTest):
    def test_golden_cases(self):
        for mode in MODES:
            for case in testlib.conversion_cases():
                with self.subTest(case.name, mode=mode):
                    self.write("in.txt", case.text)
                    run = self.run_program("in.txt", mode=mode)
                    self.assertEqual((run.status, run.stdout), (0, b""))
                    self.assertEqual(self.read("in.htm"), case.html)

    def test_utf8_text_keeps_every_line(self):
        # UTF-8 as today's editors save it: CJK characters, curly quotes, dashes and the euro sign
        # end in a byte that is a lead byte of code page 936; the line feed or space after it is
        # still read on its own, with or without the Chinese locale.
        case = testlib.conversion_case("utf-8-text-keeps-every-line")
        for mode in MODES:
            with self.subTest(mode=mode):
                self.write("in.txt", case.text)
                run = self.run_program("in.txt", mode=mode)
                self.assertEqual((run.status, run.stdout), (0, b""))
                page = self.read("in.htm")
                self.assertEqual(page.count(b"<br>\r\n"), case.text.count(b"\n"))
                self.assertEqual(page, case.html)

    def test_large_file_across_many_blocks(self):
        line = b"\xd6\xd0\xce\xc4  text & <tags>\r\n"
        text = b"x" + line * 20000 + b"\r"
        self.write("big.txt", text)
        self.assertEqual(self.run_program("big.txt").status, 0)
        body = b"x" + b"\xd6\xd0\xce\xc4&nbsp; text &amp; &lt;tags&gt;<br>\r\n" * 20000 + b"\r"
        self.assertEqual(self.read("big.htm"), document(body))


UTF8_MARK = b"\xef\xbb\xbf"
FFFD = "\ufffd".encode("utf-8")


def utf16_forms(text):
    """A text in UTF-8 saved as UTF-16, each with its byte order mark: (byte order, bytes)."""
    return [("little-endian", b"\xff\xfe" + text.encode("utf-16-le")),
            ("big-endian", b"\xfe\xff" + text.encode("utf-16-be"))]


class Utf16Text(KorvelinTest):
    """A text that begins with a UTF-16 byte order mark is read as UTF-16: its page is the page of
    the same text in UTF-8, with the UTF-8 mark in front."""

    def convert(self, raw, mode="gbk"):
        self.write("in.txt", raw)
        run = self.run_program("in.txt", mode=mode)
        self.assertEqual((run.status, run.stdout, run.stderr), (0, b"", b""))
        self.assertEqual(self.read("in.txt"), raw, "the text is never changed")
        return self.read("in.htm")

    def test_golden_cases_saved_as_utf16(self):
        converted = 0
        for case in testlib.conversion_cases():
            try:
                text = case.text.decode("utf-8")
            except UnicodeDecodeError:
                continue  # GBK and other bytes that are no UTF-8
            converted += 1
            for order, raw in utf16_forms(text):
                for mode in MODES:
                    with self.subTest(case.name, order=order, mode=mode):
                        self.assertEqual(self.convert(raw, mode), UTF8_MARK + case.html)
        self.assertGreater(converted, 10)

    def test_a_0x1a_byte_inside_a_character_does_not_end_the_text(self):
        # 业 (U+4E1A) and U+1A00 hold a 0x1A byte in either byte order; only U+001A ends the text.
        case = testlib.conversion_case("poem-whose-utf-16-holds-0x1a-bytes")
        for order, raw in utf16_forms(case.text.decode("utf-8")):
            with self.subTest(order=order):
                self.assertIn(b"\x1a", raw)
                page = self.convert(raw)
                self.assertEqual(page, UTF8_MARK + case.html)
                self.assertIn("功业&nbsp; 千秋 &amp; &lt;诗&gt; \u1a00".encode("utf-8"), page)
        for order, raw in utf16_forms("前\x1a后"):
            with self.subTest("U+001A", order=order):
                self.assertEqual(self.convert(raw), UTF8_MARK + document("前".encode("utf-8")))

    def test_notepad_unicode_file(self):
        # What Notepad saves as "Unicode", and what Python's own UTF-16 codec writes.
        text = "Notes — 笔记\r\n\r\nA  & B <c>\r\n😀 done"
        body = "Notes — 笔记<br>\r\n<br>\r\nA&nbsp; &amp; B &lt;c&gt;<br>\r\n😀 done"
        page = self.convert(text.encode("utf-16"))
        self.assertEqual(page, UTF8_MARK + document(body.encode("utf-8")))
        self.assertEqual(page[3:].decode("utf-8"), document(body.encode("utf-8")).decode("utf-8"))

    def test_malformed_utf16(self):
        cases = [
            ("the mark alone", b"\xff\xfe", b""),
            ("the big-endian mark alone", b"\xfe\xff", b""),
            ("an odd last byte", b"\xff\xfeA\x00B", b"A" + FFFD),
            ("lone high surrogate before a letter", b"\xff\xfe\x00\xd8A\x00", FFFD + b"A"),
            ("lone high surrogate at the end", b"\xfe\xff\x00A\xd8\x00", b"A" + FFFD),
            ("lone low surrogate", b"\xff\xfe\x00\xdc \x00 \x00", FFFD + b"&nbsp; "),
            ("high surrogate and an odd byte at the end", b"\xff\xfe\x00\xd8B", FFFD),
            ("surrogates around CR LF", b"\xfe\xff\xdc\x00\x00\r\x00\n\xd8\x00",
             FFFD + b"<br>\r\n" + FFFD),
        ]
        for what, raw, body in cases:
            with self.subTest(what):
                self.assertEqual(self.convert(raw), UTF8_MARK + document(body))

    def test_other_texts_are_copied_byte_for_byte(self):
        # No mark, a UTF-8 mark, a mark not at the start, half a mark.
        for raw in (b"\xef\xbb\xbfa  b", b"x\xff\xfey\x00", b"\xff", b"\xfe", b"\xff\xff\xfe"):
            with self.subTest(raw=raw):
                self.assertEqual(self.convert(raw), document(raw.replace(b"  ", b"&nbsp; ")))

    def test_large_text_across_many_blocks(self):
        # Several read blocks of UTF-16 with characters of every length and CR LF on all sides of
        # the block edges: the page of the same text in UTF-8, with the mark.
        words = ["业 ", "😀", "\r\n", "<&>", "ᨀ", "abc", "   ", "é"]
        r = random.Random(16)
        text = "".join(r.choice(words) for _ in range(120000))
        utf8 = self.convert(text.encode("utf-8"))
        for order, raw in utf16_forms(text):
            with self.subTest(order=order):
                self.assertGreater(len(raw), 3 * 128 * 1024)
                self.assertTrue(self.convert(raw) == UTF8_MARK + utf8)


def add_arguments(parser):
    parser.add_argument("--program", required=True, help="command that runs korvelin")
    parser.add_argument("--gbk-locpath", required=True, help="LOCPATH holding zh_CN.GBK")
    parser.add_argument("--no-locpath", required=True, help="an empty LOCPATH folder")
    parser.add_argument("--project-version", required=True, help="the version --version shows")


if __name__ == "__main__":
    testlib.main(add_arguments)
