// vq-solve: the engine's request surface for tests and for people debugging an
// answer. Reads computation requests {"key", "inputs", "target"}, one JSON
// object per line on standard input, and writes each request's Outcome as one
// line of JSON on standard output, flushed at once so that a caller can talk
// to it line by line.
//
//   vq-solve --model FILE    solve against the model document in FILE
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "engine.h"
#include "json.h"
#include "lib.h"
#include "pack.h"

namespace {

constexpr int kUsageError = 2;

int fail(std::string_view message) {
  std::cerr << "vq-solve: " << message << '\n';
  return kUsageError;
}

void write_line(const vq::JsonValue& v) {
  vq::JsonWriteResult w = vq::json_write(v);
  if (!w.ok()) w = vq::json_write(vq::JsonObject{{"error", "the answer could not be written as JSON: " + w.error}});
  std::cout << w.text << '\n' << std::flush;
}

void write_error(std::string message) { write_line(vq::JsonObject{{"error", std::move(message)}}); }

}  // namespace

int main(int argc, char** argv) {
  std::string model_path;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--model" && i + 1 < argc) {
      model_path = argv[++i];
    } else {
      return fail("usage: vq-solve [--model FILE] < requests");
    }
  }
  if (model_path.empty()) return fail("no model is built in; give a model document with --model FILE");

  std::ifstream file(model_path, std::ios::binary);
  if (!file) return fail("cannot read " + model_path);
  std::ostringstream text;
  text << file.rdbuf();
  vq::PackResult pack = vq::load_pack(text.str());
  if (!pack.ok()) return fail(model_path + ": " + pack.error());
  // No procedure hook: native procedures answer with an internal error, and
  // procedures with their own expressions are solved by the engine.
  vq::Engine engine{std::move(pack).value(), nullptr, nullptr};

  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    vq::JsonParseResult parsed = vq::json_parse(line);
    if (!parsed.ok()) {
      write_error(parsed.error());
      continue;
    }
    if (!parsed.value.is_object()) {
      write_error("a request must be a JSON object");
      continue;
    }
    vq::SolveRequest request = vq::solve_request_from_json(parsed.value);
    write_line(vq::outcome_to_json(vq::solve(engine, request.key, request.inputs, request.target)));
  }
  return 0;
}
