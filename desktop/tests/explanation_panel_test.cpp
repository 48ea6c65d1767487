// The explanation card with its typeset formula and conditions, the model
// page with its topic cards, and the named scroll areas, run in the headless
// window.
#include <gtest/gtest.h>

#include <set>

#include "app/page_panels.h"
#include "compute/answer.h"
#include "data/model_store.h"
#include "support/harness.h"
#include "support/pages.h"
#include "theme/theme.h"

namespace vq {
namespace explanation_panel_test {

using testing::action_texts;
using testing::Harness;
using testing::HarnessOptions;
using testing::open_page;
using testing::was_painted;

// Draws the explanation card, the model page and the scroll areas without a real window and checks
// the texts, places and offsets recorded for the frame. Card tests go through explanation_texts,
// which points the open page at a record and draws the details panel alone. Page and scroll tests
// run h.frame() on the whole window, then read h.record() and the state. Frames must run before a
// test looks or clicks, since regions and scroll limits exist only once drawn, and a
// scroll_request put into the state waits for a frame to take it up.
constexpr const char* kOscillator = "damped_oscillator_parameters";

JsonValue json(std::string_view text) {
  // EXPECT does not stop the test, and ASSERT cannot be used in a function that returns a value; a
  // text that fails to parse is reported and the parse's value is still returned.
  JsonParseResult r = json_parse(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.value;
}

// The explanation card alone, drawn for the page with that record.
std::vector<DrawnText> explanation_texts(Harness& h, const CapData* data, float width = 600) {
  // Only the pointer is stored, and it stays in the page after the call, so the record must
  // outlive the harness's use of that page. Null stands for a capability without a record.
  testing::page_of(h).data = data;
  h.frame([&] {
    Harness::test_window(0, 0, 1000, 800, [&] {
      // The card starts at x = 10 and its width is added to that, so a card of 300 ends at 310.
      show_details_panel(h.state(), palette_for(true), {10, 10, 10 + width, 700}, testing::page_of(h));
    });
  });
  return h.inside_texts();
}

// Compares a whole drawn run, so a text broken over two lines or joined with its neighbour is not
// found.
bool has_text(const std::vector<DrawnText>& texts, std::string_view text) {
  return std::any_of(texts.begin(), texts.end(), [&](const DrawnText& t) { return t.text == text; });
}

TEST(ExplanationCard, WhatThisMeansOnlyForASolvedAnswerWithAnExplanation) {
  struct Case {
    const char* label;
    std::optional<Answer> answer;
    bool heading;
  };
  Answer solved = testing::solved_answer({testing::answer_row("x", "1")});
  Answer explained = solved;
  explained.explanation = "The mass swings four times a minute.";
  // An explanation that is present but blank, unlike solved, which has none at all.
  Answer empty = solved;
  empty.explanation = "";
  Answer unsolved = testing::unsolved_answer("INVALID_INPUT", "No.");
  unsolved.explanation = "ignored";
  const Case cases[] = {
      {"no answer", std::nullopt, false},
      {"not solved", unsolved, false},
      {"solved without an explanation", solved, false},
      {"solved, explained", explained, true},
      {"solved, empty explanation", empty, true},
  };
  for (const Case& c : cases) {
    Harness h;
    CapabilityPage& page = open_page(h, kOscillator);
    page.answer = c.answer;
    auto texts = explanation_texts(h, page.data);
    // The heading depends on the explanation being present, not on its having text: the empty one
    // still gets it.
    EXPECT_EQ(has_text(texts, "What this means"), c.heading) << c.label;
    // The dereferences are reached only when heading is true, and those rows do have an answer
    // with an explanation.
    EXPECT_EQ(has_text(texts, "The mass swings four times a minute."), c.heading && !c.answer->explanation->empty())
        << c.label;
    EXPECT_FALSE(has_text(texts, "ignored")) << c.label;
    // The formula and the conditions stay whatever the answer.
    EXPECT_TRUE(has_text(texts, "Formula")) << c.label;
    EXPECT_TRUE(has_text(texts, "HOLDS WHEN")) << c.label;
  }
  // Without the capability's record, at most what the answer means.
  Harness h;
  open_page(h, kOscillator).answer = explained;
  auto texts = explanation_texts(h, nullptr);
  EXPECT_TRUE(has_text(texts, "What this means"));
  EXPECT_FALSE(has_text(texts, "Formula"));
}

// The explanations of the worked examples, painted at many card widths:
// every value in them (a word with a digit) is painted whole on one line.
TEST(ExplanationCard, ValuesAreNeverBrokenAcrossLines) {
  Harness h;
  // Counts checks, one for each word at each width, not distinct words.
  size_t values = 0;
  for (const IndexTopic& topic : catalog_models().front().topics)
    for (const IndexCapability& cap : topic.caps) {
      CapabilityPage& page = open_page(h, cap.key);
      // Computed directly in the test, so the answer is there before the card is first drawn.
      page.answer = compute_request(page.model, page.form).answer;
      if (!page.answer->explanation) continue;
      const std::string explanation = *page.answer->explanation;
      std::vector<std::string> words;
      for (size_t at = 0; at < explanation.size();) {
        // For the last word find gives npos, which min turns into the text's length. With "a 12"
        // the words are "a" from 0 to 1 and "12" from 2 to 4; at then becomes 5 and the loop ends.
        size_t end = std::min(explanation.find(' ', at), explanation.size());
        std::string word = explanation.substr(at, end - at);
        if (std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) words.push_back(word);
        at = end + 1;
      }
      // 61 widths, from 180 to 720 in steps of 9, so that line breaks fall at many different
      // places in the same text.
      for (float width = 180; width <= 720; width += 9) {
        std::vector<DrawnText> texts = explanation_texts(h, page.data, width);
        for (const std::string& word : words) {
          ++values;
          // A painted run may hold several words, so the value is looked for inside it; split over
          // two runs, it is found in neither.
          bool whole = std::any_of(texts.begin(), texts.end(),
                                   [&](const DrawnText& t) { return t.text.find(word) != std::string::npos; });
          EXPECT_TRUE(whole) << cap.key << " at " << width << ": " << word << " in " << explanation;
        }
      }
    }
  // Guards against a loop that checks nothing. At 61 widths a word, passing takes at least 164
  // words with a digit.
  EXPECT_GT(values, 10000u);
}

TEST(ExplanationCard, EquationRunsWithoutAFormulaTree) {
  CapData data;
  // The number beside each text sets its place: 0 on the line, 1 raised, 2 lowered, as the
  // positions below confirm.
  data.eq = {{"λ", 0}, {"n", 2}, {" = x", 0}, {"2", 1}};
  Harness h;
  open_page(h, kOscillator);
  auto texts = explanation_texts(h, &data);
  auto run = [&](std::string_view text) {
    auto it = std::find_if(texts.begin(), texts.end(), [&](const DrawnText& t) { return t.text == text; });
    EXPECT_NE(it, texts.end()) << text;
    // A missing run has been reported above; an empty one is returned so that the end iterator is
    // not dereferenced.
    return it == texts.end() ? DrawnText{} : *it;
  };
  DrawnText lambda = run("λ"), sub = run("n"), rest = run(" = x"), sup = run("2");
  EXPECT_EQ(lambda.size, 20.0f);
  EXPECT_EQ(rest.size, 20.0f);
  // Raised and lowered runs are 0.66 of the line's size: 20 × 0.66 = 13.2.
  EXPECT_EQ(sub.size, 13.2f);
  EXPECT_EQ(sup.size, 13.2f);
  EXPECT_GT(sub.y, lambda.y);    // against the line's bottom
  EXPECT_EQ(sup.y, lambda.y);    // against its top
  EXPECT_GT(sub.x, lambda.x);
  EXPECT_GT(sup.x, rest.x);
  // A tree that fails its check is not typeset either.
  data.math = json(R"(["q", "x"])");
  // The tree is now present but of an unknown kind, so the card has to fall back to the runs in
  // eq, whose "λ" shows again.
  EXPECT_TRUE(has_text(explanation_texts(h, &data), "λ"));
}

TEST(ExplanationCard, AWideFormulaBreaksIntoLines) {
  CapData data;
  // Three long words with spaces between them: a break can fall at a space, and no two words fit
  // side by side in a card of 300.
  data.math = json(R"(["g", [["i", "aaaaaaaaaaaaaaaa"], ["s", 1.0], ["i", "bbbbbbbbbbbbbbbb"], ["s", 1.0],
                               ["i", "cccccccccccccccc"]]])");
  Harness h;
  open_page(h, kOscillator);
  // Collects distinct heights, so its size is the number of lines however many runs a line is
  // drawn in.
  std::set<float> tops;
  for (const DrawnText& t : explanation_texts(h, &data, 300))
    if (t.family == FontFamily::MathIt) {
      tops.insert(t.y);
      EXPECT_EQ(t.size, 21.0f);
      // Bounds where a run starts, 310 being the card's right edge; the run's end is not measured.
      EXPECT_LT(t.x, 10 + 300);
    }
  EXPECT_EQ(tops.size(), 3u);
  // In a wide card it stays on one line.
  tops.clear();
  // A card of 990 from x = 10 reaches exactly to the test window's width of 1000.
  for (const DrawnText& t : explanation_texts(h, &data, 990))
    if (t.family == FontFamily::MathIt) tops.insert(t.y);
  EXPECT_EQ(tops.size(), 1u);
}

TEST(ExplanationCard, ConditionsTypesetOrWritten) {
  CapData data;
  // Paired by index with cond_math below. The six cover a null tree, two absent ones, a good tree,
  // one that fails and, as cond_math is one shorter, one with no entry.
  data.conditions = {JsonValue("solution stays positive"), json("5"), json(R"({"a":1})"), JsonValue("x > 0"),
                     JsonValue("failing tree"), JsonValue("no tree entry")};
  data.cond_math = {JsonValue(), std::nullopt, std::nullopt, json(R"(["g", [["i", "x"], ["o", ">"], ["n", "0"]]])"),
                    json(R"(["nope"])")};
  Harness h;
  open_page(h, kOscillator);
  auto texts = explanation_texts(h, &data);
  EXPECT_TRUE(has_text(texts, "HOLDS WHEN"));
  // These fall back to their written form; a condition that is not a string is written as its JSON
  // text.
  for (const char* written : {"solution stays positive", "5", "{\"a\":1}", "failing tree", "no tree entry"})
    EXPECT_TRUE(has_text(texts, written)) << written;
  // The good tree replaces the written condition; its parts are drawn as separate runs instead.
  EXPECT_FALSE(has_text(texts, "x > 0"));
  bool typeset = false;
  for (const DrawnText& t : texts) typeset |= t.family == FontFamily::MathIt && t.text == "x" && t.size == 15.5f;
  EXPECT_TRUE(typeset);
  // Each condition has its bullet.
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const DrawnText& t) { return t.text == "•"; }), 6);
}

