#!/usr/bin/env bash
# Rewrites the kept record of answers (differential-equations/tests/answers/answers.jsonl) with the
# vq-solve built from this tree, and prints per capability which answers moved, before and after.
# A change that moves answers on purpose commits the new record with it and judges each moved
# answer: right before and after, made right, or made wrong.
#   scripts/update-answers.sh [--show N]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target vq-solve -j"$(nproc)" >/dev/null
exec python3 differential-equations/tests/answers/answers.py update build/bin/vq-solve "$@"
