#!/usr/bin/env bash
# A demonstration vendor cloud: Debian's nginx on a loopback port, serving a static version answer and two
# packages signed with a key pair made for the demonstration.
#
#   tools/demo-cloud.sh CLOUD_DIR PRODUCT_VERSION_FILE [PRODUCT_MODEL]
#
# Lays out CLOUD_DIR (removed first) and starts nginx in the background:
#   demo.pub, demo.key                 the minisign key pair (minisign -G -W: no password)
#   root/catalogue/<model>.json        the answer to GET /api/firewares/upwarenew?productmodel=<model>
#   root/packages/tavixfonts.tar.gz    the reference package "Tavix Fonts" 1.1, and its .minisig
#   root/packages/<model>.tar.gz       the product at 2.0.0, and its .minisig; its install.sh writes
#                                      version=2.0.0 into PRODUCT_VERSION_FILE
#   nginx.conf, logs/access.log        the server (packages throttled with limit_rate so progress shows)
#   cloud.env                          CLOUD_URL, CLOUD_PUBLIC_KEY, CLOUD_PID as shell assignments
# Stop it with: kill "$CLOUD_PID" (or tools/demo-cloud.sh --stop CLOUD_DIR).
set -euo pipefail

if [[ "${1:-}" == "--stop" ]]; then
    if [[ -f "$2/logs/nginx.pid" ]]; then
        kill "$(cat "$2/logs/nginx.pid")" 2>/dev/null || true
    fi
    exit 0
fi
if (($# < 2)); then
    echo "usage: $0 CLOUD_DIR PRODUCT_VERSION_FILE [PRODUCT_MODEL]" >&2
    exit 2
fi
cloud=$(realpath -m "$1")
product_version_file=$(realpath -m "$2")
model=${3:-TavixClassroom}
nginx=${NGINX:-/usr/sbin/nginx}
rate=${DEMO_LIMIT_RATE:-1m}

for tool in "$nginx" minisign tar; do
    command -v "$tool" >/dev/null || { echo "demo-cloud: $tool is missing (tools/setup-debian.sh installs it)" >&2; exit 1; }
done

"$0" --stop "$cloud"
rm -rf "$cloud"
mkdir -p "$cloud"/{root/catalogue,root/packages,logs,temp,build}

# A free loopback port: the first one from 18180 on that nothing answers.
port=18180
while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
    port=$((port + 1))
done
url="http://127.0.0.1:$port/"

minisign -G -W -f -p "$cloud/demo.pub" -s "$cloud/demo.key" >/dev/null
public_key=$(sed -n 2p "$cloud/demo.pub")

# package NAME VERSION INSTALL_SCRIPT: a .tar.gz with install.sh at its top and a payload that takes a few
# seconds through the throttled server, signed beside it.
package() {
    local name=$1 version=$2 script=$3 dir="$cloud/build/$1"
    mkdir -p "$dir"
    printf '%s\n' "$script" >"$dir/install.sh"
    chmod 755 "$dir/install.sh"
    head -c "${DEMO_PAYLOAD_BYTES:-3000000}" /dev/urandom >"$dir/payload.bin"
    tar -C "$dir" -czf "$cloud/root/packages/$name.tar.gz" install.sh payload.bin
    minisign -S -s "$cloud/demo.key" -m "$cloud/root/packages/$name.tar.gz" \
        -t "$name $version, demonstration package" >/dev/null
}

package tavixfonts 1.1 '#!/bin/sh
# Tavix Fonts: the shared resources the product needs.
set -e
folder=$(dirname "'"$product_version_file"'")/fonts
mkdir -p "$folder"
cp payload.bin "$folder/tavixfonts.bin"
echo "$TAVIX_PACKAGE $TAVIX_VERSION installed from $TAVIX_PACKAGE_FILE" >"$folder/installed.txt"
echo "tavixfonts: installed $TAVIX_VERSION"'

package "$model" 2.0.0 '#!/bin/sh
# The product itself: records the new version in its version.ini.
set -e
file="'"$product_version_file"'"
sed -i -e "s/^version=.*/version=$TAVIX_VERSION/" -e "s/^updatedDate=.*/updatedDate=$(date +%Y-%m-%d)/" "$file"
echo "'"$model"': now at $TAVIX_VERSION"'

cat >"$cloud/root/catalogue/$model.json" <<EOF
{
    "success": true,
    "data": {
        "firewarename": "Tavix Classroom",
        "firewareurl": "${url}packages/$model.tar.gz",
        "version": "2.0.0",
        "reference": [
            {
                "firewarename": "Tavix Fonts",
                "firewareurl": "${url}packages/tavixfonts.tar.gz",
                "version": "1.1"
            }
        ]
    }
}
EOF

user_line=""
[[ $(id -u) == 0 ]] && user_line="user root;"
cat >"$cloud/nginx.conf" <<EOF
$user_line
worker_processes 1;
pid logs/nginx.pid;
error_log logs/error.log;
events { worker_connections 64; }
http {
    access_log logs/access.log;
    client_body_temp_path temp/body;
    proxy_temp_path temp/proxy;
    fastcgi_temp_path temp/fastcgi;
    uwsgi_temp_path temp/uwsgi;
    scgi_temp_path temp/scgi;
    types { application/json json; application/octet-stream gz minisig; }
    server {
        listen 127.0.0.1:$port;
        root $cloud/root;
        autoindex off;
        # The version answer: the catalogue of the product model asked for (plain names only).
        location = /api/firewares/upwarenew {
            if (\$arg_productmodel !~ "^[A-Za-z0-9_-]+\$") { return 404; }
            default_type application/json;
            rewrite ^ /catalogue/\$arg_productmodel.json break;
        }
        location /packages/ { limit_rate $rate; }
        # What the updater's reachability probes open when the demonstration has Internet.
        location = /probe.txt { default_type text/plain; return 200 "up\\n"; }
        location / { return 404; }
    }
}
EOF

"$nginx" -p "$cloud/" -c "$cloud/nginx.conf" -g 'daemon off;' >"$cloud/logs/nginx.out" 2>&1 &
pid=$!
for _ in $(seq 50); do
    (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { echo "demo-cloud: nginx did not start:" >&2; cat "$cloud/logs/nginx.out" "$cloud/logs/error.log" >&2 2>/dev/null; exit 1; }
    sleep 0.1
done
cat >"$cloud/cloud.env" <<EOF
CLOUD_URL='$url'
CLOUD_PUBLIC_KEY='$public_key'
CLOUD_PID=$pid
EOF
echo "Demonstration cloud: $url (nginx $pid, folder $cloud)"