const std::map<std::string, ScreenRect>& regions(const Harness& h) { return h.record().regions; }

TEST(ModelPage, HeaderAndTopicColumns) {
  Harness h({}, HarnessOptions{1400, 1600});  // high enough to show every row
  // With the navigation hidden its width goes to the page, which the three columns expected below
  // need.
  h.state().navigation_mode = NavigationMode::Hidden;
  h.frame();
  h.frame();
  EXPECT_TRUE(h.has_region("model_header"));
  EXPECT_TRUE(h.has_region("model"));
  EXPECT_TRUE(was_painted(h, "77 capabilities in 7 topics · version 1.5.0"));
  EXPECT_TRUE(was_painted(h, "Differential Equations"));
  const IndexModel& model = *find_catalog_model("differential_equations");
  // Stops the test here if the count is wrong, because the checks below index topics up to 6.
  ASSERT_EQ(model.topics.size(), 7u);
  auto left_of = [&](size_t topic) {
    // The left edge of a topic's first row stands for its column. at() throws for a row that was
    // not drawn, which is why the window is so high.
    return regions(h).at("capability:" + model.topics[topic].caps.front().key).left;
  };
  // Three columns: topics 1, 4, 7 / 2, 5 / 3, 6.
  EXPECT_EQ(left_of(0), left_of(3));
  EXPECT_EQ(left_of(0), left_of(6));
  EXPECT_EQ(left_of(1), left_of(4));
  EXPECT_EQ(left_of(2), left_of(5));
  EXPECT_LT(left_of(0), left_of(1));
  EXPECT_LT(left_of(1), left_of(2));
  // Two columns in a narrower window.
  Harness two({}, HarnessOptions{1320, 1600});
  two.frame();
  two.frame();
  // The first and third topics share a left edge only with two columns; with three, the third
  // topic stands in the last column.
  EXPECT_EQ(regions(two).at("capability:" + model.topics[0].caps.front().key).left,
            regions(two).at("capability:" + model.topics[2].caps.front().key).left);
}

