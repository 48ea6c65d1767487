/*
 * Describes the application's current state as one JSON object. Snapshot holds references to the
 * state and the frame context, and build() appends the sections to `doc` in a fixed order, each
 * made by a method that only reads. What is on screen (navigation rows, layout name, region
 * rectangles) comes from state.previous_screen_record, while texts, answers and figures come
 * straight from the state and its page. Several sections are null when there is nothing to tell,
 * and those about a capability are left out altogether when no capability page is open.
 * json_float32 and capability_item are shared helpers that fix the form of numbers and search
 * hits.
 */
#include "automation/snapshot.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "action/args.h"
#include "app/panel_layout.h"
#include "app/state.h"
#include "automation/lookup.h"
#include "compute/answer.h"
#include "compute/compute.h"
#include "data/model_store.h"
#include "search/search.h"
#include "theme/widgets.h"
#include "shell/product.h"
#include "shell/renderer.h"

namespace vq {
namespace {

constexpr size_t kSearchLimit = 60;
// The narrowest width at which automatic navigation counts as shown. It is compared with the
// unrounded width, so 899.6 counts as hidden although the snapshot reports the width as 900.
constexpr float kNavigationWidth = 900;

JsonValue text(std::string_view s) { return JsonValue(std::string(s)); }
// JSON numbers are made from signed integers here, so a count must stay below 2^63; a larger one
// would come out negative.
JsonValue whole(uint64_t n) { return json_number_from_i64(static_cast<int64_t>(n)); }
float rounded(float value) { return std::round(value); }

// The renderer as people name it.
std::string_view renderer_display_name(std::optional<Renderer> r) {
  if (!r) return "none";
  switch (*r) {
    case Renderer::Dx12:
      return "Direct3D 12";
    case Renderer::Vulkan:
      return "Vulkan";
    case Renderer::Gl:
      return "OpenGL ES";
    case Renderer::GlNative:
      return "OpenGL";
  }
  return "none";
}

// A key for sorting floats by the total order of their bits, so that -0
// comes before +0 and NaNs sit at the ends.
int32_t total_order_key(float f) {
  int32_t bits = std::bit_cast<int32_t>(f);
  // For a negative float the shift gives all ones, so the lower 31 bits are flipped and larger
  // magnitudes sort lower; a positive one is unchanged. -0 has the bits 0x80000000 and becomes -1,
  // just below the 0 of +0. Comparing the floats themselves would break the strict ordering a sort
  // needs as soon as one was NaN.
  return bits ^ ((bits >> 31) & 0x7fffffff);
}

// The kind of a figure: the figure's own records carry none yet.
std::string_view figure_kind(const DrawnFigure&) { return ""; }

bool is_navigation_row(const ScreenItem& item) {
  // The kinds are C strings, so their characters are compared, not their addresses; `kind` must
  // not be null.
  return std::strcmp(item.kind, "overview") == 0 || std::strcmp(item.kind, "topic") == 0 ||
         std::strcmp(item.kind, "capability") == 0;
}

// Holds references only, so it must not outlive the state and context it is given. build() moves
// `doc` out at the end, so one Snapshot serves for one build.
struct Snapshot {
  const AppState& state;
  const FrameContext& ctx;
  JsonObject doc;

  // Appends without looking for an earlier entry of the same name, so build() must add each name
  // once; the order of the calls is the order in the document.
  void add(std::string name, JsonValue value) { doc.push_back({std::move(name), std::move(value)}); }

  bool navigation_shown() const {
    switch (state.navigation_mode) {
      case NavigationMode::Shown:
        return true;
      case NavigationMode::Hidden:
        return false;
      case NavigationMode::Automatic:
        return ctx.screen_width >= kNavigationWidth;
    }
    // Reached only by a value outside the enumeration; each named mode returns above.
    return false;
  }

  JsonValue app() const {
    JsonObject o;
    o.push_back({"title", text(product_title())});
    o.push_back({"version", text(kProductVersion)});
    o.push_back({"models", whole(1)});
    return o;
  }

