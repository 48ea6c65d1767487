#pragma once
// The page the window's central area shows: home, a model's page, or an open
// capability. The computation bridge fills the capability page with its form,
// answer and figures.
#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace vq {

struct HomePage {};

struct ModelPage {
  std::string model_id;
};

// One figure of the open capability, with its two pictures: the thumbnail of
// the figures panel and the enlarged view.
struct FigureSlot {
  bool thumbnail_drawing = false;
  bool enlarged_drawing = false;
};

struct CapabilityPage {
  std::string model_id;
  std::string key;
  bool computing = false;  // a computation for the current generation runs
  bool edited = false;     // an input differs from the worked example
  std::vector<FigureSlot> figures;
  size_t selected_figure = 0;
};

using Page = std::variant<HomePage, ModelPage, CapabilityPage>;

}  // namespace vq
