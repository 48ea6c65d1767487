#include "course/course.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "automation/outputs.h"
#include "automation/script.h"
#include "base/numtext.h"
#include "course/metadata.h"
#include "course/thumbnail.h"
#include "narrate/narration_settings.h"
#include "process/child.h"
#include "record/finish.h"
#include "record/recorder.h"
#include "record/side_files.h"
#include "shell/console.h"
#include "shell/files.h"
#include "shell/programs.h"
#include "shell/signals.h"
#include "shell/text.h"

namespace vq {
namespace {

std::string system_error(int err) { return std::strerror(err); }

std::optional<double> number_of(const JsonValue* value) {
  if (!value || !value->is_number()) return std::nullopt;
  return parse_decimal_double(value->number_text());
}

const JsonValue* member(const JsonValue* object, std::string_view name) {
  return object ? object->find(name) : nullptr;
}

std::optional<std::string> text_of(const JsonValue* value) {
  if (value && value->is_string()) return value->as_string();
  return std::nullopt;
}

JsonValue copy_or_null(const JsonValue* value) { return value ? *value : JsonValue(); }

// The path with links resolved, or as written when that cannot be done.
std::filesystem::path canonical_or_same(const std::filesystem::path& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::filesystem::path out(real);
  ::free(real);
  return out;
}

BasicResult<std::filesystem::path, std::string> own_program() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return "where is this program? " + system_error(errno);
  if (static_cast<size_t>(n) >= buf.size()) return "where is this program? " + system_error(ENAMETOOLONG);
  buf.resize(static_cast<size_t>(n));
  return std::filesystem::path(buf);
}

// The script object, the folder its relative paths start from, and the file
// it was read from (none for steps in the course itself).
struct ScriptSource {
  JsonValue object;
  std::filesystem::path folder;
  std::optional<std::filesystem::path> file;
};

BasicResult<ScriptSource, std::string> script_source(const JsonValue& lesson, const std::string& key,
                                                     const std::filesystem::path& course_folder) {
  if (std::optional<std::string> file = text_of(lesson.find("script"))) {
    std::filesystem::path path = resolve_path(course_folder, *file);
    BasicResult<FileBytes, std::string> script = read_text_file(path);
    if (!script.ok()) return fmt::format("lesson {}: could not read {}: {}", key, shown_name(path), script.error());
    if (!is_utf8_text(script->bytes)) return fmt::format("lesson {}: {}: {}", key, shown_name(path), kNotUtf8Script);
    JsonParseResult parsed = json_parse(script->bytes);
    if (!parsed.ok()) return fmt::format("lesson {}: {}: {}", key, shown_name(path), parsed.error());
    // A script that names a program runs it as the user: only one no other
    // user may have written does.
    if (narration_names_program(parsed.value.find("narration")))
      if (std::optional<std::string> refused = read_file_refusal(*script, kNamesAProgram))
        return fmt::format("lesson {}: could not read {}: {}", key, shown_name(path), *refused);
    ScriptSource source{std::move(parsed.value), path.parent_path(), path};
    if (source.object.is_array()) source.object = JsonObject{{"steps", std::move(source.object)}};
    return source;
  }
  if (const JsonValue* steps = lesson.find("steps"); steps && steps->is_array())
    return ScriptSource{JsonObject{{"steps", *steps}}, course_folder, std::nullopt};
  return fmt::format("lesson {}: give \"script\" (a file) or \"steps\" (a list)", key);
}

// What the child run reported, line by line.
struct ChildReports {
  std::optional<JsonValue> recording;  // the last "recording" that holds "frames"
  std::optional<std::string> failure;  // "step {}: {} ({})" of the first failed step
};

// The lesson's log while the child runs: written in the lesson's staging
// folder, where it waits for its name with the lesson's other new files, so
// that an earlier log is never left cut short, nor left beside a video it
// does not tell of.
struct LessonLog {
  int fd = -1;
  bool whole = true;
};

void take_report_line(std::string_view line, LessonLog& log, ChildReports& reports) {
  std::string logged(line);
  logged += '\n';
  // A log that cannot be written does not stop the lesson.
  if (log.whole && !write_all(log.fd, logged).ok()) log.whole = false;
  JsonParseResult parsed = json_parse(line);
  if (!parsed.ok() || !parsed.value.is_object()) return;
  const JsonValue& report = parsed.value;
  if (const JsonValue* recording = report.find("recording"); recording && recording->find("frames"))
    reports.recording = *recording;
  const JsonValue* ok = report.find("ok");
  // The done line of a run that did not finish well names no step: the
  // step or the record stop that failed has its own line, and a run that a
  // signal ended after its last step is told by how the child ended.
  bool done_line = report.find("done") != nullptr;
  if (ok && ok->is_bool() && !ok->as_bool() && !reports.failure && !done_line) {
    const JsonValue* step = report.find("step");
    JsonWriteResult step_text = json_write(step ? *step : JsonValue());
    reports.failure = fmt::format("step {}: {} ({})", step_text.ok() ? step_text.text : "null",
                                  text_of(report.find("action")).value_or(""),
                                  text_of(report.find("error")).value_or(""));
  }
}

// Reads the child's standard output to its end, a line at a time ("\n" or
// "\r\n"); a read error ends the reading like the end of the output.
void read_reports(int fd, LessonLog& log, ChildReports& reports) {
  std::string pending;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t eol; (eol = pending.find('\n', start)) != std::string::npos; start = eol + 1) {
      std::string_view line(pending.data() + start, eol - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      take_report_line(line, log, reports);
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) {
    std::string_view line(pending);
    if (line.back() == '\r') line.remove_suffix(1);
    take_report_line(line, log, reports);
  }
}

// The start of the video's last frame, from the recording's frame count and
// rate; no bound when the recording does not say.
double latest_frame_time(const JsonValue& recording) {
  std::optional<double> frames = number_of(recording.find("frames"));
  std::optional<double> fps = number_of(recording.find("fps"));
  if (!frames || !fps || !(*frames >= 1) || !(*fps >= 1) || *frames > 1e18 || *fps > 1e9)
    return std::numeric_limits<double>::infinity();
  return last_frame_start(static_cast<uint64_t>(*frames), static_cast<uint32_t>(*fps));
}

void write_line(std::FILE* stream, const JsonValue& object) {
  // A name that is not UTF-8 is written with its odd bytes as \xNN, as a
  // message writes it (the line is never lost for it), and the characters a
  // terminal acts on as escapes.
  JsonWriteResult text = json_write_shown(object);
  if (!text.ok()) return;
  text.text += '\n';
  std::fwrite(text.text.data(), 1, text.text.size(), stream);
  std::fflush(stream);
}

// The script of the lesson numbered `number` of `count`: a lesson without an
// id has no key of its own to be named by ("lesson" is every such lesson's),
// so its error names its place, and its title when it has one.
BasicResult<LessonScript, std::string> numbered_lesson_script(const JsonValue& course, const JsonValue& lesson,
                                                              uint64_t number, uint64_t count,
                                                              const CourseFolders& folders) {
  if (text_of(lesson.find("id"))) return lesson_script(course, lesson, folders);
  std::optional<std::string> title = text_of(lesson.find("title"));
  return fmt::format("lesson {} of {}{} has no \"id\"", number, count,
                     title ? fmt::format(" (\"{}\")", *title) : std::string());
}

// A message may quote the course file's name or its contents: its control
// characters are shown escaped.
void write_message(std::FILE* stream, const std::string& message) { print_message_line(stream, message); }

}  // namespace

