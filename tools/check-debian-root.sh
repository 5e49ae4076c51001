#!/usr/bin/env bash
# Installs both Debian packages into a fresh Debian 12 root and runs a silent update there:
#
#   sudo ./tools/check-debian-root.sh [--mirror URL] [--root DIR] [--keep]
#
# 1. builds the packages (cpack -G DEB in the build folder, $BUILD_DIR or build/),
# 2. makes a minimal Debian 12 root with debootstrap from the package mirror this machine uses
#    (/etc/apt/sources.list*, or --mirror), with a policy-rc.d so no daemon starts inside it,
# 3. installs ./tavix-software-update_*.deb ./tavix-update-service_*.deb with apt-get (their dependencies
#    from the mirror): the service's installer lays out /var/lib/Ombrel/TavixUpdateService,
# 4. sets up a demo product at version 1.0 (product model TavixDemo, install path /opt/tavixdemo/ holding
#    links to the installer and ServerVersion.ini) and a stand-in vendor cloud on this machine's loopback
#    (Debian's nginx) offering version 2.0 as a minisign-signed .tar.gz whose install.sh raises the product's
#    version,
# 5. starts the updater silently in the root; its supervision starts the installed service and nginx, the
#    service asks the cloud, downloads, verifies and installs the package,
# 6. checks that the product's version.ini now says 2.0, and prints the run time.
# On the way, systemd is installed into the root (not running) for `systemd-analyze verify` of the two units.
# Needs root (debootstrap, chroot, mount) and network access to the mirror. Not part of the CI run.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$top/build}
started=$(date +%s)

mirror=
root=
keep=0
while (($#)); do
    case "$1" in
        --mirror) mirror=$2; shift 2 ;;
        --root) root=$2; shift 2 ;;
        --keep) keep=1; shift ;;
        *) echo "usage: $0 [--mirror URL] [--root DIR] [--keep]" >&2; exit 2 ;;
    esac
done
[ "$(id -u)" = 0 ] || { echo "$0: run as root (debootstrap, chroot and mount need it)" >&2; exit 1; }

step() { echo "== $(($(date +%s) - started)) s: $*"; }

