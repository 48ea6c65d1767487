#pragma once
// Random requests at the edges where closed forms lose their digits (nearly
// equal values, nearly double roots and poles, near resonance, nearly
// singular matrices), each checked against the same formula evaluated at 320
// bits on the exact values of the doubles (and of the decimals typed in a
// text). An answer passes when every number it shows is right to one unit of
// its twelfth digit, or when it is refused with a message that names why the
// inputs leave too few digits; INTERNAL_ERROR and wrong digits fail. The
// draws depend on the seed alone, and each capability's tally is printed.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "engine/engine.h"
#include "engine/pack.h"
#include "engine/records.h"
#include "subject.h"
#include "xorshift.h"

namespace vq::neardeg {

inline constexpr mpfr_prec_t kBits = 320;

// A real number of kBits bits; every operation rounds to nearest.
class Mp {
 public:
  Mp() : Mp(0.0) {}
  Mp(double x) {  // NOLINT: doubles convert exactly
    mpfr_init2(v_, kBits);
    mpfr_set_d(v_, x, MPFR_RNDN);
  }
  Mp(int x) : Mp(static_cast<double>(x)) {}  // NOLINT
  // The decimal as typed ("1.000001", "-0.1", "2/3" is not read).
  static Mp decimal(const std::string& text) {
    Mp r;
    mpfr_set_str(r.v_, text.c_str(), 10, MPFR_RNDN);
    return r;
  }
  Mp(const Mp& o) {
    mpfr_init2(v_, kBits);
    mpfr_set(v_, o.v_, MPFR_RNDN);
  }
  Mp& operator=(const Mp& o) {
    mpfr_set(v_, o.v_, MPFR_RNDN);
    return *this;
  }
  ~Mp() { mpfr_clear(v_); }

  double to_double() const { return mpfr_get_d(v_, MPFR_RNDN); }
  mpfr_ptr raw() { return v_; }
  mpfr_srcptr raw() const { return v_; }

 private:
  mpfr_t v_;
};

using MpBinary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
using MpUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
inline Mp apply(MpBinary f, const Mp& a, const Mp& b) {
  Mp r;
  f(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
  return r;
}
inline Mp apply(MpUnary f, const Mp& a) {
  Mp r;
  f(r.raw(), a.raw(), MPFR_RNDN);
  return r;
}
inline Mp operator+(const Mp& a, const Mp& b) { return apply(mpfr_add, a, b); }
inline Mp operator-(const Mp& a, const Mp& b) { return apply(mpfr_sub, a, b); }
inline Mp operator*(const Mp& a, const Mp& b) { return apply(mpfr_mul, a, b); }
inline Mp operator/(const Mp& a, const Mp& b) { return apply(mpfr_div, a, b); }
inline Mp operator-(const Mp& a) { return apply(mpfr_neg, a); }
inline bool operator<(const Mp& a, const Mp& b) { return mpfr_less_p(a.raw(), b.raw()) != 0; }
inline bool operator<=(const Mp& a, const Mp& b) { return mpfr_lessequal_p(a.raw(), b.raw()) != 0; }
inline bool operator==(const Mp& a, const Mp& b) { return mpfr_equal_p(a.raw(), b.raw()) != 0; }
inline Mp mexp(const Mp& x) { return apply(mpfr_exp, x); }
inline Mp mexpm1(const Mp& x) { return apply(mpfr_expm1, x); }
inline Mp mlog(const Mp& x) { return apply(mpfr_log, x); }
inline Mp msqrt(const Mp& x) { return apply(mpfr_sqrt, x); }
inline Mp mabs(const Mp& x) { return apply(mpfr_abs, x); }
inline Mp mtanh(const Mp& x) { return apply(mpfr_tanh, x); }
inline Mp matanh(const Mp& x) { return apply(mpfr_atanh, x); }
inline Mp msin(const Mp& x) { return apply(mpfr_sin, x); }
inline Mp mcos(const Mp& x) { return apply(mpfr_cos, x); }
inline Mp msinh(const Mp& x) { return apply(mpfr_sinh, x); }
inline Mp mcosh(const Mp& x) { return apply(mpfr_cosh, x); }
inline Mp mpow(const Mp& x, const Mp& y) { return apply(mpfr_pow, x, y); }
inline bool is_zero(const Mp& x) { return mpfr_zero_p(x.raw()) != 0; }

// ---- Draws ----

inline double uniform(Xorshift& rng) { return static_cast<double>(rng.next() >> 11) * 0x1p-53; }
inline double between(Xorshift& rng, double lo, double hi) { return lo + (hi - lo) * uniform(rng); }
inline bool chance(Xorshift& rng, int percent) { return rng.below(100) < percent; }
inline double sign(Xorshift& rng) { return chance(rng, 50) ? -1.0 : 1.0; }
// 10^u for u uniform in [lo, hi].
inline double magnitude(Xorshift& rng, double lo = -3, double hi = 3) { return std::pow(10.0, between(rng, lo, hi)); }
// A relative gap of 10^-6 to 10^-15.5, of either sign.
inline double gap(Xorshift& rng, double lo = 6, double hi = 15.5) { return sign(rng) * std::pow(10.0, -between(rng, lo, hi)); }
// x moved by a relative gap, and at least to the next double.
inline double near(Xorshift& rng, double x, double lo = 6, double hi = 15.5) {
  const double g = gap(rng, lo, hi);
  double y = x * (1 + g);
  if (y == x) y = std::nextafter(x, g > 0 ? x * 2 + 1 : x * 2 - 1);
  return y;
}
// A number as typed in a text, with `digits` significant digits.
inline std::string typed(double x, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, x);
  return buffer;
}
// The shortest decimal that reads back as x: the readers of texts take a
// number as the exact value of that decimal.
inline std::string shortest(double x) {
  char buffer[64];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, r.ptr);
}
// Two decimals as typed that differ by a relative gap: "2.318" and
// "2.31800000137".
inline std::pair<std::string, std::string> typed_pair(Xorshift& rng, double x, double lo = 6, double hi = 13) {
  const std::string a = typed(x, 4);
  const double ax = std::strtod(a.c_str(), nullptr);
  double bx = ax * (1 + gap(rng, lo, hi));
  if (bx == ax) bx = std::nextafter(ax, 2 * ax + 1);
  return {a, shortest(bx)};
}

