#!/usr/bin/env python3
"""End-to-end tests of the vestrane program.

Each test runs the built program in a fresh temporary folder, with an environment built from
nothing but PATH and the variables the case sets, standard input closed or empty and standard
output sent to a file. A stand-in regedit.exe first on PATH records its arguments and folder, and
prints one line, so that the order of the program's lines and the import shows. The console
bytes, the exit status, the copied template and the import are checked.

The Windows directory is given as a value with backslashes, which the program turns into '/'
when it touches files: SystemRoot=win makes the target win\\ShellNew\\defaultHTML.htm, that is
win/ShellNew/defaultHTML.htm below the current folder.

The key wait is driven through a pseudo-terminal.
"""
import errno
import fcntl
import os
import resource
import select
import socket
import shutil
import signal
import stat
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import testlib  # noqa: E402
from testlib import message  # noqa: E402

SUCCESS = message("success")
REGEDIT_SAYS = b"regedit stand-in ran\n"
NO_WINDOWS_DIR = message("no_windows_dir")
FILES_MISSING = message("files_missing")
COPY_FAILED = message("copy_failed")
UNKNOWN_ERROR = message("unknown_error")

STATUS_OK, STATUS_NO_WINDOWS_DIR, STATUS_FILE_MISSING, STATUS_FILE_READ_ONLY, STATUS_COPY_FAILED = range(5)
STATUS_UNKNOWN = 255

# Records its arguments, one a line, and its folder; prints one line; fails, which must not matter.
REGEDIT = """#!/bin/sh
{ for a in "$@"; do printf 'arg=%s\\n' "$a"; done; printf 'cwd=%s\\n' "$(pwd -P)"; } > "$REGEDIT_LOG"
printf 'regedit stand-in ran\\n'
exit 7
"""


