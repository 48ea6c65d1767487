// Whether a video file is whole: the containers the recorder writes, made by
// ffmpeg, whole and cut short.
#include "record/video_file.h"

#include <gtest/gtest.h>

#include "support/record_support.h"

namespace vq {
namespace video_file_test {

using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// One second of a test picture in the container the name's extension asks
// for, as the recorder's ffmpeg writes it.
std::filesystem::path made_video(const std::filesystem::path& path, bool faststart = true) {
  std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10",
                                   "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p"};
  if (faststart) {
    args.push_back("-movflags");
    args.push_back("+faststart");
  }
  args.push_back(path.string());
  BasicResult<ChildOutput, RunError> made = run_child(args, ChildOptions{});
  EXPECT_TRUE(made.ok() && made->status.success()) << path;
  return path;
}

std::optional<std::string> problem_of_bytes(const std::filesystem::path& path, const std::string& bytes) {
  write_text(path, bytes);
  return video_file_problem(path);
}

TEST(VideoFile, WholeVideosAndVideosCutShort) {
  TempFolder dir;
  const std::optional<std::string> whole, incomplete = std::string("the video is incomplete");
  for (const char* ext : {".mp4", ".MOV", ".m4v", ".mkv", ".avi", ".flv", ".ts"}) {
    std::string video = read_text(made_video(dir.path() / (std::string("v") + ext)));
    ASSERT_GT(video.size(), 1000u) << ext;
    std::filesystem::path copy = dir.path() / (std::string("copy") + ext);
    EXPECT_EQ(problem_of_bytes(copy, video), whole) << ext;
    EXPECT_EQ(problem_of_bytes(copy, video.substr(0, video.size() - 1)), incomplete) << ext << " less a byte";
    EXPECT_EQ(problem_of_bytes(copy, video.substr(0, video.size() / 2)), incomplete) << ext << " cut in half";
    EXPECT_EQ(problem_of_bytes(copy, video + std::string(7, '\0')), incomplete) << ext << " with bytes after it";
    EXPECT_EQ(problem_of_bytes(copy, video.substr(0, 11)), incomplete) << ext << " only its start";
  }
  // An MP4 whose index was never written, its media whole: what a disk that
  // fills up as ffmpeg closes the file leaves.
  std::string video = read_text(made_video(dir.path() / "late.mp4", false));
  size_t index = video.rfind("moov");
  ASSERT_NE(index, std::string::npos);
  EXPECT_EQ(problem_of_bytes(dir.path() / "copy.mp4", video), whole);
  EXPECT_EQ(problem_of_bytes(dir.path() / "copy.mp4", video.substr(0, index - 4)), incomplete);
}

TEST(VideoFile, NoFileAndAnEmptyOne) {
  TempFolder dir;
  EXPECT_EQ(video_file_problem(dir.path() / "none.mp4"), "no video was made");
  std::filesystem::create_directory(dir.path() / "folder.mp4");
  EXPECT_EQ(video_file_problem(dir.path() / "folder.mp4"), "no video was made");
  write_text(dir.path() / "empty.mkv", "");
  EXPECT_EQ(video_file_problem(dir.path() / "empty.mkv"), "the video is empty");
  // A container it does not know is taken as it is.
  write_text(dir.path() / "v.xyz", "bytes");
  EXPECT_EQ(video_file_problem(dir.path() / "v.xyz"), std::nullopt);
}

}  // namespace video_file_test
}  // namespace vq
