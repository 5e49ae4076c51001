#!/usr/bin/env bash
# Screenshots of the real window in every frame a run reaches, at scale 1, in Simplified Chinese and English:
#
#   tools/screenshots.sh [out-folder]        default: demo/screenshots
#
# Each scenario of tavix_acceptance_world (a whole update, up to date, already installed, download failure,
# installation failure) runs under xvfb-run on a 1920 x 1080 screen (scale 1) and is clicked through by
# tools/demo-drive.sh; the pictures go to <out>/<language>/<scenario>/NN-<frame>.png with the run's log.
# Builds first when the programs are missing. (The frame pictures at scale 0.8 and 2 come from the frame
# renderer tools/framerender, tavix-framerender.)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$top/build}
out=${1:-$top/demo/screenshots}
if [[ ! -x "$build/tests/e2e/tavix_acceptance_world" ]]; then
    "$top/tools/build.sh"
fi
for language in zh_CN en_US; do
    for scenario in demo uptodate installed downloadfail installfail; do
        dir=$out/$language/$scenario
        rm -rf "$dir"
        "$build/tests/e2e/tavix_acceptance_world" --root "$dir/world" --scenario "$scenario" --language "$language" \
            --updater "$build/src/TavixSoftwareUpdate" --service "$build/tests/doubles/TavixUpdateServiceDouble" \
            --webserver "$build/tests/e2e/tavix_webserver_standin"
        echo "$language $scenario:"
        xvfb-run -a -s "-screen 0 1920x1080x24" "$top/tools/demo-drive.sh" "$dir/world" "$dir" auto </dev/null
        rm -rf "$dir/world"
    done
done
echo "Screenshots in $out"