std::string lesson_key(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  std::string key;
  bool dash = false;  // a dash is owed before the next kept character
  for (char c : trimmed) {
    auto u = static_cast<unsigned char>(c);
    bool kept = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '_';
    if (u >= 'A' && u <= 'Z') {
      c = static_cast<char>(u - 'A' + 'a');
      kept = true;
    }
    if (!kept) {
      dash = true;
      continue;
    }
    if (dash && !key.empty()) key += '-';
    dash = false;
    key += c;
  }
  return key.empty() ? "lesson" : key;
}

JsonValue merge_objects(const JsonValue& base, const JsonValue& overlay) {
  JsonValue merged = base.is_object() ? base : JsonValue(JsonObject{});
  for (const JsonMember& m : overlay.members()) set_member(merged, m.name, m.value);
  return merged;
}

std::string resolve_path(const std::filesystem::path& base, std::string_view path) {
  return resolve_script_path(base, path).string();
}

JsonValue lesson_narration(const JsonValue& value, const std::filesystem::path& base) {
  JsonValue copy = value;
  if (JsonObject* object = copy.object_mut())
    for (JsonMember& m : *object) {
      if (!m.value.is_string()) continue;
      // A bare program name stays one: it is looked up on the PATH.
      if (m.name == "piper" && is_bare_program_name(m.value.as_string())) continue;
      if (m.name == "piper" || m.name == "voice" || m.name == "pronunciations" || m.name == "cache")
        m.value = resolve_path(base, m.value.as_string());
    }
  return copy;
}

