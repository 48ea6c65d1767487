#include "record/finish.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>

#include "record/cards.h"
#include "record/frame.h"
#include "support/disk.h"
#include "support/record_support.h"
#include "support/user_files.h"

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
  ASSERT_TRUE(record_frame(*rec).ok());
  BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->find("note")->as_string(),
            "ffmpeg was not found: the frames and frames.txt are written; run make_video in that folder");
  EXPECT_EQ(done->find("frames")->number_text(), "1");
  EXPECT_EQ(done->find("frames_written")->number_text(), "1");
  EXPECT_EQ(read_text(dir.path() / "v_frames" / "frames.txt"),
            "ffconcat version 1.0\nfile 'f000001.png'\nduration 0.100000\nfile 'f000001.png'\n");
}

// A recording that ends before its first frame makes no video of no frame
// (ffmpeg would end well with one that no player shows) and no empty frames
// folder: it fails, saying so, and an earlier recording of its name stays.
TEST(FinishRecording, ARecordingWithNoFrameFails) {
  const std::string no_frame =
      "the recording has no frame, so no video is made: it ended before anything was recorded (a step or a wait "
      "after record start records frames)";
  for (bool keep_frames : {false, true}) {
    TempFolder dir;
    std::filesystem::path video = dir.path() / "v.mp4";
    testing::write_text(video, "earlier");
    BasicResult<Recorder, std::string> rec = start(video, 30, 64, 48, keep_frames);
    ASSERT_TRUE(rec.ok()) << rec.error();
    EXPECT_EQ(std::holds_alternative<sink::FramesFolder>(rec->sink), keep_frames);
    BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
    ASSERT_FALSE(done.ok()) << keep_frames;
    EXPECT_EQ(done.error(), no_frame) << keep_frames;
    EXPECT_EQ(read_text(video), "earlier") << keep_frames;
    EXPECT_EQ(testing::entry_names(dir.path()), (std::vector<std::string>{"v.mp4"})) << keep_frames;
  }
  // Frames a narration line still owes are recorded first: that recording
  // is made.
  TempFolder dir;
  BasicResult<Recorder, std::string> rec = start(dir.path() / "c.mp4", 30, 64, 48, true);
  ASSERT_TRUE(rec.ok());
  rec->narration_end_frame = 3;
  BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->find("frames")->number_text(), "3");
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
      {"an empty file", "for a; do last=${a#file:}; done\n: > \"$last\"\ncat > /dev/null\n", "the video is empty)"},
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
    // Nothing was recorded into a file: no staging folder is kept.
    EXPECT_EQ(testing::entry_names(video.parent_path()), (std::vector<std::string>{"v.mp4"})) << c.label;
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

// A recording into the video, that marks the chapters and shows the
// captions given, finished (or, with `place` false, as a run that failed).
BasicResult<JsonValue, std::string> record(const std::filesystem::path& video, bool frames,
                                           const std::vector<std::string>& chapters,
                                           const std::vector<std::string>& captions, bool place = true) {
  BasicResult<Recorder, std::string> rec = start(video, 2, 64, 48, frames);
  if (!rec.ok()) return rec.error();
  for (const std::string& title : chapters) VQ_TRY(mark_chapter(*rec, title));
  for (const std::string& text : captions) rec->caption_cues.push_back({rec->frames, rec->frames + 2, text});
  VQ_TRY(record_hold_ms(*rec, 2000));
  return finish_recording(std::move(rec).value(), place);
}

// The video of a recording is made in its staging folder and takes the
// video's name (its side files theirs) only once it is finished: an earlier
// recording of that name is replaced whole or not at all.
TEST(FinishRecording, AnEarlierVideoStaysUntilTheNewOneIsWhole) {
  TempFolder dir;
  std::filesystem::path video = dir.path() / "v.mp4";
  testing::write_text(video, "earlier video");
  testing::write_text(dir.path() / "v.chapters.txt", "earlier chapters");
  BasicResult<Recorder, std::string> rec = start(video, 2, 64, 48);
  ASSERT_TRUE(rec.ok()) << rec.error();
  ASSERT_TRUE(mark_chapter(*rec, "A").ok());
  ASSERT_TRUE(record_hold_ms(*rec, 2000).ok());
  // While it records, the earlier video is as it was.
  EXPECT_EQ(read_text(video), "earlier video");
  BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->find("file")->as_string(), video.string());
  EXPECT_EQ(done->find("chapters")->find("file")->as_string(), (dir.path() / "v.chapters.txt").string());
  EXPECT_EQ(testing::probe_stream(video, "v", "nb_read_frames"), "nb_read_frames=4\n");
  EXPECT_EQ(read_text(dir.path() / "v.chapters.txt"), "0:00 A\n");
  EXPECT_EQ(testing::entry_names(dir.path()), (std::vector<std::string>{"v.chapters.txt", "v.mp4"}));
}

