#pragma once
// Seeded random requests at the edges where a capability's answer is hardest
// to compute (nearly equal values, nearly double roots and poles, nearly
// critical damping, near resonance, nearly singular matrices, a ratio at a
// stability bound, a value next to a zero of the solution), each with its
// answer worked out again in multiple precision from the exact values of the
// inputs (the doubles, or the decimals typed in a text). A capability passes
// a draw when it shows the answer right to its last digit, or refuses it with
// a message that names why the inputs leave too few digits (or, where the
// true answer has no value in the doubles, the refusal the domain calls
// for); it fails a draw when a shown digit is wrong, when it refuses for a
// cause its table does not accept, when it answers where a refusal is due,
// and when it answers with the internal error.
//
// A shown number is right when it is within one unit of its twelfth
// significant digit of the true value; 0 is right for a true value that is
// below 1e-13 times the size of the terms it is formed from, as a sum below
// its terms' rounding is shown as 0, and for one below the doubles.
//
// The draws depend on the seed alone. Every generator's tally is printed,
// with the refusals' messages; VQ_SWEEP_DRAWS=n runs n draws of every
// generator, VQ_SWEEP_REFUSALS=1 prints every refused request.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <charconv>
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
#include "engine/pack.h"
#include "engine/records.h"
#include "subject.h"
#include "xorshift.h"

namespace vq::neardeg {

// ---- Multiple precision ----

// Bits of the reference: enough for every draw's cancellation (at most some
// 30 decimal digits) to leave far more than 12.
inline constexpr mpfr_prec_t kBits = 320;

// The bits of the numbers made on this thread: kBits, or more inside a
// ReferenceBits scope (a reference whose terms cancel further than kBits
// leave digits is worked out again wider).
inline mpfr_prec_t& reference_bits() {
  thread_local mpfr_prec_t bits = kBits;
  return bits;
}
class ReferenceBits {
 public:
  explicit ReferenceBits(mpfr_prec_t bits) : saved_(reference_bits()) { reference_bits() = bits; }
  ~ReferenceBits() { reference_bits() = saved_; }
  ReferenceBits(const ReferenceBits&) = delete;
  ReferenceBits& operator=(const ReferenceBits&) = delete;

