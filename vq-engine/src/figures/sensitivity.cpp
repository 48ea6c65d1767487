// The sensitivity figure: sampling a knob, deciding, drawing and describing.
#include "figures/sensitivity.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "base/unicode.h"
#include "figures/bends.h"
#include "figures/series.h"

namespace vq {

namespace {

constexpr int kMaxSteps = 400;
constexpr size_t kStepsGoodSamples = 15;
constexpr size_t kMaxNarrowing = 25;
constexpr size_t kYLabelChars = 34;
constexpr size_t kBandQuestionChars = 24;
// The request's label is shortened to this many characters.
constexpr size_t kMarkerLabelChars = 40;
// What the "Marked" sentence adds where the request's value stands on the
// zero line: a range narrowed round it would have hidden the line's shape.
constexpr std::string_view kOnZeroLine = ", which stands on the zero line at this scale";

struct Sample {
  double x = 0;
  std::vector<std::optional<double>> values;  // per plotted series
  std::optional<std::string> category;
  bool good() const {
    return category.has_value() || std::any_of(values.begin(), values.end(), [](const auto& v) { return v.has_value(); });
  }
};

bool shows_unit(const std::string& unit) { return !unit.empty() && unit != "1"; }

const AnswerOutput* find_output(const std::vector<AnswerOutput>& outputs, std::string_view name) {
  for (const AnswerOutput& o : outputs)
    if (o.name == name) return &o;
  return nullptr;
}

Sample read_sample(double x, const std::vector<AnswerOutput>& outputs, const Knob& knob) {
  Sample s;
  s.x = x;
  for (const OutputRef& ref : knob.series) s.values.push_back(output_ref_value(outputs, ref));
  s.category = output_category_text(outputs, knob.categorical);
  return s;
}

// Samples of one knob, gathered under the budget.
class Sampler {
 public:
  Sampler(SampleBudget& budget, const AnswerView& view, const Knob& knob) : budget_(budget), view_(view), knob_(knob) {}

  // Re-solves at x: a sample, a value that took too long, or a no-answer sample.
  void attempt(double x) {
    std::optional<Outcome> answer = next_sample(budget_, inputs_with_sample(view_.given, knob_, x));
    if (answer) {
      samples.push_back(read_sample(x, answer_outputs(*budget_.engine, view_.key, *answer), knob_));
    } else if (budget_.tripped) {
      too_long.push_back(x);
    } else {
      Sample empty;
      empty.x = x;
      empty.values.assign(knob_.series.size(), std::nullopt);
      samples.push_back(std::move(empty));
    }
  }
  void take_user_sample() {
    if (user_taken_) return;
    user_taken_ = true;
    samples.push_back(read_sample(knob_.value, view_.outputs, knob_));
  }
  bool taken(double x) const {
    return std::any_of(samples.begin(), samples.end(), [&](const Sample& s) { return s.x == x; }) ||
           std::find(too_long.begin(), too_long.end(), x) != too_long.end();
  }
  // Visits the values coarse to fine; the user's value is always taken.
  void visit(const std::vector<double>& values) {
    for (size_t i : sample_order(values.size())) {
      const double x = values[i];
      if (taken(x)) continue;
      if (same_sample_value(x, knob_.value)) {
        take_user_sample();
        continue;
      }
      if (!sample_gates_open(budget_)) continue;
      attempt(x);
    }
    sort();
  }
  // Whole steps out from the user's value until enough answers.
  void walk(size_t n) {
    take_user_sample();
    const size_t max_tries = 4 * std::max<size_t>(n, 24);
    size_t tried = 0;
    for (int k = 1; k <= kMaxSteps; ++k) {
      for (double x : {knob_.value - k, knob_.value + k}) {
        if ((knob_.min && x < *knob_.min) || (knob_.max && x > *knob_.max)) continue;
        if (tried >= max_tries || good_count() > kStepsGoodSamples || !sample_gates_open(budget_)) {
          sort();
          return;
        }
        ++tried;
        attempt(x);
      }
    }
    sort();
  }
  size_t good_count() const {
    return static_cast<size_t>(std::count_if(samples.begin(), samples.end(), [](const Sample& s) { return s.good(); }));
  }
  void sort() {
    std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.x < b.x; });
  }

