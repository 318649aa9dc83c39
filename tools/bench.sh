#!/usr/bin/env bash
# Builds every benchmark in build-bench (Release) and runs them one after the
# other, printing each figure beside its reference. Installs what is missing
# (the build's packages and redis-server), starts a Redis server of its own on
# a free loopback port for the relay's comparison, and stops it at the end.
#
#   tools/bench.sh [build-dir]
# Environment: BENCH_JOBS (build jobs, default 2), BENCH_DRIFT_ENTRIES (length
# of the executor's long run, default 2000: at about 41 ms an entry, the full
# 10000 take about seven minutes), BENCH_PUBSUB_SECONDS (default 5),
# BENCH_ONLY (run only the benchmarks whose program path contains this text).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-bench}
jobs=${BENCH_JOBS:-2}
drift_entries=${BENCH_DRIFT_ENTRIES:-2000}
pubsub_seconds=${BENCH_PUBSUB_SECONDS:-5}

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)

"$root/tools/install-deps.sh" || { echo "bench: cannot install the build's packages" >&2; exit 1; }
if ! command -v redis-server >/dev/null; then
    echo "bench: installing redis-server" >&2
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        redis-server >/dev/null || echo "bench: cannot install redis-server; the relay is measured alone" >&2
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null \
    || { echo "bench: configuring $build failed" >&2; exit 1; }
# Every executable a bench folder declares.
mapfile -t targets < <(sed -n 's/^ *add_executable(\(bench_[A-Za-z0-9_]*\).*/\1/p' \
    "$root"/bench/*/CMakeLists.txt | sort -u)
echo "bench: building ${targets[*]} in $build (Release)" >&2
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null \
    || { echo "bench: the build failed; run the same cmake --build to see why" >&2; exit 1; }

# A Redis server on a free loopback port of its own, without persistence.
redis_pid=
redis_port=
redis_dir=
stop_redis() {
    if [[ -n $redis_pid ]]; then
        kill "$redis_pid" 2>/dev/null
        wait "$redis_pid" 2>/dev/null
        redis_pid=
    fi
    [[ -n $redis_dir ]] && rm -rf "$redis_dir"
}
trap stop_redis EXIT
trap 'exit 130' INT TERM
if command -v redis-server >/dev/null; then
    redis_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    redis_dir=$(mktemp -d)
    redis-server --bind 127.0.0.1 --port "$redis_port" --save '' --appendonly no \
        --dir "$redis_dir" --logfile "$redis_dir/redis.log" --daemonize no &
    redis_pid=$!
    for _ in $(seq 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$redis_port") 2>/dev/null && break
        sleep 0.1
    done
fi

machine() {
    echo "machine: $(nproc) processors, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
    echo "memory:  $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
    echo "system:  $(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"
    echo "compiler: $(c++ --version | head -1)"
    echo "Qt:      $(qmake -query QT_VERSION 2>/dev/null || pkg-config --modversion Qt5Core)"
    echo "load:    $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) at the start"
    command -v redis-server >/dev/null && echo "redis:   $(redis-server --version | cut -d' ' -f3)"
}

failed=()
run() {
    local title=$1
    shift
    [[ -n ${BENCH_ONLY:-} && $1 != *"$BENCH_ONLY"* ]] && return 0
    echo
    echo "== $title"
    if ! "$@"; then
        failed+=("$title")
        echo "(failed: $*)"
    fi
}

b=$build/bench
machine
run "Parsing throughput beside QTcpSocket::readLine" "$b/parse/bench_parse"
run "Schedule load of 1,000 entries into the main window beside a QStandardItemModel; scrolling" "$b/scheduleload/bench_scheduleload" 1000 3
run "Schedule file of 1,000 entries: load steps, save beside plain writers" "$b/csv/bench_csv" 1000 5
run "Splitting one schedule line of 64 KiB to 16 MiB" "$b/csvsplit/bench_csvsplit"
run "Schedule entry construction" "$b/schedule/bench_scheduleedit"
run "Check of a schedule of 10,000 entries beside its load" "$b/check/bench_check" 10000 5
run "X-ray table and conversions" "$b/physics/bench_physics"
run "Orvo client receive and answer rates" "$b/orvo/bench_orvo"
run "Orvo client under a flood of events: lines a second, longest wait of a 10 ms timer" "$b/orvoflood/bench_orvoflood"
run "Executor: time per entry beside four 10 ms ticks" "$b/exec/bench_exec"
run "Run history: cost per entry (5 steps, 12 lines) beside the same loop without it; file growth" "$b/history/bench_history" 2000 3
run "Command-line run: CPU per entry at 1,000 and 50,000 entries (its first entries), time per entry beside four 10 ms ticks" "$b/runcost/bench_runcost" 1000 50000
run "Command-line run of 1,000 entries with its history on a PostgreSQL server on loopback: time per entry beside a file and none; run's end to the whole run on the server" "$b/historyserver/bench_historyserver" 1000 3
run "Executor drift over $drift_entries entries" "$b/execdrift/bench_execdrift" "$drift_entries"
run "Relay throughput and round trip, one line in flight" "$b/relay/bench_relay"
if [[ -n $redis_pid ]]; then
    run "Relay beside Redis PUBLISH/SUBSCRIBE (redis-server on port $redis_port)" \
        "$b/pubsub/bench_pubsub" --redis-port "$redis_port" --rate 1000 --seconds "$pubsub_seconds"
else
    run "Relay (no Redis server to compare with)" \
        "$b/pubsub/bench_pubsub" --rate 1000 --seconds "$pubsub_seconds"
fi
run "Start-up to a shown window beside a minimal Qt Widgets program; with 10,000 entries" "$b/startup/bench_startup" 10 10000
run "History window over 10,000 runs of 4 entries and 100 runs of 1,000 beside a plain QSqlQueryModel + QTableView" \
    "$b/historyview/bench_historyview" 10000 4 100 1000 -r 5
run "Start-up to a responsive window with a large history beside an empty one" "$b/historyview/bench_historystartup" 7
run "Main window: one edit, undo, cut, paste, move, fill, Check, autosave at 4 / 10,000 / 50,000 entries: longest stall of its event loop" \
    "$b/windowedit/bench_windowedit" 5 50000

echo
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "bench: failed: ${failed[*]}"
    exit 1
fi
echo "bench: all benchmarks ran"
