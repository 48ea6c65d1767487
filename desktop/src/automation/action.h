#pragma once
// An action: one thing a user or an automation run does to the window or to a
// recording. The window's buttons and keys queue actions; the executor runs
// them at the end of the frame, and the automation driver runs them step by
// step. Every action has a one-line text form that people type, and one
// canonical text that reports, plans and the log write back.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "action/args.h"
#include "base/result.h"

namespace vq {

namespace act {
struct Home {
  friend bool operator==(const Home&, const Home&) = default;
};
struct Search {
  std::string text;  // may be empty
  friend bool operator==(const Search&, const Search&) = default;
};
struct Choose {
  uint64_t index = 1;  // search result, from 1
  friend bool operator==(const Choose&, const Choose&) = default;
};
struct Open {
  std::string model;
  std::optional<std::string> capability;
  friend bool operator==(const Open&, const Open&) = default;
};
struct Ask {
  std::string question;
  friend bool operator==(const Ask&, const Ask&) = default;
};
struct Set {
  std::string input;
  std::string value;  // from the text form, the unit too ("120 ohm")
  std::optional<std::string> unit;
  friend bool operator==(const Set&, const Set&) = default;
};
struct Find {
  std::string symbol;
  friend bool operator==(const Find&, const Find&) = default;
};
struct Compute {
  friend bool operator==(const Compute&, const Compute&) = default;
};
struct Reset {
  friend bool operator==(const Reset&, const Reset&) = default;
};
struct Tab {
  Panel tab = Panel::Inputs;
  friend bool operator==(const Tab&, const Tab&) = default;
};
struct Figure {
  ScreenRef reference;
  friend bool operator==(const Figure&, const Figure&) = default;
};
struct Enlarge {
  ScreenRef reference;
  friend bool operator==(const Enlarge&, const Enlarge&) = default;
};
struct NextFigure {
  friend bool operator==(const NextFigure&, const NextFigure&) = default;
};
struct PreviousFigure {
  friend bool operator==(const PreviousFigure&, const PreviousFigure&) = default;
};
struct Reading {
  ScreenRef reference;
  friend bool operator==(const Reading&, const Reading&) = default;
};
struct CloseReading {
  friend bool operator==(const CloseReading&, const CloseReading&) = default;
};
struct Close {
  friend bool operator==(const Close&, const Close&) = default;
};
struct About {
  friend bool operator==(const About&, const About&) = default;
};
struct Theme {
  ThemeChoice theme = ThemeChoice::Toggle;
  friend bool operator==(const Theme&, const Theme&) = default;
};
struct Nav {
  ShowHide show = ShowHide::Toggle;
  friend bool operator==(const Nav&, const Nav&) = default;
};
struct Scroll {
  std::string region;  // one of the six scrolling areas, lower case
  ScrollAmount amount;
  friend bool operator==(const Scroll&, const Scroll&) = default;
};
struct Resize {
  float width = 0;  // points
  float height = 0;
  friend bool operator==(const Resize&, const Resize&) = default;
};
struct Wait {
  uint64_t ms = 0;
  friend bool operator==(const Wait&, const Wait&) = default;
};
struct WaitIdle {
  friend bool operator==(const WaitIdle&, const WaitIdle&) = default;
};
struct Screenshot {
  std::string file;
  std::optional<std::string> region;
  friend bool operator==(const Screenshot&, const Screenshot&) = default;
};
struct CopyAnswer {
  friend bool operator==(const CopyAnswer&, const CopyAnswer&) = default;
};
struct State {
  std::optional<std::string> file;  // none reports the snapshot instead of saving it
  friend bool operator==(const State&, const State&) = default;
};
struct Quit {
  friend bool operator==(const Quit&, const Quit&) = default;
};
struct Intent {
  std::string text;
  bool run = true;  // false only plans
  friend bool operator==(const Intent&, const Intent&) = default;
};
struct RecordStart {
  std::string file;
  std::optional<uint32_t> fps;
  friend bool operator==(const RecordStart&, const RecordStart&) = default;
};
struct RecordStop {
  friend bool operator==(const RecordStop&, const RecordStop&) = default;
};
struct Caption {
  std::string text;
  std::optional<float> seconds;
  friend bool operator==(const Caption&, const Caption&) = default;
};
struct Title {
  std::string title;
  std::string subtitle;  // empty for none
  std::optional<std::string> narrate;
  std::optional<std::string> chapter;
  std::optional<float> seconds;
  friend bool operator==(const Title&, const Title&) = default;
};
struct Narrate {
  std::string text;
  std::optional<std::string> caption;
  bool block = false;  // hold the video until the spoken line has ended
  friend bool operator==(const Narrate&, const Narrate&) = default;
};
struct Chapter {
  std::string title;
  friend bool operator==(const Chapter&, const Chapter&) = default;
};
struct Zoom {
  std::optional<std::string> region;  // none zooms out
  std::optional<float> seconds;
  friend bool operator==(const Zoom&, const Zoom&) = default;
};
struct Highlight {
  std::string region;
  std::optional<float> seconds;
  friend bool operator==(const Highlight&, const Highlight&) = default;
};
}  // namespace act

// The 37 kinds; the alternative's index is the kind's number. Kinds 0 to 21
// and 25 act on the window (the executor); the others are the driver's own.
using Action = std::variant<act::Home, act::Search, act::Choose, act::Open, act::Ask, act::Set, act::Find,
                            act::Compute, act::Reset, act::Tab, act::Figure, act::Enlarge, act::NextFigure,
                            act::PreviousFigure, act::Reading, act::CloseReading, act::Close, act::About,
                            act::Theme, act::Nav, act::Scroll, act::Resize, act::Wait, act::WaitIdle,
                            act::Screenshot, act::CopyAnswer, act::State, act::Quit, act::Intent,
                            act::RecordStart, act::RecordStop, act::Caption, act::Title, act::Narrate,
                            act::Chapter, act::Zoom, act::Highlight>;

// The first words the text form knows, synonyms included ("quit" and
// "exit"), in the order the reference of the automation language
// (docs/DESKTOP_AUTOMATION.md) gives them; any other first word is an
// unknown action.
std::span<const std::string_view> action_keywords();

// One line of the text form ("set R1 120 ohm", "zoom answer 2s"), or one
// error sentence ("empty action", "unknown action \"{}\" (docs/DESKTOP_AUTOMATION.md
// lists them)", a usage sentence, or an argument parser's sentence).
BasicResult<Action, std::string> parse_action_text(std::string_view line);

// The action's canonical text, as step reports, plans and the log write it
// ("home", "open {}/{}", "resize 1600x1000"). It does not always read back as
// the same action: a set's unit, a narration's caption and block, and a
// title's narration and chapter are not written, and texts are not escaped.
std::string format_action(const Action& action);

// The canonical texts of the actions, in order.
std::vector<std::string> actions_to_texts(const std::vector<Action>& actions);

}  // namespace vq
