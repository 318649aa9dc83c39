#!/usr/bin/env bash
# The demo: builds the program and the two stand-ins, starts the relay server
# (orvo-relay) and the simulated measurement program (sim-target) on loopback
# with the demo keys, and opens the program with the demo configuration,
# connected and ready. Both stand-ins are stopped when the program ends.
# Arguments are passed on to the program (for instance -e for English).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --demo
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja "${launcher[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target tarvoq orvo-relay sim-target

config=demo/config.cfg
# The port the program will connect to, as the demo configuration sets it.
port=$(awk 'toupper($1) == "ORVO_PORT" { print $2; exit }' "$config")
port=${port:-6057}
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "run.sh: port $port on 127.0.0.1 is already in use; stop what listens there" \
         "or change ORVO_PORT in $config" >&2
    exit 1
fi

logs=build/demo-logs
mkdir -p "$logs"
pids=()
stop_stand_ins() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap stop_stand_ins EXIT
trap 'exit 130' INT TERM

build/sim/orvo-relay --listen 127.0.0.1 --port "$port" --keys demo/keys 2>"$logs/orvo-relay.log" &
pids+=($!)
relay_up=0
for _ in $(seq 50); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        relay_up=1
        break
    fi
    sleep 0.1
done
if [[ $relay_up -ne 1 ]]; then
    echo "run.sh: orvo-relay did not start:" >&2
    cat "$logs/orvo-relay.log" >&2
    exit 1
fi
# The simulated target takes the time a real one would: moves by their length,
# measurements by the times the entries ask for, so that the first estimate
# (made from the entries' own times, nothing learned yet) is what the run
# takes. DEMO_SPEED=10 makes it ten times faster; the estimates learn that
# from the entries run.
build/sim/sim-target --host 127.0.0.1 --port "$port" --name Dormik \
    --key-file demo/keys/Dormik.key --speed "${DEMO_SPEED:-1}" 2>"$logs/sim-target.log" &
pids+=($!)
echo "run.sh: orvo-relay on 127.0.0.1:$port and sim-target (Dormik) started; logs in $logs/" >&2

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "run.sh: no display found, using the offscreen platform: nothing will be shown." \
         "Stop with Ctrl+C." >&2
    export QT_QPA_PLATFORM=offscreen
fi
echo "run.sh: the demo schedule is loaded; press Start in the main window." >&2
build/tarvoq -c "$config" -schedule demo/schedule.csv "$@"