  std::vector<Sample> samples;
  std::vector<double> too_long;

 private:
  SampleBudget& budget_;
  const AnswerView& view_;
  const Knob& knob_;
  bool user_taken_ = false;
};

// The work the samples where lines bend may take beyond the even ones, as
// a share of theirs: a figure takes a fifth more time at most.
constexpr uint64_t kBendWorkShare = 5;
// Samples left below which a figure takes none where its lines bend: a
// budget this tight keeps them for the figures after it.
constexpr uint64_t kLeftForBends = 24;

// Whether the budget leaves samples for bends: enough of them, and as many
// as its run count allows. Where the work of costly solves or the clock
// allows fewer, the figures after this one need them.
bool room_for_bends(const SampleBudget& budget) {
  const uint64_t left = samples_left(budget);
  const uint64_t runs_left = sample_run_gate(budget) > budget.runs ? sample_run_gate(budget) - budget.runs : 0;
  return left >= kLeftForBends && left >= runs_left;
}

// The sampler of more samples of the knob's lines, while the budget's gates
// are open and its measured work stays within `until` steps: a sample that
// gives no answer is a gap in every line.
BendSampler more_samples(Sampler& sampler, SampleBudget& budget, size_t lines, uint64_t until) {
  return [&sampler, &budget, lines, until](double x) -> std::optional<std::vector<std::optional<double>>> {
    if (!sample_gates_open(budget) || budget.total > until) return std::nullopt;
    const size_t before = sampler.samples.size();
    sampler.attempt(x);
    if (sampler.samples.size() == before) return std::vector<std::optional<double>>(lines);
    return sampler.samples.back().values;
  };
}

std::vector<BendSample> bend_samples(const Sampler& sampler) {
  std::vector<BendSample> samples;
  for (const Sample& s : sampler.samples) insert_sample(samples, BendSample{s.x, s.values});
  return samples;
}

// Samples added where the lines drawn through the samples bend, at most
// `most` and half the samples left. The turns are measured on the axes the
// chart will draw about: x over the samples' range (logarithmic for a knob
// of that class), y over the values of every line or over their bulk. The
// number added.
size_t refine_bends(Sampler& sampler, SampleBudget& budget, const Knob& knob, size_t n, uint64_t until) {
  if (sampler.samples.size() < 3 || !room_for_bends(budget)) return 0;
  const uint64_t most = std::min<uint64_t>(n, samples_left(budget) / 2);
  const size_t lines = knob.series.size();
  std::vector<BendSample> samples = bend_samples(sampler);
  const bool log_x = knob.scale == ScaleClass::Log && samples.front().x > 0;
  const BendFrame frame{BendAxis{samples.front().x, samples.back().x, log_x, kPlotWidth},
                        {BendAxis{std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::quiet_NaN(), false, kPlotHeight}},
                        std::vector<size_t>(lines, 0)};
  const size_t taken = sample_bends(samples, {frame, bulk_frame(frame)}, more_samples(sampler, budget, lines, until), most,
                                    kBendTolerance, kBendProbes);
  sampler.sort();
  return taken;
}