// ---- Expected answers ----

// One number the answer must show: its place in the answer's values
// ("y", "poles[1].im"), its reference, and the size below which 0.0 stands
// for it (a value below 1e-13 of the terms it is the sum of).
struct Expected {
  std::string path;
  Mp value;
  double zero_below = 0.0;
};

// A draw: the request's inputs, then either the numbers the answer must show
// or the message of the refusal the inputs call for (the domain's own).
struct Draw {
  GivenInputs inputs;
  std::vector<Expected> expected;
  std::optional<std::string> refusal;
};

// A capability's draws and the refusals that name why the inputs leave too
// few digits (or why the answer leaves the doubles).
struct Capability {
  const char* key;
  int draws;
  std::function<Draw(Xorshift&)> draw;
  std::vector<std::string> causes;
};

// The refusals every closed form may give for a value beyond the doubles or
// lost to cancellation.
inline std::vector<std::string> common_causes(std::vector<std::string> more = {}) {
  more.push_back("the result is not finite (it overflows)");
  more.push_back("the result overflows (exponent too large)");
  more.push_back("the result is lost to cancellation between large terms (ill-conditioned inputs)");
  return more;
}

// The numbers of an answer's values by path: "y", "x[0]", "poles[2].re".
inline void flatten(const JsonValue& v, const std::string& path, std::map<std::string, double>& out) {
  if (v.is_number()) {
    out[path] = std::strtod(v.number_text().c_str(), nullptr);
  } else if (v.is_array()) {
    for (size_t i = 0; i < v.items().size(); ++i) flatten(v.items()[i], path + "[" + std::to_string(i) + "]", out);
  } else if (v.is_object()) {
    if (const JsonValue* re = v.find("re")) flatten(*re, path + ".re", out);
    if (const JsonValue* im = v.find("im")) flatten(*im, path + ".im", out);
  }
}

// Whether the shown number is the reference to one unit of its twelfth
// significant digit (or 0.0 for a reference below zero_below).
inline bool right_digits(double shown, const Expected& e) {
  const double ref = e.value.to_double();
  if (shown == 0.0 && std::fabs(ref) <= e.zero_below) return true;
  if (ref == 0.0) return shown == 0.0;
  if (!std::isfinite(ref)) return false;
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(ref))) - 11);
  Mp diff = Mp(shown) - e.value;
  return std::fabs(diff.to_double()) <= unit;
}

// The tally of one capability's draws.
struct Tally {
  int right = 0, refused = 0, wrong = 0, internal = 0, domain = 0;
  std::vector<std::string> failures;  // the first few, as requests
};

inline std::string inputs_text(const std::string& key, const GivenInputs& in) {
  JsonObject members;
  for (const auto& [name, value] : in) {
    if (const double* x = std::get_if<double>(&value)) members.push_back({name, json_number_from_double(*x)});
    if (const int64_t* i = std::get_if<int64_t>(&value)) members.push_back({name, json_number_from_i64(*i)});
    if (const std::string* s = std::get_if<std::string>(&value)) members.push_back({name, JsonValue(*s)});
    if (const JsonValue* j = std::get_if<JsonValue>(&value)) members.push_back({name, *j});
  }
  JsonObject request{{"key", JsonValue(key)}, {"inputs", JsonValue(std::move(members))}};
  return json_write(JsonValue(std::move(request))).text;
}

