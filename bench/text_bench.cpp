// Text operations of the runtime, named so that text_vs_cpython.py can run the
// same statement on the same data in CPython:
// - "repr/<text>": repr() of a float, where the text is the expected repr;
//   "to_chars/<text>" is the C++ library's shortest conversion alone, as a
//   reference for what a repr costs beyond finding the digits;
// - "str/<data>/<statement>": a str method, the statement written in Python
//   over s (the data text) and w (the words of s.split());
// - "format/<value>/<spec>": format(value, spec);
// - "re.search/<pattern>": a search of the sentence.
// The data texts are in the report's context under "text:<data>". Every
// allocation (malloc, operator new, GMP, ICU) is counted: the "allocs"
// counter is allocations per operation. A short str taken from its thread's
// pool of small blocks (base/block_pool.h) calls no allocator and is not
// counted, as CPython's small-object allocator calls no malloc either.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "py/methods.h"
#include "py/pyfmt.h"
#include "py/pyre.h"
#include "py/py.h"
#include "py/text.h"

namespace {

using vq_bench::allocations_so_far;
using vq_bench::report_allocations;

// Short decimals, whole numbers, 17-digit values and the exponent forms.
constexpr const char* kTexts[] = {
    "0.1",  "1.5",   "-2.5",   "123.0",  "0.0025", "12345.678", "3.141592653589793", "0.30000000000000004",
    "1e+16", "1e-05", "6.02214076e+23", "5e-324", "1.7976931348623157e+308",
};

void repr(benchmark::State& state, double x) {
  vq::PyValue v = vq::make_float(x);
  const uint64_t before = allocations_so_far();
  for (auto _ : state) {
    // The operand is reloaded each time, as a caller holding it in memory would.
    benchmark::DoNotOptimize(v);
    std::string text = vq::py_repr(v);
    benchmark::DoNotOptimize(text.data());
  }
  report_allocations(state, before);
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

// The data of the str methods: a sentence with runs of spaces and a tab, a
// row of comma-separated fields, one word of letters, and whitespace alone
// (the character tests see every character only when the answer is True).
struct Data {
  const char* name;
  const char* text;
};
constexpr Data kSentence = {"sentence", "  the quick brown fox jumps over the lazy dog\tand runs away  "};
constexpr Data kRow = {"row", "t,y,dy/dt,0.5,1.25,,-3.75e-4,42,abc"};
constexpr Data kWord = {"word", "Velqor"};
constexpr Data kBlank = {"blank", " \t  \n   \t    "};

// One str method call: `statement` is what CPython runs over s = the data and
// w = the words of s.split(); the receiver is the data unless given (join).
struct StrCase {
  Data data;
  const char* statement;
  const char* method;
  std::vector<const char*> args;
  const char* receiver = nullptr;
  bool words_argument = false;
};

const std::vector<StrCase>& str_cases() {
  static const std::vector<StrCase> cases = {
      {kSentence, "s.split()", "split", {}},
      {kSentence, "s.split(' ')", "split", {" "}},
      {kRow, "s.split(',')", "split", {","}},
      {kSentence, "s.isspace()", "isspace", {}},
      {kBlank, "s.isspace()", "isspace", {}},
      {kSentence, "s.isalpha()", "isalpha", {}},
      {kWord, "s.isalpha()", "isalpha", {}},
      {kSentence, "s.upper()", "upper", {}},
      {kSentence, "s.lower()", "lower", {}},
      {kWord, "s.upper()", "upper", {}},
      {kSentence, "s.strip()", "strip", {}},
      {kBlank, "s.strip()", "strip", {}},
      {kSentence, "s.replace('the', 'a')", "replace", {"the", "a"}},
      {kSentence, "s.find('lazy')", "find", {"lazy"}},
      {kSentence, "s.count('o')", "count", {"o"}},
      {kSentence, "s.startswith('  the')", "startswith", {"  the"}},
      {kSentence, "' '.join(w)", "join", {}, " ", true},
  };
  return cases;
}

void str_method(benchmark::State& state, const StrCase* c) {
  const vq::PyValue text = vq::make_str(c->data.text);
  const vq::PyValue receiver = c->receiver ? vq::make_str(c->receiver) : text;
  std::vector<vq::PyValue> args;
  for (const char* a : c->args) args.push_back(vq::make_str(a));
  if (c->words_argument) args.push_back(vq::call_method(text, "split", {}).value());
  // The name is measured once, as a caller's literal would be.
  const std::string_view method = c->method;
  const uint64_t before = allocations_so_far();
  for (auto _ : state) {
    vq::PyResult r = vq::call_method(receiver, method, args);
    benchmark::DoNotOptimize(r);
  }
  report_allocations(state, before);
}

// format(value, spec) of ints and floats: the empty spec, widths, grouping,
// the fixed, general, exponent and percent forms. The value is written as
// Python reads it: an int when it has no point or exponent.
struct FormatCase {
  const char* value;
  const char* spec;
};
constexpr FormatCase kFormats[] = {
    {"42", ""},        {"42", "5d"},        {"-1234567", ","},  {"255", "#x"},
    {"3.141592653589793", ""}, {"3.141592653589793", ".3f"}, {"3.141592653589793", ".6g"},
    {"3.141592653589793", ".4e"}, {"3.141592653589793", ">12.4f"}, {"1234567.891", ",.2f"},
    {"0.25", ".1%"},
};

vq::PyValue number_value(std::string_view text) {
  if (text.find_first_of(".e") == std::string_view::npos) return vq::make_int(std::stoll(std::string(text)));
  return vq::make_float(std::strtod(std::string(text).c_str(), nullptr));
}

void format(benchmark::State& state, FormatCase c) {
  const vq::PyValue v = number_value(c.value);
  const std::string_view spec = c.spec;
  const uint64_t before = allocations_so_far();
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    vq::PyResultOf<std::string> r = vq::py_format(v, spec);
    benchmark::DoNotOptimize(r);
  }
  report_allocations(state, before);
}

// Regular-expression searches over the sentence: a word with a look-behind,
// a number that is not there (every start position tried), and all words.
constexpr const char* kPatterns[] = {R"((?<=lazy )\w+)", R"(\d+(?:\.\d+)?)", R"(\b\w+\b)"};

void re_search(benchmark::State& state, const char* pattern) {
  vq::Rc<vq::CompiledPattern> program = vq::re_compile(pattern).value();
  const vq::PyValue text = vq::make_str(kSentence.text);
  const uint64_t before = allocations_so_far();
  for (auto _ : state) {
    vq::PyResult r = vq::re_match(*program, vq::ReMode::Search, text, 0);
    benchmark::DoNotOptimize(r);
  }
  report_allocations(state, before);
}

const bool registered = [] {
  for (const Data& d : {kSentence, kRow, kWord, kBlank})
    benchmark::AddCustomContext(std::string("text:") + d.name, d.text);
  for (const char* pattern : kPatterns)
    benchmark::RegisterBenchmark((std::string("re.search/") + pattern).c_str(), re_search, pattern);
  for (const StrCase& c : str_cases())
    benchmark::RegisterBenchmark((std::string("str/") + c.data.name + "/" + c.statement).c_str(), str_method, &c);
  for (const FormatCase& c : kFormats)
    benchmark::RegisterBenchmark((std::string("format/") + c.value + "/" + c.spec).c_str(), format, c);
  for (const char* text : kTexts) {
    const double x = std::strtod(text, nullptr);
    benchmark::RegisterBenchmark((std::string("repr/") + text).c_str(), repr, x);
    benchmark::RegisterBenchmark((std::string("to_chars/") + text).c_str(), to_chars, x);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
