/*
 * Sorts the words of questions and descriptions by fixed lists, and finds what a question asks
 * for. The list tests feed the content-word helpers, which build word sets and look for phrases as
 * unbroken runs. A second group works on tokens: written_equations marks out differential
 * equations by clause, and equation_shape blanks their numbers. For the request, asked_words takes
 * the clause from request_span and passes it to read_phrase, which collects the head words and
 * then the words after "of". Positions are token indexes, and ranges leave out their end.
 */
#include "ask/words.h"

#include <algorithm>

namespace vq {

// This list and those below are matched exactly, so entries and looked-up words must be lower
// case. The header repeats each size, and both must change together; a size larger than the
// entries would leave empty views that match an empty word.
const std::array<std::string_view, 26> COLLECTION_WORDS = {
    "set",    "data",   "list",   "item",    "value",   "given",      "score",      "point",       "these",
    "those",  "above",  "below",  "entry",   "group",   "sample",     "number",     "series",      "result",
    "figure", "record", "dataset", "reading", "following", "collection", "observation", "measurement"};

const std::array<std::string_view, 30> EXPRESSION_WORDS = {
    "divided", "divide",   "ratio",      "times",    "plus",     "minus",      "multiplied", "multiply",
    "product", "squared",  "square",     "root",     "twice",    "double",     "triple",     "half",
    "adding",  "add",      "subtract",   "subtracting", "difference", "quotient", "reciprocal", "inverse",
    "percent", "percentage", "fraction", "proportion", "total",   "combined"};

const std::array<std::string_view, 14> QUESTION_VERBS = {"how",     "what",    "find",    "give",     "which",
                                                         "state",   "obtain",  "compute", "express",  "predict",
                                                         "estimate", "evaluate", "calculate", "determine"};

// Consulted by asked_words only when the question has no question verb; a text that begins with
// one of these then asks for nothing.
const std::array<std::string_view, 50> CHECK_OPENERS = {
    "verify", "check", "show",  "prove", "decide", "test", "confirm", "is",      "are",  "does",
    "do",     "can",   "will",  "would", "should", "could", "if",     "given",   "suppose", "assume",
    "consider", "let", "use",   "using", "with",   "for",  "in",      "a",       "an",   "there",
    "we",     "i",     "you",   "they",  "it",     "here", "this",    "that",    "these", "those",
    "imagine", "assess", "tell", "say",  "on",     "at",   "after",   "when",    "two",  "three"};

const std::array<std::string_view, 29> FILLER_WORDS = {
    "a",     "is",     "an",     "be",     "are",      "was",      "the",       "its",        "new",       "were",
    "this",  "that",   "will",   "much",   "many",     "their",    "these",     "would",      "value",     "exact",
    "total", "values", "needed", "required", "expected", "resulting", "numerical", "approximate", "corresponding"};

// "is", "are", "that" and others are filler words too. Position decides: before the first head
// word they are skipped, after it they end the phrase.
const std::array<std::string_view, 55> PHRASE_BREAK_WORDS = {
    "given", "with",  "when",   "if",     "where", "using",  "that",   "which",  "whose", "assuming", "for",
    "from",  "of",    "in",     "at",     "to",    "by",     "on",     "after",  "before", "under",   "between",
    "while", "as",    "than",   "and",    "or",    "is",     "are",    "was",    "were",  "be",       "will",
    "does",  "do",    "would",  "should", "can",   "could",  "must",   "has",    "have",  "had",      "about",
    "around", "over", "across", "among",  "within", "per",   "versus", "vs",     "into",  "onto",     "through"};

namespace {

template <size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// Each of these is also a phrase break word, so the head stops on it and read_phrase finds it
// waiting at its current position.
bool is_of_opener(std::string_view w) { return w == "of" || w == "in" || w == "for" || w == "about" || w == "around"; }

// "of", "for", "that" aside, overlap with the break words matters here: "of" and "for" are in both
// lists, so this test has to come before the break test.
bool is_of_skipped(std::string_view w) {
  static constexpr std::string_view kSkipped[] = {"a", "an", "of", "the", "its", "for", "this", "each", "these", "their"};
  return std::find(std::begin(kSkipped), std::end(kSkipped), w) != std::end(kSkipped);
}

// A comma or colon does not end a request, though both end a written equation.
bool is_request_end(const QuestionToken& t) {
  return t.kind == TokenKind::Symbol && (t.text == "." || t.text == "?" || t.text == "!" || t.text == ";");
}

}  // namespace

bool is_expression_word(std::string_view word) { return in_list(EXPRESSION_WORDS, word); }
bool is_collection_word(std::string_view word) { return in_list(COLLECTION_WORDS, word); }
bool is_question_verb(std::string_view word) { return in_list(QUESTION_VERBS, word); }
bool is_check_opener(std::string_view word) { return in_list(CHECK_OPENERS, word); }
bool is_filler_word(std::string_view word) { return in_list(FILLER_WORDS, word); }
bool is_phrase_break_word(std::string_view word) { return in_list(PHRASE_BREAK_WORDS, word); }

// Length is counted in characters, not bytes, so a short word in a non-Latin script gets no
// advantage. The word is tested as given, without being normalised first.
bool is_content_word(std::string_view word) {
  return char_count(word) >= 3 && !is_stop_word(word) && !is_collection_word(word);
}

// Only the normal form is tested, and there is no minimum length, unlike is_content_word.
void add_content_word(WordSet& set, std::string_view word) {
  std::string normal = normalize_word(word);
  if (!is_stop_word(normal) && !is_collection_word(normal)) set.insert(std::move(normal));
}

// Repeated words stay repeated. Lookup in `known` is exact, so both sides must be in the same
// form.
std::vector<std::string> new_content_words(const std::vector<std::string>& words, const WordSet& known) {
  std::vector<std::string> out;
  for (const std::string& w : words)
    if (is_content_word(w) && known.count(w) == 0) out.push_back(w);
  return out;
}

std::vector<TextWord> text_words(std::string_view text) {
  std::vector<TextWord> out;
  for (const QuestionToken& t : tokenize_question(text)) {
    if (t.kind != TokenKind::Word) continue;
    std::string w = remove_apostrophes(t.lower);
    // Each part is judged by itself and carries the whole word: "heat-flow" can give two entries,
    // both with part_of "heat-flow", and no entry for the whole.
    if (w.find('-') != std::string::npos) {
      for (std::string_view part : split_at(w, '-')) {
        std::string normal = normalize_word(part);
        if (is_content_word(normal)) out.push_back({std::move(normal), w});
      }
      continue;
    }
    std::string normal = normalize_word(w);
    // A word that is itself a stop word goes even when its normal form is not one.
    if (is_content_word(normal) && !is_stop_word(w)) out.push_back({std::move(normal), std::nullopt});
  }
  return out;
}

// The meaning loses its stop words, but the parts of the symbol are kept however short: "T_in"
// adds the normal forms of "t" and "in". Empty parts, as from a doubled "_", are dropped.
WordSet input_words(const InputSpec& input) {
  WordSet set;
  for (std::string& w : drop_stop_words(input.meaning)) set.insert(std::move(w));
  const std::string lowered = lower_text(input.symbol);  // outlives the views into it
  for (std::string_view part : split_at(lowered, '_'))
    if (!part.empty()) set.insert(normalize_word(part));
  return set;
}

// The marks become spaces before the text is split into tokens, so a hyphenated word comes out as
// separate words instead of one token.
std::vector<std::string> phrase_words(std::string_view text) {
  std::string lowered = lower_text(text);
  std::replace(lowered.begin(), lowered.end(), '-', ' ');
  std::replace(lowered.begin(), lowered.end(), '_', ' ');
  return question_words(tokenize_question(lowered));
}

// An empty phrase is refused because it would match at the first position. The size test also
// ensures that every window compared lies inside `words`.
bool found_in(const std::vector<std::string>& phrase, const std::vector<std::string>& words) {
  if (phrase.empty() || phrase.size() > words.size()) return false;
  for (size_t k = 0; k + phrase.size() <= words.size(); ++k)
    if (std::equal(phrase.begin(), phrase.end(), words.begin() + static_cast<std::ptrdiff_t>(k))) return true;
  return false;
}

// Only the phrase is normalised here, so `words` must already be. Earlier texts take precedence,
// and the text is returned as it was given, not in normal form.
std::optional<std::string> first_phrase_in_words(const std::vector<std::string>& texts,
                                                 const std::vector<std::string>& words) {
  for (const std::string& text : texts) {
    std::vector<std::string> phrase = phrase_words(text);
    for (std::string& w : phrase) w = normalize_word(w);
    if (found_in(phrase, words)) return text;
  }
  return std::nullopt;
}

std::vector<std::string> hyphen_parts(std::string_view word) {
  std::vector<std::string> out;
  for (std::string_view part : split_at(word, '-')) out.push_back(normalize_word(part));
  return out;
}

WordSet content_word_set(std::string_view text) {
  WordSet set;
  for (std::string& w : drop_stop_words(text)) set.insert(std::move(w));
  return set;
}

namespace {

// A derivative written out (y', x'', dy/dt) that begins an equation, not a
// value at a point (y'(0), dx/dt(0)).
bool derivative_at(const QuestionTokens& t, size_t i) {
  const size_t n = t.size();
  if (t[i].kind != TokenKind::Word || i + 1 >= n) return false;
  size_t k = i + 1;
  if (t[i + 1].kind == TokenKind::Symbol && t[i + 1].text == "'") {
    while (k < n && t[k].text == "'") ++k;
  } else if (derivative_fraction_at(t, i)) {
    k = i + 3;
  } else {
    return false;
  }
  // Only "(" directly followed by a number makes it a value at a point; y'(t) still begins an
  // equation because a word follows the bracket.
  return !(k + 1 < n && t[k].text == "(" && t[k + 1].kind == TokenKind::Number);
}

}  // namespace

bool derivative_fraction_at(const QuestionTokens& t, size_t i) {
  const size_t n = t.size();
  return i + 2 < n && t[i].kind == TokenKind::Word && t[i].lower.size() >= 2 && t[i].lower[0] == 'd' &&
         t[i + 1].text == "/" && t[i + 2].kind == TokenKind::Word && t[i + 2].lower.size() >= 2 &&
         t[i + 2].lower[0] == 'd';
}

std::vector<std::pair<size_t, size_t>> written_equations(const QuestionTokens& tokens) {
  const size_t n = tokens.size();
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < n;) {
    if (!derivative_at(tokens, i)) {
      ++i;
      continue;
    }
    // Starting past the first token means end is always greater than i, so the outer loop moves
    // forward even when the clause stops at once.
    size_t end = i + 1;
    bool equals = false;
    for (; end < n; ++end) {
      const QuestionToken& t = tokens[end];
      if (t.kind == TokenKind::Symbol &&
          (t.text == "," || t.text == ";" || t.text == "." || t.text == "?" || t.text == "!" || t.text == ":"))
        break;
      // A letter alone is a symbol of the equation (the a of y' + a y = b).
      if (t.kind == TokenKind::Word && is_stop_word(t.lower) && char_count(t.text) > 1) break;
      equals = equals || t.text == "=";
    }
    if (equals) out.emplace_back(i, end);
    // The search resumes at the end of the clause, so in y'' + 3y' = 0 the second derivative
    // starts no range of its own. A clause without "=" is skipped in the same way.
    i = end;
  }
  return out;
}

