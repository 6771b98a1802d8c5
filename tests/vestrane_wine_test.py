#!/usr/bin/env python3
"""vestrane.exe under Wine, in a private prefix.

Every outcome that Wine lets a test set up, and real runs in the prefix's own Windows folder:
the template lands in C:\\windows\\ShellNew and Wine's own Registry Editor imports newHtm.reg.
Wine always sets SystemRoot=C:\\windows, so the runs without a Windows directory, with windir
alone or with an empty value cannot be made here (the native tests cover them), nor a failing
FindClose (a unit test of the Windows layer covers that).

Run it inside a private prefix: tools/wine-prefix.sh run TEMPLATE python3 vestrane_wine_test.py ...
Standard output of every Wine program goes to a file: Wine's background processes hold a pipe
open for seconds after the program ends.
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import testlib  # noqa: E402
from testlib import message  # noqa: E402

HEADER = message("header", family="NT", dir="C:\\windows\\ShellNew")
SUCCESS = message("success")
FILES_MISSING = message("files_missing")
COPY_FAILED = message("copy_failed")
STATUS_OK, STATUS_FILE_MISSING, STATUS_FILE_READ_ONLY, STATUS_COPY_FAILED = 0, 2, 3, 4
SHELLNEW_KEY = "HKCR\\.htm\\ShellNew"
NOBODY = 65534


def package_file(name):
    with open(os.path.join(testlib.args.package, name), "rb") as f:
        return f.read()


class Prefix:
    """A Wine prefix, its Windows folder and commands run in it, as the given user (None: as we
    are)."""

    def __init__(self, path, user=None, home=None):
        self.path = path
        self.user = user
        self.home = home

    @property
    def shell_new(self):
        return os.path.join(self.path, "drive_c", "windows", "ShellNew")

    def command(self, argv):
        if self.user is None:
            return argv
        return ["setpriv", "--reuid=%d" % self.user, "--regid=%d" % self.user, "--clear-groups",
                "env", "HOME=" + self.home] + argv

    def env(self):
        return testlib.wine_env(WINEPREFIX=self.path)

    def run(self, argv, cwd, out_path, retry=True, **kwargs):
        """Runs a Windows program (argv after the loader) under Wine; returns a testlib.Run."""
        runner = testlib.run_wine if retry else testlib.run_to_file
        return runner(self.command([os.environ["WINE"]] + argv), out_path, cwd=cwd,
                      env=self.env(), **kwargs)

    def wineserver(self, option):
        testlib.wineserver(option, self.env(), self.command([]))

    def reg(self, work, *args):
        """Runs Wine's reg.exe; returns its status and output."""
        run = self.run(["reg"] + list(args), work, os.path.join(work, "reg.out"), retry=False)
        return run.status, run.stdout


class WineTest(unittest.TestCase):
    prefix = None

    @classmethod
    def setUpClass(cls):
        cls.prefix = Prefix(os.environ["WINEPREFIX"])
        # A persistent server: each run then takes milliseconds instead of half a second.
        cls.prefix.wineserver("-p")

    @classmethod
    def tearDownClass(cls):
        cls.prefix.wineserver("-k")

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vestrane-wine-")
        self.work = os.path.join(self.root, "package")  # the current folder of every run
        os.mkdir(self.work)
        self.remove_shell_new()
        self.prefix.reg(self.root, "delete", SHELLNEW_KEY, "/f")

    def tearDown(self):
        testlib.remove_tree(self.root)
        self.remove_shell_new()

    def remove_shell_new(self):
        if os.path.isdir(self.prefix.shell_new) and not os.path.islink(self.prefix.shell_new):
            shutil.rmtree(self.prefix.shell_new)
        elif os.path.lexists(self.prefix.shell_new):
            os.remove(self.prefix.shell_new)

    def write(self, name, data, mode=None):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(path, mode)

    def package(self, template=True, script=True):
        for name, wanted in (("defaultHTML.htm", template), ("newHtm.reg", script)):
            if wanted:
                self.write(name, package_file(name))

    def run_program(self, args=(), exe=None):
        return self.prefix.run([exe or testlib.args.exe] + list(args), self.work,
                               os.path.join(self.root, "stdout"))

    def installed_template(self):
        return testlib.read_file(os.path.join(self.prefix.shell_new, "defaultHTML.htm"))

    def assert_not_imported(self):
        status, output = self.prefix.reg(self.root, "query", SHELLNEW_KEY)
        self.assertNotEqual(status, 0, "the registry script was imported: %r" % output)

    def assert_imported(self):
        status, output = self.prefix.reg(self.root, "query", SHELLNEW_KEY)
        self.assertEqual(status, 0, output)
        self.assertIn(b"FileName    REG_SZ    defaultHTML.htm", output)