BasicResult<LessonScript, std::string> lesson_script(const JsonValue& course, const JsonValue& lesson,
                                                     const CourseFolders& folders) {
  std::optional<std::string> id = text_of(lesson.find("id"));
  if (!id) return std::string("a lesson has no \"id\"");
  std::string key = lesson_key(*id);
  const JsonValue empty = JsonObject{};
  const JsonValue* defaults = course.find("defaults");
  if (!defaults) defaults = &empty;
  ScriptSource source = VQ_TRY(script_source(lesson, key, folders.course));
  const JsonValue* steps = source.object.find("steps");
  if (!steps) return fmt::format("lesson {}: the script has no \"steps\"", key);
  // A run without a step records no frame, and ffmpeg's complaint about an
  // empty video would not say why.
  if (steps->is_array() && std::all_of(steps->items().begin(), steps->items().end(), is_comment_step))
    return fmt::format("lesson {}: the lesson has no steps", key);

  JsonValue script = JsonObject{};
  for (const char* name : {"size", "theme", "renderer", "scale"}) {
    const JsonValue* value = source.object.find(name);
    if (!value) value = defaults->find(name);
    if (value) set_member(script, name, *value);
  }
  auto or_empty = [&](const JsonValue* v) -> const JsonValue& { return v ? *v : empty; };
  JsonValue record = merge_objects(or_empty(defaults->find("record")), or_empty(source.object.find("record")));
  set_member(record, "file", key + ".mp4");
  set_member(script, "record", std::move(record));
  JsonValue narration = merge_objects(lesson_narration(or_empty(defaults->find("narration")), folders.course),
                                      lesson_narration(or_empty(source.object.find("narration")), source.folder));
  if (!narration.find("cache")) {
    // The lessons share one speech cache in the out folder. A lesson script
    // holds only UTF-8 text: an out folder whose name is not UTF-8 is named
    // from the lesson folder, which the lesson's run takes relative
    // narration paths from.
    std::string cache = (folders.out / "tts-cache").string();
    if (!is_utf8_text(cache)) cache = (std::filesystem::path("..") / "tts-cache").string();
    set_member(narration, "cache", cache);
  }
  set_member(script, "narration", std::move(narration));
  set_member(script, "steps", *steps);
  // The lesson's child run would refuse a script it cannot read and name
  // the script written for it; the user's file (or the course's steps) and
  // the cause are said here instead.
  if (BasicResult<Script, std::string> checked = script_from_json(script); !checked.ok()) {
    if (source.file) return fmt::format("lesson {}: {}: {}", key, source.file->string(), checked.error());
    return fmt::format("lesson {}: {}", key, checked.error());
  }
  return LessonScript{std::move(key), std::move(script)};
}

double thumbnail_seconds(const JsonValue& lesson, double video_seconds) {
  double at = number_of(member(lesson.find("thumbnail"), "at")).value_or(0.4 * video_seconds);
  double last = std::max(video_seconds - 0.1, 0.0);
  if (!(at > 0)) return 0;  // also a NaN
  return std::min(at, last);
}

namespace {

// What a lesson writes beside its video: the script its run reads and the
// log of the run.
struct LessonRecords {
  std::filesystem::path script, log;  // their names in the lesson folder
  // The lesson folder holds a video of an earlier run, which these names'
  // files tell of: a lesson that fails leaves them as they are.
  bool earlier_video = false;
};

// Where the lesson's log is once the lesson has failed: at its name, or,
// beside an earlier video, among the new files kept in the staging folder.
std::filesystem::path failed_log_path(const LessonRecords& records, const StagingFolder& staging) {
  return records.earlier_video ? staging.where() / records.log.filename() : records.log;
}

// A folder held open for as long as the object lives.
struct HeldFolder {
  int fd = -1;
  explicit HeldFolder(int held) : fd(held) {}
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder() {
    if (fd >= 0) ::close(fd);
  }
};

// A lesson that failed keeps its new files, as the user's, where they were
// made, and its error says where; a lesson with none made leaves nothing.
// Its script and log take their names, but beside a video of an earlier
// run, whose script and log they are to stay: then they are kept with the
// other new files.
std::string kept_lesson_files(StagingFolder& staging, const LessonRecords& records, std::string error) {
  if (!records.earlier_video) {
    std::vector<FileMove> moves;
    for (const std::filesystem::path& name : {records.script, records.log})
      if (std::filesystem::path staged = staging.reach() / name.filename();
          std::filesystem::exists(std::filesystem::symlink_status(staged)))
        moves.push_back({staged, staging.folder_reach() / name.filename()});
    // What they replaced is at their names in the staging folder now.
    if (move_into_place(moves).ok())
      for (const FileMove& move : moves) ::unlink(move.from.c_str());
  }
  bool made = false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(staging.reach(), ec))
    if (!entry.path().filename().string().starts_with(".")) made = true;
  if (!made) {
    staging.remove();
    return error;
  }
  return error + "; its new files are kept in " + shown_name(staging.keep());
}

