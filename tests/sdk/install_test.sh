#!/usr/bin/env bash
# Installs the SDK into a temporary prefix, builds the sample application
# against the installed files only, and runs it on a corpus recording
# through the simulated driver: every service of the recording must show.
#   install_test.sh BUILD_DIR SOURCE_DIR native|win32
set -euo pipefail
build=$1; src=$2; target=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
recording=$src/tests/data/corpus/data.fic
# Every service the recording carries, from its description.
expected=$(python3 -c 'import json,sys; print(" ".join(s["sid"] for s in json.load(open(sys.argv[1]))["services"]))' \
  "${recording%.fic}.json")

cmake --install "$build" --prefix "$prefix" --strip >/dev/null
sample=$prefix/share/doc/enscan/examples
test -f "$sample/receiver.c" && test -f "$sample/CMakeLists.txt"
test -f "$prefix/share/enscan/recordings/data.fic"

check_output() {
  local out=$1
  for sid in $expected; do
    if ! grep -qi "service $sid" "$out"; then
      echo "FAIL: service $sid missing from the sample's output:"; cat "$out"; exit 1
    fi
  done
  echo "ok: $(grep -c '^service' "$out") services"
}

if [ "$target" = native ]; then
  test -f "$prefix/include/enscan.h"
  test -f "$prefix/lib/enscan/DEMODLIB.dll" && test ! -e "$prefix/lib/DEMODLIB.dll"
  test -x "$prefix/bin/enscan"
  test -L "$prefix/lib/libenscan.so" && test -L "$prefix/lib/libenscan.so.1" && test -f "$prefix/lib/libenscan.so.1.0.0"
  [ "$(readelf -d "$prefix/lib/libenscan.so.1.0.0" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')" = libenscan.so.1 ]
  exported=$(nm -D --defined-only "$prefix/lib/libenscan.so.1.0.0" | awk '$2 ~ /^[TD]$/ {print $3}' | sort | tr '\n' ' ')
  [ "$exported" = "ENSCAN_DeInitialize ENSCAN_GetMCI ENSCAN_Initialize ENSCAN_SetFICParseCnt ENSCAN_SetFICParseTOut ENSCAN_StartFICParse ENSCAN_StopFICParse " ] \
    || { echo "FAIL: exported symbols: $exported"; exit 1; }

  # 1. pkg-config
  flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs enscan)
  cc -std=c99 -Wall -Wextra -pedantic -o "$work/receiver_pc" "$sample/receiver.c" $flags -Wl,-rpath,"$prefix/lib"
  # 2. find_package(enscan), with the sample's own CMakeLists.txt
  cmake -S "$sample" -B "$work/app/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/app/build" >/dev/null
  # No LD_LIBRARY_PATH: the applications find libenscan through their run
  # path, and the library finds the simulated driver in its own lib/enscan/
  # under this prefix, at the first place it looks.
  for exe in "$work/receiver_pc" "$work/app/build/receiver"; do
    (cd "$work" && env -u LD_LIBRARY_PATH DEMODSIM_RECORDING=$recording timeout 60 "$exe" >out.txt 2>err.txt)
    check_output "$work/out.txt"
    grep -qx "mware target dir = $prefix/lib/enscan/DEMODLIB.dll" "$work/err.txt" \
      || { echo "FAIL: the driver was not looked for in $prefix/lib/enscan:"; cat "$work/err.txt"; exit 1; }
    if grep -q "Middleware Error" "$work/err.txt"; then echo "FAIL: load error traced:"; cat "$work/err.txt"; exit 1; fi
  done
  # The installed tool runs from its prefix alone.
  env -u LD_LIBRARY_PATH timeout 60 "$prefix/bin/enscan" scan "$prefix/share/enscan/recordings/data.fic" >"$work/tool.txt" 2>&1 \
    || { echo "FAIL: installed tool:"; cat "$work/tool.txt"; exit 1; }
  # The whole installed tree has no path into the build tree.
  if grep -rlF "$build" "$prefix" >/dev/null; then echo "FAIL: the install refers to $build:"; grep -rlF "$build" "$prefix"; exit 1; fi
  # A recording that cannot be played fails the start at once, naming it.
  start=$(date +%s)
  if (cd "$work" && DEMODSIM_RECORDING=$work/no-such.fic timeout 60 "$work/receiver_pc" >out.txt 2>err.txt); then
    echo "FAIL: a missing recording was not refused"; exit 1
  fi
  [ $(( $(date +%s) - start )) -le 2 ] || { echo "FAIL: the refusal took more than two seconds"; exit 1; }
  grep -q "no-such.fic" "$work/err.txt" || { echo "FAIL: no line names the recording:"; cat "$work/err.txt"; exit 1; }
else
  for f in bin/enscan.dll lib/libenscan.dll.a lib/enscan.def include/enscan.h bin/DEMODLIB.dll; do
    test -f "$prefix/$f" || { echo "FAIL: $f not installed"; exit 1; }
  done
  i686-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -pedantic -o "$work/receiver.exe" "$sample/receiver.c" \
    -I"$prefix/include" "$prefix/lib/libenscan.dll.a" -luser32
  cp "$prefix/bin/enscan.dll" "$prefix/bin/DEMODLIB.dll" "$work/"
  DEMODSIM_RECORDING=$recording ENSCAN_WINE_BUILD_DIR=$build timeout 120 \
    bash "$src/cmake/wine-run.sh" "$work/receiver.exe" >"$work/out.txt" 2>/dev/null
  check_output "$work/out.txt"
fi