// Samples added where the lines bend on the axes the chart drew (x from lo
// to hi, y as drawn), at most n and half the samples left. The number
// added.
size_t refine_on_drawn_axes(Sampler& sampler, SampleBudget& budget, const Knob& knob, size_t n, uint64_t until,
                            double lo, double hi, const AxisScale& y) {
  if (!room_for_bends(budget)) return 0;
  const uint64_t most = std::min<uint64_t>(n, samples_left(budget) / 2);
  const size_t lines = knob.series.size();
  std::vector<BendSample> samples = bend_samples(sampler);
  const BendFrame frame{BendAxis{lo, hi, knob.scale == ScaleClass::Log && lo > 0, kPlotWidth},
                        {drawn_bend_axis(y)},
                        std::vector<size_t>(lines, 0)};
  const size_t taken = sample_bends(samples, {frame}, more_samples(sampler, budget, lines, until), most);
  sampler.sort();
  return taken;
}

// Outputs the answer writes as whole numbers (a number of roots or of
// equilibria) are counts, and so is their axis.
bool series_are_counts(const AnswerView& view, const Knob& knob) {
  return std::all_of(knob.series.begin(), knob.series.end(), [&](const OutputRef& ref) {
    const AnswerOutput* o = find_output(view.outputs, ref.name);
    if (o == nullptr) return false;
    const JsonValue* v = &o->value;
    if (ref.index) {
      if (!v->is_array() || v->items().size() <= *ref.index) return false;
      v = &v->items()[*ref.index];
    }
    return v->is_number() && v->number_text().find_first_not_of("-0123456789") == std::string::npos;
  });
}

// Samples halving the gap round each jump of a count, the widest first,
// until every jump lies within a pixel of where the count changes: a count
// drawn as steps rises at the middle of the two samples around its jump,
// which samples spread over a plot's width put pixels off. A jump is two
// neighbouring samples that answer with different counts; at most `most`
// samples, while the budget's gates are open. The number taken.
size_t refine_jumps(Sampler& sampler, SampleBudget& budget, const Knob& knob, size_t most) {
  size_t taken = 0;
  const bool log_x = knob.scale == ScaleClass::Log;
  while (taken < most && sample_gates_open(budget)) {
    const std::vector<Sample>& s = sampler.samples;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Sample& sample : s)
      if (sample.good()) {
        lo = std::min(lo, sample.x);
        hi = std::max(hi, sample.x);
      }
    if (!(hi > lo) || (log_x && !(lo > 0))) return taken;
    auto pixel = [&](double x) {
      return log_x ? (std::log10(x) - std::log10(lo)) / (std::log10(hi) - std::log10(lo)) * kPlotWidth
                   : (x - lo) / (hi - lo) * kPlotWidth;
    };
    // The widest jump still more than a pixel wide.
    std::optional<double> mid;
    double widest = 1;
    for (size_t i = 1; i < s.size(); ++i) {
      const Sample& a = s[i - 1];
      const Sample& b = s[i];
      if (!a.good() || !b.good()) continue;
      const bool jumps = a.values != b.values;
      const double gap = pixel(b.x) - pixel(a.x);
      if (!jumps || !(gap > widest)) continue;
      const double m = log_x ? std::sqrt(a.x) * std::sqrt(b.x) : a.x + (b.x - a.x) / 2;
      if (!(m > a.x && m < b.x)) continue;
      widest = gap;
      mid = m;
    }
    if (!mid) return taken;
    sampler.attempt(*mid);
    sampler.sort();
    ++taken;
  }
  return taken;
}

// Whether a line of the chart turns at one of its points by more than
// kUnresolvedBend pixels on the axes drawn: x over [lo, hi], y as drawn.
bool lines_unresolved(const std::vector<PlotSeries>& series, double lo, double hi, bool log_x,
                      const AxisScale& drawn_y) {
  BendFrame frame{BendAxis{lo, hi, log_x, kPlotWidth}, {drawn_bend_axis(drawn_y)}, {0}};
  return std::any_of(series.begin(), series.end(), [&](const PlotSeries& line) {
    std::vector<BendSample> samples;
    for (const SeriesPoint& p : line.points)
      insert_sample(samples, BendSample{p.x, {p.valid ? std::optional<double>(p.y) : std::nullopt}});
    return largest_bend(samples, frame) > kUnresolvedBend;
  });
}