// What putting a lesson's new files in place does: the moves, and the side
// files of the lesson's earlier video that its recording wrote and that no
// new file replaces, which go (their names in the lesson folder). All of it
// is reached through the descriptors of the staging folder and of the
// lesson folder it was made in.
struct LessonPlacement {
  std::vector<FileMove> moves;
  std::vector<std::string> earlier_side_files;
};

LessonPlacement lesson_placement(const StagingFolder& staging, const std::string& key) {
  LessonPlacement placement;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(staging.reach(), ec)) {
    std::string name = entry.path().filename().string();
    // The staging folder's own record; a lesson's files are named after its
    // key, which never starts with a dot.
    if (name.starts_with(".")) continue;
    placement.moves.push_back({entry.path(), staging.folder_reach() / name});
  }
  std::sort(placement.moves.begin(), placement.moves.end(),
            [](const FileMove& a, const FileMove& b) { return a.to < b.to; });
  std::filesystem::path video = staging.folder_reach() / (key + ".mp4");
  std::vector<std::string> written;
  for (std::string_view extension : kRecordingSideFiles)
    if (std::filesystem::exists(
            std::filesystem::symlink_status(side_file_path(staging.reach() / (key + ".mp4"), extension))))
      written.emplace_back(extension);
  for (const std::filesystem::path& side : recorded_side_files(video, video, written))
    placement.earlier_side_files.push_back(side.filename().string());
  return placement;
}

// Puts the lesson's new files onto their names together, then removes the
// earlier video's own side files that no new file replaces, and what the
// new files replaced.
BasicResult<Unit, std::string> place_lesson(StagingFolder& staging, const std::string& key) {
  if (int signal = ending_signal(); signal != 0) return interrupted_message(signal);
  LessonPlacement placement = lesson_placement(staging, key);
  BasicResult<Unit, MoveFailure> moved = move_into_place(placement.moves);
  if (!moved.ok()) return could_not_write_message(moved.error().to, moved.error().error);
  for (const std::string& side : placement.earlier_side_files)
    ::unlink((staging.folder_reach() / side).c_str());
  staging.remove();
  return Unit{};
}

