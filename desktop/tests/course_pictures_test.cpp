// Picture files, thumbnails and contact sheets of the course runner.
#include <gtest/gtest.h>

#include "course/picture.h"
#include "course/thumbnail.h"
#include "support/record_support.h"

namespace vq {
namespace course_pictures_test {

using testing::read_text;
using testing::ScopedEnv;
using testing::solid_picture;
using testing::TempFolder;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Pictures, ReadAndWrite) {
  TempFolder dir;
  PixelMap map = solid_picture(3, 2, 10, 20, 30);
  // Changes the red of the second pixel, so the picture is not one flat colour and misplaced
  // pixels would show in the comparison.
  map.data[4] = 99;
  ASSERT_TRUE(write_picture(dir.path() / "a.png", map).ok());
  BasicResult<PixelMap, std::string> back = read_picture(dir.path() / "a.png");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->width, 3u);
  EXPECT_EQ(back->data, map.data);
  // Writing over a file replaces it.
  ASSERT_TRUE(write_picture(dir.path() / "a.png", solid_picture(1, 1, 1, 1, 1)).ok());
  EXPECT_EQ(read_picture(dir.path() / "a.png")->width, 1u);
  // The copies below all hold the same PNG bytes. What differs is the name, which shows that the
  // extension picks the format, in either case of letters, and the content does not: a.bmp is
  // handed to the BMP reader and fails there.
  std::filesystem::copy_file(dir.path() / "a.png", dir.path() / "X.PNG");
  EXPECT_TRUE(read_picture(dir.path() / "X.PNG").ok());
  std::filesystem::copy_file(dir.path() / "a.png", dir.path() / "a.jpg");
  std::filesystem::copy_file(dir.path() / "a.png", dir.path() / "plain");
  std::filesystem::copy_file(dir.path() / "a.png", dir.path() / "a.bmp");
  std::filesystem::create_directory(dir.path() / "folder.png");
  struct Case {
    std::string name, why;
  } cases[] = {
      {"a.jpg", "unknown image format"},
      {"plain", "unknown image format"},
      {"a.bmp", "not a BMP file"},
      {"missing.png", "No such file or directory"},
      {"folder.png", "Is a directory"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_picture(dir.path() / c.name).error(), "could not read " + (dir.path() / c.name).string() + ": " + c.why);
  // Two by two pixels of four bytes need 16 bytes, so 15 are refused. This message carries no
  // path, unlike the failures of the file system below.
  EXPECT_EQ(write_picture(dir.path() / "b.png", PixelMap{2, 2, std::vector<uint8_t>(15)}).error(), "picture size");
  // A missing folder is an error; writing does not create it.
  EXPECT_EQ(write_picture(dir.path() / "none" / "b.png", map).error(),
            "could not write " + (dir.path() / "none" / "b.png").string() + ": No such file or directory");
  // A picture that cannot take its name leaves no temporary file behind.
  EXPECT_EQ(write_picture(dir.path() / "folder.png", map).error(),
            "could not write " + (dir.path() / "folder.png").string() + ": Is a directory");
  EXPECT_FALSE(testing::staged_beside(dir.path() / "folder.png"));
}

TEST(Pictures, GreySixteenBitBecomesRgba) {
  TempFolder dir;
  ChildOptions quiet;
  // Needs a real ffmpeg on the PATH. It makes a single 4x2 frame with one 16-bit channel, so
  // reading has to both narrow the samples and spread them over red, green and blue.
  ASSERT_TRUE(run_child({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=gray:s=4x2", "-frames:v", "1", "-pix_fmt",
                         "gray16be", (dir.path() / "g.png").string()},
                        quiet)
                  ->status.success());
  BasicResult<PixelMap, std::string> grey = read_picture(dir.path() / "g.png");
  ASSERT_TRUE(grey.ok()) << grey.error();
  std::array<uint8_t, 4> p = testing::pixel_at(grey->data, 4, 1, 1);
  EXPECT_EQ(p[0], p[1]);
  EXPECT_EQ(p[1], p[2]);
  // The source has no alpha channel, so the reader must fill in an opaque one.
  EXPECT_EQ(p[3], 255);
}

// The positions are exact because the block of label, title and bar is centred as a whole: with a
// one-line title the label is at 297 and the bar at 449, without a title at 343 and 403, and the
// midpoint is 373 both times.
TEST(Thumbnail, Layout) {
  std::string one = thumbnail_overlay_svg("Short", "Lesson 2 of 7");
  EXPECT_TRUE(contains(one, "y=\"297\" font-family=\"Liberation Sans\" font-size=\"32\"")) << one;
  EXPECT_TRUE(contains(one, "y=\"406\" font-family=\"Liberation Sans\" font-size=\"84\"")) << one;
  EXPECT_TRUE(contains(one, "<rect x=\"64\" y=\"449\""));
  EXPECT_TRUE(contains(one, ">LESSON 2 OF 7</text>"));
  std::string empty = thumbnail_overlay_svg("", "k");
  EXPECT_TRUE(contains(empty, "y=\"343\"")) << empty;
  EXPECT_TRUE(contains(empty, "<rect x=\"64\" y=\"403\""));
  // A title too long for the larger sizes ends at the smallest, 44, instead of shrinking further.
  std::string huge = thumbnail_overlay_svg(
      "An extraordinarily long lesson title that keeps going well past anything that could ever fit on three "
      "lines of a thumbnail even at its smallest size of forty-four pixels",
      "k");
  EXPECT_TRUE(contains(huge, "font-size=\"44\"")) << huge;
  // Upper-casing follows Unicode, so one sharp s becomes two letters. It must come before the XML
  // escaping, or the entities would turn into &LT; and the like.
  EXPECT_TRUE(contains(thumbnail_overlay_svg("t", "stra\xc3\x9f" "e <&>"), ">STRASSE &lt;&amp;&gt;</text>"));
}

TEST(ContactSheet, TimesAndLabels) {
  // The times are the middles of 24 equal spans: 60 s gives spans of 2.5 s, so the first is 1.25
  // and the last 58.75. The last frame starts at 1799/30, about 59.97, so no time is cut here.
  std::vector<double> t = contact_sheet_times(60, last_frame_start(1800, 30));
  EXPECT_EQ(t.front(), 1.25);
  EXPECT_EQ(t.back(), 58.75);
  // Labels cut to tenths and do not round: 58.75 shows as 58.7, and 12.99 as 12.9 where rounding
  // would give 13.0.
  EXPECT_EQ(tile_label(t.front()), "0:01.2");
  EXPECT_EQ(tile_label(t.back()), "0:58.7");
  EXPECT_EQ(tile_label(12.99), "0:12.9");
  EXPECT_EQ(tile_label(125.5), "2:05.5");
  // A video without length still gives usable times, all zero.
  for (double z : contact_sheet_times(0, 0)) EXPECT_EQ(tile_label(z), "0:00.0");
  // A second of video at 2 frames a second: every time stops at the last frame.
  EXPECT_EQ(last_frame_start(2, 2), 0.5);
  // The middle of the last span would be about 0.98 s, past the start of the second and last frame
  // at 0.5 s.
  EXPECT_EQ(contact_sheet_times(1, 0.5).back(), 0.5);
  // With no frames the result stays at 0 instead of going one frame below it.
  EXPECT_EQ(last_frame_start(0, 30), 0);
}

// A fake ffmpeg that writes a small PNG to its last argument, and fails on
// one call with a last line of its own.
struct FakeFfmpeg {
  // Holds the script, the tile it copies and the file that counts its calls, so each instance
  // counts from the start and must outlive the runs that use it.
  TempFolder dir;
  std::filesystem::path program;
  // The call to fail on, counted from 1.
  explicit FakeFfmpeg(int fail_on) {
    PixelMap tile = solid_picture(384, 216, 50, 60, 70);
    EXPECT_TRUE(write_picture(dir.path() / "tile.png", tile).ok());
    // Each run adds a line to "calls" and takes the number of lines as its own number. The loop
    // leaves the last argument in "last", without the "file:" prefix, which means something to
    // ffmpeg but not to cp.
    program = testing::write_script(
        dir.path() / "ffmpeg",
        "d=\"$(dirname \"$0\")\"\necho x >> \"$d/calls\"\nn=$(wc -l < \"$d/calls\")\n"
        "if [ \"$n\" -eq " + std::to_string(fail_on) + " ]; then echo 'seeking' >&2; echo 'bad seek' >&2; exit 1; fi\n"
        "for a; do last=\"${a#file:}\"; done\ncp \"$d/tile.png\" \"$last\"\n");
  }
};

TEST(ContactSheet, AFailedTileWritesNoSheet) {
  // Failing on the fifth call, not the first, means earlier runs may have left tiles that need
  // clearing away.
  FakeFfmpeg fake(5);
  TempFolder work;
  BasicResult<Unit, std::string> made =
      make_contact_sheet(fake.program, "v.mp4", 60, 59.966, work.path(), work.path() / "k.contact.png");
  ASSERT_FALSE(made.ok());
  // Of the two lines the script writes to standard error, only the last is reported.
  EXPECT_EQ(made.error(), "ffmpeg failed: bad seek");
  EXPECT_FALSE(std::filesystem::exists(work.path() / "k.contact.png"));
  // Neither finished tiles nor a staging folder may remain after the failure.
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

TEST(ContactSheet, ANoOpFfmpegLeavesNoStaleTile) {
  TempFolder work;
  // Exits with success but writes nothing, so the missing frame can only be noticed when it is
  // read.
  std::filesystem::path quiet = testing::write_script(work.path() / "bin" / "ffmpeg", "exit 0\n");
  // A picture of the right size under a tile's name: if it were picked up, the sheet would succeed
  // with a wrong frame.
  ASSERT_TRUE(write_picture(work.path() / "sheet00.png", solid_picture(384, 216, 1, 2, 3)).ok());
  BasicResult<Unit, std::string> made =
      make_contact_sheet(quiet, "v.mp4", 10, 9.9, work.path(), work.path() / "k.contact.png");
  ASSERT_FALSE(made.ok());
  // The frame was to be in the sheet's own staging folder, never at the
  // name of the file in the working folder, which stays.
  const std::string read_from = "could not read " + (work.path() / "k.contact.png.part-").string();
  // The staging folder's name ends in a part the test cannot know, so the message is compared by
  // its start and its end.
  EXPECT_EQ(made.error().substr(0, read_from.size()), read_from) << made.error();
  EXPECT_TRUE(made.error().ends_with("/sheet00.png: No such file or directory")) << made.error();
  // "bin" holds the script; the staging folder is gone although the sheet failed.
  EXPECT_EQ(testing::entry_names(work.path()), (std::vector<std::string>{"bin", "sheet00.png"}));
  EXPECT_EQ(make_thumbnail("/no/such/ffmpeg", "v.mp4", 1, 1, "t", "k", work.path(), work.path() / "t.png").error(),
            "could not start ffmpeg: No such file or directory");
}

TEST(CoursePictures, RealVideo) {
  TempFolder dir;
  std::filesystem::path video = dir.path() / "lesson.mp4";
  ChildOptions quiet;
  // One second at 2 frames a second: tiles past 0.5 s would find no frame.
  ASSERT_TRUE(run_child({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=2:duration=1", "-c:v",
                         "libx264", "-pix_fmt", "yuv420p", video.string()},
                        quiet)
                  ->status.success());
  // Plain red, so that a sheet which took this file for its tile 12 can be told by colour.
  ASSERT_TRUE(write_picture(dir.path() / "sheet12.png", solid_picture(384, 216, 255, 0, 0)).ok());
  double latest = last_frame_start(2, 2);
  // The pictures are made where the course makes them: beside the video, in
  // a folder whose path passes 1,000 bytes (ffmpeg cuts a picture's path at
  // 1,023), in one named like a protocol.
  const std::string part(240, 'x');
  // The video's own folder has to come first: the others lie inside it and are created as the loop
  // reaches them, and would otherwise appear in its listing below. Each part is 240 bytes since
  // file systems commonly limit a single name to 255.
  const std::filesystem::path places[] = {dir.path(), dir.path() / part / part / part / part,
                                          dir.path() / "part1:intro"};
  for (const std::filesystem::path& work : places) {
    const std::string label = std::to_string(work.string().size()) + " bytes";
    std::filesystem::create_directories(work);
    BasicResult<Unit, std::string> thumb = make_thumbnail("ffmpeg", video, 0.4, latest, "Intro to ODEs",
                                                          "Lesson 1 of 2", work, work / "lesson.thumbnail.png");
    ASSERT_TRUE(thumb.ok()) << label << ": " << thumb.error();
    BasicResult<Unit, std::string> sheet =
        make_contact_sheet("ffmpeg", video, 1, latest, work, work / "lesson.contact.png");
    ASSERT_TRUE(sheet.ok()) << label << ": " << sheet.error();
    BasicResult<PixelMap, std::string> t = read_picture(work / "lesson.thumbnail.png");
    BasicResult<PixelMap, std::string> s = read_picture(work / "lesson.contact.png");
    ASSERT_TRUE(t.ok() && s.ok()) << label;
    EXPECT_EQ(t->width, 1280u);
    EXPECT_EQ(t->height, 720u);
    // Six columns of 384 with seven gaps of 8 make 2360; four rows of 254 and one more gap make
    // 1024.
    EXPECT_EQ(s->width, 2360u);
    EXPECT_EQ(s->height, 1024u);
    // Every fourth byte from index 3 is alpha, so both pictures must be fully opaque.
    for (const PixelMap* m : {&*t, &*s})
      for (size_t i = 3; i < m->data.size(); i += 4) ASSERT_EQ(m->data[i], 255);
    // These folders started out empty, so anything beyond the two pictures would be a leftover.
    // The checks after this branch need the red picture, which is only in the video's folder.
    if (work != dir.path()) {
      EXPECT_EQ(testing::entry_names(work), (std::vector<std::string>{"lesson.contact.png", "lesson.thumbnail.png"}))
          << label;
      continue;
    }
    // Tile 12 is this video's frame, not the stale red picture.
    std::array<uint8_t, 4> tile12 = testing::pixel_at(s->data, 2360, 8 + 20, 8 + 254 * 2 + 20);
    EXPECT_FALSE(tile12[0] == 255 && tile12[1] == 0 && tile12[2] == 0);
    // The user's file at a tile's name is theirs still.
    EXPECT_EQ(testing::entry_names(dir.path()), (std::vector<std::string>{"lesson.contact.png", "lesson.mp4",
                                                                          "lesson.thumbnail.png", "sheet12.png"}));
    EXPECT_EQ(read_picture(dir.path() / "sheet12.png")->data, solid_picture(384, 216, 255, 0, 0).data);
  }
}

}  // namespace course_pictures_test
}  // namespace vq
