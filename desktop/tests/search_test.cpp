// Capability search: the reader's items with the catalog's names, their
// order, the caller's limit and the one-entry memo.
#include "search/search.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vq {
namespace search_test {

// A reader that answers with a given text and counts its calls.
struct CannedReader {
  // Declaring the constructor below removes the implicit default one, which the ordering test
  // needs since it fills in the answer afterwards.
  CannedReader() = default;
  explicit CannedReader(std::string text) : answer(std::move(text)) {}
  std::string answer;
  int calls = 0;
  std::string last_text;
  // The function returned holds a pointer to this reader, so the reader must outlive it and stay
  // in place. The answer is read at the time of the call. The limit is ignored on purpose of the
  // count: any cut to the limit must then come from search_capabilities itself.
  CapabilityQuery query() {
    return [this](std::string_view text, size_t) {
      ++calls;
      last_text = std::string(text);
      return answer;
    };
  }
};

std::vector<std::string> keys(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const SearchHit& h : hits) out.push_back(h.key);
  return out;
}

TEST(CapabilityHit, NamesAndTopicsComeFromTheCatalog) {
  // For a key the catalog lists, its name and topic win over those the reader gave, while the
  // score passes through unchanged.
  SearchHit listed = capability_hit("differential_equations", "damped_oscillator_parameters", "ignored", "ignored", 2.5f);
  EXPECT_EQ(listed.name, "Mass-spring-damper: natural frequency, damping ratio, damped frequency");
  EXPECT_FALSE(listed.topic.empty());
  EXPECT_NE(listed.topic, "ignored");
  EXPECT_EQ(listed.model, "differential_equations");
  EXPECT_EQ(listed.model_name, "Differential Equations");
  EXPECT_EQ(listed.score, 2.5f);

  // For an unlisted key the reader's name is used, then the key itself if that name is empty. A
  // model the catalog does not know is shown by its id.
  SearchHit unlisted = capability_hit("differential_equations", "not_listed", "Reader's name", "Reader's topic", 0);
  EXPECT_EQ(unlisted.name, "Reader's name");
  EXPECT_EQ(unlisted.topic, "Reader's topic");
  EXPECT_EQ(capability_hit("differential_equations", "not_listed", "", "", 0).name, "not_listed");
  SearchHit other = capability_hit("other_model", "k", "", "t", 0);
  EXPECT_EQ(other.model_name, "other_model");
  EXPECT_EQ(other.topic, "t");
}

TEST(SearchCapabilities, OrderedBestFirstThenByKey) {
  CannedReader reader;
  // Nine items give seven hits: the one without a key and the one whose key is a number are
  // dropped, though their score of 9 would have put them first. The two at 1.5 are ordered by key,
  // heat before laplace. The three unusable scores count 0 and so stand above neg at -1, again by
  // key.
  reader.answer = R"([
    {"key":"laplace_equation_rectangle","name":"L","topic":"T","score":1.5},
    {"name":"no key","score":9},
    {"key":7,"score":9},
    {"key":"heat_equation_series","score":1.5},
    {"key":"z_unknown","name":"Z","topic":"Zt","score":null},
    {"key":"a_unknown","score":"3"},
    {"key":"euler_method","score":2.25},
    {"key":"huge","score":1e400},
    {"key":"neg","score":-1}
  ])";
  SearchMemo memo;
  std::vector<SearchHit> hits = search_capabilities(memo, reader.query(), "heat", 60);
  EXPECT_EQ(keys(hits), (std::vector<std::string>{"euler_method", "heat_equation_series", "laplace_equation_rectangle",
                                                  "a_unknown", "huge", "z_unknown", "neg"}));
  EXPECT_EQ(hits[0].score, 2.25f);
  EXPECT_EQ(hits[3].score, 0.0f);  // a score that is not a number counts 0
  EXPECT_EQ(hits[4].score, 0.0f);  // so does one beyond the double range
  EXPECT_EQ(hits[5].name, "Z");
  EXPECT_EQ(hits[5].topic, "Zt");

  SearchMemo limited;
  // The canned reader returns its full answer whatever the limit, so the two hits show that the
  // search cuts the list itself.
  EXPECT_EQ(search_capabilities(limited, reader.query(), "heat", 2).size(), 2u);
  // Text that is not JSON, an object in place of a list, and list items that are not objects all
  // give no hits instead of an error.
  for (const char* broken : {"", "not json", "{\"key\":\"a\"}", "[1, \"x\", null]"}) {
    // Each round needs a fresh memo: text and limit are the same every time, so a shared one would
    // answer from the first round and the later texts would go unread.
    SearchMemo m;
    CannedReader r{broken};
    EXPECT_TRUE(search_capabilities(m, r.query(), "heat", 60).empty()) << broken;
  }
}

TEST(SearchCapabilities, OneMemoEntryForTheTrimmedTextAndLimit) {
  CannedReader reader{R"([{"key":"euler_method","score":1}])"};
  SearchMemo memo;
  // Text that is blank once trimmed gives no hits without asking the reader.
  EXPECT_TRUE(search_capabilities(memo, reader.query(), " \t\n", 60).empty());
  EXPECT_EQ(reader.calls, 0);
  // The text is trimmed before the reader sees it and before it is kept, so " energy " and
  // "energy" share one entry and one call.
  EXPECT_EQ(search_capabilities(memo, reader.query(), " energy ", 60).size(), 1u);
  EXPECT_EQ(reader.last_text, "energy");
  EXPECT_EQ(search_capabilities(memo, reader.query(), "energy", 60).size(), 1u);
  EXPECT_EQ(reader.calls, 1);
  EXPECT_TRUE(search_capabilities(memo, reader.query(), "   ", 60).empty());  // neither read nor written
  search_capabilities(memo, reader.query(), "energy", 60);
  EXPECT_EQ(reader.calls, 1);
  // The limit is part of what must match: a list cut to 6 could not serve a later request for 60.
  search_capabilities(memo, reader.query(), "energy", 6);
  EXPECT_EQ(reader.calls, 2);
  search_capabilities(memo, reader.query(), "energy", 60);
  EXPECT_EQ(reader.calls, 3);  // one entry: the limit of 6 replaced it

  // An empty result is kept like any other.
  CannedReader empty{"[]"};
  // The second call must find the kept empty list. If emptiness were taken for a missing entry,
  // the reader would be asked twice.
  search_capabilities(memo, empty.query(), "nothing", 60);
  search_capabilities(memo, empty.query(), "nothing", 60);
  EXPECT_EQ(empty.calls, 1);
}

TEST(SearchCapabilities, TheSubjectsReaderFindsByWordsWithCatalogNames) {
  // This form takes neither memo nor reader and searches the real subject, so the checks keep to
  // the best hit, the limit and the falling scores.
  std::vector<SearchHit> hits = search_capabilities("mass-spring-damper natural frequency damping ratio", 6);
  ASSERT_FALSE(hits.empty());
  EXPECT_LE(hits.size(), 6u);
  EXPECT_EQ(hits[0].key, "damped_oscillator_parameters");
  EXPECT_EQ(hits[0].name, "Mass-spring-damper: natural frequency, damping ratio, damped frequency");
  for (size_t i = 1; i < hits.size(); ++i) EXPECT_GE(hits[i - 1].score, hits[i].score);
  // A broad word matches enough capabilities to fill the limit exactly.
  EXPECT_EQ(search_capabilities("equation", 6).size(), 6u);
}

}  // namespace search_test
}  // namespace vq
