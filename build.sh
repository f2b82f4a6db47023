#!/usr/bin/env bash
# VORNIK's one entry point on a Debian or Ubuntu machine:
#   ./build.sh run    install what is missing, build, start the game
#   ./build.sh test   install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "$0")"

# Every Debian package the build, the game and the tests need.
PACKAGES=(
    cmake ninja-build g++ clang libclang-rt-14-dev pkg-config ca-certificates
    libsdl2-dev libx11-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
    liblua5.1-0-dev libtinyxml-dev liblodepng-dev libcurl4-openssl-dev librtmidi-dev
    libsqlite3-dev libcpp-httplib-dev libsndfile1-dev libfontconfig-dev libfreetype-dev
    libgraphviz-dev graphviz
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-apps sox fonts-dejavu-core fonts-liberation procps
    chromium
)

JOBS=$(nproc 2>/dev/null || echo 2)

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "build.sh: installing ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# configure DIR [CMAKE ARGS...], then build it.
build() {
    local dir=$1
    shift
    [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$JOBS"
}

run_tests() {
    build build
    (cd build && ctest --output-on-failure -j "$JOBS")
    # The engine's tests a second time, under AddressSanitizer and UndefinedBehaviorSanitizer.
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DVORNIK_ENGINE_ONLY=ON -DVORNIK_SANITIZE=ON
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --output-on-failure -j "$JOBS")
    # The engine under ThreadSanitizer: MIDI input arrives on the driver's thread.
    build build-tsan -DCMAKE_BUILD_TYPE=Debug -DVORNIK_ENGINE_ONLY=ON -DVORNIK_TSAN=ON
    (cd build-tsan && ctest --output-on-failure -j "$JOBS")
    # The engine built by clang with libFuzzer: its tests, and a short run of each fuzzer.
    build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIK_ENGINE_ONLY=ON \
        -DVORNIK_FUZZ=ON -DVORNIK_SANITIZE=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    (cd build-fuzz && ctest --output-on-failure -j "$JOBS")
}

run_game() {
    build build
    exec ./tools/run-game.sh build
}

case "${1:-}" in
    run) install_packages; run_game ;;
    test) install_packages; run_tests ;;
    *) echo "usage: ./build.sh run | test" >&2; exit 2 ;;
esac