BasicResult<JsonValue, std::string> run_built_lesson(const JsonValue& course, const JsonValue& lesson,
                                                     BasicResult<LessonScript, std::string> script, uint64_t number,
                                                     uint64_t count, const LessonRunner& runner) {
  LessonScript built = VQ_TRY(std::move(script));
  const std::string& key = built.key;
  // The lesson folder as messages name it, and as it is reached: through
  // the out folder the course holds, and then by its own descriptor, held
  // until the lesson has ended. Everything of the lesson (its staging
  // folder, its run's --out, its pictures and metadata) goes through that
  // descriptor, so that another user who may write in the out folder cannot
  // lead any of it elsewhere by putting something at the lesson folder's
  // name meanwhile.
  const std::filesystem::path folder = runner.folders.out / key;
  const std::filesystem::path by_name = (runner.out_held.empty() ? runner.folders.out : runner.out_held) / key;
  if (BasicResult<Unit, std::string> made = make_folders(by_name); !made.ok())
    return fmt::format("could not make {}: {}", shown_name(folder), made.error());
  BasicResult<int, std::string> opened = open_folder_on_way(by_name);
  if (!opened.ok()) return fmt::format("could not make {}: {}", shown_name(folder), opened.error());
  const HeldFolder held(*opened);
  // Only a folder of the user's own (made here, or theirs already): another
  // user who made a folder at the lesson's name first (in an out folder
  // both may write in) could plant what they like in it, or change its
  // mode, while the lesson runs.
  if (struct stat st; ::fstat(held.fd, &st) != 0 || st.st_uid != ::geteuid())
    return fmt::format("could not make {}: it belongs to another user", shown_name(folder));
  const std::filesystem::path reach = descriptor_path(held.fd);
  LessonRecords records{folder / (key + ".script.json"), folder / (key + ".log.jsonl")};
  // Both take their names once the lesson has run: what would refuse them
  // refuses the lesson before it runs.
  for (const std::filesystem::path& name : {records.script, records.log}) {
    const std::filesystem::path at = reach / name.filename();
    struct stat st;
    if (::lstat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return could_not_write_message(name, system_error(EISDIR));
    if (std::optional<std::string> kind = special_file_kind(at))
      return could_not_write_message(name, not_a_file_text(*kind));
    if (std::optional<std::string> refused = not_writable_file(at)) return could_not_write_message(name, *refused);
  }
  JsonWriteResult script_text = json_write(built.script, JsonStyle::Pretty);
  if (!script_text.ok()) return could_not_write_message(records.script, script_text.error);

  std::filesystem::path program = runner.program;
  if (program.empty()) program = VQ_TRY(own_program());
  ChildOptions options;
  options.in = ChildStream::Null;
  options.out = ChildStream::Pipe;
  options.err = ChildStream::Inherit;  // the child's messages show on the course's own standard error
  // It writes to the course's terminal, so it stays in the course's group.
  options.own_group = false;
  // Should the course end by a signal it cannot forward, the lesson ends too,
  // in order: it keeps what it recorded.
  options.env.push_back(course_process_entry(::getpid()));
  options.death_signal = SIGTERM;

  // The lesson's new files (its script and log, its video and side files,
  // which its run hands over, its pictures and its metadata) are made here
  // and take their names together once all are made: a lesson that fails
  // on the way leaves its earlier files as they were.
  std::filesystem::path video_name = reach / (key + ".mp4");
  records.earlier_video = std::filesystem::exists(std::filesystem::symlink_status(video_name));
  BasicResult<StagingFolder, std::string> made = make_staging_folder(video_name);
  if (!made.ok()) return could_not_write_message(folder / video_name.filename(), made.error());
  StagingFolder staging = std::move(made).value();
  // A lesson's failure says which lesson, an interrupted one too.
  // Named while the folders it may quote (reached through descriptors held
  // here) are still held.
  auto failed = [&](std::string error) {
    if (error.starts_with("interrupted by ")) error = fmt::format("lesson {}: {}", key, error);
    return kept_lesson_files(staging, records, shown_text(error));
  };
  // The lesson's run reads its script, and hands its recording over,
  // through the staging folder's descriptor, which it is given.
  std::filesystem::path script_path = staging.reach() / records.script.filename();
  if (BasicResult<Unit, std::string> wrote = write_new_file(script_path, script_text.text + "\n"); !wrote.ok())
    return failed(could_not_write_message(records.script, wrote.error()));
  std::vector<std::string> argv{program.string(), "--script", script_path.string(), "--out", reach.string()};
  if (runner.headless) argv.emplace_back("--headless");
  options.env.push_back(lesson_staging_entry(staging.reach()));
  // The log exists before the child does: a child whose reports could not
  // be kept would run unwatched.
  std::filesystem::path staged_log = staging.reach() / records.log.filename();
  LessonLog log{open_new_file(staged_log)};
  if (log.fd < 0) return failed(could_not_write_message(records.log, system_error(errno)));
  auto started_at = std::chrono::steady_clock::now();
  BasicResult<Child, std::string> child = start_child(argv, options);
  if (!child.ok()) {
    ::close(log.fd);
    ::unlink(staged_log.c_str());
    return failed("could not run the lesson's script: " + child.error());
  }
  // A signal that ends the course ends the lesson with it, and the course
  // waits for the lesson to end its work (its recording) before it ends.
  forward_ending_signals(child->pid());
  ChildReports reports;
  read_reports(child->out_fd(), log, reports);
  // A file system may report a failed write only when the file is closed; a
  // log cut short is no log of the run.
  if (::close(log.fd) != 0) log.whole = false;
  if (!log.whole) ::unlink(staged_log.c_str());
  BasicResult<ExitStatus, std::string> status = wait_child(*child);
  forward_ending_signals(0);
  if (!status.ok()) return failed("the lesson's script: " + status.error());

  const std::filesystem::path log_path = failed_log_path(records, staging);
  if (reports.failure)
    return failed(fmt::format("lesson {}: {}; the log is {}", key, *reports.failure, shown_name(log_path)));
  if (!status->success() || !reports.recording)
    return failed(fmt::format("lesson {}: the script did not finish ({}); the log is {}", key,
                              exit_status_text(*status), shown_name(log_path)));
  double render_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_at).count();
  const JsonValue& recording = *reports.recording;
  double video_seconds = number_of(recording.find("seconds")).value_or(0.0);

  BasicResult<std::optional<std::string>, std::string> found = find_ffmpeg();
  if (!found.ok()) return failed(found.error());
  std::optional<std::string> ffmpeg = *found;
  if (!ffmpeg) return failed("ffmpeg is needed for a course (thumbnails, contact sheets)");
  const JsonValue* thumbnail = lesson.find("thumbnail");
  std::string title = text_of(lesson.find("title")).value_or(key);
  std::string thumbnail_title = text_of(member(thumbnail, "title")).value_or(title);
  std::string kicker =
      text_of(member(thumbnail, "kicker")).value_or(fmt::format("Lesson {} of {}", number, count));
  // The video the run handed over; one that took its name itself (a run
  // that could not be told where to hand it) is where it is.
  std::filesystem::path video = staging.reach() / (key + ".mp4");
  if (!std::filesystem::exists(std::filesystem::symlink_status(video))) video = video_name;
  double latest = latest_frame_time(recording);
  if (BasicResult<Unit, std::string> drawn =
          make_thumbnail(*ffmpeg, video, thumbnail_seconds(lesson, video_seconds), latest, thumbnail_title, kicker,
                         staging.reach(), staging.reach() / (key + ".thumbnail.png"));
      !drawn.ok())
    return failed(drawn.error());
  if (BasicResult<Unit, std::string> drawn =
          make_contact_sheet(*ffmpeg, video, video_seconds, latest, staging.reach(),
                             staging.reach() / (key + ".contact.png"));
      !drawn.ok())
    return failed(drawn.error());

  LessonFacts facts;
  facts.course = &course;
  facts.lesson = &lesson;
  facts.number = number;
  facts.count = count;
  facts.key = key;
  facts.title = title;
  facts.folder = reach;
  facts.staged = staging.reach();
  facts.recording = &recording;
  facts.video_seconds = video_seconds;
  facts.render_seconds = render_seconds;
  for (const std::string& side : lesson_placement(staging, key).earlier_side_files)
    facts.going.push_back(reach / side);
  JsonValue metadata = lesson_metadata(facts);
  if (BasicResult<std::filesystem::path, std::string> wrote = write_lesson_metadata(facts, metadata); !wrote.ok())
    return failed(wrote.error());
  if (BasicResult<Unit, std::string> placed = place_lesson(staging, key); !placed.ok())
    return failed(placed.error());

  return JsonValue(JsonObject{
      {"id", key},
      {"title", title},
      {"seconds", json_number_from_double(video_seconds)},
      {"metadata", key + "/" + key + ".metadata.json"},
      {"chapters_youtube_ok", copy_or_null(metadata.find("chapters_youtube_ok"))},
      {"spoken", copy_or_null(member(recording.find("narration"), "spoken"))},
      {"loudness_lufs", copy_or_null(member(recording.find("audio"), "loudness_lufs"))},
      {"digest", copy_or_null(recording.find("digest"))},
      {"render_seconds", copy_or_null(metadata.find("render_seconds"))},
  });
}

