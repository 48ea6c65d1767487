// The planner's composed figures.
#include "figures/composed.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "figures/bars.h"
#include "figures/cells.h"
#include "figures/values.h"

namespace vq {

namespace {

constexpr size_t kMaxComplexOutputs = 4;
constexpr size_t kMaxLetters = 400;
constexpr size_t kMaxShifts = 40;

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? std::string(sep) : std::string()) + items[i];
  return out;
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string letters_of(std::string_view text) {
  std::string out;
  for (char c : text)
    if (ascii_letter(c)) out.push_back(c);
  return out;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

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

  std::vector<RootTrack> tracks;
  const Knob* knob = knobs.empty() ? nullptr : &knobs.front();
  if (knob != nullptr) {
    const uint64_t left = samples_left(budget);
    const uint64_t n = std::clamp<uint64_t>(std::max<uint64_t>(std::min<uint64_t>(left, 9), left * 3 / 10), 2, 31);
    const std::vector<double> values = sample_values(*knob, n);
    struct Answered {
      double x;
      std::vector<std::optional<std::pair<double, double>>> roots;
    };
    std::vector<Answered> answered;
    for (size_t i : sample_order(values.size())) {
      if (!sample_gates_open(budget)) break;
      std::optional<Outcome> answer = next_sample(budget, inputs_with_sample(view.given, *knob, values[i]));
      if (!answer) continue;
      const std::vector<AnswerOutput> outputs = answer_outputs(*budget.engine, view.key, *answer);
      Answered a{values[i], {}};
      for (const AnswerOutput* c : complex) {
        std::optional<std::pair<double, double>> z;
        for (const AnswerOutput& o : outputs) {
          if (o.name == c->name) {
            z = complex_from_json(o.value);
            break;
          }
        }
        a.roots.push_back(z);
      }
      answered.push_back(std::move(a));
    }
    std::stable_sort(answered.begin(), answered.end(), [](const Answered& a, const Answered& b) { return a.x < b.x; });
    for (size_t k = 0; k < complex.size(); ++k) {
      RootTrack track{complex[k]->name, {}};
      for (const Answered& a : answered)
        if (a.roots[k]) track.points.push_back(*a.roots[k]);
      tracks.push_back(std::move(track));
    }
  }
  const bool circle = std::any_of(view.outputs.begin(), view.outputs.end(), [](const AnswerOutput& o) {
    return o.label.find("radius") != std::string::npos || o.name == "radius";
  });
  const std::string body = complex_roots_figure(tracks, roots, circle, view.summary);
  std::string title = knob != nullptr ? fmt::format("The roots in the complex plane as {} varies", knob_symbol(*knob))
                                      : std::string("The roots in the complex plane");
  std::vector<std::string> texts;
  for (const RootMark& r : roots) texts.push_back(fmt::format("{} = {}", r.name, complex_text(r.re, r.im)));
  std::string caption = fmt::format("Your inputs give {}.", joined(texts, ", "));
  if (knob != nullptr) {
    const auto [lo, hi] = sweep_range(*knob);
    caption += fmt::format(" The lines trace each root as {} runs from {} to {} (the other inputs as entered).",
                           knob_symbol(*knob), sig_text(lo), sig_text(hi));
  }
  if (circle) caption += " Dashed: the unit circle.";
  return BuiltFigure{std::move(title), body, std::move(caption)};
}

std::optional<BuiltFigure> matrix_cells_figure(const AnswerView& view) {
  for (const AnswerOutput& o : view.outputs) {
    if (o.name.find("edge") != std::string::npos) continue;
    std::optional<std::vector<std::vector<double>>> m = numeric_matrix(o.value);
    if (!m || m->size() * m->front().size() < 2) continue;
    const size_t rows = m->size(), cols = m->front().size();
    std::vector<std::string> row_labels, col_labels;
    for (size_t i = 1; i <= rows; ++i) row_labels.push_back(std::to_string(i));
    for (size_t j = 1; j <= cols; ++j) col_labels.push_back(std::to_string(j));
    const std::string body = heat_cells(*m, row_labels, col_labels, view.summary);
    const std::string label = o.label.empty() ? o.name : o.label;
    return BuiltFigure{fmt::format("{} ({} x {})", shorten_text(computed_title(label), 60), rows, cols), body,
                       fmt::format("Each cell is one entry of {} for your inputs (row by row; shade by size and sign).",
                                   o.name)};
  }
  return std::nullopt;
}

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
      if (out.size() != in.size()) continue;
      bool same = true;
      for (size_t i = 0; i < in.size() && same; ++i) same = upper(in[i]) == upper(out[i]);
      if (same) continue;
      std::vector<std::string> labels;
      BarSeries shifts{"", {}};
      for (size_t i = 0; i < in.size() && labels.size() < kMaxShifts; ++i) {
        labels.push_back(std::string{in[i], out[i]});
        shifts.values.push_back(static_cast<double>(((upper(out[i]) - upper(in[i])) % 26 + 26) % 26));
      }
      if (labels.size() < 2) continue;
      const std::string body = bar_chart(labels, {shifts}, {}, "Letter (in, out)", "Shift in the alphabet", view.summary);
      return BuiltFigure{
          fmt::format("How far each letter of {} moves", name), body,
          fmt::format("For each letter of {} and the same position of {}: how many places along the alphabet (A to Z, "
                      "wrapping round) it moved{}.",
                      name, o.name, in.size() > kMaxShifts ? " (first 40 letters)" : "")};
    }
  }
  return std::nullopt;
}

}  // namespace vq
