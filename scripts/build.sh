#!/usr/bin/env bash
# Configures and builds everything into build/ (Release with debug info).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export CCACHE_BASEDIR="$root"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
# Qt's moc/uic step of an existing build tree misses classes in files added since;
# forgetting its time stamps makes it look again (cheap: it keeps a cache).
find "$root/build" -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build "$root/build" --parallel "$(nproc)"
