#!/usr/bin/env bash
# Instructions spent on the figures of every worked example, counted by
# callgrind inside the figures entry (figures_json) of vq-solve --figures: a
# measure that a busy machine does not disturb. The requests are the window's
# (desktop_figures_bench --requests), one line each, solved first as the window
# solves them, with "clock": false: under callgrind every run is tens of times
# slower, and the quarter second of the generic figures would cut their
# samples short (without the clock they take at most 120 samples, the same
# ones every time). With two vq-solve programs, both are counted side by side.
# Usage: bench/figures_instructions.sh [build dir] [other vq-solve] [key regex]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
other=${2:-}
only=${3:-.}
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/desktop_figures_bench" --requests | sed -E 's/\}$/,"clock":false}/' >"$work/requests.jsonl"

# Instructions of figures_json for one request line with one vq-solve.
count() {
  local tool=$1 line=$2 dir
  dir=$(mktemp -d -p "$work")
  printf '%s\n' "$line" >"$dir/request.jsonl"
  valgrind --tool=callgrind --callgrind-out-file="$dir/cg.out" '--toggle-collect=vq::figures_json*' \
    "$tool" --figures "$dir/figures" <"$dir/request.jsonl" >/dev/null 2>&1
  callgrind_annotate "$dir/cg.out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
  rm -rf "$dir"
}

if [ -n "$other" ]; then
  printf '%-42s %14s %14s %7s\n' "worked example" "other" "this" "ratio"
else
  printf '%-42s %14s\n' "worked example" "instructions"
fi
while IFS= read -r line; do
  key=$(printf '%s' "$line" | sed -E 's/^\{"key":"([^"]*)".*/\1/')
  printf '%s' "$key" | grep -Eq "$only" || continue
  mine=$(count "$build/bin/vq-solve" "$line")
  if [ -n "$other" ]; then
    theirs=$(count "$other" "$line")
    awk -v k="$key" -v a="$theirs" -v b="$mine" 'BEGIN { printf "%-42s %14d %14d %6.2fx\n", k, a, b, (b > 0 ? a / b : 0) }'
  else
    printf '%-42s %14d\n' "$key" "$mine"
  fi
done <"$work/requests.jsonl"
