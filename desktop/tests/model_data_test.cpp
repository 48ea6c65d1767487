/*
 * Checks the model data and the catalog at three levels. First the two readers run on short JSON
 * texts, to fix which documents are refused and what the accepted ones turn into. Then a
 * ModelStore runs over texts made here, to fix when it loads, what it logs and how it fails. Last,
 * the documents the program carries are compared with the engine's procedures, their formulas are
 * laid out, and their worked examples are solved to fill the explanation templates. The last group
 * uses the program-wide lookups, so a change to the bundled data shows up there.
 */
#include "data/model_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/numtext.h"
#include "data/model_store.h"
#include "engine/engine.h"
#include "engine/explain.h"
#include "math/fixed_metrics.h"
#include "math/formula_tree.h"
#include "math/imgui_metrics.h"
#include "math/layout.h"
#include "subject.h"

namespace vq {
namespace model_data_test {

// The id of the single model in the program's table; the test tables use it too, so that rows and
// records made here belong to a known model.
constexpr std::string_view kModel = "differential_equations";

// A model data document around one capability record.
std::string document_with_cap(std::string_view cap) {
  // The record always sits under the key k, which is why the expected messages name capability k.
  // The text is inserted as it is, so a case can pass a broken record.
  return std::string(R"({"id": "m", "display": "M", "caps": {"k": )") + std::string(cap) + "}}";
}

// Gives the reader's message, or the empty text when the document is read, so an empty result
// stands for readable.
std::string fault_of(std::string_view document) {
  auto r = read_model_data(document);
  return r.ok() ? std::string() : r.error();
}

// The table draws the line between strict and lenient. A declared field may come once and must
// have its type, while unknown keys are skipped even when repeated, and the names of example
// inputs may repeat because they are data. A run style has to be an integer from 0 to 255 written
// without point or exponent: 255 and -0 pass, 256 and 1.0 do not. Null is accepted for optional
// values but not for lists or plain texts.
TEST(ModelDataReaderTest, WhatMakesTheDocumentUnreadable) {
  struct Case {
    std::string document;
    bool readable;
    const char* label;
  } cases[] = {
      {document_with_cap(R"({"name": "N"})"), true, "only the name"},
      {document_with_cap(R"({"kind": "procedure"})"), false, "a record without a name"},
      {document_with_cap(R"({"name": "N", "name": "N"})"), false, "a key repeated in a record"},
      {document_with_cap(R"({"name": "N", "extra": [1, {"x": 2}], "extra": 3})"), true, "undeclared keys, repeated"},
      {document_with_cap(R"({"name": 5})"), false, "a number for a text"},
      {document_with_cap(R"({"name": "N", "eq": "x = 1"})"), false, "a text for a list"},
      {document_with_cap(R"({"name": "N", "eq": [["x", 7]]})"), true, "run style 7"},
      {document_with_cap(R"({"name": "N", "eq": [["x", 255], ["y", -0]]})"), true, "run styles 255 and -0"},
      {document_with_cap(R"({"name": "N", "eq": [["x", 256]]})"), false, "run style 256"},
      {document_with_cap(R"({"name": "N", "eq": [["x", -1]]})"), false, "run style -1"},
      {document_with_cap(R"({"name": "N", "eq": [["x", 1.5]]})"), false, "run style 1.5"},
      {document_with_cap(R"({"name": "N", "eq": [["x", 1.0]]})"), false, "run style 1.0"},
      {document_with_cap(R"({"name": "N", "eq": [["x", 1e0]]})"), false, "run style 1e0"},
      {document_with_cap(R"({"name": "N", "eq": [["x"]]})"), false, "a run of one element"},
      {document_with_cap(R"({"name": "N", "eq": [["x", 0, 1]]})"), false, "a run of three elements"},
      {document_with_cap(R"({"name": "N", "target": null, "math": null, "cond_math": [null, ["i", "x"]]})"), true,
       "nulls for the optional trees and target"},
      {document_with_cap(R"({"name": "N", "target": 3})"), false, "a number for the target"},
      {document_with_cap(R"({"name": "N", "cond_math": null})"), false, "null for the list of condition trees"},
      {document_with_cap(R"({"name": "N", "conditions": ["a > 0", 5, null, {"x": 1}]})"), true,
       "conditions of any JSON value"},
      {document_with_cap(R"({"name": "N", "outputs": [{}]})"), true, "an empty output"},
      {document_with_cap(R"({"name": "N", "outputs": [{"unit": null}]})"), false, "null for an output's unit"},
      {document_with_cap(R"({"name": "N", "example": {"a": ["1"]}})"), false, "an example pair of one"},
      {document_with_cap(R"({"name": "N", "example": {"a": ["1", "", ""]}})"), false, "an example of three"},
      {document_with_cap(R"({"name": "N", "example": {"a": ["1", ""], "a": ["2", ""]}})"), true,
       "an example input repeated"},
      {document_with_cap(R"({"name": "N", "question": null})"), false, "null for the question"},
      {R"({"id": "m", "display": "M", "caps": {}, "field": 1, "summary": [], "topics": {"x": 1}})", true,
       "the catalog's keys at the top are skipped"},
      {R"({"display": "M", "caps": {}})", false, "no id"},
      {R"({"id": "m", "caps": {}})", false, "no display name"},
      {R"({"id": "m", "display": "M"})", false, "no capabilities"},
      {R"({"id": "m", "id": "m", "display": "M", "caps": {}})", false, "the id twice"},
      {R"({"id": "m", "display": "M", "caps": {}, "explain": {"k": {}}})", true, "an empty explanation"},
      {R"({"id": "m", "display": "M", "caps": {}, "explain": {"k": {"short": null, "standard": "s"}}})", true,
       "a null template"},
      {R"({"id": "m", "display": "M", "caps": {}, "explain": {"k": {"short": 1}}})", false, "a number template"},
      {R"({"id": "m", "display": "M", "caps": {}, "explain": []})", false, "explanations as a list"},
      {R"({"id": "m", "display": "M", "caps": {}, "explain": {"k": {"cases": [{"when": [["{out:y}", "<", 0]]}]}}})", true,
       "a case without templates"},
      {R"({"id": "m", "display": "M", "caps": {}, "explain": {"k": {"cases": [{"short": "s"}]}}})", false,
       "a case without conditions"},
      {R"({"id": "m", "display": "M", "caps": {}, "explain": {"k": {"cases": {"when": []}}}})", false,
       "cases that are no list"},
      {R"({"id": "m", "display": "M", "caps": {}, "explain": {"k": {"cases": [{"when": "y < 0"}]}}})", false,
       "conditions that are no list"},
      {R"({"id": "m", "display": "M", "caps": {}} x)", false, "text after the document"},
      {R"([])", false, "a list"},
  };
  // The message is printed as well, so a document refused by mistake shows the reason.
  for (const Case& c : cases) EXPECT_EQ(fault_of(c.document).empty(), c.readable) << c.label << ": " << fault_of(c.document);
  // Pins the wording itself: the field, then the kind of record, then the key it was found under.
  EXPECT_EQ(fault_of(document_with_cap(R"({"kind": "procedure"})")), "missing field `name` in a capability (capability k)");
  EXPECT_EQ(fault_of(document_with_cap(R"({"name": "N", "name": "N"})")),
            "duplicate field `name` in a capability (capability k)");
}

TEST(ModelDataReaderTest, RecordsReadTheirFieldsAndDefaults) {
  // The document repeats the key k and the input T on purpose, and puts the example before the
  // name, to show that the later value wins and that the order of fields does not matter.
  auto data = read_model_data(R"({
    "version": "1.5.0", "dist": "d", "id": "m", "display": "M",
    "caps": {
      "k": {"name": "first"},
      "full": {"example": {"T": ["5730", ""], "p": ["0.25", "1"], "T": ["10", "s"]},
               "name": "Age", "kind": "procedure", "purpose": "P.",
               "eq": [["λ", 0], ["n", 2], ["2", 1]],
               "conditions": ["T > 0", "0 < p <= 1"], "cond_math": [["i", "T"], null],
               "outputs": [{"symbol": "t", "meaning": "age"}, {}],
               "question": "How old?", "math": ["i", "t"], "target": "t"},
      "k": {"name": "second"}
    },
    "explain": {"full": {"short": "S {out:t}.", "cases": [{"when": [["{out:t}", ">", 1]], "standard": "L"}]}, "k": {}}
  })");
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_EQ(data->id, "m");
  EXPECT_EQ(data->dist, "d");
  EXPECT_EQ(data->version, "1.5.0");
  // Three records are written, but two share the key k, so two are left.
  ASSERT_EQ(data->caps.size(), 2u);
  EXPECT_EQ(data->caps.at("k").name, "second");  // the later record of a repeated key
  // This record has nothing but a name, so each other field shows its default: empty texts and
  // lists, and no value for the optional ones.
  const CapData& k = data->caps.at("k");
  EXPECT_TRUE(k.kind.empty() && k.purpose.empty() && k.eq.empty() && k.conditions.empty() && k.cond_math.empty() &&
              k.outputs.empty() && k.question.empty() && !k.math && !k.target && k.example.empty());

