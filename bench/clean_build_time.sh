#!/usr/bin/env bash
# What CI costs from a clean clone: `./test.sh` (install check, configure,
# build, every test) with ccache disabled, pinned to two cores, timed. With two
# commits, both run at once on their own pair of cores, so that the machine's
# load weighs on both alike.
# Usage: bench/clean_build_time.sh [commit] [other commit] [cores] [other cores]
#   e.g. bench/clean_build_time.sh HEAD~3 HEAD 0,1 2,3
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
first=${1:-HEAD}
second=${2:-}
cores=${3:-0,1}
other_cores=${4:-2,3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run in its own clone: "commit wall_s user_s sys_s verdict" on one line.
run_clean() {
  local commit=$1 pin=$2 dir=$3
  git clone -q "$repo" "$dir"
  git -C "$dir" checkout -q "$(git -C "$repo" rev-parse "$commit")"
  local verdict=PASS
  (cd "$dir" && CCACHE_DISABLE=1 /usr/bin/time -f '%e %U %S' -o "$dir.time" \
     taskset -c "$pin" ./test.sh >"$dir.log" 2>&1) || verdict=FAIL
  printf '%-12s %8.0f %8.0f %8.0f %s\n' "$commit" $(cat "$dir.time" | tail -n 1) "$verdict"
}

echo "commit         wall_s   user_s    sys_s verdict (cores $cores${second:+ and $other_cores})"
if [[ -n "$second" ]]; then
  run_clean "$first" "$cores" "$work/a" >"$work/a.line" &
  run_clean "$second" "$other_cores" "$work/b" >"$work/b.line" &
  wait
  cat "$work/a.line" "$work/b.line"
else
  run_clean "$first" "$cores" "$work/a"
fi
