#!/usr/bin/env bash
# Installs what is missing, builds, then runs the program with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
program=build/bin/velqor-differential-equations
if [[ ! -x "$program" ]]; then
  echo "velqor-differential-equations: the window application is not built yet"
  exit 0
fi
exec "$program" "$@"