  const CapData& full = data->caps.at("full");
  EXPECT_EQ(full.kind, "procedure");
  ASSERT_EQ(full.eq.size(), 3u);
  EXPECT_EQ(full.eq[1].text, "n");
  EXPECT_EQ(full.eq[1].style, 2);
  ASSERT_EQ(full.cond_math.size(), 2u);
  // A tree is kept as plain JSON; the reader does not turn it into a formula.
  EXPECT_EQ(full.cond_math[0], JsonValue(JsonArray{"i", "T"}));
  // A null keeps its place in the list as an empty slot, so the tree at an index still belongs to
  // the condition at that index.
  EXPECT_FALSE(full.cond_math[1].has_value());
  ASSERT_EQ(full.outputs.size(), 2u);
  EXPECT_EQ(full.outputs[0].meaning, "age");
  // An empty object still counts as an output; its three texts are just empty.
  EXPECT_TRUE(full.outputs[1].symbol.empty() && full.outputs[1].meaning.empty() && full.outputs[1].unit.empty());
  EXPECT_EQ(full.math, JsonValue(JsonArray{"i", "t"}));
  EXPECT_EQ(full.target, "t");
  // T is written twice and p once, which makes two inputs.
  ASSERT_EQ(full.example.size(), 2u);
  EXPECT_EQ(full.example.at("T").value, "10");  // the later pair of a repeated input
  EXPECT_EQ(full.example.at("T").unit, "s");
  EXPECT_EQ(full.example.at("p").value, "0.25");

