#!/usr/bin/env bash
# Checks that every C++ file of the tree is in the house style of .clang-format.
#   tools/check-format.sh          report the files that differ, exit 1 if any
#   tools/check-format.sh --fix    rewrite them in place
# Formatting differs between clang-format versions; the tree is kept in version 14's (Debian
# 12's) format, and another version only says so.
set -euo pipefail
cd "$(dirname "$0")/.."
want=14
have=$(clang-format --version 2>/dev/null | sed -n 's/.*version \([0-9]*\).*/\1/p')
if [ "$have" != "$want" ]; then
    echo "check-format: clang-format ${have:-missing}, the tree is kept in version $want's format; not checked"
    exit 0
fi
# The tracked files; a copy without git (a fresh machine, an unpacked archive) checks the
# sources outside the build trees.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find . \( -path './build*' -o -path ./dist -o -path ./.git \) -prune -o \
        -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's#^\./##' | sort)
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "check-format: no C++ files found" >&2
    exit 1
fi
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
bad=()
for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
    echo "check-format: not in the house style (tools/check-format.sh --fix mends them):"
    printf '  %s\n' "${bad[@]}"
    exit 1
fi
echo "check-format: ${#files[@]} files in the house style"
