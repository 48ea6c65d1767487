#pragma once
// Text metrics that need no fonts: every character advances half the size
// and sits on a baseline 0.8 of the size below the run's top. Layouts measured
// this way are exact and the same on every machine, which the tests rely on.
#include "math/box.h"

namespace vq {

class FixedTextMeasurer final : public TextMeasurer {
 public:
  // Width 0.5 × size per Unicode character; baseline 0.8 × size, none for the empty text.
  TextMetrics measure(std::string_view text, std::string_view family, float size) const override;
};

}  // namespace vq