  EXPECT_EQ(data->explain.at("full").short_text, "S {out:t}.");
  // A template that is not given has no value, which differs from a template with an empty text.
  EXPECT_FALSE(data->explain.at("full").standard);
  ASSERT_EQ(data->explain.at("full").cases.size(), 1u);
  // The conditions of a case are stored as JSON and not evaluated while reading; writing them back
  // gives the same list without spaces.
  EXPECT_EQ(json_write(data->explain.at("full").cases[0].when).text, R"([["{out:t}",">",1]])");
  EXPECT_FALSE(data->explain.at("full").cases[0].short_text);
  EXPECT_EQ(data->explain.at("full").cases[0].standard, "L");
  // The empty explanation is kept under its key, so the lookup finds it but both templates are
  // without a value.
  EXPECT_FALSE(data->explain.at("k").short_text || data->explain.at("k").standard);
}

// A catalog row of a model, with `topics` as its JSON text.
std::string catalog_row(std::string_view id, std::string_view topics) {
  // The topics go in unescaped and unchecked, so a test can pass a malformed list inside an
  // otherwise complete row.
  return std::string(R"({"id": ")") + std::string(id) +
         R"(", "display": "D", "field": "F", "summary": "S", "version": "1.5.0", "topics": )" + std::string(topics) +
         "}";
}

TEST(CatalogReaderTest, RowsTopicsAndEntries) {
  // A capability entry is a list of exactly three: key, display name and kind.
  auto rows = read_catalog("[" + catalog_row("a", R"([{"name": "T", "caps": [["k", "K", "procedure"]]}])") + "]");
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].topics[0].caps[0].name, "K");
  // Each document has one fault, and that is enough to refuse the whole catalog rather than drop
  // the faulty row or entry.
  struct Case {
    std::string document;
    const char* label;
  } unreadable[] = {
      {R"([{"id": "a", "display": "D", "field": "F", "version": "1", "topics": []}])", "a row without a summary"},
      {"[" + catalog_row("a", R"([{"name": "T", "caps": [["k", "K"]]}])") + "]", "an entry of two elements"},
      {"[" + catalog_row("a", R"([{"name": "T", "caps": [["k", "K", "procedure", "x"]]}])") + "]", "of four"},
      {"[" + catalog_row("a", R"([{"caps": []}])") + "]", "a topic without a name"},
      {"[" + catalog_row("a", R"([{"name": "T", "name": "U", "caps": []}])") + "]", "a topic's name twice"},
      {"{}", "an object"},
      {"[" + catalog_row("a", "[]") + "] []", "text after the list"},
  };
  for (const Case& c : unreadable) EXPECT_FALSE(read_catalog(c.document).ok()) << c.label;
}

// ---- The store over documents given as text ----

std::vector<ModelEntry> test_table(std::string_view model_data) {
  // Pairs the real engine with the given text, so just the documents vary between the store tests.
  return {ModelEntry{kModel, &model_engine, model_data}};
}

// Goes with the catalog below: the key missing, which the catalog lists, has no record here,
// no_question has a record with an empty question, and later has a record but no explanation.
const char* kTwoTopicData = R"({"id": "differential_equations", "display": "Differential Equations", "caps": {
    "no_question": {"name": "A", "question": ""},
    "asked": {"name": "B", "question": "What is B?"},
    "later": {"name": "C", "question": "What is C?"}},
  "explain": {"asked": {"short": "B is {out:b}."}}})";

// The first topic has no usable question and asked is listed in two topics, so the tests can tell
// searching on to the next topic from stopping, and the first listing from the last.
std::string two_topic_catalog() {
  std::string ours = catalog_row(kModel, R"([
      {"name": "Empty", "caps": [["missing", "M", "procedure"], ["no_question", "A", "procedure"]]},
      {"name": "Second", "caps": [["asked", "B", "procedure"], ["later", "C", "procedure"]]},
      {"name": "Third", "caps": [["asked", "B again", "procedure"]]}])");
  std::string rows = "[";
  // 38 rows of other models around ours, which the load drops.
  for (int i = 0; i < 38; ++i) {
    // Puts our row after 19 others, as the twentieth of 39, so it is neither first nor last when
    // the load filters the rows.
    if (i == 19) rows += ours + ",";
    rows += catalog_row("other_" + std::to_string(i), R"([{"name": "T", "caps": [["k", "K", "formula"]]}])");
    // The last row closes the list; a comma there would make the catalog unreadable.
    rows += i == 37 ? "]" : ",";
  }
  return rows;
}

