// Every figure of random valid requests of every capability, checked for
// what a reader counts on whatever the inputs: the document renders, no
// shortened text cuts a number, the tick labels of an axis are distinct, the
// request's mark lies on the plot, no text is drawn over another or beyond
// the figure, legend labels are whole (or cut past their length and not
// alike), labels under bars are whole, no line crosses a label inside a plot
// that lacks a halo, every root marked in the complex plane has its label,
// no label stands on a mark or nearer another mark than its own, no leader
// line runs over a label, a mark or another leader, the request's ring sits
// on its own stem, no key covers lines or marks while a corner is clear, the
// frame runs through no text and every arrowhead can be seen, every plot
// draws something, a caption counts what the plot draws, a profile of grid
// values is one line, data spreads over its axes, a log axis has three
// labelled ticks, an axis of counts whole ones and a line along counts no
// break between two samples, no coordinate lies far outside the figure, the
// request's mark stands visibly at its value, a line is dotted at every
// point or none, labels keep clear of other marks (reference lines and other
// series included) where a spot beside their own, or a leader away, is
// clear, a map's ring shows the request's own category, most of a figure's
// data lie on the plot or its caption says how much does not, the request's
// own line is not flattened by a comparison, a key of a line the plot hides
// says so, every category drawn has a colour and a key of its own,
// headlines and axis labels are cut only between words, labels keep clear
// of the frame's line, values over bars have headroom, axis labels are
// wrapped rather than cut, counts are drawn as steps or dots, the request's
// green names what it marks where a key is green too, solid lines keyed
// stable end where the caption says stability is lost, a title names every
// entry of a list that the key names, the request's mark lies on the curve
// sampled at its value and a marked peak at the curve's top, a sampled
// function is drawn within a pixel between its samples, and a figure that
// marks the answer writes it; against the request itself, that every
// trajectory and solution curve follows its system, that the request's
// label hides no curve while a clear spot is free, and that a count's
// steps rise or fall where the count changes; over the figures of one
// answer, whole numbers drawn as dots or steps, figures that vary different
// things titled apart, a time swept only where the request asks, lines cut
// toward values off the plot counted, no axis zoomed into rounding, counts
// apart from lists, the request's dot on a map apart from the categories,
// labels of marks cut only between words, the request's own line
// readable beside a comparison, and a number of a formula named and swept
// as what it is (a coefficient as a real number, a power over whole ones);
// that paths are said to close only round a centre and as drawn whole, that a path
// stopping before its time says why, that none is drawn longer than its
// caption's time, comes back to its start at another time than it says or
// turns other than the one turn it says, that axes drawn to different scales
// are said with their ratio, that a slope field names exactly the rows and
// columns it leaves blank, that the starts and the equilibrium
// spread over the plot, that dots of whole numbers say why, that a map's
// colours change at the limit its caption states, that the request's
// label keeps off the title's band, that no label of a mark or a value
// lies over a line (or a dot), and that the headlines of the subject's own
// figures are never cut short, not even by a list's own ellipsis; that
// paths stop at the square they are said to stop at, that a near centre's
// paths wind the turns its caption says and paths that wind against the
// equilibrium's type say so, that paths ending on their start's dot are
// said to read as closed, that an orbit of steps takes every step asked for
// with the request's state on it, that a label led away stands within a
// leader's reach or beside the plot with a leader over no line, that grid
// lines stop short of labels, that an axis's ticks and a caption's ranges
// are written in one notation, that a circle of starts is drawn apart
// from a line of equilibria, that the turns a caption says its paths wind
// hold every path drawn, and that no leader crosses a curve, path or
// profile; that a caption says each path once; that a path drawn leaving
// its square is no closed orbit of its system; and the same properties on the figures of the documented
// questions and their checks. A caption's span holds the times it says its
// paths come back at.
//
// VQ_FIGURE_SWEEP_PER_CAPABILITY sets the requests per capability (10 unless
// set); VQ_FIGURE_SWEEP_REPORT names a file that receives every request
// before its figures are drawn (so a crash leaves its request last), every
// fault, the milliseconds each request's figures took, and a last line of
// totals;
// VQ_FIGURE_SWEEP_STRICT=1 checks every property, switched on or not;
// VQ_FIGURE_SWEEP_REQUESTS names a file of requests, one JSON object a line,
// whose solved ones are swept instead of the random draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "figure_checks.h"
#include "figures/answer.h"
#include "figures/categories.h"
#include "figures/entry.h"
#include "figures/sampling.h"
#include "figures/view.h"
#include "handwritten/text_function.h"
#include "random_requests.h"
#include "subject.h"
#include "svg_render.h"

