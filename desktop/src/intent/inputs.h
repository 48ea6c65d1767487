#pragma once
// The inputs of the open capability as requests name them: which input a
// phrase names, by its symbol or the words of its meaning, the value a
// boolean or choice input takes from words, and the checks of a spoken value
// and unit against an input. A refusal is a sentence handed back to the
// recogniser, which ends the request with it.
#include <string>
#include <vector>

#include "intent/words.h"

namespace vq {

// The typed forms joined by single spaces: the phrase as replies quote it.
std::string typed_phrase(const RequestWords& words);

}  // namespace vq
