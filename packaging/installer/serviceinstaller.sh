#!/bin/bash
# 索维软件更新服务程序: installs the Tavix update service into its folder, or reinstalls it there.
#
#   索维软件更新服务程序 [/SILENT] [/VERYSILENT] [/UNINSTALL]
#
# Lays out <common>/Ombrel/TavixUpdateService (<common> = $ALLUSERSPROFILE, else /var/lib):
#   TavixUpdateService            the service program
#   nginx-1.16.0/nginx            a copy of /usr/sbin/nginx (the updater finds its processes by this path)
#   nginx-1.16.0/conf/nginx.conf  the classroom mirror's configuration, from nginx.conf.in, listening on
#                                 [Mirror] listen= of the service's settings (default 127.0.0.1:18080)
#   ServerVersion.ini             [versionInformation] version= of the service installed, written last
# The catalogue, the cache and the settings of an earlier installation are kept. Processes running from
# the two programs are stopped before they are replaced. Where systemd runs and the folder is the
# system's own, the units are enabled and (re)started.
#
# /SILENT and /VERYSILENT: no progress lines (the installer never asks anything); failures are always
# reported on standard error, with a non-zero exit code. /UNINSTALL stops the service and removes its
# programs, keeping its data. Other arguments are ignored.
#
# Runs as root. TAVIX_INSTALLER_ALLOW_NON_ROOT=1 lets tests run it as another user on folders of their own.
# The files it installs come from $TAVIX_SERVICE_PAYLOAD, else the folder the installer really lies in
# (a product's install path may hold a link to it), else /usr/lib/tavix-update-service.

set -u
umask 022
export LC_ALL=C.UTF-8

readonly me="索维软件更新服务程序"
readonly nginxBinary=/usr/sbin/nginx
readonly systemFolder=/var/lib/Ombrel/TavixUpdateService
readonly units=(tavix-update-service.service tavix-update-mirror.service)

quiet=0
uninstall=0
for argument in "$@"; do
    case "$argument" in
        /SILENT | /VERYSILENT) quiet=1 ;;
        /UNINSTALL) uninstall=1 ;;
        *) ;;
    esac
done

fail() {
    echo "$me: $*" >&2
    exit 1
}
say() {
    if [ "$quiet" = 0 ]; then echo "$me: $*"; fi
}

if [ "$(id -u)" != 0 ] && [ "${TAVIX_INSTALLER_ALLOW_NON_ROOT:-}" != 1 ]; then
    fail "must be run as root (for example: sudo \"$0\" /SILENT /VERYSILENT)"
fi

common=${ALLUSERSPROFILE:-}
[ -n "$common" ] || common=/var/lib
service="$common/Ombrel/TavixUpdateService"
web="$service/nginx-1.16.0"
settingsDir=${XDG_CONFIG_DIRS:-}
settingsDir=${settingsDir%%:*}
[ -n "$settingsDir" ] || settingsDir=/etc/xdg
settingsFile="$settingsDir/Ombrel/TavixUpdateService.conf"

# The units run the programs of the system's folder only; a folder elsewhere (a test's) is never
# handed to systemd.
useSystemd=0
if [ -d /run/systemd/system ] && [ "$(readlink -m "$service")" = "$systemFolder" ]; then
    useSystemd=1
fi

# ---- Stopping the programs ---------------------------------------------------------------------------

