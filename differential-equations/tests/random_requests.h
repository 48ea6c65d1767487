#pragma once
// Random valid requests of every capability, for tests that sweep the model
// over inputs nobody wrote down: each input drawn from its declaration (type,
// bounds, the bounds its meaning states), in the shape of the capability's
// worked example, over wide magnitudes and both signs; a draw is kept only
// when the engine answers it SOLVED. The draws depend on the seed alone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "engine/engine.h"
#include "engine/pack.h"
#include "engine/records.h"
#include "py/py.h"
#include "xorshift.h"

namespace vq::randreq {

// The most entries a drawn vector has, and rows and columns a matrix.
inline constexpr int kMaxSize = 8;
// The most steps and series terms an integer input is drawn with: enough to
// reach the slow and crowded figures, few enough to sweep many requests.
inline constexpr int64_t kMaxCount = 10000;
inline constexpr int64_t kMaxTerms = 100;

inline double uniform(Xorshift& rng) { return static_cast<double>(rng.next() >> 11) * 0x1p-53; }
inline bool chance(Xorshift& rng, int percent) { return rng.below(100) < percent; }

// A magnitude as users type them and as measurements come: small whole
// numbers, one-decimal readings (314.2), round powers (1e-6, 6e5) and full
// doubles from 1e-6 to 1e6 (76237.22524281828, 0.0013852928264913881).
inline double random_magnitude(Xorshift& rng) {
  const int pick = rng.below(100);
  if (pick < 15) return rng.below(11);
  if (pick < 30) return (1 + rng.below(9999)) / 10.0;
  if (pick < 40) return (1 + rng.below(9)) * std::pow(10.0, rng.below(13) - 6);
  return std::pow(10.0, 12 * uniform(rng) - 6);
}

inline double random_number(Xorshift& rng) { return chance(rng, 50) ? -random_magnitude(rng) : random_magnitude(rng); }

// The bounds a number input's meaning states with literal numbers:
// "(> 0)", "(>= 0)", "(< 0)", "0 < p <= 1", "(3 < r <= 4)", "in (0, 1)",
// "(0 <= x <= L)" (a lower bound only). Bounds on other inputs are left to
// the engine, which refuses the draws that break them.
struct StatedBounds {
  std::optional<double> lo;
  std::optional<double> hi;
};

inline std::optional<double> literal_number(std::string_view word) {
  if (word.empty()) return std::nullopt;
  std::string text(word);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

inline StatedBounds stated_bounds(std::string_view meaning) {
  std::vector<std::string> words(1);
  for (char c : meaning) {
    if (c == ' ' || c == '(' || c == ')' || c == ',' || c == '[' || c == ']') {
      if (!words.back().empty()) words.emplace_back();
    } else {
      words.back().push_back(c);
    }
  }
  StatedBounds b;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const std::optional<double> before = i > 0 ? literal_number(words[i - 1]) : std::nullopt;
    const std::optional<double> after = i + 1 < words.size() ? literal_number(words[i + 1]) : std::nullopt;
    const std::optional<double> second = i + 2 < words.size() ? literal_number(words[i + 2]) : std::nullopt;
    if (w == "in" && after && second) {
      b = {after, second};
    } else if (w == "<" || w == "<=") {
      if (before) {
        b.lo = before;  // "0 < p": the number is below the input
      } else if (after) {
        b.hi = after;  // "(< 0)", "p <= 1"
      }
    } else if ((w == ">" || w == ">=") && after) {
      b.lo = after;
    }
  }
  return b;
}

inline double random_bounded(Xorshift& rng, const StatedBounds& b) {
  if (b.lo && b.hi) return chance(rng, 10) ? *b.hi : *b.lo + (*b.hi - *b.lo) * uniform(rng);
  if (b.lo) return *b.lo + random_magnitude(rng);
  if (b.hi) return *b.hi - random_magnitude(rng);
  return random_number(rng);
}

// A count from `lo` to `hi`, as many small as large by orders of magnitude.
inline int64_t random_count(Xorshift& rng, int64_t lo, int64_t hi) {
  if (hi <= lo) return lo;
  const double a = std::log(static_cast<double>(std::max<int64_t>(lo, 1)));
  const double b = std::log(static_cast<double>(hi) + 1);
  return std::clamp(static_cast<int64_t>(std::exp(a + (b - a) * uniform(rng))), lo, hi);
}

// ---- Expressions ----

// A coefficient with up to four significant digits, as typed: "7", "-1.283",
// "0.038".
inline std::string random_coefficient(Xorshift& rng) {
  const int64_t m = 1 + rng.below(chance(rng, 40) ? 9 : 9999);
  const int point = rng.below(4);
  std::string digits = std::to_string(m);
  if (point > 0) {
    if (digits.size() <= static_cast<size_t>(point)) digits.insert(0, point + 1 - digits.size(), '0');
    digits.insert(digits.size() - point, ".");
  }
  return chance(rng, 50) ? "-" + digits : digits;
}

inline std::string random_fraction(Xorshift& rng) {
  const int p = rng.below(21) - 10;
  return "(" + std::to_string(p) + "/" + std::to_string(1 + rng.below(7)) + ")";
}

// One factor of a polynomial in v: "(v - (-8/3))", "(v^2 - (7))",
// "(v^2 + (2)*v + 3)".
inline std::string random_factor(Xorshift& rng, const std::string& v) {
  switch (rng.below(3)) {
    case 0:
      return "(" + v + "^2 - (" + std::to_string(1 + rng.below(9)) + "/" + std::to_string(1 + rng.below(7)) + "))";
    case 1:
      return "(" + v + "^2 + (" + std::to_string(rng.below(11) - 5) + ")*" + v + " + " +
             std::to_string(1 + rng.below(20)) + ")";
    default:
      return "(" + v + " - " + random_fraction(rng) + ")";
  }
}

// A polynomial in v: a product of factors, or a sum of powers with
// coefficients.
inline std::string random_polynomial(Xorshift& rng, const std::string& v) {
  if (chance(rng, 50)) {
    std::string out = "(" + std::to_string(chance(rng, 50) ? -1 - rng.below(5) : 1 + rng.below(5)) + ")";
    for (int i = 1 + rng.below(6); i > 0; --i) out += "*" + random_factor(rng, v);
    return out;
  }
  std::string out;
  for (int k = rng.below(5); k >= 0; --k) {
    if (k > 0 && chance(rng, 30)) continue;
    if (!out.empty()) out += " + ";
    out += "(" + random_coefficient(rng) + ")";
    if (k > 0) out += "*" + v + (k > 1 ? "^" + std::to_string(k) : "");
  }
  return out.empty() ? random_coefficient(rng) : out;
}

// A proper rational function of s with integer coefficients over a
// denominator of linear and quadratic factors.
inline std::string random_rational(Xorshift& rng) {
  std::string den;
  int degree = 0;
  for (int i = 1 + rng.below(4); i > 0; --i) {
    const std::string f = random_factor(rng, "s");
    degree += f.find("^2") == std::string::npos ? 1 : 2;
    den += (den.empty() ? "" : "*") + f;
  }
  std::string num;
  for (int k = rng.below(degree); k >= 0; --k) {
    const int c = rng.below(21) - 10;
    if (c == 0 && !(k == 0 && num.empty())) continue;
    num += num.empty() ? std::to_string(c) : (c < 0 ? " - " : " + ") + std::to_string(std::abs(c));
    if (k > 0) num += "*s" + (k > 1 ? "^" + std::to_string(k) : "");
  }
  return "(" + num + ")/(" + den + ")";
}

// A function of the variables: one to three terms, each a coefficient times
// a power, a product, a sine, a cosine or an exponential. With `at` (the
// point of each variable) every term vanishes there, written in the shifted
// variable "(x - (0.5))".
inline std::string random_function(Xorshift& rng, const std::vector<std::string>& vars,
                                   const std::vector<std::string>& at = {}) {
  auto var = [&](size_t i) { return at.empty() ? vars[i] : "(" + vars[i] + " - (" + at[i] + "))"; };
  std::string out;
  for (int n = 1 + rng.below(3); n > 0; --n) {
    const std::string v = var(rng.below(static_cast<int>(vars.size())));
    const std::string w = var(rng.below(static_cast<int>(vars.size())));
    const std::string k = random_coefficient(rng);
    std::string term;
    switch (rng.below(at.empty() ? 8 : 5)) {
      case 0: term = v; break;
      case 1: term = v + "^" + std::to_string(2 + rng.below(2)); break;
      case 2: term = v + "*" + w; break;
      case 3: term = "sin((" + k + ")*" + v + ")"; break;
      case 4: term = v + "*exp((" + random_coefficient(rng) + ")*" + w + ")"; break;
      case 5: term = "cos((" + k + ")*" + v + ")"; break;
      case 6: term = "exp((" + k + ")*" + v + ")"; break;
      default: term = "1"; break;
    }
    out += (out.empty() ? "" : " + ") + ("(" + random_coefficient(rng) + ")*" + term);
  }
  return out;
}

// The variables a text input's meaning names: "f(t, y)" gives t and y.
inline std::vector<std::string> named_variables(std::string_view meaning) {
  std::vector<std::string> vars;
  const size_t open = meaning.find('(');
  const size_t close = meaning.find(')', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return {"x"};
  std::string name;
  for (char c : meaning.substr(open + 1, close - open - 1)) {
    if (c == ',' || c == ' ') {
      if (!name.empty()) vars.push_back(std::move(name));
      name.clear();
    } else {
      name.push_back(c);
    }
  }
  if (!name.empty()) vars.push_back(std::move(name));
  return vars.empty() ? std::vector<std::string>{"x"} : vars;
}

// ---- Requests ----

// The SOLVED worked example's value of input `name`, or null.
inline const JsonValue* example_value(const Pack& pack, std::string_view key, std::string_view name) {
  for (const JsonValue& form : pack.forms) {
    const JsonValue* k = form.find("key");
    const JsonValue* inputs = form.find("inputs");
    if (k != nullptr && k->as_string() == key && inputs != nullptr && inputs->find(name) != nullptr)
      return inputs->find(name);
  }
  return nullptr;
}

inline JsonValue number_value(double v) { return json_number_from_double(v); }

// A vector of n numbers as a user writes it, "[1.5, -2.0, 0.0001]".
inline std::string random_vector_text(Xorshift& rng, int n) {
  std::string text = "[";
  for (int j = 0; j < n; ++j) text += (j > 0 ? ", " : "") + number_value(random_number(rng)).number_text();
  return text + "]";
}

// The vector or matrix text as the example writes its value: as the text
// itself, or as the JSON array it reads as.
inline JsonValue array_value(const std::string& text, bool as_text) {
  return as_text ? JsonValue(text) : json_parse(text).value;
}

// One draw of the capability's inputs as a request line
// {"key", "inputs", "clock": false}; not checked with the engine.
inline std::string random_request(const Pack& pack, const ProcedureSpec& spec, Xorshift& rng) {
  // One size for the vectors and matrices of a request that has a matrix,
  // so that an initial vector fits its system.
  std::optional<int> size;
  for (const InputSpec& in : spec.inputs)
    if (in.type == "matrix") {
      const bool two = in.meaning.find("2x2") != std::string::npos;
      size = two ? 2 : 1 + rng.below(kMaxSize);
    }
  // Functions written about an equilibrium vanish at it.
  std::vector<std::string> point_names, point_texts;
  JsonObject inputs;
  for (const InputSpec& in : spec.inputs) {
    if (!in.required && chance(rng, 50)) continue;
    const JsonValue* example = example_value(pack, spec.key, in.symbol);
    const bool as_text = example != nullptr && example->is_string();
    JsonValue value;
    if (in.type == "integer") {
      const int64_t lo = in.min ? static_cast<int64_t>(in.min->value) : 1;
      const bool terms = in.meaning.find("series terms") != std::string::npos;
      int64_t hi = std::min(terms ? kMaxTerms : kMaxCount, in.max ? static_cast<int64_t>(in.max->value) : kMaxCount);
      value = json_number_from_i64(random_count(rng, lo, hi));
    } else if (in.type == "choice") {
      value = JsonValue(in.choices[rng.below(static_cast<int>(in.choices.size()))]);
    } else if (in.type == "vector") {
      const int lo = static_cast<int>(in.min_length.value_or(1));
      const int hi = std::min<int>(kMaxSize, static_cast<int>(in.max_length.value_or(kMaxSize)));
      const int n = size ? *size : lo + rng.below(std::max(hi - lo + 1, 1));
      value = array_value(random_vector_text(rng, n), as_text);
    } else if (in.type == "matrix") {
      std::string rows = "[";
      for (int i = 0; i < *size; ++i) rows += (i > 0 ? ", " : "") + random_vector_text(rng, *size);
      value = array_value(rows + "]", as_text);
    } else if (in.type == "text") {
      continue;  // drawn below, once the numbers they may refer to are known
    } else {
      const double v = random_bounded(rng, stated_bounds(in.meaning));
      value = number_value(v);
      if (in.meaning.starts_with("equilibrium ")) {
        point_names.push_back(in.meaning.substr(std::string_view("equilibrium ").size()));
        point_texts.push_back(value.number_text());
      }
    }
    inputs.push_back({in.symbol, std::move(value)});
  }
  for (const InputSpec& in : spec.inputs) {
    if (in.type != "text" || (!in.required && chance(rng, 50))) continue;
    std::string text;
    const std::vector<std::string> vars = named_variables(in.meaning);
    if (in.meaning.find("rational function") != std::string::npos) {
      text = random_rational(rng);
    } else if (in.meaning.find("polynomial") != std::string::npos) {
      text = random_polynomial(rng, vars.front());
    } else if (!point_names.empty() && vars == point_names) {
      text = random_function(rng, vars, point_texts);
    } else {
      text = random_function(rng, vars);
    }
    inputs.push_back({in.symbol, JsonValue(std::move(text))});
  }
  // The inputs in the capability's order, as a user's request lists them.
  JsonObject ordered;
  for (const InputSpec& in : spec.inputs)
    for (JsonMember& m : inputs)
      if (m.name == in.symbol) ordered.push_back(std::move(m));
  JsonObject request{{"key", JsonValue(spec.key)}, {"inputs", JsonValue(std::move(ordered))}, {"clock", false}};
  return json_write(JsonValue(std::move(request))).text;
}

// A request the engine answers SOLVED, with its answer and the work it took,
// as a caller of the figures entry holds them after the solve.
struct SolvedRequest {
  std::string text;
  JsonValue request;
  Outcome answer;
  uint64_t steps = 0;
  int draws = 0;  // the draws it took, this one included
};

// The first of at most `attempts` draws of the capability that is SOLVED;
// none when every draw is refused.
inline std::optional<SolvedRequest> random_solved_request(const Engine& engine, const ProcedureSpec& spec,
                                                          Xorshift& rng, int attempts) {
  for (int i = 0; i < attempts; ++i) {
    SolvedRequest r;
    r.text = random_request(engine.pack, spec, rng);
    r.request = json_parse(r.text).value;
    const SolveRequest solve_request = solve_request_from_json(r.request);
    const uint64_t before = work_steps_taken();
    r.answer = solve(engine, solve_request.key, solve_request.inputs, solve_request.target);
    r.steps = work_steps_taken() - before;
    r.draws = i + 1;
    if (r.answer.outcome == "SOLVED") return r;
  }
  return std::nullopt;
}

}  // namespace vq::randreq
