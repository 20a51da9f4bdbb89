#!/usr/bin/env bash
# Unpacks each release package into an empty folder and, from that folder
# alone, builds the sample with the commands the SDK's README gives and
# runs it on the bundled recording through the simulated driver: every
# service of the recording must show, from any current directory, with no
# LD_LIBRARY_PATH. The Windows package runs under Wine. Each package also
# carries the receiver tool, stripped, which scans the bundled recording
# (enscan.exe under Wine), the licence and the changelog of the source tree;
# the Linux ones the tool's manual page, the .deb a copyright file in
# Debian's machine-readable format.
#   package_test.sh NATIVE_PACKAGES WIN32_PACKAGES SOURCE_DIR   (either folder may be "-" to skip it)
set -euo pipefail
abs() { if [ "$1" = - ]; then echo -; else (cd "$1" && pwd); fi; }
native=$(abs "$1"); win32=$(abs "$2"); src=$(abs "$3")
version=$(sed -n 's/^#define ENSCAN_VERSION_STRING "\(.*\)"/\1/p' "$src/include/enscan.h")
work=$(mktemp -d)
wine_prefix=""
cleanup() {
  if [ -n "$wine_prefix" ]; then WINEPREFIX=$wine_prefix wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# The services of the bundled recording, from its description in the source tree.
expected=$(python3 -c 'import json,sys; print(" ".join(s["sid"] for s in json.load(open(sys.argv[1]))["services"]))' \
  "$src/tests/data/corpus/data.json")
elsewhere=$work/elsewhere # an unrelated current directory
mkdir -p "$elsewhere"
passed=0

fail() { echo "FAIL: $*"; exit 1; }
check_services() { # output-file what
  for sid in $expected; do
    grep -qi "service $sid" "$1" || { echo "FAIL: $2: service $sid missing:"; cat "$1"; exit 1; }
  done
  echo "ok: $2: $(grep -c '^service' "$1") services"
  passed=$((passed + 1))
}
no_debug_sections() { # objdump file
  if "$1" -h "$2" | grep -q '\.debug_'; then fail "$2 is not stripped"; fi
}
# The tool's report names every service of the recording.
check_tool_report() { # output-file what
  local sid
  for sid in $expected; do
    grep -qi "^service $sid " "$1" || { echo "FAIL: $2: service $sid missing:"; cat "$1"; exit 1; }
  done
  echo "ok: $2: $(grep -ci '^service' "$1") services"
  passed=$((passed + 1))
}
# The licence and the changelog, as in the source tree, in each folder given.
check_legal_files() { # what folder...
  local what=$1 dir f; shift
  for dir in "$@"; do
    for f in LICENSE CHANGELOG.md; do
      test -f "$dir/$f" || fail "$what: no $f in ${dir#"$work"/}"
      cmp -s "$dir/$f" "$src/$f" || fail "$what: ${dir#"$work"/}/$f differs from the source tree's"
    done
  done
  grep -q '^MIT License' "$src/LICENSE" && grep -q 'Copyright (c) 2026-2027 the enscan developers' "$src/LICENSE" \
    || fail "LICENSE is not the MIT licence of the enscan developers"
  echo "ok: $what: LICENSE and CHANGELOG.md"
  passed=$((passed + 1))
}
# The manual page: present, and (where groff is installed) free of roff
# warnings and covering both commands and their options.
check_man_page() { # file what
  test -f "$1" || fail "$2: no manual page $1"
  if command -v groff >/dev/null; then
    local warnings
    warnings=$(groff -man -Tutf8 -ww -z "$1" 2>&1)
    [ -z "$warnings" ] || fail "$2: the manual page has roff warnings: $warnings"
    groff -man -Tascii -P-c -P-b -P-u "$1" 2>/dev/null >"$work/man.txt"
    for word in 'enscan scan' 'enscan watch' --count --timeout --pace --format --trace --runs --gone-after \
                --verbose 'EXIT STATUS' 'tcp://'; do
      grep -qF -- "$word" "$work/man.txt" || fail "$2: the manual page does not mention $word"
    done
  fi
  echo "ok: $2: manual page"
  passed=$((passed + 1))
}
# Debian's machine-readable copyright format: a header paragraph naming the
# format, a Files paragraph with the copyright and the licence, and the
# licence's text, which is that of LICENSE.
check_deb_copyright() { # file
  python3 - "$1" "$src/LICENSE" <<'PY' || fail "deb: copyright file"
import sys
text = open(sys.argv[1]).read()
paragraphs = [p for p in text.split("\n\n") if p.strip()]
def fields(p):
    out, key = {}, None
    for line in p.split("\n"):
        if line.startswith(" "):
            out[key].append(line[1:])
        else:
            key, _, value = line.partition(":")
            out[key] = [value.strip()]
    return out
parsed = [fields(p) for p in paragraphs]
assert parsed[0]["Format"][0] == "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/", parsed[0]
files = next(p for p in parsed if "Files" in p)
assert files["Files"][0] == "*" and files["Copyright"][0] == "2026-2027 the enscan developers", files
name = files["License"][0]
standalone = next(p for p in parsed if "License" in p and "Files" not in p and p["License"][0] == name)
body = "\n".join("" if l == "." else l for l in standalone["License"][1:])
license = open(sys.argv[2]).read()
permission = license[license.index("Permission is hereby granted"):].strip()
assert body == permission, "the licence text differs from LICENSE"
PY
  echo "ok: deb: copyright file (machine-readable, $(sed -n 's/^License: //p' "$1" | head -1))"
  passed=$((passed + 1))
}
# A wrong recording path stops the start at once (within the given seconds,
# a program start included), with a line naming the path.
check_refusal() { # what seconds command...
  local what=$1 limit=$2; shift 2
  local start=$SECONDS
  if "$@" </dev/null >"$work/refused.out" 2>"$work/refused.err"; then fail "$what: a missing recording was not refused"; fi
  [ $((SECONDS - start)) -le "$limit" ] || fail "$what: the refusal took more than $limit seconds"
  grep -q 'no-such-recording.fic' "$work/refused.err" "$work/refused.out" \
    || { echo "FAIL: $what: no line names the recording:"; cat "$work/refused.err" "$work/refused.out"; exit 1; }
  echo "ok: $what: a wrong recording path is refused at once"
  passed=$((passed + 1))
}
# The shell block that follows a line starting with the given text in the
# package's README, without its SDK= line (the test sets SDK itself).
readme_block() { # readme marker
  python3 - "$1" "$2" <<'PY'
import sys
lines = open(sys.argv[1]).read().split("\n")
start = next(i for i, l in enumerate(lines) if l.startswith(sys.argv[2]))
first = next(i for i in range(start, len(lines)) if lines[i].startswith("```sh"))
end = next(i for i in range(first + 1, len(lines)) if lines[i].startswith("```"))
print("\n".join(l for l in lines[first + 1:end] if not l.startswith("SDK=")))
PY
}
run_readme_block() { # readme marker sdk what
  local block rc=0
  block=$(readme_block "$1" "$2")
  [ -n "$block" ] || fail "$4: no command in the README after '$2'"
  (cd "$elsewhere" && export SDK=$3 && env -u LD_LIBRARY_PATH bash -euo pipefail -c "$block" \
     >"$work/out.txt" 2>"$work/err.txt") || rc=$?
  [ $rc -eq 0 ] || { echo "$block"; cat "$work/err.txt"; fail "$4 exited with $rc"; }
  tr -d '\r' <"$work/out.txt" >"$work/out-unix.txt"
  check_services "$work/out-unix.txt" "$4"
}
run_linux_sample() { # sdk-root exe what
  local sdk=$1 exe=$2 what=$3
  local rc=0
  (cd "$elsewhere" && env -u LD_LIBRARY_PATH DEMODSIM_RECORDING="$sdk/share/enscan/recordings/data.fic" \
     timeout 60 "$exe" >"$work/out.txt" 2>"$work/err.txt") || rc=$?
  [ $rc -eq 0 ] || { cat "$work/err.txt"; fail "$what exited with $rc"; }
  check_services "$work/out.txt" "$what"
  grep -qx "mware target dir = $sdk/lib/enscan/DEMODLIB.dll" "$work/err.txt" \
    || { echo "FAIL: $what: the driver was not looked for in $sdk/lib/enscan:"; cat "$work/err.txt"; exit 1; }
  if grep -q 'Middleware Error' "$work/err.txt"; then fail "$what: load error traced"; fi
}

if [ "$native" != - ]; then
  # ---- Linux .tar.gz ----
  mkdir -p "$work/tgz"
  tar -xzf "$native/enscan-$version-linux-x86_64.tar.gz" -C "$work/tgz"
  SDK=$work/tgz/enscan-$version-linux-x86_64
  test -f "$SDK/README.md" || fail "tar.gz: no README.md at the top"
  no_debug_sections objdump "$SDK/lib/libenscan.so.$version"
  [ "$(readelf -d "$SDK/lib/libenscan.so.$version" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')" = libenscan.so.1 ] \
    || fail "tar.gz: SONAME"
  # The README's command as it stands there: build, then run, from elsewhere.
  run_readme_block "$SDK/README.md" 'Linux, from the `.tar.gz`' "$SDK" "tar.gz README command"
  grep -qx "mware target dir = $SDK/lib/enscan/DEMODLIB.dll" "$work/err.txt" || fail "tar.gz README command: driver path"
  if grep -q 'Middleware Error' "$work/err.txt"; then fail "tar.gz README command: load error traced"; fi
  # pkg-config and CMake, as sdk.md gives them.
  (cd "$elsewhere" && PKG_CONFIG_PATH=$SDK/lib/pkgconfig && export PKG_CONFIG_PATH &&
   cc -std=c99 -o receiver-pc "$SDK/share/doc/enscan/examples/receiver.c" $(pkg-config --cflags --libs enscan) \
     -Wl,-rpath,"$SDK/lib")
  run_linux_sample "$SDK" "$elsewhere/receiver-pc" "tar.gz sample (pkg-config)"
  cmake -S "$SDK/share/doc/enscan/examples" -B "$work/cmake-tgz" -DCMAKE_PREFIX_PATH="$SDK" >/dev/null
  cmake --build "$work/cmake-tgz" >/dev/null
  run_linux_sample "$SDK" "$work/cmake-tgz/receiver" "tar.gz sample (CMake)"
  check_refusal "tar.gz sample" 2 env DEMODSIM_RECORDING="$work/no-such-recording.fic" timeout 60 "$elsewhere/receiver"
  # The tool runs from the unpacked tree alone.
  no_debug_sections objdump "$SDK/bin/enscan"
  (cd "$elsewhere" && env -u LD_LIBRARY_PATH timeout 60 "$SDK/bin/enscan" scan "$SDK/share/enscan/recordings/data.fic" \
     >"$work/tool.txt" 2>"$work/tool.err") || { cat "$work/tool.txt" "$work/tool.err"; fail "tar.gz: the tool failed"; }
  check_tool_report "$work/tool.txt" "tar.gz tool"
  check_legal_files tar.gz "$SDK" "$SDK/share/doc/enscan"
  check_man_page "$SDK/share/man/man1/enscan.1" tar.gz

  # ---- Linux .deb, unpacked (not installed) ----
  deb="$native/enscan_${version}_amd64.deb"
  [ "$(dpkg-deb -f "$deb" Package)" = enscan ] || fail "deb: package name"
  dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./shlibs | grep -q '^libenscan 1 enscan' || fail "deb: shlibs"
  mkdir -p "$work/deb"
  dpkg-deb -x "$deb" "$work/deb"
  root=$work/deb/usr
  test ! -e "$root/README.md" || fail "deb: README.md at the top of /usr"
  test -f "$root/share/doc/enscan/README.md" || fail "deb: no README.md in the doc folder"
  (cd "$elsewhere" && PKG_CONFIG_PATH=$root/lib/pkgconfig && export PKG_CONFIG_PATH &&
   cc -std=c99 -o receiver-deb "$root/share/doc/enscan/examples/receiver.c" $(pkg-config --cflags --libs enscan) \
     -Wl,-rpath,"$root/lib")
  run_linux_sample "$root" "$elsewhere/receiver-deb" "deb sample"
  no_debug_sections objdump "$root/bin/enscan"
  (cd "$elsewhere" && env -u LD_LIBRARY_PATH timeout 10 "$root/bin/enscan" --help >"$work/tool.txt" 2>&1) \
    || { cat "$work/tool.txt"; fail "deb: enscan --help failed"; }
  (cd "$elsewhere" && env -u LD_LIBRARY_PATH timeout 60 "$root/bin/enscan" scan "$root/share/enscan/recordings/data.fic" \
     >"$work/tool.txt" 2>"$work/tool.err") || { cat "$work/tool.txt" "$work/tool.err"; fail "deb: the tool failed"; }
  check_tool_report "$work/tool.txt" "deb tool"
  check_legal_files deb "$root/share/doc/enscan"
  check_man_page "$root/share/man/man1/enscan.1" deb
  check_deb_copyright "$root/share/doc/enscan/copyright"
fi

if [ "$win32" != - ]; then
  # ---- Windows zip, under Wine in a prefix of its own ----
  mkdir -p "$work/zip"
  (cd "$work/zip" && cmake -E tar xf "$win32/enscan-$version-win32.zip")
  SDK=$work/zip/enscan-$version-win32
  for f in README.md bin/enscan.dll bin/DEMODLIB.dll bin/receiver.exe bin/enscan.exe lib/libenscan.dll.a lib/enscan.def \
           include/enscan.h lib/cmake/enscan/toolchain-mingw-i686.cmake share/enscan/recordings/data.fic \
           share/doc/enscan/examples/receiver.c; do
    test -f "$SDK/$f" || fail "zip: $f missing"
  done
  objdump=i686-w64-mingw32-objdump
  no_debug_sections $objdump "$SDK/bin/enscan.dll"
  no_debug_sections $objdump "$SDK/bin/DEMODLIB.dll"
  no_debug_sections $objdump "$SDK/bin/enscan.exe"
  check_legal_files zip "$SDK" "$SDK/share/doc/enscan"
  # The copyright notice in enscan.dll's version resource (UTF-16 strings).
  python3 - "$SDK/bin/enscan.dll" <<'PY' || fail "zip: enscan.dll's version resource has no LegalCopyright"
import sys
data = open(sys.argv[1], "rb").read()
key = "LegalCopyright".encode("utf-16-le")
at = data.index(key)
assert "2026-2027 the enscan developers".encode("utf-16-le") in data[at:at + 256]
PY
  echo "ok: zip: LegalCopyright in enscan.dll"; passed=$((passed + 1))
  # The simulated driver exports its C functions and nothing else.
  exports=$($objdump -p "$SDK/bin/DEMODLIB.dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s*\[ *[0-9]+\]' | awk '{print $NF}')
  others=$(echo "$exports" | grep -v -E '^(TUNDRV_SetMWFICCallBack|DEMODSIM_[A-Za-z]+)$' || true)
  [ -z "$others" ] || fail "zip: DEMODLIB.dll exports more than its C functions: $others"
  lld_link=$(command -v lld-link-14 || command -v lld-link || true)
  clang_c=$(command -v clang-14 || command -v clang || true)

  export WINEPREFIX=$work/wineprefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  unset DISPLAY
  wine_prefix=$WINEPREFIX
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  # A persistent server keeps each program start short.
  wineserver -p 60 </dev/null >/dev/null 2>&1 || true
  run_windows() { # exe what [cwd]
    local exe=$1 what=$2 cwd=${3:-$elsewhere} rc=0
    (cd "$cwd" && DEMODSIM_RECORDING="$SDK/share/enscan/recordings/data.fic" timeout 120 wine "$exe" \
       </dev/null >"$work/out.txt" 2>"$work/err.txt") || rc=$?
    [ $rc -eq 0 ] || { cat "$work/err.txt"; fail "$what exited with $rc"; }
    tr -d '\r' <"$work/out.txt" >"$work/out-unix.txt"
    check_services "$work/out-unix.txt" "$what"
  }
  # The README's command: the ready-built sample, from elsewhere.
  run_readme_block "$SDK/README.md" 'Under Wine on Linux' "$SDK" "zip README command (ready-built receiver.exe)"
  check_refusal "zip ready-built receiver.exe" 5 env DEMODSIM_RECORDING="$work/no-such-recording.fic" \
    timeout 120 wine "$SDK/bin/receiver.exe"
  # Cross-built with the package's toolchain file; the sample's build puts
  # the two DLLs beside the program.
  cmake -S "$SDK/share/doc/enscan/examples" -B "$work/cmake-zip" \
    -DCMAKE_TOOLCHAIN_FILE="$SDK/lib/cmake/enscan/toolchain-mingw-i686.cmake" >/dev/null
  cmake --build "$work/cmake-zip" >/dev/null
  run_windows "$work/cmake-zip/receiver.exe" "zip sample (CMake, toolchain file)"
  # MSVC's way: an object for the MSVC target linked with the package's
  # enscan.lib (clang and lld-link stand in for cl and link; no C runtime,
  # so the program calls two exports and ends with their verdict).
  if [ -f "$SDK/lib/enscan.lib" ] && [ -n "$lld_link" ] && [ -n "$clang_c" ]; then
    mkdir -p "$work/msvc"
    cat >"$work/msvc/app.c" <<'C'
#include "enscan.h"
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
void __cdecl mainCRTStartup(void) {
    uint16_t count = 480;
    ExitProcess(ENSCAN_SetFICParseCnt(&count) == 1 && ENSCAN_SetFICParseCnt(0) == 0 ? 7 : 1);
}
C
    "$clang_c" --target=i686-pc-windows-msvc -ffreestanding -fno-builtin -O1 -I"$SDK/include" \
      -c "$work/msvc/app.c" -o "$work/msvc/app.obj"
    "$lld_link" /nologo /safeseh:no /subsystem:console /entry:mainCRTStartup /nodefaultlib "$work/msvc/app.obj" \
      "$SDK/lib/enscan.lib" /usr/i686-w64-mingw32/lib/libkernel32.a /out:"$SDK/bin/app-msvc.exe" >/dev/null
    rc=0; (cd "$elsewhere" && timeout 60 wine "$SDK/bin/app-msvc.exe" </dev/null >/dev/null 2>&1) || rc=$?
    [ $rc -eq 7 ] || fail "zip: a program linked with enscan.lib ended with $rc, not 7"
    echo "ok: zip enscan.lib (MSVC-style link)"; passed=$((passed + 1))
  elif [ -f "$SDK/lib/enscan.lib" ]; then
    echo "note: no clang/lld-link here; enscan.lib not linked"
  fi
  # The tool, from elsewhere, on the bundled recording given as a Windows path.
  rc=0
  (cd "$elsewhere" && timeout 120 wine "$SDK/bin/enscan.exe" scan "$(winepath -w "$SDK/share/enscan/recordings/data.fic")" \
     </dev/null >"$work/tool.txt" 2>"$work/tool.err") || rc=$?
  [ $rc -eq 0 ] || { cat "$work/tool.txt" "$work/tool.err"; fail "zip: enscan.exe exited with $rc"; }
  tr -d '\r' <"$work/tool.txt" >"$work/tool-unix.txt"
  check_tool_report "$work/tool-unix.txt" "zip tool (enscan.exe)"
  # MinGW directly, against the import library.
  i686-w64-mingw32-gcc-posix -std=c99 -o "$SDK/bin/receiver-gcc.exe" "$SDK/share/doc/enscan/examples/receiver.c" \
    -I"$SDK/include" "$SDK/lib/libenscan.dll.a" -luser32 -static
  run_windows "$SDK/bin/receiver-gcc.exe" "zip sample (MinGW, libenscan.dll.a)"
fi

echo "package checks: all $passed ok"