// The store compares ids and keys exactly as they are written. The looser spellings that
// resolve_model accepts, such as hyphens or capitals, find nothing here.
TEST(ModelStoreTest, LookupsAnswerByExactIdAndKeyInCatalogOrder) {
  const std::string catalog = two_topic_catalog();
  ModelStore store(test_table(kTwoTopicData), catalog, nullptr);
  ASSERT_EQ(store.catalog_models().size(), 1u);  // 39 rows, one of a model in the table
  EXPECT_EQ(store.catalog_models()[0].id, kModel);
  EXPECT_NE(store.find_catalog_model(kModel), nullptr);
  EXPECT_EQ(store.find_catalog_model("Differential Equations"), nullptr);
  EXPECT_EQ(store.find_catalog_model("differential-equations"), nullptr);
  // The row was in the catalog text, but its model is not in the table, so it was dropped and
  // cannot be found.
  EXPECT_EQ(store.find_catalog_model("other_3"), nullptr);

  auto asked = store.find_catalog_capability(kModel, "asked");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->topic->name, "Second");  // the earlier of two topics listing it
  EXPECT_EQ(asked->entry->name, "B");
  // Keys are case-sensitive as well.
  EXPECT_FALSE(store.find_catalog_capability(kModel, "Asked"));
  EXPECT_FALSE(store.find_catalog_capability("other_3", "k"));

  EXPECT_EQ(store.find_cap_data(kModel, "later")->name, "C");
  // Being listed in the catalog is not enough: without a record in the model data the lookup gives
  // null.
  EXPECT_EQ(store.find_cap_data(kModel, "missing"), nullptr);
  EXPECT_EQ(store.find_cap_data("other_3", "k"), nullptr);
  EXPECT_EQ(store.find_explain(kModel, "asked")->short_text, "B is {out:b}.");
  // A capability can have a record without an explanation, so callers have to handle a null here
  // even when the record is found.
  EXPECT_EQ(store.find_explain(kModel, "later"), nullptr);
  EXPECT_NE(store.find_cap_data(kModel, "later"), nullptr);

  // The first topic has one key without data and one without a question.
  EXPECT_EQ(store.model_example_question(kModel), "What is B?");
  const ModelData* data = store.model_data_for(kModel);
  // The lines below dereference this pointer, so the test has to stop here when it is null.
  ASSERT_NE(data, nullptr);
  // Neither listed key helps: one has no record and the other an empty question, which counts as
  // no question.
  EXPECT_EQ(first_question_in_topic(store.catalog_models()[0].topics[0], *data), std::nullopt);
  // The topic alone cannot answer, because the questions are in the records and this model data
  // has none.
  EXPECT_EQ(first_question_in_topic(store.catalog_models()[0].topics[1], ModelData{}), std::nullopt);
}

TEST(ModelStoreTest, AnotherIdLoadsNothing) {
  // Reading this catalog would throw, so the calls below also prove that an unknown id is turned
  // away before anything is read.
  ModelStore store(test_table(kTwoTopicData), "not even JSON", nullptr);
  EXPECT_EQ(store.model_example_question("differential-equations"), std::nullopt);
  EXPECT_EQ(store.model_data_for("other"), nullptr);
  // Asking whether something is loaded does not load it; otherwise these two checks could not
  // hold.
  EXPECT_FALSE(store.catalog_loaded());
  EXPECT_FALSE(store.model_data_loaded(kModel));
}

