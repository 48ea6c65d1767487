#pragma once
// The signals that ask the program to end (SIGINT, SIGTERM, SIGHUP), caught
// so that a run ends its work in order: a recording keeps what it recorded
// and leaves an earlier video alone, a course ends its running lesson with
// it. The process then ends by the same signal, so that whoever started it
// sees how it ended.
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vq {

// From now on the signals are caught: the first one is remembered (later
// ones change nothing but are forwarded too), and the wake function is
// called on a thread of its own, from where it may wake the main loop.
void catch_ending_signals();

// What is called once such a signal has arrived (an empty function: nothing).
void on_ending_signal(std::function<void()> wake);

// The signal that asked the program to end; 0 while none has.
int ending_signal();

// A descriptor that turns readable when such a signal arrives and stays so
// (-1 before catch_ending_signals): a wait that polls it beside what it waits
// for ends when the program is asked to end.
int ending_signal_fd();

// "interrupted by {SIGNAME}": what a step, or a wait, that such a signal cut
// short says.
std::string interrupted_message(int signal);

// Writes the bytes to the descriptor as its reader takes them. Once the
// program has been asked to end, the reader gets half a second more in all
// (counted from the first write that noticed), then only what it takes at
// once: a reader that takes nothing cannot hold the program's end. Fails
// with the system's error text, or with interrupted_message when the bytes
// could not all be written in that time.
BasicResult<Unit, std::string> write_until_ended(int fd, std::string_view bytes);

// Sends each such signal on to that process as well (0: to none), so that a
// child runs no longer than we do; one that arrived already is sent at once.
void forward_ending_signals(pid_t pid);

// The environment entry a course gives the lessons it starts: it names the
// course's process ("VELQOR_COURSE_PROCESS={pid}").
std::string course_process_entry(pid_t course);

// A lesson started by a course ends as by SIGTERM when the course's process
// ends, however it ends (also by SIGKILL, which the course cannot forward):
// it keeps what it recorded, as for any SIGTERM. Nothing for another run.
// The entry is removed, so that the lesson's own children do not see it.
void end_with_course_process();

// Whether this is a lesson whose course's process has ended (so that the
// lesson is ending by the course's end, not by a signal of the user's): no
// one is left to take what the lesson made, or to be told where it is.
bool course_process_ended();

// The signal's name ("SIGTERM"), or "signal {N}" for one without a name here.
std::string signal_text(int signal);

// "VELQOR was ended by {SIGNAME}".
std::string ended_by_signal_message(int signal);

// Ends the process by the signal, with its default action (an exit code of
// 128 + the signal's number should the signal not end it).
[[noreturn]] void end_by_signal(int signal);

}  // namespace vq
