#!/usr/bin/env bash
# Builds pedcascade and makes the pages of the example tree in out/example/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$top" -B "$top/build" >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target pedcascade >/dev/null
out="$top/out/example"
rm -rf "$out" && mkdir -p "$out"
cp "$top"/examples/ped_hdr.txt "$top"/examples/ped_tail.txt \
   "$top"/examples/ndx_hdr.txt "$top"/examples/ndx_tail.txt "$out"
cd "$out"
"$top/build/pedcascade" -s 2 "$top/examples/family.ged"
echo
echo "Pages written to $out"
echo "Open file://$out/ped_ndx.html (the index) or file://$out/ped_001.html (the start chart)"
