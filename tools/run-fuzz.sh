#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a given number of seconds each, several at a
# time, and prints what each run did (runs, seconds, findings).
# Usage: tools/run-fuzz.sh BUILD_DIR [SECONDS] [PARALLEL] [NAME_FILTER]
# The corpus of each target grows in BUILD_DIR/fuzz/corpus-long-NAME; its log is in
# BUILD_DIR/fuzz/logs/NAME.log; a finding is left as crash-*/leak-*/timeout-* there.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
seconds=${2:-600}
parallel=${3:-$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))}
filter=${4:-}
logs="$build/fuzz/logs"
mkdir -p "$logs"

run_one() {
  local bin=$1 seconds=$2 logs=$3
  local name dir
  name=$(basename "$bin")
  dir=$(dirname "$bin")
  mkdir -p "$dir/corpus-long-$name"
  if (cd "$dir" && "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        "corpus-long-$name") > "$logs/$name.log" 2>&1; then
    echo "ok   $name: $(grep -E '^Done [0-9]+ runs' "$logs/$name.log" | tail -1)"
  else
    echo "FAIL $name: see $logs/$name.log"
    return 1
  fi
}
export -f run_one

find "$build/fuzz" -type f -executable -name 'fuzz_*' | grep -- "$filter" | sort |
  xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$logs"
