/*
 * Metrics come from counting characters: three at size 10 measure 15 wide, whatever the family.
 */
#include "math/fixed_metrics.h"

#include "base/unicode.h"

namespace vq {

TextMetrics FixedTextMeasurer::measure(std::string_view text, std::string_view, float size) const {
  TextMetrics m;
  m.width = static_cast<float>(utf8_count(text)) * (0.5f * size);
  if (!text.empty()) m.baseline = 0.8f * size;
  return m;
}

}  // namespace vq
