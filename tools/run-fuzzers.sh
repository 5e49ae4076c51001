#!/usr/bin/env bash
# Runs fuzz targets for a while and grows their seed corpora: each target runs for the given number of seconds
# (default 300) on its committed corpus, then the inputs that reach new code are merged into
# tests/fuzz/corpus/<target>/. A crashing input is kept in build-asan/fuzz-artifacts/ and the run fails.
# Usage: tools/run-fuzzers.sh [seconds] [target...]   (every target when none is named; they run one after another)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-300}
shift || true
build=${ASAN_BUILD_DIR:-$top/build-asan}
corpora=$top/tests/fuzz/corpus

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    -DTAVIX_BUILD_TOOLS=OFF -DTAVIX_SANITIZE=address,undefined -DTAVIX_FUZZ=ON >/dev/null
targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < <(ls "$corpora")
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

# The same sanitizer options as the corpus replay of CTest.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export LSAN_OPTIONS=fast_unwind_on_malloc=0:suppressions=$top/tests/sanitizers/lsan-fuzz.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
mkdir -p "$build/fuzz-artifacts"
status=0
for target in "${targets[@]}"; do
    found=$(mktemp -d)
    echo "== $target: $seconds s"
    if ! "$build/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-artifacts/$target-" "$found" "$corpora/$target"; then
        status=1
    fi
    "$build/tests/fuzz/$target" -merge=1 "$corpora/$target" "$found" >/dev/null 2>&1 || true
    rm -rf "$found"
done
exit $status