def default_signals_no_core():
    """In the child before the program starts: every signal a test sends at its default action, as
    a program started from an interactive shell has them, and no core file for those that dump."""
    for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGUSR1,
                signal.SIGALRM, signal.SIGXFSZ, signal.SIGPIPE):
        signal.signal(sig, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


# A shell with job control, in a few lines: it runs the program as a job of its own in the
# foreground of its terminal and, when the job stops, takes the terminal back and says so (the
# file STOPPED appears, holding the job's process id); it gives the terminal back and continues
# the job when the file FG appears; when the job ends, its wait status lands in the file ENDED.
# With "own-settings" it also puts its own terminal settings back when the job stops, as bash
# does.
JOB_SHELL = r"""
import os, signal, sys, termios, time
program, report, mode = sys.argv[1:4]
def say(name, text):
    with open(os.path.join(report, name + ".t"), "w") as f:
        f.write(text)
    os.rename(os.path.join(report, name + ".t"), os.path.join(report, name))
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
own = termios.tcgetattr(0)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execv(program, [program])
try:
    os.setpgid(pid, pid)
except OSError:
    pass
os.tcsetpgrp(0, pid)
_, status = os.waitpid(pid, os.WUNTRACED)
if os.WIFSTOPPED(status):
    os.tcsetpgrp(0, os.getpgrp())
    if mode == "own-settings":
        termios.tcsetattr(0, termios.TCSANOW, own)
    say("STOPPED", str(pid))
    while True:
        if os.path.exists(os.path.join(report, "FG")):
            os.tcsetpgrp(0, pid)
            os.killpg(pid, signal.SIGCONT)
            break
        pid_done, status = os.waitpid(pid, os.WNOHANG)
        if pid_done:
            break
        time.sleep(0.01)
    if not pid_done:
        _, status = os.waitpid(pid, 0)
say("ENDED", str(status))
"""


def header(family, directory):
    return message("header", family=family, dir=directory)


def reason_line(subject, reason):
    """The line on standard error that says what failed and why; reason an errno or a text."""
    if isinstance(reason, int):
        reason = os.strerror(reason)
    return ("vestrane: %s: %s\r\n" % (subject, reason)).encode()


READ_ONLY = "read-only (no write permission)"


def program_command(faults=()):
    """The command that runs vestrane: the built program, or with faults the build that first
    makes the system calls they name fail or pause."""
    if not faults:
        return [testlib.args.program]
    return [testlib.args.with_faults] + list(faults) + ["--"]


def package_file(name):
    with open(os.path.join(testlib.args.package, name), "rb") as f:
        return f.read()


class VestraneTest(testlib.ScratchTest):
    scratch_prefix = "vestrane-cli-"

    def setUp(self):
        super().setUp()
        self.work = self.dir  # the current folder of every run
        self.bin = os.path.join(self.root, "bin")
        self.log = os.path.join(self.root, "regedit.log")
        os.mkdir(self.bin)
        regedit = os.path.join(self.bin, "regedit.exe")
        with open(regedit, "w") as f:
            f.write(REGEDIT)
        os.chmod(regedit, 0o755)

    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, name, data, mode=None):
        with open(self.path(name), "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(self.path(name), mode)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def package(self, template=True, script=True):
        """Puts the package's files into the current folder."""
        for name, wanted in (("defaultHTML.htm", template), ("newHtm.reg", script)):
            if wanted:
                self.write(name, package_file(name))

    def windows_dir(self, name="win", shell_new=True):
        os.makedirs(self.path(os.path.join(name, "ShellNew") if shell_new else name))

    def environment(self, variables):
        env = {"PATH": self.bin + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
               "REGEDIT_LOG": self.log}
        env.update(variables)
        return env

    def run_program(self, variables, args=(), faults=(), **kwargs):
        """Runs vestrane; with faults, the build that first makes those system calls fail or pause
        (installer/tests/vestrane_with_faults.cpp)."""
        if "input" in kwargs:
            kwargs["stdin"] = None
        return testlib.run_to_file(program_command(faults) + list(args),
                                   os.path.join(self.root, "stdout"), cwd=self.work,
                                   env=self.environment(variables), timeout=30, **kwargs)

    def regedit_log(self):
        """What the stand-in recorded, or None when it never ran."""
        if not os.path.exists(self.log):
            return None
        with open(self.log) as f:
            return f.read()

    def assert_imported(self):
        self.assertEqual(self.regedit_log(),
                         "arg=newHtm.reg\ncwd=" + os.path.realpath(self.work) + "\n")

    def assert_success(self, run, family, directory):
        self.assertEqual(run.stdout, header(family, directory) + SUCCESS + REGEDIT_SAYS)
        self.assertEqual(run.status, STATUS_OK)
        self.assertEqual(run.stderr, b"", "nothing on standard error after success")
        self.assert_imported()

    def assert_failure(self, run, family, directory, message, status, subject=None, reason=None):
        """The failure's line alone on standard output, and one line on standard error: exactly
        "vestrane: SUBJECT: REASON" when they are given."""
        self.assertEqual(run.stdout, header(family, directory) + message)
        self.assertEqual(run.status, status)
        self.assert_reason(run.stderr, subject, reason)
        self.assertIsNone(self.regedit_log(), "no import after a failure")

    def assert_reason(self, stderr, subject=None, reason=None):
        if subject is not None:
            self.assertEqual(stderr, reason_line(subject, reason))
        else:
            self.assertRegex(stderr, rb"\Avestrane: [^\r\n]+: [^\r\n]+\r\n\Z")

    def tree(self):
        """Every path below the current folder, with its contents for files."""
        found = {}
        for folder, dirs, files in os.walk(self.work):
            for name in dirs:
                found[os.path.relpath(os.path.join(folder, name), self.work)] = None
            for name in files:
                full = os.path.join(folder, name)
                with open(full, "rb") as f:
                    found[os.path.relpath(full, self.work)] = f.read()
        return found


class WindowsDirectory(VestraneTest):
    def test_neither_variable_set(self):
        self.package()
        self.windows_dir()
        before = self.tree()
        for variables in ({}, {"SYSTEMROOT": "win", "WINDIR": "win", "systemroot": "win"}):
            with self.subTest(variables=variables):
                run = self.run_program(variables)
                self.assertEqual((run.stdout, run.status), (NO_WINDOWS_DIR, STATUS_NO_WINDOWS_DIR))
                self.assertIsNone(self.regedit_log())
                self.assertEqual(self.tree(), before)

    def test_where_the_template_goes(self):
        absolute = os.path.join(self.work, "abs")
        cases = [
            # variables, family, directory as printed, where the template lands
            ({"SystemRoot": "win"}, "NT", "win\\ShellNew", "win"),
            ({"windir": "win9x"}, "9x", "win9x\\ShellNew", "win9x"),
            ({"SystemRoot": "win", "windir": "nowhere"}, "NT", "win\\ShellNew", "win"),
            ({"SystemRoot": "win\\"}, "NT", "win\\\\ShellNew", "win"),
            ({"SystemRoot": ".\\sys\\win"}, "NT", ".\\sys\\win\\ShellNew", "sys/win"),
            ({"SystemRoot": absolute}, "NT", absolute + "\\ShellNew", "abs"),
        ]
        self.package()
        for variables, family, printed, folder in cases:
            with self.subTest(variables=variables):
                self.windows_dir(folder)
                run = self.run_program(variables)
                self.assert_success(run, family, printed)
                self.assertEqual(self.read(folder + "/ShellNew/defaultHTML.htm"),
                                 package_file("defaultHTML.htm"))
                self.assertEqual(os.listdir(self.path(folder + "/ShellNew")), ["defaultHTML.htm"])
                shutil.rmtree(self.path(folder.split("/")[0]))
                os.remove(self.log)

    def test_empty_value_counts_as_set(self):
        # An empty Windows directory leaves "\ShellNew" alone, the root's ShellNew folder.
        if os.path.lexists("/ShellNew"):
            self.skipTest("this machine has a /ShellNew")
        self.package()
        self.windows_dir()
        for variables, family in (({"SystemRoot": "", "windir": "win"}, "NT"), ({"windir": ""}, "9x")):
            with self.subTest(variables=variables):
                run = self.run_program(variables)
                self.assert_failure(run, family, "\\ShellNew", COPY_FAILED, STATUS_COPY_FAILED)
                self.assertFalse(os.path.lexists("/ShellNew"), "no folder is created")

    def test_arguments_make_no_difference(self):
        self.package()
        self.windows_dir()
        for args in ([], ["x"], ["x", "/?", "--help", "-s"], [""], ["-H"], ["/h"], ["-?"], ["/?x"],
                     ["--HELP"], ["-help"], ["--help=1"], ["--version "], ["-V"], ["x", "--version"],
                     ["x", "-h"]):
            with self.subTest(args=args):
                self.assert_success(self.run_program({"SystemRoot": "win"}, args), "NT", "win\\ShellNew")
                os.remove(self.log)
        shutil.rmtree(self.path("win/ShellNew"))
        run = self.run_program({"SystemRoot": "win"}, ["defaultHTML.htm"])
        self.assert_failure(run, "NT", "win\\ShellNew", COPY_FAILED, STATUS_COPY_FAILED)


class HelpAndVersion(VestraneTest):
    def test_help_and_version_as_the_first_argument_do_nothing_else(self):
        self.package()
        self.windows_dir()
        self.write("win/ShellNew/defaultHTML.htm", b"old template")
        before = self.tree()
        version = message("version", program="vestrane", version=testlib.args.project_version)
        helps = []
        for variables, args in [({"SystemRoot": "win"}, ["--help"]), ({}, ["--help"]),
                                ({"windir": "win"}, ["--help", "--version"]),
                                ({"SystemRoot": "win"}, ["-h"]), ({"SystemRoot": "win"}, ["/?"]),
                                ({}, ["-h", "x"]), ({"SystemRoot": "win"}, ["/?", "--version"]),
                                ({"SystemRoot": "win"}, ["--version"]), ({}, ["--version", "x"])]:
            with self.subTest(variables=variables, args=args):
                run = self.run_program(variables, args, input=b"y")
                self.assertEqual(run.status, STATUS_OK)
                if args[0] == "--version":
                    self.assertEqual(run.stdout, version)
                else:
                    testlib.check_help(self, run.stdout, "vestrane", system="posix")
                    helps.append(run.stdout)
                self.assertEqual(run.stderr, b"")
                self.assertIsNone(self.regedit_log(), "no import")
                self.assertEqual(self.tree(), before)
        self.assertEqual(len(set(helps)), 1, "one help text for --help, -h and /?")


    def test_text_that_cannot_be_written_fails(self):
        # A full disk, and standard output closed.
        self.package()
        self.windows_dir()
        before = self.tree()
        for args in (["--help"], ["-h"], ["/?"], ["--version"]):
            for where, close in (("/dev/full", False), (os.devnull, True)):
                with self.subTest(args=args, stdout=where, closed=close):
                    with open(where, "wb") as out:
                        status = subprocess.run(
                            [testlib.args.program] + args, cwd=self.work, stdin=subprocess.DEVNULL,
                            stdout=out, env=self.environment({"SystemRoot": "win"}), timeout=30,
                            preexec_fn=(lambda: os.close(1)) if close else None).returncode
                    self.assertEqual(status, 1)
                    self.assertIsNone(self.regedit_log(), "no import")
                    self.assertEqual(self.tree(), before)


    def test_answer_into_a_pipe_without_reader_fails(self):
        # vestrane --help | true: the reader is gone before the text is written.
        self.package()
        self.windows_dir()
        for args in (["--help"], ["/?"], ["--version"]):
            with self.subTest(args=args):
                reader, writer = os.pipe()
                os.close(reader)
                try:
                    status = subprocess.run(
                        [testlib.args.program] + args, cwd=self.work, stdin=subprocess.DEVNULL,
                        stdout=writer, env=self.environment({"SystemRoot": "win"}), timeout=30,
                        preexec_fn=default_signals_no_core).returncode
                finally:
                    os.close(writer)
                self.assertEqual(status, 1)
                self.assertIsNone(self.regedit_log(), "no import")


class FailureReasons(VestraneTest):
    """Every failure: its described line alone on standard output, and on standard error the file
    or folder concerned with the system's reason."""

    def test_each_failure_names_what_failed_and_why(self):
        here = os.path.realpath(self.work)

        def no_template():
            self.package(template=False)
            self.windows_dir()

        def no_script():
            self.package(script=False)
            self.windows_dir()

        def read_only_script():
            self.package()
            self.windows_dir()
            os.chmod(self.path("newHtm.reg"), 0o444)

        def no_shell_new():
            self.package()
            self.windows_dir(shell_new=False)

        def read_only_target():
            self.package()
            self.windows_dir()
            self.write("win/ShellNew/defaultHTML.htm", b"old", mode=0o444)

        def folder_at_target():
            self.package()
            self.windows_dir()
            os.mkdir(self.path("win/ShellNew/defaultHTML.htm"))

        def folder_as_template():
            self.package(template=False)
            self.windows_dir()
            os.mkdir(self.path("defaultHTML.htm"))

        def fifo_as_template():
            self.package(template=False)
            self.windows_dir()
            os.mkfifo(self.path("defaultHTML.htm"))

        cases = [
            # set-up, variables, stdout line, status, subject, reason
            (no_template, {"SystemRoot": "win"}, FILES_MISSING, STATUS_FILE_MISSING,
             here + "/defaultHTML.htm", errno.ENOENT),
            (no_script, {"windir": "win"}, FILES_MISSING, STATUS_FILE_MISSING,
             here + "/newHtm.reg", errno.ENOENT),
            (read_only_script, {"SystemRoot": "win"}, FILES_MISSING, STATUS_FILE_READ_ONLY,
             here + "/newHtm.reg", READ_ONLY),
            (no_shell_new, {"SystemRoot": "win"}, COPY_FAILED, STATUS_COPY_FAILED,
             "win/ShellNew", errno.ENOENT),
            (read_only_target, {"SystemRoot": "win"}, COPY_FAILED, STATUS_COPY_FAILED,
             "win/ShellNew/defaultHTML.htm", errno.EACCES),
            (folder_at_target, {"SystemRoot": "win"}, COPY_FAILED, STATUS_COPY_FAILED,
             "win/ShellNew/defaultHTML.htm", errno.EISDIR),
            (folder_as_template, {"SystemRoot": "win"}, COPY_FAILED, STATUS_COPY_FAILED,
             "defaultHTML.htm", errno.EISDIR),
            (fifo_as_template, {"SystemRoot": "win"}, COPY_FAILED, STATUS_COPY_FAILED,
             "defaultHTML.htm", "not a regular file"),
        ]
        for make, variables, line, status, subject, reason in cases:
            with self.subTest(make.__name__):
                make()
                family = "NT" if "SystemRoot" in variables else "9x"
                run = self.run_program(variables)
                self.assert_failure(run, family, "win\\ShellNew", line, status, subject, reason)
                subprocess.run(["chmod", "-R", "u+rwX", self.work], check=True)
                shutil.rmtree(self.work)
                os.mkdir(self.work)

    def test_no_windows_directory_names_the_variables(self):
        run = self.run_program({})
        self.assertEqual((run.stdout, run.status), (NO_WINDOWS_DIR, STATUS_NO_WINDOWS_DIR))
        self.assertEqual(run.stderr, reason_line("SystemRoot, windir", "neither variable is set"))

    def test_search_that_cannot_be_closed_says_so(self):
        self.package()
        self.windows_dir()
        run = self.run_program({"SystemRoot": "win"}, faults=["closedir-fails"])
        self.assert_failure(run, "NT", "win\\ShellNew", UNKNOWN_ERROR, STATUS_UNKNOWN,
                            os.path.realpath(self.work) + "/defaultHTML.htm",
                            "the search for it could not be ended: " + os.strerror(errno.EIO))


class PackageFiles(VestraneTest):
    def test_missing_package_file(self):
        cases = [
            ("template missing", dict(template=False)),
            ("script missing", dict(script=False)),
            ("both missing", dict(template=False, script=False)),
        ]
        for what, package in cases:
            with self.subTest(what):
                self.package(**package)
                self.windows_dir()
                before = self.tree()
                run = self.run_program({"SystemRoot": "win"})
                self.assert_failure(run, "NT", "win\\ShellNew", FILES_MISSING, STATUS_FILE_MISSING)
                self.assertEqual(self.tree(), before, "nothing is copied")
                shutil.rmtree(self.work)
                os.mkdir(self.work)

    def test_files_elsewhere_or_under_another_case_count_as_missing(self):
        self.windows_dir()
        os.mkdir(self.path("pkg"))
        for name in ("defaultHTML.htm", "newHtm.reg"):
            self.write("pkg/" + name, package_file(name))
        self.write("DefaultHTML.htm", package_file("defaultHTML.htm"))
        self.write("newhtm.reg", package_file("newHtm.reg"))
        run = self.run_program({"SystemRoot": "win"})
        self.assert_failure(run, "NT", "win\\ShellNew", FILES_MISSING, STATUS_FILE_MISSING)
        self.assertEqual(os.listdir(self.path("win/ShellNew")), [])

    def test_read_only_package_file(self):
        # Read-only means no write permission bit at all, for every user, root included.
        for name in ("defaultHTML.htm", "newHtm.reg"):
            for mode in (0o444, 0o555, 0o000):
                with self.subTest(name=name, mode=oct(mode)):
                    self.package()
                    self.windows_dir()
                    os.chmod(self.path(name), mode)
                    run = self.run_program({"SystemRoot": "win"})
                    self.assert_failure(run, "NT", "win\\ShellNew", FILES_MISSING, STATUS_FILE_READ_ONLY)
                    self.assertEqual(os.listdir(self.path("win/ShellNew")), [])
                    os.chmod(self.path(name), 0o644)
                    shutil.rmtree(self.work)
                    os.mkdir(self.work)

    def test_any_write_bit_is_not_read_only(self):
        self.package()
        self.windows_dir()
        os.chmod(self.path("defaultHTML.htm"), 0o464)
        os.chmod(self.path("newHtm.reg"), 0o442)
        self.assert_success(self.run_program({"SystemRoot": "win"}), "NT", "win\\ShellNew")

    def test_missing_template_is_reported_before_a_read_only_script(self):
        self.package(template=False)
        self.windows_dir()
        os.chmod(self.path("newHtm.reg"), 0o444)
        run = self.run_program({"SystemRoot": "win"})
        self.assert_failure(run, "NT", "win\\ShellNew", FILES_MISSING, STATUS_FILE_MISSING)

    def test_folder_bearing_the_template_name_is_found_but_not_copied(self):
        os.mkdir(self.path("defaultHTML.htm"))
        self.package(template=False)
        self.windows_dir()
        run = self.run_program({"SystemRoot": "win"})
        self.assert_failure(run, "NT", "win\\ShellNew", COPY_FAILED, STATUS_COPY_FAILED)
        self.assertEqual(os.listdir(self.path("win/ShellNew")), [])


    def test_search_that_cannot_be_closed(self):
        # No file system fails to end a search; a closedir made to fail does.
        self.package()
        self.windows_dir()
        for mode in (0o644, 0o444):  # the close is checked before the read-only bit
            with self.subTest(mode=oct(mode)):
                os.chmod(self.path("defaultHTML.htm"), mode)
                run = self.run_program({"SystemRoot": "win"}, faults=["closedir-fails"])
                self.assert_failure(run, "NT", "win\\ShellNew", UNKNOWN_ERROR, STATUS_UNKNOWN)
                self.assertEqual(os.listdir(self.path("win/ShellNew")), [])


class Copy(VestraneTest):
    def test_no_shell_new_folder(self):
        self.package()
        self.windows_dir(shell_new=False)
        run = self.run_program({"SystemRoot": "win"})
        self.assert_failure(run, "NT", "win\\ShellNew", COPY_FAILED, STATUS_COPY_FAILED)
        self.assertEqual(os.listdir(self.path("win")), [], "the folder is not created")

    def test_existing_template_is_replaced(self):
        self.package()
        self.windows_dir()
        old = b"<html>an older, longer template" + b"x" * 100000 + b"</html>\r\n"
        self.write("win/ShellNew/defaultHTML.htm", old)
        self.write("win/ShellNew/other.txt", b"left alone")
        self.assert_success(self.run_program({"SystemRoot": "win"}), "NT", "win\\ShellNew")
        self.assertEqual(self.read("win/ShellNew/defaultHTML.htm"), package_file("defaultHTML.htm"))
        self.assertEqual(sorted(os.listdir(self.path("win/ShellNew"))), ["defaultHTML.htm", "other.txt"])
        self.assertEqual(self.read("defaultHTML.htm"), package_file("defaultHTML.htm"))

    def test_target_that_cannot_be_replaced_stays_whole(self):
        old = b"<html>the template already in place</html>\r\n"
        for what in ("read-only file", "folder"):
            with self.subTest(what):
                self.package()
                self.windows_dir()
                target = self.path("win/ShellNew/defaultHTML.htm")
                if what == "folder":
                    os.mkdir(target)
                    self.write("win/ShellNew/defaultHTML.htm/inside", old)
                else:
                    self.write("win/ShellNew/defaultHTML.htm", old, mode=0o444)
                before = self.tree()
                run = self.run_program({"SystemRoot": "win"})
                self.assert_failure(run, "NT", "win\\ShellNew", COPY_FAILED, STATUS_COPY_FAILED)
                self.assertEqual(self.tree(), before, "no temporary file is left behind")
                os.chmod(self.path("win/ShellNew"), 0o755)
                subprocess.run(["chmod", "-R", "u+rwX", self.work], check=True)
                shutil.rmtree(self.work)
                os.mkdir(self.work)

    def test_new_template_is_readable_and_writable(self):
        self.package()
        self.windows_dir()
        self.assert_success(self.run_program({"SystemRoot": "win"}), "NT", "win\\ShellNew")
        mode = stat.S_IMODE(os.stat(self.path("win/ShellNew/defaultHTML.htm")).st_mode)
        self.assertEqual(mode & 0o600, 0o600)

    def test_installed_template_has_the_mode_of_a_new_file_so_a_second_run_succeeds(self):
        # Whatever the package's mode, the template gets 0666 less the umask: one that is not
        # read-only in the package (0464) must not become read-only (0444) in ShellNew.
        cases = [
            # package template's mode, umask, installed mode
            (0o464, 0o022, 0o644),
            (0o755, 0o022, 0o644),
            (0o600, 0o002, 0o664),
            (0o646, 0o077, 0o600),
        ]
        self.package()
        self.windows_dir()
        target = self.path("win/ShellNew/defaultHTML.htm")
        for mode, umask, installed in cases:
            with self.subTest(mode=oct(mode), umask=oct(umask)):
                os.chmod(self.path("defaultHTML.htm"), mode)
                for run_number in (1, 2):
                    run = self.run_program({"SystemRoot": "win"},
                                           preexec_fn=lambda u=umask: os.umask(u))
                    self.assert_success(run, "NT", "win\\ShellNew")
                    self.assertEqual(oct(stat.S_IMODE(os.stat(target).st_mode)), oct(installed),
                                     "after run %d" % run_number)
                    os.remove(self.log)
                os.remove(target)

    def test_template_that_is_not_a_regular_file_is_refused_at_once(self):
        # Opening a FIFO waits for a writer that never comes; a device or a socket is no template
        # either. None of them is opened to wait on, nor copied.
        def fifo(path):
            os.mkfifo(path)

        def link_to_fifo(path):
            os.mkfifo(self.path("fifo"))
            os.symlink("fifo", path)

        def link_to_device(path):
            os.symlink(os.devnull, path)

        def unix_socket(path):
            listener = socket.socket(socket.AF_UNIX)
            self.addCleanup(listener.close)
            listener.bind(path)

        for make in (fifo, link_to_fifo, link_to_device, unix_socket):
            with self.subTest(make.__name__):
                self.package(template=False)
                self.windows_dir()
                make(self.path("defaultHTML.htm"))
                run = self.run_program({"SystemRoot": "win"})
                self.assert_failure(run, "NT", "win\\ShellNew", COPY_FAILED, STATUS_COPY_FAILED)
                self.assertEqual(os.listdir(self.path("win/ShellNew")), [])
                shutil.rmtree(self.work)
                os.mkdir(self.work)

    def test_fifo_as_script_or_as_template_in_place_is_never_opened(self):
        # The script is only named to Registry Editor, and the template in place is replaced by
        # renaming over it: neither is read, so a FIFO there holds nothing up.
        for where in ("newHtm.reg", "win/ShellNew/defaultHTML.htm"):
            with self.subTest(where):
                self.package(script=where != "newHtm.reg")
                self.windows_dir()
                os.mkfifo(self.path(where))
                self.assert_success(self.run_program({"SystemRoot": "win"}), "NT", "win\\ShellNew")
                self.assertEqual(self.read("win/ShellNew/defaultHTML.htm"),
                                 package_file("defaultHTML.htm"))
                shutil.rmtree(self.work)
                os.mkdir(self.work)
                os.remove(self.log)


class InterruptedCopy(VestraneTest):
    """A signal that ends the program while it copies removes the temporary file first."""

    OLD = b"<html>the template already in place</html>\r\n"

    def setUp(self):
        super().setUp()
        self.package()
        self.windows_dir()
        self.write("win/ShellNew/defaultHTML.htm", self.OLD)

    def check_nothing_left(self):
        self.assertEqual(os.listdir(self.path("win/ShellNew")), ["defaultHTML.htm"],
                         "no temporary file is left behind")
        self.assertEqual(self.read("win/ShellNew/defaultHTML.htm"), self.OLD)
        self.assertIsNone(self.regedit_log())

    def test_signal_sent_while_the_copy_is_under_way(self):
        # An fsync made to pause holds the copy still, its data written to the temporary file,
        # until the signal comes.
        paused = os.path.join(self.root, "paused")
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                    signal.SIGALRM):
            with self.subTest(signal=sig.name):
                with open(os.path.join(self.root, "stdout"), "wb") as out:
                    proc = subprocess.Popen(
                        program_command(["fsync-pauses=" + paused]), cwd=self.work,
                        stdin=subprocess.DEVNULL, stdout=out, env=self.environment({"SystemRoot": "win"}),
                        preexec_fn=default_signals_no_core)
                try:
                    deadline = time.monotonic() + 10
                    while not os.path.exists(paused) and time.monotonic() < deadline:
                        time.sleep(0.01)
                    self.assertTrue(os.path.exists(paused), "the copy reached its fsync")
                    temporary = [n for n in os.listdir(self.path("win/ShellNew"))
                                 if n.startswith(".vestrane-")]
                    self.assertEqual(len(temporary), 1, "the copy is under way")
                    self.assertEqual(self.read("win/ShellNew/" + temporary[0]),
                                     package_file("defaultHTML.htm"))
                    proc.send_signal(sig)
                    self.assertEqual(proc.wait(timeout=10), -sig)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                os.remove(paused)
                self.check_nothing_left()

    def test_file_size_limit_reached_during_the_copy(self):
        # Past the limit the write fails (SIGXFSZ, which would end the program, is ignored): a
        # failed copy. Standard output is a file too, under the same limit, and below it.
        self.write("defaultHTML.htm", b"<html><body>" + b"x" * 1024 * 1024 + b"</body></html>\r\n")

        def limited():
            default_signals_no_core()
            resource.setrlimit(resource.RLIMIT_FSIZE, (64 * 1024, resource.RLIM_INFINITY))

        run = self.run_program({"SystemRoot": "win"}, preexec_fn=limited)
        self.assert_failure(run, "NT", "win\\ShellNew", COPY_FAILED, STATUS_COPY_FAILED,
                            "win/ShellNew/defaultHTML.htm", errno.EFBIG)
        self.check_nothing_left()


