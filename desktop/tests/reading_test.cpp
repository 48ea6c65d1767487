// Reading a question: the reader's answer record as the window keeps it, a
// Reading or an UnreadQuestion, and the reading worker.
#include "compute/reading.h"

#include <gtest/gtest.h>

#include "app/channel.h"
#include "compute/compute.h"
#include "data/model_store.h"
#include "shell/crash.h"

namespace vq {
namespace reading_test {

// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
// used here. Text that does not parse therefore fails the test but still hands back r.value.
JsonValue parse(std::string_view text) {
  JsonParseResult r = json_parse(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.value;
}

// A reader whose record, search and query are given.
QuestionReader canned_reader(std::string record, std::string query = "[]", size_t search_hits = 0) {
  QuestionReader reader;
  // The lambdas hold copies of the record, the query and the hit count, so the reader stays usable
  // after the arguments are gone. The question is ignored: each one gets the same record.
  reader.ask = [record](std::string_view) { return parse(record); };
  reader.query = [query](std::string_view, size_t) { return query; };
  reader.search = [search_hits](std::string_view, size_t limit) {
    std::vector<SearchHit> hits;
    // Stops at the smaller of search_hits and the caller's limit, so a test can offer more hits
    // than are wanted. The numbered keys (found_0, found_1, ...) let it check both how many came
    // back and in what order.
    for (size_t i = 0; i < search_hits && i < limit; ++i)
      hits.push_back(capability_hit("differential_equations", "found_" + std::to_string(i), "", "", 1));
    return hits;
  };
  return reader;
}

// Order and repeats are kept, so comparing the result with a list checks both.
std::vector<std::string> keys(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const SearchHit& h : hits) out.push_back(h.key);
  return out;
}

// Compared as a whole string in the tests below, so a change to the wording the reader gives has
// to be made here too.
const char* kNoModel = "No model reads this question. Try other words, use a worked example's wording, or search on the left.";

TEST(ReadQuestion, AnEmptyQuestionIsNotRead) {
  // Text of nothing but spaces, tabs and line ends counts as empty, and gets the same hint.
  for (const char* text : {"", " \t\n "}) {
    ReadOutcome outcome = read_question(text);
    // The pointer points into outcome, which is why the result is kept in a variable first. It is
    // null when the other alternative is held, so the ASSERT has to come before any use of it.
    const auto* unread = std::get_if<UnreadQuestion>(&outcome);
    ASSERT_NE(unread, nullptr);
    EXPECT_EQ(unread->message, "Type a question, e.g. one of the worked examples.");
    EXPECT_TRUE(unread->closest.empty());
  }
}

TEST(ReadQuestion, ARecordWithACapabilityIsAReading) {
  // The record disagrees with itself on purpose. "m" is 9 in its own inputs and 2.5 kg in the
  // request, its name differs from the catalog's, and the alternatives hold repeats, the read
  // capability itself and an entry with no key.
  QuestionReader reader = canned_reader(
      R"({"capability":"damped_oscillator_parameters","name":"Reader's name",
          "inputs":{"m":"9"},
          "request":{"key":"damped_oscillator_parameters","inputs":{"m":"2.5 kg","c":3,"k":"x y","b":true},"target":"zeta"},
          "alternatives":[{"capability":"damped_oscillator_parameters","name":"a"},{"capability":"euler_method"},
                          {"capability":"damped_oscillator_parameters"},{"capability":"euler_method"},{"name":"no key"},
                          {"capability":"practical_resonance","name":"P"}],
          "outcome":"NEEDS_INPUT","message":"Give k.","needs":["k",4,"c"],"answer":null})",
      R"([{"key":"euler_method","score":9},{"key":"damped_oscillator_parameters","score":3.25}])");
  ReadOutcome outcome = read_question(reader, "  question  ");
  const auto* reading = std::get_if<Reading>(&outcome);
  ASSERT_NE(reading, nullptr);
  EXPECT_EQ(reading->capability.key, "damped_oscillator_parameters");
  // The catalog's name, not the "Reader's name" that the record carries.
  EXPECT_EQ(reading->capability.name, "Mass-spring-damper: natural frequency, damping ratio, damped frequency");
  EXPECT_EQ(reading->capability.topic,
            find_catalog_capability("differential_equations", "damped_oscillator_parameters")->topic->name);
  // The score is looked up by key in the query's results: 3.25 from the second entry, not the 9 of
  // the first. 3.25 is exact in a float, so plain equality works.
  EXPECT_EQ(reading->capability.score, 3.25f);
  // The request's inputs win over the record's own, so m is 2.5 and not 9. "2.5 kg" is split into
  // value and unit, "x y" stays whole, and the number and the boolean become text. The order is
  // that of the request.
  EXPECT_EQ(reading->stated, (std::vector<StatedInput>{
                                 {"m", "2.5", "kg"}, {"c", "3", ""}, {"k", "x y", ""}, {"b", "true", ""}}));
  EXPECT_EQ(reading->target, "zeta");
  // Six alternatives come down to two: both mentions of the capability already read, the second
  // euler_method and the entry without a key are dropped, and the rest keep their order.
  EXPECT_EQ(keys(reading->alternatives), (std::vector<std::string>{"euler_method", "practical_resonance"}));
  // An alternative gets no score, although the query's results give euler_method a 9.
  EXPECT_EQ(reading->alternatives[0].score, 0.0f);
  EXPECT_EQ(reading->outcome, "NEEDS_INPUT");
  EXPECT_EQ(reading->message, "Give k.");
  // The 4 in the record's needs is not a string, so it is left out.
  EXPECT_EQ(reading->needs, (std::vector<std::string>{"k", "c"}));
  EXPECT_FALSE(reading->has_answer);
}

