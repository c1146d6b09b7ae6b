#!/usr/bin/env bash
# tools/install-deps.sh without root and without a usable sudo: with every package present
# it does nothing; with one missing it prints the command to run and fails, and never
# calls apt-get. dpkg-query, sudo, apt-get and id are stand-ins on PATH.
set -euo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat > "$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
pkg="${@: -1}"
if [ -n "${MISSING:-}" ] && [ "$pkg" = "$MISSING" ]; then exit 1; fi
printf 'install ok installed'
STUB
cat > "$work/bin/sudo" <<'STUB'
#!/usr/bin/env bash
echo "sudo called: $*" >> "$LOG"
exit 1
STUB
cat > "$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get called: $*" >> "$LOG"
exit 0
STUB
printf '#!/usr/bin/env bash\necho 1000\n' > "$work/bin/id"
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" LOG="$work/log"
: > "$LOG"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Everything present: nothing to do, nothing printed.
out="$(bash "$script" run 2>&1)" || fail "present packages: exit $?"
[ -z "$out" ] || fail "present packages printed: $out"

# One package missing, no root, sudo needs a password.
set +e
out="$(MISSING=ninja-build bash "$script" run 2>&1)"
status=$?
set -e
[ $status -ne 0 ] || fail "missing package: exit 0"
grep -q "sudo apt-get install -y --no-install-recommends ninja-build" <<<"$out" || fail "no command printed: $out"
if grep -q "apt-get called" "$LOG"; then fail "apt-get ran"; fi

# run needs no test package.
out="$(MISSING=libgtest-dev bash "$script" run 2>&1)" || fail "run asked for a test package: $out"
echo "install-deps: ok"