class FullTargetFolder(VestraneTest):
    """The ShellNew folder is a small tmpfs (mounted here, as root) that has no room for the copy."""

    def mount_small_shell_new(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root")
        self.windows_dir()
        folder = self.path("win/ShellNew")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0755", "vestrane-full", folder],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: " + mounted.stdout.decode(errors="replace").strip())
        self.addCleanup(subprocess.run, ["umount", folder], check=True)
        return folder

    OLD = b"<html><body>the template already in place" + b"." * 8000 + b"</body></html>\r\n"

    def check_copy_fails_and_old_template_stays_whole(self):
        before = self.tree()
        run = self.run_program({"SystemRoot": "win"})
        self.assert_failure(run, "NT", "win\\ShellNew", COPY_FAILED, STATUS_COPY_FAILED)
        self.assertEqual(self.read("win/ShellNew/defaultHTML.htm"), self.OLD)
        self.assertEqual(self.tree(), before, "nothing else changed, no temporary file left")

    def test_template_larger_than_the_folder(self):
        self.mount_small_shell_new()
        self.package()
        self.write("defaultHTML.htm", b"<html><body>" + b"x" * 128 * 1024 + b"</body></html>\r\n")
        self.write("win/ShellNew/defaultHTML.htm", self.OLD)
        self.check_copy_fails_and_old_template_stays_whole()

    def test_folder_filled_to_the_last_page(self):
        folder = self.mount_small_shell_new()
        self.package()
        self.write("win/ShellNew/defaultHTML.htm", self.OLD)
        with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"f" * 4096)
            except OSError:
                pass
        self.check_copy_fails_and_old_template_stays_whole()


