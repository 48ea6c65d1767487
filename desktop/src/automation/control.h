#pragma once
// The control channel's reader: standard input read line by line on a thread
// of its own ("control-input"), so that the window keeps drawing while it
// waits for the next line; each line goes to the window thread over a
// channel, followed by a repaint request.
#include "app/frame_context.h"
#include "automation/run.h"

namespace vq {

// The thread's body: reads the file descriptor up to its end (or a read
// error, or a line that is not valid UTF-8), sending each line without its
// "\n" (and one "\r" before it), then closes the channel. Ends at once,
// without closing, when the window has dropped its end.
void control_stdin_reader(const ControlSender& sender, const RepaintHandle& repaint, int fd = 0);

// Starts the reader on the "control-input" thread with the platform's
// default stack, detached. A thread that cannot start leaves the channel
// closed, so that the run sees the end of its input.
void start_control_reader(ControlSender sender, RepaintHandle repaint);

}  // namespace vq
