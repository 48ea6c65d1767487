#include "automation/outputs.h"

#include <sys/stat.h>

#include <string_view>
#include <utility>
#include <variant>

#include "narrate/narration_settings.h"
#include "narrate/track.h"
#include "record/recorder.h"
#include "record/side_files.h"

namespace vq {
namespace {

// What tells two paths apart: where they lead once links and dots are
// resolved, and the device and inode of a file that exists (a hard link has a
// path of its own).
struct FileIdentity {
  std::filesystem::path canonical;
  std::optional<std::pair<dev_t, ino_t>> node;
};

FileIdentity identify(const std::filesystem::path& path) {
  FileIdentity id;
  std::error_code ec;
  id.canonical = std::filesystem::weakly_canonical(path, ec);
  if (ec) id.canonical = std::filesystem::absolute(path, ec).lexically_normal();
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) id.node = std::pair{st.st_dev, st.st_ino};
  return id;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.canonical == b.canonical || (a.node && b.node && *a.node == *b.node);
}

// The names the recorder gives the files of a frames folder.
bool frame_file_name(const std::string& name) {
  if (name == "frames.txt") return true;
  constexpr std::string_view kExt = ".png";
  if (name.size() < 1 + 6 + kExt.size() || name.front() != 'f' || !name.ends_with(kExt)) return false;
  for (size_t i = 1; i + kExt.size() < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

struct StepOutputs {
  RunFiles& files;
  const std::filesystem::path& out;
  void operator()(const act::Screenshot& a) const {
    if (!a.file.empty()) files.outputs.push_back(script_output_path(out, a.file));
  }
  void operator()(const act::State& a) const {
    if (!a.file || a.file->empty()) return;
    std::filesystem::path path = script_output_path(out, *a.file);
    // A snapshot is written under a temporary name beside it first.
    std::filesystem::path temporary = path;
    temporary += ".part";
    files.outputs.push_back(std::move(path));
    files.outputs.push_back(std::move(temporary));
  }
  void operator()(const act::RecordStart& a) const {
    if (!a.file.empty()) add_recording_outputs(files, script_output_path(out, a.file));
  }
  template <class Other>
  void operator()(const Other&) const {}
};

}  // namespace

std::filesystem::path script_output_path(const std::filesystem::path& out, const std::string& file) {
  std::filesystem::path path(file);
  return path.is_absolute() ? path : out / path;
}

void add_recording_outputs(RunFiles& files, const std::filesystem::path& video) {
  files.outputs.push_back(video);
  for (std::string_view side : {"srt", "vtt", "chapters.txt", "narration.txt", "narration.wav"})
    files.outputs.push_back(side_file_path(video, side));
  files.outputs.push_back(mux_output_path(video));
  files.frame_folders.push_back(frames_folder_for(video));
}

void add_script_outputs(RunFiles& files, const Script& script, const std::filesystem::path& out) {
  if (script.record && !script.record->file.empty())
    add_recording_outputs(files, script_output_path(out, script.record->file));
  for (const ScriptStep& step : script.steps) std::visit(StepOutputs{files, out}, step.action);
}

void add_narration_inputs(RunFiles& files, const JsonValue& narration, const std::filesystem::path& base) {
  for (const char* key : {"piper", "voice", "pronunciations"})
    if (const JsonValue* named = narration.find(key); named && named->is_string())
      files.inputs.push_back(resolve_script_path(base, named->as_string()));
}

std::optional<std::string> overwrite_refusal(const RunFiles& files) {
  std::vector<FileIdentity> outputs, folders;
  outputs.reserve(files.outputs.size());
  for (const std::filesystem::path& path : files.outputs) outputs.push_back(identify(path));
  for (const std::filesystem::path& path : files.frame_folders) folders.push_back(identify(path));
  for (const std::filesystem::path& input : files.inputs) {
    FileIdentity in = identify(input);
    if (!in.node) continue;  // a file that is not there loses nothing
    bool replaced = false;
    for (const FileIdentity& out : outputs) replaced = replaced || same_file(in, out);
    if (!replaced && !folders.empty() && frame_file_name(input.filename().string())) {
      FileIdentity parent = identify(in.canonical.parent_path());
      for (const FileIdentity& folder : folders) replaced = replaced || same_file(parent, folder);
    }
    if (replaced) return "the run would write over " + input.string() + ", which it reads: choose another --out";
  }
  return std::nullopt;
}

}  // namespace vq
