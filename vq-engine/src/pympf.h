#pragma once
// Multiple-precision binary floats and the mpf value kind. MPFR stays behind
// this header: only the numeric modules include it.
#include <mpfr.h>

#include <cstdint>
#include <utility>

#include "py.h"

namespace vq {

// One multiple-precision binary float held by value. Its precision is the
// width of its significand storage, a whole number of 64-bit words.
class MpFloat {
 public:
  // NaN of the given width.
  explicit MpFloat(uint64_t bits = 64) { mpfr_init2(v_, static_cast<mpfr_prec_t>(bits)); }
  MpFloat(const MpFloat& o) {
    mpfr_init2(v_, mpfr_get_prec(o.v_));
    mpfr_set(v_, o.v_, MPFR_RNDN);
  }
  MpFloat(MpFloat&& o) noexcept {
    mpfr_init2(v_, mpfr_get_prec(o.v_));
    mpfr_swap(v_, o.v_);
  }
  ~MpFloat() { mpfr_clear(v_); }
  MpFloat& operator=(const MpFloat& o) {
    if (this != &o) {
      mpfr_set_prec(v_, mpfr_get_prec(o.v_));
      mpfr_set(v_, o.v_, MPFR_RNDN);
    }
    return *this;
  }
  MpFloat& operator=(MpFloat&& o) noexcept {
    mpfr_swap(v_, o.v_);
    return *this;
  }

  mpfr_ptr raw() { return v_; }
  mpfr_srcptr raw() const { return v_; }
  uint64_t precision() const { return static_cast<uint64_t>(mpfr_get_prec(v_)); }

 private:
  mpfr_t v_;
};

// The payload of an mpf value.
struct MpfBox : PyBox {
  explicit MpfBox(MpFloat v) : x(std::move(v)) {}
  MpFloat x;
};
inline const MpFloat& value_mpf(const PyValue& v) { return v.box<MpfBox>().x; }

}  // namespace vq
