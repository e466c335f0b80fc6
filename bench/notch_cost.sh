#!/usr/bin/env bash
# shellcheck disable=SC2154 # the pid_… and xserver_… that run_subject and start_x set
# What the notch costs at rest and in motion, every figure beside anchors running in the same
# run, one table: the program with the pointer far (and its helper), a track playing with the
# notch closed and with the Nook open (beside a minimal Qt window drawing the closed notch's
# music bars), the Nook opened and closed 6 times in 18 s (with the X server's CPU), the time
# from start to the notch mapped (beside a minimal Qt window), and the start-up of 5,000
# to-dos (beside none). Each subject has its own private Xvfb and session bus.
#   bench/notch_cost.sh [build dir, optimised] [seconds per phase]
# CPU: % of one core from the scheduler's per-thread run time (/proc/PID/task/*/schedstat; the
# start-up totals from /proc/PID/stat, which keeps the time of threads that ended);
# wake-ups: context switches a second of all threads. About 3 minutes with 20 s phases.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-rel"}
seconds=${2:-20}
program="$build/bin/quillbeam"
player=${QB_FAKE_PLAYER:-"$build/tests/fake-mpris-player"}
[ -x "$player" ] || player="$root/build/tests/fake-mpris-player"
[ -x "$program" ] || { echo "build the program first (optimised): $program" >&2; exit 1; }
[ -x "$player" ] || { echo "build the tests' fake player first: $player" >&2; exit 1; }
type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ "$type" = Debug ] && echo "warning: $build is a Debug build; the figures want an optimised one" >&2
# shellcheck source=bench/subjects.sh
. "$root/bench/subjects.sh"
build_minimal

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; build $build ($type)"
rows=()
row() { rows+=("$(printf '| %s | %s | %s | %s |' "$@")"); }

point() { DISPLAY=$(eval echo "\$display_$1") xdotool mousemove "$2" "$3"; }
helper_of() {
    local p
    for p in $(in_homes "$1"); do [ "$(cat "/proc/$p/comm")" = quillbeam-helpe ] && echo "$p" && return; done
    return 0
}

# Samples of run time and switches, by label; `cpu`/`wakes` read the rise between two samples.
declare -A run0 sw0 run1 sw1 at0 at1
take() { # take 0|1 LABEL PID…
    local n=$1 label=$2 pid
    shift 2
    local r="" w=""
    for pid in "$@"; do r+="$(thread_runtime "$pid")"$'\n'; w+="$(switches "$pid")"$'\n'; done
    if [ "$n" = 0 ]; then
        run0[$label]=$r; sw0[$label]=$w; at0[$label]=$(date +%s.%N)
    else
        run1[$label]=$r; sw1[$label]=$w; at1[$label]=$(date +%s.%N)
    fi
}
cpu() { awk -v d="$(rise "${run0[$1]}" "${run1[$1]}")" -v s="${at0[$1]}" -v e="${at1[$1]}" 'BEGIN { printf "%.2f", d / 1e7 / (e - s) }'; }
wakes() { awk -v d="$(rise "${sw0[$1]}" "${sw1[$1]}")" -v s="${at0[$1]}" -v e="${at1[$1]}" 'BEGIN { printf "%.1f", d / (e - s) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf (b > 0 ? "×%.2f" : "—"), a / b }'; }

# Scenes in motion: the program resting, one playing, and the anchors.
for name in idle play qt bars eyes clock; do start_x $name; done
mkfifo "$scratch/play.player"
in_subject play "$player" org.mpris.MediaPlayer2.benchplayer <"$scratch/play.player" >/dev/null 2>&1 &
pids+=($!)
exec {feed}>"$scratch/play.player"
printf '{"status":"Playing","position":30000000,"metadata":{"mpris:trackid":"/bench/1","xesam:title":"A long song","xesam:artist":["The Bench"],"xesam:album":"Figures","mpris:length":400000000}}\n' >&$feed
run_subject idle "$program"
run_subject play "$program"
run_subject qt "$scratch/minimal"
QT_XCB_NO_MITSHM=1 run_subject bars "$scratch/minimal" --bars # plain uploads, as the program makes them
run_subject eyes xeyes
run_subject clock xclock
sleep 6
helper=$(helper_of idle)
if [ -z "$helper" ]; then
    run_subject helper "$build/bin/quillbeam-helper"
    helper=$pid_helper
fi
for name in idle play qt bars eyes clock; do point $name 700 850; done
sleep 3

measured=(idle:"$pid_idle" helper:"$helper" play:"$pid_play" qt:"$pid_qt" bars:"$pid_bars" eyes:"$pid_eyes" clock:"$pid_clock")
for s in "${measured[@]}"; do take 0 "${s%%:*}" "${s#*:}"; done
sleep "$seconds"
for s in "${measured[@]}"; do take 1 "${s%%:*}" "${s#*:}"; done
row "idle, pointer far: program" "$(cpu idle) %, $(wakes idle)/s" \
    "minimal Qt window $(cpu qt) %, $(wakes qt)/s; xeyes $(cpu eyes) %, $(wakes eyes)/s; xclock $(cpu clock) %, $(wakes clock)/s" "$(ratio "$(cpu idle)" "$(cpu qt)")"
row "idle, pointer far: helper" "$(cpu helper) %, $(wakes helper)/s" "minimal Qt window $(cpu qt) %, $(wakes qt)/s" "$(ratio "$(cpu helper)" "$(cpu qt)")"
row "a track playing, notch closed" "$(cpu play) %, $(wakes play)/s" "bars anchor $(cpu bars) %, $(wakes bars)/s" "$(ratio "$(cpu play)" "$(cpu bars)")"

