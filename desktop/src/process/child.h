#pragma once
// Child processes: outside programs (ffmpeg, the text-to-speech program, the
// program itself for a course lesson) started from an argument vector, never
// through a shell, with each standard stream connected to nothing, a pipe or
// this process's own stream.
//
// Every pipe end this process keeps is close-on-exec, so a second child never
// inherits the write end of another child's standard input (which would keep
// that child from ever seeing the end of its input). SIGPIPE is ignored in
// this process once the first child starts: a child that dies while we write
// to it is an error value ("Broken pipe"), not the end of the program.
//
// A child runs in a process group of its own unless asked otherwise:
// the signals a terminal sends to its foreground group (Ctrl-C, closing it)
// reach this program alone, which then ends its children in order (a
// recording's ffmpeg is told the video has ended and finishes the file).
// Such a child is started by a watchdog of its own: this program started
// again under another name ("velqor-watchdog"), between this process and
// the child, one for each child and for as long as it runs: the child's
// parent and the subreaper of all it starts, so that whatever the child's
// programs leave running as they end (in the background, in a session of
// their own with setsid, by a child that has ended: a double fork) comes to
// the watchdog, never to init. When the child ends, the watchdog ends what
// the child left in its group and everything it holds, and then ends as the
// child ended, so that this process sees the child's own end (it waits
// for the watchdog; Child::pid() is the child's). When this process
// ends, however it ends (also by SIGKILL), the watchdog sends the child's
// group its death signal and ends everything it holds, stubborn ones by
// SIGKILL; it waits for this process to have wholly ended first (it holds a
// pidfd of it), so that no group is held still while it could still be
// orphaned. It runs under a name of its own, so that what ends this program
// by its command line leaves it to do its work; a signal that asks it to
// end goes on to the child's group. Should a watchdog be killed, its child
// ends with it (its death signal), and what it held comes to this process,
// which ends it at once. Should a watchdog be stopped (SIGSTOP) when its
// child ends, this process kills it, ends what it held and takes the
// child's end itself. Should a watchdog be killed in the same moment as
// this process, what it held goes to init: the record it keeps in the
// user's data folder (process/records.h), whose open file the child and
// all it starts hold, names it, and another watchdog of this process, or
// the user's next run, ends it (end_what_killed_runs_left).
//
// A child in our group ends by its death signal when this process ends. A
// group ends with its child too: what a child left running in its group, or
// outside it, is ended when the child ends, and a wait ends with the child,
// never with what it left holding its pipes. This process is the subreaper
// of what it starts, so every orphan of what it started (a killed
// watchdog's, or a child in our group's) comes to it, and since it starts
// programs only here, every child of it that it did not start is one: it is
// ended whenever a child is waited for.
//
// A path reached through one of this process's descriptors
// ("/proc/self/fd/{N}/...", shell/files.h) in an argument, an environment
// entry or the working folder keeps descriptor N open in the child under
// the same number, so that the path reaches the same folder there; every
// other descriptor of ours is closed at exec. A child of its own group also
// holds its watchdog's record open, under a number of its own.
#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vq {

enum class ChildStream {
  Null,     // the null device
  Pipe,     // a pipe whose other end this process keeps
  Inherit,  // this process's own stream
};

struct ChildOptions {
  ChildStream in = ChildStream::Null;
  ChildStream out = ChildStream::Null;
  ChildStream err = ChildStream::Null;
  std::filesystem::path cwd;  // empty: this process's folder
  // "NAME=value" entries the child's environment holds besides ours. Its
  // PATH is always the one program_search_path gives (shell/programs.h).
  std::vector<std::string> env;
  // False: the child stays in our process group, and so in the terminal's
  // foreground group when we are (a child that writes to the terminal).
  bool own_group = true;
  // The signal the child (and, in a group of its own, its whole group, sent
  // by its watchdog) gets when this process ends, however it ends (also by
  // SIGKILL, which leaves no chance to end the child in order): its work is
  // of no use to anyone then, and it must not run on, nor write on.
  int death_signal = SIGKILL;
};

// How a child ended.
struct ExitStatus {
  bool exited = false;  // ended by exit(); otherwise by a signal
  int code = 0;         // the exit code when exited
  int signal = 0;       // the signal's number otherwise
  bool success() const { return exited && code == 0; }
};

// "exit code: N" for an exit, "signal: N (SIGNAME)" for a signal.
std::string exit_status_text(const ExitStatus& status);

// The signal's name ("SIGTERM"); none for a signal without a name here.
const char* signal_name(int sig);

// A child's own end, watched beside its watchdog's (Child): a watchdog
// stopped (SIGSTOP) once its child has ended would hold the run for as long
// as it stays stopped, so it is killed then, and the child's end is taken
// as the watchdog told it before it reaped the child, or, untold, from the
// child itself, which comes to this process with all the watchdog held.
// The child's end is its own, whatever became of its watchdog after it.
struct ProgramWatch {
  pid_t program = -1;
  int end = -1;              // reads as ended once the child has ended (a pidfd); -1: not watched
  int told = -1;             // where the watchdog tells the child's end (a pipe's read end); -1: nowhere
  bool taken_over = false;   // its watchdog was stopped after the child ended, and killed
  bool reaped_here = false;  // the child came to this process to be reaped
};

