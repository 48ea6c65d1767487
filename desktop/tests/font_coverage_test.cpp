// Every character the window draws has a glyph in the family that draws it:
// the texts of the carried model data, checked against the fonts exactly as
// the program bakes them, and every text of a tour through the window (its
// own labels, buttons and hints as well as the model's), where a character
// that no font of its family holds would be drawn as the toolkit's stand-in.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/formula_lines.h"
#include "app/palette.h"
#include "base/unicode.h"
#include "compute/answer.h"
#include "compute/form.h"
#include "data/model_store.h"
#include "engine/engine.h"
#include "figures/entry.h"
#include "math/formula_tree.h"
#include "math/imgui_metrics.h"
#include "support/harness.h"
#include "support/pages.h"
#include "theme/fonts.h"
#include "theme/theme.h"

namespace vq {
namespace font_coverage_test {

using testing::Harness;
using testing::HarnessOptions;

const char* family_name(FontFamily f) {
  switch (f) {
    case FontFamily::Proportional: return "proportional";
    case FontFamily::Monospace: return "monospace";
    case FontFamily::Bold: return "bold";
    case FontFamily::Math: return "math";
    case FontFamily::MathIt: return "math-it";
    case FontFamily::MathBf: return "math-bf";
  }
  return "?";
}

// The characters of the text that the family's baked font has no glyph for,
// written as U+XXXX; line breaks are not drawn and need none.
std::string missing_glyphs(FontFamily family, std::string_view text) {
  const ImFont* font = family_font(family);
  std::string missing;
  for (size_t i = 0; i < text.size();) {
    std::optional<Utf8Scalar> s = utf8_decode(text, i);
    if (!s) return "(not UTF-8)";
    i += s->len;
    if (s->cp == '\n' || s->cp == '\r' || s->cp == '\t') continue;
    if (s->cp > 0xFFFF || font->FindGlyphNoFallback(static_cast<ImWchar>(s->cp)) == nullptr) {
      char code[16];
      std::snprintf(code, sizeof code, " U+%04X", static_cast<unsigned>(s->cp));
      missing += code;
    }
  }
  return missing;
}

// Collects the faults of texts checked against the families that draw them.
struct GlyphCheck {
  std::vector<std::string> faults;
  size_t texts = 0;
  void check(std::string_view where, std::string_view text, std::initializer_list<FontFamily> families) {
    ++texts;
    for (FontFamily f : families) {
      std::string missing = missing_glyphs(f, text);
      if (!missing.empty())
        faults.push_back(std::string(where) + " (" + family_name(f) + "):" + missing + " in \"" + std::string(text) + "\"");
    }
  }
  // A formula tree as the typesetter lays it out: each text run in the
  // family the typesetter chose for it.
  void check_formula(std::string_view where, const std::vector<MathBox>& boxes) {
    for (const MathBox& box : boxes)
      for (const MathItem& item : box.items)
        if (const MathText* t = std::get_if<MathText>(&item)) {
          std::optional<FontFamily> family = font_family(t->run->family);
          ASSERT_TRUE(family.has_value()) << t->run->family;
          check(where, t->run->text, {*family});
        }
  }
};

TEST(FontCoverage, EveryTextOfTheModelData) {
  Harness h;  // the toolkit context with the program's own atlas
  constexpr auto P = FontFamily::Proportional, B = FontFamily::Bold, M = FontFamily::Monospace;
  GlyphCheck c;
  const std::string_view model = testing::kModel;
  for (const IndexModel& row : catalog_models()) {
    c.check("model name", row.display, {P, B});
    c.check("model field", row.field, {P, B});
    c.check("model summary", row.summary, {P});
    for (const IndexTopic& topic : row.topics) {
      c.check("topic name", topic.name, {P, B});
      for (const IndexCapability& cap : topic.caps) c.check("capability name", cap.name, {P, B});
    }
  }

  std::unique_ptr<TextMeasurer> fonts = imgui_text_measurer(
      FormulaFonts{family_font(FontFamily::Math), family_font(FontFamily::MathIt), family_font(FontFamily::MathBf),
                   family_font(FontFamily::Proportional)});
  const Rgba ink = palette_for(true).text_main;
  MathContext context{*fonts, ink, ink};
  const ModelData* data = model_data_for(model);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->caps.size(), 77u);
  for (const auto& [key, cap] : data->caps) {
    const std::string at = key + ": ";
    c.check(at + "name", cap.name, {P, B});
    c.check(at + "purpose", cap.purpose, {P});
    c.check(at + "question", cap.question, {P});
    for (const EquationRun& run : cap.eq) c.check(at + "formula text", run.text, {P});
    if (cap.math && !check_formula_tree(*cap.math)) c.check_formula(at + "formula", formula_lines(context, *cap.math, 600));
    for (size_t i = 0; i < cap.conditions.size(); ++i) {
      if (cap.conditions[i].is_string()) c.check(at + "condition", cap.conditions[i].as_string(), {P});
      if (i < cap.cond_math.size() && cap.cond_math[i] && !check_formula_tree(*cap.cond_math[i]))
        c.check_formula(at + "condition formula", {condition_box(context, *cap.cond_math[i], 600)});
    }
    for (const Output& o : cap.outputs) {
      c.check(at + "output symbol", o.symbol, {M});
      c.check(at + "output meaning", o.meaning, {P});
      c.check(at + "output unit", o.unit, {P});
    }
    for (const auto& [name, value] : cap.example) {
      c.check(at + "example value", value.value, {P});
      c.check(at + "example unit", value.unit, {P});
    }
    // The inputs as the form shows them: symbols in monospace, the rest in
    // the proportional family.
    std::optional<CapabilityForm> form = find_capability_data(key);
    ASSERT_TRUE(form.has_value()) << key;
    for (const CapabilityInput& input : form->inputs) {
      c.check(at + "input symbol", input.name, {M});
      c.check(at + "input meaning", input.meaning, {P});
      c.check(at + "input unit", input.base_unit, {P});
      for (const std::string& choice : input.choices) c.check(at + "input choice", choice, {P});
    }
  }
  for (const auto& [key, explain] : data->explain) {
    if (explain.short_text) c.check(key + ": short explanation", *explain.short_text, {P});
    if (explain.standard) c.check(key + ": explanation", *explain.standard, {P});
  }
  EXPECT_GT(c.texts, 2000u);
  for (const std::string& f : c.faults) ADD_FAILURE() << f;
}

// A stand-in for the glyph of a character that a font lacks, with texture
// coordinates that no real glyph has, so that a drawn frame shows where the
// toolkit fell back. The fonts' own stand-ins come back afterwards.
class MissingGlyphMarker {
 public:
  MissingGlyphMarker() {
    marker_.Visible = 1;
    marker_.AdvanceX = 8;
    marker_.X1 = marker_.Y1 = 8;
    marker_.U0 = marker_.V0 = marker_.U1 = marker_.V1 = kMarkerUv;
    for (ImFont* font : ImGui::GetIO().Fonts->Fonts) {
      saved_.push_back({font, font->FallbackGlyph});
      font->FallbackGlyph = &marker_;
    }
  }
  ~MissingGlyphMarker() {
    for (const auto& [font, glyph] : saved_) font->FallbackGlyph = glyph;
  }
  // How many stand-ins the last rendered frame drew.
  static size_t drawn() {
    size_t n = 0;
    const ImDrawData* d = ImGui::GetDrawData();
    if (d == nullptr) return 0;
    for (int l = 0; l < d->CmdListsCount; ++l)
      for (const ImDrawVert& v : d->CmdLists[l]->VtxBuffer)
        if (v.uv.x == kMarkerUv && v.uv.y == kMarkerUv) ++n;
    return n / 4;  // four corners a glyph
  }