 private:
  mpfr_prec_t saved_;
};

// A number of reference_bits() bits, rounded to nearest by every operation.
class Mp {
 public:
  Mp() {
    mpfr_init2(v_, reference_bits());
    mpfr_set_zero(v_, 1);
  }
  Mp(double d) {  // NOLINT: a double converts exactly
    mpfr_init2(v_, reference_bits());
    mpfr_set_d(v_, d, MPFR_RNDN);
  }
  Mp(int i) {  // NOLINT
    mpfr_init2(v_, reference_bits());
    mpfr_set_si(v_, i, MPFR_RNDN);
  }
  Mp(long i) {  // NOLINT
    mpfr_init2(v_, reference_bits());
    mpfr_set_si(v_, i, MPFR_RNDN);
  }
  Mp(long long i) {  // NOLINT
    mpfr_init2(v_, reference_bits());
    mpfr_set_si(v_, static_cast<long>(i), MPFR_RNDN);
  }
  Mp(const Mp& o) {
    mpfr_init2(v_, reference_bits());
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
inline Mp tanh(const Mp& a) { return detail::apply(a, mpfr_tanh); }
inline Mp atanh(const Mp& a) { return detail::apply(a, mpfr_atanh); }
inline Mp atan2(const Mp& y, const Mp& x) { return detail::apply(y, x, mpfr_atan2); }
inline Mp hypot(const Mp& x, const Mp& y) { return detail::apply(x, y, mpfr_hypot); }
inline Mp pow(const Mp& a, const Mp& b) { return detail::apply(a, b, mpfr_pow); }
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
inline double between(Xorshift& rng, double lo, double hi) { return lo + (hi - lo) * uniform(rng); }
inline bool chance(Xorshift& rng, int percent) { return rng.below(100) < percent; }
inline double sign(Xorshift& rng) { return chance(rng, 50) ? -1.0 : 1.0; }
// A number between lo and hi, as many near lo as near hi by orders of
// magnitude (0 < lo < hi).
inline double log_uniform(Xorshift& rng, double lo, double hi) {
  return lo * std::pow(hi / lo, uniform(rng));
}
// The same by the exponents: 10^u for u uniform in [lo, hi].
inline double magnitude(Xorshift& rng, double lo = -3, double hi = 3) { return std::pow(10.0, between(rng, lo, hi)); }
// A relative gap of 1e-16 to 1e-3, as many of each order of magnitude.
inline double gap(Xorshift& rng) { return log_uniform(rng, 1e-16, 1e-3); }
// x moved by a relative gap either way, rounded to a double.
inline double near(Xorshift& rng, double x) { return x * (1.0 + sign(rng) * gap(rng)); }
// A relative gap of 10^-lo to 10^-hi, of either sign.
inline double signed_gap(Xorshift& rng, double lo = 6, double hi = 15.5) {
  return sign(rng) * std::pow(10.0, -between(rng, lo, hi));
}
// x moved by a relative gap of 10^-lo to 10^-hi either way, and at least to
// the next double.
inline double next_to(Xorshift& rng, double x, double lo = 6, double hi = 15.5) {
  const double g = signed_gap(rng, lo, hi);
  double y = x * (1 + g);
  if (y == x) y = std::nextafter(x, g > 0 ? x * 2 + 1 : x * 2 - 1);
  return y;
}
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
// A positive number of any size the doubles hold, each range drawn about as
// often: subnormal, next to 1e-300, next to 1e-150, ordinary, next to 1e150,
// next to 1e300 or to the largest double, or one of the edges themselves
// (the smallest subnormal, the smallest normal double, 1e-300, 1e300, the
// largest double).
inline double any_size(Xorshift& rng) {
  constexpr double kLargest = 1.7976931348623157e308, kSmallestNormal = 2.2250738585072014e-308;
  static const double edges[] = {4.9406564584124654e-324, kSmallestNormal, 1e-300, 1e300, kLargest};
  switch (rng.below(8)) {
    case 0:
      return log_uniform(rng, 4.9406564584124654e-324, kSmallestNormal);
    case 1:
      return magnitude(rng, -305, -295);
    case 2:
      return magnitude(rng, -160, -140);
    case 3:
    case 4:
      return magnitude(rng);
    case 5:
      return magnitude(rng, 140, 160);
    case 6:
      return chance(rng, 50) ? magnitude(rng, 295, 305) : std::min(log_uniform(rng, 1e307, kLargest), kLargest);
    default:
      return edges[rng.below(5)];
  }
}
// The same of either sign.
inline double any_signed(Xorshift& rng) { return sign(rng) * any_size(rng); }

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

// ---- Numbers in texts ----

// The value of a double as it is typed: its shortest decimal ("0.1" is one
// tenth), which the capabilities that decide exactly take, where the
// others take the double.
inline Mp typed(double v) { return Mp::decimal(json_number_from_double(v).number_text()); }
// The text of a double in a typed expression: its shortest decimal, which
// reads back as the double, in parentheses when negative.
inline std::string number_text(double v) {
  std::string t = json_number_from_double(v).number_text();
  return v < 0 ? "(" + t + ")" : t;
}
// The shortest decimal that reads back as x, as C++ writes it ("1", "1e-07"):
// the readers of texts take a number as the exact value of that decimal.
inline std::string shortest(double x) {
  char buffer[64];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, r.ptr);
}
// A number as typed in a text, with `digits` significant digits.
inline std::string typed_text(double x, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, x);
  return buffer;
}
// Two decimals as typed that differ by a relative gap of 10^-lo to 10^-hi:
// "2.318" and "2.31800000137".
inline std::pair<std::string, std::string> typed_pair(Xorshift& rng, double x, double lo = 6, double hi = 13) {
  const std::string a = typed_text(x, 4);
  const double ax = std::strtod(a.c_str(), nullptr);
  double bx = ax * (1 + signed_gap(rng, lo, hi));
  if (bx == ax) bx = std::nextafter(ax, 2 * ax + 1);
  return {a, shortest(bx)};
}

// ---- Requests and expected answers ----

// One expected output: a number, a list of numbers, or a text or boolean
// that must match exactly. Its name is an output's, or an item of one:
// "poles[1]".
struct Expected {
  enum class Kind { Number, Numbers, Complex, Text, Texts, Bool, Absent };
  std::string name;
  Kind kind = Kind::Number;
  std::vector<Mp> numbers;  // one for Number, the real and imaginary parts for Complex
  std::string text;
  bool flag = false;
  // The size of the terms the number is formed from: 0 is shown right for a
  // true value below 1e-13 of it. 0 means the size of the value itself.
  double scale = 0.0;
  std::vector<std::string> texts;  // for Texts
};

inline Expected number(std::string name, const Mp& value, double scale = 0.0) {
  return Expected{std::move(name), Expected::Kind::Number, {value}, {}, false, scale, {}};
}
// A list of numbers, of exactly that length.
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
  // The true answer leaves the doubles or has no value: an answer is wrong,
  // and a refusal is right whatever its cause, unless `refusal` names it.
  bool unanswerable = false;
  // The message of the refusal the domain calls for (without the
  // capability's name and the final period; "*" at its end stands for any
  // ending), or empty.
  std::string refusal = {};
};

