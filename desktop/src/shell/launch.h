#pragma once
// The command line: the console modes, the window options and the automation
// plan that main hands to the window.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "automation/script.h"
#include "base/result.h"

namespace vq {

// A script, `--do` or `--screenshot` plan.
struct RunPlan {
  Script script;
  std::filesystem::path out = ".";
  bool run_flag = true;  // false for the `--screenshot` plan
  // The files the run reads (the script and the narration files it names):
  // steps that the start could not foresee are checked against them.
  std::vector<std::filesystem::path> inputs{};
};
// Steps arrive on standard input (`--control`).
struct ControlPlan {
  std::filesystem::path out = ".";
  bool run_flag = true;
  // The file behind standard input, which the run reads (its steps), when
  // there is one: a step must not write over it.
  std::vector<std::filesystem::path> inputs{};
  // The descriptor the steps are read from: standard input's, unless the
  // one who starts the window hands the run another.
  int input = 0;
};
using LaunchPlan = std::variant<RunPlan, ControlPlan>;

// Everything main hands to the window.
struct LaunchOptions {
  std::optional<uint64_t> enlarge;  // the figure to enlarge, counted from 1
  std::optional<std::string> open;
  std::optional<std::string> theme;
  std::optional<std::string> ask;
  std::optional<std::string> renderer;
  std::optional<LaunchPlan> plan;
  std::optional<float> scale;
  std::optional<WindowSize> size;
};

// The process exit code of a window run: 0 at start; 1 while a script, `--do`
// or `--screenshot` plan runs; the plan's result after it ends.
extern std::atomic<int32_t> EXIT_CODE;

// What main does, decided from the arguments alone (and the script file).
namespace launch {
struct PrintVersion {};
struct PrintUsage {};
struct RunSelftest {};
struct RunCourse {
  std::string file;
  std::filesystem::path out;
  std::vector<std::string> only;
  bool headless = false;
  bool out_given = true;  // false: `out` is the default folder, which the run names
};
struct OpenWindow {
  LaunchOptions options;
};
// Print the message (it ends with a line break) to standard error and exit.
struct Fail {
  int code = 2;
  std::string message;
};
}  // namespace launch
using LaunchMode = std::variant<launch::PrintVersion, launch::PrintUsage, launch::RunSelftest,
                                launch::RunCourse, launch::OpenWindow, launch::Fail>;

// Reads and parses a script file; on failure the whole message line without
// its line break: "could not read the script {}: {}" or "{}: {}".
using ScriptLoader = std::function<BasicResult<Script, std::string>(const std::string& path)>;
// The loader of real files: the file's text through load_script.
BasicResult<Script, std::string> load_script_file(const std::string& path);

// One option of the command line: its name, the word the usage gives its
// value ("" for a flag), how the value is read (none when it reads, else the
// sentence that follows the option's name in the refusal), and whether the
// value is a word or a number, read without the white space around it (a
// name of a file or a folder, a question, a request and a lesson id are
// taken as typed: white space may be part of them).
struct CommandLineOption {
  std::string_view name;
  std::string_view value;
  std::optional<std::string> (*check)(std::string_view value) = nullptr;
  bool word = false;
};
// Every option the command line takes.
std::span<const CommandLineOption> command_line_options();

// The value of the option as the program reads it: a word or a number
// without the white space around it, anything else as typed.
std::string value_as_read(const CommandLineOption& option, std::string_view typed);

// The refusal of a command line that holds an argument the table does not
// take, without its line break: "unknown option {} (the nearest is {}; --help
// lists them all)" (without the nearest where none is near_in_spelling; a
// value after "=" aside), a sentence of their own for "--" and "-", which
// stand for no option here, "{} needs a value: {} {}", "{} {}" (the option
// and why its value, as read, does not read), or "\"{}\" is no option
// (options begin with --; --help lists them all)"; none when every argument
// is taken.
std::optional<std::string> command_line_refusal(const std::vector<std::string>& args);

// The refusal of a picture or video name the run would write under
// (`--screenshot`, `--record`), where the run writes it: the option's name,
// a space and the refusal of picture_name_refusal or video_name_refusal
// (automation/outputs.h); none when both can be written.
std::optional<std::string> written_names_refusal(const std::vector<std::string>& args);

// The mode of a command line (the arguments without the program's path). The
// first mode that applies wins: version, usage, then a refusal of what the
// command line does not take (command_line_refusal, then
// written_names_refusal, exit 2), self-test, course, then the window with a
// script, control, `--do` or `--screenshot` plan, or none. A script whose
// run would write over what it reads, or whose recording or steps name a
// picture or a video the program cannot write (script_name_refusal), is
// refused (exit 2) before any window opens.
LaunchMode parse_launch(const std::vector<std::string>& args, const ScriptLoader& loader = load_script_file);

// "VELQOR ... 1.5.0 (model differential_equations)\n", then the credits of
// the works the program carries (kFontCredit, kWordNetCredit), a line each.
std::string version_text();
// The six lines of usage.
std::string usage_text();

// The option readers of the command line. option_value gives the value as
// read (value_as_read) for an option of the table.
bool has_flag(const std::vector<std::string>& args, std::string_view flag);
std::optional<std::string> option_value(const std::vector<std::string>& args, std::string_view name);
std::vector<std::string> parse_only(const std::vector<std::string>& args);
RecordOptions parse_record_options(const std::vector<std::string>& args, std::string file);
// The number, untrimmed; none when it does not read.
std::optional<float> parse_scale(std::string_view text);
// An unsigned whole number with an optional "+"; none otherwise. As an
// option (`--enlarge N`) it counts the answer's figures from 1, as a
// script's `enlarge N` does.
std::optional<uint64_t> parse_enlarge(std::string_view text);
// The `--screenshot` plan: the one screenshot step, output folder ".", run
// flag false.
RunPlan screenshot_plan(const std::string& file);

}  // namespace vq
