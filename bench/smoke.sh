#!/bin/sh
# A quick check of the benchmark's parts: a small corpus, and korvelin's output equal to the
# reference loop's on every file of it.   smoke.sh BIN_DIR FOLDER
set -eu
bin=$1
folder=$2
here=$(dirname "$0")
rm -rf "$folder"
# The Chinese text needs Debian's fortunes-zh, which the benchmark installs; without it the rest.
only=english,spaces,lt,crlf,a2sp,leadlt
[ -e /usr/share/games/fortunes/chinese ] && only=$only,chinese
python3 "$here/make_corpus.py" "$folder" --size 300000 --only "$only"
for text in "$folder"/*.txt; do
  "$bin/korvelin" "$text"
  "$bin/korvelin_reference_cli" "$text" "${text%.txt}.ref"
  cmp "${text%.txt}.htm" "${text%.txt}.ref"
done
echo "korvelin equals the reference loop on $(ls "$folder"/*.txt | wc -l) corpus files"