// Why the course's summary could not be written at the path: a folder there
// ("Is a directory"), a block device or a socket, a file the running user
// could not write (not_writable_file); none otherwise (a fifo or a
// character device takes it as a stream).
std::optional<std::string> summary_refusal(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return system_error(EISDIR);
  if (S_ISBLK(st.st_mode)) return not_a_file_text("a block device");
  if (S_ISSOCK(st.st_mode)) return not_a_file_text("a socket");
  return not_writable_file(path);
}

// A lesson that runs: its number in the course, its key, and its script
// (built before any lesson runs) or the error that ends it.
struct PlannedLesson {
  uint64_t number;
  std::string key;
  BasicResult<LessonScript, std::string> script;
};

// What a course run reads: the course file, every lesson's script file and
// the narration files that the defaults and the lesson scripts name; and what
// it writes: course.json and, for each lesson that runs, its folder's files.
RunFiles course_files(const std::filesystem::path& course_file, const JsonValue& course,
                      const std::vector<PlannedLesson>& planned, const CourseFolders& folders) {
  RunFiles files;
  files.inputs.push_back(course_file);
  // Lessons that do not run this time are the user's files all the same.
  for (const JsonValue& lesson : course.find("lessons")->items())
    if (std::optional<std::string> file = text_of(lesson.find("script")))
      files.inputs.emplace_back(resolve_path(folders.course, *file));
  if (const JsonValue* narration = member(course.find("defaults"), "narration"))
    add_narration_inputs(files, *narration, folders.course);
  files.outputs.push_back(RunOutput{folders.out / "course.json", false, "the course"});
  for (const PlannedLesson& p : planned) {
    if (!p.script.ok()) continue;  // a lesson that fails before its folder is made writes nothing
    const std::string& key = p.script->key;
    std::filesystem::path folder = folders.out / key;
    // The lesson's child run takes relative narration paths from the lesson folder.
    if (const JsonValue* narration = p.script->script.find("narration"))
      add_narration_inputs(files, *narration, folder);
    // What each lesson writes is told apart from what the others write.
    RunFiles lesson;
    for (const char* suffix : {".script.json", ".log.jsonl", ".metadata.json"})
      lesson.outputs.push_back(RunOutput{folder / (key + suffix), false, {}});
    for (const char* suffix : {".thumbnail.png", ".contact.png"})
      add_replaced_output(lesson, RunOutput{folder / (key + suffix), false, {}});
    if (BasicResult<Script, std::string> script = script_from_json(p.script->script); script.ok())
      add_script_outputs(lesson, *script, folder);
    for (RunOutput& output : lesson.outputs) {
      output.writer = "lesson " + key;
      files.outputs.push_back(std::move(output));
    }
    for (RunOutput& frames : lesson.frame_folders) files.frame_folders.push_back(std::move(frames));
  }
  return files;
}