// A request the domain refuses with that message.
inline Case refused(JsonObject inputs, std::string message) {
  return Case{std::move(inputs), {}, true, std::move(message)};
}

// A request with the expected outputs, or, where a number among them lies
// beyond the doubles or has no value, one whose answer is due to be refused.
inline Case answer_or_refusal(JsonObject inputs, std::vector<Expected> expected) {
  for (const Expected& e : expected)
    for (const Mp& x : e.numbers)
      if (!representable(x)) return Case{std::move(inputs), {}, true};
  return Case{std::move(inputs), std::move(expected)};
}

// The case with every expected number due to its last digit: 0 is right
// only for a true value below the doubles, not for one below the rounding
// of the terms it is formed from.
inline Case every_digit(Case c) {
  for (Expected& e : c.expected) e.scale = 0.0;
  return c;
}

// Whether two references of one request agree: the same kind of answer, and
// every expected number the same to 1e-25 of its size, or, for a number not
// below 1e-12 of its scale, of that scale. (Two widths agree on nothing
// about a number far below its terms, 1e-313 from terms of 1e628, but their
// roundings: it must agree with itself.) A 0 formed from terms that are not
// 0 may be their cancellation at both widths: it agrees only at the widest,
// `last`.
inline bool same_reference(const Case& x, const Case& y, bool last = true) {
  if (x.unanswerable != y.unanswerable || x.expected.size() != y.expected.size()) return false;
  for (size_t i = 0; i < x.expected.size(); ++i) {
    const Expected& e = x.expected[i];
    const Expected& f = y.expected[i];
    if (e.kind != f.kind || e.text != f.text || e.flag != f.flag || e.numbers.size() != f.numbers.size()) return false;
    for (size_t k = 0; k < e.numbers.size(); ++k) {
      const Mp& u = e.numbers[k];
      const Mp& v = f.numbers[k];
      if (!u.finite() || !v.finite()) {
        if (u.finite() != v.finite()) return false;
        continue;
      }
      const Mp size = max(abs(u), abs(v));
      if (size.is_zero() && e.scale != 0.0 && !last) return false;
      if (abs(u - v) <= Mp(1e-25) * size) continue;
      if (std::isfinite(e.scale) && size >= Mp(1e-12) * Mp(e.scale) && abs(u - v) <= Mp(1e-25) * Mp(e.scale)) continue;
      return false;
    }
  }
  return true;
}

