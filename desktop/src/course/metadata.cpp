#include "course/metadata.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "record/side_files.h"
#include "shell/console.h"
#include "shell/files.h"
#include "shell/product.h"
#include "shell/text.h"

namespace vq {
namespace {

const JsonValue* member(const JsonValue* object, std::string_view name) {
  return object ? object->find(name) : nullptr;
}

std::string text_or(const JsonValue* value, std::string fallback) {
  return value && value->is_string() ? value->as_string() : std::move(fallback);
}

JsonValue copy_or(const JsonValue* value, JsonValue fallback) { return value ? *value : std::move(fallback); }

// A lesson's file read back, or the empty text when it cannot be read. It is
// read as what another user may have put in the lesson folder would be: a
// fifo or a link there is not read (read_input_file).
std::string read_or_empty(const std::filesystem::path& path) {
  BasicResult<std::optional<FileBytes>, std::string> file = read_input_file(path, InputKind::File);
  return file.ok() && *file ? std::move((*file)->bytes) : std::string();
}

std::string_view trim_end(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return trimmed;
  // Only the end: keep what comes before the trimmed text's start.
  return text.substr(0, static_cast<size_t>(trimmed.data() - text.data()) + trimmed.size());
}

}  // namespace

std::string could_not_write_message(const std::filesystem::path& path, const std::string& error) {
  return "could not write " + shown_name(path) + ": " + error;
}

std::string upload_description(std::string_view description, std::string_view chapter_list, bool chapters_ok,
                               std::string_view footer) {
  std::string out(trim_white_space(description));
  if (chapters_ok && !trim_white_space(chapter_list).empty()) {
    out += "\n\nChapters\n";
    out += trim_end(chapter_list);
  }
  std::string_view foot = trim_white_space(footer);
  if (!foot.empty()) {
    out += "\n\n";
    out += foot;
  }
  return out;
}

JsonValue existing_file_name(const std::filesystem::path& folder, const std::string& name) {
  struct stat st;
  if (::stat((folder / name).c_str(), &st) == 0) return JsonValue(name);
  return JsonValue();
}

namespace {

// Where a file of the lesson is once its new files have their names: the
// new one, else the folder's own unless it goes then; none otherwise.
std::optional<std::filesystem::path> lesson_file(const LessonFacts& f, const std::string& name) {
  struct stat st;
  if (!f.staged.empty() && ::stat((f.staged / name).c_str(), &st) == 0) return f.staged / name;
  std::filesystem::path in_folder = f.folder / name;
  if (std::find(f.going.begin(), f.going.end(), in_folder) != f.going.end()) return std::nullopt;
  if (::stat(in_folder.c_str(), &st) == 0) return in_folder;
  return std::nullopt;
}

}  // namespace

JsonValue lesson_metadata(const LessonFacts& f) {
  const JsonValue* chapters = member(f.recording, "chapters");
  const JsonValue* ok = member(chapters, "youtube_ok");
  bool chapters_ok = ok && ok->is_bool() && ok->as_bool();
  // The list is read only where the description takes it: for chapters
  // that passed the checks, which the lesson's own recording wrote.
  std::optional<std::filesystem::path> chapters_file = lesson_file(f, f.key + ".chapters.txt");
  std::string chapter_list = chapters_ok && chapters_file ? read_or_empty(*chapters_file) : std::string();
  std::string description = text_or(member(f.lesson, "description"), "");

  JsonValue tags = JsonArray{};
  if (const JsonValue* own = member(f.lesson, "tags"))
    tags = *own;
  else if (const JsonValue* course_tags = member(f.course, "tags"))
    tags = *course_tags;

  const std::string& k = f.key;
  auto existing = [&](const std::string& name) { return lesson_file(f, name) ? JsonValue(name) : JsonValue(); };
  JsonValue files = JsonObject{{"video", existing(k + ".mp4")},
                               {"subtitles_srt", existing(k + ".srt")},
                               {"subtitles_vtt", existing(k + ".vtt")},
                               {"chapters", existing(k + ".chapters.txt")},
                               {"narration_script", existing(k + ".narration.txt")},
                               {"thumbnail", existing(k + ".thumbnail.png")},
                               {"contact_sheet", existing(k + ".contact.png")},
                               {"script", existing(k + ".script.json")},
                               {"log", existing(k + ".log.jsonl")}};
  struct stat st;
  uint64_t thumbnail_bytes = 0;
  if (std::optional<std::filesystem::path> thumbnail = lesson_file(f, k + ".thumbnail.png");
      thumbnail && ::stat(thumbnail->c_str(), &st) == 0)
    thumbnail_bytes = static_cast<uint64_t>(st.st_size);

  // The recording names its narration script by its path; the metadata
  // names it as it names every file of the lesson, by its name in the lesson
  // folder.
  JsonValue narration = copy_or(member(f.recording, "narration"), JsonValue());
  if (const JsonValue* script = member(&narration, "script"); script && script->is_string())
    set_member(narration, "script", std::filesystem::path(script->as_string()).filename().string());

  JsonValue video = JsonObject{};
  for (const char* key : {"width", "height", "fps", "frames", "digest"})
    set_member(video, key, copy_or(member(f.recording, key), JsonValue()));

  return JsonObject{
      {"course", text_or(member(f.course, "course"), "")},
      {"lesson", JsonValue(JsonNumber{std::to_string(f.number)})},
      {"of", JsonValue(JsonNumber{std::to_string(f.count)})},
      {"id", k},
      {"title", f.title},
      {"description", upload_description(description, chapter_list, chapters_ok,
                                         text_or(member(f.course, "footer"), ""))},
      {"summary", description},
      {"tags", std::move(tags)},
      {"language", text_or(member(f.course, "language"), "en")},
      {"category_id", text_or(member(f.course, "category_id"), "27")},
      {"privacy", "private"},
      {"made_for_kids", false},
      {"duration_seconds", std::isfinite(f.video_seconds) ? json_number_from_double(f.video_seconds) : JsonValue()},
      {"files", std::move(files)},
      {"thumbnail_bytes", JsonValue(JsonNumber{std::to_string(thumbnail_bytes)})},
      {"chapters", copy_or(member(chapters, "list"), JsonArray{})},
      {"chapters_youtube_ok", chapters_ok},
      {"chapter_problems", copy_or(member(chapters, "problems"), JsonArray{})},
      {"narration", std::move(narration)},
      {"audio", copy_or(member(f.recording, "audio"), JsonValue())},
      {"video", std::move(video)},
      {"render_seconds", rounded_number(f.render_seconds, 1)},
      {"made_with", product_title() + " " + std::string(kProductVersion)},
  };
}

BasicResult<std::filesystem::path, std::string> write_lesson_metadata(const LessonFacts& facts) {
  return write_lesson_metadata(facts, lesson_metadata(facts));
}

BasicResult<std::filesystem::path, std::string> write_lesson_metadata(const LessonFacts& facts,
                                                                      const JsonValue& metadata) {
  std::filesystem::path path = facts.folder / (facts.key + ".metadata.json");
  JsonWriteResult text = json_write_shown(metadata, JsonStyle::Pretty);
  if (!text.ok()) return could_not_write_message(path, text.error);
  // A staging folder is the lesson's own: what is written there is written
  // there only, and replaces a file of the folder when it takes its name.
  BasicResult<Unit, std::string> wrote =
      facts.staged.empty() ? replace_whole_file(path, text.text + "\n")
                           : write_new_file(facts.staged / path.filename(), text.text + "\n");
  if (!wrote.ok()) return could_not_write_message(path, wrote.error());
  return facts.staged.empty() ? path : facts.staged / path.filename();
}

}  // namespace vq
