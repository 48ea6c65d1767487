// The question reader's entry: limits, the documented road, the word road,
// negation words, the debug lines, and readers on several threads.
#include "ask/ask.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ask_model.h"

namespace vq {
namespace ask_test {

using asktest::engine;
using asktest::written;

// Every answer goes through written(), so the tests compare the record's exact text, including
// member order and number spelling.
std::string ask(const std::string& question) { return written(ask_question(engine(), question)); }

// Parses the record and writes the one member out again, so a string keeps its JSON quotes: an
// outcome comes back as "SOLVED" with them. The bare word absent therefore can't be mistaken for a
// string value.
std::string member(const std::string& record, const std::string& name) {
  JsonParseResult p = json_parse(record);
  const JsonValue* v = p.value.find(name);
  return v == nullptr ? "absent" : written(*v);
}

// The code and message are pasted in without escaping, so neither may hold a quote or backslash.
std::string refusal(const char* code, const char* message) {
  return std::string(R"j({"outcome":")j") + code + R"j(","capability":null,"inputs":{},"target":null,"message":")j" +
         message + "\"}";
}

TEST(Ask, Limits) {
  const std::string empty = refusal("UNRECOGNIZED_FORMAT", "Type a question, e.g. one of the documented examples.");
  EXPECT_EQ(ask(""), empty);
  EXPECT_EQ(ask("   "), empty);
  // Tab, newline and the ideographic space U+3000 count as blank too.
  EXPECT_EQ(ask("\t\u3000\n"), empty);

  const std::string too_long = refusal("INVALID_INPUT", "The question is longer than 2000 characters.");
  // One letter and 2000 spaces make 2001 characters: the length is checked with trailing blanks
  // included.
  EXPECT_EQ(ask("x" + std::string(2000, ' ')), too_long);
  const std::string question = "Find the period with m = 2, k = 8.";
  EXPECT_EQ(member(ask(question + std::string(2000 - question.size(), ' ')), "outcome"), R"j("SOLVED")j");
  EXPECT_EQ(ask(question + std::string(2001 - question.size(), ' ')), too_long);
  std::string letters;
  // Each alpha takes two bytes in UTF-8, so 2000 of them fill 4000 bytes and still pass. The limit
  // counts characters, not bytes.
  for (int i = 0; i < 2000; ++i) letters += "\u03b1";
  const std::string unknown = refusal("UNRECOGNIZED_FORMAT",
                                      "No capability of this model matches these words. Search the capabilities or use "
                                      "one of the documented examples.");
  EXPECT_EQ(ask(letters), unknown);
  EXPECT_EQ(ask(letters + "\u03b1"), too_long);

  std::string many;
  // 399 words take only 798 characters, far below the length limit, so the refusal at the 400th
  // word comes from a separate limit.
  for (int i = 0; i < 399; ++i) many += "w ";
  EXPECT_EQ(ask(many), unknown);
  EXPECT_EQ(ask(many + "w"), refusal("INVALID_INPUT", "The question is too long to read."));

  EXPECT_EQ(ask("what is the"), unknown);
  EXPECT_EQ(ask("?"), unknown);
  EXPECT_EQ(ask(std::string("period \xff")), refusal("INVALID_INPUT", "The question is not valid UTF-8 text."));
}

TEST(Ask, DocumentedAndWordRoads) {
  std::string form = ask("Find the period of a mass of 5 on a spring of stiffness 8.");
  EXPECT_EQ(member(form, "reading"), R"j("form")j");
  EXPECT_EQ(member(form, "inputs"), R"j({"m":5,"k":8})j");
  EXPECT_EQ(member(form, "outcome"), R"j("SOLVED")j");

  std::string words = ask("Find the period with m = 5, k = 8.");
  EXPECT_EQ(member(words, "capability"), R"j("spring_period")j");
  EXPECT_EQ(member(words, "reading"), R"j("reader")j");
  // The word road writes 5.0 where the documented road above keeps 5, so a change in number type
  // shows up here.
  EXPECT_EQ(member(words, "inputs"), R"j({"m":5.0,"k":8.0})j");
  EXPECT_EQ(member(words, "outcome"), R"j("SOLVED")j");

  std::string missing = ask("Find the period of a spring with m = 5.");
  EXPECT_EQ(member(missing, "outcome"), R"j("NEEDS_INPUT")j");
  EXPECT_EQ(member(missing, "needs"), R"j(["k"])j");
}

TEST(Ask, NegationWords) {
  // Each question gives both m and k, so only the negation word can hold back the answer. The
  // reported word is the reader's own form: "Don't" becomes dont, and "counter-clockwise" is
  // reported as clockwise.
  const std::pair<const char*, const char*> cases[] = {
      {"Don't find the period with m = 5, k = 8.", "dont"},
      {"Find the period with m = 5, k = 8, turning counter-clockwise.", "clockwise"},
      {"Find the period with m = 5, k = 8 and not without damping.", "not"},
  };
  for (const auto& [question, word] : cases) {
    std::string record = ask(question);
    EXPECT_EQ(member(record, "outcome"), R"j("NEEDS_INPUT")j") << question;
    std::string sentence = std::string("the word '") + word + "' changes the meaning in a way this reader does not read";
    EXPECT_NE(record.find(sentence), std::string::npos) << record;
  }
  // Words that merely contain "not" must not trigger the refusal.
  EXPECT_EQ(member(ask("Find the period with m = 5, k = 8, a knot and a note."), "outcome"), R"j("SOLVED")j");
}

TEST(Ask, DebugLines) {
  const std::string question = "Find the spring period with m = 5, k = 8.";
  // Only the exact value 1 turns the lines on; even a trailing space keeps them off.
  for (const char* off : {"", "true", "yes", "1 ", "0"}) {
    setenv("VQ_ASK_DEBUG", off, 1);
    testing::internal::CaptureStderr();
    (void)ask(question);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << off;
  }
  setenv("VQ_ASK_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  std::string record = ask(question);
  std::string lines = testing::internal::GetCapturedStderr();
  // The environment is shared by the whole process, so the variable is removed before later tests
  // ask anything.
  unsetenv("VQ_ASK_DEBUG");
  const std::string first = lines.substr(0, lines.find('\n') + 1);
  // The key is padded to 40 columns, and " score " brings the prefix to 47. The score fills the
  // next seven, whose digits are left open, and the rest starts at 54.
  EXPECT_EQ(first.substr(0, 47), "spring_period                            score ") << lines;
  EXPECT_EQ(first.substr(47, 7).size(), 7u);
  EXPECT_EQ(first.substr(54), " complete true needs [] unread 0 doubt [] target Some(\"T\")\n") << lines;
  EXPECT_NE(lines.find("\nspring_energy                            score "), std::string::npos) << lines;
  EXPECT_NE(lines.find(" complete false needs [\"x\"] unread 1 doubt [\"the question does not name a result this "
                       "capability gives\", "),
            std::string::npos)
      << lines;
  EXPECT_EQ(member(record, "outcome"), R"j("SOLVED")j");
}

TEST(Ask, ReadersOnSeveralThreads) {
  const std::vector<std::string> questions = {"Find the period with m = 5, k = 8.",
                                              "Find the period of a mass of 5 on a spring of stiffness 8.",
                                              "Find the area of a rectangle with first side 2 m and second side 3 m.",
                                              "what is the"};
  std::vector<std::string> expected;
  for (const std::string& q : questions) expected.push_back(ask(q));
  // Sized before the threads start, so each thread appends to its own element without a lock.
  std::vector<std::vector<std::string>> got(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        for (const std::string& q : questions) got[t].push_back(ask(q));
    });
  for (std::thread& t : threads) t.join();
  // Each thread leaves 5 x 4 = 20 answers in question order, so answer 6 belongs to question 6 % 4
  // = 2.
  for (const std::vector<std::string>& answers : got)
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], expected[i % questions.size()]);
}

}  // namespace ask_test
}  // namespace vq
