#!/usr/bin/env bash
# The main job: from a fresh Debian 12 machine to a demonstration of one whole, real update.
#
#   tools/run-demo.sh [language] [--internet]        language: en_US (default), zh_CN or mn
#
# Installs what is missing, builds, and runs tools/demo-update.sh: a demonstration cloud (Debian's nginx on a
# loopback port with a version answer and two packages signed with a key made for the run), a world in demo/
# (its own common application-data folder and system settings, the product at 1.0.0, the real update service
# installed; never the real system folders) and the updater with its window. The service downloads, verifies
# and installs the reference package and then the product's 2.0.0, whose install.sh writes the new version
# into the product's version.ini. With a display you click "Download" and, at the end, "Finished". Without one
# it runs under xvfb-run, clicks through by itself and leaves the screenshots and the logs in demo/<language>/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
language=${1:-en_US}
"$top/tools/setup-debian.sh"
"$top/tools/build.sh"
build=${BUILD_DIR:-$top/build}
exec "$top/tools/demo-update.sh" "$build" "$top/demo" "$language" "${2:-}"
