// Dynamic values: constructors, copying and dropping, truth, identity,
// indexes, calls and iteration.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/block_pool.h"
#include "base/copy_bytes.h"
#include "symbolic/poly.h"
#include "py/py.h"
#include "numeric/pympf.h"
#include "symbolic/sym.h"

namespace vq {

namespace {

// Builds the boxed kinds of dynamic value, frees a box when its count reaches zero, and answers
// the generic questions of truth, identity, index, call and iteration by switching on the kind.
// Values that share a box see each other's changes, so code here that reads a list, dict or set
// takes a SharedBorrow first, and a read that meets a change aborts the process. Ordinary failures
// travel back as PyError results instead. The name tables are indexed by enum value, so their
// order must follow the enums.
constexpr std::string_view kTypeNames[kPyKindCount] = {
    "NoneType", "bool", "int", "int", "float", "complex", "Fraction", "str", "list",
    "tuple", "dict", "set", "function", "re.Pattern", "re.Match", "", "", "mpf",
};

constexpr std::string_view kErrorKindNames[] = {"Value", "ZeroDivision", "Overflow", "Type",
                                                "Key", "Index", "Unsupported", "Other"};

// Ends the process rather than returning an error, so a caller can rely on the borrow being
// granted once the constructor returns.
[[noreturn]] void borrow_conflict(const char* what) {
  std::fprintf(stderr, "fatal: %s\n", what);
  std::abort();
}

// A str whose bytes follow the box in its allocation. Short ones come from
// the thread's pool of small blocks: most strs are short and short-lived.
struct InlineStrBox final : StrBox {
  // One block holds the box and then its bytes, and text already spans all of them although they
  // are still unwritten. The length of text must not change later, because operator delete
  // computes the block size from it.
  static InlineStrBox* make(size_t size) {
    auto* box = new (block_alloc(sizeof(InlineStrBox) + size)) InlineStrBox();
    box->text = std::string_view(box->bytes(), size);
    return box;
  }
  char* bytes() { return reinterpret_cast<char*>(this + 1); }
  // Reached through the virtual destructor; the block's size is read from the
  // text before the box is destroyed.
  static void operator delete(InlineStrBox* box, std::destroying_delete_t) {
    const size_t bytes = sizeof(InlineStrBox) + box->text.size();
    // A destroying delete replaces the automatic destructor call, so the destructor has to be run
    // by hand before the block goes back.
    box->~InlineStrBox();
    block_free(box, bytes);
  }