  JsonValue window() const {
    JsonObject o;
    o.push_back({"width", json_float32(rounded(ctx.screen_width))});
    o.push_back({"height", json_float32(rounded(ctx.screen_height))});
    o.push_back({"pixels_per_point", json_float32(ctx.pixels_per_point)});
    o.push_back({"theme", text(state.dark ? "dark" : "light")});
    o.push_back({"navigation", navigation_shown()});
    o.push_back({"renderer", text(renderer_display_name(current_renderer()))});
    return o;
  }

  // Lists the navigation rows from top to bottom. The pointers refer to items inside the previous
  // screen record, which stays untouched while they are in use.
  JsonValue navigation_rows() const {
    std::vector<const ScreenItem*> rows;
    for (const ScreenItem& item : state.previous_screen_record.items)
      if (item.visible && is_navigation_row(item)) rows.push_back(&item);
    // Items are put in order of their top edge, whatever order they were recorded in; the stable
    // sort keeps that recorded order for rows with equal tops.
    std::stable_sort(rows.begin(), rows.end(), [](const ScreenItem* a, const ScreenItem* b) {
      return total_order_key(a->rect.top) < total_order_key(b->rect.top);
    });
    JsonArray out;
    for (const ScreenItem* row : rows) {
      JsonObject o;
      o.push_back({"kind", text(row->kind)});
      o.push_back({"text", text(row->label)});
      if (row->key) o.push_back({"open", text(*row->key)});
      // An open_state of 2 leaves "expanded" out; otherwise 1 gives true and other values give
      // false. "open" and "selected" are likewise present only when they apply, so a reader must
      // allow for missing names.
      if (row->open_state != 2) o.push_back({"expanded", row->open_state == 1});
      if (row->selected) o.push_back({"selected", true});
      out.push_back(JsonValue(std::move(o)));
    }
    return out;
  }

  // `row` is null when the catalog has no model of this id: the id then stands in for the name,
  // and field and version are null.
  JsonValue model_object(std::string_view id, const IndexModel* row) const {
    JsonObject o;
    o.push_back({"id", text(id)});
    o.push_back({"name", text(row ? std::string_view(row->display) : id)});
    o.push_back({"field", row ? text(row->field) : JsonValue()});
    o.push_back({"version", row ? text(row->version) : JsonValue()});
    return o;
  }

  JsonValue path_entry(std::string_view name, std::string_view open) const {
    JsonObject o;
    o.push_back({"name", text(name)});
    o.push_back({"open", text(open)});
    return o;
  }

  JsonValue model_page(const IndexModel& row) const {
    JsonObject o;
    o.push_back({"name", text(row.display)});
    o.push_back({"field", text(row.field)});
    o.push_back({"summary", text(row.summary)});
    o.push_back({"version", text(row.version)});
    // The total over all topics, so topics with 3 and 4 capabilities give 7.
    size_t count = 0;
    for (const IndexTopic& topic : row.topics) count += topic.caps.size();
    o.push_back({"capabilities", whole(count)});
    JsonArray topics;
    for (const IndexTopic& topic : row.topics) {
      JsonArray caps;
      for (const IndexCapability& cap : topic.caps) {
        JsonObject c;
        c.push_back({"name", text(cap.name)});
        c.push_back({"open", text(fmt::format("{}/{}", row.id, cap.key))});
        // True when the previous screen recorded a region under this name. The name holds the
        // capability's key without the model id, so it must match the name the page uses when it
        // records the region.
        c.push_back({"visible", state.previous_screen_record.regions.count("capability:" + cap.key) != 0});
        caps.push_back(JsonValue(std::move(c)));
      }
      JsonObject t;
      t.push_back({"name", text(topic.name)});
      t.push_back({"capabilities", std::move(caps)});
      topics.push_back(JsonValue(std::move(t)));
    }
    o.push_back({"topics", std::move(topics)});
    return o;
  }

  JsonValue hits(const std::vector<SearchHit>& list) const {
    JsonArray items;
    for (size_t i = 0; i < list.size(); ++i) items.push_back(capability_item(list[i], i));
    return items;
  }
  // The same list for hits held elsewhere; the pointers are followed unchecked and must not be
  // null.
  JsonValue hits(const std::vector<const SearchHit*>& list) const {
    JsonArray items;
    for (size_t i = 0; i < list.size(); ++i) items.push_back(capability_item(*list[i], i));
    return items;
  }

