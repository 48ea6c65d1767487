#pragma once
// The engine's dynamic value: a kind tag and a payload of at most two machine
// words, with eighteen kinds that follow Python's built-in types. Larger
// payloads live in shared boxes behind single-threaded reference counts;
// lists, dicts and sets are shared and mutable in place.
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bignum.h"
#include "base/block_pool.h"
#include "base/rc.h"
#include "base/result.h"

namespace vq {

enum class PyKind : uint8_t {
  None,
  Bool,
  Int,
  BigInt,
  Float,
  Complex,
  Fraction,
  Str,
  List,
  Tuple,
  Dict,
  Set,
  Function,
  Regex,
  Match,
  Sym,
  Poly,
  Mpf,
};
inline constexpr int kPyKindCount = 18;

// The kinds of two operands as one number, so that one comparison picks the
// row of an operator.
constexpr unsigned py_kind_pair(PyKind a, PyKind b) { return static_cast<unsigned>(a) << 8 | static_cast<unsigned>(b); }

// The type name of a kind ("NoneType", "int", "re.Pattern", ...); the two
// symbolic kinds have none and give "".
std::string_view py_type_name(PyKind kind);

enum class PyErrorKind : uint8_t { Value, ZeroDivision, Overflow, Type, Key, Index, Unsupported, Other };

struct PyError {
  PyErrorKind kind = PyErrorKind::Other;
  std::string message;  // empty for ZeroDivision, Overflow and Index

  // "ZeroDivision", or `Value("message")` style for the kinds with a message.
  std::string debug_text() const;
  friend bool operator==(const PyError&, const PyError&) = default;
};

PyError py_value_error(std::string message);
PyError py_type_error(std::string message);
PyError py_key_error(std::string message);
PyError py_unsupported(std::string message);
PyError py_other_error(std::string message);
PyError py_zero_division();
PyError py_overflow();
PyError py_index_error();

class PyValue;
struct ListBox;
struct TupleBox;
struct DictBox;
struct SetBox;
struct PyFunction;
template <class T>
using PyResultOf = BasicResult<T, PyError>;
using PyResult = PyResultOf<PyValue>;
using PyStatus = PyResultOf<Unit>;

// Base of every shared payload. The destructor is virtual so that a value can
// drop a payload whose type lives in another module (patterns, expressions).
struct PyBox : RcCounted {
  virtual ~PyBox() = default;
};

// Guards the in-place mutation of a container: reads nest, a write excludes
// everything else. A conflict is a programming error and stops the program.
struct BorrowState {
  int32_t state = 0;  // > 0 readers, -1 writer
};
class SharedBorrow {
 public:
  explicit SharedBorrow(BorrowState& b);
  ~SharedBorrow() { --b_.state; }
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;

 private:
  BorrowState& b_;
};
class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(BorrowState& b);
  ~ExclusiveBorrow() { b_.state = 0; }
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;

 private:
  BorrowState& b_;
};

class PyValue {
 public:
  PyValue() : kind_(PyKind::None) { u_.i = 0; }
  PyValue(const PyValue& o) : kind_(o.kind_) {
    copy_payload(o);
    if (o.is_shared()) ++u_.box->refs;
  }
  PyValue(PyValue&& o) noexcept : kind_(o.kind_) {
    copy_payload(o);
    o.kind_ = PyKind::None;
  }
  ~PyValue() {
    if (is_shared()) release();
  }
  PyValue& operator=(const PyValue& o) {
    PyValue copy(o);
    swap(copy);
    return *this;
  }
  PyValue& operator=(PyValue&& o) noexcept {
    PyValue moved(std::move(o));
    swap(moved);
    return *this;
  }
  void swap(PyValue& o) noexcept {
    std::swap(kind_, o.kind_);
    std::swap(u_, o.u_);
  }

