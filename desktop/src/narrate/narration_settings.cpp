#include "narrate/narration_settings.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/numtext.h"
#include "base/unicode.h"
#include "process/child.h"
#include "record/number_text.h"
#include "shell/console.h"
#include "shell/datadir.h"
#include "shell/files.h"
#include "shell/programs.h"

namespace vq {
namespace {

const char* const kNotAnObject =
    "\"narration\" is an object: {\"piper\": ..., \"voice\": ..., \"pronunciations\": ...}";
const char* const kNoProgram =
    "no text-to-speech program was found (\"piper\" in the script's narration, VELQOR_PIPER, or piper on the PATH)";
const char* const kNoVoice = "no voice is given (\"voice\" in the script's narration, or VELQOR_PIPER_VOICE)";

std::optional<double> number_of(const JsonValue& v) {
  if (!v.is_number()) return std::nullopt;
  return parse_decimal_double(v.number_text());
}

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable names nothing.
  if (!value || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool entry_exists(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// "{what} {path} is not {used}: {why}": why a program, or a file it loads,
// is refused.
std::string refused_text(const char* what, const std::filesystem::path& path, const char* used,
                         const std::string& why) {
  return fmt::format("{} {} is not {}: {}", what, shown_name(path), used, why);
}

// What a file that is not a plain file is, as a refusal says it.
std::string not_a_plain_file(mode_t mode) {
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(mode)) return not_a_file_text("a fifo");
  if (S_ISCHR(mode)) return not_a_file_text("a character device");
  if (S_ISBLK(mode)) return not_a_file_text("a block device");
  return not_a_file_text("a socket");
}

// A file the program loads, open as it was checked.
struct CheckedFile {
  int fd = -1;
  struct stat st {};
};

void close_checked(std::optional<CheckedFile>& file) {
  if (file && file->fd >= 0) ::close(file->fd);
  file.reset();
}

// Opens the file the program is to load and judges what was opened: a
// plain file of the user's own or root's, where no other user can have put
// it (loaded_file_refusal), that no other user may write. None when
// nothing is there and it may be missing; the refusal otherwise, "{what}
// {path} is not used: {why}".
BasicResult<std::optional<CheckedFile>, std::string> open_checked(const char* what, const std::filesystem::path& path,
                                                                  bool required) {
  auto refused = [&](const std::string& why) { return refused_text(what, path, "used", why); };
  // Never waiting on a fifo at its name.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT && !required) return std::optional<CheckedFile>();
    return refused(std::strerror(errno));
  }
  std::optional<CheckedFile> file = CheckedFile{fd, {}};
  struct stat named;
  std::optional<std::string> why;
  if (::fstat(fd, &file->st) != 0)
    why = std::strerror(errno);
  else if (!S_ISREG(file->st.st_mode))
    why = not_a_plain_file(file->st.st_mode);
  else if (std::optional<std::string> where = loaded_file_refusal(path))
    why = where;
  // What was judged at the name is what was opened.
  else if (::stat(path.c_str(), &named) != 0 || named.st_dev != file->st.st_dev || named.st_ino != file->st.st_ino)
    why = "it was replaced while it was looked at";
  else if (std::optional<std::string> theirs = owner_refusal(file->st))
    why = theirs;
  else
    why = others_may_write_open_file(fd);
  if (why) {
    close_checked(file);
    return refused(*why);
  }
  return file;
}

// Puts the file, as it is open, into the folder under the name: a copy
// made from the descriptor that was checked, never by its name again. A
// hard link shares the file with every descriptor open on it, and so with
// any that another user opened for writing before the check: with
// `may_link` (a voice is tens of megabytes), a link is made only where no
// descriptor is open for writing (open_writers, shell/files.h: where the
// system cannot tell, it is copied) and the system lets it be linked there
// (the same file system; a user may link root's file only where
// protected_hardlinks is off).
BasicResult<Unit, std::string> place_checked(const CheckedFile& file, const std::filesystem::path& to,
                                             bool may_link) {
  if (may_link && open_writers(file.fd) == OpenWriters::None)
    if (::linkat(AT_FDCWD, descriptor_path(file.fd).c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return Unit{};
  const int out = open_new_file(to);
  if (out < 0) return std::string(std::strerror(errno));
  off_t at = 0;
  int error = 0;
  for (;;) {
    ssize_t sent = ::sendfile(out, file.fd, &at, size_t{1} << 30);
    if (sent > 0) continue;
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) error = errno;
    break;
  }
  if (::close(out) != 0 && error == 0) error = errno;
  if (error == 0 && at != file.st.st_size) error = EIO;
  if (error != 0) {
    ::unlink(to.c_str());
    return std::string(std::strerror(error));
  }
  return Unit{};
}

// The folder voices are staged in: "velqor/voices" in the user's cache
// folder, the user's alone; the system's temporary folder where that is
// refused (a staging folder there is reached only by its descriptor).
std::filesystem::path voice_stage_place(const std::filesystem::path& voice) {
  if (std::optional<std::filesystem::path> cache = usable_cache_dir()) {
    std::filesystem::path folder = *cache / "velqor" / "voices";
    if (make_folders(folder, 0700).ok() && !cache_dir_refusal(folder)) return folder / voice.filename();
  }
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return temp / ("velqor-" + voice.filename().string());
}

}  // namespace

struct StagedVoice {
  StagingFolder folder;
  size_t argument = 0;  // the command's element that names the voice
  std::string model;    // the voice's staged copy, reached through the folder's descriptor
};

namespace {

// The voices this process has staged and still holds: a run that ends
// without tearing anything down removes their folders
// (remove_staged_voices), which a run that ends in order removes as the
// settings go.
std::mutex staged_lock;
std::vector<std::weak_ptr<StagedVoice>>& staged_voices() {
  static auto* voices = new std::vector<std::weak_ptr<StagedVoice>>();
  return *voices;
}

// Stages the voice, and the settings file beside it when there is one
// (piper reads "{voice}.json"), as they are when they are checked
// (open_checked): a settings file that appears later is never read, nor
// what is written later into the ones that were checked. The settings are
// copied; the voice is linked where a link shows nothing but what was
// checked (place_checked), else copied too.
BasicResult<std::shared_ptr<const StagedVoice>, std::string> stage_voice(const std::filesystem::path& voice,
                                                                         size_t argument) {
  std::optional<CheckedFile> model = VQ_TRY(open_checked("the voice", voice, true));
  const std::filesystem::path beside = voice.string() + ".json";
  BasicResult<std::optional<CheckedFile>, std::string> settings = open_checked("the voice's settings", beside, false);
  if (!settings.ok()) {
    close_checked(model);
    return settings.error();
  }
  auto failed = [&](const std::string& why) {
    close_checked(model);
    close_checked(*settings);
    return fmt::format("could not copy the voice {}: {}", shown_name(voice), why);
  };
  BasicResult<StagingFolder, std::string> folder = make_staging_folder(voice_stage_place(voice));
  if (!folder.ok()) return failed(folder.error());
  auto staged = std::make_shared<StagedVoice>();
  staged->folder = std::move(folder).value();
  staged->argument = argument;
  const std::filesystem::path model_path = staged->folder.reach() / voice.filename();
  if (BasicResult<Unit, std::string> placed = place_checked(*model, model_path, true); !placed.ok())
    return failed(placed.error());
  if (*settings) {
    if (BasicResult<Unit, std::string> placed = place_checked(**settings, model_path.string() + ".json", false);
        !placed.ok())
      return failed(placed.error());
  }
  close_checked(model);
  close_checked(*settings);
  staged->model = model_path.string();
  {
    std::lock_guard<std::mutex> guard(staged_lock);
    std::erase_if(staged_voices(), [](const std::weak_ptr<StagedVoice>& v) { return v.expired(); });
    staged_voices().push_back(staged);
  }
  return std::shared_ptr<const StagedVoice>(std::move(staged));
}

std::optional<std::string> text_member(const JsonValue& obj, std::string_view name) {
  const JsonValue* v = obj.find(name);
  if (v && v->is_string()) return v->as_string();
  return std::nullopt;
}

bool word_char(char32_t c) { return uchar_is_alphabetic(c) || uchar_is_numeric(c); }

}  // namespace

void remove_staged_voices() {
  std::lock_guard<std::mutex> guard(staged_lock);
  for (const std::weak_ptr<StagedVoice>& voice : staged_voices())
    if (std::shared_ptr<StagedVoice> held = voice.lock()) held->folder.remove();
  staged_voices().clear();
}

bool narration_names_program(const JsonValue* narration) {
  if (!narration || !narration->is_object()) return false;
  const JsonValue* piper = narration->find("piper");
  const JsonValue* command = narration->find("command");
  return (piper && piper->is_string()) || (command && command->is_array());
}

std::vector<std::string> speech_command(const NarrationSettings& settings) {
  std::vector<std::string> command = settings.command.value_or(std::vector<std::string>{});
  if (settings.staged_voice && settings.staged_voice->argument < command.size())
    command[settings.staged_voice->argument] = settings.staged_voice->model;
  return command;
}

std::filesystem::path resolve_script_path(const std::filesystem::path& base, std::string_view name) {
  std::filesystem::path p{std::string(name)};
  if (p.is_absolute()) return p;
  return base / p;
}

std::string voice_name_from_model(const std::filesystem::path& voice) {
  if (!voice.has_filename()) return "";
  std::string name = escape_name(voice.stem().string());
  static constexpr std::string_view kOnnx = ".onnx";
  while (name.size() >= kOnnx.size() && name.compare(name.size() - kOnnx.size(), kOnnx.size(), kOnnx) == 0)
    name.resize(name.size() - kOnnx.size());
  return name;
}

BasicResult<std::vector<Pronunciation>, std::string> parse_pronunciations(const JsonValue& value) {
  std::vector<Pronunciation> list;
  if (value.is_array()) {
    for (const JsonValue& entry : value.items()) {
      const JsonArray& pair = entry.items();
      if (!entry.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        return std::string("each entry is [\"written\", \"spoken\"]");
      list.push_back({pair[0].as_string(), pair[1].as_string()});
    }
  } else if (value.is_object()) {
    for (const JsonMember& m : value.members()) {
      if (!m.name.empty() && m.name[0] == '_') continue;
      if (!m.value.is_string()) return "\"" + m.name + "\": the spoken form is text";
      list.push_back({m.name, m.value.as_string()});
    }
  } else {
    return std::string("a pronunciation list is an object {\"written\": \"spoken\"}");
  }
  std::erase_if(list, [](const Pronunciation& p) { return p.written.empty(); });
  std::stable_sort(list.begin(), list.end(), [](const Pronunciation& a, const Pronunciation& b) {
    size_t ca = utf8_count(a.written), cb = utf8_count(b.written);
    if (ca != cb) return ca > cb;
    return a.written < b.written;  // byte order: std::string compares as unsigned char
  });
  return list;
}

std::string apply_pronunciations(const std::vector<Pronunciation>& pronunciations, std::string_view text) {
  if (pronunciations.empty()) return std::string(text);
  // The text's characters with their byte places; unreadable bytes count as
  // one character each and are copied as they are.
  struct Char {
    char32_t cp;
    size_t pos, len;
  };
  std::vector<Char> chars;
  for (size_t pos = 0; pos < text.size();) {
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    Char c{s ? s->cp : 0xFFFD, pos, s ? s->len : 1};
    chars.push_back(c);
    pos += c.len;
  }
  std::vector<std::vector<char32_t>> written;
  written.reserve(pronunciations.size());
  for (const Pronunciation& p : pronunciations) written.push_back(utf8_scalars(p.written));

  std::string out;
  out.reserve(text.size() + 16);
  size_t i = 0;
  while (i < chars.size()) {
    bool may_start = true;
    bool after_digit = false;
    if (i > 0) {
      char32_t prev = chars[i - 1].cp;
      after_digit = is_ascii_digit(prev);
      may_start = !word_char(prev) || (after_digit && !is_ascii_digit(chars[i].cp));
    }
    if (may_start) {
      size_t matched = 0;
      const Pronunciation* hit = nullptr;
      for (size_t k = 0; k < written.size() && !hit; ++k) {
        const std::vector<char32_t>& w = written[k];
        if (i + w.size() > chars.size()) continue;
        bool same = true;
        for (size_t j = 0; j < w.size() && same; ++j) same = chars[i + j].cp == w[j];
        if (!same) continue;
        size_t end = i + w.size();
        if (end < chars.size() && word_char(chars[end].cp)) continue;
        hit = &pronunciations[k];
        matched = w.size();
      }
      if (hit) {
        if (after_digit) out += ' ';
        out += hit->spoken;
        i += matched;
        continue;
      }
    }
    out.append(text.substr(chars[i].pos, chars[i].len));
    ++i;
  }
  return out;
}

BasicResult<NarrationSettings, std::string> read_narration_settings(const JsonValue* narration,
                                                                    const std::filesystem::path& base) {
  static const JsonValue kEmpty{JsonObject{}};
  const JsonValue& n = narration ? *narration : kEmpty;
  if (!n.is_object()) return std::string(kNotAnObject);
  NarrationSettings s;

  if (const JsonValue* pad = n.find("pad")) {
    std::optional<double> v = number_of(*pad);
    if (!v || !std::isfinite(*v) || *v < 0 || *v > 5) return std::string("\"pad\" is 0 to 5 seconds");
    s.pad = static_cast<float>(*v);
  }
  if (const JsonValue* loud = n.find("loudness")) {
    if (loud->is_null() || (loud->is_bool() && !loud->as_bool())) {
      s.loudness.reset();
    } else {
      std::optional<double> v = number_of(*loud);
      if (!v || !std::isfinite(*v) || *v < -40 || *v > -5) return std::string("\"loudness\" is -40 to -5 LUFS, or false");
      s.loudness = static_cast<float>(*v);
    }
  }

  if (std::optional<std::string> file = text_member(n, "pronunciations")) {
    std::filesystem::path path = resolve_script_path(base, *file);
    BasicResult<FileBytes, std::string> content = read_text_file(path);
    if (!content.ok()) return "could not read " + shown_name(path) + ": " + content.error();
    // Its words are what the video says: another user's list would put
    // theirs in the user's mouth.
    if (std::optional<std::string> refused = read_file_refusal(*content, kGivesSpokenWords))
      return "could not read " + shown_name(path) + ": " + *refused;
    if (!utf8_valid(content->bytes))
      return "could not read " + shown_name(path) + ": stream did not contain valid UTF-8";
    JsonParseResult parsed = json_parse(content->bytes);
    if (!parsed.ok()) return shown_name(path) + ": " + parsed.error();
    s.pronunciations = VQ_TRY(parse_pronunciations(parsed.value));
  } else if (const JsonValue* inline_list = n.find("pronunciation")) {
    s.pronunciations = VQ_TRY(parse_pronunciations(*inline_list));
  }

  if (std::optional<std::string> cache = text_member(n, "cache"))
    s.cache = resolve_script_path(base, *cache);
  else if (std::optional<std::string> env = env_text("VELQOR_TTS_CACHE"))
    s.cache = std::filesystem::path(*env);

  std::optional<std::string> voice_name = text_member(n, "voice_name");
  if (const JsonValue* command = n.find("command"); command && command->is_array()) {
    std::vector<std::string> parts;
    for (const JsonValue& item : command->items())
      if (item.is_string()) parts.push_back(item.as_string());
    if (parts.empty()) return std::string("\"command\" is a list: the program and its arguments, with {wav} for the file");
    // A program named with a folder is run from there, a bare name from
    // the PATH: only where no other user put it, and one no other user may
    // change.
    if (is_bare_program_name(parts.front())) {
      if (std::optional<PathProgram> found = find_on_path(parts.front()); found && found->refusal)
        return refused_text("the text-to-speech program", found->path, "run", *found->refusal);
    } else if (std::optional<std::string> refused = program_file_refusal(parts.front())) {
      return refused_text("the text-to-speech program", parts.front(), "run", *refused);
    }
    s.voice_name = voice_name ? *voice_name : parts.front();
    s.command = std::move(parts);
    return s;
  }

  // A bare program name is looked up on the PATH, never beside the script,
  // where another user may have put a program of that name.
  std::optional<std::filesystem::path> program;
  // The program the environment names is the one the user asked for: where
  // it is not, the run says so rather than going on without it.
  bool program_from_env = false;
  if (std::optional<std::string> p = text_member(n, "piper")) {
    program = is_bare_program_name(*p) ? std::filesystem::path(*p) : resolve_script_path(base, *p);
  } else if (std::optional<std::string> env = env_text("VELQOR_PIPER")) {
    program = std::filesystem::path(*env);
    program_from_env = true;
  }
  std::optional<std::filesystem::path> voice;
  if (std::optional<std::string> v = text_member(n, "voice")) {
    voice = resolve_script_path(base, *v);
  } else if (std::optional<std::string> env = env_text("VELQOR_PIPER_VOICE")) {
    voice = std::filesystem::path(*env);
  }

  std::string program_text;
  if (program && is_bare_program_name(program->string())) {
    std::optional<PathProgram> found = find_on_path(program->string());
    if (!found) {
      if (program_from_env) return "VELQOR_PIPER names " + escape_name(program->string()) + ", which is not on the PATH";
      s.unavailable = "the Piper program " + escape_name(program->string()) + " is not on the PATH";
      return s;
    }
    if (found->refusal) return refused_text("the Piper program", found->path, "run", *found->refusal);
    program_text = program->string();
  } else if (program) {
    if (struct stat st; ::stat(program->c_str(), &st) != 0) {
      const int error = errno;
      if (program_from_env) return "VELQOR_PIPER names " + shown_name(*program) + ": " + std::strerror(error);
      s.unavailable = "the Piper program " + shown_name(*program) + " is not there";
      return s;
    }
    if (std::optional<std::string> refused = program_file_refusal(*program))
      return refused_text("the Piper program", *program, "run", *refused);
    program_text = program->string();
  } else {
    if (std::optional<PathProgram> found = find_on_path("piper"); found && found->refusal)
      return refused_text("the Piper program", found->path, "run", *found->refusal);
    // Any start counts, whatever the exit status: a program that refuses
    // "--help" may still speak.
    BasicResult<ChildOutput, RunError> probe = run_child({"piper", "--help"}, ChildOptions{});
    if (!probe.ok() && !probe.error().started) {
      s.unavailable = kNoProgram;
      return s;
    }
    program_text = "piper";
  }
  if (!voice) {
    s.unavailable = kNoVoice;
    return s;
  }
  if (!entry_exists(*voice)) {
    s.unavailable = "the voice " + shown_name(*voice) + " is not there";
    return s;
  }
  // The program loads the voice, and the settings beside it (piper reads
  // "{voice}.json"): only where no other user put them, only files no other
  // user may change, and as they are now.
  s.staged_voice = VQ_TRY(stage_voice(*voice, 2));
  std::vector<std::string> command = {program_text, "--model", voice->string(), "--output_file", "{wav}", "--quiet"};
  for (const char* key : {"length_scale", "noise_scale", "noise_w", "speaker", "sentence_silence"}) {
    const JsonValue* v = n.find(key);
    if (!v) continue;
    std::optional<double> number = number_of(*v);
    if (!number || !std::isfinite(*number)) continue;
    command.push_back(std::string("--") + key);
    command.push_back(plain_decimal(*number));
  }
  s.command = std::move(command);
  s.voice_name = voice_name ? *voice_name : voice_name_from_model(*voice);
  return s;
}

}  // namespace vq
