#include "record/finish.h"

#include <gtest/gtest.h>

#include "record/cards.h"
#include "record/frame.h"
#include "support/disk.h"
#include "support/record_support.h"

namespace vq {
namespace finish_test {

using testing::read_text;
using testing::ScopedEnv;
using testing::solid_picture;
using testing::TempFolder;

BasicResult<Recorder, std::string> start(const std::filesystem::path& video, uint32_t fps, uint32_t w, uint32_t h,
                                         bool keep_frames = false) {
  VideoWriterOptions options;
  options.output = video;
  options.fps = fps;
  options.show_pointer = false;
  options.keep_frames = keep_frames;
  PixelMap picture = solid_picture(w, h, 30, 60, 90);
  return start_video_writer(options, view_of(picture));
}

// Chapters A, B, C with waits of 5 s, 35 s and 20 s: a minute at 2 frames a
// second, where A is too short for the video platform.
void record_chapters(Recorder& rec) {
  ASSERT_TRUE(mark_chapter(rec, "A").ok());
  ASSERT_TRUE(record_hold_ms(rec, 5000).ok());
  ASSERT_TRUE(mark_chapter(rec, "B").ok());
  ASSERT_TRUE(record_hold_ms(rec, 35000).ok());
  ASSERT_TRUE(mark_chapter(rec, "C").ok());
  ASSERT_TRUE(record_hold_ms(rec, 20000).ok());
}

std::vector<std::string> keys_of(const JsonValue& object) {
  std::vector<std::string> keys;
  for (const JsonMember& m : object.members()) keys.push_back(m.name);
  return keys;
}

TEST(FinishRecording, LiveVideoWithChapters) {
  TempFolder dir;
  std::filesystem::path video = dir.path() / "o" / "v.mp4";
  std::filesystem::create_directories(video.parent_path());
  BasicResult<Recorder, std::string> rec = start(video, 2, 1320, 860);
  ASSERT_TRUE(rec.ok()) << rec.error();
  ASSERT_TRUE(std::holds_alternative<sink::FfmpegPipe>(rec->sink));
  record_chapters(*rec);
  BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(keys_of(*done),
            (std::vector<std::string>{"frames", "fps", "seconds", "width", "height", "distinct_frames", "digest",
                                      "file", "chapters"}));
  EXPECT_EQ(done->find("frames")->number_text(), "120");
  EXPECT_EQ(done->find("seconds")->number_text(), "60.0");
  EXPECT_EQ(done->find("distinct_frames")->number_text(), "1");
  EXPECT_EQ(done->find("file")->as_string(), video.string());
  EXPECT_EQ(read_text(dir.path() / "o" / "v.chapters.txt"), "0:00 A\n0:05 B\n0:40 C\n");
  EXPECT_EQ(json_write(*done->find("chapters")->find("problems")).text, "[\"\\\"A\\\" is shorter than 10 s\"]");
  EXPECT_EQ(testing::probe_stream(video, "v", "codec_name,pix_fmt,width,height,nb_read_frames,duration"),
            "codec_name=h264\nwidth=1320\nheight=860\npix_fmt=yuv420p\nduration=60.000000\nnb_read_frames=120\n");
}

TEST(FinishRecording, FramesAskedForWithFfmpegPresent) {
  TempFolder dir;
  std::filesystem::path video = dir.path() / "o" / "v.mp4";
  BasicResult<Recorder, std::string> rec = start(video, 2, 64, 48, true);
  ASSERT_TRUE(rec.ok());
  record_chapters(*rec);
  BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
  ASSERT_TRUE(done.ok()) << done.error();
  std::filesystem::path folder = dir.path() / "o" / "v_frames";
  EXPECT_EQ(testing::count_files(folder, ".png"), 1u);
  EXPECT_EQ(read_text(folder / "frames.txt"),
            "ffconcat version 1.0\nfile 'f000001.png'\nduration 60.000000\nfile 'f000001.png'\n");
  EXPECT_EQ(done->find("frames_folder")->as_string(), folder.string());
  EXPECT_EQ(done->find("frames_written")->number_text(), "1");
  EXPECT_NE(done->find("make_video"), nullptr);
  EXPECT_EQ(done->find("note"), nullptr);
  EXPECT_EQ(done->find("file"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(video));
}

// The printed command makes a video of exactly the frames recorded, also
// when the runs' durations do not add up evenly at the frame rate.
TEST(FinishRecording, MakeVideoGivesTheFramesRecorded) {
  TempFolder dir;
  std::filesystem::path video = dir.path() / "clip.mp4";
  BasicResult<Recorder, std::string> rec = start(video, 30, 32, 24, true);
  ASSERT_TRUE(rec.ok());
  uint8_t shades[3] = {10, 120, 240};
  int runs[3] = {30, 1, 59};
  for (int r = 0; r < 3; ++r) {
    PixelMap picture = solid_picture(32, 24, shades[r], shades[r], shades[r]);
    set_frame_picture(*rec, view_of(picture));
    for (int i = 0; i < runs[r]; ++i) ASSERT_TRUE(record_frame(*rec).ok());
  }
  BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
  ASSERT_TRUE(done.ok()) << done.error();
  ChildOptions options;
  options.cwd = dir.path() / "clip_frames";
  std::string command = done->find("make_video")->as_string() + " -loglevel error";
  BasicResult<ChildOutput, RunError> made = run_child({"sh", "-c", command}, options);
  ASSERT_TRUE(made.ok());
  ASSERT_TRUE(made->status.success());
  EXPECT_EQ(testing::probe_stream(dir.path() / "clip_frames" / "clip.mp4", "v", "nb_read_frames"),
            "nb_read_frames=90\n");
}

TEST(FinishRecording, WithoutFfmpegTheFramesFolderExplains) {
  TempFolder dir;
  ScopedEnv ffmpeg("VELQOR_FFMPEG", std::nullopt);
  ScopedEnv path("PATH", testing::path_with(dir.path() / "bin", {"sh"}));
  std::filesystem::path video = dir.path() / "v.mp4";
  BasicResult<Recorder, std::string> rec = start(video, 10, 8, 8);
  ASSERT_TRUE(rec.ok());
  ASSERT_TRUE(std::holds_alternative<sink::FramesFolder>(rec->sink));
  BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->find("note")->as_string(),
            "ffmpeg was not found: the frames and frames.txt are written; run make_video in that folder");
  EXPECT_EQ(done->find("frames")->number_text(), "0");
  EXPECT_EQ(done->find("distinct_frames")->number_text(), "0");
  EXPECT_EQ(done->find("digest")->as_string(), "cbf29ce484222325");
  EXPECT_EQ(done->find("frames_written")->number_text(), "0");
  EXPECT_EQ(read_text(dir.path() / "v_frames" / "frames.txt"), "ffconcat version 1.0\n");
}

TEST(FinishRecording, AnFfmpegThatDiesIsReported) {
  TempFolder dir;
  std::filesystem::path fake = testing::write_script(dir.path() / "fake-ffmpeg", "echo boom >&2\nexit 1\n");
  ScopedEnv ffmpeg("VELQOR_FFMPEG", fake.string());
  std::filesystem::path video = dir.path() / "o" / "v.mp4";
  // Also when a narration line still owes frames at the end.
  for (uint64_t owed : {0, 5}) {
    BasicResult<Recorder, std::string> rec = start(video, 2, 1320, 860);
    ASSERT_TRUE(rec.ok());
    BasicResult<Unit, std::string> frame = record_frame(*rec);
    ASSERT_FALSE(frame.ok());
    EXPECT_EQ(frame.error(), "ffmpeg stopped taking frames: Broken pipe");
    EXPECT_EQ(rec->frames, 0u);
    rec->narration_end_frame = owed;
    BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
    ASSERT_FALSE(done.ok());
    // ffmpeg's own last line says why.
    EXPECT_EQ(done.error(), "ffmpeg could not write " + video.string() + " (exit code: 1): boom") << owed;
  }
}

// An ffmpeg that ends well but leaves no video, or an empty one (its folder
// was removed while it wrote, say), made no recording.
TEST(FinishRecording, AVideoThatIsNotThereIsNoRecording) {
  TempFolder dir;
  struct Case {
    const char* label;
    const char* ffmpeg;  // the stand-in's script: its last argument is the file it writes
    const char* why;
  } cases[] = {
      {"no file", "cat > /dev/null\necho 'Error writing trailer of it' >&2\n", "no video was made): Error writing trailer of it"},
      {"an empty file", "for a; do last=$a; done\n: > \"$last\"\ncat > /dev/null\n", "the video is empty)"},
  };
  std::filesystem::path video = dir.path() / "o" / "v.mp4";
  std::filesystem::create_directories(video.parent_path());
  for (const Case& c : cases) {
    ScopedEnv ffmpeg("VELQOR_FFMPEG", testing::write_script(dir.path() / "fake", c.ffmpeg).string());
    testing::write_text(video, "earlier video");
    BasicResult<Recorder, std::string> rec = start(video, 2, 8, 8);
    ASSERT_TRUE(rec.ok()) << rec.error();
    ASSERT_TRUE(record_frame(*rec).ok());
    BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
    ASSERT_FALSE(done.ok()) << c.label;
    EXPECT_EQ(done.error(), "ffmpeg could not write " + video.string() + " (" + c.why) << c.label;
    EXPECT_EQ(read_text(video), "earlier video") << c.label;
  }
  // The real ffmpeg, whose folder is removed while it records.
  BasicResult<Recorder, std::string> rec = start(video, 2, 64, 48);
  ASSERT_TRUE(rec.ok()) << rec.error();
  ASSERT_TRUE(record_hold_ms(*rec, 3000).ok());
  std::filesystem::remove_all(video.parent_path());
  BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().rfind("ffmpeg could not write " + video.string() + " (", 0), 0u) << done.error();
  EXPECT_FALSE(std::filesystem::exists(video.parent_path()));
}

// A picture of noise, which no encoder makes small.
PixelMap noise_picture(uint32_t width, uint32_t height, uint32_t& seed) {
  PixelMap map = solid_picture(width, height, 0, 0, 0);
  for (size_t i = 0; i < map.data.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    map.data[i] = static_cast<uint8_t>(seed >> 24);
  }
  return map;
}

// The video of a recording is written under its staged name and takes the
// video's name (its side files theirs) only once it is finished: an earlier
// recording of that name is replaced whole or not at all.
TEST(FinishRecording, AnEarlierVideoStaysUntilTheNewOneIsWhole) {
  TempFolder dir;
  std::filesystem::path video = dir.path() / "v.mp4";
  testing::write_text(video, "earlier video");
  testing::write_text(dir.path() / "v.chapters.txt", "earlier chapters");
  // Subtitles of the earlier video: this recording has no texts to time.
  testing::write_text(dir.path() / "v.srt", "earlier subtitles");
  BasicResult<Recorder, std::string> rec = start(video, 2, 64, 48);
  ASSERT_TRUE(rec.ok()) << rec.error();
  ASSERT_TRUE(mark_chapter(*rec, "A").ok());
  ASSERT_TRUE(record_hold_ms(*rec, 2000).ok());
  // While it records, the earlier video is as it was.
  EXPECT_EQ(read_text(video), "earlier video");
  EXPECT_EQ(read_text(dir.path() / "v.srt"), "earlier subtitles");
  BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->find("file")->as_string(), video.string());
  EXPECT_EQ(done->find("subtitles"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "v.srt")) << "the earlier video's subtitles stayed";
  EXPECT_EQ(done->find("chapters")->find("file")->as_string(), (dir.path() / "v.chapters.txt").string());
  EXPECT_EQ(testing::probe_stream(video, "v", "nb_read_frames"), "nb_read_frames=4\n");
  EXPECT_EQ(read_text(dir.path() / "v.chapters.txt"), "0:00 A\n");
  for (const char* staged : {"v.part.mp4", "v.part.chapters.txt"})
    EXPECT_FALSE(std::filesystem::exists(dir.path() / staged)) << staged;
}

