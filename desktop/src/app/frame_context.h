#pragma once
// What the window hands to the application each frame, and what the
// application asks of the window in return. The window runner and the
// headless test harness both fill it, so the application never talks to SDL
// or a renderer itself.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "shell/renderer.h"

namespace vq {

using Clock = std::chrono::steady_clock;

// A picture of the window: RGBA bytes, row by row from the top.
struct WindowPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

// Asks the window for a repaint from any thread. Copies share one connection;
// once the window has closed, requests are dropped.
class RepaintHandle {
 public:
  RepaintHandle() = default;
  explicit RepaintHandle(std::function<void()> request);
  // Thread-safe; does nothing after disconnect or on a default handle.
  void request() const;
  // Called by the window when it closes.
  void disconnect() const;

 private:
  struct Shared {
    std::mutex lock;
    std::function<void()> request;
  };
  std::shared_ptr<Shared> shared_;
};

struct TextureService;

struct FrameContext {
  // Given by the window.
  Clock::time_point now;
  float pixels_per_point = 1;  // physical pixels per point
  float screen_width = 0;      // the window's inner size in points
  float screen_height = 0;
  Renderer renderer = Renderer::GlNative;
  std::vector<WindowPicture> pictures;  // replies to earlier picture requests
  RepaintHandle repaint;
  const TextureService* textures = nullptr;  // none without a renderer (tests)

  // Asked by the application during the frame.
  bool repaint_now = false;
  std::optional<Clock::time_point> repaint_at;  // the earliest asked time wins
  bool want_picture = false;  // a picture of this frame, delivered with the next
  bool want_close = false;
  std::optional<std::pair<float, float>> want_size;  // a new inner size in points

  void request_repaint() { repaint_now = true; }
  void request_repaint_after(Clock::duration wait) {
    Clock::time_point at = now + wait;
    if (!repaint_at || at < *repaint_at) repaint_at = at;
  }
};

// What the window hands to the application creator.
struct CreationContext {
  Clock::time_point now;
  Renderer renderer = Renderer::GlNative;
  RepaintHandle repaint;
  // Physical pixels per window unit (before the zoom).
  float pixels_per_point = 1;
  // The zoom factor: points are this many times the window's own unit. The
  // creator may change it.
  float zoom = 1;
  // Whether the toolkit's own theme preference is dark.
  bool prefers_dark = true;
};

}  // namespace vq
