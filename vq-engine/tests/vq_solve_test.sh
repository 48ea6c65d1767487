#!/bin/sh
# Drives the built vq-solve on a small model document: every request line
# gives exactly the expected answer line, and a line that is not a request gets
# an error line and the tool goes on. (Without --model the tool solves against
# the subject's carried document; the subject's tests cover that.)
# Usage: vq_solve_test.sh VQ_SOLVE DATA_DIR
set -u
tool=$1
data=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
status=0

"$tool" --model "$data/model.json" <"$data/requests.jsonl" >"$work/out.jsonl" 2>"$work/err.txt"
code=$?
if [ "$code" -ne 0 ]; then
  echo "vq-solve --model exited with $code:"; cat "$work/err.txt"; status=1
fi
if ! diff -u "$data/expected.jsonl" "$work/out.jsonl"; then
  echo "answers differ from $data/expected.jsonl"; status=1
fi

exit $status
