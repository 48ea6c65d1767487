/*
 * Checks how caption and title cards are laid out and timed in a recording. The tests draw cards
 * on an in-memory picture of one flat grey, then read the recorder's frame counters, frame key and
 * pixels. A caption is only scheduled when drawn: its frames are recorded by later calls, either
 * record_frame or the next card, which first plays the running caption out. A title card records
 * its own frames at once and leaves a fade for the frames that follow.
 */
#include "record/cards.h"

#include <gtest/gtest.h>

#include <cmath>

#include "record/finish.h"
#include "record/frame.h"
#include "support/record_support.h"

namespace vq {
namespace cards_test {

using testing::pixel_at;
using testing::solid_picture;

// The picture is 200 in each colour channel, so a pixel that differs from 200 has been covered by
// a card or a fade.
Recorder recorder(uint32_t w, uint32_t h, uint32_t fps = 30) {
  VideoWriterOptions options;
  options.fps = fps;
  PixelMap picture = solid_picture(w, h, 200, 200, 200);
  return std::move(start_video_writer(options, view_of(picture))).value();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CaptionCard, GeometryFollowsTheFrameHeight) {
  // Sizes scale with height from the 1080 row: the stroke is 2 * 860 / 1080 = 1.5925926. In the
  // low position the gap under the box is 5% of the frame: 1080 - 946 - 80 = 54 and 860 - 754 - 63
  // = 43.
  struct Case {
    uint32_t w, h;
    float font, line, height;
    std::string rx, stroke;
    float y_low, y_high;
  } cases[] = {
      {1920, 1080, 34, 44, 80, "rx=\"14\"", "stroke-width=\"2\"", 946, 65},
      {1320, 860, 27, 35, 63, "rx=\"11\"", "stroke-width=\"1.5925926\"", 754, 52},
  };
  for (const Case& c : cases) {
    CaptionLayout layout = caption_layout("Compute the answer", c.w, c.h);
    EXPECT_EQ(layout.font_size, c.font);
    EXPECT_EQ(layout.line_height, c.line);
    EXPECT_EQ(layout.height, c.height);
    EXPECT_EQ(layout.lines, 1u);
    EXPECT_TRUE(contains(layout.svg, c.rx)) << layout.svg;
    EXPECT_TRUE(contains(layout.svg, c.stroke)) << layout.svg;
    Recorder rec = recorder(c.w, c.h);
    // The spaces around the text must be trimmed before measuring, or the box would not match the
    // layout of the bare text above.
    ASSERT_TRUE(draw_caption_card(rec, "  Compute the answer ", 2).ok());
    ASSERT_TRUE(rec.caption);
    EXPECT_EQ(rec.caption->y_low, c.y_low);
    EXPECT_EQ(rec.caption->y_high, c.y_high);
    EXPECT_EQ(rec.caption->x, static_cast<int32_t>(std::round((c.w - layout.width) / 2)));
    EXPECT_EQ(rec.caption->card.height, static_cast<uint32_t>(c.height));
    EXPECT_EQ(rec.caption_cues.back().text, "Compute the answer");
    // 2 seconds at 30 fps.
    EXPECT_EQ(rec.caption->end_frame - rec.caption->start_frame, 60u);
  }
}

TEST(CaptionCard, LongTextWrapsAndAHugeWordIsCapped) {
  CaptionLayout wrapped = caption_layout(
      "A caption longer than the box wraps onto a second line and the box grows to hold both of them", 1320, 860);
  EXPECT_EQ(wrapped.lines, 2u);
  // 28 is the part of the height that does not grow with the lines; one line gives 28 + 35 = 63,
  // as in the geometry test.
  EXPECT_EQ(wrapped.height, 28 + 2 * 35);
  CaptionLayout huge = caption_layout(std::string(120, 'W'), 1320, 860);
  EXPECT_EQ(huge.lines, 1u);
  // A single word has no place to wrap, so the width stops 8 short of the frame.
  EXPECT_EQ(huge.width, 1320 - 8);
}

TEST(CaptionCard, StartsHighOverThePointerTarget) {
  Recorder rec = recorder(1320, 860);
  // The target spans rows 774 to 817 of 860, inside the low box (754 to 817), so the caption has
  // to start at the top.
  rec.pointer_target = NormRect{0.45f, 0.9f, 0.1f, 0.05f};
  ASSERT_TRUE(draw_caption_card(rec, "Look here", 1).ok());
  EXPECT_EQ(rec.caption->slide, 1.0f);
  ASSERT_TRUE(record_frame(rec).ok());
  // The first frame already shows the box at 52, not at 754.
  uint32_t cx = 660;
  // Row 60 lies in the high box (52 to 115) and row 770 in the low one. At this faint opacity the
  // grey is only slightly darkened, hence the loose comparison.
  EXPECT_LT(pixel_at(*rec.last_frame, 1320, cx, 60)[0], 200);
  EXPECT_EQ(pixel_at(*rec.last_frame, 1320, cx, 770)[0], 200);
  // The first frame's caption opacity is 1 / r (r = 8 at 30 fps).
  EXPECT_TRUE(contains(rec.last_key, ":0.125:1.000")) << rec.last_key;
}

TEST(CaptionCard, ANewCaptionWaitsAndABlankOneClears) {
  Recorder rec = recorder(320, 200);
  ASSERT_TRUE(draw_caption_card(rec, "first", 1).ok());
  ASSERT_TRUE(draw_caption_card(rec, "second", 1).ok());
  // The second call records the first caption's 30 frames before it schedules its own.
  EXPECT_EQ(rec.frames, 30u);
  EXPECT_EQ(rec.caption->start_frame, 30u);
  ASSERT_TRUE(draw_caption_card(rec, "  ", 1).ok());
  EXPECT_EQ(rec.frames, 60u);
  EXPECT_FALSE(rec.caption);
  // Clearing removes the caption on screen but keeps the cues already logged, and a blank text
  // adds none.
  EXPECT_EQ(rec.caption_cues.size(), 2u);
}

TEST(CaptionCard, DisplayTimeFromWords) {
  // 2.5 seconds is the minimum, even for no words; thirteen words get 6.
  EXPECT_EQ(caption_seconds(""), 2.5f);
  EXPECT_EQ(caption_seconds("one"), 2.5f);
  EXPECT_EQ(caption_seconds("a b c d e f g h i j k l m"), 6.0f);
  EXPECT_EQ(frames_for_seconds(30, caption_seconds("one")), 75u);
  EXPECT_EQ(frames_for_seconds(30, caption_seconds("a b c d e f g h i j k l m")), 180u);
}

TEST(TitleCard, FirstTitleFadesInFromBlack) {
  testing::TempFolder dir;
  VideoWriterOptions options;
  options.output = dir.path() / "o" / "v.mp4";
  options.fps = 30;
  options.keep_frames = true;
  options.dark = true;
  PixelMap picture = solid_picture(320, 200, 200, 200, 200);
  Recorder rec = std::move(start_video_writer(options, view_of(picture))).value();
  ASSERT_TRUE(draw_title_card(rec, "Hello", "", 3, std::string("Hello")).ok());
  EXPECT_EQ(rec.frames, 90u);
  // Only the 15 fade-in frames differ; the other 75 repeat the finished card, so 15 PNG files
  // stand for 90 frames.
  EXPECT_EQ(rec.distinct_frames, 15u);
  // The frames are in the recording's staging folder until it has finished.
  std::filesystem::path folder = std::get<sink::FramesFolder>(rec.sink).staged_folder;
  EXPECT_EQ(testing::count_files(folder, ".png"), 15u);
  std::optional<PixelMap> last = testing::load_png(folder / "f000015.png");
  ASSERT_TRUE(last);
  EXPECT_EQ(pixel_at(last->data, 320, 5, 5), (std::array<uint8_t, 4>{11, 11, 16, 255}));
  std::optional<PixelMap> first = testing::load_png(folder / "f000001.png");
  // One fifteenth of the card colour: 11 / 15 and 16 / 15 both round to 1.
  EXPECT_EQ(pixel_at(first->data, 320, 5, 5), (std::array<uint8_t, 4>{1, 1, 1, 255}));
  ASSERT_TRUE(rec.fade);
  BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec));
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(testing::read_text(dir.path() / "o" / "v.chapters.txt"), "0:00 Hello\n");
  EXPECT_EQ(testing::count_files(dir.path() / "o" / "v_frames", ".png"), 15u);
}

