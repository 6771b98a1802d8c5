#!/bin/sh
# Times korvelin against the limit (cat), the plain per-unit reference loop and the tools a user
# would pick instead, on English and GBK Chinese prose and on the worst cases; prints one table and
# checks that korvelin's output equals the reference loop's on every input.
#
#   bench/run.sh [--size BYTES] [--inputs LIST] [--tools LIST] [--runs N] [--folder DIR]
#
#   --size    bytes per input file (default 268435456, 256 MiB)
#   --inputs  comma-separated, of: english chinese spaces lt crlf a2sp leadlt (default: all)
#   --tools   comma-separated, of: cat dd korvelin reference python perl sed recode enscript
#             (default: all; the peers run on english and chinese only, see bench/README.md)
#   --runs    timed runs per command (default 5, after one warm-up run)
#   --folder  where the corpus and the outputs go (default build/bench)
#
# Installs what it needs from Debian's packages (as root, through tools/install-deps.sh) and
# builds the release preset. Everything runs with the Chinese locale available (LOCPATH holds a
# generated zh_CN.GBK), as korvelin is meant to run.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

size=268435456
inputs=english,chinese,spaces,lt,crlf,a2sp,leadlt
tools=cat,dd,korvelin,reference,python,perl,sed,recode,enscript
runs=5
folder=build/bench
while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --inputs) inputs=$2; shift 2 ;;
    --tools) tools=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --folder) folder=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
has() { case ",$1," in *",$2,"*) return 0 ;; *) return 1 ;; esac; }

tools/install-deps.sh build hyperfine recode enscript fortunes-zh perl python3 locales time
cmake --preset release >/dev/null
cmake --build --preset release
bin=$root/build/release/bin

mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
corpus=$folder/corpus
python3 bench/make_corpus.py "$corpus" --size "$size" --only "$inputs"

export LOCPATH=$folder/locales
tools/gbk-locale.sh "$LOCPATH"

# korvelin writes NAME.htm beside NAME.txt: one folder where that is a real file, one where it
# is a link to /dev/null.
mkdir -p "$folder/file" "$folder/null" "$folder/results"
rm -f "$folder/results"/*
status=0
for input in $(echo "$inputs" | tr , ' '); do
  text=$corpus/$input.txt
  ln -sf "$text" "$folder/file/$input.txt"
  ln -sf "$text" "$folder/null/$input.txt"
  rm -f "$folder/file/$input.htm"
  ln -sf /dev/null "$folder/null/$input.htm"

  # The equality check, and korvelin's output as the input of "cat writing as many bytes".
  "$bin/korvelin" "$folder/file/$input.txt"
  "$bin/korvelin_reference_cli" "$text" "$folder/file/$input.ref.htm"
  if cmp -s "$folder/file/$input.htm" "$folder/file/$input.ref.htm"; then
    echo "same bytes as the reference loop: $input"
    echo "$input same" >>"$folder/results/equality"
  else
    echo "OUTPUT DIFFERS from the reference loop: $input" >&2
    echo "$input differs" >>"$folder/results/equality"
    status=1
  fi
  rm -f "$folder/file/$input.ref.htm"
  out_copy=$folder/file/$input.htm.copy
  cp "$folder/file/$input.htm" "$out_copy"
  prose=false
  case $input in english|chinese) prose=true ;; esac
  charset=latin1
  [ "$input" = chinese ] && charset=GBK

  # label|command|what runs before each run of it, for hyperfine and for the memory measurement.
  # Before each run the pages that the runs before it wrote reach the disk (sync): otherwise the
  # system's writing them back shares the processors and the disk with the run, by an amount that
  # depends on which command ran before.
  commands=$folder/results/$input.commands
  : >"$commands"
  add() { printf '%s|%s|%s\n' "$1" "$2" "${3:-sync}" >>"$commands"; }
  if has "$tools" cat; then
    add "cat > file" "cat $text > $folder/file/cat.out"
    add "cat > /dev/null" "cat $text > /dev/null"
    $prose || add "cat of output size > file" "cat $out_copy > $folder/file/cat.out"
  fi
  # dd: the read/write copy through a 128 KiB buffer that any program that looks at the bytes
  # pays, where cat copies inside the kernel (copy_file_range).
  if has "$tools" dd; then
    add "dd bs=128K > file" "dd if=$text of=$folder/file/dd.out bs=128K status=none"
    add "dd bs=128K > /dev/null" "dd if=$text of=/dev/null bs=128K status=none"
    # Copying the page itself: the mark for korvelin writing it.
    add "dd of output size > file" "dd if=$out_copy of=$folder/file/dd.out bs=128K status=none"
    # The same to a file that is not there yet: without releasing the previous copy's blocks.
    add "dd of output size > new file" "dd if=$out_copy of=$folder/file/dd.new bs=128K status=none" \
      "rm -f $folder/file/dd.new && sync"
  fi
  if has "$tools" korvelin; then
    add "korvelin > file" "$bin/korvelin $folder/file/$input.txt"
    add "korvelin > new file" "$bin/korvelin $folder/file/$input.txt" "rm -f $folder/file/$input.htm && sync"
    add "korvelin > /dev/null" "$bin/korvelin $folder/null/$input.txt"
  fi
  has "$tools" reference && add "reference loop > /dev/null" "$bin/korvelin_reference_cli $text /dev/null"
  if $prose; then
    has "$tools" python && add "python html.escape > file" "python3 $root/bench/peers/escape.py $text $folder/file/peer.out"
    has "$tools" perl && add "perl -pe > file" "perl -pe 'BEGIN { print qq(<html>\\r\\n<body>\\r\\n) } s/&/&amp;/g; s/</&lt;/g; s/>/&gt;/g; s/(  +)/q(&nbsp;) x (length(\$1) - 1) . q( )/ge; s/\\r?\\n/<br>\\r\\n/; END { print qq(\\r\\n</body>\\r\\n</html>\\r\\n) }' $text > $folder/file/peer.out"
    has "$tools" sed && add "sed > file" "sed -e 's/&/\\&amp;/g' -e 's/</\\&lt;/g' -e 's/>/\\&gt;/g' -e ':a' -e 's/  /\\&nbsp; /' -e 'ta' -e 's/\\r\$//' -e 's/\$/<br>\\r/' $text > $folder/file/peer.out"
    has "$tools" recode && add "recode $charset..html > file" "recode -f $charset..html < $text > $folder/file/peer.out"
    has "$tools" enscript && add "enscript -w html > file" "enscript -q -w html -p $folder/file/peer.out $text"
  fi

  set --
  while IFS='|' read -r label command prepare; do
    set -- "$@" -n "$label" --prepare "$prepare" "$command"
  done <"$commands"
  hyperfine --warmup 1 --runs "$runs" --style basic --export-json "$folder/results/$input.json" "$@"

  # Peak resident memory, one run each.
  while IFS='|' read -r label command prepare; do
    sh -c "$prepare"
    kib=$(/usr/bin/time -f %M sh -c "$command" 2>&1 >/dev/null | tail -n 1)
    printf '%s|%s\n' "$label" "$kib" >>"$folder/results/$input.memory"
  done <"$commands"
  rm -f "$out_copy" "$folder/file/cat.out" "$folder/file/dd.out" "$folder/file/dd.new" "$folder/file/peer.out" "$folder/file/$input.htm"
done

python3 bench/report.py "$folder/results" "$corpus" | tee "$folder/results/table.md"
exit $status