// Two recordings of one name at once each make their own video: both end
// well, and the name holds the one that finished last, whole.
TEST(FinishRecording, TwoRecordingsOfOneNameAtOnce) {
  TempFolder dir;
  std::filesystem::path video = dir.path() / "v.mp4";
  BasicResult<Recorder, std::string> first = start(video, 2, 64, 48), second = start(video, 2, 64, 48);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(std::get<sink::FfmpegPipe>(first->sink).staged, std::get<sink::FfmpegPipe>(second->sink).staged);
  ASSERT_TRUE(record_hold_ms(*first, 2000).ok());
  ASSERT_TRUE(record_hold_ms(*second, 3000).ok());
  ASSERT_TRUE(finish_recording(std::move(first).value()).ok());
  ASSERT_TRUE(finish_recording(std::move(second).value()).ok());
  EXPECT_EQ(testing::probe_stream(video, "v", "nb_read_frames"), "nb_read_frames=6\n");
  EXPECT_EQ(testing::entry_names(dir.path()), (std::vector<std::string>{"v.mp4"}));
}

// A recording removes the side files of the recording it replaces that it
// does not write itself (subtitles of a video that now has no texts), and
// no other file: not the user's files of those names when there was no
// earlier recording, nor a side file the user has changed since.
TEST(FinishRecording, OnlyTheReplacedRecordingsOwnSideFilesGo) {
  for (bool frames : {false, true}) {
    TempFolder dir;
    const std::filesystem::path d = dir.path(), video = d / "v.mp4";
    for (const char* name : {"v.srt", "v.chapters.txt", "v.narration.wav"}) testing::write_text(d / name, "mine");
    ASSERT_TRUE(record(video, frames, {}, {}).ok());
    for (const char* name : {"v.srt", "v.chapters.txt", "v.narration.wav"})
      EXPECT_EQ(read_text(d / name), "mine") << name << frames;

    ASSERT_TRUE(record(video, frames, {"A"}, {"words"}).ok());
    EXPECT_EQ(read_text(d / "v.chapters.txt"), "0:00 A\n");
    testing::write_text(d / "v.vtt", "edited by the user");
    ASSERT_TRUE(record(video, frames, {}, {}).ok());
    EXPECT_EQ(read_text(d / "v.vtt"), "edited by the user") << frames;
    EXPECT_EQ(read_text(d / "v.narration.wav"), "mine") << frames;
    std::vector<std::string> left = {frames ? "v_frames" : "v.mp4", "v.narration.wav", "v.vtt"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(testing::entry_names(d), left) << frames;
  }
}

// Gives the file the times of another (touch -r, cp -p), or those times cut
// to whole seconds, as an archive keeps them.
void copy_times(const std::filesystem::path& to, const std::filesystem::path& from, bool whole_seconds) {
  struct stat st;
  ASSERT_EQ(::stat(from.c_str(), &st), 0);
  timespec times[2] = {st.st_atim, st.st_mtim};
  if (whole_seconds) times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, to.c_str(), times, 0), 0);
}

// The record a video keeps of the side files its recording wrote, and the
// inode, birth time and size of each side file beside it: what tells an own
// side file kept for want of a record from one that no longer matches it.
std::string side_file_marks(const std::filesystem::path& video) {
  std::string out;
  char record[1024];
  ssize_t n = ::lgetxattr(video.c_str(), "user.velqor.side_files", record, sizeof record);
  out += n >= 0 ? "record:\n" + std::string(record, static_cast<size_t>(n))
                : "no record (" + std::string(std::strerror(errno)) + ")\n";
  for (const char* extension : {"srt", "vtt", "chapters.txt"}) {
    std::filesystem::path side = video;
    side.replace_extension(extension);
    struct statx st;
    if (::statx(AT_FDCWD, side.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_SIZE | STATX_BTIME, &st) == 0)
      out += std::string(extension) + " " + std::to_string(st.stx_ino) + " " + std::to_string(st.stx_btime.tv_sec) +
             "." + std::to_string(st.stx_btime.tv_nsec) + " " + std::to_string(st.stx_size) + "\n";
  }
  return out;
}

