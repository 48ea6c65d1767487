// vq-ask's question loop and command line.
#include "ask/ask_tool.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "ask/ask.h"
#include "base/json.h"
#include "base/release.h"
#include "base/tool_help.h"
#include "engine/pack.h"

namespace vq {

namespace {

constexpr int kUsageError = 2;
constexpr std::string_view kUsage =
    "usage: vq-ask [--model FILE] < questions\n"
    "       vq-ask --version";

int fail(std::string_view message) {
  std::cerr << "vq-ask: " << message << '\n';
  return kUsageError;
}

// A record that json_write refuses is replaced by a small error object, so each question still
// gets one line and a caller pairing lines with questions stays in step. The flush lets a program
// that waits for one answer before sending the next question go on.
void write_line(std::ostream& out, const JsonValue& v) {
  JsonWriteResult w = json_write(v);
  if (!w.ok()) w = json_write(JsonObject{{"error", "the record could not be written as JSON: " + w.error}});
  out << w.text << '\n' << std::flush;
}

}  // namespace

void answer_questions(const Engine& engine, std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) write_line(out, ask_question(engine, line));
}

std::string ask_version_text() {
  return "vq-ask " + std::string(kReleaseVersion) + "\n" + std::string(kWordNetCredit) + "\n";
}

int vq_ask_main(int argc, char** argv, const Engine& (*builtin)()) {
  // The tool carries the question reader's word table, whose licence asks
  // for its credit: the version says where the notice is, as the window's
  // does, and wins over the usage as it does there.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--version" || std::string_view(argv[i]) == "-V") {
      std::cout << ask_version_text() << std::flush;
      return 0;
    }
  if (asks_for_help(argc, argv)) {
    std::cout << kUsage << '\n' << std::flush;
    return 0;
  }
  std::string model_path;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A trailing `--model` with no file after it fails this test and ends as a usage error, like
    // an unknown word. When the option is repeated, the last file wins.
    if (arg == "--model" && i + 1 < argc) {
      model_path = argv[++i];
    } else {
      return fail(kUsage);
    }
  }
  // This has to come before the first read or write on the standard streams. The branches above
  // that print also return.
  std::ios::sync_with_stdio(false);
  // An empty name given to `--model` counts as no model document and leads to the built-in one.
  if (model_path.empty()) {
    if (builtin == nullptr) return fail("no model is built in; give a model document with --model FILE");
    answer_questions(builtin(), std::cin, std::cout);
    return 0;
  }
  std::ifstream file(model_path, std::ios::binary);
  if (!file) return fail("cannot read " + model_path);
  std::ostringstream text;
  text << file.rdbuf();
  PackResult pack = load_pack(text.str());
  if (!pack.ok()) return fail(model_path + ": " + pack.error());
  // The pack is moved out of the result, so this must follow the ok() check, and `pack` holds
  // nothing useful afterwards.
  const Engine engine{std::move(pack).value(), nullptr, nullptr};
  answer_questions(engine, std::cin, std::cout);
  return 0;
}

}  // namespace vq
