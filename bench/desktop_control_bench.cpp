// The control channel's reader under input that no person types, fed
// through a pipe by a thread of the benchmark:
// - "long_line": one line of 8 or 64 MiB (the letter a, then "\n") read to
//   its end. "per_MiB" is the time per MiB of the line, about the same for
//   both lengths when the line is read in time proportional to its length
//   (so the 64 MiB line takes well within 10 times the 8 MiB one);
//   "peak_MiB" is how far the program's resident memory rose above what it
//   held before (the line written, the reader's copy and the line sent).
// - "fast_producer": a writer that sends "home\n" as fast as the pipe takes
//   it while the window takes one line every 100 microseconds. "ahead_KiB"
//   is how far the writer got ahead of the window at the end, "peak_MiB" as
//   above: both stay at the pipe's room and one read of the reader, however
//   long the writer goes on.
// The program's whole run under the same kinds of input is in
// bench/control_input.sh.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "automation/control.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;

// A line of the process's status file, in KiB ("VmRSS", "VmHWM").
double status_kib(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1));
  return 0;
}

// Starts a new peak of resident memory from what is resident now.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Writes the text to the descriptor whole, then closes it.
void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, std::min<size_t>(text.size() - done, kMiB));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

// A pipe into a fresh control channel, and the resident memory before.
struct ReaderRun {
  int fds[2] = {-1, -1};
  vq::ControlSender sender;
  vq::ControlReceiver receiver;
  double before = 0;

  bool start() {
    if (::pipe(fds) != 0) return false;
    auto [s, r] = vq::Channel<vq::ControlMessage>::make(vq::kControlQueueLines);
    sender = s;
    receiver = std::move(r);
    before = status_kib("VmRSS");
    reset_peak();
    return true;
  }
  // How far the resident memory rose above `before`, in MiB.
  double peak_mib() const { return (status_kib("VmHWM") - before) / 1024; }
};

void long_line(benchmark::State& state) {
  const size_t mib = static_cast<size_t>(state.range(0));
  std::string line(mib * kMiB, 'a');
  line += '\n';
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ReaderRun run;
    if (!run.start()) {
      state.SkipWithError("no pipe");
      break;
    }
    state.ResumeTiming();
    std::thread writer(write_all, run.fds[1], std::cref(line));
    vq::control_stdin_reader(run.sender, vq::RepaintHandle(), run.fds[0]);
    std::optional<vq::ControlMessage> taken = run.receiver.try_receive();
    state.PauseTiming();
    writer.join();
    ::close(run.fds[0]);
    peak = std::max(peak, run.peak_mib());
    if (!taken || std::get<std::string>(*taken).size() != line.size() - 1) state.SkipWithError("line not read whole");
    state.ResumeTiming();
  }
  state.counters["per_MiB"] =
      benchmark::Counter(static_cast<double>(mib), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
  state.counters["peak_MiB"] = peak;
}

void fast_producer(benchmark::State& state) {
  std::string block;
  for (int i = 0; i < 800; ++i) block += "home\n";
  constexpr int kTaken = 2000;
  double ahead = 0, peak = 0;
  for (auto _ : state) {
    ReaderRun run;
    if (!run.start()) {
      state.SkipWithError("no pipe");
      break;
    }
    std::atomic<size_t> written{0};
    // Writes until the reader has gone.
    std::thread producer([&, fd = run.fds[1]] {
      for (;;) {
        ssize_t n = ::write(fd, block.data(), block.size());
        if (n <= 0) break;
        written += static_cast<size_t>(n);
      }
      ::close(fd);
    });
    std::thread reader([&run] { vq::control_stdin_reader(run.sender, vq::RepaintHandle(), run.fds[0]); });
    for (int taken = 0; taken < kTaken;) {
      if (run.receiver.try_receive()) ++taken;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ahead = std::max(ahead, (static_cast<double>(written.load()) - kTaken * 5.0) / 1024);
    peak = std::max(peak, run.peak_mib());
    { auto gone = std::move(run.receiver); }
    reader.join();
    ::close(run.fds[0]);
    producer.join();
  }
  state.counters["ahead_KiB"] = ahead;
  state.counters["peak_MiB"] = peak;
}

}  // namespace

BENCHMARK(long_line)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(fast_producer)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  // The writer of a reader that has gone sees its write fail, not the signal.
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
