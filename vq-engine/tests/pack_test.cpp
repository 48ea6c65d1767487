/*
 * Loads model documents from JSON text and checks which members reach the pack, which are quietly
 * dropped and which stop the load with a message. One large document, kDocument, mixes well-formed
 * members with wrongly typed ones; four tests load it afresh through load_ok and each looks at
 * another part, so they share no loaded state. Small documents then cover missing sections, input
 * bounds, errors and lookup by key. The helpers at the top turn dimensions, bounds and JSON values
 * into short strings, so that a table row can state a whole expected result as text.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "base/numtext.h"
#include "engine/pack.h"

namespace vq {
namespace pack_test {

// A model document with every section: kinds with units, a difference kind,
// a relation with defaults and forms, an evaluated procedure with bounds,
// conditions, equations and expression outputs, native procedures, labels,
// reader terms and documented questions.
const char* kDocument = R"doc({
  "model": "motion_demo", "distribution": "motion-demo-dist", "version": "0.1.0",
  "skipped": [1, 2],
  "kinds": {
    "length": {"dim": ["0", "1"], "unit": "m"},
    "speed": {"dim": ["0", "1", "-1", "0", "0", "0", "0", "0", "not read"], "unit": "m/s"},
    "temperature_change": {"dim": [1, "0", "0", "0", "0", "1"], "unit": "K", "difference": true},
    "odd": {"dim": ["1.5", " -2/4 ", "+3"], "difference": "yes"},
    "plain": 5
  },
  "relations": [{
    "key": "uniform_motion", "name": "Uniform motion", "equation": "d = v t", "lhs": "d",
    "order": ["d", "v", "t", 4],
    "symbols": {
      "t": {"kind": "time", "sign": "positive", "desc": "elapsed time",
            "default": {"value": "2.5", "unit": "s", "assumption": "a short trip", "unless": ["d", 3]}},
      "d": {"kind": "length", "role": "", "desc": "distance", "default": "ignored"},
      "v": {"kind": "speed", "role": "rate", "default": {"value": -1e3, "assumption": 7}},
      "unused": {"kind": "nothing", "default": {}}
    },
    "forms": {
      "d": [{"form": {"*": [{"s": "v"}, {"s": "t"}]}, "terms": [{"s": "v"}], "bounded_terms": []}],
      "t": [{"alt": {"s": "d"}, "variants": [{"s": "d"}, {"n": 2}],
             "form": {"*": [{"s": "d"}, {"^": [{"s": "v"}, {"n": -1}]}]},
             "terms": [], "bounded_terms": [{"s": "t"}]},
            {"alt": 3, "variants": "none", "form": {"s": "t"}, "terms": [], "bounded_terms": []}]
    },
    "assumptions": ["straight line", 5], "requires": ["v"], "excludes": ["a"],
    "dimensions_consistent": true,
    "residual_terms": [{"s": "d"}, {"*": [{"n": -1}, {"s": "v"}, {"s": "t"}]}],
    "residual_bounded": [],
    "family": "kinematics", "examples": ["d for v=2, t=3"]
  }],
  "procedures": [{
    "key": "heat_step", "name": "Heating step", "method": "dT = q / (m c)", "primary": "dT",
    "native": false, "topic": "heat", "keywords": ["heat", null, "warm"],
    "templates": ["{out:dT}"], "questions": ["how warm?"],
    "structured_example": "solve('heat_step', q=..., m=...)", "assumptions": ["no losses"],
    "inputs": [
      {"symbol": "q", "kind": "energy", "meaning": "heat", "min": 0, "max": 1e6},
      {"symbol": "m", "meaning": "mass", "required": false, "min": 0.5, "max": "10"},
      {"symbol": "mode", "type": "choice", "choices": ["fast", 1, "slow"], "required": "no"},
      {"symbol": "label", "type": "text", "max_length": 200, "min_length": 5.0, "default": "x"}
    ],
    "outputs": [
      {"symbol": "dT", "kind": "temperature_change", "meaning": "temperature rise",
       "expr": {"*": [{"s": "q"}, {"^": [{"s": "m"}, {"n": -1}]}]}},
      {"symbol": "note", "kind": "text", "expr": null},
      {"symbol": "flag", "kind": "boolean"}
    ],
    "conditions": [{"text": "m > 0", "diff": {"s": "m"}, "op": ">"}],
    "equations": [{"lhs": {"s": "dT"}, "rhs": {"q": [1, 2]}}]
  },
  {"key": "native_text", "native": "true"},
  {"key": "native_one", "native": true, "inputs": "none", "outputs": {}}],
  "labels": {"distance": ["length", "plain"], "pace": ["speed", 3], "one": ["x"],
             "three": ["a", "b", "c"], "word": "x"},
  "terms": {"context": [], "sign": {"positive": ["is positive"]}},
  "forms": [{"q": "how far?", "outcome": "SOLVED"}, 7]
})doc";

// Writes the exponents in order with blanks between them, and a denominator only where it is not
// 1. The dimension of "odd" comes out as "3/2 -1/2 3 0 0 0 0 0".
std::string show_dim(const Dimension& d) {
  std::string out;
  for (const Exponent& e : d.exps) {
    // The text is empty only before the first exponent, so no blank leads.
    if (!out.empty()) out += " ";
    out += std::to_string(e.num);
    if (e.den != 1) out += "/" + std::to_string(e.den);
  }
  return out;
}

// Puts both halves of a bound in one string: the double in its shortest form, then the stored text
// in quotes. They can differ, as in "1e+06 '1000000.0'", and a missing bound gives "none".
std::string show_bound(const std::optional<InputBound>& b) {
  return b ? double_to_shortest(b->value) + " '" + b->text + "'" : "none";
}

// JSON values are compared through their written form, which has no blanks and keeps the members
// in document order.
std::string compact(const JsonValue& v) { return json_write(v).text; }

// Loads a document that is expected to be good. It uses EXPECT because a fatal ASSERT cannot be
// used in a function that returns a value. After a failed load the caller gets an empty Pack and
// goes on, so callers should check sizes with ASSERT before they index.
Pack load_ok(const std::string& text) {
  PackResult r = load_pack(text);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  // The pack is moved out of the result, which is local and not used again.
  return r.ok() ? std::move(r.value()) : Pack{};
}

// Covers the members that describe the model and those kept as JSON. Of the five labels in the
// document two survive: "one" has one element, "three" has three, and "word" is not a list.
TEST(PackLoaderTest, IdentityTermsFormsAndLabels) {
  Pack p = load_ok(kDocument);
  EXPECT_EQ(p.model, "motion_demo");
  EXPECT_EQ(p.distribution, "motion-demo-dist");
  EXPECT_EQ(p.version, "0.1.0");
  // The terms are kept as a JSON value and not turned into a type of their own.
  EXPECT_EQ(compact(p.terms), R"({"context":[],"sign":{"positive":["is positive"]}})");
  ASSERT_EQ(p.forms.size(), 2u);
  EXPECT_EQ(compact(p.forms[0]), R"({"q":"how far?","outcome":"SOLVED"})");
  // An entry of forms need not be an object; the number 7 is kept as it stands.
  EXPECT_EQ(compact(p.forms[1]), "7");

  // Only entries of exactly two elements are labels; a non-text element is empty.
  ASSERT_EQ(p.labels.size(), 2u);
  EXPECT_EQ(p.labels.at("distance").kind, "length");
  EXPECT_EQ(p.labels.at("distance").role, "plain");
  EXPECT_EQ(p.labels.at("pace").kind, "speed");
  // The second element of "pace" is the number 3. It empties the role but does not cost the label
  // its kind.
  EXPECT_EQ(p.labels.at("pace").role, "");
}

// A dimension has eight exponents: a short list is filled up with zeros and a ninth entry is not
// looked at, or "not read" in "speed" would fail the load. Texts may be decimals or fractions,
// with a sign and blanks around them, and are reduced: " -2/4 " becomes -1/2.
TEST(PackLoaderTest, Kinds) {
  Pack p = load_ok(kDocument);
  struct Case {
    const char* name;
    // In the form show_dim writes. For "temperature_change" the leading number 1 is skipped and
    // the later entries move up, so the "1" at index 5 of the list lands at index 4.
    const char* dim;
    const char* unit;
    // True only for a JSON true; the text "yes" in "odd" counts as false.
    bool difference;
  } cases[] = {
      {"length", "0 1 0 0 0 0 0 0", "m", false},
      {"speed", "0 1 -1 0 0 0 0 0", "m/s", false},
      {"temperature_change", "0 0 0 0 1 0 0 0", "K", true},  // the number entry is not counted
      {"odd", "3/2 -1/2 3 0 0 0 0 0", "", false},
      {"plain", "0 0 0 0 0 0 0 0", "", false},
  };
  // Equal counts, together with the lookups below, mean there are no kinds beyond those listed.
  // "plain" is among them although its value is just the number 5.
  ASSERT_EQ(p.kinds.size(), std::size(cases));
  for (const Case& c : cases) {
    // Must come before at(), which throws on a missing key and would hide the name of the kind.
    ASSERT_TRUE(p.kinds.contains(c.name)) << c.name;
    const KindSpec& k = p.kinds.at(c.name);
    EXPECT_EQ(k.name, c.name);
    EXPECT_EQ(show_dim(k.dim), c.dim) << c.name;
    EXPECT_EQ(k.unit, c.unit) << c.name;
    EXPECT_EQ(k.difference, c.difference) << c.name;
  }
}

// Walks through the three procedures of kDocument. Optional members of the wrong type read as
// absent here and do not fail the load, so a mistyped member shows up as a default value, not as
// an error.
TEST(PackLoaderTest, Procedures) {
  Pack p = load_ok(kDocument);
  ASSERT_EQ(p.procedures.size(), 3u);
  const ProcedureSpec& h = p.procedures[0];
  EXPECT_EQ(h.key, "heat_step");
  EXPECT_EQ(h.name, "Heating step");
  EXPECT_EQ(h.method, "dT = q / (m c)");
  EXPECT_EQ(h.primary, "dT");
  EXPECT_EQ(h.structured_example, "solve('heat_step', q=..., m=...)");
  EXPECT_EQ(h.topic, "heat");
  // The null between the two words is left out, not kept as an empty string, unlike a non-text
  // element of a label.
  EXPECT_EQ(h.keywords, (std::vector<std::string>{"heat", "warm"}));
  EXPECT_EQ(h.templates, (std::vector<std::string>{"{out:dT}"}));
  EXPECT_EQ(h.questions, (std::vector<std::string>{"how warm?"}));
  EXPECT_EQ(h.assumptions, (std::vector<std::string>{"no losses"}));
  EXPECT_FALSE(h.native);

  // Inputs are indexed below, so the size must hold first.
  ASSERT_EQ(h.inputs.size(), 4u);
  EXPECT_EQ(h.inputs[0].symbol, "q");
  EXPECT_EQ(h.inputs[0].kind, "energy");
  EXPECT_EQ(h.inputs[0].meaning, "heat");
  // "q" says nothing about required, and an input is required unless told otherwise.
  EXPECT_TRUE(h.inputs[0].required);
  // A missing type stays empty; no default type is filled in.
  EXPECT_EQ(h.inputs[0].type, "");
  EXPECT_EQ(show_bound(h.inputs[0].min), "0 '0'");
  // The document writes 1e6. A number written with an exponent counts as a floating one, so its
  // text gets ".0", while the min of 0 stays "0".
  EXPECT_EQ(show_bound(h.inputs[0].max), "1e+06 '1000000.0'");
  EXPECT_FALSE(h.inputs[1].required);
  EXPECT_EQ(show_bound(h.inputs[1].min), "0.5 '0.5'");
  // The document gives "10" in quotes, and a text is not taken as a bound.
  EXPECT_EQ(show_bound(h.inputs[1].max), "none");
  EXPECT_TRUE(h.inputs[2].required) << "a required that is not a boolean reads as absent";
  EXPECT_EQ(h.inputs[2].type, "choice");
  // The number 1 between the two texts is dropped, so positions in this list can differ from those
  // in the document.
  EXPECT_EQ(h.inputs[2].choices, (std::vector<std::string>{"fast", "slow"}));
  EXPECT_EQ(h.inputs[3].max_length, std::optional<uint64_t>(200));
  // The document has 5.0; a length must be written as an integer, even when the value is whole.
  EXPECT_EQ(h.inputs[3].min_length, std::nullopt);

  ASSERT_EQ(h.outputs.size(), 3u);
  EXPECT_EQ(h.outputs[0].symbol, "dT");
  EXPECT_EQ(h.outputs[0].kind, "temperature_change");
  EXPECT_EQ(h.outputs[0].meaning, "temperature rise");
  ASSERT_TRUE(h.outputs[0].expr.has_value());
  EXPECT_EQ(h.outputs[0].expr->tag(), NumTag::Product);
  EXPECT_FALSE(h.outputs[1].expr.has_value()) << "null";
  EXPECT_FALSE(h.outputs[2].expr.has_value()) << "missing";

  ASSERT_EQ(h.conditions.size(), 1u);
  EXPECT_EQ(h.conditions[0].text, "m > 0");
  EXPECT_EQ(h.conditions[0].op, ">");
  // std::get throws when the node holds another alternative, which fails the test, so this checks
  // the node's type as well as its name.
  EXPECT_EQ(std::get<NumSymbol>(h.conditions[0].diff.node).name, "m");
  ASSERT_EQ(h.equations.size(), 1u);
  EXPECT_EQ(std::get<NumSymbol>(h.equations[0].lhs.node).name, "dT");
  EXPECT_EQ(std::get<NumFraction>(h.equations[0].rhs.node).q, 2);

  EXPECT_FALSE(p.procedures[1].native) << "a text \"true\" is not native";
  EXPECT_TRUE(p.procedures[2].native);
  // The text "none" and the object {} stand where lists belong; both leave the vector empty.
  EXPECT_TRUE(p.procedures[2].inputs.empty());
  EXPECT_TRUE(p.procedures[2].outputs.empty());
}

// Reads the one relation of kDocument, with its symbols, defaults and forms. The document lists
// the symbols as t, d, v, unused, while "order" asks for d, v, t and also holds a number, which is
// skipped.
TEST(PackLoaderTest, Relations) {
  Pack p = load_ok(kDocument);
  ASSERT_EQ(p.relations.size(), 1u);
  const RelationSpec& r = p.relations[0];
  EXPECT_EQ(r.key, "uniform_motion");
  EXPECT_EQ(r.name, "Uniform motion");
  EXPECT_EQ(r.equation, "d = v t");
  EXPECT_EQ(r.lhs, "d");
  // The number 5 in the document's list is dropped.
  EXPECT_EQ(r.assumptions, (std::vector<std::string>{"straight line"}));
  EXPECT_EQ(r.requires_, (std::vector<std::string>{"v"}));
  EXPECT_EQ(r.excludes, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(r.dimensions_consistent);
  EXPECT_EQ(r.residual_terms.size(), 2u);
  EXPECT_TRUE(r.residual_bounded.empty());
  EXPECT_EQ(r.family, "kinematics");
  EXPECT_EQ(r.examples, (std::vector<std::string>{"d for v=2, t=3"}));

  // Symbols in the order of "order"; the unordered entry is not read, so its
  // bad default does not matter.
  ASSERT_EQ(r.symbols.size(), 3u);
  // Index 0 is the first name in "order", not the first member of "symbols".
  const RelationSymbol& d = r.symbols[0];
  EXPECT_EQ(d.name, "d");
  EXPECT_EQ(d.kind, "length");
  // The document gives an empty role, which is replaced by "plain".
  EXPECT_EQ(d.role, "plain");
  // No sign is given for d, and that reads as "any".
  EXPECT_EQ(d.sign, "any");
  EXPECT_EQ(d.desc, "distance");
  // The default of d is a text and not an object, so it counts as no default. An object without a
  // usable value fails the load instead, as the Failures test shows.
  EXPECT_FALSE(d.default_value.has_value());
  const RelationSymbol& v = r.symbols[1];
  EXPECT_EQ(v.name, "v");
  EXPECT_EQ(v.role, "rate");
  ASSERT_TRUE(v.default_value.has_value());
  // The default may be a JSON number, here -1e3, or a text holding one, as for t below.
  EXPECT_EQ(v.default_value->value, -1000);
  EXPECT_EQ(v.default_value->unit, "");
  // The assumption is the number 7, which reads as absent; a missing unit in contrast becomes an
  // empty string.
  EXPECT_FALSE(v.default_value->assumption.has_value());
  const RelationSymbol& t = r.symbols[2];
  EXPECT_EQ(t.sign, "positive");
  EXPECT_EQ(t.desc, "elapsed time");
  ASSERT_TRUE(t.default_value.has_value());
  EXPECT_EQ(t.default_value->value, 2.5);
  EXPECT_EQ(t.default_value->unit, "s");
  EXPECT_EQ(t.default_value->assumption, std::optional<std::string>("a short trip"));
  // The number 3 beside "d" is dropped.
  EXPECT_EQ(t.default_value->unless, (std::vector<std::string>{"d"}));

  ASSERT_EQ(r.forms.size(), 2u);
  // at() throws if the symbol has no forms; each symbol maps to a list, in document order.
  const std::vector<RelationForm>& fd = r.forms.at("d");
  ASSERT_EQ(fd.size(), 1u);
  EXPECT_FALSE(fd[0].alt.has_value());
  EXPECT_TRUE(fd[0].variants.empty());
  EXPECT_EQ(fd[0].form.tag(), NumTag::Product);
  EXPECT_EQ(fd[0].terms.size(), 1u);
  const std::vector<RelationForm>& ft = r.forms.at("t");
  ASSERT_EQ(ft.size(), 2u);
  // Must hold before the next line dereferences alt.
  ASSERT_TRUE(ft[0].alt.has_value());
  EXPECT_EQ(std::get<NumSymbol>(ft[0].alt->node).name, "d");
  EXPECT_EQ(ft[0].variants.size(), 2u);
  EXPECT_EQ(ft[0].bounded_terms.size(), 1u);
  EXPECT_FALSE(ft[1].alt.has_value()) << "an alt that is not an object is absent";
  EXPECT_TRUE(ft[1].variants.empty()) << "variants that are not a list are absent";
}

// Kinds and relations must be present but may be empty; the other sections may be left out, and
// each then reads as empty, or as null for the terms.
TEST(PackLoaderTest, OptionalSectionsMayBeMissing) {
  Pack p = load_ok(R"({"kinds": {}, "relations": []})");
  EXPECT_TRUE(p.kinds.empty());
  EXPECT_TRUE(p.relations.empty());
  EXPECT_TRUE(p.procedures.empty());
  EXPECT_TRUE(p.labels.empty());
  EXPECT_TRUE(p.forms.empty());
  EXPECT_TRUE(p.terms.is_null());
  EXPECT_EQ(p.model, "");

  // Here sections are present with the wrong container: labels as a list and forms as an object.
  // Neither fails the load, and the forms come out empty. The terms take a bare text as it is.
  Pack q = load_ok(R"({"kinds": {"number": {"dim": ["0", "0", "0", "0", "0", "0", "0", "0"], "unit": "1"}},
                       "relations": [], "procedures": [{"key": "k", "native": true}], "labels": [],
                       "forms": {}, "terms": "whole"})");
  EXPECT_EQ(q.kinds.at("number").unit, "1");
  EXPECT_EQ(q.procedures.size(), 1u);
  EXPECT_TRUE(q.forms.empty());
  // The written form is JSON, so a text keeps its quotes.
  EXPECT_EQ(compact(q.terms), R"("whole")");
}

// Each row puts one member into the single input of an otherwise bare document. A bound keeps a
// text next to its double, and an integer and a floating literal give different texts: 1 gives '1'
// and 1.0 gives '1.0'. The text is written anew, not copied, so 2.50e1 becomes '25.0'.
TEST(PackLoaderTest, InputBoundsAndTheirTexts) {
  struct Case {
    const char* members;  // of the one input
    // In the form show_bound writes. -0 gives a plain 0, and 1e400 is too large for a double and
    // gives no bound. 12345678901234567890 is above INT64_MAX, so its text is that of the rounded
    // double, '1.2345678901234567e+19'.
    const char* min;
    // Must be an integer literal from 0 to 2^64 - 1, the range of uint64_t. One more than that, a
    // minus sign even on zero, a fraction or an exponent makes the length absent.
    const char* max_length;
  } cases[] = {
      {R"("min": 1)", "1 '1'", "none"},
      {R"("min": 0.5)", "0.5 '0.5'", "none"},
      {R"("min": "1")", "none", "none"},
      {R"("min": -0)", "0 '0'", "none"},
      {R"("min": -3)", "-3 '-3'", "none"},
      {R"("min": 1.0)", "1 '1.0'", "none"},
      {R"("min": 2.50e1)", "25 '25.0'", "none"},
      {R"("min": 1e-7)", "1e-07 '1e-07'", "none"},
      {R"("min": 1e400)", "none", "none"},
      {R"("min": null)", "none", "none"},
      // The digits of an integer bound are kept even where the double rounds.
      {R"("min": 9007199254740993)", "9007199254740992 '9007199254740993'", "none"},
      {R"("min": 12345678901234567890)", "12345678901234567168 '1.2345678901234567e+19'", "none"},
      {R"("max_length": 5)", "none", "5"},
      {R"("max_length": 0)", "none", "0"},
      {R"("max_length": 5.0)", "none", "none"},
      {R"("max_length": 5e0)", "none", "none"},
      {R"("max_length": -1)", "none", "none"},
      {R"("max_length": -0)", "none", "none"},
      {R"("max_length": "5")", "none", "none"},
      {R"("max_length": 18446744073709551615)", "none", "18446744073709551615"},
      {R"("max_length": 18446744073709551616)", "none", "none"},
  };
  for (const Case& c : cases) {
    // The text is joined from pieces: the row's members fall between the braces of the input
    // object.
    std::string doc = std::string(R"({"kinds": {}, "relations": [], "procedures": [{"inputs": [{)") +
                      c.members + "}]}]}";
    Pack p = load_ok(doc);
    ASSERT_EQ(p.procedures.size(), 1u) << c.members;
    // at(0) throws if the input was not read, where [0] on an empty vector would be undefined.
    const InputSpec& in = p.procedures[0].inputs.at(0);
    EXPECT_EQ(show_bound(in.min), c.min) << c.members;
    // The optional is dereferenced only after it is seen to hold a value, so a length of 0 shows
    // as "0" and not as "none".
    EXPECT_EQ(in.max_length ? std::to_string(*in.max_length) : "none", c.max_length) << c.members;
  }
}

// Each row is a document that must fail with exactly the given message. Syntax errors give a line
// and a column, both counted from 1: in {"kinds": } the closing brace is at column 11. Faults in
// the content carry a short message, some naming the kind, relation, constant or function
// concerned.
TEST(PackLoaderTest, Failures) {
  // A relation that reads, to be spoiled one member at a time.
  auto relation = [](const std::string& forms, const std::string& residual_terms = "[]",
                     const std::string& residual_bounded = "[]") {
    // The defaults are empty lists, which read without error, so a row's message must come from
    // the argument it passes.
    return R"({"kinds": {}, "relations": [{"key": "r", "symbols": {"a": {}}, "order": ["a"], "forms": )" +
           forms + R"(, "residual_terms": )" + residual_terms + R"(, "residual_bounded": )" +
           residual_bounded + "}]}";
  };
  // The first procedure has just a key and loads; the fault sits in the second, so the loader has
  // to get past a good entry to reach it.
  auto procedure = [](const std::string& members) {
    return R"({"kinds": {}, "relations": [], "procedures": [{"key": "p"}, {)" + members + "}]}";
  };
  // The document is a std::string because some rows are built by the two lambdas above; a pointer
  // into their temporary results would dangle.
  struct Case {
    std::string doc;
    const char* message;
  } cases[] = {
      {R"({"kinds": })", "expected value at line 1 column 11"},
      {"{\n  \"kinds\": {},\n  \"relations\": [1,]\n}", "expected value at line 3 column 19"},
      {"", "unexpected end of input at line 1 column 1"},
      {R"({})", "no kinds"},
      {R"({"kinds": [], "relations": []})", "no kinds"},
      {R"([])", "no kinds"},
      {R"({"kinds": {}})", "no relations"},
      {R"({"kinds": {}, "relations": {}, "procedures": []})", "no relations"},
      {R"({"kinds": {"speed": {"dim": ["0", "x"]}}, "relations": []})", "bad dimension of speed"},
      {R"({"kinds": {"a": {"dim": ["1/0"]}}})", "bad dimension of a"},
      {R"({"kinds": {"a": {"dim": ["9223372036854775808"]}}})", "bad dimension of a"},
      {R"({"kinds": {"a": {"dim": [""]}}})", "bad dimension of a"},
      {R"({"kinds": {}, "relations": [{}]})", "no symbols"},
      {R"({"kinds": {}, "relations": [{"symbols": []}]})", "no symbols"},
      {R"({"kinds": {}, "relations": [{"key": "r", "symbols": {"a": {}, "c": {}}, "order": ["a", "b", "c"]}]})",
       "r: order names b, which is not among its symbols"},
      {R"({"kinds": {}, "relations": [{"key": "r", "symbols": {"a": {"default": {"unit": "m"}}}, "order": ["a"]}]})",
       "r: bad default"},
      {R"({"kinds": {}, "relations": [{"key": "r", "symbols": {"a": {"default": {"value": true}}}, "order": ["a"]}]})",
       "r: bad default"},
      {R"({"kinds": {}, "relations": [{"key": "r", "symbols": {"a": {"default": {"value": "2 m"}}}, "order": ["a"]}]})",
       "invalid float literal"},
      {R"({"kinds": {}, "relations": [{"key": "r", "symbols": {"a": {"default": {"value": " 2"}}}, "order": ["a"]}]})",
       "invalid float literal"},
      {R"({"kinds": {}, "relations": [{"key": "r", "symbols": {"a": {"default": {"value": ""}}}, "order": ["a"]}]})",
       "cannot parse float from empty string"},
      {R"({"kinds": {}, "relations": [{"symbols": {}}]})", "no forms"},
      {R"({"kinds": {}, "relations": [{"symbols": {}, "forms": []}]})", "no forms"},
      {relation(R"({"a": {}})"), "bad forms"},
      {relation(R"({"a": [{}]})"), "an expression node must be an object"},
      {relation(R"({"a": [7]})"), "an expression node must be an object"},
      {relation(R"({"a": [{"form": {"s": "a"}, "bounded_terms": []}]})"), "expected a list"},
      {relation(R"({"a": [{"form": {"s": "a"}, "terms": [], "bounded_terms": {}}]})"),
       "expected a list"},
      {relation(R"({"a": [{"form": {"s": "a"}, "terms": [{"k": "tau"}], "bounded_terms": []}]})"),
       "unknown constant tau"},
      {relation(R"({"a": [{"alt": {"n": "1"}, "form": {"s": "a"}, "terms": [], "bounded_terms": []}]})"),
       "bad number"},
      {relation(R"({"a": [{"variants": [{"s": 1}], "form": {"s": "a"}, "terms": [], "bounded_terms": []}]})"),
       "bad symbol"},
      {relation("{}", "{}"), "expected a list"},
      {relation("{}", "[]", R"([{"^": [{"n": 1}]}])"), "bad power"},
      {R"({"kinds": {}, "relations": [{"symbols": {}, "forms": {}, "residual_bounded": []}]})", "expected a list"},
      {procedure(R"("outputs": [{"symbol": "x", "expr": 3}])"), "an expression node must be an object"},
      {procedure(R"("outputs": [{"symbol": "x", "expr": {"f": "sqrt", "a": []}}])"), "unsupported function sqrt"},
      {procedure(R"("conditions": [{"text": "x > 0", "op": ">"}])"), "an expression node must be an object"},
      {procedure(R"("equations": [{"lhs": {"s": "x"}}])"), "an expression node must be an object"},
      {procedure(R"("equations": [{"lhs": {"n": "1"}, "rhs": {"c": 1}}])"), "bad number"},
      // The first problem in reading order wins.
      {R"({"relations": 1, "kinds": {"a": {"dim": ["x"]}}})", "bad dimension of a"},
      {R"({"kinds": {}, "relations": [{}], "procedures": [{"outputs": [{"expr": 1}]}]})", "no symbols"},
      {procedure(R"("equations": [{}], "conditions": [{}], "outputs": [{"expr": {"s": 1}}])"), "bad symbol"},
      {procedure(R"("equations": [{"lhs": {"c": 1}}], "conditions": [{"diff": {"k": "tau"}}])"),
       "unknown constant tau"},
  };
  // Rows with several faults fix the reading order: kinds, then relations, then procedures, and
  // inside a procedure outputs, conditions, equations. The order of members in the document does
  // not matter: with "relations": 1 written first, the bad dimension among the kinds is still the
  // one reported. Reordering the loader's steps would change these messages.
  for (const Case& c : cases) {
    PackResult r = load_pack(c.doc);
    // error() is read only once the load is known to have failed.
    ASSERT_FALSE(r.ok()) << c.doc;
    EXPECT_EQ(r.error(), c.message) << c.doc;
  }
}

// Two procedures with the key "b" and two relations with the key "r" load without complaint, so
// duplicates are settled at lookup: the entry that comes first in the document wins.
TEST(PackLoaderTest, FindCapabilityTakesTheFirstInDocumentOrder) {
  Pack p = load_ok(R"({"kinds": {}, "relations": [
      {"key": "r", "name": "first", "symbols": {}, "forms": {}, "residual_terms": [], "residual_bounded": []},
      {"key": "r", "name": "second", "symbols": {}, "forms": {}, "residual_terms": [], "residual_bounded": []}],
    "procedures": [{"key": "a", "name": "A"}, {"key": "b", "name": "B1"}, {"key": "b", "name": "B2"}]})");
  const ProcedureSpec* b = find_capability(p.procedures, "b");
  // Checked with ASSERT because the next line reads through the pointer.
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->name, "B1");
  // Keys are compared exactly, with upper and lower case told apart; nothing found gives a null
  // pointer. "B" is close to both the key "b" and the name "B1" but matches neither.
  EXPECT_EQ(find_capability(p.procedures, "B"), nullptr);
  EXPECT_EQ(find_capability(p.procedures, ""), nullptr);
  // The same lookup works on relations, by key and with the same rule for duplicates.
  const RelationSpec* r = find_capability(p.relations, "r");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name, "first");
}

}  // namespace pack_test
}  // namespace vq
