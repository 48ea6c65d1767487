/*
 * Checks the text files written with a recorded video: subtitles, a chapter list and a narration
 * script. The small text helpers for names, times and cues come first, then whole runs of
 * write_recording_outputs. Those start from a Recorder whose cues and chapters are frame numbers,
 * turned into seconds by the frame rate. Files are written under the staged name in the order srt,
 * vtt, chapters, narration script, while the JSON report names them beside the final video. That
 * order matters, because a failed write stops the later files and leaves the report untouched.
 */
#include "record/side_files.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/record_support.h"

namespace vq {
namespace side_files_test {

using testing::read_text;

// Sets just the two values that times depend on: 2 frames a second and 120 frames make a 60-second
// recording.
Recorder bare(uint32_t fps, uint64_t frames) {
  Recorder rec;
  rec.fps = fps;
  rec.frames = frames;
  return rec;
}

std::string member_text(const JsonValue& v) { return json_write(v).text; }

TEST(SideFiles, Names) {
  EXPECT_EQ(side_file_path("o/lesson.mp4", "srt"), std::filesystem::path("o/lesson.srt"));
  // Only the last extension is replaced, so the inner dot of "a.b" stays.
  EXPECT_EQ(side_file_path("o/a.b.mp4", "chapters.txt"), std::filesystem::path("o/a.b.chapters.txt"));
  // A leading dot does not start an extension in std::filesystem, so the whole name is kept and
  // the new ending is added.
  EXPECT_EQ(side_file_path("o/.hidden", "vtt"), std::filesystem::path("o/.hidden.vtt"));
  // A path that ends in a slash has no file name, so "video" is used.
  EXPECT_EQ(side_file_path("o/", "srt"), std::filesystem::path("o/video.srt"));
}

TEST(SideFiles, TimeTexts) {
  EXPECT_EQ(cue_time_text(3725.5, ','), "01:02:05,500");
  EXPECT_EQ(cue_time_text(3725.5, '.'), "01:02:05.500");
  // Negative and NaN times become zero, so a cue cannot carry an unreadable time.
  EXPECT_EQ(cue_time_text(-2, ','), "00:00:00,000");
  EXPECT_EQ(cue_time_text(std::nan(""), ','), "00:00:00,000");
  // Hours grow beyond two digits and do not wrap: 400000 s is 111 h (399600 s) and 400 s, or 6 min
  // 40 s.
  EXPECT_EQ(cue_time_text(400000, ','), "111:06:40,000");
  EXPECT_EQ(clock_time_text(0.9), "0:00");
  EXPECT_EQ(clock_time_text(545), "9:05");
  // Seconds are cut and not rounded; rounding 3599.9 would give 1:00:00. The hour appears from
  // 3600 on.
  EXPECT_EQ(clock_time_text(3599.9), "59:59");
  EXPECT_EQ(clock_time_text(3600), "1:00:00");
}

TEST(SideFiles, CueLines) {
  // 42 characters still fit on one line; the case of 43 below is broken in two.
  EXPECT_EQ(two_line_cue(std::string(42, 'a')), std::string(42, 'a'));
  // Longer than a line but without a space to break at, so it is left whole.
  std::string sixty(60, 'w');
  EXPECT_EQ(two_line_cue(sixty), sixty);
  // 43 characters: the space nearest the middle (21) wins.
  EXPECT_EQ(two_line_cue("aaaaaaaaaa aaaaaaaaa bbbbbbbbbbbbbbbbbbbbbb"), "aaaaaaaaaa aaaaaaaaa\nbbbbbbbbbbbbbbbbbbbbbb");
  // A mark ends a piece only when a space follows, so "Two!Three?" stays together. The space is
  // dropped, and a tail without a mark is kept.
  EXPECT_EQ(split_after_marks("One. Two!Three? four", U".!?"),
            (std::vector<std::string>{"One.", "Two!Three?", "four"}));
}

TEST(SideFiles, LongTextsSplitIntoCuesByCharacters) {
  // 85 characters in two sentences of 40 and 44.
  std::string first = std::string(39, 'a') + ".";
  std::string second = std::string(43, 'b') + "!";
  std::string text = first + " " + second;
  ASSERT_EQ(text.size(), 85u);
  std::vector<SubtitleCue> cues = split_timed_text(text, 10, 18.5);
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0].text, first);
  // Time is shared out by characters. The joining space is not counted, so the first cue gets 40
  // of 84 parts of 8.5 s and ends at about 14.05.
  EXPECT_DOUBLE_EQ(cues[0].end, 10 + 40 * 8.5 / 84);
  EXPECT_DOUBLE_EQ(cues[1].start, cues[0].end);
  // Compared exactly: the last cue takes the given end, not a sum that could be off by a rounding
  // error.
  EXPECT_EQ(cues[1].end, 18.5);
  // Sentences of 30, 30 and 38 characters. The first two join into a cue of 61; adding the third
  // would make 100, so it starts a new cue.
  std::string a(29, 'a'), b(29, 'b'), c(37, 'c');
  std::vector<SubtitleCue> three = split_timed_text(a + ". " + b + ". " + c + ".", 0, 1);
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[0].text, a + ". " + b + ".");
  EXPECT_EQ(three[1].text, c + ".");
}

