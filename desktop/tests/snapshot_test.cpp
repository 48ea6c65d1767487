// The window-state snapshot of window states built for the case: the home
// page, other models, capability pages with their reading, answer, inputs,
// figures and explanation, the navigation rows, regions and the idle flag.
#include "automation/snapshot.h"

#include <gtest/gtest.h>

#include "app/state.h"
#include "compute/answer.h"
#include "data/model_store.h"
#include "support/harness.h"

namespace vq {
namespace snapshot_test {

using testing::Harness;

// The defaults are wide enough for the navigation to show, at one pixel per point so that regions
// keep their numbers.
FrameContext window(float width = 1320, float height = 860, float ppp = 1) {
  FrameContext ctx;
  ctx.screen_width = width;
  ctx.screen_height = height;
  ctx.pixels_per_point = ppp;
  return ctx;
}

std::string text_of(const JsonValue& v) { return json_write(v).text; }

// The member's compact JSON text, "(none)" when absent; a path of names
// walks into objects.
std::string at(const JsonValue& doc, std::initializer_list<std::string_view> path) {
  const JsonValue* v = &doc;
  for (std::string_view name : path) {
    // A name looked up in something that is not an object also gives "(none)". That keeps a
    // missing member apart from one that is present and null, which reads "null".
    v = v->is_object() ? v->find(name) : nullptr;
    if (v == nullptr) return "(none)";
  }
  return text_of(*v);
}

// Keeps the order of the document, so comparing the result checks the order of the members as well
// as their names.
std::vector<std::string> keys_of(const JsonValue& v) {
  std::vector<std::string> keys;
  for (const JsonMember& m : v.members()) keys.push_back(m.name);
  return keys;
}

CapabilityInput input(std::string name, std::string value, std::string base_unit, std::string unit) {
  CapabilityInput in;
  in.name = std::move(name);
  // Reads in.name and not the parameter, which was moved from on the line above.
  in.meaning = "the " + in.name;
  in.value = std::move(value);
  in.base_unit = std::move(base_unit);
  in.unit = std::move(unit);
  in.type = "number";
  in.required = true;
  return in;
}

SearchHit hit(std::string key, std::string name) {
  SearchHit h;
  h.model = "differential_equations";
  h.key = std::move(key);
  h.name = std::move(name);
  h.topic = "Topic";
  h.model_name = "Differential Equations";
  return h;
}

// The page borrows the data through a pointer, so a CapData passed here must outlive the page and
// the copies of it put in the state. Without data there is no purpose or formula to show.
CapabilityPage test_page(const CapData* data = nullptr) {
  CapabilityPage page;
  page.id = "half_life_decay";
  page.title = "Half-life decay";
  page.topic = "First-order ODES";
  page.model = model_table()[0];
  page.data = data;
  // The two inputs differ in units. A base unit of "1" marks a plain number, so N0 is listed
  // without a unit although "kg" is set; v shows its chosen km/h and its default m/s.
  page.form.inputs = {input("N0", "100", "1", "kg"), input("v", "3", "m/s", "km/h")};
  return page;
}

TEST(Snapshot, HomePage) {
  Harness h;
  JsonValue doc = state_snapshot(h.state(), window());
  // The fixed list of members for a page that is not a capability: model_page is there, and
  // reading, answer, inputs and figures are not.
  EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"app", "window", "view", "model", "path", "search", "navigation",
                                                    "ask", "not_read", "model_page", "about", "idle", "rects"}));
  EXPECT_EQ(at(doc, {"app"}), R"({"title":"VELQOR Differential Equations","version":"1.5.0","models":1})");
  EXPECT_EQ(at(doc, {"window"}),
            R"({"width":1320.0,"height":860.0,"pixels_per_point":1.0,"theme":"dark","navigation":true,)"
            R"("renderer":"none"})");
  EXPECT_EQ(at(doc, {"view"}), R"("model")");
  EXPECT_EQ(at(doc, {"model"}),
            R"({"id":"differential_equations","name":"Differential Equations","field":"Mathematics & Statistics",)"
            R"("version":"1.5.0"})");
  EXPECT_EQ(at(doc, {"path"}), R"([{"name":"Differential Equations","open":"differential_equations"}])");
  EXPECT_EQ(at(doc, {"search"}), R"({"text":"","results":[]})");
  EXPECT_EQ(at(doc, {"model_page", "capabilities"}), "77");
  EXPECT_EQ(at(doc, {"model_page", "name"}), R"("Differential Equations")");
  EXPECT_EQ(at(doc, {"not_read"}), "null");
  EXPECT_EQ(at(doc, {"about"}), "null");
  EXPECT_EQ(at(doc, {"idle"}), "true");
  EXPECT_EQ(at(doc, {"rects"}), "{}");
  // Checks the start alone, as the example after it is not fixed. The opening quote is there
  // because at() returns JSON text.
  EXPECT_EQ(at(doc, {"ask", "placeholder"}).rfind("\"Ask in words, e.g. ", 0), 0u);

  // The same state is changed and read again: about turns from null into an object, and the theme
  // follows the dark flag.
  h.state().about_open = true;
  h.state().dark = false;
  doc = state_snapshot(h.state(), window());
  EXPECT_EQ(at(doc, {"about"}), R"({"title":"VELQOR Differential Equations","version":"1.5.0","renderer":"none"})");
  EXPECT_EQ(at(doc, {"window", "theme"}), R"("light")");
}