 private:
  InlineStrBox() = default;
};

// A str that keeps the buffer of a string it was given.
struct OwnedStrBox final : StrBox {
  // The view is taken only after the string has reached its final place in the box; a view of the
  // parameter would dangle.
  explicit OwnedStrBox(std::string t) : owned(std::move(t)) { text = owned; }
  std::string owned;
};

template <class Box>
PyValue boxed(PyKind kind, Box* box) {
  return PyValue::from_box(kind, box);
}

}  // namespace

std::string_view py_type_name(PyKind kind) { return kTypeNames[static_cast<int>(kind)]; }

// Kinds built without a message print as the bare name, such as Overflow; the others print like
// Type("object is not callable"), with the message unescaped.
std::string PyError::debug_text() const {
  std::string name(kErrorKindNames[static_cast<int>(kind)]);
  switch (kind) {
    case PyErrorKind::ZeroDivision:
    case PyErrorKind::Overflow:
    case PyErrorKind::Index:
      return name;
    default:
      return name + "(\"" + message + "\")";
  }
}

PyError py_value_error(std::string message) { return {PyErrorKind::Value, std::move(message)}; }
PyError py_type_error(std::string message) { return {PyErrorKind::Type, std::move(message)}; }
PyError py_key_error(std::string message) { return {PyErrorKind::Key, std::move(message)}; }
PyError py_unsupported(std::string message) { return {PyErrorKind::Unsupported, std::move(message)}; }
PyError py_other_error(std::string message) { return {PyErrorKind::Other, std::move(message)}; }
PyError py_zero_division() { return {PyErrorKind::ZeroDivision, {}}; }
PyError py_overflow() { return {PyErrorKind::Overflow, {}}; }
PyError py_index_error() { return {PyErrorKind::Index, {}}; }

// A negative state marks a writer and a positive one counts readers, so nested reads are allowed:
// two at once leave the state at 2.
SharedBorrow::SharedBorrow(BorrowState& b) : b_(b) {
  if (b_.state < 0) borrow_conflict("a container was read while it was being changed");
  ++b_.state;
}
// Needs a state of exactly 0, so even a single open reader further up the same call chain is a
// conflict.
ExclusiveBorrow::ExclusiveBorrow(BorrowState& b) : b_(b) {
  if (b_.state != 0) borrow_conflict("a container was changed while it was in use");
  b_.state = -1;
}

// Expects a value that holds a box. The pointer is not cleared afterwards, so the caller must
// overwrite or discard it.
void PyValue::release() {
  if (--u_.box->refs == 0) delete u_.box;
}

const BigInt& PyValue::as_bigint() const { return box<BigIntBox>().value; }
const Rational& PyValue::as_fraction() const { return box<FractionBox>().value; }
// Gives a mutable box even from a const value: constness covers the handle, not the shared
// contents.
ListBox& PyValue::list() const { return box<ListBox>(); }
TupleBox& PyValue::tuple() const { return box<TupleBox>(); }
DictBox& PyValue::dict() const { return box<DictBox>(); }
SetBox& PyValue::set() const { return box<SetBox>(); }
PyFunction& PyValue::function() const { return box<PyFunction>(); }


// Anything that fits 64 signed bits becomes an Int: 2**63 - 1 is an Int and 2**63 a BigInt.
// py_truthy and py_index rely on a BigInt being out of that range, hence never zero.
PyValue make_integer(BigInt v) {
  if (v.fits_i64()) return PyValue::from_int(v.to_i64());
  return boxed(PyKind::BigInt, new BigIntBox(std::move(v)));
}
PyValue make_fraction(Rational q) { return boxed(PyKind::Fraction, new FractionBox(std::move(q))); }
// The caller must write all size bytes through *bytes before the text is read; the pointer is good
// only while the box lives.
PyValue make_str_buffer(size_t size, char** bytes) {
  InlineStrBox* box = InlineStrBox::make(size);
  *bytes = box->bytes();
  return boxed(PyKind::Str, box);
}
PyValue make_str(std::string_view text) {
  char* bytes = nullptr;
  PyValue v = make_str_buffer(text.size(), &bytes);
  copy_bytes(bytes, text);
  return v;
}
PyValue make_str_owned(std::string text) {
  // A text inside the string itself (a short one) is copied: its box is the
  // one allocation either way.
  if (text.size() < sizeof(std::string)) return make_str(text);
  // A longer text hands over its heap buffer without copying the characters. Where
  // sizeof(std::string) is 32, 31 bytes are copied and 32 bytes are kept.
  return boxed(PyKind::Str, new OwnedStrBox(std::move(text)));
}

PyValue make_list(std::vector<PyValue> items) {
  auto* box = new ListBox();
  box->items = std::move(items);
  return boxed(PyKind::List, box);
}
PyValue make_tuple(std::vector<PyValue> items) {
  auto* box = new TupleBox();
  box->items = std::move(items);
  return boxed(PyKind::Tuple, box);
}
// Pairs are stored in the given order with no look for equal keys, so distinct keys are the
// caller's duty.
PyValue make_dict(std::vector<std::pair<PyValue, PyValue>> items) {
  auto* box = new DictBox();
  box->items = std::move(items);
  return boxed(PyKind::Dict, box);
}
// Performs no duplicate check; the items must already be distinct.
PyValue make_set_raw(std::vector<PyValue> items) {
  auto* box = new SetBox();
  box->items = std::move(items);
  return boxed(PyKind::Set, box);
}
PyValue make_function(PyCallable f) { return boxed(PyKind::Function, new PyFunction(std::move(f))); }

PyValue float_list_value(std::span<const double> xs) {
  std::vector<PyValue> items;
  items.reserve(xs.size());
  for (double x : xs) items.push_back(PyValue::from_float(x));
  return make_list(std::move(items));
}

PyValue clone_value(const PyValue& v) { return v; }
// Binding to an rvalue reference moves nothing by itself; the local takes the value over so that
// it is dropped on return.
void drop_py_value(PyValue&& v) { PyValue gone(std::move(v)); }

bool py_truthy(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::None:
      return false;
    case PyKind::Bool:
      return v.as_bool();
    case PyKind::Int:
      return v.as_int() != 0;
    case PyKind::BigInt:
      return true;
    case PyKind::Float:
      return v.as_float() != 0.0;  // NaN compares unequal: true
    case PyKind::Complex:
      // A NaN part compares unequal to zero, so it makes the number true.
      return v.re() != 0.0 || v.im() != 0.0;
    case PyKind::Fraction:
      return !v.as_fraction().is_zero();
    case PyKind::Str:
      return !v.as_str().empty();
    case PyKind::List: {
      SharedBorrow b(v.list().borrow);
      return !v.list().items.empty();
    }
    case PyKind::Tuple:
      return !v.tuple().items.empty();
    case PyKind::Dict: {
      SharedBorrow b(v.dict().borrow);
      return !v.dict().items.empty();
    }
    case PyKind::Set: {
      SharedBorrow b(v.set().borrow);
      return !v.set().items.empty();
    }
    case PyKind::Function:
    case PyKind::Regex:
    case PyKind::Match:
      return true;
    case PyKind::Sym: {
      const SymExpr& e = value_sym(v);
      // Only a literal zero number is false; an expression that merely equals zero without having
      // been reduced to it is true.
      return !(e.is(SymTag::Number) && e.number().is_zero());
    }
    case PyKind::Poly:
      return !value_poly(v).coeffs.empty();
    case PyKind::Mpf:
      // Both signed zeros are false, and NaN is true as it is for Float.
      return !mpfr_zero_p(value_mpf(v).raw());
  }
  return true;
}