class StandardInput(VestraneTest):
    """Without a terminal the key wait reads one byte, and never waits when there is none."""

    def test_no_input_never_hangs(self):
        self.package()
        self.windows_dir()
        for what, kwargs in (("at end of file", dict(stdin=subprocess.DEVNULL)),
                             ("closed", dict(stdin=None, preexec_fn=lambda: os.close(0))),
                             ("one byte", dict(input=b"y")),
                             ("a cursor key's bytes", dict(input=b"\x1b[A"))):
            with self.subTest(what):
                self.assert_success(self.run_program({"SystemRoot": "win"}, **kwargs), "NT", "win\\ShellNew")
                os.remove(self.log)


    def test_non_blocking_input_still_waits_for_the_key(self):
        # A pipe left non-blocking: no byte yet is not the end of input.
        self.package()
        self.windows_dir()
        reader, writer = os.pipe()
        os.set_blocking(reader, False)
        try:
            with open(os.path.join(self.root, "stdout"), "wb") as out:
                proc = subprocess.Popen([testlib.args.program], cwd=self.work, stdin=reader,
                                        stdout=out, env=self.environment({"SystemRoot": "win"}))
            os.close(reader)
            reader = None
            expected = header("NT", "win\\ShellNew") + SUCCESS
            deadline = time.monotonic() + 10
            while testlib.read_file(os.path.join(self.root, "stdout")) != expected:
                self.assertLess(time.monotonic(), deadline, "the prompt shows")
                time.sleep(0.02)
            time.sleep(0.3)
            self.assertIsNone(self.regedit_log(), "the import waits for the key")
            os.write(writer, b"y")
            self.assertEqual(proc.wait(timeout=10), STATUS_OK)
            self.assert_imported()
        finally:
            for fd in (reader, writer):
                if fd is not None:
                    os.close(fd)