TEST(Snapshot, ModelsOutsideTheCatalog) {
  Harness h;
  // An id the catalog does not know is used as its own name, with null for field and version. The
  // model_page member is then left out, not set to null.
  h.state().page = ModelPage{"heat_transfer"};
  JsonValue doc = state_snapshot(h.state(), window());
  EXPECT_EQ(at(doc, {"model"}), R"({"id":"heat_transfer","name":"heat_transfer","field":null,"version":null})");
  EXPECT_EQ(at(doc, {"model_page"}), "(none)");
  EXPECT_EQ(at(doc, {"path"}), R"([{"name":"heat_transfer","open":"heat_transfer"}])");
}

TEST(Snapshot, NavigationRows) {
  Harness h;
  // The open state decides the "expanded" member: 1 gives true, 0 gives false, and the default 2
  // leaves it out, as for rows that do not unfold.
  auto row = [](const char* kind, const char* label, std::optional<std::string> key, float top, bool visible,
                uint8_t open = 2, bool selected = false) {
    ScreenItem item;
    item.kind = kind;
    item.label = label;
    item.key = std::move(key);
    item.rect = {0, top, 100, top + 20};
    item.visible = visible;
    item.open_state = open;
    item.selected = selected;
    return item;
  };
  // Given out of order on purpose. The snapshot drops the hidden row, sorts by the top edge and
  // keeps the given order for equal tops, so "First-order ODES" stays before "Same top, later".
  // The row at -0.0 comes before the overview at 0.0; a plain comparison would call them equal and
  // leave the overview first.
  h.state().previous_screen_record.items = {
      row("topic", "First-order ODES", std::nullopt, 40, true, 1),
      row("capability", "Half-life decay", "differential_equations/half_life_decay", 60, true, 2, true),
      row("capability", "Hidden", "differential_equations/mixing_tank", 80, false),
      row("overview", "Overview · 77 capabilities", "differential_equations", 0, true),
      row("topic", "Same top, later", std::nullopt, 40, true, 0),
      row("topic", "Minus zero", std::nullopt, -0.0f, true, 0),
  };
  // In this mode the width decides: 900 points show the navigation, and slightly less hides it.
  h.state().navigation_mode = NavigationMode::Automatic;
  JsonValue doc = state_snapshot(h.state(), window(900));
  EXPECT_EQ(at(doc, {"navigation", "rows"}),
            R"([{"kind":"topic","text":"Minus zero","expanded":false},)"
            R"({"kind":"overview","text":"Overview · 77 capabilities","open":"differential_equations"},)"
            R"({"kind":"topic","text":"First-order ODES","expanded":true},)"
            R"({"kind":"topic","text":"Same top, later","expanded":false},)"
            R"({"kind":"capability","text":"Half-life decay","open":"differential_equations/half_life_decay",)"
            R"("selected":true}])");
  EXPECT_EQ(at(doc, {"navigation", "shown"}), "true");

  // The width decides before it is rounded.
  doc = state_snapshot(h.state(), window(899.5f));
  // The width 899.5 is printed as 900.0 while the navigation is hidden, so the decision has to use
  // the unrounded value.
  EXPECT_EQ(at(doc, {"window", "width"}), "900.0");
  EXPECT_EQ(at(doc, {"window", "navigation"}), "false");
  EXPECT_EQ(at(doc, {"navigation"}), R"({"shown":false,"rows":[]})");
  // This mode overrides the width, so 700 points still show the navigation.
  h.state().navigation_mode = NavigationMode::Shown;
  EXPECT_EQ(at(state_snapshot(h.state(), window(700)), {"navigation", "shown"}), "true");

  // Rows are listed only while the search field is blank.
  h.state().search_text = "  ";
  EXPECT_NE(at(state_snapshot(h.state(), window()), {"navigation", "rows"}), "[]");
  h.state().search_text = "heat";
  // Counts from zero, while the snapshot counts from one: this selects the result listed with
  // index 2.
  h.state().selected_result = 1;
  doc = state_snapshot(h.state(), window());
  EXPECT_EQ(at(doc, {"navigation", "rows"}), "[]");
  const JsonValue& results = *doc.find("search")->find("results");
  // Ends the test when there are too few results, since the second one is read below.
  ASSERT_GE(results.items().size(), 2u);
  EXPECT_LE(results.items().size(), 60u);
  for (size_t i = 0; i < results.items().size(); ++i) {
    const JsonValue& item = results.items()[i];
    EXPECT_EQ(at(item, {"index"}), std::to_string(i + 1));
    // The "selected" member is written for the selected result and left out elsewhere, hence 6
    // members against 5.
    EXPECT_EQ(keys_of(item).size(), i == 1 ? 6u : 5u);
  }
  EXPECT_EQ(at(results.items()[1], {"selected"}), "true");
  EXPECT_EQ(keys_of(results.items()[0]), (std::vector<std::string>{"index", "name", "model", "topic", "open"}));
}