// What a yes-or-no band answers, for its key: the verdict's label without
// its aside ("|R| <= 1", "asymptotically stable") where that is short, else
// the output's name ("resonant").
std::string band_question(const std::vector<AnswerOutput>& outputs, const std::string& name) {
  const std::string label = strip_parenthetical(output_label(outputs, name));
  return utf8_count(label) <= kBandQuestionChars ? label : name;
}

// An output's label as output_ref_label writes it ("First root, entry 2
// (s)"), but whole: the caption has the room, and a label cut inside its
// aside would leave a bracket open where the caption goes on.
std::string whole_ref_label(const std::vector<AnswerOutput>& outputs, const OutputRef& ref) {
  const AnswerOutput* output = find_output(outputs, ref.name);
  std::string label = capitalize_first((output != nullptr && !output->label.empty()) ? output->label : ref.name);
  if (ref.index) label += fmt::format(", entry {}", *ref.index + 1);
  if (output != nullptr && shows_unit(output->unit)) label += fmt::format(" ({})", output->unit);
  return label;
}

// Whether two series have a value at the same samples, equal to within a
// billionth of their size: drawn, one would lie wholly under the other.
bool same_values(const std::vector<SeriesPoint>& a, const std::vector<SeriesPoint>& b) {
  if (a.size() != b.size()) return false;
  double size = 0;
  for (const SeriesPoint& p : a)
    if (p.valid) size = std::max(size, std::fabs(p.y));
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].valid != b[i].valid || a[i].x != b[i].x) return false;
    if (a[i].valid && !(std::fabs(a[i].y - b[i].y) <= 1e-9 * size)) return false;
  }
  return std::isfinite(size);
}

// The text naming one entry of a list ("..., entry 1") made to name the
// entries drawn ("..., entries 1 to 4"), where the lines are entries of one
// list; the text as it is otherwise.
std::string entries_named(std::string text, const std::vector<OutputRef>& refs) {
  if (refs.size() < 2 || !refs.front().index) return text;
  std::vector<size_t> entries;
  for (const OutputRef& r : refs) {
    if (!r.index || r.name != refs.front().name) return text;
    entries.push_back(*r.index + 1);
  }
  std::sort(entries.begin(), entries.end());
  const std::string one = fmt::format(", entry {}", *refs.front().index + 1);
  const size_t at = text.find(one);
  if (at == std::string::npos) return text;
  bool consecutive = true;
  for (size_t i = 1; i < entries.size(); ++i) consecutive = consecutive && entries[i] == entries[i - 1] + 1;
  std::string many;
  if (consecutive) {
    many = fmt::format(", entries {} to {}", entries.front(), entries.back());
  } else {
    for (size_t i = 0; i < entries.size(); ++i)
      many += (i == 0 ? ", entries " : i + 1 == entries.size() ? " and " : ", ") + std::to_string(entries[i]);
  }
  return text.replace(at, one.size(), many);
}

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? std::string(sep) : std::string()) + items[i];
  return out;
}

}  // namespace

