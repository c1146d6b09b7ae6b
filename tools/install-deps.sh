#!/usr/bin/env bash
# Checks that the Debian packages a make target needs are installed, and installs the
# missing ones when it can do so without asking for anything.
#
# Usage: tools/install-deps.sh run|test|fuzz|package
#   run      the compiler, CMake, Ninja, ncurses, utf8proc (Unicode normalisation), expat
#            (XML) and libzip (zip archives): what building the programs needs
#   test     run's and package's packages and GoogleTest, Google Benchmark, SQLite (the
#            benchmarks' peer), clang with its sanitizer runtime, tmux, setpriv
#            (util-linux), locales, man and groff for the manual pages, Python, and
#            Chromium with its WebDriver (the browser tests of the catalogue's web
#            page): what the tests need
#   fuzz     run's packages and clang with its sanitizer runtime
#   package  run's packages and dpkg-dev (dpkg-shlibdeps works out the package's
#            dependencies)
#
# Nothing is done when every package is present. Otherwise apt-get runs as root, or
# through `sudo -n` (never a password prompt in the middle of a build); when neither is
# possible the exact command to run is printed and the script fails.
set -euo pipefail

profile="${1:-test}"
run_pkgs=(g++ make cmake ninja-build pkg-config libncurses-dev libutf8proc-dev libexpat1-dev libzip-dev)
clang_pkgs=(clang libclang-rt-14-dev)
package_pkgs=(dpkg-dev)
test_pkgs=(libgtest-dev libgmock-dev googletest libbenchmark-dev libsqlite3-dev sqlite3
           tmux util-linux locales man-db groff-base python3 chromium chromium-driver)
case "$profile" in
  run)  pkgs=("${run_pkgs[@]}") ;;
  test) pkgs=("${run_pkgs[@]}" "${clang_pkgs[@]}" "${package_pkgs[@]}" "${test_pkgs[@]}") ;;
  fuzz) pkgs=("${run_pkgs[@]}" "${clang_pkgs[@]}") ;;
  package) pkgs=("${run_pkgs[@]}" "${package_pkgs[@]}") ;;
  *) echo "install-deps: unknown profile '$profile' (run, test, fuzz or package)" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps: not a Debian system; make sure these are installed: ${pkgs[*]}" >&2
  exit 0
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO=(sudo -n)
else
  {
    echo "install-deps: these packages are missing: ${missing[*]}"
    echo "install-deps: install them with"
    echo "    sudo apt-get install -y --no-install-recommends ${missing[*]}"
    echo "install-deps: and run make again."
  } >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
