#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine to a test report: packages, build, every test.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/setup-debian.sh"
"$top/tools/build.sh"
build=${BUILD_DIR:-$top/build}
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
