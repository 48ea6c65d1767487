// The planner's composed figures.
#include "figures/composed.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "base/ascii.h"
#include "base/num.h"
#include "base/unicode.h"
#include "figures/bars.h"
#include "figures/categories.h"
#include "figures/cells.h"
#include "figures/series.h"
#include "figures/text_extent.h"
#include "figures/values.h"

namespace vq {

namespace {

// root_locus_figure stops collecting complex outputs at this count, so later ones in the answer
// get neither a mark nor a track.
constexpr size_t kMaxComplexOutputs = 4;
// Counts the ASCII letters of the input text, not its characters; letter_shifts_figure passes over
// a longer text and tries the next input.
constexpr size_t kMaxLetters = 400;
// The caption in letter_shifts_figure writes this number out as "first 40 letters", so the two
// have to change together.
constexpr size_t kMaxShifts = 40;

// The separator goes before each item but the first, so an empty list gives an empty text and a
// single item stands alone.
std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? std::string(sep) : std::string()) + items[i];
  return out;
}

// Drops everything but ASCII letters, which loses the positions. Letter i of two such strings may
// be paired only after letters_replaced has accepted the whole texts.
std::string letters_of(std::string_view text) {
  std::string out;
  for (char c : text)
    if (is_ascii_letter(c)) out.push_back(c);
  return out;
}

// Changes a to z only and returns any other character as it is, independent of the locale.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether the output is the input with its letters replaced: as long, with
// every other character (a blank, a digit, an operator) where the input has
// it. Only then does a letter's shift along the alphabet mean something:
// letters counted out of a formula ("y - x**3") and a word of as many
// letters ("center") stand in no relation.
bool letters_replaced(std::string_view in, std::string_view out) {
  if (in.size() != out.size()) return false;
  // A position passes when both characters are letters or both are the same. "ab 1" against "cd 1"
  // passes; "ab1" against "a1b" fails at its second character, where a letter meets a digit.
  // Passing therefore also means that both texts hold equally many letters, at the same places.
  for (size_t i = 0; i < in.size(); ++i)
    if ((!is_ascii_letter(in[i]) || !is_ascii_letter(out[i])) && in[i] != out[i]) return false;
  return true;
}

// The pointer leads into view.inputs and holds only as long as that list stands unchanged. Null
// when no input has the symbol, which callers have to check.
const FigureInput* figure_input(const AnswerView& view, std::string_view name) {
  for (const FigureInput& f : view.inputs)
    if (f.symbol == name) return &f;
  return nullptr;
}

// Whether the present values differ beyond rounding.
bool varies(const std::vector<double>& values) {
  if (values.size() < 2) return false;
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  // The tolerance is relative to the larger magnitude: 1000 and 1000 + 1e-10 count as equal, since
  // 1e-10 is below 1e-9. The strict comparison makes a list of zeros count as not varying.
  return *hi - *lo > 1e-12 * std::max(std::fabs(*lo), std::fabs(*hi));
}

// Closes the gaps, so an index here no longer matches the index of the choice; it serves to judge
// the spread, while the chart takes the list with its gaps.
std::vector<double> present(const std::vector<std::optional<double>>& values) {
  std::vector<double> out;
  for (const std::optional<double>& v : values)
    if (v) out.push_back(*v);
  return out;
}

// The plotted quantity in one re-solve's answer.
std::optional<double> plotted_value(SampleBudget& budget, const AnswerView& view, const GivenInputs& inputs,
                                    const OutputRef& ref) {
  // Draws on the sample budget, so callers take the user's own point from the existing answer
  // instead. Empty both when there is no answer and when the answer does not yield the plotted
  // quantity.
  std::optional<Outcome> answer = next_sample(budget, inputs);
  if (!answer) return std::nullopt;
  return output_ref_value(answer_outputs(*budget.engine, view.key, *answer), ref);
}

// The first n characters of a text.
std::string first_chars(std::string_view text, size_t n) { return std::string(text.substr(0, utf8_byte_offset(text, n))); }

