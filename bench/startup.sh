#!/usr/bin/env bash
# Start-up benchmark, offscreen, all measured in one run:
#   (a) a silent run in an acceptance world (logging on) whose (already running) update service answers the
#       version request at once with the local version, so the program decides and exits; once in zh_CN, the
#       default language, and once in en_US;
#   (b) a second start with the same appname handing over to a running instance (which shows its window);
#   (c) the baseline: a bare Qt Widgets program with one 540 x 380 frameless window and a label, ended after
#       its first paint (bench_bare_window).
# Wall time: median of hyperfine runs. Memory: median peak resident set of /usr/bin/time -v runs.
# Prints the ratios (a)/(c) for each language and (b)/(c). Goals: (a) <= 1.3x wall and <= 1.0x memory of (c);
# (b) <= 1.0x wall.
#
#   bench/startup.sh [runs]        default 20 (hyperfine) and 10 (memory)
#   TAVIX_BENCH_UPDATER=<program>  measures that build of the updater instead (an earlier one, to compare)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$top/build}
runs=${1:-20}
memory_runs=$(((runs + 1) / 2))
for tool in hyperfine /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool (tools/setup-debian.sh installs it)" >&2; exit 1; }
done
[[ -d "$build" ]] || cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target TavixSoftwareUpdate TavixUpdateServiceDouble tavix_webserver_standin \
    tavix_acceptance_world bench_bare_window >/dev/null

work=$(mktemp -d)
marks=()
stop_worlds() {
    local environ pid mark
    for mark in "${marks[@]}"; do
        for environ in /proc/[0-9]*/environ; do
            pid=${environ#/proc/}
            pid=${pid%/environ}
            if grep -qz "^TAVIX_ACCEPTANCE_MARK=$mark\$" "$environ" 2>/dev/null; then
                kill -9 "$pid" 2>/dev/null || true
            fi
        done
    done
    rm -rf "$work"
}
trap stop_worlds EXIT
export QT_QPA_PLATFORM=offscreen

updater=${TAVIX_BENCH_UPDATER:-$build/src/TavixSoftwareUpdate}

world() { # folder scenario language [options...]
    local root=$1 scenario=$2 language=$3
    shift 3
    "$build/tests/e2e/tavix_acceptance_world" --root "$root" --scenario "$scenario" --language "$language" \
        --updater "$updater" --service "$build/tests/doubles/TavixUpdateServiceDouble" \
        --webserver "$build/tests/e2e/tavix_webserver_standin" "$@"
    marks+=("$(. "$root/world.env" && echo "$WORLD_MARK")")
}

# Median peak resident set (kB) of a command.
peak_memory() {
    local i
    for ((i = 0; i < memory_runs; i++)); do
        /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}'
    done | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

# (a): the service runs before the first measured start, as an installed service would.
silent_run() { # language
    local language=$1
    world "$work/a-$language" current "$language" --silent
    (
        . "$work/a-$language/world.env"
        cd "$(dirname "$WORLD_SERVICE")" && exec "$WORLD_SERVICE" >/dev/null 2>&1
    ) &
    disown
    (
        . "$work/a-$language/world.env"
        for _ in $(seq 50); do [[ -S "$ALLUSERSPROFILE/Ombrel/TavixUpdateService/kelipc-23336.sock" ]] && break; sleep 0.1; done
        # Check the run really decides and ends before measuring it.
        "$WORLD_PROGRAM" "$WORLD_MESSAGE" || { echo "the silent run failed" >&2; exit 1; }
        grep -q "KelUpdateMainPage closeWindow" "$WORLD_LOG_DIR"/log_*.txt || { echo "the silent run did not decide" >&2; exit 1; }
        hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/a-$language.json" -n "(a) silent run, $language" \
            "$WORLD_PROGRAM $WORLD_MESSAGE" >&2
        peak_memory "$WORLD_PROGRAM" "$WORLD_MESSAGE" >"$work/a-$language.rss"
    )
}
silent_run zh_CN
silent_run en_US

# (b): a running instance waits with its window; every measured start hands over to it.
world "$work/b" installed zh_CN
(
    . "$work/b/world.env"
    "$WORLD_PROGRAM" "$WORLD_MESSAGE" >/dev/null 2>&1 &
    for _ in $(seq 100); do grep -qs "KelUpdateMainPage showNewestFrame" "$WORLD_LOG_DIR"/log_*.txt && break; sleep 0.1; done
    grep -qs "KelUpdateMainPage showNewestFrame" "$WORLD_LOG_DIR"/log_*.txt || { echo "no running instance" >&2; exit 1; }
    hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/b.json" -n "(b) second start" \
        "$WORLD_PROGRAM $WORLD_MESSAGE" >&2
    peak_memory "$WORLD_PROGRAM" "$WORLD_MESSAGE" >"$work/b.rss"
)

# (c): the bare baseline.
hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/c.json" -n "(c) bare window" "$build/bench/bench_bare_window" >&2
peak_memory "$build/bench/bench_bare_window" >"$work/c.rss"

python3 - "$work" <<'EOF'
import json, sys
work = sys.argv[1]
runs = (("a-zh_CN", "silent run, zh_CN"), ("a-en_US", "silent run, en_US"), ("b", "second start"), ("c", "bare window"))
median = {k: json.load(open(f"{work}/{k}.json"))["results"][0]["median"] for k, _ in runs}
rss = {k: int(open(f"{work}/{k}.rss").read().strip() or 0) for k, _ in runs}
for k, name in runs:
    print(f"({k[0]}) {name:18} median wall {median[k] * 1000:8.1f} ms   peak RSS {rss[k] / 1024:7.1f} MiB")
for k in ("a-zh_CN", "a-en_US"):
    print(f"(a)/(c) {k[2:]}  wall {median[k] / median['c']:.2f} (goal <= 1.3)   memory {rss[k] / rss['c']:.2f} (goal <= 1.0)")
print(f"(b)/(c)        wall {median['b'] / median['c']:.2f} (goal <= 1.0)   memory {rss['b'] / rss['c']:.2f}")
EOF
