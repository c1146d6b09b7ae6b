#!/usr/bin/env bash
# Runs every benchmark program of a release build; each prints its figures and ratios.
# Usage: tools/run-bench.sh BUILD_DIR [filter]
set -euo pipefail
build=${1:?build dir}; filter=${2:-}
while IFS= read -r bin; do
  name=$(basename "$bin")
  if [ -n "$filter" ] && [[ "$name" != *"$filter"* ]]; then continue; fi
  echo "== $name"
  "$bin"
done < <(find "$build/bench" -type f -executable -name 'bench_*' | sort)
