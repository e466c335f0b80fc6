#!/usr/bin/env bash
# shellcheck disable=SC2154 # the pid_… and xserver_… that run_subject and start_x set
# What the notch costs at rest and in motion, every figure beside anchors running in the same
# run, one table: the program with the pointer far (and its helper), a track playing with the
# notch closed and with the Nook open (beside a minimal Qt window drawing the closed notch's
# music bars), the Nook opened and closed 6 times in 18 s (with the X server's CPU), the time
# from start to the notch mapped (beside a minimal Qt window), and the start-up of 5,000
# to-dos (beside none). Each subject has its own private Xvfb and session bus.
#   bench/notch_cost.sh [build dir, optimised] [seconds per phase] [runs] [build dir beside]
# The whole measurement runs RUNS times (default 3), each under a time limit, and the summary
# gives each figure's median and spread over the runs that finished, and whether the median
# meets the figure's goal. A run that passes its limit is stopped and named with the phase it
# was in. Given a second build (the code before a change, say), each run measures both at the
# same time, every subject of each on its own X server and bus, and the summary gives the two
# side by side: the same moments, so the same load.
# CPU: % of one core from the scheduler's per-thread run time (/proc/PID/task/*/schedstat; the
# start-up totals from /proc/PID/stat, which keeps the time of threads that ended);
# wake-ups: context switches a second of all threads; "own" wake-ups count only the voluntary
# ones (a thread sleeping and woken), which a loaded machine does not inflate with preemptions.
# Memory: resident size at rest. Wake-ups at rest and memory do not depend on the machine's
# load; CPU shares do, so read them beside the anchors of the same run.
# About 3 minutes a run with 20 s phases.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-rel"}
seconds=${2:-20}
runs=${3:-3}
beside=${4:-}
program="$build/bin/quillbeam"
player=${QB_FAKE_PLAYER:-"$build/tests/fake-mpris-player"}
[ -x "$player" ] || player="$root/build/tests/fake-mpris-player"
[ -x "$program" ] || { echo "build the program first (optimised): $program" >&2; exit 1; }
[ -x "$player" ] || { echo "build the tests' fake player first: $player" >&2; exit 1; }
[ -z "$beside" ] || [ -x "$beside/bin/quillbeam" ] || { echo "build the program beside first: $beside/bin/quillbeam" >&2; exit 1; }
type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)

