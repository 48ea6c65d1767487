#pragma once
// The per-thread working precision of the multiple-precision side of the
// numeric library. Each thread starts at 53 bits; at 53 bits or fewer the
// library is in double mode (plain float answers), above it in extended mode
// (mpf answers rounded to the working precision). Light on purpose: code that
// only needs to know the mode includes this without the MPFR headers.
#include <cstdint>

namespace vq {

// The precision of every new thread: an IEEE-754 double's significand.
inline constexpr uint64_t kDoubleModeBits = 53;
// The largest precision a precision context accepts (2**24 bits, about five
// million decimal digits). Every multiple-precision number is allocated at the
// working precision, so a larger request would only exhaust memory; code that
// sets a precision directly keeps it within this bound too.
inline constexpr uint64_t kMaxMpPrecision = uint64_t{1} << 24;

// The calling thread's working precision in bits. Never fails.
uint64_t current_mp_prec();
// True when the working precision is above 53 bits. Never fails.
bool mp_extended_mode();
// Stores `bits` (0 is stored as 1) and returns the previous precision. Never fails.
uint64_t mp_set_precision(uint64_t bits);
// Stores `bits` unchanged; the counterpart of mp_set_precision. Never fails.
void mp_restore_precision(uint64_t bits);

}  // namespace vq
