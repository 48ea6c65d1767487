// Figure drawing: the bounding of coordinates and clipping of far paths
// before the SVG reader sees a document, the drawing itself with the carried
// fonts, and the figures of an answer.
#include "compute/figure_draw.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <limits>
#include <thread>

#include "app/channel.h"
#include "app/palette.h"
#include "compute/answer.h"
#include "compute/figure_fonts.h"
#include "compute/form.h"
#include "data/model_store.h"
#include "engine/engine.h"
#include "figures/bars.h"
#include "figures/cells.h"
#include "figures/entry.h"
#include "figures/figkit.h"
#include "figures/figures.h"
#include "figures/ink.h"
#include "figures/records.h"
#include "figures/series.h"
#include "figures/text_extent.h"
#include "figures/theme.h"
#include "fonts/font_data.h"
#include "shell/crash.h"
#include "subject.h"
#include "svg_render.h"

namespace vq {
namespace figure_draw_test {

std::string document(std::string_view body, std::string_view size = R"(width="520" height="340")") {
  return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" )") + std::string(size) + ">" + std::string(body) +
         "</svg>";
}

// Pixels with any coverage, and the straight colour of one pixel.
size_t painted(const FigureImage& image) {
  size_t n = 0;
  for (size_t i = 3; i < image.pixels.size(); i += 4) n += image.pixels[i] != 0;
  return n;
}
std::array<int, 4> pixel(const FigureImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = &image.pixels[(size_t{y} * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(SvgNumberText, TwoDecimalsAtMost) {
  const std::pair<double, const char*> cases[] = {
      {3, "3"}, {2.5, "2.5"}, {2.25, "2.25"}, {-0.004, "-0"}, {100000, "100000"}, {-100000, "-100000"},
      {0.005, "0.01"}, {1.125, "1.12"}, {0, "0"}, {-0.0, "-0"}, {12.3456, "12.35"},
  };
  for (auto [x, text] : cases) EXPECT_EQ(svg_number_text(x), text) << x;
}

TEST(RewriteAttributes, CoordinatesAreBounded) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(<rect x="250000"/>)", R"(<rect x="100000"/>)"},
      {R"(<rect x="-1e400"/>)", R"(<rect x="0"/>)"},
      {R"(<rect x="12.5px"/>)", R"(<rect x="12.5px"/>)"},
      {R"(<rect data-x="250000"/>)", R"(<rect data-x="250000"/>)"},
      {R"(<polyline points="0,0 200000,5"/>)", R"(<polyline points="0,0 100000,5"/>)"},
      {R"(<rect x='250000'/>)", R"(<rect x='250000'/>)"},                  // single quotes are never touched
      {R"(<rect	x="250000"/>)", R"(<rect	x="250000"/>)"},               // only after a space
      {R"(<rect y="-250000.5" width="1e6" height="100000"/>)", R"(<rect y="-100000" width="100000" height="100000"/>)"},
      {R"(<line x1="1e5" y1="-1.0000001e5" x2="+3e5"/>)", R"(<line x1="1e5" y1="-100000" x2="100000"/>)"},
      {R"(<circle cx="5e" r="1.2.3e9"/>)", R"(<circle cx="5e" r="1.2.3e9"/>)"},  // texts that do not read stay
      {R"(<polyline points="-300000-400000"/>)", R"(<polyline points="-100000-100000"/>)"},
      {R"(<text x="5">x="999999"</text>)", R"(<text x="5">x="999999"</text>)"},  // no space before the name
      {R"(<text x="5"> y="999999"</text>)", R"(<text x="5"> y="100000"</text>)"},  // text is not told apart
      {R"(<rect x="250000)", R"(<rect x="250000)"},                          // no closing quote
      {R"x(<g transform="translate(500000)"/>)x", R"x(<g transform="translate(500000)"/>)x"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(rewrite_svg_attributes(in), out) << in;
}

TEST(ClipPathData, FarLinesAreClippedToTheMargin) {
  const std::pair<const char*, const char*> cases[] = {
      {"M0,0 L100,100", "M0,0 L100,100"},
      {"M0,0 L10000,0", "M0,0 L4520,0 "},
      {"M-5000,-5000 L-6000,-4500", "M0,0"},  // wholly left of and above the box
      {"M0,0 C5000,0 5000,5000 0,5000", "M0,0 C5000,0 5000,5000 0,5000"},
      {"M0,0 C500000,0 0,0 0,0", "M0,0 C100000,0 0,0 0,0"},
      {"M0,0 L10000", "M0,0 L10000"},  // an odd count of numbers
      {"M-9000,100 L9000,100", "M-4000,100 L4520,100 "},
      {"M0,0 10000,0 L10000,5000", "M0,0 L4520,0 "},  // the pairs after a move are lines
      {"M0 0L5000-10", "M0,0 L4520,-9.04 "},
      {"M-5000,0 L0,0 L0,100", "M-4000,0 L0,0 L0,100 "},
      {"M1e4,0 L0,0", "M4520,0 L0,0 "},
      {"M0,0 L10000,0 M10,10 L20,20", "M0,0 L4520,0 M10,10 L20,20 "},
      {"L5000,0 L0,0", "M4520,0 L0,0 "},  // a line without a previous point only moves
      {"M4000,0 L4000.5,0 L6000,0", "M4000,0 L4000.5,0 L4520,0 "},
      {"M1e400,0 L0,0", "M0,0 L0,0 "},  // an infinite coordinate reads as 0
  };
  for (auto [in, out] : cases) EXPECT_EQ(clip_path_data(in), out) << in;
  EXPECT_EQ(rewrite_svg_attributes(R"(<path d="M0,0 L10000,0"/>)"), R"(<path d="M0,0 L4520,0 "/>)");
}

TEST(RasterizeFigure, SizeScaleAndStraightAlpha) {
  std::string half_red = document(R"(<rect x="0" y="0" width="520" height="340" fill="#ff0000" fill-opacity="0.5"/>)");
  std::optional<FigureImage> doubled = rasterize_figure(half_red, false, 2.0f);
  ASSERT_TRUE(doubled);
  EXPECT_EQ(doubled->width, 1040u);
  EXPECT_EQ(doubled->height, 680u);
  EXPECT_EQ(doubled->size.width, 520.0f);
  EXPECT_EQ(doubled->size.height, 340.0f);
  EXPECT_EQ(doubled->pixels.size(), 1040u * 680u * 4u);
  EXPECT_EQ(pixel(*doubled, 500, 300), (std::array<int, 4>{255, 0, 0, 128}));

  std::optional<FigureImage> small = rasterize_figure(document("", R"(width="10.2" height="0.1")"), false, 1.0f);
  // (a side of a tenth of a unit still gets a pixel)
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 11u);
  EXPECT_EQ(small->height, 1u);
  EXPECT_EQ(painted(*small), 0u);  // transparent where nothing is drawn

  std::optional<FigureImage> wide = rasterize_figure(document(R"(<rect width="100" height="100" fill="#00f"/>)",
                                                              R"(width="1e30" height="8")"),
                                                     false, 1.0f);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 4096u);
  EXPECT_EQ(wide->height, 8u);
  EXPECT_EQ(pixel(*wide, 50, 5), (std::array<int, 4>{0, 0, 255, 255}));  // cut off, from the top-left corner
  EXPECT_EQ(pixel(*wide, 150, 5)[3], 0);
  std::optional<FigureImage> tall = rasterize_figure(document("", R"(width="3" height="40000")"), false, 1.0f);
  ASSERT_TRUE(tall);
  EXPECT_EQ(tall->width, 3u);
  EXPECT_EQ(tall->height, 4096u);
  for (float scale : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    EXPECT_FALSE(rasterize_figure(document("", R"(width="30" height="2")"), false, scale)) << scale;
  std::optional<FigureImage> tiny = rasterize_figure(document("", R"(width="30" height="2")"), false, 1e-30f);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->width, 1u);

  std::optional<FigureImage> boxed = rasterize_figure(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 300 200"><rect width="300" height="200"/></svg>)", false,
      1.0f);
  ASSERT_TRUE(boxed);
  EXPECT_EQ(boxed->width, 300u);

  for (const char* bad : {"", "not xml", "<svg", "<html></html>"}) EXPECT_FALSE(rasterize_figure(bad, false, 1.0f)) << bad;
}

TEST(RasterizeFigure, TheDarkThemeLightensTheKitsGreys) {
  std::string greys = document(R"(<rect x="0" width="10" height="10" fill="#85828f"/>)"
                               R"(<rect x="10" width="10" height="10" fill="#7f7c8a"/>)"
                               R"(<rect x="20" width="10" height="10" fill="#8a8794"/>)",
                               R"(width="30" height="10")");
  std::optional<FigureImage> light = rasterize_figure(greys, false, 1.0f);
  std::optional<FigureImage> dark = rasterize_figure(greys, true, 1.0f);
  ASSERT_TRUE(light && dark);
  EXPECT_EQ(pixel(*light, 5, 5), (std::array<int, 4>{0x85, 0x82, 0x8f, 255}));
  EXPECT_EQ(pixel(*dark, 5, 5), (std::array<int, 4>{0xb4, 0xb1, 0xbf, 255}));
  EXPECT_EQ(pixel(*dark, 15, 5), (std::array<int, 4>{0xb9, 0xb6, 0xc4, 255}));
  EXPECT_EQ(pixel(*dark, 25, 5), (std::array<int, 4>{0xa1, 0x9e, 0xac, 255}));

  std::string other = document(R"(<circle cx="260" cy="170" r="100" fill="#336699"/><text x="10" y="40">Hi</text>)");
  std::optional<FigureImage> a = rasterize_figure(other, false, 1.0f);
  std::optional<FigureImage> b = rasterize_figure(other, true, 1.0f);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->pixels, b->pixels);
}

// The paper and the ink that figures are written with are the window's
// figure well and main text in either theme: a legend's backing of the paper
// is the figure's own background, and values in ink read as the window's
// text does.
TEST(RasterizeFigure, PaperAndInkAreTheWindowsOwn) {
  auto hex = [](Rgba c) { return fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b); };
  const std::string paper =
      document(std::string(R"(<rect width="10" height="10" fill=")") + std::string(kFigurePaper) + R"("/>)",
               R"(width="10" height="10")");
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const Palette palette = palette_for(dark);
    EXPECT_EQ(theme_colour(kFigurePaper, dark), hex(palette.box_fill));
    EXPECT_EQ(theme_colour(kFigureInk, dark), hex(palette.text_main));
    std::optional<FigureImage> image = rasterize_figure(paper, dark, 1.0f);
    ASSERT_TRUE(image);
    const Rgba well = palette.box_fill;
    EXPECT_EQ(pixel(*image, 5, 5), (std::array<int, 4>{well.r, well.g, well.b, 255}));
  }
}

// A line beneath a label inside a plot never cuts its letters: the label's
// halo, a stroke of the paper painted under its fill, hides the line around
// every glyph, in the light theme and in the dark one, whose paper it takes.
TEST(RasterizeFigure, LabelHaloHidesTheLineBeneathInBothThemes) {
  use_figure_fonts_on_this_thread();
  auto figure = [](bool halo) {
    return svg_frame("vqm-t-k", "t", "c",
                     std::string(R"(<path class="vqp-c" d="M96,155 L504,155"/>)"
                                 R"(<text class="vqp-mt" x="300" y="161" text-anchor="middle")") +
                         (halo ? std::string(label_halo()) : std::string()) + ">MWMWMWMW</text>",
                     340);
  };
  const double half = class_text_width("MWMWMWMW", "vqp-mt") / 2;
  // The line's pixels over the label's width, and the pixels of a colour
  // anywhere in the label's box, at 2 pixels a unit.
  auto count = [&](const FigureImage& image, std::array<int, 3> colour, double top, double bottom) {
    size_t n = 0;
    for (uint32_t y = static_cast<uint32_t>(2 * top); y < 2 * bottom; ++y)
      for (uint32_t x = static_cast<uint32_t>(2 * (300 - half)); x < 2 * (300 + half); ++x) {
        const std::array<int, 4> p = pixel(image, x, y);
        n += p[3] == 255 && std::abs(p[0] - colour[0]) < 24 && std::abs(p[1] - colour[1]) < 24 &&
             std::abs(p[2] - colour[2]) < 24;
      }
    return n;
  };
  const std::array<int, 3> line_colour{0xe0, 0x30, 0x6f}, light_paper{0xf7, 0xf5, 0xf1}, dark_paper{0x1c, 0x1c, 0x26};
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const std::optional<FigureImage> bare = rasterize_figure(figure(false), dark, 2.0f);
    const std::optional<FigureImage> haloed = rasterize_figure(figure(true), dark, 2.0f);
    ASSERT_TRUE(bare && haloed);
    const size_t line_bare = count(*bare, line_colour, 153, 157), line_haloed = count(*haloed, line_colour, 153, 157);
    EXPECT_GT(line_bare, 0u);
    EXPECT_LT(line_haloed * 2, line_bare) << line_haloed << " of " << line_bare << " pixels of the line still show";
    // The halo is the theme's own paper, never the other theme's.
    EXPECT_GT(count(*haloed, dark ? dark_paper : light_paper, 146, 165), 100u);
    EXPECT_EQ(count(*haloed, dark ? light_paper : dark_paper, 146, 165), 0u);
  }
}

TEST(RasterizeFigure, TextIsSetInTheCarriedFonts) {
  // Every family name reads as one of the carried faces, so each draws text;
  // the same text in the same face draws the same pixels.
  auto text_in = [](std::string_view family, std::string_view weight = "normal") {
    return rasterize_figure(document(std::string(R"(<text x="10" y="60" font-size="40" font-family=")") +
                                         std::string(family) + R"(" font-weight=")" + std::string(weight) +
                                         R"(">Velqor 0.125</text>)"),
                            false, 1.0f);
  };
  std::optional<FigureImage> sans = text_in("sans-serif");
  std::optional<FigureImage> dejavu = text_in("DejaVu Sans");
  std::optional<FigureImage> serif = text_in("serif");
  std::optional<FigureImage> unnamed = rasterize_figure(
      document(R"(<text x="10" y="60" font-size="40">Velqor 0.125</text>)"), false, 1.0f);
  std::optional<FigureImage> mono = text_in("monospace");
  std::optional<FigureImage> bold = text_in("sans-serif", "bold");
  ASSERT_TRUE(sans && dejavu && serif && unnamed && mono && bold);
  EXPECT_GT(painted(*sans), 500u);
  EXPECT_EQ(sans->pixels, dejavu->pixels);
  EXPECT_EQ(sans->pixels, serif->pixels);
  EXPECT_EQ(sans->pixels, unnamed->pixels);
  EXPECT_NE(sans->pixels, mono->pixels);
  EXPECT_NE(sans->pixels, bold->pixels);
  EXPECT_GT(painted(*bold), painted(*sans));
}

TEST(RasterizeFigure, HugeCoordinatesDrawInBoundedTime) {
  std::string far = document(R"(<path d="M0,170 L1e300,170 L-1e300,0" stroke="#000" stroke-width="4"/>)"
                             R"(<rect x="-1e308" y="0" width="1e308" height="1e308" fill="#0f0"/>)"
                             R"(<circle cx="1e200" cy="0" r="1e250"/>)");
  std::optional<FigureImage> image = rasterize_figure(far, false, 1.0f);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 520u);
  EXPECT_EQ(pixel(*image, 260, 170)[3], 255);
}