// What the user holds at the name of a side file of an earlier recording:
// a recording that does not write that side file leaves it byte for byte,
// by kind and by mode, however much it looks like the earlier recording's
// (its time, even its content); only the earlier recording's own side files
// go (its chapter list here). A recording that writes the side file replaces
// a file there, keeping its mode, owner, access list and extended
// attributes, and a link (not where it points); a fifo, a device or a
// socket there is no file to replace, nor, for an ordinary user, a file
// that user could not write, and the recording is refused at its start.
TEST(FinishRecording, TheUsersFilesBesideTheVideo) {
  using testing::UserEntry;
  enum class Copy { None, OwnFileWithTheVideosTime, RestoredWithItsTime, RestoredFromAnArchive };
  struct Row {
    Copy copy;
    UserEntry kind;  // when copy is None
    const char* refusal;  // "" when the recording runs
    bool as_user = false;  // recorded by an ordinary user, whose folder it is
  } rows[] = {
      {Copy::OwnFileWithTheVideosTime, {}, ""},
      {Copy::RestoredWithItsTime, {}, ""},
      {Copy::RestoredFromAnArchive, {}, ""},
      {Copy::None, UserEntry::OthersPrivateFile, ""},
      {Copy::None, UserEntry::ReadOnlyFile, ""},
      {Copy::None, UserEntry::GroupReadableFile, ""},
      {Copy::None, UserEntry::FileWithAclAndNote, ""},
      {Copy::None, UserEntry::Link, ""},
      {Copy::None, UserEntry::Fifo, "it is a fifo, not a file"},
      {Copy::None, UserEntry::NullDevice, "it is a character device, not a file"},
      {Copy::None, UserEntry::BlockDevice, "it is a block device, not a file"},
      {Copy::None, UserEntry::Socket, "it is a socket, not a file"},
      {Copy::None, UserEntry::ReadOnlyFile, "Permission denied (mode 0444)", true},
      {Copy::None, UserEntry::OthersPrivateFile, "Permission denied (mode 0600)", true},
      {Copy::None, UserEntry::FileWithAclAndNote, "", true},
  };
  mode_t mask = ::umask(0);
  ::umask(mask);
  for (const Row& row : rows) {
    TempFolder dir;
    const std::filesystem::path d = dir.path(), video = d / "v.mp4", srt = d / "v.srt";
    std::string label = row.copy == Copy::OwnFileWithTheVideosTime ? "their own file with the video's time"
                        : row.copy == Copy::RestoredWithItsTime   ? "the side file restored with its time"
                        : row.copy == Copy::RestoredFromAnArchive ? "the side file restored from an archive"
                                                                  : testing::user_entry_name(row.kind);
    if (row.as_user) label += " (an ordinary user's recording)";
    // The copies are checked against a live video, as a user meets them;
    // the other kinds beside a frames folder, which keeps the same record
    // with its frame list and is quicker to make.
    const bool frames = row.copy == Copy::None;
    ASSERT_TRUE(record(video, frames, {"A"}, {"words"}).ok()) << label;
    std::string earlier_srt = read_text(srt);
    std::filesystem::remove(srt);
    if (row.copy == Copy::None) {
      if (std::optional<std::string> skip = testing::make_user_entry(srt, row.kind)) {
        std::cout << "[ SKIPPED  ] " << label << ": " << *skip << "\n";
        continue;
      }
    } else {
      testing::write_text(srt, row.copy == Copy::OwnFileWithTheVideosTime ? "mine" : earlier_srt);
      copy_times(srt, video, row.copy == Copy::RestoredFromAnArchive);
    }
    if (row.as_user) {
      testing::give_to_ordinary_user(d);
      if (row.kind == UserEntry::OthersPrivateFile) ::chown(srt.c_str(), 1000, 1000);
    }
    testing::EntryState before = testing::entry_state(srt);
    std::map<std::string, testing::EntryState> others;
    for (const std::string& name : testing::entry_names(d)) others[name] = testing::entry_state(d / name);
    std::optional<testing::AsOrdinaryUser> user;
    if (row.as_user) user.emplace();

    const std::string marks_before = side_file_marks(video);
    BasicResult<JsonValue, std::string> done = record(video, frames, {}, {});
    if (*row.refusal) {
      user.reset();
      EXPECT_EQ(done.ok() ? "" : done.error(), "could not write " + srt.string() + ": " + row.refusal) << label;
      for (const auto& [name, state] : others) EXPECT_EQ(testing::entry_state(d / name), state) << label << name;
      continue;
    }
    ASSERT_TRUE(done.ok()) << label << ": " << done.error();
    EXPECT_EQ(testing::entry_state(srt), before) << label;
    EXPECT_FALSE(std::filesystem::exists(d / "v.chapters.txt"))
        << label << ": the earlier recording's own goes; before:\n" << marks_before << "after:\n" << side_file_marks(video);
    EXPECT_FALSE(std::filesystem::exists(d / "v.vtt")) << label;
    if (!frames) continue;

    // A recording that writes subtitles replaces the file at their name.
    ASSERT_TRUE(record(video, frames, {}, {"later words"}).ok()) << label;
    user.reset();
    testing::EntryState after = testing::entry_state(srt);
    EXPECT_EQ(after.kind, "file") << label;
    EXPECT_NE(after.bytes.find("later words"), std::string::npos) << label;
    EXPECT_EQ(after.mode, row.kind == UserEntry::Link && row.copy == Copy::None ? 0666 & ~mask : before.mode) << label;
    EXPECT_EQ(after.uid, before.uid) << label;
    EXPECT_EQ(after.acl, before.acl) << label;
    EXPECT_EQ(after.attributes, before.attributes) << label;
    if (row.kind == UserEntry::Link && row.copy == Copy::None) {
      EXPECT_EQ(read_text(d / "precious.txt"), "precious") << label;
    }
  }
}

