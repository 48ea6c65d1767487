// Reading a question against one procedure: values stated by name, lists,
// numbers placed by their context, choices, what is missing, the asked output
// and its qualifier, the words that tell the procedure from others, and the fit.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "ask/placing.h"
#include "ask/qualifiers.h"
#include "ask/readers.h"
#include "ask/values.h"
#include "ask/words.h"
#include "base/ascii.h"
#include "base/numtext.h"
#include "base/saturate.h"
#include "base/unicode.h"
#include "py/pyfrac.h"

namespace vq {

namespace {

// Words that say a quantity is what has gone ("the fraction decayed", "the
// amount lost"), the complement of what remains.
constexpr std::string_view kGoneWords[] = {"decayed", "lost", "disintegrated"};

constexpr size_t kMaxSiblings = 64;
constexpr size_t kMaxRunNumbers = 2000;

bool excluded(std::string_view w) { return is_stop_word(w) || is_collection_word(w); }

// The first word of the context that says its quantity is what has gone,
// when the words of the quantity it is read as do not say so too.
std::optional<std::string> gone_word(const std::vector<ContextWord>& context, const WordSet& quantity) {
  for (const ContextWord& c : context)
    if (std::find(std::begin(kGoneWords), std::end(kGoneWords), c.word) != std::end(kGoneWords) &&
        quantity.count(c.word) == 0)
      return c.word;
  return std::nullopt;
}

bool is_list_type(std::string_view type) { return type == "vector" || type == "matrix" || type == "edges"; }
bool is_number_type(std::string_view type) { return type.empty() || type == "number" || type == "integer"; }

bool all_capitals(const QuestionToken& t) {
  if (t.kind != TokenKind::Word) return false;
  std::vector<char32_t> chars = utf8_scalars(t.text);
  if (chars.size() < 2) return false;
  return std::all_of(chars.begin(), chars.end(),
                     [](char32_t c) { return (c >= '0' && c <= '9') || uchar_is_uppercase(c); });
}

size_t shared_count(const WordSet& a, const WordSet& b) {
  size_t n = 0;
  for (const std::string& w : a) n += b.count(w);
  return n;
}

void insert_all(WordSet& set, const std::vector<std::string>& words) { set.insert(words.begin(), words.end()); }

// A flow's unit of a volume or a mass ("L" of "5 L/min"), as written.
struct FlowUnit {
  const AmountUnit* unit = nullptr;
  std::string written;
};

struct ListCandidate {
  size_t position = 0;
  JsonValue value;
};

// A stated fraction such as 1/8 or -3/ -4: its value and the position of the
// denominator, its last token.
struct Quotient {
  double value = 0;
  size_t last = 0;
};

// Everything one reading shares between its steps.
class ProcedureReader {
 public:
  ProcedureReader(const Pack& pack, const QuestionIndex& index, const ProcedureSpec& procedure,
                  const QuestionTokens& tokens)
      : pack_(pack),
        index_(index),
        p_(procedure),
        t_(tokens),
        consumed_(tokens.size(), false),
        quotient_slash_(tokens.size(), false),
        qualifier_(tokens.size(), false),
        refused_(tokens.size(), false),
        point_forms_(point_forms()),
        in_equation_(equation_tokens()),
        range_end_(range_ends()) {
    r_.capability = procedure.key;
    threshold_ = distinctive_threshold(index);
    for (std::string& w : question_words(tokens)) question_set_.insert(normalize_word(w));
  }

  QuestionReading read() {
    decimal_commas();
    stated_assignments();
    stated_lists();
    numbers_by_context();
    one_unit_of_time();
    choices();
    assemble();
    equations_of_others();
    asked_output();
    distinguishing_words();
    asked_quantity_and_fit();
    return std::move(r_);
  }

 private:
  // ---- Working state ----

  const KindSpec* kind_of(const InputSpec& in) const {
    auto it = pack_.kinds.find(in.kind);
    return it == pack_.kinds.end() ? nullptr : &it->second;
  }
  bool dimensionless(const InputSpec& in) const {
    const KindSpec* k = kind_of(in);
    return k == nullptr || is_dimensionless(k->dim);
  }
  bool is_placed(const std::string& symbol) const { return placed_.count(symbol) != 0; }
  std::unordered_set<std::string> placed_symbols() const {
    std::unordered_set<std::string> out;
    for (const auto& [symbol, value] : placed_) out.insert(symbol);
    return out;
  }
  // Puts the value on the input, with the time or rate that the number just
  // read states, if any (number_value leaves it in timed_number_).
  void place(const std::string& symbol, InputValue value) {
    placed_[symbol] = std::move(value);
    timed_.erase(symbol);
    approximate_.erase(symbol);
    std::erase_if(notes_, [&](const std::pair<std::string, std::string>& n) { return n.first == symbol; });
    if (timed_number_) {
      timed_number_->symbol = symbol;
      timed_[symbol] = std::move(*timed_number_);
      timed_number_.reset();
    }
    if (amount_note_) {
      add_read_note(notes_, symbol, *amount_note_);
      amount_note_.reset();
    }
    if (approximate_number_) {
      approximate_[symbol] = std::move(*approximate_number_);
      approximate_number_.reset();
    }
  }

  // The words of the capability (its name, key, keywords and topic, its
  // inputs' and outputs' symbols and meanings, its documented questions),
  // which end a number's words.
  const WordSet& capability_vocabulary() {
    if (own_words_ == nullptr) {
      static const WordSet kNone;
      own_words_ = &kNone;
      for (const IndexedCapability& c : index_.capabilities)
        if (c.key == p_.key && c.kind == "procedure") own_words_ = &c.own_words;
    }
    return *own_words_;
  }

  // What the words after the number whose last token is at `last` make of it.
  const NumberQualifier& qualifier_at(size_t last) {
    if (qualifiers_.empty()) qualifiers_.resize(t_.size());
    std::optional<NumberQualifier>& q = qualifiers_[last];
    if (!q) q = qualifier_after(t_, last, capability_vocabulary());
    return *q;
  }
  void doubt(std::string sentence) { r_.doubts.push_back(std::move(sentence)); }
  // A doubt only of which of this capability's results is asked.
  void asked_doubt(std::string sentence) {
    doubt(std::move(sentence));
    ++r_.asked_doubts;
  }
  bool pure_number(const std::optional<UnitReading>& unit) const { return !unit || is_dimensionless(unit->unit.dims); }

  // The fraction that starts with the Number at v: a number, "/", an optional
  // sign and a number, spaces allowed, worth the exact quotient of the two
  // written numbers rounded once. Absent when the denominator is zero or an
  // expression goes on after it (1/8^2, 1/8*t, 1/2(t + 1), 1/2 - 1), which is
  // no single value.
  std::optional<Quotient> quotient_at(size_t v) const {
    const size_t n = t_.size();
    size_t k = v + 1;
    if (t_[v].kind != TokenKind::Number || k >= n || t_[k].kind != TokenKind::Symbol || t_[k].text != "/")
      return std::nullopt;
    ++k;
    bool negate = false;
    if (k < n && t_[k].kind == TokenKind::Symbol && (t_[k].text == "-" || t_[k].text == "+")) {
      negate = t_[k].text == "-";
      ++k;
    }
    if (k >= n || t_[k].kind != TokenKind::Number) return std::nullopt;
    if (k + 1 < n && t_[k + 1].kind == TokenKind::Symbol) {
      static constexpr std::string_view kGoesOn[] = {"^", "*", "/", "(", "+", "-", "%"};
      if (std::find(std::begin(kGoesOn), std::end(kGoesOn), t_[k + 1].text) != std::end(kGoesOn)) return std::nullopt;
    }
    PyResultOf<Rational> num = fraction_from_text(t_[v].text);
    PyResultOf<Rational> den = fraction_from_text(t_[k].text);
    if (!num.ok() || !den.ok() || den.value().is_zero()) return std::nullopt;
    Rational q = num.value() / den.value();
    const double x = (negate ? -q : q).to_double();
    if (!std::isfinite(x)) return std::nullopt;
    return Quotient{x, k};
  }

  // The text of the fraction that starts with the Number at v: its two
  // numbers as written, joined by "/" ("-3/-4").
  std::string quotient_text(size_t v, const Quotient& q) const {
    const bool negate = t_[q.last - 1].text == "-";
    return t_[v].text + "/" + (negate ? "-" : "") + t_[q.last].text;
  }

  // Marks the tokens of a fraction after its numerator as used.
  void consume_quotient(size_t v, const Quotient& q) {
    for (size_t k = v + 1; k <= q.last; ++k) consumed_[k] = true;
    quotient_slash_[v + 1] = true;
  }

  // ---- Numbers that may be written with a decimal comma ----

