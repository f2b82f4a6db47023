#!/usr/bin/env bash
# Starts the built game from its build folder, so that screenshots land in BUILD/app/OUT.
set -euo pipefail
build=${1:-build}
cd "$build/app"
exec ./vornik
