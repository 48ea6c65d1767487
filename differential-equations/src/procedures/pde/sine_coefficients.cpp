// Closed-form Fourier sine coefficients of a polynomial profile. No
// quadrature: the moments of x^j against sin and cos are built upwards by
// integration by parts, so a coefficient of index 10000 keeps the accuracy of
// index 1.
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "procedures/kept_answer.h"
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

struct SineCoefficients::Kept {
  std::string key;
  // b_n at index n - 1, with the work steps it took.
  std::vector<std::optional<std::pair<PyResult, uint64_t>>> values;
};

namespace {

// A series has at most 500 terms; a single coefficient is not kept.
constexpr int64_t kMostKeptIndex = 500;
// The profiles of one series (the wave's displacement and velocity) and of
// the answers a figure asks for between them.
constexpr size_t kKeptProfiles = 4;

}  // namespace

SineCoefficients::SineCoefficients(PyValue coeffs, PyValue L, std::shared_ptr<Kept> kept)
    : coeffs_(std::move(coeffs)), L_(std::move(L)), kept_(std::move(kept)) {}

PyResult SineCoefficients::operator()(const PyValue& n) const {
  if (kept_ == nullptr || !n.is(PyKind::Int) || n.as_int() < 1 || n.as_int() > kMostKeptIndex)
    return fourier_sine_coefficients(coeffs_, L_, n);
  const size_t index = static_cast<size_t>(n.as_int() - 1);
  if (index < kept_->values.size() && kept_->values[index] && count_work_steps(kept_->values[index]->second))
    return kept_->values[index]->first;
  const uint64_t before = work_steps_taken();
  PyResult b = fourier_sine_coefficients(coeffs_, L_, n);
  // A value computed up to the work limit is not the coefficient's own.
  if (work_steps_left() > 0) {
    if (index >= kept_->values.size()) kept_->values.resize(index + 1);
    kept_->values[index] = std::pair{b, work_steps_taken() - before};
  }
  return b;
}

SineCoefficients kept_sine_coefficients(const PyValue& coeffs, const PyValue& L) {
  const bool keyed = coeffs.is(PyKind::List) && (L.is(PyKind::Float) || L.is(PyKind::Int));
  const PyValue parts[] = {coeffs, L};
  std::optional<std::string> key = keyed ? exact_inputs_key("sine coefficients", parts) : std::nullopt;
  if (!key) return SineCoefficients(coeffs, L, nullptr);
  thread_local std::vector<std::shared_ptr<SineCoefficients::Kept>> kept;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i]->key != *key) continue;
    // The latest used last, so that the table forgets the least recent.
    std::shared_ptr<SineCoefficients::Kept> found = kept[i];
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
    kept.push_back(found);
    return SineCoefficients(coeffs, L, std::move(found));
  }
  if (kept.size() >= kKeptProfiles) kept.erase(kept.begin());
  kept.push_back(std::make_shared<SineCoefficients::Kept>(SineCoefficients::Kept{std::move(*key), {}}));
  return SineCoefficients(coeffs, L, kept.back());
}

}  // namespace vq
