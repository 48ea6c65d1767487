#include "shell/launch.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "action/args.h"
#include "automation/lookup.h"
#include "automation/outputs.h"
#include "figures/planner.h"
#include "figures/records.h"
#include "narrate/narration_settings.h"
#include "shell/files.h"
#include "shell/product.h"
#include "shell/programs.h"
#include "shell/renderer.h"
#include "shell/text.h"

namespace vq {

std::atomic<int32_t> EXIT_CODE{0};

namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// An unsigned whole number with an optional leading "+".
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (!all_digits(text)) return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A decimal floating-point number: an optional sign, digits with an optional
// point and exponent, or inf, infinity, nan; nothing else, no blanks.
std::optional<float> parse_decimal_f32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  for (std::string_view word : {"inf", "infinity", "nan"}) {
    if (text.size() == word.size()) {
      bool same = true;
      for (size_t i = 0; i < word.size(); ++i) same = same && (text[i] | 0x20) == word[i];
      if (same) {
        float v = word == "nan" ? NAN : INFINITY;
        return negative ? -v : v;
      }
    }
  }
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return std::nullopt;
  // Only digits, points, exponents and signs are left, so the C reader sees
  // no hexadecimal or special form; it rounds a too large value to infinity
  // and a too small one to zero, as a decimal reader should.
  std::string copy(text);
  char* end = nullptr;
  float value = std::strtof(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return negative ? -value : value;
}

bool in_scale_range(float s) { return s >= 0.5f && s <= 4.0f; }

// The most figures an answer has: the subject's own, then the generic ones.
constexpr uint64_t kMostFigures = kMaxSubjectFigures + kMaxGenericFigures;

// The readers of the options' values, each the sentence after the option's
// name when the value does not read. The window's options are read as a
// script's are, so that the command line and a script refuse alike.
template <class T>
std::optional<std::string> refusal_of(const BasicResult<T, std::string>& read) {
  return read.ok() ? std::nullopt : std::optional<std::string>(read.error());
}
std::optional<std::string> check_fps(std::string_view v) { return refusal_of(parse_fps(v)); }
std::optional<std::string> check_enlarge(std::string_view v) {
  if (std::optional<uint64_t> n = parse_enlarge(v); n && *n >= 1 && *n <= kMostFigures) return std::nullopt;
  return fmt::format("\"{}\": the number of a figure, 1 to {} (an answer has at most {})", v, kMostFigures,
                     kMostFigures);
}
// The `--open` value as the window takes it: the model's id, and "/" and the
// capability's key when it names one (named as the `open` action names
// them, by display name too); or why it names none, with the keys nearest
// to a capability that is not there.
BasicResult<ArgText, std::string> open_path(std::string_view value) {
  size_t slash = value.find('/');
  BasicResult<ArgText, std::string> model = resolve_model(value.substr(0, slash));
  if (!model.ok()) return fmt::format("{}: {}", value, model.error());
  if (slash == std::string_view::npos || slash + 1 == value.size()) return model;
  std::string_view name = value.substr(slash + 1);
  BasicResult<ArgText, std::string> key = find_capability_by_name(model->text, name);
  if (key.ok()) return ArgText{model->text + "/" + key->text};
  std::string nearest;
  for (const std::string& k : nearest_capability_keys(model->text, name, 3))
    nearest += (nearest.empty() ? "" : ", ") + model->text + "/" + k;
  if (nearest.empty()) return fmt::format("{}: {}", value, key.error());
  return fmt::format("{}: {} (the nearest: {})", value, key.error(), nearest);
}
std::optional<std::string> check_open(std::string_view v) { return refusal_of(open_path(v)); }
std::optional<std::string> check_theme(std::string_view v) { return refusal_of(parse_theme_choice(v)); }
std::optional<std::string> check_size(std::string_view v) { return refusal_of(parse_window_size(v)); }
std::optional<std::string> check_scale(std::string_view v) {
  if (std::optional<float> s = parse_scale(v); s && in_scale_range(*s)) return std::nullopt;
  return fmt::format("\"{}\": a number from 0.5 to 4 (1.5 draws the interface half as large again)", v);
}
std::optional<std::string> check_renderer(std::string_view v) {
  if (parse_renderer(v)) return std::nullopt;
  return fmt::format("\"{}\": use dx12, vulkan, gl or glnative", v);
}

// In the order of the usage text. The values that are words or numbers are
// read without the white space around them, all alike (" dark", "1 " and
// "1280 x 800 " read), so that no option refuses a blank another takes.
constexpr bool kWord = true;
constexpr CommandLineOption kOptions[] = {
    {"--version", ""},
    {"-V", ""},
    {"--help", ""},
    {"-h", ""},
    {"--selftest", ""},
    {"--open", "<model>/<capability>", check_open, kWord},
    {"--theme", "dark|light", check_theme, kWord},
    {"--ask", "\"question\""},
    {"--size", "WxH", check_size, kWord},
    {"--scale", "N", check_scale, kWord},
    {"--renderer", "dx12|vulkan|gl|glnative", check_renderer, kWord},
    {"--screenshot", "file.png"},
    {"--enlarge", "N", check_enlarge, kWord},
    {"--script", "tour.json"},
    {"--out", "<folder>"},
    {"--headless", ""},
    {"--record", "video.mp4"},
    {"--fps", "N", check_fps, kWord},
    {"--frames", ""},
    {"--do", "\"open damped oscillator parameters and set m to 3\""},
    {"--plan", ""},
    {"--control", ""},
    {"--course", "course.json"},
    {"--only", "<lesson id>"},
};

const CommandLineOption* find_option(std::string_view name) {
  for (const CommandLineOption& o : kOptions)
    if (o.name == name) return &o;
  return nullptr;
}

}  // namespace