 private:
  static constexpr float kMarkerUv = 3.0f;  // outside the atlas, whose coordinates run 0 to 1
  ImFontGlyph marker_{};
  std::vector<std::pair<ImFont*, const ImFontGlyph*>> saved_;
};

// One frame of the tour: every painted run against its family, and every
// glyph the toolkit drew, widgets included.
void check_frame(Harness& h, std::string_view where, GlyphCheck& c) {
  h.frame_and_actions();
  EXPECT_EQ(MissingGlyphMarker::drawn(), 0u) << where << ": a character without a glyph was drawn";
  for (const DrawnText& t : h.texts()) c.check(where, t.text, {t.family});
}

TEST(FontCoverage, EveryTextOfATourThroughTheWindow) {
  // Tall enough that every card shows its whole content without scrolling.
  HarnessOptions tall;
  tall.width = 1920;
  tall.height = 2600;
  Harness h({}, tall);
  MissingGlyphMarker marker;
  GlyphCheck c;
  for (bool dark : {true, false}) {
    h.state().dark = dark;
    apply_theme(dark);
    h.state().page = HomePage{};
    check_frame(h, "home", c);
  }
  h.state().about_open = true;
  check_frame(h, "about box", c);
  h.state().about_open = false;

  h.state().search_text = "oscillator";
  check_frame(h, "search", c);
  check_frame(h, "search results", c);
  h.state().search_text.clear();

  ModelPage model_page;
  model_page.model_id = testing::kModel;
  h.state().page = model_page;
  check_frame(h, "model page", c);

  size_t explained = 0, titled = 0;
  for (const IndexTopic& topic : catalog_models().front().topics)
    for (const IndexCapability& cap : topic.caps) {
      CapabilityPage& page = testing::open_page(h, cap.key);
      page.answer = compute_request(page.model, page.form).answer;
      // The figures' titles and captions, without their pictures.
      std::string request = build_compute_request(page.form).text;
      request.insert(request.size() - 1, ",\"clock\":false");
      JsonParseResult list = json_parse(figures_json(model_table().front().engine(), request));
      if (list.ok() && list.value.is_array())
        for (const JsonValue& record : list.value.items()) {
          FigureSlot slot;
          for (auto [name, field] : {std::pair{"title", &slot.figure.title}, std::pair{"caption", &slot.figure.caption}})
            if (const JsonValue* v = record.find(name); v && v->is_string()) *field = v->as_string();
          page.figures.push_back(std::move(slot));
        }
      for (Panel tab : {Panel::Figures, Panel::Explanation}) {
        testing::page_of(h).wide_tab = tab;
        check_frame(h, cap.key, c);
      }
      for (const DrawnText& t : h.texts()) explained += t.text == "What this means";
      if (!testing::page_of(h).figures.empty()) {
        const std::string head = testing::page_of(h).figures.front().figure.title.substr(0, 8);
        titled += std::any_of(h.texts().begin(), h.texts().end(),
                              [&](const DrawnText& t) { return t.text.rfind(head, 0) == 0; });
        h.state().enlarged_index = 0;
        check_frame(h, cap.key + " enlarged figure", c);
        h.state().enlarged_index.reset();
      }
    }
  // The narrow layout's tabs, and an answer that failed.
  h.set_size(800, 2600);
  CapabilityPage& page = testing::open_page(h, "damped_oscillator_parameters");
  page.answer = compute_request(page.model, page.form).answer;
  for (Panel tab : {Panel::Inputs, Panel::Figures, Panel::Explanation}) {
    testing::page_of(h).narrow_tab = tab;
    check_frame(h, "narrow layout", c);
  }
  testing::page_of(h).form.inputs.front().value = "-1";
  testing::page_of(h).answer = compute_request(page.model, testing::page_of(h).form).answer;
  testing::page_of(h).narrow_tab = Panel::Inputs;
  check_frame(h, "failed answer", c);
  EXPECT_FALSE(testing::page_of(h).answer->solved);

  // The explanation card drew the filled explanation of nearly every page.
  EXPECT_GT(explained, 70u);
  // And the figures panel the titles of the pages with figures.
  EXPECT_GT(titled, 70u);
  EXPECT_GT(c.texts, 5000u);
  for (const std::string& f : c.faults) ADD_FAILURE() << f;
}

}  // namespace font_coverage_test
}  // namespace vq
