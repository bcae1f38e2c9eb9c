#!/usr/bin/env bash
# Builds Kolvanix and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
exec "$root/build/bin/Kolvanix" "$@"
