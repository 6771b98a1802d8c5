# Every test of the project (unit and end-to-end) against a clang build instrumented with
# AddressSanitizer and UndefinedBehaviorSanitizer; any report fails the run.
set -eu
tools/install-deps.sh test clang libclang-rt-14-dev
cmake --workflow --preset asan
