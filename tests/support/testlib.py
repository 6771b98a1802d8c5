"""What the end-to-end and Wine tests share.

- running a program with its output sent to a file (never a pipe: Wine's background processes
  hold a pipe open for seconds after the program ends), and Wine's rare failure before a
  program starts retried once;
- a scratch folder for each test, removed afterwards whatever its permissions;
- the wineserver of a prefix and the socket folder that it leaves behind;
- the cases kept as data under tests/cases: the conversion's golden pairs, the names table and
  the fixed texts the programs write;
- main(): the test's own options, then unittest's.
"""
import argparse
import fcntl
import os
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import unittest

CASES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "cases")

# The options main() parsed.
args = None


class Run:
    """What a program run left: its exit status, its standard output and standard error."""

    def __init__(self, status, stdout, stderr=b""):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr

    def __repr__(self):
        return "status %d, stdout %r" % (self.status, self.stdout)


def run_to_file(command, out_path, stdin=subprocess.DEVNULL, timeout=120, **kwargs):
    """Runs command with its standard output in out_path and its standard error in
    out_path.err; returns a Run. Other keyword arguments go to subprocess.run."""
    with open(out_path, "wb") as out, open(out_path + ".err", "wb") as err:
        proc = subprocess.run(command, stdin=stdin, stdout=out, stderr=err, timeout=timeout,
                              **kwargs)
    with open(out_path, "rb") as out, open(out_path + ".err", "rb") as err:
        return Run(proc.returncode, out.read(), err.read())


def run_wine(command, out_path, **kwargs):
    """run_to_file for a Windows program under Wine. Wine rarely fails before the program starts
    (no output, status 1 or 127); neither program ends that way on its own, and a real fault
    repeats, so such a run is tried once more."""
    run = run_to_file(command, out_path, **kwargs)
    if run.status in (1, 127) and run.stdout == b"":
        run = run_to_file(command, out_path, **kwargs)
    return run


