// Region texts made into boxes of pixels, the element each window action
// works on, and the window's picture as an image.
#include "automation/regions.h"

#include <gtest/gtest.h>

#include "support/harness.h"

namespace vq {
namespace regions_test {

// Turning both outcomes into one string lets a single expected column hold boxes and refusals
// alike. A box reads as left, top, width, height.
std::string box_text(const BasicResult<PixelBox, std::string>& r) {
  if (!r.ok()) return r.error();
  const PixelBox& b = r.value();
  return std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.width) + "," +
         std::to_string(b.height);
}

// The refusal of a text that is neither a region on screen nor a box.
std::string no_region(const std::string& text, const std::string& nearest) {
  // The whole sentence is built here, so a change of wording or of the order of the nearest names
  // fails every case that uses it.
  return "no region \"" + text + "\" on screen: give x,y,w,h in pixels or a region's name (nearest on screen: " +
         nearest + ")";
}

TEST(Regions, TextsToBoxes) {
  // A ScreenRect holds two corners in points, not a corner and a size: content runs from (10, 20)
  // to (110, 70), so it is 100 wide and 50 high. At 1.5 pixels a point that gives 15,30,150,75.
  std::map<std::string, ScreenRect> map{{"answer", {0, 0, 5, 5}}, {"content", {10, 20, 110, 70}}};
  struct Case {
    const char* text;
    float ppp;
    uint32_t w, h;
    std::string expected;
  };
  // Names are looked up with their case, so "Content" is refused although content is its nearest
  // name. Numbers are cut to whole pixels, and pieces that are not numbers are dropped before the
  // count must come to four. A negative corner moves to 0 and keeps the size (-5 with width 50
  // gives 0 and 50), while a box past the far edge is shortened (90 with width 50 in 100 leaves
  // 10). A size of zero or less becomes 1, but a left edge at the full width, 100 of 100, is
  // refused as outside.
  const Case cases[] = {
      {"content", 1.5f, 2000, 2000, "15,30,150,75"},
      {"content", 1, 60, 2000, "10,20,50,50"},  // clamped into the picture
      {"Content", 1, 2000, 2000, no_region("Content", "content, answer")},
      {"-5,-5,50,50", 1, 100, 100, "0,0,50,50"},
      {"90,90,50,50", 1, 100, 100, "90,90,10,10"},
      {"100,0,10,10", 1, 100, 100, "the region \"100,0,10,10\" is outside the window"},
      {"0,0,0,0", 1, 100, 100, "0,0,1,1"},
      {"a,10,20,30,40", 1, 100, 100, "10,20,30,40"},
      {" 10, 20, 30 , 40 ", 1, 100, 100, "10,20,30,40"},
      {"10.9,20.2,30.7,-4", 1, 100, 100, "10,20,30,1"},
      {"10,20,300", 1, 100, 100, no_region("10,20,300", "answer, content")},
      {"1,2,3,4,5", 1, 100, 100, no_region("1,2,3,4,5", "answer, content")},
      // A piece that reads as NaN is no number; infinities are clamped.
      {"nan,1,2,3,4", 1, 100, 100, "1,2,3,4"},
      {"0,0,inf,inf", 1, 100, 100, "0,0,100,100"},
      {"inf,0,5,5", 1, 100, 100, "the region \"inf,0,5,5\" is outside the window"},
      {"0,0,10000,10000", 1, 100, 100, "0,0,100,100"},
  };
  for (const Case& c : cases) EXPECT_EQ(box_text(resolve_region(c.text, map, c.ppp, c.w, c.h)), c.expected) << c.text;
  // With an empty map there are no near names to offer, so the refusal has an ending of its own.
  EXPECT_EQ(box_text(resolve_region("x", {}, 1, 10, 10)),
            "no region \"x\" on screen: give x,y,w,h in pixels (no region is on screen now)");
}

// A name that is no region's is answered with the few regions nearest to
// it, by edit distance without the case of A to Z (a name typed in part is
// near the names it begins), not with every region on screen.
TEST(Regions, AnUnknownNameGetsTheNearestRegions) {
  std::map<std::string, ScreenRect> map;
  for (const char* name : {"about_button", "answer", "ask_box", "ask_button", "compute_button", "content",
                           "copy_button", "figure:1", "figure:2", "figures", "input:c", "input:k", "input:m", "inputs",
                           "top_bar"})
    map[name] = {0, 0, 1, 1};
  // Sixty long names crowd the map to show that the answer stays at five names. The number at the
  // end keeps the keys distinct, since the repeated letter comes round again after 26.
  for (int i = 0; i < 60; ++i)
    map["capability:" + std::string(30, char('a' + i % 26)) + std::to_string(i)] = {0, 0, 1, 1};
  // "Compute" is seven characters short of compute_button and closer to content by plain edits,
  // yet compute_button leads because the typed text begins it. Names equally near come in
  // alphabetical order, as figure:1, figure:2 and figures do for "fig". "input:M" differs from
  // input:m by case alone, which puts that name first but still does not resolve it.
  const std::pair<const char*, const char*> cases[] = {
      {"contnet", "content, answer, compute_button, copy_button, figures"},
      {"Compute", "compute_button, content, inputs, copy_button, input:c"},
      {"input:M", "input:m, input:c, input:k, inputs, about_button"},
      {"answr", "answer, ask_box, ask_button, about_button, figure:1"},
      {"fig", "figure:1, figure:2, figures, input:c, input:k"},
  };
  for (const auto& [typed, nearest] : cases)
    EXPECT_EQ(box_text(resolve_region(typed, map, 1, 100, 100)), no_region(typed, nearest));
}

TEST(Regions, FindRegionUsesTheWindowSize) {
  testing::Harness h({}, testing::HarnessOptions{.width = 100, .height = 100});
  // The region goes into the previous screen's record, which is where find_region looks the name
  // up.
  h.state().previous_screen_record.regions["content"] = {10, 10, 200, 200};
  FrameContext ctx;
  // The screen size is in points, so 100 points at 2 pixels a point make a picture 200 pixels
  // wide. The region starts at 10 * 2 = 20 and would end at 400. It is cut at 200, which leaves a
  // width and height of 180.
  ctx.pixels_per_point = 2;
  ctx.screen_width = 100;
  ctx.screen_height = 100;
  auto box = find_region(h.state(), ctx, "content");
  ASSERT_TRUE(box.ok()) << box.error();
  EXPECT_EQ(box.value(), (std::array<float, 4>{20, 20, 180, 180}));
}

TEST(Regions, WidgetIds) {
  testing::Harness h;
  // An element has an id here just when its region was recorded, so these entries stand for what
  // is drawn.
  auto& regions = h.state().previous_screen_record.regions;
  regions["input:r1"] = {0, 0, 10, 10};
  regions["result:3"] = {0, 0, 10, 10};
  regions["closest:2"] = {0, 0, 10, 10};
  regions["reading:1"] = {0, 0, 10, 10};
  regions["tab:figures"] = {0, 0, 10, 10};
  regions["capability:damped_oscillator_parameters"] = {0, 0, 10, 10};
  regions["copy_button"] = {0, 0, 10, 10};
  struct Case {
    Action action;
    std::optional<std::string> expected;
  };
  // The id is built from the action and then looked for among the recorded regions: R1 becomes
  // input:r1 and is found, while R2 has no entry and gives nothing. A numbered reading may be
  // found under reading: or closest:, as numbers 1 and 2 show. Open matches a spelled-out
  // capability through its key in small letters with underscores, and without a capability it has
  // no element to point at.
  const Case cases[] = {
      {act::Set{"R1", "120 ohm", std::nullopt}, "input:r1"},
      {act::Set{"R2", "1", std::nullopt}, std::nullopt},
      {act::Choose{3}, "result:3"},
      {act::Choose{4}, std::nullopt},
      {act::Reading{ScreenRef::numbered(2)}, "closest:2"},
      {act::Reading{ScreenRef::numbered(1)}, "reading:1"},
      {act::Reading{ScreenRef::titled("x")}, std::nullopt},
      {act::Tab{Panel::Figures}, "tab:figures"},
      {act::Open{"Differential Equations", "DAMPED OSCILLATOR PARAMETERS"}, "capability:damped_oscillator_parameters"},
      {act::Open{"differential_equations", std::nullopt}, std::nullopt},
      {act::CopyAnswer{}, "copy_button"},
      {act::Home{}, std::nullopt},  // not drawn
      {act::Figure{ScreenRef::numbered(1)}, std::nullopt},  // no capability open
      {act::Wait{5}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(widget_id(h.state(), c.action), c.expected) << format_action(c.action);
}

TEST(Regions, PicturesToImages) {
  // Four pixels of four bytes need 16 bytes, so 15 is one too few and the picture is refused
  // before its data is used.
  WindowPicture short_one{2, 2, std::vector<uint8_t>(15, 0)};
  EXPECT_EQ(picture_to_image(short_one).error(), "the picture has no pixels");
  WindowPicture picture{3, 2, {}};
  // Every byte equals its own index, so the bytes left after a crop tell exactly where they were
  // taken from.
  for (uint8_t i = 0; i < 24; ++i) picture.rgba.push_back(i);
  auto image = picture_to_image(picture);
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image.value().rgba, picture.rgba);
  // A row is 3 * 4 = 12 bytes. Row 1, column 1 therefore starts at 12 + 4 = 16, and two pixels
  // take the bytes 16 to 23.
  WindowPicture cut = crop_picture(picture, PixelBox{1, 1, 2, 1});
  EXPECT_EQ(cut.width, 2u);
  EXPECT_EQ(cut.rgba, (std::vector<uint8_t>{16, 17, 18, 19, 20, 21, 22, 23}));
}

}  // namespace regions_test
}  // namespace vq