std::span<const CommandLineOption> command_line_options() { return kOptions; }

std::string value_as_read(const CommandLineOption& option, std::string_view typed) {
  return std::string(option.word ? trim_white_space(typed) : typed);
}

std::optional<std::string> command_line_refusal(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const CommandLineOption* option = find_option(arg);
    if (option == nullptr) {
      // What other programs take these for: the end of the options, and
      // standard input as a file. Neither is an option here, nor near one.
      if (arg == "--")
        return std::string("\"--\" ends no options here: every argument is an option or the value after one "
                           "(--help lists them all)");
      if (arg == "-")
        return std::string("\"-\" is no option: --control reads steps from standard input, and --script "
                           "/dev/stdin a script (--help lists them all)");
      if (!arg.starts_with("-"))
        return fmt::format("\"{}\" is no option (options begin with --; --help lists them all)", arg);
      // "--script=tour.json" is near "--script", whatever its value.
      std::string_view typed = std::string_view(arg).substr(0, arg.find('='));
      std::vector<std::string> names;
      for (const CommandLineOption& o : kOptions) names.emplace_back(o.name);
      std::string nearest = nearest_by_spelling(typed, names, 1).front();
      // A name far from every option is no misspelling of one: naming one
      // would mislead.
      if (!near_in_spelling(typed, nearest)) return fmt::format("unknown option {} (--help lists them all)", arg);
      return fmt::format("unknown option {} (the nearest is {}; --help lists them all)", arg, nearest);
    }
    if (option->value.empty()) continue;
    // The value is the next argument whatever it looks like, as an option's
    // value is read.
    if (i + 1 == args.size()) return fmt::format("{} needs a value: {} {}", arg, arg, option->value);
    ++i;
    if (option->check)
      if (std::optional<std::string> refused = option->check(value_as_read(*option, args[i])))
        return arg + " " + *refused;
  }
  return std::nullopt;
}

std::optional<std::string> written_names_refusal(const std::vector<std::string>& args) {
  // Where the run writes: the --screenshot plan into the working folder,
  // a run of steps into --out.
  std::filesystem::path out = option_value(args, "--out").value_or(".");
  bool steps = option_value(args, "--script") || has_flag(args, "--control") || option_value(args, "--do");
  if (std::optional<std::string> file = option_value(args, "--screenshot"))
    if (std::optional<std::string> refused =
            picture_name_refusal(*file, script_output_path(steps ? out : ".", *file)))
      return "--screenshot " + *refused;
  if (std::optional<std::string> file = option_value(args, "--record"); file && !file->empty())
    if (std::optional<std::string> refused = video_name_refusal(*file, script_output_path(out, *file)))
      return "--record " + *refused;
  return std::nullopt;
}

std::string version_text() {
  return product_title() + " " + std::string(kProductVersion) + " (model " + std::string(kModelId) + ")\n" +
         std::string(kFontCredit) + "\n" + std::string(kWordNetCredit) + "\n";
}

