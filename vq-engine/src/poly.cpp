/*
 * Boxes a polynomial on the heap, moving its coefficients in.
 */
#include "poly.h"

namespace vq {

PyValue poly_value(Poly p) { return PyValue::from_box(PyKind::Poly, new PolyBox(std::move(p))); }

}  // namespace vq