  static PyValue from_bool(bool b) {
    PyValue v(PyKind::Bool);
    v.u_.i = b ? 1 : 0;
    return v;
  }
  static PyValue from_int(int64_t i) {
    PyValue v(PyKind::Int);
    v.u_.i = i;
    return v;
  }
  static PyValue from_float(double f) {
    PyValue v(PyKind::Float);
    v.u_.fl = {f, 0};
    return v;
  }
  static PyValue from_complex(double re, double im) {
    PyValue v(PyKind::Complex);
    v.u_.c.re = re;
    v.u_.c.im = im;
    return v;
  }
  // Takes one holder of a newly made box of the given shared kind.
  static PyValue from_box(PyKind kind, PyBox* box) {
    PyValue v(kind);
    v.u_.box = box;
    ++box->refs;
    return v;
  }

  PyKind kind() const { return kind_; }
  friend unsigned py_kind_pair(const PyValue& a, const PyValue& b) { return py_kind_pair(a.kind_, b.kind_); }
  bool is(PyKind k) const { return kind_ == k; }
  bool is_none() const { return kind_ == PyKind::None; }
  bool is_shared() const { return (kSharedKinds >> static_cast<unsigned>(kind_)) & 1u; }

  bool as_bool() const { return u_.i != 0; }
  int64_t as_int() const { return u_.i; }
  double as_float() const { return u_.fl.f; }
  double re() const { return u_.c.re; }
  double im() const { return u_.c.im; }
  const BigInt& as_bigint() const;
  const Rational& as_fraction() const;
  std::string_view as_str() const;
  ListBox& list() const;
  TupleBox& tuple() const;
  DictBox& dict() const;
  SetBox& set() const;
  PyFunction& function() const;
  // The given number a float stands for where a solve handed it to a
  // procedure with the text it was typed as (engine/typed_numbers.h), 0 for
  // any other value: copies keep it, and a value an operation makes has none.
  uint32_t given_place() const { return is(PyKind::Float) ? static_cast<uint32_t>(u_.fl.place) : 0; }
  void set_given_place(uint32_t place) {
    if (is(PyKind::Float)) u_.fl.place = place;
  }
  // The shared payload, for identity tests and for modules that own a kind's box.
  PyBox* box_ptr() const { return is_shared() ? u_.box : nullptr; }
  template <class Box>
  Box& box() const {
    return *static_cast<Box*>(u_.box);
  }

 private:
  // Big ints and every kind from Fraction on hold a box; one bit per kind, so
  // that each copy and destruction tests its kind with one instruction.
  static constexpr uint32_t kSharedKinds = ~uint32_t{0} << static_cast<unsigned>(PyKind::Fraction) |
                                           uint32_t{1} << static_cast<unsigned>(PyKind::BigInt);
  explicit PyValue(PyKind k) : kind_(k) { u_.i = 0; }
  void release();
  // Only a complex number and a float (its given place) use the payload's
  // second word, so the others copy one word. A value is mostly copied or
  // moved right after it was made, and reading both words at once would wait
  // for the narrower writes that made it.
  void copy_payload(const PyValue& o) {
    std::memcpy(&u_, &o.u_, sizeof(uint64_t));
    if (o.kind_ == PyKind::Complex || o.kind_ == PyKind::Float)
      std::memcpy(reinterpret_cast<char*>(&u_) + sizeof(uint64_t), reinterpret_cast<const char*>(&o.u_) + sizeof(uint64_t),
                  sizeof(uint64_t));
  }

  PyKind kind_;
  union Payload {
    int64_t i;
    double f;
    struct {
      double re, im;
    } c;
    struct {
      double f;
      uint64_t place;
    } fl;
    PyBox* box;
  } u_;
};
static_assert(sizeof(PyValue) <= 3 * sizeof(void*), "a value is at most three machine words");

