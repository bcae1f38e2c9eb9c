#!/usr/bin/env bash
# Builds everything, checks that the Windows code compiles and runs all tests under a
# virtual X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
"$root/scripts/check-windows.sh" "$root/build"
cd "$root/build"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure --parallel "$(nproc)" --timeout 300
