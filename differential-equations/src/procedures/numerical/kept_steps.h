#pragma once
// States that runs of a one-step method in doubles pass through, kept by a
// thread while figures run the model (answers_may_be_kept). A figure asks for
// one equation from one start at many step counts and, where no right-hand
// side reads the time, at many starting times: each such run starts from the
// latest state kept at or before its own step count, charged the work steps
// of the steps it skips, so that work budgets see every run as before and a
// work limit stops it at the same step (near the limit every step is taken).
// A step rebuilds its times from t0 and its own index, so a run that starts at
// a kept step forms the times a run from the start forms; and a right-hand
// side that does not read the time gives every state independently of t0,
// since the states' own arithmetic never meets a time.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "py/kept.h"
#include "py/py.h"
#include "symbolic/pysym/eval.h"

namespace vq {

// The states of the latest few runs a thread took in doubles, by a key of all
// their states depend on.
template <class State>
class KeptStates {
 public:
  // A state is kept after every this many steps.
  static constexpr uint64_t kEvery = 16;

  // The states kept under the key: states[k] after (k + 1) * kEvery steps.
  // A key not kept starts with none, in place of the run least recently used.
  std::vector<State>& states_of(std::string_view key) {
    auto found = std::find_if(runs_.begin(), runs_.end(), [&](const Run& r) { return r.key == key; });
    if (found != runs_.end()) {
      std::rotate(found, found + 1, runs_.end());
    } else {
      if (runs_.size() >= kRuns) runs_.erase(runs_.begin());
      runs_.push_back(Run{std::string(key), {}});
    }
    return runs_.back().states;
  }

 private:
  // A figure's runs at other step counts or starting times meet the first
  // one's key again after the few runs at other values of the other inputs
  // that tell a figure which input to vary.
  static constexpr size_t kRuns = 8;
  struct Run {
    std::string key;
    std::vector<State> states;
  };
  std::vector<Run> runs_;
};

// The key of a run's states: the method, every step of the right-hand sides'
// programs, t0's bits unless no program reads the time (the first argument),
// and the bits of the starting values and the step.
inline std::string kept_states_key(std::string_view method, std::initializer_list<const FloatProgram*> programs,
                                   double t0, std::initializer_list<double> start, double h) {
  std::string key(method);
  auto append_bits = [&](auto value) {
    const auto bytes = std::bit_cast<std::array<char, sizeof value>>(value);
    key.append(bytes.data(), bytes.size());
  };
  bool reads_time = false;
  for (const FloatProgram* p : programs) {
    append_bits(static_cast<uint64_t>(p->steps.size()));
    for (const FloatProgram::Step& s : p->steps) {
      key.push_back(static_cast<char>(s.op));
      key.push_back(static_cast<char>(s.func));
      key.push_back(static_cast<char>(s.flags));
      append_bits(s.slot);
      append_bits(s.value);
    }
    reads_time = reads_time || float_program_reads(*p, 0);
  }
  key.push_back(reads_time ? 't' : '-');
  if (reads_time) append_bits(t0);
  for (double v : start) append_bits(v);
  append_bits(h);
  return key;
}

// One run's use of the kept states: the step it starts at and the states it
// keeps. Outside figures it starts at the first step and keeps nothing.
// While figures run the model it starts from the latest state kept under
// make_key()'s key at or before `steps`, when the work budget allows every
// step it skips (counted here), and keeps the states it passes beyond those
// kept, for as long as every step since its start went in doubles.
template <class State>
class KeptRun {
 public:
  KeptRun() = default;
  template <class MakeKey>
  KeptRun(KeptStates<State>& kept, MakeKey&& make_key, State& state, int64_t steps, uint64_t step_work) {
    if (!answers_may_be_kept()) return;
    states_ = &kept.states_of(make_key());
    const uint64_t skip = std::min<uint64_t>(static_cast<uint64_t>(steps) / kEvery, states_->size());
    if (skip > 0 && count_work_steps(skip * kEvery * step_work)) {
      state = (*states_)[skip - 1];
      start_ = static_cast<int64_t>(skip * kEvery);
    }
    next_kept_ = static_cast<int64_t>((states_->size() + 1) * kEvery);
  }

  // The steps already taken when the run starts.
  int64_t start() const { return start_; }
  // The state after `taken` steps, the last of them taken in doubles.
  void passed(int64_t taken, const State& state) {
    if (taken != next_kept_) return;
    states_->push_back(state);
    next_kept_ += kEvery;
  }
  // A step that did not go in doubles: no later state is kept.
  void stop() { next_kept_ = -1; }

 private:
  static constexpr int64_t kEvery = KeptStates<State>::kEvery;
  std::vector<State>* states_ = nullptr;
  int64_t start_ = 0;
  int64_t next_kept_ = -1;  // the step count after which the next state is kept
};

}  // namespace vq