namespace vq {
namespace figures_sweep_test {

constexpr uint64_t kSeed = 0x9E3779B97F4A7C15u;

// Each capability draws from its own generator, seeded from its key, so that
// its requests stay the same whatever the count asked for and whatever the
// other capabilities draw.
Xorshift capability_generator(std::string_view key) {
  uint64_t h = kSeed;
  for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  return Xorshift{h == 0 ? kSeed : h};
}

// Draws of one request before a capability counts as never solved: the
// engine refuses most draws of capabilities with several related inputs.
constexpr int kAttempts = 2000;
constexpr int kDefaultPerCapability = 10;
// Faults shown in one failure message; the report file holds them all.
constexpr size_t kShownFaults = 25;

enum Property {
  kCutNumber,
  kRepeatedTicks,
  kMarkOff,
  kTextOverText,
  kLegendsWhole,
  kBarLabelsWhole,
  kLabelsClearOfLines,
  kRootsLabelled,
  kMarkLabels,
  kLeadersClear,
  kRingOnItsMark,
  kKeysClear,
  kFrameClear,
  kArrowsSeen,
  kPlotsDrawSomething,
  kCaptionsCountWhatIsDrawn,
  kProfilesWhole,
  kDataSpreadOverAxes,
  kLogAxesReadable,
  kCountsOnWholeTicks,
  kCountLinesWhole,
  kNearCoordinates,
  kMarkAtItsValue,
  kDotsOnEveryPoint,
  kLabelsClearOfMarks,
  kMarksOnTheirCurves,
  kCurvesResolved,
  kMarkShowsOwnCategory,
  kLabelsOffTheFrameLine,
  kBarValuesWithHeadroom,
  kAxisLabelsWhole,
  kCountsAsSteps,
  kRequestColourNamed,
  kStabilityKeyKept,
  kDataOnThePlot,
  kOwnLineNotFlattened,
  kHiddenKeysSaid,
  kClosedPathsSaid,
  kStartsReadable,
  kDotsSaid,
  kMapLimitsDrawn,
  kLabelsOffTheTitle,
  kScalesSaid,
  kTurnsAsSaid,
  kBlankRowsNamed,
  kLabelsOverNothing,
  kLabelsOverNoLine,
  kHeadlinesNeverCut,
  kPathsWithinTheirSquare,
  kNearCentreTurnsSaid,
  kWindingAgainstTheTypeSaid,
  kStartDotsSaid,
  kEveryStepStepped,
  kLabelsNearTheirMarks,
  kGridShortOfLabels,
  kTicksInOneNotation,
  kRangesInOneNotation,
  kGuidesApart,
  kTurnsCountEveryPath,
  kLeadersAcrossNoCurve,
  kPathsSaidOnce,
  kProperties
};

// Axes of counts: the entries of a list and the nodes of a grid against
// their index, the index n of a ladder, a number inside a text, every
// integer input of the model as the axis of a varied input names it, and
// every output that counts ("number of equilibria") as a plot of it names
// its axis.
bool counts_axis(std::string_view label) {
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> out = {"Entry", "n", "Node"};
    for (const ProcedureSpec& spec : model_engine().pack.procedures) {
      for (const InputSpec& input : spec.inputs)
        if (input.type == "integer")
          out.push_back(shorten_text(strip_parenthetical(input.meaning.empty() ? input.symbol : input.meaning), 52));
      for (const ProcedureOutput& output : spec.outputs)
        if (output.meaning.starts_with("number of ")) out.push_back(shorten_text(capitalize_first(output.meaning), 48));
    }
    return out;
  }();
  // A power written in a text is whole ("the power 2 in f", "the second
  // power 2 in f"); its coefficients are real numbers.
  static constexpr std::string_view kOrdinals[] = {"first", "second",  "third",  "fourth", "fifth",
                                                   "sixth", "seventh", "eighth", "ninth",  "tenth"};
  const bool power = label.starts_with("the power ") ||
                     (label.starts_with("the ") &&
                      std::any_of(std::begin(kOrdinals), std::end(kOrdinals), [&](std::string_view o) {
                        return label.substr(4).starts_with(std::string(o) + " power ");
                      }));
  return power || std::find(labels.begin(), labels.end(), label) != labels.end();
}

std::vector<std::string> count_axis_faults(const figcheck::FigureLayout& layout) {
  return figcheck::integer_tick_faults(layout, counts_axis);
}

std::vector<std::string> count_line_faults(const figcheck::FigureLayout& layout) {
  return figcheck::unjoined_count_faults(layout, counts_axis);
}

std::vector<std::string> sloped_count_faults(const figcheck::FigureLayout& layout) {
  return figcheck::sloped_count_faults(layout, counts_axis);
}

// Headlines cut short over the subject's own figures, whose headlines name
// the system, its formula, the equilibrium's type or the request's values
// (a formula too long for the line is named by its symbols, the caption
// writing it whole; values too many for it by fewer, or by what the figure
// draws), a list cut with its own ", ..." included. The planner's headlines
// of several values drop whole values to fit.
std::vector<std::string> subject_headline_faults(const figcheck::FigureLayout& layout) {
  if (!figcheck::plot_ink(layout.svg).id.starts_with("vqm-")) return {};
  return figcheck::any_cut_headline_faults(layout);
}

// Ranges a caption writes in two notations.
std::vector<std::string> range_notation_faults(const figcheck::FigureLayout& layout) {
  return figcheck::mixed_caption_notation_faults(layout.caption);
}

// Sentences of a caption that count more paths than it draws.
std::vector<std::string> path_sentence_faults(const figcheck::FigureLayout& layout) {
  return figcheck::contradicting_path_sentence_faults(layout.caption);
}

struct PropertyCheck {
  const char* name;
  const char* test_name;
  std::vector<std::string> (*faults)(const figcheck::FigureLayout&);
  // Whether the figures hold it today; a property not yet held is counted
  // and skipped until its mending lands.
  bool held;
};
const std::array<PropertyCheck, kProperties> kChecks = {{
    {"numbers never cut", "NumbersNeverCut", figcheck::cut_number_faults, true},
    {"distinct tick labels", "TickLabelsDistinct", figcheck::repeated_tick_faults, true},
    {"request's mark on the plot", "RequestMarkOnPlot", figcheck::mark_faults, true},
    {"no text over text", "NoTextOverText", figcheck::overlap_faults, true},
    {"legend labels whole", "LegendLabelsWhole", figcheck::legend_faults, true},
    {"labels under bars whole", "BarLabelsWhole", figcheck::bar_label_faults, true},
    {"no label crossed by a line without its halo", "LabelsClearOfLines", figcheck::crossed_label_faults, true},
    {"every marked root labelled", "RootsLabelled", figcheck::root_label_faults, true},
    {"labels off the marks, nearer their own", "MarkLabelsBesideTheirMarks", figcheck::mark_label_faults, true},
    {"leaders over no label, mark or leader", "LeadersCrossNothing", figcheck::leader_faults, true},
    {"the request's ring on its own mark", "RingOnItsMark", figcheck::ring_faults, true},
    {"keys over nothing while a corner is clear", "KeysCoverNothing", figcheck::key_faults, true},
    {"no text struck through by the frame", "FrameStrikesNoText", figcheck::frame_faults, true},
    {"arrowheads at least 3 px", "ArrowsSeen", figcheck::arrow_faults, true},
    {"no plot with nothing drawn", "PlotsDrawSomething", figcheck::empty_plot_faults, true},
    {"captions count what is drawn", "CaptionsCountWhatIsDrawn", figcheck::caption_count_faults, true},
    {"profiles drawn whole", "ProfilesWhole", figcheck::broken_profile_faults, true},
    {"data spread over its axes", "DataSpreadOverAxes", figcheck::narrow_data_faults, true},
    {"log axes with three labelled ticks", "LogAxesReadable", figcheck::log_tick_faults, true},
    {"counts on whole ticks", "CountsOnWholeTicks", count_axis_faults, true},
    {"lines along counts unbroken", "CountLinesWhole", count_line_faults, true},
    {"no coordinate far outside the figure", "CoordinatesNearTheFigure", figcheck::far_coordinate_faults, true},
    {"the request's mark visibly at its value", "MarkAtItsValue", figcheck::swamped_mark_faults, true},
    {"a line dotted at every point or none", "DotsOnEveryPoint", figcheck::partial_dot_faults, true},
    {"labels clear of other marks where a spot is", "LabelsClearOfMarks", figcheck::crowded_label_faults, true},
    {"the request's mark on its curve, a marked peak at its top", "MarksOnTheirCurves", figcheck::curve_mark_faults,
     true},
    {"sampled functions drawn within a pixel", "CurvesResolved", figcheck::unresolved_curve_faults, true},
    {"a map's mark shows the request's own category", "MarkShowsOwnCategory", figcheck::own_category_faults, true},
    {"labels clear of the frame's line", "LabelsOffTheFrameLine", figcheck::frame_touch_faults, true},
    {"values over bars with headroom", "BarValuesWithHeadroom", figcheck::bar_headroom_faults, true},
    {"axis labels whole", "AxisLabelsWhole", figcheck::cut_axis_label_faults, true},
    {"counts as steps or dots", "CountsAsSteps", sloped_count_faults, true},
    {"the request's green names what it marks", "RequestColourNamed", figcheck::request_colour_faults, true},
    {"a stability key the caption keeps", "StabilityKeyKept", figcheck::stability_key_faults, true},
    {"most data on the plot, or the caption says how much is off", "DataOnThePlot", figcheck::off_plot_data_faults,
     true},
    {"the request's line not flattened by a comparison", "OwnLineNotFlattened", figcheck::flattened_request_faults,
     true},
    {"a key of a hidden line says so", "HiddenKeysSaid", figcheck::hidden_key_faults, true},
    {"paths said to close only where they may and as drawn", "ClosedPathsSaid", figcheck::closed_path_faults, true},
    {"the starts and the equilibrium spread over the plot", "StartsReadable", figcheck::huddled_start_faults, true},
    {"answers drawn as dots say why", "DotsSaid", figcheck::unsaid_dot_faults, true},
    {"a map's colours change at the limit its caption states", "MapLimitsDrawn", figcheck::map_limit_faults, true},
    {"the request's label off the title's band", "LabelsOffTheTitle", figcheck::title_band_label_faults, true},
    {"axes drawn to different scales said, with their ratio", "ScalesSaid", figcheck::unsaid_scale_faults, true},
    {"paths drawn the one turn their caption says", "TurnsAsSaid", figcheck::stated_turn_faults, true},
    {"a slope field's blank rows named exactly", "BlankRowsNamed", figcheck::blank_row_faults, true},
    // Where no spot holds a label of a mark clear of every line and dot, it
    // stands in a shorter form that one does, or is left out and said.
    {"labels of marks over no line or dot", "LabelsOverNothing", figcheck::covered_label_faults, true},
    {"labels of marks and values crossed by no line", "LabelsOverNoLine", figcheck::label_over_line_faults, true},
    {"headlines of the subject's figures never cut short", "SubjectHeadlinesNeverCut", subject_headline_faults,
     true},
    {"paths drawn within the square they are said to stop at", "PathsWithinTheirSquare", figcheck::past_region_faults,
     true},
    {"a near centre's paths wind the turns said", "NearCentreTurnsSaid", figcheck::near_centre_turn_faults, true},
    {"paths that wind against the equilibrium's type said to", "WindingAgainstTheTypeSaid",
     figcheck::contrary_winding_faults, true},
    {"paths ending on their start's dot said to read as closed", "StartDotsSaid", figcheck::start_dot_faults, true},
    {"an orbit of every step asked for, the request's state on it", "EveryStepStepped",
     figcheck::stepped_orbit_faults, true},
    {"labels led away within a leader's reach, or beside the plot over no line", "LabelsNearTheirMarks",
     figcheck::far_label_faults, true},
    {"grid lines short of labels", "GridShortOfLabels", figcheck::grid_label_faults, true},
    {"an axis's ticks in one notation", "TicksInOneNotation", figcheck::mixed_tick_notation_faults, true},
    {"a caption's ranges in one notation", "RangesInOneNotation", range_notation_faults, true},
    {"a circle of starts drawn apart from a line of equilibria", "GuidesApart", figcheck::alike_guide_faults, true},
    {"a turn count that covers every path drawn", "TurnsCountEveryPath", figcheck::uncounted_turn_faults, true},
    {"leaders across no curve, path or profile", "LeadersAcrossNoCurve", figcheck::leader_across_curve_faults, true},
    {"each path said once", "PathsSaidOnce", path_sentence_faults, true},
}};

struct Fault {
  std::string request;
  std::string slug;
  std::string what;
};

// What a reader counts on in legends, keys and titles: a key looks like what
// it stands for, a legend's labels read apart, a title is cut only between
// words, a category has one colour in all the figures of an answer, and a
// category of fixed meaning one colour in every answer.
enum KeyProperty {
  kKeysLookDrawn,
  kLegendLabelsApart,
  kTitlesWhole,
  kCategoryColours,
  kFixedColours,
  kCategoryKeys,
  kHeadlinesWhole,
  kAnswerWritten,
  kTitlesNameEntriesDrawn,
  kKeyProperties
};
struct KeyCheck {
  const char* name;
  const char* test_name;
};
const std::array<KeyCheck, kKeyProperties> kKeyChecks = {{
    {"legend keys look like what they stand for", "KeysLookLikeTheirMarks"},
    {"legend labels read apart", "LegendLabelsReadApart"},
    {"titles cut only between words", "TitlesCutBetweenWords"},
    {"a category has one colour in an answer", "CategoryColourPerAnswer"},
    {"a category of fixed meaning has one colour in every answer", "FixedCategoryColour"},
    {"every category drawn has a colour and a key of its own", "CategoryKeysApart"},
    {"headlines and axis labels cut only between words", "HeadlinesCutBetweenWords"},
    {"a figure that marks the answer writes it", "AnswerWritten"},
    {"a title names every entry drawn", "TitlesNameEntriesDrawn"},
}};

// Categories whose meaning is the same in every answer, and so their colour:
// the verdicts of stability, yes and no, the kinds of roots and the cases of
// damping they give, and the thirteen types of an equilibrium on the
// trace-determinant plane.
bool fixed_meaning(const std::string& category) {
  static constexpr std::string_view kFixed[] = {"yes",
                                                "no",
                                                "stable",
                                                "unstable",
                                                "asymptotically stable",
                                                "two distinct real roots",
                                                "complex conjugate roots",
                                                "one repeated real root",
                                                "overdamped",
                                                "underdamped",
                                                "critically damped",
                                                "undamped",
                                                "saddle",
                                                "stable node",
                                                "unstable node",
                                                "stable spiral",
                                                "unstable spiral",
                                                "center",
                                                "degenerate (line of equilibria)",
                                                "degenerate (shear)",
                                                "degenerate (every point an equilibrium)",
                                                "stable degenerate node",
                                                "unstable degenerate node",
                                                "stable star (proper node)",
                                                "unstable star (proper node)"};
  return std::find(std::begin(kFixed), std::end(kFixed), category) != std::end(kFixed);
}

// The texts a capability's titles are made of, as whole words: its name,
// its inputs' and outputs' symbols and meanings, and the request's own text.
std::vector<std::string> title_vocabulary(const ProcedureSpec& spec, const std::string& request,
                                          const Outcome* answer = nullptr) {
  std::vector<std::string> texts{spec.name, request};
  // The texts the answer gives ("asymptotically stable", "stable node").
  if (answer != nullptr)
    for (const AnswerValue& v : answer->values) {
      texts.push_back(v.name);
      if (v.value.is_string()) texts.push_back(v.value.as_string());
      if (v.value.is_array())
        for (const JsonValue& item : v.value.items())
          if (item.is_string()) texts.push_back(item.as_string());
    }
  for (const InputSpec& i : spec.inputs) {
    texts.push_back(i.symbol);
    texts.push_back(i.meaning);
  }
  for (const ProcedureOutput& o : spec.outputs) {
    texts.push_back(o.symbol);
    texts.push_back(o.meaning);
  }
  return figcheck::words_of(texts);
}

// The words a figure's texts are made of: the capability's and the
// request's, and those of the figure's caption, which names in full what
// its headline may shorten (but for the inputs it sums up at its end, cut
// to their room).
std::vector<std::string> figure_words(const std::vector<std::string>& words, const JsonValue& record) {
  std::vector<std::string> out = words;
  const std::string& caption = record.find("caption")->as_string();
  for (const std::string& w : figcheck::words_of({caption.substr(0, caption.find(" Your inputs: "))}))
    out.push_back(w);
  return out;
}

// The numbers an answer gives: its value and every number of its values,
// lists included.
std::vector<double> answer_numbers(const Outcome& answer) {
  std::vector<double> out;
  auto add = [&](const JsonValue& v) {
    if (v.is_number()) out.push_back(std::strtod(v.number_text().c_str(), nullptr));
  };
  if (answer.value) out.push_back(*answer.value);
  for (const AnswerValue& v : answer.values) {
    add(v.value);
    if (v.value.is_array())
      for (const JsonValue& item : v.value.items()) add(item);
  }
  return out;
}

// A title that names one entry of a list ("..., entry 1 as n varies") over
// a plot whose key names several entries ("u[1]", "u[2]", ...): the title
// says less than the plot draws.
std::vector<std::string> entry_title_faults(const std::string& svg, const std::string& title) {
  const size_t at = title.find("entry ");
  if (at == std::string::npos || at + 6 >= title.size() || !figcheck::is_digit(title[at + 6])) return {};
  size_t entries = 0;
  for (const figcheck::PaintedMark& m : figcheck::painted_marks(svg))
    if (m.key && m.label.size() >= 4 && m.label.back() == ']' && m.label.find('[') != std::string::npos) ++entries;
  if (entries < 2) return {};
  return {"the title \"" + title + "\" names one entry while the key names " + std::to_string(entries)};
}

// The faults of one figure's keys and title, and of the answer it marks.
std::vector<std::pair<KeyProperty, std::string>> key_faults(const std::string& svg, const std::string& title,
                                                           const std::vector<std::string>& words,
                                                           const std::vector<double>& answer) {
  std::vector<std::pair<KeyProperty, std::string>> out;
  for (std::string& f : figcheck::unwritten_answer_faults(figcheck::figure_layout(svg), answer))
    out.emplace_back(kAnswerWritten, std::move(f));
  for (std::string& f : figcheck::legend_key_faults(svg)) out.emplace_back(kKeysLookDrawn, std::move(f));
  for (std::string& f : figcheck::alike_legend_faults(svg)) out.emplace_back(kLegendLabelsApart, std::move(f));
  for (std::string& f : figcheck::title_cut_faults(title, words)) out.emplace_back(kTitlesWhole, std::move(f));
  for (std::string& f : figcheck::category_key_faults(svg)) out.emplace_back(kCategoryKeys, std::move(f));
  for (std::string& f : figcheck::cut_word_faults(figcheck::figure_layout(svg), words))
    out.emplace_back(kHeadlinesWhole, std::move(f));
  for (std::string& f : entry_title_faults(svg, title)) out.emplace_back(kTitlesNameEntriesDrawn, std::move(f));
  return out;
}

// ---- What a sweep over one input reads as, over all the figures of one
// answer: whole numbers drawn as dots or steps, figures that vary
// different things titled apart, times where the request asks, values off
// the plot counted, no axis zoomed into rounding, counts apart from lists,
// the request's dot apart from the categories, labels of marks whole, the
// request's own line readable beside a comparison ----

enum SweepProperty {
  kWholeNumbersAsDots,
  kFiguresTitledApart,
  kTimesWhereAsked,
  kCutLinesCounted,
  kAxesWiderThanRounding,
  kCountsApartFromLists,
  kRequestDotApart,
  kMarkLabelsWhole,
  kOwnLineReadable,
  kTextNumbersAsWritten,
  kSweepProperties
};
struct SweepCheck {
  const char* name;
  const char* test_name;
};
const std::array<SweepCheck, kSweepProperties> kSweepChecks = {{
    {"whole numbers drawn as dots or steps", "WholeNumbersAsDots"},
    {"figures of one answer titled apart", "FiguresTitledApart"},
    {"a time swept where the request asks", "TimesWhereAsked"},
    {"lines cut toward values off the plot counted", "CutLinesCounted"},
    {"no axis zoomed into rounding", "AxesWiderThanRounding"},
    {"counts apart from lists", "CountsApartFromLists"},
    {"the request's dot apart from the categories", "RequestDotApart"},
    {"labels of marks cut only between words", "MarkLabelsWhole"},
    {"the request's own line readable beside a comparison", "OwnLineReadable"},
    {"a number of a formula named and swept as what it is", "TextNumbersAsWritten"},
}};

// An x axis along which an input of whole numbers runs (a number inside a
// text, an integer input); the entries and nodes of a list are profiles.
bool whole_number_axis(std::string_view label) { return label != "Entry" && label != "Node" && counts_axis(label); }

// Whether an input is the time at which the answer is asked ("time",
// "elapsed time", "initial time", "time of the measurement").
bool time_input(const InputSpec& input) {
  const std::string meaning = strip_parenthetical(input.meaning);
  return meaning == "time" || meaning.ends_with(" time") || meaning.starts_with("time of ");
}

// A sweep of a time ("... as t runs from -9.8 to 29.4") that reaches
// negative times while the request's own is not negative.
std::vector<std::string> negative_time_faults(const ProcedureSpec& spec, const JsonValue& request,
                                              const std::string& caption) {
  const JsonValue* inputs = request.find("inputs");
  if (inputs == nullptr) return {};
  for (const InputSpec& input : spec.inputs) {
    if (!time_input(input)) continue;
    const JsonValue* given = inputs->find(input.symbol);
    if (given == nullptr) continue;
    const std::string text = given->is_number() ? given->number_text() : given->is_string() ? given->as_string() : "";
    char* end = nullptr;
    const double own = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || !(own >= 0)) continue;
    const std::string sweep = " as " + input.symbol + " runs from ";
    const size_t at = caption.find(sweep);
    if (at == std::string::npos) continue;
    const double from = std::strtod(caption.c_str() + at + sweep.size(), nullptr);
    if (from < 0)
      return {"a sweep of the time " + input.symbol + " = " + text + " from " + std::to_string(from) + ": \"" +
              figcheck::caption_head(caption) + "\""};
  }
  return {};
}

// One figure of an answer as the sweep reads it.
struct SweptFigure {
  std::string slug, title, caption, svg;
};

// The numbers a formula writes, as a reader counts them: "y^2 - 1.5" two,
// "1e-9*x" one, the digits of a name ("x2") none.
size_t numbers_written(const std::string& text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size();) {
    const bool digit = figcheck::is_digit(text[i]) || (text[i] == '.' && i + 1 < text.size() && figcheck::is_digit(text[i + 1]));
    const bool in_name = i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_' ||
                                   text[i - 1] == '.');
    if (!digit || in_name) {
      ++i;
      continue;
    }
    ++count;
    while (i < text.size() && (figcheck::is_digit(text[i]) || text[i] == '.')) ++i;
    if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      size_t at = i + 1 + (text[i + 1] == '+' || text[i + 1] == '-');
      if (at < text.size() && figcheck::is_digit(text[at]))
        for (i = at; i < text.size() && figcheck::is_digit(text[i]);) ++i;
    }
  }
  return count;
}

// A figure that varies a number written in a formula ("... as the second
// 2 in f runs from ..."): named so that it says which where the formula
// writes others ("the number in f" for y^2 - 1.5 names none), and, for a
// coefficient (not a power, "the power 2 in f"), swept as the real number
// it is, a line, not whole numbers drawn as dots.
std::vector<std::string> text_number_faults(const JsonValue& request, const SweptFigure& figure) {
  const JsonValue* inputs = request.find("inputs");
  if (inputs == nullptr) return {};
  const size_t as = figure.caption.find(" as the ");
  const size_t runs = as == std::string::npos ? as : figure.caption.find(" runs from ", as);
  if (runs == std::string::npos) return {};
  const std::string knob = figure.caption.substr(as + 4, runs - as - 4);  // "the second 2 in f"
  const size_t in = knob.rfind(" in ");
  if (in == std::string::npos) return {};
  const JsonValue* text = inputs->find(knob.substr(in + 4));
  if (text == nullptr || !text->is_string()) return {};
  std::vector<std::string> faults;
  if ((knob.starts_with("the number in ") || knob.starts_with("the power in ")) &&
      numbers_written(text->as_string()) > 1)
    faults.push_back("\"" + knob + "\" names none of the " + std::to_string(numbers_written(text->as_string())) +
                     " numbers of " + text->as_string());
  if (knob.find(" power") == std::string::npos) {
    const std::vector<double> whole = figcheck::whole_dot_values(figcheck::figure_layout(figure.svg));
    if (!whole.empty())
      faults.push_back("the coefficient \"" + knob + "\" of " + text->as_string() + " swept at " +
                       std::to_string(whole.size()) + " whole numbers, dots alone: \"" +
                       figcheck::caption_head(figure.caption) + "\"");
  }
  return faults;
}

// The faults of one answer's figures.
std::vector<std::pair<SweepProperty, std::string>> answer_sweep_faults(const ProcedureSpec* spec,
                                                                       const JsonValue& request,
                                                                       const std::vector<SweptFigure>& figures,
                                                                       const std::vector<std::string>& words) {
  std::vector<std::pair<SweepProperty, std::string>> out;
  auto add = [&](SweepProperty p, const std::string& slug, std::vector<std::string> faults) {
    for (std::string& f : faults) out.emplace_back(p, slug + ": " + f);
  };
  std::vector<std::pair<std::string, std::string>> titles;
  for (const SweptFigure& f : figures) {
    const figcheck::FigureLayout layout = figcheck::figure_layout(f.svg);
    add(kWholeNumbersAsDots, f.slug, figcheck::joined_whole_number_faults(layout, whole_number_axis));
    if (spec != nullptr) add(kTimesWhereAsked, f.slug, negative_time_faults(*spec, request, f.caption));
    add(kCutLinesCounted, f.slug, figcheck::uncounted_cut_line_faults(layout));
    add(kAxesWiderThanRounding, f.slug, figcheck::rounding_axis_faults(layout));
    add(kCountsApartFromLists, f.slug, figcheck::listed_count_faults(f.caption));
    add(kRequestDotApart, f.slug, figcheck::request_dot_colour_faults(layout));
    // The caption names in full what a label may shorten; the small words
    // that join a label's parts ("y = 3 at b = 2") are whole words too.
    std::vector<std::string> own = words;
    for (const char* w : {"at", "of", "in", "on", "for", "and", "to", "the", "a", "with"}) own.push_back(w);
    for (const std::string& w : figcheck::words_of({f.caption.substr(0, f.caption.find(" Your inputs: "))}))
      own.push_back(w);
    add(kMarkLabelsWhole, f.slug, figcheck::cut_mark_label_faults(layout, own));
    add(kOwnLineReadable, f.slug, figcheck::swamped_own_line_faults(layout));
    add(kTextNumbersAsWritten, f.slug, text_number_faults(request, f));
    titles.emplace_back(f.slug, f.title);
  }
  add(kFiguresTitledApart, figures.empty() ? std::string() : figures.front().slug, figcheck::alike_title_faults(titles));
  return out;
}