  JsonValue search() const {
    // The search runs again for each snapshot, so the results follow the current text rather than
    // a kept list.
    std::vector<SearchHit> results = search_capabilities(state.search_text, kSearchLimit);
    JsonArray items;
    for (size_t i = 0; i < results.size(); ++i) {
      JsonValue item = capability_item(results[i], i);
      // selected_result counts from 0 while the item's "index" counts from 1: a selected_result of
      // 0 marks the item with index 1. A selection past the end marks none.
      if (i == state.selected_result) item.object_mut()->push_back({"selected", true});
      items.push_back(std::move(item));
    }
    JsonObject o;
    o.push_back({"text", text(state.search_text)});
    o.push_back({"results", std::move(items)});
    return o;
  }

  JsonValue not_read() const {
    // Null unless the last question could not be read; `closest` then offers hits in the same form
    // as search results.
    if (!state.unread_question) return JsonValue();
    JsonObject o;
    o.push_back({"question", text(state.last_question)});
    o.push_back({"message", text(state.unread_question->message)});
    o.push_back({"closest", hits(state.unread_question->closest)});
    return o;
  }

  JsonValue capability(const CapabilityPage& page) const {
    JsonObject o;
    o.push_back({"id", text(page.id)});
    o.push_back({"name", text(page.title)});
    o.push_back({"topic", text(page.topic)});
    o.push_back({"open", text(fmt::format("{}/{}", page.model.id, page.id))});
    // page.data may be null, and the purpose is then an empty text rather than null.
    o.push_back({"purpose", text(page.data ? std::string_view(page.data->purpose) : std::string_view())});
    o.push_back({"worked_example", !page.edited});
    std::string_view layout = state.previous_screen_record.layout_name;
    o.push_back({"layout", text(layout)});
    JsonValue tab;
    // These words must equal the recorded layout name exactly. Under another layout there is no
    // tab to name and "tab" stays null.
    if (layout == "wide, figures and explanation as tabs")
      tab = text(page.wide_tab == Panel::Explanation ? "explanation" : "figures");
    else if (layout == "narrow")
      tab = text(panel_word(page.narrow_tab));
    o.push_back({"tab", std::move(tab)});
    return o;
  }

  JsonValue reading(const CapabilityPage& page) const {
    const Reading* kept = reading_for_open_page(state);
    if (kept == nullptr) return JsonValue();
    // The kept reading may belong to a capability other than the open one. "your_choice" is then
    // true and "values" stays empty, since the stated inputs belong to the other capability.
    bool of_open = kept->capability.model == page.model.id && kept->capability.key == page.id;
    JsonObject o;
    o.push_back({"question", text(state.last_question)});
    // Gets a null pointer while the page has no answer yet; what it returns decides both the
    // status and whether the message is repeated here.
    const ReadingShown shown = reading_shown(*kept, of_open, page.answer ? &*page.answer : nullptr);
    o.push_back({"status", text(shown.closest ? "closest match" : "read as")});
    o.push_back({"capability", text(page.title)});
    o.push_back({"your_choice", !of_open});
    JsonArray values;
    if (of_open)
      for (const StatedInput& v : kept->stated) {
        JsonObject value;
        value.push_back({"symbol", text(v.name)});
        value.push_back({"value", text(trim_point_zero(v.value))});
        value.push_back({"unit", text(v.unit)});
        if (!v.read_as.empty()) value.push_back({"read_as", text(v.read_as)});
        values.push_back(JsonValue(std::move(value)));
      }
    o.push_back({"values", std::move(values)});
    // The sentence is given once: not here when the refused answer shows it.
    o.push_back({"message", shown.message ? text(kept->message) : JsonValue()});
    // The open page is taken out of the alternatives, so the list offers only other places to go.
    o.push_back({"other_readings", hits(alternatives_except(*kept, page.model.id, page.id))});
    return o;
  }

