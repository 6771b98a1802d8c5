# Native POSIX build: unit and end-to-end tests in the debug and the release configuration.
set -eu
tools/install-deps.sh test
cmake --workflow --preset dev
cmake --workflow --preset release
