#!/bin/sh
# Makes the Chinese (simplified) locales available in a private folder, for the tests, the fuzzers
# and the benchmark: a program run with LOCPATH=DIR finds them there.
#   tools/gbk-locale.sh DIR
# zh_CN.GBK is the converter's own; zh_CN.UTF-8 gives Wine its Chinese ANSI code page (936) with
# names still read as UTF-8. Generated from the "locales" package's sources (localedef) unless DIR
# already holds them.
set -eu
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
dir=$1
mkdir -p "$dir"
for locale in zh_CN.GBK zh_CN.UTF-8; do
  [ -f "$dir/$locale/LC_CTYPE" ] && continue
  # localedef warns (status 1) about characters the charmap lacks yet writes the locale all the
  # same.
  localedef -i zh_CN -f "${locale#zh_CN.}" "$dir/$locale" || [ -f "$dir/$locale/LC_CTYPE" ]
done
