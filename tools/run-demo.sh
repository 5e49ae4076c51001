#!/usr/bin/env bash
# The main job: from a fresh Debian 12 machine to a demonstration of one whole update.
#
#   tools/run-demo.sh [language]        language: en_US (default), zh_CN or mn
#
# Installs what is missing, builds, lays out a demonstration world in demo/ (its own common application-data
# folder, system settings, product at 1.0.0 and the real update service installed; never the real system
# folders), starts a demonstration cloud (tools/demo-cloud.sh: Debian's nginx on a loopback port with a version
# answer and two signed packages), starts the service and launches the updater with a sample launch message
# that allows its window. The service asks the cloud, downloads, verifies and installs the reference package
# and then the product's 2.0.0, whose install.sh writes the new version into the product's version.ini.
# With a display you click "Download" and, at the end, "Finished". Without one it runs under xvfb-run, clicks
# through by itself and leaves the screenshots and the logs in demo/<language>/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
language=${1:-en_US}
"$top/tools/setup-debian.sh"
"$top/tools/build.sh"
build=${BUILD_DIR:-$top/build}
demo=$top/demo

model=TavixClassroom
world=$demo/world
"$top/tools/demo-cloud.sh" --stop "$demo/cloud"
rm -rf "$world" "$demo/$language"
"$build/tests/e2e/tavix_acceptance_world" --root "$world" --scenario demo --language "$language" \
    --updater "$build/src/TavixSoftwareUpdate" --service "$build/src/TavixUpdateService" \
    --webserver "$build/tests/e2e/tavix_webserver_standin"
# The real service answers from the cloud, not from a scenario.
rm -f "$world/ProgramData/Ombrel/TavixUpdateService/scenario.json"
"$top/tools/demo-cloud.sh" "$demo/cloud" "$world/product/version.ini" "$model"
trap '"$top/tools/demo-cloud.sh" --stop "$demo/cloud"' EXIT
# shellcheck disable=SC1091
source "$demo/cloud/cloud.env"
mkdir -p "$world/xdg/Ombrel" "$world/service-log"
cat >"$world/xdg/Ombrel/TavixUpdateService.conf" <<EOF
[Upstream]
cloudHost=$CLOUD_URL
[Security]
publicKey=$CLOUD_PUBLIC_KEY
[Log]
NeedLog=1
Path=$world/service-log
EOF
echo "Demonstration world: $world (language $language), cloud $CLOUD_URL"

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
mkdir -p "$demo/$language"
cat "$world"/service-log/log_*.txt 2>/dev/null | tr -d '\r' >"$demo/$language/service-log.txt" || true
echo
echo "The product's version.ini now says:"
grep -E '^(version|updatedDate)=' "$world/product/version.ini" | sed 's/^/  /'
echo "Installed-version marks written by the service:"
for conf in "$world/xdg/Ombrel/tavixfonts.conf" "$world/xdg/Ombrel/$model.conf"; do
    echo "  $conf: $(grep -o '^\[V[^]]*\]' "$conf" 2>/dev/null | tr '\n' ' ')"
done
echo "The service's log: $demo/$language/service-log.txt"
exit "$status"
