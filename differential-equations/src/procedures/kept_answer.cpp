// Kept answers of procedures, by their exact inputs.
#include "procedures/kept_answer.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/typed_numbers.h"
#include "py/kept.h"

namespace vq {

namespace {

// One answer's items as kept: a list value is kept as its items, so that
// every run that takes it gets a list of its own.
struct KeptItem {
  PyValue key;
  PyValue value;                               // unless a list
  std::optional<std::vector<PyValue>> items;  // a list's items
};
using KeptItems = std::vector<KeptItem>;

// Answers live from one run to the check's run right after it; a few more
// spare the answers that a figure asks for twice.
constexpr size_t kKeptAnswers = 4;

// Values no receiver can change, which every run may share: an inverse
// transform's complex poles among them.
bool is_scalar(const PyValue& v) {
  return v.is(PyKind::Float) || v.is(PyKind::Int) || v.is(PyKind::Bool) || v.is(PyKind::Str) ||
         v.is(PyKind::Complex);
}

void append_bytes(std::string& out, const void* bytes, size_t n) { out.append(static_cast<const char*>(bytes), n); }

// Appends the value's kind and contents; false for a kind the key cannot
// tell apart exactly.
bool append_key(std::string& out, const PyValue& v) {
  const PyKind kind = v.kind();
  out.push_back(static_cast<char>(kind));
  switch (kind) {
    case PyKind::None:
      return true;
    case PyKind::Bool:
    case PyKind::Int: {
      const int64_t n = v.as_int();
      append_bytes(out, &n, sizeof n);
      return true;
    }
    case PyKind::Float: {
      const double x = v.as_float();
      append_bytes(out, &x, sizeof x);
      // A float handed over for a text that said more than its double is
      // that text's number: another input than its double alone.
      if (const std::optional<Rational> typed = typed_reading(v)) out += typed->to_string() + ";";
      return true;
    }
    case PyKind::Str: {
      const std::string_view text = v.as_str();
      const uint64_t size = text.size();
      append_bytes(out, &size, sizeof size);
      out.append(text);
      return true;
    }
    case PyKind::List:
    case PyKind::Tuple: {
      std::vector<PyValue> items;
      if (kind == PyKind::Tuple) {
        items = v.tuple().items;
      } else {
        ListBox& box = v.list();
        SharedBorrow read(box.borrow);
        items = box.items;
      }
      const uint64_t size = items.size();
      append_bytes(out, &size, sizeof size);
      for (const PyValue& item : items)
        if (!append_key(out, item)) return false;
      return true;
    }
    default:
      return false;
  }
}

// The answer's items when it is a dict of keepable values.
std::optional<KeptItems> kept_items(const PyResult& answer) {
  if (!answer.ok() || !answer.value().is(PyKind::Dict)) return std::nullopt;
  DictBox& box = answer.value().dict();
  SharedBorrow read(box.borrow);
  KeptItems out;
  out.reserve(box.items.size());
  for (const auto& [key, value] : box.items) {
    if (!key.is(PyKind::Str)) return std::nullopt;
    if (is_scalar(value)) {
      out.push_back(KeptItem{key, value, std::nullopt});
      continue;
    }
    if (!value.is(PyKind::List)) return std::nullopt;
    ListBox& list = value.list();
    SharedBorrow read_list(list.borrow);
    for (const PyValue& item : list.items)
      if (!is_scalar(item)) return std::nullopt;
    out.push_back(KeptItem{key, PyValue(), list.items});
  }
  return out;
}

PyValue answer_of(const KeptItems& items) {
  std::vector<std::pair<PyValue, PyValue>> entries;
  entries.reserve(items.size());
  for (const KeptItem& item : items) entries.emplace_back(item.key, item.items ? make_list(*item.items) : item.value);
  return make_dict(std::move(entries));
}

}  // namespace

std::optional<std::string> exact_inputs_key(std::string_view key, std::span<const PyValue> inputs) {
  std::string out(key);
  out.push_back('\0');
  for (const PyValue& v : inputs)
    if (!append_key(out, v)) return std::nullopt;
  return out;
}

PyResult kept_answer(std::string_view key, std::span<const PyValue> inputs, const std::function<PyResult()>& compute) {
  if (!answers_may_be_kept()) return compute();
  std::optional<std::string> exact = exact_inputs_key(key, inputs);
  if (!exact) return compute();
  thread_local KeptResults<std::string, KeptItems, kKeptAnswers> kept;
  if (std::optional<KeptItems> items = kept.take(*exact)) return answer_of(*items);
  const uint64_t before = work_steps_taken();
  PyResult answer = compute();
  const uint64_t steps = work_steps_taken() - before;
  if (std::optional<KeptItems> items = kept_items(answer)) kept.keep(std::move(*exact), std::move(*items), steps);
  return answer;
}

}  // namespace vq