// How the reader read a value where its number alone does not say (a unit of
// time it was brought to, the sign of a decay) stays with that value.
TEST(ReadQuestion, AValueKeepsHowItWasRead) {
  QuestionReader reader = canned_reader(
      R"({"capability":"exponential_growth_value","inputs":{"y0":100.0,"k":-0.5,"t":36.0},
          "read_as":{"k":"per month, a decay","t":"3 years in months","z":"not stated"},"time_unit":"months",
          "request":{"key":"exponential_growth_value","inputs":{"y0":100.0,"k":-0.5,"t":36.0},"target":null},
          "outcome":"SOLVED","answer":{"outcome":"SOLVED"}})",
      "[]");
  ReadOutcome outcome = read_question(reader, "question");
  const auto* reading = std::get_if<Reading>(&outcome);
  ASSERT_NE(reading, nullptr);
  // Each note from read_as joins the input of the same name as its fourth field. y0 has no note
  // and gets an empty one, and the note for "z" adds no entry because no such input was stated.
  // Numbers keep their decimal, as in "100.0".
  EXPECT_EQ(reading->stated, (std::vector<StatedInput>{{"y0", "100.0", "", ""},
                                                       {"k", "-0.5", "", "per month, a decay"},
                                                       {"t", "36.0", "", "3 years in months"}}));
  EXPECT_EQ(reading->time_unit, "months");
  // The reader of the program itself, on a question of the issue's kind.
  ReadOutcome read = read_question("Half-life decay with N0 = 64, T = 90 minutes, t = 3 hours; find N.");
  const auto* real = std::get_if<Reading>(&read);
  ASSERT_NE(real, nullptr);
  // t is brought to the unit of T: 3 hours * 60 = 180 minutes, and its note says where the 180
  // came from. T was in minutes already, so its note is only the unit.
  EXPECT_EQ(real->stated, (std::vector<StatedInput>{
                              {"N0", "64.0", "", ""}, {"T", "90.0", "", "minutes"}, {"t", "180.0", "", "3 hours in minutes"}}));
  EXPECT_TRUE(real->has_answer);
  EXPECT_EQ(real->time_unit, "minutes");
}

