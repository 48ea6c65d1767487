#pragma once
// The control channel's reader: standard input read line by line on a thread
// of its own ("control-input"), so that the window keeps drawing while it
// waits for the next line; each line goes to the window thread over a
// channel, followed by a repaint request.
#include <cstddef>
#include <optional>
#include <string>

#include "app/frame_context.h"
#include "automation/run.h"

namespace vq {

// The longest control line taken, in bytes without its line end. A step is
// a line of words or one JSON object, far shorter; the limit is that of a
// whole file read, and what it stops is an input that never ends its line
// (/dev/zero) taking all the memory.
inline constexpr size_t kControlLineLimit = size_t{256} << 20;

// The lines the control channel holds for the window. The window takes one
// a frame, and only when it has nothing else to do, so one line waiting is
// all it can use: the reader reads on only once that line is taken, and a
// faster writer is held back by the pipe.
inline constexpr size_t kControlQueueLines = 1;

// The thread's body: reads the file descriptor up to its end, sending each
// line without its "\n" (and one "\r" before it), then closes the channel.
// A byte order mark that starts the input is read as nothing. The input
// ends early, at the line where it happens, when
// - a line is not valid UTF-8: a message on standard error says so;
// - a read fails: a message on standard error says why ("the control input
//   ends at line 3: Input/output error");
// - a line is longer than `line_limit` bytes: a ControlRefusedLine is sent,
//   answered as a failed step;
// and the run's exit code (EXIT_CODE) is then 1: the steps after that line
// were never run.
// Ends at once, without closing, when the window has dropped its end.
void control_stdin_reader(const ControlSender& sender, const RepaintHandle& repaint, int fd = 0,
                          size_t line_limit = kControlLineLimit);

// Why the descriptor cannot give a control run its steps: "it is closed",
// "it is not open for reading", "Is a directory"; none where it can be
// read.
std::optional<std::string> control_input_refusal(int fd);

// Starts the reader of the file descriptor on the "control-input" thread
// with the platform's default stack, detached. A thread that cannot start
// leaves the channel closed, so that the run sees the end of its input.
void start_control_reader(ControlSender sender, RepaintHandle repaint, int fd = 0);

}  // namespace vq
