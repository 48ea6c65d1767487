#pragma once
// The readers of one clause, in the order the intent entry tries them: the
// whole-phrase answers (help, quit, home, navigation, theme, About box,
// version, screenshot, copy, close and back), then the cascade of recognisers.
// Each declines a clause that is not its own.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "intent/context.h"
#include "intent/recognize.h"
#include "intent/words.h"

namespace vq {

RecogniserResult answer_whole_phrase(const RequestWords& clause, IntentContext& context);

RecogniserResult recognize_reset(const RequestWords& clause, std::string_view view);
RecogniserResult recognize_explain(const RequestWords& clause, IntentContext& context);
RecogniserResult recognize_on_screen(const RequestWords& clause, IntentContext& context);
RecogniserResult recognize_other_reading(const RequestWords& clause, IntentContext& context);
RecogniserResult recognize_change_value(const RequestWords& clause, IntentContext& context);
RecogniserResult recognize_set_input(const RequestWords& clause, IntentContext& context);
// The short name (one or two letters or digits) that a clause of the form
// "set m to 4" or "m = 4" names as the input it sets, typed as written; none
// for any other clause. An earlier clause that opens a capability looks for
// it among the inputs, as it does for words shaped like symbols ("R1").
std::optional<std::string> input_word_set(const RequestWords& clause);
RecogniserResult recognize_figure_step(const RequestWords& clause, IntentContext& context);
RecogniserResult recognize_scroll(const RequestWords& clause, std::string_view view);
RecogniserResult recognize_resize(const RequestWords& clause);
RecogniserResult recognize_wait(const RequestWords& clause);
RecogniserResult recognize_target(const RequestWords& clause, IntentContext& context);
RecogniserResult recognize_search(const RequestWords& clause);
// Opens through the bridge's capability search, and reads the inputs of the
// capabilities found to match the symbols of later clauses.
RecogniserResult recognize_open(const RequestWords& clause, std::span<const std::string> later_symbols,
                                const IntentBridge* bridge);

}  // namespace vq