struct BigIntBox : PyBox {
  explicit BigIntBox(BigInt v) : value(std::move(v)) {}
  BigInt value;
};
struct FractionBox : PyBox {
  explicit FractionBox(Rational&& v) : value(std::move(v)) {}
  // The value that make() returns, built in place: a moved rational would
  // allocate a new denominator.
  template <class Make>
  FractionBox(std::in_place_t, Make&& make) : value(make()) {}
  Rational value;
};
// The text of a str, never changed once made. Its bytes live either in the
// same allocation as the box (make_str, make_str_buffer) or in a string the
// box took over (make_str_owned), so that a str costs one allocation.
struct StrBox : PyBox {
  std::string_view text;  // UTF-8; positions and lengths elsewhere count characters
};
struct ListBox final : PyBox {
  // From the thread's pool of small blocks: lists are made and dropped about
  // as often as the short strs they hold (the result of a split).
  static void* operator new(size_t bytes) { return block_alloc(bytes); }
  static void operator delete(void* box, size_t bytes) { block_free(box, bytes); }
  std::vector<PyValue> items;
  BorrowState borrow;
};
struct TupleBox : PyBox {
  std::vector<PyValue> items;
};
struct DictBox : PyBox {
  std::vector<std::pair<PyValue, PyValue>> items;  // insertion order; keys found by py_eq
  BorrowState borrow;
};
struct SetBox : PyBox {
  std::vector<PyValue> items;  // distinct under py_eq, insertion order
  BorrowState borrow;
};

inline std::string_view PyValue::as_str() const { return box<StrBox>().text; }

using PyArgs = std::span<const PyValue>;
using PyCallable = std::function<PyResult(PyArgs)>;

// The payload of a function value: a shared callable with no name and no
// arity check of its own.
struct PyFunction : PyBox {
  explicit PyFunction(PyCallable f) : call(std::move(f)) {}
  PyCallable call;
};

// One keyword argument: name and value.
struct KwArg {
  std::string name;
  PyValue value;
};
using PyKwargs = std::span<const KwArg>;

// A loop over a value: live over a list (sees appends), a snapshot otherwise.
struct PyIter {
  Rc<ListBox> list;  // set for the live form
  size_t index = 0;
  std::vector<PyValue> snapshot;
  size_t position = 0;
};

// Constructors. The ones of unboxed kinds are inline: a value returned from
// another file arrives in memory written piece by piece, and reading it back
// whole waits for those writes (most of the cost of a str test's True).
inline PyValue make_none() { return PyValue(); }
inline PyValue make_bool(bool b) { return PyValue::from_bool(b); }
inline PyValue make_int(int64_t i) { return PyValue::from_int(i); }
inline PyValue make_float(double f) { return PyValue::from_float(f); }
inline PyValue make_complex(double re, double im) { return PyValue::from_complex(re, im); }
// An int when the value fits in 64 bits, else a big int (no size limit here).
PyValue make_integer(BigInt v);
// A Fraction (stays a Fraction when the denominator is 1).
PyValue make_fraction(Rational q);
// A Fraction of the rational that make() returns, built in its box.
template <class Make>
PyValue make_fraction_with(Make&& make) {
  return PyValue::from_box(PyKind::Fraction, new FractionBox(std::in_place, std::forward<Make>(make)));
}
PyValue make_str(std::string_view text);
PyValue make_str_owned(std::string text);
// A str of `size` bytes that the caller writes at *bytes before the value is
// used; they must be UTF-8.
PyValue make_str_buffer(size_t size, char** bytes);
PyValue make_list(std::vector<PyValue> items);
PyValue make_tuple(std::vector<PyValue> items);
// Takes the pairs as they are, without looking for equal keys.
PyValue make_dict(std::vector<std::pair<PyValue, PyValue>> items);
// Takes the items as they are, without looking for equal items.
PyValue make_set_raw(std::vector<PyValue> items);
PyValue make_function(PyCallable f);
// A list of floats, one per double, in order.
PyValue float_list_value(std::span<const double> xs);