// One record without a name spoils the whole model data, but the catalog is read separately and
// goes on working.
TEST(ModelStoreTest, UnreadableModelDataLeavesTheCatalogAndLogsOnce) {
  const std::string catalog = two_topic_catalog();
  std::vector<std::string> lines;
  // Collects the log lines, so that the number of reports can be checked after several lookups.
  ModelStore store(test_table(R"({"id": "m", "display": "M", "caps": {"k": {}}})"), catalog,
                   [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(store.model_example_question(kModel), std::nullopt);
  EXPECT_EQ(store.find_cap_data(kModel, "asked"), nullptr);
  EXPECT_EQ(store.find_explain(kModel, "asked"), nullptr);
  EXPECT_NE(store.find_catalog_model(kModel), nullptr);
  // After a failed load the store still gives an object, an empty one, so null remains the sign of
  // an unknown model.
  ASSERT_NE(store.model_data_for(kModel), nullptr);
  EXPECT_TRUE(store.model_data_for(kModel)->caps.empty());
  EXPECT_TRUE(store.model_data_for(kModel)->id.empty());
  // The lookups above asked for the same broken data several times; one line means that the
  // failure is remembered and the document is not read again.
  ASSERT_EQ(lines.size(), 1u);
  // The message is a fixed opening followed by the reader's own words, which name the field and
  // the capability.
  EXPECT_EQ(lines[0], "the model data is unreadable, shown without it: missing field `name` in a capability "
                      "(capability k)");
}

// Unlike broken model data, which is logged and replaced by an empty record set, a broken catalog
// throws, because without it there are no rows to show.
TEST(ModelStoreTest, AnUnreadableCatalogStopsTheProgram) {
  struct Case {
    std::string catalog;
    const char* fault;
  } cases[] = {
      {R"([{"id": "differential_equations", "display": "D", "field": "F", "version": "1", "topics": []}])",
       "the bundled index is valid: missing field `summary` in a catalog row"},
      {"[" + catalog_row(kModel, R"([{"name": "T", "caps": [["k", "K"]]}])") + "]",
       "the bundled index is valid: invalid type for `caps`: expected entries of three elements"},
      {"[", "the bundled index is valid: unexpected end of input at line 1 column 2"},
  };
  for (const Case& c : cases) {
    ModelStore store(test_table(kTwoTopicData), c.catalog, nullptr);
    // A try block rather than EXPECT_THROW, because the message has to be compared too.
    try {
      store.catalog_models();
      // Reached just when the call above returned normally.
      ADD_FAILURE() << "no failure for " << c.catalog;
    } catch (const std::runtime_error& e) {
      // The reader's message follows a fixed opening. For the lone bracket the position is column
      // 2, one past the single character in column 1.
      EXPECT_EQ(std::string(e.what()), c.fault);
    }
    // The model data is loaded before the catalog is asked for.
    EXPECT_THROW(store.model_example_question(kModel), std::runtime_error);
    // The exception does not undo this load: the model data stays loaded although the question
    // could not be answered.
    EXPECT_TRUE(store.model_data_loaded(kModel));
  }
}

// Eight threads ask for both documents with nothing loaded yet, so the first load has to be shared
// instead of being repeated by each of them.
TEST(ModelStoreTest, ThreadsAskingAtOnceShareOneLoad) {
  const std::string catalog = two_topic_catalog();
  // Atomic, because the log function can be called from whichever thread does the load.
  std::atomic<int> loads{0};
  // An unreadable document makes each load visible through the log.
  ModelStore store(test_table("[]"), catalog, [&](std::string_view) { ++loads; });
  // Sized before the threads start and never resized, so each thread can write its own slot
  // without a lock.
  std::vector<const ModelData*> seen(8);
  std::vector<const std::vector<IndexModel>*> rows(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      // The store hands out the address of what it holds, so keeping the pointer is enough to
      // compare the threads' results later.
      seen[i] = store.model_data_for(kModel);
      rows[i] = &store.catalog_models();
    });
  // The results may be read just after the joins, which order the threads' writes before the
  // checks.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(loads, 1);
  for (size_t i = 0; i < seen.size(); ++i) {
    // Equal addresses mean one shared object, not equal copies.
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(rows[i], rows[0]);
  }
}

// ---- The documents the program carries ----

const ProcedureSpec* procedure_of(std::string_view key) {
  // A plain search through the engine's pack. The pointer refers to the spec inside the pack and
  // is null when no procedure has the key.
  for (const ProcedureSpec& p : model_engine().pack.procedures)
    if (p.key == key) return &p;
  return nullptr;
}

// Walks the catalog and, for each entry, compares the engine's procedure with the record of the
// same key. The counts at the end turn this one-way walk into a match in both directions.
TEST(CarriedModelDataTest, AgreesWithTheModelDocumentAndTheCatalog) {
  ASSERT_EQ(catalog_models().size(), 1u);
  const IndexModel& row = catalog_models()[0];
  EXPECT_EQ(row.id, kModel);
  EXPECT_EQ(row.display, "Differential Equations");
  EXPECT_EQ(row.field, "Mathematics & Statistics");
  EXPECT_EQ(row.version, "1.5.0");
  const ModelData* data = model_data_for(kModel);
  // Everything after this reads through the pointer, so a failed load has to end the test here.
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->id, kModel);
  EXPECT_EQ(data->dist, "differential-equations-velqor");
  EXPECT_EQ(data->display, "Differential Equations");
  EXPECT_EQ(data->version, "1.5.0");

  // Every capability of the model document is listed once, with its record.
  size_t listed = 0;
  for (const IndexTopic& topic : row.topics) {
    EXPECT_FALSE(topic.caps.empty()) << topic.name;
    for (const IndexCapability& entry : topic.caps) {
      ++listed;
      // Compares addresses: the lookup gives the first topic that lists the key, so a key listed
      // again in a later topic fails here.
      EXPECT_EQ(find_catalog_capability(kModel, entry.key)->topic, &topic);
      const ProcedureSpec* p = procedure_of(entry.key);
      const CapData* cap = find_cap_data(kModel, entry.key);
      // Both are dereferenced below, so one missing partner ends the test with the key in the
      // message.
      ASSERT_TRUE(p && cap) << entry.key;
      EXPECT_EQ(entry.kind, "procedure");
      EXPECT_EQ(entry.name, p->name);
      EXPECT_EQ(cap->name, p->name);
      EXPECT_EQ(cap->kind, "procedure");
      // Has to stop the test on a difference, because the loop below indexes both lists with the
      // same number.
      ASSERT_EQ(cap->conditions.size(), p->assumptions.size()) << entry.key;
      for (size_t i = 0; i < p->assumptions.size(); ++i) EXPECT_EQ(cap->conditions[i], JsonValue(p->assumptions[i]));
      ASSERT_EQ(cap->outputs.size(), p->outputs.size()) << entry.key;
      for (size_t i = 0; i < p->outputs.size(); ++i) {
        EXPECT_EQ(cap->outputs[i].symbol, p->outputs[i].symbol);
        EXPECT_EQ(cap->outputs[i].meaning, p->outputs[i].meaning);
        EXPECT_EQ(cap->outputs[i].unit, "");
      }
      // The record carries the procedure's first question, or the empty text when the procedure
      // has none.
      EXPECT_EQ(cap->question, p->questions.empty() ? "" : p->questions[0]) << entry.key;
      EXPECT_FALSE(cap->example.empty()) << entry.key;
      for (const auto& [name, value] : cap->example) {
        // The structured example writes its inputs as name, equals sign, value; looking for the
        // name with the sign ties each example input to the one used there.
        EXPECT_NE(p->structured_example.find(name + "="), std::string::npos) << entry.key << " " << name;
        EXPECT_EQ(value.unit, "");
      }
      EXPECT_FALSE(cap->target);
      // Condition trees are either left out altogether or given one slot per condition, since they
      // are matched by index.
      if (!cap->cond_math.empty()) {
        EXPECT_EQ(cap->cond_math.size(), cap->conditions.size()) << entry.key;
      }
    }
  }
  // Each listed entry has a procedure and a record, so equal totals also mean that no procedure
  // and no record is left out of the catalog.
  EXPECT_EQ(listed, model_engine().pack.procedures.size());
  EXPECT_EQ(data->caps.size(), listed);
  // An explanation has to belong to a record; the reverse does not hold, as the two keys below
  // show.
  for (const auto& [key, e] : data->explain) EXPECT_NE(find_cap_data(kModel, key), nullptr) << key;
  EXPECT_FALSE(model_data_for("differential-equations"));
  EXPECT_EQ(model_table().size(), 1u);

  // Two capabilities have no explanation templates.
  for (const char* key : {"undetermined_coefficients_exponential", "linear_first_order_exponential_forcing"}) {
    // The record has to exist, so that the null explanation below is not just a misspelt key.
    EXPECT_NE(find_cap_data(kModel, key), nullptr) << key;
    EXPECT_EQ(find_explain(kModel, key), nullptr) << key;
  }
  EXPECT_NE(find_explain(kModel, "radiometric_age"), nullptr);

  // The counts the window shows, and what every record carries.
  EXPECT_EQ(row.topics.size(), 7u);
  EXPECT_EQ(listed, 77u);
  // 77 capabilities less the two without templates.
  EXPECT_EQ(data->explain.size(), 75u);
  for (const auto& [key, cap] : data->caps) {
    EXPECT_FALSE(cap.purpose.empty()) << key;
    EXPECT_FALSE(cap.eq.empty()) << key;
    EXPECT_TRUE(cap.math.has_value()) << key;
  }

  // The ask bar's example: the first question in catalog order.
  EXPECT_EQ(row.topics[0].caps[0].key, "sturm_liouville_eigenvalues");
  EXPECT_EQ(model_example_question(kModel),
            "Find the eigenvalue of y'' + lambda y = 0 with dirichlet-dirichlet conditions, L = 1, n = 2.");
  // The display name is not an id, so it gives no question.
  EXPECT_EQ(model_example_question("Differential Equations"), std::nullopt);
}

