// The canonical order of expressions, structural equality, free symbols.
#include <algorithm>

#include "symbolic/sym.h"

namespace vq {

namespace {

std::strong_ordering cmp_lists(const std::vector<SymExpr>& a, const std::vector<SymExpr>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto c = sym_cmp(a[i], b[i]);
    if (c != 0) return c;
  }
  return a.size() <=> b.size();
}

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

}  // namespace

std::strong_ordering sym_cmp(const SymExpr& a, const SymExpr& b) {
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
    case SymTag::Pow:  // {base, exponent}: base first, then exponent
      return cmp_lists(a.args(), b.args());
    case SymTag::Func:
      if (a.func() != b.func()) return a.func() <=> b.func();
      return sym_cmp(a.arg(), b.arg());
    default:  // Pi, E, Zoo, Nan
      return std::strong_ordering::equal;
  }
}

bool sym_eq(const SymExpr& a, const SymExpr& b) {
  if (a.node() == b.node()) return true;
  if (a.tag() != b.tag()) return false;
  switch (a.tag()) {
    case SymTag::Number:
      return a.num() == b.num();
    case SymTag::Symbol:
      return a.name() == b.name();
    case SymTag::Add:
    case SymTag::Mul:
    case SymTag::Pow: {
      const auto& x = a.args();
      const auto& y = b.args();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!sym_eq(x[i], y[i])) return false;
      return true;
    }
    case SymTag::Func:
      return a.func() == b.func() && sym_eq(a.arg(), b.arg());
    default:
      return true;
  }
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