class MemoryLimit(VestraneTest):
    """Under an address-space limit an allocation fails: the run ends with one of its described
    outcomes and a reason, never by a signal."""

    def run_limited(self, kib):
        def limited():
            default_signals_no_core()
            resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024))
        return self.run_program({"SystemRoot": "win"}, preexec_fn=limited)

    @staticmethod
    def loader_refused(run):
        # Too little to map the program and its libraries: the loader's refusal, before any of
        # the program's code.
        return run.status == 127 and run.stdout == b"" and not run.stderr.startswith(b"vestrane:")

    def test_every_limit_gives_a_described_outcome(self):
        if "ASAN_OPTIONS" in os.environ:
            self.skipTest("AddressSanitizer reserves more address space than any limit here")
        self.package()
        self.windows_dir()
        # The smallest limit at which the program runs at all.
        low, high = 256, 256 * 1024
        self.assertFalse(self.loader_refused(self.run_limited(high)))
        while high - low > 4:
            middle = (low + high) // 2
            if self.loader_refused(self.run_limited(middle)):
                low = middle
            else:
                high = middle
        head = header("NT", "win\\ShellNew")
        outcomes = set()
        kib = high
        while kib < high + 64 * 1024:
            run = self.run_limited(kib)
            with self.subTest(limit_kib=kib):
                self.assertGreaterEqual(run.status, 0, "not ended by a signal: %r" % run.stderr)
                if run.status == STATUS_OK:
                    self.assertTrue(run.stdout.startswith(head + SUCCESS))
                elif run.status == STATUS_COPY_FAILED:
                    self.assertEqual(run.stdout, head + COPY_FAILED)
                    self.assertEqual(run.stderr,
                                     reason_line("win/ShellNew/defaultHTML.htm", errno.ENOMEM))
                elif not self.loader_refused(run):
                    self.assertEqual(run.status, STATUS_UNKNOWN)
                    self.assertIn(run.stdout, (UNKNOWN_ERROR, head + UNKNOWN_ERROR,
                                               head + SUCCESS + UNKNOWN_ERROR))
                    self.assertEqual(run.stderr, reason_line("memory", errno.ENOMEM))
                self.assertEqual([n for n in os.listdir(self.path("win/ShellNew"))
                                  if n != "defaultHTML.htm"], [], "no temporary file left")
            outcomes.add(run.status)
            if run.status == STATUS_OK:
                break
            kib += 4
        self.assertIn(STATUS_OK, outcomes, "a limit that lets the run succeed")
        self.assertIn(STATUS_COPY_FAILED, outcomes, "a limit at which the copy runs out")


