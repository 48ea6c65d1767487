/*
 * Reads a window-state snapshot into an IntentContext and then edits that struct as if planned
 * actions had already run. The snapshot is read through lenient lookups that yield a null value
 * instead of failing, so an incomplete snapshot still gives a usable context. Actions must be
 * applied in plan order, since later ones read what earlier ones left. Opening a capability
 * refills the inputs through the bridge, while a changed value only marks the figure titles stale.
 * Those titles are computed on demand, on a helper thread that the caller waits for.
 */
#include "intent/context.h"

#include <pthread.h>

#include "base/json.h"
#include "data/model_store.h"
#include "shell/crash.h"

namespace vq {
namespace {

// The one model whose capabilities are looked up here; for another model id the context gets a
// view and a path, but no inputs and no figure titles.
constexpr std::string_view kThisModel = "differential_equations";

// One shared null with static lifetime, so that at() can return a reference for a missing key
// without dangling.
const JsonValue& null_value() {
  static const JsonValue null;
  return null;
}

// The value under a path of keys; null when a key is missing or a value on
// the way is no object.
const JsonValue& at(const JsonValue& root, std::initializer_list<std::string_view> path) {
  const JsonValue* v = &root;
  for (std::string_view key : path) {
    v = v->find(key);
    if (!v) return null_value();
  }
  return *v;
}

// Values that are not strings become their JSON text, so true reads as "true"; a missing key reads
// as an empty text and cannot be told from one.
std::string text_at(const JsonValue& root, std::initializer_list<std::string_view> path) {
  return json_value_text(at(root, path));
}

// Unlike text_at, this keeps a missing key apart from an empty string, which matters for fields
// such as open_path whose presence is tested later.
std::optional<std::string> string_at(const JsonValue& root, std::initializer_list<std::string_view> path) {
  const JsonValue& v = at(root, path);
  if (!v.is_string()) return std::nullopt;
  return v.as_string();
}

std::optional<uint64_t> unsigned_at(const JsonValue& root, std::initializer_list<std::string_view> path) {
  const JsonValue& v = at(root, path);
  if (!v.is_number()) return std::nullopt;
  const std::string& t = v.number_text();
  // Only plain digits pass, so "-1", "2.5" and "1e3" give none rather than a rounded or wrapped
  // figure index.
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return read_whole_number(t);
}

// The texts of one key of each element of a list.
std::vector<std::string> texts_of(const JsonValue& list, std::string_view key) {
  // Keeps one entry per element, empty when the key is missing, so that positions still match the
  // list: the title at index 2 stays that of figure 3.
  std::vector<std::string> out;
  for (const JsonValue& item : list.items()) out.push_back(text_at(item, {key}));
  return out;
}

IntentInput input_of(const JsonValue& field) {
  IntentInput in;
  in.symbol = text_at(field, {"symbol"});
  in.meaning = text_at(field, {"meaning"});
  in.value = text_at(field, {"value"});
  std::string unit = text_at(field, {"unit"}), unit_default = text_at(field, {"unit_default"});
  // The unit in use wins over the default; with only a unit_default of "s" the input reads as
  // having unit "s".
  in.unit = unit.empty() ? unit_default : unit;
  in.type = text_at(field, {"type"});
  for (const JsonValue& choice : at(field, {"choices"}).items()) in.choices.push_back(json_value_text(choice));
  in.has_unit = !unit_default.empty() || !unit.empty();
  return in;
}

// The context of a page opened anew: only the version, the theme and the
// services carry over.
IntentContext fresh_context(const IntentContext& from, std::string view) {
  // Starting from a default context drops inputs, search results, open_path and last_input without
  // naming them; a new field that must survive a page change has to be copied here.
  IntentContext fresh;
  fresh.view = std::move(view);
  fresh.app_version = from.app_version;
  fresh.dark = from.dark;
  fresh.page_changed = true;
  fresh.bridge = from.bridge;
  return fresh;
}

// split_path returns owned strings, so the halves stay valid while capability_context_for_intent
// overwrites open_path. A path without a "/" changes nothing.
void open_path_again(IntentContext& context, std::string_view path) {
  if (std::optional<std::pair<std::string, std::string>> parts = split_path(path))
    capability_context_for_intent(context, parts->first, parts->second);
}

// Runs the work on a joined helper thread with the workers' 64 MiB stack and
// their panic guard, so that a procedure that recurses deeply or panics while
// the figure titles are computed fails that computation, not the window.
// False when the thread could not start or the work panicked.
bool run_on_helper_thread(const std::function<void()>& work) {
  // Lives in this stack frame and is lent to the thread, which is valid because the function
  // returns only after the join or when no thread started. ok is read after the join, so it needs
  // no lock.
  struct Job {
    const std::function<void()>* work;
    bool ok = false;
  } job{&work};
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return false;
  ::pthread_attr_setstacksize(&attr, size_t{64} << 20);
  pthread_t thread;
  // The result is kept rather than tested at once, so that the attributes are destroyed on both
  // paths.
  int started = ::pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        auto* j = static_cast<Job*>(arg);
        ::pthread_setname_np(::pthread_self(), "intent-figures");
        install_thread_crash_stack();
        j->ok = run_guarded(*j->work);
        return nullptr;
      },
      &job);
  ::pthread_attr_destroy(&attr);
  // After a failed start there is no thread to join, and the work has not run.
  if (started != 0) return false;
  ::pthread_join(thread, nullptr);
  return job.ok;
}

}  // namespace