// Among ASCII characters only the blank and the letters pass; a digit, a tab or a line break
// refuses the text. 0xAA is the first alphabetic code point beyond ASCII, so nothing is lost by
// not asking below it.
bool letter_or_space(char32_t cp) {
  if (cp == ' ') return true;
  if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) return true;
  return cp >= 0xAA && uchar_is_alphabetic(cp);
}

// Whether a sample's root lies away from the user's beyond rounding; a root
// the user's answer does not give counts as moved.
bool root_moved(const std::optional<std::pair<double, double>>& base, const std::pair<double, double>& z) {
  if (!base) return true;
  const double scale = std::max(std::hypot(base->first, base->second), std::hypot(z.first, z.second));
  // The distance in the plane is held against the larger of the two magnitudes, so 1 and 1 +
  // 1e-13i count as the same root. Two roots at zero compare 0 > 0 and have not moved.
  return std::hypot(z.first - base->first, z.second - base->second) > 1e-12 * scale;
}

}  // namespace

// Collects in the order of the given inputs and stops at the limit. prefix_figure asks for two, so
// a third letter text has no influence on which of its figures is drawn.
std::vector<std::pair<std::string, std::string>> letter_text_inputs(const AnswerView& view, size_t limit) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : view.given) {
    if (out.size() >= limit) break;
    const FigureInput* f = figure_input(view, name);
    if (f == nullptr || f->type != "text") continue;
    std::optional<std::string> text = input_value_text(value);
    if (!text) continue;
    const std::vector<char32_t> chars = utf8_scalars(*text);
    // The length is counted in code points, as the prefixes are later cut, and not in bytes.
    if (chars.size() < 3 || chars.size() > 400 || !utf8_valid(*text)) continue;
    if (!std::all_of(chars.begin(), chars.end(), letter_or_space)) continue;
    out.emplace_back(name, *text);
  }
  return out;
}

// Gives increasing lengths from 1 to n, at most k of them, the last one n whenever n is not zero.
// Callers rely on that last entry: it is the user's full text, whose value is already known.
std::vector<size_t> prefix_lengths(size_t n, size_t k) {
  std::vector<size_t> out;
  if (k >= n) {
    for (size_t i = 1; i <= n; ++i) out.push_back(i);
    return out;
  }
  if (k <= 1) return {n};
  for (size_t i = 0; i < k; ++i) {
    // Integer division rounds each step down while both ends stay exact: n = 10 and k = 5 give 1,
    // 3, 5, 7, 10.
    const size_t length = i * (n - 1) / (k - 1) + 1;
    if (out.empty() || out.back() != length) out.push_back(length);
  }
  return out;
}

// Labels each prefix by its end, where neighbouring prefixes differ: "ABCDEFGH" becomes "..EFGH".
// The whole prefixes go along to keep_labels_apart because ends can coincide, as for 7 and 8 equal
// letters, which both become "..AAAA".
std::vector<std::string> prefix_labels(const std::vector<size_t>& lengths, std::string_view text) {
  std::vector<std::string> prefixes, out;
  for (size_t length : lengths) {
    prefixes.push_back(first_chars(text, length));
    out.push_back(tail_text(prefixes.back(), 6));
  }
  return keep_labels_apart(prefixes, std::move(out), FigureFont{FigureFace::Mono, 1});
}