TEST(CarriedModelDataTest, WorkedExamplesTakeTheirValuesAsTyped) {
  // The values are kept as text, exactly as someone would type them: the list 0, 8 is not split,
  // the matrix keeps its brackets, and -1 is not made a number.
  struct Case {
    const char* key;
    const char* input;
    const char* value;
  } cases[] = {
      {"radiometric_age", "T", "5730"},
      {"radiometric_age", "p", "0.25"},
      {"undetermined_coefficients_polynomial", "p", "0, 8"},
      {"slope_field", "f", "t + y"},
      {"boundary_value_problem", "q", "-1"},
      {"routh_hurwitz", "coeffs", "1, 6, 11, 6"},
      {"linear_system_stability", "A", "[[-1, 2, 0], [0, -3, 1], [1, 0, -2]]"},
      {"phase_portrait_2x2", "A", "[[0, 1], [-2, -3]]"},
  };
  for (const Case& c : cases) {
    const CapData* cap = find_cap_data(kModel, c.key);
    ASSERT_NE(cap, nullptr) << c.key;
    auto it = cap->example.find(c.input);
    // Guards the dereference below and names the input that is missing.
    ASSERT_NE(it, cap->example.end()) << c.key << " " << c.input;
    EXPECT_EQ(it->second.value, c.value);
  }
}

