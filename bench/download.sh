#!/usr/bin/env bash
# Download benchmark, both measured in one run from the same nginx on loopback (no rate limit):
#   (a) the update service downloading one signed package for an updater's request, until it reports the
#       download finished and verified ("ID_Server_Finished" true): bench_service_download;
#   (b) the baseline: curl fetching the same package and its signature to a file;
#   (c) the same followed by minisign's own check of the signature, the work the service does besides.
# Wall time: median of hyperfine runs; the service's cache is emptied before each of its runs.
# Prints the medians and the ratios (a)/(b) and (a)/(c).
#
#   bench/download.sh [MiB] [runs]        default 256 MiB, 5 runs
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$top/build}
mib=${1:-256}
runs=${2:-5}
for tool in hyperfine minisign curl /usr/sbin/nginx; do
    command -v "$tool" >/dev/null || { echo "needs $tool (tools/setup-debian.sh installs it)" >&2; exit 1; }
done
[[ -d "$build" ]] || cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target TavixUpdateService bench_service_download >/dev/null

work=$(mktemp -d)
service_pid=""
cleanup() {
    [[ -n "$service_pid" ]] && kill "$service_pid" 2>/dev/null || true
    "$top/tools/demo-cloud.sh" --stop "$work/cloud"
    rm -rf "$work"
}
trap cleanup EXIT

# The cloud, unthrottled, with one package of the given size.
DEMO_LIMIT_RATE=0 DEMO_PAYLOAD_BYTES=$((mib * 1024 * 1024)) \
    "$top/tools/demo-cloud.sh" "$work/cloud" "$work/product/version.ini" BenchModel >/dev/null
# shellcheck disable=SC1091
source "$work/cloud/cloud.env"
url="${CLOUD_URL}packages/BenchModel.tar.gz"

# The service's world.
export ALLUSERSPROFILE=$work/ProgramData XDG_CONFIG_DIRS=$work/xdg
service_dir=$ALLUSERSPROFILE/Ombrel/TavixUpdateService
mkdir -p "$work/product"
printf '[versionInformation]\nversion=1.0.0\n' >"$work/product/version.ini"
"$top/tools/service-folder.sh" --common "$ALLUSERSPROFILE" --xdg "$XDG_CONFIG_DIRS" \
    --program "$build/src/TavixUpdateService" --cloud "$CLOUD_URL" --public-key "$CLOUD_PUBLIC_KEY" >/dev/null
(cd "$ALLUSERSPROFILE" && exec "$service_dir/TavixUpdateService" >"$work/service.out" 2>&1) &
service_pid=$!
sleep 0.5

hyperfine --runs "$runs" --export-json "$work/times.json" \
    --prepare "rm -rf '$service_dir/cache' '$work/curl'; mkdir -p '$work/curl'" \
    -n service "'$build/bench/bench_service_download' BenchModel '$url' 2.0.0 600" \
    -n curl "curl -sf -o '$work/curl/p' '$url' && curl -sf -o '$work/curl/p.minisig' '$url.minisig'" \
    -n curl+verify "curl -sf -o '$work/curl/p' '$url' && curl -sf -o '$work/curl/p.minisig' '$url.minisig' && minisign -Vq -p '$work/cloud/demo.pub' -m '$work/curl/p'" >&2

python3 - "$work/times.json" "$mib" <<'EOF'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
mib = float(sys.argv[2])
service, curl, verified = results["service"], results["curl"], results["curl+verify"]
print(f"package {mib:.0f} MiB")
print(f"(a) service download  median {service:.3f} s  ({mib / service:.0f} MiB/s)")
print(f"(b) curl              median {curl:.3f} s  ({mib / curl:.0f} MiB/s)")
print(f"(c) curl + minisign -V median {verified:.3f} s  ({mib / verified:.0f} MiB/s)")
print(f"ratio (a)/(b): {service / curl:.2f}   (a)/(c): {service / verified:.2f}")
EOF