TEST(ModelPage, RowsScrolledOutRecordNothingAndAClickOpens) {
  Harness h;
  h.state().focus_ask = false;
  h.frame();
  h.frame();
  const IndexModel& model = *find_catalog_model("differential_equations");
  const std::string last = "capability:" + model.topics.back().caps.back().key;
  const std::string first = "capability:" + model.topics.front().caps.front().key;
  EXPECT_TRUE(h.has_region(first));
  // The last row lies below the window's edge. Without a region it cannot be clicked until it is
  // scrolled into view.
  EXPECT_FALSE(h.has_region(last));
  h.state().scroll_request = ScrollRequest{"model", ScrollRequest::Amount::Bottom, 0};
  h.frame();
  EXPECT_TRUE(h.has_region(last));
  EXPECT_FALSE(h.has_region(first));
  testing::click_region(h, last);
  // The click only queues an action, written as the command that opens the capability; the page
  // itself is not changed by it here.
  EXPECT_EQ(action_texts(h.queued()),
            std::vector<std::string>{"open differential_equations/" + model.topics.back().caps.back().key});
}

TEST(ModelPage, AnUnknownModelShowsNothing) {
  Harness h;
  h.state().page = ModelPage{"nope"};
  h.frame();
  h.frame();
  EXPECT_FALSE(h.has_region("model_header"));
  EXPECT_FALSE(h.has_region("model"));
  // Drawing a page for a missing model must not queue an action either, such as one that leaves
  // it.
  EXPECT_TRUE(h.queued().empty());
}

