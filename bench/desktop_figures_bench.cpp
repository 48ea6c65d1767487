// The figures of every worked example as the window asks for them: the
// capability's form, its compute request solved (so that the figures reuse
// that solve, as they do after a computation), then the engine's figure list
// for the same request. One benchmark per capability, "figures/{key}", in the
// catalog's order, timing the figure list alone; "draw/{key}" draws that
// list's documents at scale 1 as the self-test does.
//
// `desktop_figures_bench --dump DIR` writes, instead of timing, every figure
// list as DIR/{nn}-{key}.json (the records exactly as the engine wrote them),
// the same for the structured example's request without the clock as
// DIR/{nn}-{key}.plain.json, and DIR/pixels.txt with a hash of each drawn
// picture, so that two builds' drawings can be compared byte for byte.
// `desktop_figures_bench --requests` prints the window's request of every
// worked example, one a line, for vq-solve.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/json.h"
#include "compute/answer.h"
#include "compute/figure_draw.h"
#include "compute/form.h"
#include "data/model_store.h"
#include "engine/pack.h"
#include "figures/entry.h"
#include "subject.h"

namespace {

struct Example {
  std::string key;
  std::string request;  // the window's compute request text
};

std::vector<Example> worked_examples() {
  std::vector<Example> examples;
  const vq::IndexModel* row = vq::find_catalog_model("differential_equations");
  if (row == nullptr) return examples;
  for (const vq::IndexTopic& topic : row->topics) {
    for (const vq::IndexCapability& cap : topic.caps) {
      std::optional<vq::CapabilityForm> form = vq::find_capability_data(cap.key);
      if (!form) continue;
      examples.push_back({cap.key, vq::build_compute_request(*form).text});
    }
  }
  return examples;
}

// The processor time of the calling thread, in seconds.
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Solves the request on this thread, so that the figures that follow start
// from its answer; false when it does not solve.
bool solve_first(const vq::Engine& engine, const std::string& request) {
  std::string answer = vq::answer_request_text(engine, request);
  return answer.find("\"outcome\":\"SOLVED\"") != std::string::npos;
}

// Each iteration as the window's compute worker makes it: on a thread of its
// own (so nothing a thread keeps from an earlier iteration helps), the
// request solved first and then its figures, which alone are timed. The
// counter "cpu_ms" is the processor time of the figures alone, which a busy
// machine disturbs less than the wall time.
void figures_of(benchmark::State& state, Example example) {
  const vq::Engine& engine = vq::model_engine();
  size_t bytes = 0;
  bool solved = true;
  double cpu_seconds = 0;
  for (auto _ : state) {
    double seconds = 0;
    std::thread([&] {
      solved = solve_first(engine, example.request);
      const double cpu_start = thread_cpu_seconds();
      const auto start = std::chrono::steady_clock::now();
      std::string list = vq::figures_json(engine, example.request);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      cpu_seconds += thread_cpu_seconds() - cpu_start;
      bytes = list.size();
      benchmark::DoNotOptimize(list);
    }).join();
    state.SetIterationTime(seconds);
  }
  if (!solved) state.SkipWithError("not SOLVED");
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["cpu_ms"] = benchmark::Counter(cpu_seconds * 1000, benchmark::Counter::kAvgIterations);
}

void draw_figures_of(benchmark::State& state, Example example) {
  const vq::Engine& engine = vq::model_engine();
  if (!solve_first(engine, example.request)) {
    state.SkipWithError("not SOLVED");
    return;
  }
  std::vector<std::string> documents;
  vq::JsonParseResult list = vq::json_parse(vq::figures_json(engine, example.request));
  if (list.ok() && list.value.is_array())
    for (const vq::JsonValue& record : list.value.items())
      if (const vq::JsonValue* svg = record.find("svg"); svg != nullptr && svg->is_string())
        documents.push_back(svg->as_string());
  for (auto _ : state) {
    for (const std::string& svg : documents) benchmark::DoNotOptimize(vq::rasterize_figure(svg, false, 1.0f));
  }
  state.counters["figures"] = static_cast<double>(documents.size());
}

// The structured example "solve('key', a=1, f='t + y')" as a request without
// the clock: {"key": ..., "inputs": {...}, "clock": false}.
std::string structured_request(std::string_view text) {
  const size_t open = text.find("('");
  if (open == std::string_view::npos) return {};
  const size_t close = text.find('\'', open + 2);
  if (close == std::string_view::npos) return {};
  vq::JsonObject inputs;
  size_t i = close + 1;
  for (;;) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) return {};
    if (text[i] == ')') break;
    if (text[i] != ',') return {};
    ++i;
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t eq = text.find('=', i);
    if (eq == std::string_view::npos || eq + 1 >= text.size()) return {};
    const std::string name(text.substr(i, eq - i));
    i = eq + 1;
    if (text[i] == '\'') {
      const size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos) return {};
      inputs.push_back({name, vq::JsonValue(std::string(text.substr(i + 1, end - i - 1)))});
      i = end + 1;
    } else {
      const size_t end = text.find_first_of(",)", i);
      if (end == std::string_view::npos) return {};
      inputs.push_back({name, vq::JsonValue(vq::JsonNumber{std::string(text.substr(i, end - i))})});
      i = end;
    }
  }
  vq::JsonObject request;
  request.push_back({"key", vq::JsonValue(std::string(text.substr(open + 2, close - open - 2)))});
  request.push_back({"inputs", vq::JsonValue(std::move(inputs))});
  request.push_back({"clock", vq::JsonValue(false)});
  vq::JsonWriteResult written = vq::json_write(vq::JsonValue(std::move(request)));
  return written.ok() ? written.text : std::string();
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// FNV-1a over the bytes: enough to tell two pictures apart.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