TEST(SideFiles, SubtitlesChaptersAndScript) {
  testing::TempFolder dir;
  Recorder rec = bare(2, 120);
  // At 2 frames a second frame 6 is 3 s. The cue with empty text gets no subtitle, but it keeps
  // its line in the script and counts among the three texts.
  rec.narration_cues = {{0, 6, "when x < 0 & y > 2 the arrow --> left"}, {10, 14, "Ten km to go."}, {20, 22, ""}};
  // Captions give way once there is narration, so this text must not turn up in a file.
  rec.caption_cues = {{0, 4, "ignored"}};
  rec.chapters = {{0, "A"}, {10, "B"}, {80, "C"}};
  // Changes what is spoken and not what is shown: subtitles keep "km", and the script adds a
  // "spoken:" line where the two differ.
  rec.narration.pronunciations = {{"km", "kilometres"}};
  rec.narration.voice_name = "amy";
  rec.unspoken = 1;
  rec.audio_segments.resize(2);
  JsonValue result = JsonObject{};
  // Written beside the staged name (in the recording's staging folder, to
  // be moved beside the video when it is finished); the report names them
  // beside the video from the start.
  const std::filesystem::path staging = dir.path() / "v.mp4.part-abcdef";
  std::filesystem::create_directory(staging);
  // The final name comes first and the staged name second; the list starts empty and collects the
  // endings of the files written.
  RecordingFiles files{dir.path() / "v.mp4", staging / "v.mp4", {}};
  ASSERT_TRUE(write_recording_outputs(rec, files, result).ok());
  EXPECT_EQ(files.written, (std::vector<std::string>{"srt", "vtt", "chapters.txt", "narration.txt"}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "v.chapters.txt"));
  EXPECT_EQ(read_text(staging / "v.srt"),
            "1\n00:00:00,000 --> 00:00:03,000\nwhen x < 0 & y > 2 the arrow --> left\n\n"
            "2\n00:00:05,000 --> 00:00:07,000\nTen km to go.\n\n");
  // WebVTT treats &, < and > as markup, so they are escaped here, while the srt file above keeps
  // them as they are.
  EXPECT_EQ(read_text(staging / "v.vtt"),
            "WEBVTT\n\n00:00:00.000 --> 00:00:03.000\nwhen x &lt; 0 &amp; y &gt; 2 the arrow --&gt; left\n\n"
            "00:00:05.000 --> 00:00:07.000\nTen km to go.\n\n");
  EXPECT_EQ(read_text(staging / "v.chapters.txt"), "0:00 A\n0:05 B\n0:40 C\n");
  EXPECT_EQ(read_text(staging / "v.narration.txt"),
            "[0:00 - 0:03] when x < 0 & y > 2 the arrow --> left\n"
            "[0:05 - 0:07] Ten km to go.\n    spoken: Ten kilometres to go.\n[0:10 - 0:11] \n");
  std::string p = dir.path().string();
  EXPECT_EQ(member_text(*result.find("subtitles")),
            "{\"srt\":\"" + p + "/v.srt\",\"vtt\":\"" + p + "/v.vtt\",\"cues\":2,\"from\":\"narration\"}");
  // Chapter A lasts from 0 to 5 s, which is under 10 s. The last chapter runs to the end of the
  // recording, 40 to 60 s, and passes.
  EXPECT_EQ(member_text(*result.find("chapters")),
            "{\"file\":\"" + p +
                "/v.chapters.txt\",\"list\":[{\"seconds\":0.0,\"time\":\"0:00\",\"title\":\"A\"},{\"seconds\":5.0,"
                "\"time\":\"0:05\",\"title\":\"B\"},{\"seconds\":40.0,\"time\":\"0:40\",\"title\":\"C\"}],"
                "\"youtube_ok\":false,\"problems\":[\"\\\"A\\\" is shorter than 10 s\"]}");
  EXPECT_EQ(member_text(*result.find("narration")),
            "{\"texts\":3,\"script\":\"" + p +
                "/v.narration.txt\",\"spoken\":2,\"voice\":\"amy\",\"note\":\"no text-to-speech program: 1 of 3 "
                "texts were not spoken (their time is estimated from the words); the subtitles and the narration "
                "script are written\"}");
}

