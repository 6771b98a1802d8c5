#!/usr/bin/env python3
"""The exit statuses and messages that README.md and the programs' --help show, held against
their one source: tests/cases/statuses.tsv with the texts of tests/cases/messages.tsv.

README.txt and the manual pages' EXIT STATUS sections are generated from that table when the
build is configured; README.md is written by hand and the help texts live in the code, so this
test keeps them from drifting.
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import testlib  # noqa: E402

ARGS = None


def table_rows(program):
    """{(status, first line of its message or None)} of program in the table."""
    rows = set()
    for name, status, key, _ in testlib.read_table("statuses.tsv"):
        if name.decode() != program:
            continue
        message = None
        if key != b"-":
            message = testlib.message(key.decode()).split(b"\r\n")[0].decode()
        rows.add((int(status), message))
    return rows


def readme_rows(text, program):
    """{(status, message or None)} of the status table in README.md's section of program."""
    section = re.search(rf"^## {program}\n(.*?)^## ", text, re.M | re.S)
    if not section:
        raise AssertionError(f"README.md has no section ## {program}")
    rows = set()
    for status, cell in re.findall(r"^\| (\d+) \|([^|]*)\|", section.group(1), re.M):
        message = re.search(r"`([^`]*)`", cell)
        rows.add((int(status), message.group(1) if message else None))
    return rows


class Facts(testlib.ScratchTest):
    scratch_prefix = "docs-facts-"

    def test_readme_status_tables_follow_the_table(self):
        with open(ARGS.readme, encoding="utf-8") as f:
            text = f.read()
        for program in ("korvelin", "vestrane"):
            with self.subTest(program=program):
                self.assertEqual(readme_rows(text, program), table_rows(program))

    def test_help_names_every_status_of_the_table_and_no_other(self):
        for program, path in (("korvelin", ARGS.korvelin), ("vestrane", ARGS.vestrane)):
            with self.subTest(program=program):
                run = testlib.run_to_file([path, "--help"], os.path.join(self.root, program),
                                          cwd=self.root)
                self.assertEqual(run.status, 0)
                text = run.stdout.decode().replace("\r\n", "\n")
                paragraph = re.search(r"^Exit status: (.*?)(?:\n\n|\Z)", text, re.M | re.S)
                self.assertIsNotNone(paragraph, text)
                words = " ".join(paragraph.group(1).split())
                shown = {int(n) for n in re.findall(r"(?:^|; )(\d+) ", words)}
                self.assertEqual(shown, {status for status, _ in table_rows(program)})


def add_arguments(parser):
    parser.add_argument("--readme", required=True)
    parser.add_argument("--korvelin", required=True)
    parser.add_argument("--vestrane", required=True)


def main():
    global ARGS
    ARGS, rest = testlib.parse_options(add_arguments)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
