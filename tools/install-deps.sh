#!/usr/bin/env bash
# Installs, only when missing, every Debian package that the build, the tests
# and the demo need. Quiet when everything is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools
    # Start-up begins fontconfig's initialisation on a thread of its own.
    libfontconfig-dev
    # The SQLite driver of Qt SQL, for the history of runs.
    libqt5sql5-sqlite
    # A history shared by a facility's beamlines: Qt SQL's PostgreSQL driver,
    # and the server the history's tests start on loopback.
    libqt5sql5-psql postgresql
    # Pictures of a planned scan and of a run's timeline.
    libqt5charts5-dev
    libbenchmark-dev
    clang libclang-rt-14-dev
    # The notifier's tests start a message bus of their own.
    dbus-daemon
    # The packaging tests: desktop-file-validate, and dpkg-shlibdeps for cpack -G DEB.
    desktop-file-utils dpkg-dev
)
if [[ "${1:-}" == "--demo" ]]; then
    packages+=(xvfb xauth)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