point play 720 10
sleep 3 # the hover delay, then the spring
for s in play:"$pid_play" bars:"$pid_bars"; do take 0 "${s%%:*}" "${s#*:}"; done
sleep "$seconds"
for s in play:"$pid_play" bars:"$pid_bars"; do take 1 "${s%%:*}" "${s#*:}"; done
row "Nook open and still, playing" "$(cpu play) %, $(wakes play)/s" "bars anchor $(cpu bars) %, $(wakes bars)/s" "$(ratio "$(cpu play)" "$(cpu bars)")"

point play 700 850; point idle 700 850
sleep 4
moving=(play:"$pid_play" idle:"$pid_idle" bars:"$pid_bars" xplay:"$xserver_play" xidle:"$xserver_idle" xbars:"$xserver_bars")
for s in "${moving[@]}"; do take 0 "${s%%:*}" "${s#*:}"; done
for _ in 1 2 3 4 5 6; do
    point play 720 10; point idle 720 10; sleep 1.5
    point play 700 850; point idle 700 850; sleep 1.5
done
for s in "${moving[@]}"; do take 1 "${s%%:*}" "${s#*:}"; done
row "open and close 6 times in 18 s, playing" "$(cpu play) %, $(wakes play)/s; X server $(cpu xplay) %" \
    "bars anchor $(cpu bars) %; its X server $(cpu xbars) %" "$(ratio "$(cpu play)" "$(cpu bars)")"
row "open and close 6 times in 18 s, nothing playing" "$(cpu idle) %, $(wakes idle)/s; X server $(cpu xidle) %" \
    "bars anchor $(cpu bars) %" "$(ratio "$(cpu idle)" "$(cpu bars)")"
for name in idle play qt bars eyes clock; do
    for p in $(in_homes $name); do kill "$p" 2>/dev/null || true; done
done
kill "${pid_helper:-}" 2>/dev/null || true
exec {feed}>&-
for _ in $(seq 50); do [ -z "$(in_homes)" ] && break; sleep 0.1; done # quiet before the starts

# Start to the notch mapped, beside the minimal window mapped: the median of three each.
mapped_ms() { # mapped_ms NAME --name|--class WINDOW COMMAND…
    local name=$1 by=$2 window=$3 start now
    shift 3
    start=$(date +%s%N)
    run_subject "$name" "$@"
    until DISPLAY=$(eval echo "\$display_$name") xdotool search --onlyvisible "$by" "$window" >/dev/null 2>&1; do
        now=$(date +%s%N)
        [ $(((now - start) / 1000000)) -gt 20000 ] && break
    done
    now=$(date +%s%N)
    echo $(((now - start) / 1000000))
    [ $(((now - start) / 1000000)) -gt 20000 ] && { echo "$name never mapped its window:"; tail -5 "$scratch/$name.log"; } >&2
    for p in $(in_homes "$name"); do kill "$p" 2>/dev/null || true; done
    # Gone before the next start: a running instance would keep the next one from showing.
    for _ in $(seq 50); do [ -z "$(in_homes "$name")" ] && break; sleep 0.1; done
    for p in $(in_homes "$name"); do kill -9 "$p" 2>/dev/null || true; done
    sleep 0.5
}
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
start_x qbstart
start_x qtstart
starts_qb=() starts_qt=()
for _ in 1 2 3; do
    starts_qb+=("$(mapped_ms qbstart --name "Quillbeam notch" "$program")")
    starts_qt+=("$(mapped_ms qtstart --class minimal "$scratch/minimal")")
done
qb_ms=$(median "${starts_qb[@]}"); qt_ms=$(median "${starts_qt[@]}")
row "start to notch mapped (median of 3)" "$qb_ms ms (${starts_qb[*]})" "minimal Qt window $qt_ms ms (${starts_qt[*]})" "$(ratio "$qb_ms" "$qt_ms")"

# 5,000 to-dos beside none: CPU since start (all threads) and resident size once quiet.
for name in none todos; do start_x $name; done
prefs todos '{"widgetOrder": ["todo", "music", "calendar"], "todoItems": todos(5000)}'
prefs none '{"widgetOrder": ["todo", "music", "calendar"]}'
run_subject none "$program"
run_subject todos "$program"
quiet() { # waits until PID used under 3 % of a core for 2 s (at most 30 s)
    local before after waited=0
    before=$(rise "" "$(thread_runtime "$1")")
    while [ $waited -lt 30 ]; do
        sleep 2; waited=$((waited + 2))
        after=$(rise "" "$(thread_runtime "$1")")
        [ $((after - before)) -lt 60000000 ] && break
        before=$after
    done
}
sleep 4
quiet "$pid_todos"; quiet "$pid_none"
# Here the process's own total, which keeps the time of threads that have ended (start-up
# work on pool threads); at a second's scale its 10 ms ticks are precise enough.
since() { awk -v t="$(ticks "$1")" -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }'; }
mb() { awk -v k="$(rss_kb "$1")" 'BEGIN { printf "%.1f", k / 1024 }'; }
t_todos=$(since "$pid_todos"); t_none=$(since "$pid_none")
row "5,000 to-dos, start-up" "$t_todos s CPU, $(mb "$pid_todos") MB" "no to-dos $t_none s CPU, $(mb "$pid_none") MB" \
    "+$(awk -v a="$t_todos" -v b="$t_none" 'BEGIN { printf "%.2f", a - b }') s, +$(awk -v a="$(rss_kb "$pid_todos")" -v b="$(rss_kb "$pid_none")" 'BEGIN { printf "%.1f", (a - b) / 1024 }') MB"

echo
echo "| scene | quillbeam (CPU % of one core, wake-ups/s) | anchors, same run | ratio |"
echo "|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