// ---- Paths drawn against their systems ----

// A number of the request as its figures read it: the answer's SI value of
// that name, else the input's number (or the number its text holds).
std::optional<double> request_number(const JsonValue& request, const Outcome& answer, std::string_view name) {
  for (const auto& [n, v] : answer.si)
    if (n == name && std::isfinite(v)) return v;
  const JsonValue* inputs = request.find("inputs");
  const JsonValue* v = inputs != nullptr ? inputs->find(std::string(name)) : nullptr;
  if (v == nullptr) return std::nullopt;
  const std::string text = v->is_number() ? v->number_text() : v->is_string() ? v->as_string() : std::string();
  char* end = nullptr;
  const double x = std::strtod(text.c_str(), &end);
  if (text.empty() || end == text.c_str() || *end != '\0' || !std::isfinite(x)) return std::nullopt;
  return x;
}

std::optional<std::string> request_text(const JsonValue& request, std::string_view name) {
  const JsonValue* inputs = request.find("inputs");
  const JsonValue* v = inputs != nullptr ? inputs->find(std::string(name)) : nullptr;
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->as_string();
}

// A text compiled over the names as the model compiles what a user types.
std::optional<PyValue> compiled_text(const std::string& text, const std::vector<std::string>& names) {
  PyResultOf<SymExpr> expr = text_to_expression(make_str(text), names);
  if (!expr.ok()) return std::nullopt;
  PyResult function = compile_f64_function(expr.value(), names);
  if (!function.ok() || float_function_of(function.value()) == nullptr) return std::nullopt;
  return function.value();
}

// The entries of a 2 x 2 matrix written "[[a, b], [c, d]]" (or as a JSON
// array of rows) in plain numbers; none otherwise.
std::optional<std::array<double, 4>> matrix_2x2(const JsonValue& request) {
  const JsonValue* inputs = request.find("inputs");
  const JsonValue* a = inputs != nullptr ? inputs->find("A") : nullptr;
  if (a == nullptr) return std::nullopt;
  std::string text;
  if (a->is_string()) {
    text = a->as_string();
  } else {
    const JsonWriteResult written = json_write(*a);
    if (!written.ok()) return std::nullopt;
    text = written.text;
  }
  for (char& c : text)
    if (c == '[' || c == ']' || c == ',') c = ' ';
  std::array<double, 4> out{};
  const char* at = text.c_str();
  for (double& v : out) {
    char* end = nullptr;
    v = std::strtod(at, &end);
    if (end == at || !std::isfinite(v)) return std::nullopt;
    at = end;
  }
  while (*at == ' ') ++at;
  if (*at != '\0') return std::nullopt;
  return out;
}

// The system whose paths a capability's phase figure draws, from the
// request and its answer; none for any other capability, or where a number
// or text is missing.
std::optional<figcheck::PathSystem> drawn_system(const std::string& key, const JsonValue& request,
                                                 const Outcome& answer) {
  auto number = [&](std::string_view name) { return request_number(request, answer, name); };
  if (key == "brusselator_hopf") {
    const std::optional<double> a = number("a"), b = number("b");
    if (!a || !b) return std::nullopt;
    return [a = *a, b = *b](double, double x, double y, double& dx, double& dy) {
      dx = a - (b + 1) * x + x * x * y;
      dy = b * x - x * x * y;
      return true;
    };
  }
  if (key == "competing_species_equilibrium") {
    std::array<double, 6> c{};
    static constexpr const char* kNames[] = {"a1", "b11", "b12", "a2", "b21", "b22"};
    for (size_t i = 0; i < 6; ++i) {
      const std::optional<double> v = number(kNames[i]);
      if (!v) return std::nullopt;
      c[i] = *v;
    }
    return [c](double, double x, double y, double& dx, double& dy) {
      dx = x * (c[0] - c[1] * x - c[2] * y);
      dy = y * (c[3] - c[4] * x - c[5] * y);
      return true;
    };
  }
  if (key == "lotka_volterra_equilibrium") {
    const std::optional<double> a = number("a"), b = number("b"), c = number("c"), d = number("d");
    if (!a || !b || !c || !d) return std::nullopt;
    return [a = *a, b = *b, c = *c, d = *d](double, double x, double y, double& dx, double& dy) {
      dx = a * x - b * x * y;
      dy = -c * y + d * x * y;
      return true;
    };
  }
  if (key == "nonlinear_equilibrium_type" || key == "runge_kutta_4_system") {
    const std::vector<std::string> names = {"t", "x", "y"};
    const std::optional<std::string> f = request_text(request, "f"), g = request_text(request, "g");
    if (!f || !g) return std::nullopt;
    const std::optional<PyValue> F = compiled_text(*f, names), G = compiled_text(*g, names);
    if (!F || !G) return std::nullopt;
    return [F = *F, G = *G](double t, double x, double y, double& dx, double& dy) {
      const double args[] = {t, x, y};
      return float_function_value(*float_function_of(F), args, dx) &&
             float_function_value(*float_function_of(G), args, dy);
    };
  }
  if (key == "slope_field") {
    const std::optional<std::string> f = request_text(request, "f");
    if (!f) return std::nullopt;
    const std::optional<PyValue> F = compiled_text(*f, {"t", "y"});
    if (!F) return std::nullopt;
    return [F = *F](double, double t, double y, double& dt, double& dy) {
      const double args[] = {t, y};
      dt = 1;
      return float_function_value(*float_function_of(F), args, dy);
    };
  }
  if (key == "phase_portrait_2x2") {
    const std::optional<std::array<double, 4>> a = matrix_2x2(request);
    if (!a) return std::nullopt;
    return [a = *a](double, double x, double y, double& dx, double& dy) {
      dx = a[0] * x + a[1] * y;
      dy = a[2] * x + a[3] * y;
      return true;
    };
  }
  return std::nullopt;
}

// The share of its coordinates' own sizes a system's path is followed to:
// populations that sink far below a pixel and come back.
double relative_share(const std::string& key) {
  return key == "lotka_volterra_equilibrium" ? figcheck::kPopulationShare : 0;
}

// The faults of a figure's drawn paths against the system of its request:
// its phase figure, the one that draws trajectories or solution curves.
std::vector<std::string> path_faults(const std::string& key, const JsonValue& request, const Outcome& answer,
                                     const std::string& slug, const figcheck::FigureLayout& layout) {
  if (!slug.ends_with("-phase")) return {};
  const std::optional<figcheck::PathSystem> system = drawn_system(key, request, answer);
  if (!system) return {};
  return figcheck::untrue_path_faults(layout, *system, relative_share(key));
}

// The paths of a figure's trajectories that stop inside the plot before
// their time while the caption does not count them, that are drawn longer
// than the time it says, or that come back to their starts at another time
// than it says.
std::vector<std::string> stop_faults(const std::string& key, const JsonValue& request, const Outcome& answer,
                                     const std::string& slug, const figcheck::FigureLayout& layout) {
  if (!slug.ends_with("-phase")) return {};
  const std::optional<figcheck::PathSystem> system = drawn_system(key, request, answer);
  if (!system) return {};
  std::vector<std::string> faults = figcheck::unsaid_stop_faults(layout, *system, relative_share(key));
  for (std::string& what : figcheck::caption_time_faults(layout, *system, relative_share(key)))
    faults.push_back(std::move(what));
  return faults;
}

// The paths of a figure's trajectories drawn leaving the square their
// caption names that the system brings back to their starts.
std::vector<std::string> leaving_faults(const std::string& key, const JsonValue& request, const Outcome& answer,
                                        const std::string& slug, const figcheck::FigureLayout& layout) {
  if (!slug.ends_with("-phase")) return {};
  const std::optional<figcheck::PathSystem> system = drawn_system(key, request, answer);
  if (!system) return {};
  return figcheck::closed_leaving_faults(layout, *system);
}

// ---- Jumps of a count drawn where the count changes ----

// How far from where its count changes an upright of a count's steps may
// stand: the pixel of rounding, and half of one for the samples'
// halving.
constexpr double kJumpSlack = 1.5;

// The value at a pixel of an axis, from its first and last labelled ticks:
// linearly, or in their logarithms where the ticks read as a log axis.
std::optional<double> axis_value_at(const figcheck::PlotAxis& axis, double px) {
  std::vector<const figcheck::AxisTick*> labelled;
  for (const figcheck::AxisTick& t : axis.ticks)
    if (t.value) labelled.push_back(&t);
  if (labelled.size() < 2 || labelled.front()->px == labelled.back()->px) return std::nullopt;
  const double p0 = labelled.front()->px, p1 = labelled.back()->px;
  const double v0 = *labelled.front()->value, v1 = *labelled.back()->value;
  if (figcheck::reads_linear(axis)) return v0 + (px - p0) * (v1 - v0) / (p1 - p0);
  if (!(v0 > 0 && v1 > 0)) return std::nullopt;
  return std::pow(10.0, std::log10(v0) + (px - p0) * (std::log10(v1) - std::log10(v0)) / (p1 - p0));
}

// The number with the fewest significant digits from lo to hi: 0 where
// they hold it, else the multiple of the largest power of ten that one
// falls on; none where the range is empty or not finite.
std::optional<double> roundest_between(double lo, double hi) {
  if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi)) return std::nullopt;
  if (lo <= 0 && hi >= 0) return 0.0;
  for (int k = static_cast<int>(std::floor(std::log10(std::max(std::fabs(lo), std::fabs(hi))))) + 1; k > -320; --k) {
    const double step = std::pow(10.0, k);
    const double v = std::ceil(lo / step) * step;
    if (v <= hi) return v;
  }
  return std::nullopt;
}

// The uprights of the steps of a count against a knob that runs over a
// range of numbers (a figure of the answers of a varied input, "(41
// solutions)", whose y axis counts, as counts_axis reads its label), each
// against the model: runs at the values kJumpSlack pixels either side of it
// give, in one output, the count the steps hold on one side and another on
// the other. An upright that fails this stands where the count does not
// change.
std::vector<std::string> misplaced_jump_faults(const std::string& key, const JsonValue& request, const Outcome& answer,
                                               const figcheck::FigureLayout& layout) {
  const std::string& caption = layout.caption;
  if (caption.find(" solutions)") == std::string::npos || caption.find(" runs from ") == std::string::npos) return {};
  const Engine& engine = model_engine();
  const SolveRequest asked = solve_request_from_json(request);
  const AnswerView view = read_answer_view(engine, key, answer, answer_outputs(engine, key, answer), asked.inputs);
  std::optional<Knob> knob;
  for (const Knob& k : knob_candidates(view))
    if (!k.integer && caption.find("as " + knob_symbol(k) + " runs from ") != std::string::npos) knob = k;
  if (!knob) return {};
  const figcheck::PlotInk ink = figcheck::plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames) {
    const figcheck::PlotAxis* x = nullptr;
    const figcheck::PlotAxis* y = nullptr;
    for (const figcheck::PlotAxis& axis : ink.axes)
      if (axis.panel == panel) (axis.x ? x : y) = &axis;
    if (x == nullptr || y == nullptr || !counts_axis(y->label) || !figcheck::reads_linear(*y)) continue;
    for (const figcheck::InkElement* curve : figcheck::drawn_curves(ink, panel, frame))
      for (const auto& sub : curve->subpaths)
        for (size_t i = 1; i < sub.size(); ++i) {
          const auto& [ax, ay] = sub[i - 1];
          const auto& [bx, by] = sub[i];
          if (std::fabs(ax - bx) > 0.05 || std::fabs(ay - by) < 1) continue;
          const std::optional<double> from = axis_value_at(*y, ay), to = axis_value_at(*y, by);
          const std::optional<double> left = axis_value_at(*x, ax - kJumpSlack);
          const std::optional<double> right = axis_value_at(*x, ax + kJumpSlack);
          if (!from || !to || !left || !right) continue;
          // The whole counts the steps hold on either side.
          const double before = std::round(*from), after = std::round(*to);
          if (before == after) continue;
          auto counts_at = [&](double v) -> std::optional<std::vector<double>> {
            const Outcome run = solve(engine, key, inputs_with_sample(asked.inputs, *knob, v), asked.target);
            if (run.outcome != "SOLVED") return std::nullopt;
            return answer_numbers(run);
          };
          const std::optional<std::vector<double>> l = counts_at(*left), r = counts_at(*right);
          if (!l || !r || l->size() != r->size()) continue;
          // In some output the count holds on one side as drawn and differs
          // on the other (a level narrower than the slack beside it aside).
          bool changes = false;
          for (size_t k = 0; k < l->size() && !changes; ++k)
            changes = ((*l)[k] == before && (*r)[k] != before) || ((*r)[k] == after && (*l)[k] != after);
          // A count that differs at one value alone (a coefficient of 0 that
          // drops its term, a pole that cancels) is drawn as a level
          // narrower than the slack: the roundest value inside it gives it.
          for (const size_t j : {i + 1, i >= 2 ? i - 2 : sub.size()}) {
            if (changes || j >= sub.size()) continue;
            const auto& [cx, cy] = sub[j];
            const double level_y = j == i + 1 ? by : ay;
            if (std::fabs(cy - level_y) > 0.05 || std::fabs(cx - ax) > 2 * kJumpSlack) continue;
            const std::optional<double> lo = axis_value_at(*x, std::min(ax, cx)), hi = axis_value_at(*x, std::max(ax, cx));
            const std::optional<double> level = axis_value_at(*y, level_y);
            if (!lo || !hi || !level) continue;
            const std::optional<double> round = roundest_between(*lo, *hi);
            const std::optional<std::vector<double>> at = round ? counts_at(*round) : std::nullopt;
            if (!at) continue;
            for (double v : *at) changes = changes || v == std::round(*level);
          }
          if (!changes)
            faults.push_back("a count's step from " + sig_text(before, 4) + " to " + sig_text(after, 4) + " drawn at " +
                             knob_symbol(*knob) + " = " + sig_text(*axis_value_at(*x, ax), 4) +
                             " where the count does not change within " + sig_text(kJumpSlack, 2) + " px: \"" +
                             figcheck::caption_head(caption) + "\"");
        }
  }
  return faults;
}

struct Sweep {
  size_t requests = 0;
  size_t figures = 0;
  std::vector<std::string> unsolved;  // capabilities without one solved draw
  std::vector<Fault> unrendered;
  std::array<std::vector<Fault>, kProperties> faults;
  std::array<std::vector<Fault>, kKeyProperties> key_faults;
  std::array<std::vector<Fault>, kSweepProperties> sweep_faults;
  std::vector<Fault> untrue_paths;  // drawn paths that stray from their system's
  std::vector<Fault> unsaid_stops;  // paths that stop before their time unsaid
  std::vector<Fault> closed_leaving;  // closed orbits drawn leaving
  std::vector<Fault> hidden_curves;  // the request's labels over curves
  std::vector<Fault> misplaced_jumps;  // steps of a count where it does not change
};

