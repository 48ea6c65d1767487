// Stability without eigenvalues: the exact characteristic polynomial of a
// matrix, the Routh array of a polynomial, and the two capabilities that
// count right-half-plane roots with them. Every decision is an exact
// comparison of rationals, the float inputs taken at their values as typed
// (0.1 is 1/10), so that no tolerance can call a root on the axis stable and
// the rounding of 0.1 never moves one off it.
#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bignum.h"
#include "procedures.h"
#include "procedures/kept_answer.h"
#include "procedures/linear/linear.h"
#include "procedures/toolkit.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "symbolic/poly.h"
#include "symbolic/sym.h"

namespace vq {

namespace {

constexpr const char* kZeroInColumn =
    "the Routh array has a zero in its first column (a root on or symmetric about the imaginary axis): this "
    "version decides regular cases only";
constexpr const char* kZeroAtEnd = "the Routh array has a zero in its first column: this version decides regular cases only";
// What a zero in the first column leaves undecided where no root lies on or
// mirrored across the imaginary axis: a stable polynomial's column is all
// positive, so the zero itself says the polynomial is not stable, but not how
// many roots lie right of the axis.
constexpr const char* kNotStableUncounted =
    ": the polynomial is not stable, but this version counts right-half-plane roots in regular cases only";

// The items of a list directly, of any other iterable through iteration.
PyResultOf<std::vector<PyValue>> items_of(const PyValue& v) {
  if (v.is(PyKind::List)) {
    ListBox& box = v.list();
    SharedBorrow read(box.borrow);
    return box.items;
  }
  return iter_values(v);
}

// The value of a number as typed (typed_fraction's), in machine words when
// it fits.
PyResultOf<SymNum> exact_num(const PyValue& x) { return SymNum(VQ_TRY(typed_rational(x))); }


bool equals_zero(const PyValue& v) { return py_eq(v, make_int(0)); }

// Whether the polynomial p (highest power first) has two roots r and -r, one
// on the imaginary axis or a pair mirrored across it: the common roots of
// its even part E and odd part O, since p(s) = E(s) + O(s) and p(-s) = E(s)
// - O(s). A whole row of zeros in the Routh array comes from such roots; a
// zero that starts a row of other entries need not.
bool has_mirrored_roots(const std::vector<SymNum>& p) {
  const size_t n = p.size() - 1;
  std::vector<Rational> even(n + 1), odd(n + 1);
  for (size_t i = 0; i <= n; ++i) ((n - i) % 2 == 0 ? even : odd)[n - i] = p[i].to_rational();
  const Rc<SharedText> s = poly_generator("s");
  const Poly common = poly_gcd(poly_from_coeffs(s, std::move(even)), poly_from_coeffs(s, std::move(odd)));
  return common.coeffs.size() >= 2;
}

// The power of `variable` written as a polynomial's term is: "s" for 1, "s^2".
std::string power_text(std::string_view variable, size_t power) {
  return std::string(variable) + (power == 1 ? std::string() : "^" + std::to_string(power));
}

// What a constant coefficient of 0 says of the polynomial: 0 is a root. For
// `variable` "s" the polynomial is the one given; for any other it is a
// matrix's characteristic polynomial, whose root 0 is an eigenvalue.
std::string zero_root_is(std::string_view variable) {
  if (variable == "s") return "so s = 0 is a root: the polynomial is not stable";
  return fmt::format("so {} = 0 is an eigenvalue: the system is not asymptotically stable", variable);
}
std::string_view whose_constant(std::string_view variable) {
  return variable == "s" ? "the polynomial's" : "the characteristic polynomial's";
}

// The refusal of a zero at the start of row k (1 <= k < n) of the Routh array
// of the polynomial p of degree n: the roots it comes from where they lie on
// or mirrored across the imaginary axis, else the coefficient of p that it is
// (row 1 starts with p's second coefficient) or the row it starts. A
// constant coefficient of 0 is named wherever the zero stands, since the
// root 0 it makes is enough to say the polynomial is not stable (s^3 + 2s^2,
// s^3 + 2s, s^2).
std::string zero_in_column(const std::vector<SymNum>& p, size_t k, std::string_view variable) {
  if (p.back().is_zero())
    return fmt::format("{}; {} constant coefficient is 0, {}", kZeroInColumn, whose_constant(variable),
                       zero_root_is(variable));
  if (has_mirrored_roots(p)) return kZeroInColumn;
  const size_t n = p.size() - 1;
  if (k == 1)
    return "the polynomial's coefficient of " + power_text(variable, n - 1) +
           " is 0, a zero in the first column of the Routh array" + kNotStableUncounted;
  return "the Routh array has a zero at the start of its row of " + power_text(variable, n - k) +
         ", in its first column" + kNotStableUncounted;
}

// The refusal of a zero at the start of the last row, once every row
// before it started with a number that is not 0: that row is then the
// polynomial's constant coefficient, so 0 is a root.
std::string zero_at_end(std::string_view variable) {
  return fmt::format("{}; it is {} constant coefficient, {}", kZeroAtEnd, whose_constant(variable),
                     zero_root_is(variable));
}

}  // namespace

PyResult characteristic_polynomial(const PyValue& A) {
  const PyValue n_value = VQ_TRY(py_len(A));
  const size_t n = static_cast<size_t>(n_value.as_int());
  std::vector<std::vector<SymNum>> Ax;
  for (const PyValue& row : VQ_TRY(items_of(A))) {
    std::vector<SymNum> converted;
    for (const PyValue& entry : VQ_TRY(items_of(row))) converted.push_back(VQ_TRY(exact_num(entry)));
    Ax.push_back(std::move(converted));
  }
  // A row shorter than the matrix fails where it is indexed, as a[i][l] would.
  for (const std::vector<SymNum>& row : Ax) {
    if (row.size() < n) return py_index_error();
  }
  // The recurrence runs on the integer matrix B = D A, D the least common
  // denominator of the entries: B's coefficients are D^k times A's, and every
  // step of it stays in integers (the division by k is exact), so no
  // fraction is reduced on the way. With float entries D is a power of two
  // and the rationals of the plain recurrence would spend nearly all their
  // time in greatest common divisors.
  BigInt D(1);
  for (size_t i = 0; i < n; ++i) {
    for (size_t l = 0; l < n; ++l) mpz_lcm(D.raw(), D.raw(), Ax[i][l].den().raw());
  }
  std::vector<BigInt> B(n * n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t l = 0; l < n; ++l) {
      const SymNum& a = Ax[i][l];
      mpz_divexact(B[i * n + l].raw(), D.raw(), a.den().raw());
      B[i * n + l] *= a.num();
    }
  }
  // M_1 = I; then P = B M_k, c_k = -tr(P)/k and M_{k+1} = P + c_k I.
  std::vector<BigInt> M(n * n), P(n * n);
  for (size_t i = 0; i < n; ++i) M[i * n + i] = BigInt(1);
  std::vector<BigInt> coefficients{BigInt(1)};
  for (size_t k = 1; k <= n; ++k) {
    // The last step needs the trace of B M_n alone.
    const bool last = k == n;
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = last ? i : 0; j < (last ? i + 1 : n); ++j) {
        mpz_ptr sum = P[i * n + j].raw();
        mpz_set_ui(sum, 0);
        for (size_t l = 0; l < n; ++l) mpz_addmul(sum, B[i * n + l].raw(), M[l * n + j].raw());
      }
    }
    BigInt c;
    for (size_t i = 0; i < n; ++i) c -= P[i * n + i];
    mpz_divexact_ui(c.raw(), c.raw(), static_cast<unsigned long>(k));
    if (!last) {
      for (size_t i = 0; i < n; ++i) P[i * n + i] += c;
      std::swap(M, P);
    }
    coefficients.push_back(std::move(c));
  }
  std::vector<PyValue> out;
  out.reserve(coefficients.size());
  BigInt scale(1);
  for (const BigInt& c : coefficients) {
    out.push_back(make_fraction(Rational(c, scale)));
    scale *= D;
  }
  return make_list(std::move(out));
}

