/*
 * Drives a recorder over small pictures and checks how many frames are written, which pixels they
 * hold and what key the last one got. The helper starts a writer on a picture; the tests then call
 * the hold, zoom and highlight functions, which record runs of frames, or set overlays in the
 * recorder's fields and step with record_frame. Overlays advance with recorded frames, not with a
 * clock. State carries over between calls, so cases that count from zero start a new recorder.
 */
#include "record/frame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/record_support.h"

namespace vq {
namespace frame_test {

using testing::pixel_at;
using testing::solid_picture;

// The size counts only when no pixels are passed; otherwise the picture brings its own. The local
// picture is gone once this returns, so the tests rely on the writer having kept the pixels it
// needs.
Recorder recorder(uint32_t w, uint32_t h, uint32_t fps = 30, PixelMap picture = {}) {
  if (picture.data.empty()) picture = solid_picture(w, h, 40, 80, 120);
  VideoWriterOptions options;
  options.fps = fps;
  return std::move(start_video_writer(options, view_of(picture))).value();
}

TEST(RecordFrame, HoldsCountFrames) {
  struct Case {
    float seconds;
    uint64_t frames;
  } cases[] = {{0, 0}, {-1, 0}, {0.5f, 15}, {1.2f, 36}};
  // The float 1.2f lies slightly above 1.2, so rounding the exact product with 30 up would give 37
  // frames, not 36.
  for (const Case& c : cases) {
    Recorder rec = recorder(4, 4);
    ASSERT_TRUE(record_hold_seconds(rec, c.seconds).ok());
    EXPECT_EQ(rec.frames, c.frames) << c.seconds;
  }
  Recorder rec = recorder(4, 4);
  ASSERT_TRUE(record_hold_ms(rec, 1000).ok());
  EXPECT_EQ(rec.frames, 30u);
  // An unchanged window is one distinct frame, composed once.
  EXPECT_EQ(rec.distinct_frames, 1u);
}

TEST(RecordFrame, ZoomTargets) {
  // The small regions get a target of 0.32 a side, centred on them and then pushed inside the
  // window. The last region has its centre at 0.925, so x would be 0.765 and is held to 1 - 0.32 =
  // 0.68, while y is 0.425 - 0.16 = 0.265.
  struct Case {
    std::optional<NormRect> region;
    NormRect target;
  } cases[] = {
      {std::nullopt, {0, 0, 1, 1}},
      {NormRect{0.5f, 0.5f, 0.01f, 0.01f}, {0.345f, 0.345f, 0.32f, 0.32f}},
      {NormRect{0.05f, 0.1f, 0.9f, 0.2f}, {0, 0, 1, 1}},
      {NormRect{0.9f, 0.4f, 0.05f, 0.05f}, {0.68f, 0.265f, 0.32f, 0.32f}},
  };
  for (const Case& c : cases) {
    NormRect t = zoom_target(c.region);
    EXPECT_NEAR(t.x, c.target.x, 1e-6);
    EXPECT_NEAR(t.y, c.target.y, 1e-6);
    EXPECT_NEAR(t.w, c.target.w, 1e-6);
    EXPECT_NEAR(t.h, c.target.h, 1e-6);
  }
}

TEST(RecordFrame, ZoomMovesTheViewAndEndsOnTheTarget) {
  // Left half black, right half white: a zoom onto the right side ends white.
  PixelMap picture = solid_picture(8, 4, 0, 0, 0);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 4; x < 8; ++x)
      for (int c = 0; c < 3; ++c) picture.data[(y * 8 + x) * 4 + c] = 255;
  Recorder rec = recorder(8, 4, 10, picture);
  ASSERT_TRUE(animate_zoom(rec, NormRect{0.8f, 0.4f, 0.1f, 0.1f}, 0.9f).ok());
  EXPECT_EQ(rec.frames, 9u);
  EXPECT_EQ(rec.view, zoom_target(NormRect{0.8f, 0.4f, 0.1f, 0.1f}));
  EXPECT_EQ(pixel_at(*rec.last_frame, 8, 0, 0), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  // A zoom of no length still records one frame and sets the view, unlike a hold of 0 seconds,
  // which records none.
  ASSERT_TRUE(animate_zoom(rec, std::nullopt, 0).ok());
  EXPECT_EQ(rec.frames, 10u);
  EXPECT_EQ(rec.view, (NormRect{0, 0, 1, 1}));
}

TEST(RecordFrame, APictureOfAnotherSizeIsStretched) {
  Recorder rec = recorder(4, 2);
  PixelMap small = solid_picture(2, 1, 10, 20, 30);
  small.data[4] = 110;  // the right pixel's red
  set_frame_picture(rec, view_of(small));
  PixelMap base = compose_base_frame(rec);
  ASSERT_EQ(base.width, 4u);
  ASSERT_EQ(base.data.size(), 32u);
  // Bilinear: sx = (x + 0.5) / 2 - 0.5 clamped, so 10, 35, 85, 110.
  uint8_t reds[4] = {10, 35, 85, 110};
  // Columns 1 and 2 sample at 0.25 and 0.75, giving 10 + 0.25 * 100 = 35 and 85; columns 0 and 3
  // fall at -0.25 and 1.25 and are clamped.
  for (uint32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(pixel_at(base.data, 4, x, 1)[0], reds[x]) << x;
    EXPECT_EQ(pixel_at(base.data, 4, x, 1)[3], 255);
  }
  EXPECT_EQ(rec.pictures, 2u);
}

TEST(RecordFrame, HighlightRingRampsAndEnds) {
  Recorder rec = recorder(200, 100);
  ASSERT_TRUE(animate_highlight(rec, NormRect{0.4f, 0.4f, 0.2f, 0.2f}, 0).ok());
  EXPECT_EQ(rec.frames, 0u);
  ASSERT_TRUE(rec.highlight);
  ASSERT_TRUE(animate_highlight(rec, NormRect{0.4f, 0.4f, 0.2f, 0.2f}, 1).ok());
  EXPECT_EQ(rec.frames, 30u);
  ASSERT_TRUE(record_frame(rec).ok());
  std::string after = rec.last_key;
  EXPECT_EQ(after.find(":ring"), std::string::npos);
  // The first frame carries a ring of opacity 0: it equals the plain window.
  Recorder again = recorder(200, 100);
  again.highlight = Highlight{NormRect{0.4f, 0.4f, 0.2f, 0.2f}, 0, 30};
  ASSERT_TRUE(record_frame(again).ok());
  // The key carries the ring's opacity, so it differs from a plain window's key even where the
  // pixels are equal.
  EXPECT_NE(again.last_key.find("0.000"), std::string::npos);
  EXPECT_EQ(*again.last_frame, again.picture);
  ASSERT_TRUE(record_frame(again).ok());
  EXPECT_NE(*again.last_frame, again.picture);
  // A new picture while the ring runs takes it away.
  set_frame_picture(again, view_of(solid_picture(200, 100, 1, 1, 1)));
  EXPECT_FALSE(again.highlight);
}

TEST(RecordFrame, OverlayDurationsAt30Fps) {
  Recorder rec = recorder(200, 100);
  rec.click = ClickRipple{{0.5f, 0.5f}, 0};
  rec.fade = FadeOverlay{solid_picture(200, 100, 255, 0, 0), 0};
  int ripple = 0, fade = 0;
  // Twenty frames outlast both overlays, so the counts are their full lengths.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(record_frame(rec).ok());
    ripple += rec.last_key.find(":click") != std::string::npos;
    fade += rec.last_key.find(":fade") != std::string::npos;
  }
  EXPECT_EQ(ripple, 11);
  EXPECT_EQ(fade, 15);
  EXPECT_FALSE(rec.fade);
}

TEST(RecordFrame, FadeStartsNearTheCardAndEndsOnTheWindow) {
  Recorder rec = recorder(10, 10, 30, solid_picture(10, 10, 0, 0, 0));
  rec.fade = FadeOverlay{solid_picture(10, 10, 255, 255, 255), 0};
  ASSERT_TRUE(record_frame(rec).ok());
  // 1 - 1/16 of the card over black.
  EXPECT_NEAR(pixel_at(*rec.last_frame, 10, 5, 5)[0], 239, 1);
  // The fade fills 15 frames, so with the one above these make 16 and the last shows the window
  // alone.
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(record_frame(rec).ok());
  EXPECT_EQ(pixel_at(*rec.last_frame, 10, 5, 5)[0], 0);
}

TEST(RecordFrame, PointerIsDrawnOnlyWhenShown) {
  Recorder rec = recorder(200, 1080, 30, solid_picture(200, 1080, 128, 128, 128));
  rec.pointer = NormPoint{0.5f, 0.5f};
  rec.show_pointer = false;
  ASSERT_TRUE(record_frame(rec).ok());
  EXPECT_EQ(*rec.last_frame, rec.picture);
  rec = recorder(200, 1080, 30, solid_picture(200, 1080, 128, 128, 128));
  // The tip lands at 0.5 * 200 = 100 and 0.5 * 1080 = 540, which the pixels below are measured
  // from.
  rec.pointer = NormPoint{0.5f, 0.5f};
  ASSERT_TRUE(record_frame(rec).ok());
  // The body is white just inside the tip, the shadow darkens below right.
  EXPECT_EQ(pixel_at(*rec.last_frame, 200, 103, 550), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_LT(pixel_at(*rec.last_frame, 200, 100 + 16, 540 + 36)[0], 128);
  EXPECT_EQ(pixel_at(*rec.last_frame, 200, 0, 0)[0], 128);
}

TEST(RecordFrame, ChaptersWaitForTheNarration) {
  Recorder rec = recorder(4, 4);
  // The narration ends 12 frames ahead of an empty recording, so the mark first has to fill those
  // frames.
  rec.narration_end_frame = 12;
  ASSERT_TRUE(mark_chapter(rec, "  Intro ").ok());
  EXPECT_EQ(rec.frames, 12u);
  ASSERT_EQ(rec.chapters.size(), 1u);
  EXPECT_EQ(rec.chapters[0].frame, 12u);
  EXPECT_EQ(rec.chapters[0].title, "Intro");
  add_chapter_mark(rec, " \t ");
  EXPECT_EQ(rec.chapters.size(), 1u);
}

TEST(RecordFrame, EmptyPicturesCannotBeComposed) {
  // Starting on an empty picture has to succeed, since the helper unwraps the result; the error
  // comes with the first frame.
  Recorder rec = recorder(0, 0, 30, PixelMap{0, 0, {}});
  EXPECT_EQ(record_frame(rec).error(), "frame size");
}

TEST(RecordFrame, PointerArrowPath) {
  std::array<PathPoint, 7> p = pointer_arrow_path({100, 50}, 2, {1, 0});
  EXPECT_DOUBLE_EQ(p[0].x, 101);
  // The scale 2 appears as 2.5 a unit, a factor of 1.25, so this is 112.5; the last argument
  // shifts x by 1.
  EXPECT_DOUBLE_EQ(p[1].y, 50 + 25 * 2.5);
  EXPECT_DOUBLE_EQ(p[4].x, 101 + 14.5 * 2.5);
  EXPECT_DOUBLE_EQ(p[6].y, 50 + 18 * 2.5);
}

}  // namespace frame_test
}  // namespace vq
