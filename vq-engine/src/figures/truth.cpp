// Truth tables: rows of re-solves over assignments or formulas, and their drawings.
#include "figures/truth.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "figures/context.h"
#include "figures/figkit.h"
#include "figures/text_extent.h"

namespace vq {

namespace {

// Builds truth tables by asking the engine again for other truth values, and draws them as SVG.
// truth_table_figure is the entry: a text input that reads as a list of assignments has its values
// rewritten row by row, and otherwise the variables inside formula inputs are replaced by
// constants. Both paths spend samples from one shared budget, so they compare what is left with
// the number of rows before solving. A row's number is its assignment read as binary with the
// first variable as the highest bit; the solving loops, the ringed row and both grids rely on that
// one order.
constexpr size_t kMaxFormulaInputs = 3;
// Up to this many variables (16 rows) are listed as a table; from five on, the values go into a
// Karnaugh map instead.
constexpr size_t kTableVariables = 4;

std::string f1(double x) { return svg_fixed1(x); }

// A Boolean as 1 or 0, a finite number as itself; none for anything else.
std::optional<double> reading_of(const JsonValue& value) {
  if (value.is_bool()) return value.as_bool() ? 1.0 : 0.0;
  return json_finite_number(value);
}

// The first output of that name decides: if its value is neither a Boolean nor a finite number the
// result is none, the same as for a missing output.
std::optional<double> output_reading(const std::vector<AnswerOutput>& outputs, std::string_view name) {
  for (const AnswerOutput& o : outputs)
    if (o.name == name) return reading_of(o.value);
  return std::nullopt;
}

// The pointer leads into `outputs`, so it is good only while that vector lives unchanged.
const AnswerOutput* find_output(const std::vector<AnswerOutput>& outputs, std::string_view name) {
  for (const AnswerOutput& o : outputs)
    if (o.name == name) return &o;
  return nullptr;
}

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// One budgeted re-solve and the reading of `name` in its answer.
std::optional<double> solve_reading(SampleBudget& budget, const AnswerView& view, const GivenInputs& inputs,
                                    std::string_view name) {
  // A solve without an answer becomes a missing value, not a zero, and the grids draw the two
  // differently.
  std::optional<Outcome> answer = next_sample(budget, inputs);
  if (!answer) return std::nullopt;
  return output_reading(answer_outputs(*budget.engine, view.key, *answer), name);
}

// Puts the same constant into every formula input at once and keeps the other inputs as given.
GivenInputs inputs_with_formulas_as(const GivenInputs& given, const std::vector<FormulaInput>& formulas,
                                    std::string_view text) {
  GivenInputs out = given;
  for (const FormulaInput& f : formulas) out = inputs_with_text(out, f.name, text);
  return out;
}

// Solves every combination of values for the entries of one assignment list, with the other inputs
// as entered, and reads the output `shown` each time. None when the budget can't cover the table
// or fewer than two rows have a value.
std::optional<BuiltFigure> assignment_table(SampleBudget& budget, const AnswerView& view, const std::string& input,
                                            const std::string& text, const std::vector<AssignmentEntry>& entries,
                                            const std::string& shown) {
  const size_t n = entries.size();
  const uint64_t rows = uint64_t{1} << n;
  // The entered assignment is already answered, so a table needs one solve fewer than it has rows:
  // three entries make 8 rows and need 7 samples.
  if (samples_left(budget) + 1 < rows) return std::nullopt;
  std::vector<std::string> variables;
  uint64_t user_row = 0;
  for (const AssignmentEntry& e : entries) {
    variables.push_back(e.name);
    const std::string word = ascii_lower(std::string_view(text).substr(e.value_start, e.value_end - e.value_start));
    // Shifting in one entry at a time leaves the first as the highest bit: values 1, 0, 1 give row
    // 5. A word other than "true", "1" or "t", in either case, counts as 0.
    user_row = (user_row << 1) | ((word == "true" || word == "1" || word == "t") ? 1u : 0u);
  }
  const std::optional<double> user_value = output_reading(view.outputs, shown);
  TruthColumn column{shown, {}};
  for (uint64_t row = 0; row < rows; ++row) {
    // The entered row takes its value from the answer at hand, which saves a sample and keeps the
    // ringed row equal to the answer shown.
    if (row == user_row) {
      column.values.push_back(user_value);
      continue;
    }
    const std::vector<int> bits = row_bits(row, n);
    std::string rewritten;
    size_t at = 0;
    // Only the value spans change; names, separators and spacing are copied as typed. The spans
    // are offsets into `text`, not into `rewritten`, so the entries must come in text order
    // without overlap. Values typed T and F become F and T for row 1, whose bits are 0, 1.
    for (size_t i = 0; i < n; ++i) {
      rewritten += text.substr(at, entries[i].value_start - at);
      rewritten += assignment_word(
          std::string_view(text).substr(entries[i].value_start, entries[i].value_end - entries[i].value_start),
          bits[i] == 1);
      at = entries[i].value_end;
    }
    rewritten += text.substr(at);
    column.values.push_back(solve_reading(budget, view, inputs_with_text(view.given, input, rewritten), shown));
  }
  size_t present = 0, nonzero = 0;
  for (const std::optional<double>& v : column.values) {
    if (!v) continue;
    ++present;
    if (*v != 0) ++nonzero;
  }
  // The entered row can supply one value without a solve, so a second one shows that at least one
  // other assignment was answered.
  if (present < 2) return std::nullopt;
  const bool map = n > kTableVariables;
  const std::string body = map ? karnaugh_map_grid(variables, column.values, user_row, view.summary)
                               : truth_table_grid(variables, {column}, user_row, view.summary);
  const std::string names = joined(variables, ", ");
  std::string title = fmt::format("Truth table: {} for every value of {}", shown, title_words(names, 40));
  std::string caption = fmt::format(
      "{0} for each of the {1} assignments of 0 and 1 to {2}{3}, each computed with that assignment as {4} and "
      "your other inputs as entered; {5} of {1} give a nonzero value. {6}: your {4} ({7}) gives {8} = {9}.",
      capitalize_first(strip_parenthetical(output_label(view.outputs, shown))), rows, names,
      map ? " (cells ordered as a Karnaugh map)" : "", input, nonzero, map ? "Ringed cell" : "Ringed row",
      shorten_text(text, 40), shown, user_value ? sig_text(*user_value) : std::string());
  return BuiltFigure{std::move(title), body, std::move(caption)};
}

// The first output whose value assigns 0/1 to variables: an object of 1 to n
// entries keyed by variable names with Booleans or finite numbers.
std::optional<std::pair<std::string, uint64_t>> ringed_assignment(const AnswerView& view,
                                                                  const std::vector<std::string>& variables) {
  const size_t n = variables.size();
  for (const AnswerOutput& o : view.outputs) {
    if (!o.value.is_object()) continue;
    const JsonObject& members = o.value.members();
    if (members.empty() || members.size() > n) continue;
    bool fits = true;
    for (const JsonMember& m : members) {
      const bool known = std::find(variables.begin(), variables.end(), m.name) != variables.end();
      // One unknown name or unreadable value rules out the whole output, and the search goes on
      // with the next one.
      if (!known || !reading_of(m.value)) {
        fits = false;
        break;
      }
    }
    if (!fits) continue;
    // Variables the object leaves out count as 0: over a, b, c, an object with a = true and c = 1
    // gives binary 101, row 5.
    uint64_t row = 0;
    for (const std::string& v : variables) {
      int bit = 0;
      for (const JsonMember& m : members) {
        if (m.name == v) {
          // The reading can be dereferenced here because the loop above has already checked every
          // member.
          bit = *reading_of(m.value) != 0 ? 1 : 0;
          break;
        }
      }
      row = (row << 1) | static_cast<uint64_t>(bit);
    }
    return std::pair<std::string, uint64_t>{o.name, row};
  }
  return std::nullopt;
}

// Tabulates formulas through the engine's Boolean answer, without evaluating them here. It first
// finds which constants the engine accepts, then which formulas sway the answer, then fills a
// column for each of those and, where it adds something, one for the answer itself.
std::optional<BuiltFigure> formula_table(SampleBudget& budget, const AnswerView& view,
                                         const std::vector<std::pair<std::string, std::string>>& texts) {
  const AnswerOutput* boolean = find_output(view.outputs, view.primary);
  // The primary output is used when it is a Boolean, else the first Boolean output; without one
  // there is nothing to tabulate.
  if (boolean == nullptr || !boolean->value.is_bool()) {
    boolean = nullptr;
    for (const AnswerOutput& o : view.outputs) {
      if (o.value.is_bool()) {
        boolean = &o;
        break;
      }
    }
  }
  if (boolean == nullptr) return std::nullopt;
  const std::string answer_name = boolean->name;
  // Texts beyond the limit are neither tabulated nor rewritten: they stay as entered in every
  // solve.
  const std::vector<FormulaInput> formulas = formula_inputs(texts, kMaxFormulaInputs);
  if (formulas.empty()) return std::nullopt;
  std::vector<std::string> variables;
  for (const FormulaInput& f : formulas)
    for (const VariableOccurrence& o : f.occurrences) variables.push_back(o.name);
  // A variable used in several formulas gets a single column. The sorted order also fixes the bit
  // positions, so rewriting, ringing and drawing must all use this same vector.
  std::sort(variables.begin(), variables.end());
  variables.erase(std::unique(variables.begin(), variables.end()), variables.end());
  const size_t n = variables.size();
  if (n > kMaxLogicVariables) return std::nullopt;
  const uint64_t rows = uint64_t{1} << n;
  // The least that is worth starting: one solve for the constants and one per row for the answer
  // column, so 9 samples for three variables.
  if (samples_left(budget) < rows + 1) return std::nullopt;

  // How the capability writes the constants: "1" and "0", else "true" and "false".
  std::string true_word = "1", false_word = "0";
  // A missing reading is taken to mean that "1" is not accepted, and "true" is tried next. The
  // reading that succeeds is also the baseline that later solves are compared with.
  std::optional<double> all_true =
      solve_reading(budget, view, inputs_with_formulas_as(view.given, formulas, "1"), answer_name);
  if (!all_true) {
    true_word = "true";
    false_word = "false";
    all_true = solve_reading(budget, view, inputs_with_formulas_as(view.given, formulas, "true"), answer_name);
  }
  if (!all_true) return std::nullopt;
  const GivenInputs all_true_inputs = inputs_with_formulas_as(view.given, formulas, true_word);

  // A formula is relevant when turning it alone false, with the others true, changes the answer.
  // Only then can its truth be read back from the answer. The pointers stay good because
  // `formulas` is not changed after this.
  std::vector<const FormulaInput*> relevant;
  for (const FormulaInput& f : formulas) {
    const uint64_t left = samples_left(budget);
    // One sample goes to the test itself; the test for zero keeps the unsigned subtraction from
    // wrapping round.
    const uint64_t spare = left > 0 ? left - 1 : 0;
    // Tests a formula only if the samples left afterwards cover the columns already chosen, this
    // one and the answer's. With 8 rows and nothing chosen yet that is 16 spare, so 17 left.
    if (spare < (relevant.size() + 2) * rows) continue;
    std::optional<double> r = solve_reading(budget, view, inputs_with_text(all_true_inputs, f.name, false_word), answer_name);
    if (r && *r != *all_true) relevant.push_back(&f);
  }

  std::vector<TruthColumn> columns;
  for (const FormulaInput* f : relevant) {
    TruthColumn column{f->name, {}};
    for (uint64_t row = 0; row < rows; ++row) {
      const std::string text =
          rewrite_formula(f->text, f->occurrences, variables, row_bits(row, n), true_word, false_word);
      std::optional<double> r = solve_reading(budget, view, inputs_with_text(all_true_inputs, f->name, text), answer_name);
      // The other formulas are held true, so an answer equal to the baseline means this formula is
      // true in the row. The cell holds the formula's truth, not the answer: with a baseline of 0,
      // a row answering 0 is marked 1.
      column.values.push_back(r ? std::optional<double>(*r == *all_true ? 1.0 : 0.0) : std::nullopt);
    }
    columns.push_back(std::move(column));
  }
  // With a single, relevant formula, a Boolean answer would only repeat its column or negate it,
  // so the answer column is left out. In every other case it is added last, which also means
  // `columns` is never empty below.
  if (!(formulas.size() == 1 && relevant.size() == 1)) {
    TruthColumn column{answer_name, {}};
    for (uint64_t row = 0; row < rows; ++row) {
      GivenInputs inputs = view.given;
      const std::vector<int> bits = row_bits(row, n);
      for (const FormulaInput& f : formulas)
        inputs = inputs_with_text(inputs, f.name,
                                  rewrite_formula(f.text, f.occurrences, variables, bits, true_word, false_word));
      column.values.push_back(solve_reading(budget, view, inputs, answer_name));
    }
    columns.push_back(std::move(column));
  }
  // One column with two values is enough to draw; other columns may have gaps.
  const bool two_values = std::any_of(columns.begin(), columns.end(), [](const TruthColumn& c) {
    return std::count_if(c.values.begin(), c.values.end(), [](const auto& v) { return v.has_value(); }) >= 2;
  });
  if (!two_values) return std::nullopt;

  const std::optional<std::pair<std::string, uint64_t>> ringed = ringed_assignment(view, variables);
  // The answer column when there is one, else the only formula's; the count in the caption and the
  // Karnaugh map are both taken from it.
  const TruthColumn& last = columns.back();
  size_t nonzero = 0;
  for (const std::optional<double>& v : last.values)
    if (v && *v != 0) ++nonzero;
  const bool map = n > kTableVariables;
  const std::optional<uint64_t> ringed_row = ringed ? std::optional<uint64_t>(ringed->second) : std::nullopt;
  // A map has room for one value per cell, so it shows the last column alone, while the table
  // shows them all.
  const std::string body = map ? karnaugh_map_grid(variables, last.values, ringed_row, view.summary)
                               : truth_table_grid(variables, columns, ringed_row, view.summary);

  std::vector<std::string> formula_names;
  for (const FormulaInput& f : formulas) formula_names.push_back(f.name);
  const std::string names = joined(variables, ", ");
  std::string title = fmt::format("Truth table of {} over {}", title_words(joined(formula_names, " and "), 30),
                                  title_words(names, 30));
  std::string caption = fmt::format(
      "Every assignment of true (1) and false (0) to {} ({} {}), each computed with the variables of {} replaced "
      "by those values. ",
      names, rows, map ? "cells, ordered as a Karnaugh map" : "rows", joined(formula_names, " and "));
  std::vector<std::string> formula_columns;
  for (const TruthColumn& c : columns)
    if (c.name != answer_name) formula_columns.push_back(c.name);
  // Holds just when the answer column was left out above, so the caption explains the formula's
  // column instead.
  if (formula_columns.size() == 1 && last.name != answer_name) {
    caption += fmt::format("Column {}: the formula's value in that row; {} of {} rows make it true.", last.name,
                           nonzero, rows);
  } else {
    // A map doesn't draw the formula columns, so its caption doesn't mention them.
    if (!map && !formula_columns.empty())
      caption += fmt::format("Columns {}: each formula's value in that row; ", joined(formula_columns, ", "));
    caption += fmt::format("column {} ({}): the answer for that row's values alone; {} of {} rows give true.",
                           answer_name, decapitalize_first_word(output_label(view.outputs, answer_name)), nonzero,
                           rows);
  }
  if (ringed) {
    std::vector<std::string> pairs;
    const std::vector<int> bits = row_bits(ringed->second, n);
    for (size_t i = 0; i < n; ++i) pairs.push_back(fmt::format("{} = {}", variables[i], bits[i]));
    caption += fmt::format(" Ringed: {} ({}).", ringed->first, joined(pairs, ", "));
  }
  return BuiltFigure{std::move(title), body, std::move(caption)};
}

}  // namespace

// Gives name and text of the given inputs declared with type "text", in the order of `view.given`.
// The first declaration with a matching symbol decides; an input without one, or whose value has
// no text, is left out.
std::vector<std::pair<std::string, std::string>> text_inputs(const AnswerView& view) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : view.given) {
    for (const FigureInput& f : view.inputs) {
      if (f.symbol != name) continue;
      if (f.type == "text")
        if (std::optional<std::string> text = input_value_text(value)) out.emplace_back(name, *text);
      break;
    }
  }
  return out;
}

