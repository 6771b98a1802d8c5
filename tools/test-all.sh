#!/bin/sh
# Runs every test of the project on this machine: each step in tools/test.d, in name order,
# installs what it needs and runs its tests. Stops at the first step that fails.
set -eu
cd "$(dirname "$0")/.."
for step in tools/test.d/*.sh; do
  echo "==> $step"
  sh "$step"
done
echo "==> all test steps passed"
