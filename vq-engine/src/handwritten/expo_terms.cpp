// Exponential-term analysis: a function of t rewritten exactly as a finite
// sum of terms c k t^n e^(d + i phase) i^i_power e^((a + i b) t), so that a
// transform can be taken term by term. Sums, products, whole powers, the
// exponential of a linear exponent and sin, cos, sinh, cosh of one are
// accepted; every other form is refused with a sentence naming the class.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "handwritten/de_frame.h"
#include "handwritten/expo_terms.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/pysym/bridge.h"
#include "symbolic/sym.h"
#include "symbolic/symread.h"

namespace vq {
namespace {

// The three sentences of a refusal.
enum class Rejection : uint8_t { OutsideClass, ExponentNotLinear, PowerOfT };

std::string_view rejection_text(Rejection r) {
  switch (r) {
    case Rejection::OutsideClass:
      break;
    case Rejection::ExponentNotLinear:
      return "supported: sums of c t^n e^{a t} sin/cos(b t) (an exponent not linear in t)";
    case Rejection::PowerOfT:
      return "powers of t up to 12 are supported";
  }
  return "supported: sums of c t^n e^{a t} sin/cos/sinh/cosh(b t)";
}

// The bounds of the walk: they keep the work of one call small, since like
// terms are found by comparing every pair.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxTerms = 4000;
constexpr size_t kMaxProducts = 16000;
constexpr int64_t kMaxPower = 400;
constexpr int64_t kMaxConstantPower = 64;
constexpr uint64_t kMaxPowerOfT = 12;

// value = c k t^n e^(d + i phase) i^i_power e^((a + i b) t); k, a, b, d and
// phase are free of t.
struct ExpoTerm {
  SymNum c = 1;
  SymExpr k = sym_int(1);
  SymExpr a, b, d, phase;  // 0
  uint32_t n = 0;
  uint8_t i_power = 0;
};
using TermList = std::vector<ExpoTerm>;
template <class T>
using Walk = BasicResult<T, Rejection>;

bool is_zero(const SymExpr& e) { return e.is(SymTag::Number) && e.num().is_zero(); }

bool depends_on_t(const SymExpr& x) { return sym_has_symbol(x, "t"); }

// q = 2r when the addend is r pi with 2r a whole number in 64 bits.
std::optional<int64_t> half_turns_of_pi(const SymExpr& addend) {
  if (addend.is(SymTag::Pi)) return 2;
  if (!addend.is(SymTag::Mul) || addend.args().size() != 2) return std::nullopt;
  const SymExpr& x = addend.args()[0];
  const SymExpr& y = addend.args()[1];
  const SymExpr* r = x.is(SymTag::Number) && y.is(SymTag::Pi)   ? &x
                     : y.is(SymTag::Number) && x.is(SymTag::Pi) ? &y
                                                                : nullptr;
  if (r == nullptr) return std::nullopt;
  const SymNum twice = r->num() * SymNum(2);
  if (!twice.is_small() || twice.small_den() != 1) return std::nullopt;
  return twice.small_num();
}

// A rational part of k moves into c, and e^(i q pi/2) into the power of i,
// so that equal terms are written alike.
ExpoTerm normalize_term(ExpoTerm term) {
  if (term.k.is(SymTag::Number)) {
    term.c = term.c * term.k.num();
    term.k = sym_int(1);
  }
  std::vector<SymExpr> addends = term.phase.is(SymTag::Add) ? term.phase.args() : std::vector<SymExpr>{term.phase};
  std::vector<SymExpr> kept;
  __int128 count = 0;
  for (SymExpr& addend : addends) {
    if (std::optional<int64_t> q = half_turns_of_pi(addend)) {
      count += *q;
    } else {
      kept.push_back(std::move(addend));
    }
  }
  if (count != 0) term.phase = sym_add(std::move(kept));
  int power = static_cast<int>(((static_cast<__int128>(term.i_power) + count) % 4 + 4) % 4);
  if (power >= 2) {
    term.c = -term.c;
    power -= 2;
  }
  term.i_power = static_cast<uint8_t>(power);
  return term;
}

bool alike(const ExpoTerm& p, const ExpoTerm& q) {
  return p.i_power == q.i_power && p.n == q.n && sym_eq(p.k, q.k) && sym_eq(p.a, q.a) && sym_eq(p.b, q.b) &&
         sym_eq(p.d, q.d) && sym_eq(p.phase, q.phase);
}

// Like terms added into the first of them, in the order of first
// occurrence; terms whose coefficients cancel are dropped.
TermList combine_like_terms(TermList list) {
  TermList kept;
  kept.reserve(list.size());
  for (ExpoTerm& term : list) {
    bool merged = false;
    for (ExpoTerm& k : kept) {
      if (alike(k, term)) {
        k.c = k.c + term.c;
        merged = true;
        break;
      }
    }
    if (!merged) kept.push_back(std::move(term));
  }
  TermList out;
  out.reserve(kept.size());
  for (ExpoTerm& term : kept) {
    if (!term.c.is_zero()) out.push_back(std::move(term));
  }
  return out;
}

ExpoTerm scale_term(ExpoTerm p, const SymNum& r, int i_increment) {
  p.c = p.c * r;
  p.i_power = static_cast<uint8_t>(p.i_power + i_increment);
  return normalize_term(std::move(p));
}

TermList scaled_list(const TermList& list, const SymNum& r, int i_increment) {
  TermList out;
  out.reserve(list.size());
  for (const ExpoTerm& term : list) out.push_back(scale_term(term, r, i_increment));
  return out;
}
TermList times_i(const TermList& list) { return scaled_list(list, SymNum(1), 1); }
TermList times_minus_i(const TermList& list) { return scaled_list(list, SymNum(-1), 1); }

Walk<TermList> multiply_term_lists(const TermList& A, const TermList& B) {
  if (A.size() * B.size() > kMaxProducts) return Rejection::OutsideClass;
  TermList products;
  products.reserve(A.size() * B.size());
  for (const ExpoTerm& p : A) {
    for (const ExpoTerm& q : B) {
      ExpoTerm r;
      r.c = p.c * q.c;
      r.k = sym_mul2(p.k, q.k);
      r.a = sym_add({p.a, q.a});
      r.b = sym_add({p.b, q.b});
      r.d = sym_add({p.d, q.d});
      r.phase = sym_add({p.phase, q.phase});
      const uint64_t n = uint64_t{p.n} + q.n;
      r.n = n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
      r.i_power = static_cast<uint8_t>(p.i_power + q.i_power);
      products.push_back(normalize_term(std::move(r)));
    }
  }
  TermList out = combine_like_terms(std::move(products));
  if (out.size() > kMaxTerms) return Rejection::OutsideClass;
  return out;
}

Walk<TermList> term_list_power(const TermList& list, int64_t k) {
  TermList out{ExpoTerm{}};
  for (int64_t i = 0; i < k; ++i) out = VQ_TRY(multiply_term_lists(out, list));
  return out;
}

// e^(sum of the terms) as one term: each term must be c k or c k t, times a
// power of i.
Walk<ExpoTerm> exp_of_terms(const TermList& list) {
  ExpoTerm out;
  for (const ExpoTerm& term : list) {
    if (!is_zero(term.a) || !is_zero(term.b) || !is_zero(term.d) || !is_zero(term.phase) || term.n > 1) {
      return Rejection::ExponentNotLinear;
    }
    SymExpr v = sym_mul2(sym_num(term.c), term.k);
    SymExpr& slot = term.n == 1 ? (term.i_power == 0 ? out.a : out.b) : (term.i_power == 0 ? out.d : out.phase);
    slot = sym_add({slot, std::move(v)});
  }
  return normalize_term(std::move(out));
}

// 1/p of a term without a power of t; 1/i = -i.
Walk<ExpoTerm> reciprocal_term(ExpoTerm p) {
  if (p.c.is_zero()) return Rejection::OutsideClass;
  p.c = p.c.inverse();
  if (p.i_power == 1) p.c = -p.c;
  p.k = sym_pow(p.k, sym_int(-1));
  p.a = sym_neg(p.a);
  p.b = sym_neg(p.b);
  p.d = sym_neg(p.d);
  p.phase = sym_neg(p.phase);
  return normalize_term(std::move(p));
}

Walk<TermList> constant_term(const SymExpr& x) {
  if (depends_on_t(x)) return Rejection::OutsideClass;
  ExpoTerm term;
  term.k = x;
  return TermList{normalize_term(std::move(term))};
}

Walk<TermList> expo_terms(const SymExpr& x, int depth);

Walk<TermList> power_terms(const SymExpr& x, int depth) {
  const SymExpr& B = x.base();
  const SymExpr& X = x.exponent();
  if (depends_on_t(B)) {
    if (!X.is(SymTag::Number) || !X.num().is_integer() || !X.num().is_small()) return Rejection::OutsideClass;
    const int64_t power = X.num().small_num();
    const TermList L = VQ_TRY(expo_terms(B, depth + 1));
    if (power <= 0) {
      if (L.size() != 1 || L[0].n != 0 || power < -kMaxPower) return Rejection::OutsideClass;
      const ExpoTerm inverse = VQ_TRY(reciprocal_term(L[0]));
      return term_list_power(TermList{inverse}, -power);
    }
    if (L.empty()) {
      if (power <= kMaxPower) return TermList{};
      return Rejection::OutsideClass;
    }
    uint32_t m = 0;
    for (const ExpoTerm& term : L) m = std::max(m, term.n);
    if (static_cast<__int128>(m) * power > static_cast<__int128>(kMaxPowerOfT)) return Rejection::PowerOfT;
    if (power > kMaxPower) return Rejection::OutsideClass;
    return term_list_power(L, power);
  }
  if (depends_on_t(X)) {
    // b^X = e^(X log b) for a positive constant base, so 2^t is e^(log(2) t).
    BasicResult<double, SymF64Error> base = sym_to_f64(B, no_variables);
    if (!base.ok() || !(*base > 0.0)) return Rejection::OutsideClass;
    const TermList exponent = VQ_TRY(expo_terms(sym_mul2(X, sym_apply(SymFunc::Log, B)), depth + 1));
    return TermList{VQ_TRY(exp_of_terms(exponent))};
  }
  if (B.is(SymTag::Add) && X.is(SymTag::Number) && X.num().is_integer() && X.num().sign() > 0 &&
      X.num() <= SymNum(kMaxConstantPower)) {
    return term_list_power(VQ_TRY(expo_terms(B, depth + 1)), X.num().small_num());
  }
  return constant_term(x);
}

Walk<TermList> function_terms(const SymExpr& x, int depth) {
  const SymFunc f = x.func();
  if (f != SymFunc::Sin && f != SymFunc::Cos && f != SymFunc::Sinh && f != SymFunc::Cosh && f != SymFunc::Exp) {
    return constant_term(x);
  }
  const TermList L = VQ_TRY(expo_terms(x.arg(), depth + 1));
  const SymNum half = SymNum::ratio(1, 2);
  switch (f) {
    case SymFunc::Exp:
      return TermList{VQ_TRY(exp_of_terms(L))};
    case SymFunc::Sinh:
    case SymFunc::Cosh: {
      const ExpoTerm up = VQ_TRY(exp_of_terms(L));
      const ExpoTerm down = VQ_TRY(exp_of_terms(scaled_list(L, SymNum(-1), 0)));
      const SymNum second = f == SymFunc::Sinh ? -half : half;
      return combine_like_terms({scale_term(up, half, 0), scale_term(down, second, 0)});
    }
    case SymFunc::Sin: {
      // sin u = -(i/2) e^(iu) + (i/2) e^(-iu).
      const ExpoTerm up = VQ_TRY(exp_of_terms(times_i(L)));
      const ExpoTerm down = VQ_TRY(exp_of_terms(times_minus_i(L)));
      return combine_like_terms({scale_term(up, -half, 1), scale_term(down, half, 1)});
    }
    default: {
      const ExpoTerm up = VQ_TRY(exp_of_terms(times_i(L)));
      const ExpoTerm down = VQ_TRY(exp_of_terms(times_minus_i(L)));
      return combine_like_terms({scale_term(up, half, 0), scale_term(down, half, 0)});
    }
  }
}

Walk<TermList> expo_terms(const SymExpr& x, int depth) {
  if (depth > kMaxDepth) return Rejection::OutsideClass;
  switch (x.tag()) {
    case SymTag::Number: {
      if (x.num().is_zero()) return TermList{};
      ExpoTerm term;
      term.c = x.num();
      return TermList{std::move(term)};
    }
    case SymTag::Pi: {
      ExpoTerm term;
      term.k = x;
      return TermList{std::move(term)};
    }
    case SymTag::E: {
      ExpoTerm term;
      term.d = sym_int(1);
      return TermList{std::move(term)};
    }
    case SymTag::Symbol: {
      if (x.name() != "t") return constant_term(x);
      ExpoTerm term;
      term.n = 1;
      return TermList{std::move(term)};
    }
    case SymTag::Add: {
      TermList all;
      for (const SymExpr& addend : x.args()) {
        TermList part = VQ_TRY(expo_terms(addend, depth + 1));
        for (ExpoTerm& term : part) all.push_back(std::move(term));
        if (all.size() > kMaxTerms) return Rejection::OutsideClass;
      }
      return combine_like_terms(std::move(all));
    }
    case SymTag::Mul: {
      TermList product{ExpoTerm{}};
      for (const SymExpr& factor : x.args()) {
        product = VQ_TRY(multiply_term_lists(product, VQ_TRY(expo_terms(factor, depth + 1))));
      }
      return product;
    }
    case SymTag::Pow:
      return power_terms(x, depth);
    case SymTag::Func:
      return function_terms(x, depth);
    case SymTag::Zoo:
    case SymTag::Nan:
      break;
  }
  return Rejection::OutsideClass;
}

PyResultOf<double> constant_value(const SymExpr& e) {
  BasicResult<double, SymF64Error> v = sym_to_f64(e, no_variables);
  if (!v.ok()) return py_type_error("can't convert expression to complex");
  return *v;
}

// (coefficient, n, rate) with no negative zero in any part.
PyResult term_tuple(const ExpoTerm& term) {
  double cf = term.c.to_double();
  if (!std::isfinite(cf)) cf = std::nan("");
  const double kf = VQ_TRY(constant_value(term.k));
  const double df = VQ_TRY(constant_value(term.d));
  const double pf = VQ_TRY(constant_value(term.phase));
  const double af = VQ_TRY(constant_value(term.a));
  const double bf = VQ_TRY(constant_value(term.b));
  const double m = cf * kf * std::exp(df);
  double re = m * std::cos(pf);
  double im = pf == 0.0 ? 0.0 : m * std::sin(pf);
  if (term.i_power == 1) {
    const double was_re = re;
    re = -im;
    im = was_re;
  }
  return make_tuple({make_complex(re + 0.0, im + 0.0), make_int(term.n), make_complex(af + 0.0, bf + 0.0)});
}

// The terms of a text, with the refusals the helper gives.
PyResultOf<TermList> read_text_terms(std::string_view text) {
  static const std::string kNames[] = {"t"};
  SymTextResult expr = read_math_text(text, kNames);
  if (!expr.ok()) return py_value_error(std::move(expr).error());
  Walk<TermList> terms = expo_terms(*expr, 0);
  if (!terms.ok()) return py_value_error(std::string(rejection_text(terms.error())));
  if (terms->empty()) return py_value_error("the function is identically zero");
  for (const ExpoTerm& term : *terms) {
    if (term.n > kMaxPowerOfT) return py_value_error(std::string(rejection_text(Rejection::PowerOfT)));
  }
  return std::move(*terms);
}

// read_text_terms of a text value. A transform reads its f for the terms in
// doubles and again for the exact ones, and its check reads both once more:
// the last few texts' terms, or refusals, are kept, the text being all they
// depend on.
PyResultOf<TermList> text_terms(const PyValue& text) {
  if (!text.is(PyKind::Str)) return py_value_error("the expression is missing");
  struct Kept {
    std::string text;
    PyResultOf<TermList> terms;
  };
  constexpr size_t kKept = 4;
  thread_local std::vector<Kept> kept;
  for (const Kept& k : kept)
    if (k.text == text.as_str()) return k.terms;
  PyResultOf<TermList> terms = read_text_terms(text.as_str());
  if (kept.size() == kKept) kept.erase(kept.begin());
  kept.push_back({std::string(text.as_str()), terms});
  return terms;
}

}  // namespace

PyResult expo_terms_helper(HelperArgs args) {
  if (helper_arg_given(args, 1) && py_truthy(*args[1])) return py_unsupported("_expo_terms(exact=True)");
  const TermList terms = VQ_TRY(text_terms(helper_arg_or_none(args, 0)));
  std::vector<PyValue> tuples;
  tuples.reserve(terms.size());
  for (const ExpoTerm& term : terms) tuples.push_back(VQ_TRY(term_tuple(term)));
  return make_list(std::move(tuples));
}

PyResultOf<std::vector<ExactExpoTerm>> exact_expo_terms(const PyValue& text) {
  const TermList terms = VQ_TRY(text_terms(text));
  std::vector<ExactExpoTerm> out;
  out.reserve(terms.size());
  for (const ExpoTerm& t : terms) out.push_back({t.c, t.k, t.a, t.b, t.d, t.phase, t.n, t.i_power});
  return out;
}

}  // namespace vq
