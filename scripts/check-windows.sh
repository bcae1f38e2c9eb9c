#!/usr/bin/env bash
# Compiles every translation unit of the programs and their libraries (not tests, benchmarks
# or fuzz targets) for Windows with the MinGW-w64 cross compiler, syntax only, so that code
# written for Windows is at least compiled on every run. Stops at the first file that fails.
#
# Usage: scripts/check-windows.sh [build folder]   (default: build/, configured and built)
#
# It takes each file's include folders and defines from the build's compile_commands.json
# and the generated moc/uic/rcc sources and headers from the build tree, then adds what a
# Windows build with MinGW uses: the defines of Qt's win32-g++ mkspec (UNICODE, _UNICODE,
# WIN32, MINGW_HAS_SECURE_API=1) and that mkspec in place of linux-g++. The libraries'
# headers are found after MinGW's own, through a folder that holds only the headers of the
# listed library packages, so a system header MinGW lacks is never taken from Linux.
#
# Catches: code in Windows branches (_WIN32) that does not compile, Win32 calls and types
# used wrongly or undeclared, Linux/POSIX headers or calls outside those branches, names
# Windows headers take as macros (min, max, ERROR, ...), C++ that only GCC on Linux accepts.
# Can't catch: link errors (missing functions, libraries, exports), anything that differs at
# run time, code that depends on how Qt or a library was configured for Windows (this uses
# the Linux builds' headers and configuration), moc output of Windows-only signals and slots
# (the moc step ran for Linux), and MSVC-only trouble.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
compiler=x86_64-w64-mingw32-g++-posix
# The libraries whose headers the programs include, besides Qt (see kolvanix_thirdparty),
# and ICU, which Debian's libxml2 headers include.
library_packages=(libcurl4-openssl-dev libxml2-dev libarchive-dev zlib1g-dev nlohmann-json3-dev
  libeigen3-dev libuchardet-dev libpng-dev libjpeg62-turbo-dev libwebp-dev
  libicu-dev)

command -v "$compiler" >/dev/null || { echo "check-windows: $compiler missing (scripts/setup.sh)" >&2; exit 1; }
[ -f "$build/compile_commands.json" ] || { echo "check-windows: no $build/compile_commands.json; build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
headers="$work/include"
mkdir -p "$headers" "$work/units"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
for package in "${library_packages[@]}"; do
  dpkg -L "$package" | sed -n -E "s#^(/usr/include(/$multiarch)?/[^/]+).*#\1#p" | sort -u |
    while read -r entry; do
      [ "$entry" = "/usr/include/$multiarch" ] || ln -sfn "$entry" "$headers/"
    done
done
# libxml2 declares its converters with iconv's type; on Windows that header comes from
# libiconv, which MinGW does not ship.
printf '#pragma once\ntypedef void *iconv_t;\n' >"$headers/iconv.h"

# One response file per translation unit: its flags, the Windows additions, the file.
python3 - "$root" "$build" "$headers" "$work/units" <<'EOF'
import json, os, shlex, sys

root, build, headers, units = sys.argv[1:]
not_product = ("tests", "bench", "fuzz")
kept = ("-D", "-I", "-isystem", "-std=")
count = 0
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    words = entry.get("arguments") or shlex.split(entry["command"])
    output = words[words.index("-o") + 1] if "-o" in words else ""
    if os.path.isabs(output):
        output = os.path.relpath(output, build)
    if output.split("/")[0] in not_product:
        continue
    flags, i = [], 1
    while i < len(words):
        word = words[i]
        if word in ("-I", "-isystem", "-D"):
            flags += [word, words[i + 1]]
            i += 2
            continue
        if word.startswith(kept) or word in ("-Wall", "-Wextra"):
            flags.append(word)
        i += 1
    flags = [f.replace("/mkspecs/linux-g++", "/mkspecs/win32-g++") for f in flags]
    flags += ["-DUNICODE", "-D_UNICODE", "-DWIN32",
              "-DMINGW_HAS_SECURE_API=1", "-idirafter", headers, "-fsyntax-only",
              os.path.join(entry["directory"], entry["file"])]
    count += 1
    with open(os.path.join(units, "%04d.rsp" % count), "w") as out:
        out.write("\n".join(shlex.quote(f) for f in flags) + "\n")
EOF

# xargs stops starting files once one exits with 255.
jobs=${KOLVANIX_CHECK_JOBS:-$(nproc)}
count=$(find "$work/units" -name '*.rsp' | wc -l)
echo "check-windows: $count files, $jobs at a time"
if ! find "$work/units" -name '*.rsp' -print0 | sort -z |
  xargs -0 -P "$jobs" -n 1 sh -c '"$0" "@$1" || exit 255' "$compiler"; then
  echo "check-windows: FAILED (see the first error above)" >&2
  exit 1
fi
echo "check-windows: all $count files compile for Windows"