  JsonValue answer(const CapabilityPage& page) const {
    JsonObject o;
    // Before the first answer only the state and title are given; the other names are absent, not
    // null.
    if (!page.answer) {
      o.push_back({"state", text("computing")});
      o.push_back({"title", text("Computing")});
      return o;
    }
    const Answer& a = *page.answer;
    // Computing wins over the kept answer: while a new one is worked out the state says
    // "computing", yet the fields below still describe the earlier answer. A reader should check
    // the state before using the values.
    o.push_back({"state", text(page.computing ? "computing" : a.solved ? "answer" : "refused")});
    o.push_back({"title", text(answer_title(a, worked_example_for_question(state)))});
    o.push_back({"outcome", text(a.outcome)});
    o.push_back({"worked_example", !page.edited});
    // Tests the kept answer, not the state word above; a refused answer ends with its message and
    // has no values, method or assumptions.
    if (!a.solved) {
      o.push_back({"message", text(a.message)});
      return o;
    }
    JsonArray values;
    for (const AnswerRow& row : a.rows) {
      JsonObject v;
      v.push_back({"symbol", text(row.name)});
      v.push_back({"meaning", text(row.label)});
      v.push_back({"value", text(row.value_text)});
      v.push_back({"unit", text(row.unit)});
      v.push_back({"digits", text(row.exact_text)});
      values.push_back(JsonValue(std::move(v)));
    }
    o.push_back({"values", std::move(values)});
    o.push_back({"method", text(a.heading)});
    JsonArray assumptions;
    for (const std::string& line : a.assumptions) assumptions.push_back(text(line));
    o.push_back({"assumptions", std::move(assumptions)});
    return o;
  }

  JsonValue inputs(const CapabilityPage& page) const {
    std::string target = page.form.target.value_or("");
    JsonValue find;
    // "find" is null unless the form has a relation to solve. The meaning is taken from the input
    // that bears the target's name and stays empty if none does.
    if (page.form.relation) {
      std::string meaning;
      for (const CapabilityInput& input : page.form.inputs)
        if (input.name == target) {
          meaning = input.meaning;
          break;
        }
      JsonObject f;
      f.push_back({"symbol", text(target)});
      f.push_back({"meaning", text(meaning)});
      find = std::move(f);
    }
    JsonArray fields;
    for (const CapabilityInput& input : page.form.inputs) {
      // The quantity to be found is not a field to fill in: with inputs P, V and T and the target
      // P, only V and T are listed. Without a target all inputs are listed.
      if (page.form.target && input.name == *page.form.target) continue;
      // For an input that takes no unit both unit texts are emptied, whatever the form holds in
      // them.
      bool unitless = input_takes_no_unit(input);
      JsonObject field;
      field.push_back({"symbol", text(input.name)});
      field.push_back({"meaning", text(input.meaning)});
      field.push_back({"value", text(input.value)});
      field.push_back({"unit", text(unitless ? std::string_view() : std::string_view(input.unit))});
      field.push_back({"unit_default", text(unitless ? std::string_view() : std::string_view(input.base_unit))});
      field.push_back({"type", text(input.type)});
      field.push_back({"optional", !input.required});
      JsonArray choices;
      for (const std::string& c : input.choices) choices.push_back(text(c));
      field.push_back({"choices", std::move(choices)});
      fields.push_back(JsonValue(std::move(field)));
    }
    JsonObject o;
    o.push_back({"find", std::move(find)});
    o.push_back({"fields", std::move(fields)});
    return o;
  }

  JsonValue figures(const CapabilityPage& page) const {
    bool one_at_a_time = state.previous_screen_record.one_figure_at_a_time;
    JsonObject o;
    o.push_back({"count", whole(page.figures.size())});
    o.push_back({"shown", text(page.figures.empty() ? "none" : one_at_a_time ? "one at a time" : "all")});
    // Counted from 1 like "index" below, so a selected_figure of 0 gives 1; null when the figures
    // are not shown one at a time.
    o.push_back({"current", one_at_a_time ? whole(page.selected_figure + 1) : JsonValue()});
    JsonArray items;
    for (size_t i = 0; i < page.figures.size(); ++i) {
      const DrawnFigure& figure = page.figures[i].figure;
      JsonObject item;
      item.push_back({"index", whole(i + 1)});
      item.push_back({"title", text(figure.title)});
      item.push_back({"kind", text(figure_kind(figure))});
      item.push_back({"caption", text(shown_caption(state, figure.caption))});
      items.push_back(JsonValue(std::move(item)));
    }
    o.push_back({"items", std::move(items)});
    return o;
  }