std::string usage_text() {
  std::string p(product_folder());
  return "usage: " + p +
         " [--open <model>/<capability>] [--theme dark|light] [--ask \"question\"] [--size WxH] "
         "[--scale N] [--renderer dx12|vulkan|gl|glnative] [--screenshot file.png [--enlarge N]]\n"
         "       " + p + " --script tour.json [--out <folder>] [--headless] [--record video.mp4 [--fps N] [--frames]]\n"
         "       " + p + " --do \"open damped oscillator parameters and set m to 3\" [--plan] [--open <model>/<capability>] [--headless]\n"
         "       " + p + " --control [--out <folder>] [--headless]\n"
         "       " + p + " --course course.json --out <folder> [--headless] [--only <lesson id>]\n"
         "       " + p + " --selftest | --version\n";
}

bool has_flag(const std::vector<std::string>& args, std::string_view flag) {
  for (const std::string& a : args)
    if (a == flag) return true;
  return false;
}

std::optional<std::string> option_value(const std::vector<std::string>& args, std::string_view name) {
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == name) {
      if (i + 1 == args.size()) return std::nullopt;
      if (const CommandLineOption* option = find_option(name)) return value_as_read(*option, args[i + 1]);
      return args[i + 1];
    }
  return std::nullopt;
}

std::vector<std::string> parse_only(const std::vector<std::string>& args) {
  std::vector<std::string> only;
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--only") only.push_back(args[i + 1]);
  return only;
}

RecordOptions parse_record_options(const std::vector<std::string>& args, std::string file) {
  RecordOptions r;
  r.file = std::move(file);
  r.fps = 30;
  if (std::optional<std::string> fps = option_value(args, "--fps"))
    if (BasicResult<uint32_t, std::string> n = parse_fps(*fps); n.ok()) r.fps = *n;
  r.frames = has_flag(args, "--frames");
  return r;
}

std::optional<float> parse_scale(std::string_view text) { return parse_decimal_f32(text); }

std::optional<uint64_t> parse_enlarge(std::string_view text) { return parse_unsigned<uint64_t>(text); }

RunPlan screenshot_plan(const std::string& file) {
  RunPlan plan;
  plan.script.steps.push_back(ScriptStep{act::Screenshot{file, std::nullopt}, 0.0f, true});
  plan.out = ".";
  plan.run_flag = false;
  return plan;
}

BasicResult<Script, std::string> load_script_file(const std::string& path) {
  BasicResult<FileBytes, std::string> text = read_text_file(path);
  // Named as it is where it is: a name that is not UTF-8 with its odd bytes
  // as \xNN, a lesson's script (given through a folder's descriptor) in its
  // folder.
  if (!text.ok()) return "could not read the script " + shown_name(path) + ": " + text.error();
  BasicResult<Script, std::string> script = load_script(text->bytes);
  if (!script.ok()) return shown_name(path) + ": " + script.error();
  // A script that names a program runs it as the user: only a script no
  // other user may have written does. One that names none is read from
  // wherever the user keeps it.
  if (narration_names_program(script->narration_raw ? &*script->narration_raw : nullptr))
    if (std::optional<std::string> refused = read_file_refusal(*text, kNamesAProgram))
      return "could not read the script " + shown_name(path) + ": " + *refused;
  return script;
}

