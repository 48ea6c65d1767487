#include "record/recorder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <iostream>
#include <optional>

#include "support/record_support.h"
#include "support/user_files.h"

namespace vq {
namespace recorder_test {

using testing::ScopedEnv;
using testing::solid_picture;
using testing::TempFolder;

std::vector<uint8_t> bytes_up_to(int n) {
  std::vector<uint8_t> b;
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(i));
  return b;
}

TEST(FrameHash, KnownValues) {
  EXPECT_EQ(hex16(frame_hash({})), "9e3779b97f4a7c15");
  EXPECT_EQ(hex16(frame_hash(std::vector<uint8_t>(8, 0))), "99a5c872a3915ff9");
  EXPECT_EQ(hex16(frame_hash(bytes_up_to(10))), "b02c9a85aec72f9d");
  PixelMap dark = solid_picture(2, 2, 0x0b, 0x0b, 0x10);
  EXPECT_EQ(hex16(frame_hash(dark.data)), "3e79288edb171b0a");
  EXPECT_EQ(hex16(fold_digest(kDigestStart, frame_hash(dark.data))), "719bbfbfc76e77dd");
}

Recorder folder_recorder(const std::filesystem::path& video, uint32_t w = 4, uint32_t h = 2) {
  PixelMap first = solid_picture(w, h, 1, 2, 3);
  VideoWriterOptions options;
  options.output = video;
  options.fps = 10;
  options.keep_frames = true;
  BasicResult<Recorder, std::string> rec = start_video_writer(options, view_of(first));
  EXPECT_TRUE(rec.ok()) << (rec.ok() ? "" : rec.error());
  return std::move(rec).value();
}

TEST(Recorder, StartsWithTheFirstPictureOpaque) {
  PixelMap first = solid_picture(3, 1, 9, 8, 7);
  first.data[3] = 0;
  BasicResult<Recorder, std::string> rec = start_video_writer({}, view_of(first));
  ASSERT_TRUE(rec.ok());
  EXPECT_TRUE(std::holds_alternative<sink::NoOutput>(rec->sink));
  EXPECT_EQ(rec->picture, solid_picture(3, 1, 9, 8, 7).data);
  EXPECT_EQ(rec->frame_width, 3u);
  EXPECT_EQ(rec->pictures, 1u);
  EXPECT_EQ(rec->digest, kDigestStart);
  EXPECT_EQ(rec->view, (NormRect{0, 0, 1, 1}));
}

TEST(Recorder, FramesFolderWritesOnePngPerRunOfEqualFrames) {
  TempFolder dir;
  Recorder rec = folder_recorder(dir.path() / "o" / "v.mp4");
  std::vector<uint8_t> a = solid_picture(4, 2, 1, 1, 1).data, b = solid_picture(4, 2, 2, 2, 2).data;
  for (auto* frame : {&a, &a, &b, &a}) ASSERT_TRUE(push_frame(rec, *frame, "k" + std::to_string(frame == &a)).ok());
  // A frame with the key of the one before it is taken to be that frame: not
  // hashed, not distinct, only a longer run.
  ASSERT_TRUE(push_frame(rec, b, "k1").ok());
  auto& folder = std::get<sink::FramesFolder>(rec.sink);
  EXPECT_EQ(folder.folder, dir.path() / "o" / "v_frames");
  // Until the recording has finished well, the frames are in its staging
  // folder beside the video, reached through the folder's descriptor.
  EXPECT_EQ(folder.staged_folder, folder.staging.reach() / "v_frames");
  EXPECT_EQ(shown_path(folder.staged_folder), folder.staging.path() / "v_frames");
  EXPECT_EQ(folder.staging.path().parent_path(), dir.path() / "o");
  EXPECT_EQ(folder.staging.path().filename().string().rfind("v.mp4.part-", 0), 0u);
  EXPECT_EQ(folder.frames_written, 3u);
  EXPECT_EQ(testing::count_files(folder.staged_folder, ".png"), 3u);
  EXPECT_FALSE(std::filesystem::exists(folder.folder));
  EXPECT_EQ(folder.list_text,
            "ffconcat version 1.0\nfile 'f000001.png'\nduration 0.200000\nfile 'f000002.png'\nduration "
            "0.100000\nfile 'f000003.png'\n");
  EXPECT_EQ(folder.pending->count, 2u);
  EXPECT_EQ(rec.frames, 5u);
  EXPECT_EQ(rec.distinct_frames, 3u);
  std::optional<PixelMap> png = testing::load_png(folder.staged_folder / "f000002.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->data, b);
}

TEST(Recorder, AFailedPngKeepsTheCountsButFoldsTheDigest) {
  TempFolder dir;
  Recorder rec = folder_recorder(dir.path() / "v.mp4", 2, 2);
  auto& folder = std::get<sink::FramesFolder>(rec.sink);
  std::filesystem::create_directories(folder.staged_folder / "f000001.png");
  PixelMap dark = solid_picture(2, 2, 0x0b, 0x0b, 0x10);
  BasicResult<Unit, std::string> pushed = push_frame(rec, dark.data, "a");
  ASSERT_FALSE(pushed.ok());
  // A frame is a new file: what holds its name is never written into.
  EXPECT_EQ(pushed.error(), "could not write f000001.png: File exists");
  EXPECT_EQ(rec.frames, 0u);
  EXPECT_EQ(rec.distinct_frames, 0u);
  EXPECT_FALSE(rec.last_frame);
  EXPECT_EQ(folder.frames_written, 0u);
  EXPECT_EQ(folder.list_text, "ffconcat version 1.0\n");
  EXPECT_EQ(hex16(rec.digest), "719bbfbfc76e77dd");
  EXPECT_EQ(push_frame(rec, {1, 2, 3}, "short").error(), "frame size");
}

TEST(Recorder, FramesFolderNames) {
  EXPECT_EQ(frames_folder_for("o/lesson.mp4"), std::filesystem::path("o/lesson_frames"));
  EXPECT_EQ(frames_folder_for("o/"), std::filesystem::path("o/video_frames"));
  EXPECT_EQ(frames_folder_for("o/clip"), std::filesystem::path("o/clip_frames"));
  EXPECT_EQ(make_video_command(30, 90, "o/lesson.mp4"),
            "ffmpeg -f concat -safe 0 -i frames.txt -vf \"fps=30,pad=ceil(iw/2)*2:ceil(ih/2)*2\" -frames:v 90 "
            "-c:v libx264 -crf 18 -pix_fmt yuv420p -movflags +faststart \"lesson.mp4\"");
  EXPECT_NE(make_video_command(2, 1, "o/").find("\"video.mp4\""), std::string::npos);
}

TEST(Recorder, AFolderThatCannotBeMadeIsAnError) {
  TempFolder dir;
  testing::write_text(dir.path() / "file", "x");
  PixelMap first = solid_picture(1, 1, 0, 0, 0);
  VideoWriterOptions options;
  options.output = dir.path() / "file" / "v.mp4";
  options.keep_frames = true;
  BasicResult<Recorder, std::string> rec = start_video_writer(options, view_of(first));
  ASSERT_FALSE(rec.ok());
  EXPECT_EQ(rec.error(), "could not make " + (dir.path() / "file" / "v_frames").string() + ": Not a directory");
}

TEST(Recorder, AVideoThatCannotBeMadeFailsBeforeFfmpegStarts) {
  TempFolder dir;
  // A stand-in for ffmpeg that leaves a mark when it is started.
  std::filesystem::path mark = dir.path() / "started";
  std::filesystem::path fake =
      testing::write_script(dir.path() / "bin" / "ffmpeg", "touch '" + mark.string() + "'\ncat > /dev/null\n");
  ScopedEnv ffmpeg("VELQOR_FFMPEG", fake.string());
  testing::write_text(dir.path() / "file", "x");
  std::filesystem::create_directories(dir.path() / "folder.mp4");
  std::filesystem::create_directories(dir.path() / "locked");
  ::chmod((dir.path() / "locked").c_str(), 0555);
  struct Case {
    std::filesystem::path video;
    std::string error;
    bool for_root_too;  // root writes into a folder of mode 555
  };
  const std::string d = dir.path().string();
  const Case cases[] = {
      {dir.path() / "file" / "v.mp4", "could not make " + d + "/file: Not a directory", true},
      {dir.path() / "folder.mp4", "could not write " + d + "/folder.mp4: Is a directory", true},
      {dir.path() / "locked" / "v.mp4", "could not write " + d + "/locked/v.mp4: Permission denied", false},
      // The folder that cannot be made says why, not that the file is missing.
      {dir.path() / "locked" / "sub" / "v.mp4", "could not make " + d + "/locked/sub: Permission denied", false},
  };
  PixelMap first = solid_picture(2, 2, 0, 0, 0);
  for (const Case& c : cases) {
    if (!c.for_root_too && ::geteuid() == 0) continue;
    VideoWriterOptions options;
    options.output = c.video;
    BasicResult<Recorder, std::string> rec = start_video_writer(options, view_of(first));
    ASSERT_FALSE(rec.ok()) << c.video;
    EXPECT_EQ(rec.error(), c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(mark));

  // A video that can be made: ffmpeg starts and writes into a staging folder
  // made beside the video; a missing folder is made. An earlier video of the
  // name, and a file at the name a staged video once had, are not touched.
  testing::write_text(dir.path() / "old.mp4", "old");
  testing::write_text(dir.path() / "kept.part.mp4", "kept");
  for (const char* name : {"new/new.mp4", "old.mp4", "kept.mp4"}) {
    std::filesystem::path video = dir.path() / name;
    VideoWriterOptions options;
    options.output = video;
    BasicResult<Recorder, std::string> rec = start_video_writer(options, view_of(first));
    ASSERT_TRUE(rec.ok()) << rec.error();
    ASSERT_TRUE(std::holds_alternative<sink::FfmpegPipe>(rec->sink));
    const sink::FfmpegPipe& pipe = std::get<sink::FfmpegPipe>(rec->sink);
    EXPECT_EQ(pipe.staging.path().parent_path(), video.parent_path());
    EXPECT_EQ(pipe.staging.path().filename().string().rfind(video.filename().string() + ".part-", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(pipe.staging.path()));
    EXPECT_EQ(pipe.staged, pipe.staging.reach() / video.filename());
    EXPECT_EQ(shown_path(pipe.staged), pipe.staging.path() / video.filename());
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "new"));
  EXPECT_EQ(testing::read_text(dir.path() / "old.mp4"), "old");
  EXPECT_EQ(testing::read_text(dir.path() / "kept.part.mp4"), "kept");
  EXPECT_TRUE(std::filesystem::exists(mark));
}

// What ffmpeg writes to its standard error is passed on line by line, a
// path it was given through the staging folder's descriptor named where
// that folder is, however its writes split the path: a line (ended by a line
// feed, a progress line by a carriage return) in pieces, and last words
// that end no line.
TEST(Recorder, FfmpegsLinesArePassedOnNamingTheFolder) {
  TempFolder dir;
  // The stand-in writes the name it is given ("file:" and the path, its
  // last argument) cut inside the descriptor's number, pausing so that each piece is read alone.
  std::filesystem::path fake = testing::write_script(
      dir.path() / "bin" / "ffmpeg",
      "for a in \"$@\"; do out=\"$a\"; done\n"
      "head=${out%%[0-9]/*}; rest=${out#\"$head\"}\n"
      "printf 'frame=1\\r' >&2; sleep 0.2\n"
      "printf 'Error closing file %s' \"$head\" >&2; sleep 0.2\n"
      "printf '%s: No space left\\nlast %s' \"$rest\" \"$out\" >&2\n"
      "cat > /dev/null\n");
  ScopedEnv ffmpeg("VELQOR_FFMPEG", fake.string());
  PixelMap first = solid_picture(4, 2, 1, 2, 3);
  VideoWriterOptions options;
  options.output = dir.path() / "v.mp4";
  testing::StderrCapture passed_on;
  BasicResult<Recorder, std::string> rec = start_video_writer(options, view_of(first));
  ASSERT_TRUE(rec.ok()) << rec.error();
  auto& pipe = std::get<sink::FfmpegPipe>(rec->sink);
  const std::string where = (pipe.staging.path() / "v.mp4").string();
  ASSERT_TRUE(wait_ffmpeg(pipe).ok());
  EXPECT_EQ(passed_on.finish(),
            "frame=1\rError closing file file:" + where + ": No space left\nlast file:" + where);
}

// A name whose container cannot hold the video is refused before anything
// is made or started, whichever output the recording would have.
TEST(Recorder, ANameThatCannotBeAVideoIsRefused) {
  TempFolder dir;
  std::filesystem::path mark = dir.path() / "started";
  std::filesystem::path fake =
      testing::write_script(dir.path() / "bin" / "ffmpeg", "touch '" + mark.string() + "'\ncat > /dev/null\n");
  ScopedEnv ffmpeg("VELQOR_FFMPEG", fake.string());
  const std::string tail = " cannot hold the video; name it .mp4, .mkv, .mov, .m4v, .avi, .flv or .ts";
  struct Case {
    const char* name;
    std::optional<std::string> refusal;  // what follows "could not record into {path}: "
  } cases[] = {
      {"sub/v.xyz", "a .xyz file" + tail},      {"sub/video", "a file without an extension" + tail},
      {"sub/v.mp3", "a .mp3 file" + tail},      {"sub/v.png", "a .png file" + tail},
      {"sub/v.gif", "a .gif file" + tail},      {"sub/v.webm", "a .webm file" + tail},
      {"sub/v.MP4", std::nullopt},              {"sub/v.mkv", std::nullopt},
      {"sub/v.mov", std::nullopt},              {"sub/v.ts", std::nullopt},
  };
  PixelMap first = solid_picture(2, 2, 0, 0, 0);
  for (bool keep_frames : {false, true}) {
    for (const Case& c : cases) {
      std::filesystem::path video = dir.path() / c.name;
      EXPECT_EQ(check_video_container(video).ok(), !c.refusal) << c.name;
      if (!c.refusal) continue;
      VideoWriterOptions options;
      options.output = video;
      options.keep_frames = keep_frames;
      BasicResult<Recorder, std::string> rec = start_video_writer(options, view_of(first));
      ASSERT_FALSE(rec.ok()) << c.name;
      EXPECT_EQ(rec.error(), "could not record into " + video.string() + ": " + *c.refusal);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "sub")) << keep_frames;
    EXPECT_FALSE(std::filesystem::exists(mark));
  }
  // A path without a file name records "video.mp4".
  EXPECT_TRUE(check_video_container(dir.path() / "sub" / "").ok());
}

// Every name a recording gives once it has finished is checked when it
// starts: one that cannot be given fails the start, with nothing made and no
// ffmpeg started, instead of failing the finish after the whole recording.
TEST(Recorder, NamesThatCannotBeGivenFailTheStart) {
  TempFolder dir;
  std::filesystem::path mark = dir.path() / "started";
  std::filesystem::path fake =
      testing::write_script(dir.path() / "bin" / "ffmpeg", "touch '" + mark.string() + "'\ncat > /dev/null\n");
  ScopedEnv ffmpeg("VELQOR_FFMPEG", fake.string());
  const std::filesystem::path o = dir.path() / "o";
  std::filesystem::create_directories(o / "d.srt");
  std::filesystem::create_directories(o / "w.narration.wav");
  testing::write_text(o / "f_frames", "a file");
  // Files that no one may replace (chattr +i, +a), root neither.
  std::optional<std::string> no_attributes = testing::make_attributed_file(o / "i.mp4", 'i');
  if (!no_attributes) no_attributes = testing::make_attributed_file(o / "a.srt", 'a');
  std::string a251(251, 'a'), a244(244, 'a');
  struct Case {
    std::string name;
    bool frames;
    std::optional<std::string> error;
  } cases[] = {
      // 255 bytes: the video's name fits, "{stem}.chapters.txt" does not.
      {a251 + ".mp4", false, "could not write " + (o / (a251 + ".chapters.txt")).string() + ": File name too long"},
      {a251 + "a.mp4", false, "could not write " + (o / (a251 + "a.mp4")).string() + ": File name too long"},
      {a244 + ".mp4", true, "could not write " + (o / (a244 + ".chapters.txt")).string() + ": File name too long"},
      {"d.mp4", false, "could not write " + (o / "d.srt").string() + ": Is a directory"},
      {"d.mp4", true, "could not write " + (o / "d.srt").string() + ": Is a directory"},
      {"w.mp4", true, "could not write " + (o / "w.narration.wav").string() + ": Is a directory"},
      {"f.mp4", true, "could not make " + (o / "f_frames").string() + ": File exists"},
      {"i.mp4", false, "could not write " + (o / "i.mp4").string() + ": Operation not permitted (the file is immutable)"},
      {"a.mp4", false, "could not write " + (o / "a.srt").string() + ": Operation not permitted (the file is append-only)"},
      {"a.mp4", true, "could not write " + (o / "a.srt").string() + ": Operation not permitted (the file is append-only)"},
      // A path that names a folder has no name for a live video.
      {"v.mp4/", false, "could not write " + (o / "v.mp4/").string() + ": Is a directory"},
      // A live video's track is muxed into it, never put beside it; its
      // frames folder is not made.
      {"w.mp4", false, std::nullopt},
      {"f.mp4", false, std::nullopt},
  };
  auto entries = [&] { return std::distance(std::filesystem::directory_iterator(o), {}); };
  const auto made = entries();
  PixelMap first = solid_picture(2, 2, 0, 0, 0);
  for (const Case& c : cases) {
    if (no_attributes && (c.name == "i.mp4" || c.name == "a.mp4")) {
      std::cout << "[ SKIPPED  ] " << c.name << ": " << *no_attributes << "\n";
      continue;
    }
    VideoWriterOptions options;
    options.output = o / c.name;
    options.keep_frames = c.frames;
    BasicResult<Recorder, std::string> rec = start_video_writer(options, view_of(first));
    EXPECT_EQ(rec.ok() ? std::nullopt : std::optional<std::string>(rec.error()), c.error) << c.name.size() << c.frames;
    if (!c.error) continue;
    EXPECT_EQ(entries(), made) << c.name.size() << c.frames << ": something was made";
    EXPECT_FALSE(std::filesystem::exists(mark)) << c.name.size() << c.frames;
  }
  testing::clear_attributes(o / "i.mp4");
  testing::clear_attributes(o / "a.srt");
}

// An interrupted recording keeps what it recorded in its staging folder;
// one interrupted before its first frame keeps nothing.
TEST(Recorder, AnAbandonedRecordingKeepsOnlyFrames) {
  TempFolder dir;
  PixelMap first = solid_picture(16, 16, 0, 0, 0);
  for (bool frames : {false, true}) {
    for (int recorded : {0, 3}) {
      std::filesystem::path o = dir.path() / (std::to_string(frames) + std::to_string(recorded));
      // An earlier recording of the name, which stays as it was.
      std::filesystem::create_directories(o / "v_frames");
      testing::write_text(o / "v_frames" / "frames.txt", "earlier");
      testing::write_text(o / "v.mp4", "earlier");
      VideoWriterOptions options;
      options.output = o / "v.mp4";
      options.keep_frames = frames;
      BasicResult<Recorder, std::string> rec = start_video_writer(options, view_of(first));
      ASSERT_TRUE(rec.ok()) << rec.error();
      for (int i = 0; i < recorded; ++i) ASSERT_TRUE(push_frame(*rec, first.data, "k").ok());
      std::optional<std::filesystem::path> kept = abandon_recording(std::move(rec).value());
      EXPECT_EQ(testing::read_text(o / "v_frames" / "frames.txt"), "earlier");
      EXPECT_EQ(testing::read_text(o / "v.mp4"), "earlier");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(o / "v_frames"), {}), 1);
      std::optional<std::filesystem::path> staging = testing::staged_beside(o / "v.mp4");
      if (recorded == 0) {
        EXPECT_EQ(kept, std::nullopt);
        EXPECT_FALSE(staging) << o;
        continue;
      }
      ASSERT_TRUE(kept && staging);
      EXPECT_EQ(*kept, *staging / (frames ? "v_frames" : "v.mp4"));
      EXPECT_TRUE(std::filesystem::exists(*kept));
    }
  }
}

