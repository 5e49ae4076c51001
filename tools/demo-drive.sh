#!/usr/bin/env bash
# Runs the updater in a world laid out by tavix_acceptance_world and follows its window frame by frame.
#
#   tools/demo-drive.sh WORLD_DIR OUT_DIR auto|watch
#
# auto:  on the X server of $DISPLAY (normally Xvfb), saves a screenshot of the window in each frame it
#        reaches (OUT_DIR/NN-<frame>.png) and clicks through as a person would: "Download" on the new-version
#        frame, the frame's button on a final frame. Button positions follow from the window's geometry.
# watch: the user clicks; only the log is collected.
# Either way the log ends up in OUT_DIR/updater-log.txt. The world's service processes are stopped at the end.
set -euo pipefail
world=$1
out=$2
mode=${3:-auto}
mkdir -p "$out"
export XAUTHORITY=${XAUTHORITY:-${HOME:-/root}/.Xauthority}
# shellcheck disable=SC1091
source "$world/world.env"

log_text() { cat "$WORLD_LOG_DIR"/log_*.txt 2>/dev/null | tr -d '\r' || true; }

# Stops every process of the world (they carry its mark in their environment).
stop_world() {
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        if grep -qz "^TAVIX_ACCEPTANCE_MARK=$WORLD_MARK\$" "$environ" 2>/dev/null; then
            kill -9 "$pid" 2>/dev/null || true
        fi
    done
}
trap stop_world EXIT

rm -f "$WORLD_LOG_DIR"/log_*.txt
# The service first, as an installed service would already run; the updater finds it running.
(cd "$(dirname "$WORLD_SERVICE")" && exec "$WORLD_SERVICE" >/dev/null 2>&1) &
disown
"$WORLD_PROGRAM" "$WORLD_MESSAGE" >"$out/updater-output.txt" 2>&1 &
updater=$!

window=""
find_window() {
    local i
    for i in $(seq 100); do
        window=$(xdotool search --onlyvisible --pid "$updater" 2>/dev/null | head -1 || true)
        [[ -n "$window" ]] && return 0
        kill -0 "$updater" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Clicks at a point given in the window's own pixels at scale 1 (540 x 380), scaled to its real size.
click_at() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove --sync $((X + $1 * WIDTH / 540)) $((Y + $2 * HEIGHT / 380)) click 1
}

shoot() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$1.png"
    echo "  $out/$1.png"
}

# Every frame switch ends with the line "KelUpdateMainPage::showWindow()"; the frame is the one named by
# the last "KelUpdateMainPage show...Frame" line before it (the network-error frame logs no name).
seen=0
count=0
last_frame=""
while kill -0 "$updater" 2>/dev/null; do
    mapfile -t lines < <(log_text)
    while ((seen < ${#lines[@]})); do
        line=${lines[$seen]}
        seen=$((seen + 1))
        if [[ "$line" =~ KelUpdateMainPage\ show([A-Za-z]+)Frame ]]; then
            last_frame=${BASH_REMATCH[1]}
            [[ "$last_frame" == "Downding" ]] && last_frame=Downloading
            [[ "$last_frame" == "InstallSucess" ]] && last_frame=InstallSuccess
        elif [[ "$line" == *"KelUpdateMainPage::showWindow()"* ]]; then
            frame=${last_frame:-NetError}
            last_frame=""
            count=$((count + 1))
            [[ "$mode" == auto ]] || continue
            find_window || break
            case $frame in
                Downloading) sleep 1.0 ;;
                *) sleep 0.6 ;;
            esac
            shoot "$(printf '%02d' "$count")-${frame,}Frame"
            case $frame in
                FindNew) click_at 324 312 ;;                                  # "Download"
                InstallSuccess | InstallFailed | NetError | Newest | AdjustTime) click_at 270 312 ;; # its one button
                DownloadFailed) click_at 480 343 ;;                           # the failure area's "Cancel"
            esac
        fi
    done
    sleep 0.1
done
status=0
wait "$updater" || status=$?
log_text >"$out/updater-log.txt"
echo "  $out/updater-log.txt (the updater ended with $status)"
exit "$status"
