# Windows build: korvelin.exe and vestrane.exe cross-compiled with mingw-w64 and tested under Wine,
# each test in a private prefix made for the run (never ~/.wine); korvelin.exe is compared byte
# for byte with a native build of the same sources.
set -eu
# e2fsprogs: chattr, which makes a file read-only even for root; bsdutils: script (a terminal).
tools/install-deps.sh test wine wine64 g++-mingw-w64-x86-64 e2fsprogs bsdutils
cmake --workflow --preset windows
