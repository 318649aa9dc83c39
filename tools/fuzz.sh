#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for the given number of seconds (default 300).
#   tools/fuzz.sh [SECONDS] [TARGET...]
# Findings land in build-fuzz/findings/<target>/; keep each as a regression input.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true

tools/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTARVOQ_FUZZ=ON -DTARVOQ_SANITIZE=address \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
    work=build-fuzz/corpus/$t
    findings=build-fuzz/findings/$t
    mkdir -p "$work" "$findings"
    # Seeds: the committed corpus, the demo files and the regression inputs.
    cp -n fuzz/corpus/"$t"/* "$work"/ 2>/dev/null || true
    cp -n demo/*.cfg demo/*.csv demo/*.prm "$work"/ 2>/dev/null || true
    cp -n fuzz/regressions/"$t"/* "$work"/ 2>/dev/null || true
    echo "== $t for ${seconds}s"
    if ! build-fuzz/fuzz/"$t" "$work" -dict=fuzz/tarvoq.dict -max_len=65536 -rss_limit_mb=2048 \
        -timeout=5 -max_total_time="$seconds" -artifact_prefix="$findings"/ -print_final_stats=1 \
        2>build-fuzz/"$t".log; then
        echo "!! $t found a problem: see build-fuzz/$t.log and $findings" >&2
        status=1
    fi
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' build-fuzz/"$t".log || true
done
exit $status