// The refusal of `--only` ids of which one names no lesson of the course:
// "{course}: no lesson has the id \"{}\"; its lessons are \"{}\", ..." (all
// such ids, and the ids of the course's lessons as written).
std::optional<std::string> unknown_lesson_ids(const std::filesystem::path& course_file, const JsonValue& lessons,
                                              const std::vector<std::string>& only) {
  std::vector<std::string> keys, ids;
  for (const JsonValue& lesson : lessons.items()) {
    std::optional<std::string> id = text_of(lesson.find("id"));
    keys.push_back(lesson_key(id.value_or("")));
    if (id) ids.push_back(*id);
  }
  auto quoted = [](const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "\"" : ", \"") + t + "\"";
    return out;
  };
  std::vector<std::string> unknown;
  for (const std::string& id : only)
    if (std::find(keys.begin(), keys.end(), lesson_key(id)) == keys.end()) unknown.push_back(id);
  if (unknown.empty()) return std::nullopt;
  std::string text = shown_name(course_file) + ": no lesson has the id" + (unknown.size() > 1 ? "s " : " ") +
                     quoted(unknown) + "; ";
  if (ids.empty()) return text + "it has no lessons with an id";
  return text + (ids.size() > 1 ? "its lessons are " : "its lesson is ") + quoted(ids);
}

}  // namespace

BasicResult<JsonValue, std::string> run_lesson(const JsonValue& course, const JsonValue& lesson, uint64_t number,
                                               uint64_t count, const LessonRunner& runner) {
  return run_built_lesson(course, lesson, numbered_lesson_script(course, lesson, number, count, runner.folders), number,
                          count, runner);
}

int32_t run_course(const std::filesystem::path& course_file, const std::filesystem::path& out,
                   const std::vector<std::string>& only, bool headless) {
  return run_course(course_file, out, only, headless, {}, stdout, stderr);
}

