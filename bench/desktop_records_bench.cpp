// What a run's clean-up of the watchdogs' records costs when many are gone:
// a folder of N records whose watchdogs have ended, N/10 more whose marks a
// sleeping process still holds (the programs a killed run left), and one
// call of end_what_gone_watchdogs_held, which ends the sleeper and removes
// them all. Reported: the wall time of the call, "cpu_ms" its processor time
// (user and system), and "per_record_us" that time per record. With one look
// at /proc for each 256 records, 3,300 records cost a few hundred
// milliseconds; a look for each record cost tens of seconds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "process/records.h"

namespace {

double cpu_seconds() {
  rusage used{};
  ::getrusage(RUSAGE_SELF, &used);
  return static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
}

// A folder of gone records in a fresh temporary folder of the user's: the
// first `gone` held by nothing, the next `held` by a sleeping child; the
// folder's descriptor and the child.
struct GoneRecords {
  std::filesystem::path top;
  int folder = -1;
  pid_t holder = -1;
};

GoneRecords make_gone_records(int gone, int held) {
  GoneRecords g;
  std::string pattern = (std::filesystem::temp_directory_path() / "velqor-records-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return g;
  g.top = pattern;
  g.folder = ::open(g.top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<int> marks;
  for (int i = 0; i < gone + held; ++i) {
    vq::WatchdogRecord record;
    if (!vq::make_record(g.folder, record)) break;
    ::close(record.life);
    if (i < gone)
      ::close(record.mark);
    else
      marks.push_back(record.mark);
  }
  for (int mark : marks) ::fcntl(mark, F_SETFD, 0);
  g.holder = ::fork();
  if (g.holder == 0) {
    ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int mark : marks) ::close(mark);
  return g;
}

void remove_gone_records(GoneRecords& g) {
  if (g.holder > 0) {
    ::kill(g.holder, SIGKILL);
    ::waitpid(g.holder, nullptr, 0);
  }
  if (g.folder >= 0) ::close(g.folder);
  std::error_code ec;
  std::filesystem::remove_all(g.top, ec);
}

void BM_EndWhatGoneWatchdogsHeld(benchmark::State& state) {
  const int gone = static_cast<int>(state.range(0)), held = gone / 10;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GoneRecords g = make_gone_records(gone, held);
    if (g.folder < 0 || g.holder <= 0) {
      remove_gone_records(g);
      state.SkipWithError("could not make the records");
      break;
    }
    // The sleeper has started (it holds the marks from its first moment).
    state.ResumeTiming();
    const double before = cpu_seconds();
    vq::end_what_gone_watchdogs_held(g.folder);
    cpu += cpu_seconds() - before;
    state.PauseTiming();
    remove_gone_records(g);
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = 1e3 * cpu / runs;
  state.counters["per_record_us"] = 1e6 * cpu / runs / (gone + held);
}
BENCHMARK(BM_EndWhatGoneWatchdogsHeld)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
