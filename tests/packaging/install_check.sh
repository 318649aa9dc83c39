#!/usr/bin/env bash
# Installs the build into a temporary prefix and packs it as a .deb, then checks
# what they hold. Needs no root; everything it writes goes away at exit.
#   install_check.sh install|deb BUILD_DIR CMAKE CPACK
set -euo pipefail

mode=$1 build_dir=$2 cmake_cmd=$3 cpack_cmd=$4
skip=77

fail() {
    echo "install_check: $*" >&2
    exit 1
}

need=(desktop-file-validate)
[[ $mode == deb ]] && need+=(dpkg-deb dpkg-shlibdeps)
for tool in "${need[@]}"; do
    if ! command -v "$tool" >/dev/null; then
        echo "install_check: $tool is missing (tools/install-deps.sh installs it); skipped" >&2
        exit $skip
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvoq-install-check.XXXXXX")
# Installing writes install_manifest.txt into the build folder; keep one made by
# the user, remove ours.
manifest=$build_dir/install_manifest.txt
had_manifest=0
[[ -e $manifest ]] && had_manifest=1 && cp -p "$manifest" "$work/manifest.saved"
cleanup() {
    if [[ $had_manifest == 1 ]]; then
        cp -p "$work/manifest.saved" "$manifest"
    else
        rm -f "$manifest"
    fi
    rm -rf "$work"
}
trap cleanup EXIT
unset DESTDIR

check_tree() {
    local root=$1
    local program
    for program in tarvoq orvo-relay sim-target; do
        [[ -x $root/bin/$program ]] || fail "bin/$program is missing or not executable in $root"
    done
    local desktop=$root/share/applications/tarvoq.desktop
    [[ -f $desktop ]] || fail "share/applications/tarvoq.desktop is missing"
    desktop-file-validate "$desktop" || fail "tarvoq.desktop does not validate"
    grep -qx 'Exec=tarvoq' "$desktop" || fail "tarvoq.desktop does not start tarvoq"
    grep -qx 'Icon=tarvoq' "$desktop" || fail "tarvoq.desktop names another icon"
    local icon=$root/share/icons/hicolor/scalable/apps/tarvoq.svg
    [[ -s $icon ]] || fail "the icon is missing"
    grep -q '<svg' "$icon" || fail "the icon is not an SVG file"
    local demo
    for demo in config.cfg schedule.csv keys/pirsel.key keys/Dormik.key; do
        [[ -f $root/share/tarvoq/demo/$demo ]] || fail "share/tarvoq/demo/$demo is missing"
    done
    if find "$root" -name '*.a' | grep -q .; then
        fail "a static library was installed"
    fi
}

case $mode in
install)
    "$cmake_cmd" --install "$build_dir" --prefix "$work/prefix" >"$work/install.log" \
        || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
    check_tree "$work/prefix"
    QT_QPA_PLATFORM=offscreen "$work/prefix/bin/tarvoq" --version >"$work/version.txt" \
        || fail "the installed tarvoq does not start"
    echo "install_check: installed tree is complete ($(head -n 1 "$work/version.txt"))"
    ;;
deb)
    (cd "$build_dir" && "$cpack_cmd" -G DEB -B "$work/out") >"$work/cpack.log" \
        || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
    debs=("$work"/out/*.deb)
    [[ -f ${debs[0]} && ${#debs[@]} -eq 1 ]] || fail "cpack made no single .deb"
    deb=${debs[0]}
    dpkg-deb --info "$deb" >"$work/info.txt" || fail "dpkg-deb cannot read $(basename "$deb")"
    package=$(dpkg-deb --field "$deb" Package)
    [[ $package == tarvoq ]] || fail "package name is '$package'"
    dpkg-deb --field "$deb" Depends | grep -q 'libqt5widgets5' \
        || fail "the package does not depend on Qt's widgets library"
    dpkg-deb --extract "$deb" "$work/root"
    check_tree "$work/root/usr"
    echo "install_check: $(basename "$deb") is complete"
    ;;
*)
    fail "unknown mode '$mode'"
    ;;
esac