int32_t run_course(const std::filesystem::path& course_file, const std::filesystem::path& out,
                   const std::vector<std::string>& only, bool headless, const std::filesystem::path& program,
                   std::FILE* lines, std::FILE* messages) {
  BasicResult<FileBytes, std::string> file = read_text_file(course_file);
  if (!file.ok()) {
    write_message(messages, fmt::format("could not read the course {}: {}", shown_name(course_file), file.error()));
    return 2;
  }
  if (!is_utf8_text(file->bytes)) {
    write_message(messages, fmt::format("could not read the course {}: the course is not UTF-8 text (save it as UTF-8)",
                                        shown_name(course_file)));
    return 2;
  }
  JsonParseResult parsed = json_parse(file->bytes);
  if (!parsed.ok()) {
    write_message(messages, fmt::format("could not read the course {}: {}", shown_name(course_file), parsed.error()));
    return 2;
  }
  const JsonValue& course = parsed.value;
  // A course whose defaults name a program runs it as the user, in every
  // lesson: only a course no other user may have written does.
  if (narration_names_program(member(course.find("defaults"), "narration")))
    if (std::optional<std::string> refused = read_file_refusal(*file, kNamesAProgram)) {
      write_message(messages, fmt::format("could not read the course {}: {}", shown_name(course_file), *refused));
      return 2;
    }
  // A bare file name is in the working folder: relative paths of the course
  // must mean the same to this process and to the lessons' child runs, which
  // work from their lesson folders.
  std::filesystem::path course_folder = course_file.parent_path();
  if (course_folder.empty()) course_folder = ".";
  course_folder = canonical_or_same(course_folder);
  const JsonValue* lessons = course.find("lessons");
  if (!lessons || !lessons->is_array()) {
    write_message(messages, fmt::format("{}: the course has no \"lessons\" list", shown_name(course_file)));
    return 2;
  }
  // The out folder as it will be once made (links in the part that exists
  // resolved): a course refused below leaves no folder behind.
  std::error_code ec;
  std::filesystem::path out_folder = std::filesystem::weakly_canonical(std::filesystem::absolute(out, ec), ec);
  if (ec) out_folder = out;
  LessonRunner runner{{course_folder, out_folder}, headless, program};

  std::vector<std::string> selected;
  for (const std::string& id : only) selected.push_back(lesson_key(id));
  std::vector<PlannedLesson> planned;
  std::map<std::string, uint64_t> first_with_key;  // lessons with an "id", by key
  const uint64_t count = lessons->items().size();
  for (uint64_t n = 1; n <= count; ++n) {
    const JsonValue& lesson = lessons->items()[n - 1];
    std::optional<std::string> id = text_of(lesson.find("id"));
    std::string key = lesson_key(id.value_or(""));
    // Two lessons of one key would share a folder, the later overwriting the
    // earlier's files.
    std::optional<uint64_t> earlier;
    if (id) {
      auto [at, fresh] = first_with_key.emplace(key, n);
      if (!fresh) earlier = at->second;
    }
    if (!selected.empty() && std::find(selected.begin(), selected.end(), key) == selected.end()) continue;
    BasicResult<LessonScript, std::string> script =
        earlier ? BasicResult<LessonScript, std::string>(fmt::format("lesson {}: the same key as lesson {}", key, *earlier))
                : numbered_lesson_script(course, lesson, n, count, runner.folders);
    planned.push_back(PlannedLesson{n, key, std::move(script)});
  }
  // An id that names no lesson is a mistake (a misspelt id): running nothing
  // and writing an empty course.json over the earlier one would hide it.
  if (std::optional<std::string> unknown = unknown_lesson_ids(course_file, *lessons, only)) {
    write_message(messages, *unknown);
    return 2;
  }
  // Nothing is written yet: a course that would write over its own files ends
  // here, whole.
  RunFiles files = course_files(course_file, course, planned, runner.folders);
  if (std::optional<std::string> refusal = overwrite_refusal(files)) {
    write_message(messages, *refusal);
    return 2;
  }
  // The summary is written once every lesson has run: what would refuse it
  // refuses the course now, before lessons run that it could not tell of.
  std::filesystem::path summary_path = runner.folders.out / "course.json";
  if (std::optional<std::string> refused = summary_refusal(summary_path)) {
    write_message(messages, could_not_write_message(summary_path, *refused));
    return 2;
  }
  if (BasicResult<Unit, std::string> made = make_folders(out); !made.ok()) {
    write_message(messages, fmt::format("could not make {}: {}", shown_name(out), made.error()));
    return 2;
  }
  // Held for the lessons: their folders are made in it, and the summary
  // written there, wherever it is by then.
  BasicResult<int, std::string> opened = open_folder_on_way(out);
  if (!opened.ok()) {
    write_message(messages, fmt::format("could not make {}: {}", shown_name(out), opened.error()));
    return 2;
  }
  const HeldFolder out_held(*opened);
  runner.out_held = descriptor_path(out_held.fd);

  bool all_ok = true;
  JsonArray summaries;
  for (PlannedLesson& p : planned) {
    // A course that a signal ends runs no further lesson, and leaves an
    // earlier course.json as it was: what it would say is not the course.
    if (ending_signal() != 0) return 1;
    BasicResult<JsonValue, std::string> result =
        run_built_lesson(course, lessons->items()[p.number - 1], std::move(p.script), p.number, count, runner);
    if (result.ok()) {
      write_line(lines, JsonObject{{"lesson", p.key}, {"ok", true}, {"result", *result}});
      summaries.push_back(std::move(result).value());
    } else {
      all_ok = false;
      write_line(lines, JsonObject{{"lesson", p.key}, {"ok", false}, {"error", result.error()}});
    }
  }
  if (ending_signal() != 0) return 1;

  double total = 0;
  for (const JsonValue& summary : summaries)
    if (std::optional<double> s = number_of(summary.find("seconds")); s && std::isfinite(*s)) total += *s;
  JsonValue total_seconds = rounded_number(total, 3);
  JsonValue summary = JsonObject{{"course", copy_or_null(course.find("course"))},
                                 {"description", copy_or_null(course.find("description"))},
                                 {"lessons", std::move(summaries)},
                                 {"total_seconds", total_seconds},
                                 {"ok", all_ok}};
  // A course whose summary is missing did not end well, whatever its lessons did.
  JsonWriteResult summary_text = json_write_shown(summary, JsonStyle::Pretty);
  BasicResult<Unit, std::string> wrote =
      summary_text.ok() ? replace_whole_file(runner.out_held / summary_path.filename(), summary_text.text + "\n")
                        : BasicResult<Unit, std::string>(summary_text.error);
  if (!wrote.ok()) {
    write_message(messages, could_not_write_message(summary_path, wrote.error()));
    all_ok = false;
  }
  uint64_t succeeded = summary.find("lessons")->items().size();
  write_line(lines, JsonObject{{"done", true},
                               {"lessons", JsonValue(JsonNumber{std::to_string(succeeded)})},
                               {"total_seconds", total_seconds},
                               {"ok", all_ok}});
  return all_ok ? 0 : 1;
}

}  // namespace vq