class PackageContents(unittest.TestCase):
    """The package's own files, which the program copies and hands to Registry Editor."""

    def lines(self, data):
        self.assertTrue(data.endswith(b"\r\n"))
        self.assertNotIn(b"\n", data.replace(b"\r\n", b""), "every line ends in CR LF, no bare LF")
        self.assertNotIn(b"\r", data.replace(b"\r\n", b""), "no bare CR")
        return data.decode("ascii").split("\r\n")[:-1]

    def test_registry_script(self):
        lines = self.lines(package_file("newHtm.reg"))
        self.assertEqual(lines, ["REGEDIT4", "", "[HKEY_CLASSES_ROOT\\.htm\\ShellNew]",
                                 '"FileName"="defaultHTML.htm"', ""])

    def test_template(self):
        from html.parser import HTMLParser

        class Collect(HTMLParser):
            def __init__(self):
                super().__init__()
                self.events = []

            def handle_decl(self, decl):
                self.events.append(("decl", decl))

            def handle_starttag(self, tag, attrs):
                self.events.append(("start", tag, tuple(attrs)))

            def handle_endtag(self, tag):
                self.events.append(("end", tag))

            def handle_data(self, data):
                if data.strip():
                    self.events.append(("data", data))

        lines = self.lines(package_file("defaultHTML.htm"))
        parser = Collect()
        parser.feed("\n".join(lines))
        parser.close()
        self.assertEqual(parser.events, [
            ("decl", "DOCTYPE html"), ("start", "html", ()), ("start", "head", ()),
            ("start", "meta", (("charset", "utf-8"),)),
            ("start", "title", ()), ("data", "Untitled"), ("end", "title"), ("end", "head"),
            ("start", "body", ()), ("end", "body"), ("end", "html")])


