#pragma once
// The course runner (`--course`): every lesson of a course file as a child run
// of the program in script mode, then its thumbnail, contact sheet and
// metadata, one report line per lesson and course.json for the whole course.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace vq {

// The name of a lesson's folder and files: white space trimmed, ASCII
// letters and digits lower-cased, "_" kept, every other character a dash,
// runs of dashes one, none at the ends; "lesson" when nothing is left.
std::string lesson_key(std::string_view text);

// A copy of base's members (when an object), then overlay's (when an
// object): an existing name takes the new value in its place, a new one is
// appended. Shallow; never fails.
JsonValue merge_objects(const JsonValue& base, const JsonValue& overlay);

// An absolute path unchanged, any other joined onto the base folder.
std::string resolve_path(const std::filesystem::path& base, std::string_view path);

// A copy of the narration value whose text "piper", "voice",
// "pronunciations" and "cache" are resolved against the base folder.
JsonValue lesson_narration(const JsonValue& value, const std::filesystem::path& base);

// Where a course runs.
struct CourseFolders {
  std::filesystem::path course;  // the course file's folder: relative paths of the course start here
  std::filesystem::path out;     // lesson folders go inside it
};

// A lesson's script as it is written for its child run.
struct LessonScript {
  std::string key;  // the lesson key
  JsonValue script;
};

// Builds the lesson's script from its "script" file or "steps" list and the
// course "defaults": settings, "record" with the lesson's video file,
// "narration" with paths resolved and the course's shared speech cache, and
// "steps". Errors are the lesson's error texts ("a lesson has no \"id\"",
// "lesson {}: could not read {}: {}", ...).
BasicResult<LessonScript, std::string> lesson_script(const JsonValue& course, const JsonValue& lesson,
                                                     const CourseFolders& folders);

// The second of the video that the thumbnail shows: the lesson's thumbnail
// "at", else 0.4 of the length, kept between 0 and 0.1 s before the end.
double thumbnail_seconds(const JsonValue& lesson, double video_seconds);

// How a course runs its lessons.
struct LessonRunner {
  CourseFolders folders;
  bool headless = false;
  // The program run on each lesson's script; empty: this program itself.
  std::filesystem::path program;
  // The out folder reached through the descriptor the course holds it by
  // (descriptor_path, shell/files.h); empty: by its name.
  std::filesystem::path out_held{};
};

// Runs one lesson (its 1-based number among `count`) into its folder inside
// the out folder: script, child run with its log, thumbnail, contact sheet,
// metadata. The lesson folder is held by its descriptor from the lesson's
// start to its end, and the lesson's run is given it through that
// descriptor (as its staging folder), never by its name, which another user
// who may write in the out folder could lead elsewhere meanwhile. The script and the log are written in a staging folder the
// lesson makes beside the video, the child run hands its recording over to
// it (record/finish.h), and the pictures and the metadata are made there
// too; all of them take their names in the lesson folder together, once all
// are made. The lesson's summary object, or the lesson's error text (an
// interrupted lesson's "lesson {key}: interrupted by {SIGNAME}"), followed by
// "; its new files are kept in {}" when it failed after some of them were
// made (they are the user's then). A lesson that fails gives its script and
// log their names, unless the lesson folder holds an earlier video, whose
// script and log they stay: then they are kept with the other new files.
BasicResult<JsonValue, std::string> run_lesson(const JsonValue& course, const JsonValue& lesson, uint64_t number,
                                               uint64_t count, const LessonRunner& runner);

// Runs the lessons (all, or those whose ids are listed) into the output
// folder; the process exit code of the course: 0 when every lesson that ran
// succeeded, 1 when one failed or course.json could not be written, 2 when
// the course could not start (also when it would write over the course file,
// a lesson's script or a narration file it names, when course.json could
// not be written there ("could not write {}: Is a directory"), or when a
// listed id names no lesson: "{course}: no lesson has the id \"{}\"; its
// lessons are \"{}\", ...").
int32_t run_course(const std::filesystem::path& course_file, const std::filesystem::path& out,
                   const std::vector<std::string>& only, bool headless);

// The same with the lessons' program given and the lines written to the
// given streams (the lesson runs' own messages still go to standard error).
int32_t run_course(const std::filesystem::path& course_file, const std::filesystem::path& out,
                   const std::vector<std::string>& only, bool headless, const std::filesystem::path& program,
                   std::FILE* lines, std::FILE* messages);

}  // namespace vq
