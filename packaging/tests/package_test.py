#!/usr/bin/env python3
"""Tests of the programs as users get them.

  man  the manual pages render without a warning under mandoc and man-db, carry the version and
       name every message that the programs really print;
  deb  the Debian package: lintian, its control data, its file list, and its programs run from a
       scratch folder that it is extracted into;
  zip  the Windows package: its files, and its programs run under Wine from the folder that it is
       unpacked into, with a private Wine prefix.

Every program's output goes to a file, never to a pipe, and standard input is /dev/null.
"""
import glob
import gzip
import os
import re
import shutil
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "tests", "support"))
import testlib  # noqa: E402

ARGS = None

NOTES_TXT = b"Plain  text\r\n<a> & b\r\n"
NOTES_HTM = (b"<html>\r\n<body>\r\n"
             b"Plain&nbsp; text<br>\r\n&lt;a&gt; &amp; b<br>\r\n"
             b"\r\n</body>\r\n</html>\r\n")


class Scratch(testlib.ScratchTest):
    """A test with a scratch folder of its own and a helper that runs commands into files."""

    scratch_prefix = "package-test-"

    def setUp(self):
        super().setUp()
        self.runs = 0

    def run_to_files(self, command, cwd=None, env=None):
        """Runs command with stdin from /dev/null; returns (status, stdout bytes, stderr bytes)."""
        self.runs += 1
        run = testlib.run_to_file(command, os.path.join(self.root, f"run{self.runs}.out"), cwd=cwd,
                                  env=env, timeout=None)
        return run.status, run.stdout, run.stderr

    def check_output(self, command, **kwargs):
        status, out, err = self.run_to_files(command, **kwargs)
        self.assertEqual(status, 0, f"{command}: {err.decode(errors='replace')}")
        return out.decode()


def program_list():
    return ARGS.programs.split(",")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


# ---- manual pages -------------------------------------------------------------------------------

def pe_imported_dlls(data):
    """The DLL names in a PE image's import directory, in table order."""
    pe = int.from_bytes(data[0x3C:0x40], "little")
    sections = int.from_bytes(data[pe + 6:pe + 8], "little")
    optional = pe + 24
    optional_size = int.from_bytes(data[pe + 20:pe + 22], "little")
    # Data directory 1 (imports) follows the 96 (PE32) or 112 (PE32+) bytes of fixed fields.
    fixed = 96 if data[optional:optional + 2] == b"\x0b\x01" else 112
    imports = int.from_bytes(data[optional + fixed + 8:optional + fixed + 12], "little")
    table = []
    for i in range(sections):
        h = optional + optional_size + 40 * i
        size, rva, _, offset = (int.from_bytes(data[h + o:h + o + 4], "little")
                                for o in (8, 12, 16, 20))
        table.append((rva, size, offset))

    def at(rva):
        for start, size, offset in table:
            if start <= rva < start + size:
                return offset + rva - start
        raise AssertionError(f"RVA {rva:#x} outside every section")

    names = []
    entry = at(imports)
    while data[entry:entry + 20] != bytes(20):
        name = at(int.from_bytes(data[entry + 12:entry + 16], "little"))
        names.append(data[name:data.index(b"\0", name)].decode("ascii"))
        entry += 20
    return names


def render_man_page(test, page):
    """Checks that page renders without a warning; returns the rendered text, one space between
    words."""
    status, out, err = test.run_to_files(["mandoc", "-T", "lint", "-W", "warning", page])
    test.assertEqual((status, out + err), (0, b""), f"mandoc -T lint {page}")
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MAN_KEEP_FORMATTING="")
    status, out, err = test.run_to_files(
        ["man", "--warnings=w", "-E", "ascii", "-l", page], env=env)
    test.assertEqual((status, err), (0, b""), f"man -l {page}")
    text = re.sub(rb".\x08", b"", out).decode("ascii")
    return " ".join(text.split())