// The widths that figures are laid out with come from the faces the window
// draws figures in: the advance of every ASCII character as the carried face
// has it, and for every other character it has a bound no glyph exceeds.
TEST(FigureText, WidthsHoldForTheCarriedFaces) {
  struct Face { const char* font; FigureFace face; };
  for (const Face& f : {Face{"sans", FigureFace::Sans}, Face{"bold", FigureFace::SansBold}, Face{"mono", FigureFace::Mono}}) {
    SCOPED_TRACE(f.font);
    std::span<const unsigned char> bytes = font_data(f.font);
    stbtt_fontinfo info;
    ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)));
    const double per_em = 1 / stbtt_ScaleForMappingEmToPixels(&info, 1);
    ASSERT_EQ(per_em, 2048);
    size_t checked = 0;
    for (int c = 0x20; c <= 0xFFFF; ++c) {
      if (c == 0x7F) c = 0xA0;
      const int glyph = stbtt_FindGlyphIndex(&info, c);
      if (glyph == 0) continue;
      int advance = 0, bearing = 0;
      stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
      const double em = char_advance_em(static_cast<char32_t>(c), f.face);
      if (c < 0x7F)
        EXPECT_EQ(em * per_em, advance) << c;
      else
        EXPECT_LE(advance, em * per_em) << std::hex << c;
      ++checked;
    }
    EXPECT_GT(checked, 2000u);
  }
}