// Texts that don't read as formulas are passed over and don't count towards `limit`. Each text is
// kept beside its occurrences because their offsets point into it.
std::vector<FormulaInput> formula_inputs(const std::vector<std::pair<std::string, std::string>>& texts, size_t limit) {
  std::vector<FormulaInput> out;
  for (const auto& [name, text] : texts) {
    if (out.size() >= limit) break;
    if (std::optional<LogicFormula> f = read_logic_formula(text))
      out.push_back(FormulaInput{name, text, std::move(f->occurrences)});
  }
  return out;
}

// Replaces each occurrence by a constant and copies the rest unchanged. Occurrences must be in
// text order and not overlap, as their offsets refer to the original text. With a = 1, b = 0 and
// the words "1" and "0", "a & !b" becomes "1 & !0". A variable without a bit is written as false.
std::string rewrite_formula(std::string_view text, const std::vector<VariableOccurrence>& occurrences,
                            const std::vector<std::string>& variables, const std::vector<int>& bits,
                            std::string_view true_word, std::string_view false_word) {
  std::string out;
  size_t at = 0;
  for (const VariableOccurrence& o : occurrences) {
    out += text.substr(at, o.start - at);
    int bit = 0;
    for (size_t i = 0; i < variables.size() && i < bits.size(); ++i) {
      if (variables[i] == o.name) {
        bit = bits[i];
        break;
      }
    }
    out += bit == 1 ? true_word : false_word;
    at = o.end;
  }
  out += text.substr(at);
  return out;
}