def windows_path(path):
    """A Linux path as Wine shows it to a program: on drive Z:, with backslashes."""
    return "Z:" + path.replace("/", "\\")


class Outcomes(WineTest):
    def check_failure(self, status, message, args=(), subject=None):
        """The failure's line alone on standard output; on standard error one line that names
        subject (when given) and gives the system's reason."""
        run = self.run_program(args)
        self.assertEqual(run.stdout, HEADER + message)
        self.assertEqual(run.status, status)
        self.assertRegex(run.stderr, rb"\Avestrane: [^\r\n]+: [^\r\n]+\r\n\Z")
        if subject is not None:
            self.assertTrue(run.stderr.startswith(b"vestrane: " + subject.encode() + b": "),
                            run.stderr)

    def test_missing_package_files(self):
        os.mkdir(self.prefix.shell_new)
        for template, script in [(False, True), (True, False), (False, False)]:
            with self.subTest(template=template, script=script):
                for name in ("defaultHTML.htm", "newHtm.reg"):
                    if os.path.exists(os.path.join(self.work, name)):
                        os.remove(os.path.join(self.work, name))
                self.package(template, script)
                missing = "defaultHTML.htm" if not template else "newHtm.reg"
                self.check_failure(STATUS_FILE_MISSING, FILES_MISSING,
                                   subject=windows_path(self.work) + "\\" + missing)
                self.assertIsNone(self.installed_template())
        self.assert_not_imported()

    def test_package_files_beside_the_program_but_not_in_the_current_folder(self):
        os.mkdir(self.prefix.shell_new)
        program_dir = os.path.join(self.root, "program")
        os.mkdir(program_dir)
        exe = os.path.join(program_dir, "vestrane.exe")
        shutil.copy(testlib.args.exe, exe)
        for name in ("defaultHTML.htm", "newHtm.reg"):
            shutil.copy(os.path.join(testlib.args.package, name), program_dir)
        run = self.run_program(exe=exe)
        self.assertEqual((run.status, run.stdout), (STATUS_FILE_MISSING, HEADER + FILES_MISSING))
        self.assertIsNone(self.installed_template())

    def test_read_only_package_files(self):
        # Wine gives a file without any write permission bit the read-only attribute.
        os.mkdir(self.prefix.shell_new)
        for read_only in ("defaultHTML.htm", "newHtm.reg"):
            with self.subTest(read_only=read_only):
                self.package()
                os.chmod(os.path.join(self.work, read_only), 0o444)
                self.check_failure(STATUS_FILE_READ_ONLY, FILES_MISSING,
                                   subject=windows_path(self.work) + "\\" + read_only)
                self.assertIsNone(self.installed_template())
                os.chmod(os.path.join(self.work, read_only), 0o644)
        self.assert_not_imported()

    def test_copy_failures(self):
        self.package()
        with self.subTest("no ShellNew folder"):
            self.check_failure(STATUS_COPY_FAILED, COPY_FAILED, subject="C:\\windows\\ShellNew")
            self.assertFalse(os.path.lexists(self.prefix.shell_new), "no folder is created")
        with self.subTest("ShellNew is a file"):
            self.write_shell_new_file()
            self.check_failure(STATUS_COPY_FAILED, COPY_FAILED, subject="C:\\windows\\ShellNew")
            self.remove_shell_new()
        with self.subTest("the target is a folder"):
            os.makedirs(os.path.join(self.prefix.shell_new, "defaultHTML.htm"))
            self.check_failure(STATUS_COPY_FAILED, COPY_FAILED,
                               subject="C:\\windows\\ShellNew\\defaultHTML.htm")
            self.assertEqual(os.listdir(self.prefix.shell_new), ["defaultHTML.htm"],
                             "no temporary file is left")
        self.assert_not_imported()

    def write_shell_new_file(self):
        with open(self.prefix.shell_new, "wb") as f:
            f.write(b"not a folder")

    def test_arguments_make_no_difference(self):
        self.package(template=False)
        for args in (["/s", "x y", ""], ["/h"], ["-?"], ["--HELP"], ["x", "--help"], ["x", "/?"]):
            with self.subTest(args=args):
                self.check_failure(STATUS_FILE_MISSING, FILES_MISSING, args=args)

    def test_help_and_version_do_nothing_else(self):
        os.mkdir(self.prefix.shell_new)
        self.package()
        version = message("version", program="vestrane", version=testlib.args.project_version)
        helps = []
        for args in (["--help"], ["/?"], ["-h"], ["--version"], ["--help", "--version"],
                     ["/?", "x"]):
            with self.subTest(args=args):
                run = self.run_program(args)
                self.assertEqual(run.status, STATUS_OK)
                if args[0] == "--version":
                    self.assertEqual(run.stdout, version)
                else:
                    testlib.check_help(self, run.stdout, "vestrane", system="windows")
                    helps.append(run.stdout)
                self.assertEqual(run.stderr, b"")
                self.assertIsNone(self.installed_template())
        self.assertEqual(len(set(helps)), 1, "one help text for --help, -h and /?")
        self.assert_not_imported()


