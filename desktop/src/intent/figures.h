#pragma once
// Which figure of the answer a request names: by a number ("figure 2", "the
// second plot", "the last one") or by words of its title ("the phase
// portrait"). The figure-step recogniser and the screenshot answer share it.
#include <cstdint>
#include <string>
#include <variant>

#include "intent/context.h"
#include "intent/words.h"

namespace vq {

struct NoFigureReference {};
// A figure number, counted from 1.
struct FigureNumber {
  uint64_t number = 0;
};
// A sentence that ends the request ("there are 3 figures, not 5").
struct FigureReply {
  std::string sentence;
};
using FigureReference = std::variant<NoFigureReference, FigureNumber, FigureReply>;

// The figure the words name among the context's figure titles, which it first
// brings up to date when it needs them (they may be computed). A number out
// of range, or title words that fit several figures equally well, give a reply.
FigureReference figure_reference(const RequestWords& words, IntentContext& context);

// Whether some word is "plots", "graphs" or "figures".
bool plural_figure_word(const RequestWords& words);

}  // namespace vq