// Equations that differ only in their numbers get the same shape: y' = 2y and y' = 5y match, while
// y' = 2x does not. A range that runs past the tokens is cut off at their end.
std::string equation_shape(const QuestionTokens& tokens, std::pair<size_t, size_t> range) {
  std::string out;
  for (size_t k = range.first; k < range.second && k < tokens.size(); ++k) {
    if (k > range.first) out += ' ';
    out += tokens[k].kind == TokenKind::Number ? std::string("#") : tokens[k].text;
  }
  return out;
}

std::pair<size_t, size_t> request_span(const QuestionTokens& tokens) {
  if (tokens.empty()) return {0, 0};
  size_t start = 0;
  bool verb = false;
  // Runs on without a break so that the last verb wins: in "Find the mass. What is the speed?" the
  // span starts at "What".
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == TokenKind::Word && is_question_verb(tokens[i].lower)) {
      start = i;
      verb = true;
    }
  }
  size_t end = tokens.size();
  // Without a verb the span starts at 0 and the search at 1, so a mark in first place cannot make
  // the span empty.
  for (size_t i = verb ? start + 1 : 1; i < tokens.size(); ++i) {
    if (is_request_end(tokens[i])) {
      end = i;
      break;
    }
  }
  return {start, end};
}

namespace {

bool names_a_value(const QuestionTokens& tokens, size_t p) {
  return p + 1 < tokens.size() && tokens[p + 1].kind == TokenKind::Symbol && tokens[p + 1].text == "=";
}

// Reads in two stages that share the position p. From "the damping ratio of the spring", "the" is
// skipped, "damping" and "ratio" become head words, "of" ends the head, and "spring" becomes the
// only of-word.
NounPhrase read_phrase(const QuestionTokens& tokens, size_t start, size_t limit, bool end_at_names) {
  constexpr size_t kMaxHeadWords = 8;
  constexpr size_t kMaxOfWords = 6;
  NounPhrase phrase;
  const size_t end = std::min(limit, tokens.size());
  size_t p = start;
  while (p < end) {
    const QuestionToken& t = tokens[p];
    if (t.kind != TokenKind::Word) {
      // Numbers, apostrophes and percent signs are passed over only before the first head word;
      // after it any token that is not a word ends the head.
      if (!phrase.head_words.empty()) break;
      if (t.kind == TokenKind::Number || t.text == "'" || t.text == "%") {
        ++p;
        continue;
      }
      break;
    }
    // Comes before the filler test and applies even with no head word yet, so "k = 3" at the start
    // gives an empty head.
    if (end_at_names && names_a_value(tokens, p)) break;
    std::string w = remove_apostrophes(t.lower);
    if (phrase.head_words.empty()) {
      if (is_filler_word(w)) {
        ++p;
        continue;
      }
    } else if (is_phrase_break_word(w)) {
      break;
    }
    if (phrase.head_words.empty()) phrase.head_begin = p;
    phrase.head_words.push_back(std::move(w));
    ++p;
    // Once the head has begun, each word is either added or ends it, so [head_begin, head_end)
    // holds exactly the head words with no gaps.
    phrase.head_end = p;
    if (phrase.head_words.size() == kMaxHeadWords) break;
  }
  if (p < end && tokens[p].kind == TokenKind::Word && is_of_opener(tokens[p].lower)) {
    ++p;
    // Skipped words do not count towards the six. end_at_names is not consulted here, so a name
    // followed by "=" is still taken as an of-word.
    while (p < end && phrase.of_words.size() < kMaxOfWords) {
      const QuestionToken& t = tokens[p];
      if (t.kind != TokenKind::Word) break;
      std::string w = remove_apostrophes(t.lower);
      if (!is_of_skipped(w)) {
        if (is_phrase_break_word(w)) break;
        phrase.of_words.push_back(std::move(w));
      }
      ++p;
    }
  }
  return phrase;
}

}  // namespace

NounPhrase read_noun_phrase(const QuestionTokens& tokens, size_t start, size_t limit) {
  return read_phrase(tokens, start, limit, false);
}

NounPhrase read_asked_phrase(const QuestionTokens& tokens, size_t start, size_t limit) {
  return read_phrase(tokens, start, limit, true);
}

std::vector<std::string> asked_words(const QuestionTokens& tokens) {
  auto [start, end] = request_span(tokens);
  // request_span also returns start 0 when there is no verb, so the token is tested again. Reading
  // begins after the verb, and fillers such as "is the" in "what is the area" drop out.
  if (start < tokens.size() && tokens[start].kind == TokenKind::Word && is_question_verb(tokens[start].lower))
    return read_noun_phrase(tokens, start + 1, end).head_words;
  // A question without a verb can be a bare noun phrase, "kinetic energy of a ball", and is read
  // from its first word. One that starts with a number or symbol gives nothing.
  if (tokens.empty() || tokens[0].kind != TokenKind::Word || is_check_opener(tokens[0].lower)) return {};
  return read_noun_phrase(tokens, 0, end).head_words;
}

}  // namespace vq
