// Rational functions of s typed as text, their partial fractions over simple
// poles by the cover-up rule r = P(p)/Q'(p), and the independent check of an
// answer against F at fixed complex points.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/numtext.h"
#include "handwritten/complex_mp.h"
#include "handwritten/handwritten.h"
#include "numeric/mpmath.h"
#include "numeric/pympf/context.h"
#include "procedures.h"
#include "procedures/linear/linear.h"
#include "procedures/toolkit.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/methods.h"
#include "symbolic/poly.h"
#include "symbolic/sym.h"
#include "symbolic/symmod/call.h"

namespace vq {

namespace {

// The working digits of the poles and residues.
constexpr int kWorkDigits = 40;

thread_local std::optional<PyValue> symbol_s_slot;

PyResult method(const PyValue& receiver, std::string_view name) { return call_method(receiver, name, {}); }

PyResult sympy1(std::string_view name, const PyValue& x) {
  const PyValue args[] = {x};
  return sympy_call(name, args);
}

// complex(x) of one value.
PyResult as_complex_value(const PyValue& x) {
  const PyValue args[] = {x};
  return make_complex(args);
}

// [complex(c) for c in coefficients].
PyResultOf<std::vector<PyValue>> complex_coefficients(const PyValue& poly) {
  std::vector<PyValue> out;
  for (const PyValue& c : VQ_TRY(iter_values(VQ_TRY(method(poly, "all_coeffs"))))) {
    out.push_back(VQ_TRY(as_complex_value(c)));
  }
  return out;
}

// The value at z of the polynomial of the ascending exact coefficients, by
// Horner's rule at the working precision.
PyResultOf<ComplexMp> value_at(const std::vector<Rational>& ascending, const ComplexMp& z) {
  return complex_polynomial_value(ascending, z);
}

PyResultOf<std::pair<PyValue, PyValue>> unpack2(const PyValue& pair) {
  std::vector<PyValue> items = VQ_TRY(iter_values(pair));
  if (items.size() != 2) return py_value_error("unpack");
  return std::pair<PyValue, PyValue>{std::move(items[0]), std::move(items[1])};
}

// (Poly(N, s), Poly(D, s)), the first error unchanged.
PyResultOf<std::pair<PyValue, PyValue>> numerator_denominator_polys(const PyValue& N, const PyValue& D) {
  const PyValue s = module_symbol_s();
  const PyValue n_args[] = {N, s};
  PyValue P = VQ_TRY(sympy_call("Poly", n_args));
  const PyValue d_args[] = {D, s};
  PyValue Q = VQ_TRY(sympy_call("Poly", d_args));
  return std::pair<PyValue, PyValue>{std::move(P), std::move(Q)};
}

// A number's real and imaginary parts as doubles (the ints of integers too).
struct Parts {
  double re, im;
};
PyResultOf<Parts> parts_of(const PyValue& v) {
  const double re = VQ_TRY(as_f64(VQ_TRY(get_real(v))));
  const double im = VQ_TRY(as_f64(VQ_TRY(get_imag(v))));
  return Parts{re, im};
}

// Whether the imaginary part is negligible against the value's own size: a
// pole of 1e-50 i is not real.
PyResultOf<bool> numerically_real(const PyValue& v) {
  const Val im = abs_value(Val(VQ_TRY(get_imag(v))));
  return is_true(im <= Val(1e-25) * VQ_TRY(py_abs(v)));
}

// round(x, 9) of a real part: ints unchanged, a finite float through its
// decimal text with nine digits after the point.
PyValue rounded_to_9(const PyValue& x) {
  if (!x.is(PyKind::Float) || !std::isfinite(x.as_float())) return x;
  const std::optional<std::string> text = double_to_fixed(x.as_float(), 9);
  const std::optional<double> back = text ? parse_decimal_double(*text) : std::nullopt;
  return back ? make_float(*back) : x;
}

}  // namespace

PyValue module_symbol_s() {
  if (!symbol_s_slot) symbol_s_slot = sym_expr_value(sym_symbol("s"));
  return *symbol_s_slot;
}

PyResult polynomial_value(const PyValue& coefficients, const PyValue& x) {
  std::vector<PyValue> terms;
  for (const PyValue& pair : VQ_TRY(iter_values(VQ_TRY(py_enumerate(coefficients))))) {
    auto [i, c] = VQ_TRY(unpack2(pair));
    const Val k = Val(VQ_TRY(py_len(coefficients))) - 1 - i;
    terms.push_back(VQ_TRY((Val(c) * pow(x, k)).result()));
  }
  return py_sum(make_list(std::move(terms)));
}

PyResult rational_function_of_s(const PyValue& F) {
  const PyValue expr =
      VQ_TRY(call_handwritten("differential_equations:parse_text", {F, make_tuple({make_str("s")})}));
  const PyValue together = VQ_TRY(sympy1("together", expr));
  const PyValue cancelled = VQ_TRY(sympy1("cancel", together));
  auto [N, D] = VQ_TRY(unpack2(VQ_TRY(sympy1("fraction", cancelled))));
  PyResultOf<std::pair<PyValue, PyValue>> polys = numerator_denominator_polys(N, D);
  if (!polys.ok()) {
    const PyError& e = polys.error();
    if (e.kind == PyErrorKind::Other && e.message == "PolynomialError") {
      return py_value_error("F(s) must be a rational function of s");
    }
    return std::move(polys).error();
  }
  auto [P, Q] = std::move(polys).value();
  const PyValue all = VQ_TRY(py_add(VQ_TRY(method(P, "all_coeffs")), VQ_TRY(method(Q, "all_coeffs"))));
  bool rational = true;
  for (const PyValue& c : VQ_TRY(iter_values(all))) rational = py_truthy(VQ_TRY(get_attr(c, "is_rational"))) && rational;
  if (!rational) return py_value_error("F(s) needs rational coefficients");
  if (py_truthy(VQ_TRY(get_attr(P, "is_zero")))) return py_value_error("F(s) is zero");
  if (VQ_TRY(py_le(VQ_TRY(method(Q, "degree")), VQ_TRY(method(P, "degree"))))) {
    return py_value_error("F(s) must be strictly proper (degree of numerator < degree of denominator)");
  }
  if (VQ_TRY(py_lt(make_int(10), VQ_TRY(method(Q, "degree"))))) {
    return py_value_error("denominators up to degree 10 are supported");
  }
  return make_tuple({std::move(P), std::move(Q)});
}

namespace {

// The poles ordered as they are listed: the real ones ascending, then the
// complex ones by (real part to 9 decimals, -imaginary part), stably.
PyResultOf<std::vector<PyValue>> real_if_close(const std::vector<PyValue>& values) {
  std::vector<PyValue> reals, complexes;
  for (const PyValue& v : values) {
    PyValue w = v;
    if (VQ_TRY(numerically_real(v))) w = make_complex(VQ_TRY(as_f64(VQ_TRY(get_real(v)))), 0.0);
    if (py_eq(VQ_TRY(get_imag(w)), make_int(0))) {
      reals.push_back(VQ_TRY(get_real(w)));
    } else {
      complexes.push_back(std::move(w));
    }
  }
  std::vector<PyValue> out = VQ_TRY(iter_values(VQ_TRY(py_sorted(make_list(std::move(reals)), false))));
  struct Keyed {
    PyValue re9, neg_im, value;
  };
  std::vector<Keyed> keyed;
  for (PyValue& v : complexes) keyed.push_back({rounded_to_9(VQ_TRY(get_real(v))), VQ_TRY(py_neg(VQ_TRY(get_imag(v)))), v});
  // Tuples compare element by element: the first unequal pair decides.
  std::optional<PyError> failure;
  auto less = [&](const Keyed& a, const Keyed& b) {
    const bool first_equal = py_eq(a.re9, b.re9);
    PyResultOf<bool> r = first_equal ? py_lt(a.neg_im, b.neg_im) : py_lt(a.re9, b.re9);
    if (!r.ok()) {
      failure = r.error();
      return false;
    }
    return r.value();
  };
  std::stable_sort(keyed.begin(), keyed.end(), less);
  if (failure) return *failure;
  for (Keyed& k : keyed) out.push_back(std::move(k.value));
  return out;
}

}  // namespace

PyResult partial_fraction_residues(PyValue F) {
  auto [P, Q] = VQ_TRY(unpack2(VQ_TRY(rational_function_of_s(F))));
  std::vector<std::pair<PyValue, PyValue>> pairs;  // (pole, residue)
  std::vector<PyValue> zs;
  if (!P.is(PyKind::Poly) || !Q.is(PyKind::Poly)) return py_type_error("F(s) is not a quotient of polynomials");
  const std::vector<Rational>& p_coeffs = value_poly(P).coeffs;
  const std::vector<Rational>& q_coeffs = value_poly(Q).coeffs;
  std::vector<Rational> qd_coeffs;
  for (size_t k = 1; k < q_coeffs.size(); ++k) qd_coeffs.push_back(Rational(BigInt(static_cast<int64_t>(k))) * q_coeffs[k]);
  {
    // Poles and residues at 40 digits from the exact coefficients: Q'(p) of
    // two nearly equal poles is a difference of nearly equal numbers, which
    // in doubles would keep only the digits that their distance leaves.
    MpPrecisionGuard guard;
    VQ_TRY(mp_enter_precision("workdps", make_int(kWorkDigits)));
    // The distinct roots of the exact square-free factors of Q.
    const std::vector<Pole> found = VQ_TRY(denominator_poles(value_poly(Q)));
    for (const Pole& pole : found) {
      if (pole.multiplicity > 1) {
        return py_value_error("repeated poles: this capability lists simple poles only (use the inverse transform)");
      }
    }
    for (const Pole& pole : found) {
      const std::optional<ComplexMp> r =
          VQ_TRY(complex_div(VQ_TRY(value_at(p_coeffs, pole.root)), VQ_TRY(value_at(qd_coeffs, pole.root))));
      if (!r) return py_zero_division();
      PyValue z = make_complex(VQ_TRY(as_f64(pole.root.re)), VQ_TRY(as_f64(pole.root.im)));
      if (VQ_TRY(numerically_real(z))) z = make_complex(z.re(), 0.0);
      // A part below 1e-25 of the residue is the rounding of the 40 digits,
      // as for the poles: the residue of a complex pole of a real F over a
      // nearly square denominator is purely imaginary.
      // A residue beyond the doubles stays infinite, for the refusal of a
      // result that is not finite.
      double re = VQ_TRY(as_f64(r->re)), im = VQ_TRY(as_f64(r->im));
      const double size = std::hypot(re, im);
      if (std::isfinite(size) && std::fabs(re) <= 1e-25 * size) re = 0.0;
      if (std::isfinite(size) && std::fabs(im) <= 1e-25 * size) im = 0.0;
      pairs.emplace_back(z, make_complex(re, im));
      zs.push_back(z);
    }
  }
  const std::vector<PyValue> poles = VQ_TRY(real_if_close(zs));
  PyValue table = make_dict({});
  for (const auto& [z, r] : pairs) VQ_TRY(py_setitem(table, z, r));

  std::vector<PyValue> out_poles, out_residues;
  for (const PyValue& p : poles) {
    const bool complex_pole = p.is(PyKind::Complex);
    const PyValue key = complex_pole ? p : make_complex(VQ_TRY(as_f64(p)), 0.0);
    const PyValue r = VQ_TRY(get_item(table, key));
    out_poles.push_back(VQ_TRY(finite_result(complex_pole ? p : VQ_TRY(to_float(p)))));
    if (key.im() == 0.0) {
      out_residues.push_back(VQ_TRY(finite_result(VQ_TRY(get_real(r)))));
    } else {
      out_residues.push_back(VQ_TRY(finite_result(r)));
    }
  }
  // Poles that agree in the 12 digits shown cannot be told apart in the list,
  // nor their residues, as large as the inverse of their distance.
  for (size_t i = 0; i < out_poles.size(); ++i) {
    for (size_t j = i + 1; j < out_poles.size(); ++j) {
      if (py_eq(out_poles[i], out_poles[j])) {
        return py_value_error("nearly repeated poles: two poles agree in the 12 digits shown (use the inverse transform)");
      }
    }
  }
  const int64_t count = static_cast<int64_t>(out_poles.size());
  return result_dict({
      {"poles", make_list(std::move(out_poles))},
      {"residues", make_list(std::move(out_residues))},
      {"count", make_int(count)},
  });
}

namespace {

// The fixed points where the partial-fraction sum is compared with F, and the
// points that stand in for one of them when it lies close to a returned pole
// or where Q nearly vanishes (F and the sum are both huge there, and their
// relative mismatch says nothing about the answer).
constexpr Parts kTestPoints[] = {{0.37, 1.91}, {-2.3, 0.7}, {5.1, -0.4}};
constexpr Parts kStandInPoints[] = {{-0.61, 2.83}, {3.47, 1.29}, {-1.13, -3.71}, {0.89, -0.53}, {7.3, 2.9}, {-5.7, -0.9}};

// True when z lies within 1e-3 max(1, |p|) of a pole p, or |Q(z)| is below
// 1e-8 of the sum of the magnitudes of its terms.
PyResultOf<bool> unsuitable_point(Parts z, const std::vector<Parts>& poles, const std::vector<PyValue>& qc) {
  for (const Parts& p : poles) {
    const double distance = std::hypot(z.re - p.re, z.im - p.im);
    if (!(distance >= 1e-3 * std::max(1.0, std::hypot(p.re, p.im)))) return true;
  }
  const PyValue zv = make_complex(z.re, z.im);
  const double value = VQ_TRY(as_f64(VQ_TRY(py_abs(VQ_TRY(polynomial_value(make_list(qc), zv))))));
  double terms = 0.0;
  const double modulus = std::hypot(z.re, z.im);
  for (size_t k = 0; k < qc.size(); ++k) {
    terms += std::hypot(qc[k].re(), qc[k].im()) * std::pow(modulus, static_cast<double>(qc.size() - 1 - k));
  }
  return !(value > 1e-8 * terms);
}

// The coefficients of a polynomial as double complex values, highest power
// first, and the power of two they were divided by: 0 while every one is 0 or
// of a size from 1e-150 to 1e150, otherwise that of the largest, so that the
// largest is near 1 (a polynomial over 1e300 or 1e-300, or typed with
// 10^308 s, is evaluated without leaving the doubles; coefficients far
// below the largest underflow harmlessly).
struct CheckCoefficients {
  std::vector<PyValue> values;
  long exponent = 0;
};

PyResultOf<CheckCoefficients> check_coefficients(const PyValue& poly) {
  if (!poly.is(PyKind::Poly)) return CheckCoefficients{VQ_TRY(complex_coefficients(poly)), 0};
  const std::vector<Rational>& exact = value_poly(poly).coeffs;
  long largest = LONG_MIN;
  bool moderate = true;
  for (const Rational& c : exact) {
    if (c.is_zero()) continue;
    const long size = static_cast<long>(mpz_sizeinbase(c.num_raw(), 2)) - static_cast<long>(mpz_sizeinbase(c.den_raw(), 2));
    largest = std::max(largest, size);
    moderate = moderate && std::labs(size) < 498;  // 2^498 is about 1e150
  }
  if (moderate) return CheckCoefficients{VQ_TRY(complex_coefficients(poly)), 0};
  CheckCoefficients out{{}, largest};
  for (auto c = exact.rbegin(); c != exact.rend(); ++c) {
    Rational scaled = *c;
    if (largest >= 0) {
      mpq_div_2exp(scaled.raw(), scaled.raw(), static_cast<mp_bitcnt_t>(largest));
    } else {
      mpq_mul_2exp(scaled.raw(), scaled.raw(), static_cast<mp_bitcnt_t>(-largest));
    }
    out.values.push_back(make_complex(scaled.to_double(), 0.0));
  }
  return out;
}

// z times 2^k for a double complex z, in steps a double holds.
Val times_power_of_two(Val z, long k) {
  while (k != 0) {
    const long step = std::clamp(k, -1000L, 1000L);
    z = z * Val(std::ldexp(1.0, static_cast<int>(step)));
    k -= step;
  }
  return z;
}

}  // namespace

PyResult check_partial_fractions(const PyValue& inputs, const PyValue& outputs) {
  const PyValue F = VQ_TRY(get_item(inputs, make_str("F")));
  auto [P, Q] = VQ_TRY(unpack2(VQ_TRY(rational_function_of_s(F))));
  const CheckCoefficients scaled_p = VQ_TRY(check_coefficients(P));
  const CheckCoefficients scaled_q = VQ_TRY(check_coefficients(Q));
  const std::vector<PyValue>& pc = scaled_p.values;
  const std::vector<PyValue>& qc = scaled_q.values;

  std::vector<Parts> returned_poles;
  for (const PyValue& p : VQ_TRY(iter_values(VQ_TRY(get_item(outputs, make_str("poles")))))) {
    returned_poles.push_back(VQ_TRY(parts_of(VQ_TRY(as_complex_value(p)))));
  }
  std::vector<Parts> points;
  size_t next_stand_in = 0;
  for (Parts z : kTestPoints) {
    while (VQ_TRY(unsuitable_point(z, returned_poles, qc)) && next_stand_in < std::size(kStandInPoints)) {
      z = kStandInPoints[next_stand_in++];
    }
    points.push_back(z);
  }

  // Residues beyond 1e300 give sums and values of F that may leave the
  // doubles at a test point: both sides are divided by the power of two of
  // the largest residue, which leaves their relative mismatch as it is.
  long residue_exponent = 0;
  for (const PyValue& r : VQ_TRY(iter_values(VQ_TRY(get_item(outputs, make_str("residues")))))) {
    const Parts parts = VQ_TRY(parts_of(VQ_TRY(as_complex_value(r))));
    const double size = std::max(std::fabs(parts.re), std::fabs(parts.im));
    if (size > 1e300 && std::isfinite(size)) residue_exponent = std::max<long>(residue_exponent, std::ilogb(size));
  }
  Val e = 0.0;
  for (const Parts& point : points) {
    const Val z = make_complex(point.re, point.im);
    const Val Fz = times_power_of_two(Val(VQ_TRY(polynomial_value(make_list(pc), z.value()))) /
                                          VQ_TRY(polynomial_value(make_list(qc), z.value())),
                                      scaled_p.exponent - scaled_q.exponent - residue_exponent);
    const PyValue pole_list = VQ_TRY(get_item(outputs, make_str("poles")));
    const PyValue residue_list = VQ_TRY(get_item(outputs, make_str("residues")));
    Val S = 0;
    Val spread = 0.0;
    for (const PyValue& pair : VQ_TRY(iter_values(VQ_TRY(py_zip(pole_list, residue_list))))) {
      auto [p, r] = VQ_TRY(unpack2(pair));
      const Val residue = residue_exponent == 0 ? Val(VQ_TRY(as_complex_value(r)))
                                                : times_power_of_two(VQ_TRY(as_complex_value(r)), -residue_exponent);
      const Val term = residue / (z - VQ_TRY(as_complex_value(p)));
      S = S + term;
      spread = spread + abs_value(term);
    }
    // The answer's poles and residues carry 12 digits, so the sum of its
    // fractions is only as good as 1e-12 of the size of its terms. Far from
    // the poles those terms cancel down to a much smaller F (five poles at
    // -1 ... -5 already lose four digits), and measured against |F| alone a
    // correct answer would fail; the mismatch is measured against the larger.
    const PyValue floor_args[] = {VQ_TRY(abs_value(Fz).result()), VQ_TRY(spread.result()), make_float(1e-300)};
    Val rel = abs_value(S - Fz) / VQ_TRY(py_min_max(floor_args, true));
    // A mismatch that is not a finite number confirms nothing: it fails the check.
    const double mismatch = VQ_TRY(as_f64(VQ_TRY(rel.result())));
    if (!std::isfinite(mismatch)) rel = 1.0;
    if (VQ_TRY(is_true(e < rel))) e = rel;
  }
  const Val e_F = VQ_TRY(is_true(Val(5e-11) < e)) ? e : Val(0.0);
  const PyValue poles = VQ_TRY(get_item(outputs, make_str("poles")));
  const PyValue get_args[] = {make_str("count")};
  const PyValue count = VQ_TRY(call_method(outputs, "get", get_args));
  const PyValue d_count = VQ_TRY(value_difference(count, VQ_TRY(py_len(poles))));
  const PyValue d_degree = VQ_TRY(value_difference(VQ_TRY(py_len(poles)), VQ_TRY(method(Q, "degree"))));
  const PyValue all[] = {VQ_TRY(e_F.result()), d_count, d_degree};
  return py_min_max(all, true);
}

VQ_PROCEDURE_ROW(partial_fraction_residues){
    .key = "partial_fraction_residues",
    .inputs = {"F"},
    .run = call_procedure<partial_fraction_residues>,
    .check = CheckVariant::DirectResidual,
    .direct_check = check_partial_fractions,
};

}  // namespace vq
