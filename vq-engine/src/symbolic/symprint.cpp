/*
 * Turns an expression tree into one line of text by recursion: sym_display chooses by tag, and
 * sums, products and powers format their parts by calling it again. Each of these adds the
 * parentheses its own parts need, so a text comes back bare and the enclosing level decides
 * whether to wrap it. Reordering happens in local lists and leaves the tree alone. Two further
 * functions go from a polynomial to an expression, which can then be printed the same way.
 */
#include "symbolic/symprint.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace vq {

namespace {

// Indexed by the numeric value of SymFunc, so the order here must follow that enum.
constexpr std::string_view kFuncNames[kSymFuncCount] = {"sin",  "cos",  "tan",  "sec",  "csc",
                                                         "cot",  "asin", "acos", "atan", "sinh",
                                                         "cosh", "tanh", "exp",  "log",  "Abs"};

// The degree a term is printed by: symbols 1, a symbol to a number power that
// number, a product the sum of its factors' degrees, anything else 0.
SymNum term_degree(const SymExpr& t) {
  switch (t.tag()) {
    case SymTag::Symbol:
      return SymNum(1);
    case SymTag::Pow:
      if (t.base().is(SymTag::Symbol) && t.exponent().is(SymTag::Number)) return t.exponent().num();
      return SymNum(0);
    case SymTag::Mul: {
      SymNum d(0);
      // For x**2*y the sum is 2 + 1 = 3; a numeric coefficient adds 0.
      for (const auto& f : t.args()) d += term_degree(f);
      return d;
    }
    default:
      return SymNum(0);
  }
}

struct PrintTerm {
  SymNum degree;
  bool is_number;
  const SymExpr* term;
};

// Higher degree first; among equal degrees the number goes last. Anything
// else keeps the canonical order, which the stable sort preserves.
bool print_order_less(const PrintTerm& a, const PrintTerm& b) {
  // Degrees may be negative: in 1 + 1/x the number has degree 0 and 1/x has -1, so the number
  // comes first.
  if (a.degree != b.degree) return a.degree > b.degree;
  return !a.is_number && b.is_number;
}

std::string sum_text(const SymExpr& e) {
  std::vector<PrintTerm> terms;
  terms.reserve(e.args().size());
  for (const auto& t : e.args()) terms.push_back({term_degree(t), t.is(SymTag::Number), &t});
  std::stable_sort(terms.begin(), terms.end(), print_order_less);
  std::string out;
  for (size_t i = 0; i < terms.size(); ++i) {
    std::string text = sym_display(*terms[i].term);
    if (i == 0) {
      out = std::move(text);
    } else if (!text.empty() && text[0] == '-') {
      // The term's own minus sign becomes the operator, and the text is appended from index 1: x
      // and -3 give "x - 3", not "x + -3".
      out += " - ";
      out.append(text, 1);
    } else {
      out += " + ";
      out += text;
    }
  }
  return out;
}

// A sum among factors is parenthesised; nothing else is.
void append_factor_texts(const std::vector<SymExpr>& factors, std::vector<std::string>& out) {
  for (const auto& f : factors) out.push_back(f.is(SymTag::Add) ? "(" + sym_display(f) + ")" : sym_display(f));
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// Splits the product into a rational coefficient and factors, then fills a numerator and a
// denominator. For sqrt(2)/2 the coefficient 1/2 puts 2 below the line, and its numerator 1 is
// dropped beside sqrt(2).
std::string product_text(const SymExpr& e) {
  auto [c, rest] = split_coefficient(e);
  std::vector<SymExpr> numerator;
  std::vector<SymExpr> denominator;
  auto place = [&](const SymExpr& f) {
    // Only a negative number as exponent moves a factor below the line, with its sign turned:
    // x**(-2) becomes x**2 there. A symbolic exponent such as -y stays in the numerator.
    if (f.is(SymTag::Pow) && f.exponent().is(SymTag::Number) && f.exponent().num().sign() < 0)
      denominator.push_back(sym_pow(f.base(), sym_num(-f.exponent().num())));
    else
      numerator.push_back(f);
  };
  if (rest.is(SymTag::Mul)) {
    for (const auto& f : rest.args()) place(f);
  } else {
    place(rest);
  }

  std::vector<std::string> num_texts;
  const BigInt num_abs = c.num().abs();
  // A 1 is written only when nothing else stands above the line, as in 1/(x*y).
  if (!(num_abs == BigInt(1) && !numerator.empty())) num_texts.push_back(num_abs.to_decimal());
  append_factor_texts(numerator, num_texts);

  std::vector<std::string> den_texts;
  const BigInt den = c.den();
  if (den != BigInt(1)) den_texts.push_back(den.to_decimal());
  append_factor_texts(denominator, den_texts);

  // The sign is written once in front, which is why the numerator above uses the absolute value.
  std::string out = c.sign() < 0 ? "-" : "";
  out += join(num_texts, "*");
  if (den_texts.size() == 1) {
    out += "/" + den_texts[0];
  } else if (den_texts.size() > 1) {
    // Without the parentheses x/y*z would read as x divided by y and then multiplied by z.
    out += "/(" + join(den_texts, "*") + ")";
  }
  return out;
}

std::string power_text(const SymExpr& e) {
  const SymExpr& b = e.base();
  const SymExpr& x = e.exponent();
  // Powers bind tighter than a minus sign or a division and group from the right, so (-2)**x,
  // (1/2)**x and (x**y)**z would change meaning unwrapped. The sqrt forms below use the bare text
  // because the call brings its own parentheses.
  const bool wrap_base = b.is(SymTag::Add) || b.is(SymTag::Mul) || b.is(SymTag::Pow) ||
                         (b.is(SymTag::Number) && (b.num().sign() < 0 || !b.num().is_integer()));
  const std::string base = wrap_base ? "(" + sym_display(b) + ")" : sym_display(b);
  if (x.is(SymTag::Number)) {
    const SymNum& k = x.num();
    if (k == SymNum::ratio(1, 2)) return "sqrt(" + sym_display(b) + ")";
    if (k == SymNum(-1)) return "1/" + base;
    if (k == SymNum::ratio(-1, 2)) return "1/sqrt(" + sym_display(b) + ")";
    if (k.is_integer() && k.sign() >= 0) return base + "**" + k.to_string();
    // Negative and fractional exponents land here: x**3/2 would mean x**3 divided by 2, so it is
    // written x**(3/2).
    return base + "**(" + k.to_string() + ")";
  }
  if (x.is(SymTag::Pi) || x.is(SymTag::E) || x.is(SymTag::Symbol)) return base + "**" + sym_display(x);
  return base + "**(" + sym_display(x) + ")";
}

}  // namespace

std::string_view sym_func_name(SymFunc f) { return kFuncNames[static_cast<int>(f)]; }

std::string sym_display(const SymExpr& e) {
  switch (e.tag()) {
    case SymTag::Number:
      return e.num().to_string();
    case SymTag::Pi:
      return "pi";
    case SymTag::E:
      return "E";
    case SymTag::Symbol:
      return e.name();
    case SymTag::Zoo:
      return "zoo";
    case SymTag::Nan:
      return "nan";
    case SymTag::Func:
      return std::string(sym_func_name(e.func())) + "(" + sym_display(e.arg()) + ")";
    case SymTag::Add:
      return sum_text(e);
    case SymTag::Mul:
      return product_text(e);
    case SymTag::Pow:
      return power_text(e);
  }
  return "nan";
}

SymExpr poly_to_sym(const Poly& p) {
  const SymExpr x = sym_symbol(p.gen());
  std::vector<SymExpr> terms;
  for (size_t i = 0; i < p.coeffs.size(); ++i) {
    // The index is the power of x, lowest first: coefficients 3, 0, 2 give 3 + 2*x**2, which
    // prints as 2*x**2 + 3.
    if (p.coeffs[i].is_zero()) continue;
    terms.push_back(sym_mul({sym_number(p.coeffs[i]), sym_pow(x, sym_int(static_cast<int64_t>(i)))}));
  }
  return sym_add(std::move(terms));
}

SymExpr poly_as_expression(const Poly& p) {
  // A missing or empty symbolic list falls back to the rational coefficients.
  if (!p.sym_coeffs || p.sym_coeffs->items.empty()) return poly_to_sym(p);
  const SymExpr x = sym_symbol(p.gen());
  std::vector<SymExpr> terms;
  const std::vector<SymExpr>& cs = p.sym_coeffs->items;
  for (size_t i = 0; i < cs.size(); ++i) terms.push_back(sym_mul({cs[i], sym_pow(x, sym_int(static_cast<int64_t>(i)))}));
  return sym_add(std::move(terms));
}

}  // namespace vq