PyResult routh_array(const PyValue& coeffs, std::string_view variable) {
  // Exact arithmetic in machine-word rationals, as for the characteristic
  // polynomial; the column comes back as the runtime's Fractions.
  std::vector<SymNum> p;
  for (const PyValue& c : VQ_TRY(items_of(coeffs))) p.push_back(VQ_TRY(exact_num(c)));
  size_t first = 0;
  while (first < p.size() && p[first].is_zero()) ++first;
  p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(first));
  if (p.size() < 2) return py_value_error("the polynomial needs degree >= 1");
  if (p[0].sign() < 0) {
    for (SymNum& c : p) c = -c;
  }

  const size_t n = p.size() - 1;
  std::vector<std::vector<SymNum>> rows(2);
  for (size_t i = 0; i < p.size(); i += 2) rows[0].push_back(p[i]);
  for (size_t i = 1; i < p.size(); i += 2) rows[1].push_back(p[i]);
  const size_t L = rows[0].size();
  while (rows[1].size() < L) rows[1].push_back(SymNum());

  for (size_t step = 1; step < n; ++step) {
    const std::vector<SymNum>& a = rows[rows.size() - 2];
    const std::vector<SymNum>& b = rows.back();
    if (b[0].is_zero()) return py_value_error(zero_in_column(p, step, variable));
    std::vector<SymNum> row;
    row.reserve(L);
    for (size_t j = 0; j + 1 < L; ++j) row.push_back((b[0] * a[j + 1] - a[0] * b[j + 1]) / b[0]);
    row.push_back(SymNum());
    rows.push_back(std::move(row));
  }

  std::vector<PyValue> column;
  column.reserve(rows.size());
  int64_t changes = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i][0].is_zero()) return py_value_error(zero_at_end(variable));
    if (i > 0 && (rows[i - 1][0].sign() > 0) != (rows[i][0].sign() > 0)) ++changes;
    column.push_back(make_fraction(rows[i][0].to_rational()));
  }
  return make_tuple({make_list(std::move(column)), make_int(changes)});
}

