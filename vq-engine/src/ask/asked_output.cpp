// Which output of a procedure a question asks for.
#include <algorithm>

#include "ask/readers.h"
#include "ask/words.h"
#include "base/unicode.h"

namespace vq {

namespace {

struct OutputMatch {
  size_t matched = 0;
  size_t extra = 0;
  std::string symbol;
};

bool excluded(std::string_view w) { return is_stop_word(w) || is_collection_word(w); }

// The normal form of the last word of the noun phrase a text begins with.
std::optional<std::string> head_word(std::string_view text) {
  QuestionTokens tokens = tokenize_question(text);
  NounPhrase phrase = read_noun_phrase(tokens, 0, tokens.size());
  if (phrase.head_words.empty()) return std::nullopt;
  return normalize_word(phrase.head_words.back());
}

std::vector<std::string> symbol_parts(const std::string& symbol) {
  std::vector<std::string> parts;
  // Named: the pieces are views into it, and a temporary would be gone
  // before the loop body reads them.
  const std::string lowered = lower_text(symbol);
  for (std::string_view part : split_at(lowered, '_'))
    if (!part.empty()) parts.push_back(normalize_word(part));
  return parts;
}

WordSet output_words(const ProcedureOutput& out) {
  WordSet words = content_word_set(out.meaning);
  for (std::string& part : symbol_parts(out.symbol)) words.insert(std::move(part));
  words.insert(normalize_word(lower_text(out.symbol)));
  return words;
}

size_t extra_words(const ProcedureOutput& out, const std::vector<std::string>& terms) {
  WordSet extra;
  for (std::string& w : drop_stop_words(out.meaning))
    if (std::find(terms.begin(), terms.end(), w) == terms.end() && !is_collection_word(w)) extra.insert(std::move(w));
  // A capital letter alone in a meaning labels a quantity the question would
  // have to name ("amplification factor R").
  for (const QuestionToken& t : tokenize_question(out.meaning)) {
    if (t.kind != TokenKind::Word) continue;
    std::vector<char32_t> chars = utf8_scalars(t.text);
    if (chars.size() == 1 && uchar_is_uppercase(chars[0])) extra.insert("label " + t.text);
  }
  return extra.size();
}

std::optional<std::string> fallback_output(const ProcedureSpec& procedure, const QuestionTokens& tokens) {
  auto [start, end] = request_span(tokens);
  WordSet request;
  for (size_t i = start; i < end && i < tokens.size(); ++i) {
    if (tokens[i].kind != TokenKind::Word) continue;
    std::string w = normalize_word(remove_apostrophes(tokens[i].lower));
    if (!excluded(w)) request.insert(std::move(w));
  }
  if (procedure.outputs.empty()) return std::nullopt;
  size_t best = 0;
  size_t holders = 0;
  const ProcedureOutput* chosen = nullptr;
  for (const ProcedureOutput& out : procedure.outputs) {
    WordSet words = content_word_set(out.meaning);
    words.insert(normalize_word(lower_text(out.symbol)));
    size_t overlap = 0;
    for (const std::string& w : request) overlap += words.count(w);
    if (overlap > best) {
      best = overlap;
      holders = 1;
      chosen = &out;
    } else if (overlap == best) {
      ++holders;
    }
  }
  if (best == 0 || holders != 1) return std::nullopt;
  return chosen->symbol;
}

// The letter as the request writes it when the asked key is a single letter
// ("find T(5)"): T and t are different results.
std::optional<std::string> typed_letter(const QuestionTokens& tokens, const std::string& key) {
  if (char_count(key) != 1) return std::nullopt;
  auto [start, end] = request_span(tokens);
  for (size_t i = start; i < end && i < tokens.size(); ++i)
    if (tokens[i].kind == TokenKind::Word && tokens[i].lower == key && char_count(tokens[i].text) == 1)
      return tokens[i].text;
  return std::nullopt;
}

// Whether the output's symbol is the key only by letter case: the asked T is
// not the output t.
bool other_case(const ProcedureOutput& out, const std::optional<std::string>& letter) {
  return letter && out.symbol != *letter && lower_text(out.symbol) == lower_text(*letter);
}

}  // namespace

std::optional<std::string> find_asked_output(const ProcedureSpec& procedure, const QuestionTokens& tokens) {
  std::vector<std::string> terms;
  for (const std::string& w : asked_words(tokens)) {
    terms.push_back(normalize_word(w));
    if (w.find('-') != std::string::npos)
      for (std::string_view part : split_at(w, '-'))
        if (!part.empty()) terms.push_back(normalize_word(part));
  }
  std::erase_if(terms, [](const std::string& t) { return excluded(t); });

  std::optional<std::string> key;
  if (terms.size() == 1) {
    key = terms[0];
  } else {
    for (const std::string& t : terms)
      if (char_count(t) > 1) key = t;
  }
  if (!key) return fallback_output(procedure, tokens);

  const std::optional<std::string> letter = typed_letter(tokens, *key);
  std::vector<size_t> candidates;
  for (size_t i = 0; i < procedure.outputs.size(); ++i) {
    const ProcedureOutput& out = procedure.outputs[i];
    std::vector<std::string> parts = symbol_parts(out.symbol);
    const bool by_symbol = std::find(parts.begin(), parts.end(), *key) != parts.end() && !other_case(out, letter);
    if (head_word(out.meaning) == key || by_symbol) candidates.push_back(i);
  }
  if (candidates.empty())
    for (size_t i = 0; i < procedure.outputs.size(); ++i) candidates.push_back(i);

  std::vector<OutputMatch> matches;
  for (size_t i : candidates) {
    const ProcedureOutput& out = procedure.outputs[i];
    WordSet words = output_words(out);
    if (other_case(out, letter) && content_word_set(out.meaning).count(*key) == 0) words.erase(*key);
    if (words.count(*key) == 0) continue;
    OutputMatch m;
    m.matched = static_cast<size_t>(std::count_if(terms.begin(), terms.end(), [&](const std::string& t) { return words.count(t) != 0; }));
    m.extra = extra_words(out, terms);
    m.symbol = out.symbol;
    matches.push_back(std::move(m));
  }

  if (matches.empty()) {
    // The question names the capability rather than one of its outputs: its
    // main output answers it.
    std::optional<std::string> name_head = head_word(procedure.name);
    if (!name_head || *name_head != *key || procedure.outputs.empty()) return std::nullopt;
    for (const ProcedureOutput& out : procedure.outputs)
      if (out.symbol == procedure.primary) return procedure.primary;
    if (procedure.outputs.size() == 1) return procedure.outputs[0].symbol;
    return std::nullopt;
  }
  size_t most = 0;
  for (const OutputMatch& m : matches) most = std::max(most, m.matched);
  std::vector<const OutputMatch*> best;
  for (const OutputMatch& m : matches)
    if (m.matched == most) best.push_back(&m);
  if (best.size() == 1) return best[0]->symbol;
  const OutputMatch* only = nullptr;
  size_t without_extra = 0;
  for (const OutputMatch* m : best) {
    if (m->extra == 0) {
      ++without_extra;
      only = m;
    }
  }
  if (without_extra == 1) return only->symbol;
  return std::nullopt;
}

}  // namespace vq