class OnTerminal(VestraneTest):
    """The program's standard input is a pseudo-terminal."""

    def setUp(self):
        super().setUp()
        self.package()
        self.windows_dir()
        self.master, self.slave = os.openpty()
        self.echoed = b""
        self.proc = None

    def tearDown(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
        os.close(self.slave)
        super().tearDown()

    def start(self, argv):
        """Starts argv in a session of its own whose controlling terminal is the pty."""
        with open(os.path.join(self.root, "stdout"), "wb") as out, \
                open(os.path.join(self.root, "stderr"), "wb") as err:
            self.proc = subprocess.Popen(
                argv, cwd=self.work, env=self.environment({"SystemRoot": "win"}),
                stdin=self.slave, stdout=out, stderr=err, start_new_session=True,
                preexec_fn=self.child_setup)

    @staticmethod
    def child_setup():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        default_signals_no_core()

    def drain(self):
        """Collects what the terminal shows, the echo of typed keys included."""
        while select.select([self.master], [], [], 0)[0]:
            try:
                self.echoed += os.read(self.master, 1024)
            except OSError:
                break

    def wait_for(self, condition, what, timeout=10):
        deadline = time.monotonic() + timeout
        while not condition():
            self.drain()
            if time.monotonic() > deadline:
                self.fail("timed out waiting for " + what)
            time.sleep(0.02)
        self.drain()

    def file(self, name):
        return testlib.read_file(os.path.join(self.root, name))

    def wait_for_prompt(self):
        expected = header("NT", "win\\ShellNew") + SUCCESS
        self.wait_for(lambda: self.file("stdout") == expected, "the prompt")
        # The key read is under way: the terminal is in raw mode without echo, and the import has
        # not started. Give a wrong program time to run ahead.
        self.wait_for(lambda: not termios.tcgetattr(self.slave)[3] & termios.ICANON, "raw mode")
        time.sleep(0.3)
        lflag = termios.tcgetattr(self.slave)[3]
        self.assertEqual(lflag & (termios.ECHO | termios.ICANON), 0)
        self.assertIsNone(self.regedit_log(), "the import waits for the key")


class KeyWait(OnTerminal):
    """The prompt's key wait on a terminal."""

    def test_cursor_key_is_taken_whole_without_echo(self):
        # A shell runs the program and then reads a line, as an interactive shell would take
        # whatever the program left unread.
        # Each result file appears whole (renamed into place), so that its presence means it is done.
        script = ('stty -g > "$R/before"; "$0" > "$R/stdout" 2> "$R/stderr"; echo $? > "$R/status"; '
                  'stty -g > "$R/t"; mv "$R/t" "$R/after"; '
                  'IFS= read -r rest; printf %s "$rest" > "$R/t"; mv "$R/t" "$R/rest"')
        self.start(["/bin/sh", "-c", script.replace("$R", self.root), testlib.args.program])
        self.wait_for_prompt()
        self.assertEqual(self.echoed, b"")

        os.write(self.master, b"\x1b[A")
        self.wait_for(lambda: self.file("after") is not None, "the program's end")
        self.assertEqual(self.file("status"), b"0\n")
        self.assert_imported()
        self.assertEqual(self.file("stdout"), header("NT", "win\\ShellNew") + SUCCESS + REGEDIT_SAYS)
        self.assertEqual(self.echoed, b"", "the key is not echoed")
        self.assertEqual(self.file("after"), self.file("before"), "terminal settings restored")

        os.write(self.master, b"Z\n")
        self.wait_for(lambda: self.file("rest") is not None, "the shell's read")
        self.assertEqual(self.file("rest"), b"Z", "nothing of the key is left for the shell")
        self.proc.wait(timeout=10)

    def test_non_blocking_terminal_still_waits_for_the_key(self):
        # A terminal left non-blocking, as a program that crashed can leave it.
        flags = fcntl.fcntl(self.slave, fcntl.F_GETFL)
        fcntl.fcntl(self.slave, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        self.start([testlib.args.program])
        self.wait_for_prompt()
        os.write(self.master, b"\x1b[A")
        self.assertEqual(self.proc.wait(timeout=10), STATUS_OK)
        self.assertEqual(self.file("stdout"), header("NT", "win\\ShellNew") + SUCCESS + REGEDIT_SAYS)
        self.assert_imported()
        self.assertEqual(self.file("stderr"), b"")

    def test_interrupt_at_the_prompt_restores_the_terminal_and_imports_nothing(self):
        before = termios.tcgetattr(self.slave)
        self.start([testlib.args.program])
        self.wait_for_prompt()
        os.write(self.master, b"\x03")
        self.assertEqual(self.proc.wait(timeout=10), -signal.SIGINT)
        self.assertEqual(termios.tcgetattr(self.slave), before)
        self.assertIsNone(self.regedit_log())
        self.assertEqual(self.read("win/ShellNew/defaultHTML.htm"), package_file("defaultHTML.htm"))

    def test_ctrl_z_is_a_key_like_any_other(self):
        # Ctrl+Z is read as the key 26, as a Windows console gives it, and does not stop the
        # program.
        before = termios.tcgetattr(self.slave)
        self.start([testlib.args.program])
        self.wait_for_prompt()
        os.write(self.master, b"\x1a")
        self.assertEqual(self.proc.wait(timeout=10), STATUS_OK)
        self.assertEqual(self.file("stdout"), header("NT", "win\\ShellNew") + SUCCESS + REGEDIT_SAYS)
        self.assert_imported()
        self.assertEqual(termios.tcgetattr(self.slave), before)
        self.drain()
        self.assertEqual(self.echoed, b"")

    def test_ending_signal_at_the_prompt_restores_the_terminal_and_imports_nothing(self):
        before = termios.tcgetattr(self.slave)
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM,
                    signal.SIGPIPE, signal.SIGRTMIN + 1):
            with self.subTest(signal=sig):
                self.start([testlib.args.program])
                self.wait_for_prompt()
                self.proc.send_signal(sig)
                self.assertEqual(self.proc.wait(timeout=10), -sig)
                self.assertEqual(termios.tcgetattr(self.slave), before)
                self.assertIsNone(self.regedit_log())

    def process_state(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]

    def test_raw_mode_is_entered_again_after_a_stop(self):
        # While the program is stopped the shell has the terminal and sets it up for itself, with
        # echo and line input; when the program goes on, the key is read raw again.
        before = termios.tcgetattr(self.slave)
        self.start([testlib.args.program])
        self.wait_for_prompt()
        self.proc.send_signal(signal.SIGSTOP)
        self.wait_for(lambda: self.process_state() == "T", "the stop")
        termios.tcsetattr(self.slave, termios.TCSANOW, before)
        self.proc.send_signal(signal.SIGCONT)
        self.wait_for(lambda: not termios.tcgetattr(self.slave)[3] & termios.ICANON, "raw mode")
        os.write(self.master, b"k")
        self.assertEqual(self.proc.wait(timeout=10), STATUS_OK)
        self.assert_imported()
        self.assertEqual(termios.tcgetattr(self.slave), before)
        self.drain()
        self.assertEqual(self.echoed, b"", "the key is not echoed")


class JobControl(OnTerminal):
    """The program at its prompt as a job of a shell with job control: stopped, then ended or
    continued from another process group, as `kill %1`, `bg` and `fg` do."""

    def start_job(self, mode):
        self.report = os.path.join(self.root, "report")
        os.mkdir(self.report)
        self.start([sys.executable, "-c", JOB_SHELL, testlib.args.program, self.report, mode])

    def reported(self, name):
        return self.file(os.path.join("report", name))

    def stop_job(self):
        """Stops the job at its prompt, as `kill -TSTP` does; returns its process id once the shell
        has the terminal back."""
        self.wait_for_prompt()
        job = [p for p in os.listdir("/proc") if p.isdigit() and self.in_job(int(p))]
        self.assertEqual(len(job), 1, "one program in the job")
        os.kill(int(job[0]), signal.SIGTSTP)
        self.wait_for(lambda: self.reported("STOPPED") is not None, "the stop")
        return int(self.reported("STOPPED"))

    def in_job(self, pid):
        """Whether pid is the program, a child of the shell."""
        try:
            with open("/proc/%d/stat" % pid) as f:
                return int(f.read().rsplit(")", 1)[1].split()[1]) == self.proc.pid
        except (OSError, ValueError, IndexError):
            return False

    def job_state(self, pid):
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]

    def test_stopped_at_the_prompt_it_can_be_ended(self):
        # kill %1 sends TERM, then CONT: the program, in the background now, puts the terminal
        # back as it was and ends by the signal, instead of being stopped again by its own
        # terminal call.
        before = termios.tcgetattr(self.slave)
        self.start_job("leave-settings")
        pid = self.stop_job()
        self.assertEqual(termios.tcgetattr(self.slave)[3] & termios.ICANON, 0, "left in raw mode")
        os.killpg(pid, signal.SIGTERM)
        os.killpg(pid, signal.SIGCONT)
        self.wait_for(lambda: self.reported("ENDED") is not None, "the end of the job")
        status = int(self.reported("ENDED"))
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGTERM, status)
        self.assertEqual(termios.tcgetattr(self.slave), before)
        self.assertIsNone(self.regedit_log())

    def test_continued_in_the_background_it_leaves_the_terminal_alone(self):
        # bg: the program goes on in the background and waits for the terminal without touching
        # it; fg: it reads raw again, and the key is the key.
        before = termios.tcgetattr(self.slave)
        self.start_job("own-settings")
        pid = self.stop_job()
        self.assertEqual(termios.tcgetattr(self.slave), before, "the shell's settings")
        os.killpg(pid, signal.SIGCONT)
        # Reading from the background stops it again; a wrong program has had time to touch the
        # terminal by then.
        time.sleep(0.3)
        self.wait_for(lambda: self.job_state(pid) == "T", "the stop for reading in the background")
        self.assertEqual(termios.tcgetattr(self.slave), before, "the shell's settings are kept")
        with open(os.path.join(self.report, "FG"), "w"):
            pass
        self.wait_for(lambda: not termios.tcgetattr(self.slave)[3] & termios.ICANON, "raw mode")
        os.write(self.master, b"k")
        self.wait_for(lambda: self.reported("ENDED") is not None, "the end of the job")
        self.assertEqual(int(self.reported("ENDED")), 0)
        self.assert_imported()
        self.assertEqual(termios.tcgetattr(self.slave), before)


