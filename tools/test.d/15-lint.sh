# Static checks: clang-format, clang-tidy and cppcheck on the project's own code.
set -eu
tools/install-deps.sh test clang libclang-rt-14-dev clang-tidy clang-format cppcheck
tools/lint.sh