int env_int(const char* name, int otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : otherwise;
}

// The sweep, run once for all the tests below.
const Sweep& sweep() {
  static const Sweep result = [] {
    Sweep s;
    const Engine& engine = model_engine();
    const int per = env_int("VQ_FIGURE_SWEEP_PER_CAPABILITY", kDefaultPerCapability);
    const char* report_path = std::getenv("VQ_FIGURE_SWEEP_REPORT");
    std::ofstream report;
    if (report_path != nullptr) report.open(report_path);
    // Each category of fixed meaning: the colours its keys show, with the
    // first request and figure that showed each.
    std::map<std::string, std::map<std::string, Fault>> fixed_colours;
    auto add_key_fault = [&](KeyProperty p, Fault fault) {
      if (report)
        report << "fault\t" << kKeyChecks[p].name << "\t" << fault.slug << "\t" << fault.request << "\t" << fault.what
               << "\n";
      s.key_faults[p].push_back(std::move(fault));
    };
    auto sweep_request = [&](const ProcedureSpec& spec, const randreq::SolvedRequest& r) {
      if (report) report << "request\t" << r.draws << "\t" << r.text << std::endl;
      // As the window asks: the solve remembered, then the figures of the
      // same request text.
      remember_solved_request(r.request, r.answer, r.steps);
      const auto start = std::chrono::steady_clock::now();
      const std::string list = figures_json(engine, r.text);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      if (report) report << "ms\t" << took.count() << "\t" << r.text << "\n";
      ++s.requests;
      const JsonParseResult records = json_parse(list);
      const std::vector<std::string> words = title_vocabulary(spec, r.text, &r.answer);
      std::vector<std::pair<std::string, std::string>> documents;
      for (const JsonValue& record : records.value.items()) {
        const std::string& slug = record.find("slug")->as_string();
        const std::string& svg = record.find("svg")->as_string();
        ++s.figures;
        for (auto& [p, what] :
             key_faults(svg, record.find("title")->as_string(), figure_words(words, record), answer_numbers(r.answer)))
          add_key_fault(p, {r.text, slug, std::move(what)});
        documents.emplace_back(slug, svg);
        for (const figcheck::PaintedMark& m : figcheck::painted_marks(svg))
          if (m.key && fixed_meaning(figcheck::key_category(m.label)))
            fixed_colours[figcheck::key_category(m.label)].emplace(figcheck::key_colour(m), Fault{r.text, slug, ""});
        // The words under bars name categories as keys do.
        for (const auto& [category, colour] : figcheck::bar_label_colours(svg))
          if (fixed_meaning(category)) fixed_colours[category].emplace(colour, Fault{r.text, slug, ""});
        const testsvg::SvgRender render = testsvg::render_svg(svg);
        if (!render.ok() || render.painted <= 1000)
          s.unrendered.push_back({r.text, slug, render.ok() ? "blank" : render.error});
        const figcheck::FigureLayout layout = figcheck::figure_layout(svg);
        for (size_t p = 0; p < kProperties; ++p)
          for (std::string& what : kChecks[p].faults(layout)) {
            if (report) report << "fault\t" << kChecks[p].name << "\t" << slug << "\t" << r.text << "\t" << what << "\n";
            s.faults[p].push_back({r.text, slug, std::move(what)});
          }
        for (std::string& what : misplaced_jump_faults(spec.key, r.request, r.answer, layout)) {
          if (report)
            report << "fault\tjumps drawn where the count changes\t" << slug << "\t" << r.text << "\t" << what << "\n";
          s.misplaced_jumps.push_back({r.text, slug, std::move(what)});
        }
        for (std::string& what : figcheck::hidden_curve_faults(layout)) {
          if (report)
            report << "fault\tthe request's label hides no curve\t" << slug << "\t" << r.text << "\t" << what << "\n";
          s.hidden_curves.push_back({r.text, slug, std::move(what)});
        }
        for (std::string& what : path_faults(spec.key, r.request, r.answer, slug, layout)) {
          if (report) report << "fault\tpaths follow their systems\t" << slug << "\t" << r.text << "\t" << what << "\n";
          s.untrue_paths.push_back({r.text, slug, std::move(what)});
        }
        for (std::string& what : stop_faults(spec.key, r.request, r.answer, slug, layout)) {
          if (report) report << "fault\tpaths that stop early said\t" << slug << "\t" << r.text << "\t" << what << "\n";
          s.unsaid_stops.push_back({r.text, slug, std::move(what)});
        }
        for (std::string& what : leaving_faults(spec.key, r.request, r.answer, slug, layout)) {
          if (report) report << "fault\tpaths drawn leaving leave\t" << slug << "\t" << r.text << "\t" << what << "\n";
          s.closed_leaving.push_back({r.text, slug, std::move(what)});
        }
      }
      for (std::string& what : figcheck::category_colour_faults(documents))
        add_key_fault(kCategoryColours, {r.text, documents.front().first, std::move(what)});
      std::vector<SweptFigure> swept;
      for (const JsonValue& record : records.value.items())
        swept.push_back({record.find("slug")->as_string(), record.find("title")->as_string(),
                         record.find("caption")->as_string(), record.find("svg")->as_string()});
      for (auto& [p, what] : answer_sweep_faults(&spec, r.request, swept, words)) {
        if (report) report << "fault\t" << kSweepChecks[p].name << "\t\t" << r.text << "\t" << what << "\n";
        s.sweep_faults[p].push_back({r.text, "", std::move(what)});
      }
    };
    if (const char* requests_path = std::getenv("VQ_FIGURE_SWEEP_REQUESTS")) {
      // The solved requests of a file instead of random draws.
      std::ifstream requests(requests_path);
      for (std::string line; std::getline(requests, line);) {
        randreq::SolvedRequest r;
        r.text = line;
        r.request = json_parse(line).value;
        const SolveRequest solve_request = solve_request_from_json(r.request);
        const ProcedureSpec* spec = nullptr;
        for (const ProcedureSpec& p : engine.pack.procedures)
          if (p.key == solve_request.key) spec = &p;
        if (spec == nullptr) continue;
        const uint64_t before = work_steps_taken();
        r.answer = solve(engine, solve_request.key, solve_request.inputs, solve_request.target);
        r.steps = work_steps_taken() - before;
        if (r.answer.outcome == "SOLVED") sweep_request(*spec, r);
      }
    } else {
      for (const ProcedureSpec& spec : engine.pack.procedures) {
        Xorshift rng = capability_generator(spec.key);
        for (int i = 0; i < per; ++i) {
          std::optional<randreq::SolvedRequest> r = randreq::random_solved_request(engine, spec, rng, kAttempts);
          if (!r) {
            s.unsolved.push_back(spec.key);
            break;
          }
          sweep_request(spec, *r);
        }
      }
    }
    for (auto& [category, seen] : fixed_colours) {
      if (seen.size() < 2) continue;
      for (auto& [colour, first] : seen)
        add_key_fault(kFixedColours, {first.request, first.slug, "\"" + category + "\" shows " + colour});
    }
    if (report) {
      report << "total\trequests " << s.requests << "\tfigures " << s.figures;
      for (size_t p = 0; p < kProperties; ++p) report << "\t" << kChecks[p].name << ": " << s.faults[p].size();
      for (size_t p = 0; p < kKeyProperties; ++p)
        report << "\t" << kKeyChecks[p].name << ": " << s.key_faults[p].size();
      for (size_t p = 0; p < kSweepProperties; ++p)
        report << "\t" << kSweepChecks[p].name << ": " << s.sweep_faults[p].size();
      report << "\n";
      report << "total\tpaths follow their systems: " << s.untrue_paths.size() << "\n";
      report << "total\tpaths that stop early said: " << s.unsaid_stops.size() << "\n";
      report << "total\tpaths drawn leaving leave: " << s.closed_leaving.size() << "\n";
      report << "total\tthe request's label hides no curve: " << s.hidden_curves.size() << "\n";
      report << "total\tjumps drawn where the count changes: " << s.misplaced_jumps.size() << "\n";
    }
    return s;
  }();
  return result;
}

// The faults as a developer reproduces them, at most kShownFaults.
std::string listing(const std::vector<Fault>& faults) {
  std::string out;
  for (size_t i = 0; i < faults.size() && i < kShownFaults; ++i)
    out += "echo '" + faults[i].request + "' | build/bin/vq-solve --figures DIR\n  " + faults[i].slug + ": " +
           faults[i].what + "\n";
  if (faults.size() > kShownFaults) out += "... and " + std::to_string(faults.size() - kShownFaults) + " more\n";
  return out;
}

TEST(FiguresSweep, EveryCapabilityHasRandomValidRequests) {
  const Sweep& s = sweep();
  EXPECT_TRUE(s.unsolved.empty()) << "no solved draw of: " << ::testing::PrintToString(s.unsolved);
  EXPECT_GT(s.requests, 0u);
  EXPECT_GE(s.figures, s.requests);
}

// The trajectories and solution curves of the phase figures lie within a
// pixel or two of their systems' paths.
TEST(FiguresSweep, PathsFollowTheirSystems) {
  const Sweep& s = sweep();
  EXPECT_TRUE(s.untrue_paths.empty()) << s.untrue_paths.size() << " faults in " << s.figures << " figures:\n"
                                      << listing(s.untrue_paths);
}

// Every path that stops inside the plot before the time its caption gives
// is counted there with its cause; none is drawn longer than that time, and
// those that come back to their starts do so when the caption says.
TEST(FiguresSweep, PathsThatStopEarlySaySo) {
  const Sweep& s = sweep();
  EXPECT_TRUE(s.unsaid_stops.empty()) << s.unsaid_stops.size() << " faults in " << s.figures << " figures:\n"
                                      << listing(s.unsaid_stops);
}

// Every path drawn leaving the square its caption names leaves it as the
// system takes it: none is a closed orbit drawn as leaving.
TEST(FiguresSweep, PathsDrawnLeavingLeave) {
  const Sweep& s = sweep();
  EXPECT_TRUE(s.closed_leaving.empty()) << s.closed_leaving.size() << " faults in " << s.figures << " figures:\n"
                                        << listing(s.closed_leaving);
}

// The request's label stands clear of the curves, with a leader where it
// must stand away from its mark.
TEST(FiguresSweep, RequestLabelsHideNoCurve) {
  const Sweep& s = sweep();
  EXPECT_TRUE(s.hidden_curves.empty()) << s.hidden_curves.size() << " faults in " << s.figures << " figures:\n"
                                       << listing(s.hidden_curves);
}

// The steps of a count rise or fall within a pixel or two of where the
// count changes.
TEST(FiguresSweep, JumpsWhereTheCountChanges) {
  const Sweep& s = sweep();
  EXPECT_TRUE(s.misplaced_jumps.empty()) << s.misplaced_jumps.size() << " faults in " << s.figures << " figures:\n"
                                         << listing(s.misplaced_jumps);
}

TEST(FiguresSweep, EveryFigureRenders) {
  const Sweep& s = sweep();
  EXPECT_TRUE(s.unrendered.empty()) << s.unrendered.size() << " of " << s.figures << " figures do not render:\n"
                                    << listing(s.unrendered);
}

// The figures of the documented questions and of their checks hold every
// property: what the sweep asks of random requests, the worked examples
// show first.
TEST(FiguresSweep, WorkedExamplesHoldEveryProperty) {
  const Engine& engine = model_engine();
  std::vector<std::string> found;
  struct Asked {
    JsonValue key, inputs;
    bool example;  // a worked example, which always has figures; a check may go unsolved
  };
  std::vector<Asked> asked;
  for (const JsonValue& form : engine.pack.forms) {
    const JsonValue* outcome = form.find("outcome");
    if (outcome == nullptr || outcome->as_string() != "SOLVED") continue;
    asked.push_back({*form.find("key"), *form.find("inputs"), true});
    if (const JsonValue* checks = form.find("checks"); checks != nullptr && checks->is_array())
      for (const JsonValue& check : checks->items())
        if (const JsonValue* inputs = check.find("inputs")) asked.push_back({*form.find("key"), *inputs, false});
  }
  for (const auto& [key, inputs, example] : asked) {
    const std::string request = json_write(JsonObject{{"key", key}, {"inputs", inputs}, {"clock", false}}).text;
    const SolveRequest asked = solve_request_from_json(json_parse(request).value);
    const Outcome outcome = solve(engine, asked.key, asked.inputs, asked.target);
    const std::vector<double> answer = answer_numbers(outcome);
    const JsonParseResult records = json_parse(figures_json(engine, request));
    if (example) {
      EXPECT_FALSE(records.value.items().empty()) << request;
    }
    const ProcedureSpec* spec = nullptr;
    for (const ProcedureSpec& p : engine.pack.procedures)
      if (p.key == key.as_string()) spec = &p;
    const std::vector<std::string> words =
        spec != nullptr ? title_vocabulary(*spec, request) : std::vector<std::string>{};
    std::vector<std::pair<std::string, std::string>> documents;
    for (const JsonValue& record : records.value.items()) {
      const figcheck::FigureLayout layout = figcheck::figure_layout(record.find("svg")->as_string());
      for (const PropertyCheck& check : kChecks)
        if (check.held)
          for (const std::string& what : check.faults(layout))
            found.push_back(record.find("slug")->as_string() + ": " + what);
      for (const std::string& what :
           path_faults(key.as_string(), json_parse(request).value, outcome, record.find("slug")->as_string(), layout))
        found.push_back(record.find("slug")->as_string() + ": " + what);
      for (const std::string& what :
           stop_faults(key.as_string(), json_parse(request).value, outcome, record.find("slug")->as_string(), layout))
        found.push_back(record.find("slug")->as_string() + ": " + what);
      for (const std::string& what :
           leaving_faults(key.as_string(), json_parse(request).value, outcome, record.find("slug")->as_string(), layout))
        found.push_back(record.find("slug")->as_string() + ": " + what);
      for (const std::string& what : figcheck::hidden_curve_faults(layout))
        found.push_back(record.find("slug")->as_string() + ": " + what);
      for (const std::string& what : misplaced_jump_faults(key.as_string(), json_parse(request).value, outcome, layout))
        found.push_back(record.find("slug")->as_string() + ": " + what);
      const std::string& svg = record.find("svg")->as_string();
      for (const auto& [p, what] :
           key_faults(svg, record.find("title")->as_string(), figure_words(words, record), answer))
        found.push_back(record.find("slug")->as_string() + ": " + what);
      documents.emplace_back(record.find("slug")->as_string(), svg);
    }
    for (const std::string& what : figcheck::category_colour_faults(documents)) found.push_back(request + ": " + what);
    std::vector<SweptFigure> swept;
    for (const JsonValue& record : records.value.items())
      swept.push_back({record.find("slug")->as_string(), record.find("title")->as_string(),
                       record.find("caption")->as_string(), record.find("svg")->as_string()});
    for (const auto& [p, what] : answer_sweep_faults(spec, json_parse(request).value, swept, words))
      found.push_back(request + ": " + what);
  }
  EXPECT_EQ(found, std::vector<std::string>{});
}