std::string json_value_text(const JsonValue& value) {
  if (value.is_null()) return {};
  // Returned without quotes; json_write would quote and escape it.
  if (value.is_string()) return value.as_string();
  return json_write(value).text;
}

IntentContext intent_context_from_snapshot(const JsonValue& s, const IntentBridge* bridge) {
  IntentContext c;
  c.current_figure = unsigned_at(s, {"figures", "current"});
  c.enlarged_figure = unsigned_at(s, {"enlarged", "index"});
  c.view = text_at(s, {"view"});
  c.capability_name = text_at(s, {"capability", "name"});
  for (const JsonValue& field : at(s, {"inputs", "fields"}).items()) c.inputs.push_back(input_of(field));
  c.answer_state = text_at(s, {"answer", "state"});
  for (const JsonValue& v : at(s, {"answer", "values"}).items())
    c.answer_values.push_back({text_at(v, {"symbol"}), text_at(v, {"meaning"}), text_at(v, {"value"}), text_at(v, {"unit"})});
  c.answer_message = text_at(s, {"answer", "message"});
  // These titles belong to the values shown now, so they are not marked stale; a later Set or
  // opened capability marks them.
  c.figure_titles = texts_of(at(s, {"figures", "items"}), "title");
  c.search_text = text_at(s, {"search", "text"});
  for (const JsonValue& r : at(s, {"search", "results"}).items())
    c.search_results.push_back({text_at(r, {"name"}), text_at(r, {"open"})});
  c.other_readings = texts_of(at(s, {"reading", "other_readings"}), "name");
  c.closest = texts_of(at(s, {"not_read", "closest"}), "name");
  for (const JsonMember& m : at(s, {"rects"}).members()) c.regions.push_back(m.name);
  c.app_version = text_at(s, {"app", "version"});
  c.path_names = texts_of(at(s, {"path"}), "name");
  c.model_id = string_at(s, {"model", "id"});
  c.open_path = string_at(s, {"capability", "open"});
  c.explanation_text = string_at(s, {"explanation", "text"});
  c.find_offered = at(s, {"inputs", "find"}).is_object();
  const JsonValue& shown = at(s, {"figures", "shown"});
  c.figures_one_at_a_time = shown.is_string() && shown.as_string() == "one at a time";
  const JsonValue& theme = at(s, {"window", "theme"});
  // Only the exact text "light" turns dark off; a missing or different theme counts as dark.
  c.dark = !(theme.is_string() && theme.as_string() == "light");
  c.about_open = at(s, {"about"}).is_object();
  // Both kinds of panel share one flag, which CloseReading clears for either.
  c.reading_shown = at(s, {"reading"}).is_object() || at(s, {"not_read"}).is_object();
  c.tabs = at(s, {"capability", "tab"}).is_string();
  // A borrowed pointer: the bridge must outlive this context and the ones derived from it.
  c.bridge = bridge;
  return c;
}

// An action without a branch here, such as Scroll or Wait, leaves the context as it was.
void advance_intent_context(IntentContext& c, const Action& action) {
  if (std::holds_alternative<act::Home>(action)) {
    // The new context is complete before it replaces c, so reading from c in the same statement is
    // well defined.
    c = fresh_context(c, "home");
  } else if (const auto* open = std::get_if<act::Open>(&action)) {
    if (open->capability) {
      capability_context_for_intent(c, open->model, *open->capability);
    } else {
      // The version stays, as for Home: the window shows the same program.
      c = fresh_context(c, "model");
      c.model_id = open->model;
    }
  } else if (const auto* search = std::get_if<act::Search>(&action)) {
    c.search_text = search->text;
    c.search_results.clear();
    // Without a search service the list stays empty and a later Choose opens nothing. Hits are
    // stored as "model_id/key", the form that split_path takes apart again.
    if (c.bridge && c.bridge->search)
      for (const IntentSearchHit& hit : c.bridge->search(search->text, 60))
        c.search_results.push_back({hit.name, hit.model_id + "/" + hit.key});
  } else if (const auto* choose = std::get_if<act::Choose>(&action)) {
    // The index counts from 1, so Choose 2 opens search_results[1]. An index out of range opens
    // nothing, yet the search is cleared all the same.
    if (choose->index >= 1 && choose->index <= c.search_results.size()) {
      std::string path = c.search_results[choose->index - 1].open;
      open_path_again(c, path);
    }
    c.search_results.clear();
    c.search_text.clear();
  } else if (const auto* set = std::get_if<act::Set>(&action)) {
    // Only the first input with that symbol changes, and its unit only when the action names one.
    // An unknown symbol changes no input but still drops the answer below.
    for (IntentInput& in : c.inputs) {
      if (in.symbol != set->input) continue;
      in.value = set->value;
      if (set->unit) in.unit = *set->unit;
      break;
    }
    c.last_input = set->input;
    // The old answer does not belong to the new value. The titles are only marked, which puts
    // their costly computation off until a request needs them.
    c.answer_values.clear();
    c.answer_state.clear();
    c.figure_titles_stale = true;
  } else if (std::holds_alternative<act::Reset>(action)) {
    // Planned as opening the same capability again, which brings back the worked example's values
    // through the bridge.
    if (c.open_path) {
      std::string path = *c.open_path;
      open_path_again(c, path);
    }
  } else if (const auto* enlarge = std::get_if<act::Enlarge>(&action)) {
    if (enlarge->reference.kind == ScreenRef::Kind::Number) c.enlarged_figure = enlarge->reference.number;
  } else if (std::holds_alternative<act::CloseReading>(action)) {
    c.reading_shown = false;
  } else if (std::holds_alternative<act::Close>(action)) {
    c.enlarged_figure.reset();
    c.about_open = false;
  } else if (std::holds_alternative<act::About>(action)) {
    c.about_open = true;
  } else if (const auto* theme = std::get_if<act::Theme>(&action)) {
    // Toggle flips the state that earlier clauses left, so two toggles in one request cancel out.
    c.dark = theme->theme == ThemeChoice::Toggle ? !c.dark : theme->theme == ThemeChoice::Dark;
  }
}