// Tries the boolean and choice inputs in the order given and draws the first one whose choices
// change the plotted value. An input that is passed over for lack of variation has already spent
// its samples, which leaves fewer for the next.
std::optional<BuiltFigure> choice_bars_figure(SampleBudget& budget, const AnswerView& view) {
  if (view.main_series.empty()) return std::nullopt;
  const OutputRef& plotted = view.main_series.front();
  const std::string value_label = output_ref_label(view.outputs, plotted);
  for (const auto& [name, value] : view.given) {
    const FigureInput* f = figure_input(view, name);
    if (f == nullptr || (f->type != "boolean" && f->type != "choice")) continue;
    const size_t count = f->choices.size();
    // The user's own choice takes its value from the answer at hand, so one sample fewer than
    // there are choices is enough: 3 left will do for 4 choices.
    if (count < 2 || count > 12 || samples_left(budget) + 1 < count) continue;
    const std::string current = utf8_lower(trim_unicode_space(input_value_text(value).value_or(std::string())));
    std::vector<std::optional<double>> values;
    std::optional<size_t> user;
    for (size_t i = 0; i < count; ++i) {
      const std::string& choice = f->choices[i];
      // Only the first match is taken as the user's; a later choice that differs from it in case
      // alone is solved like the others. Without a match, user stays empty and no bar is the
      // user's.
      if (!user && utf8_lower(choice) == current) {
        user = i;
        values.push_back(output_ref_value(view.outputs, plotted));
      } else {
        values.push_back(plotted_value(budget, view, inputs_with_text(view.given, name, choice), plotted));
      }
    }
    // Choices without a value are left out of this test but keep their place in the chart and in
    // the caption's list.
    if (!varies(present(values))) continue;
    std::vector<std::pair<std::string, std::optional<double>>> lines;
    for (size_t i = 0; i < count; ++i) lines.emplace_back(f->choices[i], values[i]);
    BarChart chart = single_series_bar_chart(f->choices, BarSeries{"", values}, user,
                                             capitalize_first(shorten_text(f->meaning, 50)), value_label, view.summary);
    // The body is moved out while the key is still read further down; that works because they are
    // separate members and the move touches only the body.
    return BuiltFigure{
        fmt::format("{} for each choice of {}", output_ref_title(view.outputs, plotted, 60),
                    decapitalize_first_word(title_words(f->meaning, 50))),
        std::move(chart.body),
        fmt::format("{} for every choice of {}, every other input as you entered it (highlighted: your choice). {}.{}",
                    capitalize_first(strip_parenthetical(value_label)), name, joined(value_lines(lines), "; "),
                    chart.key)};
  }
  return std::nullopt;
}

// One letter text gives a curve over its prefix lengths, two give a matrix of prefix pairs. In
// both, the point of the full input reuses the answer at hand and costs no sample.
std::optional<BuiltFigure> prefix_figure(SampleBudget& budget, const AnswerView& view) {
  if (view.main_series.empty()) return std::nullopt;
  const OutputRef& plotted = view.main_series.front();
  const std::string label = output_ref_label(view.outputs, plotted);
  const std::optional<double> base = output_ref_value(view.outputs, plotted);
  const std::vector<std::pair<std::string, std::string>> texts = letter_text_inputs(view, 2);
  if (texts.size() == 1) {
    const auto& [name, text] = texts.front();
    const size_t n = utf8_count(text);
    // At most 40 points, and no more than the samples left. With none left only the full length
    // remains, which then fails the test for three values below.
    const std::vector<size_t> lengths = prefix_lengths(n, static_cast<size_t>(std::min<uint64_t>(samples_left(budget), 40)));
    PlotSeries series{output_ref_short_name(plotted), {}};
    std::vector<double> values;
    for (size_t length : lengths) {
      const std::optional<double> v =
          length == n ? base : plotted_value(budget, view, inputs_with_text(view.given, name, first_chars(text, length)), plotted);
      // A prefix without an answer keeps its place on the axis, flagged as absent; its 0 is a
      // filler and not a value. Only real values enter the list that is tested for variation.
      series.points.push_back(SeriesPoint{v.has_value(), static_cast<double>(length), v.value_or(0)});
      if (v) values.push_back(*v);
    }
    // The caption quotes the value for the full input, so there is no figure without it, even when
    // the shorter prefixes have values.
    if (!base || values.size() < 3 || !varies(values)) return std::nullopt;
    const std::string body = series_figure({series}, {}, 1, static_cast<double>(n),
                                           fmt::format("Length of the prefix of {}", name), label, SeriesPoint{}, "",
                                           view.summary, true, false, false, SeriesAxis{.x_counts = true});
    return BuiltFigure{fmt::format("{} for growing prefixes of {}", output_ref_title(view.outputs, plotted, 50), name),
                       body,
                       fmt::format("{} for the first 1, 2, ... letters of {}; the last point is your full input ({} = {}).",
                                   capitalize_first(strip_parenthetical(label)), name, output_ref_short_name(plotted),
                                   sig_text(*base))};
  }
  if (texts.size() == 2) {
    // Rounding the root down keeps the whole grid within the budget: 50 samples left give 7 x 7 =
    // 49 cells, of which the full-input cell needs no run. Below 3 a side there is no figure, and
    // 10 a side is the most.
    const uint64_t k = static_cast<uint64_t>(std::floor(std::sqrt(static_cast<double>(samples_left(budget)))));
    if (k < 3) return std::nullopt;
    const size_t m = static_cast<size_t>(std::min<uint64_t>(k, 10));
    const auto& [name_a, text_a] = texts[0];
    const auto& [name_b, text_b] = texts[1];
    const size_t na = utf8_count(text_a), nb = utf8_count(text_b);
    const std::vector<size_t> rows = prefix_lengths(na, m), cols = prefix_lengths(nb, m);
    // Cells start as NaN, which heat_cells draws as an empty frame, so a pair without a finite
    // value needs no further handling.
    std::vector<std::vector<double>> grid(rows.size(), std::vector<double>(cols.size(), std::nan("")));
    size_t finite = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      for (size_t j = 0; j < cols.size(); ++j) {
        std::optional<double> v;
        if (rows[i] == na && cols[j] == nb) {
          v = base;
        } else {
          GivenInputs inputs = inputs_with_text(view.given, name_a, first_chars(text_a, rows[i]));
          // The second replacement starts from the result of the first; starting again from
          // view.given would put the full first text back.
          inputs = inputs_with_text(inputs, name_b, first_chars(text_b, cols[j]));
          v = plotted_value(budget, view, inputs, plotted);
        }
        if (v && std::isfinite(*v)) {
          grid[i][j] = *v;
          ++finite;
        }
      }
    }
    if (finite < 4) return std::nullopt;
    // prefix_lengths ends each side with the full length, which puts the user's own input in the
    // bottom-right cell, as the caption says.
    const std::string body = heat_cells(grid, prefix_labels(rows, text_a), prefix_labels(cols, text_b), view.summary);
    return BuiltFigure{
        fmt::format("{} for the prefixes of {} and {}", output_ref_title(view.outputs, plotted, 50), name_a, name_b),
        body,
        fmt::format("Each cell: {} for the first letters of {} (row, its last letters shown) and of {} (column); the "
                    "bottom-right cell is your full input.",
                    decapitalize_first_word(strip_parenthetical(label)), name_a, name_b)};
  }
  return std::nullopt;
}