// What a child writes to its standard error pipe, piece by piece.
using ErrorPieces = std::function<void(std::string_view)>;

// A started child. The pipe ends this process keeps are closed when the
// object goes; a child not yet waited for is waited for then (so no zombie is
// left), after its standard input has been closed.
class Child {
 public:
  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  // The started program's own process; -1 once it has been waited for.
  pid_t pid() const { return program_; }
  // The pipe ends; -1 when that stream is not a pipe or has been closed.
  int in_fd() const { return in_; }
  int out_fd() const { return out_; }
  int err_fd() const { return err_; }
  bool own_group() const { return own_group_; }
  void close_in();

 private:
  friend BasicResult<Child, std::string> start_child(const std::vector<std::string>&, const ChildOptions&);
  friend BasicResult<ExitStatus, std::string> wait_child(Child&, const ErrorPieces&);
  friend BasicResult<Unit, std::string> feed_child(Child&, std::string_view, const ErrorPieces&);
  friend BasicResult<struct ChildOutput, std::string> collect_child(Child&);
  pid_t pid_ = -1;      // the process waited for: the child, or its watchdog
  pid_t program_ = -1;  // the child
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool own_group_ = false;
  ProgramWatch watch_;
};

// Starts argv[0] with the other elements as its arguments. A name without
// a slash is looked up only in the PATH's folders that no other user may
// change (find_on_path, shell/programs.h): none there is "No such file or
// directory", one there that another user may write "{path} is not run:
// {why}". A path from the working folder is this process's, also for a
// child that works elsewhere. Its interpreters are judged, and one named
// through env is found by the run (program_start, shell/programs.h): a
// program whose interpreter is refused is not run ("{path} is not run: its
// interpreter ..."). Fails with the system's error text ("No such file or
// directory") when the program cannot be started.
BasicResult<Child, std::string> start_child(const std::vector<std::string>& argv, const ChildOptions& options);

// Writes all bytes to the descriptor, blocking; the system's error text
// ("Broken pipe") when a write fails.
BasicResult<Unit, std::string> write_all(int fd, std::string_view bytes);

// Waits for the child to end (retrying on EINTR); a child of its own group
// takes what is left of its group with it (SIGKILL). Its pipes for standard
// output and error, when still open, are read while it runs, so the child
// cannot block on a full pipe, and what they hold when it has ended: the
// bytes dropped, but for those of standard error, which go to `on_error`
// when it is given. Fails with the system's error text.
BasicResult<ExitStatus, std::string> wait_child(Child& child, const ErrorPieces& on_error = {});

// Writes all bytes to the child's standard input pipe while taking what it
// writes to its standard error pipe (handed to `on_error`), so that neither
// waits for the other; the system's error text ("Broken pipe") when a write
// fails.
BasicResult<Unit, std::string> feed_child(Child& child, std::string_view bytes, const ErrorPieces& on_error);

// What a child run to its end produced.
struct ChildOutput {
  ExitStatus status;
  std::string out;  // captured standard output (when a pipe)
  std::string err;  // captured standard error (when a pipe)
};

// Waits for the child while reading its standard output and error pipes
// together (so neither can fill up and stall it), after closing its standard
// input pipe; the child's own end ends the wait, with what the pipes hold
// then (a program it left running in the background with a copy of a pipe
// is not waited for, and is ended with its group). Fails with the system's
// error text. Once the program is asked
// to end (an ending signal, shell/signals.h), the child's work is of no more
// use: it is sent SIGTERM, waited for, and the wait fails with
// "interrupted by {SIGNAME}".
BasicResult<ChildOutput, std::string> collect_child(Child& child);

// start_child, then collect_child. The error tells which of the two failed.
struct RunError {
  bool started = false;  // false: the program could not be started
  std::string message;   // the system's error text
};
BasicResult<ChildOutput, RunError> run_child(const std::vector<std::string>& argv, const ChildOptions& options);

// Ends what the watchdogs of this user's runs held where a watchdog was
// killed with its run, which left it no time to end it (the records of the
// watchdogs, kept in the user's data folder under "held", name it:
// process/records.h), and removes their records. Every start of a child of
// its own group does so first.
void end_what_killed_runs_left();

// The last line of a program's standard error: decoded as UTF-8 (invalid
// bytes as U+FFFD), trimmed of white space at both ends, then its last line
// (a carriage return before a line feed dropped); empty when nothing is left.
// A path it names through one of this process's descriptors (a program given
// its files so) is named where that folder is (shown_text): the line is
// taken while those descriptors are held.
std::string last_error_line(std::string_view err);

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace vq
