// polyroots(coefficients, maxsteps=, extraprec=, error=): chooses the solver.
// Above 53 bits the multiple-precision solver is asked first, but only when
// the keywords are the three it knows; any other keyword sends the call to
// the double solver, which ignores what it does not read.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/saturate.h"
#include "numeric/mpprec.h"
#include "numeric/polyroots.h"
#include "py/convert.h"

namespace vq {
namespace {

constexpr int64_t kDefaultMaxSteps = 50;
constexpr uint64_t kDefaultExtraPrec = 10;

bool known_keywords_only(PyKwargs kwargs) {
  for (const KwArg& kw : kwargs) {
    if (kw.name != "maxsteps" && kw.name != "extraprec" && kw.name != "error") return false;
  }
  return true;
}

PyResultOf<int64_t> read_maxsteps(PyKwargs kwargs) {
  std::optional<PyValue> v = kwarg_lookup(kwargs, "maxsteps");
  if (!v) return kDefaultMaxSteps;
  return py_index(*v);
}

bool read_error_flag(PyKwargs kwargs) {
  std::optional<PyValue> v = kwarg_lookup(kwargs, "error");
  return v && py_truthy(*v);
}

// A count of bits: negative and NaN give 0, the fraction is dropped, and
// anything from 2**64 on saturates.
PyResultOf<uint64_t> read_extraprec(PyKwargs kwargs) {
  std::optional<PyValue> v = kwarg_lookup(kwargs, "extraprec");
  if (!v) return kDefaultExtraPrec;
  const double d = VQ_TRY(as_f64(*v));
  return saturating_trunc_u64(d);
}

}  // namespace

PyResult polyroots(PyArgs args, PyKwargs kwargs) {
  if (args.empty()) return py_type_error("polyroots() missing an argument");

  if (mp_extended_mode() && known_keywords_only(kwargs)) {
    int64_t maxsteps = VQ_TRY(read_maxsteps(kwargs));
    const uint64_t extraprec = VQ_TRY(read_extraprec(kwargs));
    const bool error = read_error_flag(kwargs);
    const std::vector<PyValue> coefficients = VQ_TRY(iter_values(args[0]));
    if (maxsteps < 0) maxsteps = 0;
    if (std::optional<PyResult> r = mp_polyroots_ext(coefficients, static_cast<uint64_t>(maxsteps), extraprec, error)) {
      return std::move(*r);
    }
    return mp_polyroots(coefficients, maxsteps, error);
  }

  const std::vector<PyValue> coefficients = VQ_TRY(iter_values(args[0]));
  const int64_t maxsteps = VQ_TRY(read_maxsteps(kwargs));
  return mp_polyroots(coefficients, maxsteps, read_error_flag(kwargs));
}

}  // namespace vq
