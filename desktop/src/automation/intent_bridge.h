#pragma once
// The services of the computation bridge that intent recognition reads
// through: the capability search, a capability's form as a page would open
// it, and the titles of the figures of its answer.
#include "intent/context.h"

namespace vq {

// The bridge over this program's model; built once, read-only afterwards.
const IntentBridge& window_intent_bridge();

}  // namespace vq
