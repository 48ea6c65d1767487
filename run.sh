#!/usr/bin/env bash
# Installs what is missing, builds the program and the tools beside it (not the
# tests and benchmarks, which ./test.sh builds), then runs the program with the
# given arguments.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target velqor-differential-equations vq-solve vq-ask vq-call vq-formula
exec build/bin/velqor-differential-equations "$@"
