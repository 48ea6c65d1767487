/*
 * Lays out the two-dimensional formula nodes. A layout function first gets its children's boxes,
 * mostly by recursing through layout_math, then works out offsets from the font size and the
 * children's extents, and moves them into a parent box with place_box. Strokes, bars and dots are
 * pushed straight into the item list, so the functions that draw them set the box's extents by
 * hand where these must grow. Upward shifts are negative, and the math axis, on which fraction
 * bars, operators and matrices are centred, lies 0.3 of the size above the baseline.
 */
#include "math/constructions.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "base/unicode.h"
#include "math/layout.h"
#include "math/tree_args.h"

namespace vq {
namespace {

namespace args = formula_args;

// The box of an optional node; an absent one is empty.
MathBox lay(const MathContext& context, const JsonValue* node, MathStyle style) {
  return node != nullptr ? layout_math(context, *node, style) : MathBox{};
}

// Keeps "absent" apart from "present but empty", so that a missing script or limit adds neither
// shift nor gap.
std::optional<MathBox> lay_present(const MathContext& context, const JsonValue* node, MathStyle style) {
  if (node == nullptr) return std::nullopt;
  return layout_math(context, *node, style);
}

// Places the child at (dx, dy) and returns the width it had.
float place(MathBox& parent, MathBox child, float dx, float dy) {
  float w = child.width;
  place_box(parent, std::move(child), dx, dy);
  return w;
}

// A spacer without items, standing in for a missing delimiter.
MathBox empty_box(float width) {
  MathBox box;
  box.width = width;
  return box;
}

bool is_prime_text(std::string_view t) { return t == "′" || t == "″" || t == "‴"; }

// The node's whole text must be one of the three prime characters; longer text that merely starts
// with one does not count.
bool is_prime_node(const JsonValue& node) {
  return args::tag(node) == "r" && is_prime_text(args::text(node, 1));
}

// Integrals get larger glyph scales than other single-character operators and keep their limits at
// the side even in display style.
bool is_integral(std::string_view op) {
  return op == "∫" || op == "∬" || op == "∭" || op == "∮" || op == "∯";
}

// The polyline of a drawn delimiter: points given as (fraction of the width, y).
MathPolyline stroke_of(std::initializer_list<MathPoint> fractions, float width, float stroke) {
  // Only x is scaled by the width; y is already in points.
  MathPolyline line;
  line.stroke = stroke;
  for (MathPoint p : fractions) line.points.push_back({p.x * width, p.y});
  return line;
}

// The smooth step u² (3 − 2u) that shapes the curls of a drawn brace.
float smooth_step(float u) { return u * u * (3.0f - 2.0f * u); }

// Horizontal place of a brace's stroke, as a fraction of its width, at the
// relative distance d from the middle: the cusp at 0, the tips at 1.
float brace_x(float d) {
  // The stroke is straight at 0.45 between distances 0.18 and 0.82 and bends only near the tips
  // and the cusp, reaching 0.45 + 0.37 = 0.82 at d = 1 and 0.45 - 0.37 = 0.08 at d = 0. The smooth
  // step has zero slope at both ends, so the bends join the straight part without a kink.
  if (d > 0.82f) return 0.45f + 0.37f * smooth_step((d - 0.82f) / 0.18f);
  if (d < 0.18f) return 0.45f - 0.37f * smooth_step((0.18f - d) / 0.18f);
  return 0.45f;
}

}  // namespace

JsonValue row_node(JsonArray nodes) { return JsonValue(JsonArray{JsonValue("g"), JsonValue(std::move(nodes))}); }

MathBox layout_fraction(const MathContext& context, const JsonValue* numerator, const JsonValue* denominator,
                        bool bar, MathStyle style) {
  const float s = style.size;
  // In display style the parts keep the full size but lose the display flag, so a fraction nested
  // inside one of them does shrink.
  MathStyle part{style.display ? s : script_size(style), style.base_size, false};
  MathBox n = lay(context, numerator, part);
  MathBox d = lay(context, denominator, part);
  // The bar never gets thinner than one point, which takes effect below a size of about 18.
  const float t = std::fmax(0.055f * s, 1.0f);
  const float g = style.display ? 0.16f * s : 0.1f * s;
  const float p = 0.12f * s;
  const float a = 0.3f * s;
  const float w = std::fmax(n.width, d.width) + 2.0f * p;

  MathBox box;
  // Each part is kept the gap g away from the bar's nearer edge. At size 20 in display style, a =
  // 6, t = 1.1 and g = 3.2: a numerator of depth 4 moves by -(6 + 0.55 + 3.2 + 4) = -13.75, so its
  // bottom lies at -9.75, 3.2 above the bar's top at -6.55.
  float n_dx = (w - n.width) / 2.0f, n_dy = -(a + t / 2.0f + g + n.depth);
  float d_dx = (w - d.width) / 2.0f, d_dy = g + t / 2.0f - a + d.height;
  place_box(box, std::move(n), n_dx, n_dy);
  place_box(box, std::move(d), d_dx, d_dy);
  // The bar stops p / 2 short of the box on both sides, so the bars of neighbouring fractions do
  // not touch. Without a bar the vertical gaps stay the same.
  if (bar) box.items.push_back(MathRect{p / 2.0f, -a - t / 2.0f, w - p / 2.0f, -a + t / 2.0f});
  box.width = w;
  return box;
}

MathBox layout_scripts(const MathContext& context, const JsonValue* base, const JsonValue* subscript,
                       const JsonValue* superscript, MathStyle style) {
  const float s = style.size;
  // Must come before the base is laid out as an ordinary node, because the operator places its
  // limits by its own rules.
  if (base != nullptr && args::tag(*base) == "L")
    return layout_big_operator(context, args::text(*base, 1), subscript, superscript, style);

  MathBox b = lay(context, base, style);
  // Remembered for the gaps below, then cleared, because the returned box grows out of b and will
  // no longer be a bare letter.
  bool single = b.single_glyph;
  b.single_glyph = false;

  // Primes sit close beside the base at nearly full size rather than up at
  // script size; whatever follows them in the superscript goes on as usual.
  JsonValue rest_of_primes;
  const JsonValue* sup = superscript;
  if (superscript != nullptr) {
    const JsonValue* prime = nullptr;
    if (is_prime_node(*superscript)) {
      prime = superscript;
    } else if (args::tag(*superscript) == "g") {
      // Only the first node of the row is tested; a second prime node after it stays in the
      // remaining superscript and is set at script size.
      const JsonValue* row = args::node(*superscript, 1);
      if (row != nullptr && row->is_array() && !row->items().empty() && is_prime_node(row->items()[0]))
        prime = &row->items()[0];
    }
    if (prime != nullptr) {
      MathBox p = text_box(context.fonts, args::text(*prime, 1), "math", 0.92f * s, context.formula_colour);
      // A lone letter gets a wider gap, 3.4 instead of 0.8 at size 20.
      float x = b.width + (single ? 0.17f * s : 0.04f * s);
      float pw = place(b, std::move(p), x, -0.06f * s);
      // The prime now counts as part of the base, so both scripts start to the right of it.
      b.width = x + pw;
      sup = nullptr;
      // The pointers differ only when the prime was found inside a row; then the nodes after it
      // remain as the superscript.
      if (prime != superscript) {
        const JsonArray& row = superscript->items()[1].items();
        if (row.size() > 1) {
          rest_of_primes = row_node(JsonArray(row.begin() + 1, row.end()));
          // rest_of_primes is declared outside this block because sup is still read when the
          // scripts are laid out below.
          sup = &rest_of_primes;
        }
      }
      // With nothing but the prime there are no scripts to place, and the trailing gap is not
      // added either.
      if (sup == nullptr && subscript == nullptr) return b;
      // The scripts now follow a prime and not a lone letter, so they take the narrow gap.
      single = false;
    }
  }

  MathStyle script{script_size(style), style.base_size, false};
  std::optional<MathBox> sp = lay_present(context, sup, script);
  std::optional<MathBox> sb = lay_present(context, subscript, script);
  const float k = single ? 0.06f * s : 0.02f * s;
  float u = 0, v = 0;
  // The largest of three lower bounds: a minimum rise, a rise that follows a tall base, and one
  // that keeps the superscript's bottom 0.25 of the size above the baseline. At size 20, with base
  // height 30 and script depth 2, these are 8.4, 24 and 7, so u is 24.
  if (sp) u = std::fmax(std::fmax(0.42f * s, b.height - 0.3f * s), sp->depth + 0.25f * s);
  // The mirror rule for the drop; its last bound keeps the subscript's top at most 0.55 of the
  // size above the baseline.
  if (sb) v = std::fmax(std::fmax(0.18f * s, b.depth + 0.06f * s), sb->height - 0.55f * s);
  if (sp && sb) {
    v = std::fmax(v, 0.25f * s);
    // The space between the superscript's bottom and the subscript's top; a shortfall is made up
    // by lowering the subscript alone. At size 20 with u = 8.4, superscript depth 3, subscript
    // height 12 and v = 5, clearance is 5.4 - 7 = -1.6, so v grows by 2.4 + 1.6 to 9 and the space
    // becomes 2.4.
    float clearance = (u - sp->depth) - (sb->height - v);
    if (clearance < 0.12f * s) v += 0.12f * s - clearance;
  }

  const float base_width = b.width;
  float scripts_width = 0;
  MathBox box = std::move(b);
  // Both scripts start from the base's right edge, one above the other, so the width grows by the
  // wider of them and not by their sum.
  if (sp) scripts_width = std::fmax(scripts_width, k + place(box, std::move(*sp), base_width + k, -u));
  if (sb) scripts_width = std::fmax(scripts_width, 0.02f * s + place(box, std::move(*sb), base_width + 0.02f * s, v));
  box.width = base_width + scripts_width + 0.04f * s;
  return box;
}

MathBox layout_big_operator(const MathContext& context, std::string_view op, const JsonValue* lower,
                            const JsonValue* upper, MathStyle style) {
  const float s = style.size;
  // Limits drop to script size even when the operator itself is enlarged for display.
  MathStyle limit{script_size(style), style.base_size, false};
  std::optional<MathBox> lo = lay_present(context, lower, limit);
  std::optional<MathBox> up = lay_present(context, upper, limit);

  MathBox o;
  bool stacked;
  const bool integral = is_integral(op);
  // A word operator is set at normal size and has its limits stacked in every style, not only in
  // display.
  if (utf8_count(op) > 1) {
    o = text_box(context.fonts, op, "math", s, context.formula_colour);
    stacked = true;
  } else {
    float m = style.display ? (integral ? 1.75f : 1.45f) : (integral ? 1.25f : 1.1f);
    float ms = m * s;
    MathBox g = text_box(context.fonts, op, "math", ms, context.formula_colour);
    float ascent = integral ? 0.93f * ms : 0.77f * ms;
    float descent = integral ? 0.26f * ms : 0.25f * ms;
    // Centres the glyph on the math axis whatever the font's own metrics.
    float h = (ascent - descent) / 2.0f - 0.3f * s;
    float gw = place(o, std::move(g), 0, h);
    o.width = gw;
    // The extents are nominal fractions of the glyph size, shifted by h. For a display sum at size
    // 20, ms = 29 gives ascent 22.33, descent 7.25 and h = 1.54, hence height 20.79 and depth
    // 8.79; their middle lies 6 above the baseline, which is the axis.
    o.height = ascent - h;
    o.depth = descent + h;
    stacked = style.display && !integral;
  }

  MathBox box;
  const float o_width = o.width, o_height = o.height, o_depth = o.depth;
  if (stacked) {
    // The column is as wide as its widest member, and the operator and limits are each centred in
    // it.
    float w = o_width;
    if (lo) w = std::fmax(w, lo->width);
    if (up) w = std::fmax(w, up->width);
    place_box(box, std::move(o), (w - o_width) / 2.0f, 0);
    if (up) {
      float dy = -(o_height + 0.12f * s + up->depth);
      place_box(box, std::move(*up), (w - up->width) / 2.0f, dy);
    }
    if (lo) {
      float dy = 0.12f * s + o_depth + lo->height;
      place_box(box, std::move(*lo), (w - lo->width) / 2.0f, dy);
    }
    box.width = w + 0.1f * s;
  } else {
    float limits_width = 0;
    place_box(box, std::move(o), 0, 0);
    if (up) {
      float x = integral ? o_width : o_width + 0.04f * s;
      // The limit's depth raises it by at most 0.1 of the size, so a deep one does not climb far
      // above the operator.
      float dy = -(o_height - 0.35f * s + std::fmin(up->depth, 0.1f * s));
      limits_width = std::fmax(limits_width, place(box, std::move(*up), x, dy));
    }
    if (lo) {
      // The lower limit of an integral is pulled back to the left, under the sign's slant, while
      // the width reserved below still counts from the operator's right edge.
      float x = integral ? o_width - 0.18f * s : o_width;
      float dy = o_depth - 0.1f * s + 0.5f * lo->height;
      limits_width = std::fmax(limits_width, place(box, std::move(*lo), x, dy));
    }
    box.width = o_width + limits_width + 0.12f * s;
  }
  return box;
}

MathBox layout_accent(const MathContext& context, std::string_view name, const JsonValue* child,
                      MathStyle style) {
  const float s = style.size;
  MathBox box = lay(context, child, style);
  const float k = box.single_glyph ? 0.08f * s : 0.0f;  // italic letters lean right
  const float cx = box.width / 2.0f + k;
  // Written as min of max rather than a clamp: the bounds never cross for the
  // sizes that reach here, but a clamp would be undefined if they did.
  const float w = std::fmin(std::fmax(0.45f * box.width, 0.18f * s), 2.0f * s);
  // The accent's foot, a small gap above the child. Note that w is a half-width, as marks run from
  // cx - w to cx + w: over a child 20 wide at size 20, w is 9 and the mark 18 wide.
  const float y0 = -(box.height + 0.1f * s);
  const float r = std::fmax(0.05f * s, 1.0f);

  if (name == "hat") {
    box.items.push_back(MathPolyline{{{cx - w, y0}, {cx, y0 - 0.16f * s}, {cx + w, y0}}, r});
  } else if (name == "bar") {
    box.items.push_back(MathRect{cx - w, y0 - r, cx + w, y0});
  } else if (name == "vec") {
    const float y1 = y0 - 0.08f * s;
    box.items.push_back(MathPolyline{{{cx - w, y1}, {cx + w, y1}}, r});
    box.items.push_back(MathPolyline{
        {{cx + w - 0.12f * s, y1 - 0.08f * s}, {cx + w, y1}, {cx + w - 0.12f * s, y1 + 0.08f * s}}, r});
  } else if (name == "dot") {
    box.items.push_back(MathDot{cx, y0 - 0.06f * s, 0.055f * s});
  } else if (name == "ddot") {
    box.items.push_back(MathDot{cx - 0.12f * s, y0 - 0.06f * s, 0.055f * s});
    box.items.push_back(MathDot{cx + 0.12f * s, y0 - 0.06f * s, 0.055f * s});
  } else if (name == "ring") {
    box.items.push_back(MathRing{cx, y0 - 0.09f * s, 0.08f * s, 0.8f * r});
  } else {
    MathPolyline tilde;
    tilde.stroke = r;
    // Thirteen points trace one full sine period. As y runs downward, subtracting the sine makes
    // the left half the crest and the right half the trough.
    for (int i = 0; i <= 12; ++i) {
      float x = cx - w + 2.0f * w * static_cast<float>(i) / 12.0f;
      float y = y0 - 0.08f * s - 0.06f * s * std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 12.0f);
      tilde.points.push_back({x, y});
    }
    box.items.push_back(std::move(tilde));
  }
  // The mark went straight into the items, so its room is added here: one allowance for all
  // accents, which also holds the hat's peak at 0.26 of the size. The width stays that of the
  // child.
  box.height = std::fmax(box.height, box.height + 0.32f * s);
  // Scripts set on an accented letter then take the narrow gap.
  box.single_glyph = false;
  return box;
}

