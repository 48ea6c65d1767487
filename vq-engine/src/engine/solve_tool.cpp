// vq-solve's request loop and command line.
#include "engine/solve_tool.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/tool_help.h"
#include "engine/coerce.h"
#include "engine/records.h"
#include "engine/pack.h"
#include "figures/entry.h"
#include "py/py.h"

namespace vq {

namespace {

constexpr int kUsageError = 2;

constexpr std::string_view kUsage = "usage: vq-solve [--model FILE] [--figures DIR] < requests";

int fail(std::string_view message) {
  std::cerr << "vq-solve: " << message << '\n';
  return kUsageError;
}

void write_line(std::ostream& out, const JsonValue& v) {
  JsonWriteResult w = json_write(v);
  if (!w.ok()) w = json_write(JsonObject{{"error", "the answer could not be written as JSON: " + w.error}});
  out << w.text << '\n' << std::flush;
}

void write_error(std::ostream& out, std::string message) { write_line(out, JsonObject{{"error", std::move(message)}}); }

bool write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.close();
  if (file) return true;
  std::cerr << "vq-solve: cannot write " << path.string() << '\n';
  return false;
}

// A slug as part of a file name: only letters, digits and "-", so no slug
// can reach outside the folder or make a name the file system refuses.
std::string file_name_part(std::string_view slug) {
  std::string out;
  for (char c : slug) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out.push_back(plain ? c : '-');
  }
  return out;
}

// The figures of line `number` as the window would ask for them: the list
// text as NNNN.json and each record's document as NNNN-{slug}.svg.
bool write_figures(const Engine& engine, std::string_view line, size_t number, const std::string& dir) {
  const std::string list = figures_json(engine, line);
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%04zu", number);
  const std::filesystem::path folder(dir);
  bool ok = write_file(folder / (std::string(prefix) + ".json"), list);
  JsonParseResult records = json_parse(list);
  for (const JsonValue& record : records.value.items()) {
    const JsonValue* slug = record.find("slug");
    const JsonValue* svg = record.find("svg");
    if (slug == nullptr || svg == nullptr) continue;
    ok &= write_file(folder / (std::string(prefix) + "-" + file_name_part(slug->as_string()) + ".svg"),
                     svg->as_string());
  }
  return ok;
}

// A solve call as the model document writes its worked example,
// solve('key', a=1, f='t + y'), read into the request this tool takes:
// {"key": "key", "inputs": {"a": 1, "f": "t + y"}}. A value that reads as a
// JSON number stays one; any other is a text (its quotes dropped). None when
// the text is no such call.
class ExampleCall {
 public:
  explicit ExampleCall(std::string_view text) : text_(text) {}

  std::optional<std::string> request() {
    if (!take("solve(")) return std::nullopt;
    std::optional<std::string> key = quoted();
    if (!key) return std::nullopt;
    std::string inputs;
    while (!take(")")) {
      if (!take(",")) return std::nullopt;
      skip_space();
      size_t start = pos_;
      while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
        ++pos_;
      std::string_view name = text_.substr(start, pos_ - start);
      if (name.empty() || !take("=")) return std::nullopt;
      std::optional<JsonValue> value = this->value();
      if (!value) return std::nullopt;
      inputs += (inputs.empty() ? "" : ", ") + json_text(JsonValue(std::string(name))) + ": " + json_text(*value);
    }
    skip_space();
    if (pos_ != text_.size()) return std::nullopt;
    return "{\"key\": " + json_text(JsonValue(*key)) + ", \"inputs\": {" + inputs + "}}";
  }

