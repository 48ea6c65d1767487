#!/bin/sh
# Drives the built vq-ask against the model document the program carries:
# every input line, a blank one and one that is not UTF-8 included, gets
# exactly one answer record, a documented question its solved answer, a blank
# line and the line that is not UTF-8 the reader's refusals, --model reads
# against another document, and a missing --model document is a usage error.
# The questions students type (each QUESTIONS file, one a line) get one
# record each; those of each UNREAD file, written with words the reader does
# not read, are never answered.
# Usage: vq_ask_test.sh VQ_ASK OTHER_MODEL QUESTIONS... [--unread UNREAD...]
set -u
tool=$1
other=$2
shift 2
questions_files=
unread_files=
into=questions
for f in "$@"; do
  if [ "$f" = "--unread" ]; then into=unread; continue; fi
  if [ "$into" = unread ]; then unread_files="$unread_files $f"; else questions_files="$questions_files $f"; fi
done
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
status=0

printf 'Find the damping ratio of a mass-spring-damper with m = 2, c = 1, k = 8.\n\n   \nx\377y\nlast line without a newline' >"$work/in.txt"
"$tool" <"$work/in.txt" >"$work/out.jsonl" 2>"$work/err.txt"
code=$?
if [ "$code" -ne 0 ]; then echo "vq-ask exited with $code:"; cat "$work/err.txt"; status=1; fi
lines=$(wc -l <"$work/out.jsonl")
if [ "$lines" -ne 5 ]; then echo "5 questions gave $lines lines:"; cat "$work/out.jsonl"; status=1; fi
case "$(sed -n 1p "$work/out.jsonl")" in
  '{"capability":"damped_oscillator_parameters",'*'"reading":"form","outcome":"SOLVED",'*) ;;
  *) echo "the documented question gave:"; sed -n 1p "$work/out.jsonl"; status=1 ;;
esac
blank='{"outcome":"UNRECOGNIZED_FORMAT","capability":null,"inputs":{},"target":null,"message":"Type a question, e.g. one of the documented examples."}'
for n in 2 3; do
  if [ "$(sed -n ${n}p "$work/out.jsonl")" != "$blank" ]; then
    echo "blank line $n gave:"; sed -n ${n}p "$work/out.jsonl"; status=1
  fi
done
refusal='{"outcome":"INVALID_INPUT","capability":null,"inputs":{},"target":null,"message":"The question is not valid UTF-8 text."}'
if [ "$(sed -n 4p "$work/out.jsonl")" != "$refusal" ]; then
  echo "the line that is not UTF-8 gave:"; sed -n 4p "$work/out.jsonl"; status=1
fi

for questions in $questions_files $unread_files; do
  "$tool" <"$questions" >"$work/students.jsonl" 2>"$work/students_err.txt"
  code=$?
  asked=$(grep -c . "$questions")
  records=$(grep -c '^{.*"outcome":"[A-Z_]*".*}$' "$work/students.jsonl")
  if [ "$code" -ne 0 ] || [ "$records" -ne "$asked" ] || [ "$(wc -l <"$work/students.jsonl")" -ne "$asked" ]; then
    echo "$questions: $asked student questions gave $records records (status $code):"; cat "$work/students_err.txt"; status=1
  fi
done

# A question with a word the reader does not read is not answered: its
# record carries no answer, whatever else it says.
for questions in $unread_files; do
  grep . "$questions" | "$tool" >"$work/unread.jsonl" 2>/dev/null
  n=0
  while IFS= read -r record; do
    n=$((n + 1))
    case "$record" in
      *'"answer":'*|*'"outcome":"SOLVED"'*)
        echo "$questions: question $n was answered:"; grep . "$questions" | sed -n "${n}p"; echo "$record"; status=1 ;;
    esac
  done <"$work/unread.jsonl"
done

answer=$(echo "A car moves at 20 m/s for 10 s. How far does it go?" | "$tool" --model "$other")
case "$answer" in
  '{"capability":"uniform_motion",'*'"outcome":"SOLVED",'*) ;;
  *) echo "--model $other gave:"; echo "$answer"; status=1 ;;
esac

"$tool" --model "$work/missing.json" </dev/null >/dev/null 2>"$work/err3.txt"
code=$?
if [ "$code" -ne 2 ]; then echo "--model of a missing file: status $code, expected 2"; status=1; fi
if [ "$(cat "$work/err3.txt")" != "vq-ask: cannot read $work/missing.json" ]; then
  echo "--model of a missing file: unexpected message:"; cat "$work/err3.txt"; status=1
fi

# --help or -h, anywhere on the line, prints the usage on standard output and
# succeeds; an unknown argument is a usage error on standard error.
usage='usage: vq-ask [--model FILE] < questions
       vq-ask --version'
for args in "--help" "-h" "--frobnicate --help"; do
  # shellcheck disable=SC2086
  "$tool" $args </dev/null >"$work/help.txt" 2>"$work/help_err.txt"
  code=$?
  if [ "$code" -ne 0 ] || [ "$(cat "$work/help.txt")" != "$usage" ] || [ -s "$work/help_err.txt" ]; then
    echo "$args: status $code, standard output and error:"; cat "$work/help.txt" "$work/help_err.txt"; status=1
  fi
done
"$tool" --frobnicate </dev/null >"$work/help.txt" 2>"$work/help_err.txt"
code=$?
if [ "$code" -ne 2 ] || [ -s "$work/help.txt" ] || [ "$(cat "$work/help_err.txt")" != "vq-ask: $usage" ]; then
  echo "--frobnicate: status $code, standard error:"; cat "$work/help_err.txt"; status=1
fi

# --version or -V, anywhere on the line and before the usage, prints the
# version and the credit of the WordNet table the tool carries, and reads no
# question.
for args in "--version" "-V" "--help --version" "--frobnicate -V"; do
  # shellcheck disable=SC2086
  echo 'Find the damping ratio of a mass-spring-damper with m = 2, c = 1, k = 8.' |
    "$tool" $args >"$work/version.txt" 2>"$work/version_err.txt"
  code=$?
  if [ "$code" -ne 0 ] || [ -s "$work/version_err.txt" ] || [ "$(wc -l <"$work/version.txt")" -ne 2 ] ||
     [ "$(sed -n 1p "$work/version.txt")" != "vq-ask 1.5.0" ] ||
     ! sed -n 2p "$work/version.txt" | grep -q '^Words: a table made from WordNet 3.0 .*Copyright 2006 by Princeton University\. .*NOTICES\.md\.$'; then
    echo "$args: status $code, standard output and error:"; cat "$work/version.txt" "$work/version_err.txt"; status=1
  fi
done
exit $status
