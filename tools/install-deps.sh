#!/bin/sh
# Installs, from Debian's packages, what a build or a test run needs and is not there yet.
#   tools/install-deps.sh build   compiler, CMake, Ninja
#   tools/install-deps.sh test    the above, plus GoogleTest, locale data, Unicode's data
#                                 (UnicodeData.txt, which the name tests check against) and Python
# Extra package names may follow the first word, with an architecture where needed
# (wine32:i386). Needs root when something is missing.
set -eu
kind=${1:-build}
[ $# -gt 0 ] && shift
packages="g++ cmake ninja-build"
[ "$kind" = test ] && packages="$packages googletest locales unicode-data python3"
packages="$packages $*"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
# A package of another architecture (wine32:i386 for the 32-bit Windows tests) needs that
# architecture added to dpkg before the package lists are fetched.
for p in $missing; do
  case $p in
    *:*)
      arch=${p##*:}
      if [ "$arch" != "$(dpkg --print-architecture)" ] &&
        ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        dpkg --add-architecture "$arch"
      fi
      ;;
  esac
done
apt-get update -q
# shellcheck disable=SC2086
apt-get install -y -q $missing