// The width a headline has from its start at 96 to 4 short of the
// figure's right edge.
constexpr double kHeadlineRoom = 520 - 4 - 96;

// Runs every pair of sampled values of the two knobs and maps the category each run gives. The
// number of categories and of answered cells is known only after the runs, so a call that returns
// nothing may still have used up samples.
std::optional<BuiltFigure> grid_figure(SampleBudget& budget, const AnswerView& view, const Knob& a, const Knob& b) {
  // 1. The grid side from the samples left: 25 give 5 x 5, 202 and more 11 x 11.
  const uint64_t left = samples_left(budget);
  // Up to 25 samples may all be used, beyond that three fifths of them, 121 at most. 100 left give
  // 60 and so 7 a side; 24 give 4 a side, which is too few for a map.
  const uint64_t m = std::min<uint64_t>(std::max<uint64_t>(std::min<uint64_t>(left, 25), left * 3 / 5), 121);
  const size_t side = static_cast<size_t>(std::floor(std::sqrt(static_cast<double>(m))));
  if (side < 5) return std::nullopt;
  const size_t n = std::min<size_t>(side, 11);
  // 2. The values.
  const std::vector<double> xs = pick_evenly(sample_values(a, n - 1), n);
  // pick_evenly holds an axis to n values and keeps its first and last, so the grid stays within
  // the side worked out above.
  const std::vector<double> ys = pick_evenly(sample_values(b, n - 1), n);
  if (xs.empty() || ys.empty()) return std::nullopt;
  // 3. The cells, each category by its whole text; why a cell stays blank
  // is counted as it happens.
  const std::optional<std::string>& verdict = view.first_categorical;
  std::vector<CategoryCell> cells;
  std::vector<std::string> categories;
  size_t refused = 0, slow = 0, not_run = 0, without = 0;
  for (size_t j = 0; j < ys.size(); ++j) {
    for (size_t i = 0; i < xs.size(); ++i) {
      // Kept from before the call, because only a change in this counter tells a run that gave no
      // answer from one that never started.
      const uint64_t runs = budget.runs;
      std::optional<Outcome> answer =
          next_sample(budget, inputs_with_sample(inputs_with_sample(view.given, a, xs[i]), b, ys[j]));
      if (!answer) {
        // The expression picks the counter to raise. An unchanged run count means the sample was
        // not started; otherwise a tripped budget means it took too long, and what remains is an
        // input that admits no answer.
        ++(budget.runs == runs ? not_run : budget.tripped ? slow : refused);
        continue;
      }
      if (!verdict) continue;
      std::optional<std::string> category =
          output_category_full_text(answer_outputs(*budget.engine, view.key, *answer), verdict);
      if (!category) {
        ++without;
        continue;
      }
      if (std::find(categories.begin(), categories.end(), *category) == categories.end()) {
        // A fifth category is more than the map can tell apart.
        if (categories.size() >= 4) return std::nullopt;
        categories.push_back(*category);
      }
      // The cell holds the whole category text for now; the short names can be chosen only when
      // all categories are known.
      cells.push_back(CategoryCell{i, j, *category});
    }
  }
  // A long category goes into the legend by a shorter name, while the
  // names stay apart; the caption says what each stands for.
  const std::vector<std::string> whole = categories;
  for (std::string& c : categories) c = category_legend_name(c);
  // One clash takes all names back to their whole texts. The map finds a cell's colour by its
  // name, so two categories with one name would be painted and listed as one.
  if (std::any_of(categories.begin(), categories.end(),
                  [&](const std::string& c) { return std::count(categories.begin(), categories.end(), c) > 1; }))
    categories = whole;
  // Built after the names are settled: where they went back to the whole texts, nothing is
  // shortened and the caption gets no such sentence.
  std::vector<std::string> stands_for;
  for (size_t k = 0; k < categories.size(); ++k)
    if (categories[k] != whole[k])
      stands_for.push_back(fmt::format("\"{}\" is short for \"{}\"", categories[k], whole[k]));
  // Both lists have the same order, so an index into the whole texts also names the short form.
  // The search finds an entry for each cell, since its category was listed before the cell was
  // added.
  for (CategoryCell& cell : cells) {
    const auto at = std::find(whole.begin(), whole.end(), cell.category);
    cell.category = categories[static_cast<size_t>(at - whole.begin())];
  }
  // 4. Enough to show.
  if (categories.size() < 2 || cells.size() <= 7 || !verdict) return std::nullopt;
  // An entry of a vector or matrix is named by its place in the input.
  auto axis_label = [&](const Knob& k, bool y_axis) {
    if (k.source == KnobSource::Entry) return knob_axis_label(k, y_axis);
    const FigureInput* f = figure_input(view, k.input);
    return input_axis_label(f != nullptr ? f->meaning : k.label, k.unit);
  };
  // The request's own category as the legend names it: the cells are runs
  // at their centres, and the one under the ring may give another.
  //
  // The ring and its dot are the request's green: where another category's
  // cells are green and the request's are not, the headline names the
  // request's, so that the green does not read as that one.
  std::string headline = view.summary;
  std::string own;
  const std::optional<std::string> mine = output_category_full_text(view.outputs, verdict);
  if (mine) {
    const auto at = std::find(whole.begin(), whole.end(), *mine);
    // When no cell gives the request's category, its whole text is used, and category_map adds
    // that to the legend if it rings the point. Without a category own stays empty and the ring is
    // not filled.
    own = at != whole.end() ? categories[static_cast<size_t>(at - whole.begin())] : *mine;
    const std::vector<size_t> colours = category_colours(categories);
    constexpr size_t kGreen = 1;
    // The first test also guards the index in the third: colours has entries only for categories
    // that some cell shows. The headline is left alone where the summary already contains the
    // name.
    if (at != whole.end() && std::find(colours.begin(), colours.end(), kGreen) != colours.end() &&
        colours[static_cast<size_t>(at - whole.begin())] != kGreen && view.summary.find(own) == std::string::npos) {
      // After the answer where the line holds both, else first: the
      // headline is cut at its end.
      headline = fmt::format("{}: {}", view.summary, own);
      if (class_text_width(headline, "vqp-mt") > kHeadlineRoom) headline = fmt::format("{}: {}", own, view.summary);
    }
  }
  const std::string body = category_map(xs, ys, cells, categories, a.value, b.value, axis_label(a, false),
                                        axis_label(b, true), headline, own);
  const std::string label = capitalize_first(output_label(view.outputs, *verdict));
  std::string caption =
      fmt::format("{} for {} of the {} x {} combinations of {} and {} around your inputs (the other inputs as "
                  "entered); the ring marks your inputs, which give {}.{}",
                  label, cells.size(), xs.size(), ys.size(), knob_symbol(a), knob_symbol(b), mine.value_or(std::string()),
                  map_own_category_text(xs, ys, cells, a.value, b.value, own));
  if (!stands_for.empty()) caption += fmt::format(" In the legend, {}.", joined(stands_for, "; "));
  // Why cells are blank, as it was found.
  std::vector<std::string> blanks;
  if (refused > 0) blanks.push_back(fmt::format("{} admit no answer", refused));
  if (slow > 0) blanks.push_back(fmt::format("{} would take too long to compute here", slow));
  if (not_run > 0) blanks.push_back(fmt::format("{} were not computed in the time the figures have", not_run));
  if (without > 0)
    blanks.push_back(
        fmt::format("{} give no {}", without, decapitalize_first_word(output_label(view.outputs, *verdict))));
  // When refusals are the only reason, the plain sentence below says it without a count. With 3
  // refused and 2 not run the caption reads "Blank cells: 3 admit no answer, 2 were not computed
  // in the time the figures have."
  if (blanks.size() == 1 && refused > 0) blanks.clear();
  caption += blanks.empty() ? std::string(" Blank cells admit no answer.")
                            : fmt::format(" Blank cells: {}.", joined(blanks, ", "));
  return BuiltFigure{fmt::format("{} over {} and {}", title_words(label, 50), knob_symbol(a), knob_symbol(b)), body,
                     std::move(caption)};
}

