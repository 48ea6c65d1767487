#pragma once
// Seeded random requests at the edges where a capability's answer is hardest
// to compute (nearly critical damping, near resonance, nearly equal values,
// a ratio at a stability bound, a value next to a zero of the solution),
// each with its answer worked out again in multiple precision from the exact
// values of the inputs. A capability passes a draw when it shows the answer
// right to its last digit, or refuses it with a message; it fails a draw when
// a shown digit is wrong or when it answers with the internal error.
//
// A shown number is right when it is within one unit of its twelfth
// significant digit of the true value; 0 is right for a true value that is
// below 2e-13 times the size of the terms it is formed from, as a sum below
// its terms' rounding is shown as 0, and for one below the doubles.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "engine/engine.h"
#include "engine/records.h"
#include "subject.h"
#include "xorshift.h"

namespace vq::neardeg {

// ---- Multiple precision ----

// Bits of the reference: enough for every draw's cancellation (at most some
// 30 decimal digits) to leave far more than 12.
inline constexpr mpfr_prec_t kBits = 320;

// A number of kBits bits, rounded to nearest by every operation.
class Mp {
 public:
  Mp() {
    mpfr_init2(v_, kBits);
    mpfr_set_zero(v_, 1);
  }
  Mp(double d) {  // NOLINT: a double converts exactly
    mpfr_init2(v_, kBits);
    mpfr_set_d(v_, d, MPFR_RNDN);
  }
  Mp(int i) {  // NOLINT
    mpfr_init2(v_, kBits);
    mpfr_set_si(v_, i, MPFR_RNDN);
  }
  Mp(long i) {  // NOLINT
    mpfr_init2(v_, kBits);
    mpfr_set_si(v_, i, MPFR_RNDN);
  }
  Mp(long long i) {  // NOLINT
    mpfr_init2(v_, kBits);
    mpfr_set_si(v_, static_cast<long>(i), MPFR_RNDN);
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

  // The value of a decimal text ("0.1" is one tenth, not its double).
  static Mp decimal(const std::string& text) {
    Mp m;
    mpfr_set_str(m.v_, text.c_str(), 10, MPFR_RNDN);
    return m;
  }
  static Mp pi() {
    Mp m;
    mpfr_const_pi(m.v_, MPFR_RNDN);
    return m;
  }

  mpfr_ptr raw() { return v_; }
  mpfr_srcptr raw() const { return v_; }
  double to_double() const { return mpfr_get_d(v_, MPFR_RNDN); }
  bool is_zero() const { return mpfr_zero_p(v_) != 0; }
  int sign() const { return mpfr_sgn(v_); }
  bool finite() const { return mpfr_number_p(v_) != 0; }

 private:
  mpfr_t v_;
};

namespace detail {
template <class F>
Mp apply(const Mp& a, F f) {
  Mp r;
  f(r.raw(), a.raw(), MPFR_RNDN);
  return r;
}
template <class F>
Mp apply(const Mp& a, const Mp& b, F f) {
  Mp r;
  f(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
  return r;
}
}  // namespace detail

inline Mp operator+(const Mp& a, const Mp& b) { return detail::apply(a, b, mpfr_add); }
inline Mp operator-(const Mp& a, const Mp& b) { return detail::apply(a, b, mpfr_sub); }
inline Mp operator*(const Mp& a, const Mp& b) { return detail::apply(a, b, mpfr_mul); }
inline Mp operator/(const Mp& a, const Mp& b) { return detail::apply(a, b, mpfr_div); }
inline Mp operator-(const Mp& a) { return detail::apply(a, mpfr_neg); }
inline Mp& operator+=(Mp& a, const Mp& b) { return a = a + b; }
inline Mp& operator-=(Mp& a, const Mp& b) { return a = a - b; }
inline Mp& operator*=(Mp& a, const Mp& b) { return a = a * b; }
inline bool operator<(const Mp& a, const Mp& b) { return mpfr_less_p(a.raw(), b.raw()) != 0; }
inline bool operator>(const Mp& a, const Mp& b) { return b < a; }
inline bool operator<=(const Mp& a, const Mp& b) { return mpfr_lessequal_p(a.raw(), b.raw()) != 0; }
inline bool operator>=(const Mp& a, const Mp& b) { return b <= a; }
inline bool operator==(const Mp& a, const Mp& b) { return mpfr_equal_p(a.raw(), b.raw()) != 0; }

inline Mp abs(const Mp& a) { return detail::apply(a, mpfr_abs); }
inline Mp sqrt(const Mp& a) { return detail::apply(a, mpfr_sqrt); }
inline Mp exp(const Mp& a) { return detail::apply(a, mpfr_exp); }
inline Mp expm1(const Mp& a) { return detail::apply(a, mpfr_expm1); }
inline Mp log(const Mp& a) { return detail::apply(a, mpfr_log); }
inline Mp log1p(const Mp& a) { return detail::apply(a, mpfr_log1p); }
inline Mp sin(const Mp& a) { return detail::apply(a, mpfr_sin); }
inline Mp cos(const Mp& a) { return detail::apply(a, mpfr_cos); }
inline Mp sinh(const Mp& a) { return detail::apply(a, mpfr_sinh); }
inline Mp cosh(const Mp& a) { return detail::apply(a, mpfr_cosh); }
inline Mp atan2(const Mp& y, const Mp& x) { return detail::apply(y, x, mpfr_atan2); }
inline Mp hypot(const Mp& x, const Mp& y) { return detail::apply(x, y, mpfr_hypot); }
inline Mp pow(const Mp& a, long k) {
  Mp r;
  mpfr_pow_si(r.raw(), a.raw(), k, MPFR_RNDN);
  return r;
}
inline Mp max(const Mp& a, const Mp& b) { return a < b ? b : a; }

// The text of a value with 17 significant digits, for failure reports.
inline std::string text_of(const Mp& a) {
  char buffer[64];
  mpfr_snprintf(buffer, sizeof buffer, "%.17Rg", a.raw());
  return buffer;
}

// ---- Drawing numbers ----

inline double uniform(Xorshift& rng) { return static_cast<double>(rng.next() >> 11) * 0x1p-53; }
inline bool chance(Xorshift& rng, int percent) { return rng.below(100) < percent; }
inline double sign(Xorshift& rng) { return chance(rng, 50) ? -1.0 : 1.0; }
// A number between lo and hi, as many near lo as near hi by orders of
// magnitude (0 < lo < hi).
inline double log_uniform(Xorshift& rng, double lo, double hi) {
  return lo * std::pow(hi / lo, uniform(rng));
}
// A relative gap of 1e-16 to 1e-3, as many of each order of magnitude.
inline double gap(Xorshift& rng) { return log_uniform(rng, 1e-16, 1e-3); }
// x moved by a relative gap either way, rounded to a double.
inline double near(Xorshift& rng, double x) { return x * (1.0 + sign(rng) * gap(rng)); }
// A number as a user types it: a whole number, one with one to three
// decimals, or a full double.
inline double typed(Xorshift& rng, double lo, double hi) {
  const double x = lo + (hi - lo) * uniform(rng);
  switch (rng.below(3)) {
    case 0:
      return std::round(x);
    case 1: {
      const double scale = std::pow(10.0, 1 + rng.below(3));
      return std::round(x * scale) / scale;
    }
    default:
      return x;
  }
}
// A positive size from 1e-3 to 1e3, typed.
inline double size(Xorshift& rng) {
  const double x = log_uniform(rng, 1e-3, 1e3);
  if (chance(rng, 40)) return x;
  const double scale = std::pow(10.0, 3 - std::floor(std::log10(x)));
  const double r = std::round(x * scale) / scale;
  return r > 0 ? r : x;
}
// The double nearest to the multiple-precision value.
inline double nearest(const Mp& x) { return x.to_double(); }

// Whether an answer can show the value: it is not beyond the largest
// double. (A value below the doubles is shown as 0.)
inline bool representable(const Mp& x) { return std::isfinite(x.to_double()); }
inline bool representable_all(std::initializer_list<Mp> xs) {
  for (const Mp& x : xs)
    if (!representable(x)) return false;
  return true;
}

// ---- Requests and expected answers ----

// One expected output: a number, a list of numbers, or a text or boolean
// that must match exactly.
struct Expected {
  enum class Kind { Number, Numbers, Complex, Text, Texts, Bool, Absent };
  std::string name;
  Kind kind = Kind::Number;
  std::vector<Mp> numbers;  // one for Number, the real and imaginary parts for Complex
  std::string text;
  bool flag = false;
  // The size of the terms the number is formed from: 0 is shown right for a
  // true value below 2e-13 of it. 0 means the size of the value itself.
  double scale = 0.0;
  std::vector<std::string> texts;  // for Texts
};

inline Expected number(std::string name, const Mp& value, double scale = 0.0) {
  return Expected{std::move(name), Expected::Kind::Number, {value}, {}, false, scale, {}};
}
inline Expected numbers(std::string name, std::vector<Mp> values, double scale = 0.0) {
  return Expected{std::move(name), Expected::Kind::Numbers, std::move(values), {}, false, scale, {}};
}
// A list of texts.
inline Expected texts(std::string name, std::vector<std::string> values) {
  Expected e{std::move(name), Expected::Kind::Texts, {}, {}, false, 0.0, {}};
  e.texts = std::move(values);
  return e;
}
// A complex number, shown as its real and imaginary parts, each to 12 digits.
inline Expected complex(std::string name, const Mp& re, const Mp& im) {
  return Expected{std::move(name), Expected::Kind::Complex, {re, im}, {}, false, 0.0, {}};
}
inline Expected text(std::string name, std::string value) {
  return Expected{std::move(name), Expected::Kind::Text, {}, std::move(value), false, 0.0, {}};
}
inline Expected flag(std::string name, bool value) {
  return Expected{std::move(name), Expected::Kind::Bool, {}, {}, value, 0.0, {}};
}
// An output the answer must not have.
inline Expected absent(std::string name) { return Expected{std::move(name), Expected::Kind::Absent, {}, {}, false, 0.0, {}}; }

// A request and its answer worked out in multiple precision.
struct Case {
  JsonObject inputs;
  std::vector<Expected> expected;
  // The true answer leaves the doubles or has no value: any refusal is right
  // and an answer is wrong.
  bool unanswerable = false;
};

inline JsonMember num(std::string name, double v) { return {std::move(name), json_number_from_double(v)}; }
inline JsonMember integer(std::string name, int64_t v) { return {std::move(name), json_number_from_i64(v)}; }
inline JsonMember str(std::string name, std::string v) { return {std::move(name), JsonValue(std::move(v))}; }
// A list of numbers as a request gives a vector, "[0.0, 1.5, 2.0]".
inline JsonMember list(std::string name, const std::vector<double>& values) {
  JsonArray items;
  for (double v : values) items.push_back(json_number_from_double(v));
  return {std::move(name), JsonValue(std::move(items))};
}
// The value of a double as it is typed: its shortest decimal ("0.1" is one
// tenth), which the capabilities that decide exactly take, where the
// others take the double.
inline Mp typed(double v) { return Mp::decimal(json_number_from_double(v).number_text()); }
// The text of a double in a typed expression: its shortest decimal, which
// reads back as the double.
inline std::string number_text(double v) {
  std::string t = json_number_from_double(v).number_text();
  return v < 0 ? "(" + t + ")" : t;
}

// ---- Judging an answer ----

enum class Verdict { Right, Refused, Wrong, Internal };

struct Judgement {
  Verdict verdict = Verdict::Right;
  std::string detail;  // what was wrong, or the refusal's message
};

// One unit of the twelfth significant digit of x (x != 0).
inline Mp last_digit_unit(const Mp& x) {
  Mp ten(10.0), lg;
  mpfr_log10(lg.raw(), abs(x).raw(), MPFR_RNDN);
  const long e = static_cast<long>(std::floor(lg.to_double()));
  return pow(ten, e - 11);
}

// Whether the shown number is right for the true value; why not otherwise.
inline std::optional<std::string> wrong_number(const JsonValue& shown, const Mp& truth, double scale) {
  if (!shown.is_number()) return "not a number";
  const double value = std::strtod(shown.number_text().c_str(), nullptr);
  if (!truth.finite()) return "the true value is not finite";
  if (truth.is_zero()) {
    if (value == 0.0) return std::nullopt;
    return "shown " + shown.number_text() + " for 0";
  }
  if (value == 0.0) {
    const double size = scale > 0 ? scale : 0.0;
    if (abs(truth) <= Mp(2e-13) * Mp(size) || abs(truth) < Mp(2.2250738585072014e-308)) return std::nullopt;
    return "shown 0 for " + text_of(truth);
  }
  const Mp error = abs(Mp(value) - truth);
  // Below the normal doubles a value has few digits, and a product that
  // lands there keeps a few units of its last place.
  if (error <= last_digit_unit(truth) || error <= Mp(16 * 4.9406564584124654e-324)) return std::nullopt;
  char relative[32];
  mpfr_snprintf(relative, sizeof relative, "%.2Rg", (error / abs(truth)).raw());
  return "shown " + shown.number_text() + " for " + text_of(truth) + " (relative error " + relative + ")";
}

inline const JsonValue* shown_output(const Outcome& o, const std::string& name) {
  for (const AnswerValue& v : o.values)
    if (v.name == name) return &v.value;
  return nullptr;
}

inline Judgement judge(const std::string& key, const Case& c) {
  GivenInputs given;
  for (const JsonMember& m : c.inputs) given.emplace_back(m.name, input_value_from_json(m.value));
  const Outcome o = solve(model_engine(), key, given, std::nullopt);
  if (o.outcome == "INTERNAL_ERROR") return {Verdict::Internal, o.message};
  if (o.outcome != "SOLVED") {
    if (o.message.empty()) return {Verdict::Wrong, o.outcome + " without a message"};
    return {Verdict::Refused, o.message};
  }
  if (c.unanswerable) return {Verdict::Wrong, "answered a request whose true answer leaves the doubles"};
  for (const Expected& e : c.expected) {
    const JsonValue* shown = shown_output(o, e.name);
    if (e.kind == Expected::Kind::Absent) {
      if (shown != nullptr) return {Verdict::Wrong, e.name + " is shown but has no value"};
      continue;
    }
    if (shown == nullptr) return {Verdict::Wrong, e.name + " is missing"};
    switch (e.kind) {
      case Expected::Kind::Number:
        if (auto why = wrong_number(*shown, e.numbers[0], e.scale)) return {Verdict::Wrong, e.name + ": " + *why};
        break;
      case Expected::Kind::Numbers: {
        if (!shown->is_array() || shown->items().size() != e.numbers.size())
          return {Verdict::Wrong, e.name + ": not a list of " + std::to_string(e.numbers.size())};
        for (size_t i = 0; i < e.numbers.size(); ++i)
          if (auto why = wrong_number(shown->items()[i], e.numbers[i], e.scale))
            return {Verdict::Wrong, e.name + "[" + std::to_string(i) + "]: " + *why};
        break;
      }
      case Expected::Kind::Complex: {
        const JsonValue* re = shown->find("re");
        const JsonValue* im = shown->find("im");
        if (re == nullptr || im == nullptr) return {Verdict::Wrong, e.name + ": not a complex number"};
        if (auto why = wrong_number(*re, e.numbers[0], 0.0)) return {Verdict::Wrong, e.name + ".re: " + *why};
        if (auto why = wrong_number(*im, e.numbers[1], 0.0)) return {Verdict::Wrong, e.name + ".im: " + *why};
        break;
      }
      case Expected::Kind::Text:
        if (!shown->is_string() || shown->as_string() != e.text)
          return {Verdict::Wrong, e.name + ": shown '" + shown->as_string() + "' for '" + e.text + "'"};
        break;
      case Expected::Kind::Texts: {
        bool same = shown->is_array() && shown->items().size() == e.texts.size();
        for (size_t i = 0; same && i < e.texts.size(); ++i) same = shown->items()[i].as_string() == e.texts[i];
        if (!same) return {Verdict::Wrong, e.name + ": shown " + json_write(*shown).text};
        break;
      }
      case Expected::Kind::Bool:
        if (!shown->is_bool() || shown->as_bool() != e.flag)
          return {Verdict::Wrong, e.name + ": shown " + (shown->as_bool() ? "true" : "false") + " for " +
                                      (e.flag ? "true" : "false")};
        break;
      case Expected::Kind::Absent:
        break;
    }
  }
  return {};
}

// ---- Sweeps ----

// One generator of a capability's table: its name says what is nearly
// degenerate about the draws.
struct Generator {
  const char* key;
  const char* name;
  std::function<Case(Xorshift&)> draw;
};

// Draws per generator; VQ_SWEEP_DRAWS asks for more in a longer run.
inline int draws_per_generator() {
  const char* more = std::getenv("VQ_SWEEP_DRAWS");
  return more != nullptr && std::atoi(more) > 0 ? std::atoi(more) : 60;
}

struct Tally {
  int right = 0, refused = 0, wrong = 0, internal = 0;
  std::map<std::string, int> messages;  // refusal message -> count
  std::vector<std::string> failures;    // the first few wrong or internal draws
};

inline std::string request_text(const std::string& key, const Case& c) {
  JsonObject request{{"key", JsonValue(key)}, {"inputs", JsonValue(c.inputs)}};
  return json_write(JsonValue(std::move(request))).text;
}

// Runs the generator's draws from its own seed and tallies the verdicts.
inline Tally sweep(const Generator& g, uint64_t seed, int draws) {
  Xorshift rng{seed};
  Tally t;
  for (int i = 0; i < draws; ++i) {
    const Case c = g.draw(rng);
    const Judgement j = judge(g.key, c);
    switch (j.verdict) {
      case Verdict::Right:
        ++t.right;
        break;
      case Verdict::Refused:
        ++t.refused;
        ++t.messages[j.detail];
        if (std::getenv("VQ_SWEEP_REFUSALS") != nullptr) std::cout << "    refused: " << request_text(g.key, c) << "\n";
        break;
      case Verdict::Wrong:
      case Verdict::Internal:
        ++(j.verdict == Verdict::Wrong ? t.wrong : t.internal);
        if (t.failures.size() < 3)
          t.failures.push_back(request_text(g.key, c) + (j.verdict == Verdict::Wrong ? "  wrong: " : "  internal: ") +
                               j.detail);
        break;
    }
  }
  return t;
}

// Sweeps every generator of a table: none may show a wrong digit or answer
// with the internal error. Each generator's tally is printed, with the
// refusals' messages, so that a run shows what was refused and why.
inline void expect_every_answer_right(const std::vector<Generator>& table, uint64_t seed) {
  for (size_t i = 0; i < table.size(); ++i) {
    const Generator& g = table[i];
    const Tally t = sweep(g, seed + 7919 * i, draws_per_generator());
    std::cout << "[nearly degenerate] " << g.key << " / " << g.name << ": right " << t.right << ", refused "
              << t.refused << ", wrong " << t.wrong << ", internal " << t.internal << "\n";
    for (const auto& [message, count] : t.messages) std::cout << "    refused " << count << ": " << message << "\n";
    EXPECT_EQ(t.wrong + t.internal, 0) << g.key << " / " << g.name << " (" << t.wrong << " wrong, " << t.internal
                                       << " internal)\n  " << (t.failures.empty() ? "" : t.failures[0])
                                       << (t.failures.size() > 1 ? "\n  " + t.failures[1] : "")
                                       << (t.failures.size() > 2 ? "\n  " + t.failures[2] : "");
  }
}

}  // namespace vq::neardeg