// On a disk that fills up, ffmpeg fails: the finish says why in ffmpeg's own
// words, the earlier video and its side files are as they were, and what was
// recorded stays under the staged name.
TEST(FinishRecording, AFullDiskLeavesTheEarlierVideo) {
  testing::SmallDisk disk("size=2m");
  if (!disk.mounted()) GTEST_SKIP() << disk.skip_reason();
  std::filesystem::path video = disk.path() / "v.mp4";
  testing::write_text(video, "earlier video");
  testing::write_text(disk.path() / "v.srt", "earlier subtitles");
  disk.fill_leaving(64 << 10);
  BasicResult<Recorder, std::string> rec = start(video, 30, 320, 200);
  ASSERT_TRUE(rec.ok()) << rec.error();
  rec->caption_cues = {{0, 10, "words"}};
  uint32_t seed = 1;
  for (int i = 0; i < 120; ++i) {
    PixelMap picture = noise_picture(320, 200, seed);
    set_frame_picture(*rec, view_of(picture));
    if (!record_frame(*rec).ok()) break;
  }
  BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().rfind("ffmpeg could not write " + video.string() + " (exit code: ", 0), 0u) << done.error();
  EXPECT_NE(done.error().find("No space left on device"), std::string::npos) << done.error();
  EXPECT_EQ(read_text(video), "earlier video");
  EXPECT_EQ(read_text(disk.path() / "v.srt"), "earlier subtitles");
  EXPECT_TRUE(std::filesystem::exists(disk.path() / "v.part.mp4"));
}