namespace {

// The axes a sensitivity chart drew: x from lo to hi, and y; and whether a
// line still turns by more than kUnresolvedBend pixels at a sample there.
struct DrawnAxes {
  double lo = 0, hi = 0;
  AxisScale y;
  bool unresolved = false;
};

// The chart, title and caption of the samples taken, `counts` whether the
// series are counts (series_are_counts); none when too few answer or
// nothing varies.
std::optional<BuiltFigure> sensitivity_chart(const Sampler& sampler, const AnswerView& view, const Knob& knob,
                                             bool counts, DrawnAxes& axes) {
  const double u = knob.value;
  // Whether to draw.
  std::vector<const Sample*> good;
  for (const Sample& s : sampler.samples)
    if (s.good()) good.push_back(&s);
  if (good.size() < ((knob.step || knob.integer) ? 2u : 3u)) return std::nullopt;
  std::vector<std::string> categories;
  for (const Sample* s : good)
    if (s->category && std::find(categories.begin(), categories.end(), *s->category) == categories.end())
      categories.push_back(*s->category);
  const bool shade = categories.size() >= 2 && categories.size() <= 4;
  bool any_value = false;
  double vmin = 0, vmax = 0;
  for (const Sample* s : good) {
    for (const std::optional<double>& v : s->values) {
      if (!v) continue;
      vmin = any_value ? std::min(vmin, *v) : *v;
      vmax = any_value ? std::max(vmax, *v) : *v;
      any_value = true;
    }
  }
  const bool flat = !any_value || vmax - vmin <= 1e-12 * std::max(std::fabs(vmax), std::fabs(vmin));
  if (flat && !shade) return std::nullopt;

  // The range and the samples drawn in it.
  double xlo = good.front()->x, xhi = good.front()->x;
  for (const Sample* s : good) {
    xlo = std::min(xlo, s->x);
    xhi = std::max(xhi, s->x);
  }
  const double plot_lo = std::min(xlo, u), plot_hi = std::max(xhi, u);
  std::vector<const Sample*> drawn;
  for (const Sample& s : sampler.samples)
    if (s.x >= plot_lo && s.x <= plot_hi) drawn.push_back(&s);

  std::vector<PlotSeries> series;
  // The answers that give a series no value (a root that is complex, an
  // equilibrium that does not exist there): counted among the solutions,
  // not drawn, and said so.
  std::vector<std::pair<std::string, size_t>> valueless;
  if (!flat) {
    for (size_t k = 0; k < knob.series.size(); ++k) {
      PlotSeries ps{output_ref_short_name(knob.series[k]), {}};
      size_t present = 0, missing = 0;
      for (const Sample* s : drawn) {
        const std::optional<double>& v = s->values[k];
        ps.points.push_back(SeriesPoint{v.has_value(), s->x, v.value_or(0)});
        present += v.has_value();
        missing += (!v || !std::isfinite(*v)) && s->good();
      }
      if (present < 2) continue;
      if (missing > 0) valueless.emplace_back(ps.name, missing);
      series.push_back(std::move(ps));
    }
  }
  // Bands alone show no value of the answer and no point of the user's: a
  // plot without a line is no figure.
  if (series.empty()) return std::nullopt;
  // Entries that take the same value at every sample (the two sides of a
  // symmetric profile) would draw one line over the other, the key of the
  // lower naming a line no one sees: they share one line, and its key names
  // them all.
  std::vector<std::string> shared;
  for (size_t k = 0; k < series.size(); ++k)
    for (size_t j = series.size(); j-- > k + 1;)
      if (same_values(series[k].points, series[j].points)) {
        shared.push_back(fmt::format("{} and {}", series[k].name, series[j].name));
        series[k].name += ", " + series[j].name;
        series.erase(series.begin() + static_cast<std::ptrdiff_t>(j));
      }
  std::vector<BandMark> bands;
  if (shade) {
    const std::string answers = band_question(view.outputs, knob.categorical.value_or(""));
    for (const Sample* s : drawn) {
      BandMark mark{s->x, s->category};
      if (s->category && (*s->category == "yes" || *s->category == "no"))
        mark.key = fmt::format("{}: {}", answers, *s->category);
      bands.push_back(std::move(mark));
    }
  }

  // The marker at the user's own value.
  SeriesPoint marker;
  std::string marker_label;
  std::optional<double> y0;
  if (!flat && !knob.series.empty()) y0 = output_ref_value(view.outputs, knob.series.front());
  const std::string first_name = knob.series.empty() ? std::string() : output_ref_short_name(knob.series.front());
  // The answer's value, with the digits that tell it from what it is judged
  // against.
  std::string y0_text;
  if (y0) {
    const AnswerOutput* o = find_output(view.outputs, knob.series.front().name);
    y0_text = o != nullptr ? output_number_text(*o, *y0) : sig_text(*y0);
  }
  if (y0) {
    marker = SeriesPoint{true, u, *y0};
    // The first line may be shared by entries of the same values
    // ("u[1], u[4]"): the label names them all, as its key does.
    std::string names =
        !series.empty() && series.front().name.starts_with(first_name + ", ") ? series.front().name : first_name;
    for (size_t at = names.find(", "); at != std::string::npos; at = names.find(", ", at)) names.replace(at, 2, " = ");
    // A number of a text is named by its digits in the caption; beside its
    // value the label needs no more than which text it is in.
    const std::string symbol = knob.source == KnobSource::TextInteger && knob.occurrence == 0
                                   ? text_number_place(knob)
                                   : knob_symbol(knob);
    marker_label = fmt::format("{} = {} at {} = {}", names, y0_text, symbol, sig_text(u));
    // Where a number of a text named by which it is ("the second power 2
    // in g") would run the label past its length, the caption says where.
    if (knob.source == KnobSource::TextInteger && utf8_count(marker_label) > kMarkerLabelChars)
      marker_label = fmt::format("{} = {}", names, y0_text);
  }

  // Labels.
  std::string y_label;
  if (!series.empty()) {
    if (knob.series.size() == 1 || series.size() == 1) {
      y_label = output_ref_label(view.outputs, knob.series.front());
      if (utf8_count(y_label) > kYLabelChars) {
        const AnswerOutput* o = find_output(view.outputs, knob.series.front().name);
        y_label = first_name + (o != nullptr && shows_unit(o->unit) ? fmt::format(" ({})", o->unit) : "");
      }
    } else {
      const AnswerOutput* o = find_output(view.outputs, knob.series.front().name);
      const bool unit = !knob.series.front().index && o != nullptr && shows_unit(o->unit);
      y_label = unit ? fmt::format("Value ({})", o->unit) : "Value";
    }
  }
  double height = 340;
  std::vector<size_t> nowhere;
  ChartShown shown;
  const std::string body =
      series_figure(series, bands, plot_lo, plot_hi, knob_axis_label(knob), y_label, marker, marker_label,
                    view.summary, knob.step.has_value() || knob.integer, knob.scale == ScaleClass::Log, false,
                    SeriesAxis{.x_counts = knob.integer, .y_counts = counts}, &height, &nowhere, &shown,
                    &axes.y);
  // Lines of a continuous knob that still turn sharply at a sample on the
  // axes drawn only join their samples there, and the caption says so.
  axes.lo = plot_lo;
  axes.hi = plot_hi;
  axes.unresolved = !knob.step && !knob.integer && !knob.explicit_values &&
                    lines_unresolved(series, plot_lo, plot_hi, knob.scale == ScaleClass::Log && plot_lo > 0, axes.y);

  // The entries drawn, by their names ("u[1]", "u[2], u[4]").
  std::vector<OutputRef> drawn_refs;
  for (const OutputRef& ref : knob.series)
    for (const PlotSeries& ps : series)
      if ((", " + ps.name + ",").find(", " + output_ref_short_name(ref) + ",") != std::string::npos)
        drawn_refs.push_back(ref);
  const std::string label =
      (!knob.series.empty() && !flat)
          ? entries_named(whole_ref_label(view.outputs, knob.series.front()), drawn_refs)
          : output_label(view.outputs, knob.categorical.value_or(""));
  const std::string title_label = (!knob.series.empty() && !flat)
                                      ? entries_named(output_ref_title(view.outputs, knob.series.front(), 60), drawn_refs)
                                      : title_words(strip_parenthetical(label), 60);
  std::string title = fmt::format("{} as {} varies", capitalize_first(title_label),
                                  decapitalize_first_word(knob_title_name(knob, 50)));

  const std::string unit = shows_unit(knob.unit) ? " " + knob.unit : std::string();
  std::string caption = fmt::format(
      "{} as {} runs from {}{}, every other input as you entered it ({} solutions).",
      capitalize_first(strip_parenthetical(label)), knob_symbol(knob), range_text(xlo, xhi), unit, good.size());
  // The answers of a whole-number input are drawn as dots alone: the
  // caption says why there is no line.
  const bool dots = std::any_of(shown.series.begin(), shown.series.end(), [](const SeriesShown& s) { return s.dots; });
  if (dots)
    caption += fmt::format(" Each dot is the answer at a whole value of {}, which takes no values in between, so no "
                           "line joins them.",
                           knob_symbol(knob));
  for (const std::string& pair : shared)
    caption += fmt::format(" {} take the same values throughout and share {}.", pair,
                           dots ? "one set of dots" : "one line");
  for (const auto& [name, missing] : valueless)
    caption += fmt::format(" For {} of them {} has no finite real value, and {} left out.",
                           missing == 1 ? std::string("one") : std::to_string(missing), name,
                           missing == 1 ? "it is" : "they are");
  // Answers off the plot that no line runs in from (past a jump or a gap,
  // or dots alone, whose answers have no lines).
  for (size_t k = 0; k < nowhere.size() && k < series.size(); ++k) {
    if (nowhere[k] == 0) continue;
    const bool dots = k < shown.series.size() && shown.series[k].dots;
    caption += fmt::format(" For {} of them {} lies off the plot{}, and {} left out.",
                           nowhere[k] == 1 ? std::string("one") : std::to_string(nowhere[k]), series[k].name,
                           dots ? "" : " with no line to it", nowhere[k] == 1 ? "it is" : "they are");
  }
  if (axes.unresolved) caption += fmt::format(" {}", kUnresolvedSentence);
  // Answers off the plot whose lines run to its edge and no further, how
  // many: a line cut there would read as data that ends at the edge.
  for (size_t k = 0; k < shown.series.size() && k < series.size(); ++k) {
    const SeriesShown& one = shown.series[k];
    const size_t off = one.off_plot - std::min(one.off_plot, k < nowhere.size() ? nowhere[k] : 0);
    if (off > 0 && !one.cut)
      caption += fmt::format(" For {} of them {} lies off the plot, its line cut at the plot's edge.",
                             off == 1 ? std::string("one") : std::to_string(off), series[k].name);
  }
  // The request's mark on the zero line is said with the mark below.
  const bool on_zero = shown.mark_on_zero;
  shown.mark_on_zero = false;
  std::vector<std::string> names;
  for (const PlotSeries& s : series) names.push_back(s.name);
  caption += hidden_series_text(names, shown, false);
  const size_t unanswered = static_cast<size_t>(std::count_if(drawn.begin(), drawn.end(), [](const Sample* s) { return !s->good(); }));
  if (unanswered > 0)
    caption += fmt::format(" Values in this range where the inputs admit no answer ({} of {}) are left out.",
                           unanswered, drawn.size());
  const size_t slow = static_cast<size_t>(std::count_if(sampler.too_long.begin(), sampler.too_long.end(),
                                                        [&](double x) { return x >= plot_lo && x <= plot_hi; }));
  if (slow > 0)
    caption += fmt::format(" {} value{} that would take too long to compute here {} left out.", slow,
                           slow == 1 ? "" : "s", slow == 1 ? "is" : "are");
  // A number inside a text has no name of its own to write "your ... =" of:
  // it is named by its digits as written.
  if (y0 && knob.source == KnobSource::TextInteger) {
    caption += fmt::format(" Marked: {}, as you wrote it, gives {} = {}{}.", text_number_name(knob), first_name,
                           y0_text, on_zero ? kOnZeroLine : "");
  } else if (y0) {
    // An input and the output of one name (an entry of a state stepped on)
    // are told apart.
    const std::string knob_name = knob_symbol(knob);
    caption += fmt::format(" Marked: your {} = {}{} gives {}{} = {}{}.", knob_name, sig_text(u), unit,
                           knob_name == first_name ? "the new " : "", first_name, y0_text,
                           on_zero ? kOnZeroLine : "");
  }
  if (shade)
    caption += fmt::format(" Shaded by {}: {}.",
                           decapitalize_first_word(output_label(view.outputs, knob.categorical.value_or(""))),
                           joined(categories, ", "));
  return BuiltFigure{std::move(title), body, std::move(caption), height};
}

}  // namespace