TEST(FindFfmpeg, EnvironmentThenPath) {
  TempFolder dir;
  std::filesystem::path fake = testing::write_script(dir.path() / "my-ffmpeg", "exit 1\n");
  {
    // Named and there: taken unprobed, even though it fails.
    ScopedEnv env("VELQOR_FFMPEG", fake.string());
    EXPECT_EQ(find_ffmpeg().value(), fake.string());
  }
  {
    // Named and not there: no other ffmpeg is taken in its place.
    ScopedEnv env("VELQOR_FFMPEG", (dir.path() / "missing").string());
    EXPECT_EQ(find_ffmpeg().error(),
              "VELQOR_FFMPEG names " + (dir.path() / "missing").string() + ": No such file or directory");
    ScopedEnv bare("VELQOR_FFMPEG", "no-such-ffmpeg");
    EXPECT_EQ(find_ffmpeg().error(), "VELQOR_FFMPEG names no-such-ffmpeg, which is not on the PATH");
  }
  {
    ScopedEnv env("VELQOR_FFMPEG", std::nullopt);
    ScopedEnv path("PATH", testing::path_with(dir.path() / "bin", {"sh"}));
    EXPECT_EQ(find_ffmpeg().value(), std::nullopt);
  }
  {
    // An ffmpeg on the PATH that fails "-version" is no ffmpeg.
    testing::write_script(dir.path() / "bad" / "ffmpeg", "exit 1\n");
    ::chmod((dir.path() / "bad").c_str(), 0755);
    ScopedEnv env("VELQOR_FFMPEG", std::nullopt);
    ScopedEnv path("PATH", (dir.path() / "bad").string() + ":" + testing::path_with(dir.path() / "bin", {"sh"}));
    EXPECT_EQ(find_ffmpeg().value(), std::nullopt);
  }
  {
    // One that is there, in a folder of the PATH that no program is run
    // from, is refused with why, never said not to be there.
    const std::filesystem::path open = dir.path() / "open";
    testing::write_script(open / "ffmpeg", "exit 0\n");
    ::chmod(open.c_str(), 0777);
    ScopedEnv env("VELQOR_FFMPEG", std::nullopt);
    ScopedEnv path("PATH", open.string() + ":" + testing::path_with(dir.path() / "bin", {"sh"}));
    EXPECT_EQ(find_ffmpeg().error(), "the ffmpeg program " + (open / "ffmpeg").string() + " is not run: the folder " +
                                         open.string() + " on the way to it: other users may write in it (mode 0777)");
  }
}

TEST(FrameCounts, RoundHalfAwayAndSaturate) {
  EXPECT_EQ(frames_for_seconds(30, 0.5f), 15u);
  EXPECT_EQ(frames_for_seconds(30, -1), 0u);
  EXPECT_EQ(frames_for_seconds(30, std::nanf("")), 0u);
  EXPECT_EQ(frames_for_seconds(2, 0.25f), 1u);
  EXPECT_EQ(saturating_u64(1e30f), UINT64_MAX);
  EXPECT_EQ(saturating_u64(-3.0), 0u);
  EXPECT_EQ(saturating_u64(2.5), 3u);
}

}  // namespace recorder_test
}  // namespace vq
