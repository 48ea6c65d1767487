// The readers of the cascade that are not built yet: each declines every
// clause, so a request that needs one falls back to the question reader or
// to "Not understood". A reader that is built moves out of this file.
#include "intent/cascade.h"

namespace vq {

RecogniserResult recognize_reset(const RequestWords&, std::string_view) { return Declines{}; }
RecogniserResult recognize_explain(const RequestWords&, IntentContext&) { return Declines{}; }
RecogniserResult recognize_on_screen(const RequestWords&, IntentContext&) { return Declines{}; }
RecogniserResult recognize_other_reading(const RequestWords&, IntentContext&) { return Declines{}; }
RecogniserResult recognize_target(const RequestWords&, IntentContext&) { return Declines{}; }
RecogniserResult recognize_search(const RequestWords&) { return Declines{}; }
RecogniserResult recognize_open(const RequestWords&, const std::vector<std::string>&) { return Declines{}; }

}  // namespace vq