// The bits of a row number, first variable first and highest: row 5 of four variables gives 0, 1,
// 0, 1.
std::vector<int> row_bits(uint64_t row, size_t n) {
  std::vector<int> bits(n);
  for (size_t i = 0; i < n; ++i) bits[i] = static_cast<int>((row >> (n - 1 - i)) & 1u);
  return bits;
}

// Writes bits `high` - 1 down to `low`, so 6 from 0 to 3 is "110", and equal bounds give an empty
// text. Counting p one above the bit lets the unsigned loop end when `low` is 0.
std::string bits_text(uint64_t number, unsigned low, unsigned high) {
  std::string out;
  for (unsigned p = high; p > low; --p) out.push_back(((number >> (p - 1)) & 1u) ? '1' : '0');
  return out;
}

// Writes a truth value in the style of the word it replaces, so that the rewritten list still
// looks like the entered one: "0" turns to "1", "T" to "F", "False" to "True", "TRUE" to "FALSE".
// Words of another kind get "true" or "false", with capitals handled the same way.
std::string assignment_word(std::string_view entered, bool value) {
  const std::string lower = ascii_lower(entered);
  if (lower == "0" || lower == "1") return value ? "1" : "0";
  std::string word;
  if (lower == "t" || lower == "f")
    word = value ? "t" : "f";
  else
    word = value ? "true" : "false";
  const bool all_capitals = std::all_of(entered.begin(), entered.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (all_capitals) {
    // The word is made of small letters only at this point, so the shift by the ASCII distance is
    // valid for each of them.
    for (char& c : word) c = static_cast<char>(c - 'a' + 'A');
    return word;
  }
  if (!entered.empty() && entered[0] >= 'A' && entered[0] <= 'Z') return upper_first(word);
  return word;
}

// Draws one line per assignment in counting order: the variables' bits on the left, the computed
// columns on the right. A ringed row outside the table draws nothing.
std::string truth_table_grid(const std::vector<std::string>& variables, const std::vector<TruthColumn>& columns,
                             std::optional<uint64_t> ringed, std::string_view heading) {
  const size_t n = variables.size();
  const uint64_t rows = uint64_t{1} << n;
  const size_t cols = n + columns.size();
  // The header counts as a row and all share 300 units, at most 24 each: 16 assignments give 300 /
  // 17, about 17.6, while 8 would give 33.3 and are held at 24.
  const double h = std::min(300.0 / static_cast<double>(rows + 1), 24.0);
  const double w = std::min(440.0 / static_cast<double>(cols), 72.0);
  // Centres the table in the 300 units below the top 34: 8 assignments take 9 * 24 = 216, so it
  // starts at 42 + 34 = 76.
  const double y0 = (300 - h * static_cast<double>(rows + 1)) * 0.5 + 34;
  const double x0 = (520 - static_cast<double>(cols) * w) * 0.5;
  const double font = std::clamp(0.72 * h, 8.0, 14.0);
  const double b = 0.72 * h;
  const std::string fs = svg_plain(font);
  std::string out;
  plot_title(out, heading);
  // Allows 6.8 units per character and never fewer than 3 characters: a column 72 wide takes 10,
  // one 55 wide takes 8.
  const size_t header_chars = std::max<size_t>(static_cast<size_t>(std::floor(w / 6.8)), 3);
  std::vector<std::string> headers;
  for (size_t k = 0; k < cols; ++k) headers.push_back(k < n ? variables[k] : columns[k - n].name);
  // Variables and computed columns are shortened in one call, so that a variable and a column cut
  // to the same text can be told apart too.
  headers = shorten_labels_apart(headers, header_chars);
  for (size_t k = 0; k < cols; ++k) {
    out += fmt::format(R"(<text class="vqp-bt" x="{}" y="{}" text-anchor="middle" font-size="{}">{}</text>)",
                       f1(x0 + (static_cast<double>(k) + 0.5) * w), f1(y0 + b), fs, escape_svg_text(headers[k]));
  }
  const double rule_x = x0 + static_cast<double>(n) * w;
  out += fmt::format(R"(<line class="vqp-g" x1="{0}" y1="{1}" x2="{0}" y2="{2}"/>)", f1(rule_x), f1(y0),
                     f1(y0 + h * static_cast<double>(rows + 1)));
  out += fmt::format(R"(<line class="vqp-g" x1="{}" y1="{}" x2="{}" y2="{}"/>)", f1(x0), f1(y0 + h),
                     f1(x0 + static_cast<double>(cols) * w), f1(y0 + h));
  for (uint64_t r = 0; r < rows; ++r) {
    const double yr = y0 + static_cast<double>(r + 1) * h;
    for (size_t k = 0; k < n; ++k) {
      // The same bit order as row_bits, so each line shows the assignment its value was solved
      // for.
      out += fmt::format(R"(<text class="vqp-t" x="{}" y="{}" text-anchor="middle" font-size="{}">{}</text>)",
                         f1(x0 + (static_cast<double>(k) + 0.5) * w), f1(yr + b), fs, (r >> (n - 1 - k)) & 1u);
    }
    for (size_t j = 0; j < columns.size(); ++j) {
      const double cx = x0 + static_cast<double>(n + j) * w;
      // A column shorter than the table counts as missing values, drawn as a dash so as not to
      // pass for 0.
      const std::optional<double> v = r < columns[j].values.size() ? columns[j].values[r] : std::nullopt;
      if (v) {
        out += fmt::format(
            R"(<rect class="{}" x="{}" y="{}" width="{}" height="{}"/><text class="vqp-bt" x="{}" y="{}" text-anchor="middle" font-size="{}">{}</text>)",
            *v == 0 ? "vqp-b4" : "vqp-b", f1(cx + 3), f1(yr + 1), f1(w - 6), f1(h - 2), f1(cx + w / 2), f1(yr + b),
            fs, escape_svg_text(sig_text(*v)));
      } else {
        out += fmt::format(R"(<text class="vqp-t" x="{}" y="{}" text-anchor="middle" font-size="{}">-</text>)",
                           f1(cx + w / 2), f1(yr + b), fs);
      }
    }
    // Drawn after the row's cells, since SVG paints later shapes on top; it reaches 2 units beyond
    // the table on either side.
    if (ringed && *ringed == r) {
      out += fmt::format(R"(<rect class="vqp-k" x="{}" y="{}" width="{}" height="{}"/>)", f1(x0 - 2), f1(yr),
                         f1(static_cast<double>(cols) * w + 4), f1(h));
    }
  }
  return out;
}

// Lays the values out as a Karnaugh map, the first half of the variables down the side and the
// rest along the top. An odd count gives the columns the extra variable: five make 4 rows by 8
// columns.
std::string karnaugh_map_grid(const std::vector<std::string>& variables,
                              const std::vector<std::optional<double>>& values, std::optional<uint64_t> ringed,
                              std::string_view heading) {
  const size_t n = variables.size();
  const unsigned p = static_cast<unsigned>(n / 2);
  const unsigned q = static_cast<unsigned>(n - p);
  const uint64_t rows = uint64_t{1} << p;
  const uint64_t cols = uint64_t{1} << q;
  // Square cells, limited by width, height and a cap of 48: a 4 by 8 map gets min(47.5, 60, 48) =
  // 47.5, an 8 by 8 map min(47.5, 30, 48) = 30.
  const double l = std::min({380.0 / static_cast<double>(cols), 240.0 / static_cast<double>(rows), 48.0});
  const double font = std::clamp(0.4 * l, 8.0, 14.0);
  const double x0 = (380 - static_cast<double>(cols) * l) * 0.5 + 120;
  std::string out;
  plot_title(out, heading);
  std::vector<std::string> row_names(variables.begin(), variables.begin() + p);
  std::vector<std::string> col_names(variables.begin() + p, variables.end());
  out += fmt::format(
      R"(<text class="vqp-l" x="{}" y="48" text-anchor="middle">{}</text><text class="vqp-l" x="{}" y="{}" text-anchor="end">{}</text>)",
      f1(x0 + static_cast<double>(cols) * l / 2), escape_svg_text(joined(col_names, " ")), f1(x0 - 40), f1(68),
      escape_svg_text(joined(row_names, " ")));
  // Gray code: successive numbers differ in one bit, as 00, 01, 11, 10, so neighbouring cells
  // differ in a single variable. That is what makes groups visible in the map.
  auto gray = [](uint64_t k) { return k ^ (k >> 1); };
  for (uint64_t j = 0; j < cols; ++j) {
    out += fmt::format(R"(<text class="vqp-lt" x="{}" y="{}" text-anchor="middle">{}</text>)",
                       f1(x0 + (static_cast<double>(j) + 0.5) * l), f1(68), bits_text(gray(j), 0, q));
  }
  for (uint64_t r = 0; r < rows; ++r) {
    const double yr = 74 + static_cast<double>(r) * l;
    out += fmt::format(R"(<text class="vqp-lt" x="{}" y="{}" text-anchor="end">{}</text>)", f1(x0 - 6),
                       f1(yr + l / 2 + 4), bits_text(gray(r), 0, p));
    for (uint64_t j = 0; j < cols; ++j) {
      const double x = x0 + static_cast<double>(j) * l;
      // Turns the cell's place back into a row number, since `values` and `ringed` are in counting
      // order. With five variables, row 2 and column 3 have codes 11 and 010, which makes 11010,
      // index 26.
      const uint64_t index = (gray(r) << q) | gray(j);
      const std::optional<double> v = index < values.size() ? values[index] : std::nullopt;
      if (v) {
        out += fmt::format(
            R"(<rect class="{}" x="{}" y="{}" width="{}" height="{}"/><text class="vqp-bt" x="{}" y="{}" text-anchor="middle" font-size="{}">{}</text>)",
            *v == 0 ? "vqp-b4" : "vqp-b", f1(x), f1(yr), f1(l - 2), f1(l - 2), f1(x + l / 2 - 1),
            f1(yr + l / 2 + 0.35 * font), svg_plain(font), escape_svg_text(sig_text(*v)));
      } else {
        // A cell without a value keeps its square but has no number in it.
        out += fmt::format(R"(<rect class="vqp-f" x="{}" y="{}" width="{}" height="{}"/>)", f1(x), f1(yr), f1(l - 2),
                           f1(l - 2));
      }
      if (ringed && *ringed == index) {
        // The cell is drawn 2 units short of its pitch, so this outline leaves 2 units on every
        // side and ends where the next cell begins, which therefore doesn't cover it.
        out += fmt::format(R"(<rect class="vqp-k" x="{}" y="{}" width="{}" height="{}"/>)", f1(x - 2), f1(yr - 2),
                           f1(l + 2), f1(l + 2));
      }
    }
  }
  return out;
}

// Reads the primary output if it has a usable value, else the first output that has; with none
// there is no figure, even for formulas. That choice serves assignment lists only, as
// formula_table looks for a Boolean output itself.
std::optional<BuiltFigure> truth_table_figure(SampleBudget& budget, const AnswerView& view) {
  std::optional<std::string> shown;
  if (output_reading(view.outputs, view.primary)) {
    shown = view.primary;
  } else {
    for (const AnswerOutput& o : view.outputs) {
      if (reading_of(o.value)) {
        shown = o.name;
        break;
      }
    }
  }
  if (!shown) return std::nullopt;
  const std::vector<std::pair<std::string, std::string>> texts = text_inputs(view);
  for (const auto& [name, text] : texts) {
    // The first text that reads as an assignment list settles the matter: if its table can't be
    // made, neither later texts nor formulas are tried.
    if (std::optional<std::vector<AssignmentEntry>> entries = read_assignment_list(text))
      return assignment_table(budget, view, name, text, *entries, *shown);
  }
  return formula_table(budget, view, texts);
}

}  // namespace vq