// The texts of a figure document, and the small keys of its legends, as the
// SVG reader lays them out in the window's figure fonts; a text that covers
// another text or a key, or leaves the figure, is a fault.
std::vector<std::string> text_faults(const std::string& svg) {
  const std::string drawn = rewrite_svg_attributes(svg);
  auto number_after = [&](std::string_view name) {
    const size_t at = drawn.find(name);
    return at == std::string::npos ? 0.0 : std::atof(drawn.c_str() + at + name.size());
  };
  const double width = number_after(" width=\""), height = number_after(" height=\"");
  std::vector<testsvg::SvgElementBox> texts, keys;
  for (testsvg::SvgElementBox& b : testsvg::element_boxes(drawn)) {
    if (b.right <= b.left || b.bottom <= b.top) continue;
    if (b.tag == "text") {
      texts.push_back(std::move(b));
    } else if (!b.clipped && b.right - b.left <= 16.5 && b.bottom - b.top <= 12.5 && b.cls != "vqp-k" &&
               b.cls != "vqp-m") {
      keys.push_back(std::move(b));  // a legend's swatch or line
    }
  }
  auto covers = [](const testsvg::SvgElementBox& a, const testsvg::SvgElementBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  auto shown = [](const testsvg::SvgElementBox& b) {
    return "\"" + (b.tag == "text" ? b.text : b.element) + "\" at (" + std::to_string(int(b.left)) + ", " +
           std::to_string(int(b.top)) + ")-(" + std::to_string(int(b.right)) + ", " + std::to_string(int(b.bottom)) + ")";
  };
  std::vector<std::string> faults;
  for (size_t i = 0; i < texts.size(); ++i) {
    const testsvg::SvgElementBox& t = texts[i];
    if (t.left < 0 || t.top < 0 || t.right > width || t.bottom > height) faults.push_back("leaves the figure: " + shown(t));
    for (size_t j = 0; j < i; ++j)
      if (covers(t, texts[j])) faults.push_back(shown(t) + " covers " + shown(texts[j]));
    for (const testsvg::SvgElementBox& k : keys)
      if (covers(t, k)) faults.push_back(shown(t) + " covers the key " + shown(k));
  }
  return faults;
}

// Every figure of every worked example, drawn as the window draws it: no text
// covers another, or a legend's key, and none leaves the figure.
TEST(FigureText, NoTextCoversAnotherOrLeavesTheFigure) {
  use_figure_fonts_on_this_thread();
  const Engine& engine = model_engine();
  size_t figures = 0;
  for (const IndexTopic& topic : catalog_models().front().topics)
    for (const IndexCapability& cap : topic.caps) {
      std::optional<CapabilityForm> form = find_capability_data(cap.key);
      ASSERT_TRUE(form) << cap.key;
      std::string request = build_compute_request(*form).text;
      // Without the clock, so that the figures do not depend on the machine's speed.
      request.insert(request.size() - 1, ",\"clock\":false");
      answer_request_text(engine, request);
      JsonParseResult list = json_parse(figures_json(engine, request));
      ASSERT_TRUE(list.ok() && list.value.is_array()) << cap.key;
      for (const JsonValue& record : list.value.items()) {
        const JsonValue* svg = record.find("svg");
        const JsonValue* slug = record.find("slug");
        ASSERT_TRUE(svg && svg->is_string() && slug && slug->is_string());
        ++figures;
        for (const std::string& fault : text_faults(svg->as_string())) ADD_FAILURE() << slug->as_string() << ": " << fault;
      }
    }
  EXPECT_GE(figures, 200u);
}

// The figure kit's texts at their widest, drawn as the window draws them: a
// long title, four long legend entries, tick labels at the edges, bar labels
// of 12 characters, long category names and a marker label beside a band
// legend keep clear of one another and of the figure's edges.
TEST(FigureText, WideTextsOfTheKitKeepClear) {
  use_figure_fonts_on_this_thread();
  auto check = [](const std::string& label, const std::string& body, double height = 340) {
    for (const std::string& fault : text_faults(svg_frame("vqr-t", "T", "C", body, height)))
      ADD_FAILURE() << label << ": " << fault;
  };
  {
    Plot p = plot_with_ranges(0, 10000, -1.5e-7, 2.5e-7, std::string(70, 'W'), std::string(40, 'M'),
                              "Where the damping case changes over the mass and the spring constant");
    for (const char* name : {"underdamped oscillation", "overdamped WWWWWWWWWWW", "critically damped", "undamped"})
      plot_legend_entry(p, name, p.legend.size());
    plot_user_marker(p, 9990, 2.4e-7, "W = 9990 at the top right corner!");
    check("plot", plot_finish(p));
  }
  {
    std::vector<std::string> names = {"underdamped", "critically damped", "overdamped", "undamped"};
    std::vector<CategoryCell> cells;
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) cells.push_back({i, j, names[(i + j) % 4]});
    check("category map", category_map({0, 1, 2}, {0, 1, 2}, cells, names, 1, 1, "c", "m", "k = 8: underdamped"));
  }
  {
    std::vector<std::string> categories;
    for (size_t k = 0; k < 8; ++k) categories.push_back("category WW " + std::to_string(k));
    std::vector<std::optional<double>> values(8, 0.0786939);
    check("bars", bar_chart(categories, {BarSeries{"s", values}}, {}, "", "value", "T").body);
    check("two series", bar_chart(categories, {BarSeries{"first series", values}, BarSeries{"second series", values}},
                                  {}, "", "value", "T").body);
  }
  {
    PlotSeries line{"y", {}};
    for (int k = 0; k <= 20; ++k) line.points.push_back({true, k * 0.05, k * 0.05});
    const std::vector<BandMark> bands = {{0, "yes"}, {0.5, "no"}, {1, "no"}};
    check("bands and marker", series_figure({line}, bands, 0, 1, "A[1,1]", "stable", {true, 0.5, 0.02},
                                            "unstable_eigenvalues = 0 at A[1,1] = -1", "T", false, false, false));
  }
  {
    const auto [legend, height] =
        type_legend({"saddle", "stable node", "stable spiral", "center", "unstable spiral", "unstable node",
                     "degenerate WWWWWWWW node", "star"});
    check("type legend", legend, height);
  }
}