int dump(const std::string& dir) {
  const vq::Engine& engine = vq::model_engine();
  std::string pixels;
  size_t n = 0;
  bool ok = true;
  for (const Example& example : worked_examples()) {
    ++n;
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02zu-", n);
    const std::string base = dir + "/" + prefix + example.key;
    if (!solve_first(engine, example.request)) {
      std::fprintf(stderr, "%s: not SOLVED\n", example.key.c_str());
      ok = false;
      continue;
    }
    const std::string list = vq::figures_json(engine, example.request);
    ok &= write_file(base + ".json", list);
    vq::JsonParseResult parsed = vq::json_parse(list);
    if (parsed.ok() && parsed.value.is_array()) {
      for (const vq::JsonValue& record : parsed.value.items()) {
        const vq::JsonValue* svg = record.find("svg");
        const vq::JsonValue* slug = record.find("slug");
        if (svg == nullptr || !svg->is_string() || slug == nullptr || !slug->is_string()) continue;
        for (bool dark : {false, true}) {
          std::optional<vq::FigureImage> image = vq::rasterize_figure(svg->as_string(), dark, 1.0f);
          char line[64];
          std::snprintf(line, sizeof line, " %s %016llx\n", dark ? "dark" : "light",
                        image ? static_cast<unsigned long long>(fnv1a(image->pixels)) : 0ull);
          pixels += example.key + "#" + slug->as_string() + line;
        }
      }
    }
    const vq::ProcedureSpec* spec = nullptr;
    for (const vq::ProcedureSpec& p : engine.pack.procedures)
      if (p.key == example.key) spec = &p;
    if (spec != nullptr) {
      const std::string plain = structured_request(spec->structured_example);
      ok &= write_file(base + ".plain.json", vq::figures_json(engine, plain));
    }
  }
  ok &= write_file(dir + "/pixels.txt", pixels);
  std::printf("%zu worked examples written to %s\n", n, dir.c_str());
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) return dump(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--requests") == 0) {
    for (const Example& example : worked_examples()) std::printf("%s\n", example.request.c_str());
    return EXIT_SUCCESS;
  }
  for (const Example& example : worked_examples()) {
    benchmark::RegisterBenchmark(("figures/" + example.key).c_str(), figures_of, example)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(0.2);
    benchmark::RegisterBenchmark(("draw/" + example.key).c_str(), draw_figures_of, example)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
