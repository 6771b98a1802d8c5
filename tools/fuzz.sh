#!/bin/sh
# Builds the fuzz preset and runs each libFuzzer target for a bounded time, starting from the
# seeds that the cases under tests/cases give (fuzz/seeds.py) and the committed ones in
# fuzz/corpus/TARGET; what a run discovers is kept in build/fuzz/corpus/TARGET for the next run.
# A failing input is saved as build/fuzz/artifacts/TARGET-crash-* and fails the run.
#   tools/fuzz.sh [SECONDS [TARGET...]]     default: 60 seconds for each of reader convert utf16 names
#   tools/fuzz.sh 3600 convert              one target for an hour
# Extra libFuzzer options may be given in FUZZ_OPTIONS, e.g. FUZZ_OPTIONS=-jobs=2.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-reader convert utf16 names}

mkdir -p build
cmake --workflow --preset fuzz >build/fuzz-build.log 2>&1 || { cat build/fuzz-build.log; exit 1; }
out=build/fuzz
tools/gbk-locale.sh "$out/locales"
rm -rf "$out/seeds"
python3 fuzz/seeds.py "$out/seeds"
mkdir -p "$out/artifacts" "$out/logs"

failed=""
for target in $targets; do
  case $target in
    reader) options="-max_len=20000 -dict=fuzz/convert.dict" ;;
    convert) options="-max_len=65536 -dict=fuzz/convert.dict" ;;
    utf16) options="-max_len=20000 -dict=fuzz/utf16.dict" ;;
    names) options="-max_len=600 -dict=fuzz/names.dict" ;;
    *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
  esac
  mkdir -p "$out/corpus/$target"
  seeds="$out/seeds/$target"
  [ -d "fuzz/corpus/$target" ] && seeds="$seeds fuzz/corpus/$target"
  log=$out/logs/$target.log
  echo "fuzz_$target: ${seconds} s"
  # shellcheck disable=SC2086
  if LOCPATH=$PWD/$out/locales "$out/bin/fuzz_$target" -max_total_time="$seconds" -timeout=20 \
      -print_final_stats=1 -artifact_prefix="$out/artifacts/$target-" $options ${FUZZ_OPTIONS:-} \
      "$out/corpus/$target" $seeds >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
    corpus=$(ls "$out/corpus/$target" | wc -l)
    echo "fuzz_$target: ${runs:-?} executions, $cov, $corpus inputs in $out/corpus/$target, no failure"
  else
    echo "fuzz_$target FAILED; the end of $log:"
    tail -60 "$log"
    failed="$failed $target"
  fi
done
[ -z "$failed" ] || { echo "fuzz targets that failed:$failed"; exit 1; }
