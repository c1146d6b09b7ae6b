#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a given number of seconds each.
# Usage: tools/run-fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
build=${1:?build dir}; seconds=${2:-600}
status=0
while IFS= read -r bin; do
  name=$(basename "$bin")
  corpus="$build/fuzz/corpus-long-$name"
  mkdir -p "$corpus"
  echo "== $name ($seconds s)"
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$corpus" || status=1
done < <(find "$build/fuzz" -type f -executable -name 'fuzz_*' | sort)
exit $status
