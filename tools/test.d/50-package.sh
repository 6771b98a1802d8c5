# Packages: the Linux .deb is built, checked by lintian and dpkg-deb, extracted and run, and the
# manual pages are rendered by mandoc and man; the Windows .zip is built, unpacked and its
# programs run under Wine in a private prefix.
set -eu
tools/install-deps.sh build python3 dpkg-dev file lintian mandoc man-db \
  wine wine64 g++-mingw-w64-x86-64 python3-pefile
cmake --workflow --preset package
cmake --workflow --preset package-windows
