#!/usr/bin/env bash
# Fetches and unpacks Debian source packages through an apt configuration of its own, so the
# machine's apt sources and lists stay as they are:
#   fetch-debian-sources.sh DIR SOURCE=VERSION...
# Each package lands unpacked, with Debian's patches applied, in DIR/src/SOURCE-VERSION; one that
# is already there is not fetched again. The deb-src entries are the machine's own deb entries.
set -euo pipefail

dir=$1
shift
apt=$dir/apt
mkdir -p "$apt/lists/partial" "$apt/parts" "$apt/cache/archives/partial" "$dir/src"

want=()
for spec in "$@"; do
    [ -f "$dir/src/${spec/=/-}/.unpacked" ] || want+=("$spec")
done
[ ${#want[@]} -eq 0 ] && exit 0

# deb822 entries become deb-src entries; one-line entries likewise.
rm -f "$apt/parts/"*
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >"$apt/parts/$(basename "$f")"
done
: >"$apt/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -e 's/^deb \(.*\)/deb-src \1/p' "$f" >>"$apt/sources.list"
done
opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
      -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
      -o "Dir::State::status=/var/lib/dpkg/status" -o "APT::Sandbox::User=root")
apt-get "${opts[@]}" update -q

for spec in "${want[@]}"; do
    name=${spec%%=*}
    dest=$dir/src/${spec/=/-}
    work=$dir/src/.fetch-$name
    rm -rf "$work" "$dest"
    mkdir -p "$work"
    (cd "$work" && apt-get "${opts[@]}" source -q "$spec")
    unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    mv "$unpacked" "$dest"
    rm -rf "$work"
    touch "$dest/.unpacked"
done
