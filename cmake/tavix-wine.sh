#!/usr/bin/env bash
# tavix-wine.sh setup|run|cleanup <prefix> <wine> <wineserver> [<program.exe> args...]
#
#   setup    removes the Wine prefix and creates it afresh (wineboot), once per test run
#   run      runs the Windows program in that prefix and passes its exit code on
#   cleanup  ends the prefix's wineserver, so that nothing lingers after the run
#
# Headless: no display is used, Wine's debug output is off, no Mono or Gecko installer is offered, and
# loopback addresses bypass any proxy.
set -uo pipefail
action=$1 prefix=$2 wine=$3 wineserver=$4
shift 4

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export no_proxy=127.0.0.1,localhost
export NO_PROXY=$no_proxy
export HOME=${HOME:-$(dirname "$prefix")}
unset DISPLAY WAYLAND_DISPLAY

case $action in
setup)
    "$wineserver" -k 2>/dev/null
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    start=$(date +%s)
    "$wine" wineboot --init >/dev/null 2>&1 || { echo "wineboot failed"; exit 1; }
    "$wineserver" -w
    [[ -d "$prefix/drive_c" ]] || { echo "no Wine prefix was created in $prefix"; exit 1; }
    echo "Wine prefix created in $(($(date +%s) - start)) s: $prefix"
    ;;
run)
    [[ -d "$prefix/drive_c" ]] || { echo "no Wine prefix in $prefix (the setup test did not run)"; exit 1; }
    program=$1
    shift
    cd "$(dirname "$program")" || exit 1
    exec "$wine" "$program" "$@"
    ;;
cleanup)
    "$wineserver" -k 2>/dev/null
    exit 0
    ;;
*)
    echo "unknown action $action"
    exit 2
    ;;
esac
