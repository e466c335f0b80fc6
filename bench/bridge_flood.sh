#!/usr/bin/env bash
# The media bridge under PropertiesChanged floods: three players, one after another, each
# send RATE signals a second for SECONDS with new metadata every time, on a private session
# bus. Prints the bridge's resident size at start, after each flood (once its output has
# been quiet for 2 s), and AFTER seconds after the last, with the lines it wrote.
#   bench/bridge_flood.sh [BUILD]      (BUILD defaults to build; the bridge must be built)
# Knobs: QB_FLOOD_SECONDS (10), QB_FLOOD_RATE (10000), QB_FLOOD_AFTER (60), and QB_FLOOD_WRAP
# to run the bridge under a profiler ("valgrind --tool=massif --massif-out-file=FILE").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${QB_FLOOD_SECONDS:-10}
rate=${QB_FLOOD_RATE:-10000}
after=${QB_FLOOD_AFTER:-60}
library="$build/lib/quillbeam/libtunewire.so"
script="$root/tunewire/tunewire.pl"
[ -f "$library" ] || { echo "no $library: build the bridge first" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -o "$work/player" "$root/bench/bridge_flood_player.c" $(pkg-config --cflags --libs libsystemd)

dbus-daemon --session --nofork --print-address=3 3>"$work/address" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/address" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/address")

mkfifo "$work/bridge-in"
${QB_FLOOD_WRAP:-} /usr/bin/perl "$script" "$library" <"$work/bridge-in" >"$work/lines" 2>"$work/bridge-err" &
bridge=$!
pids+=($bridge)
exec 3>"$work/bridge-in"

rss() { awk '/^VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$bridge/status"; }
peak() { awk '/^VmHWM/ {printf "%.1f MB", $2 / 1024}' "/proc/$bridge/status"; }
lines() { wc -l <"$work/lines"; }
# Waits until the bridge wrote no line for 2 s (at most 120 s).
settle() {
    local before now
    before=$(lines)
    for _ in $(seq 60); do
        sleep 2
        now=$(lines)
        [ "$now" -eq "$before" ] && return
        before=$now
    done
}

for _ in $(seq 100); do [ "$(lines)" -gt 0 ] && break; sleep 0.05; done
sleep 1
echo "start: $(rss) resident, $(lines) line(s)"

for n in 1 2 3; do
    mkfifo "$work/player$n-in"
    "$work/player" "flood$n" "$seconds" "$rate" <"$work/player$n-in" >"$work/player$n-out" &
    pids+=($!)
    exec {keep}>"$work/player$n-in"
    start_lines=$(lines)
    for _ in $(seq $((seconds * 20 + 1200))); do grep -q done "$work/player$n-out" && break; sleep 0.05; done
    settle
    echo "after flood $n ($((seconds * rate)) changes in ${seconds} s): $(rss) resident, peak $(peak)," \
        "$(($(lines) - start_lines)) line(s)"
done

sleep "$after"
echo "${after} s later: $(rss) resident"
grep -q "Flood title $((seconds * rate))\"" <(tail -1 "$work/lines") \
    && echo "last line shows the last change" || echo "last line: $(tail -1 "$work/lines" | cut -c1-120)"
