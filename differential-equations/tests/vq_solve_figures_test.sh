#!/bin/sh
# Drives vq-solve --figures: standard output is the same as without it, a
# folder that does not exist yet is made, and exactly the expected files are
# written (a figure list per SOLVED line, a document per record, with file
# names of letters, digits and "-" only).
# Usage: vq_solve_figures_test.sh VQ_SOLVE DATA_DIR
set -u
tool=$1
data=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
status=0

"$tool" <"$data/requests.jsonl" >"$work/plain.jsonl" 2>"$work/err.txt"
"$tool" --figures "$work/figures" <"$data/requests.jsonl" >"$work/out.jsonl" 2>>"$work/err.txt"
code=$?
if [ "$code" -ne 0 ]; then echo "vq-solve --figures exited with $code"; status=1; fi
if [ -s "$work/err.txt" ]; then echo "wrote to standard error:"; cat "$work/err.txt"; status=1; fi
if ! cmp -s "$work/plain.jsonl" "$work/out.jsonl"; then
  echo "--figures changed standard output:"; diff -u "$work/plain.jsonl" "$work/out.jsonl"; status=1
fi
(cd "$work/figures" && ls) >"$work/files.txt"
if ! diff -u "$data/expected_files.txt" "$work/files.txt"; then echo "written files differ"; status=1; fi
if grep -v -E '^[0-9]{4}(-[A-Za-z0-9-]+\.svg|\.json)$' "$work/files.txt"; then echo "file names out of bounds"; status=1; fi
for list in "$work"/figures/*.json; do
  case "$(head -c 1 "$list")" in "[") ;; *) echo "$list is not a figure list"; status=1 ;; esac
done

"$tool" --figures </dev/null >/dev/null 2>"$work/err2.txt"
code=$?
if [ "$code" -ne 2 ]; then echo "--figures without a folder: status $code, expected 2"; status=1; fi
exit $status
