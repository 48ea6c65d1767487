// Requests about the program rather than the subject, tried before the
// cascade: help, quitting, going home, the navigation panel, the theme, the
// About box and the version, screenshots, copying the answer, and closing
// whatever is open.
#include <fmt/format.h>

#include <algorithm>

#include "base/unicode.h"
#include "intent/cascade.h"
#include "intent/cleanup.h"
#include "intent/figures.h"
#include "intent/inputs.h"

namespace vq {
namespace {

// A result with one action and no note.
RecogniserResult single(Action action) { return PlanPiece{{std::move(action)}, std::nullopt}; }
// A result that only says something: its action list is empty.
RecogniserResult note_only(std::string note) { return PlanPiece{{}, std::move(note)}; }

// True for an empty request as well, so a caller that needs a certain word must test for it
// separately, as home does.
bool all_words_in(const RequestWords& words, std::initializer_list<std::string_view> list) {
  return std::all_of(words.begin(), words.end(), [&](const RequestWord& w) { return is_one_of(w.lower, list); });
}

// The whole phrase has to match, so a longer request that merely contains "help" goes on to the
// later recognisers.
std::optional<RecogniserResult> help(std::string_view phrase) {
  if (!is_one_of(phrase, {"help", "commands", "what can i do", "show commands", "list commands", "what can i say",
                          "what can you do", "how do i use this", "how does this work", "what do you understand"}))
    return std::nullopt;
  return note_only(std::string(intent_help_text()));
}

// Matched as a whole phrase because the same verbs close smaller things: "exit full screen" is not
// in this list and goes on to close_or_back.
std::optional<RecogniserResult> quit(std::string_view phrase) {
  if (!is_one_of(phrase, {"quit", "exit", "quit velqor", "quit the app", "exit the app", "close velqor",
                          "close the app", "close the window", "quit the program", "exit the program",
                          "close the program"}))
    return std::nullopt;
  return single(act::Quit{});
}

std::optional<RecogniserResult> home(const RequestWords& words) {
  // "start" alone reads as a command to compute or open, not as the start page.
  if (words.size() == 1 && words[0].lower == "start") return std::nullopt;
  // Two conditions together: nothing but these filler and travel words, and at least one that
  // names the destination. "take me back home" passes both; "go back" has no destination and is
  // left for close_or_back.
  if (!all_words_in(words, {"go", "me", "to", "us", "the", "all", "way", "get", "back", "take", "home", "page", "main",
                            "show", "open", "head", "jump", "start", "bring", "screen", "return", "navigate",
                            "beginning"}) ||
      !some_word_is(words, {"beginning", "start", "home", "main"}))
    return std::nullopt;
  return single(act::Home{});
}

std::optional<RecogniserResult> navigation(const RequestWords& words) {
  // A word for the panel is required, and "theme" or "figure" rules the request out, so that
  // "switch the theme of the side panel" is left for theme.
  if (!some_word_is(words, {"nav", "menu", "pane", "side", "panel", "drawer", "sidebar", "navigation"}) ||
      some_word_is(words, {"theme", "figure"}))
    return std::nullopt;
  bool show = some_word_is(words, {"show", "open", "bring", "reveal", "expand", "unhide", "display"});
  bool hide = some_word_is(words, {"hide", "close", "dismiss", "collapse", "minimize"});
  // Show and hide words cancel each other: with both present, or neither, only a toggle word still
  // gives an action. A request that just mentions the panel, such as "screenshot of the sidebar",
  // therefore falls through and can reach screenshot.
  if (hide && !show) return single(act::Nav{ShowHide::Hide});
  if (show && !hide) return single(act::Nav{ShowHide::Show});
  if (some_word_is(words, {"flip", "toggle", "switch"})) return single(act::Nav{ShowHide::Toggle});
  return std::nullopt;
}

std::optional<RecogniserResult> theme(const RequestWords& words) {
  // Tests for single words anywhere in the request, not for a phrase, so the checks below must
  // keep out sentences that use "dark" or "light" in another sense.
  bool dark = some_word_is(words, {"dark", "night", "black", "darker"});
  bool light = some_word_is(words, {"day", "light", "white", "bright", "lighter", "brighter"});
  bool theme_word = some_word_is(words, {"mode", "theme", "modes", "color", "themes", "colors", "colour", "scheme",
                                         "colours", "background", "appearance"});
  bool switch_verb = some_word_is(words, {"go", "use", "set", "put", "turn", "make", "flip", "switch", "change",
                                          "toggle", "enable", "activate"});
  // Naming both sides gives no choice to make.
  if (dark && light) return std::nullopt;
  if (dark || light) {
    // Without a theme word or a switching verb only one or two words are accepted: "dark" is a
    // request for the theme, "what is dark matter" is not.
    if (!theme_word && !switch_verb && words.size() > 2) return std::nullopt;
    bool to_dark = dark;
    // Turning one side off means the other: "dark mode off" gives Light, and "exit light mode"
    // gives Dark.
    if (some_word_is(words, {"off", "exit", "leave", "disable", "deactivate"})) to_dark = !to_dark;
    return single(act::Theme{to_dark ? ThemeChoice::Dark : ThemeChoice::Light});
  }
  // Here neither side was named, so the theme flips: "change the theme" toggles it. A theme word
  // alone is not enough, and "change the graph colors" is kept out by "graph".
  if (theme_word && (switch_verb || some_word_is(words, {"other", "opposite"})) &&
      !some_word_is(words, {"graph", "figure"}))
    return single(act::Theme{ThemeChoice::Toggle});
  return std::nullopt;
}

std::optional<RecogniserResult> about(std::string_view phrase) {
  if (!is_one_of(phrase, {"about", "about box", "show about", "open about", "about the app", "about this app",
                          "show the about box", "open the about box", "show about this app"}))
    return std::nullopt;
  return single(act::About{});
}

std::optional<RecogniserResult> version(const RequestWords& words, std::string_view phrase, const IntentContext& c) {
  // "version" alone is enough; in a longer request it needs an asking word beside it, as in "what
  // version is this".
  if (phrase != "version" &&
      !(some_word_is(words, {"version"}) && some_word_is(words, {"which", "what", "show", "tell"})))
    return std::nullopt;
  return note_only(fmt::format("This is VELQOR {}.", c.app_version));
}

// These words introduce a file name or a target, so the description of the region stops before
// them.
bool ends_region_words(std::string_view lower) { return is_one_of(lower, {"called", "named", "as", "to"}); }

// The words naming what the picture shows: after the first "of", or else
// right after the screenshot noun, up to "called", "named", "as" or "to".
RequestWords region_words_of(const RequestWords& words) {
  // Stays at the end when there is neither an "of" nor one of the nouns below, which makes the
  // result empty: "take a picture" names no region.
  size_t start = words.size();
  auto of = std::find_if(words.begin(), words.end(), [](const RequestWord& w) { return w.lower == "of"; });
  if (of != words.end()) {
    // "screenshot of the answer as a.png" has "of" at index 1, so the range starts at 2 and stops
    // at "as", index 4, leaving "the answer". An "of" at the very end gives an empty range.
    start = static_cast<size_t>(of - words.begin()) + 1;
  } else {
    for (size_t i = 0; i < words.size(); ++i) {
      if (is_one_of(words[i].lower, {"capture", "snapshot", "screenshot", "screengrab"})) {
        start = i + 1;
        break;
      }
    }
  }
  // Starting at start keeps the range from turning negative, and an ending word before it has no
  // effect.
  size_t end = start;
  while (end < words.size() && !ends_region_words(words[end].lower)) ++end;
  return RequestWords(words.begin() + static_cast<std::ptrdiff_t>(start),
                      words.begin() + static_cast<std::ptrdiff_t>(end));
}

// The region a part of the window is called by, or none.
std::optional<std::string> named_region(const RequestWords& words) {
  struct Named {
    std::vector<std::string_view> words;
    std::string_view region;
  };
  // Rows are tried from the top and the first match wins, so for a request that mentions words of
  // two rows their order decides. The strings on the right are what is compared with the regions
  // on record in the context.
  static const Named kRegions[] = {
      {{"enlarged", "zoomed", "big"}, "enlarged"},
      {{"figures", "graphs", "plots", "charts", "diagrams"}, "figures"},
      {{"answer", "result", "results", "output", "outputs"}, "answer"},
      {{"inputs", "form", "values"}, "inputs"},
      {{"explanation", "meaning", "formula"}, "explanation"},
      {{"navigation", "sidebar", "menu"}, "navigation"},
      {{"search"}, "search_box"},
      {{"question", "banner"}, "reading"},
  };
  for (const Named& named : kRegions)
    for (std::string_view name : named.words)
      if (mentions_word(words, name)) return std::string(named.region);
  return std::nullopt;
}

std::optional<RecogniserResult> screenshot(const RequestWords& words, IntentContext& c) {
  // The first group is enough by itself. The second holds words with other uses, so it also needs
  // a verb of taking or saving.
  bool trigger = some_word_is(words, {"capture", "snapshot", "screenshot", "screengrab", "screenshots"}) ||
                 (some_word_is(words, {"png", "shot", "photo", "image", "picture"}) &&
                  some_word_is(words, {"get", "take", "save", "grab", "make"}));
  if (!trigger) return std::nullopt;
  std::optional<std::string> file;
  for (const RequestWord& w : words) {
    std::string_view lower = w.lower;
    // The ending is compared in lower case, so "PLOT.PNG" counts too, while the name is kept as
    // typed. The first such word wins, and the size test keeps substr from starting before the
    // text.
    if (utf8_count(lower) >= 4 && lower.size() >= 4 && lower.substr(lower.size() - 4) == ".png") {
      file = w.typed;
      break;
    }
  }
  std::optional<std::string> region;
  RequestWords region_words = region_words_of(words);
  // With no region words, or with one that means the whole window, region stays empty and the
  // steps up to the file name are skipped.
  if (!region_words.empty() && !some_word_is(region_words, {"app", "all", "whole", "window", "screen", "everything"})) {
    // Figures are tried before the named parts. The result is a sentence that goes straight back
    // to the user, a figure number, or neither, and only the last case falls to named_region.
    FigureReference figure = figure_reference(region_words, c);
    if (const auto* reply = std::get_if<FigureReply>(&figure)) return Reply{reply->sentence};
    if (const auto* number = std::get_if<FigureNumber>(&figure)) {
      // An enlarged figure has a region name of its own. An empty optional equals no number, so
      // with nothing enlarged figure 2 gives "figure:2".
      region = c.enlarged_figure == number->number ? std::string("enlarged_figure")
                                                   : fmt::format("figure:{}", number->number);
    } else {
      // An unknown part is answered with a reply that quotes the user's words, not with a picture
      // of something else.
      region = named_region(region_words);
      if (!region)
        return Reply{fmt::format("no part of the window is called \"{}\"; a picture can show the window, the answer, "
                                 "the inputs, the figures, one figure or the explanation",
                                 typed_phrase(region_words))};
    }
    // After a change of page the regions on record describe the old one.
    if (!c.page_changed && !c.regions.empty() &&
        std::find(c.regions.begin(), c.regions.end(), *region) == c.regions.end()) {
      // Region names use underscores; the reply reads "search box" for "search_box".
      std::string spoken = *region;
      std::replace(spoken.begin(), spoken.end(), '_', ' ');
      return Reply{fmt::format("the {} is not on screen now", spoken)};
    }
  }
  if (!file) {
    if (region) {
      std::string name = *region;
      // Windows allows no colon in a file name, so "figure:2" becomes "screenshot-figure-2.png".
      std::replace(name.begin(), name.end(), ':', '-');
      file = fmt::format("screenshot-{}.png", name);
    } else {
      file = "screenshot.png";
    }
  }
  // file has a value on each path by now; region may still be empty.
  return single(act::Screenshot{std::move(*file), std::move(region)});
}

std::optional<RecogniserResult> copy(const RequestWords& words, const IntentContext& c) {
  // Outside a capability view this replies instead of declining, so a request with the word "copy"
  // that gets this far also ends here.
  if (!some_word_is(words, {"copy"})) return std::nullopt;
  if (c.view == "capability") return single(act::CopyAnswer{});
  return Reply{"there is no answer to copy (open a capability first)"};
}

std::optional<RecogniserResult> close_or_back(std::string_view phrase, const IntentContext& c) {
  // An enlarged figure and the About box are closed before anything else; the reading and the
  // steps back come into play only when neither is open.
  bool something_open = c.enlarged_figure.has_value() || c.about_open;
  // Shared by the closing phrases and "never mind": with nothing else open they close the reading
  // if it is shown, or else say that there is nothing to close.
  auto close_reading_or_nothing = [&]() -> RecogniserResult {
    if (c.reading_shown) return single(act::CloseReading{});
    return Reply{"nothing to close: no figure is enlarged and the About box is not open"};
  };
  if (is_one_of(phrase, {"esc", "done", "back", "close", "escape", "dismiss", "go back", "close it", "close this",
                         "close that", "dismiss it", "normal size", "close about", "back to normal", "shrink it back",
                         "make it normal", "close the plot", "exit fullscreen", "close the popup", "close the image",
                         "close the graph", "close the figure", "exit full screen", "close the picture",
                         "leave full screen", "close the about box", "close the enlarged figure"})) {
    if (something_open) return single(act::Close{});
    // With nothing open, back climbs one level: from a capability to its model, from a model to
    // the home page. model_id is tested before it is read. These two phrases do not close the
    // reading.
    if (phrase == "back" || phrase == "go back") {
      if (c.view == "model") return single(act::Home{});
      if (c.view == "capability" && c.model_id) return single(act::Open{*c.model_id, std::nullopt});
      return note_only("This is the home page already.");
    }
    return close_reading_or_nothing();
  }
  // Works like the closing phrases but never changes the page.
  if (phrase == "never mind") {
    if (something_open) return single(act::Close{});
    return close_reading_or_nothing();
  }
  // These name the banner itself, so they act on the reading even while a figure is enlarged or
  // the About box is open.
  if (is_one_of(phrase, {"hide the banner", "close the banner", "hide the reading", "close the reading",
                         "close the message", "close the question", "dismiss the banner", "dismiss the message"})) {
    if (c.reading_shown) return single(act::CloseReading{});
    return Reply{"no question's banner is on screen"};
  }
  return std::nullopt;
}

}  // namespace

// The first recogniser that gives a result ends the search, and a reply that refuses counts as a
// result too. The order therefore matters: "close the menu" is taken by navigation, and "copy a
// screenshot" by screenshot before copy sees it. Declines means that none of them took the
// request.
RecogniserResult answer_whole_phrase(const RequestWords& words, IntentContext& context) {
  std::string phrase = lower_phrase(words);
  if (auto r = help(phrase)) return *r;
  if (auto r = quit(phrase)) return *r;
  if (auto r = home(words)) return *r;
  if (auto r = navigation(words)) return *r;
  if (auto r = theme(words)) return *r;
  if (auto r = about(phrase)) return *r;
  if (auto r = version(words, phrase, context)) return *r;
  if (auto r = screenshot(words, context)) return *r;
  if (auto r = copy(words, context)) return *r;
  if (auto r = close_or_back(phrase, context)) return *r;
  return Declines{};
}

}  // namespace vq
