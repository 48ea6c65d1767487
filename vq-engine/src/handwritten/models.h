#pragma once
// The helper tables of the subject models other than differential_equations,
// one file each; the dispatcher reaches them by the model's id.
#include <string_view>

#include "handwritten/handwritten.h"

namespace vq {

// The result of the helper of each model, or its Unsupported error for a name
// it does not have ("helper {}" for tharnisk, "no hand-written {}.{}" for the
// others).
PyResult handwritten_tharnisk(std::string_view helper, HelperArgs args);
PyResult handwritten_plovent_sarik(std::string_view helper, HelperArgs args);
PyResult handwritten_grendol_mavortine(std::string_view helper, HelperArgs args);
// The result of the differential-equations helper (text to function here,
// the rest through handwritten_de).
PyResult handwritten_differential_equations(std::string_view helper, HelperArgs args);

// Unsupported "no hand-written {model}.{helper}". Never fails.
PyError no_hand_written(std::string_view model, std::string_view helper);

}  // namespace vq
