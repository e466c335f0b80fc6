#!/usr/bin/env bash
# Idle cost of the whole program beside a minimal Qt window, both started in this run, each on
# its own private Xvfb with its own session bus (so the X server's figures belong to one
# client). Two phases: the pointer far from the notch, then resting on it (the Nook opens).
# One line per figure; nothing is asserted — compare runs on one machine.
#   bench/idle_cost.sh [build dir] [seconds per phase] [seconds of syscall counting]
# Figures: CPU share of one core (user + system time of all threads), wake-ups a second
# (voluntary + involuntary context switches of all threads, /proc/PID/task/*/status), the
# X server's wake-ups a second (it wakes for each batch of requests a client sends), then,
# counted by strace over a shorter window (it slows the process a little), poll, stat and
# writev calls a second (writev: request batches to the X server), and resident size.
# Every wait is bounded: it ends with its figures, or says why there are none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
seconds=${2:-60}
trace_seconds=${3:-10}
program="$build/bin/quillbeam"
[ -x "$program" ] || { echo "build the program first: $program" >&2; exit 1; }

# shellcheck source=bench/subjects.sh
. "$root/bench/subjects.sh"
build_minimal

start_x qb
start_x qt
run_subject qb "$program"
run_subject qt "$scratch/minimal"
sleep 4
running qb qt || exit 1


# measure PHASE: CPU and wake-ups of both subjects and their X servers over `seconds`.
measure() {
    local phase=$1 s
    running qb qt || exit 1
    declare -A t0 w0 t1 w1
    for s in pid_qb pid_qt xserver_qb xserver_qt; do
        t0[$s]=$(ticks "${!s}"); w0[$s]=$(switches "${!s}")
    done
    local start end
    start=$(date +%s.%N)
    sleep "$seconds"
    end=$(date +%s.%N)
    for s in pid_qb pid_qt xserver_qb xserver_qt; do
        t1[$s]=$(ticks "${!s}"); w1[$s]=$(switches "${!s}")
    done
    awk -v p="$phase" -v hz="$hz" -v s="$start" -v e="$end" \
        -v a=$((t1[pid_qb] - t0[pid_qb])) -v b=$((t1[pid_qt] - t0[pid_qt])) \
        -v wa="$(rise "${w0[pid_qb]}" "${w1[pid_qb]}")" -v wb="$(rise "${w0[pid_qt]}" "${w1[pid_qt]}")" \
        -v xa="$(rise "${w0[xserver_qb]}" "${w1[xserver_qb]}")" -v xb="$(rise "${w0[xserver_qt]}" "${w1[xserver_qt]}")" 'BEGIN {
        wall = e - s
        printf "%s: CPU over %.0f s, %% of one core: quillbeam %.3f, minimal Qt window %.3f\n", p, wall, 100 * a / hz / wall, 100 * b / hz / wall
        printf "%s: wake-ups/s (context switches, all threads): quillbeam %.1f, minimal Qt window %.1f\n", p, wa / wall, wb / wall
        printf "%s: X server wake-ups/s: quillbeam'"'"'s %.1f, minimal Qt window'"'"'s %.1f\n", p, xa / wall, xb / wall
    }'
}

# syscalls PHASE: poll, stat and writev calls a second of both subjects, counted by strace.
syscalls() {
    local phase=$1 s
    for s in qb qt; do
        local pid; pid=$(eval echo "\$pid_$s")
        timeout -s INT "$trace_seconds" strace -f -qq -c -o "$scratch/$s.strace" \
            -e trace=poll,ppoll,epoll_wait,stat,newfstatat,statx,fstat,lstat,writev -p "$pid" >/dev/null 2>&1 &
    done
    wait_for_traces "$phase"
}
wait_for_traces() {
    sleep "$trace_seconds"; sleep 1
    count() { awk -v re="$2" '$NF ~ re { n += $4 } END { print n + 0 }' "$scratch/$1.strace" 2>/dev/null || echo 0; }
    local kind re
    for kind in poll stat writev; do
        case $kind in poll) re='^(poll|ppoll|epoll_wait)$' ;; stat) re='^(stat|newfstatat|statx|fstat|lstat)$' ;; writev) re='^writev$' ;; esac
        awk -v p="$1" -v k="$kind" -v s="$trace_seconds" -v a="$(count qb "$re")" -v b="$(count qt "$re")" \
            'BEGIN { printf "%s: %s calls/s (strace, %d s): quillbeam %.1f, minimal Qt window %.1f\n", p, k, s, a / s, b / s }'
    done
}

rss_line() {
    awk -v p="$1" -v a="$(rss_kb "$pid_qb")" -v b="$(rss_kb "$pid_qt")" \
        'BEGIN { printf "%s: resident MB: quillbeam %.1f, minimal Qt window %.1f (x%.2f)\n", p, a / 1024, b / 1024, a / b }'
    # Of that, the process's own memory (heap and other anonymous pages; libraries excluded).
    awk -v p="$1" -v a="$(rss_kb "$pid_qb" RssAnon)" -v b="$(rss_kb "$pid_qt" RssAnon)" \
        'BEGIN { printf "%s: resident anonymous MB: quillbeam %.1f, minimal Qt window %.1f\n", p, a / 1024, b / 1024 }'
}

move() { DISPLAY=$display_qb xdotool mousemove "$1" "$2"; DISPLAY=$display_qt xdotool mousemove "$1" "$2"; }

move 700 850 # far from the notch
sleep 3
measure "idle, pointer far"
syscalls "idle, pointer far"
rss_line "idle, pointer far"

move 720 10 # on the notch: it opens after the hover delay
sleep 2
measure "pointer on the notch"
syscalls "pointer on the notch"
rss_line "pointer on the notch"

move 700 850
sleep 3
rss_line "idle again, Nook opened once"