TEST(TitleCard, LaterTitleFadesInOverTheWindowAndOutAfter) {
  Recorder rec = recorder(320, 200);
  // A window frame recorded beforehand makes this a later title, which fades over the window
  // instead of black.
  ASSERT_TRUE(record_frame(rec).ok());
  ASSERT_TRUE(draw_title_card(rec, "Part two", "The heat equation", 1, std::nullopt).ok());
  EXPECT_EQ(rec.frames, 31u);
  // The last card frame is the card (light theme background).
  EXPECT_EQ(pixel_at(*rec.last_frame, 320, 5, 5), (std::array<uint8_t, 4>{0xf6, 0xf4, 0xef, 255}));
  int fading = 0;
  // 20 frames outlast the 15-frame fade, so the last one must be the plain window again.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(record_frame(rec).ok());
    fading += contains(rec.last_key, ":fade");
  }
  EXPECT_EQ(fading, 15);
  EXPECT_EQ(pixel_at(*rec.last_frame, 320, 5, 5), (std::array<uint8_t, 4>{200, 200, 200, 255}));
  EXPECT_TRUE(rec.chapters.empty());
}

TEST(TitleCard, FadeInFramesAndAccentBar) {
  struct Case {
    float seconds;
    uint64_t frames, fading;
  } cases[] = {{3, 90, 15}, {1, 30, 10}, {0, 1, 1}};
  // The fade takes 15 frames at most and a third of a short card (30 gives 10); zero seconds still
  // records one frame. The subtractions below leave out the window frame recorded first.
  for (const Case& c : cases) {
    Recorder rec = recorder(160, 100);
    ASSERT_TRUE(record_frame(rec).ok());
    ASSERT_TRUE(draw_title_card(rec, "T", "", c.seconds, std::nullopt).ok());
    EXPECT_EQ(rec.frames - 1, c.frames) << c.seconds;
    // Fading frames are distinct; the rest repeat the last.
    EXPECT_EQ(rec.distinct_frames - 1, c.fading) << c.seconds;
  }
  // The accent bar is drawn only with a subtitle, and it is the only rounded shape in the card, so
  // "rx=" reveals it.
  std::string alone = title_card_svg("Title", "", 1320, 860, false);
  std::string with = title_card_svg("Title", "under", 1320, 860, false);
  EXPECT_FALSE(contains(alone, "rx="));
  EXPECT_TRUE(contains(with, "rx=\"2.4\" fill=\"#c8155a\""));
  EXPECT_TRUE(contains(with, "fill=\"#57545f\">under</text>"));
}

TEST(TitleCard, ClearsARunningCaptionFirst) {
  Recorder rec = recorder(160, 100);
  ASSERT_TRUE(draw_caption_card(rec, "running", 1).ok());
  ASSERT_TRUE(draw_title_card(rec, "Next", "", 1, std::nullopt).ok());
  // 30 frames to play the caption out, then 30 for the title.
  EXPECT_EQ(rec.frames, 60u);
  EXPECT_FALSE(rec.caption);
}

}  // namespace cards_test
}  // namespace vq