// A case whose reference is worked out at kBits and again wider until two
// widths agree: terms that cancel by more digits than kBits leave need the
// wider one. A reference that no width up to 64 kBits settles has no answer
// the doubles could show, and is due a refusal whatever its cause.
//
// The widths compared lie far apart (kBits, then 16 and 64 times as many):
// two nearby widths may both lose the same term below their reach (an
// e^(1e-609) - 1) and agree on a wrong reference.
inline Case settled_case(const std::function<Case()>& make) {
  Case previous = make();
  for (mpfr_prec_t bits = 16 * kBits; bits <= 64 * kBits; bits *= 4) {
    ReferenceBits wider(bits);
    Case next = make();
    if (same_reference(previous, next, bits == 64 * kBits)) return next;
    previous = std::move(next);
  }
  return Case{previous.inputs, {}, true};
}

inline JsonMember num(std::string name, double v) { return {std::move(name), json_number_from_double(v)}; }
inline JsonMember integer(std::string name, int64_t v) { return {std::move(name), json_number_from_i64(v)}; }
inline JsonMember str(std::string name, std::string v) { return {std::move(name), JsonValue(std::move(v))}; }
// A list of numbers as a request gives a vector, "[0.0, 1.5, 2.0]".
inline JsonMember list(std::string name, const std::vector<double>& values) {
  JsonArray items;
  for (double v : values) items.push_back(json_number_from_double(v));
  return {std::move(name), JsonValue(std::move(items))};
}

// ---- Judging an answer ----

// The refusals a generator's draws may meet besides those its cases call
// for: a message that names why the inputs leave too few digits, each
// matched whole or, ending in "*", by what comes before it.
using Causes = std::vector<std::string>;
// Any refusal with a message.
inline const Causes kAnyCause{"*"};
// No refusal at all: every draw has an answer the doubles hold.
inline const Causes kNoCause{};

// The refusals every closed form may give for a value beyond the doubles or
// lost to cancellation, and those given.
inline Causes common_causes(Causes more = {}) {
  more.push_back("the result is not finite (it overflows)");
  more.push_back("the result overflows (exponent too large)");
  more.push_back("the result is lost to cancellation between large terms (ill-conditioned inputs)");
  return more;
}

inline bool matches(const std::string& message, const std::string& pattern) {
  if (!pattern.empty() && pattern.back() == '*') return message.starts_with(pattern.substr(0, pattern.size() - 1));
  return message == pattern;
}

enum class Verdict { Right, Refused, Due, Wrong, Internal };

struct Judgement {
  Verdict verdict = Verdict::Right;
  std::string detail;  // what was wrong, or the refusal's message
};

