#include "narrate/narration_settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/numtext.h"
#include "base/unicode.h"
#include "process/child.h"
#include "record/number_text.h"
#include "shell/console.h"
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

// Why the program, or a file it loads, named by the script at the path is
// not used: "{what} {path} is not {used}: {why}" (program_file_refusal).
std::optional<std::string> refused_by_script(const char* what, const std::filesystem::path& path,
                                             const char* used) {
  std::optional<std::string> refused = program_file_refusal(path);
  if (!refused) return std::nullopt;
  return fmt::format("{} {} is not {}: {}", what, shown_name(path), used, *refused);
}

std::optional<std::string> text_member(const JsonValue& obj, std::string_view name) {
  const JsonValue* v = obj.find(name);
  if (v && v->is_string()) return v->as_string();
  return std::nullopt;
}

bool word_char(char32_t c) { return uchar_is_alphabetic(c) || uchar_is_numeric(c); }

}  // namespace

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
    // A program named with a folder is run from there (a bare name is
    // looked up on the PATH): only where no other user put it.
    if (!is_bare_program_name(parts.front()))
      if (std::optional<std::string> refused = refused_by_script("the text-to-speech program", parts.front(), "run"))
        return *refused;
    s.voice_name = voice_name ? *voice_name : parts.front();
    s.command = std::move(parts);
    return s;
  }

  // A bare program name is looked up on the PATH, never beside the script,
  // where another user may have put a program of that name.
  std::optional<std::filesystem::path> program;
  bool program_from_script = false;
  if (std::optional<std::string> p = text_member(n, "piper")) {
    program = is_bare_program_name(*p) ? std::filesystem::path(*p) : resolve_script_path(base, *p);
    program_from_script = true;
  } else if (std::optional<std::string> env = env_text("VELQOR_PIPER")) {
    program = std::filesystem::path(*env);
  }
  std::optional<std::filesystem::path> voice;
  bool voice_from_script = false;
  if (std::optional<std::string> v = text_member(n, "voice")) {
    voice = resolve_script_path(base, *v);
    voice_from_script = true;
  } else if (std::optional<std::string> env = env_text("VELQOR_PIPER_VOICE")) {
    voice = std::filesystem::path(*env);
  }

  std::string program_text;
  if (program && is_bare_program_name(program->string())) {
    if (!find_on_path(program->string())) {
      s.unavailable = "the Piper program " + escape_name(program->string()) + " is not on the PATH";
      return s;
    }
    program_text = program->string();
  } else if (program) {
    if (!entry_exists(*program)) {
      s.unavailable = "the Piper program " + shown_name(*program) + " is not there";
      return s;
    }
    if (program_from_script)
      if (std::optional<std::string> refused = refused_by_script("the Piper program", *program, "run")) return *refused;
    program_text = program->string();
  } else {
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
  // "{voice}.json"): only where no other user put them.
  if (voice_from_script) {
    std::filesystem::path beside = voice->string() + ".json";
    if (std::optional<std::string> refused = refused_by_script("the voice", *voice, "used")) return *refused;
    if (entry_exists(beside))
      if (std::optional<std::string> refused = refused_by_script("the voice's settings", beside, "used"))
        return *refused;
  }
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
