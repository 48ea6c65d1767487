// The relation solver: the target of a relation from the closed forms the
// model document gives for it. There is no root search: each form is
// evaluated, the most accurate formulation is kept, a few Newton steps on the
// residual polish it, and the sign rule and the residual decide whether the
// value is admissible. What cannot be answered is said precisely.
#include <cmath>
#include <limits>

#include "engine/formula.h"
#include "base/num.h"

namespace vq {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool finite_pair(const ComplexPair& z) { return std::isfinite(z.re) && std::isfinite(z.im); }

// The sign rule of the first symbol of that name; "any" when there is none.
std::string_view sign_rule(const RelationSpec& relation, std::string_view name) {
  const SymbolSpec* s = find_symbol(relation.symbols, name);
  return s != nullptr ? std::string_view(s->sign) : std::string_view("any");
}

bool breaks_rule(std::string_view rule, double v) {
  return (rule == "nonnegative" && v < 0) || (rule == "positive" && v <= 0);
}

// Relative size of a bound; +inf for a zero modulus, where nothing is known.
double relative_bound(const BoundedValue& v) {
  const double m = cx_abs({v.re, v.im});
  return v.err / m;
}

// What the forms of one target have produced so far.
struct Tally {
  std::vector<RelationValue> accepted;
  std::vector<double> refused;
  bool out_of_range = false;
  double estimate = 0;
  bool wrong_sign = false;
  double wrong_sign_sign = 0;
  double wrong_sign_estimate = 0;
  bool unreliable = false;