TEST(Snapshot, RegionsAndIdle) {
  Harness h;
  auto& regions = h.state().previous_screen_record.regions;
  regions["navigation"] = {0, 0, 1, 1};
  // Stored as left, top, right and bottom in points, but listed as left, top, width and height in
  // pixels. At 1.5 the left edge 10 becomes 15, and the width of 100 becomes 150.
  regions["content"] = {10, 20, 110, 70};
  regions["ask_box"] = {1, 1, 3, 3};
  regions["about"] = {0, 0, 2, 2};
  regions["Zoo"] = {0, 0, 2, 2};
  JsonValue doc = state_snapshot(h.state(), window(1320, 860, 1.5f));
  // Names are sorted by character code, which puts the capital Z before the small letters.
  EXPECT_EQ(keys_of(*doc.find("rects")), (std::vector<std::string>{"Zoo", "about", "ask_box", "content", "navigation"}));
  EXPECT_EQ(at(doc, {"rects", "content"}), "[15.0,30.0,150.0,75.0]");
  doc = state_snapshot(h.state(), window(1320, 860, 1.25f));
  // Pixels are rounded to whole numbers: at 1.25 the left edge 1.25 becomes 1, and the width of 2
  // points, 2.5 pixels, becomes 3.
  EXPECT_EQ(at(doc, {"rects", "ask_box"}), "[1.0,1.0,3.0,3.0]");
  EXPECT_EQ(at(doc, {"window", "pixels_per_point"}), "1.25");

  // Figure drawings count on a capability page only.
  CapabilityPage page = test_page();
  // A page without an answer is reported as computing, so one is given here to leave the drawing
  // as the reason for not being idle.
  page.answer = Answer{};
  page.figures.resize(1);
  page.figures[0].enlarged.drawing = true;
  h.state().page = page;
  EXPECT_EQ(at(state_snapshot(h.state(), window()), {"idle"}), "false");
  // Replacing the page drops its figures with it, and the same state is idle again.
  h.state().page = HomePage{};
  EXPECT_EQ(at(state_snapshot(h.state(), window()), {"idle"}), "true");
  // A new harness for each round, so one reason at a time has to be enough: a reading in progress,
  // an input changed just now, a pending scroll or a queued action.
  for (int i = 0; i < 4; ++i) {
    Harness busy;
    if (i == 0) busy.state().reading_in_progress = true;
    if (i == 1) busy.state().last_input_change = busy.now();
    if (i == 2) busy.state().scroll_request = ScrollRequest{};
    if (i == 3) busy.state().queued_actions.push_back(act::Home{});
    EXPECT_EQ(at(state_snapshot(busy.state(), window()), {"idle"}), "false") << i;
  }
}

