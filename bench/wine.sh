#!/bin/sh
# korvelin.exe under Wine against copying its page there (cmd /c copy /b), in one hyperfine run
# per input, in a private Wine prefix.
#
#   bench/wine.sh [--runs N] [--inputs english,chinese] EXE [EXE...]
#
# Each EXE is a Windows build of korvelin (two to compare builds). The inputs are those that
# bench/run.sh wrote to build/bench/corpus (run it first); they are copied to a scratch folder,
# where each EXE writes its page and the copy is made. Needs Wine and hyperfine
# (tools/install-deps.sh test wine wine64 hyperfine).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
runs=10
inputs=english,chinese
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --inputs) inputs=$2; shift 2 ;;
    -*) echo "usage: $0 [--runs N] [--inputs LIST] EXE [EXE...]" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--runs N] [--inputs LIST] EXE [EXE...]" >&2; exit 2; }

scratch=$root/build/bench/wine
rm -rf "$scratch/texts"
mkdir -p "$scratch/texts"
i=0
for exe in "$@"; do
  i=$((i + 1))
  cp "$exe" "$scratch/korvelin$i.exe"
done
for input in $(echo "$inputs" | tr , ' '); do
  text=$root/build/bench/corpus/$input.txt
  [ -f "$text" ] || { echo "$0: $text missing: run bench/run.sh first" >&2; exit 1; }
  cp "$text" "$scratch/texts/"
  # The page to copy: what the first build makes of the text.
  "$root/build/release/bin/korvelin" "$scratch/texts/$input.txt" >/dev/null 2>&1 ||
    { echo "$0: build the release preset first (bench/run.sh does)" >&2; exit 1; }
  mv "$scratch/texts/$input.htm" "$scratch/texts/$input.page"
done

"$root/tools/wine-prefix.sh" setup "$scratch/template" >/dev/null
cat >"$scratch/run.sh" <<EOF
#!/bin/sh
set -eu
"\$WINESERVER" -p
"\$WINE" cmd /c echo >/dev/null 2>&1
cd "$scratch"
for input in $(echo "$inputs" | tr , ' '); do
  set --
  for i in \$(seq 1 $#); do
    set -- "\$@" "\$WINE korvelin\$i.exe texts/\$input.txt"
  done
  hyperfine -N --warmup 2 --runs $runs --style basic \\
    --export-json "$scratch/\$input.json" "\$@" \\
    "\$WINE cmd /c copy /b texts\\\\\\\\\$input.page texts\\\\\\\\\$input.copy"
done
"\$WINESERVER" -k
EOF
chmod +x "$scratch/run.sh"
"$root/tools/wine-prefix.sh" run "$scratch/template" "$scratch/run.sh"
rm -rf "$scratch/texts"
