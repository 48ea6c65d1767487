// Pictures written as PNG files the way screenshots, recorded frames and
// course pictures are (encode_picture), side by side with stb's own default
// settings (a filter chosen for every row, compression level 8). The
// pictures are the worked examples' first figures as the window draws them,
// in the dark theme at 2.5 times their size: wide areas of one colour with
// lines and text, as a window's frames are. "kB" is the size of the file.
#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/json.h"
#include "compute/answer.h"
#include "compute/figure_draw.h"
#include "compute/form.h"
#include "data/model_store.h"
#include "figures/entry.h"
#include "shell/picture_bytes.h"
#include "subject.h"

namespace {

// The capabilities whose first figure is encoded: a map of cells, a phase
// portrait, a curve with its marks and a surface of a PDE.
const char* const kKeys[] = {"damped_oscillator_parameters", "phase_portrait_2x2", "logistic_value",
                             "heat_equation_series"};

vq::FigureImage first_figure(const std::string& key) {
  std::optional<vq::CapabilityForm> form = vq::find_capability_data(key);
  if (!form) return {};
  const std::string request = vq::build_compute_request(*form).text;
  const vq::Engine& engine = vq::model_engine();
  vq::answer_request_text(engine, request);
  vq::JsonParseResult list = vq::json_parse(vq::figures_json(engine, request));
  if (!list.ok() || !list.value.is_array() || list.value.items().empty()) return {};
  const vq::JsonValue* svg = list.value.items().front().find("svg");
  if (svg == nullptr || !svg->is_string()) return {};
  return vq::rasterize_figure(svg->as_string(), true, 2.5f).value_or(vq::FigureImage{});
}

void append_bytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

void window_settings(benchmark::State& state, vq::FigureImage picture) {
  size_t bytes = 0;
  for (auto _ : state) {
    std::optional<std::string> file =
        vq::encode_picture(vq::PictureFormat::Png, picture.width, picture.height, picture.pixels.data());
    bytes = file ? file->size() : 0;
    benchmark::DoNotOptimize(file);
  }
  state.counters["kB"] = static_cast<double>(bytes) / 1000;
}

// stb's defaults for the time of the benchmark; the window's settings are put
// back after it.
void stb_defaults(benchmark::State& state, vq::FigureImage picture) {
  vq::encode_picture(vq::PictureFormat::Png, 1, 1, picture.pixels.data());  // the window's settings made
  const int filter = stbi_write_force_png_filter, level = stbi_write_png_compression_level;
  stbi_write_force_png_filter = -1;
  stbi_write_png_compression_level = 8;
  std::string file;
  for (auto _ : state) {
    file.clear();
    stbi_write_png_to_func(append_bytes, &file, static_cast<int>(picture.width), static_cast<int>(picture.height), 4,
                           picture.pixels.data(), static_cast<int>(picture.width) * 4);
    benchmark::DoNotOptimize(file);
  }
  stbi_write_force_png_filter = filter;
  stbi_write_png_compression_level = level;
  state.counters["kB"] = static_cast<double>(file.size()) / 1000;
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* key : kKeys) {
    vq::FigureImage picture = first_figure(key);
    if (picture.pixels.empty()) continue;
    const std::string name = std::string(key) + "/" + std::to_string(picture.width) + "x" +
                             std::to_string(picture.height);
    benchmark::RegisterBenchmark(("png_window/" + name).c_str(), window_settings, picture)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("png_stb_default/" + name).c_str(), stb_defaults, picture)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
