#pragma once
// The page the window's central area shows: home, a model's page, or an open
// capability with its form, its answer and its figures.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "action/args.h"
#include "app/texture.h"
#include "compute/answer.h"
#include "compute/figure.h"
#include "compute/form.h"
#include "data/model_store.h"

namespace vq {

struct HomePage {};

struct ModelPage {
  std::string model_id;
};

// One picture of a figure at one size.
struct FigureTexture {
  std::optional<TextureHandle> texture;  // the pixels shown
  std::optional<bool> drawing;           // the theme of a drawing under way
  uint32_t drawing_width = 0;            // pixel width asked of that drawing
  uint32_t width = 0;                    // pixel width of the last drawing answered; 0 before any
  bool dark = false;                     // the theme of that drawing
};

// One figure of the open capability's answer, with its two pictures: the
// thumbnail of the figures panel and the enlarged view.
struct FigureSlot {
  FigureTexture thumbnail;
  FigureTexture enlarged;
  DrawnFigure figure;
  struct Size {
    float width = 520;
    float height = 340;
  } size;  // points
};

struct CapabilityPage {
  std::string id;     // the capability key
  std::string title;  // its display name
  std::string topic;  // the first catalog topic that lists it; empty when none does
  CapabilityForm form;
  std::vector<FigureSlot> figures;  // of the current answer; replaced whole when an answer arrives
  std::optional<Answer> answer;     // of the last finished computation
  std::optional<std::string> focus_input;  // an input the inputs panel is to scroll into view
  ModelEntry model;
  const CapData* data = nullptr;  // none when the model data lacks the key
  size_t selected_figure = 0;
  Panel narrow_tab = Panel::Inputs;  // the tab the narrow layout shows
  Panel wide_tab = Panel::Figures;   // figures or explanation, when the wide layout shows tabs
  bool find_open = false;            // the inputs card shows its Find row
  bool computing = false;  // a computation for the current generation runs
  bool edited = false;     // the inputs no longer are the worked example's
};

using Page = std::variant<HomePage, ModelPage, CapabilityPage>;

}  // namespace vq
