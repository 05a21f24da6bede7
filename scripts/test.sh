#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then the same
# tests once more under AddressSanitizer and UndefinedBehaviorSanitizer. The summary
# line of each pass is printed again at the very end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
jobs=$(nproc)
# ccache keeps the compiles over the test programs' precompiled header only with these.
export CCACHE_SLOPPINESS=pch_defines,time_macros
summaries=()
status=0

# run_suite <label> <build folder> [cmake arguments...]
run_suite() {
  local label=$1 dir=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  if ! cmake --build "$dir" -j "$jobs"; then
    summaries+=("$label ($dir/): the build failed")
    status=1
    return
  fi
  mkdir -p "$dir"
  local log="$dir/ctest.log" rc=0
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 | tee "$log" || rc=$?
  [ "$rc" -eq 0 ] || status=1
  local line
  line=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || true)
  summaries+=("$label ($dir/): ${line:-no test summary (ctest exited with $rc)}")
}

run_suite "plain build" build
if [ "${SUITE_SKIP_SANITIZE:-0}" != 1 ]; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite "sanitizer build" build-asan -DCMAKE_BUILD_TYPE=Debug -DSUITE_SANITIZE=ON
fi

echo
printf '%s\n' "${summaries[@]}"
exit "$status"
