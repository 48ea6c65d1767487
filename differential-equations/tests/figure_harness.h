#pragma once
// The subject's figures as a caller of the figures entry sees them: a
// request text in, the subject's records out, each document checked to
// render; in-process contexts over a chosen answer or run limit for the
// cases a request cannot reach; and the layout checks of figure_checks.h
// (texts that cover one another or leave the figure, marks off the plot).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "engine/engine.h"
#include "figures/context.h"
#include "figures/entry.h"
#include "figures/figures.h"
#include "figure_checks.h"
#include "subject.h"
#include "svg_render.h"

namespace vq::figharness {

// The records of a figure list text, the subject's and the generic ones.
inline std::vector<FigureRecord> records_of(const std::string& list_text) {
  std::vector<FigureRecord> out;
  JsonParseResult parsed = json_parse(list_text);
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  if (!parsed.ok() || !parsed.value.is_array()) return out;
  for (const JsonValue& item : parsed.value.items()) {
    auto text = [&](const char* name) {
      const JsonValue* v = item.find(name);
      return v != nullptr && v->is_string() ? v->as_string() : std::string();
    };
    out.push_back(FigureRecord{text("slug"), text("kind"), text("title"), text("svg"), text("caption")});
  }
  return out;
}

// The records of the figure list text whose slug is the subject's own (the
// generic ones carry "-live-").
inline std::vector<FigureRecord> subject_records_of(const std::string& list_text) {
  std::vector<FigureRecord> out;
  for (FigureRecord& r : records_of(list_text))
    if (r.slug.find("-live-") == std::string::npos) out.push_back(std::move(r));
  return out;
}

// The subject records of one figures request, every document rendered.
inline std::vector<FigureRecord> subject_figures(const std::string& request) {
  std::vector<FigureRecord> records = subject_records_of(figures_json(model_engine(), request));
  for (const FigureRecord& r : records) {
    const testsvg::SvgRender render = testsvg::render_svg(r.svg);
    EXPECT_TRUE(render.ok()) << r.slug << ": " << render.error;
    EXPECT_GT(render.painted, 1000u) << r.slug;
  }
  return records;
}

// Every record of one figures request, the subject's and the planner's,
// every document rendered.
inline std::vector<FigureRecord> all_figures(const std::string& request) {
  std::vector<FigureRecord> records = records_of(figures_json(model_engine(), request));
  for (const FigureRecord& r : records) {
    const testsvg::SvgRender render = testsvg::render_svg(r.svg);
    EXPECT_TRUE(render.ok()) << r.slug << ": " << render.error;
    EXPECT_GT(render.painted, 1000u) << r.slug;
  }
  return records;
}

using figcheck::layout_faults;

inline size_t count_of(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

inline bool has(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// A solved answer of the subject with these inputs (the test fails when it
// is not SOLVED).
inline Outcome solved(std::string_view key, const GivenInputs& inputs) {
  Outcome out = solve(model_engine(), key, inputs, std::nullopt);
  EXPECT_EQ(out.outcome, "SOLVED") << key << ": " << out.message;
  return out;
}

inline InputValue num(double x) { return InputValue(x); }
inline InputValue text(std::string s) { return InputValue(std::move(s)); }
inline InputValue integer(int64_t n) { return InputValue(n); }

// The request line of `key` over the JSON object `inputs`, without the clock.
inline std::string request(const char* key, const char* inputs) {
  return std::string("{\"key\":\"") + key + "\",\"inputs\":" + inputs + ",\"clock\":false}";
}

// A figure context over a solved answer of `key`.
struct Fixture {
  GivenInputs inputs;
  Outcome answer;
  FigureContext context;
  Fixture(const char* key, GivenInputs given, uint64_t limit = 400)
      : inputs(std::move(given)),
        answer(solved(key, inputs)),
        context{model_engine(), key, inputs, answer, std::nullopt, 0, limit} {}
};

}  // namespace vq::figharness
