#pragma once
// Numbers written into SVG documents, ffmpeg filters and command lines.
#include <string>

namespace vq {

// The shortest plain decimal text that reads back as the same double, without
// exponent and without a trailing ".0" (1, 0.667, 1e-7 as 0.0000001).
std::string plain_decimal(double value);
// The same for a 32-bit float: the shortest text that reads back as the same
// float (-16, -1.5, 28.5, -14.3).
std::string plain_decimal_f32(float value);

}  // namespace vq
