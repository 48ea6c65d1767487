#pragma once
// The one message type of the worker channel: what a compute, reading or
// figure worker sends back, with the generation it was started for.
#include <cstddef>
#include <cstdint>
#include <variant>

#include "app/channel.h"

namespace vq {

struct ComputedResult {
  uint64_t generation = 0;
};
struct FigureDrawnResult {
  uint64_t generation = 0;
  size_t figure_index = 0;
  bool enlarged = false;
};
struct ReadResult {
  uint64_t generation = 0;
};
using WorkerResult = std::variant<ComputedResult, FigureDrawnResult, ReadResult>;

using WorkerSender = Channel<WorkerResult>::Sender;
using WorkerReceiver = Channel<WorkerResult>::Receiver;

}  // namespace vq
