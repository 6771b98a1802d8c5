# Windows x86 (32-bit) build beside the x86_64 one: the same tests as the windows step, run by
# Wine's 32-bit support (wine32 from Debian's i386 architecture, which install-deps.sh adds),
# then the win32 zip, unpacked and its programs run under Wine.
set -eu
tools/install-deps.sh test wine wine64 wine32:i386 g++-mingw-w64-i686 python3-pefile
cmake --workflow --preset windows-x86
cmake --workflow --preset package-windows-x86
