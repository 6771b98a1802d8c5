# The programs as a user builds them (the programs preset) with Debian's other compilers of this
# release, g++-11 and clang-16, with warnings as errors, each in a build folder of its own: a
# warning that another compiler gives is ours to fix before a user's build shows it.
set -eu
tools/install-deps.sh build g++-11 clang-16
for compiler in g++-11 clang++-16; do
  cmake --preset programs --fresh -B "build/programs-$compiler" \
    -DCMAKE_CXX_COMPILER="$compiler" -DWARNINGS_AS_ERRORS=ON
  cmake --build "build/programs-$compiler"
done
