#include "intent/cleanup.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace vq {
namespace {

// Every example in it is a request this model understands, on the page of
// the damped oscillator with its worked example (a test holds them to that).
constexpr std::string_view kHelpText =
    "It understands: open a capability or a model (\"open damped oscillator parameters\"), set an input "
    "(\"set m to 3\"), change one from its value on screen (\"double k\", \"make c smaller\", \"increase m by "
    "10%\"), compute, reset to the worked example, search (\"search for Laplace\"), choose a result, enlarge a "
    "figure (\"enlarge the damping case figure\"), next or previous figure, close, go home, switch to light or "
    "dark mode, show or hide the navigation, scroll, take a screenshot (\"take a screenshot of the figures\"), "
    "copy the answer, say a value on screen (\"what is the damping ratio?\") and ask a science question in words.";

// Phrases that may open a request, tried in this order; the first that
// begins the words is the one applied.
constexpr std::array<std::string_view, 28> kLeadingPhrases = {
    "please", "can you", "could you", "would you", "will you", "can i", "i want to",
    "i'd like to", "i would like to", "id like to", "let's", "lets", "let me", "now",
    "then", "ok", "okay", "hey", "so", "and", "also", "just",
    "kindly", "go ahead and", "try to", "i need to", "you should", "next",
};

constexpr std::string_view kTrailingFillers[] = {",", "!", "me", "you", "for", "thank", "please", "thanks"};
// A filler right after one of these belongs to the command ("show me", "for you").
constexpr std::string_view kKeepers[] = {"a", "for", "the", "show", "give", "tell"};
// After "next", a word that makes "next ..." a request of its own ("next figure").
constexpr std::string_view kNextNouns[] = {"one", "plot", "graph", "chart", "figure", "result"};

constexpr std::string_view kRefusedWords[] = {
    "buy",      "pay",    "send",    "post",    "kill",     "hack",     "wipe",     "erase",    "email",
    "share",    "print",  "tweet",   "delete",  "upload",   "e-mail",   "reboot",   "format",   "remove",
    "install",  "publish", "restart", "download", "purchase", "shutdown", "password", "uninstall",
};

template <size_t N>
bool one_of(std::string_view word, const std::string_view (&list)[N]) {
  for (std::string_view w : list)
    if (w == word) return true;
  return false;
}

// The words still kept, [first, last): a pass moves the bounds and the words
// go once at the end, so a request of many polite words costs in proportion
// to its length.
struct Kept {
  size_t first;
  size_t last;
  size_t size() const { return last - first; }
};

// Whether the phrase's words (separated by single spaces) are the lower-case
// forms of the first kept words.
bool begins_with_phrase(const RequestWords& words, Kept kept, std::string_view phrase) {
  size_t i = kept.first;
  for (size_t start = 0;;) {
    size_t space = phrase.find(' ', start);
    std::string_view part = phrase.substr(start, space == std::string_view::npos ? space : space - start);
    if (i == kept.last || words[i].lower != part) return false;
    ++i;
    if (space == std::string_view::npos) return true;
    start = space + 1;
  }
}

// Step 1 of a pass: the first leading phrase that begins the words goes
// ("next" only before a command: "next figure" and "next" alone stay).
void strip_leading_phrase(const RequestWords& words, Kept& kept) {
  for (std::string_view phrase : kLeadingPhrases) {
    if (!begins_with_phrase(words, kept, phrase)) continue;
    if (phrase != "next") {
      kept.first += static_cast<size_t>(std::count(phrase.begin(), phrase.end(), ' ')) + 1;
    } else if (kept.size() > 1) {
      if (words[kept.first + 1].lower == ",")
        kept.first += 2;
      else if (!one_of(words[kept.first + 1].lower, kNextNouns))
        kept.first += 1;
    }
    return;
  }
}

// Whether the last kept word is a filler that may go.
bool trailing_filler_goes(const RequestWords& words, Kept kept) {
  if (kept.size() < 2) return false;
  const std::string& last = words[kept.last - 1].lower;
  if (!one_of(last, kTrailingFillers)) return false;
  if (one_of(words[kept.last - 2].lower, kKeepers)) return false;
  return !(last == "me" && kept.size() < 3);
}

}  // namespace

std::string_view intent_help_text() { return kHelpText; }

void strip_politeness(RequestWords& words) {
  Kept kept{0, words.size()};
  for (;;) {
    size_t before = kept.size();
    strip_leading_phrase(words, kept);
    if (kept.size() > 0) {
      while (kept.size() > 0 && words[kept.first].lower == ",") ++kept.first;
      if (kept.size() > 2 && words[kept.last - 2].lower == "for" && words[kept.last - 1].lower == "me") {
        kept.last -= 2;
        continue;
      }
      while (trailing_filler_goes(words, kept)) --kept.last;
    }
    if (kept.size() == before) break;
  }
  words.erase(words.begin() + static_cast<std::ptrdiff_t>(kept.last), words.end());
  words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(kept.first));
}

std::optional<std::string> refuse_foreign_action(const RequestWords& words) {
  for (const RequestWord& w : words)
    if (one_of(w.lower, kRefusedWords))
      return fmt::format(
          "\"{}\" is not something this app does: it computes and shows, offline, and changes nothing on the "
          "computer. {}",
          w.typed, kHelpText);
  return std::nullopt;
}

}  // namespace vq
