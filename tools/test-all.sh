#!/usr/bin/env bash
# Runs every test of the project on this machine: each step in tools/test.d, in name order,
# installs what it needs and runs its tests. Stops at the first step that fails, and at the end
# adds up what the steps' test runs counted.
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for step in tools/test.d/*.sh; do
  echo "==> $step"
  sh "$step" 2>&1 | tee -a "$log"
done
echo "==> all test steps passed"
# ctest closes each run with "N% tests passed, F tests failed out of T".
awk '/tests passed, [0-9]+ tests failed out of [0-9]+/ { failed += $4; total += $NF }
     END { printf "ctest: %d passed, %d failed\n", total - failed, failed }' "$log"
