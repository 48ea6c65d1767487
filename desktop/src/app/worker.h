#pragma once
// The one message type of the worker channel: what a compute, reading or
// figure worker sends back, with the generation it was started for. The
// update applies a result only while its generation is still current.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/channel.h"
#include "compute/answer.h"
#include "compute/figure.h"
#include "compute/reading.h"

namespace vq {

// A computation's answer, with its figures (empty unless solved) drawn for
// the theme of the job.
struct Computed {
  Answer answer;
  std::vector<DrawnFigure> figures;
  uint64_t generation = 0;  // the compute generation
  bool dark = false;
};

// A figure drawn again at a new width or for the other theme.
struct FigureDrawn {
  std::shared_ptr<const FigureImage> image;  // none when drawing failed or panicked
  uint64_t generation = 0;                   // the compute generation of the figure's answer
  uint64_t index = 0;                        // the figure's place in the page's list
  uint32_t width = 0;                        // the pixel width drawn
  bool enlarged = false;
  bool dark = false;
};

// A question read.
struct Read {
  std::string question;  // trimmed
  ReadOutcome outcome;
  uint64_t generation = 0;  // the reading generation
};

using WorkerResult = std::variant<Read, Computed, FigureDrawn>;

using WorkerSender = Channel<WorkerResult>::Sender;
using WorkerReceiver = Channel<WorkerResult>::Receiver;

}  // namespace vq