// A file, a link or a folder of the user's at each name a recording derives
// from its video: the names its staged files once had are never touched; a
// name the recording gives is replaced (a link there, not where it points)
// or, when it is a folder, or a file where the frames folder goes, refused
// when the recording starts; a side file's name it does not give stays.
TEST(FinishRecording, AFileOfTheUsersAtADerivedName) {
  enum Kind { File, Link, Folder };
  enum Outcome { Untouched, Replaced, Refused };
  struct Case {
    const char* name;
    bool frames;
    Outcome file, link, folder;
    const char* refusal;  // for the outcome Refused
  } cases[] = {
      {"v.part.mp4", false, Untouched, Untouched, Untouched, ""},
      {"v.part.srt", false, Untouched, Untouched, Untouched, ""},
      {"v.part.chapters.txt", true, Untouched, Untouched, Untouched, ""},
      {"v.mp4.part", false, Untouched, Untouched, Untouched, ""},
      {"v.mp4", false, Replaced, Replaced, Refused, "could not write {}: Is a directory"},
      {"v.srt", false, Replaced, Replaced, Refused, "could not write {}: Is a directory"},
      {"v.chapters.txt", true, Replaced, Replaced, Refused, "could not write {}: Is a directory"},
      {"v.narration.txt", false, Untouched, Untouched, Refused, "could not write {}: Is a directory"},
      {"v.narration.wav", false, Untouched, Untouched, Untouched, ""},
      {"v_frames", true, Refused, Replaced, Replaced, "could not make {}: File exists"},
  };
  for (const Case& c : cases) {
    for (Kind kind : {File, Link, Folder}) {
      TempFolder dir;
      const std::filesystem::path d = dir.path(), at = d / c.name;
      const std::string label = std::string(c.name) + " " + std::to_string(kind);
      std::filesystem::create_directories(d / "precious");
      testing::write_text(d / "precious" / "f000001.png", "precious");
      testing::write_text(d / "precious.txt", "precious");
      if (kind == File) testing::write_text(at, "mine");
      if (kind == Link)
        std::filesystem::create_symlink(c.name == std::string("v_frames") ? "precious" : "precious.txt", at);
      if (kind == Folder) std::filesystem::create_directories(at / "inside");
      Outcome outcome = kind == File ? c.file : kind == Link ? c.link : c.folder;
      BasicResult<JsonValue, std::string> done = record(d / "v.mp4", c.frames, {"A"}, {"words"});
      // What the user's link pointed to is as it was, whatever happened.
      EXPECT_EQ(read_text(d / "precious.txt"), "precious") << label;
      EXPECT_EQ(testing::entry_names(d / "precious"), (std::vector<std::string>{"f000001.png"})) << label;
      EXPECT_EQ(read_text(d / "precious" / "f000001.png"), "precious") << label;
      if (outcome == Refused) {
        std::string refusal = c.refusal;
        refusal.replace(refusal.find("{}"), 2, at.string());
        EXPECT_EQ(done.ok() ? "" : done.error(), refusal) << label;
        continue;
      }
      ASSERT_TRUE(done.ok()) << label << ": " << done.error();
      std::filesystem::file_status status = std::filesystem::symlink_status(at);
      if (outcome == Untouched) {
        EXPECT_EQ(status.type(), kind == File   ? std::filesystem::file_type::regular
                                 : kind == Link ? std::filesystem::file_type::symlink
                                                : std::filesystem::file_type::directory)
            << label;
        if (kind == File) {
          EXPECT_EQ(read_text(at), "mine") << label;
        }
      } else {
        EXPECT_EQ(status.type(), c.frames && std::string(c.name) == "v_frames" ? std::filesystem::file_type::directory
                                                                               : std::filesystem::file_type::regular)
            << label;
        if (status.type() == std::filesystem::file_type::regular) {
          EXPECT_NE(read_text(at), "mine") << label;
        }
      }
      // Nothing of the recording stays outside its names.
      for (const std::string& name : testing::entry_names(d))
        EXPECT_EQ(name.find(".part-"), std::string::npos) << label << name;
    }
  }
}