TEST(Snapshot, CapabilityPage) {
  Harness h;
  // Declared outside the page because the page in the state keeps pointing at it through the
  // snapshots below.
  CapData data;
  data.purpose = "How fast a sample decays.";
  // Text runs with a position: 0 is on the line, 1 is raised and written ^(...), 2 is lowered and
  // written _(...). Together they give "y^(2) + a y_(0)", and the blank run at the end leaves
  // nothing behind.
  data.eq = {{"y", 0}, {"2", 1}, {" + a y", 0}, {"0", 2}, {"  ", 0}};
  // A condition may be a JSON number as well as a string; both are listed as text, here "k > 0"
  // and "3".
  data.conditions = {JsonValue("k > 0"), *json_number("3")};
  CapabilityPage page = test_page(&data);
  // Edited values are the user's own, so worked_example is false. The page in the Answers test is
  // not edited and reports true.
  page.edited = true;
  h.state().page = page;
  // The layout is taken from the record of the previous screen and not worked out from the window
  // given here, which is wide.
  h.state().previous_screen_record.layout_name = "narrow";
  JsonValue doc = state_snapshot(h.state(), window());
  EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"app", "window", "view", "model", "capability", "path", "search",
                                                    "navigation", "ask", "not_read", "reading", "answer", "inputs",
                                                    "figures", "explanation", "enlarged", "about", "idle", "rects"}));
  EXPECT_EQ(at(doc, {"view"}), R"("capability")");
  EXPECT_EQ(at(doc, {"capability"}),
            R"({"id":"half_life_decay","name":"Half-life decay","topic":"First-order ODES",)"
            R"("open":"differential_equations/half_life_decay","purpose":"How fast a sample decays.",)"
            R"("worked_example":false,"layout":"narrow","tab":"inputs"})");
  EXPECT_EQ(at(doc, {"path"}), R"([{"name":"Differential Equations","open":"differential_equations"},)"
                               R"({"name":"Half-life decay","open":"differential_equations/half_life_decay"}])");
  EXPECT_EQ(at(doc, {"reading"}), "null");
  // There is no answer on the page yet, and that alone is reported as computing.
  EXPECT_EQ(at(doc, {"answer"}), R"({"state":"computing","title":"Computing"})");
  EXPECT_EQ(at(doc, {"inputs"}),
            R"({"find":null,"fields":[)"
            R"({"symbol":"N0","meaning":"the N0","value":"100","unit":"","unit_default":"","type":"number",)"
            R"("optional":false,"choices":[]},)"
            R"({"symbol":"v","meaning":"the v","value":"3","unit":"km/h","unit_default":"m/s","type":"number",)"
            R"("optional":false,"choices":[]}]})");
  EXPECT_EQ(at(doc, {"figures"}), R"({"count":0,"shown":"none","current":null,"items":[]})");
  EXPECT_EQ(at(doc, {"explanation"}),
            R"j({"text":null,"formula":"y^(2) + a y_(0)","purpose":"How fast a sample decays.",)j"
            R"j("holds_when":["k > 0","3"]})j");
  EXPECT_EQ(at(doc, {"enlarged"}), "null");

  // Layouts and their tabs.
  CapabilityPage& open = std::get<CapabilityPage>(h.state().page);
  // The wide tab counts in the layout that shows figures and explanation as tabs. The plain wide
  // layout has no tabs, so the tab there is null.
  open.wide_tab = Panel::Explanation;
  h.state().previous_screen_record.layout_name = "wide, figures and explanation as tabs";
  EXPECT_EQ(at(state_snapshot(h.state(), window()), {"capability", "tab"}), R"("explanation")");
  h.state().previous_screen_record.layout_name = "wide";
  EXPECT_EQ(at(state_snapshot(h.state(), window()), {"capability", "tab"}), "null");

  // A formula solving for v leaves v out of the fields.
  open.form.relation = true;
  // The target moves from the fields to "find", which leaves N0 as the one field.
  open.form.target = "v";
  doc = state_snapshot(h.state(), window());
  EXPECT_EQ(at(doc, {"inputs", "find"}), R"({"symbol":"v","meaning":"the v"})");
  EXPECT_EQ(doc.find("inputs")->find("fields")->items().size(), 1u);
  // A relation without a target still has a "find" object, with empty texts; null is for forms
  // that are not relations, as above.
  open.form.target.reset();
  EXPECT_EQ(at(state_snapshot(h.state(), window()), {"inputs", "find"}), R"({"symbol":"","meaning":""})");

  // Figures, one at a time, and the enlarged one.
  open.figures.resize(2);
  open.figures[0].figure.title = "Decay curve";
  open.figures[1].figure.title = "Half-lives";
  open.figures[1].figure.caption = "Each step halves.";
  // The selected and the enlarged figure are stored from zero and listed from one, so 1 is written
  // as 2.
  open.selected_figure = 1;
  h.state().previous_screen_record.one_figure_at_a_time = true;
  h.state().enlarged_index = 1;
  doc = state_snapshot(h.state(), window());
  EXPECT_EQ(at(doc, {"figures"}),
            R"({"count":2,"shown":"one at a time","current":2,"items":[)"
            R"({"index":1,"title":"Decay curve","kind":"","caption":""},)"
            R"({"index":2,"title":"Half-lives","kind":"","caption":"Each step halves."}]})");
  EXPECT_EQ(at(doc, {"enlarged"}), R"({"index":2,"of":2,"title":"Half-lives","caption":"Each step halves."})");
  // One past the last of two figures. The index may outlive the figure it pointed to, and the
  // snapshot then gives null instead of reading beyond the list.
  h.state().enlarged_index = 2;
  // With the figures shown together none is the current one, so the selected index is not
  // reported.
  h.state().previous_screen_record.one_figure_at_a_time = false;
  doc = state_snapshot(h.state(), window());
  EXPECT_EQ(at(doc, {"enlarged"}), "null");
  EXPECT_EQ(at(doc, {"figures", "shown"}), R"("all")");
  EXPECT_EQ(at(doc, {"figures", "current"}), "null");
}

