#!/usr/bin/env bash
# The sanitizer runs (clang 14 from Debian), each in a build folder of its own:
#   asan  the suite under AddressSanitizer + LeakSanitizer + UndefinedBehaviorSanitizer (build-asan, which also
#         builds the fuzz targets); the Windows tests are left out of sanitizer builds, and the package tests
#         (cpack, dpkg-deb and lintian over the built files: no code of ours runs in them) are not run there
#   fuzz  every fuzz target over its committed seed corpus (tests/fuzz/corpus, one run per input)
#   tsan  the tests labelled "threads" under ThreadSanitizer (build-tsan; only those tests are built)
# Usage: tools/run-sanitizers.sh [asan|fuzz|tsan]...   (all three when none is named)
# Extra ctest arguments go in CTEST_ARGS; TAVIX_CTEST_LOCK names a lock file ctest runs under.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
asan_dir=${ASAN_BUILD_DIR:-$top/build-asan}
tsan_dir=${TSAN_BUILD_DIR:-$top/build-tsan}
"$top/tools/setup-debian.sh"
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(asan fuzz tsan)

# Lean builds: light debug information (enough for the sanitizers' stack traces), no benchmarks, no tools.
common=(-G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" -DTAVIX_BUILD_TOOLS=OFF)

run_ctest() {
    local dir=$1
    shift
    if [ -n "${TAVIX_CTEST_LOCK:-}" ]; then
        (cd "$dir" && flock "$TAVIX_CTEST_LOCK" ctest --output-on-failure --parallel "$jobs" "$@" ${CTEST_ARGS:-})
    else
        (cd "$dir" && ctest --output-on-failure --parallel "$jobs" "$@" ${CTEST_ARGS:-})
    fi
}

summary=()
# Runs a part and keeps its exit status: called as `timed … || status=1`, the shell does not stop on a failing
# command inside, so the status must be handed back explicitly.
timed() {
    local name=$1
    shift
    local start=$SECONDS rc=0
    "$@" || rc=$?
    summary+=("$name: $((SECONDS - start)) s")
    return $rc
}

asan_built=
build_asan() {
    [ -n "$asan_built" ] && return
    cmake -S "$top" -B "$asan_dir" "${common[@]}" -DTAVIX_SANITIZE=address,undefined -DTAVIX_FUZZ=ON >/dev/null
    cmake --build "$asan_dir" --parallel "$jobs"
    asan_built=1
}

build_tsan() {
    cmake -S "$top" -B "$tsan_dir" "${common[@]}" -DTAVIX_SANITIZE=thread -DTAVIX_FUZZ=OFF >/dev/null
    mapfile -t targets < <(cd "$tsan_dir" && ctest -N -L threads | sed -n 's/^ *Test *#[0-9]*: *//p')
    cmake --build "$tsan_dir" --parallel "$jobs" --target tavix_tsan_qmutex "${targets[@]}"
}

status=0
for part in "${parts[@]}"; do
    case $part in
    asan)
        timed "ASan+UBSan build" build_asan
        timed "ASan+UBSan tests" run_ctest "$asan_dir" -LE "fuzz|packaging" || status=1
        ;;
    fuzz)
        timed "ASan+UBSan build" build_asan
        timed "fuzz corpus replay" run_ctest "$asan_dir" -L fuzz || status=1
        ;;
    tsan)
        timed "TSan build" build_tsan
        timed "TSan tests" run_ctest "$tsan_dir" -L threads || status=1
        ;;
    *)
        echo "unknown part: $part (asan, fuzz or tsan)" >&2
        exit 2
        ;;
    esac
done
printf '%s\n' "${summary[@]}"
exit $status
