#!/usr/bin/env bash
# Installs what is missing, builds veska and runs it on the shipped example watershed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install_deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target veska
out="$root/out/example"
rm -rf "$out"
mkdir -p "$out"
cp -r examples/watershed/. "$out/"
cd "$out"
status=0
"$root/build/model/driver/veska" example.prj || status=$?
echo
echo "veska exited with status $status; its outputs are in $out"
exit "$status"