void capability_context_for_intent(IntentContext& c, std::string_view model_id, std::string_view key) {
  c.view = "capability";
  c.model_id = std::string(model_id);
  c.open_path = std::string(model_id) + "/" + std::string(key);
  // Emptied before the bridge is asked, so that a capability it does not know ends with no inputs
  // instead of those of the previous page.
  c.inputs.clear();
  c.answer_state.clear();
  c.answer_values.clear();
  c.figure_titles.clear();
  c.figure_titles_stale = true;
  c.enlarged_figure.reset();
  c.reading_shown = false;
  c.page_changed = true;
  c.explanation_text.reset();
  if (model_id != kThisModel || !c.bridge || !c.bridge->find_capability) return;
  std::optional<PlannedCapability> form = c.bridge->find_capability(key);
  if (!form) return;
  c.find_offered = form->target.has_value();
  const CapData* data = capability_data_of_path(model_id, key);
  c.capability_name = data ? data->name : std::string();
  for (const PlannedInput& in : form->inputs) {
    // The target is computed, not entered: with inputs r and K and target K, only r is kept.
    if (form->target && in.symbol == *form->target) continue;
    // A default unit of "1" leaves the unit empty and has_unit false, which later keeps
    // figure_titles_for_intent from writing a unit into the form.
    bool has_unit = !in.default_unit.empty() && in.default_unit != "1";
    c.inputs.push_back(IntentInput{in.symbol, in.meaning, in.value, has_unit ? in.unit : std::string(), in.type,
                                   in.choices, has_unit});
  }
}

void figure_titles_for_intent(IntentContext& c) {
  if (!c.figure_titles_stale) return;
  // Unmarked before the attempt, so that a failing computation is not repeated on each call; the
  // next Set or opened capability marks the titles again.
  c.figure_titles_stale = false;
  if (!c.open_path || !c.bridge || !c.bridge->find_capability || !c.bridge->figure_titles) return;
  std::optional<std::pair<std::string, std::string>> parts = split_path(*c.open_path);
  if (!parts || parts->first != kThisModel) return;
  std::optional<PlannedCapability> form = c.bridge->find_capability(parts->second);
  if (!form) return;
  // The form arrives with the worked example's values and the context's are laid over them by
  // symbol. An input the context leaves out, such as the target, keeps the form's value.
  for (const IntentInput& in : c.inputs) {
    for (PlannedInput& job_input : form->inputs) {
      if (job_input.symbol != in.symbol) continue;
      job_input.value = in.value;
      if (in.has_unit) job_input.unit = in.unit;
    }
  }
  std::optional<std::vector<std::string>> titles;
  const IntentBridge& bridge = *c.bridge;
  const std::string& key = parts->second;
  // The lambda borrows locals of this frame, which holds because the helper thread is joined
  // before the call returns.
  if (!run_on_helper_thread([&] { titles = bridge.figure_titles(key, *form); })) return;
  if (titles) c.figure_titles = std::move(*titles);
}

std::optional<std::pair<std::string, std::string>> split_path(std::string_view text) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // Only the first slash splits: "m/a/b" gives "m" and "a/b", and "m/" gives "m" and an empty key.
  return std::pair{std::string(text.substr(0, slash)), std::string(text.substr(slash + 1))};
}

const CapData* capability_data_of_path(std::string_view model_id, std::string_view key) {
  if (model_id != kThisModel) return nullptr;
  return find_cap_data(model_id, key);
}

}  // namespace vq
