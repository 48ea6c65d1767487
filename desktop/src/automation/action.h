#pragma once
// An action: one thing a user or an automation run does to the window or to a
// recording. The window's buttons and keys queue actions; the executor runs
// them at the end of the frame, and the automation driver runs them step by
// step.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vq {

enum class ThemeChoice { Light, Dark, Toggle };
enum class ShowHide { Hide, Show, Toggle };

namespace act {
struct Home {};
struct Open {
  std::string model;
  std::optional<std::string> capability;
};
struct Ask {
  std::string question;
};
struct Compute {};
struct NextFigure {};
struct PreviousFigure {};
struct Close {};
struct About {};
struct Theme {
  ThemeChoice theme = ThemeChoice::Toggle;
};
struct Nav {
  ShowHide show = ShowHide::Toggle;
};
struct Screenshot {
  std::string file;
  std::optional<std::string> region;
};
struct Quit {};
struct Intent {
  std::string text;
  bool run = true;
};
struct RecordStart {
  std::string file;
  std::optional<uint32_t> fps;
};
struct RecordStop {};
}  // namespace act

using Action = std::variant<act::Home, act::Open, act::Ask, act::Compute, act::NextFigure,
                            act::PreviousFigure, act::Close, act::About, act::Theme, act::Nav,
                            act::Screenshot, act::Quit, act::Intent, act::RecordStart, act::RecordStop>;

// The action's canonical text, as step reports and the log write it ("home",
// "open {}/{}", "screenshot {}", "do {}", ...).
std::string format_action(const Action& action);

}  // namespace vq
