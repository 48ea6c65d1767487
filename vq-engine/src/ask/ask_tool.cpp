// vq-ask's question loop and command line.
#include "ask/ask_tool.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "ask/forms.h"
#include "ask/index.h"
#include "ask/tokens.h"
#include "ask/values.h"
#include "base/json.h"
#include "base/unicode.h"
#include "engine/pack.h"

namespace vq {

namespace {

constexpr int kUsageError = 2;

int fail(std::string_view message) {
  std::cerr << "vq-ask: " << message << '\n';
  return kUsageError;
}

std::string_view kind_name(TokenKind kind) {
  switch (kind) {
    case TokenKind::Word: return "Word";
    case TokenKind::Number: return "Number";
    case TokenKind::Group: return "Group";
    case TokenKind::Symbol: return "Symbol";
  }
  return "";
}

JsonValue inputs_object(const GivenInputs& inputs) {
  JsonObject out;
  for (const auto& [name, value] : inputs) out.push_back({name, input_value_to_json(value)});
  return out;
}

// What the reader makes of a question so far: its tokens, the trimmed core,
// and the documented questions it matches with the values read from it.
JsonValue reading_stages(const Engine& engine, std::string_view question) {
  if (!utf8_valid(question))
    return JsonObject{{"outcome", "INVALID_INPUT"},
                      {"capability", JsonValue()},
                      {"inputs", JsonObject{}},
                      {"target", JsonValue()},
                      {"message", "The question is not valid UTF-8 text."}};
  QuestionTokens tokens = tokenize_question(question);
  JsonArray token_list;
  for (const QuestionToken& t : tokens) token_list.push_back(JsonArray{kind_name(t.kind), t.text});
  auto [first, end] = trim_question_tokens(tokens);
  std::span<const QuestionToken> core(tokens.data() + first, end - first);
  std::shared_ptr<const QuestionIndex> index = question_index(engine);
  JsonArray matches;
  for (const DocumentedForm& form : index->forms) {
    std::optional<GivenInputs> read = match_documented_template(form, core);
    if (!read) continue;
    matches.push_back(JsonObject{{"key", form.key}, {"outcome", form.outcome}, {"inputs", inputs_object(*read)}});
  }
  return JsonObject{{"tokens", std::move(token_list)},
                    {"core", JsonArray{json_number_from_i64(static_cast<int64_t>(first)),
                                       json_number_from_i64(static_cast<int64_t>(end))}},
                    {"matches", std::move(matches)}};
}

void write_line(std::ostream& out, const JsonValue& v) {
  JsonWriteResult w = json_write(v);
  if (!w.ok()) w = json_write(JsonObject{{"error", "the record could not be written as JSON: " + w.error}});
  out << w.text << '\n' << std::flush;
}

}  // namespace

void answer_questions(const Engine& engine, std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) write_line(out, reading_stages(engine, line));
}

int vq_ask_main(int argc, char** argv, const Engine& (*builtin)()) {
  std::string model_path;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--model" && i + 1 < argc) {
      model_path = argv[++i];
    } else {
      return fail("usage: vq-ask [--model FILE] < questions");
    }
  }
  std::ios::sync_with_stdio(false);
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
  const Engine engine{std::move(pack).value(), nullptr, nullptr};
  answer_questions(engine, std::cin, std::cout);
  return 0;
}

}  // namespace vq