def type_ctrl_c_midway(test, command, cwd, env, out_path, midway, doing):
    """Runs a Windows program under Wine on a terminal of its own, where Wine gives it a console,
    and types Ctrl+C there once midway() is true; the program must still be running then (it is
    `doing` something). Its output goes to out_path; what Wine's console writes to the terminal is
    read and dropped."""
    master, terminal = os.openpty()
    try:
        def own_console():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        with open(out_path, "wb") as out:
            proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=terminal, stdout=out,
                                    stderr=subprocess.STDOUT, preexec_fn=own_console)
        try:
            deadline = time.monotonic() + 60
            while proc.poll() is None and time.monotonic() < deadline:
                while select.select([master], [], [], 0)[0] and os.read(master, 4096):
                    pass
                if midway():
                    break
                time.sleep(0.01)
            test.assertIsNone(proc.poll(), "still %s when the key comes" % doing)
            os.write(master, b"\x03")
            proc.wait(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    finally:
        os.close(master)
        os.close(terminal)


def read_file(path, missing=None):
    """A file's bytes, or `missing` when there is no such file."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return missing


def remove_tree(path):
    """Removes a folder that a test may have left without write or search permission."""
    subprocess.run(["chmod", "-R", "u+rwX", path], check=False, stderr=subprocess.DEVNULL)
    shutil.rmtree(path, ignore_errors=True)


class ScratchTest(unittest.TestCase):
    """A test with a fresh temporary folder of its own, self.root, that holds self.dir, the
    current folder of the programs the test runs; what a test keeps out of sight of the programs
    (their output, for one) goes beside it."""

    scratch_prefix = "test-"

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix=self.scratch_prefix)
        # A clean-up rather than tearDown: it runs after those that the test adds later, such as
        # unmounting a file system mounted inside.
        self.addCleanup(remove_tree, self.root)
        self.dir = os.path.join(self.root, "work")
        os.mkdir(self.dir)


# ---- Wine ---------------------------------------------------------------------------------------

def wine_env(**extra):
    """The environment for Wine: no LC_ variables and LANG=C.UTF-8, under which Wine's ANSI code
    page is 1252."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
    env["LANG"] = "C.UTF-8"
    env.update(extra)
    return env


def wineserver(option, env=None, command_prefix=()):
    """Runs the wineserver with one option: -p keeps a server running (each program run then takes
    milliseconds instead of half a second), -k stops it, -w waits for it to end. Its output goes
    nowhere: a pipe would be held open by Wine's background processes."""
    subprocess.run(list(command_prefix) + [os.environ["WINESERVER"], option],
                   env=env or wine_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=option == "-p")


def remove_server_folder(prefix):
    """Removes the socket folder (/tmp/wine-XXXXXX) that a prefix's stopped server leaves."""
    try:
        with open(os.path.join(prefix, "wineserver")) as f:
            name = f.read().strip()
    except OSError:
        return
    if name.startswith("wine-"):
        shutil.rmtree(os.path.join(tempfile.gettempdir(), name), ignore_errors=True)


# ---- cases kept as data -------------------------------------------------------------------------

def unescape(field):
    """The bytes a table field stands for: \\xHH, \\n, \\r, \\t and \\\\ escapes."""
    out = bytearray()
    raw = field.encode("latin-1")
    i = 0
    while i < len(raw):
        c = raw[i]
        if c != 0x5C or i + 1 == len(raw):
            out.append(c)
            i += 1
            continue
        kind = raw[i + 1]
        if kind == ord("x"):
            out.append(int(raw[i + 2:i + 4], 16))
            i += 4
            continue
        out += {ord("n"): b"\n", ord("r"): b"\r", ord("t"): b"\t"}.get(kind, bytes([kind]))
        i += 2
    return bytes(out)


def read_table(name):
    """The rows of a table under tests/cases: TAB-separated fields as bytes, unescaped; blank
    lines and lines that start with '#' left out."""
    with open(os.path.join(CASES, name), encoding="latin-1", newline="\n") as f:
        return [[unescape(field) for field in line.rstrip("\n").split("\t")]
                for line in f if line.strip("\n") and not line.startswith("#")]


def crlf(text):
    return text.replace(b"\n", b"\r\n")


def message(key, **fields):
    """A fixed text of messages.tsv as the programs write it (CR LF), its {fields} filled in."""
    for row in read_table("messages.tsv"):
        if row[0] == key.encode():
            text = row[1].decode("latin-1").format(**fields)
            return crlf(text.encode("latin-1"))
    raise KeyError(key)


def check_help(test, text, program, system):
    """What --help prints: the program's usage line first, CR LF line ends, lines that fit a
    console, the exit statuses, --version and where the manual is: as its last line on `system`
    ("posix" or "windows") and never the other system's."""
    test.assertTrue(text.startswith(message("help_" + program)), text)
    test.assertTrue(text.endswith(b"\r\n"))
    test.assertNotIn(b"\n", text.replace(b"\r\n", b""), "every line ends in CR LF")
    for line in text.split(b"\r\n"):
        test.assertLessEqual(len(line), 79, "fits a console line: %r" % line)
    for part in (b"Exit status: 0", b"--version"):
        test.assertIn(part, text)
    other = {"posix": "windows", "windows": "posix"}[system]
    test.assertTrue(text.endswith(message("help_manual_" + system, program=program)), text)
    test.assertNotIn(message("help_manual_" + other, program=program), text)


def document(body):
    """The whole HTML file whose body is body."""
    return message("document_head") + body + message("document_tail")


class ConversionCase:
    def __init__(self, name, text, html):
        self.name = name
        self.text = text
        self.html = html


def conversion_cases():
    """The golden pairs of conversion/, by name. Each holds whichever locale is in force."""
    cases = []
    path = os.path.join(CASES, "conversion")
    for file in sorted(os.listdir(path)):
        stem, extension = os.path.splitext(file)
        if extension != ".txt":
            continue
        with open(os.path.join(path, file), "rb") as f:
            text = f.read()
        with open(os.path.join(path, stem + ".htm"), "rb") as f:
            html = f.read()
        cases.append(ConversionCase(stem, text, html))
    return cases


def conversion_case(name):
    """One golden pair by its name, e.g. "two-spaces-between-words"."""
    for case in conversion_cases():
        if case.name == name:
            return case
    raise KeyError(name)


class NameCase:
    """A row of names.tsv: the name, and per locale mode ("c", "gbk") the HTML name it gives as
    it lands on POSIX (the folder part as typed), or None when it is refused."""

    def __init__(self, row):
        self.name, c, gbk, what = row
        self.what = what.decode()
        self.outcomes = {"c": self.outcome(c), "gbk": self.outcome(gbk)}

    def outcome(self, field):
        if field.startswith(b"!"):
            return None
        keep = self.name.rfind(b"/") + 1
        return self.name[:keep] + field[keep:]


def name_cases():
    return [NameCase(row) for row in read_table("names.tsv")]


def text_name_cases():
    """The rows of text_names.tsv, names that are text (UTF-8), as NameCase: one outcome under
    every locale mode."""
    return [NameCase([name, html_name, html_name, what])
            for name, html_name, what in read_table("text_names.tsv")]


def constants(tool):
    """The converter's constants that tests depend on, as the build's small tool prints them."""
    out = subprocess.run([tool], stdout=subprocess.PIPE, check=True).stdout.decode()
    return {name: int(value) for name, value in (line.split() for line in out.splitlines())}


# ---- main ---------------------------------------------------------------------------------------

def parse_options(add_arguments, wine=False):
    """Parses the test's own options (add_arguments adds them to a parser) into testlib.args;
    returns them and the arguments left for unittest. A Wine test needs the variables that
    tools/wine-prefix.sh run sets."""
    global args
    parser = argparse.ArgumentParser()
    add_arguments(parser)
    args, rest = parser.parse_known_args()
    if wine:
        for name in ("WINEPREFIX", "WINE", "WINESERVER"):
            if name not in os.environ:
                sys.exit("%s is not set: run this under tools/wine-prefix.sh run TEMPLATE ..." % name)
    return args, rest


def run_tests(rest, default_test=None):
    """Runs the tests of __main__ (or default_test, a class name) with unittest's arguments."""
    unittest.main(module="__main__", defaultTest=default_test, argv=[sys.argv[0]] + rest,
                  verbosity=2)


def main(add_arguments, wine=False):
    """parse_options, then every test of __main__."""
    run_tests(parse_options(add_arguments, wine)[1])
