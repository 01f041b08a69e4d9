# Shared by ./run, ./run-tests, bench/run and .ci/run. Source it from the root of the checkout.

# The packages of packaging/packages.txt: those of the `program`, or `all`.
listed_packages() {
    local last_line='$'
    [ "$1" = program ] && last_line='/^# \[tests\]/'
    sed -n "1,${last_line}p" packaging/packages.txt | grep -Ev '^\s*(#|$)'
}

as_root() {
    if [ "$(id -u)" = 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "This needs root, and sudo is missing: $*" >&2
        return 1
    fi
}

install_missing_packages() {
    if ! command -v dpkg-query >/dev/null; then
        echo "This is not Debian; assuming that the equivalents of packaging/packages.txt are installed." >&2
        return
    fi
    local installed missing
    installed=$(dpkg-query -W -f '${db:Status-Status} ${Package}\n' | sed -n 's/^installed //p')
    mapfile -t missing < <(listed_packages "$1" | grep -vxFf <(echo "$installed"))
    [ ${#missing[@]} -gt 0 ] || return 0

    echo "Installing: ${missing[*]}"
    as_root apt-get -o DPkg::Lock::Timeout=600 update
    as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
    # The tests start a TURN server of their own; nobody asked for one on the network.
    if [[ " ${missing[*]} " == *" coturn "* && -d /run/systemd/system ]]; then
        as_root systemctl disable --now coturn
    fi
}

# The network tests make their links with a TUN device inside a namespace of the user's own. Debian
# leaves /dev/net/tun open to every user (mode 0666); some machines close it to root alone.
open_tun_device() {
    [ -c /dev/net/tun ] && ! [ -r /dev/net/tun -a -w /dev/net/tun ] || return 0
    echo "The network tests need /dev/net/tun, which is closed to $(id -un) here: opening it as Debian does (0666)."
    as_root chmod 0666 /dev/net/tun
}

# Configures a preset with its tests and builds the given targets, or all.
build_with_tests() {
    local preset=$1
    shift
    install_missing_packages all
    open_tun_device
    grep -qsx 'ZV_TESTS:BOOL=ON' "build/$preset/CMakeCache.txt" && [ -f "build/$preset/build.ninja" ] ||
        cmake --preset "$preset" -DZV_TESTS=ON
    cmake --build "build/$preset" ${1:+--target "$@"}
}

run_ctest() {
    local preset=$1
    shift
    ctest --test-dir "build/$preset" --parallel "$(nproc)" --output-on-failure --no-tests=error "$@"
}
