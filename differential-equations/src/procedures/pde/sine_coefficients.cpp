// Closed-form Fourier sine coefficients of a polynomial profile. No
// quadrature: the moments of x^j against sin and cos are built upwards by
// integration by parts, so a coefficient of index 10000 keeps the accuracy of
// index 1.
#include <numbers>
#include <optional>
#include <vector>

#include "procedures/pde/pde.h"
#include "procedures/toolkit.h"

namespace vq {

PyResult fourier_sine_coefficients(const PyValue& coeffs, const PyValue& L_in, const PyValue& n_in) {
  // A series calls this once per term: the list is read where it lies.
  std::vector<PyValue> copied;
  std::optional<SharedBorrow> read;
  const std::vector<PyValue>* a = &copied;
  if (coeffs.is(PyKind::List)) {
    read.emplace(coeffs.list().borrow);
    a = &coeffs.list().items;
  } else {
    copied = VQ_TRY(iter_values(coeffs));
  }

  const Val L = L_in, n = n_in;
  const Val k = (n * std::numbers::pi) / L;
  // cos(n pi) = (-1)^n without evaluating a cosine; sin(n pi) is taken as 0.
  const Val c = VQ_TRY(is_true(n % 2)) ? Val(-1.0) : Val(1.0);
  // S and C: the integrals over [0, L] of x^j sin(kx) and x^j cos(kx), each
  // step needing only the moments of the step before.
  Val S = (1 - c) / k;
  Val C = 0.0;
  std::vector<PyValue> terms;
  terms.reserve(a->size());
  bool any_nonzero = false;
  for (size_t i = 0; i < a->size(); ++i) {
    if (i > 0) {
      const Val j = static_cast<int64_t>(i);
      Val next_S = -pow(L, j) * c / k + (j / k) * C;
      C = (-j / k) * S;
      S = std::move(next_S);
    }
    terms.push_back(VQ_TRY((Val((*a)[i]) * S).result()));
    any_nonzero = any_nonzero || py_truthy(terms.back());
  }
  if (!any_nonzero) return make_float(0.0);
  // Plain left-to-right addition: the guard below judges exactly this sum.
  Val sum = 0;
  for (const PyValue& t : terms) sum = sum + t;
  const PyValue guarded = VQ_TRY(cancellation_guard(VQ_TRY(sum.result()), make_list(std::move(terms))));
  return (2 / L * guarded).result();
}

}  // namespace vq