bool py_is(const PyValue& a, const PyValue& b) {
  switch (a.kind()) {
    case PyKind::None:
      return b.is_none();
    case PyKind::Bool:
      return b.is(PyKind::Bool) && a.as_bool() == b.as_bool();
    case PyKind::Int:
      // Only the small integers that Python caches are ever identical.
      return b.is(PyKind::Int) && a.as_int() == b.as_int() && a.as_int() >= -5 && a.as_int() <= 256;
    case PyKind::Str:
    case PyKind::List:
    case PyKind::Tuple:
    case PyKind::Dict:
    case PyKind::Set:
      // Equal contents are not enough: both values must hold the very same box.
      return b.kind() == a.kind() && a.box_ptr() == b.box_ptr();
    default:
      return false;
  }
}

PyResultOf<int64_t> py_index(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Bool:
      return int64_t{v.as_bool() ? 1 : 0};
    case PyKind::Int:
      return v.as_int();
    case PyKind::BigInt:
      // A separate error kind from the one below: the value is an integer, only too wide for the
      // result.
      return py_unsupported("an integer beyond 64 bits");
    default:
      return py_type_error("an integer is required");
  }
}

PyResult call_value(const PyValue& f, PyArgs args) {
  if (!f.is(PyKind::Function)) return py_type_error("object is not callable");
  // Hold the callable while it runs: it may drop the last other holder.
  PyValue keep = f;
  // Called through keep, since f is a reference whose target may be reassigned during the call.
  return keep.function().call(args);
}

// Steps through UTF-8 text one character per call; the cursor is a byte offset that starts at 0
// and must be passed back unchanged.
std::optional<PyValue> char_items_next(std::string_view text, size_t* cursor) {
  size_t i = *cursor;
  if (i >= text.size()) return std::nullopt;
  auto lead = static_cast<unsigned char>(text[i]);
  // The lead byte alone gives the length, and the following bytes are not checked: 0xC3 takes 2
  // bytes, 0xE2 takes 3.
  size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A sequence cut off by the end is shortened to what is left. With 3 bytes in all and 0xE2 at
  // offset 1, the length drops from 3 to 2.
  if (i + len > text.size()) len = text.size() - i;
  *cursor = i + len;
  return make_str(text.substr(i, len));
}

PyResultOf<std::vector<PyValue>> iter_values(const PyValue& v) {
  std::vector<PyValue> out;
  switch (v.kind()) {
    case PyKind::Str: {
      std::string_view text = v.as_str();
      size_t cursor = 0;
      while (auto c = char_items_next(text, &cursor)) out.push_back(std::move(*c));
      return out;
    }
    case PyKind::List: {
      SharedBorrow b(v.list().borrow);
      // The copy is complete before the borrow ends, so the caller may change the list while
      // walking the result.
      return v.list().items;
    }
    case PyKind::Set: {
      SharedBorrow b(v.set().borrow);
      return v.set().items;
    }
    case PyKind::Tuple:
      return v.tuple().items;
    case PyKind::Dict: {
      SharedBorrow b(v.dict().borrow);
      out.reserve(v.dict().items.size());
      // Iterating a dict yields its keys only.
      for (const auto& kv : v.dict().items) out.push_back(kv.first);
      return out;
    }
    default:
      return py_type_error("object is not iterable");
  }
}

// A list is walked live, while other iterables are copied up front and do not notice later
// changes.
PyResultOf<PyIter> py_iter(const PyValue& v) {
  PyIter it;
  if (v.is(PyKind::List)) {
    it.list = Rc<ListBox>(&v.list());
    return it;
  }
  it.snapshot = VQ_TRY(iter_values(v));
  return it;
}

std::optional<PyValue> py_iter_next(PyIter& it) {
  if (it.list) {
    // The borrow lasts for this one step, so a loop body may change the list between steps; the
    // size is read afresh each time, and items appended during the loop are visited too.
    SharedBorrow b(it.list->borrow);
    size_t i = it.index++;
    if (i < it.list->items.size()) return it.list->items[i];
    return std::nullopt;
  }
  if (it.position >= it.snapshot.size()) return std::nullopt;
  // Items are moved out of the snapshot, so it can be walked only once.
  return std::move(it.snapshot[it.position++]);
}

// The first match wins, and an absent name gives nullopt, which stays distinct from an argument
// passed as None.
std::optional<PyValue> kwarg_lookup(PyKwargs kwargs, std::string_view name) {
  for (const auto& kw : kwargs)
    if (kw.name == name) return kw.value;
  return std::nullopt;
}

}  // namespace vq