if [ -z "${QB_NOTCH_COST_FIGURES:-}" ]; then
    [ "$type" = Debug ] && echo "warning: $build is a Debug build; the figures want an optimised one" >&2
    # One run's phases take about 9 × SECONDS plus the starts; twice that and 4 minutes more
    # is where a run is taken as stuck rather than slow.
    limit=$((seconds * 18 + 240))
    work=$(mktemp -d "${TMPDIR:-/tmp}/quillbeam-notch-cost.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    # The builds measured, as columns: this one, and the one beside it.
    builds=("$build")
    [ -n "$beside" ] && builds+=("$beside")
    # one BUILD-INDEX RUN: one run of one build, its figures in its own file.
    one() {
        local b=$1 run=$2 status=0
        QB_FAKE_PLAYER="$player" QB_NOTCH_COST_FIGURES="$work/figures.$b.$run" QB_NOTCH_COST_PHASE="$work/phase.$b.$run" \
            timeout --kill-after=20 "$limit" "$0" "${builds[$b]}" "$seconds" >"$work/out.$b.$run" 2>&1 || status=$?
        echo "$status" >"$work/status.$b.$run"
    }
    finished=0
    for run in $(seq "$runs"); do
        echo "run $run of $runs (limit $limit s)"
        for b in "${!builds[@]}"; do one "$b" "$run" & done
        wait
        for b in "${!builds[@]}"; do
            [ "${#builds[@]}" -gt 1 ] && echo "  ${builds[$b]}:"
            sed 's/^/    /' "$work/out.$b.$run"
            status=$(cat "$work/status.$b.$run")
            if [ "$status" = 0 ]; then
                finished=$((finished + 1))
            elif [ "$status" = 124 ] || [ "$status" = 137 ]; then
                echo "run $run was stopped after $limit s, in the phase: $(tail -n1 "$work/phase.$b.$run" 2>/dev/null || echo "before the first")"
                rm -f "$work/figures.$b.$run"
            else
                echo "run $run failed (exit status $status), in the phase: $(tail -n1 "$work/phase.$b.$run" 2>/dev/null || echo "before the first")"
                rm -f "$work/figures.$b.$run"
            fi
        done
    done
    echo
    if [ "$finished" = 0 ]; then
        echo "no run finished: no figures"
        exit 1
    fi
    echo "Summary of $finished finished run(s) of $((runs * ${#builds[@]})): each figure's median, its spread"
    echo "(lowest – highest) in brackets, and whether the median meets the goal"
    echo
    header="| figure |"; rule="|---|"
    for b in "${!builds[@]}"; do header+=" ${builds[$b]##*/} |"; rule+="---|"; done
    echo "$header goal |"
    echo "$rule---|"
    # Each run's figures file holds "key value" lines; the labels and goals, in table order. A
    # goal is a bound ("≤ 0.1") the first build's median is held to.
    for b in "${!builds[@]}"; do
        for f in "$work"/figures."$b".*; do [ -e "$f" ] && sed "s/^/$b /" "$f"; done
    done | awk -v columns="${#builds[@]}" -v labels="$(cat <<'LABELS'
idle_cpu	idle, pointer far: program, % of a core	≤ 0.03
idle_wakes	idle, pointer far: program, wake-ups a second	≤ 1
helper_cpu	idle, pointer far: helper, % of a core	≤ 0.02
helper_wakes	idle, pointer far: helper, wake-ups a second	
idle_mb	idle, pointer far: program, resident MB	
qt_mb	minimal Qt window, resident MB	
idle_mb_ratio	idle memory, × the minimal Qt window	≤ 1.5
play_cpu	a track playing, notch closed, % of a core	
bars_cpu	bars anchor, % of a core	
play_ratio	a track playing, notch closed, × the bars anchor	≤ 1.3
play_own	a track playing, notch closed, own wake-ups a second	
nook_ratio	Nook open and still, playing, × the bars anchor	≤ 1.5
spring_play_cpu	open and close 6 × in 18 s, playing, % of a core	≤ 8
spring_play_frame_wakes	… its wake-ups per 60 Hz frame	
spring_play_frame_own	… its own (voluntary) wake-ups per 60 Hz frame	≤ 4
spring_play_xserver	… its X server, % of a core	
spring_idle_cpu	open and close 6 × in 18 s, nothing playing, % of a core	≤ 8
spring_idle_frame_own	… its own (voluntary) wake-ups per 60 Hz frame	≤ 4
start_ms	start to notch mapped, ms (median of 3 starts)	
qt_start_ms	minimal Qt window mapped, ms (median of 3 starts)	
start_ratio	start to notch mapped, × the minimal Qt window	≤ 1.3
todos_cpu	5,000 to-dos, start-up, CPU s over none	≤ 0.3
todos_mb	5,000 to-dos, start-up, MB over none	
LABELS
)" '
        BEGIN {
            n = split(labels, lines, "\n")
            for (i = 1; i <= n; i++) { split(lines[i], f, "\t"); order[i] = f[1]; label[f[1]] = f[2]; goal[f[1]] = f[3] }
        }
        { count[$1, $2]++; value[$1, $2, count[$1, $2]] = $3; seen[$2] = 1 }
        END {
            for (i = 1; i <= n; i++) {
                k = order[i]
                if (!(k in seen)) continue
                line = "| " label[k] " |"
                verdict = ""
                for (b = 0; b < columns; b++) {
                    m = count[b, k]
                    if (!m) { line = line " — |"; continue }
                    for (a = 1; a <= m; a++) v[a] = value[b, k, a] + 0
                    for (a = 2; a <= m; a++) { x = v[a]; c = a - 1; while (c >= 1 && v[c] > x) { v[c + 1] = v[c]; c-- } v[c + 1] = x }
                    median = (m % 2) ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
                    line = line sprintf(" %.2f (%.2f – %.2f) |", median, v[1], v[m])
                    if (b == 0 && goal[k] != "") {
                        bound = goal[k]; sub(/^≤ */, "", bound)
                        verdict = (median <= bound + 0) ? " (met)" : " (not met)"
                    }
                }
                print line " " goal[k] verdict " |"
            }
        }'
    exit 0
fi

