#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine to the running updater: packages, build, one start with a
# sample launch message (under xvfb-run when there is no display).
#
# The updater only comes up when the local update service is installed, so the demonstration lays out its
# own common application-data folder (build/demo/ProgramData, passed as ALLUSERSPROFILE) with a stand-in
# update service in the service folder. The updater starts the stand-in's two processes; they are stopped
# again when the updater has ended.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/setup-debian.sh"
"$top/tools/build.sh"
build=${BUILD_DIR:-$top/build}

common=$build/demo/ProgramData
service=$common/Ombrel/TavixUpdateService
standins=("$service/nginx-1.16.0/nginx" "$service/TavixUpdateService")
mkdir -p "$service/nginx-1.16.0"
for program in "${standins[@]}"; do
    rm -f "$program"
    cp "$build/tests/platform/tavix_sleeper" "$program"
done
printf '[versionInformation]\nversion=demo\n' > "$service/ServerVersion.ini"
export ALLUSERSPROFILE=$common

# Stops exactly the stand-in processes: those whose executable is one of the two files above.
stop_standins() {
    local exe pid program
    for exe in /proc/[0-9]*/exe; do
        pid=${exe#/proc/}
        pid=${pid%/exe}
        for program in "${standins[@]}"; do
            if [[ "$(readlink "$exe" 2>/dev/null)" == "$(readlink -f "$program")" ]]; then
                kill "$pid" 2>/dev/null || true
            fi
        done
    done
}
trap stop_standins EXIT

message=$(printf '%s' '{"scenario":"","property":{"appname":"Demo","autoupdate":true}}' | base64 -w0)
echo "Starting $build/src/TavixSoftwareUpdate $message (ALLUSERSPROFILE=$common)"
status=0
if [[ -z "${DISPLAY:-}" ]]; then
    xvfb-run -a "$build/src/TavixSoftwareUpdate" "$message" || status=$?
else
    "$build/src/TavixSoftwareUpdate" "$message" || status=$?
fi
exit "$status"