// Marks the complex outputs of the user's answer and traces them along the first knob that moves
// one. Without such a knob the marks alone make the figure, so only an answer with no complex
// output gives none.
std::optional<BuiltFigure> root_locus_figure(SampleBudget& budget, const AnswerView& view,
                                             const std::vector<Knob>& knobs) {
  std::vector<const AnswerOutput*> complex;
  for (const AnswerOutput& o : view.outputs) {
    if (complex.size() >= kMaxComplexOutputs) break;
    if (o.value.is_object() && o.value.find("re") != nullptr && o.value.find("im") != nullptr) complex.push_back(&o);
  }
  if (complex.empty()) return std::nullopt;
  std::vector<RootMark> roots;
  for (const AnswerOutput* o : complex)
    if (std::optional<std::pair<double, double>> z = complex_from_json(o->value))
      roots.push_back(RootMark{o->name, z->first, z->second});

  // The first knob that moves a root draws the tracks: a knob whose first two
  // answers (its ends, in sample order) leave every root where the user's
  // inputs put it, such as a time or an initial value, is passed over for
  // the next, as is one that gives no two answers in four tries.
  std::vector<RootTrack> tracks;
  const Knob* knob = nullptr;
  std::vector<const Knob*> unmoving;
  if (!knobs.empty()) {
    const uint64_t left = samples_left(budget);
    // The samples aimed at for a knob: all of up to 9 left, later three tenths of them, held
    // between 2 and 31. 50 left give 15, and 200 left give 31.
    const uint64_t n = std::clamp<uint64_t>(std::max<uint64_t>(std::min<uint64_t>(left, 9), left * 3 / 10), 2, 31);
    // One answered sample. Its roots run parallel to the list of complex outputs, with an empty
    // entry where the answer lacks one, so that index k means the same output in each sample.
    struct Answered {
      double x;
      std::vector<std::optional<std::pair<double, double>>> roots;
    };
    // Shared by the candidates and cleared for each, so that after the loop it holds the samples
    // of the knob that moved a root, if one did.
    std::vector<Answered> answered;
    for (const Knob& candidate : knobs) {
      if (!sample_gates_open(budget)) break;
      const std::vector<double> values = sample_values(candidate, n);
      answered.clear();
      bool moved = false;
      size_t tried = 0;
      for (size_t i : sample_order(values.size())) {
        // Tested before each run: two answers without movement, or four tries, end the search on
        // this knob. Once a root has moved neither limit holds, and the knob's remaining values
        // are run while the budget allows.
        if (!sample_gates_open(budget) || (!moved && (answered.size() == 2 || tried == 4))) break;
        ++tried;
        std::optional<Outcome> answer = next_sample(budget, inputs_with_sample(view.given, candidate, values[i]));
        if (!answer) continue;
        const std::vector<AnswerOutput> outputs = answer_outputs(*budget.engine, view.key, *answer);
        Answered a{values[i], {}};
        for (const AnswerOutput* c : complex) {
          std::optional<std::pair<double, double>> z;
          // Outputs are matched by name and not by place, so a root is compared with the same root
          // of the user's answer. A root missing from the sample stays empty and does not count as
          // moved.
          for (const AnswerOutput& o : outputs) {
            if (o.name == c->name) {
              z = complex_from_json(o.value);
              break;
            }
          }
          if (z) moved = moved || root_moved(complex_from_json(c->value), *z);
          a.roots.push_back(z);
        }
        answered.push_back(std::move(a));
      }
      if (moved) {
        knob = &candidate;
        break;
      }
      if (tried > 0) unmoving.push_back(&candidate);
    }
    // The samples were run in sample order, the ends first. Sorted by the knob's value they let
    // each track follow the knob instead of jumping back and forth.
    std::stable_sort(answered.begin(), answered.end(), [](const Answered& a, const Answered& b) { return a.x < b.x; });
    for (size_t k = 0; knob != nullptr && k < complex.size(); ++k) {
      RootTrack track{complex[k]->name, {}};
      for (const Answered& a : answered)
        if (a.roots[k]) track.points.push_back(*a.roots[k]);
      tracks.push_back(std::move(track));
    }
  }
  const bool circle = std::any_of(view.outputs.begin(), view.outputs.end(), [](const AnswerOutput& o) {
    return o.label.find("radius") != std::string::npos || o.name == "radius";
  });
  std::vector<std::string> named_alone;
  // Has to run before the caption is written, because it fills named_alone with the roots that
  // could be labelled only by name.
  const std::string body = complex_roots_figure(tracks, roots, circle, view.summary, &named_alone);
  std::string title = knob != nullptr ? fmt::format("The roots in the complex plane as {} varies", knob_symbol(*knob))
                                      : std::string("The roots in the complex plane");
  std::vector<std::string> texts;
  for (const RootMark& r : roots) texts.push_back(fmt::format("{} = {}", r.name, complex_text(r.re, r.im)));
  std::string caption = fmt::format("Your inputs give {}.", joined(texts, ", "));
  if (knob != nullptr) {
    const auto [lo, hi] = sweep_range(*knob);
    caption += fmt::format(" The lines trace each root as {} runs from {} (the other inputs as entered).",
                           knob_symbol(*knob), range_text(lo, hi));
  } else if (unmoving.size() == 1) {
    const auto [lo, hi] = sweep_range(*unmoving.front());
    caption += fmt::format(" They do not move as {} runs from {} (the other inputs as entered).",
                           knob_symbol(*unmoving.front()), range_text(lo, hi));
  } else if (!unmoving.empty()) {
    std::vector<std::string> names;
    for (const Knob* k : unmoving) names.push_back(knob_symbol(*k));
    // The last name is taken off so that the rest can be joined by commas before the "and". At
    // least two names are here, since a single one was handled above, so the joined part is not
    // empty.
    const std::string last = names.back();
    names.pop_back();
    caption += fmt::format(" They do not move as any of {} and {} varies (the other inputs as entered).",
                           joined(names, ", "), last);
  }
  if (circle) caption += " Dashed: the unit circle.";
  // Roots whose whole labels would stand over the lines are labelled by
  // name, their values given above.
  if (named_alone.size() == 1)
    caption += fmt::format(" {} is labelled by its name alone: every spot for its whole label lies over a line.",
                           named_alone.front());
  if (named_alone.size() > 1) {
    const std::string last = named_alone.back();
    named_alone.pop_back();
    caption += fmt::format(" {} and {} are labelled by their names alone: every spot for their whole labels lies "
                           "over a line.",
                           joined(named_alone, ", "), last);
  }
  return BuiltFigure{std::move(title), body, std::move(caption)};
}