  static bool plain_digits(const QuestionToken& t) {
    return t.kind == TokenKind::Number && !t.text.empty() &&
           std::all_of(t.text.begin(), t.text.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  // Whether the tokens from k are digits, a comma and digits written together.
  bool comma_between_digits(size_t k) const {
    return k + 2 < t_.size() && plain_digits(t_[k]) && t_[k + 1].text == "," && !t_[k + 1].after_space &&
           plain_digits(t_[k + 2]) && !t_[k + 2].after_space;
  }

  // "r = 0,5" may be 0.5 written with a decimal comma, or two numbers; read
  // as either, a value could be one the question never gave, so neither
  // number is read. Digits grouped in threes ("1,000") are one number
  // already. A run such as "1,2,3" is a list: a capability with list inputs
  // reads it as one, and no number of it is another input's value.
  void decimal_commas() {
    const bool lists = std::any_of(p_.inputs.begin(), p_.inputs.end(), [](const InputSpec& in) { return is_list_type(in.type); });
    for (size_t k = 0; k < t_.size(); ++k) {
      if (!comma_between_digits(k)) continue;
      size_t last = k + 2;
      while (comma_between_digits(last)) last += 2;
      if (last == k + 2) {
        doubt(t_[k].text + "," + t_[k + 2].text + " may be a number written with a decimal comma, which this reader does not read");
        ++r_.unread;
      } else if (lists) {
        k = last;
        continue;
      } else {
        r_.unread += (last - k) / 2 + 1;
      }
      for (size_t j = k; j <= last; ++j) consumed_[j] = true;
      k = last;
    }
  }

  // ---- Step 2: symbol = value ----

  void stated_assignments() {
    const size_t n = t_.size();
    if (n < 3) return;
    for (size_t i = 0; i + 3 <= n; ++i) {
      if (t_[i].kind != TokenKind::Word) continue;
      if (t_[i + 1].kind == TokenKind::Number) {
        named_number(i);
        continue;
      }
      if (t_[i + 1].text != "=" && t_[i + 1].text != ":") {
        point_statement(i);
        continue;
      }
      const size_t v = i + 2;
      if (consumed_[v]) continue;
      if (range_end_[v]) {
        consumed_[v] = true;
        ++r_.unread;
        continue;
      }
      const QuestionToken& value = t_[v];
      const InputSpec* input = input_named(t_[i]);
      if (input == nullptr) {
        // A symbol of another capability: its value is stated, but not for this one.
        if (index_.input_symbols.count(t_[i].lower) != 0 &&
            (value.kind == TokenKind::Number || value.kind == TokenKind::Group)) {
          consumed_[v] = true;
          if (std::optional<Quotient> q = quotient_at(v)) consume_quotient(v, *q);
          ++r_.unread;
        }
        continue;
      }
      if (std::optional<std::string> scaled = scaling_before_name(i)) {
        // "half of K = 1000" states K / 2, which no input holds.
        doubt("'" + *scaled + "' before " + t_[i].text + " is not read");
        consumed_[v] = true;
        if (std::optional<Quotient> q = quotient_at(v)) consume_quotient(v, *q);
        ++r_.unread;
        continue;
      }
      if (said_gone(*input, i, 2)) {
        consumed_[v] = true;
        if (std::optional<Quotient> q = quotient_at(v)) consume_quotient(v, *q);
        ++r_.unread;
        continue;
      }
      // "P0 = 10% of 400": the words before the 400 say what is not read.
      if (value.kind == TokenKind::Number && share_of_number(v)) {
        consumed_[v] = consumed_[v + 1] = true;
        continue;
      }
      std::optional<InputValue> read = stated_value(*input, v);
      if (!read) continue;
      if (is_placed(input->symbol)) doubt(input->symbol + " is given twice");
      place(input->symbol, std::move(*read));
      consumed_[i] = consumed_[i + 1] = consumed_[v] = true;
    }
  }

  // The words right before the name at i that make what follows a multiple
  // or a part of it ("half of K", "twice k", "a third of the K"), as typed;
  // absent when there are none.
  std::optional<std::string> scaling_before_name(size_t i) const {
    static constexpr std::string_view kScaling[] = {"half",  "twice",    "thrice",   "double", "triple",
                                                    "quadruple", "third", "thirds", "quarter", "quarters",
                                                    "square", "reciprocal"};
    auto scaling = [&](size_t k) {
      return t_[k].kind == TokenKind::Word &&
             std::find(std::begin(kScaling), std::end(kScaling), t_[k].lower) != std::end(kScaling);
    };
    auto is = [&](size_t k, std::string_view w) { return t_[k].kind == TokenKind::Word && t_[k].lower == w; };
    size_t k = i;
    if (k > 0 && is(k - 1, "the")) --k;
    if (k > 0 && is(k - 1, "of")) --k;
    if (k == 0 || !scaling(k - 1)) return std::nullopt;
    std::string written;
    for (size_t j = k - 1; j < i; ++j) written += (j > k - 1 ? " " : "") + t_[j].text;
    return written;
  }

  // Whether the words around the value stated at i (a name and its value,
  // `extent` tokens after it) say it is what has gone, when the input is what
  // remains: the 0.75 of "fraction decayed p = 0.75" is no fraction remaining.
  bool said_gone(const InputSpec& in, size_t i, size_t extent) {
    const std::optional<std::string> word = gone_word(context_words(t_, i, extent), input_words(in));
    if (!word) return false;
    doubt(gone_doubt(*word, t_[i + extent].text, in.symbol, in.meaning));
    return true;
  }

  static std::string gone_doubt(const std::string& word, const std::string& value, const std::string& symbol,
                                const std::string& meaning) {
    return "the word '" + word + "' says " + value + " is what has gone, but " + symbol + " is the " + meaning;
  }

  // Whether the word names the symbol. A word that looks like a symbol (T,
  // t1, Ta) names exactly that symbol: T and t, k and K, c and C, t1 and T1
  // are different quantities, and a question that writes T = 50 for a
  // capability of t states nothing for it. Only a name of two or more
  // characters that no capability writes so may be typed in another case (s0
  // for S0). A longer word (sigma, Beta) is a name in any letter case.
  bool names_symbol(const QuestionToken& word, const std::string& symbol) const {
    if (!looks_like_symbol(word)) return lower_text(symbol) == word.lower;
    if (symbol == word.text) return true;
    return char_count(word.text) > 1 && index_.symbols.count(word.text) == 0 && lower_text(symbol) == word.lower;
  }

  // The input written by its symbol: the one written exactly so, or else the
  // only one the word names; null when none is.
  const InputSpec* input_named(const QuestionToken& word) const {
    const InputSpec* named = nullptr;
    for (const InputSpec& in : p_.inputs) {
      if (in.symbol == word.text) return &in;
      if (!names_symbol(word, in.symbol)) continue;
      if (named != nullptr) return nullptr;
      named = &in;
    }
    return named;
  }

  // "beta 0.3 gamma 0.1": an input's symbol with its value right after it
  // states that value as "beta = 0.3" does. Placed by their context, each
  // number would go to the name after it as readily as to the one before.
  // A word that is the unit of the number before it ("5 m 2") names nothing,
  // nor does a stop word ("a 2 kg mass").
  void named_number(size_t i) {
    if (consumed_[i] || consumed_[i + 1] || (i > 0 && t_[i - 1].kind == TokenKind::Number && read_unit_after(t_, i - 1)))
      return;
    if (is_stop_word(t_[i].lower)) return;
    const InputSpec* input = input_named(t_[i]);
    if (input == nullptr) return;
    const size_t v = i + 1;
    std::optional<InputValue> read = stated_value(*input, v);
    if (!read) return;
    if (is_placed(input->symbol)) doubt(input->symbol + " is given twice");
    place(input->symbol, std::move(*read));
    consumed_[i] = consumed_[v] = true;
  }

  // The value the token at v states for the input, when it is one the input takes.
  std::optional<InputValue> stated_value(const InputSpec& in, size_t v) {
    const QuestionToken& value = t_[v];
    switch (value.kind) {
      case TokenKind::Word: return word_value(in, v);
      case TokenKind::Number: return number_value(in, v);
      case TokenKind::Group:
        if (!is_number_type(in.type))
          if (std::optional<JsonValue> list = read_list_literal(value.text)) return InputValue(std::move(*list));
        return std::nullopt;
      case TokenKind::Symbol: break;
    }
    return std::nullopt;
  }

  // ---- Step 2: y(t0) = v ----

  // The inputs that the capability describes as a value at a point: "initial
  // value y(t0)" is y at the point that the input t0 holds, "initial slope
  // y'(0)" is y' at 0.
  struct PointForm {
    const InputSpec* input = nullptr;
    std::string name;
    size_t primes = 0;
    const InputSpec* at = nullptr;                           // the input that holds the point, or
    double point = std::numeric_limits<double>::quiet_NaN();  // the point itself
  };

  std::vector<PointForm> point_forms() const {
    std::vector<PointForm> forms;
    for (const InputSpec& in : p_.inputs) {
      const QuestionTokens m = tokenize_question(in.meaning);
      for (size_t k = 0; k < m.size(); ++k) {
        if (m[k].kind != TokenKind::Word) continue;
        size_t j = k + 1;
        while (j < m.size() && m[j].text == "'") ++j;
        if (j + 2 >= m.size() || m[j].text != "(" || m[j + 2].text != ")") continue;
        PointForm form{&in, m[k].text, j - k - 1};
        const QuestionToken& x = m[j + 1];
        if (x.kind == TokenKind::Number) {
          form.point = x.number;
        } else if (x.kind == TokenKind::Word) {
          auto at = std::find_if(p_.inputs.begin(), p_.inputs.end(),
                                 [&](const InputSpec& other) { return &other != &in && other.symbol == x.text; });
          if (at == p_.inputs.end()) continue;
          form.at = &*at;
        } else {
          continue;
        }
        forms.push_back(std::move(form));
      }
    }
    return forms;
  }

  // Puts a value stated in a second place; a different value than the first
  // is a doubt, and the later statement wins.
  void place_again(const InputSpec& in, InputValue value) {
    auto placed = placed_.find(in.symbol);
    if (placed != placed_.end() && input_value_to_json(placed->second) != input_value_to_json(value))
      doubt(in.symbol + " is given twice");
    place(in.symbol, std::move(value));
  }

  // y(0) = 1 or y'(t0) = v starting at i: the value goes to the input described
  // as y (or y') at that point, and the point to the input that holds it. The
  // number in the parentheses is a point, never a value of y. A name that the
  // capability describes only at other points states a value it cannot take.
  void point_statement(size_t i) {
    const size_t n = t_.size();
    size_t k = i + 1;
    QuestionToken function = t_[i];
    size_t primes = 0;
    if (derivative_fraction_at(t_, i)) {
      // "dx/dt(0) = 2" says what "x'(0) = 2" says.
      function.text.erase(0, 1);
      function.lower.erase(0, 1);
      k = i + 3;
      primes = 1;
    } else {
      while (k < n && t_[k].kind == TokenKind::Symbol && t_[k].text == "'") ++k;
      primes = k - i - 1;
    }
    if (k + 1 >= n || t_[k].text != "(" || t_[k + 1].kind != TokenKind::Number) return;
    const size_t point = k + 1;
    const std::optional<Quotient> point_quotient = quotient_at(point);
    const size_t point_last = point_quotient ? point_quotient->last : point;
    if (point_last + 3 >= n || t_[point_last + 1].text != ")" ||
        (t_[point_last + 2].text != "=" && t_[point_last + 2].text != ":"))
      return;
    const size_t v = point_last + 3;
    if (consumed_[v]) return;

    std::vector<const PointForm*> named;
    for (const PointForm& f : point_forms_)
      if (names_symbol(function, f.name)) named.push_back(&f);
    if (named.empty()) {
      initial_value_statement(i, function, primes, point_quotient ? point_last : point, v);
      return;
    }

    const double x = point_quotient ? point_quotient->value : t_[point].number;
    auto fits = std::find_if(named.begin(), named.end(), [&](const PointForm* f) {
      return f->primes == primes && (f->at != nullptr || close(f->point, x));
    });
    for (size_t j = i; j <= v; ++j) consumed_[j] = true;
    if (fits == named.end()) {
      if (std::optional<Quotient> q = quotient_at(v)) consume_quotient(v, *q);
      ++r_.unread;
      return;
    }
    const PointForm& form = **fits;
    if (form.at != nullptr)
      if (std::optional<InputValue> at = number_value(*form.at, point)) place_again(*form.at, std::move(*at));
    if (std::optional<InputValue> read = stated_value(*form.input, v)) {
      place_again(*form.input, std::move(*read));
    } else {
      consumed_[v] = false;  // left for the numbers placed by their context, as after a name
    }
  }

  // T(0) = 90 where no input is described as T at a point: the value of the
  // input T0, when the capability has one for the initial value, as T0 = 90
  // states it; and x'(0) = 0 the initial velocity or slope beside it (v0 of
  // x0). An x0 that is an equilibrium is no x(0), and where the capability
  // starts at a time of its own (t0), y(0) is its initial value only at t0 = 0.
  void initial_value_statement(size_t i, const QuestionToken& function, size_t primes, size_t point, size_t v) {
    if (primes > 1 || t_[point].kind != TokenKind::Number || t_[point].number != 0.0) return;
    auto starts = [](const InputSpec& in) { return lower_text(in.meaning).starts_with("initial time"); };
    if (std::any_of(p_.inputs.begin(), p_.inputs.end(), starts)) return;
    const std::string symbol = function.text + "0";
    auto input = std::find_if(p_.inputs.begin(), p_.inputs.end(), [&](const InputSpec& in) {
      return in.symbol == symbol && lower_text(in.meaning).starts_with("initial");
    });
    if (input != p_.inputs.end() && primes == 1) {
      // The rate of change of the quantity that x0 starts: "initial velocity", "initial slope".
      const InputSpec* value = &*input;
      input = std::find_if(p_.inputs.begin(), p_.inputs.end(), [&](const InputSpec& in) {
        const std::string meaning = lower_text(in.meaning);
        return &in != value && (meaning.starts_with("initial velocity") || meaning.starts_with("initial slope"));
      });
    }
    if (input == p_.inputs.end()) return;
    std::optional<InputValue> read = stated_value(*input, v);
    if (!read) return;
    place_again(*input, std::move(*read));
    for (size_t j = i; j <= v; ++j) consumed_[j] = true;
  }

  std::optional<InputValue> word_value(const InputSpec& in, size_t v) {
    if (in.type != "choice" && in.type != "text") return std::nullopt;
    bool alone = v + 1 >= t_.size();
    if (!alone) {
      const QuestionToken& next = t_[v + 1];
      alone = next.text == "!" || next.text == "," || next.text == "." || next.text == ";" || next.text == "?" ||
              next.lower == "and";
    }
    if (alone) return InputValue(t_[v].text);
    doubt(in.symbol + " is written as an expression this reader does not read");
    return std::nullopt;
  }

  // Whether the number at k is the base of a power ("10^-3"): the number it
  // writes is not its own, and read alone it would stand for another.
  bool raised_to_power(size_t k) const { return k + 1 < t_.size() && t_[k + 1].text == "^"; }

  // Whether the number at k is written against a letter inside a formula:
  // the 4 of "s^2 + 4s + 5", the 2 of "cos(2t)" or "3s/(s^2 + 1)". It is a
  // coefficient of the formula, never a time ("4s") or another value; "t =
  // 4s" alone is 4 seconds.
  bool in_formula(size_t k) const {
    if (k + 1 >= t_.size() || t_[k].kind != TokenKind::Number || t_[k + 1].kind != TokenKind::Word ||
        t_[k + 1].after_space)
      return false;
    static constexpr std::string_view kBefore[] = {"+", "-", "*", "/", "^", "("};
    static constexpr std::string_view kAfter[] = {"+", "-", "*", "/", "^", "(", ")"};
    auto one_of = [](const auto& marks, const QuestionToken& t) {
      return t.kind == TokenKind::Symbol && std::find(std::begin(marks), std::end(marks), t.text) != std::end(marks);
    };
    return (k > 0 && one_of(kBefore, t_[k - 1])) || (k + 2 < t_.size() && one_of(kAfter, t_[k + 2]));
  }

  std::optional<InputValue> number_value(const InputSpec& in, size_t v) {
    if (!is_number_type(in.type)) return std::nullopt;
    const std::optional<Quotient> quotient = quotient_at(v);
    const size_t last = quotient ? quotient->last : v;
    if (raised_to_power(last) || in_formula(v)) {
      doubt(in.symbol + " is written as an expression this reader does not read");
      return std::nullopt;
    }
    std::optional<UnitReading> unit = read_unit_after(t_, last);
    // A number is read with every word written with it, or not at all; the
    // numbers placed by their context say which words were not read.
    const NumberQualifier q = qualifier_at(last);
    if (!dimensionless(in)) {
      if (!unit || !same_dimension(unit->unit.dims, kind_of(in)->dim)) {
        doubt(in.symbol + " needs a unit of its kind");
        return std::nullopt;
      }
      if (q.unread || !q.parts.empty() || !q.thousands.empty()) return std::nullopt;
      for (size_t k = 1; k <= unit->tokens && last + k < t_.size(); ++k) consumed_[last + k] = true;
      if (!quotient) return InputValue(t_[v].text + " " + unit->text);
      consume_quotient(v, *quotient);
      return InputValue(double_to_shortest(quotient->value) + " " + unit->text);
    }
    if (q.unread) {
      // "h0 = 4 metres" says what "h0 = 4 m" says.
      if (q.unread_why == UnreadWhy::Unit && !spelled_unit_symbol(lower_text(*q.unread)).empty()) {
        doubt(in.symbol + " is a pure number, but a unit is written after it");
        refused_[v] = true;
        ++r_.unread;
      }
      return std::nullopt;
    }
    const std::string written = quotient ? quotient_text(v, *quotient) : t_[v].text;
    const std::optional<std::string> text = qualified_text(written, q);
    if (!text) return std::nullopt;
    if (std::optional<std::string> refusal = refused_by_words(in, quotient ? written : typed_text(t_[v]), q)) {
      // "k = 5 years": no other input takes the value the question names k.
      // A unit the unit table reads is first said to be one ("k = 2 s"); an
      // empty refusal says no more than that ("m = 2 kilograms").
      if (!pure_number(unit) || refusal->empty()) doubt(in.symbol + " is a pure number, but a unit is written after it");
      if (!refusal->empty()) doubt(std::move(*refusal));
      refused_[v] = true;
      ++r_.unread;
      return std::nullopt;
    }
    if (q.time_power == 0 && q.thousands.empty() && q.noun != NumberNoun::Amount && !pure_number(unit)) {
      doubt(in.symbol + " is a pure number, but a unit is written after it");
      return std::nullopt;
    }
    // A count is no fraction: the numbers placed by their context take it as
    // a share of a total the question states, or leave it unread.
    if (is_fraction_input(in) && is_count(q, value_of(*text))) return std::nullopt;
    // An integer input takes the double; the others the number as typed. An
    // integer counts, and takes no time.
    const bool typed = in.type != "integer";
    std::string exact = *text;
    InputValue value;
    if (quotient) consume_quotient(v, *quotient);
    const std::optional<double> amount = amount_in_flow_unit(*text, quotient ? written : typed_text(t_[v]), q);
    if (q.percent && !quotient) {
      exact = hundredths_text(t_[v].text).value_or(t_[v].text);
      value = typed ? stated_percent(t_[v].text) : InputValue(t_[v].number / 100);
    } else if (amount) {
      value = InputValue(*amount);
    } else if (quotient && exact == written) {
      value = typed ? stated_number(exact, quotient->value) : InputValue(quotient->value);
    } else {
      const double x = exact == written ? t_[v].number : value_of(exact);
      value = typed ? stated_number(exact, x) : InputValue(x);
    }
    mark_qualifier(last, q);
    if (q.time_power != 0 && counted_time_unit(in) == nullptr) timed_number_ = timed_value(v, exact, written, q);
    if (!q.approximate.empty()) approximate_number_ = typed_text(t_[v]) + q.approximate;
    return value;
  }

  // The question's flows of a volume or a mass ("5 L/min", "4 gal/min"),
  // with their units as written.
  const std::vector<FlowUnit>& flow_units() {
    if (!flow_units_) {
      std::vector<FlowUnit> flows;
      for (size_t k = 0; k < t_.size(); ++k) {
        if (t_[k].kind != TokenKind::Number) continue;
        const NumberQualifier& q = qualifier_at(k);
        if (q.amount.empty()) continue;
        if (const AmountUnit* u = amount_unit_word(lower_text(q.amount))) flows.push_back({u, q.amount});
      }
      flow_units_ = std::move(flows);
    }
    return *flow_units_;
  }

  // The units of the question's flows of a volume or a mass of that kind, one
  // of each size.
  std::vector<const FlowUnit*> flows_of(AmountKind kind) {
    std::vector<const FlowUnit*> out;
    for (const FlowUnit& f : flow_units())
      if (f.unit->kind == kind &&
          std::none_of(out.begin(), out.end(), [&](const FlowUnit* o) { return o->unit->si == f.unit->si; }))
        out.push_back(&f);
    return out;
  }

  // A volume or a mass in the unit of the question's flows of its kind, when
  // those are in another unit ("1 m3" beside "5 L/min" is 1000), with the
  // note of how it was read; absent when it is read as typed: in their unit,
  // or with no flow of its kind. `exact` is the number as the reader takes
  // it, `typed` as the question types it.
  std::optional<double> amount_in_flow_unit(const std::string& exact, const std::string& typed, const NumberQualifier& q) {
    if (q.noun != NumberNoun::Amount || q.amount_unit == nullptr) return std::nullopt;
    const std::vector<const FlowUnit*> flows = flows_of(q.amount_unit->kind);
    if (flows.size() != 1 || flows[0]->unit->si == q.amount_unit->si) return std::nullopt;
    amount_note_ = typed + " " + q.noun_text + " in " + flows[0]->written;
    return amount_in(exact, *q.amount_unit, *flows[0]->unit);
  }

  // The value of an exact number text ("10e3", "90", "127/2").
  static double value_of(const std::string& text) {
    PyResultOf<Rational> q = fraction_from_text(text);
    if (q.ok()) return q.value().to_double();
    return parse_decimal_double(text).value_or(std::numeric_limits<double>::quiet_NaN());
  }

  // Whether a number with these words is a count: of people, cells, ... or
  // a whole number above one, which no fraction is.
  static bool is_count(const NumberQualifier& q, double x) {
    if (q.percent) return false;
    return q.noun == NumberNoun::Count || (x > 1 && std::isfinite(x) && x == std::trunc(x));
  }

  // Whether the meaning holds the word.
  static bool has_word(const std::string& meaning, std::string_view word) {
    const std::vector<std::string> words = question_words(tokenize_question(meaning));
    return std::find(words.begin(), words.end(), word) != words.end();
  }

  // Whether the input takes a flow, an amount per unit of time ("flow rate",
  // "harvest rate"), as a rate per that time.
  static bool takes_flow(const InputSpec& in) {
    const std::vector<std::string> words = question_words(tokenize_question(in.meaning));
    return std::any_of(words.begin(), words.end(), [](const std::string& w) { return w == "flow" || w == "harvest"; });
  }

  // Whether the input takes a flow of things counted ("50 fish a year"): a
  // harvest, where a flow of liquid takes a volume or a mass.
  static bool takes_counted_flow(const InputSpec& in) {
    const std::vector<std::string> words = question_words(tokenize_question(in.meaning));
    return std::find(words.begin(), words.end(), "harvest") != words.end();
  }

  // Why the words written with a number say it is not the input's value: a
  // time or a rate for an input that is neither, a flow for one that takes
  // none, degrees for one that is no temperature, a volume or a mass for one
  // that measures no amount of it, a count for one that counts nothing, a
  // volume or a mass beside flows in two units of its kind, thousands written
  // "k" or "K" (perhaps kelvin) for a temperature. None when they say nothing
  // against it. `number` is the number as typed.
  std::optional<std::string> refused_by_words(const InputSpec& in, const std::string& number, const NumberQualifier& q) {
    const std::string written = number + q.written;
    if (q.time_power != 0 && !takes_time(in, q))
      return written + " is a " + (q.time_power > 0 ? "time" : "rate") + ", which " + in.symbol + " is not";
    if (!q.amount.empty() && !takes_flow(in)) return written + " is a flow, which " + in.symbol + " is not";
    if (!q.amount.empty() && amount_unit_word(lower_text(q.amount)) == nullptr && !takes_counted_flow(in))
      return "'" + q.amount + "' after " + number + " is not read";
    if (q.noun == NumberNoun::Temperature && !is_temperature_input(in))
      return number + " " + q.noun_text + " is a temperature, which " + in.symbol + " is not";
    if (q.noun == NumberNoun::Amount && q.amount_unit != nullptr) {
      const bool volume = q.amount_unit->kind == AmountKind::Volume;
      const std::string amount = number + " " + q.noun_text + " is a " + (volume ? "volume" : "mass");
      if (!counts_amount(in) || (!volume && is_volume_input(in))) {
        // A unit of the unit table is said to be one, and no more, however
        // it is spelt ("r = 2 kg", "m = 2 kg", "m = 2 kilograms"); a mass in
        // a unit the table has not ("m = 2 lb") is one this reader does not
        // convert.
        if (q.unit_tokens != 0 || !spelled_unit_symbol(lower_text(q.noun_text)).empty()) return "";
        if (has_word(in.meaning, volume ? "volume" : "mass"))
          return "'" + q.noun_text + "' after " + number + " is a unit this reader does not convert";
        return amount + ", which " + in.symbol + " is not";
      }
      const std::vector<const FlowUnit*> flows = flows_of(q.amount_unit->kind);
      if (flows.size() > 1)
        return amount + ", and the question's flows are in " + flows[0]->written + " and " + flows[1]->written +
               ", which this reader does not bring to one unit";
    }
    if (q.noun == NumberNoun::Count && !counts_things(in, q.noun_text) && !is_fraction_input(in))
      return number + " " + q.noun_text + " is a count, which " + in.symbol + " is not";
    if (!q.thousands.empty() && is_temperature_input(in)) return "'" + q.thousands + "' after " + number + " is not read";
    return std::nullopt;
  }

  // Whether the input counts what a number's noun counts: a population, a
  // capacity, an amount, a harvest, an initial or target value of the
  // quantity modelled ("P0 = 10 deer"), or an input that names the noun
  // ("n = 10 steps" for the number of steps). A volume, a height, a rate or
  // a time counts nothing ("V = 200 ships", "h0 = 16 tanks").
  static bool counts_things(const InputSpec& in, const std::string& noun) {
    if (counts_amount(in) && !is_volume_input(in)) return true;
    return input_words(in).count(normalize_word(remove_apostrophes(lower_text(noun)))) != 0;
  }

  // Whether the input takes the time or the rate per time that the words
  // after a number state, by its meaning: "elapsed time", "half-life",
  // "growth rate", "cooling constant". An input that counts in a unit of
  // time ("number of years") takes a time in that unit; any other integer
  // counts, and takes neither.
  static bool takes_time(const InputSpec& in, const NumberQualifier& q) {
    if (const TimeUnit* counted = counted_time_unit(in)) return q.time_power == 1 && q.unit == counted && q.parts.empty();
    return in.type != "integer" && time_power_of_meaning(in.meaning) == q.time_power;
  }

  // Why the words after the number typed `number` leave it unread: a unit
  // not converted, a bound, any other word, each named as typed.
  static std::string unread_doubt(const std::string& number, const NumberQualifier& q) {
    const std::string named = "'" + q.unread.value_or("") + "' after " + number;
    switch (q.unread_why) {
      case UnreadWhy::Unit: return named + " is a unit this reader does not convert";
      case UnreadWhy::Bound: return named + " says a bound, not a value";
      case UnreadWhy::Word: break;
    }
    return named + " is not read";
  }

  // Marks the words that qualify the number whose last token is at `last`.
  void mark_qualifier(size_t last, const NumberQualifier& q) {
    for (size_t k = last + 1; k <= last + q.extent && k < t_.size(); ++k) consumed_[k] = qualifier_[k] = true;
    if (q.how_word != 0 && last + q.how_word < t_.size()) qualifier_[last + q.how_word] = true;
  }

  static TimedValue timed_value(size_t v, std::string exact, const std::string& written, const NumberQualifier& q) {
    TimedValue timed;
    timed.position = v;
    timed.typed = std::move(exact);
    timed.power = q.time_power;
    timed.unit = q.unit;
    timed.words = q.written.substr(q.written.starts_with(" ") ? 1 : 0);
    timed.written = written + q.written;
    timed.parts = !q.parts.empty();
    return timed;
  }

  // ---- Step 3: lists ----

  static bool fits_shape(const JsonValue& value, const InputSpec& in) {
    size_t depth = list_depth(value);
    return in.type == "vector" ? depth == 1 : depth == 2;
  }

  void stated_lists() {
    const bool has_list_inputs =
        std::any_of(p_.inputs.begin(), p_.inputs.end(), [](const InputSpec& in) { return is_list_type(in.type); });
    const std::vector<const InputSpec*> list_inputs = unplaced_list_inputs(p_.inputs, placed_symbols());
    size_t pairs_written = 0;
    for (const QuestionToken& t : t_)
      if (t.kind == TokenKind::Group && !t.text.empty() && t.text[0] == '(') ++pairs_written;

    std::vector<ListCandidate> candidates;
    for (size_t i = 0; i < t_.size();) {
      if (consumed_[i]) {
        ++i;
        continue;
      }
      const QuestionToken& t = t_[i];
      if (t.kind == TokenKind::Group) {
        if (t.text[0] == '(' && pairs_written >= 2) doubt("points written as pairs are read only by a documented form");
        if (std::optional<JsonValue> list = read_list_literal(t.text)) {
          candidates.push_back({i, std::move(*list)});
        } else {
          doubt("a list that is not a list of numbers");
        }
        consumed_[i] = true;
        ++i;
        continue;
      }
      if (t.kind == TokenKind::Number && has_list_inputs) {
        std::vector<size_t> run = number_run(i);
        if (run.size() >= 3) {
          JsonArray values;
          for (size_t k : run) {
            values.push_back(json_number_from_double(t_[k].number));
            consumed_[k] = true;
          }
          candidates.push_back({i, JsonValue(std::move(values))});
          i = run.back() + 1;
          continue;
        }
      }
      ++i;
    }

    if (candidates.size() >= 2 && list_inputs.size() >= 2) {
      ScoreMatrix scores(candidates.size(), std::vector<float>(list_inputs.size(), 0.0f));
      bool any_score = false;
      for (size_t r = 0; r < candidates.size(); ++r) {
        std::vector<ContextWord> context = context_words(t_, candidates[r].position, 0);
        for (size_t c = 0; c < list_inputs.size(); ++c) {
          if (!fits_shape(candidates[r].value, *list_inputs[c])) continue;
          scores[r][c] = context_score(context, input_words(*list_inputs[c]), index_.idf);
          any_score = any_score || scores[r][c] > 0.0f;
        }
      }
      ValueAssignment a = assign_values(scores, 1.25f);
      if (a.free_rows.empty() && a.pairs.size() == candidates.size()) {
        for (const auto& [r, c] : a.pairs) place(list_inputs[c]->symbol, std::move(candidates[r].value));
        return;
      }
      if (any_score) doubt("which list is which is not clear from the words before them");
    }

    // In the order of the inputs: an optional input the list does not fit is
    // passed over, a required one stops the list.
    size_t cursor = 0;
    for (ListCandidate& candidate : candidates) {
      bool taken = false;
      for (size_t k = cursor; k < list_inputs.size(); ++k) {
        if (fits_shape(candidate.value, *list_inputs[k])) {
          place(list_inputs[k]->symbol, std::move(candidate.value));
          cursor = k + 1;
          taken = true;
          break;
        }
        if (list_inputs[k]->required) break;
      }
      if (!taken) ++r_.unread;
    }
  }

  // The numbers of a run such as "3, 5, 8 and 13" starting at `first`.
  std::vector<size_t> number_run(size_t first) const {
    const size_t n = t_.size();
    std::vector<size_t> run{first};
    size_t last = first;
    while (run.size() < kMaxRunNumbers) {
      size_t j = last + 1;
      bool comma = false;
      bool and_seen = false;
      if (j < n && t_[j].text == ",") {
        comma = true;
        ++j;
      }
      if (j < n && t_[j].lower == "and") {
        and_seen = true;
        ++j;
      }
      // "3, 5 and 8, 13": the number after "and" starts another statement.
      if (and_seen && j + 1 < n && t_[j + 1].text == ",") break;
      if (!comma && !and_seen) break;
      if (j >= n || t_[j].kind != TokenKind::Number || consumed_[j]) break;
      run.push_back(j);
      last = j;
      if (and_seen) break;
    }
    return run;
  }

  // ---- Step 4: numbers by their context ----

  // The tokens of the differential equations the question writes out.
  std::vector<bool> equation_tokens() const {
    std::vector<bool> in(t_.size(), false);
    for (const auto& [begin, end] : written_equations(t_))
      std::fill(in.begin() + static_cast<std::ptrdiff_t>(begin), in.begin() + static_cast<std::ptrdiff_t>(end), true);
    return in;
  }

  // The function written before the number at v when the number alone (or a
  // fraction) stands in its parentheses, as the 0 of y(0) or y'(0) does:
  // "y" or "y'". None otherwise.
  std::optional<std::string> function_at_point(size_t v) const {
    if (v < 2 || t_[v - 1].text != "(") return std::nullopt;
    size_t w = v - 2;
    while (w > 0 && t_[w].kind == TokenKind::Symbol && t_[w].text == "'") --w;
    if (t_[w].kind != TokenKind::Word) return std::nullopt;
    const std::optional<Quotient> q = quotient_at(v);
    const size_t close = (q ? q->last : v) + 1;
    if (close >= t_.size() || t_[close].text != ")") return std::nullopt;
    if (w >= 2 && derivative_fraction_at(t_, w - 2)) return t_[w - 2].text + "/" + t_[w].text;
    std::string name = t_[w].text;
    for (size_t k = w + 1; k + 1 < v; ++k) name += "'";
    return name;
  }

  // The input that the point at v gives when the function written before it
  // is a result of the capability at that input: "find T(5)" asks for the
  // temperature T(t) at t = 5. Null for a value stated at the point
  // ("y(1) = 2"), or a function no result is described as.
  const InputSpec* result_variable(const std::string& function, size_t v) const {
    const std::optional<Quotient> q = quotient_at(v);
    const size_t after = (q ? q->last : v) + 2;
    if (after < t_.size() && (t_[after].text == "=" || t_[after].text == ":")) return nullptr;
    for (const ProcedureOutput& out : p_.outputs) {
      const QuestionTokens m = tokenize_question(out.meaning);
      for (size_t k = 0; k + 3 < m.size(); ++k) {
        if (m[k].kind != TokenKind::Word || m[k].text != function || m[k + 1].text != "(" ||
            m[k + 2].kind != TokenKind::Word || m[k + 3].text != ")")
          continue;
        for (const InputSpec& in : p_.inputs)
          if (in.symbol == m[k + 2].text) return &in;
      }
    }
    return nullptr;
  }

  // A whole number written onto a word with a hyphen, as the 14 of
  // carbon-14: a part of the name.
  bool part_of_name(size_t v) const {
    if (v < 2 || t_[v].after_space || t_[v - 1].after_space) return false;
    const QuestionToken& hyphen = t_[v - 1];
    if (hyphen.kind != TokenKind::Symbol || hyphen.text != "-" || t_[v - 2].kind != TokenKind::Word) return false;
    return std::all_of(t_[v].text.begin(), t_[v].text.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  // The number of a range's end that starts at k: "B" or "w = B"; none otherwise.
  std::optional<size_t> range_end_number(size_t k) const {
    const size_t n = t_.size();
    if (k < n && t_[k].kind == TokenKind::Number) return k;
    if (k + 2 < n && t_[k].kind == TokenKind::Word && t_[k + 1].text == "=" && t_[k + 2].kind == TokenKind::Number)
      return k + 2;
    return std::nullopt;
  }

  // "3-4" or "900–1100" from k: two numbers with a dash between them and no
  // space on either side of it, standing apart from an expression (not 2-3y
  // or x^2-1).
  bool dash_range_at(size_t k) const {
    const QuestionToken& a = t_[k];
    const QuestionToken& dash = t_[k + 1];
    const QuestionToken& b = t_[k + 2];
    if (a.kind != TokenKind::Number || dash.kind != TokenKind::Symbol || dash.text != "-" || dash.after_space ||
        b.kind != TokenKind::Number || b.after_space || !is_ascii_digit(static_cast<unsigned char>(b.text[0])))
      return false;
    if (k > 0 && !a.after_space) {
      static constexpr std::string_view kOpeners[] = {"=", ":", "(", "["};
      if (std::find(std::begin(kOpeners), std::end(kOpeners), t_[k - 1].text) == std::end(kOpeners)) return false;
    }
    if (k + 3 < t_.size() && !t_[k + 3].after_space) {
      static constexpr std::string_view kClosers[] = {",", ".", ";", ":", "?", "!", ")", "]", "%"};
      if (std::find(std::begin(kClosers), std::end(kClosers), t_[k + 3].text) == std::end(kClosers)) return false;
    }
    return true;
  }

  // The numbers that end a range: "A to B", "from t = A to t = B", "between A
  // and B", "between t = A and t = B". They bound a quantity the question does
  // not name: placed by the words around them, the start time of "y' = t + y
  // from 0 to 1" went to the initial value, and the later end of "between
  // t = 1 and t = 3" to the time of the answer.
  std::vector<bool> range_ends() const {
    const size_t n = t_.size();
    std::vector<bool> ends(n, false);
    for (size_t k = 0; k + 2 < n; ++k)
      if (dash_range_at(k)) ends[k] = ends[k + 2] = true;
    for (size_t k = 0; k < n; ++k) {
      const std::optional<size_t> first = range_end_number(k);
      if (!first || *first + 2 >= n) continue;
      const std::string& joint = t_[*first + 1].lower;
      const bool between = k > 0 && t_[k - 1].lower == "between";
      if (joint != "to" && !(joint == "and" && between)) continue;
      if (std::optional<size_t> second = range_end_number(*first + 2)) ends[*first] = ends[*second] = true;
    }
    return ends;
  }

  struct FreeNumber {
    size_t position = 0;
    std::optional<UnitReading> unit;
    NumberQualifier qualifier;
    std::string text;  // the number with what its words make of it: "10e3" for 10k, "90" for 1 hr 30 min
    double number = 0;
    bool percent = false;
    std::string approximate;  // the words that say it is about so much, with it: "about 10"
    std::vector<ContextWord> context;
    // The context that places the number: it ends at the words of the
    // quantity that a question verb asks for, which name the answer and never
    // a stated value ("what is the half-life if the decay constant is 0.05"
    // states no half-life). A question that opens with its quantity may state
    // it as well ("the spring stiffness is 20"), so there the words count.
    std::vector<ContextWord> placing;
  };

  // The tokens of the quantity a question verb asks for; empty without one.
  std::pair<size_t, size_t> asked_by_verb() const {
    const size_t start = request_span(t_).first;
    if (start >= t_.size() || t_[start].kind != TokenKind::Word || !is_question_verb(t_[start].lower)) return {0, 0};
    const NounPhrase asked = asked_phrase();
    return {asked.head_begin, asked.head_end};
  }

  bool number_may_go_to(const FreeNumber& f, const InputSpec& in) {
    const NumberQualifier& q = f.qualifier;
    if (dimensionless(in)) {
      if (q.time_power != 0 ? !takes_time(in, q)
                            : q.thousands.empty() && q.noun != NumberNoun::Amount && !pure_number(f.unit))
        return false;
      if (refused_by_words(in, typed_text(t_[f.position]), q)) return false;
    } else if (!f.unit || !same_dimension(f.unit->unit.dims, kind_of(in)->dim) || !q.parts.empty() ||
               !q.thousands.empty()) {
      return false;
    }
    if (in.type == "integer") {
      if (f.number - std::trunc(f.number) != 0.0 || f.percent) return false;
    }
    return true;
  }

  // "25% of N0 = 80 g remains": a percent of a quantity is a share of it,
  // never the quantity nor anything the words around it name; it is the
  // fraction remaining where its clause says what remains, and nothing else.
  bool percent_of(const FreeNumber& f, size_t span) const {
    const size_t of = f.position + span + 1;
    return f.percent && of < t_.size() && t_[of].kind == TokenKind::Word && t_[of].lower == "of";
  }

  // "m under 2", "v0 above 0": a word of a bound written between an input's
  // name and the number, in place of "=". After another word it may say a
  // span ("find y over 10 years"), which the words before a number read.
  WordsBefore bound_after_name(size_t i) const {
    WordsBefore b;
    static constexpr std::string_view kBoundWords[] = {"over", "under", "above", "below"};
    if (i < 2 || t_[i - 1].kind != TokenKind::Word || t_[i - 2].kind != TokenKind::Word ||
        std::find(std::begin(kBoundWords), std::end(kBoundWords), t_[i - 1].lower) == std::end(kBoundWords) ||
        input_named(t_[i - 2]) == nullptr)
      return b;
    b.kind = WordsBefore::Bound;
    b.written = t_[i - 1].text;
    b.first = i - 1;
    return b;
  }

  // The first of the words typed between a name's "=" (or ":") and the
  // number at i in place of the number alone: "twice" of "K = twice 450",
  // "a quarter of", "one half of", "10% of". None when the number follows
  // the mark, when a mark or another number stands between, or when the
  // word before the ":" names no input ("Newton's law of cooling: initial
  // temperature 90"). A word that names an input ends the words: "rk4 h
  // 0.1" states h.
  std::optional<size_t> words_after_name(size_t i) const {
    constexpr size_t kMostTokens = 6;
    size_t k = i;
    while (k > 0 && i - k < kMostTokens) {
      const QuestionToken& x = t_[k - 1];
      const bool percent = k < i && (t_[k].text == "%" || t_[k].lower == "percent");
      if (x.kind == TokenKind::Word && (is_stop_word(x.lower) || index_.input_symbols.count(x.lower) == 0)) {
        --k;
      } else if (x.kind == TokenKind::Symbol && x.text == "%" && k >= 2 && t_[k - 2].kind == TokenKind::Number) {
        k -= 2;
      } else if (x.kind == TokenKind::Number && percent) {
        --k;
      } else {
        break;
      }
    }
    if (k == i || k < 2) return std::nullopt;
    const QuestionToken& mark = t_[k - 1];
    const QuestionToken& name = t_[k - 2];
    if (mark.kind != TokenKind::Symbol) return std::nullopt;
    if (mark.text == "=" && (name.kind == TokenKind::Word || name.text == ")")) return k;
    if (mark.text == ":" && name.kind == TokenKind::Word && index_.input_symbols.count(name.lower) != 0) return k;
    return std::nullopt;
  }

  // The input named by the word before the marks or words at `first` that
  // state no value for it ("rho ⩽ 35", "K = twice 450") takes no number of
  // the question by its context: nothing of that statement is its value.
  void withhold_named(size_t first) {
    size_t k = first;
    if (k > 0 && (t_[k - 1].text == "=" || t_[k - 1].text == ":")) --k;
    if (k == 0 || t_[k - 1].kind != TokenKind::Word) return;
    if (const InputSpec* in = input_named(t_[k - 1])) withheld_.insert(in->symbol);
  }

  // "P0 = 10% of 400": a percent of a number after it is a share of that
  // number, which the name's value is not.
  bool share_of_number(size_t v) const {
    size_t k = v + 1;
    if (k < t_.size() && (t_[k].text == "%" || t_[k].lower == "percent")) {
      ++k;
    } else {
      return false;
    }
    if (k >= t_.size() || t_[k].lower != "of") return false;
    ++k;
    for (size_t words = 0; k < t_.size() && t_[k].kind == TokenKind::Word && words < 2; ++words) ++k;
    return k < t_.size() && t_[k].kind == TokenKind::Number;
  }

  std::vector<ContextWord> share_context(const FreeNumber& f, size_t span) const {
    std::vector<ContextWord> context;
    for (size_t k = f.position + span + 2; k < t_.size(); ++k) {
      const QuestionToken& w = t_[k];
      if (w.kind == TokenKind::Symbol && (w.text == "," || w.text == ";" || w.text == "." || w.text == "?" || w.text == "!"))
        break;
      if (w.kind == TokenKind::Word &&
          (w.lower == "remain" || w.lower == "remains" || w.lower == "remaining" || w.lower == "left")) {
        context.push_back({"remaining", 1.5f});
        context.push_back({"fraction", 0.5f});
        break;
      }
    }
    return context;
  }

  // A doubling time or a half-life ("doubles every 5 years", "a half-life of
  // 3 days") at i: the input that holds it, else the rate ln 2 / time
  // (-ln 2 / time for a half-life) of an input that is a signed rate, else
  // nothing, with a doubt: the time is never a rate. False when the number is
  // left to be placed by its context, as its input is placed already.
  bool characteristic_time(size_t i, const CharacteristicTime& c, const NumberQualifier& q) {
    const bool halving = c.kind == Characteristic::Halving;
    const std::string written = c.phrase + " " + t_[i].text + q.written;
    for (size_t k = c.first; k < i; ++k) qualifier_[k] = true;
    if (const InputSpec* holder = characteristic_input(p_, c.kind)) {
      if (is_placed(holder->symbol)) return false;
      std::optional<InputValue> value = number_value(*holder, i);
      if (!value) return false;
      place(holder->symbol, std::move(*value));
      if (c.every) {
        auto timed = timed_.find(holder->symbol);
        if (timed != timed_.end()) {
          timed->second.written = written;
        } else {
          add_read_note(notes_, holder->symbol, written);
        }
      }
      return true;
    }
    mark_qualifier(i, q);
    auto rate = std::find_if(p_.inputs.begin(), p_.inputs.end(), [&](const InputSpec& in) {
      return is_number_type(in.type) && in.type != "integer" && !is_placed(in.symbol) && is_signed_rate(p_, in);
    });
    const double time = t_[i].number;
    if (rate == p_.inputs.end() || q.percent || q.time_power < 0 || !(time > 0) || !std::isfinite(time)) {
      doubt("'" + written + "' is a " + (halving ? "half-life" : "doubling time") +
            ", which no input of this capability takes");
      ++r_.unread;
      return true;
    }
    const double value = (halving ? -std::log(2.0) : std::log(2.0)) / time;
    if (q.time_power > 0) {
      TimedValue timed = timed_value(i, t_[i].text, t_[i].text, q);
      timed.written = written;
      timed.characteristic = c.kind;
      timed_number_ = std::move(timed);
      place(rate->symbol, InputValue(value));
    } else {
      place(rate->symbol, InputValue(value));
      add_read_note(notes_, rate->symbol, written + ": " + (halving ? "-" : "") + "ln 2 / " + t_[i].text);
    }
    return true;
  }

  WordSet output_word_set(const ProcedureOutput& out) const {
    WordSet words = content_word_set(out.meaning);
    const std::string lowered = lower_text(out.symbol);  // outlives the views into it
    for (std::string_view part : split_at(lowered, '_'))
      if (!part.empty()) words.insert(normalize_word(part));
    return words;
  }

  void numbers_by_context() {
    const std::pair<size_t, size_t> asked = asked_by_verb();
    std::vector<FreeNumber> rows;
    for (size_t i = 0; i < t_.size(); ++i) {
      if (t_[i].kind != TokenKind::Number || consumed_[i] || refused_[i] || (i > 0 && t_[i - 1].text == "^")) continue;
      if (raised_to_power(i)) {
        ++r_.unread;
        continue;
      }
      // A coefficient of a written equation or formula, or a point such as
      // the 0 of y(0), is never the value of an input: placed by the words
      // around it, -20 in "y' = -20y" went to y0 and the 0 of y(0) to n. It
      // stays unplaced, and a point is named.
      if (in_equation_[i] || in_formula(i)) {
        ++r_.unread;
        continue;
      }
      // The 14 of carbon-14 or C-14 names an isotope, not a value.
      if (part_of_name(i)) continue;
      if (range_end_[i]) {
        ++r_.unread;
        continue;
      }
      if (std::optional<std::string> name = function_at_point(i)) {
        if (const InputSpec* variable = result_variable(*name, i)) {
          if (std::optional<InputValue> at = number_value(*variable, i)) {
            place_again(*variable, std::move(*at));
            continue;
          }
        }
        const std::optional<Quotient> q = quotient_at(i);
        const std::string x = q ? double_to_shortest(q->value) : t_[i].text;
        if (q) consume_quotient(i, *q);
        doubt(*name + "(" + x + ") names the point " + x + ", which no input of this capability holds");
        ++r_.unread;
        continue;
      }
      // "up to 10", "at least 5", "K ≤ 1000", "m under 2": a bound is no
      // value, nor what a value is not ("K ≠ 0"), nor one in any relation
      // but "=" ("r ⩾ 2.6", "K ~= 1000", "t → 5"); the input named before it
      // takes no other number of the question in its place.
      WordsBefore before = words_before_number(t_, i);
      if (before.kind == WordsBefore::None) before = bound_after_name(i);
      if (before.kind == WordsBefore::Bound || before.kind == WordsBefore::Unequal ||
          before.kind == WordsBefore::Relation) {
        const char* says = before.kind == WordsBefore::Bound     ? " says a bound, not a value"
                           : before.kind == WordsBefore::Unequal ? " says what the value is not"
                                                                 : " is not read";
        doubt("'" + before.written + "' before " + typed_text(t_[i]) + says);
        withhold_named(before.first);
        ++r_.unread;
        continue;
      }
      // "K = twice 450", "gamma = half of 0.3", "P0 = 10% of 400": a name's
      // value is the number alone (or about it); what other words make of
      // the number is not read, and the number is not the name's value.
      if (std::optional<size_t> first = words_after_name(i);
          first && !(before.kind == WordsBefore::Approximate && before.first <= *first)) {
        std::string words;
        for (size_t k = *first; k < i; ++k) words += (k > *first && t_[k].after_space ? " " : "") + typed_text(t_[k]);
        doubt("'" + words + "' before " + typed_text(t_[i]) + " is not read");
        withhold_named(*first);
        ++r_.unread;
        continue;
      }
      // A number is read with the words that qualify it, or not at all.
      const NumberQualifier q = qualifier_at(i);
      if (q.unread) {
        mark_qualifier(i, q);
        doubt(unread_doubt(typed_text(t_[i]), q));
        ++r_.unread;
        continue;
      }
      const std::optional<std::string> text = qualified_text(t_[i].text, q);
      if (!text) {
        mark_qualifier(i, q);
        doubt("'" + q.written + "' after " + typed_text(t_[i]) + " is not read");
        ++r_.unread;
        continue;
      }
      if (const CharacteristicTime c = characteristic_before(t_, i);
          c.kind != Characteristic::None && (characteristic_time(i, c, q) || refused_[i]))
        continue;
      FreeNumber f;
      f.position = i;
      f.unit = read_unit_after(t_, i);
      f.qualifier = q;
      f.text = *text;
      f.number = *text == t_[i].text ? t_[i].number : value_of(*text);
      f.percent = q.percent;
      if (before.kind == WordsBefore::Approximate)
        f.approximate = before.written + (t_[i].after_space ? " " : "") + typed_text(t_[i]);
      if (!q.approximate.empty()) f.approximate = typed_text(t_[i]) + q.approximate;
      // The words of a time stay in its context ("3 years" for the number of
      // years); a percent's sign does not.
      const size_t span = f.percent ? (t_[i + 1].lower == "per" ? 2 : 1) : (f.unit ? f.unit->tokens : 0);
      if (percent_of(f, span)) {
        f.context = f.placing = share_context(f, span);
      } else {
        f.context = context_words(t_, i, span);
        f.placing = context_words(t_, i, span, asked);
      }
      // A time ("after 6 hours") is a time, and a rate per hour a rate,
      // whatever words stand round it.
      if (q.time_power != 0) f.placing.push_back({q.time_power > 0 ? "time" : "rate", 0.5f});
      mark_qualifier(i, q);
      rows.push_back(std::move(f));
    }
    std::unordered_set<std::string> taken = placed_symbols();
    taken.insert(withheld_.begin(), withheld_.end());
    const std::vector<const InputSpec*> columns = unplaced_number_inputs(p_.inputs, taken);
    std::vector<WordSet> column_words;
    for (const InputSpec* in : columns) column_words.push_back(input_words(*in));

    ScoreMatrix scores(rows.size(), std::vector<float>(columns.size(), 0.0f));
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < columns.size(); ++c)
        if (number_may_go_to(rows[r], *columns[c]))
          scores[r][c] = context_score(rows[r].placing, column_words[c], index_.idf);
    ValueAssignment a = assign_values(scores, 1.5f);
    lone_number(rows, columns, scores, a);

    // A number whose words describe a result better than the input it got
    // is not that input's value: it stays unplaced, and the doubt names it.
    std::erase_if(a.pairs, [&](const std::pair<size_t, size_t>& pair) {
      const FreeNumber& f = rows[pair.first];
      const InputSpec& in = *columns[pair.second];
      if (std::optional<std::string> word = gone_word(f.context, column_words[pair.second])) {
        doubt(gone_doubt(*word, typed_text(t_[f.position]), in.symbol, in.meaning));
        ++r_.unread;
        return true;
      }
      const float own = context_score(f.context, column_words[pair.second], index_.idf);
      for (const ProcedureOutput& out : p_.outputs) {
        // A time is no amount: "the amount remaining after 10 years".
        const int power = f.qualifier.time_power;
        if (power != 0 && time_power_of_meaning(out.meaning) != power) continue;
        if (context_score(f.context, output_word_set(out), index_.idf) > own) {
          doubt("the words before " + typed_text(t_[f.position]) + " describe a result, not " + in.symbol);
          ++r_.unread;
          return true;
        }
      }
      return false;
    });
    std::vector<std::pair<size_t, const InputSpec*>> counts;
    for (const auto& [r, c] : a.pairs) {
      const FreeNumber& f = rows[r];
      const InputSpec& in = *columns[c];
      const double x = f.number;
      const std::string& typed = t_[f.position].text;
      if (dimensionless(in) && is_fraction_input(in) && is_count(f.qualifier, x)) {
        counts.emplace_back(r, &in);
        continue;
      }
      const bool percent = f.percent && lower_text(in.meaning).find("percent") == std::string::npos;
      if (dimensionless(in) && f.qualifier.time_power != 0 && counted_time_unit(in) == nullptr)
        timed_number_ = timed_value(f.position, percent ? hundredths_text(typed).value_or(typed) : f.text, typed,
                                    f.qualifier);
      if (!f.approximate.empty()) approximate_number_ = f.approximate;
      const std::optional<double> amount =
          dimensionless(in) ? amount_in_flow_unit(f.text, typed_text(t_[f.position]), f.qualifier) : std::nullopt;
      if (!dimensionless(in)) {
        place(in.symbol, InputValue(typed + " " + f.unit->text));
      } else if (amount) {
        place(in.symbol, InputValue(*amount));
      } else if (percent) {
        place(in.symbol, in.type == "integer" ? InputValue(x / 100) : stated_percent(typed));
      } else if (in.type == "integer") {
        place(in.symbol, InputValue(saturating_trunc_i64(x)));
      } else {
        place(in.symbol, stated_number(f.text, x));
      }
    }
    shares_of_total(rows, counts, a);
    // A number left over that says what it counts or measures is named with
    // the words read with it ("100 gallon", "10 deer", "20 degree kitchen"),
    // so that the reading says which value it could not place.
    for (size_t r : a.free_rows) {
      const FreeNumber& f = rows[r];
      if (f.qualifier.noun == NumberNoun::None) continue;
      std::string written = typed_text(t_[f.position]);
      for (size_t k = f.position + 1; k <= f.position + f.qualifier.read_words && k < t_.size(); ++k)
        written += (t_[k].after_space ? " " : "") + t_[k].text;
      doubt(written + " could not be placed");
    }
    r_.unread += a.free_rows.size();
  }

  // Counts stated for fractions ("9990 susceptible" for the susceptible
  // fraction S0) are shares of the total the question states ("a population
  // of 10000"), each the count over it. Without one such total, or with a
  // count above it, they are not read: a count is never a fraction itself.
  void shares_of_total(const std::vector<FreeNumber>& rows, const std::vector<std::pair<size_t, const InputSpec*>>& counts,
                       ValueAssignment& a) {
    if (counts.empty()) return;
    std::optional<size_t> total;
    size_t totals = 0;
    for (size_t k = 0; k < a.free_rows.size(); ++k) {
      const FreeNumber& f = rows[a.free_rows[k]];
      if (f.qualifier.time_power != 0 || f.percent) continue;
      const bool says_total = std::any_of(f.context.begin(), f.context.end(), [](const ContextWord& c) {
        return c.word == "population" || c.word == "total";
      });
      if (says_total) {
        total = k;
        ++totals;
      }
    }
    const FreeNumber* whole = totals == 1 ? &rows[a.free_rows[*total]] : nullptr;
    const bool shares = whole != nullptr && whole->number > 0 &&
                        std::all_of(counts.begin(), counts.end(), [&](const auto& c) { return rows[c.first].number <= whole->number; });
    for (const auto& [r, in] : counts) {
      const FreeNumber& f = rows[r];
      if (!shares) {
        doubt(typed_text(t_[f.position]) + " is a count, but " + in->symbol + " is the " + in->meaning);
        ++r_.unread;
        continue;
      }
      const Rational share = Rational::from_double(f.number) / Rational::from_double(whole->number);
      place(in->symbol, InputValue(share.to_double()));
      add_read_note(notes_, in->symbol, t_[f.position].text + " of " + t_[whole->position].text);
    }
    if (shares) a.free_rows.erase(a.free_rows.begin() + static_cast<std::ptrdiff_t>(*total));
  }

  // The last lone number goes to the last missing required input when nothing
  // names that input and nothing around the number speaks of a result.
  void lone_number(const std::vector<FreeNumber>& rows, const std::vector<const InputSpec*>& columns,
                   const ScoreMatrix& scores, ValueAssignment& a) {
    if (a.free_rows.size() != 1) return;
    const size_t r = a.free_rows[0];
    const InputSpec* target = nullptr;
    size_t required = 0;
    size_t column = 0;
    for (size_t c : a.free_columns) {
      if (columns[c]->required) {
        ++required;
        target = columns[c];
        column = c;
      }
    }
    if (required != 1) return;
    if (!std::all_of(scores[r].begin(), scores[r].end(), [](float s) { return s == 0.0f; })) return;
    const FreeNumber& f = rows[r];
    const double x = f.number;
    if (!dimensionless(*target) || !pure_number(f.unit) || !number_may_go_to(f, *target)) return;
    if (target->type == "integer" && x - std::trunc(x) != 0.0) return;
    for (const std::string& w : drop_stop_words(target->meaning))
      if (char_count(w) >= 2 && !is_collection_word(w)) return;
    for (const ProcedureOutput& out : p_.outputs)
      if (context_score(f.context, content_word_set(out.meaning), index_.idf) > 0.0f) return;
    a.pairs.emplace_back(r, column);
    a.free_rows.clear();
  }

  // ---- The times and rates stated, in one unit ----

  // The unit of time the capability counts in, whatever the question says:
  // seconds for mechanics and circuits, whose inputs are in SI units (a
  // mass, g = 9.81, a spring constant). Null when its inputs fix none.
  const TimeUnit* counted_unit() const {
    const bool si = std::any_of(p_.inputs.begin(), p_.inputs.end(), [](const InputSpec& in) { return takes_si_units(in); });
    return si ? &seconds_unit() : nullptr;
  }

  // The first input placed without a unit of time that is a time or a rate
  // ("k = 0.03"), whose unit only the question's one unit of time can give.
  const InputSpec* bare_time_or_rate() const {
    for (const InputSpec& in : p_.inputs)
      if (is_placed(in.symbol) && timed_.count(in.symbol) == 0 && is_number_type(in.type) && in.type != "integer" &&
          counted_time_unit(in) == nullptr && time_power_of_meaning(in.meaning) != 0)
        return &in;
    return nullptr;
  }

  // The times and rates placed, brought to one unit of time; where the
  // question mixes the clock and the calendar (days and years), none of them
  // is read, nor where it writes times in two units and a time or rate
  // without one, which neither unit is known to be.
  void one_unit_of_time() {
    std::vector<TimedValue> timed;
    for (const auto& entry : timed_)
      if (is_placed(entry.first)) timed.push_back(entry.second);
    if (timed.empty()) return;
    std::sort(timed.begin(), timed.end(),
              [](const TimedValue& a, const TimedValue& b) { return a.position < b.position; });
    const TimeUnit* fixed = counted_unit();
    TimesInOneUnit one = times_in_one_unit(timed, fixed);
    if (one.unit != nullptr && fixed == nullptr) {
      const bool rate = std::any_of(timed.begin(), timed.end(), [](const TimedValue& v) {
        return v.power < 0 && v.characteristic == Characteristic::None;
      });
      auto other = std::find_if(timed.begin(), timed.end(), [&](const TimedValue& v) { return v.unit != timed[0].unit; });
      if (const InputSpec* bare = bare_time_or_rate(); bare != nullptr && !rate && other != timed.end()) {
        one.unit = nullptr;
        one.doubt = timed[0].symbol + " is in " + std::string(timed[0].unit->plural) + " and " + other->symbol + " in " +
                    std::string(other->unit->plural) + ", and " + bare->symbol + " is given without a unit of time";
      }
    }
    if (one.unit == nullptr) {
      doubt(one.doubt.value_or(""));
      for (const TimedValue& v : timed) placed_.erase(v.symbol);
      r_.unread += timed.size();
      return;
    }
    for (std::pair<std::string, InputValue>& value : one.values) placed_[value.first] = std::move(value.second);
    for (const std::pair<std::string, std::string>& note : one.notes) add_read_note(notes_, note.first, note.second);
    r_.time_unit = one.unit;
  }

  // ---- Step 5: choices ----

  void choices() {
    const std::vector<std::string> words = question_words(t_);
    std::vector<std::string> normal;
    for (const std::string& w : words) normal.push_back(normalize_word(w));
    for (const InputSpec* in : unplaced_choice_inputs(p_.inputs, placed_symbols())) {
      std::vector<const std::string*> matching;
      for (const std::string& choice : in->choices)
        if (found_in(phrase_words(choice), words)) matching.push_back(&choice);
      if (matching.empty()) {
        for (const std::string& choice : in->choices) {
          std::vector<std::string> phrase = phrase_words(choice);
          for (std::string& w : phrase) w = normalize_word(w);
          if (found_in(phrase, normal)) matching.push_back(&choice);
        }
      }
      if (matching.size() == 1) {
        place(in->symbol, InputValue(*matching[0]));
      } else if (matching.size() > 1) {
        doubt("several values of " + in->symbol + " are written");
      }
    }
  }

  // ---- Step 6: inputs, needs, and optional inputs the question speaks of ----

  // A signed rate stated above zero (y = y0 e^(kt)) is a growth where the
  // question says growth or says nothing of what its quantity does; a verb
  // this reader does not know ("vanishes", "plummets") may say a decay, and
  // then the rate is not read. A verb is told by its ending in "s", and
  // known when it is a word of the model or one the reader reads with a
  // number.
  void unknown_change_word() {
    if (says_decay(t_) || says_growth(t_)) return;
    auto rate = std::find_if(p_.inputs.begin(), p_.inputs.end(), [&](const InputSpec& in) {
      auto placed = placed_.find(in.symbol);
      return placed != placed_.end() && is_signed_rate(p_, in) && is_positive_value(placed->second);
    });
    if (rate == p_.inputs.end()) return;
    for (size_t k = 0; k < t_.size(); ++k) {
      if (t_[k].kind != TokenKind::Word || all_capitals(t_[k])) continue;
      const std::string w = remove_apostrophes(t_[k].lower);
      if (char_count(w) < 4 || !w.ends_with("s") || w.ends_with("ss") || w.ends_with("us") || w.ends_with("is")) continue;
      if (std::any_of(w.begin(), w.end(), [](char c) { return !is_ascii_letter(static_cast<unsigned char>(c)); })) continue;
      const std::string normal = normalize_word(w);
      if (is_number_word(w) || is_change_word(t_, k) || is_collection_word(normal) || index_.idf.count(w) != 0 ||
          index_.idf.count(normal) != 0)
        continue;
      doubt("the word '" + t_[k].text + "' may say what the quantity does, which this reader does not read");
      placed_.erase(rate->symbol);
      timed_.erase(rate->symbol);
      ++r_.unread;
      return;
    }
  }

  void assemble() {
    unknown_change_word();
    for (const InputSpec& in : p_.inputs) {
      auto placed = placed_.find(in.symbol);
      if (placed != placed_.end()) {
        r_.inputs.emplace_back(in.symbol, placed->second);
      } else if (in.required) {
        r_.needs.push_back(in.symbol);
      } else if (in.type != "choice") {
        for (const std::string& w : drop_stop_words(in.meaning)) {
          if (is_collection_word(w) || question_set_.count(w) == 0) continue;
          auto idf = index_.idf.find(w);
          if (idf == index_.idf.end() || !(idf->second >= threshold_)) continue;
          doubt("the question mentions '" + w + "' of the optional input " + in.symbol + ", which is not read");
          break;
        }
      }
    }
    // A decay with a positive rate, where the rate's sign tells growth from
    // decay, is a decay: y = 80 e^(-0.25 t), never e^(+0.25 t).
    read_decay_signs(p_, t_, r_.inputs, notes_);
    for (const auto& [symbol, words] : approximate_)
      if (placed_.count(symbol) != 0) add_read_note(notes_, symbol, "approximate (" + words + ")");
    for (const std::pair<std::string, InputValue>& input : r_.inputs) {
      auto note = std::find_if(notes_.begin(), notes_.end(),
                               [&](const std::pair<std::string, std::string>& n) { return n.first == input.first; });
      if (note != notes_.end()) r_.read_as.push_back(*note);
    }
  }

  // A question that writes out the equation of other capabilities' documented
  // questions, and of none of this one's, is about those: y' + a y = b is a
  // linear equation, and its a and b are not the Brusselator's. Its values
  // are not placed here, where they would be one Compute away from the
  // answer to another question.
  void equations_of_others() {
    for (const std::pair<size_t, size_t>& range : written_equations(t_)) {
      auto known = index_.equations.find(equation_shape(t_, range));
      if (known == index_.equations.end() ||
          std::find(known->second.begin(), known->second.end(), p_.key) != known->second.end())
        continue;
      std::string written;
      for (size_t k = range.first; k < range.second; ++k)
        written += (k > range.first && t_[k].after_space ? " " : "") + t_[k].text;
      doubt("the equation " + written + " is not one this capability solves");
      r_.unread += r_.inputs.size();
      r_.inputs.clear();
      r_.read_as.clear();
      r_.time_unit = nullptr;
      r_.needs.clear();
      for (const InputSpec& in : p_.inputs)
        if (in.required) r_.needs.push_back(in.symbol);
      return;
    }
  }

  // ---- Step 7: the asked output and its qualifier ----

  void asked_output() {
    r_.target = find_asked_output(p_, t_);
    if (!r_.target) {
      asked_doubt("the question does not name a result this capability gives");
      return;
    }
    auto out = std::find_if(p_.outputs.begin(), p_.outputs.end(),
                            [&](const ProcedureOutput& o) { return o.symbol == *r_.target; });
    if (out == p_.outputs.end()) return;
    asked_gone(*out);
    QuestionTokens meaning = tokenize_question(out->meaning);
    NounPhrase phrase = read_noun_phrase(meaning, 0, meaning.size());
    if (phrase.head_words.size() < 2) return;
    std::vector<std::string> parts;
    for (size_t i = 0; i + 1 < phrase.head_words.size(); ++i)
      for (std::string& part : hyphen_parts(phrase.head_words[i])) parts.push_back(std::move(part));
    std::vector<std::string> unsaid = new_content_words(parts, question_set_);
    if (!unsaid.empty()) asked_doubt("the result is the '" + unsaid[0] + "' one, which the question does not say");
  }

  // "Find the amount that decayed" does not ask for the amount remaining: a
  // request that says its quantity is what has gone is not answered by a
  // result that is what remains. This is no doubt of which result is asked
  // only: no result of the capability is the one asked.
  void asked_gone(const ProcedureOutput& out) {
    auto [start, end] = request_span(t_);
    std::vector<ContextWord> request;
    for (size_t k = start; k < end && k < t_.size(); ++k)
      if (t_[k].kind == TokenKind::Word) request.push_back({normalize_word(remove_apostrophes(t_[k].lower)), 1.0f});
    if (std::optional<std::string> word = gone_word(request, output_word_set(out)))
      doubt("the word '" + *word + "' asks for what has gone, but " + out.symbol + " is the " + out.meaning);
  }

  // ---- Step 8: words that tell this capability from the others ----

  void distinguishing_words() {
    if (std::optional<std::string> word = unmentioned_word()) {
      doubt("the question asks about '" + *word + "', which this capability does not mention");
    }
    sibling_words();
  }

  std::optional<std::string> unmentioned_word() const {
    size_t position = index_.capabilities.size();
    for (size_t i = 0; i < index_.capabilities.size(); ++i) {
      if (index_.capabilities[i].key == p_.key) {
        position = i;
        break;
      }
    }
    if (position == index_.capabilities.size()) return std::nullopt;
    // An input's own symbol is a word of its capability, whether or not a text
    // of the capability writes it.
    WordSet symbols;
    for (const InputSpec& in : p_.inputs) symbols.insert(normalize_word(lower_text(in.symbol)));
    auto has = [&](const std::string& w) {
      return symbols.count(w) != 0 || capability_has_word(index_.capabilities, position, w);
    };
    for (const QuestionToken& t : t_) {
      if (!all_capitals(t)) continue;
      std::string w = normalize_word(t.lower);
      if (index_.idf.count(w) != 0 && !has(w)) return w;
    }
    auto [start, end] = request_span(t_);
    for (size_t i = start; i < end && i < t_.size(); ++i) {
      const QuestionToken& t = t_[i];
      // "5 percent", "per hour", "doubles every": read with a number.
      if (qualifier_[i]) continue;
      // "dx/dt(0)" is x'(0), a value of the capability's own quantity.
      if (derivative_fraction_at(t_, i) && i + 3 < t_.size() && t_[i + 3].text == "(") {
        i += 2;
        continue;
      }
      if (t.kind == TokenKind::Word) {
        for (std::string_view piece : split_at(t.lower, '-')) {
          std::string q = normalize_word(remove_apostrophes(piece));
          if (is_stop_word(q) || char_count(q) < 2) continue;
          if ((all_capitals(t) || is_expression_word(q)) && !has(q)) return q;
          auto idf = index_.idf.find(q);
          if (idf != index_.idf.end() && idf->second >= threshold_ && !has(q)) return q;
        }
      } else if (t.kind == TokenKind::Symbol && (t.text == "/" || t.text == "+" || t.text == "*" || t.text == "|") &&
                 !quotient_slash_[i]) {
        return t.text;
      }
    }
    return std::nullopt;
  }

  void sibling_words() {
    std::vector<std::string> siblings = signature_siblings(index_, p_.inputs);
    if (siblings.size() < 2) return;
    WordSet plain;
    WordSet hyphenated;
    for (const QuestionToken& t : t_) {
      if (t.kind != TokenKind::Word) continue;
      std::string w = remove_apostrophes(t.lower);
      if (t.lower.find('-') == std::string::npos) {
        plain.insert(normalize_word(w));
      } else {
        hyphenated.insert(std::move(w));
      }
    }
    const std::vector<TextWord> own = text_words(p_.name);
    size_t compared = 0;
    for (const std::string& key : siblings) {
      if (key == p_.key) continue;
      if (compared++ == kMaxSiblings) break;
      const ProcedureSpec* other = find_capability(pack_.procedures, key);
      if (other == nullptr) continue;
      WordSet theirs;
      for (TextWord& w : text_words(other->name)) theirs.insert(std::move(w.word));
      std::vector<TextWord> distinct;
      for (const TextWord& w : own)
        if (theirs.count(w.word) == 0) distinct.push_back(w);
      if (distinct.empty()) continue;
      std::stable_sort(distinct.begin(), distinct.end(), [](const TextWord& a, const TextWord& b) {
        if (a.word != b.word) return a.word < b.word;
        if (a.part_of.has_value() != b.part_of.has_value()) return !a.part_of.has_value();
        return a.part_of.value_or("") < b.part_of.value_or("");
      });
      bool said = std::any_of(distinct.begin(), distinct.end(), [&](const TextWord& w) {
        if (!w.part_of) return question_set_.count(w.word) != 0;
        return plain.count(w.word) != 0 || hyphenated.count(*w.part_of) != 0;
      });
      if (!said) {
        doubt("the question does not say '" + distinct[0].word + "', which tells this capability from " + other->name);
        return;
      }
    }
  }

  // ---- Step 9: the asked quantity and the fit ----

  // The noun phrase of the asked quantity; empty when the question asks none.
  NounPhrase asked_phrase() const {
    auto [start, end] = request_span(t_);
    size_t begin = start;
    if (start < t_.size() && t_[start].kind == TokenKind::Word && is_question_verb(t_[start].lower)) begin = start + 1;
    if (asked_words(t_).empty()) return {};
    return read_asked_phrase(t_, begin, end);
  }

  void asked_quantity_and_fit() {
    const NounPhrase phrase = asked_phrase();
    if (phrase.head_words.empty()) asked_doubt("the question does not say which quantity it asks for");
    WordSet asked;
    for (const std::string& w : phrase.head_words) add_content_word(asked, w);
    for (const std::string& w : phrase.of_words) add_content_word(asked, w);

    if (r_.target) {
      WordSet target_words;
      for (const ProcedureOutput& out : p_.outputs) {
        if (out.symbol != *r_.target) continue;
        insert_all(target_words, drop_stop_words(out.meaning));
        target_words.insert(normalize_word(lower_text(out.symbol)));
      }
      const size_t c = shared_count(asked, target_words);
      r_.fit = static_cast<float>(c) + (*r_.target == p_.primary ? 1.5f : 0.0f);
      for (const InputSpec& in : p_.inputs) {
        // An input the question gives a value is stated, not asked.
        if (is_placed(in.symbol)) continue;
        if (shared_count(input_words(in), asked) > c) {
          doubt("the asked quantity is the input " + in.symbol);
          break;
        }
      }
    }

    if (!phrase.head_words.empty()) {
      WordSet capability = capability_words();
      for (const std::string& head : phrase.head_words) {
        std::string w = normalize_word(head);
        if (excluded(w)) continue;
        if (char_count(w) < 3) {
          // The symbol of one of its results asks for that result; any
          // other may ask for what this capability does not give.
          const std::string sentence = "the asked quantity is written as the symbol '" + w + "'";
          if (is_output_symbol(w))
            asked_doubt(sentence);
          else
            doubt(sentence);
          break;
        }
        bool known = capability.count(w) != 0;
        if (!known && w.find('-') != std::string::npos) {
          known = true;
          for (std::string_view part : split_at(w, '-')) {
            std::string n = normalize_word(part);
            if (char_count(n) >= 3 && !excluded(n) && capability.count(n) == 0) known = false;
          }
        }
        if (!known) {
          doubt("the asked '" + w + "' is not a word of this capability");
          break;
        }
      }
    }

    if (!phrase.of_words.empty()) {
      WordSet wide = wide_capability_words();
      for (const std::string& of : phrase.of_words) {
        for (const std::string& part : hyphen_parts(of)) {
          if (excluded(part) || wide.count(part) != 0) continue;
          doubt("the question asks about a result of '" + part + "', which this capability does not name");
          return;
        }
      }
    }
  }

  bool is_output_symbol(const std::string& w) const {
    return std::any_of(p_.outputs.begin(), p_.outputs.end(),
                       [&](const ProcedureOutput& out) { return normalize_word(lower_text(out.symbol)) == w; });
  }

  WordSet capability_words() const {
    WordSet words = content_word_set(p_.name);
    // The key names the capability too ("practical_resonance").
    insert_all(words, drop_stop_words(underscores_as_spaces(p_.key)));
    insert_all(words, drop_stop_words(p_.topic));
    for (const std::string& k : p_.keywords) insert_all(words, drop_stop_words(k));
    if (r_.target) {
      for (const ProcedureOutput& out : p_.outputs) {
        if (out.symbol != *r_.target) continue;
        insert_all(words, drop_stop_words(out.meaning));
        const std::string lowered = lower_text(out.symbol);  // outlives the views into it
        for (std::string_view part : split_at(lowered, '_'))
          if (!part.empty()) words.insert(normalize_word(part));
        words.insert(normalize_word(lowered));
        break;
      }
    }
    return words;
  }

  WordSet wide_capability_words() const {
    WordSet words = content_word_set(p_.name);
    for (const ProcedureOutput& out : p_.outputs) {
      insert_all(words, drop_stop_words(out.meaning));
      words.insert(normalize_word(lower_text(out.symbol)));
    }
    // The choices an input takes are words of the capability: "the
    // amplification factor of euler" names the method.
    for (const InputSpec& in : p_.inputs) {
      insert_all(words, drop_stop_words(in.meaning));
      for (const std::string& choice : in.choices) insert_all(words, drop_stop_words(choice));
    }
    for (const std::string& k : p_.keywords) insert_all(words, drop_stop_words(k));
    return words;
  }

  const Pack& pack_;
  const QuestionIndex& index_;
  const ProcedureSpec& p_;
  const QuestionTokens& t_;
  std::vector<bool> consumed_;
  std::vector<bool> quotient_slash_;  // the "/" of a fraction read as one value
  std::vector<bool> qualifier_;       // the words read as what qualifies a number
  std::vector<bool> refused_;         // numbers named for an input that their words say they are not
  std::unordered_set<std::string> withheld_;  // inputs named in a statement of no value for them
  std::optional<TimedValue> timed_number_;  // the time or rate of the number read last
  std::optional<std::string> amount_note_;  // how the number read last was converted: "1 m3 in L"
  std::optional<std::string> approximate_number_;  // the words that say the number read last is about so much
  std::map<std::string, std::string> approximate_;  // those of the values placed, by input
  std::vector<std::optional<NumberQualifier>> qualifiers_;  // by the number's last token, read once
  std::optional<std::vector<FlowUnit>> flow_units_;       // the question's flows of a volume or a mass
  std::map<std::string, TimedValue> timed_;  // the times and rates placed, by input
  ReadNotes notes_;
  std::vector<PointForm> point_forms_;
  std::vector<bool> in_equation_;  // the tokens of a differential equation the question writes out
  std::vector<bool> range_end_;    // the numbers that end a range
  std::map<std::string, InputValue> placed_;
  WordSet question_set_;
  const WordSet* own_words_ = nullptr;  // the words of the capability, which end a number's words
  float threshold_ = 0;
  QuestionReading r_;
};

}  // namespace

float distinctive_threshold(const QuestionIndex& index) {
  const float n = static_cast<float>(index.capabilities.size());
  const float ratio = n / 15.0f + 1.0f;
  return static_cast<float>(std::log(static_cast<double>(ratio)));
}

QuestionReading read_question_for_capability(const Pack& pack, const QuestionIndex& index,
                                             const ProcedureSpec& procedure, const QuestionTokens& tokens) {
  return ProcedureReader(pack, index, procedure, tokens).read();
}

}  // namespace vq