class ManPageTest(Scratch):
    def pages(self):
        return {p: os.path.join(ARGS.man_dir, p + ".1") for p in ("korvelin", "vestrane")}

    def test_pages_render_cleanly_and_carry_the_version(self):
        for program, page in self.pages().items():
            with self.subTest(program=program):
                text = render_man_page(self, page)
                self.assertIn(f"{ARGS.name} {ARGS.version}", text)
                self.assertIn(f"{program.upper()}(1)", text)
                for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "DIAGNOSTICS", "EXIT STATUS",
                                "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"):
                    self.assertIn(f" {section} ", f" {text} ")

    def test_pages_list_the_options_that_the_programs_answer(self):
        for program in program_list():
            with self.subTest(program=program):
                text = render_man_page(self, self.pages()[program])
                self.assertIn(f"{program} --help {program} --version", text)  # the synopsis
                status, out, _ = self.run_to_files([os.path.join(ARGS.bin_dir, program), "--version"],
                                                   cwd=self.dir)
                self.assertEqual((status, out), (0, f"{program} {ARGS.version}\r\n".encode()))

    def messages(self, program, runs):
        """Runs program as runs describes ({name: (args, env, setup)}); returns its lines."""
        lines = set()
        for args, env, setup in runs:
            work = tempfile.mkdtemp(dir=self.dir)
            if setup:
                setup(work)
            _, out, _ = self.run_to_files([os.path.join(ARGS.bin_dir, program)] + args,
                                          cwd=work, env=env)
            lines.update(line for line in out.decode().split("\r\n") if line)
        return lines

    def test_korvelin_page_names_every_message(self):
        if "korvelin" not in program_list():
            self.skipTest("korvelin not built")
        env = {"PATH": os.environ["PATH"]}
        lines = self.messages("korvelin", [([], env, None), (["x"], env, None),
                                           (["missing.txt"], env, None)])
        self.assertEqual(len(lines), 4, lines)  # the usage message has two lines of text
        text = render_man_page(self, self.pages()["korvelin"])
        for line in lines:
            self.assertIn(" ".join(line.split()), text)

    def test_vestrane_page_names_every_message(self):
        if "vestrane" not in program_list():
            self.skipTest("vestrane not built")

        def package_files(work):
            for name in ("defaultHTML.htm", "newHtm.reg"):
                shutil.copy(os.path.join(ARGS.source_dir, "package", name), work)

        def package_files_and_windows_dir(work):
            package_files(work)
            os.mkdir(os.path.join(work, "win"))
            os.mkdir(os.path.join(work, "win", "ShellNew"))

        stub = os.path.join(self.dir, "stub")
        os.mkdir(stub)
        write(os.path.join(stub, "regedit.exe"), b"#!/bin/sh\nexit 0\n")
        os.chmod(os.path.join(stub, "regedit.exe"), 0o755)
        path = stub + os.pathsep + os.environ["PATH"]
        lines = self.messages("vestrane", [
            ([], {"PATH": path}, None),
            ([], {"PATH": path, "SystemRoot": "win"}, None),
            ([], {"PATH": path, "SystemRoot": "win"}, package_files),
            ([], {"PATH": path, "SystemRoot": "win"}, package_files_and_windows_dir),
        ])
        text = render_man_page(self, self.pages()["vestrane"])
        for line in lines:
            # The header lines name the family and the folder found; the page shows them as
            # placeholders.
            line = line.replace("Windows NT.", "Windows family.")
            line = line.replace("installed to win\\ShellNew.", "installed to directory\\ShellNew.")
            self.assertIn(" ".join(line.split()), text)
        self.assertEqual(len(lines), 8, lines)  # all but the one for a failed FindClose

    def test_installed_vestrane_page_names_the_prefix_it_was_installed_to(self):
        if "vestrane" not in program_list():
            self.skipTest("vestrane not built")
        for prefix in (os.path.join(self.dir, "elsewhere"), os.path.join(self.dir, "opt", "kv")):
            with self.subTest(prefix=prefix):
                self.check_output([ARGS.cmake, "--install", ARGS.build_dir, "--prefix", prefix])
                data_dir = os.path.join(prefix, "share", ARGS.name)
                self.assertTrue(os.path.isfile(os.path.join(data_dir, "defaultHTML.htm")))
                page = os.path.join(prefix, "share", "man", "man1", "vestrane.1.gz")
                text = render_man_page(self, page)
                self.assertIn(f"cd {data_dir} ", text)
                self.assertNotIn("/usr/local/share", text)
                self.assertNotIn("/usr/share/" + ARGS.name, text)


