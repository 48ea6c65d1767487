#include "numeric/mpprec.h"

namespace vq {
namespace {

// Constant-initialised, so reading it costs no thread-start hook.
thread_local uint64_t t_mp_precision = kDoubleModeBits;

}  // namespace

uint64_t current_mp_prec() { return t_mp_precision; }

bool mp_extended_mode() { return t_mp_precision > kDoubleModeBits; }

uint64_t mp_set_precision(uint64_t bits) {
  uint64_t previous = t_mp_precision;
  t_mp_precision = bits == 0 ? 1 : bits;
  return previous;
}

void mp_restore_precision(uint64_t bits) { t_mp_precision = bits; }

}  // namespace vq