// Figures found drawing what their answers do not hold: lines from
// coordinates far outside them, two kinds in one colour, the request's value
// swamped by the range, a stable node read as leaving, a key over the data,
// captions counting what is not drawn, empty figures, labels on other marks,
// headlines cut inside words, bars of "unstable" in the colour of "stable",
// a map's ring on a cell of another category than the request's own.
// Each holds every property now, and says or draws what it was missing.
TEST(FiguresSweep, ReportedFiguresDrawWhatTheAnswerHolds) {
  std::string u200;
  for (int i = 0; i < 200; ++i) u200 += (i ? ", " : "") + std::to_string(100 * (i % 7) - 250 * (i % 3));
  struct Case {
    std::string request;
    std::string slug;  // the figure looked at, whose caption says `says`
    std::string says;
    // Whether every label of a mark stands over no line and no dot (held
    // by every figure now, and looked at here as the row's point).
    bool labels_clear = false;
  } cases[] = {
      {R"j({"key":"heat_ftcs_steps","inputs":{"u":"0.0031967262, -31.761873, 0.025624866, -0.020873871","r":0.618991,"n":100},"clock":false})j",
       "", ""},
      // Marks whose answer no text gave: a headline cut before the
      // eigenvalue, equilibria whose labels found no clear row under the
      // axis.
      {R"j({"key":"sturm_liouville_eigenvalues","inputs":{"bc":"dirichlet-dirichlet","L":1e100,"n":2},"clock":false})j",
       "sturm-liouville-eigenvalues-stems", "lambda = 3.948e-199"},
      {R"j({"key":"logistic_harvesting","inputs":{"r":1.8063654897683152,"K":172699.48810538356,"H":646.6},"clock":false})j",
       "logistic-harvesting-phase-line", "y = 1.723e+05 (stable)"},
      {R"j({"key":"logistic_harvesting","inputs":{"r":9.0,"K":200000.0,"H":3913.029600080464},"clock":false})j", "", ""},
      {R"j({"key":"half_life_decay","inputs":{"N0":0.0018454511131972776,"T":0.0035088674192015044,"t":1.7544337096007523},"clock":false})j",
       "", ""},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[1, 2], [4, 0]]"},"clock":false})j", "phase-portrait-2x2-stability",
       "unstable degenerate node 1 cells"},
      {R"j({"key":"second_order_homogeneous_ivp","inputs":{"a":-0.9521163315039876,"b":0.38765927073170486,"c":1.4004044219166363,"y0":-0.08157394166810072,"v0":0.1912277699845696,"t":18.42986574559382},"clock":false})j",
       "", ""},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[-0.12, 91.542], [0.002903, -5.8876]]"},"clock":false})j",
       "phase-portrait-2x2-phase", "The trajectories swing out past the unit circle before they return to the origin"},
      {R"j({"key":"runge_kutta_4","inputs":{"f":"(-0.217)*y + (0.27)*cos(2.461*t)","t0":-0.644641,"y0":-0.0149509,"h":0.827227,"n":100},"clock":false})j",
       "", ""},
      {R"j({"key":"characteristic_roots","inputs":{"a":1,"b":4,"c":2},"clock":false})j", "characteristic-roots-live-1",
       "(43 solutions). For 13 of them r1 has no finite real value, and they are left out."},
      {R"j({"key":"heat_ftcs_steps","inputs":{"u":"-1.4424199, -47.450758, 640.43308","r":1.23567,"n":300},"clock":false})j",
       "heat-ftcs-steps-decision", "The 25 blank cells are runs the model did not answer."},
      {R"j({"key":"euler_error_exponential","inputs":{"k":22.8459,"y0":0,"h":0.000685131,"n":2},"clock":false})j", "", ""},
      {R"j({"key":"autonomous_equilibria","inputs":{"f":"(-1)*((y - (0))^2 + 1/2)"},"clock":false})j", "", ""},
      {R"j({"key":"robin_eigenvalues","inputs":{"L":1,"h":1,"n":1},"clock":false})j", "robin-eigenvalues-live-1",
       "lambda_n = 4.116 at n = 1"},
      {R"j({"key":"linear_system_stability","inputs":{"A":"[[-1, 2, 0], [0, -3, 1], [1, 0, -2]]"},"clock":false})j", "", ""},
      // The two 2s of y^2 - 2, each figure saying which it varies: the
      // coefficient swept as a real number, a line, the power over whole
      // numbers as dots, and the caption says why.
      {R"j({"key":"autonomous_equilibria","inputs":{"f":"y^2 - 2"},"clock":false})j",
       "autonomous-equilibria-live-1", "Marked: the second 2 in f, as you wrote it, gives count = 2."},
      {R"j({"key":"autonomous_equilibria","inputs":{"f":"y^2 - 2"},"clock":false})j",
       "autonomous-equilibria-live-3",
       "Each dot is the answer at a whole value of the power 2 in f, which takes no values in between, so no line "
       "joins them."},
      // With two numbers in f the caption names which it varies.
      {R"j({"key":"autonomous_equilibria","inputs":{"f":"y^2 - 1.5"},"clock":false})j",
       "autonomous-equilibria-live-1", "Number of equilibria as the power 2 in f runs from 1 to 6"},
      // Spirals that grow or shrink by a pixel or less a turn are not called
      // closed orbits, and say that they spiral all the same; a centre's
      // orbits are, every one. The origin's type stands in the plot's free
      // space where no spot beside it is clear.
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[0.0003, 1], [-1, 0]]"},"clock":false})j",
       "phase-portrait-2x2-phase",
       "eigenvalues 0.00015 + 1i and 0.00015 - 1i. At this scale the trajectories move less than a pixel outwards "
       "over the time drawn (their distance from the origin grows by a factor of 1.00094 a turn): they read as "
       "closed curves round it, but they spiral out. Your inputs"},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[0.0003, 1], [-1, 0]]"},"clock":false})j",
       "phase-portrait-2x2-phase", "unstable spiral"},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[-0.0005, 2], [-2, 0]]"},"clock":false})j",
       "phase-portrait-2x2-phase",
       "eigenvalues -0.00025 + 2i and -0.00025 - 2i. At this scale the trajectories move less than a pixel inwards "
       "over the time drawn (their distance from the origin shrinks by a factor of 0.999215 a turn): they read as "
       "closed curves round it, but they spiral in. Your inputs"},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[-0.0005, 2], [-2, 0]]"},"clock":false})j",
       "phase-portrait-2x2-phase", "stable spiral"},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[0.001, 1], [-1, 0]]"},"clock":false})j",
       "phase-portrait-2x2-phase", "eigenvalues 0.0005 + 1i and 0.0005 - 1i. At this scale the trajectories move"},
      // What a figure cannot show, said: a spiral that leaves the view
      // before it turns a pixel's worth, paths round a centre of the
      // linearization that spiral, directions f has no real value for, and
      // a line of equilibria drawn.
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[100, 1], [-1, 100]]"},"clock":false})j",
       "phase-portrait-2x2-phase",
       "Over this time each trajectory turns by only 0.02 rad (1.1 degrees), too little to see at this scale: the "
       "spiral's paths look straight."},
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"-y - x*(x^2 + y^2)","g":"x - y*(x^2 + y^2)","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase",
       "as center (linearization inconclusive). Over that time the trajectories wind 1.17 to 1.33 turns round it. The "
       "linearization's centre cannot decide whether the paths close: measured over the first turn round it, all 8 "
       "trajectories spiral in, by 100 to 157 pixels."},
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"-y - x*(x^2 + y^2)","g":"x - y*(x^2 + y^2)","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase", "center: linearization inconclusive"},
      {R"j({"key":"slope_field","inputs":{"f":"3*y^(2/3)","t":0,"y":1},"clock":false})j", "slope-field-phase",
       "f has no finite real value at 30 grid points, the 2 rows from y = -1 to y = -0.5, where no direction is "
       "drawn."},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[-3, -3], [2, 2]]"},"clock":false})j",
       "phase-portrait-2x2-phase",
       "The dashed line through the origin is its line of equilibria, where A x = 0: every point on it stays put."},
      // Caption words: a count or trace without a unit is not said to be
      // in SI units, a long matrix is cut after a whole element, an input
      // and an output of one name are told apart.
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[100, 1], [-1, 100]]"},"clock":false})j",
       "phase-portrait-2x2-phase", "The model gives trace = 200. Your inputs: A = [[100, 1], [-1, 100]]."},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[-1.18, 0.356], [-37.4, 1.18]]"},"clock":false})j",
       "phase-portrait-2x2-phase", "Your inputs: A = [[-1.18, 0.356], ...]."},
      {R"j({"key":"heat_ftcs_steps","inputs":{"u":[289.1,0,167.2,730.8,0,-9.342],"r":0.00005,"n":43},"clock":false})j",
       "heat-ftcs-steps-live-3", "Marked: your u[1] = 289.1 gives the new u[1] = 289.1."},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[0, 1], [-1, 0]]"},"clock":false})j",
       "phase-portrait-2x2-phase",
       "All 8 trajectories come back to their starts at t = 6.283, closed orbits drawn once round."},
      // Centres whose orbits reach past the usual view, or are long and
      // narrow: every orbit held whole and closed in the drawing, none said
      // to run off.
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[0, 2], [-8, 0]]"},"clock":false})j",
       "phase-portrait-2x2-phase",
       "All 8 trajectories come back to their starts at t = 1.571, closed orbits drawn once round."},
      // The smallest orbit, under 3 pixels wide, is said to be drawn as a
      // line.
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[10, 101], [-1, -10]]"},"clock":false})j",
       "phase-portrait-2x2-phase",
       "7 trajectories come back to their starts at t = 6.283, closed orbits drawn once round. One trajectory comes "
       "back to its start at t = 6.283, but at this scale its orbit is less than 3 pixels wide, a loop drawn as a "
       "line. Each orbit is 102 times as long as it is wide. The orbits are long and narrow, so x1 and x2 are drawn "
       "to different scales"},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[0, 50], [-0.02, 0]]"},"clock":false})j",
       "phase-portrait-2x2-phase",
       "All 8 trajectories come back to their starts at t = 6.283, closed orbits drawn once round. The orbits are "
       "long and narrow, so x1 and x2 are drawn to different scales"},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[-2.6, 0.98], [-9.56, 2.6]]"},"clock":false})j",
       "phase-portrait-2x2-phase",
       "All 8 trajectories come back to their starts at t = 3.89, closed orbits drawn once round. Your inputs"},
      // Paths that stop at the bound of their integration, counted with
      // their cause.
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"x^2","g":"-y","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase",
       "4 trajectories stop early, where they leave the square |x|, |y| <= 6, beyond which their integration does "
       "not follow them."},
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"y","g":"x^2 - 1","x0":-1,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase", "7 trajectories stop early, where they leave the square |x|, |y| <= 7"},
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"x - x*y","g":"-y + x*y","x0":1,"y0":1},"clock":false})j",
       "nonlinear-equilibrium-type-phase",
       "4 trajectories come back to their starts at t = 7.173 to 8.085, closed orbits drawn once round. 4 "
       "trajectories stop early"},
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"y","g":"200*(1 - x^2)*y - x","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase", "4 trajectories stop early, where they leave the square |x|, |y| <= 6"},
      // Every spot for the whole label covers a start's dot or a path: the
      // label names the point alone, whose kind the headline gives, where a
      // spot is clear of both.
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"y","g":"200*(1 - x^2)*y - x","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase", "(0, 0)"},
      // One path escaping far: the plot keeps the starts and the
      // equilibrium readable and cuts that path at its edge.
      {R"j({"key":"competing_species_equilibrium","inputs":{"a1":-0.7697,"b11":0.158,"b12":-1.2247,"a2":-0.1311,"b21":-3.5326,"b22":2.9413},"clock":false})j",
       "competing-species-equilibrium-phase", "One trajectory runs off the plot and is cut at its edge."},
      // A loop that comes within a third of a pixel of the frame, drawn
      // whole, is not counted with the one that runs off the plot.
      {R"j({"key":"competing_species_equilibrium","inputs":{"a1":-35.997,"b11":0.0005,"b12":-9.0,"a2":32000000.015999414,"b21":0.0026665689944027522,"b22":-1e-300},"clock":false})j",
       "competing-species-equilibrium-phase", "One trajectory runs off the plot and is cut at its edge."},
      // Paths drawn as they run, which the comparison with the system's own
      // once lost: a centre's slowly closing spirals and solutions that swing
      // up and down 138 times along the plot, the ways out and back of each
      // turn within half a pixel near its tip; swings cut at the plot's edge
      // whose feet there stand a pixel and a half apart.
      {R"j({"key":"brusselator_hopf","inputs":{"a":10.0,"b":101.0},"clock":false})j", "brusselator-hopf-phase",
       "The model classifies the equilibrium (10, 10.1) from its Jacobian (trace 0, determinant 100) as center"},
      {R"j({"key":"brusselator_hopf","inputs":{"a":40.0,"b":1601.0},"clock":false})j", "brusselator-hopf-phase",
       "The model classifies the equilibrium (40, 40.02) from its Jacobian (trace 0, determinant 1600) as center"},
      {R"j({"key":"slope_field","inputs":{"f":"(0.406)*cos(t)*y","t":-870.4845736564141,"y":5e-324},"clock":false})j",
       "", ""},
      {R"j({"key":"slope_field","inputs":{"f":"(348.1)*y*exp((3198)*t) + (-8754)*sin((65.47)*t)","t":0.00003400582353076774,"y":-160.56739426921428},"clock":false})j",
       "", ""},
      // Entries alike drawn as dots share their dots, not a line; the map's
      // colours change at the limit it states, or its caption says where.
      {R"j({"key":"heat_ftcs_steps","inputs":{"u":[0,50,100,50,0],"r":0.25,"n":1},"clock":false})j",
       "heat-ftcs-steps-live-3", "u[2] and u[4] take the same values throughout and share one set of dots."},
      {R"j({"key":"heat_ftcs_steps","inputs":{"u":[0,50,100,50,0],"r":0.25,"n":1},"clock":false})j",
       "heat-ftcs-steps-decision", "over r from 0.04167 to 1.042 and n from 1 to 9"},
      {R"j({"key":"heat_ftcs_steps","inputs":{"u":"0, 34, 98, 0","r":4,"n":3},"clock":false})j",
       "heat-ftcs-steps-decision",
       "Each cell is one run at its centre: the colours change halfway between r = 0.04 and r = 0.7033, not at 1/2."},
      // The request's label off the title's band and off the curves where
      // the plot has room.
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[0.25, -1.9], [1.4, 0.1]]"},"clock":false})j",
       "phase-portrait-2x2-phase", "unstable spiral"},
      {R"j({"key":"steady_state_amplitude","inputs":{"a":3,"b":0.407,"c":7,"F0":3,"w":1.159},"clock":false})j",
       "steady-state-amplitude-live-2", "amplitude = 0.9975"},
      // Step counts whose answers flip sign and grow to 1e34: dots, no
      // upright lines across the plot, and those off it counted.
      {R"j({"key":"euler_method","inputs":{"f":"-28*y","t0":0,"y0":1,"h":1,"n":10},"clock":false})j",
       "euler-method-live-1", "For 6 of them y_n lies off the plot, and they are left out."},
      {R"j({"key":"euler_method","inputs":{"f":"-28*y","t0":0,"y0":1,"h":1,"n":6},"clock":false})j",
       "euler-method-live-1", "For 5 of them y_n lies off the plot, and they are left out."},
      // Euler's method beside the steps it dwarfs, cut at the plot's edge:
      // how many of its values lie off the plot.
      {R"j({"key":"runge_kutta_4","inputs":{"f":"-28*y","t0":0,"y0":1,"h":0.1,"n":10},"clock":false})j",
       "runge-kutta-4-steps", "Euler's method reaches 357 and runs off the plot at 10 of its 11 points, cut at its edge."},
      // A time at which the velocity has long reached its terminal value: no
      // sweep runs back to negative times, where it grows as e^49.
      {R"j({"key":"linear_drag_velocity","inputs":{"m":1,"c":5,"g":9.81,"v0":0,"t":9.8},"clock":false})j", "", ""},
      // Answers off the plot beside the request's, fewer than half, counted.
      {R"j({"key":"forced_oscillator_ivp","inputs":{"a":-0.125,"b":3.5,"c":-24.5,"F0":-3.50196,"w":0.120856,"y0":-7.54056,"v0":0.116751,"t":2.142857},"clock":false})j",
       "forced-oscillator-ivp-live-2", "For 9 of them y lies off the plot, its line cut at the plot's edge."},
      // A profile of 29 nodes a pixel and a half high beside its r = 0.6
      // comparison, and a caption whose count of steps ran on from the
      // profile's values.
      {R"j({"key":"heat_ftcs_steps","inputs":{"u":"0, 61.592, 33.928, 42.251, 72.21, 16.541, 50.098, 46.83, 88.143, 8.248, 21.503, 60.061, 14.021, 24.863, 23.952, 85.892, 36.107, 52.217, 57.182, 19.786, 3.219, 9.873, 41.107, 86.046, 81.214, 50.534, 22.973, 5.625, 0","r":0.297,"n":19},"clock":false})j",
       "heat-ftcs-steps-profiles", "reaches -4322 and runs off the plot at 27 of its 29 points, cut at its edge."},
      {R"j({"key":"heat_ftcs_steps","inputs":{"u":"0, 34, 98, 0","r":0.25,"n":3},"clock":false})j",
       "heat-ftcs-steps-profiles", "from the profile [0, 34, 98, 0] over 3 steps, each computed by the model"},
      // A value constant to its last digits drawn level, not on an axis of
      // ticks -657.59211918 to -657.5921191; a type's name in a label cut
      // between words.
      {R"j({"key":"cauchy_euler_ivp","inputs":{"a":-1.0047210416788703e-6,"b":-7555.338960750316,"c":6055.989039144866,"y1":-377.28168592904575,"v1":-0.0,"t":2.0},"clock":false})j",
       "", ""},
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"(1.8377)*(x - (-0.627)) + (2.07)*(y - (-1.52)) + (x - (-0.627))*(y - (-1.52))","g":"(-2.07)*(x - (-0.627)) + (-2.3023)*(y - (-1.52))","x0":-0.627,"y0":-1.52},"clock":false})j",
       "", ""},
      {R"j({"key":"partial_fraction_residues","inputs":{"F":"(-8*s^3 - 7*s^2 - 3*s + 7)/((s - (7/4))*(s^2 + (-3)*s + 10)*(s - (-1/2)))"},"clock":false})j",
       "partial-fraction-residues-complex", "1.75 (residue -3.559)"},
      {R"j({"key":"heat_ftcs_steps","inputs":{"u":")j" + u200 + R"j(","r":0.3,"n":5},"clock":false})j", "", ""},
      // Steps too small to move t past the rounding of its twelve digits:
      // the points stand at one t, and the axis does not zoom into the
      // rounding; t at the top of the doubles.
      {R"j({"key":"euler_method","inputs":{"f":"sqrt(1 + y^2)","t0":64575.62368456741,"y0":-946.9105809953053,"h":1e-16,"n":2},"clock":false})j",
       "euler-method-steps", "lie within a pixel of one another at this scale and draw no line"},
      {R"j({"key":"runge_kutta_4","inputs":{"f":"(-1.066)*t*y*sin(y)","t0":501.82267229249084,"y0":0.0004942049424594132,"h":1e-150,"n":2000},"clock":false})j",
       "", ""},
      {R"j({"key":"midpoint_method","inputs":{"f":"sin(y)","t0":1.7976931348623157e+308,"y0":-1e-300,"h":0.000144317,"n":2},"clock":false})j",
       "", ""},
      // Values near the top of the doubles up the y axis.
      {R"j({"key":"explicit_step_limit","inputs":{"method":"heun","lam":-2.2250738585072014e-308},"clock":false})j", "", ""},
      {R"j({"key":"lotka_volterra_equilibrium","inputs":{"a":1.7976931348623157e+308,"b":2.1080152458873713,"c":0.08388536272717066,"d":1003.9560991391457},"clock":false})j",
       "", ""},
      {R"j({"key":"practical_resonance","inputs":{"m":0.0018388318825748205,"c":1.2887584146699999e-05,"k":1e-310,"F0":0.014464836089217815},"clock":false})j",
       "", ""},
      // Values wider than a double spans, the request's far out.
      {R"j({"key":"simple_harmonic_motion","inputs":{"m":27.175186872165117,"k":10000.0,"x0":1.7976931348623157e+308,"v0":1e+300,"t":-10.0},"clock":false})j",
       "simple-harmonic-motion-live-1", "Marked: your m = 27.18 gives x = -1.765e+308"},
      // Values close together far from zero, beside one far off.
      {R"j({"key":"improved_euler_method","inputs":{"f":"sqrt(1 + y^2)","t0":0.0,"y0":-300000.0,"h":0.000179516,"n":2},"clock":false})j",
       "", ""},
      // The request's mark at the plot's top edge, under the legend's row.
      {R"j({"key":"logistic_map_lyapunov","inputs":{"r":3.1255657,"x0":0.9999999999999999,"n":6380},"clock":false})j", "", ""},
      {R"j({"key":"heat_ftcs_steps","inputs":{"u":[1037.1919,479.98154,586.6],"r":1.50427,"n":289},"clock":false})j", "", ""},
      {R"j({"key":"heat_ftcs_steps","inputs":{"u":[0.0,-1e-320,0.0],"r":0.570004,"n":100},"clock":false})j", "", ""},
      // A label that would reach a twentieth of a pixel into the frame once
      // its place is written to a tenth.
      {R"j({"key":"partial_fraction_residues","inputs":{"F":"((8.25)*s^0)/((s^2 + (-1.99)*s + 5.26)*(s^2 + (3.17)*s + 5.29)*(s - (-0.566))*(s - (-0.565)))"},"clock":false})j",
       "partial-fraction-residues-complex", "-0.566 (residue -322.3)"},
      // The last answer far off the plot beyond a sign change read as a
      // pole: the caption leaves it out as the plot does.
      {R"j({"key":"linear_first_order","inputs":{"a":-389.9,"b":-73.4461593506553,"y0":0.00013330968102085534,"t":-1.0},"clock":false})j",
       "linear-first-order-live-1", "For one of them y lies off the plot with no line to it, and it is left out."},
      // A damping ratio a hair over 1 in a cell of underdamped runs, and a
      // trace a hair over 0 in the column of centres: the ring shows the
      // request's own category, and the caption says why.
      {R"j({"key":"damped_oscillator_parameters","inputs":{"m":1,"c":2.000000000002,"k":1},"clock":false})j",
       "damped-oscillator-parameters-decision",
       "The ring is filled in the colour of the request's own answer, overdamped; the cell under it, one run at the "
       "cell's centre, gives underdamped."},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[1e-9, 1], [-1, 1e-9]]"},"clock":false})j", "phase-portrait-2x2-stability",
       "The ring is filled in the colour of the request's own answer, unstable spiral; the cell under it, one run at "
       "the cell's centre, gives center."},
      // Ranges narrowed round the request's value that hid the lines: a
      // determinant from 3 to -3 through -4e-12, a state of 1e-100 against
      // its entry, a phase lag of 2.5e-5 rad beside its swing through pi/2,
      // a boundary value of 1 among values in the hundreds. The range keeps
      // the data, and the caption or the label gives the value.
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[1, 2], [2, 3.999999999996]]"},"clock":false})j", "", ""},
      {R"j({"key":"linear_system_solution","inputs":{"A":"[[0, 1], [-2, -3]]","x0":"1e-100, 0","t":1},"clock":false})j",
       "linear-system-solution-live-1", "which stands on the zero line at this scale"},
      {R"j({"key":"steady_state_amplitude","inputs":{"a":38.96597590349777,"b":0.017832706468199667,"c":90.9214149508384,"F0":-0.6220897399219186,"w":0.12681980417366306},"clock":false})j",
       "steady-state-amplitude-response", "At this scale the request's value, 2.505e-05, stands on the zero line."},
      {R"j({"key":"boundary_value_problem","inputs":{"p":-1.1175,"q":0.366,"r":551.75,"xa":0,"xb":1.9546,"ya":0,"yb":1,"x":1.9546},"clock":false})j",
       "boundary-value-problem-live-1", "which stands on the zero line at this scale"},
      // Comparisons that flattened the request's own line: an unstable ratio
      // growing to 2e15 beside a stable profile of 0.003 is cut at the plot;
      // a fine solution reaching 3.7e84 beside steps to 4.7e66, all
      // positive, takes a log axis; amplitudes over 60 decades too.
      {R"j({"key":"heat_ftcs_steps","inputs":{"u":"0, 3.1, -2.7, 5.5, -1.2, 4.4, -3.3, 0.9, 2.2, 0","r":0.4,"n":120},"clock":false})j",
       "heat-ftcs-steps-profiles", "reaches -2.027e+15 and runs off the plot at 8 of its 10 points, cut at its edge."},
      {R"j({"key":"runge_kutta_4","inputs":{"f":"t + y","t0":0,"y0":1,"h":100,"n":10},"clock":false})j", "runge-kutta-4-steps",
       "The y axis is logarithmic"},
      {R"j({"key":"steady_state_amplitude","inputs":{"a":1,"b":1,"c":1,"F0":1,"w":1e30},"clock":false})j",
       "", ""},
      // Lines wholly under another: snapshots of a string that barely moves,
      // the critical harvest's curve along the request's.
      {R"j({"key":"wave_equation_string_series","inputs":{"f":"x*(1 - x)","L":1,"c":1e-30,"N":20,"x":0.25,"t":0.3},"clock":false})j",
       "wave-equation-string-series-profiles", R"(lie under the one keyed "t = 0.6".)"},
      {R"j({"key":"logistic_harvesting","inputs":{"r":0.5,"K":2000,"H":249.8},"clock":false})j", "logistic-harvesting-phase-line",
       "The critical harvest's curve runs along the request's, within a pixel, dashed over it."},
      // A snapshot under two later ones together, each along a stretch of it.
      {R"j({"key":"wave_equation_string_series","inputs":{"f":"(2.82)*x^1*(2.0 - x)","L":1.0,"c":941.6,"N":493,"x":0.7628241483940292,"t":-2.085420836072901e-06},"clock":false})j",
       "wave-equation-string-series-profiles", R"(keyed "t = -2.085e-06" and "t = -4.171e-06" together.)"},
      {R"j({"key":"wave_equation_string_series","inputs":{"f":"x","L":3.0,"c":3.624067715580149,"N":15,"x":1.048678929883184,"t":-0.0007892785055673782,"g":"(-0.08968)*x^0 + (14/3)*x^1"},"clock":false})j",
       "wave-equation-string-series-profiles", "t = -0.0003946 (hidden)"},
      // d'Alembert's profiles across g's peak, which one quadrature misses
      // or leaves unsettled: each drawn through the answer it marks.
      {R"j({"key":"dalembert_solution","inputs":{"f":"sin(x)","g":"1/(1 + x^2)","c":5000000.0,"x":-6.0,"t":-35.77742912506766},"clock":false})j",
       "", ""},
      {R"j({"key":"dalembert_solution","inputs":{"f":"cos(1.54*x)","g":"exp(-(0.888)*x^2)","c":5.0,"x":608.2,"t":-98989.90487252484},"clock":false})j",
       "", ""},
      {R"j({"key":"dalembert_solution","inputs":{"f":"cos(0.9135*x)","g":"x*exp(-(1.171)*x^2)","c":5558.383884862595,"x":1.0,"t":1000000.0},"clock":false})j",
       "", ""},
      // Answers at another equilibrium far off a plot narrowed round the
      // request's, joined to one another off it: counted among those left
      // out.
      {R"j({"key":"runge_kutta_4_system","inputs":{"f":"y","g":"-(1.911)*sin(x) - (1.57)*y","t0":0.0,"x0":2.30576,"y0":-2.97023,"h":0.0557823,"n":4000},"clock":false})j",
       "runge-kutta-4-system-live-2", "For 14 of them x_n lies off the plot with no line to it, and they are left out."},
      // A legend in the plot's corner, its stable key past the threshold.
      {R"j({"key":"lorenz_equilibria","inputs":{"sigma":566.9,"rho":753.9,"beta":1e-150},"clock":false})j", "", ""},
      // Labels too long for any spot clear of the curves: a shorter form
      // that finds one, the caption saying it whole. The state at t = 2.4
      // by its time, between the circle of small steps and the frame; the
      // count of a 3 x 3 matrix beside its step, a boundary value beside
      // its spike, d'Alembert's value between two dips and the Lyapunov
      // exponent in the valley of its curve, each without where it stands.
      {R"j({"key":"runge_kutta_4_system","inputs":{"f":"y","g":"-x","t0":0,"x0":1,"y0":0,"h":0.24,"n":10},"clock":false})j",
       "runge-kutta-4-system-phase", "t = 2.4", true},
      {R"j({"key":"linear_system_stability","inputs":{"A":"[[-1, 2, 0], [0, -3, 1], [1, 0, -2]]"},"clock":false})j",
       "linear-system-stability-live-1", "unstable_eigenvalues = 0", true},
      {R"j({"key":"boundary_value_problem","inputs":{"p":0,"q":9.8696,"r":1,"xa":0,"xb":1,"ya":0,"yb":1,"x":0.5},"clock":false})j",
       "boundary-value-problem-live-1", "y = 1.138e+06", true},
      {R"j({"key":"dalembert_solution","inputs":{"f":"cos(3*x)","g":"0","c":2,"x":1,"t":0.5},"clock":false})j",
       "dalembert-solution-live-1", "u = 0.9801", true},
      {R"j({"key":"logistic_map_lyapunov","inputs":{"r":3.2,"x0":0.3,"n":1000},"clock":false})j",
       "logistic-map-lyapunov-live-1", "Marked: your r = 3.2 gives lyapunov = -0.9163.", true},
      // Spans that hold the paths said to come back, a near centre drawn
      // for one turn however fast, a slope field's blank rows and columns
      // both named, labels kept off every line or left out and said, and
      // headlines that say what the answer says, whole.
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"y","g":"-0.2*sin(x)","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase",
       "each integrated for 1.25 turns of the linearization round the equilibrium, from t = 0 to 17.56, or until it "
       "comes back to its start, at most t = 24.44,"},
      {R"j({"key":"lotka_volterra_equilibrium","inputs":{"a":0.00166,"b":21.9,"c":2.94,"d":0.0772},"clock":false})j",
       "lotka-volterra-equilibrium-phase", "or until it comes back to its start, at most t = 886.5,"},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[17.1696, 38.9722], [-35.2997, -17.1697]]"},"clock":false})j",
       "phase-portrait-2x2-phase", "each integrated for one turn round the origin, from t = 0 to 0.1911,"},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[17.1696, 38.9722], [-35.2997, -17.1697]]"},"clock":false})j",
       "phase-portrait-2x2-live-2", "lambda1 and lambda2 are labelled by their names alone: every spot for their whole labels lies over a line."},
      {R"j({"key":"slope_field","inputs":{"f":"sqrt(y) + sqrt(t)","t":1,"y":1},"clock":false})j", "slope-field-phase",
       "f has no finite real value at 58 grid points, the 2 rows from y = -1 to y = -0.5 and the 4 columns from t = -1 "
       "to t = -0.1429, where no direction is drawn."},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[-5.62, 2.81], [-90.3, 45.15]]"},"clock":false})j",
       "phase-portrait-2x2-phase", "degenerate"},
      {R"j({"key":"lotka_volterra_equilibrium","inputs":{"a":496,"b":0.0277,"c":0.00281,"d":112},"clock":false})j",
       "lotka-volterra-equilibrium-phase", "The label \"(2.509e-05, 1.791e+04)\" is left out"},
      {R"j({"key":"slope_field","inputs":{"f":"(-5978)*y*t + (-9.654)*sin((4.089)*t) + (-346.1)*1","t":1257.0993811500405,"y":15.162706855756333},"clock":false})j",
       "slope-field-phase", "The label \"slope -1.139e+08 at (1257, 15.16)\" is left out"},
      {R"j({"key":"practical_resonance","inputs":{"m":10666.040128620436,"c":1.6256824624686395e-6,"k":545.0,"F0":-541.6},"clock":false})j",
       "practical-resonance-response", "w_r = 0.226"},
      {R"j({"key":"dalembert_solution","inputs":{"f":"(-343.5)*sin((-8)*x) + (0.06)*sin((13.08)*x) + (3.824)*x*exp((0.007)*x)","g":"(0.02)*x","c":1.5367942512484803e-6,"x":-8.0,"t":6.4918599466222275},"clock":false})j",
       "dalembert-solution-profiles", "t = 6.492"},
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"x^2","g":"-y","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase", "linearization inconclusive"},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[-2, 0], [0, -2]]"},"clock":false})j",
       "phase-portrait-2x2-phase", "stable star (proper node)"},
      // Paths that leave the square their caption names end at its edge; a
      // nonlinear near centre or centre is drawn for one turn of its
      // linearization (or the turns said), its caption saying what the paths
      // make of it, that they wind to a cycle against the type's way, or
      // read as closed on their starts' dots; an orbit of steps takes every
      // step asked for and marks the request's state on it; a phase line's
      // labels keep off its curve; a headline writes a conjugate pair whole;
      // labels far from their marks are left out and said; a circle of
      // starts is dotted, apart from the dashed line of equilibria; ranges and
      // ticks in one notation.
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"y","g":"-234*sin(x) - 0.00017*y","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase",
       "All 8 trajectories stop early, where they leave the square |x|, |y| <= 6, beyond which their integration "
       "does not follow them. Over that time the trajectories wind 0.07 to 0.2 turns round it."},
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"y","g":"-283*sin(x) - 0.00017*y","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase", "stop early, where they leave the square |x|, |y| <= 6,"},
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"2.5e-05*x - y - x*(x^2 + y^2)","g":"x + 2.5e-05*y - y*(x^2 + y^2)","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase",
       "each integrated for one turn of the linearization round the equilibrium, from t = 0 to 6.283, with control "
       "of its error to well within a pixel. The model classifies the equilibrium (0, 0) from its Jacobian (trace "
       "5e-05, determinant 1) as unstable spiral. Near (0, 0) the paths leave it, as an unstable spiral's do; the "
       "paths drawn, further out, wind inwards, towards a cycle round it."},
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"0.0043*x - y - x*(x^2 + y^2)","g":"x + 0.0043*y - y*(x^2 + y^2)","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase", "wind inwards, towards a cycle round it."},
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"y","g":"0.01*(1 - x^2)*y - x","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase",
       "At this scale the trajectories end within 2 pixels of their starts over the time drawn, on their starts' "
       "dots: they read as closed curves round it, but they do not close."},
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"y","g":"-sin(x) - 0.001*y","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase", "Over that time the trajectories wind 0.64 to 0.87 turns round it."},
      {R"j({"key":"brusselator_hopf","inputs":{"a":1,"b":2.01},"clock":false})j", "brusselator-hopf-phase",
       "each integrated for one turn of the linearization round the equilibrium, from t = 0 to 6.283,"},
      {R"j({"key":"runge_kutta_4_system","inputs":{"f":"y","g":"-x - 0.156*y","t0":0,"x0":0.0969,"y0":-0.411,"h":0.06,"n":127},"clock":false})j",
       "runge-kutta-4-system-phase",
       "with h = 0.06 (127 steps, a dot after every 1 or 2 steps, last state (-0.2024, -0.09242))"},
      {R"j({"key":"autonomous_equilibria","inputs":{"f":"y^2 - 2.2"},"clock":false})j",
       "autonomous-equilibria-phase-line", "y = 1.483 unstable", true},
      {R"j({"key":"characteristic_roots","inputs":{"a":0.131,"b":0.825348364,"c":1.3},"clock":false})j",
       "characteristic-roots-complex", "b = 0.82534836: r = -3.15 \u00b1 0.001066i"},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[-50.57, 41.21], [-7809, 50.57]]"},"clock":false})j",
       "phase-portrait-2x2-phase", "center"},
      {R"j({"key":"slope_field","inputs":{"f":"1/(t*y)","t":-0.533,"y":0.614},"clock":false})j", "slope-field-phase",
       "All 3 solutions stop where they reach y = 0, where f has no value: the equation does not decide how they go "
       "on past it."},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[-0.0032, 1], [-1, -0.0032]]"},"clock":false})j",
       "phase-portrait-2x2-phase",
       "At this scale the trajectories move less than 2 pixels inwards over the time drawn (their distance from the "
       "origin shrinks by a factor of 0.980095 a turn): they read as closed curves round it, but they spiral in."},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[-3, -3], [2, 2]]"},"clock":false})j",
       "phase-portrait-2x2-phase", "from 8 starting points on the unit circle (dotted)"},
      {R"j({"key":"second_order_homogeneous_ivp","inputs":{"a":12378.164589942047,"b":-629.2,"c":-2672.7705990338463,"y0":-216441.82629587234,"v0":-6.0,"t":-619.8},"clock":false})j",
       "second-order-homogeneous-ivp-live-2", "Value y(t) as a runs from 3095 to 21660,"},
      {R"j({"key":"practical_resonance","inputs":{"m":1.8328998938334196e-05,"c":0.0007754656476775529,"k":298.6,"F0":598.4},"clock":false})j",
       "practical-resonance-response", "m = 1.833e-05, c = 0.0007755, k = 298.6"},
  };
  const Engine& engine = model_engine();
  for (const Case& c : cases) {
    randreq::SolvedRequest r;
    r.text = c.request;
    r.request = json_parse(c.request).value;
    const SolveRequest asked = solve_request_from_json(r.request);
    const ProcedureSpec* spec = nullptr;
    for (const ProcedureSpec& p : engine.pack.procedures)
      if (p.key == asked.key) spec = &p;
    ASSERT_NE(spec, nullptr) << c.request;
    const uint64_t before = work_steps_taken();
    r.answer = solve(engine, asked.key, asked.inputs, asked.target);
    ASSERT_EQ(r.answer.outcome, "SOLVED") << c.request;
    remember_solved_request(r.request, r.answer, work_steps_taken() - before);
    const JsonParseResult records = json_parse(figures_json(engine, c.request));
    const std::vector<std::string> words = title_vocabulary(*spec, c.request, &r.answer);
    std::vector<std::string> found;
    std::vector<std::pair<std::string, std::string>> documents;
    bool looked_at = c.slug.empty();
    for (const JsonValue& record : records.value.items()) {
      const std::string& slug = record.find("slug")->as_string();
      const std::string& svg = record.find("svg")->as_string();
      const figcheck::FigureLayout layout = figcheck::figure_layout(svg);
      for (const PropertyCheck& check : kChecks)
        if (check.held || (c.labels_clear && slug == c.slug))
          for (const std::string& what : check.faults(layout)) found.push_back(slug + ": " + what);
      for (const auto& [p, what] : key_faults(svg, record.find("title")->as_string(), figure_words(words, record),
                                              answer_numbers(r.answer)))
        found.push_back(slug + ": " + what);
      for (const auto& [category, colour] : figcheck::bar_label_colours(svg))
        if (const std::optional<size_t> fixed = fixed_category_colour(category)) {
          figcheck::PaintedMark bar;
          bar.cls = category_paint(*fixed).cls;
          bar.fill = category_paint(*fixed).fill;
          if (colour != figcheck::key_colour(bar)) found.push_back(slug + ": the bar of \"" + category + "\" shows " + colour);
        }
      documents.emplace_back(slug, svg);
      if (slug == c.slug) {
        looked_at = true;
        EXPECT_NE(record.find("caption")->as_string().find(c.says) == std::string::npos &&
                      svg.find(">" + c.says + "</text>") == std::string::npos,
                  true)
            << slug << " does not say \"" << c.says << "\": " << record.find("caption")->as_string();
        // A label looked at stands clear of the dots; the request's label on
        // the eigenvalues' curve stands clear of the curve too.
        for (const figcheck::DrawnText& t : layout.texts) {
          if (t.text != c.says) continue;
          if (slug.starts_with("robin")) {
            for (const figcheck::Segment& line : layout.lines)
              EXPECT_FALSE(figcheck::segment_crosses(line, t.box)) << slug << ": a line crosses \"" << t.text << "\"";
          }
          for (const auto& [dot, panel] : figcheck::layout_dots(layout))
            if (dot.right - dot.left < 10) {
              EXPECT_FALSE(figcheck::boxes_meet(dot, t.box)) << slug << ": a dot under \"" << t.text << "\"";
            }
        }
      }
    }
    for (const JsonValue& record : records.value.items()) {
      const std::string& slug = record.find("slug")->as_string();
      const figcheck::FigureLayout layout = figcheck::figure_layout(record.find("svg")->as_string());
      for (const std::string& what : figcheck::hidden_curve_faults(layout)) found.push_back(slug + ": " + what);
      for (const std::string& what : path_faults(asked.key, r.request, r.answer, slug, layout))
        found.push_back(slug + ": " + what);
      for (const std::string& what : stop_faults(asked.key, r.request, r.answer, slug, layout))
        found.push_back(slug + ": " + what);
      for (const std::string& what : leaving_faults(asked.key, r.request, r.answer, slug, layout))
        found.push_back(slug + ": " + what);
    }
    for (const std::string& what : figcheck::category_colour_faults(documents)) found.push_back(what);
    std::vector<SweptFigure> swept;
    for (const JsonValue& record : records.value.items())
      swept.push_back({record.find("slug")->as_string(), record.find("title")->as_string(),
                       record.find("caption")->as_string(), record.find("svg")->as_string()});
    for (const auto& [p, what] : answer_sweep_faults(spec, r.request, swept, words)) found.push_back(what);
    EXPECT_TRUE(looked_at) << c.request << " draws no " << c.slug;
    EXPECT_EQ(found, std::vector<std::string>{}) << c.request;
  }
}

