#pragma once
// Expression text read for the helpers of other subject models: a typed text
// over the given variable names (x when none are given), as an expression value.
#include "handwritten/handwritten.h"
#include "py/py.h"

namespace vq {

// The text read by read_user_expression over the names of `names` (the single
// name x when it is not given), as an expression value. Value "the expression
// must be text" for a text that is not a str, the reader's message as a Value
// error, and the errors of variable_names_from_value.
PyResult parse_expression_value(const PyValue& text, const HelperArg& names);

}  // namespace vq
