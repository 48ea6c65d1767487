#pragma once
// Boundaries typed as decimals. A request lies exactly on a boundary as its
// typed decimals say (c = 3, dt = 0.1, dx = 0.3 is a Courant number of 1),
// and the same request with one input a unit of its last typed digit either
// side lies on either side of it. Each table row is checked against exact
// arithmetic first (its side function gives 0 on the boundary and opposite
// signs for the two neighbours), and each of the three answers must show
// what its side calls for.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "answer_text.h"
#include "base/bignum.h"
#include "py/pyfrac.h"

namespace vq::boundarytest {

// The decimal text moved by `units` of its last digit: ("1.09", 1) is
// "1.10", ("0.3", -1) is "0.2", ("25", 1) is "26", ("-0.05", 1) is "-0.04".
inline std::string step_last_digit(const std::string& text, int units) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string body = negative ? text.substr(1) : text;
  const size_t point = body.find('.');
  const size_t decimals = point == std::string::npos ? 0 : body.size() - point - 1;
  std::string digits = body;
  if (point != std::string::npos) digits.erase(point, 1);
  long long value = std::stoll(digits) * (negative ? -1 : 1) + units;
  const bool below = value < 0;
  std::string out = std::to_string(below ? -value : value);
  if (decimals > 0) {
    if (out.size() <= decimals) out.insert(0, decimals + 1 - out.size(), '0');
    out.insert(out.size() - decimals, ".");
  }
  return below ? "-" + out : out;
}

// Inputs by name, typed, and their exact values.
using Typed = std::vector<std::pair<std::string, std::string>>;
using Exact = std::map<std::string, Rational>;

// Whether a typed input is a number (a method's name or a function is a
// text).
inline bool typed_number(const std::string& text) {
  return !text.empty() && (std::isdigit(static_cast<unsigned char>(text.back())) != 0);
}

// The exact values of the number inputs.
inline Exact exact_values(const Typed& inputs) {
  Exact out;
  for (const auto& [name, text] : inputs) {
    if (!typed_number(text)) continue;
    const PyResultOf<Rational> q = fraction_from_text(text);
    EXPECT_TRUE(q.ok()) << text;
    if (q.ok()) out.emplace(name, *q);
  }
  return out;
}

inline std::string request_json(const Typed& inputs) {
  std::string out = "{";
  for (const auto& [name, text] : inputs) {
    if (out.size() > 1) out += ", ";
    // A text input is written as a JSON string, a number as typed.
    out += "\"" + name + "\": " + (typed_number(text) ? text : "\"" + text + "\"");
  }
  return out + "}";
}

// One boundary: the inputs that lie on it, and the input moved either side.
struct Boundary {
  Typed inputs;
  std::string moved;
};

// For every boundary of one capability: side(exact values) is 0 on it and
// of opposite signs a unit of the moved input's last digit either side, and
// the answer of each of the three requests holds every text that
// expected(side) lists (an output as the answer writes it, "\"stable\":true")
// and none that it lists after a "!".
inline void expect_sides(const char* key, const std::vector<Boundary>& boundaries,
                         const std::function<int(const Exact&)>& side,
                         const std::function<std::vector<std::string>(int)>& expected) {
  for (const Boundary& b : boundaries) {
    int sides[3] = {0, 0, 0};
    for (int units = -1; units <= 1; ++units) {
      Typed inputs = b.inputs;
      for (auto& [name, text] : inputs)
        if (name == b.moved) text = step_last_digit(text, units);
      const int s = side(exact_values(inputs));
      sides[units + 1] = s;
      const std::string json = request_json(inputs);
      const std::string answer = answertest::answer_text(key, json);
      for (const std::string& part : expected(s)) {
        if (part.starts_with("!"))
          EXPECT_EQ(answer.find(part.substr(1)), std::string::npos) << key << " " << json << ": " << answer << "\n  holds " << part;
        else
          EXPECT_NE(answer.find(part), std::string::npos) << key << " " << json << ": " << answer << "\n  lacks " << part;
      }
    }
    EXPECT_EQ(sides[1], 0) << key << " " << request_json(b.inputs) << " is not on the boundary";
    EXPECT_EQ(sides[0] * sides[2], -1) << key << " " << request_json(b.inputs) << ": neighbours on one side";
  }
}

}  // namespace vq::boundarytest