TEST(SideFiles, ChapterChecks) {
  // Marks are frames at 10 a second. Frame 9 is 0.9 s and still shows as 0:00, so it passes, while
  // frame 10 shows as 0:01. In the last case B starts at 60 s and C at 40 s, so B has a negative
  // length and is reported as too short.
  struct Case {
    std::vector<ChapterMark> marks;
    std::vector<std::string> problems;
  } cases[] = {
      {{{0, "A"}, {600, "B"}}, {"2 chapters; YouTube shows chapters from three"}},
      {{{0, "A"}, {200, "B"}, {400, "C"}}, {}},
      {{{9, "A"}, {200, "B"}, {400, "C"}}, {}},
      {{{10, "A"}, {300, "B"}, {600, "C"}}, {"the first chapter starts at 0:01, not 0:00"}},
      {{{0, "A"}, {600, "B"}, {400, "C"}}, {"\"B\" is shorter than 10 s"}},
  };
  for (const Case& c : cases) {
    // A new folder for each case, because a side file that already exists makes the write fail.
    testing::TempFolder dir;
    Recorder rec = bare(10, 1200);
    rec.chapters = c.marks;
    JsonValue result = JsonObject{};
    RecordingFiles files{dir.path() / "v.mp4", dir.path() / "v.mp4", {}};
    ASSERT_TRUE(write_recording_outputs(rec, files, result).ok());
    JsonArray expected;
    for (const std::string& p : c.problems) expected.push_back(p);
    EXPECT_EQ(*result.find("chapters")->find("problems"), JsonValue(expected)) << c.marks.front().frame;
    EXPECT_EQ(result.find("chapters")->find("youtube_ok")->as_bool(), c.problems.empty());
    // With neither narration nor captions the members are left out of the report, not written as
    // null.
    EXPECT_EQ(result.find("subtitles"), nullptr);
    EXPECT_EQ(result.find("narration"), nullptr);
  }
}

TEST(SideFiles, CaptionsWhenNothingWasNarrated) {
  testing::TempFolder dir;
  Recorder rec = bare(30, 90);
  // Stands in for the missing narration: the report says "captions", and no narration script is
  // written.
  rec.caption_cues = {{0, 60, "On screen"}};
  JsonValue result = JsonObject{};
  RecordingFiles files{dir.path() / "v.mp4", dir.path() / "v.mp4", {}};
  ASSERT_TRUE(write_recording_outputs(rec, files, result).ok());
  EXPECT_EQ(result.find("subtitles")->find("from")->as_string(), "captions");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "v.narration.txt"));
}

TEST(SideFiles, AFileThatCannotBeWrittenStopsTheRest) {
  testing::TempFolder dir;
  // A folder under the name of the second file makes that write fail after the srt file has been
  // written.
  std::filesystem::create_directories(dir.path() / "v.vtt");
  Recorder rec = bare(30, 90);
  rec.narration_cues = {{0, 60, "Hello"}};
  rec.chapters = {{0, "A"}};
  JsonValue result = JsonObject{};
  RecordingFiles files{dir.path() / "v.mp4", dir.path() / "v.mp4", {}};
  BasicResult<Unit, std::string> wrote = write_recording_outputs(rec, files, result);
  ASSERT_FALSE(wrote.ok());
  // The side files are new files in the recording's staging folder: what is
  // at a name there is never written into, nor followed.
  EXPECT_EQ(wrote.error(), "could not write " + (dir.path() / "v.vtt").string() + ": File exists");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "v.srt"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "v.chapters.txt"));
  // The report stays empty although v.srt is on disk: its members are not added when a write has
  // failed.
  EXPECT_EQ(result, JsonValue(JsonObject{}));
}

}  // namespace side_files_test
}  // namespace vq
