/*
 * Turns region names, typed coordinates and actions into places on the window, and cuts pictures
 * to them. widget_id maps an action to a region name and gives it just when that region is in the
 * previous screen record; find_region hands such a name, or typed text, to resolve_region, which
 * returns a pixel box clipped to the window. Regions are recorded in points and scaled by
 * pixels_per_point, while typed numbers are already pixels. picture_to_image and crop_picture work
 * on RGBA bytes, four to a pixel, and crop_picture relies on a box that fits its image.
 */
#include "automation/regions.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "action/args.h"
#include "app/state.h"
#include "automation/lookup.h"
#include "base/unicode.h"
#include "shell/product.h"

namespace vq {
namespace {

// The whole part of a float as an unsigned pixel position: negative values
// and NaN give 0, values past the unsigned range its largest value.
uint32_t whole_pixels(float value) {
  // Written as a negated comparison so that NaN, which is greater than nothing, also ends here.
  if (!(value > 0)) return 0;
  // The bound is 2 to the power 32, which a float holds exactly, unlike the largest uint32_t.
  // Converting a float at or past it would be undefined.
  if (value >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

// Rounded half away from zero.
float rounded(float value) { return std::round(value); }

// Reads comma-separated text such as "10, 20, 300, 40". Pieces that are not numbers are skipped,
// so "box,10,20,300,40" reads the same.
std::optional<std::array<float, 4>> four_numbers(std::string_view text) {
  std::vector<float> numbers;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    // For the last piece the count is npos, which takes the rest of the text.
    std::string_view piece = trim_ws(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    // A piece that reads as NaN says nothing about a position: it is skipped
    // like any other word.
    if (std::optional<float> f = read_f32(piece); f && !std::isnan(*f)) numbers.push_back(*f);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Counted after the skipping: three numbers or five give none, and the text is then reported as
  // an unknown region.
  if (numbers.size() != 4) return std::nullopt;
  return std::array<float, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// The names of the regions on screen nearest to the text, nearest first
// (ties in the map's order), at most kNearestRegions of them: a list of
// every region would run to over a thousand characters on the home page.
constexpr size_t kNearestRegions = 5;

std::string nearest_region_names(std::string_view text, const std::map<std::string, ScreenRect>& regions) {
  std::vector<std::string> names;
  names.reserve(regions.size());
  for (const auto& [name, rect] : regions) names.push_back(name);
  std::string joined;
  for (const std::string& name : nearest_by_spelling(text, names, kNearestRegions)) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

bool has_region(const AppState& state, const std::string& name) {
  // The names are those of the previous screen record, so an element counts as on screen once it
  // has been recorded there.
  return state.previous_screen_record.regions.count(name) != 0;
}

}  // namespace

BasicResult<PixelBox, std::string> resolve_region(std::string_view text, const std::map<std::string, ScreenRect>& regions,
                                                  float pixels_per_point, uint32_t width, uint32_t height) {
  std::array<float, 4> box;
  // Names are tried before numbers, so a region whose name looks like coordinates is still found
  // by its name.
  if (auto named = regions.find(std::string(text)); named != regions.end()) {
    const ScreenRect& r = named->second;
    float p = pixels_per_point;
    // Points become pixels here. The corner and the size are rounded separately, so the right edge
    // may differ by a pixel from the rounded right edge of the region.
    box = {rounded(p * r.left), rounded(p * r.top), rounded(p * (r.right - r.left)), rounded(p * (r.bottom - r.top))};
  } else if (std::optional<std::array<float, 4>> numbers = four_numbers(text)) {
    // Taken as pixels, without pixels_per_point.
    box = *numbers;
  } else {
    if (regions.empty())
      return fmt::format("no region \"{}\" on screen: give x,y,w,h in pixels (no region is on screen now)", text);
    return fmt::format("no region \"{}\" on screen: give x,y,w,h in pixels or a region's name (nearest on screen: {})",
                       text, nearest_region_names(text, regions));
  }
  PixelBox out;
  // Fractions are cut off, 10.9 becoming 10, and a negative corner becomes 0 while the size stays
  // as given.
  out.x = whole_pixels(box[0]);
  out.y = whole_pixels(box[1]);
  // Written so that NaN becomes 1 too.
  uint32_t w = whole_pixels(box[2] >= 1 ? box[2] : 1.0f);
  uint32_t h = whole_pixels(box[3] >= 1 ? box[3] : 1.0f);
  // The test on the corner comes first because width - out.x would wrap around for a corner beyond
  // the window. In a window 800 wide, x 700 with width 200 leaves 100, and x 800 leaves 0, which
  // is refused below.
  out.width = out.x >= width ? 0 : std::min(w, width - out.x);
  out.height = out.y >= height ? 0 : std::min(h, height - out.y);
  if (out.width == 0 || out.height == 0) return fmt::format("the region \"{}\" is outside the window", text);
  return out;
}

BasicResult<std::array<float, 4>, std::string> find_region(const AppState& state, const FrameContext& ctx,
                                                            std::string_view text) {
  auto pixels = [&](float points) {
    // The window size arrives in points and is scaled and rounded like a named region, so both are
    // in the same pixels when the box is clipped.
    float v = rounded(points * ctx.pixels_per_point);
    return whole_pixels(v);
  };
  BasicResult<PixelBox, std::string> box =
      resolve_region(text, state.previous_screen_record.regions, ctx.pixels_per_point, pixels(ctx.screen_width),
                     pixels(ctx.screen_height));
  if (!box.ok()) return box.error();
  const PixelBox& b = box.value();
  return std::array<float, 4>{static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.width),
                              static_cast<float>(b.height)};
}

// Copies the pixels after checking that there are enough of them. Bytes beyond width * height * 4
// are left out of the copy, so the result's size matches its dimensions.
BasicResult<WindowPicture, std::string> picture_to_image(const WindowPicture& picture) {
  // The bytes are divided by four and not the pixels multiplied, and the product is taken in
  // size_t, so a large picture does not overflow 32 bits. A 2 by 2 picture with 15 bytes counts as
  // 3 pixels and is refused.
  if (picture.rgba.size() / 4 < static_cast<size_t>(picture.width) * picture.height)
    return std::string("the picture has no pixels");
  WindowPicture image;
  image.width = picture.width;
  image.height = picture.height;
  image.rgba.assign(picture.rgba.begin(),
                    picture.rgba.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(picture.width) * picture.height * 4));
  return image;
}

// The box must lie inside the image, as one from resolve_region does when it was given the image's
// width and height; the rows are copied without a further check.
WindowPicture crop_picture(const WindowPicture& image, const PixelBox& box) {
  WindowPicture out;
  out.width = box.width;
  out.height = box.height;
  out.rgba.resize(static_cast<size_t>(box.width) * box.height * 4);
  size_t row = static_cast<size_t>(box.width) * 4;
  for (uint32_t y = 0; y < box.height; ++y) {
    // Offset of the row's first byte: in an image 100 wide, a box at 10,5 starts its row 2 at (7 *
    // 100 + 10) * 4 = 2840.
    const uint8_t* from = image.rgba.data() + ((static_cast<size_t>(box.y) + y) * image.width + box.x) * 4;
    std::copy(from, from + row, out.rgba.data() + y * row);
  }
  return out;
}

std::optional<std::string> capability_key_for(std::string_view name, std::string_view model_id) {
  BasicResult<ArgText, std::string> key = find_capability_by_name(model_id, name);
  // The error text is dropped: an unknown or unclear name simply has no key.
  if (!key.ok()) return std::nullopt;
  return key.value().text;
}

namespace {

// The region name of the action's element, before it is checked against the
// regions drawn.
struct WidgetName {
  // Used for what is on screen: the spelling of input symbols, the figures of the page and the
  // closest readings.
  const AppState& state;

  std::optional<std::string> operator()(const act::Home&) const { return "home_button"; }
  std::optional<std::string> operator()(const act::Search&) const { return "search_box"; }
  std::optional<std::string> operator()(const act::Choose& a) const { return fmt::format("result:{}", a.index); }
  std::optional<std::string> operator()(const act::Open& a) const {
    // Opening a model without naming a capability has no single element to point at.
    if (!a.capability) return std::nullopt;
    std::string key;
    if (BasicResult<ArgText, std::string> model = resolve_model(a.model); model.ok())
      key = capability_key_for(*a.capability, model.value().text).value_or("");
    // If the model or the capability is not found the key is empty, and widget_id drops the bare
    // "capability:" unless a region has just that name.
    return "capability:" + key;
  }
  std::optional<std::string> operator()(const act::Ask&) const { return "ask_box"; }
  std::optional<std::string> operator()(const act::Set& a) const {
    // The input's region as the page spells its symbol, when one differs
    // from the step's symbol only in the case of ASCII letters.
    const std::string prefix = "input:";
    // The prefix must match exactly and the symbol without case, so a step's "t_in" finds
    // "input:T_in". When several regions differ just in case, the first in the map's order is
    // taken.
    for (const auto& [name, rect] : state.previous_screen_record.regions)
      if (name.size() == prefix.size() + a.input.size() && name.compare(0, prefix.size(), prefix) == 0 &&
          lower_ascii(std::string_view(name).substr(prefix.size())) == lower_ascii(a.input))
        return name;
    // No region matched, so widget_id will answer none for this name.
    return prefix + a.input;
  }
  std::optional<std::string> operator()(const act::Find&) const { return "find"; }
  std::optional<std::string> operator()(const act::Compute&) const { return "compute_button"; }
  std::optional<std::string> operator()(const act::Reset&) const { return "reset_button"; }
  std::optional<std::string> operator()(const act::Tab& a) const {
    return fmt::format("tab:{}", panel_word(a.tab));
  }
  std::optional<std::string> operator()(const act::Figure& a) const {
    // The reference is looked up among the titles of the current page; one that fits no figure
    // gives no element.
    std::optional<uint64_t> n = figure_number_for(state, a.reference);
    if (!n) return std::nullopt;
    return fmt::format("figure_tab:{}", *n);
  }
  std::optional<std::string> operator()(const act::Enlarge& a) const {
    std::optional<uint64_t> n = figure_number_for(state, a.reference);
    if (!n) return std::nullopt;
    return fmt::format("figure:{}", *n);
  }
  std::optional<std::string> operator()(const act::NextFigure&) const { return "next_button"; }
  std::optional<std::string> operator()(const act::PreviousFigure&) const { return "previous_button"; }
  std::optional<std::string> operator()(const act::Reading& a) const {
    // A reading referred to in any way but by number gets no element.
    if (a.reference.kind != ScreenRef::Kind::Number) return std::nullopt;
    std::string closest = fmt::format("closest:{}", a.reference.number);
    // The "closest:" region is preferred when it is on screen; otherwise the plain reading's name
    // is returned, for widget_id to check.
    if (has_region(state, closest)) return closest;
    return fmt::format("reading:{}", a.reference.number);
  }
  std::optional<std::string> operator()(const act::Close&) const { return "close_button"; }
  std::optional<std::string> operator()(const act::About&) const { return "about_button"; }
  std::optional<std::string> operator()(const act::Theme&) const { return "theme_button"; }
  std::optional<std::string> operator()(const act::Nav&) const { return "nav_button"; }
  std::optional<std::string> operator()(const act::CopyAnswer&) const { return "copy_button"; }
  template <class A>
  std::optional<std::string> operator()(const A&) const {
    // Taken by every action without an overload above. A new kind of action therefore compiles
    // without a word and has no element until it gets one.
    return std::nullopt;
  }
};

}  // namespace

std::optional<std::string> widget_id(const AppState& state, const Action& action) {
  std::optional<std::string> name = std::visit(WidgetName{state}, action);
  // This check lets callers pass the name on to find_region for the same state, where it is found
  // as a region and not read as numbers.
  if (!name || !has_region(state, *name)) return std::nullopt;
  return name;
}

std::optional<uint64_t> figure_number_for(const AppState& state, const ScreenRef& reference) {
  BasicResult<std::vector<std::string>, std::string> titles = figure_titles(state.page);
  if (!titles.ok()) return std::nullopt;
  BasicResult<size_t, std::string> index = find_on_screen(reference, titles.value());
  if (!index.ok()) return std::nullopt;
  // Figure numbers count from 1 and the index from 0, so the first title on the page is figure 1.
  return static_cast<uint64_t>(index.value()) + 1;
}

}  // namespace vq