MathBox layout_root(const MathContext& context, const JsonValue* radicand, const JsonValue* index,
                    MathStyle style) {
  const float s = style.size;
  MathBox b = lay(context, radicand, style);
  const float w = 0.62f * s;
  const float top = b.height + 0.16f * s;
  const float bottom = b.depth + 0.04f * s;

  MathBox box;
  float o = 0;
  if (index != nullptr) {
    // Two script levels down, so that the index tucks into the sign's crook.
    MathStyle two_down{std::fmax(0.71f * script_size(style), 0.5f * style.base_size), style.base_size, false};
    MathBox i = layout_math(context, *index, two_down);
    // The index rises with the sign: 15% of the sign's height is added to a fixed lift and the
    // index's own depth.
    float dy = -(0.1f * s + 0.15f * top + i.depth);
    float iw = place(box, std::move(i), 0, dy);
    // The index may overlap the first 35% of the sign; only what exceeds that pushes the sign
    // right. At size 20, w is 12.4 and the overlap 4.34, so an index 7 wide gives o = 2.66 and one
    // 3 wide gives 0.
    o = std::fmax(iw - 0.35f * w, 0.0f);
  }
  const float stroke = std::fmax(0.06f * s, 1.0f);
  const float bw = b.width;
  // One unbroken path: the small hook, the stroke down to the bottom, the rise, and the line over
  // the radicand, which ends 0.05 of the size past its right edge.
  box.items.push_back(MathPolyline{{{o, -0.3f * top},
                                    {o + 0.18f * w, -0.4f * top},
                                    {o + 0.48f * w, bottom},
                                    {o + w, -top},
                                    {o + w + bw + 0.1f * s, -top}},
                                   stroke});
  place_box(box, std::move(b), o + w + 0.05f * s, 0);
  box.width = o + w + bw + 0.16f * s;
  // The path does not enlarge the box by itself, so its reach is added to the extents here.
  box.height = std::fmax(box.height, top + stroke);
  box.depth = std::fmax(box.depth, bottom);
  return box;
}