 private:
  static std::string json_text(const JsonValue& v) { return json_write(v).text; }
  void skip_space() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  bool take(std::string_view word) {
    skip_space();
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  bool at_quote() const { return pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '"'); }
  // A text in single or double quotes, its backslashes undone.
  std::optional<std::string> quoted() {
    skip_space();
    if (!at_quote()) return std::nullopt;
    const char quote = text_[pos_++];
    std::string out;
    while (pos_ < text_.size() && text_[pos_] != quote) {
      if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
      out += text_[pos_++];
    }
    if (pos_ >= text_.size()) return std::nullopt;
    ++pos_;
    return out;
  }
  std::optional<JsonValue> value() {
    skip_space();
    if (at_quote()) {
      std::optional<std::string> text = quoted();
      if (!text) return std::nullopt;
      return JsonValue(std::move(*text));
    }
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != ')') ++pos_;
    std::string_view word = text_.substr(start, pos_ - start);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    if (word.empty()) return std::nullopt;
    JsonParseResult number = json_parse(word);
    if (number.ok() && number.value.is_number()) return std::move(number.value);
    return JsonValue(std::string(word));
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// The request form of a solve call, or none.
std::optional<std::string> example_request(std::string_view call) { return ExampleCall(call).request(); }

// A message that ends with a worked example as a solve call ("... Example:
// solve('key', a=1)."), with the example written as the request this tool
// reads instead; any other message as it is.
std::string with_request_example(std::string message) {
  constexpr std::string_view kExample = "Example: ";
  size_t at = message.rfind(kExample);
  if (at == std::string::npos || !message.ends_with(").")) return message;
  const size_t call = at + kExample.size();
  const size_t length = message.size() - 1 - call;  // up to the closing full stop
  std::optional<std::string> request = example_request(std::string_view(message).substr(call, length));
  if (!request) return message;
  message.replace(call, length, *request);
  return message;
}

// The refusal of a request object that names no capability: what a request
// looks like, shown with the first capability of the model whose worked
// example reads.
std::string no_key_message(const Engine& engine) {
  std::string message = "a request names its capability under \"key\" and gives its inputs under \"inputs\"";
  for (const ProcedureSpec& procedure : engine.pack.procedures)
    if (std::optional<std::string> request = example_request(procedure.structured_example))
      return message + ", as in " + *request;
  return message;
}

}  // namespace

bool answer_solve_requests(const Engine& engine, std::istream& in, std::ostream& out, const std::string& figures_dir) {
  bool ok = true;
  std::string line;
  size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    JsonParseResult parsed = json_parse(line);
    if (!parsed.ok()) {
      write_error(out, parsed.error());
      continue;
    }
    if (!parsed.value.is_object()) {
      write_error(out, "a request must be a JSON object");
      continue;
    }
    SolveRequest request = solve_request_from_json(parsed.value);
    // The window's road: the steps of the solve are read around it and the
    // solve is remembered before the figures of the same text are asked for.
    const uint64_t before = work_steps_taken();
    // A key of another kind reads as the empty key, which names no
    // capability: say what was given instead of quoting ''.
    const JsonValue* key = parsed.value.find("key");
    Outcome outcome =
        key == nullptr ? outcome_with_message("INVALID_INPUT", no_key_message(engine))
        : !key->is_string()
            ? outcome_with_message("INVALID_INPUT", "the key must be a text, not " + json_as_python_literal(*key))
            : solve(engine, request.key, request.inputs, request.target);
    // The worked example of a request that lacks inputs is written as a
    // request, the form this tool reads.
    if (outcome.outcome == "NEEDS_INPUT") outcome.message = with_request_example(std::move(outcome.message));
    const uint64_t steps = work_steps_taken() - before;
    write_line(out, outcome_to_json(outcome));
    if (figures_dir.empty()) continue;
    remember_solved_request(parsed.value, outcome, steps);
    if (outcome.outcome == "SOLVED") ok &= write_figures(engine, line, number, figures_dir);
  }
  return ok;
}

int vq_solve_main(int argc, char** argv, const Engine& (*builtin)()) {
  if (asks_for_help(argc, argv)) {
    std::cout << kUsage << '\n' << std::flush;
    return 0;
  }
  std::string model_path;
  std::string figures_dir;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--model" && i + 1 < argc) {
      model_path = argv[++i];
    } else if (arg == "--figures" && i + 1 < argc && argv[i + 1][0] != '\0') {
      figures_dir = argv[++i];
    } else {
      return fail(kUsage);
    }
  }
  if (!figures_dir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(figures_dir, error);
    if (!std::filesystem::is_directory(figures_dir, error)) return fail("cannot make the folder " + figures_dir);
  }
  std::ios::sync_with_stdio(false);
  if (model_path.empty()) {
    if (builtin == nullptr) return fail("no model is built in; give a model document with --model FILE");
    return answer_solve_requests(builtin(), std::cin, std::cout, figures_dir) ? 0 : 1;
  }

  std::ifstream file(model_path, std::ios::binary);
  if (!file) return fail("cannot read " + model_path);
  std::ostringstream text;
  text << file.rdbuf();
  PackResult pack = load_pack(text.str());
  if (!pack.ok()) return fail(model_path + ": " + pack.error());
  // No procedure hook: native procedures answer with an internal error, and
  // procedures with their own expressions are solved by the engine.
  const Engine engine{std::move(pack).value(), nullptr, nullptr};
  return answer_solve_requests(engine, std::cin, std::cout, figures_dir) ? 0 : 1;
}

}  // namespace vq
