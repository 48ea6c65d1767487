/*
 * Collects the paths a run reads and writes into a RunFiles, and answers with a refusal text when
 * writing would replace an input or when two writers share a file. The add_ functions fill the
 * lists from a script, its steps and the narration settings; overwrite_refusal then turns the
 * paths into FileIdentity values and compares those, so links and different spellings of one file
 * still match. It sees just what the lists hold when it is called, so the add_ calls come first.
 * The other refusals judge a name by itself: NUL characters, folders, and picture or video
 * formats.
 */
#include "automation/outputs.h"

#include <sys/stat.h>

#include <map>
#include <string_view>
#include <utility>
#include <variant>

#include "narrate/narration_settings.h"
#include "record/recorder.h"
#include "record/side_files.h"
#include "shell/console.h"
#include "shell/files.h"
#include "shell/programs.h"

namespace vq {
namespace {

// What tells two paths apart: where they lead once links and dots are
// resolved, and the device and inode of a file that exists (a hard link has a
// path of its own).
struct FileIdentity {
  // Usable for a file that does not exist yet, which has no node to compare.
  std::filesystem::path canonical;
  std::optional<std::pair<dev_t, ino_t>> node;
};

FileIdentity identify(const std::filesystem::path& path) {
  FileIdentity id;
  std::error_code ec;
  // From the working folder down: a name inside a folder that does not exist
  // yet ("o/../t.json" before "o" is made) is the file it will be once the
  // folder is made, which the system cannot resolve before then.
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  id.canonical = std::filesystem::weakly_canonical(absolute, ec);
  // This fallback works on the text alone, so links stay unresolved and just the node can still
  // tie the path to another spelling.
  if (ec) id.canonical = absolute.lexically_normal();
  struct stat st {};
  // stat follows links, so a symbolic link gets the node of its target. A missing file leaves the
  // node empty.
  if (::stat(path.c_str(), &st) == 0) id.node = std::pair{st.st_dev, st.st_ino};
  return id;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  // Both nodes must be present: two empty optionals compare equal, so without the tests any two
  // missing files would count as one.
  return a.canonical == b.canonical || (a.node && b.node && *a.node == *b.node);
}

// The names the recorder gives the files of a frames folder.
bool frame_file_name(const std::string& name) {
  if (name == "frames.txt") return true;
  constexpr std::string_view kExt = ".png";
  // The shortest numbered name is 11 characters, "f" with six digits and ".png", as in
  // "f000001.png". Longer numbers pass too, so frame 1000000 is still recognised.
  if (name.size() < 1 + 6 + kExt.size() || name.front() != 'f' || !name.ends_with(kExt)) return false;
  for (size_t i = 1; i + kExt.size() < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// Visitor that adds what one action writes. An action without an overload of its own falls to the
// template at the end and adds nothing, so a new kind of action that writes a file needs an
// overload here. It holds references, so it must not outlive the list and folder it is given.
struct StepOutputs {
  RunFiles& files;
  const std::filesystem::path& out;
  void operator()(const act::Screenshot& a) const {
    if (!a.file.empty()) add_replaced_output(files, script_output(out, a.file));
  }
  void operator()(const act::State& a) const {
    if (a.file && !a.file->empty()) add_replaced_output(files, script_output(out, *a.file));
  }
  void operator()(const act::RecordStart& a) const {
    if (!a.file.empty()) add_recording_outputs(files, script_output(out, a.file));
  }
  template <class Other>
  void operator()(const Other&) const {}
};

// The advice depends on what would move the output: a name given whole stays put under another
// --out.
std::string remedy(const RunOutput& output) {
  return output.named ? "choose another name" : "choose another --out";
}

// The first output that another writer writes too, and the earlier writer's
// output of that file.
std::optional<std::string> shared_output_refusal(const std::vector<RunOutput>& outputs,
                                                 const std::vector<FileIdentity>& ids) {
  // The maps lead from a path or node to the index of the first output seen there. `ids` must be
  // parallel to `outputs`, one identity for each entry in the same order.
  std::map<std::filesystem::path, size_t> by_path;
  std::map<std::pair<dev_t, ino_t>, size_t> by_node;
  for (size_t i = 0; i < outputs.size(); ++i) {
    // An output without a writer takes no part, neither as the later nor as the earlier one.
    if (outputs[i].writer.empty()) continue;
    std::optional<size_t> earlier;
    if (auto at = by_path.find(ids[i].canonical); at != by_path.end()) earlier = at->second;
    if (ids[i].node)
      if (auto at = by_node.find(*ids[i].node); !earlier && at != by_node.end()) earlier = at->second;
    // One writer may name the same file twice; just a different writer is refused.
    if (earlier && outputs[*earlier].writer != outputs[i].writer)
      return outputs[i].writer + " would write over " + shown_name(outputs[i].path) + ", which " +
             outputs[*earlier].writer + " writes: choose another name";
    // emplace keeps an entry that is already there, so a repeat by the same writer leaves the
    // first index in place.
    by_path.emplace(ids[i].canonical, i);
    if (ids[i].node) by_node.emplace(*ids[i].node, i);
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path script_output_path(const std::filesystem::path& out, const std::string& file) {
  std::filesystem::path path(file);
  return path.is_absolute() ? path : out / path;
}

RunOutput script_output(const std::filesystem::path& out, const std::string& file) {
  // The writer stays empty, which keeps the output out of shared_output_refusal until a caller
  // fills it in.
  return RunOutput{script_output_path(out, file), std::filesystem::path(file).is_absolute(), {}};
}

void add_replaced_output(RunFiles& files, RunOutput output) { files.outputs.push_back(std::move(output)); }

// The side files and the frames folder take over the video's `named` and `writer`, so a clash on
// one of them gives the same advice as a clash on the video. `video` must not be an element of
// files.outputs, since push_back may move that vector's elements while `video` is still being
// read.
void add_recording_outputs(RunFiles& files, const RunOutput& video) {
  auto add = [&](std::filesystem::path path) {
    files.outputs.push_back(RunOutput{std::move(path), video.named, video.writer});
  };
  add(video.path);
  for (std::string_view side : kRecordingSideFiles) add(side_file_path(video.path, side));
  files.frame_folders.push_back(RunOutput{frames_folder_for(video.path), video.named, video.writer});
}

void add_script_outputs(RunFiles& files, const Script& script, const std::filesystem::path& out, bool record_named) {
  if (script.record && !script.record->file.empty()) {
    RunOutput video = script_output(out, script.record->file);
    // A relative name from --record is still placed inside `out`, but it counts as the user's own,
    // so a refusal asks for another name and not another --out.
    video.named = video.named || record_named;
    add_recording_outputs(files, video);
  }
  for (const ScriptStep& step : script.steps) std::visit(StepOutputs{files, out}, step.action);
}

void add_narration_inputs(RunFiles& files, const JsonValue& narration, const std::filesystem::path& base) {
  for (const char* key : {"piper", "voice", "pronunciations"})
    if (const JsonValue* named = narration.find(key); named && named->is_string()) {
      // A bare program name is a program on the PATH, no file beside the
      // script.
      if (std::string_view(key) == "piper" && is_bare_program_name(named->as_string())) continue;
      // Inputs are added in the order of the keys above, which is the order in which
      // overwrite_refusal checks them.
      files.inputs.push_back(resolve_script_path(base, named->as_string()));
    }
}

std::optional<std::filesystem::path> standard_input_file() {
  struct stat in {};
  // Descriptor 0 is standard input. fstat looks at the open file itself, whatever its name is now.
  if (::fstat(0, &in) != 0 || !S_ISREG(in.st_mode)) return std::nullopt;
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/fd/0", ec);
  // A file removed or renamed since shows under a name that is not its own.
  struct stat named {};
  // The link's text is trusted as a path just when it leads to the same device and inode as the
  // open descriptor.
  if (ec || ::stat(path.c_str(), &named) != 0 || named.st_dev != in.st_dev || named.st_ino != in.st_ino)
    return std::nullopt;
  return path;
}

// Inputs are checked in their listed order, each against the output files first and the frame
// folders second. Clashes between writers are looked for once no input is in danger.
std::optional<std::string> overwrite_refusal(const RunFiles& files) {
  std::vector<FileIdentity> outputs, folders;
  outputs.reserve(files.outputs.size());
  for (const RunOutput& output : files.outputs) outputs.push_back(identify(output.path));
  for (const RunOutput& folder : files.frame_folders) folders.push_back(identify(folder.path));
  for (const std::filesystem::path& input : files.inputs) {
    FileIdentity in = identify(input);
    if (!in.node) continue;  // a file that is not there loses nothing
    // Points into `files`, which stays unchanged during the call; once it is set, both searches
    // stop at that first match.
    const RunOutput* replacing = nullptr;
    for (size_t i = 0; i < outputs.size() && !replacing; ++i)
      if (same_file(in, outputs[i])) replacing = &files.outputs[i];
    // Frame names are not listed one by one, so a clash is found by the name's pattern and the
    // folder. An input "f000001.png" inside a frames folder is refused, while "notes.txt" in the
    // same folder is not matched.
    if (!replacing && !folders.empty() && frame_file_name(input.filename().string())) {
      // Taken from the canonical path, so an input given as a bare name still has a parent folder
      // to compare.
      FileIdentity parent = identify(in.canonical.parent_path());
      for (size_t i = 0; i < folders.size() && !replacing; ++i)
        if (same_file(parent, folders[i])) replacing = &files.frame_folders[i];
    }
    if (replacing) return "the run would write over " + shown_name(input) + ", which it reads: " + remedy(*replacing);
  }
  // `outputs` was filled in the order of files.outputs, so the indexes of the two agree as
  // shared_output_refusal needs.
  return shared_output_refusal(files.outputs, outputs);
}

std::optional<std::string> invalid_file_name(const Action& action) {
  // An action holds one alternative at a time, so at most one of the tests below sets the pointer.
  const std::string* file = nullptr;
  if (const auto* shot = std::get_if<act::Screenshot>(&action)) file = &shot->file;
  if (const auto* state = std::get_if<act::State>(&action); state && state->file) file = &*state->file;
  if (const auto* start = std::get_if<act::RecordStart>(&action)) file = &start->file;
  if (file == nullptr || file->find('\0') == std::string::npos) return std::nullopt;
  return "invalid file name \"" + *file + "\": a file name cannot hold a NUL character";
}

std::optional<PictureFormat> picture_format_for(const std::filesystem::path& path) {
  // The name decides before the kind of file does: a fifo whose name asks for BMP gets BMP, and
  // PNG is the choice for a special file with no format in its name.
  if (std::optional<PictureFormat> named = picture_format_named(path)) return named;
  std::optional<std::string> special = special_file_kind(path);
  // An empty optional equals neither text, so without a special kind the result is none.
  if (special == "a fifo" || special == "a character device") return PictureFormat::Png;
  return std::nullopt;
}

namespace {

// A folder at the path where a file goes: what the user named is no file
// of its own, whatever its extension says.
bool folder_at(const std::filesystem::path& path) {
  std::error_code ec;
  // With an error_code the call answers false for a missing or unreadable path instead of
  // throwing.
  return std::filesystem::is_directory(path, ec);
}

std::string quoted(const std::string& file) { return "\"" + escape_name(file) + "\""; }

std::string folder_refusal(const std::string& file, std::string_view what, std::string_view example) {
  // Joining as paths adds a separator just where one is lacking: "shots" and "shots/" both suggest
  // "shots/window.png".
  return quoted(file) + ": that is a folder: name the " + std::string(what) + "'s file in it, such as " +
         escape_name((std::filesystem::path(file) / example).string());
}

}  // namespace

std::optional<std::string> picture_name_refusal(const std::string& file, const std::filesystem::path& path) {
  // The folder test comes before the format, so a folder called "a.png" is reported as a folder. A
  // name ending in "/" has no filename and is refused even when no such folder exists.
  if (!path.has_filename() || folder_at(path)) return folder_refusal(file, "picture", "window.png");
  if (picture_format_for(path)) return std::nullopt;
  return quoted(file) + ": pictures are written as PNG or BMP: name it .png or .bmp";
}

std::optional<std::string> video_name_refusal(const std::string& file, const std::filesystem::path& path) {
  // "clips" is refused when it is an existing folder, whereas "clips/" has no filename and goes on
  // to the container check.
  if (path.has_filename() && folder_at(path)) return folder_refusal(file, "video", "video.mp4");
  if (std::optional<std::string> refused = video_container_refusal(path)) return quoted(file) + ": " + *refused;
  return std::nullopt;
}

std::optional<std::string> written_name_refusal(const Action& action, const std::filesystem::path& out) {
  std::optional<std::string> refused;
  // An empty name must be passed over: joined to `out` it gives the folder itself, which would be
  // refused.
  if (const auto* shot = std::get_if<act::Screenshot>(&action); shot && !shot->file.empty())
    refused = picture_name_refusal(shot->file, script_output_path(out, shot->file));
  if (const auto* start = std::get_if<act::RecordStart>(&action); start && !start->file.empty())
    refused = video_name_refusal(start->file, script_output_path(out, start->file));
  if (!refused) return std::nullopt;
  // `refused` is set just for a screenshot or a record start, so these two prefixes cover every
  // case that gets here.
  return (std::holds_alternative<act::Screenshot>(action) ? "screenshot " : "record start ") + *refused;
}

std::optional<std::string> script_name_refusal(const Script& script, const std::filesystem::path& out) {
  if (script.record && !script.record->file.empty())
    if (std::optional<std::string> refused =
            video_name_refusal(script.record->file, script_output_path(out, script.record->file)))
      return "record " + *refused;
  for (const ScriptStep& step : script.steps)
    if (std::optional<std::string> refused = written_name_refusal(step.action, out)) return refused;
  return std::nullopt;
}

std::optional<std::string> step_output_refusal(const std::vector<std::filesystem::path>& inputs,
                                               const Action& action, const std::filesystem::path& out) {
  // Nothing is lost by leaving early: the step's outputs carry no writer, so without inputs
  // overwrite_refusal has nothing to report.
  if (inputs.empty()) return std::nullopt;
  RunFiles files;
  files.inputs = inputs;
  std::visit(StepOutputs{files, out}, action);
  return overwrite_refusal(files);
}

}  // namespace vq