PyResult routh_hurwitz(PyValue coeffs) {
  const int64_t n = VQ_TRY(py_len(coeffs)).as_int();
  if (!(2 <= n && n <= 9)) return py_value_error("give 2 to 9 coefficients (degree 1 to 8), highest power first");
  if (equals_zero(VQ_TRY(get_item(coeffs, make_int(0))))) return py_value_error("the leading coefficient must not be 0");
  const PyValue routh = VQ_TRY(routh_array(coeffs));
  const std::vector<PyValue>& parts = routh.tuple().items;
  const PyValue& count = parts[1];
  std::vector<PyValue> column;
  for (const PyValue& x : parts[0].list().items) column.push_back(VQ_TRY(finite_result(VQ_TRY(to_float(x)))));
  return result_dict({
      {"stable", make_bool(py_eq(count, make_int(0)))},
      {"rhp_roots", count},
      {"first_column", make_list(std::move(column))},
  });
}

namespace {

PyResult system_stability(PyValue A) {
  const std::vector<PyValue> rows = VQ_TRY(items_of(A));
  const size_t n = rows.size();
  bool square = 1 <= n && n <= 8;
  for (const PyValue& row : rows) square = square && static_cast<size_t>(VQ_TRY(py_len(row)).as_int()) == n;
  if (!square) return py_value_error("A must be square, of size 1 to 8");
  const PyValue c = VQ_TRY(characteristic_polynomial(A));
  const std::vector<PyValue>& coefficients = c.list().items;
  int64_t unstable;
  if (n == 1) {
    const PyValue lambda = VQ_TRY(py_neg(coefficients[1]));
    if (equals_zero(lambda)) {
      return py_value_error("an eigenvalue lies on the imaginary axis: linear stability is not decided by eigenvalue signs");
    }
    unstable = VQ_TRY(py_lt(make_int(0), lambda)) ? 1 : 0;
  } else {
    const PyValue routh = VQ_TRY(routh_array(c, "λ"));
    unstable = routh.tuple().items[1].as_int();
  }
  std::vector<PyValue> char_poly;
  for (const PyValue& x : coefficients) char_poly.push_back(VQ_TRY(finite_result(VQ_TRY(to_float(x)))));
  return result_dict({
      {"stable", make_bool(unstable == 0)},
      {"unstable_eigenvalues", make_int(unstable)},
      {"char_poly", make_list(std::move(char_poly))},
  });
}

}  // namespace

PyResult linear_system_stability(PyValue A) {
  // The check's run takes the answer kept.
  const PyValue inputs[] = {A};
  return kept_answer("linear_system_stability", inputs, [&] { return system_stability(A); });
}

VQ_PROCEDURE_ROW(routh_hurwitz){
    .key = "routh_hurwitz",
    .inputs = {"coeffs"},
    .run = call_procedure<routh_hurwitz>,
};

VQ_PROCEDURE_ROW(linear_system_stability){
    .key = "linear_system_stability",
    .inputs = {"A"},
    .run = call_procedure<linear_system_stability>,
};

}  // namespace vq
