#!/usr/bin/env bash
# One whole real update in a demonstration world, with the window, after the build:
#
#   tools/demo-update.sh BUILD_DIR DEMO_DIR [language] [--internet]
#
# Starts the demonstration cloud (tools/demo-cloud.sh) in DEMO_DIR/cloud, lays out the world in DEMO_DIR/world
# (its own common application-data folder and system settings, the product at 1.0.0, the real update service
# installed and set up to ask the cloud and to trust the demonstration key), and runs the updater with its
# window through tools/demo-drive.sh: on $DISPLAY if there is one (you click), else under xvfb-run, clicking
# by itself. Without --internet the updater finds no Internet and asks the service, which asks the cloud;
# with it the updater asks the cloud itself. Screenshots and logs go to DEMO_DIR/<language>/.
# Ends with 0 only when the product's version.ini says 2.0.0 and both installed-version marks are written.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "$1")
demo=$(realpath -m "$2")
language=${3:-en_US}
internet=${4:-}
model=TavixClassroom
world=$demo/world
out=$demo/$language

"$top/tools/demo-cloud.sh" --stop "$demo/cloud"
rm -rf "$world" "$out"
"$top/tools/demo-cloud.sh" "$demo/cloud" "$world/product/version.ini" "$model"
trap '"$top/tools/demo-cloud.sh" --stop "$demo/cloud"' EXIT
# shellcheck disable=SC1091
source "$demo/cloud/cloud.env"
road=()
[[ "$internet" == "--internet" ]] && road=(--internet "$CLOUD_URL")

"$build/tests/e2e/tavix_acceptance_world" --root "$world" --scenario demo --language "$language" \
    --updater "$build/src/TavixSoftwareUpdate" --service "$build/src/TavixUpdateService" \
    --webserver "$build/tests/e2e/tavix_webserver_standin" --packaging "$top/packaging" "${road[@]}"

# The real service answers from the cloud, not from a scenario.
rm -f "$world/ProgramData/Ombrel/TavixUpdateService/scenario.json"
# Its settings: the cloud, the demonstration key, the log in <service folder>/Log.
"$top/tools/service-folder.sh" --common "$world/ProgramData" --xdg "$world/xdg" \
    --program "$build/src/TavixUpdateService" --version 1.0 --cloud "$CLOUD_URL" --public-key "$CLOUD_PUBLIC_KEY" \
    --log >/dev/null
echo "Demonstration world: $world (language $language), cloud $CLOUD_URL${internet:+ (Internet road)}"

status=0
if [[ -z "${DISPLAY:-}" ]]; then
    echo "No display: running under xvfb-run and clicking through by itself."
    xvfb-run -a -s "-screen 0 1920x1080x24" "$top/tools/demo-drive.sh" "$world" "$out" auto || status=$?
    echo "Screenshots and the log are in $out"
else
    echo "Click \"Download\" when the new version is shown, and \"Finished\" at the end."
    "$top/tools/demo-drive.sh" "$world" "$out" watch || status=$?
    echo "The log is in $out/updater-log.txt"
fi
mkdir -p "$out"
cat "$world"/ProgramData/Ombrel/TavixUpdateService/Log/log_*.txt 2>/dev/null | tr -d '\r' >"$out/service-log.txt" || true

echo
echo "The product's version.ini now says:"
grep -E '^(version|updatedDate)=' "$world/product/version.ini" | sed 's/^/  /'
echo "Installed-version marks written by the service:"
marks_ok=1
for pair in "tavixfonts:V1.1" "$model:V2.0.0"; do
    conf=$world/xdg/Ombrel/${pair%%:*}.conf
    groups=$(grep -o '^\[V[^]]*\]' "$conf" 2>/dev/null | tr '\n' ' ' || true)
    echo "  $conf: $groups"
    [[ "$groups" == *"[${pair#*:}]"* ]] || marks_ok=0
done
echo "The service's log: $out/service-log.txt"
if ((status != 0)); then
    echo "The updater ended with $status." >&2
    exit "$status"
fi
if ! grep -qx 'version=2.0.0' "$world/product/version.ini" || ((marks_ok == 0)); then
    echo "The product was not updated to 2.0.0 with both marks written." >&2
    exit 1
fi
echo "The product is now at 2.0.0."
