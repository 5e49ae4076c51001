#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine to the running updater: packages, build, one start with a
# sample launch message (under xvfb-run when there is no display).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/setup-debian.sh"
"$top/tools/build.sh"
build=${BUILD_DIR:-$top/build}
message=$(printf '%s' '{"scenario":"","property":{"appname":"Demo","autoupdate":true}}' | base64 -w0)
echo "Starting $build/src/TavixSoftwareUpdate $message"
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a "$build/src/TavixSoftwareUpdate" "$message"
fi
exec "$build/src/TavixSoftwareUpdate" "$message"
