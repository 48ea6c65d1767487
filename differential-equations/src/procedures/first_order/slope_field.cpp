// The slope of the direction field of dy/dt = f(t, y) at a point, with the
// angle of its line segment. The typed f becomes a function of t and y
// through the subject's text helper; whatever f cannot do at the point is
// that function's error.
#include "handwritten/handwritten.h"
#include "procedures.h"
#include "procedures/toolkit.h"

namespace vq {
namespace {

PyResult slope_field(PyValue f, PyValue t, PyValue y) {
  VQ_TRY(require_finite_inputs({t, y}));
  const PyValue g = VQ_TRY(call_handwritten("differential_equations:_fn", {f}));
  if (!g.is(PyKind::Function)) return py_type_error("object is not callable");
  const PyValue point[] = {t, y};
  const Val v = call_value(g, point);
  // The angle comes from the unrounded slope.
  return result_dict({{"slope", finite_result(v)}, {"angle_deg", finite_result(math_fn("degrees", math_fn("atan", v)))}});
}

}  // namespace

VQ_PROCEDURE_ROW(slope_field){
    .key = "slope_field",
    .inputs = {"f", "t", "y"},
    .run = call_procedure<slope_field>,
};

}  // namespace vq