// Frames of an earlier, longer recording into the same folder do not stay
// beside this one's.
TEST(FinishRecording, AShorterRecordingLeavesNoEarlierFrames) {
  TempFolder dir;
  std::filesystem::path video = dir.path() / "v.mp4";
  std::filesystem::path folder = dir.path() / "v_frames";
  for (int shades : {4, 2}) {
    if (shades == 2) testing::write_text(folder / "notes.png", "not a frame");
    BasicResult<Recorder, std::string> rec = start(video, 2, 8, 8, true);
    ASSERT_TRUE(rec.ok()) << rec.error();
    for (int i = 0; i < shades; ++i) {
      PixelMap picture = solid_picture(8, 8, static_cast<uint8_t>(40 * i), 0, 0);
      set_frame_picture(*rec, view_of(picture));
      ASSERT_TRUE(record_frame(*rec).ok());
    }
    ASSERT_TRUE(finish_recording(std::move(rec).value()).ok());
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "f000002.png"));
  EXPECT_FALSE(std::filesystem::exists(folder / "f000003.png"));
  EXPECT_FALSE(std::filesystem::exists(folder / "f000004.png"));
  EXPECT_EQ(read_text(folder / "notes.png"), "not a frame");
}

TEST(FinishRecording, NoOutputAndOwedFrames) {
  BasicResult<Recorder, std::string> rec = start("", 30, 16, 16);
  ASSERT_TRUE(rec.ok());
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(record_frame(*rec).ok());
  ASSERT_TRUE(draw_caption_card(*rec, "still running", 40.0f / 30).ok());
  ASSERT_TRUE(rec->caption);
  rec->narration_end_frame = 70;
  BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(keys_of(*done), (std::vector<std::string>{"frames", "fps", "seconds", "width", "height",
                                                      "distinct_frames", "digest"}));
  EXPECT_EQ(done->find("frames")->number_text(), "100");
  EXPECT_EQ(done->find("seconds")->number_text(), "3.333");
}

}  // namespace finish_test
}  // namespace vq
