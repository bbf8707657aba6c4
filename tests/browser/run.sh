#!/usr/bin/env bash
# Makes the pages of the example tree and of a real tree (royal92.ged, 3,010
# people with pedigree collapse) with the given binary and checks them in
# Chromium; the index pages of a tree full of accents (bourbon.ged) and of one
# full of suffixes (pres2020.ged), whose columns must line up on screen, and
# the accents' search, which must find accented names; the names and dates a
# reader must see on the pages of those two trees and of a hand-made one
# (suffixes, calendars, a person without a name); the example's pages at phone
# and desktop widths; and the search on the index of a generated tree of 70,215
# entries, with its time. Screenshots of the example's start chart and index
# page, and of each layout, go to SCREENSHOT_DIR when it is given.
#   run.sh PEDCASCADE_BINARY [SCREENSHOT_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/../.." && pwd)"
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shots="${2:+$(mkdir -p "$2" && cd "$2" && pwd)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

pages() {  # pages NAME GEDCOM [OPTIONS...]: makes the pages of GEDCOM in $work/NAME
  local dir="$work/$1" gedcom="$2"
  shift 2
  mkdir "$dir"
  cp "$top"/examples/*.txt "$dir"
  (cd "$dir" && "$binary" "$@" "$gedcom" >/dev/null)
}

pages example "$top/examples/family.ged" -s 2
pages royal "$top/tests/data/royal92.ged" -r 115
# Pages in a folder of the prefix: their links, and the frames' navigation,
# must work from that folder.
mkdir "$work/site" && mkdir "$work/site/tree"
cp "$top"/examples/*.txt "$work/site"
(cd "$work/site" && "$binary" -f tree/hart "$top/examples/family.ged" >/dev/null)
node "$here/check_pages.mjs" "$work/example" "$shots"
node "$here/check_pages.mjs" "$work/royal"
PEDCASCADE_PREFIX=hart node "$here/check_pages.mjs" "$work/site/tree"
pages accents "$top/tests/data/bourbon.ged" -r 18
node "$here/check_index_columns.mjs" "$work/accents"
node "$here/check_index_search.mjs" "$work/accents"
node "$here/check_texts.mjs" "$work/accents" "Louis XVI CAPET" "2 PLUV 1 (French Republican)"
pages presidents "$top/tests/data/pres2020.ged" -r 2
node "$here/check_index_columns.mjs" "$work/presidents"
node "$here/check_texts.mjs" "$work/presidents" "William Jefferson Blythe II" "Blythe William Jefferson II" \
  "Blythe Andrew Jackson Sr"
pages ford "$top/tests/data/pres2020.ged" -r 1557
node "$here/check_texts.mjs" "$work/ford" "Gerald Rudolph Ford Jr" "Ford Gerald Rudolph Jr"
pages person "$top/tests/e2e/data/person.ged"
node "$here/check_texts.mjs" "$work/person" "John Henry Smith Jr" "Smith John Henry Jr" \
  "11 FEB 1731/32 (Julian)" "11 FEB 1731 (Julian)" "2 PLUV 1 (French Republican)" "5 TSH 5500 (Hebrew)" \
  "Henry Hotspur Percy" "(no name)" "BET 1 JAN 1790 AND 31 DEC 1799 (Juli"
node "$here/check_layouts.mjs" "$work/example" "${shots:-$work/shots}"
python3 "$top/bench/gen_tree.py" --generations 16 "$work/large.ged"
pages large "$work/large.ged"
node "$here/check_large_index.mjs" "$work/large"
