#!/usr/bin/env bash
# Builds what the Windows programs need and Debian does not ship built for Windows, from Debian's
# own source packages of the versions the Linux build uses:
#   cmake/windows/build-deps.sh DIR
# Sources are fetched and unpacked into DIR/src, the libraries installed into DIR/prefix. Each
# step leaves a stamp naming what it built, so a second run neither fetches nor compiles again.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
dir=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$dir/prefix
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
toolchain=$here/mingw-w64-x86_64.cmake
mkdir -p "$prefix" "$dir/obj"

# The version of the source package behind an installed Linux package.
source_of() {
    dpkg-query -W -f='${source:Package}=${source:Version}' "$1"
}
specs=()
for p in libsdl2-dev liblua5.1-0-dev libtinyxml-dev liblodepng-dev libsqlite3-dev librtmidi-dev \
         libcurl4-openssl-dev libmicrohttpd-dev libsndfile1-dev libfreetype-dev zlib1g-dev; do
    specs+=("$(source_of "$p")")
done
# Graphviz, for vornik-patch's pictures, is built on its own: its stamp names its version only.
graphviz=$(source_of libgraphviz-dev)
"$here/fetch-debian-sources.sh" "$dir" "${specs[@]}" "$graphviz"
# Sources of other packages or versions (an earlier build's) would also reach the zip's licences.
for unpacked in "$dir"/src/*/; do
    [ -d "$unpacked" ] || continue
    name=$(basename "$unpacked")
    printf '%s\n' "${specs[@]}" "$graphviz" | tr = - | grep -qxF "$name" || rm -rf "$unpacked"
done
src() { echo "$dir/src/$(printf '%s\n' "${specs[@]}" "$graphviz" | grep "^$1=" | tr = -)"; }

# step NAME [WHAT]: true when NAME must still be built from WHAT (the sources above unless
# given); done_step NAME [WHAT] marks it built.
step() { [ ! -f "$dir/obj/$1.stamp" ] || [ "$(cat "$dir/obj/$1.stamp")" != "${2:-${specs[*]}}" ]; }
done_step() { printf '%s' "${2:-${specs[*]}}" >"$dir/obj/$1.stamp"; }

# cmake_dep NAME SOURCE [ARGS...]: a CMake build installed into the prefix.
cmake_dep() {
    local name=$1 source=$2
    shift 2
    step "$name" || return 0
    rm -rf "$dir/obj/$name"
    cmake -S "$source" -B "$dir/obj/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DVORNIK_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@" >"$dir/obj/$name.log"
    cmake --build "$dir/obj/$name" -j "$jobs" >>"$dir/obj/$name.log"
    cmake --install "$dir/obj/$name" >>"$dir/obj/$name.log"
    done_step "$name"
}

# A static library's pkg-config file names its own dependencies, as a shared one would not need to.
static_pc() {
    local pc=$prefix/lib/pkgconfig/$1.pc extra=${2:-}
    local private
    private=$(sed -n 's/^Libs.private: *//p' "$pc")
    sed -i -e "s|^Libs: \(.*\)|Libs: \1 $private|" -e "s|^Cflags: \(.*\)|Cflags: \1 $extra|" "$pc"
}

echo "build-deps: SDL2, Lua, TinyXML, LodePNG, RtMidi, SQLite, libcurl, libmicrohttpd, libsndfile," \
    "FreeType, zlib, Graphviz"
if step sdl2; then
    cmake_dep sdl2 "$(src libsdl2)" -DBUILD_SHARED_LIBS=ON -DSDL_SHARED=ON -DSDL_STATIC=OFF \
        -DSDL_TEST=OFF
    # Each program has its own main, as on Linux; the game alone is a GUI program.
    sed -i -e 's/^Libs: .*/Libs: -L${libdir} -lSDL2/' -e 's/-Dmain=SDL_main/-DSDL_MAIN_HANDLED/' \
        "$prefix/lib/pkgconfig/sdl2.pc"
fi

# SQLite's amalgamation is made from its sources by its own native build (it needs tclsh).
if step sqlite-amalgamation; then
    rm -rf "$dir/obj/sqlite-amalgamation"
    mkdir -p "$dir/obj/sqlite-amalgamation"
    (cd "$dir/obj/sqlite-amalgamation" && "$(src sqlite3)/configure" --disable-tcl >configure.log &&
        make sqlite3.c >make.log)
    done_step sqlite-amalgamation
fi
cmake_dep small "$here/deps" -DSRC="$dir/src" -DSQLITE_AMALGAMATION="$dir/obj/sqlite-amalgamation"

if step curl; then
    cmake_dep curl "$(src curl)" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON \
        -DCURL_USE_OPENSSL=OFF -DCURL_USE_SCHANNEL=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF \
        -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF \
        -DCURL_USE_LIBPSL=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_UNIX_SOCKETS=OFF
    static_pc libcurl -DCURL_STATICLIB
fi
# libmicrohttpd, the service's HTTP server, by its own cross-configured build; plain HTTP only.
if step microhttpd; then
    rm -rf "$dir/obj/microhttpd"
    mkdir -p "$dir/obj/microhttpd"
    (cd "$dir/obj/microhttpd" &&
        "$(src libmicrohttpd)/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" \
            --enable-static --disable-shared --disable-https --disable-doc --disable-examples \
            --disable-curl --disable-tools >configure.log &&
        make -j "$jobs" >make.log && make install >install.log)
    static_pc libmicrohttpd
    done_step microhttpd
fi

# libsndfile is under the LGPL: a DLL of its own, which a user may replace.
cmake_dep sndfile "$(src libsndfile)" -DBUILD_SHARED_LIBS=ON -DENABLE_EXTERNAL_LIBS=OFF \
    -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DENABLE_CPACK=OFF -DINSTALL_PKGCONFIG_MODULE=ON
# With the zlib above, not a copy of its own that would clash with it in one program.
cmake_dep freetype "$(src freetype)" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

# Graphviz as one static library with the dot layout and the core renderers (DOT and SVG); its
# PNG renderer would bring cairo, pango and their dependencies.
if step graphviz "$graphviz"; then
    rm -rf "$dir/obj/graphviz"
    cmake -S "$here/graphviz" -B "$dir/obj/graphviz" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DVORNIK_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DGRAPHVIZ="$(src graphviz)" >"$dir/obj/graphviz.log"
    cmake --build "$dir/obj/graphviz" -j "$jobs" >>"$dir/obj/graphviz.log"
    cmake --install "$dir/obj/graphviz" >>"$dir/obj/graphviz.log"
    done_step graphviz "$graphviz"
fi

# GoogleTest for the Windows tests, from the sources that Debian's libgtest-dev installs.
if [ -n "${VORNIK_WINDOWS_GTEST:-}" ] && [ -d /usr/src/googletest ]; then
    cmake_dep googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
fi
echo "build-deps: done in $prefix"
