#pragma once
// The question reader: a question typed in plain English becomes an answer
// record, and a search text the best capabilities. Both read the engine's
// model through its question index, built once and shared; neither fails.
#include <cstddef>
#include <string>
#include <string_view>

#include "ask/search.h"
#include "base/json.h"
#include "engine/engine.h"

namespace vq {

// The answer record of a question: the documented question it follows, or the
// reading of the capability its words describe that answers it (solved), or a
// request for missing inputs, a choice between capabilities, or a refusal, each
// with its outcome code and one sentence. With VQ_ASK_DEBUG=1 the first 8 ranked
// readings are written to standard error. Never fails.
JsonValue ask_question(const Engine& engine, std::string_view question);

}  // namespace vq