// Another user who may write in the folder a recording is made in (here a
// folder of mode 0777 without the sticky bit; a folder with an access list
// entry for them, or a set-group folder of a group they are in, is the same
// to them) renames the recording's staging folder away, or that folder
// itself, and puts at its name a link to a folder of theirs, where each
// name the recording writes is a link to a root-only file of the test's
// (the frames folder's name a folder of theirs). Whenever they do it (while
// ffmpeg writes the video, before the first frame of a frames folder,
// before the recording takes its names), the recording is made, and takes
// its names, in the folder it was started in, wherever that is now, and the
// report says where: the root-only file and the other user's files are as
// they were, and the video is the user's own.
TEST(FinishRecording, AnotherUserWhoMayWriteTheFolderLeadsItNowhere) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  enum class When { WhileFfmpegWrites, BeforeTheFirstFrame, BeforeItTakesItsNames };
  struct Row {
    const char* label;
    bool frames;
    When when;
    bool whole_folder;  // the folder the recording is made in is swapped; else its staging folder
  } rows[] = {
      {"the staging folder, while ffmpeg writes the video", false, When::WhileFfmpegWrites, false},
      {"the staging folder, before the first frame is written", true, When::BeforeTheFirstFrame, false},
      {"the staging folder, before the video takes its name", false, When::BeforeItTakesItsNames, false},
      {"the staging folder, before the frames take their name", true, When::BeforeItTakesItsNames, false},
      {"the folder itself, before the video takes its name", false, When::BeforeItTakesItsNames, true},
      {"the folder itself, while ffmpeg writes the video", false, When::WhileFfmpegWrites, true},
      {"the folder itself, before the frames take their name", true, When::BeforeItTakesItsNames, true},
  };
  for (const Row& row : rows) {
    TempFolder dir;
    const std::filesystem::path d = dir.path(), shared = d / "shared", out = shared / "out", lure = d / "lure",
                                secret = d / "secret";
    // The other user gets through the test's folder to the folders both may
    // write.
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    std::filesystem::create_directories(out);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0777), 0);
    testing::write_text(secret, "TOP SECRET");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    std::filesystem::create_directories(lure / "v_frames");
    for (const char* name : {"v.mp4", "v.srt", "v.vtt", "v.chapters.txt", "v.narration.txt", "v.narration.wav"})
      std::filesystem::create_symlink(secret, lure / name);
    testing::give_to_ordinary_user(lure);
    const std::filesystem::path swap = d / "swap.sh", moved = out / "moved", gone = shared / "gone";
    if (row.whole_folder)
      testing::write_text(swap, "mv '" + out.string() + "' '" + gone.string() + "' && ln -s '" + lure.string() +
                                    "' '" + out.string() + "'\n");
    else
      testing::write_text(swap, "set -e\nfor s in '" + out.string() + "'/v.mp4.part-*; do mv \"$s\" '" +
                                    moved.string() + "'; ln -s '" + lure.string() + "' \"$s\"; done\n");
    // An ffmpeg that lets the other user do it before the real one opens
    // the video, in the row that asks for it.
    ScopedEnv ffmpeg("VELQOR_FFMPEG",
                     testing::write_script(d / "ffmpeg", (row.when == When::WhileFfmpegWrites
                                                              ? testing::as_other_user_text(swap) + " || exit 9\n"
                                                              : std::string()) +
                                                             "exec /usr/bin/ffmpeg \"$@\"\n")
                         .string());
    const std::map<std::string, testing::EntryState> before = testing::tree_state(d);

    BasicResult<Recorder, std::string> rec = start(out / "v.mp4", 2, 64, 48, row.frames);
    ASSERT_TRUE(rec.ok()) << row.label << ": " << rec.error();
    if (row.when == When::BeforeTheFirstFrame) {
      ASSERT_TRUE(testing::run_as_other_user(swap)) << row.label;
    }
    ASSERT_TRUE(record_hold_ms(*rec, 2000).ok()) << row.label;
    if (row.when == When::BeforeItTakesItsNames) {
      ASSERT_TRUE(testing::run_as_other_user(swap)) << row.label;
    }
    BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
    ASSERT_TRUE(done.ok()) << row.label << ": " << done.error();

    // Every entry that was there is as it was (content, kind, mode, owner),
    // but for the one the other user swapped: their link now.
    const std::map<std::string, testing::EntryState> after = testing::tree_state(d);
    const std::filesystem::path made = row.whole_folder ? gone : out;
    std::string swapped = "shared/out";
    if (!row.whole_folder)
      for (const std::string& name : testing::entry_names(out))
        if (name.starts_with("v.mp4.part-")) swapped = "shared/out/" + name;
    for (const auto& [name, state] : before)
      if (name != swapped) {
        EXPECT_EQ(after.at(name), state) << row.label << ": " << name;
      }
    ASSERT_TRUE(after.count(swapped)) << row.label << ": nothing was swapped";
    EXPECT_EQ(after.at(swapped).kind, "link") << row.label;
    EXPECT_EQ(after.at(swapped).bytes, lure.string()) << row.label;
    EXPECT_EQ(after.at(swapped).uid, testing::kOrdinaryUser) << row.label;

    // What is new is the recording, the user's own, where it was started,
    // and the staging folder the other user moved, emptied.
    std::vector<std::string> expected = {row.frames ? "v_frames" : "v.mp4"};
    if (!row.whole_folder) expected.push_back("moved");
    if (!row.whole_folder) expected.push_back(std::filesystem::path(swapped).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing::entry_names(made), expected) << row.label;
    const std::filesystem::path relative = std::filesystem::relative(made, d);
    if (!row.whole_folder) {
      EXPECT_EQ(after.at((relative / "moved").string()).kind, "folder") << row.label;
      EXPECT_TRUE(std::filesystem::is_empty(moved)) << row.label;
    }
    if (row.frames) {
      EXPECT_EQ(testing::entry_names(made / "v_frames"), (std::vector<std::string>{"f000001.png", "frames.txt"}))
          << row.label;
      for (const char* name : {"v_frames", "v_frames/f000001.png", "v_frames/frames.txt"})
        EXPECT_EQ(after.at((relative / name).string()).uid, 0u) << row.label << ": " << name;
    } else {
      EXPECT_EQ(after.at((relative / "v.mp4").string()).kind, "file") << row.label;
      EXPECT_EQ(after.at((relative / "v.mp4").string()).uid, 0u) << row.label;
      EXPECT_EQ(testing::probe_stream(made / "v.mp4", "v", "codec_name"), "codec_name=h264\n") << row.label;
    }
    // The report names where the recording is: in the folder it was
    // started in, wherever the other user moved that.
    const char* key = row.frames ? "frames_folder" : "file";
    ASSERT_NE(done->find(key), nullptr) << row.label;
    EXPECT_EQ(done->find(key)->as_string(), (made / (row.frames ? "v_frames" : "v.mp4")).string()) << row.label;
  }
}

