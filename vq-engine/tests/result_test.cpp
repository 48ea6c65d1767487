#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "base/result.h"
#include "py/py.h"

namespace vq {
namespace result_test {

// A payload that counts the live objects of its type, so that a result which
// builds, copies or drops the wrong member shows as a count that does not
// come back to zero (or as a wrong text).
template <int Tag>
struct Counted {
  static inline int live = 0;
  std::string text;

  explicit Counted(std::string t) : text(std::move(t)) { ++live; }
  Counted(const Counted& o) : text(o.text) { ++live; }
  Counted(Counted&& o) noexcept : text(std::move(o.text)) { ++live; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) noexcept = default;
  ~Counted() { --live; }
};
using Value = Counted<0>;
using Error = Counted<1>;
using Result = BasicResult<Value, Error>;

// Long texts, so that a copy or move of the wrong member would touch a heap buffer.
Result make(bool ok, const char* word) {
  std::string text = std::string(word) + " and enough text to leave the small string buffer";
  if (ok) return Value(text);
  return Error(text);
}
std::string text_of(const Result& r) { return r.ok() ? r.value().text : r.error().text; }

TEST(ResultTest, CopiesAndMovesKeepTheMemberAndItsCount) {
  {
    Result v = make(true, "v");
    Result e = make(false, "e");
    EXPECT_EQ(Value::live, 1);
    EXPECT_EQ(Error::live, 1);

    Result v_copy = v;
    Result e_copy(e);
    EXPECT_TRUE(v_copy.ok());
    EXPECT_FALSE(e_copy.ok());
    EXPECT_EQ(text_of(v_copy), text_of(v));
    EXPECT_EQ(text_of(e_copy), text_of(e));
    EXPECT_EQ(Value::live, 2);
    EXPECT_EQ(Error::live, 2);

    Result v_moved = std::move(v_copy);
    Result e_moved = std::move(e_copy);
    EXPECT_TRUE(v_moved.ok());
    EXPECT_FALSE(e_moved.ok());
    EXPECT_EQ(text_of(v_moved), text_of(v));
    EXPECT_EQ(text_of(e_moved), text_of(e));
    EXPECT_EQ(Value::live, 3);  // a moved-from member lives until its result goes
    EXPECT_EQ(Error::live, 3);

    Value taken = std::move(v_moved).value();
    EXPECT_EQ(taken.text, text_of(v));
  }
  EXPECT_EQ(Value::live, 0);
  EXPECT_EQ(Error::live, 0);
}

TEST(ResultTest, AssignmentBetweenStates) {
  const struct Case {
    bool target_ok, source_ok;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    for (bool by_move : {false, true}) {
      SCOPED_TRACE(testing::Message() << "target ok " << c.target_ok << ", source ok " << c.source_ok
                                      << (by_move ? ", moved" : ", copied"));
      {
        Result target = make(c.target_ok, "target");
        Result source = make(c.source_ok, "source");
        const std::string expected = text_of(source);
        if (by_move)
          target = std::move(source);
        else
          target = source;
        EXPECT_EQ(target.ok(), c.source_ok);
        EXPECT_EQ(text_of(target), expected);
        if (!by_move) {
          EXPECT_EQ(text_of(source), expected);
        }
        // The source keeps its member (moved-from or not); the target's old one is gone.
        EXPECT_EQ(Value::live, 2 * int{c.source_ok});
        EXPECT_EQ(Error::live, 2 * int{!c.source_ok});

        const Result& same = target;
        target = same;
        EXPECT_EQ(text_of(target), expected);
      }
      EXPECT_EQ(Value::live, 0);
      EXPECT_EQ(Error::live, 0);
    }
  }
}

Result halve(const Result& r) {
  Value v = VQ_TRY(r);
  return Value(v.text.substr(0, v.text.size() / 2));
}

TEST(ResultTest, TryPassesTheErrorOnAndYieldsTheValue) {
  {
    Result e = make(false, "e");
    Result passed = halve(e);
    ASSERT_FALSE(passed.ok());
    EXPECT_EQ(passed.error().text, e.error().text);

    Result v = make(true, "0123456789");
    Result halved = halve(v);
    ASSERT_TRUE(halved.ok());
    EXPECT_EQ(halved->text, v->text.substr(0, v->text.size() / 2));
  }
  EXPECT_EQ(Value::live, 0);
  EXPECT_EQ(Error::live, 0);
}

// A result of trivially copyable parts is itself trivially copyable, so that it
// comes back from a function in registers; the runtime's results move without
// throwing, and a result of a move-only value moves but does not copy.
enum class SmallError : uint8_t { Empty, Overflow };
static_assert(std::is_trivially_copyable_v<BasicResult<double, SmallError>>);
static_assert(std::is_trivially_destructible_v<BasicResult<int64_t, SmallError>>);
static_assert(std::is_nothrow_move_constructible_v<PyResult>);
static_assert(std::is_nothrow_move_assignable_v<PyResult>);
static_assert(std::is_move_constructible_v<BasicResult<std::unique_ptr<int>, PyError>>);
static_assert(!std::is_copy_constructible_v<BasicResult<std::unique_ptr<int>, PyError>>);

}  // namespace result_test
}  // namespace vq
