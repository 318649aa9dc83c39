#!/usr/bin/env bash
# Runs clang-tidy on the project's own sources (not the generated *_autogen files)
# and cppcheck on the same set. Needs a configured build/ with compile_commands.json.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -f build/compile_commands.json ]] || cmake -S . -B build -G Ninja >/dev/null
mapfile -t sources < <(git ls-files '*.cpp' | grep -v -e '^fuzz/' -e '_autogen')
clang-tidy -p build --quiet \
    --checks='-*,bugprone-*,-bugprone-easily-swappable-parameters,-bugprone-narrowing-conversions,performance-*,clang-analyzer-*' \
    "${sources[@]}"
cppcheck --quiet --enable=warning,performance --inline-suppr --suppress=missingIncludeSystem \
    -I . "${sources[@]}"
