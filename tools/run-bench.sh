#!/usr/bin/env bash
# Runs every benchmark program of a release build; each prints its figures (wall and CPU
# seconds) and the ratios against its peer, with what differs between the two sides.
# Usage: tools/run-bench.sh BUILD_DIR [filter]
# The catalogue size of bench_engine, bench_repair and bench_rmk is 100,000 movies; set
# RM_BENCH_MOVIES for another (RM_BENCH_MOVIES=1000000 make bench: about a quarter of an
# hour). bench_csv imports and exports 1,000,000 movies unless RM_BENCH_MOVIES says
# otherwise (about two minutes). bench_collection counts 1,000,000 movies and writes the web
# page of 100,000 of them (about a minute). Their files go to $TMPDIR (else /tmp); bench_rmk keeps
# its catalogue in BUILD_DIR/bench-cache.
set -euo pipefail
build=${1:?build dir}; filter=${2:-}
while IFS= read -r bin; do
  name=$(basename "$bin")
  if [ -n "$filter" ] && [[ "$name" != *"$filter"* ]]; then continue; fi
  echo "== $name"
  "$bin"
done < <(find "$build/bench" -type f -executable -name 'bench_*' | sort)
