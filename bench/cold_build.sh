#!/usr/bin/env bash
# Cold build and test run on a small machine: a fresh clone in a temporary folder, no compiler
# cache, pinned to a few cores. Configure, build and the test run are timed apart (wall and
# CPU seconds), then the ten slowest build steps. Prints figures; asserts nothing.
#   bench/cold_build.sh [commit]            (default: the checked-out commit; uncommitted
#                                            changes are not measured)
# QB_BENCH_CPUS picks the cores (default 0,1); QB_BENCH_TESTS=0 skips the test run;
# QB_BENCH_KEEP=1 keeps the clone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$root" rev-parse "${1:-HEAD}")
cpus=${QB_BENCH_CPUS:-0,1}
jobs=$(($(tr ',' '\n' <<<"$cpus" | wc -l)))
[[ "$cpus" == *-* ]] && jobs=$(taskset -c "$cpus" nproc)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillbeam-cold.XXXXXX")
[ "${QB_BENCH_KEEP:-0}" = 1 ] || trap 'rm -rf "$scratch"' EXIT
git clone --quiet --no-checkout "$root" "$scratch/src"
git -C "$scratch/src" checkout --quiet --detach "$commit"
cd "$scratch/src"

export CCACHE_DISABLE=1 QB_JOBS=$jobs
pinned=(taskset -c "$cpus")
results=()

# step NAME COMMAND...: runs it pinned, keeps its output in the scratch folder.
step() {
    local name=$1 out="$scratch/$1.log" start status=0
    shift
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S' -o "$scratch/$name.time" "${pinned[@]}" "$@" >"$out" 2>&1 || status=$?
    local wall cpu
    wall=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
    cpu=$(awk '{ print $1 + $2 }' "$scratch/$name.time" | tail -n1)
    results+=("$(printf '%-10s %8.0f s wall %8.0f s cpu  exit %s' "$name" "$wall" "$cpu" "$status")")
    if [ "$status" -ne 0 ]; then
        echo "$name failed (exit $status); last lines of $out:" >&2
        tail -n 30 "$out" >&2
    fi
    return 0
}

# Same options as scripts/test, so its own configure and build find nothing left to do.
step configure cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQB_BUILD_TESTS=ON
step build cmake --build build -j "$jobs"
[ "${QB_BENCH_TESTS:-1}" = 1 ] && step test scripts/test

echo "commit $(git log -1 --format='%h %s' | cut -c1-70)"
echo "cores $cpus ($jobs jobs), compiler cache off, $(nproc) cores on this machine, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${results[@]}"
if [ -f build/.ninja_log ]; then
    # One line per step (a step with several outputs is listed once); durations in ms.
    awk -F'\t' 'NR > 1 && !seen[$1 FS $2 FS $5]++ { d = $2 - $1; sum += d; n++;
            print d "\t" $4 } END { printf "%d build steps, %.0f s summed\n", n, sum / 1000 > "/dev/stderr" }' \
        build/.ninja_log 2>"$scratch/sum" | sort -rn | head -n 10 |
        awk -F'\t' '{ printf "%7.1f s  %s\n", $1 / 1000, $2 }' >"$scratch/slowest"
    cat "$scratch/sum"
    echo "ten slowest steps:"
    cat "$scratch/slowest"
fi
if [ -f "$scratch/test.log" ]; then
    grep -E 'tests passed|tests failed|Total Test time' "$scratch/test.log" || true
fi
[ "${QB_BENCH_KEEP:-0}" = 1 ] && echo "kept in $scratch"
exit 0
