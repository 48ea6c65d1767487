#pragma once
// The window's icon: a 256 by 256 PNG of the word mark, carried inside the
// program.
#include <cstddef>
#include <span>

namespace vq {

std::span<const unsigned char> window_icon_png();

}  // namespace vq