TEST(Snapshot, Answers) {
  Harness h;
  CapabilityPage page = test_page();
  Answer refused;
  refused.outcome = "INVALID_INPUT";
  refused.message = "N0 must be positive.";
  // The explanation of a refused answer is held back: its text stays null. The formula is null for
  // another reason, as this page has no data.
  refused.explanation = "never shown";
  page.answer = refused;
  h.state().page = page;
  JsonValue doc = state_snapshot(h.state(), window());
  EXPECT_EQ(at(doc, {"answer"}), R"({"state":"refused","title":"An input cannot be used","outcome":"INVALID_INPUT",)"
                                 R"("worked_example":true,"message":"N0 must be positive."})");
  EXPECT_EQ(at(doc, {"explanation", "text"}), "null");
  EXPECT_EQ(at(doc, {"explanation", "formula"}), "null");

  Answer solved;
  solved.outcome = "SOLVED";
  solved.solved = true;
  // Carries the value twice, shortened for display and with its full digits; the snapshot lists
  // both, as "value" and "digits".
  solved.rows = {AnswerRow{"t", "half-life", "6.93147", "6.931471805599453", "s"}};
  solved.heading = "Half-life: t = ln 2 / k";
  solved.assumptions = {"k > 0"};
  solved.explanation = "It halves every 6.93 s.";
  std::get<CapabilityPage>(h.state().page).answer = solved;
  // A new computation while the old answer is still there: the state says computing and the window
  // is not idle, but the title and the values remain those of the old answer.
  std::get<CapabilityPage>(h.state().page).computing = true;
  doc = state_snapshot(h.state(), window());
  EXPECT_EQ(at(doc, {"answer"}),
            R"({"state":"computing","title":"Answer","outcome":"SOLVED","worked_example":true,"values":[)"
            R"({"symbol":"t","meaning":"half-life","value":"6.93147","unit":"s","digits":"6.931471805599453"}],)"
            R"("method":"Half-life: t = ln 2 / k","assumptions":["k > 0"]})");
  EXPECT_EQ(at(doc, {"explanation", "text"}), R"("It halves every 6.93 s.")");
  EXPECT_EQ(at(doc, {"idle"}), "false");

  // The worked example computed for a question that was not read is titled
  // as the card titles it; the question's own values make it an answer.
  h.state().unread_question = UnreadQuestion{"No model reads this question.", {}};
  doc = state_snapshot(h.state(), window());
  EXPECT_EQ(at(doc, {"answer", "title"}), R"("Worked example, not your question")");
  std::get<CapabilityPage>(h.state().page).edited = true;
  doc = state_snapshot(h.state(), window());
  EXPECT_EQ(at(doc, {"answer", "title"}), R"("Answer")");
}

