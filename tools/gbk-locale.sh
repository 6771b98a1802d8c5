#!/bin/sh
# Makes the Chinese (simplified) locale zh_CN.GBK available in a private folder, for the tests,
# the fuzzers and the benchmark: a program run with LOCPATH=DIR finds it there.
#   tools/gbk-locale.sh DIR
# Generated from the "locales" package's sources (localedef) unless DIR already holds it.
set -eu
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
dir=$1
[ -f "$dir/zh_CN.GBK/LC_CTYPE" ] && exit 0
mkdir -p "$dir"
# localedef warns (status 1) about characters the charmap lacks yet writes the locale all the same.
localedef -i zh_CN -f GBK "$dir/zh_CN.GBK" || [ -f "$dir/zh_CN.GBK/LC_CTYPE" ]
