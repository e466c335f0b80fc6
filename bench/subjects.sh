# shellcheck shell=bash disable=SC2034,SC2119,SC2120,SC2154
# Sourced by the whole-process benches: subjects (the program, a minimal Qt window), each on
# its own private Xvfb and session bus with a home of its own, and the figures read from /proc.
# Needs $root (the source tree) and $build; sets $scratch and cleans it up at exit.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillbeam-bench.XXXXXX")
# A login's runtime folder is a tmpfs (/run/user/ID), and the helper rewrites its status file
# there every 2 s: on a disk that discards freed blocks as they go (as /tmp here), each rewrite
# waits for the device, a cost no login pays. So the subjects' runtime folders are on a tmpfs too
# when the machine has one.
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && [ -w /dev/shm ]; then
    runtimes=$(mktemp -d /dev/shm/quillbeam-bench.XXXXXX)
else
    runtimes=$scratch
fi
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    # The program starts its helper detached; it is ours by its home.
    for pid in $(in_homes); do kill "$pid" 2>/dev/null || true; done
    rm -rf "$scratch" "$runtimes"
}
trap cleanup EXIT

# Processes whose HOME lies in the scratch folder (a subject's own name given: that home only).
# One grep over every environment at once: a grep per process took seconds a call on a busy
# machine with thousands of processes, and the waits that call it in a loop never ended.
in_homes() {
    local want="^HOME=$scratch/${1:-[^/]*}\.home$"
    grep -lzE "$want" /proc/[0-9]*/environ 2>/dev/null | sed -n 's|^/proc/\([0-9]*\)/environ$|\1|p'
    return 0
}