MathBox layout_delimited(const TextMeasurer& fonts, Rgba colour, std::string_view open, std::string_view close,
                         MathBox child, float size) {
  const float s = size;
  // Tested on the child's true extents, before the minimums below are applied; at size 20
  // delimiters are drawn once the child exceeds 23.
  const bool tall = child.height + child.depth > 1.15f * s;
  // The minimums keep drawn delimiters from ending too close to the baseline when the child lies
  // almost wholly above or below it.
  const float h = std::fmax(child.height, 0.74f * s);
  const float d = std::fmax(child.depth, 0.22f * s);
  auto side = [&](std::string_view text) {
    if (text.empty()) return empty_box(0.05f * s);
    if (!tall) return text_box(fonts, text, "math", s, colour);
    return stretched_delimiter(fonts, colour, text, h + 0.08f * s, d + 0.08f * s, s);
  };
  const float e = tall ? 0.1f * s : 0.04f * s;
  MathBox box;
  float pen = 0;
  // The pen is passed by value before the returned width is added, so each part starts where the
  // previous one ended. The same pattern assembles a matrix below.
  pen += place(box, side(open), pen, 0);
  pen += e;
  pen += place(box, std::move(child), pen, 0);
  pen += e;
  pen += place(box, side(close), pen, 0);
  box.width = pen;
  return box;
}

