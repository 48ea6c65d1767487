// Canonical sums and products: flatten one level, collect like terms and
// equal bases, order by the canonical order.
#include <algorithm>

#include "symbolic/sym.h"

namespace vq {

namespace {

// Stable ascending sort by the canonical order of key(element). Short lists,
// the common case, take an insertion sort; longer ones a merge sort. Both are
// stable, so the result does not depend on which one ran.
template <class T, class Key>
void sort_canonical(std::vector<T>& v, Key key) {
  if (v.size() <= 20) {
    for (size_t i = 1; i < v.size(); ++i) {
      size_t j = i;
      while (j > 0 && sym_cmp(key(v[j]), key(v[j - 1])) < 0) {
        std::swap(v[j], v[j - 1]);
        --j;
      }
    }
  } else {
    std::stable_sort(v.begin(), v.end(), [&](const T& a, const T& b) { return sym_cmp(key(a), key(b)) < 0; });
  }
}

const SymExpr& self(const SymExpr& e) { return e; }

// Replaces every element of the given tag by its elements, one level deep
// (canonical inputs never nest deeper).
std::vector<SymExpr> flatten(std::vector<SymExpr> items, SymTag tag) {
  size_t extra = 0;
  bool any = false;
  for (const SymExpr& e : items)
    if (e.is(tag)) {
      any = true;
      extra += e.args().size();
    }
  if (!any) return items;
  std::vector<SymExpr> out;
  out.reserve(items.size() + extra);
  for (SymExpr& e : items) {
    if (e.is(tag)) {
      out.insert(out.end(), e.args().begin(), e.args().end());
    } else {
      out.push_back(std::move(e));
    }
  }
  return out;
}

struct Term {
  SymExpr rest;
  const SymNum* coeff;  // inside the term's own node, or the shared 1
  size_t index;         // position of the whole term in the flattened list
};

struct Factor {
  SymExpr base;
  SymExpr exponent;
  size_t index;  // position of the whole factor in the flattened list
};

// The base under which a factor of a canonical product was collected.
const SymExpr& base_key(const SymExpr& f) {
  static thread_local SymExpr e_leaf = sym_e();
  if (f.is(SymTag::Pow)) return f.base();
  if (f.is(SymTag::Func) && f.func() == SymFunc::Exp) return e_leaf;
  return f;
}

bool has_repeated_base(const std::vector<SymExpr>& factors) {
  std::vector<const SymExpr*> keys;
  keys.reserve(factors.size());
  for (const SymExpr& f : factors) keys.push_back(&base_key(f));
  std::sort(keys.begin(), keys.end(), [](const SymExpr* a, const SymExpr* b) { return sym_cmp(*a, *b) < 0; });
  for (size_t i = 1; i < keys.size(); ++i)
    if (sym_cmp(*keys[i], *keys[i - 1]) == 0) return true;
  return false;
}

// A number times one factor that is neither a number, a product nor a
// special value: the general rule reduces to this, without its maps.
std::optional<SymExpr> scale_one_factor(const SymExpr& n, const SymExpr& f) {
  if (!n.is(SymTag::Number)) return std::nullopt;
  switch (f.tag()) {
    case SymTag::Number:
    case SymTag::Mul:
    case SymTag::Zoo:
    case SymTag::Nan:
      return std::nullopt;
    default:
      break;
  }
  const SymNum& c = n.num();
  if (c.is_zero()) return sym_int(0);
  if (c.is_one()) return f;
  if (f.is(SymTag::Add)) return std::nullopt;  // distributed by the general rule
  return sym_raw_node(SymTag::Mul, {n, f});
}

SymExpr mul_impl(std::vector<SymExpr> factors, int depth) {
  if (factors.size() == 2) {
    if (auto r = scale_one_factor(factors[0], factors[1])) return *r;
    if (auto r = scale_one_factor(factors[1], factors[0])) return *r;
  }
  std::vector<SymExpr> flat = flatten(std::move(factors), SymTag::Mul);

  bool zoo = false, zero = false;
  for (const SymExpr& f : flat) {
    if (f.is(SymTag::Nan)) return sym_nan();
    if (f.is(SymTag::Zoo)) zoo = true;
    if (f.is(SymTag::Number) && f.num().is_zero()) zero = true;
  }
  if (zoo) return zero ? sym_nan() : sym_zoo();
  if (zero) return sym_int(0);

  SymNum c(1);
  std::vector<Factor> items;
  items.reserve(flat.size());
  SymExpr one = sym_int(1);
  for (size_t i = 0; i < flat.size(); ++i) {
    const SymExpr& f = flat[i];
    if (f.is(SymTag::Number)) {
      c *= f.num();
    } else if (f.is(SymTag::Func) && f.func() == SymFunc::Exp) {
      items.push_back({sym_e(), f.arg(), i});
    } else if (f.is(SymTag::Pow)) {
      items.push_back({f.base(), f.exponent(), i});
    } else {
      items.push_back({f, one, i});
    }
  }
  sort_canonical(items, [](const Factor& f) -> const SymExpr& { return f.base; });

  std::vector<SymExpr> out;
  out.reserve(items.size());
  bool spread = false;  // some power came back as a product and was spread out
  for (size_t i = 0; i < items.size();) {
    size_t j = i + 1;
    while (j < items.size() && sym_cmp(items[j].base, items[i].base) == 0) ++j;
    SymExpr p;
    if (j - i == 1) {
      // A base met once keeps its factor as given: a canonical factor is
      // already its own power, and re-powering a number's leftover root
      // (2**(-1/2) into 2**(1/2)/2) would move part of it into the
      // coefficient, so that -e and e would no longer share a term.
      p = flat[items[i].index];
    } else {
      std::vector<SymExpr> exponents;
      exponents.reserve(j - i);
      for (size_t k = i; k < j; ++k) exponents.push_back(items[k].exponent);
      p = sym_pow(items[i].base, sym_add(std::move(exponents)));
    }
    switch (p.tag()) {
      case SymTag::Number:
        c *= p.num();
        break;
      case SymTag::Mul:
        for (const SymExpr& f : p.args()) {
          if (f.is(SymTag::Number)) {
            c *= f.num();
          } else {
            out.push_back(f);
          }
        }
        spread = true;
        break;
      case SymTag::Zoo:
        return sym_zoo();
      case SymTag::Nan:  // an exponent sum of zoo and zoo
        return sym_nan();
      default:
        out.push_back(std::move(p));
    }
    i = j;
  }
  if (c.is_zero()) return sym_int(0);
  sort_canonical(out, self);

  // A spread-out power may bring back a base that another factor already
  // has (8**(1/2) gives 2*2**(1/2) beside a 2**(1/3)); collect once more so
  // that each base appears once.
  if (spread && depth < 4 && out.size() >= 2 && has_repeated_base(out)) {
    out.insert(out.begin(), sym_num(c));
    return mul_impl(std::move(out), depth + 1);
  }

  if (out.empty()) return sym_num(c);
  if (out.size() == 1) {
    if (c.is_one()) return out[0];
    if (out[0].is(SymTag::Add)) {
      std::vector<SymExpr> terms;
      terms.reserve(out[0].args().size());
      SymExpr cn = sym_num(c);
      for (const SymExpr& u : out[0].args()) terms.push_back(sym_mul({cn, u}));
      return sym_add(std::move(terms));
    }
  }
  if (!c.is_one()) out.insert(out.begin(), sym_num(c));
  return sym_raw_node(SymTag::Mul, std::move(out));
}

}  // namespace

std::pair<SymNum, SymExpr> split_coefficient(const SymExpr& e) {
  if (e.is(SymTag::Number)) return {e.num(), sym_int(1)};
  if (e.is(SymTag::Mul) && e.args()[0].is(SymTag::Number)) {
    const auto& fs = e.args();
    if (fs.size() == 2) return {fs[0].num(), fs[1]};
    return {fs[0].num(), sym_raw_node(SymTag::Mul, std::vector<SymExpr>(fs.begin() + 1, fs.end()))};
  }
  return {SymNum(1), e};
}

SymExpr scale_term(const SymNum& c, SymExpr t) {
  if (c.is_zero()) return sym_int(0);
  if (sym_is_one(t)) return sym_num(c);
  if (c.is_one()) return t;
  if (t.is(SymTag::Add)) {
    std::vector<SymExpr> terms;
    terms.reserve(t.args().size());
    SymExpr cn = sym_num(c);
    for (const SymExpr& u : t.args()) terms.push_back(sym_mul({cn, u}));
    return sym_add(std::move(terms));
  }
  std::vector<SymExpr> fs;
  if (t.is(SymTag::Mul)) {
    fs.reserve(t.args().size() + 1);
    fs.push_back(sym_num(c));
    fs.insert(fs.end(), t.args().begin(), t.args().end());
  } else {
    fs = {sym_num(c), std::move(t)};
  }
  return sym_raw_node(SymTag::Mul, std::move(fs));
}

SymExpr sym_add(std::vector<SymExpr> terms) {
  std::vector<SymExpr> flat = flatten(std::move(terms), SymTag::Add);

  int zoos = 0;
  for (const SymExpr& t : flat) {
    if (t.is(SymTag::Nan)) return sym_nan();
    if (t.is(SymTag::Zoo)) ++zoos;
  }
  if (zoos >= 2) return sym_nan();
  if (zoos == 1) return sym_zoo();

  static const SymNum kOne(1);
  SymNum k;
  std::vector<Term> items;
  items.reserve(flat.size());
  for (size_t i = 0; i < flat.size(); ++i) {
    if (flat[i].is(SymTag::Number)) {
      k += flat[i].num();
    } else {
      // The coefficient stays where it is; only the rest is new.
      const SymExpr& e = flat[i];
      if (e.is(SymTag::Mul) && e.args()[0].is(SymTag::Number)) {
        items.push_back({split_coefficient(e).second, &e.args()[0].num(), i});
      } else {
        items.push_back({e, &kOne, i});
      }
    }
  }
  sort_canonical(items, [](const Term& t) -> const SymExpr& { return t.rest; });

  std::vector<SymExpr> out;
  out.reserve(items.size() + 1);
  if (!k.is_zero()) out.push_back(sym_num(k));
  for (size_t i = 0; i < items.size();) {
    size_t j = i + 1;
    while (j < items.size() && sym_cmp(items[j].rest, items[i].rest) == 0) ++j;
    if (j - i == 1) {
      // A term met once is already c*t in canonical form.
      out.push_back(flat[items[i].index]);
    } else {
      SymNum c = *items[i].coeff;
      for (size_t m = i + 1; m < j; ++m) c += *items[m].coeff;
      if (!c.is_zero()) out.push_back(scale_term(c, items[i].rest));
    }
    i = j;
  }
  if (out.empty()) return sym_int(0);
  if (out.size() == 1) return out[0];
  // Rebuilt terms often come out in order already (the rests were sorted).
  if (!std::is_sorted(out.begin(), out.end(), [](const SymExpr& a, const SymExpr& b) { return sym_cmp(a, b) < 0; }))
    sort_canonical(out, self);
  return sym_raw_node(SymTag::Add, std::move(out));
}

SymExpr sym_mul(std::vector<SymExpr> factors) { return mul_impl(std::move(factors), 0); }

SymExpr sym_mul2(SymExpr a, SymExpr b) { return mul_impl({std::move(a), std::move(b)}, 0); }

SymExpr sym_neg(SymExpr a) { return mul_impl({sym_int(-1), std::move(a)}, 0); }

}  // namespace vq
