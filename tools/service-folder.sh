#!/bin/sh
# Lays out an update-service folder with the built TavixUpdateService and writes the service's settings store,
# for demonstrations and end-to-end runs (a deployment uses the installer and the package instead).
#
#   tools/service-folder.sh --common <dir> --xdg <dir> [options]
#
#   --common <dir>        common application-data folder ($ALLUSERSPROFILE of the run); the service folder is
#                         <dir>/Ombrel/TavixUpdateService
#   --xdg <dir>           first $XDG_CONFIG_DIRS entry of the run; settings go to <dir>/Ombrel/TavixUpdateService.conf
#   --program <file>      the service program (default: build/src/TavixUpdateService)
#   --version <v>         written to ServerVersion.ini (default: 1.0.0)
#   --cloud <url>         [Upstream] cloudHost
#   --mirrors <url,url>   [Upstream] mirrors
#   --public-key <line>   [Security] publicKey (the base64 line of a minisign .pub file)
#   --public-key-file <f> the same, read from a minisign .pub file
#   --allow-unsigned      [Security] allowUnsigned=1
#   --max-mib <n>         [Security] maxPackageMiB
#   --phpclient <secret>  [Secrets] phpclient
#   --install-timeout <s> [Install] timeoutSeconds
#   --log                 [Log] NeedLog=1 (the log goes to <service folder>/Log)
#
# Start the service afterwards with the same environment, for example:
#   ALLUSERSPROFILE=<common> XDG_CONFIG_DIRS=<xdg> <common>/Ombrel/TavixUpdateService/TavixUpdateService
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
common= xdg= program="$here/build/src/TavixUpdateService" version=1.0.0
cloud= mirrors= key= allow=0 maxmib= phpclient= timeout= log=0
while [ $# -gt 0 ]; do
    case "$1" in
        --common) common=$2; shift 2 ;;
        --xdg) xdg=$2; shift 2 ;;
        --program) program=$2; shift 2 ;;
        --version) version=$2; shift 2 ;;
        --cloud) cloud=$2; shift 2 ;;
        --mirrors) mirrors=$2; shift 2 ;;
        --public-key) key=$2; shift 2 ;;
        --public-key-file) key=$(sed -n 2p "$2"); shift 2 ;;
        --allow-unsigned) allow=1; shift ;;
        --max-mib) maxmib=$2; shift 2 ;;
        --phpclient) phpclient=$2; shift 2 ;;
        --install-timeout) timeout=$2; shift 2 ;;
        --log) log=1; shift ;;
        *) echo "service-folder.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ -n "$common" ] && [ -n "$xdg" ] || { echo "service-folder.sh: --common and --xdg are needed" >&2; exit 2; }
[ -x "$program" ] || { echo "service-folder.sh: no service program at $program (build first)" >&2; exit 1; }

folder="$common/Ombrel/TavixUpdateService"
mkdir -p "$folder" "$xdg/Ombrel"
cp "$program" "$folder/TavixUpdateService.new"
mv -f "$folder/TavixUpdateService.new" "$folder/TavixUpdateService"
printf '[versionInformation]\nversion=%s\n' "$version" > "$folder/ServerVersion.ini"

settings="$xdg/Ombrel/TavixUpdateService.conf"
{
    printf '[Upstream]\n'
    printf 'mirrors="%s"\n' "$mirrors"
    printf 'cloudHost=%s\n' "$cloud"
    printf '\n[Security]\n'
    printf 'publicKey=%s\n' "$key"
    printf 'allowUnsigned=%s\n' "$allow"
    [ -n "$maxmib" ] && printf 'maxPackageMiB=%s\n' "$maxmib"
    printf '\n[Secrets]\n'
    printf 'phpclient=%s\n' "$phpclient"
    if [ -n "$timeout" ]; then printf '\n[Install]\ntimeoutSeconds=%s\n' "$timeout"; fi
    printf '\n[Log]\nNeedLog=%s\n' "$log"
} > "$settings"
echo "service folder: $folder"
echo "settings:       $settings"
