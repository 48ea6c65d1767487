#pragma once
// A lesson's metadata document, "{key}.metadata.json": the fields of a video
// upload (title, description with its chapter list, tags, language,
// category, privacy) and the facts of the lesson (its place in the course,
// its files, chapters, narration, audio, video and render time).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace vq {

// The upload description: the lesson's description trimmed, then the
// chapter list when the chapters passed the checks, then the course footer.
std::string upload_description(std::string_view description, std::string_view chapter_list, bool chapters_ok,
                               std::string_view footer);

// The file's name as JSON text when it exists in the folder, else null.
JsonValue existing_file_name(const std::filesystem::path& folder, const std::string& name);

// What a lesson's metadata is built from.
struct LessonFacts {
  const JsonValue* course = nullptr;     // the course file's object
  const JsonValue* lesson = nullptr;     // the lesson's object
  uint64_t number = 1;                   // 1-based place in the course
  uint64_t count = 1;                    // lessons in the course
  std::string key;                       // the lesson key
  std::string title;                     // the lesson title
  std::filesystem::path folder;          // the lesson folder
  const JsonValue* recording = nullptr;  // the recording object the child run reported
  double video_seconds = 0;
  double render_seconds = 0;
  // Where the lesson's new files are until they take their names in the
  // lesson folder together (empty: in the folder already), reached through
  // that staging folder's descriptor, and the files of the folder that go
  // then.
  std::filesystem::path staged;
  std::vector<std::filesystem::path> going;
};

// The metadata object, keys in their order.
JsonValue lesson_metadata(const LessonFacts& facts);

// Writes the metadata pretty-printed to "{key}.metadata.json" in the lesson
// folder (or where the lesson's new files are staged) and returns its path;
// "could not write {}: {}" otherwise, naming the file in the lesson folder.
BasicResult<std::filesystem::path, std::string> write_lesson_metadata(const LessonFacts& facts);
// The same with the object already built by lesson_metadata.
BasicResult<std::filesystem::path, std::string> write_lesson_metadata(const LessonFacts& facts,
                                                                      const JsonValue& metadata);

// "could not write {}: {}" with the path and the error's text.
std::string could_not_write_message(const std::filesystem::path& path, const std::string& error);

}  // namespace vq
