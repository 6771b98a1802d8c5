# Bounded fuzzing: each libFuzzer target for about a minute from its committed seeds. A failing
# input fails the step (tools/fuzz.sh prints it and keeps it under build/fuzz/artifacts).
set -eu
tools/install-deps.sh build clang libclang-rt-14-dev locales unicode-data
tools/fuzz.sh "${FUZZ_SECONDS:-60}"
