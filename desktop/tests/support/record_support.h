#pragma once
// Test support for recordings: synthetic window pictures, environment
// variables set for one test, small stand-in programs, and ffprobe.
#include <stb_image.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "process/child.h"
#include "record/pixel_map.h"
#include "process.h"

namespace vq::testing {

// An opaque picture of one colour.
inline PixelMap solid_picture(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
  PixelMap map{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  for (size_t i = 0; i < map.data.size(); i += 4) {
    map.data[i] = r;
    map.data[i + 1] = g;
    map.data[i + 2] = b;
    map.data[i + 3] = 255;
  }
  return map;
}

inline std::array<uint8_t, 4> pixel_at(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y) {
  size_t at = (size_t{y} * width + x) * 4;
  return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

// Sets (or, with no value, removes) an environment variable until the end of
// the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Writes an executable shell script.
inline std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body) {
  std::filesystem::create_directories(path.parent_path());
  write_text(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

// A stand-in for piper: speaks its standard input with espeak-ng into the
// file after --output_file.
constexpr const char* kPiperStandIn = R"(out=""
while [ $# -gt 0 ]; do
  if [ "$1" = "--output_file" ]; then out="$2"; shift; fi
  shift
done
exec espeak-ng --stdin -w "$out"
)";

// A PATH of one folder that links the named system programs (and nothing
// else), so that a test decides which programs exist.
inline std::string path_with(const std::filesystem::path& folder, const std::vector<std::string>& programs) {
  std::filesystem::create_directories(folder);
  for (const std::string& p : programs)
    for (const char* dir : {"/usr/bin/", "/bin/"}) {
      std::filesystem::path target = std::string(dir) + p;
      if (std::filesystem::exists(target)) {
        std::error_code ec;
        std::filesystem::create_symlink(target, folder / p, ec);
        break;
      }
    }
  return folder.string();
}

// ffprobe's answer for the file's first stream of a kind ("v" or "a"), as
// "key=value" lines.
inline std::string probe_stream(const std::filesystem::path& file, const std::string& kind,
                                const std::string& entries) {
  ChildOptions options;
  options.out = ChildStream::Pipe;
  auto run = run_child({"ffprobe", "-v", "error", "-count_frames", "-select_streams", kind, "-show_entries",
                        "stream=" + entries, "-of", "default=noprint_wrappers=1", file.string()},
                       options);
  return run.ok() ? run->out : std::string();
}

// A PNG file as RGBA, or nothing.
inline std::optional<PixelMap> load_png(const std::filesystem::path& file) {
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(file.c_str(), &w, &h, &n, 4);
  if (!data) return std::nullopt;
  PixelMap map{static_cast<uint32_t>(w), static_cast<uint32_t>(h),
               std::vector<uint8_t>(data, data + size_t(w) * size_t(h) * 4)};
  stbi_image_free(data);
  return map;
}

inline size_t count_files(const std::filesystem::path& folder, const std::string& extension) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == extension) ++n;
  return n;
}

// The entries beside the path named after it: the path's name, ".part-" and
// six letters or digits (a staging folder), in the order of their names.
inline std::vector<std::filesystem::path> all_staged_beside(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  const std::string prefix = path.filename().string() + ".part-";
  for (const auto& e : std::filesystem::directory_iterator(path.parent_path(), ec)) {
    std::string name = e.path().filename().string();
    if (name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0) found.push_back(e.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The first of them; none when there is none.
inline std::optional<std::filesystem::path> staged_beside(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> found = all_staged_beside(path);
  if (found.empty()) return std::nullopt;
  return found.front();
}

// The one that holds an entry of the name; none when none does.
inline std::optional<std::filesystem::path> staged_holding(const std::filesystem::path& path,
                                                          const std::string& name) {
  for (const std::filesystem::path& staging : all_staged_beside(path))
    if (std::filesystem::exists(std::filesystem::symlink_status(staging / name))) return staging;
  return std::nullopt;
}

// The file a staged file beside the path is written to before it takes the
// path's name (in its staging folder: "staged" and the path's extension).
inline std::optional<std::filesystem::path> staged_file_beside(const std::filesystem::path& path) {
  const std::string name = "staged" + path.extension().string();
  std::optional<std::filesystem::path> staging = staged_holding(path, name);
  if (!staging) return std::nullopt;
  return *staging / name;
}

}  // namespace vq::testing
