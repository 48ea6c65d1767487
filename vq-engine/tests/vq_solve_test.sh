#!/bin/sh
# Drives the built vq-solve on a small model document: every request line
# gives exactly the expected answer line, a line that is not a request gets an
# error line and the tool goes on, and without a model it refuses with status 2.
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

"$tool" </dev/null >"$work/out2.txt" 2>"$work/err2.txt"
code=$?
if [ "$code" -ne 2 ]; then echo "without --model: status $code, expected 2"; status=1; fi
if [ "$(cat "$work/err2.txt")" != "vq-solve: no model is built in; give a model document with --model FILE" ]; then
  echo "without --model: unexpected message:"; cat "$work/err2.txt"; status=1
fi
if [ -s "$work/out2.txt" ]; then echo "without --model: wrote to standard output"; status=1; fi
exit $status
