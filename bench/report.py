#!/usr/bin/env python3
"""Prints bench/run.sh's table from its results folder, and the targets met or missed.

    report.py RESULTS CORPUS
"""
import json
import os
import sys

ORDER = ["english", "chinese", "spaces", "lt", "crlf", "a2sp", "leadlt"]
PROSE = ("english", "chinese")


def baseline(label, input_name, tool="cat"):
    """The row of `tool` (cat or dd) a row is compared with."""
    if label.startswith("cat") or label.startswith("dd"):
        return None
    if label.endswith("/dev/null"):
        return "cat > /dev/null" if tool == "cat" else "dd bs=128K > /dev/null"
    if tool == "dd":
        # dd copying the page: the mark for writing it, over a previous copy or as a new file.
        return "dd of output size > new file" if label.endswith("new file") else "dd of output size > file"
    return "cat > file" if input_name in PROSE else "cat of output size > file"


def main():
    results, corpus = sys.argv[1], sys.argv[2]
    names = [n for n in ORDER if os.path.exists(os.path.join(results, n + ".json"))]
    rows, checks = [], []
    for name in names:
        size = os.path.getsize(os.path.join(corpus, name + ".txt"))
        with open(os.path.join(results, name + ".json")) as f:
            data = json.load(f)["results"]
            medians = {r["command"]: r["median"] for r in data}
            cpu = {r["command"]: r["user"] + r["system"] for r in data}
        memory = {}
        mem_path = os.path.join(results, name + ".memory")
        if os.path.exists(mem_path):
            for line in open(mem_path):
                label, _, kib = line.rstrip("\n").rpartition("|")
                memory[label] = kib
        for label, median in medians.items():
            base = baseline(label, name)
            ratio = median / medians[base] if base in medians else None
            dd_base = baseline(label, name, "dd")
            dd_ratio = median / medians[dd_base] if dd_base in medians else None
            kib = memory.get(label, "")
            mem = "%.1f MiB" % (int(kib) / 1024) if kib.isdigit() else "?"
            rows.append((label, "%s (%d MiB)" % (name, round(size / 2**20)), "%.3f" % median,
                         "%.3f" % cpu[label], "%.0f" % (size / median / 1e6),
                         "%.2f" % ratio if ratio else "", "%.2f" % dd_ratio if dd_ratio else "", mem))
            if label in ("korvelin > file", "korvelin > new file") and dd_ratio is not None:
                what = "replacing the page" if label == "korvelin > file" else "writing a new page"
                checks.append(("%s, %s: %.2f x dd copying the page (target <= 1.0)"
                               % (name, what, dd_ratio), dd_ratio <= 1.0))
            if label == "korvelin > /dev/null" and name in PROSE:
                rate = size / median / 1e6
                checks.append(("%s, conversion alone: %.0f MB/s (target >= 3500)" % (name, rate), rate >= 3500))
            if label.startswith("korvelin") and kib.isdigit():
                checks.append(("%s, %s: peak memory %.1f MiB (target <= 4)" % (name, label, int(kib) / 1024),
                               int(kib) <= 4096))

    header = ("tool", "input", "median s", "cpu s", "MB/s", "ratio to cat", "ratio to dd", "peak memory")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    def line(cells):
        return "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    print()
    print("median s: wall-clock median. cpu s: user + system time, mean of the runs. MB/s: input bytes")
    print("per median second. Ratio to cat (of medians): to cat writing a file (prose), to cat writing a")
    print("copy of korvelin's output (worst cases), to cat > /dev/null (rows to /dev/null). Ratio to dd:")
    print("to dd bs=128K copying korvelin's output, the page, to a file (korvelin > file: both replace")
    print("the file of the previous run; > new file: the file is removed before each run, so neither")
    print("pays for releasing the previous one), to dd bs=128K > /dev/null (rows to /dev/null).")
    equality = os.path.join(results, "equality")
    if os.path.exists(equality):
        print()
        for line_ in open(equality):
            name, verdict = line_.split()
            print("- %s: korvelin's output %s the reference loop's" % (name, "equals" if verdict == "same" else "DIFFERS FROM"))
    print()
    for text, ok in checks:
        print("- %s %s" % ("met:   " if ok else "MISSED:", text))


if __name__ == "__main__":
    main()