// One unit of the twelfth significant digit of x (x != 0).
inline Mp last_digit_unit(const Mp& x) {
  Mp lg;
  mpfr_log10(lg.raw(), abs(x).raw(), MPFR_RNDN);
  mpfr_floor(lg.raw(), lg.raw());
  return pow(Mp(10), mpfr_get_si(lg.raw(), MPFR_RNDN) - 11);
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
    if (abs(truth) <= Mp(1e-13) * Mp(scale) || abs(truth) < Mp(2.2250738585072014e-308)) return std::nullopt;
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

// The shown value an expected output names: an output, or an item of one
// ("poles[1]"); none where the answer lacks it.
inline const JsonValue* shown_output(const Outcome& o, const std::string& name) {
  const size_t bracket = name.find('[');
  const JsonValue* shown = nullptr;
  for (const AnswerValue& v : o.values)
    if (v.name == name.substr(0, bracket)) shown = &v.value;
  for (size_t at = bracket; shown != nullptr && at != std::string::npos; at = name.find('[', at + 1)) {
    const size_t index = std::strtoul(name.c_str() + at + 1, nullptr, 10);
    shown = shown->is_array() && index < shown->items().size() ? &shown->items()[index] : nullptr;
  }
  return shown;
}

// The message of a refusal without the capability's name before it and the
// period after it.
inline std::string refusal_text(const std::string& key, const Outcome& o) {
  std::string m = o.message;
  const ProcedureSpec* p = find_capability(model_engine().pack.procedures, key);
  if (p != nullptr && m.starts_with(p->name + ": ")) m = m.substr(p->name.size() + 2);
  if (m.ends_with(".")) m.pop_back();
  return m;
}

// A refusal is right when it is of invalid inputs, with the message the case
// calls for, or, where the case has an answer, one of the causes.
inline Judgement judge_refusal(const std::string& key, const Case& c, const Causes& causes, const Outcome& o) {
  const std::string m = refusal_text(key, o);
  if (m.empty()) return {Verdict::Wrong, o.outcome + " without a message"};
  const std::string shown = o.outcome + " \"" + m + "\"";
  if (o.outcome != "INVALID_INPUT") return {Verdict::Wrong, shown};
  if (c.unanswerable) {
    if (c.refusal.empty() || matches(m, c.refusal)) return {Verdict::Due, m};
    return {Verdict::Wrong, shown + " where \"" + c.refusal + "\" was due"};
  }
  for (const std::string& cause : causes)
    if (matches(m, cause)) return {Verdict::Refused, m};
  return {Verdict::Wrong, shown + " is not a cause these inputs may give"};
}

inline Judgement judge(const std::string& key, const Case& c, const Causes& causes = kAnyCause) {
  GivenInputs given;
  for (const JsonMember& m : c.inputs) given.emplace_back(m.name, input_value_from_json(m.value));
  const Outcome o = solve(model_engine(), key, given, std::nullopt);
  if (o.outcome == "INTERNAL_ERROR") return {Verdict::Internal, o.message};
  if (o.outcome != "SOLVED") return judge_refusal(key, c, causes, o);
  if (c.unanswerable) {
    if (!c.refusal.empty()) return {Verdict::Wrong, "answered where \"" + c.refusal + "\" was due"};
    return {Verdict::Wrong, "answered a request whose true answer leaves the doubles"};
  }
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

// One request of a table of requests met: its capability, its case with
// the answer worked out, and why it is there.
struct Request {
  const char* key;
  Case c;
  const char* why;
};

inline std::string request_text(const std::string& key, const Case& c);

// Every request of the table answered right to its last digit, or refused
// as its case calls for.
inline void expect_requests_right(const std::vector<Request>& table) {
  for (const Request& r : table) {
    const Judgement j = judge(r.key, r.c, kNoCause);
    EXPECT_TRUE(j.verdict == Verdict::Right || j.verdict == Verdict::Due)
        << r.key << " (" << r.why << "): " << request_text(r.key, r.c) << " " << j.detail;
  }
}

// ---- Sweeps ----

// One generator of a capability's table: its name says what is nearly
// degenerate about the draws.
struct Generator {
  const char* key;
  const char* name;
  std::function<Case(Xorshift&)> draw;
  // The refusals the draws may meet (besides those a case calls for).
  Causes causes = kAnyCause;
  // How many draws a sweep makes; 0 for draws_per_generator().
  int draws = 0;
};

// Draws of a generator that does not name its own number; VQ_SWEEP_DRAWS
// sets the number of every generator's draws, for a longer or a quicker run.
inline int draws_per_generator(const Generator& g) {
  const char* wanted = std::getenv("VQ_SWEEP_DRAWS");
  if (wanted != nullptr && std::atoi(wanted) > 0) return std::atoi(wanted);
  return g.draws > 0 ? g.draws : 60;
}

struct Tally {
  int right = 0, refused = 0, due = 0, wrong = 0, internal = 0;
  std::map<std::string, int> messages;  // refusal message -> count
  std::vector<std::string> failures;    // the first few wrong or internal draws
};

inline std::string request_text(const std::string& key, const Case& c) {
  JsonObject request{{"key", JsonValue(key)}, {"inputs", JsonValue(c.inputs)}};
  return json_write(JsonValue(std::move(request))).text;
}

// Runs the generator's draws from the seed and tallies the verdicts.
inline Tally sweep(const Generator& g, uint64_t seed, int draws) {
  Xorshift rng{seed};
  Tally t;
  const bool show_refusals = std::getenv("VQ_SWEEP_REFUSALS") != nullptr;
  for (int i = 0; i < draws; ++i) {
    const Case c = g.draw(rng);
    const Judgement j = judge(g.key, c, g.causes);
    switch (j.verdict) {
      case Verdict::Right:
        ++t.right;
        break;
      case Verdict::Refused:
      case Verdict::Due:
        ++(j.verdict == Verdict::Refused ? t.refused : t.due);
        ++t.messages[j.detail];
        if (show_refusals) std::cout << "    refused: " << request_text(g.key, c) << "\n";
        break;
      case Verdict::Wrong:
      case Verdict::Internal:
        ++(j.verdict == Verdict::Wrong ? t.wrong : t.internal);
        if (t.failures.size() < 6)
          t.failures.push_back(request_text(g.key, c) + (j.verdict == Verdict::Wrong ? "  wrong: " : "  internal: ") +
                               j.detail);
        break;
    }
  }
  return t;
}

// How a table's generators are seeded: the i-th from seed + 7919 i, or every
// one from the table's seed.
enum class Seeds { OnePerGenerator, Shared };

// Sweeps every generator of a table: none may show a wrong digit, refuse for
// a cause it does not list or answer with the internal error. Each
// generator's tally is printed, with the refusals' messages, so that a run
// shows what was refused and why.
inline void expect_every_answer_right(const std::vector<Generator>& table, uint64_t seed,
                                      Seeds seeds = Seeds::OnePerGenerator) {
  for (size_t i = 0; i < table.size(); ++i) {
    const Generator& g = table[i];
    const Tally t = sweep(g, seeds == Seeds::Shared ? seed : seed + 7919 * i, draws_per_generator(g));
    std::cout << "[nearly degenerate] " << g.key << " / " << g.name << ": right " << t.right << ", refused "
              << t.refused << ", refused as due " << t.due << ", wrong " << t.wrong << ", internal " << t.internal
              << "\n";
    for (const auto& [message, count] : t.messages) std::cout << "    refused " << count << ": " << message << "\n";
    std::string failures;
    for (const std::string& f : t.failures) failures += "\n  " + f;
    EXPECT_EQ(t.wrong + t.internal, 0) << g.key << " / " << g.name << " (" << t.wrong << " wrong, " << t.internal
                                       << " internal)" << failures;
  }
}

// ---- Requests met ----

// A request met at an edge, with its reference and the refusal it may get
// where the doubles hold its answer but its method cannot reach it (empty:
// the right digits are due).
struct Met {
  const char* key;
  Case c;
  std::string refusal = {};
};

// Each request against its reference: the right digits where the doubles
// hold the answer (or the refusal its row names), the refusal due where
// they do not, never a wrong digit or the internal error.
inline void expect_met_requests_right(const std::vector<Met>& rows) {
  for (const Met& row : rows) {
    const Causes causes = row.refusal.empty() ? kNoCause : Causes{row.refusal};
    const Judgement j = judge(row.key, row.c, causes);
    const bool right = j.verdict == Verdict::Right || j.verdict == Verdict::Due || j.verdict == Verdict::Refused;
    EXPECT_TRUE(right) << request_text(row.key, row.c) << ": " << j.detail;
  }
}

}  // namespace vq::neardeg
