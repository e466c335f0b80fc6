#!/usr/bin/env bash
# Idle cost of the notch panels: the whole program's CPU time while the pointer rests far from
# the notch, on a private X server. Read the result as a share of one core; compare runs on
# one machine, never assert it.
#   bench/panel_idle_cpu.sh [build dir] [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
seconds=${2:-20}
program="$build/bin/quillbeam"
[ -x "$program" ] || { echo "build the program first: $program" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillbeam-bench.XXXXXX")
xvfb_pid=""; program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$scratch/display")"

mkdir -p "$scratch/home/.config/quillbeam" "$scratch/runtime" && chmod 700 "$scratch/runtime"
# Past the first run, so no tour holds the notch.
version=$(sed -n 's/^project(Quillbeam VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
printf '{"hasSeenWelcome":true,"lastSeenVersion":"%s"}' "$version" > "$scratch/home/.config/quillbeam/com.quillbeam.app.json"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
XDG_STATE_HOME="$scratch/home/.local/state" XDG_RUNTIME_DIR="$scratch/runtime" \
DISPLAY="$display" QT_QPA_PLATFORM=xcb "$program" 2>"$scratch/log" &
program_pid=$!
sleep 2
DISPLAY="$display" xdotool mousemove 700 850   # far from the notch

ticks() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks); start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks); end=$(date +%s.%N)
awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" \
    'BEGIN { cpu = t / hz; wall = e - s; printf "idle, pointer far: %.3f s CPU in %.1f s = %.2f%% of one core\n", cpu, wall, 100 * cpu / wall }'

# For comparison: the pointer resting on the notch (full poll rate, panel open).
DISPLAY="$display" xdotool mousemove 720 10
sleep 1
before=$(ticks); start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks); end=$(date +%s.%N)
awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" \
    'BEGIN { cpu = t / hz; wall = e - s; printf "pointer resting on the notch: %.3f s CPU in %.1f s = %.2f%% of one core\n", cpu, wall, 100 * cpu / wall }'