  // The plain text of the equation's pieces: superscripts as ^(..),
  // subscripts as _(..).
  static JsonValue formula_text(const CapData* data) {
    if (data == nullptr) return JsonValue();
    std::string out;
    // Pieces are joined in order: a plain "x" followed by "2" in style 1 gives "x^(2)". A style
    // other than 1 or 2 adds its text as it is.
    for (const EquationRun& run : data->eq) {
      if (run.style == 1)
        out += "^(" + run.text + ")";
      else if (run.style == 2)
        out += "_(" + run.text + ")";
      else
        out += run.text;
    }
    std::string_view trimmed = trim_ws(out);
    if (trimmed.empty()) return JsonValue();
    // `trimmed` is a view into the local `out`, so its characters must be copied into the JSON
    // value before the function returns.
    return text(trimmed);
  }

  JsonValue explanation(const CapabilityPage& page) const {
    JsonObject o;
    // All three are needed: an answer, a solved one, and an explanation in it. The order matters,
    // as each test guards the access after it. The purpose and conditions below are given even
    // without an answer.
    bool explained = page.answer && page.answer->solved && page.answer->explanation;
    o.push_back({"text", explained ? text(*page.answer->explanation) : JsonValue()});
    o.push_back({"formula", formula_text(page.data)});
    o.push_back({"purpose", text(page.data ? std::string_view(page.data->purpose) : std::string_view())});
    JsonArray holds;
    // Conditions that are strings pass through; any other JSON value is written out as text, so
    // the list holds only strings.
    if (page.data)
      for (const JsonValue& condition : page.data->conditions)
        holds.push_back(condition.is_string() ? condition : text(json_write(condition).text));
    o.push_back({"holds_when", std::move(holds)});
    return o;
  }

  JsonValue enlarged(const CapabilityPage& page) const {
    // The index is kept in the state and the figures in the page, so the bound is checked before
    // use: index 2 with two figures gives null instead of reading past the end.
    if (!state.enlarged_index || *state.enlarged_index >= page.figures.size()) return JsonValue();
    const DrawnFigure& figure = page.figures[*state.enlarged_index].figure;
    JsonObject o;
    o.push_back({"index", whole(*state.enlarged_index + 1)});
    o.push_back({"of", whole(page.figures.size())});
    o.push_back({"title", text(figure.title)});
    o.push_back({"caption", text(shown_caption(state, figure.caption))});
    return o;
  }

  JsonValue about() const {
    if (!state.about_open) return JsonValue();
    JsonObject o;
    o.push_back({"title", text(product_title())});
    o.push_back({"version", text(kProductVersion)});
    o.push_back({"renderer", text(renderer_display_name(current_renderer()))});
    return o;
  }

  // False while anything is pending or being worked out, so a driver can tell a settled window
  // from one still changing. The page's computation and drawings count only on a capability page;
  // a drawing in either the thumbnail or the enlarged slot is enough.
  bool idle() const {
    if (state.reading_in_progress || state.last_input_change || state.scroll_request || !state.queued_actions.empty())
      return false;
    if (const auto* page = std::get_if<CapabilityPage>(&state.page)) {
      if (page->computing) return false;
      for (const FigureSlot& slot : page->figures)
        if (slot.thumbnail.drawing || slot.enlarged.drawing) return false;
    }
    return true;
  }

