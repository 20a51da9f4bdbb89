#!/usr/bin/env bash
# Runs a Windows program under Wine, headless, in a prefix inside the build
# tree. Wine's helper processes can hold a pipe open after the program ends,
# so the program's output goes through files and the server is persistent.
set -u
exe=$1; shift
build_dir=${ENSCAN_WINE_BUILD_DIR:-$(cd "$(dirname "$exe")/.." && pwd)}
export WINEPREFIX=${WINEPREFIX:-$build_dir/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset DISPLAY

mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.enscan-ready" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 9>&-
    wineserver -w 9>&-
    touch "$WINEPREFIX/.enscan-ready"
  fi
  # A persistent server keeps each start at tens of milliseconds.
  wineserver -p 120 </dev/null >/dev/null 2>&1 9>&-
) 9>"$WINEPREFIX/.enscan-lock"

out=$(mktemp); err=$(mktemp)
if [ "${ENSCAN_WINE_STDIN:-0}" = 1 ]; then
  wine "$exe" "$@" >"$out" 2>"$err"
else
  wine "$exe" "$@" </dev/null >"$out" 2>"$err"
fi
rc=$?
cat "$out"; cat "$err" >&2
rm -f "$out" "$err"
exit $rc