# The process ids whose executable is the given file (as the updater's supervision finds them: by the full
# path of /proc/<pid>/exe; a program whose file was already replaced still counts).
pidsOf() {
    local want=$1 line pid target
    while IFS= read -r line; do
        pid=${line%% *}
        target=${line#* }
        target=${target% (deleted)}
        pid=${pid#/proc/}
        if [ "$target" = "$want" ] && [ "$pid" != "$$" ]; then echo "$pid"; fi
    done < <(find /proc -mindepth 2 -maxdepth 2 -name exe -printf '%h %l\n' 2>/dev/null)
}

# Stops every process of the program: SIGTERM, then SIGKILL after 10 s; fails when one survives.
stopProgram() {
    local program=$1 pids tries
    pids=$(pidsOf "$program")
    [ -n "$pids" ] || return 0
    say "stopping $program ($(echo $pids))"
    kill -TERM $pids 2>/dev/null
    for ((tries = 0; tries < 100; ++tries)); do
        [ -n "$(pidsOf "$program")" ] || return 0
        sleep 0.1
    done
    kill -KILL $(pidsOf "$program") 2>/dev/null
    for ((tries = 0; tries < 50; ++tries)); do
        [ -n "$(pidsOf "$program")" ] || return 0
        sleep 0.1
    done
    fail "cannot stop $program (still running: $(echo $(pidsOf "$program")))"
}

stopService() {
    if [ "$useSystemd" = 1 ]; then
        systemctl stop "${units[@]}" 2>/dev/null || true
    fi
    stopProgram "$service/TavixUpdateService"
    stopProgram "$web/nginx"
}

if [ "$uninstall" = 1 ]; then
    if [ "$useSystemd" = 1 ]; then
        systemctl disable "${units[@]}" >/dev/null 2>&1 || true
    fi
    stopService
    rm -f "$service/TavixUpdateService" "$web/nginx" "$web/conf/nginx.conf" "$service/ServerVersion.ini" ||
        fail "cannot remove the programs from $service"
    say "removed the service's programs from $service (catalogue, cache, logs and settings kept)"
    exit 0
fi

# ---- What is installed -------------------------------------------------------------------------------

payload=${TAVIX_SERVICE_PAYLOAD:-}
if [ -z "$payload" ]; then
    payload=$(dirname "$(readlink -f "$0")")
    [ -f "$payload/TavixUpdateService" ] || payload=/usr/lib/tavix-update-service
fi
for file in TavixUpdateService ServerVersion.ini nginx.conf.in; do
    [ -f "$payload/$file" ] || fail "$payload/$file is missing: the package tavix-update-service is not complete"
done
[ -x "$nginxBinary" ] || fail "$nginxBinary is missing: install the package nginx-light"

version=$(sed -n 's/^[[:space:]]*version[[:space:]]*=[[:space:]]*//p' "$payload/ServerVersion.ini" | head -n1 | tr -d '\r')
[ -n "$version" ] || fail "$payload/ServerVersion.ini names no version"

# [Mirror] listen= from the settings (Qt INI: sections, key=value, values possibly quoted).
listen=
if [ -f "$settingsFile" ]; then
    listen=$(awk '
        /^[[:space:]]*\[/ { section = $0; gsub(/[[:space:]\[\]]/, "", section); next }
        section == "Mirror" && /^[[:space:]]*listen[[:space:]]*=/ {
            value = $0; sub(/^[^=]*=[[:space:]]*/, "", value); sub(/[[:space:]\r]+$/, "", value)
            gsub(/^"|"$/, "", value); print value; exit
        }' "$settingsFile") || fail "cannot read $settingsFile"
fi
[ -n "$listen" ] || listen=127.0.0.1:18080
# An address and port, a bare port or [IPv6]:port: nothing that could change the configuration's meaning.
if ! [[ "$listen" =~ ^([0-9A-Za-z.-]+:|\[[0-9A-Fa-f:.]+\]:)?[0-9]{1,5}$ ]]; then
    fail "[Mirror] listen=$listen in $settingsFile is not an address and port (for example 192.168.1.10:18080)"
fi

# ---- Laying out the folder ---------------------------------------------------------------------------

say "installing the update service $version into $service"
for folder in "$service" "$service/catalogue" "$service/cache" "$web" "$web/conf" "$web/logs" "$web/temp"; do
    why=$(mkdir -p -- "$folder" 2>&1) || fail "cannot create the folder $folder: ${why##*: }"
done

# Everything new is put beside its place first; the old programs are stopped only when all of it is there,
# and the version mark comes last.
staging=$(mktemp -d "$service/.install.XXXXXX" 2>&1) || fail "cannot write into $service: ${staging#mktemp: }"
trap 'rm -rf "$staging"' EXIT

copy() {
    local from=$1 to=$2 why
    why=$(cp -- "$from" "$to" 2>&1) || fail "cannot copy $from to $to: ${why##*: }"
}
copy "$payload/TavixUpdateService" "$staging/TavixUpdateService"
copy "$nginxBinary" "$staging/nginx"
copy "$payload/ServerVersion.ini" "$staging/ServerVersion.ini"
chmod 0755 "$staging/TavixUpdateService" "$staging/nginx" || fail "cannot make the programs executable in $staging"

template=$(<"$payload/nginx.conf.in") || fail "cannot read $payload/nginx.conf.in"
# nginx reads the configuration relative to its folder; it is checked there before anything is replaced,
# listening on a socket of its own for the check (the address may be taken by the running mirror, or not
# be up yet: the mirror's unit retries).
printf '%s\n' "${template//@LISTEN@/$listen}" > "$web/conf/nginx.conf.new" 2>/dev/null ||
    fail "cannot write $web/conf/nginx.conf.new"
checkDir=$(mktemp -d "${TMPDIR:-/tmp}/tavix-mirror-check.XXXXXX") || fail "cannot create a temporary folder"
printf '%s\n' "${template//@LISTEN@/unix:$checkDir/check.sock}" > "$web/conf/nginx.conf.check" 2>/dev/null ||
    fail "cannot write $web/conf/nginx.conf.check"
why=$("$staging/nginx" -t -q -p "$web/" -c conf/nginx.conf.check 2>&1)
checked=$?
rm -rf "$web/conf/nginx.conf.check" "$checkDir"
if [ "$checked" != 0 ]; then
    rm -f "$web/conf/nginx.conf.new"
    fail "nginx refuses the mirror's configuration: $why"
fi

stopService

place() {
    local from=$1 to=$2 why
    why=$(mv -f -- "$from" "$to" 2>&1) || fail "cannot install $to: ${why##*: }"
}
place "$staging/TavixUpdateService" "$service/TavixUpdateService"
place "$staging/nginx" "$web/nginx"
place "$web/conf/nginx.conf.new" "$web/conf/nginx.conf"
place "$staging/ServerVersion.ini" "$service/ServerVersion.ini"

if [ "$useSystemd" = 1 ]; then
    systemctl daemon-reload || fail "systemctl daemon-reload failed"
    why=$(systemctl enable "${units[0]}" 2>&1) || fail "cannot enable ${units[0]}: $why"
    why=$(systemctl restart "${units[@]}" 2>&1) ||
        fail "cannot start ${units[*]}: $why (see journalctl -u ${units[0]} -u ${units[1]})"
    say "started ${units[*]}"
else
    say "systemd does not run here or the folder is not $systemFolder: the updater starts the programs"
fi
say "installed the update service $version"
exit 0
