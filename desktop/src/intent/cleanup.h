#pragma once
// Two steps that look only at a request's words: the polite and filler words
// around a command go ("please could you open the model for me"), and a
// request to do something this program never does (install, delete, send ...)
// is refused with one fixed sentence.
#include <optional>
#include <string>
#include <string_view>

#include "intent/words.h"

namespace vq {

// The sentence that tells what requests are understood (604 bytes), added to
// the replies that refuse or do not understand a request.
std::string_view intent_help_text();

// Removes leading phrases ("please", "could you", "ok", "next" before a
// command) and trailing fillers ("thanks", "for me", "!") until nothing more
// goes; "show me", "help me" and "next figure" stay whole. Only removes words.
void strip_politeness(RequestWords& words);

// "\"{}\" is not something this app does: it computes and shows, offline, and
// changes nothing on the computer. " and the help text, for the first refused
// word (quoted as typed); none when the request may go on.
std::optional<std::string> refuse_foreign_action(const RequestWords& words);

}  // namespace vq