  // Boxes are left, top, width and height in pixels, unlike the window's size, which is not
  // scaled. At 1.5 pixels per point an edge from 10 to 110 gives left 15 and width 150.
  JsonValue rects() const {
    JsonObject o;
    float p = ctx.pixels_per_point;
    for (const auto& [name, r] : state.previous_screen_record.regions) {
      JsonArray box;
      box.push_back(json_float32(rounded(p * r.left)));
      box.push_back(json_float32(rounded(p * r.top)));
      // The size is rounded from the exact difference, not from the rounded edges: at scale 1,
      // edges 10.4 and 20.6 give left 10 and width 10, although the right edge alone would round
      // to 21.
      box.push_back(json_float32(rounded(p * (r.right - r.left))));
      box.push_back(json_float32(rounded(p * (r.bottom - r.top))));
      o.push_back({name, std::move(box)});
    }
    return o;
  }

  JsonValue build() {
    add("app", app());
    add("window", window());
    const auto* open = std::get_if<CapabilityPage>(&state.page);
    // The built-in model is the fallback; a model page or an open capability page replaces it with
    // its own id.
    std::string model_id(kModelId);
    if (const auto* model = std::get_if<ModelPage>(&state.page)) model_id = model->model_id;
    if (open) model_id = open->model.id;
    add("view", text(open ? "capability" : "model"));
    // May be null for an id the catalog lacks. The path then shows the id as the name, and
    // "model_page" is left out.
    const IndexModel* row = find_catalog_model(model_id);
    add("model", model_object(model_id, row));
    JsonArray path;
    path.push_back(path_entry(row ? std::string_view(row->display) : std::string_view(model_id), model_id));
    if (open) {
      add("capability", capability(*open));
      // The formatted text is a temporary passed as a view; path_entry copies it before the
      // statement ends, so nothing is left pointing at it.
      path.push_back(path_entry(open->title, fmt::format("{}/{}", model_id, open->id)));
    }
    add("path", std::move(path));
    add("search", search());

    bool shown = navigation_shown();
    JsonObject navigation;
    navigation.push_back({"shown", shown});
    // Rows are listed only when navigation is shown and the search box is blank. Otherwise "rows"
    // is an empty list, not null, so a reader can go through it without a check.
    navigation.push_back(
        {"rows", shown && trim_ws(state.search_text).empty() ? navigation_rows() : JsonValue(JsonArray())});
    add("navigation", std::move(navigation));

    JsonObject ask;
    ask.push_back({"text", text(state.ask_text)});
    ask.push_back({"placeholder", text("Ask in words, e.g. " + ask_placeholder(state))});
    ask.push_back({"reading", state.reading_in_progress});
    add("ask", std::move(ask));
    add("not_read", not_read());

    if (open) {
      add("reading", reading(*open));
      add("answer", answer(*open));
      add("inputs", inputs(*open));
      add("figures", figures(*open));
      add("explanation", explanation(*open));
      add("enlarged", enlarged(*open));
    } else if (row) {
      add("model_page", model_page(*row));
    }
    add("about", about());
    add("idle", idle());
    add("rects", rects());
    return JsonValue(std::move(doc));
  }
};

}  // namespace

JsonValue json_float32(float value) {
  // JSON has no infinity or NaN, so these become null.
  if (!std::isfinite(value)) return JsonValue();
  std::string t = float_text_plain(value);
  // A whole value keeps a decimal point, so 12 is written as 12.0. This relies on float_text_plain
  // giving digits without an exponent, because ".0" after an exponent would not be a number and
  // the result below is dereferenced without a check.
  if (t.find('.') == std::string::npos) t += ".0";
  return *json_number(t);
}

// `position` counts from 0 and "index" from 1. "open" joins the model's id and the capability's
// key with a slash, the same form as in the path and the model page.
JsonValue capability_item(const SearchHit& hit, size_t position) {
  JsonObject o;
  o.push_back({"index", json_number_from_i64(static_cast<int64_t>(position) + 1)});
  o.push_back({"name", JsonValue(hit.name)});
  o.push_back({"model", JsonValue(hit.model_name)});
  o.push_back({"topic", JsonValue(hit.topic)});
  o.push_back({"open", JsonValue(fmt::format("{}/{}", hit.model, hit.key))});
  return o;
}

JsonValue state_snapshot(const AppState& state, const FrameContext& ctx) {
  // The Snapshot is a temporary that starts with an empty document; the returned value owns its
  // own data and stays valid after the state changes.
  return Snapshot{state, ctx, {}}.build();
}

}  // namespace vq