// What a recording that did not end well leaves: the earlier recording of
// its name as it was, and what it made in its staging folder.
TEST(FinishRecording, TheEarlierOutputSurvives) {
  TempFolder bin;
  // A stand-in for ffmpeg that runs the real one and says it ended well
  // whatever happened, as ffmpeg does when its disk fills up as it closes
  // the file.
  std::filesystem::path ending_well = testing::write_script(bin.path() / "ffmpeg", "ffmpeg \"$@\"\nexit 0\n");
  struct Case {
    const char* label;
    bool frames;
    bool full_disk;   // the disk fills up while it records
    bool failed_run;  // the run failed at a step
    std::string error;  // how the finish's error starts
  } cases[] = {
      {"a disk that fills while ffmpeg ends well", false, true, false,
       "ffmpeg could not write {video} (the video is incomplete)"},
      {"a run that failed at a step", false, false, true,
       "the run failed: the recording is kept in {staging}/v.mp4 and {video} is left as it was"},
      {"a run of frames that failed at a step", true, false, true,
       "the run failed: the recording is kept in {staging}/v_frames and {folder} is left as it was"},
      {"a re-run of frames on a disk that fills", true, true, true,
       "the run failed: the recording is kept in {staging}/v_frames and {folder} is left as it was"},
  };
  for (const Case& c : cases) {
    testing::SmallDisk disk("size=8m");
    if (!disk.mounted()) GTEST_SKIP() << disk.skip_reason();
    ScopedEnv ffmpeg("VELQOR_FFMPEG", ending_well.string());
    const std::filesystem::path d = disk.path(), video = d / "v.mp4", folder = d / "v_frames";
    // The earlier recording, with its side files.
    BasicResult<Recorder, std::string> earlier = start(video, 2, 64, 48, c.frames);
    ASSERT_TRUE(earlier.ok()) << earlier.error();
    ASSERT_TRUE(mark_chapter(*earlier, "A").ok());
    earlier->caption_cues = {{0, 4, "words"}};
    earlier->narration_cues = {{0, 4, "words"}};
    ASSERT_TRUE(record_hold_ms(*earlier, 5000).ok());
    ASSERT_TRUE(finish_recording(std::move(earlier).value()).ok()) << c.label;
    std::vector<std::string> before = testing::entry_names(d);
    std::map<std::string, std::string> bytes;
    for (const std::string& name : before)
      if (std::filesystem::is_regular_file(d / name)) bytes[name] = read_text(d / name);
    std::vector<std::string> frames_before = c.frames ? testing::entry_names(folder) : std::vector<std::string>{};

    // Room for two frames of noise in a frames folder.
    if (c.full_disk) disk.fill_leaving(c.frames ? 640 << 10 : 64 << 10);
    BasicResult<Recorder, std::string> rec = start(video, 30, 320, 200, c.frames);
    ASSERT_TRUE(rec.ok()) << c.label << ": " << rec.error();
    ASSERT_TRUE(mark_chapter(*rec, "B").ok());
    uint32_t seed = 1;
    for (int i = 0; i < 60; ++i) {
      PixelMap picture = noise_picture(320, 200, seed);
      set_frame_picture(*rec, view_of(picture));
      if (!record_frame(*rec).ok()) break;
    }
    ASSERT_GT(rec->frames, 0u) << c.label;
    std::filesystem::path staging = c.frames ? std::get<sink::FramesFolder>(rec->sink).staging.path()
                                             : std::get<sink::FfmpegPipe>(rec->sink).staging.path();
    BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value(), !c.failed_run);
    ASSERT_FALSE(done.ok()) << c.label;
    std::string error = c.error;
    for (auto [name, path] : {std::pair{"{video}", video}, {"{folder}", folder}, {"{staging}", staging}})
      if (size_t at = error.find(name); at != std::string::npos) error.replace(at, std::strlen(name), path.string());
    EXPECT_EQ(done.error().substr(0, error.size()), error) << c.label;
    std::vector<std::string> after = testing::entry_names(d);
    std::erase(after, staging.filename().string());
    std::erase(after, std::string(".filler"));
    EXPECT_EQ(after, before) << c.label;
    for (const auto& [name, text] : bytes) EXPECT_EQ(read_text(d / name), text) << c.label << ": " << name;
    if (c.frames) {
      EXPECT_EQ(testing::entry_names(folder), frames_before) << c.label;
    }
    EXPECT_TRUE(std::filesystem::exists(staging)) << c.label;
  }
}

