#include "process/child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "support/process.h"

namespace vq {
namespace child_process_test {

TEST(ChildProcess, CapturesBothStreamsAndTheExitCode) {
  ChildOptions options;
  options.out = ChildStream::Pipe;
  options.err = ChildStream::Pipe;
  BasicResult<ChildOutput, RunError> run =
      run_child({"sh", "-c", "printf out; printf 'one\\ntwo\\r\\n\\n' >&2; exit 3"}, options);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out, "out");
  EXPECT_EQ(exit_status_text(run->status), "exit code: 3");
  EXPECT_EQ(last_error_line(run->err), "two");
}

TEST(ChildProcess, ArgumentsAreNeverReadByAShell) {
  ChildOptions options;
  options.out = ChildStream::Pipe;
  BasicResult<ChildOutput, RunError> run = run_child({"printf", "%s|", "$(echo no) ; `x` > f", "*"}, options);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out, "$(echo no) ; `x` > f|*|");
}

TEST(ChildProcess, AMissingProgramIsAStartError) {
  BasicResult<ChildOutput, RunError> run = run_child({"velqor-no-such-program"}, ChildOptions{});
  ASSERT_FALSE(run.ok());
  EXPECT_FALSE(run.error().started);
  EXPECT_EQ(run.error().message, "No such file or directory");
}

TEST(ChildProcess, ASignalIsNamed) {
  BasicResult<ChildOutput, RunError> run = run_child({"sh", "-c", "kill -SEGV $$"}, ChildOptions{});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(exit_status_text(run->status), "signal: 11 (SIGSEGV)");
  EXPECT_FALSE(run->status.success());
}

TEST(ChildProcess, WritingToADeadChildIsAnErrorNotTheEnd) {
  ChildOptions options;
  options.in = ChildStream::Pipe;
  BasicResult<Child, std::string> child = start_child({"true"}, options);
  ASSERT_TRUE(child.ok());
  std::string big(1 << 20, 'x');
  ::usleep(50000);
  BasicResult<Unit, std::string> wrote = write_all(child->in_fd(), big);
  ASSERT_FALSE(wrote.ok());
  EXPECT_EQ(wrote.error(), "Broken pipe");
  EXPECT_TRUE(wait_child(*child)->success());
}

// A second child must not inherit the first child's input pipe: if it did,
// the first would never see the end of its input while the second runs.
TEST(ChildProcess, PipeEndsStayWithThisProcess) {
  ChildOptions first_options;
  first_options.in = ChildStream::Pipe;
  first_options.out = ChildStream::Pipe;
  BasicResult<Child, std::string> first = start_child({"cat"}, first_options);
  ASSERT_TRUE(first.ok());
  ChildOptions second_options;
  second_options.out = ChildStream::Pipe;
  BasicResult<Child, std::string> second = start_child({"sleep", "5"}, second_options);
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(write_all(first->in_fd(), "abc").ok());
  auto started = std::chrono::steady_clock::now();
  BasicResult<ChildOutput, std::string> out = collect_child(*first);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->out, "abc");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  ::kill(second->pid(), SIGKILL);
}

TEST(ChildProcess, NullStreamsReadNothingAndSwallowOutput) {
  ChildOptions options;
  options.out = ChildStream::Pipe;
  BasicResult<ChildOutput, RunError> run = run_child({"sh", "-c", "cat; echo done; echo lost >&2"}, options);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out, "done\n");
}

TEST(ChildProcess, TheChildRunsInTheFolderAsked) {
  testing::TempFolder dir;
  ChildOptions options;
  options.out = ChildStream::Pipe;
  options.cwd = dir.path();
  BasicResult<ChildOutput, RunError> run = run_child({"pwd"}, options);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(ChildProcess, LastErrorLine) {
  struct Case {
    std::string err, line;
  } cases[] = {
      {"", ""},
      {"  \n\n", ""},
      {"only", "only"},
      {"first\nbad seek\n", "bad seek"},
      {"a\r\nb\r\n", "b"},
      {"x\nbroken \xff byte\n  ", "broken \xef\xbf\xbd byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(last_error_line(c.err), c.line) << c.err;
}

}  // namespace child_process_test
}  // namespace vq