// ---- Tables of requests for the properties of this round: turn counts
// that hold every path, closed orbits never drawn leaving, leaders across
// no curve ----

// One solved request's figures, as the window asks for them.
struct AnsweredFigures {
  JsonValue request;
  Outcome answer;
  std::vector<SweptFigure> figures;
};

AnsweredFigures answered_figures(const std::string& text) {
  const Engine& engine = model_engine();
  AnsweredFigures out;
  out.request = json_parse(text).value;
  const SolveRequest asked = solve_request_from_json(out.request);
  const uint64_t before = work_steps_taken();
  out.answer = solve(engine, asked.key, asked.inputs, asked.target);
  remember_solved_request(out.request, out.answer, work_steps_taken() - before);
  const JsonParseResult records = json_parse(figures_json(engine, text));
  for (const JsonValue& record : records.value.items())
    out.figures.push_back({record.find("slug")->as_string(), record.find("title")->as_string(),
                           record.find("caption")->as_string(), record.find("svg")->as_string()});
  return out;
}

// A row of the tables: a request, the figure looked at and what its caption
// says.
struct SaidRow {
  std::string request, slug, says;
};

// The figure of the row's slug, with its caption checked for what the row
// says; none (and a failure) where the request draws no such figure.
const SweptFigure* said_figure(const AnsweredFigures& a, const SaidRow& row) {
  for (const SweptFigure& f : a.figures)
    if (f.slug == row.slug) {
      EXPECT_NE(f.caption.find(row.says), std::string::npos) << row.slug << " does not say \"" << row.says
                                                             << "\": " << f.caption;
      return &f;
    }
  ADD_FAILURE() << row.request << " draws no " << row.slug;
  return nullptr;
}