TEST(ReadQuestion, ReadingDetails) {
  struct Case {
    const char* label;
    const char* record;
    const char* query;
    bool has_answer;
    float score;
    size_t stated;
  };
  // has_answer depends on the outcome as well as on the answer: an AMBIGUOUS record with an answer
  // object has none, while an INVALID_INPUT one does. Without usable request inputs (no request,
  // or an array in place of an object) the record's own inputs are counted.
  const Case cases[] = {
      {"solved", R"({"capability":"euler_method","outcome":"SOLVED","answer":{"outcome":"SOLVED"}})", "[]", true, 0, 0},
      {"ambiguous with an answer", R"({"capability":"euler_method","outcome":"AMBIGUOUS","answer":{}})", "[]", false, 0, 0},
      {"failed computation", R"({"capability":"euler_method","outcome":"INVALID_INPUT","answer":{}})", "[]", true, 0, 0},
      {"record inputs without a request", R"({"capability":"euler_method","inputs":{"h":"0.1","n":2}})", "[]", false, 0, 2},
      {"request inputs not an object", R"({"capability":"euler_method","inputs":{"h":1},"request":{"inputs":[1]}})",
       "[]", false, 0, 1},
      {"score not among the first results", R"({"capability":"euler_method"})", R"([{"key":"other","score":4}])", false,
       0, 0},
      {"query that does not parse", R"({"capability":"euler_method"})", "oops", false, 0, 0},
      {"score null", R"({"capability":"euler_method"})", R"([{"key":"euler_method","score":null}])", false, 0, 0},
  };
  for (const Case& c : cases) {
    ReadOutcome outcome = read_question(canned_reader(c.record, c.query), "q");
    const auto* reading = std::get_if<Reading>(&outcome);
    ASSERT_NE(reading, nullptr) << c.label;
    EXPECT_EQ(reading->has_answer, c.has_answer) << c.label;
    // A key missing from the results, a query that does not parse and a null score all end as 0
    // and leave the reading itself intact.
    EXPECT_EQ(reading->capability.score, c.score) << c.label;
    EXPECT_EQ(reading->stated.size(), c.stated) << c.label;
    EXPECT_FALSE(reading->target) << c.label;
  }
}

TEST(ReadQuestion, ARecordWithoutACapabilityIsNotRead) {
  struct Case {
    const char* label;
    const char* record;
    size_t search_hits;
    const char* message;
    std::vector<std::string> closest;
  };
  // The record's alternatives come before the search: the first case offers 8 hits and still gives
  // "a", "a". Either source is cut to six, from 8 hits or 7 alternatives. Only AMBIGUOUS and
  // INVALID_INPUT show their own message, and only if it is not empty; the "m" of OUT_OF_SCOPE
  // gives way to the general sentence.
  const Case cases[] = {
      {"alternatives, repeats kept",
       R"({"outcome":"OUT_OF_SCOPE","message":"m","alternatives":[{"capability":"a"},{"capability":"a"},{"x":1}]})", 8,
       kNoModel, {"a", "a"}},
      {"no alternatives: the search's closest", R"({"outcome":"OUT_OF_SCOPE"})", 8, kNoModel,
       {"found_0", "found_1", "found_2", "found_3", "found_4", "found_5"}},
      {"ambiguous with its message", R"({"outcome":"AMBIGUOUS","message":"Which one?"})", 0, "Which one?", {}},
      {"ambiguous without a message", R"({"outcome":"AMBIGUOUS","message":""})", 0, kNoModel, {}},
      {"refused whole with its message",
       R"({"outcome":"INVALID_INPUT","message":"The question is longer than 2000 characters."})", 1,
       "The question is longer than 2000 characters.", {"found_0"}},
      {"refused whole without a message", R"({"outcome":"INVALID_INPUT"})", 0, kNoModel, {}},
      {"capability not a string", R"({"capability":5,"alternatives":[{"capability":"1"},{"capability":"2"},
         {"capability":"3"},{"capability":"4"},{"capability":"5"},{"capability":"6"},{"capability":"7"}]})",
       0, kNoModel, {"1", "2", "3", "4", "5", "6"}},
  };
  for (const Case& c : cases) {
    ReadOutcome outcome = read_question(canned_reader(c.record, "[]", c.search_hits), "q");
    const auto* unread = std::get_if<UnreadQuestion>(&outcome);
    ASSERT_NE(unread, nullptr) << c.label;
    EXPECT_EQ(unread->message, c.message) << c.label;
    EXPECT_EQ(keys(unread->closest), c.closest) << c.label;
  }
}