figures=$QB_NOTCH_COST_FIGURES
figure() { echo "$1 $2" >>"$figures"; }
phase() { echo "$1" >>"$QB_NOTCH_COST_PHASE"; }
# A stop from the time limit still runs the clean-up that subjects.sh sets for exit.
trap 'exit 143' TERM INT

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
declare -A run0 sw0 vo0 run1 sw1 vo1 at0 at1
take() { # take 0|1 LABEL PID…
    local n=$1 label=$2 pid
    shift 2
    local r="" w="" v=""
    for pid in "$@"; do
        r+="$(thread_runtime "$pid")"$'\n'; w+="$(switches "$pid")"$'\n'; v+="$(voluntary "$pid")"$'\n'
    done
    if [ "$n" = 0 ]; then
        run0[$label]=$r; sw0[$label]=$w; vo0[$label]=$v; at0[$label]=$(date +%s.%N)
    else
        run1[$label]=$r; sw1[$label]=$w; vo1[$label]=$v; at1[$label]=$(date +%s.%N)
    fi
}
cpu() { awk -v d="$(rise "${run0[$1]}" "${run1[$1]}")" -v s="${at0[$1]}" -v e="${at1[$1]}" 'BEGIN { printf "%.2f", d / 1e7 / (e - s) }'; }
wakes() { awk -v d="$(rise "${sw0[$1]}" "${sw1[$1]}")" -v s="${at0[$1]}" -v e="${at1[$1]}" 'BEGIN { printf "%.1f", d / (e - s) }'; }
own() { awk -v d="$(rise "${vo0[$1]}" "${vo1[$1]}")" -v s="${at0[$1]}" -v e="${at1[$1]}" 'BEGIN { printf "%.1f", d / (e - s) }'; }
per_frame() { awk -v w="$1" 'BEGIN { printf "%.1f", w / 60 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf (b > 0 ? "×%.2f" : "—"), a / b }'; }
quotient() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# Scenes in motion: the program resting, one playing, and the anchors.
phase "starting the subjects"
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
# A subject that could not start (its X server or display failed) gives no figure, not zero.
running idle play qt bars eyes clock || exit 1
helper=$(helper_of idle)
if [ -z "$helper" ]; then
    run_subject helper "$build/bin/quillbeam-helper"
    helper=$pid_helper
fi
for name in idle play qt bars eyes clock; do point $name 700 850; done
sleep 3

phase "at rest"
measured=(idle:"$pid_idle" helper:"$helper" play:"$pid_play" qt:"$pid_qt" bars:"$pid_bars" eyes:"$pid_eyes" clock:"$pid_clock")
for s in "${measured[@]}"; do take 0 "${s%%:*}" "${s#*:}"; done
sleep "$seconds"
for s in "${measured[@]}"; do take 1 "${s%%:*}" "${s#*:}"; done
row "idle, pointer far: program" "$(cpu idle) %, $(wakes idle)/s" \
    "minimal Qt window $(cpu qt) %, $(wakes qt)/s; xeyes $(cpu eyes) %, $(wakes eyes)/s; xclock $(cpu clock) %, $(wakes clock)/s" "$(ratio "$(cpu idle)" "$(cpu qt)")"
row "idle, pointer far: helper" "$(cpu helper) %, $(wakes helper)/s" "minimal Qt window $(cpu qt) %, $(wakes qt)/s" "$(ratio "$(cpu helper)" "$(cpu qt)")"
row "a track playing, notch closed" "$(cpu play) %, $(wakes play)/s" "bars anchor $(cpu bars) %, $(wakes bars)/s" "$(ratio "$(cpu play)" "$(cpu bars)")"
figure idle_cpu "$(cpu idle)"; figure idle_wakes "$(wakes idle)"
figure helper_cpu "$(cpu helper)"; figure helper_wakes "$(wakes helper)"
# Resident size at rest, beside the minimal window's.
idle_kb=$(rss_kb "$pid_idle"); qt_kb=$(rss_kb "$pid_qt")
row "idle, pointer far: resident size" "$(awk -v k="$idle_kb" 'BEGIN { printf "%.1f MB", k / 1024 }')" \
    "minimal Qt window $(awk -v k="$qt_kb" 'BEGIN { printf "%.1f MB", k / 1024 }')" "$(ratio "$idle_kb" "$qt_kb")"
figure idle_mb "$(awk -v k="$idle_kb" 'BEGIN { printf "%.1f", k / 1024 }')"
figure qt_mb "$(awk -v k="$qt_kb" 'BEGIN { printf "%.1f", k / 1024 }')"
figure idle_mb_ratio "$(quotient "$idle_kb" "$qt_kb")"
figure play_own "$(own play)"
figure play_cpu "$(cpu play)"; figure bars_cpu "$(cpu bars)"; figure play_ratio "$(quotient "$(cpu play)" "$(cpu bars)")"