// Basic operations.
PyValue clone_value(const PyValue& v);
void drop_py_value(PyValue&& v);
// The truth value; never fails.
bool py_truthy(const PyValue& v);
// Python's `is`; never fails.
bool py_is(const PyValue& a, const PyValue& b);
// bool or int as a 64-bit index; big int: Unsupported "an integer beyond 64 bits";
// other kinds: Type "an integer is required".
PyResultOf<int64_t> py_index(const PyValue& v);
// Calls a function value; other kinds: Type "object is not callable".
PyResult call_value(const PyValue& f, PyArgs args);
// The items of an iterable as copies; other kinds: Type "object is not iterable".
PyResultOf<std::vector<PyValue>> iter_values(const PyValue& v);
// The next character at *cursor (a byte offset into valid UTF-8) as a one-character
// str, advancing the cursor; nothing at the end of the text.
std::optional<PyValue> char_items_next(std::string_view text, size_t* cursor);
// A live iterator for a list, a snapshot of iter_values otherwise.
PyResultOf<PyIter> py_iter(const PyValue& v);
// The next item, or nothing when the loop is over.
std::optional<PyValue> py_iter_next(PyIter& it);
// The value of the first keyword argument with exactly this name, or nothing.
std::optional<PyValue> kwarg_lookup(PyKwargs kwargs, std::string_view name);

// The per-thread work budget: a step counter that never goes back, a limit
// (all ones means none) and a flag set when a step went past the limit.
inline constexpr uint64_t kNoWorkLimit = ~uint64_t{0};
namespace work_budget_cells {
// Every arithmetic operation counts a step, so a step is one decrement of a
// countdown and a test of its sign; the count and the limit are read off it
// out of line. The count is always `end - left` (modulo 2**64). `left` is the
// steps the countdown still allows, at most kMaxCountdown so that only a step
// past its end makes it negative: while the count is within the limit, `end`
// is the count at which the countdown ends (the limit, or earlier when the
// limit is further away than kMaxCountdown steps); past the limit, `left` is 0
// and `end` the count.
inline constexpr uint64_t kMaxCountdown = ~uint64_t{0} >> 1;
struct WorkBudget {
  uint64_t left = kMaxCountdown;
  uint64_t end = kMaxCountdown;
  uint64_t limit = kNoWorkLimit;
  bool limit_reached = false;
};
// An inline thread-local with constant initialisation: no wrapper call, no allocation.
inline thread_local WorkBudget budget;
// The budget through a pointer held in a register. Addressed that way, the
// processor hands one step's stored countdown straight to the next step's
// load; a fixed thread-segment address makes every step wait on the cache.
inline WorkBudget& budget_cell() {
  WorkBudget* cell = &budget;
  asm("" : "+r"(cell));
  return *cell;
}
// A step that took the countdown below zero: it is counted; decides it against the limit.
PyStatus count_work_step_past_countdown();
}  // namespace work_budget_cells
// The failure of a step past the limit: sets the flag, Unsupported "work limit".
PyError work_limit_exceeded();
// Counts one step; past the limit sets the flag and fails with Unsupported "work limit".
inline PyStatus count_work_step() {
  // The sign of the decremented countdown is the decrement's own flag, so a
  // step is one read-modify-write and one branch. The count wraps after 2**64
  // steps; with no limit that never fails.
  work_budget_cells::WorkBudget& cell = work_budget_cells::budget_cell();
  if (static_cast<int64_t>(--cell.left) >= 0) [[likely]]
    return Unit{};
  return work_budget_cells::count_work_step_past_countdown();
}
// Counts `steps` steps at once when the countdown allows every one of them,
// and says whether it did; otherwise counts none, so that the caller takes
// them one by one and meets the limit at the very operation that passes it.
// For loops that do in doubles what the operators would do step by step.
inline bool count_work_steps(uint64_t steps) {
  work_budget_cells::WorkBudget& cell = work_budget_cells::budget_cell();
  if (cell.left < steps) return false;
  cell.left -= steps;
  return true;
}
// Steps counted on this thread so far.
uint64_t work_steps_taken();
// Sets the limit the counter may reach; kNoWorkLimit removes it.
void set_work_limit(uint64_t limit);
// Returns the limit-reached flag and clears it.
bool take_work_limit_reached();
// How many more steps can be counted on this thread before one goes past the
// limit (0 once one has).
uint64_t work_steps_left();

}  // namespace vq