// The purposes (and, where given, the equations) that the window shows for
// these capabilities are fixed texts; a rewording here is a visible change.
TEST(CarriedModelDataTest, FixedPurposesAndEquations) {
  struct Case {
    const char* key;
    const char* purpose;
  } cases[] = {
      {"wave_equation_string_series",
       "u(x, t) for u_tt = c^2 u_xx, u(0, t) = u(L, t) = 0, u(x, 0) = f(x), u_t(x, 0) = g(x) (polynomials), "
       "from N series terms."},
      {"laplace_equation_rectangle",
       "Steady state u_xx + u_yy = 0 on [0, a] x [0, b] with u = f(x) on the top edge y = b and 0 on the other "
       "three edges, from N terms."},
      {"dalembert_solution", "u(x, t) for u_tt = c^2 u_xx on the real line with u(x, 0) = f(x), u_t(x, 0) = g(x)."},
      {"robin_eigenvalues",
       "The n-th eigenvalue of y'' + lambda y = 0, y(0) = 0, y'(L) + h y(L) = 0 (heat loss at one end): root of "
       "tan(mu L) = -mu/h."},
      {"sturm_liouville_eigenvalues",
       "The n-th eigenvalue and eigenfunction of y'' + lambda y = 0 on [0, L] with Dirichlet (y = 0) or Neumann "
       "(y' = 0) conditions at each end."},
      {"routh_hurwitz",
       "How many roots of a polynomial lie in the right half plane (Routh array), hence whether the system is "
       "asymptotically stable."},
      {"linear_system_stability",
       "Whether the origin of x' = A x is asymptotically stable and how many eigenvalues have positive real part, "
       "without computing eigenvalues."},
      {"phase_portrait_2x2",
       "Classify the origin of x' = A x (node, saddle, spiral, center, star, degenerate) and its stability from "
       "the trace and determinant."},
      {"ode_step_response",
       "The response of a y'' + b y' + c y = u(t) (unit step) from rest, and its final value 1/c when stable."},
      {"ode_impulse_response",
       "The response h(t) of a y'' + b y' + c y = delta(t) from rest (the inverse Laplace transform of "
       "1/(a s^2 + b s + c))."},
      {"convolution_integral",
       "(f * g)(t) = integral from 0 to t of f(u) g(t - u) du, whose transform is F(s) G(s)."},
  };
  // The comparison is exact, down to spaces and punctuation, so a change to a purpose in the
  // bundled data has to be made here too.
  for (const Case& c : cases) {
    const CapData* cap = find_cap_data(kModel, c.key);
    ASSERT_NE(cap, nullptr) << c.key;
    EXPECT_EQ(cap->purpose, c.purpose) << c.key;
  }

  // Flattens an equation into pairs of text and style, so that a whole equation is compared at
  // once. An unknown key gives an empty list, which then fails against the expected runs.
  auto runs = [](const char* key) {
    std::vector<std::pair<std::string, int>> out;
    if (const CapData* cap = find_cap_data(kModel, key))
      for (const EquationRun& r : cap->eq) out.emplace_back(r.text, r.style);
    return out;
  };
  using Runs = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(runs("routh_hurwitz"), (Runs{{"#{Re s > 0} = sign changes in the first column", 0}}));
  // A run ends wherever the style changes, so one equation can be eight runs; the spaces inside
  // the texts belong to the equation and are compared as well.
  EXPECT_EQ(runs("linear_system_stability"), (Runs{{"det(λ I - A) = λ", 0},
                                                    {"n", 1},
                                                    {" + c", 0},
                                                    {"1", 2},
                                                    {"λ", 0},
                                                    {"n-1", 1},
                                                    {" + … + c", 0},
                                                    {"n", 2}}));
  EXPECT_EQ(runs("phase_portrait_2x2"), (Runs{{"λ", 0}, {"2", 1}, {" - Tλ + D = 0, T = trA, D = det A", 0}}));
}

// Puts each carried formula through a check of its tree and then a check of its layout, the latter
// with two ways of measuring text.
TEST(CarriedModelDataTest, EveryFormulaPassesBothChecks) {
  FixedTextMeasurer fixed;
  auto fonts = load_formula_fonts();
  // The font measurer is used in the loop below, so the test cannot go on without it.
  ASSERT_TRUE(fonts.ok()) << fonts.error();
  size_t trees = 0;
  for (const auto& [key, cap] : model_data_for(kModel)->caps) {
    auto check = [&](const JsonValue& tree, float size, const std::string& what) {
      // Counted so that the check at the end can tell whether any formula was seen at all.
      ++trees;
      EXPECT_EQ(check_formula_tree(tree), std::nullopt) << what;
      // The casts give both pointers the same type, which the braced list needs.
      for (const TextMeasurer* m : {static_cast<const TextMeasurer*>(&fixed), static_cast<const TextMeasurer*>(fonts.value().get())}) {
        auto laid = check_formula_layout(*m, tree, size);
        EXPECT_TRUE(laid.ok()) << what << ": " << (laid.ok() ? "" : laid.error());
      }
    };
    // The main formula and the conditions are laid out at different sizes, 21 and 15.5.
    if (cap.math) check(*cap.math, 21, key);
    // An empty slot is a condition without a tree and is skipped. The message counts conditions
    // from one.
    for (size_t i = 0; i < cap.cond_math.size(); ++i)
      if (cap.cond_math[i]) check(*cap.cond_math[i], 15.5f, key + " condition " + std::to_string(i + 1));
  }
  // Without this the test would pass on data that has no formulas.
  EXPECT_GT(trees, 0u);
}

