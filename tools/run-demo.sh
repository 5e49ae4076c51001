#!/usr/bin/env bash
# The main job: from a fresh Debian 12 machine to a demonstration of one whole update.
#
#   tools/run-demo.sh [language]        language: en_US (default), zh_CN or mn
#
# Installs what is missing, builds, lays out a demonstration world in demo/ (its own common application-data
# folder, system settings, product and installed update service; never the real system folders), starts the
# update-service test double with a scenario that offers a new version with one reference package and reports
# progress over a few seconds, and launches the updater with a sample launch message that allows its window.
# With a display you click "Download" and, at the end, "Finished". Without one it runs under xvfb-run, clicks
# through by itself and leaves the screenshots and the log in demo/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
language=${1:-en_US}
"$top/tools/setup-debian.sh"
"$top/tools/build.sh"
build=${BUILD_DIR:-$top/build}
demo=$top/demo

rm -rf "$demo/world" "$demo/$language"
"$build/tests/e2e/tavix_acceptance_world" --root "$demo/world" --scenario demo --language "$language" \
    --updater "$build/src/TavixSoftwareUpdate" --service "$build/tests/doubles/TavixUpdateServiceDouble" \
    --webserver "$build/tests/e2e/tavix_webserver_standin" --packaging "$top/packaging"
echo "Demonstration world: $demo/world (language $language)"

status=0
if [[ -z "${DISPLAY:-}" ]]; then
    echo "No display: running under xvfb-run and clicking through by itself."
    xvfb-run -a -s "-screen 0 1920x1080x24" "$top/tools/demo-drive.sh" "$demo/world" "$demo/$language" auto ||
        status=$?
    echo "Screenshots and the log are in $demo/$language"
else
    echo "Click \"Download\" when the new version is shown, and \"Finished\" at the end."
    "$top/tools/demo-drive.sh" "$demo/world" "$demo/$language" watch || status=$?
    echo "The log is in $demo/$language/updater-log.txt"
fi
exit "$status"
