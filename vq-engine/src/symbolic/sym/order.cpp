// The canonical order of expressions, structural equality, free symbols.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include "symbolic/sym.h"

namespace vq {

namespace {

bool has_symbol(const SymExpr& e) {
  switch (e.tag()) {
    case SymTag::Symbol:
      return true;
    case SymTag::Add:
    case SymTag::Mul:
    case SymTag::Pow:
    case SymTag::Func:
      return std::any_of(e.args().begin(), e.args().end(), has_symbol);
    default:
      return false;
  }
}

// Expressions built step by step (the coefficients of a series) share their
// subtrees, and two of them can hold distinct copies of one large shape: a
// walk of both trees then enters the same pair of shared nodes exponentially
// often. A comparison first walks the trees as they are, with a budget of
// pairs of compound nodes; past kPlainComparePairs it starts again,
// remembering the outcome for every pair of nodes, so that each pair is
// compared once. Small comparisons never pay for the table.
constexpr uint64_t kPlainComparePairs = 4096;

struct NodePairHash {
  size_t operator()(const std::pair<const SymNode*, const SymNode*>& p) const {
    const auto a = reinterpret_cast<uintptr_t>(p.first);
    const auto b = reinterpret_cast<uintptr_t>(p.second);
    return std::hash<uintptr_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
  }
};

using PairTable = std::unordered_map<std::pair<const SymNode*, const SymNode*>, std::strong_ordering, NodePairHash>;

struct CompareWalk {
  // Pairs of compound nodes the plain walk may still enter; at 0 it gives up
  // (and what it returns from there on means nothing). A remembering walk
  // keeps it at 0, so that every pair goes through the table.
  uint64_t budget = kPlainComparePairs;
  bool gave_up = false;
  PairTable* known = nullptr;
};

std::strong_ordering cmp_walk(const SymExpr& a, const SymExpr& b, CompareWalk& w);

std::strong_ordering cmp_lists(const std::vector<SymExpr>& a, const std::vector<SymExpr>& b, CompareWalk& w) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto c = cmp_walk(a[i], b[i], w);
    if (c != 0) return c;
  }
  return a.size() <=> b.size();
}

std::strong_ordering cmp_compound(const SymExpr& a, const SymExpr& b, CompareWalk& w) {
  switch (a.tag()) {
    case SymTag::Add:
    case SymTag::Mul:
    case SymTag::Pow:  // {base, exponent}: base first, then exponent
      return cmp_lists(a.args(), b.args(), w);
    default:  // Func
      if (a.func() != b.func()) return a.func() <=> b.func();
      return cmp_walk(a.arg(), b.arg(), w);
  }
}

[[gnu::noinline]] std::strong_ordering cmp_remembered(const SymExpr& a, const SymExpr& b, CompareWalk& w) {
  if (w.known == nullptr) {
    w.gave_up = true;
    return std::strong_ordering::equal;
  }
  const std::pair<const SymNode*, const SymNode*> key(a.node(), b.node());
  auto found = w.known->find(key);
  if (found != w.known->end()) return found->second;
  const std::strong_ordering c = cmp_compound(a, b, w);
  w.known->emplace(key, c);
  return c;
}

std::strong_ordering cmp_walk(const SymExpr& a, const SymExpr& b, CompareWalk& w) {
  if (a.node() == b.node()) return std::strong_ordering::equal;
  if (a.tag() != b.tag()) return a.tag() <=> b.tag();
  switch (a.tag()) {
    case SymTag::Number:
      return a.num() <=> b.num();
    case SymTag::Symbol: {
      // Byte order: char_traits<char> compares as unsigned char.
      int c = a.name().compare(b.name());
      return c <=> 0;
    }
    case SymTag::Add:
    case SymTag::Mul:
    case SymTag::Pow:
    case SymTag::Func:
      break;
    default:  // Pi, E, Zoo, Nan
      return std::strong_ordering::equal;
  }
  ++sym_detail::work_steps;
  if (w.budget == 0) [[unlikely]]
    return cmp_remembered(a, b, w);
  --w.budget;
  return cmp_compound(a, b, w);
}

}  // namespace

std::strong_ordering sym_cmp(const SymExpr& a, const SymExpr& b) {
  CompareWalk plain;
  const std::strong_ordering c = cmp_walk(a, b, plain);
  if (!plain.gave_up) [[likely]]
    return c;
  PairTable known;
  CompareWalk remembering{0, false, &known};
  return cmp_walk(a, b, remembering);
}

namespace {

// Structural equality of the plain walk: 1 equal, 0 different, -1 when the
// budget of pairs of compound nodes ran out.
int eq_walk(const SymExpr& a, const SymExpr& b, uint64_t& budget) {
  if (a.node() == b.node()) return 1;
  if (a.tag() != b.tag()) return 0;
  switch (a.tag()) {
    case SymTag::Number:
      return a.num() == b.num();
    case SymTag::Symbol:
      return a.name() == b.name();
    case SymTag::Add:
    case SymTag::Mul:
    case SymTag::Pow:
    case SymTag::Func: {
      if (a.args().size() != b.args().size()) return 0;
      if (a.is(SymTag::Func) && a.func() != b.func()) return 0;
      ++sym_detail::work_steps;
      if (budget == 0) [[unlikely]]
        return -1;
      --budget;
      const auto& x = a.args();
      const auto& y = b.args();
      for (size_t i = 0; i < x.size(); ++i) {
        const int e = eq_walk(x[i], y[i], budget);
        if (e != 1) return e;
      }
      return 1;
    }
    default:
      return 1;
  }
}

}  // namespace

bool sym_eq(const SymExpr& a, const SymExpr& b) {
  uint64_t budget = kPlainComparePairs;
  const int e = eq_walk(a, b, budget);
  if (e >= 0) [[likely]]
    return e == 1;
  // Shared parts: the comparison that remembers pairs decides.
  return sym_cmp(a, b) == 0;
}

void sym_free_symbols(const SymExpr& e, std::vector<std::string>& names) {
  switch (e.tag()) {
    case SymTag::Symbol:
      if (std::find(names.begin(), names.end(), e.name()) == names.end()) names.push_back(e.name());
      return;
    case SymTag::Add:
    case SymTag::Mul:
    case SymTag::Pow:
    case SymTag::Func:
      for (const SymExpr& a : e.args()) sym_free_symbols(a, names);
      return;
    default:
      return;
  }
}

bool sym_is_constant(const SymExpr& e) { return !has_symbol(e); }

bool sym_is_one(const SymExpr& e) { return e.is(SymTag::Number) && e.num().is_one(); }

}  // namespace vq