TEST(Snapshot, Readings) {
  Harness h;
  h.state().page = test_page();
  h.state().last_question = "A sample of 100 kg decays ...";
  // Ties the page to the question. The reading is reported while this names a capability, and
  // comparing it with the page on show tells whether the user moved to another one.
  h.state().read_path = std::pair{std::string("differential_equations"), std::string("half_life_decay")};
  Reading reading;
  reading.capability = hit("half_life_decay", "Half-life decay");
  reading.alternatives = {hit("radiometric_age", "Radiometric age"), hit("doubling_time", "Doubling time")};
  // The trailing ".0" is dropped in the snapshot, so "100.0" is listed as "100". The fourth text
  // becomes "read_as" and is left out where it is not given.
  reading.stated = {StatedInput{"N0", "100.0", "kg"}, StatedInput{"t", "180.0", "", "3 hours in minutes"}};
  reading.outcome = "SOLVED";
  reading.has_answer = true;
  // The state holds a copy, so later changes to the local reading count only after it is assigned
  // again.
  h.state().current_reading = reading;
  JsonValue doc = state_snapshot(h.state(), window());
  EXPECT_EQ(at(doc, {"reading"}),
            R"({"question":"A sample of 100 kg decays ...","status":"read as","capability":"Half-life decay",)"
            R"("your_choice":false,"values":[{"symbol":"N0","value":"100","unit":"kg"},)"
            R"({"symbol":"t","value":"180","unit":"","read_as":"3 hours in minutes"}],"message":null,)"
            R"("other_readings":[)"
            R"({"index":1,"name":"Radiometric age","model":"Differential Equations","topic":"Topic",)"
            R"("open":"differential_equations/radiometric_age"},)"
            R"({"index":2,"name":"Doubling time","model":"Differential Equations","topic":"Topic",)"
            R"("open":"differential_equations/doubling_time"}]})");

  // Asking for inputs: the sentence is given once, by the answer when it
  // shows the same one.
  reading.outcome = "NEEDS_INPUT";
  // Without an answer the status falls from "read as" to "closest match", and the message is
  // passed on.
  reading.has_answer = false;
  reading.message = "Give the decay constant.";
  h.state().current_reading = reading;
  doc = state_snapshot(h.state(), window());
  EXPECT_EQ(at(doc, {"reading", "status"}), R"("closest match")");
  EXPECT_EQ(at(doc, {"reading", "message"}), R"("Give the decay constant.")");
  Answer refused;
  refused.outcome = "NEEDS_INPUT";
  // The spaces and the line break around it are there on purpose: the two messages are compared
  // without them, and the reading's own then becomes null.
  refused.message = "  Give the decay constant.\n";
  std::get<CapabilityPage>(h.state().page).answer = refused;
  EXPECT_EQ(at(state_snapshot(h.state(), window()), {"reading", "message"}), "null");

  // The user opened another reading.
  reading.capability = hit("radiometric_age", "Radiometric age");
  reading.alternatives = {hit("half_life_decay", "Half-life decay"), hit("doubling_time", "Doubling time")};
  h.state().current_reading = reading;
  doc = state_snapshot(h.state(), window());
  EXPECT_EQ(at(doc, {"reading", "status"}), R"("read as")");
  EXPECT_EQ(at(doc, {"reading", "your_choice"}), "true");
  EXPECT_EQ(at(doc, {"reading", "values"}), "[]");
  EXPECT_EQ(at(doc, {"reading", "message"}), "null");
  const JsonValue& others = *doc.find("reading")->find("other_readings");
  ASSERT_EQ(others.items().size(), 2u);
  // The capability read first takes a place among the other readings and the opened one leaves the
  // list, so there are still two.
  EXPECT_EQ(at(others.items()[0], {"name"}), R"("Radiometric age")");

  // A page not opened from the question has no reading.
  h.state().read_path->second.clear();
  EXPECT_EQ(at(state_snapshot(h.state(), window()), {"reading"}), "null");

  // The banner of a question that nothing read.
  h.state().page = HomePage{};
  // The banner takes its question from last_question, which is still set from the start of the
  // test, and numbers the closest capabilities from one.
  h.state().unread_question = UnreadQuestion{"No capability reads it.", {hit("slope_field", "Slope field")}};
  EXPECT_EQ(at(state_snapshot(h.state(), window()), {"not_read"}),
            R"({"question":"A sample of 100 kg decays ...","message":"No capability reads it.","closest":[)"
            R"({"index":1,"name":"Slope field","model":"Differential Equations","topic":"Topic",)"
            R"("open":"differential_equations/slope_field"}]})");
}

// Pins down how numbers are written throughout the snapshot: whole values keep ".0", and the sign
// of a negative zero is kept.
TEST(Snapshot, Floats) {
  EXPECT_EQ(text_of(json_float32(900)), "900.0");
  EXPECT_EQ(text_of(json_float32(0)), "0.0");
  EXPECT_EQ(text_of(json_float32(-0.0f)), "-0.0");
  EXPECT_EQ(text_of(json_float32(1.25f)), "1.25");
  // Gives the shortest text that leads back to the same float. Widened to a double first, it would
  // print as 0.10000000149011612.
  EXPECT_EQ(text_of(json_float32(0.1f)), "0.1");
  // JSON has no form for NaN or infinity, so they become null and the document stays valid.
  EXPECT_EQ(text_of(json_float32(NAN)), "null");
  EXPECT_EQ(text_of(json_float32(-INFINITY)), "null");
}

}  // namespace snapshot_test
}  // namespace vq
