#!/usr/bin/env bash
# VORNIK's one entry point on a Debian or Ubuntu machine:
#   ./build.sh run    install what is missing, build, start the game
#   ./build.sh test   install what is missing, build, run every test
#   ./build.sh windows  cross-build for 64-bit Windows, write dist/vornik-VERSION-windows-x86_64.zip
#   ./build.sh windows-test  cross-build with the tests and run them under wine (part of test)
set -euo pipefail
cd "$(dirname "$0")"

# The Debian packages that building and playing need.
BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config ca-certificates
    libsdl2-dev libasound2-dev libx11-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
    liblua5.1-0-dev libtinyxml-dev liblodepng-dev libcurl4-openssl-dev librtmidi-dev
    libsqlite3-dev libmicrohttpd-dev libpq-dev libcpp-httplib-dev libsndfile1-dev libfontconfig-dev libfreetype-dev
    libgraphviz-dev zlib1g-dev fonts-dejavu-core fonts-liberation procps
)
# What the tests, the benchmarks and the fuzzers need besides. libclang-rt-dev comes from the
# same source as clang, so the sanitizer and fuzzer runtimes always match the installed clang;
# llvm gives them llvm-symbolizer, without which a leak suppressed by its function's name is
# reported after all.
TEST_PACKAGES=(
    clang libclang-rt-dev llvm clang-format graphviz
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-apps sox postgresql time
    chromium
)

# What cross-building for Windows needs besides (the Linux packages above name the versions of the
# libraries built for Windows from Debian's sources), and what running its tests under wine needs.
WINDOWS_PACKAGES=(mingw-w64 dpkg-dev make tcl zip bison flex)
WINDOWS_TEST_PACKAGES=(wine wine64 xvfb xauth xdotool fonts-liberation curl)

JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# install_packages PACKAGE...: installs those that are missing.
install_packages() {
    local missing=()
    for p in "$@"; do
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

# build DIR [CMAKE ARGS...]: configure DIR, then build it. A tree is configured afresh (new cache,
# objects kept) whenever its arguments differ from the ones it was last configured with, so a
# changed or dropped option never lingers in an old cache.
build() {
    local dir=$1
    shift
    local stamp="$dir/.build-sh-args" args
    args=$(printf '%s\n' "$@")
    if [ ! -f "$dir/build.ninja" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$args" ]; then
        rm -f "$stamp"
        cmake --fresh -S . -B "$dir" -G Ninja "$@"
        printf '%s' "$args" >"$stamp"
    fi
    cmake --build "$dir" -j "$JOBS"
}

# The Windows tree: the dependencies built once into build-windows/deps, then the programs.
build_windows() {
    JOBS=$JOBS VORNIK_WINDOWS_GTEST=1 cmake/windows/build-deps.sh build-windows/deps
    build build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/windows/mingw-w64-x86_64.cmake \
        -DVORNIK_WINDOWS_PREFIX="$PWD/build-windows/deps/prefix" -DVORNIK_BENCH=OFF "$@"
}

# The Windows tests under wine, in the tree's own wine prefix. wine's own services and its desktop
# start with the first program, keep its output open and draw on its display: started here, on a
# private display that lasts the whole run, they hold no test's output (which CTest would wait
# for) and outlive every test's own display.
run_windows_tests() {
    build_windows -DVORNIK_TESTS=ON
    export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # A 64-bit wine complains of its missing 32-bit half while it makes the prefix.
    [ -f "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1 || true
    # The game's text face, as a Windows installation has it: the drawing tests need it as much as
    # the game does, whichever runs first.
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    [ -f "$WINEPREFIX/drive_c/windows/Fonts/arial.ttf" ] ||
        cp /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf \
            "$WINEPREFIX/drive_c/windows/Fonts/arial.ttf"
    local status=0
    source cmake/windows/private-xvfb.sh
    start_private_xvfb
    # The server that made the prefix, if it still runs, gives way to one that outlasts the tests.
    wineserver -k 2>/dev/null || true
    wineserver -p
    DISPLAY=$XVFB_DISPLAY wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    # Every window of the tests is shown on wine's desktop display.
    export VORNIK_WINE_DISPLAY=$XVFB_DISPLAY
    # Under wine on a loaded machine a window's events or a process start now and then go astray
    # (a test that passes alone fails among the others), so a test that fails runs once more; the
    # emulator, wine-run.sh, does not start it again itself.
    (cd build-windows && ctest --output-on-failure -j "$JOBS" --repeat until-pass:2) || status=$?
    wineserver -k || true
    kill "$XVFB_PID" 2>/dev/null || true
    return $status
}

package_windows() {
    build_windows -DVORNIK_TESTS=OFF
    local version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
    cmake/windows/make-zip.sh build-windows build-windows/deps \
        "dist/vornik-$version-windows-x86_64.zip"
}

run_tests() {
    tools/check-format.sh
    build build -DVORNIK_TESTS=ON -DVORNIK_BENCH=ON
    (cd build && ctest --output-on-failure -j "$JOBS")
    # Everything a second time under AddressSanitizer and UndefinedBehaviorSanitizer, and a third
    # time under ThreadSanitizer: the engine and MIDI input, the settings writer, the highscore
    # client's worker, the service's pool, the stage and the window, each GL test under its own
    # Xvfb as above. Leaks are looked for in every program but those that open a GL context:
    # Mesa unloads its driver before the leak check, and what the driver's globals held is then
    # reported from a module without a name. Mesa rasterizes on the calling thread here, so
    # ThreadSanitizer sees only the program's own threads.
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DVORNIK_SANITIZE=ON -DVORNIK_BENCH=OFF
    # verify_asan_link_order=0: the tests preload small shims into the programs they start.
    (cd build-asan && export UBSAN_OPTIONS=print_stacktrace=1 &&
        ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 \
            ctest --output-on-failure -j "$JOBS" -LE frame-gl &&
        ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 \
            ctest --output-on-failure -j "$JOBS" -L frame-gl)
    build build-tsan -DCMAKE_BUILD_TYPE=Debug -DVORNIK_TSAN=ON -DVORNIK_BENCH=OFF
    # Left out there: it compares screenshots taken at the wall-clock moment F2 lands, and a
    # start as slow as this build's shifts what blinks on the screen between them.
    (cd build-tsan && LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true \
        ctest --output-on-failure -j "$JOBS" -E '^ScaledWindow\.F2WritesTheLayoutAtAnyScale$')
    # The engine built by clang with libFuzzer: its tests and the fuzzers' seeds, then a short
    # random run of each fuzzer from a fresh corpus.
    build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIK_ENGINE_ONLY=ON \
        -DVORNIK_FUZZ=ON -DVORNIK_SANITIZE=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    (cd build-fuzz && ctest --output-on-failure -j "$JOBS")
    tests/fuzz/run-fuzz.sh build-fuzz 15
    # The Windows programs, cross-built, and their tests under wine.
    run_windows_tests
}

run_game() {
    # The game, its tools and the highscore service; the tests are left to ./build.sh test.
    build build -DVORNIK_TESTS=OFF -DVORNIK_BENCH=OFF
    exec ./tools/run-game.sh build
}

case "${1:-}" in
    run) install_packages "${BUILD_PACKAGES[@]}"; run_game ;;
    test)
        install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" \
            "${WINDOWS_TEST_PACKAGES[@]}"
        run_tests
        ;;
    windows) install_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"; package_windows ;;
    windows-test)
        install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" \
            "${WINDOWS_TEST_PACKAGES[@]}"
        run_windows_tests
        ;;
    *) echo "usage: ./build.sh run | test | windows | windows-test" >&2; exit 2 ;;
esac