// The check itself: texts that cover each other or a key, and a text past the
// edge, are found; a text beside a key is not.
TEST(FigureText, TheCheckFindsCoveredTexts) {
  use_figure_fonts_on_this_thread();
  EXPECT_TRUE(text_faults(document(R"(<rect x="10" y="28" width="12" height="10"/><text x="26" y="37">side</text>)")).empty());
  EXPECT_EQ(text_faults(document(R"(<text x="10" y="37">underdamped</text><text x="40" y="37">over</text>)")).size(), 1u);
  EXPECT_EQ(text_faults(document(R"(<text x="10" y="37">underdamped</text><rect x="40" y="28" width="12" height="10"/>)")).size(), 1u);
  EXPECT_EQ(text_faults(document(R"(<text x="518" y="298" text-anchor="middle">1e+04</text>)")).size(), 1u);
}

TEST(RasterizeFigure, KeptBuffersDrawAsFreshOnes) {
  // A thread keeps its drawing surface, and a caller its picture, from one
  // drawing to the next: every later drawing must come out exactly as the
  // first drawing on a fresh thread, whatever was drawn before.
  const char* request = R"({"key":"euler_method","inputs":{"f":"t + y","t0":"0","y0":"1","h":"0.1","n":"2"},)"
                        R"("target":null})";
  std::vector<DrawnFigure> listed = listed_figures(model_engine(), request);
  ASSERT_GE(listed.size(), 3u);
  std::vector<std::pair<std::string, bool>> drawings;  // document, dark
  for (const DrawnFigure& figure : listed) {
    EXPECT_FALSE(figure.image);
    drawings.emplace_back(figure.svg, false);
    drawings.emplace_back(figure.svg, true);
  }
  std::vector<std::optional<FigureImage>> fresh(drawings.size());
  for (size_t i = 0; i < drawings.size(); ++i)
    std::thread([&] { fresh[i] = rasterize_figure(drawings[i].first, drawings[i].second, 1.0f); }).join();

  std::thread([&] {
    FigureImage picture;
    for (int round = 0; round < 2; ++round) {
      for (size_t i = 0; i < drawings.size(); ++i) {
        ASSERT_TRUE(fresh[i]);
        ASSERT_TRUE(rasterize_figure_into(drawings[i].first, drawings[i].second, 1.0f, picture));
        EXPECT_TRUE(picture.pixels == fresh[i]->pixels) << "round " << round << ", drawing " << i;
      }
      EXPECT_FALSE(rasterize_figure_into("<svg", false, 1.0f, picture));
      std::optional<FigureImage> small = rasterize_figure(drawings[0].first, false, 0.5f);
      ASSERT_TRUE(small);
      EXPECT_EQ(small->width, 260u);
      std::optional<FigureImage> again = rasterize_figure(drawings[1].first, true, 1.0f);
      ASSERT_TRUE(again);
      EXPECT_TRUE(again->pixels == fresh[1]->pixels) << "round " << round;
    }
  }).join();
}

