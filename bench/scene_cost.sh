#!/usr/bin/env bash
# What music, long lists, a full tray, a large calendar and the volume-key helper cost, each
# scene beside its anchor (a minimal Qt window, or the program with one item) started in the
# same run, each subject on its own private Xvfb and session bus. One line per figure; nothing
# is asserted — compare runs on one machine.
#   bench/scene_cost.sh [build dir] [seconds per phase] [scenes…]
# Scenes: music lists tray calendar helper trayfill traypics (all by default). The calendar scene lasts
# 2 min 10 s: it waits for the program's 2-minute calendar reload. The trayfill scene drops 100,
# 1,000 and 10,000 files on the notch at once, then starts with them in the tray and opens it
# (a few minutes; it needs the tests built for their drag source). The traypics scene starts with
# 10,000 pictures in the tray and opens the Tray tab: the resident size before and after.
# Figures: CPU share of one core (user + system time of all threads), wake-ups a second
# (context switches of all threads; the preemptions among them, which the
# program did not ask for, on a line of their own), CPU milliseconds spent in the 3 s after the pointer
# reaches the notch (the Nook opening, a stand-in for its first frame), resident size, and the
# bytes a second the processes write and read (/proc/PID/io).
# Each scene runs in a process of its own under a time limit: it ends with its figures, or is
# stopped and named, and the next scene starts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
seconds=${2:-20}
shift $(($# > 2 ? 2 : $#)) || true
scenes=${*:-music lists tray calendar helper trayfill traypics}
program="$build/bin/quillbeam"
helper="$build/bin/quillbeam-helper"
player=${QB_FAKE_PLAYER:-"$build/tests/fake-mpris-player"}
dragger="$build/tests/drag-source"
[ -x "$player" ] || player="$root/build/tests/fake-mpris-player"
[ -x "$program" ] || { echo "build the program first: $program" >&2; exit 1; }

if [ -z "${QB_SCENE_COST_ONE:-}" ]; then
    echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; build $build"
    for scene in $scenes; do
        # Several times what each scene takes on a busy machine (trayfill waits for the copies of
        # 11,100 files and for the program to settle after each step).
        case $scene in
        music) limit=$((seconds * 4 + 300)) ;;
        lists | helper) limit=$((seconds * 2 + 300)) ;;
        tray | calendar) limit=900 ;;
        trayfill) limit=5400 ;;
        traypics) limit=2400 ;;
        *) limit=600 ;;
        esac
        status=0
        QB_SCENE_COST_ONE=1 timeout --kill-after=20 "$limit" "$0" "$build" "$seconds" "$scene" || status=$?
        case $status in
        0) ;;
        124 | 137) echo "scene $scene was stopped after its limit of $limit s; the lines above are what it measured" ;;
        *) echo "scene $scene failed (exit status $status); the lines above are what it measured" ;;
        esac
    done
    echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit 0
fi
# A stop from the time limit still runs the clean-up that subjects.sh sets for exit.
trap 'exit 143' TERM INT

# shellcheck source=bench/subjects.sh
. "$root/bench/subjects.sh"
build_minimal

point() { DISPLAY=$(eval echo "\$display_$1") xdotool mousemove "$2" "$3"; }
point_all() { local s; for s in "${subjects[@]}"; do point "${s%%:*}" "$1" "$2"; done; }
pid() { eval echo "\$pid_$1"; }
labels() { local s; for s in "${subjects[@]}"; do printf '%s\n' "${s#*:}"; done; }

