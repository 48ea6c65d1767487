#pragma once
// The first-order family's procedure functions that other code calls by name:
// each takes one value per declared input, in the model document's order,
// and returns its result dict or the first error met (a Value error is the
// input error the user sees).
#include "py/py.h"

namespace vq {

// The check of logistic_value in the other arrangement of the solution,
// K / (1 + (K/P0 - 1) e^(-r t)), without input tests of its own: the dict
// {"P": P}, or the error of a step (the guards' Value errors; a denominator
// of 0 gives that of a result that is not finite).
PyResult check_logistic_value(PyValue P0, PyValue r, PyValue K, PyValue t);

}  // namespace vq
