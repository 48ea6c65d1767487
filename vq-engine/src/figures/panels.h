#pragma once
// Ready-made panels of the subject figures: the sample positions they run the
// model at, charts of named series, a shaded field over two axes, matrix
// cells and a stack of two panels. Every panel is the body of one 520 by 340
// figure (the stack: of two) for the subject finisher; none runs the model.
#include <cstddef>
#include <vector>

namespace vq {

// n values from lo to hi, evenly spaced, or geometrically when `log` is set
// and both ends are positive; the first is lo and the last hi. n is at
// least 2. Never fails.
std::vector<double> sample_grid(double lo, double hi, size_t n, bool log);

}  // namespace vq
