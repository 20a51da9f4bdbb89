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

cmake --install "$build" --prefix "$prefix" >/dev/null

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
  test -L "$prefix/lib/libenscan.so" && test -L "$prefix/lib/libenscan.so.1" && test -f "$prefix/lib/libenscan.so.1.0.0"
  [ "$(readelf -d "$prefix/lib/libenscan.so.1.0.0" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')" = libenscan.so.1 ]
  exported=$(nm -D --defined-only "$prefix/lib/libenscan.so.1.0.0" | awk '$2 ~ /^[TD]$/ {print $3}' | sort | tr '\n' ' ')
  [ "$exported" = "ENSCAN_DeInitialize ENSCAN_GetMCI ENSCAN_Initialize ENSCAN_SetFICParseCnt ENSCAN_SetFICParseTOut ENSCAN_StartFICParse ENSCAN_StopFICParse " ] \
    || { echo "FAIL: exported symbols: $exported"; exit 1; }

  # 1. pkg-config
  flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs enscan)
  cc -std=c99 -Wall -Wextra -pedantic -o "$work/receiver_pc" "$src/examples/receiver.c" $flags
  # 2. find_package(enscan)
  mkdir -p "$work/app"
  cp "$src/examples/receiver.c" "$work/app/"
  cat > "$work/app/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.25)
project(receiver C)
find_package(enscan 1 REQUIRED)
add_executable(receiver receiver.c)
target_link_libraries(receiver PRIVATE enscan::enscan)
CM
  cmake -S "$work/app" -B "$work/app/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/app/build" >/dev/null
  for exe in "$work/receiver_pc" "$work/app/build/receiver"; do
    DEMODSIM_RECORDING=$recording LD_LIBRARY_PATH=$prefix/lib timeout 60 "$exe" >"$work/out.txt" 2>/dev/null
    check_output "$work/out.txt"
  done
else
  for f in bin/enscan.dll lib/libenscan.dll.a lib/enscan.def include/enscan.h bin/DEMODLIB.dll; do
    test -f "$prefix/$f" || { echo "FAIL: $f not installed"; exit 1; }
  done
  i686-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -pedantic -o "$work/receiver.exe" "$src/examples/receiver.c" \
    -I"$prefix/include" "$prefix/lib/libenscan.dll.a" -luser32
  cp "$prefix/bin/enscan.dll" "$prefix/bin/DEMODLIB.dll" "$work/"
  DEMODSIM_RECORDING=$recording ENSCAN_WINE_BUILD_DIR=$build timeout 120 \
    bash "$src/cmake/wine-run.sh" "$work/receiver.exe" >"$work/out.txt" 2>/dev/null
  check_output "$work/out.txt"
fi