  void set_out_of_range(double e) {
    out_of_range = true;
    estimate = e;
  }
};

struct Candidate {
  const NumExpr* node = nullptr;
  ComplexPair z;
};

// The form, else the first finite variant, with alt preferred over that
// variant when alt is finite.
std::optional<Candidate> first_candidate(const RelationForm& form, const NumValues& values) {
  auto v = eval_numexpr(form.form, values);
  if (v.ok() && finite_pair(*v)) return Candidate{&form.form, *v};
  std::optional<Candidate> found;
  for (const NumExpr& variant : form.variants) {
    auto w = eval_numexpr(variant, values);
    if (w.ok() && finite_pair(*w)) {
      found = Candidate{&variant, *w};
      break;
    }
  }
  if (form.alt) {
    auto a = eval_numexpr(*form.alt, values);
    if (a.ok() && finite_pair(*a)) found = Candidate{&*form.alt, *a};
  }
  return found;
}

// The variant whose bound is smallest relative to its value wins, so that a
// formulation free of cancellation is used where the document offers one.
void prefer_accurate_variant(Candidate& c, const RelationForm& form, const NumValues& values) {
  for (const NumExpr& variant : form.variants) {
    auto vb = eval_numexpr_bounded(variant, values);
    auto cb = eval_numexpr_bounded(*c.node, values);
    if (!vb.ok() || !cb.ok()) continue;
    const double vm = cx_abs({vb->re, vb->im});
    if (!(vm > 0) || !std::isfinite(vm)) continue;
    const double cm = cx_abs({cb->re, cb->im});
    const double crel = cm == 0 ? kInf : relative_bound(*cb);
    if (vb->err / vm < crel) c = Candidate{&variant, {vb->re, vb->im}};
  }
}

void prefer_sound_variant(Candidate& c, const RelationForm& form, const NumValues& values) {
  if (estimate_is_sound(*c.node, values)) return;
  for (const NumExpr& variant : form.variants) {
    if (!estimate_is_sound(variant, values)) continue;
    auto w = eval_numexpr(variant, values);
    if (w.ok() && finite_pair(*w)) {
      c = Candidate{&variant, *w};
      return;
    }
  }
}

// Newton steps on the residual from x. Returns (x, error); a failed
// evaluation of the residual leaves the starting x with error +inf. A step is
// taken only when it is small and shrinks the residual, so refinement never
// carries a value to another root.
std::pair<double, double> refine(const RelationSpec& relation, std::string_view target,
                                 const NumValues& values, double x0) {
  auto start = sum_terms_at(relation.residual_terms, values, target, x0);
  if (!start) return {x0, kInf};
  double x = x0;
  auto [f, fe] = *start;
  double s = std::numeric_limits<double>::quiet_NaN();
  for (int i = 0; i < 6; ++i) {
    const double h = std::fmax(std::fabs(x), 1e-300) * 1e-7;
    auto fp = sum_terms_at(relation.residual_terms, values, target, x + h);
    auto fm = sum_terms_at(relation.residual_terms, values, target, x - h);
    if (!fp || !fm) return {x0, kInf};
    s = (fp->first - fm->first) / (2 * h);
    if (f == 0 || std::fabs(f) <= 2 * fe || s == 0 || !std::isfinite(s)) break;
    const double next = x - f / s;
    if (!std::isfinite(next) || std::fabs(next - x) > 0.001 * std::fmax(std::fabs(x), 1e-300)) break;
    auto fn = sum_terms_at(relation.residual_terms, values, target, next);
    if (!fn) return {x0, kInf};
    if (std::fabs(fn->first) >= std::fabs(f)) break;
    x = next;
    f = fn->first;
    fe = fn->second;
  }
  if (s == 0 || !std::isfinite(s)) return {x, kInf};
  return {x, (fe + std::fabs(f)) / std::fabs(s)};
}

// A form with no finite value: a sound magnitude estimate beyond the double
// range tells "too large" from "no value".
void judge_without_value(Tally& t, const RelationForm& form, std::string_view rule,
                         const NumValues& values) {
  const NumExpr* node = nullptr;
  if (estimate_is_sound(form.form, values)) {
    node = &form.form;
  } else {
    for (const NumExpr& v : form.variants) {
      if (estimate_is_sound(v, values)) {
        node = &v;
        break;
      }
    }
  }
  if (node == nullptr) {
    if (contains_log1p(form.form)) t.unreliable = true;
    return;
  }
  auto e = magnitude_estimate(*node, values);
  if (!e || !(*e > 307)) return;
  auto sign = sign_estimate(*node, values);
  if (!sign) {
    t.unreliable = true;
  } else if ((rule == "nonnegative" && *sign < 0) || (rule == "positive" && *sign <= 0)) {
    t.wrong_sign = true;
    t.wrong_sign_sign = *sign;
    t.wrong_sign_estimate = *e;
  } else {
    t.set_out_of_range(*e);
  }
}

// An exact zero may be an underflow (a sound estimate far below the double
// range) or the wreck of cancellation inside log1p. True when the form ends here.
bool judge_zero(Tally& t, const Candidate& c, const RelationForm& form, std::string_view rule,
                const NumValues& values) {
  if (!estimate_is_sound(*c.node, values) && contains_log1p(*c.node)) {
    const NumExpr* sound = nullptr;
    if (estimate_is_sound(form.form, values)) {
      sound = &form.form;
    } else {
      for (const NumExpr& v : form.variants) {
        if (estimate_is_sound(v, values)) {
          sound = &v;
          break;
        }
      }
    }
    if (sound != nullptr && rule == "positive") {
      auto e = magnitude_estimate(*sound, values);
      if (e && *e < -307) {
        t.set_out_of_range(*e);
        return true;
      }
    }
    t.unreliable = true;
    return true;
  }
  if (rule == "positive") {
    auto e = magnitude_estimate(*c.node, values);
    if (e && *e < -307) {
      t.set_out_of_range(*e);
      return true;
    }
  }
  return false;
}

void try_form(Tally& t, const RelationSpec& relation, const RelationForm& form,
              std::string_view target, std::string_view rule, const NumValues& values) {
  auto found = first_candidate(form, values);
  if (!found) {
    judge_without_value(t, form, rule, values);
    return;
  }
  Candidate c = *found;
  prefer_accurate_variant(c, form, values);
  prefer_sound_variant(c, form, values);

  double x = c.z.re;
  const double y = c.z.im;
  if (y == 0 && x != 0 && std::fpclassify(x) == FP_SUBNORMAL) {
    t.set_out_of_range(log10_extended(std::fabs(x)).first);
    return;
  }
  if (x == 0 && y == 0 && judge_zero(t, c, form, rule, values)) return;
  if (std::fabs(y) > 1e-9 * std::fmax(std::fabs(x), 1)) return;

  auto bounded = eval_numexpr_bounded(*c.node, values);
  const double bound = bounded.ok() ? bounded->err : kInf;
  double error = kInf;
  if (bounded.ok() && x != 0 && bounded->err >= std::fabs(x)) {
    // The bound swallows the value: all that is known is that it is near zero.
    x = 0;
  } else if (x != 0) {
    std::tie(x, error) = refine(relation, target, values, x);
  }

  if (breaks_rule(rule, x)) {
    t.refused.push_back(x);
    return;
  }

  NumValues trial = values;
  trial[std::string(target)] = x;
  auto check = residual_check(relation, trial);
  if (!check || (check->r > 1e-9 && check->r > 4 * check->b)) return;
  for (const RelationValue& a : t.accepted) {
    if (std::fabs(x - a.value) <= 1e-6 * std::fmax(std::fabs(a.value), 1)) return;
  }
  t.accepted.push_back({x, std::isnan(error) ? bound : std::fmin(error, bound)});
}

}  // namespace