# figures PHASE SECONDS: CPU share and wake-ups of every subject over the same window.
figures() {
    local phase=$1 wall=$2 s t0=() w0=() p0=() t1=() w1=() p1=() start end
    for s in "${subjects[@]}"; do
        t0+=("$(ticks "$(pid "${s%%:*}")")"); w0+=("$(switches "$(pid "${s%%:*}")")"); p0+=("$(preempted "$(pid "${s%%:*}")")")
    done
    start=$(date +%s.%N); sleep "$wall"; end=$(date +%s.%N)
    for s in "${subjects[@]}"; do
        t1+=("$(ticks "$(pid "${s%%:*}")")"); w1+=("$(switches "$(pid "${s%%:*}")")"); p1+=("$(preempted "$(pid "${s%%:*}")")")
    done
    local i cpu="" wake="" preempt=""
    for i in "${!subjects[@]}"; do
        local label="${subjects[$i]#*:}"
        cpu+=$(awk -v l="$label" -v d=$((t1[i] - t0[i])) -v hz="$hz" -v s="$start" -v e="$end" \
            'BEGIN { printf "%s %.3f", l, 100 * d / hz / (e - s) }')", "
        wake+=$(awk -v l="$label" -v d="$(rise "${w0[i]}" "${w1[i]}")" -v s="$start" -v e="$end" \
            'BEGIN { printf "%s %.1f", l, d / (e - s) }')", "
        preempt+=$(awk -v l="$label" -v d="$(rise "${p0[i]}" "${p1[i]}")" -v s="$start" -v e="$end" \
            'BEGIN { printf "%s %.1f", l, d / (e - s) }')", "
    done
    echo "$phase: CPU over ${wall} s, % of one core: ${cpu%, }"
    echo "$phase: wake-ups/s (context switches, all threads): ${wake%, }"
    echo "$phase: of those, preemptions/s (another thread took the processor): ${preempt%, }"
}

# opening PHASE: the pointer onto every subject's notch at once; CPU ms in the next 3 s.
opening() {
    local phase=$1 s t0=() line=""
    point_all 700 850; sleep 3
    for s in "${subjects[@]}"; do t0+=("$(ticks "$(pid "${s%%:*}")")"); done
    point_all 720 10; sleep 3
    local i
    for i in "${!subjects[@]}"; do
        line+="${subjects[$i]#*:} $(((($(ticks "$(pid "${subjects[$i]%%:*}")") - t0[i]) * 1000) / hz)), "
    done
    echo "$phase: CPU ms in the 3 s after the pointer reached the notch: ${line%, }"
}

# started PHASE: CPU ms every subject spent since it started (the Nook's views are built then).
started() {
    local s line=""
    for s in "${subjects[@]}"; do
        line+="${s#*:} $((($(ticks "$(pid "${s%%:*}")") * 1000) / hz)), "
    done
    echo "$1: CPU ms since start: ${line%, }"
}

# resident PHASE: resident MB of every subject.
resident() {
    local s line=""
    for s in "${subjects[@]}"; do
        line+="${s#*:} $(awk -v k="$(rss_kb "$(pid "${s%%:*}")")" 'BEGIN { printf "%.1f", k / 1024 }'), "
    done
    echo "$1: resident MB: ${line%, }"
}

# start_subjects NAME:LABEL…: each subject's X server, then the program (the minimal window for
# "qt", the minimal window drawing the music bars for "bars").
start_subjects() {
    subjects=("$@")
    local s
    for s in "${subjects[@]}"; do start_x "${s%%:*}"; done
}
launch() {
    local s
    for s in "${subjects[@]}"; do
        case ${s%%:*} in
        qt) run_subject qt "$scratch/minimal" ;;
        # Plain uploads, as the program makes them.
        bars) QT_XCB_NO_MITSHM=1 run_subject bars "$scratch/minimal" --bars ;;
        *) run_subject "${s%%:*}" "$program" ;;
        esac
    done
    sleep 6
    local names=()
    for s in "${subjects[@]}"; do names+=("${s%%:*}"); done
    running "${names[@]}" || exit 1
}
stop_subjects() {
    local s p
    for s in "${subjects[@]}"; do
        for p in $(in_homes "${s%%:*}"); do kill "$p" 2>/dev/null || true; done
    done
    sleep 1
}

