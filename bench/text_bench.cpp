// repr() of floats. Names are "repr/<text>" where the text is the expected
// repr itself, so that text_vs_cpython.py can time repr(float(text)) in CPython.
// "to_chars/<text>" times the C++ library's shortest conversion alone, as a
// reference for what a repr costs beyond finding the digits.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>

#include "py/methods.h"
#include "py/pyre.h"
#include "py/py.h"
#include "py/text.h"

namespace {

// Short decimals, whole numbers, 17-digit values and the exponent forms.
constexpr const char* kTexts[] = {
    "0.1",  "1.5",   "-2.5",   "123.0",  "0.0025", "12345.678", "3.141592653589793", "0.30000000000000004",
    "1e+16", "1e-05", "6.02214076e+23", "5e-324", "1.7976931348623157e+308",
};

void repr(benchmark::State& state, double x) {
  vq::PyValue v = vq::make_float(x);
  for (auto _ : state) {
    // The operand is reloaded each time, as a caller holding it in memory would.
    benchmark::DoNotOptimize(v);
    std::string text = vq::py_repr(v);
    benchmark::DoNotOptimize(text.data());
  }
}

void to_chars(benchmark::State& state, double x) {
  char buf[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    benchmark::DoNotOptimize(r.ptr);
    benchmark::ClobberMemory();
  }
}

// str methods that test every character: split() without a separator,
// isspace() and upper() of an ASCII sentence.
constexpr const char* kSentence = "  the quick brown fox jumps over the lazy dog\tand runs away  ";

void str_method(benchmark::State& state, const char* name) {
  const vq::PyValue text = vq::make_str(kSentence);
  for (auto _ : state) {
    vq::PyResult r = vq::call_method(text, name, {});
    benchmark::DoNotOptimize(r);
  }
}

// Regular-expression searches over the same sentence: a word with a look-behind,
// a number that is not there (every start position tried), and all words.
constexpr const char* kPatterns[] = {R"((?<=lazy )\w+)", R"(\d+(?:\.\d+)?)", R"(\b\w+\b)"};

void re_search(benchmark::State& state, const char* pattern) {
  vq::Rc<vq::CompiledPattern> program = vq::re_compile(pattern).value();
  const vq::PyValue text = vq::make_str(kSentence);
  for (auto _ : state) {
    vq::PyResult r = vq::re_match(*program, vq::ReMode::Search, text, 0);
    benchmark::DoNotOptimize(r);
  }
}

const bool registered = [] {
  for (const char* pattern : kPatterns)
    benchmark::RegisterBenchmark((std::string("re.search/") + pattern).c_str(), re_search, pattern);
  for (const char* name : {"split", "isspace", "upper", "isalpha"})
    benchmark::RegisterBenchmark((std::string("str.") + name + "()").c_str(), str_method, name);
  for (const char* text : kTexts) {
    const double x = std::strtod(text, nullptr);
    benchmark::RegisterBenchmark((std::string("repr/") + text).c_str(), repr, x);
    benchmark::RegisterBenchmark((std::string("to_chars/") + text).c_str(), to_chars, x);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