# ---- the Debian package -------------------------------------------------------------------------

class DebTest(Scratch):
    @classmethod
    def setUpClass(cls):
        pattern = os.path.join(ARGS.package_dir, f"{ARGS.name}_{ARGS.version}_*.deb")
        found = glob.glob(pattern)
        if len(found) != 1:
            raise AssertionError(f"expected one package {pattern} (run cpack first), found {found}")
        cls.deb = found[0]

    def control(self):
        """The control fields that dpkg-deb --info shows, continuation lines joined by LF."""
        info = self.check_output(["dpkg-deb", "--info", self.deb])
        fields = {}
        key = None
        for line in info.splitlines():
            if line.startswith("  ") and key:  # a continuation line of the control file
                fields[key] += "\n" + line[2:]
            elif line.startswith(" ") and ":" in line and not line.startswith("  "):
                key, _, value = line[1:].partition(":")
                fields[key] = value.strip()
        return fields

    def contents(self):
        """{path: (mode string, owner)} of every entry in the package's data."""
        listing = self.check_output(["dpkg-deb", "--contents", self.deb])
        entries = {}
        for line in listing.splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            entries[path] = (mode, owner)
        return entries

    def expected_files(self):
        doc = f"./usr/share/doc/{ARGS.name}/"
        files = {doc + "README.md", doc + "copyright", doc + "changelog.gz"}
        for program in program_list():
            files.add(f"./usr/bin/{program}")
            files.add(f"./usr/share/man/man1/{program}.1.gz")
        if "vestrane" in program_list():
            files.add(f".{ARGS.data_dir}/defaultHTML.htm")
            files.add(f".{ARGS.data_dir}/newHtm.reg")
        return files

    def extract(self):
        root = os.path.join(self.dir, "root")
        self.check_output(["dpkg-deb", "-x", self.deb, root])
        return root

    def test_lintian_finds_no_error_or_warning(self):
        status, out, err = self.run_to_files(
            ["lintian", "--fail-on", "error,warning", "--display-info", self.deb])
        report = (out + err).decode(errors="replace")
        print(report, end="")
        self.assertEqual(status, 0, report)
        self.assertNotRegex(report, r"(?m)^[EW]: ")

    def test_control_data(self):
        fields = self.control()
        architecture = self.check_output(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(fields.get("Package"), ARGS.name)
        self.assertEqual(fields.get("Version"), ARGS.version)
        self.assertEqual(fields.get("Architecture"), architecture)
        self.assertEqual(fields.get("Section"), "text")
        self.assertEqual(fields.get("Priority"), "optional")
        self.assertRegex(fields.get("Maintainer", ""), r"^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
        self.assertRegex(fields.get("Installed-Size", ""), r"^[1-9][0-9]*$")
        # Computed by dpkg-shlibdeps from the programs: versioned, and the C++ runtime among them.
        depends = [d.strip() for d in fields.get("Depends", "").split(",")]
        self.assertTrue(any(re.fullmatch(r"libc6 \(>= [0-9.~]+\)", d) for d in depends), depends)
        self.assertTrue(any(d.startswith("libstdc++6") for d in depends), depends)
        summary, _, extended = fields.get("Description", "").partition("\n")
        self.assertEqual(summary, ARGS.summary)
        self.assertIn("korvelin", extended)
        self.assertLessEqual(max(len(line) for line in extended.splitlines()), 79)

    def test_file_list(self):
        entries = self.contents()
        files = {p for p, (mode, _) in entries.items() if not mode.startswith("d")}
        self.assertEqual(files, self.expected_files())
        for path, (mode, owner) in entries.items():
            with self.subTest(path=path):
                self.assertEqual(owner, "root/root")
                if mode.startswith("d") or path.startswith("./usr/bin/"):
                    self.assertEqual(mode[1:], "rwxr-xr-x")
                else:
                    self.assertEqual(mode, "-rw-r--r--")

    def test_extracted_korvelin_converts_a_file(self):
        korvelin = os.path.join(self.extract(), "usr", "bin", "korvelin")
        work = os.path.join(self.dir, "work")
        os.mkdir(work)
        write(os.path.join(work, "Notes.TXT"), NOTES_TXT)
        status, out, _ = self.run_to_files([korvelin, "Notes.TXT"], cwd=work,
                                           env={"PATH": "/usr/bin:/bin"})
        self.assertEqual((status, out), (0, b""))
        self.assertEqual(read(os.path.join(work, "notes.htm")), NOTES_HTM)

    def test_extracted_readme_is_the_users_guide(self):
        readme = os.path.join(self.extract(), "usr", "share", "doc", ARGS.name, "README.md")
        self.assertEqual(read(readme), read(os.path.join(ARGS.source_dir, "README.md")))

    def test_extracted_manual_pages(self):
        root = self.extract()
        data_dir = ARGS.data_dir
        for program in program_list():
            with self.subTest(program=program):
                page = os.path.join(root, "usr", "share", "man", "man1", program + ".1.gz")
                with open(page, "rb") as f:
                    self.assertEqual(f.read(4), b"\x1f\x8b\x08\x00")  # gzip, no name, no time
                text = render_man_page(self, page)
                self.assertIn(f"{ARGS.name} {ARGS.version}", text)
                if program == "vestrane":
                    # The page tells where the package puts its files, and it is right.
                    self.assertIn(data_dir, text)
                    self.assertTrue(os.path.isfile(os.path.join(root + data_dir,
                                                                "defaultHTML.htm")))

    def test_extracted_vestrane_installs_its_package_files(self):
        if "vestrane" not in program_list():
            self.skipTest("vestrane not built")
        root = self.extract()
        data = root + ARGS.data_dir
        for name in ("defaultHTML.htm", "newHtm.reg"):
            self.assertEqual(read(os.path.join(data, name)),
                             read(os.path.join(ARGS.source_dir, "package", name)))
        windows = os.path.join(self.dir, "windows")
        os.makedirs(os.path.join(windows, "ShellNew"))
        stub = os.path.join(self.dir, "stub")
        os.mkdir(stub)
        write(os.path.join(stub, "regedit.exe"),
              b'#!/bin/sh\nprintf "%s|%s\\n" "$PWD" "$*" > "$REGEDIT_LOG"\n')
        os.chmod(os.path.join(stub, "regedit.exe"), 0o755)
        log = os.path.join(self.dir, "regedit.log")
        env = {"PATH": stub + ":/usr/bin:/bin", "SystemRoot": windows, "REGEDIT_LOG": log}
        status, out, _ = self.run_to_files([os.path.join(root, "usr", "bin", "vestrane")],
                                           cwd=data, env=env)
        self.assertEqual(status, 0, out)
        self.assertEqual(out.decode().split("\r\n"), [
            "You are currently running Windows NT.",
            f"This package will be installed to {windows}\\ShellNew.",
            "If you see Registry Editor asking you whether to import newHtm.reg",
            "into the registry, please choose yes.",
            "",
            "Press any key to continue . . .",
            ""])
        self.assertEqual(read(os.path.join(windows, "ShellNew", "defaultHTML.htm")),
                         read(os.path.join(data, "defaultHTML.htm")))
        self.assertEqual(read(log).decode(), f"{data}|newHtm.reg\n")


# ---- the Windows package ------------------------------------------------------------------------

class ZipTest(Scratch):
    FILES = {"korvelin.exe", "vestrane.exe", "defaultHTML.htm", "newHtm.reg", "README.txt",
             "LICENSE.txt"}

    @classmethod
    def setUpClass(cls):
        if ARGS.windows is None:
            raise AssertionError("--windows win32|win64 names the zip to test")
        cls.top = f"{ARGS.name}-{ARGS.version}-{ARGS.windows}"
        cls.zip = os.path.join(ARGS.package_dir, cls.top + ".zip")
        if not os.path.isfile(cls.zip):
            raise AssertionError(f"{cls.zip} not found (run cpack first)")

    def unpack(self):
        folder = os.path.join(self.dir, "unpacked")
        with zipfile.ZipFile(self.zip) as z:
            z.extractall(folder)
        return os.path.join(folder, self.top)

    def test_files(self):
        with zipfile.ZipFile(self.zip) as z:
            names = {n for n in z.namelist() if not n.endswith("/")}
            self.assertEqual(names, {f"{self.top}/{f}" for f in self.FILES})
            self.assertIsNone(z.testzip())
            for text in ("README.txt", "LICENSE.txt"):
                with self.subTest(text=text):
                    data = z.read(f"{self.top}/{text}")
                    self.assertTrue(data.endswith(b"\r\n"))
                    self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
                    self.assertNotIn(b"\r\r", data)
            self.assertIn(f"{ARGS.name} {ARGS.version}".encode(), z.read(f"{self.top}/README.txt"))
            # The Windows users' guide: plain ASCII text, nothing of Linux or of Markdown, the
            # folder the zip unpacks into, and every exit status with its message as the table
            # of statuses gives them.
            guide = z.read(f"{self.top}/README.txt").decode("ascii")
            lines = guide.split("\r\n")
            for line in lines:
                self.assertLessEqual(len(line), 78, line)
            for foreign in ("apt ", "cmake", "/usr/", "sudo", "`", "**", "## "):
                self.assertNotIn(foreign, guide)
            self.assertIn(f'cd /d "C:\\Tools\\{self.top}"', guide)
            for program, status, key, _ in testlib.read_table("statuses.tsv"):
                if key == b"-":
                    continue
                message = testlib.message(key.decode()).split(b"\r\n")[0].decode()
                row = f"{status.decode():>5}  {message}"
                self.assertIn(row, lines, f"{program.decode()} status {status.decode()}")
            for name in ("defaultHTML.htm", "newHtm.reg"):
                self.assertEqual(z.read(f"{self.top}/{name}"),
                                 read(os.path.join(ARGS.source_dir, "package", name)))

    # PE machine and optional-header magic of each kind of zip.
    MACHINES = {"win32": (0x14C, 0x10B), "win64": (0x8664, 0x20B)}

    def test_programs_are_stripped_for_their_processor_and_self_contained(self):
        machine_expected, magic_expected = self.MACHINES[ARGS.windows]
        with zipfile.ZipFile(self.zip) as z:
            for exe in ("korvelin.exe", "vestrane.exe"):
                with self.subTest(exe=exe):
                    data = z.read(f"{self.top}/{exe}")
                    self.assertEqual(data[:2], b"MZ")
                    pe = int.from_bytes(data[0x3C:0x40], "little")
                    self.assertEqual(data[pe:pe + 4], b"PE\0\0")
                    machine = int.from_bytes(data[pe + 4:pe + 6], "little")
                    # The symbol count; the string table after it stays when a section name
                    # is longer than 8 bytes (.eh_frame of the x86 build).
                    symbols = int.from_bytes(data[pe + 16:pe + 20], "little")
                    magic = int.from_bytes(data[pe + 24:pe + 26], "little")
                    self.assertEqual((machine, magic), (machine_expected, magic_expected))
                    self.assertEqual(symbols, 0, "symbol table not stripped")
                    # The C++ runtime is linked in: no DLL beyond what every Windows has.
                    self.assertEqual(pe_imported_dlls(data), ["KERNEL32.dll", "msvcrt.dll"])

    def prefix(self):
        """The private Wine prefix that tools/wine-prefix.sh made for this run."""
        prefix = os.environ.get("WINEPREFIX")
        if not prefix:
            raise AssertionError("no WINEPREFIX: run this test through tools/wine-prefix.sh run")
        return prefix

    def test_vestrane_installs_the_template_from_the_unpacked_folder(self):
        shell_new = os.path.join(self.prefix(), "drive_c", "windows", "ShellNew")
        os.makedirs(shell_new, exist_ok=True)
        folder = self.unpack()
        status, out = self.wine(["vestrane.exe"], folder)
        self.assertEqual(status, 0, out)
        self.assertEqual(out, b"You are currently running Windows NT.\r\n"
                              b"This package will be installed to C:\\windows\\ShellNew.\r\n"
                              b"If you see Registry Editor asking you whether to import "
                              b"newHtm.reg\r\n"
                              b"into the registry, please choose yes.\r\n"
                              b"\r\n"
                              b"Press any key to continue . . .\r\n")
        self.assertEqual(read(os.path.join(shell_new, "defaultHTML.htm")),
                         read(os.path.join(folder, "defaultHTML.htm")))
        status, out = self.wine(["reg", "query", "HKCR\\.htm\\ShellNew"], folder)
        self.assertEqual(status, 0, out)
        self.assertRegex(out, rb"FileName\s+REG_SZ\s+defaultHTML\.htm")

    def test_korvelin_converts_a_file_in_the_unpacked_folder(self):
        self.prefix()
        folder = self.unpack()
        write(os.path.join(folder, "Notes.TXT"), NOTES_TXT + b"\xb0<\xb0\r\n")
        status, out = self.wine(["korvelin.exe", "Notes.TXT"], folder)
        self.assertEqual((status, out), (0, b""))
        # A lead byte pairs only with a byte from 0x40 up: before '<' and before a line end B0
        # stands alone, so the '<' is escaped and the line end is a line break.
        self.assertEqual(read(os.path.join(folder, "notes.htm")),
                         NOTES_HTM.replace(b"\r\n</body>", b"\xb0&lt;\xb0<br>\r\n\r\n</body>"))

    def wine(self, command, cwd):
        """Runs a Windows program with the loader that the prefix script names (testlib.run_wine
        retries a start that Wine itself rarely fails)."""
        self.runs += 1
        run = testlib.run_wine([os.environ.get("WINE", "wine")] + command,
                               os.path.join(self.root, f"run{self.runs}.out"), cwd=cwd,
                               timeout=None)
        return run.status, run.stdout


def add_arguments(parser):
    parser.add_argument("kind", choices=["man", "deb", "zip"])
    parser.add_argument("--name", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--summary", required=True)
    parser.add_argument("--programs", required=True, help="comma-separated program names")
    parser.add_argument("--package-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--man-dir")
    parser.add_argument("--bin-dir")
    parser.add_argument("--build-dir", help="the build tree, for cmake --install")
    parser.add_argument("--cmake", help="the cmake program")
    parser.add_argument("--data-dir", help="where the package files are installed")
    parser.add_argument("--windows", choices=["win32", "win64"],
                        help="which Windows package: x86 (win32) or x86_64 (win64)")


def main():
    global ARGS
    ARGS, rest = testlib.parse_options(add_arguments)
    testlib.run_tests(rest, {"man": "ManPageTest", "deb": "DebTest", "zip": "ZipTest"}[ARGS.kind])


if __name__ == "__main__":
    main()