# main_ticks PID: CPU ticks of the main thread alone (where a freeze is felt).
main_ticks() { awk '{ print $14 + $15 }' "/proc/$1/task/$1/stat"; }
# settle PID: waits until the whole process has been quiet (under 3 % of a core) for 2 s, at
# most 15 minutes by the clock; prints the seconds waited.
settle() {
    local p=$1 before after start
    start=$(date +%s)
    before=$(ticks "$p")
    while [ $(($(date +%s) - start)) -lt 900 ]; do
        sleep 2; after=$(ticks "$p")
        [ $((after - before)) -le $((hz * 6 / 100)) ] && break
        before=$after
    done
    echo $(($(date +%s) - start))
}
# drag NAME FROM-X FROM-Y TO-X TO-Y: the pointer moved in 8 steps, as a hand drags.
drag() {
    local i
    for i in 1 2 3 4 5 6 7 8; do
        point "$1" $(($2 + ($4 - $2) * i / 8)) $(($3 + ($5 - $3) * i / 8)); sleep 0.05
    done
}
# said NAME LINE: waits (up to 20 s) for a line from the subject's drag source.
said() {
    local _
    for _ in $(seq 200); do grep -qx "$2" "$scratch/$1.source" 2>/dev/null && return 0; sleep 0.1; done
    echo "the drag source of $1 never said: $2" >&2
    return 1
}

for scene in $scenes; do
    case $scene in
    music)
        start_subjects play:playing pause:paused qt:"minimal Qt window" bars:"minimal Qt window drawing bars"
        for name in play pause; do
            mkfifo "$scratch/$name.player"
            in_subject "$name" "$player" org.mpris.MediaPlayer2.benchplayer <"$scratch/$name.player" >/dev/null 2>&1 &
            pids+=($!)
            exec {fd}>"$scratch/$name.player"
            status=Playing; [ $name = pause ] && status=Paused
            printf '{"status":"%s","position":30000000,"metadata":{"mpris:trackid":"/bench/1","xesam:title":"A long song","xesam:artist":["The Bench"],"xesam:album":"Figures","mpris:length":400000000}}\n' "$status" >&$fd
        done
        launch
        point_all 700 850; sleep 3
        figures "music, notch closed" "$seconds"
        point_all 720 10; sleep 3
        figures "music, Nook open and still" "$seconds"
        # Open and close six times in 18 s.
        t0=(); for s in "${subjects[@]}"; do t0+=("$(ticks "$(pid "${s%%:*}")")"); done
        for _ in 1 2 3 4 5 6; do point_all 700 850; sleep 1.5; point_all 720 10; sleep 1.5; done
        line=""; for i in "${!subjects[@]}"; do
            line+="${subjects[$i]#*:} $(awk -v d=$(($(ticks "$(pid "${subjects[$i]%%:*}")") - t0[i])) -v hz="$hz" 'BEGIN { printf "%.2f", 100 * d / hz / 18 }'), "
        done
        echo "music, the Nook opened and closed 6 times in 18 s: CPU % of one core: ${line%, }"
        stop_subjects
        ;;
    lists)
        start_subjects todo1:"1 to-do" todo500:"500 to-dos" clip1:"1 clip" clip1000:"1,000 clips"
        prefs todo1 '{"widgetOrder": ["todo", "music", "calendar"], "todoItems": todos(1)}'
        prefs todo500 '{"widgetOrder": ["todo", "music", "calendar"], "todoItems": todos(500)}'
        prefs clip1 '{"showClipboard": True, "clipboardHistoryLimit": 1000, "widgetOrder": ["clipboard", "music", "calendar"], "clipboardHistory": clips(1)}'
        prefs clip1000 '{"showClipboard": True, "clipboardHistoryLimit": 1000, "widgetOrder": ["clipboard", "music", "calendar"], "clipboardHistory": clips(1000)}'
        launch
        started "lists, start-up (6 s)"
        opening "lists, opening the Nook"
        figures "lists, Nook open and still" "$seconds"
        point_all 700 850; sleep 4
        resident "lists, Nook closed again"
        stop_subjects
        ;;
    tray)
        start_subjects tray1:"1 tray file" tray200:"200 tray files"
        for name in tray1 tray200; do
            folder="$(home_of $name)/.local/share/quillbeam/Tray"
            mkdir -p "$folder"
            count=1; [ $name = tray200 ] && count=200
            for i in $(seq "$count"); do
                if [ $((i % 2)) = 1 ]; then
                    convert -size 2400x1600 "gradient:rgb($((i % 255)),80,160)-rgb(20,$((i % 200)),90)" "$folder/picture-$i.jpg"
                else
                    head -c 20000 /dev/urandom | base64 >"$folder/notes-$i.txt"
                fi
            done
        done
        launch
        sleep 10 # the thumbnails of the restore
        started "tray, start-up (16 s)"
        resident "tray, after start"
        opening "tray, opening the Nook"
        resident "tray, Nook open"
        point_all 700 850; sleep 5
        resident "tray, Nook closed again"
        # The Tray tab (its button sits at the header's left on the 1440-pixel screen).
        point_all 720 10; sleep 3
        point_all 265 12; sleep 1
        for name in tray1 tray200; do DISPLAY=$(eval echo "\$display_$name") xdotool click 1; done
        sleep 5
        resident "tray, Tray tab open"
        point_all 700 850; sleep 5
        resident "tray, Tray tab closed again"
        sleep 35 # idle pool threads retire after 30 s
        resident "tray, 40 s after it closed"
        stop_subjects
        # A second start reads the desktop's thumbnail cache.
        launch
        sleep 10
        started "tray, second start-up (16 s)"
        resident "tray, second start"
        stop_subjects
        ;;
    calendar)
        start_subjects cal1:"1 event" cal5000:"5,000 events"
        for name in cal1 cal5000; do
            folder="$(home_of $name)/.local/share/quillbeam/calendars"
            mkdir -p "$folder"
            count=1; [ $name = cal5000 ] && count=5000
            python3 - "$folder/big.ics" "$count" <<'EOF'
