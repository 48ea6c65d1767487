#pragma once
// Names typed in actions made into one definite thing: a model id, a
// capability key, an input of the open capability, an allowed value, an item
// on screen; with the sentences that say why a name found nothing. The
// lookups only read what they are given.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "action/args.h"
#include "app/page.h"
#include "base/result.h"

namespace vq {

struct AppState;
struct CapabilityInput;
struct IndexModel;
struct Reading;
struct ScreenItem;
struct SearchHit;

// The form in which model and capability names compare: trimmed, lower-cased
// in full, every space and hyphen an underscore ("Heat Equation",
// "heat-equation" and "heat_equation" are all "heat_equation").
std::string name_normal_form(std::string_view name);

// The names nearest to the typed text by spelling, nearest first (ties in
// the given order), at most `count` of them. Nearness is the edit distance
// with the case of A to Z aside, to the whole name or one more than that to
// the name's closest beginning, whichever is less (so a name typed in part,
// "compute", is near "compute_button"). Never fails.
std::vector<std::string> nearest_by_spelling(std::string_view typed, const std::vector<std::string>& names,
                                             size_t count);
// Whether the name is near enough to the typed text to be offered as what
// was meant: at most a third of the typed characters apart (one at least),
// as nearest_by_spelling measures it.
bool near_in_spelling(std::string_view typed, std::string_view name);

// The 0-based index of the item that the reference names among the titles
// (in screen order), or "there is no number {}: {} on screen" / "nothing
// titled \"{}\" on screen". Words match a title equal to them ignoring case
// first, else the first title that holds every word.
BasicResult<size_t, std::string> find_on_screen(const ScreenRef& reference, const std::vector<std::string>& titles);

// The titles of the open capability's figures in slot order, or "no
// capability is open" / "there is no figure on screen".
BasicResult<std::vector<std::string>, std::string> figure_titles(const Page& page);

// The open capability, or "no capability is open (open one first)".
BasicResult<CapabilityPage*, std::string> require_capability_page(Page& page);

// The kept reading of the last question when it belongs to the open page:
// the page was opened from it, and the open capability is the one it was
// read as or one of its alternatives. Null otherwise.
const Reading* reading_for_open_page(const AppState& state);

// Whether the open capability shows its worked example in answer to a typed
// question: the question was not read, or its reading placed none of its
// values on this page, and no input has been changed since. What it
// computes then is not the answer to the question.
bool worked_example_for_question(const AppState& state);

// A figure's caption as the window shows it: said of the worked example's
// inputs (worked_example_caption) while the page shows the worked example
// for a question, as the figure's own caption otherwise.
std::string shown_caption(const AppState& state, const std::string& caption);

// The input whose symbol is the name as typed, skipping the target: the
// unknown of a formula cannot be set by name. Without one, the only input
// whose symbol equals the name with the ASCII letters compared without case
// (t is never T where T and t are both inputs). Null when none is, or when
// several match without case.
CapabilityInput* find_settable_input(std::vector<CapabilityInput>& inputs, const std::optional<std::string>& target,
                                     std::string_view name);
// The same, target included.
CapabilityInput* find_input(std::vector<CapabilityInput>& inputs, std::string_view symbol);

// This application's model id for a model name ("Differential-Equations",
// "differential equations", ...), or "no model \"{}\" in this app".
BasicResult<ArgText, std::string> resolve_model(std::string_view name);
// The same over given catalog rows.
BasicResult<ArgText, std::string> resolve_model(const std::vector<IndexModel>& catalog, std::string_view name);

// The key of the model's capability named by its key (exactly, or in normal
// form) or, failing every key, by its display name in normal form; "this
// model has no index" or "no capability \"{}\" in {}".
BasicResult<ArgText, std::string> find_capability_by_name(std::string_view model_id, std::string_view name);
// The same over given catalog rows.
BasicResult<ArgText, std::string> find_capability_by_name(const std::vector<IndexModel>& catalog,
                                                              std::string_view model_id, std::string_view name);

// The keys of the model's capabilities nearest by spelling to the name as
// typed (nearest_by_spelling of its normal form, ties in index order), at
// most `count`: those near in spelling, or where none is, the nearest all
// the same; empty for a model without an index.
std::vector<std::string> nearest_capability_keys(std::string_view model_id, std::string_view name, size_t count);

// The allowed value equal to the value when the ASCII letters are compared
// without case, as the list spells it; none when no value is.
std::optional<std::string> find_choice(const std::vector<std::string>& allowed, std::string_view value);

// Whether the navigation drew a visible row in the last frame that opens
// "{model}/{key}".
bool listed_in_navigation(const std::vector<ScreenItem>& items, std::string_view model_id, std::string_view key);

// "there are no search results (search first)", or "there are {} search
// results, not {}".
std::string search_result_error(size_t results, uint64_t asked);

// The figure after (or before) the current one, wrapping around; the count
// is never 0.
size_t step_figure(bool next, size_t count, size_t current);

// "closest capabilities: {}" and "other readings: {}".
std::string closest_error(std::string_view error);
std::string other_readings_error(std::string_view error);

}  // namespace vq