TEST(FigurePixelWidth, MultiplesOf48From64To4096) {
  EXPECT_EQ(figure_pixel_width(10, 1), 96u);
  EXPECT_EQ(figure_pixel_width(500, 1), 528u);
  EXPECT_EQ(figure_pixel_width(480, 1), 480u);
  EXPECT_EQ(figure_pixel_width(250, 2), 528u);
  EXPECT_EQ(figure_pixel_width(4090, 1), 4096u);
  EXPECT_EQ(figure_pixel_width(1e9f, 1), 4096u);
  EXPECT_EQ(figure_pixel_width(-5, 1), 96u);
}

// A subject whose figure hook draws the given documents.
const Engine& engine_drawing(std::vector<FigureRecord> records) {
  static std::vector<FigureRecord> drawn;
  drawn = std::move(records);
  static const Engine engine = [] {
    Engine e = model_engine();
    e.figure_hook = [](std::vector<FigureRecord>& out, FigureContext&) { out = drawn; };
    return e;
  }();
  return engine;
}

TEST(RequestFigures, EachFigureWithItsFirstImage) {
  const Engine& engine = engine_drawing({
      {"one", "k", "First", document(R"(<rect width="520" height="340" fill="#85828f"/>)"), "Caption 1"},
      {"two", "k", "Second", "<svg", ""},
  });
  const char* request = R"({"key":"damped_oscillator_parameters","inputs":{"m":"2","c":"1","k":"8"},"target":null})";
  std::vector<DrawnFigure> figures = request_figures(engine, request, true, 2.0f);
  ASSERT_GE(figures.size(), 2u);  // the subject's figures first, then the generic ones
  EXPECT_EQ(figures[0].slug, "one");
  EXPECT_EQ(figures[0].title, "First");
  EXPECT_EQ(figures[0].caption, "Caption 1");
  ASSERT_TRUE(figures[0].image);
  EXPECT_EQ(figures[0].image->width, 1040u);
  EXPECT_EQ(pixel(*figures[0].image, 1, 1), (std::array<int, 4>{0xb4, 0xb1, 0xbf, 255}));
  EXPECT_EQ(figures[1].svg, "<svg");
  EXPECT_FALSE(figures[1].image);
  EXPECT_TRUE(request_figures(engine, "not a request", false, 1.0f).empty());
  EXPECT_TRUE(request_figures(engine, R"({"key":"damped_oscillator_parameters","inputs":{}})", false, 1.0f).empty());
}

TEST(FigureWorker, SendsOnePictureOrNone) {
  auto [sender, receiver] = Channel<WorkerResult>::make();
  int repaints = 0;
  RepaintHandle repaint([&] { ++repaints; });
  figure_worker(FigureJob{sender, repaint, document(""), 4, 2, 0.5f, 260, true, true});
  figure_worker(FigureJob{sender, repaint, "broken", 4, 3, 1.0f, 520, false, false});
  std::optional<WorkerResult> first = receiver.try_receive();
  std::optional<WorkerResult> second = receiver.try_receive();
  ASSERT_TRUE(first && second);
  const FigureDrawn& drawn = std::get<FigureDrawn>(*first);
  ASSERT_TRUE(drawn.image);
  EXPECT_EQ(drawn.image->width, 260u);
  EXPECT_EQ(drawn.generation, 4u);
  EXPECT_EQ(drawn.index, 2u);
  EXPECT_EQ(drawn.width, 260u);
  EXPECT_TRUE(drawn.enlarged);
  EXPECT_TRUE(drawn.dark);
  const FigureDrawn& failed = std::get<FigureDrawn>(*second);
  EXPECT_FALSE(failed.image);
  EXPECT_EQ(failed.index, 3u);
  EXPECT_EQ(repaints, 2);
}

}  // namespace figure_draw_test
}  // namespace vq