// On a disk that fills up, ffmpeg fails, while it records or while it adds
// the narration: the finish says so in the program's own words (not in the
// line ffmpeg ends with, which names the step that failed with it), the
// earlier video and its side files are as they were, and what was recorded
// stays in the staging folder.
TEST(FinishRecording, AFullDiskLeavesTheEarlierVideo) {
  struct Case {
    const char* label;
    bool narrated;  // the disk fills once the video is made, when the narration is added
    const char* error;  // before the exit status, and after it
  } cases[] = {
      {"a disk that fills while ffmpeg records", false, "ffmpeg could not write {video} ("},
      {"a disk full when the narration is added", true, "ffmpeg failed ("},
  };
  TempFolder bin;
  // A stand-in for ffmpeg that fills the disk before it adds the narration.
  std::filesystem::path filling = testing::write_script(
      bin.path() / "ffmpeg", "case \"$*\" in *\"-map 0:v\"*) cat /dev/zero > \"$VQ_TEST_FILL\" 2>/dev/null;; esac\n"
                             "exec ffmpeg \"$@\"\n");
  for (const Case& c : cases) {
    testing::SmallDisk disk("size=2m");
    if (!disk.mounted()) GTEST_SKIP() << disk.skip_reason();
    ScopedEnv ffmpeg("VELQOR_FFMPEG", c.narrated ? std::optional<std::string>(filling.string()) : std::nullopt);
    ScopedEnv fill("VQ_TEST_FILL", (disk.path() / ".filler").string());
    std::filesystem::path video = disk.path() / "v.mp4";
    testing::write_text(video, "earlier video");
    testing::write_text(disk.path() / "v.srt", "earlier subtitles");
    if (!c.narrated) disk.fill_leaving(64 << 10);
    // What ffmpeg says as it records is passed on.
    testing::StderrCapture passed_on;
    BasicResult<Recorder, std::string> rec = start(video, 30, 320, 200);
    ASSERT_TRUE(rec.ok()) << c.label << ": " << rec.error();
    rec->caption_cues = {{0, 10, "words"}};
    if (c.narrated) rec->audio_segments.push_back({0, std::vector<int16_t>(1600, 1000), 16000});
    uint32_t seed = 1;
    for (int i = 0; i < (c.narrated ? 8 : 120); ++i) {
      PixelMap picture = noise_picture(320, 200, seed);
      set_frame_picture(*rec, view_of(picture));
      if (!record_frame(*rec).ok()) break;
    }
    BasicResult<JsonValue, std::string> done = finish_recording(std::move(rec).value());
    const std::string ffmpeg_said = passed_on.finish();
    ASSERT_FALSE(done.ok()) << c.label;
    std::optional<std::filesystem::path> staging = testing::staged_beside(video);
    ASSERT_TRUE(staging) << c.label;
    // ffmpeg's own lines, passed on as it wrote them, name the file it
    // writes where it is, not by the descriptor it was given.
    if (!c.narrated) {
      EXPECT_NE(ffmpeg_said.find("No space left on device"), std::string::npos) << c.label << ": " << ffmpeg_said;
      EXPECT_NE(ffmpeg_said.find(staging->string()), std::string::npos) << c.label << ": " << ffmpeg_said;
    }
    EXPECT_EQ(ffmpeg_said.find("/proc/self/fd/"), std::string::npos) << c.label << ": " << ffmpeg_said;
    std::string error = c.error;
    if (size_t at = error.find("{video}"); at != std::string::npos) error.replace(at, 7, video.string());
    EXPECT_EQ(done.error().rfind(error, 0), 0u) << c.label << ": " << done.error();
    // The cause, after the exit status, says that the disk is full (the
    // words of ffmpeg's last line where that line says so, the program's
    // own where it does not); the message then names what it kept, which
    // is the user's now.
    size_t status_end = done.error().find("): ", error.size());
    const std::string kept = "; what was recorded is kept in " + (*staging / "v.mp4").string();
    ASSERT_NE(status_end, std::string::npos) << c.label << ": " << done.error();
    ASSERT_TRUE(done.error().ends_with(kept)) << c.label << ": " << done.error();
    std::string cause = done.error().substr(status_end + 3, done.error().size() - kept.size() - status_end - 3);
    EXPECT_TRUE(cause.ends_with("No space left on device")) << c.label << ": " << done.error();
    // ffmpeg, given the file through the staging folder's descriptor, is
    // quoted naming the folder where it is.
    EXPECT_EQ(cause.find("/proc/self/fd/"), std::string::npos) << c.label << ": " << done.error();
    if (c.narrated) {
      EXPECT_EQ(cause, "No space left on device") << c.label;
    }
    EXPECT_EQ(read_text(video), "earlier video") << c.label;
    EXPECT_EQ(read_text(disk.path() / "v.srt"), "earlier subtitles") << c.label;
    EXPECT_TRUE(std::filesystem::exists(*staging / "v.mp4")) << c.label;
    // No later recording of the name removes what was kept.
    std::filesystem::remove(disk.path() / ".filler");
    BasicResult<Recorder, std::string> next = start(video, 2, 8, 8);
    ASSERT_TRUE(next.ok()) << c.label << ": " << next.error();
    ASSERT_TRUE(record_frame(*next).ok()) << c.label;
    ASSERT_TRUE(finish_recording(std::move(next).value()).ok()) << c.label;
    EXPECT_TRUE(std::filesystem::exists(*staging / "v.mp4")) << c.label;
  }
}

// Frames of an earlier, longer recording into the same folder do not stay
// beside this one's. The folder the recording fills is the user's: it keeps
// its mode (the set-group bit too), owner, access lists and extended
// attributes, and the user's file in it.
TEST(FinishRecording, AShorterRecordingLeavesNoEarlierFrames) {
  TempFolder dir;
  std::filesystem::path video = dir.path() / "v.mp4";
  std::filesystem::path folder = dir.path() / "v_frames";
  testing::EntryState before;
  for (int shades : {4, 2}) {
    if (shades == 2) {
      testing::write_text(folder / "notes.png", "not a frame");
      ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
      if (std::optional<std::string> skip = testing::add_acl_entry(folder, 1000))
        std::cout << "[ SKIPPED  ] the folder's access lists: " << *skip << "\n";
      if (std::optional<std::string> skip = testing::add_user_attribute(folder, "user.note", "keep me"))
        std::cout << "[ SKIPPED  ] the folder's note: " << *skip << "\n";
      before = testing::entry_state(folder);
      EXPECT_EQ(before.mode, 02775u);
    }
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
  EXPECT_EQ(testing::entry_state(folder), before);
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