// The message of a refusal without the capability's name before it and the
// period after it.
inline std::string refusal_text(const Outcome& o, const std::string& name) {
  std::string m = o.message;
  if (m.starts_with(name + ": ")) m = m.substr(name.size() + 2);
  if (!m.empty() && m.back() == '.') m.pop_back();
  return m;
}

inline bool accepted_cause(const std::string& message, const std::vector<std::string>& causes) {
  for (const std::string& c : causes)
    if (message == c || (!c.empty() && c.back() == '*' && message.starts_with(c.substr(0, c.size() - 1)))) return true;
  return false;
}

// Runs the capability's draws from the seed and tallies them.
inline Tally sweep(const Capability& cap, uint64_t seed) {
  const Engine& engine = model_engine();
  const ProcedureSpec* spec = find_capability(engine.pack.procedures, cap.key);
  const std::string name = spec != nullptr ? spec->name : std::string();
  Xorshift rng{seed};
  Tally t;
  auto fail = [&](int& counter, const std::string& why, const Draw& d) {
    ++counter;
    if (t.failures.size() < 6) t.failures.push_back(why + "  " + inputs_text(cap.key, d.inputs));
  };
  for (int i = 0; i < cap.draws; ++i) {
    const Draw d = cap.draw(rng);
    const Outcome o = solve(engine, cap.key, d.inputs, std::nullopt);
    if (o.outcome == "INTERNAL_ERROR") {
      fail(t.internal, "INTERNAL_ERROR", d);
      continue;
    }
    if (o.outcome != "SOLVED") {
      const std::string m = refusal_text(o, name);
      if (d.refusal && (m == *d.refusal || (d.refusal->back() == '*' && m.starts_with(d.refusal->substr(0, d.refusal->size() - 1))))) {
        ++t.domain;
      } else if (!d.refusal && o.outcome == "INVALID_INPUT" && accepted_cause(m, cap.causes)) {
        ++t.refused;
      } else {
        fail(t.wrong, o.outcome + " \"" + m + "\"", d);
      }
      continue;
    }
    if (d.refusal) {
      fail(t.wrong, "SOLVED where \"" + *d.refusal + "\" was due", d);
      continue;
    }
    std::map<std::string, double> shown;
    for (const AnswerValue& v : o.values) flatten(v.value, v.name, shown);
    std::string wrong;
    for (const Expected& e : d.expected) {
      auto it = shown.find(e.path);
      if (it == shown.end()) {
        wrong += e.path + " missing; ";
      } else if (!right_digits(it->second, e)) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "%s = %.17g, not %.17g; ", e.path.c_str(), it->second, e.value.to_double());
        wrong += buffer;
      }
    }
    if (wrong.empty()) {
      ++t.right;
    } else {
      fail(t.wrong, wrong, d);
    }
  }
  return t;
}

// Sweeps every capability of the table, prints each tally and expects no
// wrong answer and no INTERNAL_ERROR.
inline void sweep_all(const std::vector<Capability>& table, uint64_t seed) {
  for (const Capability& cap : table) {
    const Tally t = sweep(cap, seed);
    std::printf("%-40s right %4d  refused %4d  domain %4d  wrong %4d  internal %4d\n", cap.key, t.right, t.refused,
                t.domain, t.wrong, t.internal);
    for (const std::string& f : t.failures) std::printf("    %s\n", f.c_str());
    EXPECT_EQ(t.wrong, 0) << cap.key;
    EXPECT_EQ(t.internal, 0) << cap.key;
  }
}

// What a user reads of an answer: "SOLVED {values as JSON}", or the outcome
// and its message.
inline std::string answer_text(const Outcome& o) {
  if (o.outcome != "SOLVED") return o.outcome + " " + o.message;
  JsonObject members;
  for (const AnswerValue& v : o.values) members.push_back({v.name, v.value});
  return "SOLVED " + json_write(JsonValue(std::move(members))).text;
}

// A request written down with the answer it must give.
struct NamedRequest {
  const char* key;
  GivenInputs inputs;
  std::string answer;  // answer_text of the outcome
};

inline void expect_named_answers(const std::vector<NamedRequest>& requests) {
  const Engine& engine = model_engine();
  for (const NamedRequest& r : requests) {
    SCOPED_TRACE(inputs_text(r.key, r.inputs));
    EXPECT_EQ(answer_text(solve(engine, r.key, r.inputs, std::nullopt)), r.answer);
  }
}

// Number inputs by name, in order.
inline GivenInputs numbers(std::initializer_list<std::pair<const char*, double>> items) {
  GivenInputs in;
  for (const auto& [name, value] : items) in.emplace_back(name, value);
  return in;
}

}  // namespace vq::neardeg