std::optional<BuiltFigure> sensitivity_figure(SampleBudget& budget, const AnswerView& view, const Knob& knob,
                                              size_t n, bool last) {
  if (knob.series.empty() && !knob.categorical) return std::nullopt;
  const bool counts = series_are_counts(view, knob);
  Sampler sampler(budget, view, knob);
  size_t refined = 0;
  const uint64_t work_before = budget.total;
  uint64_t until = 0;

  if (knob.scale == ScaleClass::Steps) {
    sampler.walk(n);
  } else {
    sampler.visit(sample_values(knob, std::max<size_t>(n, 3)));
    // Where most of the range gives no answer, look again between the answers.
    const bool continuous = !knob.explicit_values && !knob.step && !knob.integer;
    const size_t count = sampler.samples.size();
    const size_t good = sampler.good_count();
    const uint64_t left = samples_left(budget);
    if (continuous && good >= 1 && 2 * (count - good) > count && left >= 8) {
      size_t g1 = count, g2 = 0;
      for (size_t i = 0; i < count; ++i) {
        if (!sampler.samples[i].good()) continue;
        g1 = std::min(g1, i);
        g2 = i;
      }
      const double lo = sampler.samples[g1 > 0 ? g1 - 1 : 0].x;
      const double hi = sampler.samples[std::min(g2 + 1, count - 1)].x;
      const size_t m = std::min<size_t>(std::max<size_t>(8, static_cast<size_t>(left / 2)), kMaxNarrowing);
      std::vector<double> values;
      for (size_t i = 1; i < m; ++i)
        values.push_back(lo + static_cast<double>(i) * (hi - lo) / static_cast<double>(m));
      sampler.visit(values);
    }
    // Where a drawn line turns sharply at a sample, look again on both
    // sides of it, with a quarter as many samples again at most (which keeps
    // the figures within a quarter more time), while half the samples left
    // remain for the figures after this one.
    until = budget.total + (budget.total - work_before) / kBendWorkShare;
    if (continuous && !knob.series.empty()) refined = refine_bends(sampler, budget, knob, n / 4, until);
    // Jumps of a count where they happen, a few halvings each: within a
    // quarter as many samples again, or half of those left where that is
    // more (a figure late in the budget has few samples, spread wide), or
    // all of them in the last figure that samples.
    if (continuous && !knob.series.empty() && counts)
      refine_jumps(sampler, budget, knob,
                   last ? samples_left(budget) : std::max<size_t>(n / 4, samples_left(budget) / 2));
  }

  // The chart; where it zooms in (on the bulk of the values, or on the
  // request's where the others dwarf it) and its lines turn sharply there,
  // more samples where they do, and the chart again.
  DrawnAxes drawn;
  std::optional<BuiltFigure> chart = sensitivity_chart(sampler, view, knob, counts, drawn);
  const bool continuous = !knob.explicit_values && !knob.step && !knob.integer && knob.scale != ScaleClass::Steps;
  if (chart && drawn.unresolved && continuous && !knob.series.empty() &&
      refined < n / 4 &&
      refine_on_drawn_axes(sampler, budget, knob, n / 4 - refined, until, drawn.lo, drawn.hi, drawn.y) > 0)
    chart = sensitivity_chart(sampler, view, knob, counts, drawn);
  return chart;

}

}  // namespace vq
