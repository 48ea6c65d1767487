#pragma once
// The engine's JSON value, with a strict reader and a writer (RFC 8259).
//
// Numbers are kept as the decimal text they were written with, so integers of
// any size, -0 and exponents beyond the double range pass through unchanged.
// Object members stay in document order, and a repeated member name keeps both
// members, so a reader that must refuse duplicates can see them.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vq {

class JsonValue;
struct JsonMember;

enum class JsonKind { Null, Bool, Number, String, Array, Object };

struct JsonNull {
  friend bool operator==(JsonNull, JsonNull) { return true; }
};
// A number as its decimal text, which follows the JSON number grammar.
struct JsonNumber {
  std::string text;
  friend bool operator==(const JsonNumber& a, const JsonNumber& b) = default;
};
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;

class JsonValue {
 public:
  // null.
  JsonValue() = default;
  // true or false; a template so that pointers and integers do not turn into booleans.
  // The constructors are defined below JsonMember: a constructor body needs
  // the variant's destructor, and so a complete JsonMember (clang insists).
  template <class B>
    requires std::same_as<B, bool>
  JsonValue(B b);                       // NOLINT: implicit on purpose
  JsonValue(JsonNull);                  // NOLINT
  JsonValue(JsonNumber n);              // NOLINT
  JsonValue(std::string s);             // NOLINT: a JSON string
  JsonValue(std::string_view s);        // NOLINT: a JSON string
  JsonValue(const char* s);             // NOLINT: a JSON string
  JsonValue(JsonArray a);               // NOLINT
  JsonValue(JsonObject o);              // NOLINT

  JsonKind kind() const { return static_cast<JsonKind>(v_.index()); }
  bool is_null() const { return kind() == JsonKind::Null; }
  bool is_bool() const { return kind() == JsonKind::Bool; }
  bool is_number() const { return kind() == JsonKind::Number; }
  bool is_string() const { return kind() == JsonKind::String; }
  bool is_array() const { return kind() == JsonKind::Array; }
  bool is_object() const { return kind() == JsonKind::Object; }

  // The boolean; false when the value is not a boolean.
  bool as_bool() const;
  // The number's text as written; empty when the value is not a number.
  const std::string& number_text() const;
  // The string (UTF-8); empty when the value is not a string.
  const std::string& as_string() const;
  // The items of an array; empty when the value is not an array.
  const JsonArray& items() const;
  // The members of an object in order; empty when the value is not an object.
  const JsonObject& members() const;
  // The array or object to change in place; nullptr when the value is of another kind.
  JsonArray* array_mut() { return std::get_if<JsonArray>(&v_); }
  JsonObject* object_mut() { return std::get_if<JsonObject>(&v_); }
  // The value of the first member named `name`; nullptr when there is none or
  // the value is not an object.
  const JsonValue* find(std::string_view name) const;

  // Same kind and same content; numbers compare by their text (1.0 differs from 1),
  // objects member by member in order.
  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  // Alternatives in the order of JsonKind.
  std::variant<JsonNull, bool, JsonNumber, std::string, JsonArray, JsonObject> v_;
};

struct JsonMember {
  std::string name;
  JsonValue value;
  friend bool operator==(const JsonMember& a, const JsonMember& b) = default;
};

template <class B>
  requires std::same_as<B, bool>
inline JsonValue::JsonValue(B b) : v_(b) {}
inline JsonValue::JsonValue(JsonNull) {}
inline JsonValue::JsonValue(JsonNumber n) : v_(std::move(n)) {}
inline JsonValue::JsonValue(std::string s) : v_(std::move(s)) {}
inline JsonValue::JsonValue(std::string_view s) : v_(std::string(s)) {}
inline JsonValue::JsonValue(const char* s) : v_(std::string(s)) {}
inline JsonValue::JsonValue(JsonArray a) : v_(std::move(a)) {}
inline JsonValue::JsonValue(JsonObject o) : v_(std::move(o)) {}

// A number with the given text; nothing when the text does not follow the JSON
// number grammar (so "+1", "01", ".5", "1." and "NaN" are refused).
std::optional<JsonValue> json_number(std::string_view text);
// A number with the decimal digits of n.
JsonValue json_number_from_i64(int64_t n);
// A number with the shortest decimal text that reads back as d: plain from 1e-5
// up to below 1e16 with at least one digit after the point (2.0, 0.00001,
// 12.5), otherwise exponent form with a signed exponent (1e+16, 1.5e-7); the
// text reads back as d, so a negative zero is -0.0. Null when d is not finite,
// which JSON cannot carry.
JsonValue json_number_from_double(double d);

// Nesting deeper than this many arrays and objects is refused by the reader and
// the writer, so neither recurses without bound.
inline constexpr int kJsonMaxDepth = 512;

struct JsonParseResult {
  JsonValue value;      // null on failure
  std::string message;  // empty on success, e.g. "unterminated string"
  size_t line = 0;      // 1-based place of the failure; 0 on success
  size_t column = 0;    // counted in characters (Unicode scalar values) of the line
  bool ok() const { return message.empty(); }
  // "{message} at line {line} column {column}"; empty on success.
  std::string error() const;
};

// Reads one JSON value of UTF-8 text; only white space may follow it. Fails
// (see JsonParseResult) on any departure from the grammar, invalid UTF-8, a
// lone surrogate in a \u escape, or nesting deeper than kJsonMaxDepth.
JsonParseResult json_parse(std::string_view text);

enum class JsonStyle {
  Compact,  // {"a":1,"b":[1,2]}
  Pretty,   // two-space indent, "key": value, empty containers as [] and {}
};

struct JsonWriteResult {
  std::string text;   // the JSON text on success
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Writes v as JSON text, numbers copied from their text and non-ASCII as UTF-8.
// Fails with "invalid UTF-8 in string", "invalid number text" or "nesting too
// deep" for values built in code that JSON cannot carry faithfully.
JsonWriteResult json_write(const JsonValue& v, JsonStyle style = JsonStyle::Compact);

// json_write for text that must go out whatever its strings hold (a report
// line naming a file the user gave): each byte of a string that does not
// start well-formed UTF-8 is written as U+FFFD instead of failing. Numbers
// and nesting are refused as by json_write.
JsonWriteResult json_write_lossy(const JsonValue& v, JsonStyle style = JsonStyle::Compact);

}  // namespace vq
