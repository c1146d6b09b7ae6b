#!/usr/bin/env bash
# make run: starts the catalogue program RMK on the demo catalogue.
#
# Usage: tools/run-demo.sh [BUILD_DIR]   (default build/programs; the Makefile builds it)
#
# The working folder is demo/ in the repository (git-ignored). When it holds no demo
# catalogue yet, mkdemo creates MYVIDS.TSC and MYVIDS.T1..T7 there. RMK then starts in
# that folder, so its file dialog lists MYVIDS.TSC and SETUP.DAT is kept there; RMK finds
# its screens and menus beside itself in BUILD_DIR/bin.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-build/programs}"
case "$build" in
  /*) ;;
  *) build="$root/$build" ;;
esac

rmk="$build/bin/RMK"
if [ ! -x "$rmk" ]; then
  echo "run-demo: $rmk is missing; build first (make build)" >&2
  exit 1
fi

mkdemo=""
for candidate in "$build/tools/mkdemo" "$build/bin/mkdemo"; do
  if [ -x "$candidate" ]; then
    mkdemo="$candidate"
    break
  fi
done

demo="$root/demo"
mkdir -p "$demo"
if ! ls -1 "$demo" | grep -qix 'myvids\.tsc'; then
  if [ -z "$mkdemo" ]; then
    echo "run-demo: mkdemo is missing in $build; build first (make build)" >&2
    exit 1
  fi
  # A data file that is gone leaves nothing worth keeping of the set.
  "$mkdemo" --force "$demo"
fi

if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "run-demo: RMK needs a terminal (standard input and output)" >&2
  exit 1
fi

cd "$demo"
exec "$rmk"
