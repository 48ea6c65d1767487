#include "automation/action.h"

namespace vq {
namespace {

// A file name with white space is written between double quotes.
std::string quote_if_spaced(const std::string& text) {
  for (char c : text)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return "\"" + text + "\"";
  return text;
}

struct Formatter {
  std::string operator()(const act::Home&) const { return "home"; }
  std::string operator()(const act::Open& a) const {
    return a.capability ? "open " + a.model + "/" + *a.capability : "open " + a.model;
  }
  std::string operator()(const act::Ask& a) const { return "ask " + a.question; }
  std::string operator()(const act::Compute&) const { return "compute"; }
  std::string operator()(const act::NextFigure&) const { return "next figure"; }
  std::string operator()(const act::PreviousFigure&) const { return "previous figure"; }
  std::string operator()(const act::Close&) const { return "close"; }
  std::string operator()(const act::About&) const { return "about"; }
  std::string operator()(const act::Theme& a) const {
    switch (a.theme) {
      case ThemeChoice::Light: return "theme light";
      case ThemeChoice::Dark: return "theme dark";
      case ThemeChoice::Toggle: break;
    }
    return "theme toggle";
  }
  std::string operator()(const act::Nav& a) const {
    switch (a.show) {
      case ShowHide::Hide: return "nav hide";
      case ShowHide::Show: return "nav show";
      case ShowHide::Toggle: break;
    }
    return "nav toggle";
  }
  std::string operator()(const act::Screenshot& a) const {
    return a.region ? "screenshot " + a.file + " " + *a.region : "screenshot " + a.file;
  }
  std::string operator()(const act::Quit&) const { return "quit"; }
  std::string operator()(const act::Intent& a) const { return (a.run ? "do " : "plan ") + a.text; }
  std::string operator()(const act::RecordStart& a) const {
    std::string text = "record start " + quote_if_spaced(a.file);
    if (a.fps) text += " " + std::to_string(*a.fps);
    return text;
  }
  std::string operator()(const act::RecordStop&) const { return "record stop"; }
};

}  // namespace

std::string format_action(const Action& action) { return std::visit(Formatter{}, action); }

}  // namespace vq