// The turns a caption says its paths wind hold every path drawn: the
// closed orbits (once round) beside the paths that stop at the square, and
// the path that runs off the plot with the turns it makes on it. A trace
// that is 0 on the numbers as typed is written 0.
TEST(FiguresSweep, TurnCountsCoverEveryPath) {
  const SaidRow rows[] = {
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"y","g":"-0.656*sin(x)","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase", "Over that time the trajectories wind 0.12 to 1 turns round it."},
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"0.0988*(y - x^2)","g":"-x","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase", "Over that time the trajectories wind 0.09 to 1 turns round it."},
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"0.23*(y - x^2)","g":"-x","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase", "Over that time the trajectories wind 0.1 to 1 turns round it."},
      {R"j({"key":"brusselator_hopf","inputs":{"a":4.82,"b":24.2324},"clock":false})j", "brusselator-hopf-phase",
       "Over that time the trajectories wind 0.12 to 2.54 turns round it."},
      {R"j({"key":"brusselator_hopf","inputs":{"a":4.82,"b":24.2324},"clock":false})j", "brusselator-hopf-phase",
       "from its Jacobian (trace 0, determinant 23.23)"},
      // The path that spirals in next to the equilibrium, a pixel from it,
      // counted with the one further out.
      {R"j({"key":"brusselator_hopf","inputs":{"a":5.9,"b":35.81},"clock":false})j", "brusselator-hopf-phase",
       "Over that time the trajectories wind 0.11 to 2.54 turns round it."},
  };
  for (const SaidRow& row : rows) {
    const AnsweredFigures a = answered_figures(row.request);
    if (const SweptFigure* f = said_figure(a, row)) {
      EXPECT_EQ(figcheck::uncounted_turn_faults(figcheck::figure_layout(f->svg)), std::vector<std::string>{})
          << row.request;
    }
  }
}

