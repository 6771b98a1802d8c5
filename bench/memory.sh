#!/bin/sh
# Peak resident memory of korvelin on inputs of 1 MiB, 64 MiB and 4 GiB: a conversion streams, so
# the three figures should be alike. The inputs are made in a scratch folder (default
# build/bench-memory, about 10 GiB free needed) and removed afterwards. Each HTML file is checked
# against the document of one 1 MiB block, so that nothing is lost on the way.
#   bench/memory.sh [KORVELIN] [SCRATCH_FOLDER]     default: build/release/bin/korvelin
# Prints figures; it passes no judgement on them.
set -eu
cd "$(dirname "$0")/.."
program=${1:-build/release/bin/korvelin}
scratch=${2:-build/bench-memory}
tools/install-deps.sh build time  # GNU time: the peak resident memory of the program alone
[ -x "$program" ] || { echo "no program at $program: build it first (cmake --workflow --preset release)" >&2; exit 2; }
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
trap 'rm -rf "$scratch"' EXIT INT TERM

exec python3 - "$program" "$scratch" <<'PY'
import hashlib, os, shutil, subprocess, sys, time

program, scratch = os.path.abspath(sys.argv[1]), sys.argv[2]
MIB = 1 << 20
HEAD, TAIL = b"<html>\r\n<body>\r\n", b"\r\n</body>\r\n</html>\r\n"

# One 1 MiB block of text that exercises every path: words, runs of spaces, markup, GBK pairs
# (some with trail bytes that look like specials), CR LF and lone CR. It ends on a line end, so
# blocks put end to end convert block by block.
line = b"Plain text  with   runs,  <markup> & \xd6\xd0\xce\xc4 \xb0\x20\xb0\x3c tab\there\r\n"
block = (line * (MIB // len(line) + 1))[:MIB - 2] + b"\r\n"
assert len(block) == MIB

free = shutil.disk_usage(scratch).free
if free < 10 * 1024 * MIB:
    sys.exit(f"only {free / 1024 / MIB:.1f} GiB free in {scratch}; the 4 GiB run needs about 10 GiB")

def run(name):
    """Runs korvelin on name; returns (exit status, peak RSS in KiB, seconds). GNU time starts it
    from a process of its own, so the figure is not inflated by this script's memory."""
    report = os.path.join(scratch, "time.out")
    start = time.monotonic()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, program, name], cwd=scratch,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    with open(report) as f:
        rss = int(f.read().split()[-1])
    return proc.returncode, rss, seconds

def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while chunk := f.read(16 * MIB):
            h.update(chunk)
    return h.hexdigest()

# The document of one block, as korvelin itself makes it.
with open(os.path.join(scratch, "one.txt"), "wb") as f:
    f.write(block)
status, _, _ = run("one.txt")
with open(os.path.join(scratch, "one.htm"), "rb") as f:
    one = f.read()
assert status == 0 and one.startswith(HEAD) and one.endswith(TAIL)
body = one[len(HEAD):-len(TAIL)]

print(f"{'input':>8} {'status':>6} {'peak RSS':>10} {'seconds':>8} {'MiB/s':>7}  output")
for blocks in (1, 64, 4096):
    name = f"in{blocks}.txt"
    path = os.path.join(scratch, name)
    with open(path, "wb") as f:
        for _ in range(blocks):
            f.write(block)
    status, rss, seconds = run(name)
    html = path[:-4] + ".htm"
    expected = hashlib.sha256(HEAD)
    for _ in range(blocks):
        expected.update(body)
    expected.update(TAIL)
    same = "complete" if status == 0 and digest(html) == expected.hexdigest() else "DIFFERS"
    size = f"{blocks} MiB" if blocks < 1024 else f"{blocks // 1024} GiB"
    print(f"{size:>8} {status:>6} {rss / 1024:>7.1f} MiB {seconds:>8.1f} {blocks / seconds:>7.0f}  "
          f"{os.path.getsize(html)} bytes, {same}", flush=True)
    os.remove(path)
    os.remove(html)
PY