std::optional<std::pair<double, double>> sum_terms_at(const std::vector<NumExpr>& terms,
                                                      const NumValues& values,
                                                      std::string_view name, double x) {
  NumValues trial = values;
  trial[std::string(name)] = x;
  double sum = 0;
  double bound = 0;
  for (const NumExpr& term : terms) {
    auto v = eval_numexpr_bounded(term, trial);
    if (!v.ok() || !std::isfinite(v->re) || v->im != 0) return std::nullopt;
    sum += v->re;
    bound += v->err;
  }
  return std::make_pair(sum, bound);
}

std::optional<ResidualCheck> residual_check(const RelationSpec& relation, const NumValues& values) {
  ComplexPair s{0, 0};
  double moduli = 0;
  double bounds = 0;
  for (const NumExpr& term : relation.residual_terms) {
    auto v = eval_numexpr_bounded(term, values);
    if (!v.ok() || !std::isfinite(v->re) || !std::isfinite(v->im)) return std::nullopt;
    s.re += v->re;
    s.im += v->im;
    moduli += cx_abs({v->re, v->im});
    bounds += v->err;
  }
  double bounded = 0;
  for (const NumExpr& term : relation.residual_bounded) {
    auto v = eval_numexpr(term, values);
    if (!v.ok() || !finite_pair(*v)) return std::nullopt;
    bounded += cx_abs(*v);
  }
  const double scale = std::fmax(moduli, bounded);
  if (scale > 0) return ResidualCheck{cx_abs(s) / scale, bounds / scale};
  return ResidualCheck{0, 0};
}

RelationResult solve_relation(const RelationSpec& relation, std::string_view target,
                              const NumValues& values) {
  for (const SymbolSpec& s : relation.symbols) {
    auto it = values.find(s.name);
    if (it != values.end() && breaks_rule(s.sign, it->second)) {
      return RelationFailure(SignViolated{it->second, s.name});
    }
  }
  const std::string name(target);
  const std::string_view rule = sign_rule(relation, target);
  auto forms = relation.forms.find(name);
  if (forms == relation.forms.end() || forms->second.empty()) {
    return RelationFailure(NoRealValue{name});
  }

  Tally t;
  for (const RelationForm& form : forms->second) try_form(t, relation, form, target, rule, values);

  if (t.accepted.size() == 1) {
    const RelationValue v = t.accepted.front();
    if (v.error < std::fabs(v.value) || !std::isfinite(v.error)) return v;
    // The error reaches past zero: the value cannot be told from zero.
    if (rule == "positive") return RelationFailure(TargetSignViolated{name, {0.0}});
    return RelationValue{0, v.error};
  }
  if (t.accepted.size() > 1) {
    std::vector<double> all;
    for (const RelationValue& v : t.accepted) all.push_back(v.value);
    return RelationFailure(SeveralValues{name, all});
  }
  if (t.out_of_range) return RelationFailure(OutOfRange{t.estimate, name});
  if (t.wrong_sign) return RelationFailure(OutOfRangeWrongSign{t.wrong_sign_sign, t.wrong_sign_estimate, name});
  if (t.unreliable) return RelationFailure(Unreliable{name});
  if (!t.refused.empty()) return RelationFailure(TargetSignViolated{name, t.refused});
  return RelationFailure(NoRealValue{name});
}

}  // namespace vq
