#pragma once
// The exponential-term analysis of a function of t, exactly: the terms the
// helper "_expo_terms" gives as complex doubles, with every part as the
// expression it is, for a transform worked out wide from f's numbers as
// written.
#include <cstdint>
#include <vector>

#include "py/py.h"
#include "symbolic/sym.h"

namespace vq {

// c k t^n e^(d + i phase) i^i_power e^((a + i b) t): k, a, b, d and phase
// are expressions free of t; i_power is 0 or 1.
struct ExactExpoTerm {
  SymNum c = 1;
  SymExpr k, a, b, d, phase;
  uint32_t n = 0;
  uint8_t i_power = 0;
};

// The terms of the text as "_expo_terms" finds them, in its order; its
// Value errors for a text it refuses ("the expression is missing", the
// reader's message, "the function is identically zero", "powers of t up to
// 12 are supported", "supported: ...").
PyResultOf<std::vector<ExactExpoTerm>> exact_expo_terms(const PyValue& text);

}  // namespace vq
