#!/usr/bin/env bash
# Builds and runs every test with CTest; exits non-zero on any failure.
#   ./test.sh             the normal suite (build/)
#   ./test.sh --sanitize  the whole suite with AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
#   ./test.sh --tsan      the whole suite with ThreadSanitizer (build-tsan/)
set -euo pipefail
cd "$(dirname "$0")"

build_dir=build
extra=()
if [[ "${1:-}" == "--sanitize" ]]; then
    build_dir=build-asan
    extra=(-DTARVOQ_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug)
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
elif [[ "${1:-}" == "--tsan" ]]; then
    build_dir=build-tsan
    extra=(-DTARVOQ_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug)
    # Every report fails its test; the suppressions name only what is not ours.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp"
fi

tools/install-deps.sh
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build_dir" -G Ninja -DTARVOQ_WERROR=ON "${launcher[@]}" "${extra[@]}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
cd "$build_dir"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
