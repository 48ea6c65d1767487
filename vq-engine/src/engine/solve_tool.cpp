// vq-solve's request loop and command line.
#include "engine/solve_tool.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "base/json.h"
#include "engine/records.h"
#include "engine/pack.h"

namespace vq {

namespace {

constexpr int kUsageError = 2;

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

}  // namespace

void answer_solve_requests(const Engine& engine, std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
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
    write_line(out, outcome_to_json(solve(engine, request.key, request.inputs, request.target)));
  }
}

int vq_solve_main(int argc, char** argv, const Engine& (*builtin)()) {
  std::string model_path;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--model" && i + 1 < argc) {
      model_path = argv[++i];
    } else {
      return fail("usage: vq-solve [--model FILE] < requests");
    }
  }
  std::ios::sync_with_stdio(false);
  if (model_path.empty()) {
    if (builtin == nullptr) return fail("no model is built in; give a model document with --model FILE");
    answer_solve_requests(builtin(), std::cin, std::cout);
    return 0;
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
  answer_solve_requests(engine, std::cin, std::cout);
  return 0;
}

}  // namespace vq