# until_for SECONDS COMMAND…: runs the command until it succeeds or the seconds have passed
# (by the clock, whatever each try costs); fails in the second case.
until_for() {
    local deadline=$(($(date +%s%N) + $1 * 1000000000))
    shift
    until "$@"; do
        [ "$(date +%s%N)" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

# running NAME…: each subject's program still runs; otherwise names the one that ended, with the
# end of its log, and fails (a figure of a process that is gone would be no figure).
running() {
    local name pid state gone=0
    for name in "$@"; do
        pid=$(eval echo "\${pid_$name:-}")
        state=$( [ -n "$pid" ] && ps -o stat= -p "$pid" 2>/dev/null || true)
        if [ -z "$state" ] || [ "${state#Z}" != "$state" ]; then
            echo "$name ended before it was measured; the end of its log:" >&2
            tail -n 8 "$scratch/$name.log" >&2 2>/dev/null || true
            if [ -s "$scratch/$name.xvfb.log" ]; then
                echo "and of its X server's ($(eval echo "\${display_$name:-}")):" >&2
                tail -n 8 "$scratch/$name.xvfb.log" >&2
            fi
            gone=1
        fi
    done
    return $gone
}

# The minimal Qt window: an empty widget, shown, doing nothing. With --bars it is the least a
# Qt program does for the closed notch's music bars: a frameless translucent window whose black
# band redraws four antialiased bars in a 20×14 area 15 times a second.
build_minimal() {
    # Made once per build folder (the compile takes a while on a busy machine).
    local kept="$build/bench/minimal-window"
    if [ -x "$kept" ] && [ "$kept" -nt "$root/bench/subjects.sh" ]; then
        cp "$kept" "$scratch/minimal"
        return
    fi
    cat >"$scratch/minimal.cpp" <<'EOF'
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>
#include <cmath>
struct Band : QWidget {
    void paintEvent(QPaintEvent *event) override { QPainter(this).fillRect(event->rect(), Qt::black); }
};
struct Bars : QWidget {
    double t = 0;
    void paintEvent(QPaintEvent *) override
    {
        QPainterPath bars;
        for (int i = 0; i < 4; ++i) {
            const double h = 3.5 + 10.5 * std::abs(std::sin(3.4 * t + 1.1 * i));
            bars.addRoundedRect(QRectF(i * 5.5, (14 - h) / 2, 3, h), 1.5, 1.5);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(bars, Qt::white);
    }
};
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(400, 300);
    QTimer frames;
    if (app.arguments().contains(QStringLiteral("--bars"))) {
        window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        window.setAttribute(Qt::WA_TranslucentBackground);
        window.setGeometry(400, 0, 640, 200);
        auto *band = new Band;
        band->setParent(&window);
        band->setGeometry(200, 0, 240, 32);
        auto *bars = new Bars;
        bars->setParent(band);
        bars->setGeometry(200, 9, 20, 14);
        frames.setTimerType(Qt::PreciseTimer);
        QObject::connect(&frames, &QTimer::timeout, [bars] { bars->t += 1.0 / 15; bars->update(); });
        frames.start(67);
    }
    window.show();
    return app.exec();
}
EOF
    # shellcheck disable=SC2046
    g++ -std=c++17 -O2 -fPIC "$scratch/minimal.cpp" -o "$scratch/minimal" $(pkg-config --cflags --libs Qt6Widgets)
    mkdir -p "$build/bench" && cp "$scratch/minimal" "$kept"
}

# start_x NAME: a private Xvfb and session bus for one subject; sets display_NAME, bus_NAME,
# xserver_NAME.
start_x() {
    local name=$1 fifo="$scratch/$1.display" address="$scratch/$1.bus"
    exec 3>"$fifo"
    # No reset when the last client leaves, as the tests' servers: the bench's own clients
    # (xdotool) come and go, and a start that connected during a reset found no display.
    Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp -noreset >"$scratch/$name.xvfb.log" 2>&1 &
    pids+=($!)
    eval "xserver_$name=$!"
    exec 3>&-
    until_for 20 test -s "$fifo" || { echo "the X server for $name never started" >&2; exit 1; }
    eval "display_$name=:$(head -n1 "$fifo")"
    dbus-daemon --session --nofork --print-address=4 4>"$address" >/dev/null 2>&1 &
    pids+=($!)
    until_for 20 test -s "$address" || { echo "the session bus for $name never started" >&2; exit 1; }
    eval "bus_$name=\$(head -n1 \"$address\")"
}

# runtime_of NAME: the subject's private runtime folder.
runtime_of() { echo "$runtimes/$1.runtime"; }

# home_of NAME: the subject's home, made with its config folder and private runtime folder,
# its preferences past the first run (so no tour holds the notch).
home_of() {
    local home="$scratch/$1.home" runtime
    runtime=$(runtime_of "$1")
    if [ ! -d "$home" ]; then
        mkdir -p "$home/.config/quillbeam" "$home/.local/share" "$runtime" && chmod 700 "$runtime"
        local version
        version=$(sed -n 's/^project(Quillbeam VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
        printf '{"hasSeenWelcome":true,"lastSeenVersion":"%s"}' "$version" >"$home/.config/quillbeam/com.quillbeam.app.json"
    fi
    echo "$home"
}

# in_subject NAME COMMAND...: becomes the command in NAME's environment (display, bus, home);
# call it in the background only (`in_subject … &`: then $! is the command's own id).
in_subject() {
    local name=$1; shift
    local home display bus
    home=$(home_of "$name"); display=$(eval echo "\$display_$name"); bus=$(eval echo "\$bus_$name")
    exec env -u WAYLAND_DISPLAY -u QUILLBEAM_DEBUG HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_DATA_HOME="$home/.local/share" XDG_STATE_HOME="$home/.local/state" \
        XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$(runtime_of "$name")" \
        DBUS_SESSION_BUS_ADDRESS="$bus" DISPLAY="$display" QT_QPA_PLATFORM=xcb "$@"
}

# run_subject NAME COMMAND...: starts the command in NAME's environment; sets pid_NAME.
run_subject() {
    local name=$1; shift
    in_subject "$name" "$@" >"$scratch/$name.log" 2>&1 &
    pids+=($!)
    eval "pid_$name=$!"
}

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Context switches per thread ("thread-id count" lines): `rise` turns two of these into the
# switches in between, so a thread that ends meanwhile (a pool's idle thread retiring) does not
# take its whole past off the figure. It is left out: its last count is gone with it.
thread_switches() {
    local task
    for task in /proc/"$1"/task/*; do
        awk -v id="${task##*/}" -v key="$2" '$1 ~ key { s += $2 } END { if (NR) print id, s + 0 }' "$task/status" 2>/dev/null
    done
    return 0
}
switches() { thread_switches "$1" '^(non)?voluntary_ctxt_switches:$'; }
# Preemptions alone: switches the program did not ask for (more of them on a loaded machine).
preempted() { thread_switches "$1" '^nonvoluntary_ctxt_switches:$'; }
# The program's own wake-ups: a thread going to sleep and being woken, whatever the load.
voluntary() { thread_switches "$1" '^voluntary_ctxt_switches:$'; }
# rise BEFORE AFTER: the sum of each thread's rise; a thread born in between counts whole.
rise() {
    awk 'FNR == NR { before[$1] = $2; next } { s += $2 - ($1 in before ? before[$1] : 0) } END { print s + 0 }' \
        <(printf '%s\n' "$1") <(printf '%s\n' "$2")
}
# CPU nanoseconds per thread ("thread-id ns" lines) from the scheduler's own accounting
# (/proc/PID/task/*/schedstat), exact where tick counts round to 10 ms; `rise` turns two into
# the CPU in between.
thread_runtime() {
    local task
    for task in /proc/"$1"/task/*; do
        awk -v id="${task##*/}" '{ print id, $1 }' "$task/schedstat" 2>/dev/null
    done
    return 0
}
rss_kb() { awk -v k="${2:-VmRSS}" '$1 == k":" { print $2 }' "/proc/$1/status"; }
io_bytes() { awk -v k="$2" '$1 == k":" { print $2 }' "/proc/$1/io"; }
hz=$(getconf CLK_TCK)

# prefs NAME PYTHON-DICT-EXPRESSION: merges values into the subject's preferences; `todos(n)`
# and `clips(n)` give the stored forms of n to-dos and n clipboard entries.
prefs() {
    local file
    file="$(home_of "$1")/.config/quillbeam/com.quillbeam.app.json"
    python3 - "$file" "$2" <<'EOF'
import json, sys, uuid
path, extra = sys.argv[1], sys.argv[2]
def stored(items):
    return json.dumps(items, separators=(",", ":"))
def todos(n):
    return stored([{"id": str(uuid.uuid4()).upper(), "title": "To-do number %d, with a few words" % i,
                    "done": False, "favorite": i % 7 == 0, "createdAt": 787000000.0 + i} for i in range(n)])
def clips(n):
    return stored([{"id": str(uuid.uuid4()).upper(), "text": "Copied text number %d: a line of something" % i,
                    "copiedAt": 787000000.0 + i, "pinned": False} for i in range(n)])
values = json.load(open(path))
values.update(eval(extra))
json.dump(values, open(path, "w"), separators=(",", ":"))
EOF
}
