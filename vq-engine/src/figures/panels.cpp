// The figure-kit panels.
#include "figures/panels.h"

#include <cmath>

namespace vq {

std::vector<double> sample_grid(double lo, double hi, size_t n, bool log) {
  std::vector<double> out;
  out.reserve(n);
  const bool geometric = log && lo > 0 && hi > 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
    out.push_back(geometric ? lo * std::pow(hi / lo, t) : lo + t * (hi - lo));
  }
  // The far end exactly, whatever the last step rounded to.
  if (n > 1) out.back() = hi;
  return out;
}

}  // namespace vq