MathBox stretched_delimiter(const TextMeasurer& fonts, Rgba colour, std::string_view text, float up, float down,
                            float size) {
  const float s = size;
  const float w = 0.45f * s;
  const float stroke = std::fmax(0.075f * s, 1.3f);
  // y runs downward, so the top is the negated upward reach.
  const float top = -up, bottom = down, mid = (down - up) / 2.0f;
  const float pi = std::numbers::pi_v<float>;

  MathBox box;
  box.width = w;
  box.height = up;
  box.depth = down;
  auto add = [&](std::initializer_list<MathPoint> fractions) {
    box.items.push_back(stroke_of(fractions, w, stroke));
  };
  if (text == "(" || text == ")") {
    MathPolyline curve;
    curve.stroke = stroke;
    // Half a sine period bends the parenthesis: "(" runs from 0.7 of the width at the ends to 0.25
    // in the middle, and ")" mirrors it from 0.3 to 0.75.
    for (int i = 0; i <= 16; ++i) {
      float t = static_cast<float>(i) / 16.0f;
      float bulge = 0.45f * std::sin(pi * t);
      float x = text == "(" ? 0.7f - bulge : 0.3f + bulge;
      curve.points.push_back({x * w, top + t * (bottom - top)});
    }
    box.items.push_back(std::move(curve));
  } else if (text == "[") {
    add({{0.8f, top}, {0.35f, top}, {0.35f, bottom}, {0.8f, bottom}});
  } else if (text == "]") {
    add({{0.2f, top}, {0.65f, top}, {0.65f, bottom}, {0.2f, bottom}});
  } else if (text == "⌈") {
    add({{0.8f, top}, {0.35f, top}, {0.35f, bottom}});
  } else if (text == "⌊") {
    add({{0.35f, top}, {0.35f, bottom}, {0.8f, bottom}});
  } else if (text == "⌉") {
    add({{0.2f, top}, {0.65f, top}, {0.65f, bottom}});
  } else if (text == "⌋") {
    add({{0.65f, top}, {0.65f, bottom}, {0.2f, bottom}});
  } else if (text == "{" || text == "}") {
    MathPolyline brace;
    brace.stroke = stroke;
    // The even number of segments puts point 24 exactly on the middle, so the cusp is drawn at its
    // full reach.
    for (int i = 0; i <= 48; ++i) {
      float y = top + (static_cast<float>(i) / 48.0f) * (bottom - top);
      // Distance from the middle, 0 at the cusp and 1 at either tip; the minimum stops rounding
      // from carrying it past 1.
      float d = std::fmin(std::fabs(y - mid) / ((bottom - top) / 2.0f), 1.0f);
      float f = brace_x(d);
      brace.points.push_back({(text == "{" ? f : 1.0f - f) * w, y});
    }
    box.items.push_back(std::move(brace));
  } else if (text == "|") {
    add({{0.5f, top}, {0.5f, bottom}});
  } else if (text == "‖") {
    add({{0.35f, top}, {0.35f, bottom}});
    add({{0.65f, top}, {0.65f, bottom}});
  } else if (text == "⟨") {
    add({{0.8f, top}, {0.25f, mid}, {0.8f, bottom}});
  } else if (text == "⟩") {
    add({{0.2f, top}, {0.75f, mid}, {0.2f, bottom}});
  } else {
    // The glyph's own box is returned, so up and down have no effect on its extents.
    return text_box(fonts, text, "math", s, colour);
  }
  return box;
}

