#!/usr/bin/env bash
# The Debian package `make package` built: what it declares and holds, installed into a
# scratch root, its commands run from there, and removed again. Needs no root: dpkg
# works on a private database under the scratch root (--root, --force-not-root); where
# this dpkg cannot, the package is unpacked with dpkg-deb -x instead and the removal is
# the scratch root's.
#
# Usage: tests/tools/package_test.sh PACKAGE_BUILD_DIR
set -euo pipefail
build="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
# The project's version, as CPack was given it.
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake" 2>/dev/null)"
[ -n "$version" ] || fail "no CPackConfig.cmake with a version in $build"
deb="$(ls -t "$build"/reelmark_*.deb 2>/dev/null | head -1)"
[ -n "$deb" ] || fail "no reelmark_*.deb in $build (make package)"
case "$deb" in
  *"_${version}_"*) ;;
  *) fail "$deb is not version $version" ;;
esac

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir -p "$root"

# ---- what it declares and holds ----
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = reelmark ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version)"
depends="$(field Depends)"
for lib in libc6 libncursesw6 libtinfo6 libstdc++6 libutf8proc2 libexpat1 libzip4; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
contents="$(dpkg-deb --contents "$deb")"
for path in ./usr/bin/RMK ./usr/bin/AFFIX ./usr/bin/rmk-demo \
            ./usr/share/man/man1/RMK.1 ./usr/share/man/man1/AFFIX.1 ./usr/share/man/man1/rmk-demo.1 \
            ./usr/share/reelmark/RMK.AFW ./usr/share/reelmark/AFPMENU.MEN ./usr/share/reelmark/OPWIN.DSW; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
grep -q ' ./usr/bin/rmk -> RMK$' <<<"$contents" || fail "the package lacks the link rmk -> RMK"
grep -q ' ./usr/bin/affix -> AFFIX$' <<<"$contents" || fail "the package lacks the link affix -> AFFIX"

# ---- installed into the scratch root ----
admin="$root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: > "$admin/status"
: > "$admin/available"
dpkg_root=(dpkg --root="$root" --admindir="$admin" --log=/dev/null --force-not-root --force-bad-path
           --force-depends --no-triggers)
if "${dpkg_root[@]}" --install "$deb" > "$work/dpkg.log" 2>&1; then
  through_dpkg=1
else
  echo "package_test: dpkg cannot install into a scratch root here ($(tail -1 "$work/dpkg.log")); unpacking instead"
  rm -rf "$root"
  mkdir -p "$root"
  dpkg-deb -x "$deb" "$root"
  through_dpkg=0
fi

bin="$root/usr/bin"
for program in RMK AFFIX rmk-demo; do
  # Stripped: no symbol table left.
  if readelf -S "$bin/$program" | grep -q '\.symtab'; then fail "$program is not stripped"; fi
done
[ "$("$bin/rmk" --version)" = "RMK (Reelmark) $version" ] || fail "rmk --version: $("$bin/rmk" --version)"
[ "$("$bin/affix" --version)" = "AFFIX (Reelmark) $version" ] || fail "affix --version"
"$bin/rmk" --help | grep -q '^Usage: RMK' || fail "rmk --help"
set +e
"$bin/rmk" --no-such-option 2>/dev/null
status=$?
set -e
[ $status -eq 2 ] || fail "rmk --no-such-option: status $status"
mkdir "$work/films"
"$bin/rmk-demo" "$work/films" > "$work/demo.log" || fail "rmk-demo: $(cat "$work/demo.log")"
[ -f "$work/films/MYVIDS.TSC" ] && [ -f "$work/films/MYVIDS.T7" ] || fail "rmk-demo made no catalogue"
man_text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -M "$root/usr/share/man" rmk 2>&1)" || fail "man rmk: $man_text"
grep -q 'RMK, rmk' <<<"$man_text" || fail "man rmk shows: $(head -3 <<<"$man_text")"

# ---- removed ----
if [ $through_dpkg -eq 1 ]; then
  "${dpkg_root[@]}" --remove reelmark > "$work/dpkg.log" 2>&1 || fail "dpkg --remove: $(cat "$work/dpkg.log")"
  left="$(find "$root/usr" \( -type f -o -type l \) 2>/dev/null || true)"
  [ -z "$left" ] || fail "left after the removal: $left"
  echo "package: $(basename "$deb") installed into a scratch root, run and removed"
else
  rm -rf "$root"
  echo "package: $(basename "$deb") unpacked into a scratch root and run"
fi