phase "Nook open and still"

point play 720 10
sleep 3 # the hover delay, then the spring
for s in play:"$pid_play" bars:"$pid_bars"; do take 0 "${s%%:*}" "${s#*:}"; done
sleep "$seconds"
for s in play:"$pid_play" bars:"$pid_bars"; do take 1 "${s%%:*}" "${s#*:}"; done
row "Nook open and still, playing" "$(cpu play) %, $(wakes play)/s" "bars anchor $(cpu bars) %, $(wakes bars)/s" "$(ratio "$(cpu play)" "$(cpu bars)")"
figure nook_ratio "$(quotient "$(cpu play)" "$(cpu bars)")"

phase "open and close"

point play 700 850; point idle 700 850
sleep 4
moving=(play:"$pid_play" idle:"$pid_idle" bars:"$pid_bars" xplay:"$xserver_play" xidle:"$xserver_idle" xbars:"$xserver_bars")
for s in "${moving[@]}"; do take 0 "${s%%:*}" "${s#*:}"; done
for _ in 1 2 3 4 5 6; do
    point play 720 10; point idle 720 10; sleep 1.5
    point play 700 850; point idle 700 850; sleep 1.5
done
for s in "${moving[@]}"; do take 1 "${s%%:*}" "${s#*:}"; done
row "open and close 6 times in 18 s, playing" \
    "$(cpu play) %, $(wakes play)/s ($(own play)/s own, $(per_frame "$(own play)") a 60 Hz frame); X server $(cpu xplay) %" \
    "bars anchor $(cpu bars) %; its X server $(cpu xbars) %" "$(ratio "$(cpu play)" "$(cpu bars)")"
row "open and close 6 times in 18 s, nothing playing" \
    "$(cpu idle) %, $(wakes idle)/s ($(own idle)/s own, $(per_frame "$(own idle)") a 60 Hz frame); X server $(cpu xidle) %" \
    "bars anchor $(cpu bars) %" "$(ratio "$(cpu idle)" "$(cpu bars)")"
figure spring_play_cpu "$(cpu play)"; figure spring_play_frame_wakes "$(per_frame "$(wakes play)")"
figure spring_play_frame_own "$(per_frame "$(own play)")"; figure spring_play_xserver "$(cpu xplay)"
figure spring_idle_cpu "$(cpu idle)"; figure spring_idle_frame_own "$(per_frame "$(own idle)")"
for name in idle play qt bars eyes clock; do
    for p in $(in_homes $name); do kill "$p" 2>/dev/null || true; done
done
kill "${pid_helper:-}" 2>/dev/null || true
exec {feed}>&-
none_in_homes() { [ -z "$(in_homes "$@")" ]; }
until_for 10 none_in_homes || true # quiet before the starts
phase "start to mapped"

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
    until_for 5 none_in_homes "$name" || true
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
figure start_ms "$qb_ms"; figure qt_start_ms "$qt_ms"; figure start_ratio "$(quotient "$qb_ms" "$qt_ms")"

phase "5,000 to-dos"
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
running none todos || exit 1
quiet "$pid_todos"; quiet "$pid_none"
# Here the process's own total, which keeps the time of threads that have ended (start-up
# work on pool threads); at a second's scale its 10 ms ticks are precise enough.
since() { awk -v t="$(ticks "$1")" -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }'; }
mb() { awk -v k="$(rss_kb "$1")" 'BEGIN { printf "%.1f", k / 1024 }'; }
t_todos=$(since "$pid_todos"); t_none=$(since "$pid_none")
row "5,000 to-dos, start-up" "$t_todos s CPU, $(mb "$pid_todos") MB" "no to-dos $t_none s CPU, $(mb "$pid_none") MB" \
    "+$(awk -v a="$t_todos" -v b="$t_none" 'BEGIN { printf "%.2f", a - b }') s, +$(awk -v a="$(rss_kb "$pid_todos")" -v b="$(rss_kb "$pid_none")" 'BEGIN { printf "%.1f", (a - b) / 1024 }') MB"
figure todos_cpu "$(awk -v a="$t_todos" -v b="$t_none" 'BEGIN { printf "%.2f", a - b }')"
figure todos_mb "$(awk -v a="$(rss_kb "$pid_todos")" -v b="$(rss_kb "$pid_none")" 'BEGIN { printf "%.1f", (a - b) / 1024 }')"

echo
echo "| scene | quillbeam (CPU % of one core, wake-ups/s) | anchors, same run | ratio |"
echo "|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