MathBox layout_matrix(const MathContext& context, const JsonValue* rows, std::string_view open,
                      std::string_view close, std::string_view alignment, float size, float base_size) {
  const float s = size;
  MathStyle cell_style{s, base_size, false};
  std::vector<std::vector<MathBox>> cells;
  if (rows != nullptr && rows->is_array()) {
    for (const JsonValue& row : rows->items()) {
      // Added before the array check, so a row that is not an array still takes up an empty line
      // in the grid.
      std::vector<MathBox>& laid = cells.emplace_back();
      if (!row.is_array()) continue;
      for (const JsonValue& cell : row.items()) laid.push_back(layout_math(context, cell, cell_style));
    }
  }

  size_t columns = 0;
  // Rows may differ in length; the longest sets the column count, and shorter ones simply end
  // early.
  for (const auto& row : cells) columns = std::max(columns, row.size());
  std::vector<float> cw(columns, 0.0f);
  for (const auto& row : cells)
    for (size_t j = 0; j < row.size(); ++j) cw[j] = std::fmax(cw[j], row[j].width);
  std::vector<float> rh, rd;
  for (const auto& row : cells) {
    // Minimum extents keep empty rows and rows of small cells from collapsing.
    float h = 0.7f * s, d = 0.2f * s;
    for (const MathBox& c : row) h = std::fmax(h, c.height), d = std::fmax(d, c.depth);
    rh.push_back(h);
    rd.push_back(d);
  }

  const float row_gap = 0.28f * s;
  float total = 0;
  for (size_t i = 0; i < cells.size(); ++i) total += rh[i] + rd[i];
  // Without the check, size() - 1 would wrap around to a huge unsigned number for an empty grid.
  if (!cells.empty()) total += row_gap * static_cast<float>(cells.size() - 1);
  // The grid is centred on the math axis.
  const float grid_top = 0.3f * s + total / 2.0f;

  auto gap_after = [&](size_t j) {
    if (alignment == "l") return s;
    if (alignment == "rl") return j % 2 == 0 ? s : 0.0f;
    return 0.8f * s;
  };
  // Shares out the slack cw[j] - width: none of it goes left of the cell for left alignment, all
  // of it for right alignment, half for centring.
  auto offset_in = [&](size_t j, float width) {
    if (alignment == "l") return 0.0f;
    if (alignment == "rl") return j % 2 == 0 ? cw[j] - width : 0.0f;
    return (cw[j] - width) / 2.0f;
  };

  MathBox grid;
  float above = 0;  // rows and gaps above row i
  for (size_t i = 0; i < cells.size(); ++i) {
    // The row's baseline. At size 20, two rows of height 14 and depth 4 with a gap of 5.6 total
    // 41.6, so grid_top is 26.8 and the baselines fall at -12.8 and 10.8; the grid spans -26.8 to
    // 14.8, whose middle is the axis at -6.
    const float dy = above - grid_top + rh[i];
    float x = 0;
    for (size_t j = 0; j < cells[i].size(); ++j) {
      MathBox& c = cells[i][j];
      const float cx = x + offset_in(j, c.width);
      place_box(grid, std::move(c), cx, dy);
      // Advances by the column's width and not the cell's, so that columns line up across rows.
      x += cw[j] + gap_after(j);
    }
    above += rh[i] + rd[i] + row_gap;
  }
  // Summed from the columns because the x of a row may stop short and also includes a gap after
  // its last cell.
  float width = 0;
  for (size_t j = 0; j < columns; ++j) {
    width += cw[j];
    if (j + 1 < columns) width += gap_after(j);
  }
  grid.width = width;
  // The placed cells may not fill their rows' minimum extents, so the box is widened to the full
  // grid.
  grid.height = std::fmax(grid.height, grid_top);
  grid.depth = std::fmax(grid.depth, total - grid_top);
  // A bare grid gets no side padding.
  if (open.empty() && close.empty()) return grid;

  const float up = grid.height + 0.06f * s, down = grid.depth + 0.06f * s;
  auto side = [&](std::string_view text) {
    // A missing delimiter takes no width here, but the 0.18 gap on its side remains. Present ones
    // are stretched whatever the grid's height.
    return text.empty() ? empty_box(0) : stretched_delimiter(context.fonts, context.formula_colour, text, up, down, s);
  };
  MathBox box;
  float pen = 0;
  pen += place(box, side(open), pen, 0);
  pen += 0.18f * s;
  pen += place(box, std::move(grid), pen, 0);
  pen += 0.18f * s;
  pen += place(box, side(close), pen, 0);
  box.width = pen;
  return box;
}

}  // namespace vq
