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

// Step 1 of a pass: the first leading phrase that begins the words goes
// ("next" only before a command: "next figure" and "next" alone stay).
void strip_leading_phrase(RequestWords& words) {
  for (std::string_view phrase : kLeadingPhrases) {
    std::optional<size_t> at = find_phrase(words, phrase);
    if (at != size_t{0}) continue;
    if (phrase != "next") {
      size_t n = static_cast<size_t>(std::count(phrase.begin(), phrase.end(), ' ')) + 1;
      words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(n));
    } else if (words.size() > 1) {
      if (words[1].lower == ",")
        words.erase(words.begin(), words.begin() + 2);
      else if (!one_of(words[1].lower, kNextNouns))
        words.erase(words.begin());
    }
    return;
  }
}

// Whether the last word is a filler that may go.
bool trailing_filler_goes(const RequestWords& words) {
  if (words.size() < 2) return false;
  const std::string& last = words.back().lower;
  if (!one_of(last, kTrailingFillers)) return false;
  if (one_of(words[words.size() - 2].lower, kKeepers)) return false;
  return !(last == "me" && words.size() < 3);
}

}  // namespace

std::string_view intent_help_text() { return kHelpText; }

void strip_politeness(RequestWords& words) {
  for (;;) {
    size_t before = words.size();
    strip_leading_phrase(words);
    if (!words.empty()) {
      while (!words.empty() && words.front().lower == ",") words.erase(words.begin());
      size_t n = words.size();
      if (n > 2 && words[n - 2].lower == "for" && words[n - 1].lower == "me") {
        words.resize(n - 2);
        continue;
      }
      while (trailing_filler_goes(words)) words.pop_back();
    }
    if (words.size() == before) return;
  }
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