if [ -z "$mirror" ]; then
    mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
    [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 ~ /^bookworm/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
    [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
fi
for tool in debootstrap minisign nginx curl; do
    command -v "$tool" >/dev/null || command -v "/usr/sbin/$tool" >/dev/null || {
        step "installing $tool"
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
            "$([ "$tool" = nginx ] && echo nginx-light || echo "$tool")"
    }
done

work=$(mktemp -d /var/tmp/tavix-debian-root.XXXXXX)
[ -n "$root" ] || root=$work/root
cloudPid=
cleanup() {
    set +e
    # Whatever still runs from the root (the service, its nginx) is ended.
    for exe in /proc/[0-9]*/exe; do
        target=$(readlink "$exe" 2>/dev/null) || continue
        case "$target" in "$root"/*) kill -KILL "$(basename "$(dirname "$exe")")" 2>/dev/null ;; esac
    done
    [ -n "$cloudPid" ] && kill "$cloudPid" 2>/dev/null
    sleep 0.5
    for mounted in "$root/dev" "$root/proc"; do
        mountpoint -q "$mounted" && umount -l "$mounted"
    done
    if [ "$keep" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

step "building the packages"
BUILD_DIR=$build "$top/tools/build.sh" >/dev/null
mkdir -p "$work/debs"
(cd "$build" && cpack -G DEB -B "$work/debs" >/dev/null)
ls "$work/debs"/*.deb

step "debootstrap bookworm from $mirror into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log"; exit 1; }
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 0755 "$root/usr/sbin/policy-rc.d"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"

step "apt-get install of both packages"
cp "$work/debs"/*.deb "$root/tmp/"
chroot "$root" apt-get update -q >/dev/null
chroot "$root" /bin/sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    ./tmp/tavix-software-update_*.deb ./tmp/tavix-update-service_*.deb' >"$work/apt.log" 2>&1 ||
    { tail -30 "$work/apt.log"; exit 1; }
step "systemd-analyze verify of the units"
chroot "$root" /bin/sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends systemd' \
    >>"$work/apt.log" 2>&1 || { tail -30 "$work/apt.log"; exit 1; }
chroot "$root" systemd-analyze verify /lib/systemd/system/tavix-update-service.service \
    /lib/systemd/system/tavix-update-mirror.service
test -x "$root/var/lib/Ombrel/TavixUpdateService/TavixUpdateService"
test -x "$root/var/lib/Ombrel/TavixUpdateService/nginx-1.16.0/nginx"
cat "$root/var/lib/Ombrel/TavixUpdateService/ServerVersion.ini"

step "a stand-in cloud offering version 2.0 of the demo product"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cloud=$work/cloud
mkdir -p "$cloud/files" "$cloud/logs" "$cloud/package"
cat >"$cloud/package/install.sh" <<'EOF'
#!/bin/sh
# Raises the demo product to the version being installed.
set -e
sed -i "s/^version=.*/version=$TAVIX_VERSION/" /opt/tavixdemo/version.ini
EOF
chmod 0755 "$cloud/package/install.sh"
tar -C "$cloud/package" -czf "$cloud/files/TavixDemo_2.0.tar.gz" install.sh
minisign -G -W -p "$work/demo.pub" -s "$work/demo.key" >/dev/null
minisign -S -s "$work/demo.key" -m "$cloud/files/TavixDemo_2.0.tar.gz" >/dev/null
answer="{\"success\":true,\"data\":{\"firewarename\":\"Tavix Demo\",\"firewareurl\":\"http://127.0.0.1:$port/files/TavixDemo_2.0.tar.gz\",\"version\":\"2.0\",\"reference\":[]}}"
cat >"$cloud/nginx.conf" <<EOF
pid logs/nginx.pid;
error_log logs/error.log;
events {}
http {
    access_log logs/access.log;
    client_body_temp_path logs; proxy_temp_path logs; fastcgi_temp_path logs; uwsgi_temp_path logs; scgi_temp_path logs;
    server {
        listen 127.0.0.1:$port;
        location = /api/firewares/upwarenew { default_type application/json; return 200 '$answer'; }
        location /files/ { root $cloud; }
    }
}
EOF
/usr/sbin/nginx -p "$cloud/" -c nginx.conf -g 'daemon off; user root;' &
cloudPid=$!
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$port/files/TavixDemo_2.0.tar.gz" -o /dev/null && break; sleep 0.1; done

step "the demo product at 1.0, the service's and the updater's settings"
mkdir -p "$root/opt/tavixdemo"
cat >"$root/opt/tavixdemo/version.ini" <<EOF
[versionInformation]
projectName=Tavix Demo
productmodel=TavixDemo
version=1.0
updatedDate=2026-01-01
updateHost=http://127.0.0.1:$port/
EOF
ln -sf "/usr/lib/tavix-update-service/索维软件更新服务程序" "$root/opt/tavixdemo/索维软件更新服务程序"
ln -sf /usr/lib/tavix-update-service/ServerVersion.ini "$root/opt/tavixdemo/ServerVersion.ini"
printf '[General]\nInstallPath=/opt/tavixdemo/\n' >"$root/etc/xdg/Ombrel/TavixDemo.conf"
conf=$root/etc/xdg/Ombrel/TavixUpdateService.conf
sed -i -e "s|^cloudHost=.*|cloudHost=http://127.0.0.1:$port/|" \
    -e "s|^publicKey=.*|publicKey=$(tail -n1 "$work/demo.pub")|" -e "s|^NeedLog=.*|NeedLog=1|" "$conf"
# No Internet for the updater: its probes go to closed ports, so it asks the service.
ini=$root/etc/tavix-software-update/version.ini
sed -i -e 's|^NeedLog=.*|NeedLog=1|' -e 's|^probeUrl1=.*|probeUrl1=http://127.0.0.1:1/|' \
    -e 's|^probeUrl2=.*|probeUrl2=http://127.0.0.1:9/|' -e 's|^pingHost=.*|pingHost=127.0.0.1|' "$ini"

step "a silent update"
message=$(printf '%s' '{"scenario":"","property":{"appname":"TavixDemo","autoupdate":false,"versionInfoFilePath":"/opt/tavixdemo/version.ini"}}' | base64 -w0)
set +e
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
    XDG_RUNTIME_DIR=/tmp timeout 300 /usr/lib/tavix-software-update/TavixSoftwareUpdate "$message" >"$work/updater.out" 2>&1
code=$?
set -e
echo "updater exit code $code"
version=$(sed -n 's/^version=//p' "$root/opt/tavixdemo/version.ini")
if [ "$version" != 2.0 ]; then
    echo "FAILED: the product is at version '$version', not 2.0" >&2
    tail -40 "$work/updater.out" >&2
    cat "$root"/var/lib/Ombrel/TavixSoftwareUpdate/Log/* 2>/dev/null | tail -40 >&2
    cat "$root"/var/lib/Ombrel/TavixUpdateService/Log/* 2>/dev/null | tail -40 >&2
    cat "$cloud/logs/access.log" >&2
    exit 1
fi
echo "cloud requests:"
sed 's/^/  /' "$cloud/logs/access.log"
step "done: the product was updated from 1.0 to 2.0 (in $(($(date +%s) - started)) s)"