LaunchMode parse_launch(const std::vector<std::string>& args, const ScriptLoader& loader) {
  if (has_flag(args, "--version") || has_flag(args, "-V")) return launch::PrintVersion{};
  if (has_flag(args, "--help") || has_flag(args, "-h")) return launch::PrintUsage{};
  // Nothing runs on a command line it does not take: a misspelt option
  // would otherwise be left out unseen, and the run would be another than
  // the one asked for.
  if (std::optional<std::string> refused = command_line_refusal(args)) return launch::Fail{2, *refused + "\n"};
  // A picture or a video the program cannot write under its name is known
  // now: refused after it has been drawn, it would cost the whole run.
  if (std::optional<std::string> refused = written_names_refusal(args)) return launch::Fail{2, *refused + "\n"};
  if (has_flag(args, "--selftest")) return launch::RunSelftest{};
  if (std::optional<std::string> course = option_value(args, "--course")) {
    std::optional<std::string> out = option_value(args, "--out");
    return launch::RunCourse{*course, out.value_or("course"), parse_only(args), has_flag(args, "--headless"),
                             out.has_value()};
  }

  std::optional<std::string> script_path = option_value(args, "--script");
  bool control = has_flag(args, "--control");
  std::optional<std::string> screenshot = option_value(args, "--screenshot");
  std::optional<std::string> request = option_value(args, "--do");
  bool plan_only = has_flag(args, "--plan");
  std::optional<RecordOptions> record;
  if (std::optional<std::string> file = option_value(args, "--record")) record = parse_record_options(args, *file);

  LaunchOptions options;
  // Every value has been read once (command_line_refusal): what the window
  // would not take has ended the run before it opens.
  if (std::optional<std::string> s = option_value(args, "--size")) options.size = *parse_window_size(*s);
  options.theme = option_value(args, "--theme");
  if (std::optional<std::string> s = option_value(args, "--scale")) options.scale = parse_scale(*s);
  options.renderer = option_value(args, "--renderer");
  std::filesystem::path out = option_value(args, "--out").value_or(".");

  if (script_path) {
    BasicResult<Script, std::string> loaded = loader(*script_path);
    if (!loaded.ok()) return launch::Fail{2, loaded.error() + "\n"};
    Script script = std::move(loaded).value();
    std::filesystem::path base = std::filesystem::path(*script_path).parent_path();
    const JsonValue* raw = script.narration_raw ? &*script.narration_raw : nullptr;
    BasicResult<NarrationSettings, std::string> narration = read_narration_settings(raw, base);
    if (!narration.ok()) return launch::Fail{2, shown_name(*script_path) + ": narration: " + narration.error() + "\n"};
    script.narration = std::move(narration).value();
    if (!script.narration.cache) script.narration.cache = out / "tts-cache";
    if (record) {
      RecordOptions merged = *record;
      bool fps_given = option_value(args, "--fps").has_value();
      if (script.record) {
        if (!fps_given) merged.fps = script.record->fps;
        if (!has_flag(args, "--frames")) merged.frames = script.record->frames;
        merged.hold = script.record->hold;
        merged.pointer = script.record->pointer;
      } else {
        merged.hold = 1.2f;
        merged.pointer = true;
      }
      script.record = merged;
    }
    // Nothing is written yet: a run that would write over its own script or
    // the narration files it names ends here.
    RunFiles files;
    files.inputs.emplace_back(*script_path);
    if (raw) add_narration_inputs(files, *raw, base);
    add_script_outputs(files, script, out, record.has_value());
    if (std::optional<std::string> refusal = overwrite_refusal(files)) return launch::Fail{2, *refusal + "\n"};
    // Nor is a picture or a video the run could not write under its name
    // left for its step to find out.
    if (std::optional<std::string> refusal = script_name_refusal(script, out))
      return launch::Fail{2, shown_name(*script_path) + ": " + *refusal + "\n"};
    if (!options.size) options.size = script.size;
    if (!options.scale && script.scale && in_scale_range(*script.scale)) options.scale = script.scale;
    if (!options.theme) options.theme = script.theme;
    if (!options.renderer) options.renderer = script.renderer;
    options.plan = RunPlan{std::move(script), out, true, std::move(files.inputs)};
  } else if (control) {
    ControlPlan plan{out, true};
    if (std::optional<std::filesystem::path> steps = standard_input_file()) plan.inputs.push_back(*steps);
    options.plan = std::move(plan);
  } else if (request) {
    Script script;
    script.steps.push_back(ScriptStep{act::Intent{*request, !plan_only}, 0.0f, true});
    if (screenshot && !plan_only) script.steps.push_back(ScriptStep{act::Screenshot{*screenshot, std::nullopt}, 0.0f, true});
    if (record && !plan_only) script.record = record;
    options.plan = RunPlan{std::move(script), out, true};
  } else if (screenshot) {
    options.plan = screenshot_plan(*screenshot);
  }

  if (std::optional<std::string> open = option_value(args, "--open")) options.open = open_path(*open)->text;
  options.ask = option_value(args, "--ask");
  if (std::optional<std::string> e = option_value(args, "--enlarge")) options.enlarge = parse_enlarge(*e);
  return launch::OpenWindow{std::move(options)};
}

}  // namespace vq
