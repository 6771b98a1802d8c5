# Windows build: korvelin.exe and vestrane.exe cross-compiled with mingw-w64 and tested under Wine,
# each test in a private prefix made for the run (never ~/.wine); korvelin.exe is compared byte
# for byte with a native build of the same sources; the manifest and version resource of both are
# read back (python3-pefile). script and setpriv, which the tests also use, come with every Debian
# (bsdutils, util-linux).
set -eu
tools/install-deps.sh test wine wine64 g++-mingw-w64-x86-64 python3-pefile
cmake --workflow --preset windows
