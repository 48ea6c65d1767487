// The question reader's entry: limits, documented questions, the word search,
// the readings and their ranking, negation words, and the outcome.
#include "ask/ask.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "ask/readers.h"
#include "ask/values.h"
#include "ask/words.h"
#include "base/debug_text.h"
#include "base/unicode.h"

namespace vq {

namespace {

constexpr size_t kMaxChars = 2000;
constexpr size_t kMaxTokens = 399;
constexpr size_t kMaxDocumentedMatches = 17;
constexpr size_t kMaxQueryWords = 60;
constexpr float kCandidateThreshold = 0.3f;
constexpr size_t kMaxCandidatesRead = 12;
constexpr size_t kDebugReadings = 8;

// Words that turn a question around in a way no reading follows.
constexpr std::string_view kNegationWords[] = {
    "no",       "not",      "nor",       "cant",      "dont",    "isnt",       "wont",
    "omit",     "never",    "arent",     "except",    "ignore",  "rather",     "cannot",
    "doesnt",   "without",  "neither",   "instead",   "neglect", "ignoring",   "shouldnt",
    "omitting", "excluding", "clockwise", "neglecting", "anticlockwise", "counterclockwise"};

bool is_negation_word(std::string_view w) {
  return std::find(std::begin(kNegationWords), std::end(kNegationWords), w) != std::end(kNegationWords);
}

std::vector<std::vector<WordMatch>> query_words(std::span<const QuestionToken> core) {
  std::vector<std::vector<WordMatch>> query;
  std::unordered_set<std::string> taken;
  for (const QuestionToken& t : core) {
    if (t.kind != TokenKind::Word) continue;
    std::string w = normalize_word(remove_apostrophes(t.lower));
    if (is_stop_word(w) || !taken.insert(w).second) continue;
    query.push_back({WordMatch{w, 1.0f}});
    if (query.size() == kMaxQueryWords) break;
  }
  return query;
}

// The core tokens with each derivative at a point written as a fraction
// ("dy/dt(0)") written with a prime ("y'(0)"), as the documented questions
// write it; absent when the core writes none.
std::optional<QuestionTokens> fractions_as_primes(const QuestionTokens& tokens, size_t first, size_t end) {
  std::optional<QuestionTokens> out;
  for (size_t k = first; k < end; ++k) {
    if (k + 3 < end && derivative_fraction_at(tokens, k) && tokens[k + 3].text == "(") {
      if (!out) out.emplace(tokens.begin() + static_cast<std::ptrdiff_t>(first),
                            tokens.begin() + static_cast<std::ptrdiff_t>(k));
      QuestionToken function = tokens[k];
      function.text.erase(0, 1);
      function.lower.erase(0, 1);
      QuestionToken prime;
      prime.kind = TokenKind::Symbol;
      prime.text = prime.lower = "'";
      prime.number = std::numeric_limits<double>::quiet_NaN();
      out->push_back(std::move(function));
      out->push_back(std::move(prime));
      k += 2;
      continue;
    }
    if (out) out->push_back(tokens[k]);
  }
  return out;
}

void sort_readings(std::vector<QuestionReading>& readings) {
  std::stable_sort(readings.begin(), readings.end(), [](const QuestionReading& a, const QuestionReading& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.capability < b.capability;
  });
}

// A text quoted as a debugger shows it: quotes, backslashes and control
// characters escaped; NUL shows as \u{0} in these lines (the engine's other
// debug texts write \0).
std::string quoted(std::string_view text) {
  std::string out = "\"";
  size_t from = 0;
  for (size_t nul = text.find('\0'); nul != std::string_view::npos; nul = text.find('\0', from)) {
    append_debug_escaped(out, text.substr(from, nul - from));
    out += "\\u{0}";
    from = nul + 1;
  }
  append_debug_escaped(out, text.substr(from));
  return out + "\"";
}

std::string quoted_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + quoted(texts[i]);
  return out + "]";
}

void write_debug_lines(const std::vector<QuestionReading>& readings) {
  const char* flag = std::getenv("VQ_ASK_DEBUG");
  if (flag == nullptr || std::strcmp(flag, "1") != 0) return;
  for (size_t i = 0; i < readings.size() && i < kDebugReadings; ++i) {
    const QuestionReading& r = readings[i];
    std::string line = r.capability;
    for (size_t n = utf8_count(r.capability); n < 40; ++n) line += ' ';
    line += fmt::format(" score {:7.3f} complete {} needs {} unread {} doubt {} target {}\n", r.score,
                        answers_question(r) ? "true" : "false", quoted_list(r.needs), r.unread, quoted_list(r.doubts),
                        r.target ? "Some(" + quoted(*r.target) + ")" : std::string("None"));
    // One write per line, so lines of readers on other threads never mix.
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

// The names a text output of the procedure gives its quantity ("doubling
// time or half-life"), with the symbol of that text output: a number output
// whose meaning begins with the same alternatives is called by whichever
// name the text output's value says. Empty when the procedure has none.
struct NamedQuantity {
  std::string kind_symbol;
  std::vector<std::string> names;
};
std::optional<NamedQuantity> named_quantity(const ProcedureSpec& p) {
  for (const ProcedureOutput& kind : p.outputs) {
    if (kind.kind != "text") continue;
    std::vector<std::string> names;
    std::string_view rest = kind.meaning;
    for (size_t cut; (cut = rest.find(" or ")) != std::string_view::npos; rest.remove_prefix(cut + 4))
      names.emplace_back(rest.substr(0, cut));
    names.emplace_back(rest);
    if (names.size() < 2) continue;
    for (const ProcedureOutput& number : p.outputs)
      if (&number != &kind && number.kind != "text" && number.meaning.starts_with(kind.meaning))
        return NamedQuantity{kind.symbol, std::move(names)};
  }
  return std::nullopt;
}

// A question that asks for its quantity by one of the names the answer
// chooses among ("what is the half-life if k = 0.3") is not answered by the
// values it states when they give the quantity another name (a doubling
// time): those values are read otherwise than the question meant them, so
// none of them is placed, and the doubt says which name they give.
void check_named_quantity(const Engine& engine, const ProcedureSpec& p, const QuestionTokens& tokens,
                          QuestionReading& reading) {
  if (!reading.needs.empty() || reading.inputs.empty()) return;
  std::optional<NamedQuantity> quantity = named_quantity(p);
  if (!quantity) return;
  const std::vector<std::string> words = question_words(tokens);
  const std::string* asked = nullptr;
  for (const std::string& name : quantity->names) {
    if (!found_in(question_words(tokenize_question(lower_text(name))), words)) continue;
    if (asked != nullptr) return;  // both names: no one of them is asked
    asked = &name;
  }
  if (asked == nullptr) return;
  Outcome answer = solve(engine, p.key, reading.inputs, std::nullopt);
  if (answer.outcome != "SOLVED") return;
  auto given = std::find_if(answer.values.begin(), answer.values.end(),
                            [&](const AnswerValue& v) { return v.name == quantity->kind_symbol; });
  if (given == answer.values.end() || !given->value.is_string() || given->value.as_string() == *asked) return;
  std::string stated;
  for (const auto& [name, value] : reading.inputs)
    stated += (stated.empty() ? "" : ", ") + name + " = " + json_write(input_value_to_json(value)).text;
  reading.doubts.push_back("the question asks for the " + *asked + ", but with " + stated + " the answer is a " +
                           given->value.as_string());
  reading.unread += reading.inputs.size();
  reading.inputs.clear();
  for (const InputSpec& in : p.inputs)
    if (in.required) reading.needs.push_back(in.symbol);
}

}  // namespace

JsonValue ask_question(const Engine& engine, std::string_view question) {
  const Pack& pack = engine.pack;
  if (!utf8_valid(question)) return outcome_record("INVALID_INPUT", "The question is not valid UTF-8 text.");
  if (utf8_count(question) > kMaxChars)
    return outcome_record("INVALID_INPUT", fmt::format("The question is longer than {} characters.", kMaxChars));
  const QuestionTokens tokens = tokenize_question(question);
  if (tokens.size() > kMaxTokens) return outcome_record("INVALID_INPUT", "The question is too long to read.");
  if (tokens.empty()) return outcome_record("UNRECOGNIZED_FORMAT", "Type a question, e.g. one of the documented examples.");

  std::shared_ptr<const QuestionIndex> index = question_index(engine);
  auto [first, end] = trim_question_tokens(tokens);
  const std::span<const QuestionToken> core(tokens.data() + first, end - first);
  // "dy/dt(0) = 0" is matched as the "y'(0) = 0" the documented question writes.
  const std::optional<QuestionTokens> primed = fractions_as_primes(tokens, first, end);
  const std::span<const QuestionToken> documented_core = primed ? std::span<const QuestionToken>(*primed) : core;
  std::vector<TemplateMatch> matches;
  for (const DocumentedForm& form : index->forms) {
    if (std::optional<GivenInputs> inputs = match_documented_template(form, documented_core)) {
      matches.push_back({&form, std::move(*inputs)});
      if (matches.size() == kMaxDocumentedMatches) break;
    }
  }
  if (!matches.empty()) return documented_question_outcome(engine, matches, documented_core, tokens);
  if (std::optional<JsonValue> moved = moved_condition_outcome(engine, *index, documented_core, tokens))
    return std::move(*moved);

  const std::vector<CapabilityScore> candidates = score_capabilities(*index, query_words(core));
  if (candidates.empty())
    return outcome_record("UNRECOGNIZED_FORMAT",
                          "No capability of this model matches these words. Search the capabilities or use one of the "
                          "documented examples.");

  std::vector<QuestionReading> readings;
  std::vector<std::string> notes;
  if (!pack.relations.empty()) {
    FormulaReadings formulas = read_question_for_formulas(pack, *index, tokens, candidates);
    readings = std::move(formulas.readings);
    notes = std::move(formulas.notes);
  }
  const float threshold = kCandidateThreshold * candidates[0].score;
  for (size_t i = 0; i < candidates.size() && i < kMaxCandidatesRead; ++i) {
    if (candidates[i].score < threshold) break;
    const ProcedureSpec* p = find_capability(pack.procedures, index->capabilities[candidates[i].position].key);
    if (p == nullptr) continue;
    QuestionReading r = read_question_for_capability(pack, *index, *p, tokens);
    check_named_quantity(engine, *p, tokens, r);
    r.score = candidates[i].score + r.fit;
    for (const std::string& note : notes)
      if (note.rfind("the wording", 0) == 0) r.doubts.push_back(note);
    readings.push_back(std::move(r));
  }
  sort_readings(readings);

  for (const std::string& w : question_words(tokens)) {
    if (!is_negation_word(w)) continue;
    for (QuestionReading& r : readings)
      r.doubts.push_back("the word '" + w + "' changes the meaning in a way this reader does not read");
    break;
  }

  if (!pack.relations.empty()) {
    auto is_relation = [&](const QuestionReading& r) { return find_capability(pack.relations, r.capability) != nullptr; };
    if (std::any_of(readings.begin(), readings.end(), [&](const QuestionReading& r) { return answers_question(r) && is_relation(r); }))
      std::erase_if(readings, [&](const QuestionReading& r) { return !is_relation(r); });
  }

  write_debug_lines(readings);
  return choose_outcome(engine, *index, readings, notes, candidates);
}

}  // namespace vq
