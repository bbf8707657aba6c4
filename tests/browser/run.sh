#!/usr/bin/env bash
# Makes the example's pages with the given binary and checks them in Chromium.
#   run.sh PEDCASCADE_BINARY [SCREENSHOT_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/../.." && pwd)"
binary="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$top"/examples/*.txt "$work"
(cd "$work" && "$binary" "$top/examples/family.ged" >/dev/null)
node "$here/check_pages.mjs" "$work" "${2:-}"
