// The helpers of the plovent_sarik model: a depth-first traversal of a graph
// and three prime helpers over the sieve of Eratosthenes.
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/num.h"
#include "base/numtext.h"
#include "handwritten/models.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/text.h"

namespace vq {
namespace {

// The largest sieve the prime helpers build: 5,000,001 bytes.
constexpr int64_t kMaxSieve = 5000000;

PyError not_whole(std::string_view name) { return py_value_error(fmt::format("{} must be a whole number", name)); }
PyError above(std::string_view name, int64_t max) {
  return py_value_error(fmt::format("{} must be at most {} in size", name, max));
}

// The digits of a typed whole number: an optional sign, then digits with
// single underscores between them. Nothing for any other text.
std::optional<std::string> whole_number_digits(std::string_view text) {
  std::string out;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    if (text[0] == '-') out += '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '_' || text.back() == '_' || text.find("__") != std::string_view::npos) {
    return std::nullopt;
  }
  for (char c : text) {
    if (c == '_') continue;
    if (c < '0' || c > '9') return std::nullopt;
    out += c;
  }
  return out;
}

// A whole number argument from min to max, by the kind of value.
PyResultOf<int64_t> whole_number_arg(const PyValue& value, std::string_view name, int64_t min, int64_t max) {
  int64_t v = 0;
  if (value.is(PyKind::Bool)) {
    return not_whole(name);
  } else if (value.is(PyKind::Int)) {
    v = value.as_int();
  } else if (value.is(PyKind::BigInt)) {
    return above(name, max);
  } else if (value.is(PyKind::Float)) {
    const double x = value.as_float();
    if (!std::isfinite(x) || x != std::trunc(x)) return not_whole(name);
    if (std::fabs(x) >= 9.2e18) return above(name, max);
    v = static_cast<int64_t>(x);
  } else {
    const std::string text = py_str(value);
    const std::optional<std::string> digits = whole_number_digits(trim_unicode_space(text));
    if (!digits) return not_whole(name);
    const Int64Text parsed = parse_decimal_int64(*digits);
    if (parsed.status != IntTextStatus::Ok) return above(name, max);
    v = parsed.value;
  }
  if (v < min) return py_value_error(fmt::format("{} must be at least {}", name, min));
  if (v > max) return above(name, max);
  return v;
}

// One flag per number 0..n, 1 exactly for the primes.
std::vector<uint8_t> prime_sieve(uint64_t n) {
  std::vector<uint8_t> flags(n + 1, 1);
  flags[0] = 0;
  if (n >= 1) flags[1] = 0;
  for (uint64_t i = 2; i * i <= n; ++i) {
    if (!flags[i]) continue;
    for (uint64_t j = i * i; j <= n; j += i) flags[j] = 0;
  }
  return flags;
}

// The number of 1 flags, eight bytes at a time: each flag is 0 or 1, so the
// bits set in a word of eight flags are the flags set.
int64_t count_flags(const std::vector<uint8_t>& flags) {
  int64_t count = 0;
  size_t i = 0;
  for (; i + 8 <= flags.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, flags.data() + i, sizeof word);
    count += std::popcount(word);
  }
  for (; i < flags.size(); ++i) count += flags[i];
  return count;
}

// The entry of `key` in the graph (a dict's keys, an iterable's items) in the
// natural order.
PyResultOf<std::vector<PyValue>> sorted_values(const PyValue& graph, const PyValue& key) {
  const PyValue entry = VQ_TRY(get_item(graph, key));
  std::vector<PyValue> items;
  if (entry.is(PyKind::Dict)) {
    for (const auto& [k, v] : entry.dict().items) items.push_back(k);
  } else {
    items = VQ_TRY(iter_values(entry));
  }
  VQ_TRY(sort_values_natural(items));
  return items;
}

PyResult dfs(HelperArgs args) {
  const PyValue graph = VQ_TRY(fetch_helper_arg(args, 0, "graph", "_dfs"));
  const PyValue start = helper_arg_or_none(args, 1);
  std::vector<PyValue> visited{start};
  std::vector<PyValue> order{start};
  struct Frame {
    std::vector<PyValue> candidates;
    size_t position = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({VQ_TRY(sorted_values(graph, start))});
  while (!stack.empty()) {
    Frame& top = stack.back();
    std::optional<PyValue> next;
    while (top.position < top.candidates.size()) {
      const PyValue& candidate = top.candidates[top.position++];
      bool seen = false;
      for (const PyValue& v : visited) seen = seen || py_eq(candidate, v);
      if (!seen) {
        next = candidate;
        break;
      }
    }
    if (!next) {
      stack.pop_back();
      continue;
    }
    visited.push_back(*next);
    order.push_back(*next);
    std::vector<PyValue> neighbours = VQ_TRY(sorted_values(graph, *next));
    stack.push_back({std::move(neighbours)});
  }
  return make_list(std::move(order));
}

PyResult nth_prime(HelperArgs args) {
  const PyValue arg = VQ_TRY(fetch_helper_arg(args, 0, "n", "nth_prime"));
  const int64_t n = VQ_TRY(whole_number_arg(arg, "n", 1, 300000));
  uint64_t bound = 15;
  if (n > 5) {
    const double ln = std::log(static_cast<double>(n));
    const double product = static_cast<double>(n) * (ln + std::log(ln));
    // The product is below 5e6 for every n allowed, so truncation cannot overflow.
    bound = (product > 0 ? static_cast<uint64_t>(product) : 0) + 3;
  }
  const std::vector<uint8_t> flags = prime_sieve(bound);
  int64_t count = 0;
  for (size_t p = 0; p < flags.size(); ++p) {
    count += flags[p];
    if (count == n) return make_dict({{make_str("prime"), make_int(static_cast<int64_t>(p))}});
  }
  return py_value_error("internal bound too small");
}

PyResult prime_counting(HelperArgs args) {
  const PyValue arg = VQ_TRY(fetch_helper_arg(args, 0, "x", "prime_counting"));
  const int64_t x = VQ_TRY(whole_number_arg(arg, "x", 0, kMaxSieve));
  const int64_t count = x < 2 ? 0 : count_flags(prime_sieve(static_cast<uint64_t>(x)));
  return make_dict({{make_str("count"), make_int(count)}});
}

PyResult odd_sieve_count(HelperArgs args) {
  const PyValue arg = VQ_TRY(fetch_helper_arg(args, 0, "n", "_odd_sieve_count"));
  int64_t n = 0;
  if (arg.is(PyKind::Int)) {
    n = arg.as_int();
  } else {
    const double x = VQ_TRY(as_f64(arg));
    if (std::isnan(x)) {
      n = 0;
    } else if (x >= 9.223372036854775e18) {
      n = INT64_MAX;
    } else if (x <= -9.223372036854775e18) {
      n = INT64_MIN;
    } else {
      n = static_cast<int64_t>(x);
    }
  }
  if (n < 2) return make_int(0);
  // The sieve takes a byte per number, so the count is bounded as
  // prime_counting is rather than allocating without limit.
  if (n > kMaxSieve) return above("n", kMaxSieve);
  return make_int(count_flags(prime_sieve(static_cast<uint64_t>(n))));
}

}  // namespace

PyResult handwritten_plovent_sarik(std::string_view helper, HelperArgs args) {
  if (helper == "_dfs") return dfs(args);
  if (helper == "nth_prime") return nth_prime(args);
  if (helper == "prime_counting") return prime_counting(args);
  if (helper == "_odd_sieve_count") return odd_sieve_count(args);
  return no_hand_written("plovent_sarik", helper);
}

}  // namespace vq
