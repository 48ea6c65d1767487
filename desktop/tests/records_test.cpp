// The records of what the watchdogs hold, as the runs of one user meet
// them: runs (this test program, run as the ordinary user, uid 65534, with
// its data folder in the test's own folder) that share one folder of
// records, some killed together with their watchdogs, some in a pid
// namespace of their own; what a killed run left is ended by the next run,
// and nothing else: not a run that lives, wherever it runs, nor a process
// that reads the folder, nor one that holds a file that took a record's
// inode number once the record had gone, nor one that holds a file put in
// the folder under a record's name; a folder that cannot be written, or
// whose file system does not answer, or a run that sees another pid
// namespace's /proc, ends what it can and says what it cannot.
#include "process/records.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "process/child.h"
#include "shell/datadir.h"
#include "shell/files.h"
#include "support/disk.h"
#include "support/process.h"
#include "support/runs.h"
#include "support/silent_disk.h"
#include "support/user_files.h"

namespace vq {
namespace records_test {

using testing::all_watchdogs_of;
using testing::all_writers_gone;
using testing::end_run;
using testing::ordinary_home;
using testing::OrdinaryRun;
using testing::sleepers_holding;
using testing::TempFolder;
using testing::wait_for_words;
using testing::wait_until;

// Run as a program of its own by the tests below
// (testing::run_children_for_another_test).
TEST(Records, RunForAnotherTest) { testing::run_children_for_another_test(); }

OrdinaryRun start_run(const std::filesystem::path& home, const std::string& spec,
                      const std::vector<std::string>& before = {}) {
  return testing::start_run(home, spec, "Records.RunForAnotherTest", before);
}

// The folder of the records of the runs whose data folder is in `home`.
std::filesystem::path records_of(const std::filesystem::path& home) { return home / "VELQOR" / "held"; }

// The names in the folder; none where it is not there.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) ? testing::entry_names(folder) : std::vector<std::string>{};
}

// What the run said of its children: its "started" and "ended: ..." lines
// (the test program says what it runs around them).
std::string said_of_children(const OrdinaryRun& run) {
  std::string lines;
  for (size_t at = 0; at < run.said.size();) {
    size_t end = run.said.find('\n', at);
    if (end == std::string::npos) end = run.said.size();
    const std::string line = run.said.substr(at, end - at);
    if (line == "started" || line.starts_with("ended: ")) lines += line + "\n";
    at = end + 1;
  }
  return lines;
}

// How many times the text holds the piece.
size_t times_in(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

// A pipe whose write end the runs started while `inherited` holds get (and
// all their programs with them), as a mark of what runs on.
struct Mark {
  int fds[2] = {-1, -1};
  Mark() {
    if (::pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
  }
  void inherited(bool on) const { ::fcntl(fds[1], F_SETFD, on ? 0 : FD_CLOEXEC); }
};

// The run a shell that runs it under `before` has started: the process
// below `started` that runs the test program; 0 when none does within a
// minute.
pid_t run_below(pid_t started) {
  pid_t run = 0;
  wait_until([&] {
    for (const testing::RunningProcess& process : testing::running_below(started))
      if (process.command.find("--gtest_filter=Records.RunForAnotherTest") != std::string::npos &&
          process.command.find("setpriv") == std::string::npos)
        run = process.pid;
    return run > 0;
  });
  return run;
}

// A run started, its programs' leftovers running (four sleepers for each
// program), and its watchdogs found.
struct Started {
  OrdinaryRun run;
  pid_t pid = 0;  // the run itself
  std::vector<pid_t> watchdogs;
};
Started start_leaving(const std::filesystem::path& home, const Mark& mark, int programs,
                      const std::vector<std::string>& before = {}) {
  Started started;
  mark.inherited(true);
  started.run = start_run(home, testing::filled_in(testing::kLeavesFour, "{n}", std::to_string(programs)), before);
  mark.inherited(false);
  if (started.run.pid <= 0 || !wait_for_words(started.run, "started\n")) return started;
  started.pid = before.empty() ? started.run.pid : run_below(started.run.pid);
  started.watchdogs = all_watchdogs_of(started.pid, static_cast<size_t>(programs));
  wait_until([&] { return sleepers_holding(mark.fds[1]) == 4 * static_cast<size_t>(programs); });
  return started;
}

// Kills the run and its watchdogs in one moment, as `pkill -9 velqor` may:
// the watchdogs are held still first, so that none of them sees its run
// end (and ends what it holds) in the moment between two kills. (One that
// runs as it is told to stop may still end a little of it.)
void kill_with_watchdogs(Started& started) {
  for (pid_t watchdog : started.watchdogs) ::kill(watchdog, SIGSTOP);
  ::kill(started.pid, SIGKILL);
  for (pid_t watchdog : started.watchdogs) ::kill(watchdog, SIGKILL);
}

// How many of the killed run's leftovers (sleepers that hold the mark) run
// on once its watchdogs have gone.
size_t left_by(const Started& killed, const Mark& mark) {
  for (pid_t watchdog : killed.watchdogs) testing::gone_in_time(watchdog);
  return sleepers_holding(mark.fds[1]);
}

// What a run of one program leaves for the next, killed with its watchdog
// once its program's four sleepers run: its record, and the sleepers that
// run on.
struct KilledRun {
  bool made = false;  // a run that left a record and sleepers was killed so
  std::string said;   // what the run said
  std::vector<std::string> records;
  size_t left = 0;
};
KilledRun kill_a_run_that_left(const std::filesystem::path& home, const Mark& mark) {
  KilledRun killed;
  Started started = start_leaving(home, mark, 1);
  killed.said = started.run.said;
  killed.records = names_in(records_of(home));
  const bool leaves = started.pid > 0 && started.watchdogs.size() == 1 && sleepers_holding(mark.fds[1]) == 4;
  if (leaves) kill_with_watchdogs(started);
  end_run(started.run);
  if (!leaves) return killed;
  killed.left = left_by(started, mark);
  killed.made = killed.records.size() == 1 && killed.left > 0;
  return killed;
}

// Runs a run that starts one program and waits for it (whose start ends
// what killed runs left), to its end; whether it ended so.
bool run_next(const std::filesystem::path& home, const std::vector<std::string>& before = {}) {
  OrdinaryRun next = start_run(home, "wait|1|true", before);
  const bool ended = wait_for_words(next, "ended: exit code: 0\n");
  end_run(next);
  return ended;
}

// A pid namespace of its own, with its own /proc, as a sandbox or a
// container that shares the user's home gives a run: the run is not the
// namespace's first process (a shell is, which waits for it). The
// namespace ends with the run.
const std::vector<std::string> kOwnPidNamespace = {"/usr/bin/unshare", "-pf", "--mount-proc", "/bin/sh", "-c",
                                                   "\"$@\"; :", "sh"};

// The same, but for a namespace that outlives the run (its first process,
// which takes what the run leaves, goes on as a sleeper that holds nothing
// of the mark's), until that process is killed.
std::vector<std::string> outliving_pid_namespace(const Mark& mark) {
  std::vector<std::string> words = kOwnPidNamespace;
  words[5] = "\"$@\"; exec sleep 600 " + std::to_string(mark.fds[1]) + ">&-";
  return words;
}

// Why a run cannot be started in a pid namespace of its own here; none
// when it can.
std::optional<std::string> no_pid_namespace() {
  if (std::optional<std::string> skip = testing::no_other_user()) return skip;
  testing::ProcessResult tried = testing::run_process(kOwnPidNamespace[0], {"-pf", "--mount-proc", "/bin/true"});
  if (tried.exit_code != 0) return "unshare -pf --mount-proc does not run here: " + tried.err;
  return std::nullopt;
}

// A run in a pid namespace of its own and a run outside it share the
// user's records, and neither ends anything of the other while it lives,
// whichever starts first: a record is gone only once its watchdog is, by
// the record's own lock, whatever pid the watchdog has where. What one of
// them leaves, killed with its watchdog, the next run outside ends (a run
// in a namespace of its own cannot see it, and leaves its record to one
// that can).
TEST(Records, RunsInAPidNamespaceOfTheirOwnAndOutsideLeaveEachOtherAlone) {
  if (std::optional<std::string> skip = no_pid_namespace()) GTEST_SKIP() << *skip;
  struct Case {
    const char* label;
    bool first_inside;  // the first run is in a namespace of its own; the other runs outside it
    bool killed_first;  // the first run is killed with its watchdog before the other starts
  } cases[] = {
      {"a run in a namespace of its own, then one outside", true, false},
      {"a run outside, then one in a namespace of its own", false, false},
      {"a run outside killed with its watchdog, then one in a namespace of its own", false, true},
  };
  const std::vector<std::string> outside;
  for (const Case& c : cases) {
    testing::NoSubreaper as_a_shell;
    TempFolder folder;
    const std::filesystem::path home = ordinary_home(folder);
    Mark mark;
    Started first = start_leaving(home, mark, 1, c.first_inside ? outliving_pid_namespace(mark) : outside);
    ASSERT_GT(first.pid, 0) << c.label << ": " << first.run.said;
    ASSERT_EQ(first.watchdogs.size(), 1u) << c.label;
    ASSERT_EQ(sleepers_holding(mark.fds[1]), 4u) << c.label;
    ASSERT_EQ(names_in(records_of(home)).size(), 1u) << c.label;
    // The namespace's first process, which outlives the run (and takes what
    // it leaves), ended with the test.
    pid_t namespace_first = 0;
    for (const testing::RunningProcess& process : testing::running_processes())
      if (c.first_inside && process.parent == first.run.pid) namespace_first = process.pid;
    size_t left = 4;
    if (c.killed_first) {
      kill_with_watchdogs(first);
      left = left_by(first, mark);
    }
    EXPECT_TRUE(run_next(home, c.first_inside ? outside : kOwnPidNamespace)) << c.label;
    EXPECT_EQ(sleepers_holding(mark.fds[1]), left) << c.label << ": the other run ended what the first holds";
    EXPECT_EQ(names_in(records_of(home)).size(), 1u) << c.label << ": the other run removed the first's record";
    if (!c.killed_first) kill_with_watchdogs(first);
    end_run(first.run);
    EXPECT_TRUE(run_next(home)) << c.label;
    EXPECT_TRUE(all_writers_gone(mark.fds)) << c.label << ": something runs on";
    EXPECT_TRUE(wait_until([&] { return names_in(records_of(home)).empty(); }))
        << c.label << ": " << ::testing::PrintToString(names_in(records_of(home)));
    if (namespace_first > 0) ::kill(namespace_first, SIGKILL);
  }
}

// A process of the ordinary user started by the test (not by a run),
// with its standard streams on the null device; -1 where it cannot start.
pid_t start_as_ordinary_user(const std::vector<std::string>& command) {
  std::vector<std::string> words{"/usr/bin/setpriv", "--reuid=" + std::to_string(testing::kOrdinaryUser),
                                 "--regid=" + std::to_string(testing::kOrdinaryGroup), "--clear-groups"};
  words.insert(words.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The short name of the program a process runs ("tail"); empty once it
// has gone.
std::string program_of(pid_t pid) {
  std::string comm = testing::proc_text("/proc/" + std::to_string(pid) + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// What a run killed with its watchdogs left is ended by the next run, and
// nothing that merely reads the folder of the records: a `tail -f` of the
// record, a process whose working folder it is, and one that holds the
// folder open. Their open files of the record are their own, not the one
// the killed run's programs hold.
TEST(Records, AReaderOfTheFolderIsLeftAlone) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  testing::NoSubreaper as_a_shell;
  TempFolder folder;
  const std::filesystem::path home = ordinary_home(folder), held = records_of(home);
  Mark mark;
  const KilledRun killed = kill_a_run_that_left(home, mark);
  ASSERT_TRUE(killed.made) << killed.said;
  const std::filesystem::path record = held / killed.records[0];
  struct Reader {
    const char* label;
    std::vector<std::string> command;
    const char* program;  // what it runs once it has opened what it reads
    pid_t pid = -1;
  } readers[] = {
      {"tail -f of the record", {"/usr/bin/tail", "-f", record.string()}, "tail"},
      {"a process in the folder", {"/bin/sh", "-c", "cd \"$0\" && exec sleep 600", held.string()}, "sleep"},
      {"a process that holds the folder open", {"/bin/sh", "-c", "exec sleep 600 3<\"$0\"", held.string()}, "sleep"},
  };
  for (Reader& reader : readers) {
    reader.pid = start_as_ordinary_user(reader.command);
    EXPECT_GT(reader.pid, 0) << reader.label;
    EXPECT_TRUE(wait_until([&] { return program_of(reader.pid) == reader.program; })) << reader.label;
  }
  EXPECT_TRUE(run_next(home));
  EXPECT_TRUE(all_writers_gone(mark.fds)) << "something the killed run left runs on";
  for (const Reader& reader : readers) {
    EXPECT_TRUE(testing::process_runs(reader.pid)) << reader.label << " was ended";
    ::kill(reader.pid, SIGKILL);
    ::waitpid(reader.pid, nullptr, 0);
  }
  EXPECT_EQ(names_in(held), std::vector<std::string>{});
}

// Runs at once, several killed with their watchdogs one after another,
// each kill followed by a run that ends what it left while the others run
// on: every run that lives has its programs end as they end of themselves,
// and nothing of a killed run outlives the runs after it.
TEST(Records, ManyRunsAtOnceEndOnlyWhatKilledRunsLeft) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  constexpr int kLiving = 4, kKilled = 4;
  testing::NoSubreaper as_a_shell;
  TempFolder folder;
  const std::filesystem::path home = ordinary_home(folder), go = folder.path() / "go";
  std::vector<OrdinaryRun> living;
  for (int i = 0; i < kLiving; ++i) {
    living.push_back(start_run(home, "collect|2|sh|-c|while [ ! -e '" + go.string() +
                                         "' ]; do sleep 0.05; done; echo said; exit 3"));
    ASSERT_GT(living.back().pid, 0);
  }
  for (OrdinaryRun& run : living) ASSERT_TRUE(wait_for_words(run, "started\n")) << run.said;
  std::vector<Mark> marks(kKilled);
  std::vector<OrdinaryRun> next;
  for (int i = 0; i < kKilled; ++i) {
    Started killed = start_leaving(home, marks[static_cast<size_t>(i)], 2);
    ASSERT_GT(killed.pid, 0) << i << ": " << killed.run.said;
    EXPECT_EQ(killed.watchdogs.size(), 2u) << i;
    kill_with_watchdogs(killed);
    end_run(killed.run);
    next.push_back(start_run(home, "wait|1|true"));
  }
  for (OrdinaryRun& run : next) {
    EXPECT_TRUE(wait_for_words(run, "ended: exit code: 0\n")) << run.said;
    end_run(run);
  }
  testing::write_text(go, "");
  for (OrdinaryRun& run : living) {
    wait_for_words(run, "ended: exit code: 3\nended: exit code: 3\n");
    EXPECT_EQ(said_of_children(run), "started\nended: exit code: 3\nended: exit code: 3\n");
    end_run(run);
  }
  for (int i = 0; i < kKilled; ++i)
    EXPECT_TRUE(all_writers_gone(marks[static_cast<size_t>(i)].fds)) << i << ": something runs on";
  EXPECT_TRUE(wait_until([&] { return names_in(records_of(home)).empty(); }))
      << ::testing::PrintToString(names_in(records_of(home)));
}

// On a file system that gives a freed inode number to the next file made
// (ext2, with few inodes), runs killed with their watchdogs one after
// another, each followed by four runs at once that end what it left,
// while a program of a run that lives makes, holds and removes files there
// all the time, as a speech program writes its part files: the numbers of
// the removed records come round to its files at once, and it is never
// signalled. (Where a run took a record's holders by the file's device and
// inode number once it had let go of the record, another run's removal of
// the record let the living program's next file take that number, and the
// program was killed within a round or two.)
TEST(Records, AFreedInodeNumberThatComesRoundIsNotARecord) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  testing::LoopDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << disk.skip_reason();
  testing::NoSubreaper as_a_shell;
  const std::filesystem::path home = disk.path() / "home", parts = disk.path() / "parts", go = disk.path() / "go";
  for (const std::filesystem::path& made : {home, parts}) {
    std::filesystem::create_directories(made);
    testing::give_to_ordinary_user(made);
  }
  OrdinaryRun living = start_run(home, "collect|1|sh|-c|cd '" + parts.string() + "' && while [ ! -e '" +
                                           go.string() +
                                           "' ]; do echo x > part; exec 3< part; rm part; done; exit 3");
  ASSERT_GT(living.pid, 0);
  ASSERT_TRUE(wait_for_words(living, "started\n")) << living.said;
  for (int round = 0; round < 4; ++round) {
    Mark mark;
    Started killed = start_leaving(home, mark, 4);
    ASSERT_GT(killed.pid, 0) << round << ": " << killed.run.said;
    kill_with_watchdogs(killed);
    end_run(killed.run);
    std::vector<OrdinaryRun> next;
    for (int i = 0; i < 4; ++i) next.push_back(start_run(home, "wait|1|true"));
    for (OrdinaryRun& run : next) {
      EXPECT_TRUE(wait_for_words(run, "ended: exit code: 0\n")) << round << ": " << run.said;
      end_run(run);
    }
    EXPECT_TRUE(all_writers_gone(mark.fds)) << round << ": something runs on";
    EXPECT_EQ(said_of_children(living), "started\n") << round;
  }
  testing::write_text(go, "");
  EXPECT_TRUE(wait_for_words(living, "ended: exit code: 3\n")) << living.said;
  EXPECT_EQ(said_of_children(living), "started\nended: exit code: 3\n");
  end_run(living);
  EXPECT_TRUE(wait_until([&] { return names_in(records_of(home)).empty(); }))
      << ::testing::PrintToString(names_in(records_of(home)));
}

// Thousands of gone records are all dealt with by the next run: 3,000 that
// nothing holds any more, and 300 whose programs one process still holds (a
// sleeper), which the run ends. What that costs (one look at the processes
// for each 256 records, not one for each record) is shown by
// bench/desktop_records_bench.
TEST(Records, ThousandsOfGoneRecordsAreAllEndedByTheNextRun) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  testing::NoSubreaper as_a_shell;
  TempFolder folder;
  const std::filesystem::path home = ordinary_home(folder), held = records_of(home);
  std::vector<int> marks;
  {
    testing::AsOrdinaryUser as_the_user;
    ASSERT_TRUE(make_private_dirs(held));
    BasicResult<int, std::string> opened = open_folder_on_way(held);
    ASSERT_TRUE(opened.ok()) << opened.error();
    for (int i = 0; i < 3300; ++i) {
      WatchdogRecord record;
      ASSERT_TRUE(make_record(*opened, record));
      // Its watchdog gone; the first 3,000 with nothing that holds them.
      ::close(record.life);
      if (i < 3000)
        ::close(record.mark);
      else
        marks.push_back(record.mark);
    }
    ::close(*opened);
  }
  for (int mark : marks) ::fcntl(mark, F_SETFD, 0);
  const pid_t holder = start_as_ordinary_user({"/bin/sleep", "600"});
  for (int mark : marks) ::close(mark);
  ASSERT_GT(holder, 0);
  ASSERT_TRUE(wait_until([&] { return program_of(holder) == "sleep"; }));
  ASSERT_EQ(names_in(held).size(), 3300u);
  OrdinaryRun next = start_run(home, "wait|1|true");
  EXPECT_TRUE(wait_for_words(next, "ended: exit code: 0\n")) << next.said;
  int status = 0;
  ASSERT_EQ(::waitpid(next.pid, &status, 0), next.pid);
  next.pid = -1;
  end_run(next);
  EXPECT_EQ(names_in(held), std::vector<std::string>{});
  EXPECT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

// A process of the ordinary user (a sleeper) that holds the file open,
// with the exclusive lock of its open file on the file's second byte, as
// the programs of a watchdog hold their record's mark; -1 where it cannot
// be started.
pid_t hold_marked(const std::filesystem::path& file) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (::setgroups(0, nullptr) != 0 || ::setgid(testing::kOrdinaryGroup) != 0 ||
      ::setuid(testing::kOrdinaryUser) != 0)
    ::_exit(127);
  const int fd = ::open(file.c_str(), O_RDWR | O_NONBLOCK);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 1;
  lock.l_len = 1;
  if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) ::_exit(126);
  const int null = ::open("/dev/null", O_RDWR);
  for (int stream = 0; stream < 3; ++stream) ::dup2(null, stream);
  ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
  ::_exit(127);
}

// Ends a process the test started, and reaps it.
void end_process(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// A name in the folder of the records is a record only where its file is
// one a watchdog makes: a plain file of the user's own, under that one
// name. Anything else put there under a record's name is left alone, and
// the process that holds it, with a lock where a record's mark would be,
// is never signalled: a hard link to a file of the user's (which a process
// of theirs holds locked), a file of another user's, a fifo.
TEST(Records, WhatIsNoRecordIsLeftAlone) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  testing::NoSubreaper as_a_shell;
  TempFolder folder;
  const std::filesystem::path home = ordinary_home(folder), held = records_of(home);
  // The folder of the records, as a run makes it.
  ASSERT_TRUE(run_next(home));
  ASSERT_EQ(names_in(held), std::vector<std::string>{});
  struct Case {
    const char* label;
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    pid_t holder = -1;
  } cases[] = {
      {"a hard link to a file of the user's", "00000000000000a1",
       [&](const std::filesystem::path& at) {
         const std::filesystem::path theirs = home / "theirs";
         testing::write_text(theirs, "");
         testing::give_to_ordinary_user(theirs);
         std::filesystem::create_hard_link(theirs, at);
       }},
      {"a file of another user's", "00000000000000a2",
       [](const std::filesystem::path& at) {
         testing::write_text(at, "");
         ::chmod(at.c_str(), 0666);
       }},
      {"a fifo", "00000000000000a3",
       [](const std::filesystem::path& at) {
         ::mkfifo(at.c_str(), 0600);
         testing::give_to_ordinary_user(at);
       }},
  };
  for (Case& c : cases) {
    c.make(held / c.name);
    c.holder = hold_marked(held / c.name);
    EXPECT_GT(c.holder, 0) << c.label;
    EXPECT_TRUE(wait_until([&] { return program_of(c.holder) == "sleep"; })) << c.label;
  }
  EXPECT_TRUE(run_next(home));
  const std::vector<std::string> left = names_in(held);
  for (Case& c : cases) {
    EXPECT_TRUE(testing::process_runs(c.holder)) << c.label << ": its holder was ended";
    EXPECT_NE(std::find(left.begin(), left.end(), c.name), left.end()) << c.label << ": it was removed";
    end_process(c.holder);
  }
}

// A killed run's record that a backup also holds under another name (a
// hard link, as `cp -al` makes) is, by its looks, no longer one only a
// watchdog made: what it held runs on, and the record stays, until the
// copy goes; the next run then ends it.
TEST(Records, ARecordABackupAlsoHoldsIsEndedOnceTheCopyGoes) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  testing::NoSubreaper as_a_shell;
  TempFolder folder;
  const std::filesystem::path home = ordinary_home(folder), held = records_of(home), copy = home / "backup";
  Mark mark;
  const KilledRun killed = kill_a_run_that_left(home, mark);
  ASSERT_TRUE(killed.made) << killed.said;
  std::filesystem::create_hard_link(held / killed.records[0], copy);
  EXPECT_TRUE(run_next(home));
  EXPECT_EQ(sleepers_holding(mark.fds[1]), killed.left) << "what the record held was ended while the copy was there";
  EXPECT_EQ(names_in(held), killed.records);
  std::filesystem::remove(copy);
  EXPECT_TRUE(run_next(home));
  EXPECT_TRUE(all_writers_gone(mark.fds)) << "something the killed run left runs on";
  EXPECT_EQ(names_in(held), std::vector<std::string>{});
}

// A read-only mount over the folder of the records: a run says once that
// what a run killed outright leaves is not ended (its own watchdogs can
// keep no record there), and still ends what a killed run left, whose
// record's lock it can take; the record stays, for a run that can remove it.
TEST(Records, AFolderOfRecordsThatCannotBeWrittenStillEndsWhatItCan) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  testing::NoSubreaper as_a_shell;
  TempFolder folder;
  const std::filesystem::path home = ordinary_home(folder), held = records_of(home);
  Mark mark;
  const KilledRun killed = kill_a_run_that_left(home, mark);
  ASSERT_TRUE(killed.made) << killed.said;
  if (::mount(held.c_str(), held.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
  const bool read_only = ::mount(nullptr, held.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  if (read_only) {
    // What the run says on standard error comes with what it says of its
    // children.
    OrdinaryRun next = start_run(home, "wait|1|true", {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh"});
    EXPECT_TRUE(wait_for_words(next, "ended: exit code: 0\n")) << next.said;
    end_run(next);
    const std::string message = "VELQOR keeps no records of its watchdogs in " + held.string() +
                                ": Read-only file system; what a run killed outright (kill -9) leaves running is "
                                "not ended by the next run\n";
    EXPECT_EQ(times_in(next.said, message), 1u) << next.said;
    EXPECT_EQ(said_of_children(next), "started\nended: exit code: 0\n");
    EXPECT_TRUE(wait_until([&] { return sleepers_holding(mark.fds[1]) == 0; })) << "what the killed run left runs on";
    EXPECT_EQ(names_in(held), killed.records);
  }
  ::umount2(held.c_str(), MNT_DETACH);
  ASSERT_TRUE(read_only) << "cannot make the mount read-only";
  EXPECT_TRUE(run_next(home));
  EXPECT_TRUE(all_writers_gone(mark.fds));
  EXPECT_EQ(names_in(held), std::vector<std::string>{});
}

// A file system that stops answering (a network file system whose server
// has gone; here a FUSE file system the test stops serving): a process of
// the user that holds a file there does not hold up the run that ends what
// a killed run left, which looks at no file a process holds, only at what
// /proc says of it; and where the folder of the records itself stands on
// it, the run goes on without it, and says so.
TEST(Records, AFileSystemThatDoesNotAnswerHoldsNoRunUp) {
  if (std::optional<std::string> skip = testing::no_other_user()) GTEST_SKIP() << *skip;
  testing::NoSubreaper as_a_shell;
  {
    TempFolder folder;
    const std::filesystem::path home = ordinary_home(folder), elsewhere = folder.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    testing::SilentDisk disk(elsewhere, true);
    if (!disk.mounted()) GTEST_SKIP() << disk.skip_reason();
    // Its holder is no sleeper: the test looks at what sleepers hold.
    const pid_t holder =
        start_as_ordinary_user({"/bin/sh", "-c", "exec tail -f /dev/null 3<\"$0\"", disk.file().string()});
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(wait_until([&] { return program_of(holder) == "tail"; }));
    Mark mark;
    const KilledRun killed = kill_a_run_that_left(home, mark);
    ASSERT_TRUE(killed.made) << killed.said;
    disk.fall_silent();
    OrdinaryRun next = start_run(home, "wait|1|true");
    const bool ended = wait_for_words(next, "ended: exit code: 0\n");
    end_run(next);
    EXPECT_TRUE(ended) << "the run waited on the file system: " << next.said;
    EXPECT_TRUE(wait_until([&] { return sleepers_holding(mark.fds[1]) == 0; })) << "what the killed run left runs on";
    EXPECT_EQ(names_in(records_of(home)), std::vector<std::string>{});
    EXPECT_TRUE(testing::process_runs(holder));
    disk.answer_again();
    end_process(holder);
  }
  {
    TempFolder folder;
    const std::filesystem::path home = ordinary_home(folder), held = records_of(home);
    std::filesystem::create_directories(held);
    testing::give_to_ordinary_user(home);
    testing::SilentDisk disk(held, false);
    if (!disk.mounted()) GTEST_SKIP() << disk.skip_reason();
    OrdinaryRun next = start_run(home, "wait|1|true", {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh"});
    EXPECT_TRUE(wait_for_words(next, "ended: exit code: 0\n")) << next.said;
    end_run(next);
    EXPECT_EQ(times_in(next.said, "VELQOR skipped ending what runs killed outright (kill -9) left running: the "
                                  "folder " +
                                      held.string() +
                                      " does not answer, and this run keeps no records of its watchdogs there\n"),
              1u)
        << next.said;
    EXPECT_EQ(said_of_children(next), "started\nended: exit code: 0\n");
  }
}

// The words that run a command in a pid namespace of its own that sees the
// system's /proc (`unshare -pf` without --mount-proc), its first process a
// shell that runs `script` (in which "$@" is the command); killed, the
// unshare takes the namespace with it. (A leak checker, where the build has
// one, cannot stop a process's threads by the numbers such a /proc gives:
// it is left out there.)
std::vector<std::string> in_namespace_seeing_systems_proc(const std::string& script) {
  return {"/usr/bin/unshare",
          "-pf",
          "--kill-child",
          "/bin/sh",
          "-c",
          "if [ -n \"$ASAN_OPTIONS\" ]; then export ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"; fi; " + script,
          "sh"};
}

// A pid namespace of its own that sees the system's /proc (`unshare -pf`
// without --mount-proc, as some sandboxes give): the numbers /proc gives
// are not this namespace's, and name other processes here. A run there
// ends nothing by them: what a run outside left, killed with its
// watchdogs, runs on (it is left to a run that sees its own /proc, which
// standard error says once), and the processes of the namespace that hold
// the very numbers the leftovers have in /proc are never signalled. The
// next run outside ends the leftovers.
TEST(Records, ARunThatSeesAnotherNamespacesProcSignalsNothingByItsNumbers) {
  if (std::optional<std::string> skip = no_pid_namespace()) GTEST_SKIP() << *skip;
  testing::NoSubreaper as_a_shell;
  TempFolder folder;
  const std::filesystem::path home = ordinary_home(folder), held = records_of(home);
  Mark mark;
  const KilledRun killed = kill_a_run_that_left(home, mark);
  ASSERT_TRUE(killed.made) << killed.said;
  const std::vector<pid_t> left = testing::holders(mark.fds[1]);
  // In the namespace, a sleeper takes each of those numbers first; what
  // runs there is then asked, by number, which of them live.
  std::string numbers;
  for (pid_t pid : left) numbers += " " + std::to_string(pid);
  const std::string script = "for p in" + numbers +
                             "; do echo $((p - 1)) > /proc/sys/kernel/ns_last_pid; sleep 600 & done; "
                             "\"$@\" 2>&1; for p in" + numbers + "; do kill -0 $p && echo alive $p; done";
  OrdinaryRun inside = start_run(home, "wait|1|true", in_namespace_seeing_systems_proc(script));
  ASSERT_GT(inside.pid, 0);
  std::string alive;
  for (pid_t pid : left) alive += "alive " + std::to_string(pid) + "\n";
  EXPECT_TRUE(wait_for_words(inside, alive)) << inside.said;
  end_run(inside);
  EXPECT_EQ(times_in(inside.said, "VELQOR leaves what runs killed outright (kill -9) left running to a run that "
                                  "sees its own /proc: the /proc here belongs to another pid namespace\n"),
            1u)
      << inside.said;
  EXPECT_EQ(said_of_children(inside), "started\nended: exit code: 0\n");
  EXPECT_EQ(sleepers_holding(mark.fds[1]), left.size()) << "a leftover was ended from inside";
  EXPECT_EQ(names_in(held).size(), 1u);
  EXPECT_TRUE(run_next(home));
  EXPECT_TRUE(all_writers_gone(mark.fds)) << "something the killed run left runs on";
  EXPECT_EQ(names_in(held), std::vector<std::string>{});
}

// In such a namespace a watchdog still ends what its program left as it
// ends (in the background, in a session of its own, by a double fork),
// which holds the program's output pipe: the run goes on with the
// program's end, and nothing of it runs on.
TEST(Records, AWatchdogThatSeesAnotherNamespacesProcEndsWhatItsProgramLeft) {
  if (std::optional<std::string> skip = no_pid_namespace()) GTEST_SKIP() << *skip;
  testing::NoSubreaper as_a_shell;
  TempFolder folder;
  const std::filesystem::path home = ordinary_home(folder);
  Mark mark;
  mark.inherited(true);
  OrdinaryRun run =
      start_run(home, "collect|2|sh|-c|sleep 600 & setsid sleep 600 & ( (setsid sleep 600 &) & ); echo said; exit 3",
                in_namespace_seeing_systems_proc("\"$@\"; :"));
  mark.inherited(false);
  ASSERT_GT(run.pid, 0);
  EXPECT_TRUE(wait_for_words(run, "ended: exit code: 3\nended: exit code: 3\n")) << run.said;
  end_run(run);
  EXPECT_TRUE(all_writers_gone(mark.fds)) << "something the program left runs on";
  EXPECT_EQ(names_in(records_of(home)), std::vector<std::string>{});
}

}  // namespace records_test
}  // namespace vq