// Every node tag of the formula format appears in the carried trees, so the
// self-test's layout of them exercises every construction of the typesetter.
void collect_tags(const JsonValue& node, std::set<std::string>& tags) {
  // The recursion also visits the texts inside a node and ends where there are no items.
  const JsonArray& items = node.items();
  // A node's tag is the text at its head: ["i", "T"] adds i, and T is then visited as a plain text
  // and adds nothing. A list that starts with another list adds no tag itself, but its items are
  // still searched.
  if (!items.empty() && items[0].is_string()) tags.insert(items[0].as_string());
  for (const JsonValue& item : items) collect_tags(item, tags);
}

TEST(CarriedModelDataTest, TheTreesUseEveryNodeTag) {
  std::set<std::string> tags;
  for (const auto& [key, cap] : model_data_for(kModel)->caps) {
    if (cap.math) collect_tags(*cap.math, tags);
    for (const auto& tree : cap.cond_math)
      if (tree) collect_tags(*tree, tags);
  }
  // Equal sets fail in both directions: when a tag is no longer used by any tree and when a tree
  // uses a tag not listed here.
  EXPECT_EQ(tags, (std::set<std::string>{"g", "i", "k", "n", "o", "p", "r", "t", "s", "f", "^", "_", "^_", "d", "a",
                                          "q", "L", "m"}));
}

// The explanation context a computation of the worked example gives: the
// typed inputs and the solved outputs, each with an empty unit.
JsonValue explanation_context(std::string_view key, const CapData& cap, const Outcome& outcome) {
  // The key has to name a procedure, since the result is used unchecked.
  const ProcedureSpec* p = procedure_of(key);
  JsonObject inputs, outputs;
  for (const InputSpec& spec : p->inputs) {
    auto it = cap.example.find(spec.symbol);
    // An input the worked example does not give is left out of the context rather than added as
    // empty.
    if (it == cap.example.end()) continue;
    const std::string& v = it->second.value;
    // The value stays text unless it reads as a number: 5730 becomes an integer, 0.25 a decimal,
    // and t + y stays as typed. A decimal has to be finite and begin with a digit, a minus or a
    // point, which keeps words from being taken for numbers.
    JsonValue typed(v);
    if (parse_decimal_int64(v).status == IntTextStatus::Ok) {
      // Written again from the parsed value, so the context holds the number and not the way it
      // was typed.
      typed = *json_number(std::to_string(parse_decimal_int64(v).value));
    } else if (std::optional<double> d = parse_decimal_double(v); d && std::isfinite(*d) && !v.empty() &&
                                                                 (std::isdigit(static_cast<unsigned char>(v[0])) ||
                                                                  v[0] == '-' || v[0] == '.')) {
      typed = json_number_from_double(*d);
    }
    inputs.push_back({spec.symbol, JsonObject{{"value", typed}, {"unit", ""}}});
  }
  for (const AnswerValue& a : outcome.values) {
    // Takes the unit from the answer itself, while the inputs above get an empty one.
    JsonObject entry{{"value", a.value}, {"unit", a.unit}};
    bool replaced = false;
    // The object is a plain list of members, so a repeated name has to be handled here: the later
    // answer replaces the value and keeps the place of the first. The comma joins both assignments
    // under the one condition.
    for (JsonMember& m : outputs)
      if (m.name == a.name) m.value = entry, replaced = true;
    if (!replaced) outputs.push_back({a.name, entry});
  }
  return JsonObject{{"inputs", std::move(inputs)}, {"outputs", std::move(outputs)}};
}

// Solves each explained capability with its own worked example and fills its templates from the
// result, which ties the template texts to the names of the engine's inputs and outputs.
TEST(CarriedModelDataTest, ExplanationsFillFromTheWorkedExample) {
  const ModelData* data = model_data_for(kModel);
  size_t filled = 0;
  for (const auto& [key, explain] : data->explain) {
    const CapData& cap = data->caps.at(key);
    // The solver gets the texts as typed, in the order of the procedure's inputs; the conversion
    // to numbers is done just for the explanation context.
    GivenInputs given;
    for (const InputSpec& spec : procedure_of(key)->inputs) {
      auto it = cap.example.find(spec.symbol);
      if (it != cap.example.end()) given.emplace_back(spec.symbol, it->second.value);
    }
    Outcome outcome = solve(model_engine(), key, given, std::nullopt);
    // An example that is not solved has no answers to fill a template with, so the test ends here
    // with the solver's message.
    ASSERT_EQ(outcome.outcome, "SOLVED") << key << ": " << outcome.message;
    JsonValue context = explanation_context(key, cap, outcome);
    // Goes over pointers to avoid copying the two texts. The templates inside cases are not filled
    // separately here.
    for (const std::optional<std::string>* t : {&explain.standard, &explain.short_text}) {
      // Stricter than the reader, which accepts an explanation without templates: in the carried
      // data both have to be there.
      ASSERT_TRUE(t->has_value()) << key;
      EXPECT_TRUE(fill_explanation(**t, context).has_value()) << key << ": " << **t;
      ++filled;
    }
  }
  // Two templates for each explanation, so 150 for the 75 counted above.
  EXPECT_EQ(filled, 2 * data->explain.size());
}

}  // namespace model_data_test
}  // namespace vq