// No path crosses an invariant curve of its system: here the parabola y =
// x^2 - c/(2K) of x' = K (y - x^2), y' = -c x (along it, d/dt (y - x^2) =
// -c x - 2 x K (y - x^2) = -x (c + 2 K (y - x^2)), which is 0 where y - x^2
// = -c/(2K)), every path above it closed. A closed orbit along it comes
// back to its start in the drawing, as the system takes it; one that runs
// nearer it than any step keeps to its side stops there, said with the
// curve; the paths below, which leave, still leave, and none is drawn
// across it, whatever its caption then says of it.
TEST(FiguresSweep, PathsKeepToTheirInvariantCurves) {
  struct Row {
    SaidRow said;
    double k, c;  // x' = k (y - x^2), y' = -c x
    // Whether the sweep's own integration times the paths: it follows them
    // to a thousandth of a pixel, and where a path passes 1e-13 of a unit
    // from the parabola (x' = 27 (y - x^2)) it cannot tell how long the
    // path runs along it; the drawing follows it to a share of that
    // distance.
    bool timed = true;
  } rows[] = {
      {{R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"7.26*(y - x^2)","g":"-x","x0":0,"y0":0},"clock":false})j",
        "nonlinear-equilibrium-type-phase",
        "2 trajectories come back to their starts at t = 5.371 to 5.517, closed orbits drawn once round. 6 "
        "trajectories stop early, where they leave the square |x|, |y| <= 6"},
       7.26, 1},
      {{R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"12*(y - x^2)","g":"-x","x0":0,"y0":0},"clock":false})j",
        "nonlinear-equilibrium-type-phase",
        "2 trajectories stop early, where they run so near the curve y = x^2 - 0.04167, which no path crosses, that "
        "no step keeps them on their side. 6 trajectories stop early, where they leave the square"},
       12, 1},
      // Drawn across the parabola near (-0.44, 0.19) and said to spiral in
      // by 69 pixels before.
      {{R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"27*(y - x^2)","g":"-0.841*x","x0":0,"y0":0},"clock":false})j",
        "nonlinear-equilibrium-type-phase",
        "3 trajectories stop early, where they run so near the curve y = x^2 - 0.01557, which no path crosses, that "
        "no step keeps them on their side."},
       27, 0.841},
      // A path from inside drawn 3.2 pixels outside before it stopped.
      {{R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"18.5*(y - x^2)","g":"-0.643*x","x0":0,"y0":0},"clock":false})j",
        "nonlinear-equilibrium-type-phase",
        "3 trajectories stop early, where they run so near the curve y = x^2 - 0.01738, which no path crosses, that "
        "no step keeps them on their side."},
       18.5, 0.643},
      {{R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"y","g":"-0.656*sin(x)","x0":0,"y0":0},"clock":false})j",
        "nonlinear-equilibrium-type-phase", "4 trajectories stop early, where they leave the square |x|, |y| <= 6"},
       0, 0},
  };
  for (const Row& row : rows) {
    const AnsweredFigures a = answered_figures(row.said.request);
    const SweptFigure* f = said_figure(a, row.said);
    if (f == nullptr) continue;
    EXPECT_EQ(f->caption.find("spirals in"), std::string::npos) << f->caption;
    const figcheck::FigureLayout layout = figcheck::figure_layout(f->svg);
    const std::string key = a.request.find("key")->as_string();
    std::vector<std::string> found = leaving_faults(key, a.request, a.answer, f->slug, layout);
    for (std::string& what : path_faults(key, a.request, a.answer, f->slug, layout)) found.push_back(what);
    if (row.timed)
      for (std::string& what : stop_faults(key, a.request, a.answer, f->slug, layout)) found.push_back(what);
    for (std::string& what : figcheck::contradicting_path_sentence_faults(f->caption)) found.push_back(what);
    if (row.k != 0) {
      const double shift = row.c / (2 * row.k);
      for (std::string& what : figcheck::invariant_crossing_faults(
               layout, {[shift](double x, double y) { return y - x * x + shift; }}))
        found.push_back(what);
    }
    EXPECT_EQ(found, std::vector<std::string>{}) << row.said.request;
  }
}

// A solution of a slope field stops where it reaches a line where f has no
// value (t = 0 of y/t, t = 2 of (y - 1)/(t - 2)) or its solutions part, as
// the equation does not decide how it goes on past it, and the caption says
// so once; no sentence counts a solution another counts too.
TEST(FiguresSweep, SolutionsStopAtSingularLines) {
  struct Row {
    SaidRow said;
    figcheck::PlaneLevel line;
  } rows[] = {
      // Run down the column t = 0 to the plot's edge before.
      {{R"j({"key":"slope_field","inputs":{"f":"2.8*y/t","t":-0.953,"y":0.5},"clock":false})j", "slope-field-phase",
        "All 3 solutions stop where they reach t = 0, where f has no value: the equation does not decide how they go "
        "on past it."},
       [](double t, double) { return t; }},
      // Said both to stop early and all to run off the plot before.
      {{R"j({"key":"slope_field","inputs":{"f":"(y - 1)/(t - 2) + -0.019*y","t":3.437,"y":3.536},"clock":false})j",
        "slope-field-phase", "All of the solutions run off the plot and are cut at its edge."},
       [](double t, double) { return t - 2; }},
      {{R"j({"key":"slope_field","inputs":{"f":"(y - 1)/(t - 2) + -0.019*y","t":0.5,"y":1.5},"clock":false})j",
        "slope-field-phase", "where they reach t = 2, where f has no value"},
       [](double t, double) { return t - 2; }},
  };
  for (const Row& row : rows) {
    const AnsweredFigures a = answered_figures(row.said.request);
    const SweptFigure* f = said_figure(a, row.said);
    if (f == nullptr) continue;
    const figcheck::FigureLayout layout = figcheck::figure_layout(f->svg);
    const std::string key = a.request.find("key")->as_string();
    std::vector<std::string> found = figcheck::singular_crossing_faults(layout, {row.line});
    for (std::string& what : figcheck::contradicting_path_sentence_faults(f->caption)) found.push_back(what);
    for (std::string& what : path_faults(key, a.request, a.answer, f->slug, layout)) found.push_back(what);
    for (std::string& what : stop_faults(key, a.request, a.answer, f->slug, layout)) found.push_back(what);
    // The lines reached are said once.
    size_t said = 0;
    for (const std::string_view reach : {" where it reaches ", " where they reach "})
      for (size_t at = f->caption.find(reach); at != std::string::npos; at = f->caption.find(reach, at + 1)) ++said;
    EXPECT_LE(said, 1u) << f->caption;
    EXPECT_EQ(found, std::vector<std::string>{}) << row.said.request;
  }
}

// The request's label stands where a spot of the plot's free space holds
// it, beside its mark, a leader across no path away, or without a leader
// where paths ring the mark: the phase panel's "w = 1.5", the origin's type
// of linear portraits whose paths wind into it or leave it on every side.
TEST(FiguresSweep, RequestLabelsStandInTheFreeSpace) {
  const struct {
    std::string request, slug, label;
    size_t times;  // the panels that write it
  } rows[] = {
      {R"j({"key":"steady_state_amplitude","inputs":{"a":1,"b":0.5,"c":4,"F0":1,"w":1.5},"clock":false})j",
       "steady-state-amplitude-response", "w = 1.5", 2},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":[[-3.0,-4.0],[3.0,-3.0]]},"clock":false})j",
       "phase-portrait-2x2-phase", "stable spiral", 1},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":[[0.102461,0.0],[0.0,0.102461]]},"clock":false})j",
       "phase-portrait-2x2-phase", "unstable star", 1},
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[-50.57, 41.21], [-7809, 50.57]]"},"clock":false})j",
       "phase-portrait-2x2-phase", "center", 1},
  };
  for (const auto& row : rows) {
    const AnsweredFigures a = answered_figures(row.request);
    bool looked_at = false;
    for (const SweptFigure& f : a.figures) {
      if (f.slug != row.slug) continue;
      looked_at = true;
      size_t times = 0;
      for (size_t at = f.svg.find(">" + row.label + "</text>"); at != std::string::npos;
           at = f.svg.find(">" + row.label + "</text>", at + 1))
        ++times;
      EXPECT_EQ(times, row.times) << row.request;
      EXPECT_EQ(f.caption.find("left out"), std::string::npos) << f.caption;
      const figcheck::FigureLayout layout = figcheck::figure_layout(f.svg);
      std::vector<std::string> found = figcheck::leader_across_curve_faults(layout);
      for (const Property p : {kMarkLabels, kLabelsOverNothing, kLabelsOverNoLine, kLeadersClear, kTextOverText,
                               kLabelsOffTheFrameLine, kLabelsOffTheTitle})
        for (std::string& what : kChecks[p].faults(layout)) found.push_back(what);
      for (std::string& what : figcheck::hidden_curve_faults(layout)) found.push_back(what);
      EXPECT_EQ(found, std::vector<std::string>{}) << row.request;
    }
    EXPECT_TRUE(looked_at) << row.request << " draws no " << row.slug;
  }
}

// Leaders cross no path, curve or profile: the label stands where its
// leader is clear, in a shorter form near its mark, in the plot's free
// space without a leader, or is left out and named in the caption.
TEST(FiguresSweep, LeadersCrossNoCurve) {
  const SaidRow rows[] = {
      {R"j({"key":"phase_portrait_2x2","inputs":{"A":"[[-1.565, -4.615], [-1.2205435, -3.5992385]]"},"clock":false})j",
       "phase-portrait-2x2-phase", "The dashed line through the origin is its line of equilibria"},
      {R"j({"key":"crank_nicolson_steps","inputs":{"u":[-984.2697202551645,-0.0006090693883785637,-775236.0714355067,0.0008,-15071.341666414084,-8.0,60.0],"r":575.4,"n":28},"clock":false})j",
       "crank-nicolson-steps-profiles", "Request: u = -984.3, 7.457e+04, -6.179e+05, 1.059e+05,"},
      {R"j({"key":"nonlinear_equilibrium_type","inputs":{"f":"y","g":"-0.656*sin(x)","x0":0,"y0":0},"clock":false})j",
       "nonlinear-equilibrium-type-phase", "4 trajectories come back to their starts"},
      {R"j({"key":"steady_state_amplitude","inputs":{"a":0.000014013040794833516,"b":680.2,"c":0.02100823839362644,"F0":-2.0,"w":147048.16459396368},"clock":false})j",
       "steady-state-amplitude-response", "Marked: the request w = 1.47e+05, amplitude 2e-08"},
      {R"j({"key":"lotka_volterra_equilibrium","inputs":{"a":1,"b":0.1,"c":1.5,"d":0.075},"clock":false})j",
       "lotka-volterra-equilibrium-phase", "Predator-prey cycles"},
      {R"j({"key":"logistic_map_two_cycle","inputs":{"r":3.8122797903173087},"clock":false})j",
       "logistic-map-two-cycle-cobweb", "Marked: the model's 2-cycle p = 0.3718, q = 0.8905"},
  };
  for (const SaidRow& row : rows) {
    const AnsweredFigures a = answered_figures(row.request);
    if (said_figure(a, row) == nullptr) continue;
    // Every figure of the answer: no leader across a curve, and no label
    // over one or off its mark for it.
    for (const SweptFigure& f : a.figures) {
      const figcheck::FigureLayout layout = figcheck::figure_layout(f.svg);
      std::vector<std::string> found = figcheck::leader_across_curve_faults(layout);
      for (const Property p : {kMarkLabels, kLabelsOverNothing, kLabelsOverNoLine, kLeadersClear})
        for (std::string& what : kChecks[p].faults(layout)) found.push_back(what);
      for (std::string& what : figcheck::hidden_curve_faults(layout)) found.push_back(what);
      EXPECT_EQ(found, std::vector<std::string>{}) << f.slug << ": " << row.request;
    }
  }
}

class FiguresSweepProperty : public ::testing::TestWithParam<Property> {};

TEST_P(FiguresSweepProperty, HoldsOnEveryFigure) {
  const Sweep& s = sweep();
  const PropertyCheck& check = kChecks[GetParam()];
  const std::vector<Fault>& faults = s.faults[GetParam()];
  const char* strict = std::getenv("VQ_FIGURE_SWEEP_STRICT");
  if (!check.held && !(strict != nullptr && std::string(strict) == "1"))
    GTEST_SKIP() << check.name << ": " << faults.size() << " faults in " << s.figures
                 << " figures, not yet held; checked once its mending lands";
  EXPECT_TRUE(faults.empty()) << check.name << ": " << faults.size() << " faults in " << s.figures << " figures of "
                              << s.requests << " requests:\n"
                              << listing(faults);
}

class FiguresSweepKeys : public ::testing::TestWithParam<KeyProperty> {};

TEST_P(FiguresSweepKeys, HoldsOnEveryFigure) {
  const Sweep& s = sweep();
  const std::vector<Fault>& faults = s.key_faults[GetParam()];
  EXPECT_TRUE(faults.empty()) << kKeyChecks[GetParam()].name << ": " << faults.size() << " faults in " << s.figures
                              << " figures of " << s.requests << " requests:\n"
                              << listing(faults);
}

std::string key_test_name(const ::testing::TestParamInfo<KeyProperty>& info) {
  return kKeyChecks[info.param].test_name;
}

INSTANTIATE_TEST_SUITE_P(Keys, FiguresSweepKeys,
                         ::testing::Values(kKeysLookDrawn, kLegendLabelsApart, kTitlesWhole, kCategoryColours,
                                           kFixedColours, kCategoryKeys, kHeadlinesWhole, kAnswerWritten,
                                           kTitlesNameEntriesDrawn),
                         key_test_name);

class FiguresSweepReadings : public ::testing::TestWithParam<SweepProperty> {};

TEST_P(FiguresSweepReadings, HoldOnEveryAnswer) {
  const Sweep& s = sweep();
  const std::vector<Fault>& faults = s.sweep_faults[GetParam()];
  EXPECT_TRUE(faults.empty()) << kSweepChecks[GetParam()].name << ": " << faults.size() << " faults in " << s.figures
                              << " figures of " << s.requests << " requests:\n"
                              << listing(faults);
}

std::string sweep_test_name(const ::testing::TestParamInfo<SweepProperty>& info) {
  return kSweepChecks[info.param].test_name;
}

INSTANTIATE_TEST_SUITE_P(Readings, FiguresSweepReadings,
                         ::testing::Values(kWholeNumbersAsDots, kFiguresTitledApart, kTimesWhereAsked,
                                           kCutLinesCounted, kAxesWiderThanRounding, kCountsApartFromLists,
                                           kRequestDotApart, kMarkLabelsWhole, kOwnLineReadable,
                                           kTextNumbersAsWritten),
                         sweep_test_name);

std::string property_test_name(const ::testing::TestParamInfo<Property>& info) {
  return kChecks[info.param].test_name;
}

INSTANTIATE_TEST_SUITE_P(Properties, FiguresSweepProperty,
                         ::testing::Values(kCutNumber, kRepeatedTicks, kMarkOff, kTextOverText, kLegendsWhole,
                                           kBarLabelsWhole, kLabelsClearOfLines, kRootsLabelled, kMarkLabels,
                                           kLeadersClear, kRingOnItsMark, kKeysClear, kFrameClear, kArrowsSeen,
                                           kPlotsDrawSomething, kCaptionsCountWhatIsDrawn, kProfilesWhole,
                                           kDataSpreadOverAxes, kLogAxesReadable, kCountsOnWholeTicks,
                                           kCountLinesWhole, kNearCoordinates, kMarkAtItsValue, kDotsOnEveryPoint,
                                           kLabelsClearOfMarks, kMarksOnTheirCurves, kCurvesResolved,
                                           kMarkShowsOwnCategory, kLabelsOffTheFrameLine, kBarValuesWithHeadroom,
                                           kAxisLabelsWhole, kCountsAsSteps, kRequestColourNamed,
                                           kStabilityKeyKept, kDataOnThePlot, kOwnLineNotFlattened,
                                           kHiddenKeysSaid, kClosedPathsSaid, kStartsReadable, kDotsSaid,
                                           kMapLimitsDrawn, kLabelsOffTheTitle, kScalesSaid, kTurnsAsSaid,
                                           kBlankRowsNamed, kLabelsOverNothing, kLabelsOverNoLine,
                                           kHeadlinesNeverCut, kPathsWithinTheirSquare, kNearCentreTurnsSaid,
                                           kWindingAgainstTheTypeSaid, kStartDotsSaid, kEveryStepStepped,
                                           kLabelsNearTheirMarks, kGridShortOfLabels, kTicksInOneNotation,
                                           kRangesInOneNotation, kGuidesApart, kTurnsCountEveryPath,
                                           kLeadersAcrossNoCurve, kPathsSaidOnce),
                         property_test_name);

}  // namespace figures_sweep_test
}  // namespace vq
