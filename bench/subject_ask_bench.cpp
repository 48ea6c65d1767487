// Reading questions as students type them, side by side: the same questions
// with their numbers bare and with words after them (what they count or
// measure, a unit, an adverb, a word of the capability), which the reader
// reads through its lexicon; and the lexicon's lookup of those words alone.
// The reading of a question must not grow slower for the words: compare
// ReadQuestions/worded with ReadQuestions/bare, and bench/ask_vs.sh for a
// build before and after.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ask/ask.h"
#include "ask/lexicon.h"
#include "subject.h"

namespace {

// Each question twice: its numbers with words after them, and bare.
struct Pair {
  const char* worded;
  const char* bare;
};
const Pair kQuestions[] = {
    {"Logistic growth with P0 = 10 deer, r = 0.5, K = 1000 deer; find P(8).",
     "Logistic growth with P0 = 10, r = 0.5, K = 1000; find P(8)."},
    {"Mixing tank: V = 100 gallons, r = 5 gal/min, c_in = 0.2, A0 = 0; find the amount of salt A after 10 minutes.",
     "Mixing tank: V = 100, r = 5, c_in = 0.2, A0 = 0; find the amount of salt A at t = 10."},
    {"brusselator a=1.5 b=2 hopf", "brusselator a=1.5 b=2"},
    {"lotka volterra a=2 b=1 c=1 d=0.5 prey equilibrium", "lotka volterra a=2 b=1 c=1 d=0.5"},
    {"Estimate the Lyapunov exponent of the logistic map at r = 2.9 starting from x0 = 0.2 averaging over 2000 "
     "iterations.",
     "Estimate the Lyapunov exponent of the logistic map at r = 2.9 from x0 = 0.2 with n = 2000."},
    {"A forced damped oscillator has m = 2, c = 1, k = 50 driven with amplitude F0 = 10; find the resonance frequency.",
     "A forced damped oscillator has m = 2, c = 1, k = 50, F0 = 10; find the resonance frequency."},
    {"Exponential growth with y0 = 100 exactly, k = 0.05, t = 10 later. Find y.",
     "Exponential growth with y0 = 100, k = 0.05, t = 10. Find y."},
    {"Exponential growth with y0 = 100, k = 0.03, t = 3 furlongs. Find y.",
     "Exponential growth with y0 = 100, k = 0.03, t = 3. Find y."},
    {"Logistic growth: P0 = 500 head of cattle, r = 0.1, K = 2000; find P(5).",
     "Logistic growth: P0 = 500, r = 0.1, K = 2000; find P(5)."},
    {"Simple harmonic motion with m = 2, k = 50, x0 = 0.2, v0 = 0; find x after 250 ms.",
     "Simple harmonic motion with m = 2, k = 50, x0 = 0.2, v0 = 0; find x at t = 0.25."},
};

void read_questions(benchmark::State& state, bool worded) {
  const vq::Engine& engine = vq::model_engine();
  for (const Pair& p : kQuestions) benchmark::DoNotOptimize(vq::ask_question(engine, p.bare));  // the index, built once
  for (auto _ : state)
    for (const Pair& p : kQuestions) benchmark::DoNotOptimize(vq::ask_question(engine, worded ? p.worded : p.bare));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kQuestions)));
}

// Words a student writes after a number, known and unknown, in their forms.
const char* const kWords[] = {"deer",  "trees",   "cattle",  "gallons", "furlongs", "hectares", "starting",
                              "driven", "hangs",  "exactly", "later",   "largest",  "upper",    "mintues",
                              "yeras", "critters", "balloons", "aeons",  "averaging", "underdamped"};

void lexical_words(benchmark::State& state) {
  for (auto _ : state)
    for (const char* w : kWords) benchmark::DoNotOptimize(vq::lexical_word(w));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kWords)));
}

}  // namespace

BENCHMARK_CAPTURE(read_questions, bare, false)->Name("ReadQuestions/bare");
BENCHMARK_CAPTURE(read_questions, worded, true)->Name("ReadQuestions/worded");
BENCHMARK(lexical_words)->Name("LexicalWord");

BENCHMARK_MAIN();