// Draws the first output that reads as a numeric matrix of at least two entries, passing over
// those with "edge" in their name. It uses only the answer at hand and takes no samples.
std::optional<BuiltFigure> matrix_cells_figure(const AnswerView& view) {
  for (const AnswerOutput& o : view.outputs) {
    if (o.name.find("edge") != std::string::npos) continue;
    std::optional<std::vector<std::vector<double>>> m = numeric_matrix(o.value);
    if (!m || m->size() * m->front().size() < 2) continue;
    const size_t rows = m->size(), cols = m->front().size();
    std::vector<std::string> row_labels, col_labels;
    // Rows and columns are numbered from 1, as entries of a matrix usually are, and not by their
    // index.
    for (size_t i = 1; i <= rows; ++i) row_labels.push_back(std::to_string(i));
    for (size_t j = 1; j <= cols; ++j) col_labels.push_back(std::to_string(j));
    const std::string body = heat_cells(*m, row_labels, col_labels, view.summary);
    const std::string label = o.label.empty() ? o.name : o.label;
    return BuiltFigure{fmt::format("{} ({} x {})", title_words(computed_title(label), 60), rows, cols), body,
                       fmt::format("Each cell is one entry of {} for your inputs (row by row; shade by size and sign).",
                                   o.name)};
  }
  return std::nullopt;
}

