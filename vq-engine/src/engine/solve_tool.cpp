// vq-solve's request loop and command line.
#include "engine/solve_tool.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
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
        (key != nullptr && !key->is_string())
            ? outcome_with_message("INVALID_INPUT", "the key must be a text, not " + json_as_python_literal(*key))
            : solve(engine, request.key, request.inputs, request.target);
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
