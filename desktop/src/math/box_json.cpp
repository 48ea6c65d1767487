/*
 * Turns a laid-out box into a JSON tree without changing it. The box's measures are written first,
 * then its drawing items, where the variant's alternative decides which fields an item gets.
 * Lengths all pass through float_json, so a single rule covers number text and values that are not
 * finite.
 */
#include "math/box_json.h"

#include <cmath>

#include "math/layout.h"

namespace vq {
namespace {

JsonMember member(std::string name, JsonValue value) { return JsonMember{std::move(name), std::move(value)}; }

JsonValue point_json(float x, float y) { return JsonValue(JsonArray{float_json(x), float_json(y)}); }

JsonValue item_json(const MathItem& item) {
  return std::visit(
      [](const auto& it) -> JsonValue {
        using T = std::decay_t<decltype(it)>;
        // The run's colour and baseline are left out, so layouts that differ only in those give
        // the same JSON.
        if constexpr (std::is_same_v<T, MathText>) {
          const TextRun& run = *it.run;
          return JsonObject{member("kind", "Text"),           member("text", run.text),
                            member("family", run.family),     member("size", float_json(run.size)),
                            member("x", float_json(it.x)),    member("y", float_json(it.y)),
                            member("width", float_json(run.width))};
        } else if constexpr (std::is_same_v<T, MathRect>) {
          return JsonObject{member("kind", "Rect"), member("min", point_json(it.x0, it.y0)),
                            member("max", point_json(it.x1, it.y1))};
        } else if constexpr (std::is_same_v<T, MathPolyline>) {
          JsonArray points;
          for (const MathPoint& p : it.points) points.push_back(point_json(p.x, p.y));
          return JsonObject{member("kind", "Polyline"), member("points", std::move(points)),
                            member("stroke", float_json(it.stroke))};
        } else if constexpr (std::is_same_v<T, MathDot>) {
          return JsonObject{member("kind", "Dot"), member("centre", point_json(it.x, it.y)),
                            member("radius", float_json(it.radius))};
        } else {
          // The last branch takes whatever alternative is not named above, at present only
          // MathRing; a new item kind needs its own branch before it.
          return JsonObject{member("kind", "Ring"), member("centre", point_json(it.x, it.y)),
                            member("radius", float_json(it.radius)), member("stroke", float_json(it.stroke))};
        }
      },
      item);
}

}  // namespace

JsonValue float_json(float x) {
  // JSON has no number for NaN or infinity.
  if (!std::isfinite(x)) return JsonValue();
  // The result is dereferenced unchecked, which relies on float_text giving valid JSON number text
  // for any finite value.
  return *json_number(float_text(x));
}

JsonValue math_box_json(const MathBox& box) {
  JsonArray items;
  for (const MathItem& item : box.items) items.push_back(item_json(item));
  return JsonObject{member("width", float_json(box.width)), member("height", float_json(box.height)),
                    member("depth", float_json(box.depth)), member("single_glyph", box.single_glyph),
                    member("items", std::move(items))};
}

}  // namespace vq