// Looks for a text input and a text output that differ only in their letters, and draws how far
// each letter moved. The first pair that fits, in the order of the inputs and then of the outputs,
// makes the figure.
std::optional<BuiltFigure> letter_shifts_figure(const AnswerView& view) {
  for (const auto& [name, value] : view.given) {
    const FigureInput* input = nullptr;
    for (const FigureInput& f : view.inputs) {
      if (f.symbol == name) {
        input = &f;
        break;
      }
    }
    if (input == nullptr || input->type != "text") continue;
    std::optional<std::string> text = input_value_text(value);
    if (!text) return std::nullopt;
    const std::string in = letters_of(*text);
    if (in.size() < 2 || in.size() > kMaxLetters) continue;
    for (const AnswerOutput& o : view.outputs) {
      if (!o.value.is_string()) continue;
      const std::string out = letters_of(o.value.as_string());
      if (out.size() != in.size() || !letters_replaced(*text, o.value.as_string())) continue;
      bool same = true;
      // Case is ignored here as in the shifts below: an output that only changes the case would
      // give nothing but zero bars, so it is passed over.
      for (size_t i = 0; i < in.size() && same; ++i) same = upper(in[i]) == upper(out[i]);
      if (same) continue;
      std::vector<std::string> labels;
      BarSeries shifts{"", {}};
      for (size_t i = 0; i < in.size() && labels.size() < kMaxShifts; ++i) {
        labels.push_back(std::string{in[i], out[i]});
        // C++ keeps the sign of the dividend in a remainder, so 26 is added before the second one
        // to bring the shift into 0 to 25. Z to C is 2 - 25 = -23 and becomes 3; D to A is -3 and
        // becomes 23.
        shifts.values.push_back(static_cast<double>(((upper(out[i]) - upper(in[i])) % 26 + 26) % 26));
      }
      if (labels.size() < 2) continue;
      BarChart chart = bar_chart(labels, {shifts}, {}, "Letter (in, out)", "Shift in the alphabet", view.summary);
      return BuiltFigure{
          fmt::format("How far each letter of {} moves", name), std::move(chart.body),
          fmt::format("For each letter of {} and the same position of {}: how many places along the alphabet (A to Z, "
                      "wrapping round) it moved{}.{}",
                      name, o.name, in.size() > kMaxShifts ? " (first 40 letters)" : "", chart.key)};
    }
  }
  return std::nullopt;
}

}  // namespace vq