class RealRun(WineTest):
    def test_template_installed_and_script_imported(self):
        # Registry Editor is Wine's own, started by the command interpreter; there is no key to
        # read without a console, so the wait yields at once.
        self.package()
        os.mkdir(self.prefix.shell_new)
        with open(os.path.join(self.prefix.shell_new, "defaultHTML.htm"), "wb") as f:
            f.write(b"an older template that is replaced" * 10)
        self.assert_not_imported()
        run = self.run_program()
        self.assertEqual(run.stdout, HEADER + SUCCESS)
        self.assertEqual(run.status, STATUS_OK)
        self.assertEqual(run.stderr, b"", "nothing on standard error after success")
        self.assertEqual(self.installed_template(), package_file("defaultHTML.htm"))
        self.assertEqual(os.listdir(self.prefix.shell_new), ["defaultHTML.htm"],
                         "no temporary file is left")
        self.assert_imported()

    def test_cursor_key_at_the_prompt(self):
        # In a pseudo-terminal Wine's console reads real keys; the program's output still goes to
        # a file. The import must wait for the key, and an up arrow (ESC [ A, two console codes)
        # must let it go on.
        self.package()
        os.mkdir(self.prefix.shell_new)
        out_path = os.path.join(self.root, "stdout")
        inner = "%s %s > %s" % (shlex.quote(os.environ["WINE"]), shlex.quote(testlib.args.exe),
                                shlex.quote(out_path))
        with open(os.path.join(self.root, "script.out"), "wb") as log:
            proc = subprocess.Popen(["timeout", "60", "script", "-qec", inner, "/dev/null"],
                                    cwd=self.work, env=testlib.wine_env(), stdin=subprocess.PIPE,
                                    stdout=log, stderr=log)
        try:
            deadline = time.monotonic() + 40
            while time.monotonic() < deadline and not self.read(out_path).endswith(SUCCESS):
                time.sleep(0.1)
            self.assertEqual(self.read(out_path), HEADER + SUCCESS)
            time.sleep(1.0)
            self.assertIsNone(proc.poll(), "the program must wait for a key")
            self.assert_not_imported()
            self.assertEqual(self.installed_template(), package_file("defaultHTML.htm"))

            proc.stdin.write(b"\x1b[A")
            proc.stdin.close()
            self.assertEqual(proc.wait(timeout=50), STATUS_OK)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertEqual(self.read(out_path), HEADER + SUCCESS)
        self.assert_imported()

    @staticmethod
    def read(path):
        return testlib.read_file(path, missing=b"")


class EndedFromTheConsole(WineTest):
    """Ctrl+C typed on the console while vestrane.exe copies removes the temporary file and leaves
    the template already in ShellNew as it was. The console is a pseudo-terminal, which Wine's
    console reads keys from (standard output stays a file); the template is a large sparse file,
    so that the copy is still under way when the key comes."""

    TEMPLATE_SIZE = 2 << 30
    MID_WAY = 4 << 20  # of the temporary file written when the key is typed
    OLD = b"<html>the template already in place</html>\r\n"

    def temporary_size(self):
        sizes = [os.stat(os.path.join(self.prefix.shell_new, name)).st_size
                 for name in os.listdir(self.prefix.shell_new) if name.startswith(".vestrane-")]
        return max(sizes, default=0)

    def test_ctrl_c_during_the_copy_removes_the_temporary_file(self):
        self.package(template=False)
        with open(os.path.join(self.work, "defaultHTML.htm"), "wb") as f:
            f.truncate(self.TEMPLATE_SIZE)
        os.mkdir(self.prefix.shell_new)
        with open(os.path.join(self.prefix.shell_new, "defaultHTML.htm"), "wb") as f:
            f.write(self.OLD)
        testlib.type_ctrl_c_midway(
            self, [os.environ["WINE"], testlib.args.exe], self.work, self.prefix.env(),
            os.path.join(self.root, "stdout"), lambda: self.temporary_size() >= self.MID_WAY,
            "copying")
        self.assertEqual(os.listdir(self.prefix.shell_new), ["defaultHTML.htm"],
                         "no temporary file is left")
        with open(os.path.join(self.prefix.shell_new, "defaultHTML.htm"), "rb") as f:
            self.assertEqual(f.read(), self.OLD)
        self.assert_not_imported()