class KeyAtOnce(OnTerminal):
    """A key typed the instant the prompt shows is the key: raw mode is in force before the
    prompt's last line is written."""

    PROMPT = b"Press any key to continue . . ."

    def test_ctrl_z_sent_as_soon_as_the_prompt_shows(self):
        before = termios.tcgetattr(self.slave)
        for attempt in range(100):
            with self.subTest(attempt=attempt):
                if os.path.exists(self.log):
                    os.remove(self.log)
                self.proc = subprocess.Popen(
                    [testlib.args.program], cwd=self.work, env=self.environment({"SystemRoot": "win"}),
                    stdin=self.slave, stdout=self.slave, stderr=subprocess.DEVNULL,
                    start_new_session=True, preexec_fn=self.child_setup)
                try:
                    shown = b""
                    deadline = time.monotonic() + 10
                    while self.PROMPT not in shown and time.monotonic() < deadline:
                        if select.select([self.master], [], [], 0.5)[0]:
                            shown += os.read(self.master, 4096)
                    self.assertIn(self.PROMPT, shown)
                    os.write(self.master, b"\x1a")
                    try:
                        status = self.proc.wait(timeout=5)
                    except subprocess.TimeoutExpired:
                        status = "still waiting for a key"
                    self.assertEqual(status, STATUS_OK)
                    self.assert_imported()
                    self.drain()
                    self.assertEqual(termios.tcgetattr(self.slave), before)
                finally:
                    if self.proc.poll() is None:
                        self.proc.kill()
                        self.proc.wait()
                        termios.tcsetattr(self.slave, termios.TCSANOW, before)


def add_arguments(parser):
    parser.add_argument("--program", required=True, type=os.path.abspath, help="the built vestrane")
    parser.add_argument("--package", required=True, help="the folder of the package's files")
    parser.add_argument("--with-faults", required=True, type=os.path.abspath,
                        help="the built vestrane_with_faults")
    parser.add_argument("--project-version", required=True, help="the version --version shows")


if __name__ == "__main__":
    testlib.main(add_arguments)
