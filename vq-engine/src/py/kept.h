#pragma once
// Results of pure computations that a thread keeps for their next use. A
// figure runs a capability a hundred times over with most inputs unchanged,
// and every answer's check runs it once more: a typed function read again, an
// exponential summed again for the same matrix and time. A kept result is
// the same value the computation gives, and taking it counts again the work
// steps the computation took, so that work budgets see every run as before and
// a work limit stops it at the same step (near the limit the caller computes
// afresh). One kept-results table belongs to one thread (make it
// thread_local): the runtime's values it holds are not shared between
// threads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "py/py.h"

namespace vq {

template <class Key, class Value, size_t Capacity>
class KeptResults {
 public:
  // The kept value of the key, with its work steps counted again; none when
  // the key is not kept or the work limit is nearer than its steps.
  std::optional<Value> take(const Key& key) {
    for (const Entry& e : entries_) {
      if (!(e.key == key)) continue;
      if (!count_work_steps(e.steps)) return std::nullopt;
      return e.value;
    }
    return std::nullopt;
  }

  // Keeps the value of the key, which took `steps` work steps, in place of
  // the oldest when the table is full; nothing when the work limit has been
  // met, since a value computed up to the limit is not the key's own.
  void keep(Key key, Value value, uint64_t steps) {
    if (work_steps_left() == 0) return;
    for (Entry& e : entries_) {
      if (e.key == key) {
        e = Entry{std::move(key), std::move(value), steps};
        return;
      }
    }
    if (entries_.size() >= Capacity) entries_.erase(entries_.begin());
    entries_.push_back(Entry{std::move(key), std::move(value), steps});
  }

 private:
  struct Entry {
    Key key;
    Value value;
    uint64_t steps = 0;
  };
  std::vector<Entry> entries_;
};

// The value of `compute()` for the key: the kept one, or computed now (and
// kept) through a function returning a Value.
template <class Key, class Value, size_t Capacity, class Compute>
Value kept_or_computed(KeptResults<Key, Value, Capacity>& kept, const Key& key, Compute&& compute) {
  if (std::optional<Value> value = kept.take(key)) return std::move(*value);
  const uint64_t before = work_steps_taken();
  Value value = compute();
  kept.keep(key, value, work_steps_taken() - before);
  return value;
}

// Whether whole answers may be kept on this thread for a later run at the
// same inputs: only while figures run the model. An answer given to the user
// is checked by a second run of its own procedure, never by a kept copy of
// the first; the hundreds of answers behind one figure may take kept ones.
inline thread_local bool answers_kept_here = false;
inline bool answers_may_be_kept() { return answers_kept_here; }

// Lets whole answers be kept on this thread while it lives (figures hold one
// around their runs of the model); nested scopes keep the outer one's say.
class AnswersKeptScope {
 public:
  AnswersKeptScope() : outer_(answers_kept_here) { answers_kept_here = true; }
  ~AnswersKeptScope() { answers_kept_here = outer_; }
  AnswersKeptScope(const AnswersKeptScope&) = delete;
  AnswersKeptScope& operator=(const AnswersKeptScope&) = delete;

 private:
  bool outer_;
};

}  // namespace vq