class ReadOnlyTarget(unittest.TestCase):
    """A template in ShellNew that may not be replaced, a ShellNew folder that may not be written,
    and a second run over the template the first installed. Wine run by root ignores both (it writes where root may), so as root the program runs
    as the unprivileged user 'nobody', in a prefix of that user's own."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="vestrane-wine-user-")
        if os.geteuid() != 0:
            cls.prefix = Prefix(os.environ["WINEPREFIX"])
            return
        os.chmod(cls.root, 0o755)
        home = os.path.join(cls.root, "home")
        os.mkdir(home)
        os.chown(home, NOBODY, NOBODY)
        cls.prefix = Prefix(os.path.join(home, "prefix"), user=NOBODY, home=home)
        run = cls.prefix.run(["wineboot", "-i"], home, os.path.join(cls.root, "wineboot.out"),
                             timeout=300)
        if run.status != 0:
            raise RuntimeError("wineboot as user %d failed" % NOBODY)
        cls.prefix.wineserver("-w")

    @classmethod
    def tearDownClass(cls):
        cls.prefix.wineserver("-k")
        if cls.prefix.user is not None:
            # The server's socket folder, named in the prefix, outlives it.
            testlib.remove_server_folder(cls.prefix.path)
        testlib.remove_tree(cls.root)

    def setUp(self):
        self.work = tempfile.mkdtemp(dir=self.root)
        os.chmod(self.work, 0o755)
        for name in ("defaultHTML.htm", "newHtm.reg"):
            shutil.copy(os.path.join(testlib.args.package, name), self.work)
        self.exe = os.path.join(self.work, "vestrane.exe")
        shutil.copy(testlib.args.exe, self.exe)
        shell_new = self.prefix.shell_new
        testlib.remove_tree(shell_new)
        os.mkdir(shell_new)
        if self.prefix.user is not None:
            os.chown(shell_new, self.prefix.user, self.prefix.user)

    def run_program(self):
        return self.prefix.run([self.exe], self.work, os.path.join(self.work, "stdout"))

    def test_read_only_template_in_shell_new_is_kept(self):
        target = os.path.join(self.prefix.shell_new, "defaultHTML.htm")
        with open(target, "wb") as f:
            f.write(b"the user's own template")
        if self.prefix.user is not None:
            os.chown(target, self.prefix.user, self.prefix.user)
        os.chmod(target, 0o444)
        run = self.run_program()
        self.assertEqual((run.status, run.stdout), (STATUS_COPY_FAILED, HEADER + COPY_FAILED))
        self.assertTrue(run.stderr.startswith(b"vestrane: C:\\windows\\ShellNew\\defaultHTML.htm: "),
                        run.stderr)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"the user's own template")
        self.assertEqual(os.listdir(self.prefix.shell_new), ["defaultHTML.htm"],
                         "no temporary file is left")

    def test_shell_new_folder_not_writable(self):
        os.chmod(self.prefix.shell_new, 0o555)
        run = self.run_program()
        self.assertEqual((run.status, run.stdout), (STATUS_COPY_FAILED, HEADER + COPY_FAILED))
        self.assertTrue(run.stderr.startswith(b"vestrane: C:\\windows\\ShellNew: "), run.stderr)
        self.assertEqual(os.listdir(self.prefix.shell_new), [])

    def test_two_runs_in_a_row(self):
        # A package template that is not read-only (0464 has the group's write bit) is installed
        # as a template that the next run may replace.
        os.chmod(os.path.join(self.work, "defaultHTML.htm"), 0o464)
        for run_number in (1, 2):
            run = self.run_program()
            self.assertEqual((run.status, run.stdout), (STATUS_OK, HEADER + SUCCESS),
                             "run %d" % run_number)
        with open(os.path.join(self.prefix.shell_new, "defaultHTML.htm"), "rb") as f:
            self.assertEqual(f.read(), package_file("defaultHTML.htm"))

    def test_the_same_prefix_lets_the_user_install(self):
        # The two refusals above come from the permissions, not from the user or the prefix.
        run = self.run_program()
        self.assertEqual((run.status, run.stdout), (STATUS_OK, HEADER + SUCCESS))
        with open(os.path.join(self.prefix.shell_new, "defaultHTML.htm"), "rb") as f:
            self.assertEqual(f.read(), package_file("defaultHTML.htm"))


def add_arguments(parser):
    parser.add_argument("--exe", required=True, type=os.path.abspath, help="vestrane.exe")
    parser.add_argument("--package", required=True, help="the folder of the package's files")
    parser.add_argument("--project-version", required=True, help="the version --version shows")


if __name__ == "__main__":
    testlib.main(add_arguments, wine=True)
