#!/usr/bin/env bash
# Packs the Windows programs for players:
#   make-zip.sh BUILD_DIR DEPS_DIR OUT.zip
# The programs (stripped), the DLLs they need, README.txt and the licences of what is bundled,
# from the Debian source packages the libraries were built from.
set -euo pipefail

build=$1
deps=$2
zip=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$zip" .zip)
stage=$build/zip/$name
rm -rf "$build/zip"
mkdir -p "$stage/licences"

for program in app/vornik tools/vornik-patch server/vornik-scored; do
    x86_64-w64-mingw32-strip -o "$stage/$(basename "$program").exe" "$build/$program.exe"
done
cp "$deps/prefix/bin/SDL2.dll" "$deps/prefix/bin/libsndfile.dll" \
   /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$stage/"
x86_64-w64-mingw32-strip "$stage/"*.dll
sed 's/$/\r/' "$here/README.txt" >"$stage/README.txt"

# Each bundled library's licence as Debian states it, and the compiler's runtime.
for source in "$deps"/src/*/; do
    package=$(basename "$source")
    package=${package%%-[0-9]*}
    [ -f "$source/debian/copyright" ] && sed 's/$/\r/' "$source/debian/copyright" \
        >"$stage/licences/$package.txt"
done
for doc in mingw-w64-common gcc-mingw-w64-base; do
    [ -f "/usr/share/doc/$doc/copyright" ] && sed 's/$/\r/' "/usr/share/doc/$doc/copyright" \
        >"$stage/licences/$doc.txt"
done

mkdir -p "$(dirname "$zip")"
rm -f "$zip"
(cd "$build/zip" && zip -q -r -X "$zip" "$name")
echo "make-zip: wrote $zip"
