#!/usr/bin/env bash
# Sets up, builds and runs the editor (run) or its tests (test) on Debian 12.
# Safe to run again: it installs only missing packages and rebuilds only what changed.
set -euo pipefail

mode=${1:-run}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# shellcheck source=packages.sh
. "$root/scripts/packages.sh"
packages=("${zantry_packages[@]}")
if [ "$mode" = test ]; then
    packages+=(clang libclang-rt-14-dev desktop-file-utils appstream dpkg-dev)
    # real pages for the corpus tests of the tag reader and the checker
    packages+=(debian-reference-zh-cn)
    # real servers on loopback for the publishing tests, and lftp for its benchmark
    packages+=(openssh-server openssh-client python3-pyftpdlib pure-ftpd openssl lftp)
fi
install_missing "${packages[@]}"

jobs=$(nproc)
case "$mode" in
run)
    cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANTRY_TESTS=OFF >/dev/null
    cmake --build "$root/build/release" -j "$jobs"
    exec "$root/build/release/app/zantry"
    ;;
test)
    # clang builds the whole suite: the page-file fuzzer needs its libFuzzer, and CMake takes one compiler.
    cmake -S "$root" -B "$root/build/ci" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$(command -v clang++)" \
        -DZANTRY_SANITIZE=ON -DZANTRY_TESTS=ON >/dev/null
    cmake --build "$root/build/ci" -j "$jobs"
    cd "$root/build/ci"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs"
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
