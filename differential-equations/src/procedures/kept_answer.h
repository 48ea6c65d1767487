#pragma once
// Answers a thread keeps, while figures run the model, for the next run of the
// same procedure at exactly the same inputs. Every answer's check runs its
// procedure once more on the same inputs, so a loop of ten thousand steps or a
// series of five hundred terms runs twice over for every answer, and a figure
// asks for a hundred answers; there the second run takes the kept answer, its
// work steps counted again (py/kept.h), so that work budgets see both runs as
// before and a work limit stops the second at the same step. The user's own
// answer is always checked by a second run of its own (answers_may_be_kept).
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "py/py.h"

namespace vq {

// The answer of the procedure `key` at these inputs: outside figures' runs
// (answers_may_be_kept), compute()'s; within them the one this thread kept
// for the same key and inputs, with its work steps counted again, or
// compute()'s, which is then kept. Inputs are told apart by all a procedure
// can see of them: the kind, a float's bits (and the typed value it was
// handed over for), an int's value, a str's text,
// and the items of a list or tuple of such values. With an input of any
// other kind, compute() runs and nothing is kept; so it does for an answer
// that is not a dict whose values are floats, ints, bools, strs, complex
// numbers or lists of those. The dict and its lists are made afresh for every run that takes
// them, since their receiver may change them.
PyResult kept_answer(std::string_view key, std::span<const PyValue> inputs, const std::function<PyResult()>& compute);

// The text that tells the inputs apart as kept_answer does, prefixed by the
// key; none for an input of another kind.
std::optional<std::string> exact_inputs_key(std::string_view key, std::span<const PyValue> inputs);

}  // namespace vq
