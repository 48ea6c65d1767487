#!/usr/bin/env python3
"""The kept record of answers: answers requests.jsonl with a built vq-solve and compares every
answer with answers.jsonl, or rewrites answers.jsonl.

  answers.py check VQ_SOLVE [--show N]    exit 1 when any answer differs from the record
  answers.py update VQ_SOLVE [--show N]   rewrite the record; exit 0

Both print, per capability, how many answers moved and the first few of them before and after.
A record line names its request by a checksum of the request's line ("r"), so that the answers of a
request set that grew or lost lines are still compared request by request, and keeps what the
answer says: its outcome, the message of a refusal, every value and
category (with its unit where it has one), and the headline value where the values do not hold
it. It leaves out what only echoes the request or the capability (the inputs in SI units, the
capability's name, equation, phrase and assumptions) and any time.
"""
import hashlib
import json
import os
import subprocess
import threading
import sys
from collections import OrderedDict, defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
REQUESTS = os.path.join(HERE, "requests.jsonl")
RECORD = os.path.join(HERE, "answers.jsonl")
TIME_KEYS = {"clock", "time", "elapsed", "ms", "seconds_taken", "timing"}


def request_tag(request_line):
    return hashlib.sha1(request_line.encode("utf-8")).hexdigest()[:12]


def compact(request_line, key, answer):
    """The record line of one answer."""
    line = OrderedDict([("r", request_tag(request_line)), ("key", key), ("outcome", answer.get("outcome"))])
    if answer.get("message"):
        line["message"] = answer["message"]
    values = answer.get("values")
    if values is not None:
        line["values"] = [v[:2] if len(v) > 2 and v[2] in ("", None) else v for v in values]
        held = {v[0]: v[1] for v in values if len(v) > 1}
        target = answer.get("solved_for")
        if answer.get("value") is not None and held.get(target) != answer["value"]:
            line["value"] = answer["value"]
    elif answer.get("value") is not None:
        line["value"] = answer["value"]
    if answer.get("unit"):
        line["unit"] = answer["unit"]
    for k, v in answer.items():  # anything else an answer may carry, times aside
        if k not in line and k not in TIME_KEYS and k not in (
                "message", "value", "unit", "values", "si", "solved_for", "target", "phrase", "assumptions", "name",
                "equation"):
            line[k] = v
    return json.dumps(line, ensure_ascii=False, separators=(",", ":"))


def workers():
    try:
        n = len(os.sched_getaffinity(0))
    except AttributeError:
        n = os.cpu_count() or 1
    return max(1, min(4, n))


def answer_all(tool, lines):
    """vq-solve's answers to lines, in order; the set is dealt to a few runs side by side."""
    env = {k: v for k, v in os.environ.items() if k != "VQ_DEBUG"}
    parts = min(workers(), len(lines)) or 1
    chunks = [lines[i::parts] for i in range(parts)]
    procs = [subprocess.Popen([tool], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
             for _ in chunks]
    results = [None] * len(chunks)

    def run(i):
        out, err = procs[i].communicate("".join(l + "\n" for l in chunks[i]).encode())
        results[i] = (procs[i].returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace"))

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(chunks))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    answers = [None] * len(lines)
    for i, (chunk, (code, out, err)) in enumerate(zip(chunks, results)):
        got = out.splitlines()
        if code != 0 or len(got) != len(chunk):
            sys.exit("answers: vq-solve exited with %s after %d of %d answers\n%s" % (code, len(got), len(chunk), err[-2000:]))
        answers[i::parts] = got
    return answers


def record_lines(tool):
    with open(REQUESTS, encoding="utf-8") as f:
        requests = [l.rstrip("\n") for l in f if l.strip()]
    answers = answer_all(tool, requests)
    out = []
    for req, ans in zip(requests, answers):
        key = json.loads(req).get("key")
        try:
            out.append(compact(req, key, json.loads(ans)))
        except ValueError:
            out.append(json.dumps({"r": request_tag(req), "key": key, "outcome": "NOT JSON", "message": ans[:300]}))
    return requests, out


def summary(requests, before, after, show):
    """Per capability, how many answers moved, and the first few before and after. Returns the
    number of answers that moved or are new, and of earlier answers whose request is gone."""
    kept = {json.loads(line).get("r"): line for line in before if line.strip()}
    moved = defaultdict(list)
    for i, (req, a) in enumerate(zip(requests, after)):
        b = kept.pop(request_tag(req), None)
        if a != b:
            moved[json.loads(req).get("key")].append((i, req, b, a))
    if kept:
        print("%d answers of the record answer requests no longer in the set" % len(kept))
    total = sum(len(v) for v in moved.values())
    for key in sorted(moved, key=lambda k: -len(moved[k])):
        print("%-42s %d moved" % (key, len(moved[key])))
        for i, req, b, a in moved[key][:show]:
            print("  request %d: %s" % (i + 1, json.dumps(json.loads(req)["inputs"])))
            print("    before: %s" % (b if b is not None else "(none)"))
            print("    after:  %s" % a)
    new = sum(1 for v in moved.values() for m in v if m[2] is None)
    print("%d of %d answers moved (%d of them new)" % (total, len(after), new))
    return total + len(kept)


def main():
    args = sys.argv[1:]
    show = 3
    if "--show" in args:
        i = args.index("--show")
        show = int(args[i + 1])
        del args[i:i + 2]
    if len(args) != 2 or args[0] not in ("check", "update"):
        sys.exit(__doc__)
    mode, tool = args
    requests, after = record_lines(tool)
    before = []
    if os.path.exists(RECORD):
        with open(RECORD, encoding="utf-8") as f:
            before = [l.rstrip("\n") for l in f]
    moved = summary(requests, before, after, show)
    if mode == "update":
        with open(RECORD, "w", encoding="utf-8") as f:
            f.write("\n".join(after) + "\n")
        print("wrote %s" % RECORD)
        return 0
    if moved:
        print("answers differ from the kept record; where the change is meant, run scripts/update-answers.sh and "
              "judge every moved answer")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