// at() throws if the area was not drawn in the last frame, so a missing area fails the test and is
// not read as offset 0.
float offset_of(const Harness& h, const std::string& area) { return h.record().scroll_areas.at(area).offset; }

TEST(ScrollAreas, PointsMoveFromTheLastOffsetNeverAboveTheTop) {
  Harness h;
  h.frame();
  h.frame();
  EXPECT_EQ(offset_of(h, "model"), 0.0f);
  auto scroll = [&](float points) {
    h.state().scroll_request = ScrollRequest{"model", ScrollRequest::Amount::Points, points};
    h.frame();
    // An area that is on screen and already measured takes the request in the same frame and
    // clears it, so it is not applied twice.
    EXPECT_FALSE(h.state().scroll_request.has_value());
  };
  // Points add to the current offset: 0 + 150 = 150, then 150 + 200 = 350. 350 - 500 would be -150
  // and is held at 0.
  scroll(150);
  EXPECT_EQ(offset_of(h, "model"), 150.0f);
  scroll(200);
  EXPECT_EQ(offset_of(h, "model"), 350.0f);
  scroll(-500);
  EXPECT_EQ(offset_of(h, "model"), 0.0f);
  h.state().scroll_request = ScrollRequest{"model", ScrollRequest::Amount::Bottom, 0};
  h.frame();
  const ScrollAreaState& end = h.record().scroll_areas.at("model");
  // Without this, the comparison with max_offset would also hold for a list too short to scroll,
  // where both are 0.
  EXPECT_GT(end.offset, 0.0f);
  EXPECT_EQ(end.offset, end.max_offset);
  h.state().scroll_request = ScrollRequest{"model", ScrollRequest::Amount::Top, 0};
  h.frame();
  EXPECT_EQ(offset_of(h, "model"), 0.0f);
}

TEST(ScrollAreas, ARequestWaitsForItsArea) {
  // The narrow layout shows the inputs: the explanation's request waits.
  Harness h({}, HarnessOptions{800, 860});
  CapabilityPage& page = open_page(h, kOscillator);
  page.answer = testing::solved_answer({testing::answer_row("x", "1")});
  page.answer->explanation = std::string(4000, 'w');  // long enough to scroll
  h.frame();
  h.frame();
  h.state().scroll_request = ScrollRequest{"explanation", ScrollRequest::Amount::Points, 40};
  h.frame();
  // The area was not drawn, so the request is kept and not dropped; it is served once the panel
  // comes on screen.
  EXPECT_TRUE(h.state().scroll_request.has_value());
  EXPECT_FALSE(h.record().scroll_areas.count("explanation"));
  // Changes the tab directly in the state, without an action, so that the next frame is the first
  // to draw the explanation.
  testing::page_of(h).narrow_tab = Panel::Explanation;
  h.frame();
  EXPECT_TRUE(h.state().scroll_request.has_value());  // its first frame measures it
  h.frame();
  EXPECT_FALSE(h.state().scroll_request.has_value());
  EXPECT_EQ(offset_of(h, "explanation"), 40.0f);
  // No area answers to the card's other name.
  h.state().scroll_request = ScrollRequest{"details", ScrollRequest::Amount::Points, 40};
  h.frame();
  // A name that matches no area stays pending like one for a hidden area, and the explanation's
  // offset must not move.
  EXPECT_TRUE(h.state().scroll_request.has_value());
  EXPECT_EQ(offset_of(h, "explanation"), 40.0f);
}

}  // namespace explanation_panel_test
}  // namespace vq
