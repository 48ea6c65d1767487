// The table of the differential-equations model's numeric helpers: one row
// per helper, with its worker (written in its own file of this folder)
// declared above the table.
#include <vector>

#include "handwritten/de_frame.h"
#include "handwritten/inverse_laplace.h"
#include "handwritten/linear_system.h"

namespace vq {

PyResult expo_terms_helper(HelperArgs args);  // expo_terms.cpp

std::span<const DeHelperRow> de_helper_rows() {
  static const std::vector<DeHelperRow> rows = {
      {"_expo_terms", expo_terms_helper},
      {"inverse_laplace", inverse_laplace_helper},
      {"linear_system_solution", linear_system_solution_helper},
  };
  return rows;
}

}  // namespace vq