import sys, datetime
path, n = sys.argv[1], int(sys.argv[2])
start = datetime.datetime.utcnow().replace(hour=0, minute=0, second=0, microsecond=0) - datetime.timedelta(days=180)
lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "X-WR-CALNAME:Big"]
for i in range(n):
    at = start + datetime.timedelta(hours=i * 2 % 8760, minutes=i % 60)
    lines += ["BEGIN:VEVENT", "UID:event-%d@bench" % i, "SUMMARY:Event %d" % i,
              "DTSTART:" + at.strftime("%Y%m%dT%H%M%SZ"),
              "DTEND:" + (at + datetime.timedelta(minutes=30)).strftime("%Y%m%dT%H%M%SZ"), "END:VEVENT"]
lines.append("END:VCALENDAR")
open(path, "w").write("\r\n".join(lines) + "\r\n")
EOF
        done
        launch
        figures "calendar, no file changed (a 2-minute reload inside)" 130
        stop_subjects
        ;;
    helper)
        start_subjects small:"empty history" full:"1,000 clips and 500 to-dos"
        prefs full '{"clipboardHistoryLimit": 1000, "clipboardHistory": clips(1000), "todoItems": todos(500)}'
        echo "helper, preferences file bytes: empty history $(stat -c %s "$(home_of small)/.config/quillbeam/com.quillbeam.app.json"), full $(stat -c %s "$(home_of full)/.config/quillbeam/com.quillbeam.app.json")"
        launch
        for name in small full; do
            in_subject $name "$helper" >"$scratch/$name.helper.log" 2>&1 &
            pids+=($!)
            eval "helper_$name=$!"
        done
        sleep 4
        declare -A r0 hw0 h0 c0
        for name in small full; do
            r0[$name]=$(io_bytes "$(pid $name)" rchar); hw0[$name]=$(io_bytes "$(eval echo "\$helper_$name")" wchar)
            h0[$name]=$(ticks "$(eval echo "\$helper_$name")"); c0[$name]=$(ticks "$(pid $name)")
        done
        sleep "$seconds"
        line_cpu=""; line_helper=""; line_w=""; line_r=""
        for name in small full; do
            label=$( [ $name = small ] && echo "empty history" || echo "full history")
            h=$(eval echo "\$helper_$name")
            line_cpu+="$label $(awk -v d=$(($(ticks "$(pid $name)") - c0[$name])) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.3f", 100 * d / hz / s }'), "
            line_helper+="$label $(awk -v d=$(($(ticks "$h") - h0[$name])) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.3f", 100 * d / hz / s }'), "
            line_w+="$label $(( ($(io_bytes "$h" wchar) - hw0[$name]) / seconds )), "
            line_r+="$label $(( ($(io_bytes "$(pid $name)" rchar) - r0[$name]) / seconds )), "
        done
        echo "helper running, pointer far: program CPU % of one core: ${line_cpu%, }"
        echo "helper running, pointer far: helper CPU % of one core: ${line_helper%, }"
        echo "helper running, pointer far: helper bytes written/s: ${line_w%, }"
        echo "helper running, pointer far: program bytes read/s: ${line_r%, }"
        stop_subjects
        ;;
    trayfill)
        [ -x "$dragger" ] || { echo "build the tests first: $dragger" >&2; continue; }
        for count in 100 1000 10000; do
            name=fill$count
            start_subjects "$name:$count files"
            mkdir -p "$scratch/$name.files"
            for i in $(seq "$count"); do printf 'file %d\n' "$i" >"$scratch/$name.files/file-$i.txt"; done
            find "$scratch/$name.files" -type f >"$scratch/$name.list"
            folder="$(home_of $name)/.local/share/quillbeam/Tray"
            launch
            settle "$(pid $name)" >/dev/null
            in_subject $name "$dragger" "@$scratch/$name.list" 100 500 200 200 >"$scratch/$name.source" 2>&1 &
            pids+=($!)
            said $name ready
            # Pressed in the source, carried onto the notch (the tray opens), let go over it.
            point $name 200 600; DISPLAY=$(eval echo "\$display_$name") xdotool mousedown 1
            said $name "drag started"
            drag $name 200 600 720 12; sleep 2
            drag $name 720 12 720 60
            p=$(pid $name); m0=$(main_ticks "$p"); a0=$(ticks "$p"); start=$(date +%s.%N)
            DISPLAY=$(eval echo "\$display_$name") xdotool mouseup 1
            all_landed() { [ "$(find "$folder" -maxdepth 1 -name 'file-*' | wc -l)" -ge "$count" ]; }
            until_for 600 all_landed || {
                echo "trayfill, a drop of $count files: only $(find "$folder" -maxdepth 1 -name 'file-*' | wc -l) had landed after 600 s"
                stop_subjects
                continue
            }
            landed=$(date +%s.%N)
            waited=$(settle "$p")
            echo "trayfill, a drop of $count files: copies all landed after $(awk -v s="$start" -v e="$landed" 'BEGIN { printf "%.1f", e - s }') s, quiet $waited s later; CPU ms, main thread $((($(main_ticks "$p") - m0) * 1000 / hz)), all threads $((($(ticks "$p") - a0) * 1000 / hz))"
            stop_subjects
            # Started again with the files in the tray, then the Tray tab opened.
            launch
            p=$(pid $name)
            waited=$(settle "$p")
            echo "trayfill, start with $count files in the tray: quiet after $((waited + 6)) s; CPU ms since start, main thread $(($(main_ticks "$p") * 1000 / hz)), all threads $(($(ticks "$p") * 1000 / hz))"
            point $name 720 10; sleep 3
            m0=$(main_ticks "$p"); a0=$(ticks "$p")
            point $name 265 12; DISPLAY=$(eval echo "\$display_$name") xdotool click 1
            waited=$(settle "$p")
            echo "trayfill, opening the Tray tab with $count files: quiet after $waited s; CPU ms, main thread $((($(main_ticks "$p") - m0) * 1000 / hz)), all threads $((($(ticks "$p") - a0) * 1000 / hz))"
            stop_subjects
        done
        ;;
    traypics)
        # 10,000 pictures already in the tray at start: what opening the Tray tab holds.
        start_subjects "pics:10000 pictures"
        folder="$(home_of pics)/.local/share/quillbeam/Tray"
        mkdir -p "$folder"
        python3 - "$folder" <<'EOF'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
side = 400
rows = b"".join(b"\0" + bytes((i * 7 % 256, i * 3 % 256, 90)) * side for i in range(side))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
for i in range(10000):
    open("%s/photo-%d.png" % (sys.argv[1], i), "wb").write(png)
EOF
        launch
        p=$(pid pics)
        waited=$(settle "$p")
        resident "traypics, quiet after start ($waited s)"
        point pics 720 10; sleep 3
        point pics 265 12; DISPLAY=$(eval echo "\$display_pics") xdotool click 1
        settle "$p" >/dev/null
        resident "traypics, Tray tab open"
        stop_subjects
        ;;
    *) echo "no scene $scene" >&2 ;;
    esac
done
