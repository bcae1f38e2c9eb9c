#!/usr/bin/env bash
# Builds everything, checks that the Windows code compiles and runs all tests under a
# virtual X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
"$root/scripts/check-windows.sh" "$root/build"
# The X clipboard is one for the whole display: the suites that set or read it run one
# at a time after the others, so no test beside them changes it under their feet.
clipboard='(^|/)(ModActions|RealStarts|ExportNames|ListFiles|Readers|Sharing|LogAnalyzerLayout|LogAnalyzerWiring|LogIssueExtraction|LogIssueMenu|LogLoading|HarmonyPatchesList|IssueFilterAndSearch|IssueView|LoadedModsList)\.'
(cd "$root/build" &&
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" sh -c '
    ctest --output-on-failure --parallel "$(nproc)" --timeout 300 -E "$1" &&
    ctest --output-on-failure --timeout 300 -R "$1"' ctest "$clipboard")

# The fuzz targets, when clang is there: built so they can't rot, and each run a few
# seconds from its seed corpus (new inputs go to a scratch folder, not into the sources).
if command -v clang++ >/dev/null 2>&1; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DKOLVANIX_FUZZ=ON \
    "${launcher[@]}" >/dev/null
  targets=$(cd "$root/fuzz/corpus" && ls)
  # shellcheck disable=SC2086
  cmake --build "$root/build-fuzz" --parallel "$(nproc)" --target $targets
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  for target in $targets; do
    mkdir -p "$scratch/$target"
    (cd "$scratch" && "$root/build-fuzz/bin/$target" -max_total_time=5 -print_final_stats=0 \
      "$scratch/$target" "$root/fuzz/corpus/$target" 2>"$scratch/$target.log") ||
      { tail -n 40 "$scratch/$target.log"; echo "fuzz target $target failed"; exit 1; }
  done
fi
