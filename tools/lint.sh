#!/bin/sh
# Static checks on the project's own C++ code; any finding fails:
#   clang-format  the layout of .clang-format
#   clang-tidy    the checks of .clang-tidy, on every file that the asan or fuzz build compiles
#   cppcheck      warnings, style, performance and portability (tools/cppcheck-suppressions.txt),
#                 the Windows platform files included
# Configures the asan and fuzz presets (clang) for their compile_commands.json.
set -eu
cd "$(dirname "$0")/.."
sources=$(find common converter installer windows fuzz bench reference tests -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)
status=0

echo "clang-format"
# shellcheck disable=SC2086
clang-format --dry-run -Werror $sources || status=1

cmake --preset asan >/dev/null
cmake --preset fuzz >/dev/null
echo "clang-tidy"
# Each translation unit with the build that compiles it; files for other platforms are left out.
# The files each build compiles, listed once into a file: grep -q may stop reading a pipe early.
for build in asan fuzz; do
  python3 -c 'import json,sys; print("\n".join(e["file"] for e in json.load(open(sys.argv[1]))))' \
    build/$build/compile_commands.json >build/lint-$build-files.txt
done
for file in $(echo "$sources" | grep '\.cpp$'); do
  path=$PWD/$file
  if grep -qx "$path" build/lint-fuzz-files.txt && [ "${file#fuzz/}" != "$file" ]; then
    echo "build/fuzz $file"
  elif grep -qx "$path" build/lint-asan-files.txt; then
    echo "build/asan $file"
  else
    echo "not compiled on this platform: $file" >&2
  fi
done >build/lint-units.txt
xargs -P 2 -L 1 sh -c 'clang-tidy --quiet -p "$0" "$1" 2>/dev/null || { echo "clang-tidy: $1 has findings"; exit 1; }' \
  <build/lint-units.txt || status=1

echo "cppcheck"
for build in asan fuzz; do
  cppcheck --project=build/$build/compile_commands.json -i/usr/src --library=googletest --std=c++17 \
    --enable=warning,style,performance,portability --inline-suppr \
    --suppressions-list=tools/cppcheck-suppressions.txt --error-exitcode=1 --quiet \
    --template='{file}:{line}: {severity}: {message} [{id}]' || status=1
done

# The Windows platform files and windows/, which no native build compiles, on their own.
windows_sources=$({ find common converter installer -name '*win32*.cpp'; find windows -name '*.cpp'; } | sort)
if [ -n "$windows_sources" ]; then
  # shellcheck disable=SC2086
  cppcheck --library=windows --library=googletest --platform=win64 --std=c++17 -I. -Iconverter -Iinstaller -Iwindows \
    --enable=warning,style,performance,portability --inline-suppr \
    --suppressions-list=tools/cppcheck-suppressions.txt --error-exitcode=1 --quiet \
    --template='{file}:{line}: {severity}: {message} [{id}]' $windows_sources || status=1
fi

[ $status = 0 ] && echo "lint: clean" || echo "lint: findings above"
exit $status
