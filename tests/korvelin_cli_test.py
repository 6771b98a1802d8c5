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
import stat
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

    def assert_reason(self, run, name):
        """Standard error holds one line naming `name` and a reason: korvelin: NAME: reason."""
        prefix = b"korvelin: " + os.fsencode(name) + b": "
        self.assertTrue(run.stderr.startswith(prefix) and run.stderr.endswith(b"\r\n")
                        and run.stderr.count(b"\n") == 1 and len(run.stderr) > len(prefix) + 2,
                        "standard error %r" % run.stderr)

    def program_for(self, user):
        """The program as a list of arguments that `user` (a uid, or None for this one) may run:
        for another user, a copy in a folder of the test."""
        program = shlex.split(testlib.args.program)
        if user is None:
            return program
        if len(program) != 1 or not os.path.isfile(program[0]):
            self.skipTest("the program is not one native executable that can be run as another user")
        os.makedirs(os.path.join(self.root, "bin"), exist_ok=True)
        copy = os.path.join(self.root, "bin", "korvelin")
        shutil.copy(program[0], copy)
        os.chmod(os.path.join(self.root, "bin"), 0o755)
        os.chmod(copy, 0o755)
        os.chmod(self.root, 0o755)
        return [copy]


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

    def test_read_error_leaves_what_was_at_the_html_name(self):
        # Reading /proc/self/mem from its start fails (EIO): the text cannot be read at all.
        if not os.path.exists("/proc/self/mem"):
            self.skipTest("no /proc/self/mem to read")
        # What is at the HTML name before the run, and what must be there afterwards.
        cases = [
            ("nothing", None, None),
            ("an older document", b"older document", b"older document"),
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
                self.assert_reason(run, "mem.txt")
                self.assertEqual(self.link_target("mem.txt"), "/proc/self/mem")
                if after is None:
                    self.assertFalse(os.path.lexists(self.path("mem.htm")))
                elif isinstance(after, bytes):
                    self.assertEqual(self.read("mem.htm"), after)
                else:
                    self.assertEqual(self.link_target("mem.htm"), after[1])
                self.assertTrue(os.path.exists(self.path("other.htm")), "nothing elsewhere removed")
                self.assertEqual(sorted(os.listdir(self.dir)), sorted(
                    ["mem.txt", "other.htm"] + ([] if before is None else ["mem.htm"])))

    def test_unreadable_input_makes_no_html_file(self):
        # Root reads any file, so the check runs as the unprivileged user nobody (65534), with a
        # copy of the program it may run, in a folder it may write: nothing but the order of the
        # opens keeps an HTML file from appearing there.
        user = 65534 if os.geteuid() == 0 else None
        program = self.program_for(user)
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

    def test_page_that_cannot_be_written_to_the_end_leaves_the_previous_one(self):
        # 30 000 bytes of markup become 120 000 bytes of entities: far more than the room left.
        text = b"<>" * 15000
        self.write("small/Page.TXT", text)
        before = os.stat(self.path("small/Page.TXT"))
        for older in [None, b"<html>older document</html>" * 1000]:
            with self.subTest(older=older is not None):
                if older is not None:
                    self.write("small/page.htm", older)
                run = self.run_program("small/Page.TXT")
                self.assertEqual((run.status, run.stdout), (2, message("write_error")))
                self.assert_reason(run, "small/page.htm")
                outcome = b"the incomplete page is removed" if older is None else b"the previous page is kept"
                self.assertTrue(run.stderr.endswith(b": No space left on device; " + outcome + b"\r\n"), run.stderr)
                self.assertEqual(self.read("small/Page.TXT"), text)
                after = os.stat(self.path("small/Page.TXT"))
                self.assertEqual((after.st_size, after.st_mtime_ns), (before.st_size, before.st_mtime_ns))
                if older is None:
                    self.assertEqual(os.listdir(self.mount), ["Page.TXT"], "no incomplete page left")
                else:
                    self.assertEqual(sorted(os.listdir(self.mount)), ["Page.TXT", "page.htm"])
                    self.assertEqual(self.read("small/page.htm"), older)

    def test_document_that_just_fits(self):
        # The same file system with room to spare: the failure above is the lack of room alone.
        text = b"<a & b>\r\n" * 400
        self.write("small/Page.TXT", text)
        run = self.run_program("small/Page.TXT")
        self.assertEqual((run.status, run.stdout), (0, b""))
        self.assertEqual(self.read("small/page.htm"), document(b"&lt;a &amp; b&gt;<br>\r\n" * 400))


def start_as_from_a_shell(limits=(), umask=None):
    """In the child: every signal at its default action, no core file, the resource limits given
    as (resource, soft limit) pairs, and the umask if given."""
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGXFSZ, signal.SIGPIPE):
        signal.signal(sig, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    for which, limit in limits:
        resource.setrlimit(which, (limit, resource.getrlimit(which)[1]))
    if umask is not None:
        os.umask(umask)


def page_being_written(pid, text_path):
    """The size of the regular file other than the text that process pid has open for writing
    (its new page, named or not), or None while it has none."""
    for fd in os.listdir("/proc/%d/fd" % pid):
        if int(fd) <= 2:
            continue  # standard output may be a file too
        try:
            link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            with open("/proc/%d/fdinfo/%s" % (pid, fd)) as f:
                flags = next(int(line.split()[1], 8) for line in f if line.startswith("flags:"))
            info = os.stat("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if flags & os.O_ACCMODE == os.O_WRONLY and stat.S_ISREG(info.st_mode) and link != text_path:
            return info.st_size
    return None


def unnamed_files_work(folder):
    """Whether folder's file system makes unnamed files (Linux's O_TMPFILE)."""
    try:
        os.close(os.open(folder, os.O_TMPFILE | os.O_WRONLY))
        return True
    except (AttributeError, OSError):
        return False


class Interrupted(KorvelinTest):
    """A run cut short from outside while it writes leaves the previous page as it was, or no
    page where there was none, and nothing else: one ended by a signal ends by that signal; a file
    size limit fails the write as a full disk does. The text is a large sparse file, so that the
    run is still writing when the signal comes; under the limit, a few times the limit."""

    TEXT_SIZE = 2 << 30
    MID_WAY = 4 << 20  # of the new page written when the signal is sent
    LIMIT = 1 << 20
    LIMITED_TEXT_SIZE = 4 * LIMIT

    def start(self, name, limits=()):
        out = open(os.path.join(self.root, "stdout-" + name), "wb")
        err = open(os.path.join(self.root, "stderr-" + name), "wb")
        with out, err:
            proc = subprocess.Popen(shlex.split(testlib.args.program) + [name], cwd=self.dir,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    preexec_fn=lambda: start_as_from_a_shell(limits))
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        return proc

    def wait_until_mid_way(self, proc, name):
        text_path = os.path.realpath(self.path(name)).decode()
        deadline = time.monotonic() + 30
        while proc.poll() is None and time.monotonic() < deadline:
            size = page_being_written(proc.pid, text_path)
            if size is not None and size >= self.MID_WAY:
                break
            time.sleep(0.005)
        self.assertIsNone(proc.poll(), "still writing when the signal comes")

    def output(self, name):
        with open(os.path.join(self.root, "stdout-" + name), "rb") as out, \
                open(os.path.join(self.root, "stderr-" + name), "rb") as err:
            return out.read(), err.read()

    def test_previous_page_survives_every_ending(self):
        # What each ending gives: the status as Popen shows it, and the message.
        endings = [
            (signal.SIGTERM, -signal.SIGTERM, b""),
            (signal.SIGINT, -signal.SIGINT, b""),
            (signal.SIGHUP, -signal.SIGHUP, b""),
            (signal.SIGXFSZ, 2, message("write_error")),
        ]
        # No handler sees SIGKILL: only an unnamed new page leaves nothing behind.
        if unnamed_files_work(self.dir):
            endings.append((signal.SIGKILL, -signal.SIGKILL, b""))
        else:
            print("SIGKILL not tried: this file system has no unnamed files (O_TMPFILE)")
        for sig, status, said in endings:
            size = self.LIMITED_TEXT_SIZE if sig == signal.SIGXFSZ else self.TEXT_SIZE
            with open(self.path("notes.txt"), "wb") as f:
                f.truncate(size)
            for older in (None, b"<html>the older page</html>\r\n"):
                with self.subTest(signal=sig.name, older_page=older is not None):
                    if older is not None:
                        self.write("notes.htm", older)
                        os.chmod(self.path("notes.htm"), 0o640)
                    elif os.path.exists(self.path("notes.htm")):
                        os.remove(self.path("notes.htm"))
                    if sig == signal.SIGXFSZ:
                        proc = self.start("notes.txt", [(resource.RLIMIT_FSIZE, self.LIMIT)])
                    else:
                        proc = self.start("notes.txt")
                        self.wait_until_mid_way(proc, "notes.txt")
                        proc.send_signal(sig)
                    self.assertEqual(proc.wait(timeout=60), status)
                    stdout, stderr = self.output("notes.txt")
                    self.assertEqual(stdout, said)
                    if sig == signal.SIGXFSZ:
                        self.assertTrue(stderr.startswith(b"korvelin: notes.htm: File too large"), stderr)
                    if older is None:
                        self.assertEqual(self.files(), [b"notes.txt"], "no page left")
                    else:
                        self.assertEqual(self.files(), [b"notes.htm", b"notes.txt"], "nothing else left")
                        self.assertEqual(self.read("notes.htm"), older)
                        self.assertEqual(stat.S_IMODE(os.stat(self.path("notes.htm")).st_mode), 0o640)
                    self.assertEqual(os.stat(self.path("notes.txt")).st_size, size)

    def test_two_runs_onto_one_page_both_give_a_whole_page(self):
        # X.TXT and x.txt both make x.htm; each run's page is whole, and the last one stays.
        texts = {"X.TXT": b"upper <case> text\n" * 300000, "x.txt": b"lower & case text\n" * 300000}
        for name, text in texts.items():
            self.write(name, text)
        self.write("x.htm", b"the older page")
        procs = [self.start(name) for name in texts]
        for proc in procs:
            self.assertEqual(proc.wait(timeout=60), 0)
        page = self.read("x.htm")
        self.assertIn(page, [self.convert_alone(name) for name in texts])
        self.assertEqual(self.files(), [b"X.TXT", b"x.htm", b"x.txt"])

    def convert_alone(self, name):
        """The page that a run of its own makes of name, in a folder of its own."""
        folder = tempfile.mkdtemp(dir=self.root)
        shutil.copy(self.path(name).decode(), folder)
        subprocess.run(shlex.split(testlib.args.program) + [name], cwd=folder, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        lower = name.lower()[:-4] + ".htm"
        with open(os.path.join(folder, lower), "rb") as f:
            return f.read()

    def test_run_killed_beside_a_finishing_one(self):
        # A run ended while a second one finishes its page leaves that page alone.
        with open(self.path("big.txt"), "wb") as f:
            f.truncate(self.TEXT_SIZE)
        self.write("small.txt", b"the second run\n")
        os.symlink("small.txt", self.path("BIG.TXT"))
        for sig in (signal.SIGTERM, signal.SIGKILL):
            with self.subTest(signal=sig.name):
                killed = self.start("big.txt")
                self.wait_until_mid_way(killed, "big.txt")
                self.assertEqual(self.run_program("BIG.TXT").status, 0)
                killed.send_signal(sig)
                self.assertEqual(killed.wait(timeout=60), -sig)
                self.assertEqual(self.read("big.htm"), document(b"the second run<br>\r\n"))
                expected = [b"BIG.TXT", b"big.htm", b"big.txt", b"small.txt"]
                if sig == signal.SIGKILL and not unnamed_files_work(self.dir):
                    continue
                self.assertEqual(self.files(), expected)


class PreviousPage(KorvelinTest):
    """Where the new page goes: beside the old one and renamed over it, keeping its permission
    bits (and, run as root, its owner), or in place where a rename cannot serve."""

    def run_limited(self, name, limits=(), umask=None, user=None):
        program = self.program_for(user)
        as_user = {} if user is None else {"user": user, "group": user, "extra_groups": []}
        return testlib.run_to_file(program + [name], os.path.join(self.root, "stdout"), cwd=self.dir,
                                   timeout=60, preexec_fn=lambda: start_as_from_a_shell(limits, umask),
                                   **as_user)

    def test_permissions_and_owner_are_kept(self):
        self.write("notes.txt", b"new")
        for mode, umask in ((0o640, 0o022), (0o604, 0o077), (0o777, 0o022), (0o2640, 0o022)):
            with self.subTest(mode=oct(mode)):
                self.write("notes.htm", b"old")
                os.chmod(self.path("notes.htm"), mode)
                if os.geteuid() == 0:
                    os.chown(self.path("notes.htm"), 65534, 65534)
                run = self.run_limited("notes.txt", umask=umask)
                self.assertEqual((run.status, run.stdout, run.stderr), (0, b"", b""))
                info = os.stat(self.path("notes.htm"))
                self.assertEqual(stat.S_IMODE(info.st_mode), mode)
                if os.geteuid() == 0:
                    self.assertEqual((info.st_uid, info.st_gid), (65534, 65534))
                self.assertEqual(self.read("notes.htm"), document(b"new"))
        for umask in (0o022, 0o077, 0o002):
            with self.subTest(umask=oct(umask), page="new"):
                os.remove(self.path("notes.htm"))
                self.assertEqual(self.run_limited("notes.txt", umask=umask).status, 0)
                self.assertEqual(stat.S_IMODE(os.stat(self.path("notes.htm")).st_mode), 0o666 & ~umask)

    def test_link_name_is_written_through(self):
        os.mkdir(self.path("elsewhere"))
        self.write("elsewhere/real.htm", b"old")
        os.symlink("elsewhere/real.htm", self.path("notes.htm"))
        self.write("notes.txt", b"new")
        run = self.run_program("notes.txt")
        self.assertEqual((run.status, run.stdout), (0, b""))
        self.assertEqual(self.link_target("notes.htm"), "elsewhere/real.htm")
        self.assertEqual(self.read("elsewhere/real.htm"), document(b"new"))
        # A failed write there empties the page through the link, and leaves the link.
        limit = 1 << 16
        self.write("notes.txt", b"<" * limit)
        run = self.run_limited("notes.txt", [(resource.RLIMIT_FSIZE, limit)])
        self.assertEqual((run.status, run.stdout), (2, message("write_error")))
        self.assertEqual(run.stderr, b"korvelin: notes.htm: File too large; the incomplete page is emptied\r\n")
        self.assertEqual(self.link_target("notes.htm"), "elsewhere/real.htm")
        self.assertEqual(self.read("elsewhere/real.htm"), b"")
        self.assertEqual(self.files(), [b"elsewhere", b"notes.htm", b"notes.txt"])

    def test_page_of_several_names_is_written_in_place(self):
        # A rename would part the page from its other names: they all show the new page.
        self.write("other.htm", b"old")
        os.link(self.path("other.htm"), self.path("notes.htm"))
        self.write("notes.txt", b"new")
        run = self.run_program("notes.txt")
        self.assertEqual((run.status, run.stdout, run.stderr), (0, b"", b""))
        self.assertEqual(os.stat(self.path("notes.htm")).st_ino, os.stat(self.path("other.htm")).st_ino)
        self.assertEqual(self.read("other.htm"), document(b"new"))

    def test_page_in_place_where_the_folder_refuses_new_files(self):
        # Run as nobody: the folder is root's, the page nobody's own, or root's and writable by
        # all in a folder with the sticky bit (as in /tmp). Neither can be replaced by a rename.
        if os.geteuid() != 0:
            self.skipTest("running as another user needs root")
        program = self.program_for(65534)
        self.assertTrue(program)
        for folder_mode, owner in ((0o755, 65534), (0o1777, 0)):
            with self.subTest(folder=oct(folder_mode), owner=owner):
                os.chmod(self.dir, 0o755)
                for name in os.listdir(self.dir):
                    os.remove(self.path(name))
                self.write("notes.txt", b"new")
                self.write("notes.htm", b"old")
                os.chmod(self.path("notes.htm"), 0o666)
                os.chown(self.path("notes.htm"), owner, owner)
                os.chmod(self.dir, folder_mode)
                before = os.stat(self.path("notes.htm"))
                run = self.run_limited("notes.txt", user=65534)
                self.assertEqual((run.status, run.stdout, run.stderr), (0, b"", b""))
                after = os.stat(self.path("notes.htm"))
                self.assertEqual(after.st_ino, before.st_ino, "written in place")
                self.assertEqual((after.st_uid, stat.S_IMODE(after.st_mode)), (owner, 0o666))
                self.assertEqual(self.read("notes.htm"), document(b"new"))
                # A failure there empties the page: it is never removed.
                limit = 1 << 16
                self.write("notes.txt", b"<" * limit)
                run = self.run_limited("notes.txt", [(resource.RLIMIT_FSIZE, limit)], user=65534)
                self.assertEqual((run.status, run.stdout), (2, message("write_error")))
                self.assertEqual(run.stderr, b"korvelin: notes.htm: File too large; the incomplete page is emptied\r\n")
                self.assertEqual(self.read("notes.htm"), b"")
                self.assertEqual(self.files(), [b"notes.htm", b"notes.txt"])
        os.chmod(self.dir, 0o755)

    def test_memory_limit_fails_the_write_without_an_abort(self):
        # From the smallest address space that the program starts in upwards: every run either
        # converts or fails with the write message and the previous page, never by a signal.
        self.write("notes.txt", b"a line of <text>\n" * 100000)
        self.write("notes.htm", b"the older page")
        whole = None
        start = None
        for kib in range(1024, 65536, 256):
            if self.run_limited("", [(resource.RLIMIT_AS, kib << 10)]).status == 1:
                start = kib
                break
        if start is None:
            self.skipTest("the program does not start under any address space limit tried")
        failed = 0
        for kib in range(start, start + 8192, 128):
            run = self.run_limited("notes.txt", [(resource.RLIMIT_AS, kib << 10)])
            with self.subTest(limit_kib=kib):
                self.assertIn(run.status, (0, 2), run.stderr)
                if run.status == 2:
                    failed += 1
                    self.assertEqual(run.stdout, message("write_error"))
                    self.assertTrue(run.stderr.startswith(b"korvelin: "), run.stderr)
                    self.assertEqual(self.read("notes.htm"), b"the older page")
                else:
                    whole = whole or self.read("notes.htm")
                    self.assertEqual(self.read("notes.htm"), whole)
                    self.write("notes.htm", b"the older page")
                self.assertEqual(self.files(), [b"notes.htm", b"notes.txt"])
        self.assertGreater(failed, 0, "some limit made an allocation fail")
        self.assertIsNotNone(whole, "some limit let the run convert")


class Reasons(KorvelinTest):
    """Each failure: its described line alone on standard output, and one line on standard error
    that names the file and the system's reason."""

    def test_each_failure_names_its_file(self):
        os.mkdir(self.path("folder.htm"))
        os.mkdir(self.path("folder.txt"))
        self.write("folder.txt/../ro.txt", b"a")
        self.write("ro.htm", b"old")
        os.chmod(self.path("ro.htm"), 0o444)
        self.write("same.txt", b"a")
        os.link(self.path("same.txt"), self.path("same.htm"))
        self.write("folder.txt/../dir.txt", b"a")
        os.rename(self.path("folder.htm"), self.path("dir.htm"))
        os.symlink("nowhere/x.htm", self.path("dangling.htm"))
        self.write("dangling.txt", b"a")
        if os.path.exists("/proc/self/mem"):
            os.symlink("/proc/self/mem", self.path("mem.txt"))
        os.symlink("/dev/full", self.path("full.htm"))
        self.write("full.txt", b"a")
        rows = [
            ("missing.txt", "open_error", 1, "missing.txt", b"No such file or directory"),
            ("folder.txt", "open_error", 1, "folder.txt", b"Is a directory"),
            ("ro.txt", "open_error", 1, "ro.htm", b"Permission denied"),
            ("same.txt", "open_error", 1, "same.htm", b"The text itself is at this name"),
            ("dir.txt", "open_error", 1, "dir.htm", b"Is a directory"),
            ("dangling.txt", "open_error", 1, "dangling.htm", b"No such file or directory"),
            ("full.txt", "write_error", 2, "full.htm", b"No space left on device"),
        ]
        if os.path.exists("/proc/self/mem"):
            rows.append(("mem.txt", "read_error", 2, "mem.txt", b"Input/output error"))
        for name, key, status, subject, reason in rows:
            for mode in MODES:
                with self.subTest(name=name, mode=mode):
                    run = self.run_program(name, mode=mode)
                    self.assertEqual((run.status, run.stdout), (status, message(key)))
                    self.assert_reason(run, subject)
                    self.assertIn(b": " + reason, run.stderr)

    def test_no_second_line_for_names_usage_and_success(self):
        self.write("a.txt", b"a")
        for args in ([], ["a.doc"], ["a.txt"], ["--help"], ["--version"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_program(*args).stderr, b"")

    def test_help_into_a_pipe_without_reader(self):
        for args in (["--help"], ["--version"]):
            with self.subTest(args=args):
                read, write = os.pipe()
                os.close(read)
                with os.fdopen(write, "wb") as out:
                    proc = subprocess.run(shlex.split(testlib.args.program) + args, stdout=out,
                                          stdin=subprocess.DEVNULL, cwd=self.dir, timeout=60,
                                          preexec_fn=start_as_from_a_shell)
                self.assertEqual(proc.returncode, 1)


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