// The window says why a question was refused whole, as vq-ask does: a
// question of 2000 characters is read, one more is not.
TEST(ReadQuestion, AQuestionOverTheLengthLimitSaysSo) {
  std::string question = "What is the half-life if k = 0.3?";
  // Pads the question to exactly 2000 characters. The last one is then made a letter, so that
  // trimming spaces at the end could not shorten it, and the added "y" below makes 2001.
  question.resize(2000, ' ');
  question.back() = 'x';
  ReadOutcome read = read_question(question);
  ASSERT_NE(std::get_if<Reading>(&read), nullptr);
  ReadOutcome refused = read_question(question + "y");
  const auto* unread = std::get_if<UnreadQuestion>(&refused);
  ASSERT_NE(unread, nullptr);
  EXPECT_EQ(unread->message, "The question is longer than 2000 characters.");
}

TEST(ReadQuestion, EveryWorkedExampleIsReadAsItsOwnCapabilityAndSolved) {
  const ModelData* data = model_data_for("differential_equations");
  ASSERT_NE(data, nullptr);
  size_t questions = 0;
  for (const IndexTopic& topic : find_catalog_model("differential_equations")->topics) {
    for (const IndexCapability& cap : topic.caps) {
      // at() throws for a catalog capability that has no model data, which gtest reports as a
      // failure, so the catalog and the data have to list the same keys.
      const std::string& question = data->caps.at(cap.key).question;
      // A capability without a worked example is passed over and not counted.
      if (question.empty()) continue;
      ++questions;
      ReadOutcome outcome = read_question(question);
      const auto* reading = std::get_if<Reading>(&outcome);
      ASSERT_NE(reading, nullptr) << question;
      EXPECT_EQ(reading->capability.key, cap.key) << question;
      EXPECT_EQ(reading->capability.name, cap.name) << question;
      EXPECT_EQ(reading->capability.topic, topic.name) << question;
      EXPECT_EQ(reading->outcome, "SOLVED") << question;
      EXPECT_TRUE(reading->has_answer) << question;
      EXPECT_FALSE(reading->stated.empty()) << question;
    }
  }
  // Keeps the loop from passing on too few questions, for instance if examples came back empty and
  // were skipped. The number has to follow when a worked example is added or removed.
  EXPECT_EQ(questions, 77u);
}

TEST(ReadingWorker, SendsItsReadingAndAsksForARepaint) {
  auto [sender, receiver] = Channel<WorkerResult>::make();
  int repaints = 0;
  RepaintHandle repaint([&] { ++repaints; });
  // The worker is called directly on the test's own thread, so its result is already in the
  // channel when it returns and try_receive needs no wait.
  reading_worker(ReadingJob{sender, "q", repaint, 7, [](std::string_view q) -> ReadOutcome {
                              // The question is sent back as the message, which shows that the
                              // job's text reached the reader.
                              return UnreadQuestion{std::string(q), {}};
                            }});
  std::optional<WorkerResult> result = receiver.try_receive();
  ASSERT_TRUE(result);
  const auto& read = std::get<Read>(*result);
  EXPECT_EQ(read.question, "q");
  // The job's generation comes back unchanged with the result.
  EXPECT_EQ(read.generation, 7u);
  EXPECT_EQ(std::get<UnreadQuestion>(read.outcome).message, "q");
  EXPECT_EQ(repaints, 1);
}

TEST(ReadingWorker, APanickingReaderGivesTheStoppedReading) {
  SilencePanics quiet;
  auto [sender, receiver] = Channel<WorkerResult>::make();
  // The worker turns the reader's panic into an ordinary result, so the window still gets a
  // message for this question instead of waiting for one.
  reading_worker(ReadingJob{sender, "q", RepaintHandle(), 3, [](std::string_view) -> ReadOutcome {
                              panic("the reader broke");
                            }});
  std::optional<WorkerResult> result = receiver.try_receive();
  ASSERT_TRUE(result);
  const auto& unread = std::get<UnreadQuestion>(std::get<Read>(*result).outcome);
  EXPECT_EQ(unread.message, "Reading this question stopped unexpectedly. Try other words.");
  EXPECT_TRUE(unread.closest.empty());

  // A window that has closed its end drops the result quietly.
  auto [late, gone] = Channel<WorkerResult>::make();
  { WorkerReceiver dropped = std::move(gone); }
  // The receiver was destroyed at the end of the block above, so there is nobody to send to.
  // Nothing is checked afterwards: the test passes if the call simply returns.
  reading_worker(ReadingJob{late, "q", RepaintHandle(), 1, [](std::string_view) -> ReadOutcome {
                              return UnreadQuestion{};
                            }});
}

}  // namespace reading_test
}  // namespace vq
