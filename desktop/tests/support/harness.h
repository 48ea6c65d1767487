#pragma once
// Test support: the window without a window. A toolkit context with the
// program's fonts, a display size, synthetic keyboard and pointer input, and
// the per-frame update run frame by frame, so that tests can read the screen
// record, what was painted, the queued actions, the report lines and the
// application state.
//
//   vq::testing::Harness h;                 // home page, 1320 x 860 points
//   h.state().page = vq::CapabilityPage{};
//   h.press(vq::kKeyEnter, {.ctrl = true});
//   h.frame();                              // one frame, queued actions kept
//   EXPECT_EQ(h.queued().size(), 1u);
//   h.run_actions();
#include <imgui.h>
#include <imgui_internal.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/keys.h"
#include "app/state.h"
#include "automation/run.h"
#include "process.h"
#include "shell/threads.h"
#include "theme/fonts.h"

namespace vq::testing {

struct Modifiers {
  bool ctrl = false;
  bool shift = false;
};

struct HarnessOptions {
  float width = 1320;
  float height = 860;
  Renderer renderer = Renderer::GlNative;
  bool prefers_dark = true;
  bool deliver_pictures = true;  // false: picture requests go unanswered
  bool takes_sizes = true;       // false: requests for a new size are ignored
};

// Keeps the program's data folder (log, reports) out of the user's own
// while tests run.
inline void use_private_data_folder() {
  static TempFolder folder;
  static bool set = [] {
    ::setenv("LOCALAPPDATA", folder.path().c_str(), 1);
    return true;
  }();
  (void)set;
}

// What a control run that a test starts reads in place of the test
// program's standard input: a pipe that never has a line and never ends,
// since its writing end stays open, unwritten, for the program's life. The
// end of standard input (or a line typed at a terminal) would reach the
// run's reader at a time of the system's choosing and ask for a frame then;
// the test hands the run its lines over the run's channel instead.
inline int input_that_never_ends() {
  static int fd = [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    return fds[0];
  }();
  return fd;
}

// A control run writing to `out` whose lines the test sends itself, over
// the channel it gives the run (see input_that_never_ends).
inline LaunchOptions control_run(const std::filesystem::path& out) {
  LaunchOptions o;
  o.plan = ControlPlan{out, true, {}, input_that_never_ends()};
  return o;
}

class Harness {
 public:
  explicit Harness(const LaunchOptions& options = {}, HarnessOptions o = {}) : options_(o) {
    use_private_data_folder();
    context_ = ImGui::CreateContext(shared_atlas());
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    install_sdl_key_map(io);
    io.DisplaySize = ImVec2(o.width, o.height);
    repaint_ = RepaintHandle([count = repaints_] { count->fetch_add(1); });
    reports_ = ::open_memstream(&report_buffer_, &report_size_);
    set_report_stream(reports_);
    CreationContext creation;
    creation.now = now_;
    creation.renderer = o.renderer;
    creation.repaint = repaint_;
    creation.prefers_dark = o.prefers_dark;
    state_ = create_app(options, creation);
    zoom_ = creation.zoom;
  }
  ~Harness() {
    // Workers the window started still run; they must end before the
    // process does.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (running_worker_threads() > 0 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    set_text_hook(nullptr);
    set_report_stream(nullptr);
    if (reports_) std::fclose(reports_);
    std::free(report_buffer_);
    state_.reset();
    ImGui::DestroyContext(context_);
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  AppState& state() { return *state_; }
  // The frame context of the last frame (what the update asked of the window).
  const FrameContext& last() const { return last_; }
  float zoom() const { return zoom_; }

  void set_size(float width, float height) {
    options_.width = width;
    options_.height = height;
  }
  // Moves the harness clock on; frames take no time otherwise, beyond the
  // toolkit's smallest step.
  void advance(std::chrono::milliseconds ms) { now_ += ms; }
  // Moves the clock on as a frame does; while a worker the window started is
  // at work, that time passes for real too, so that the clock never outruns
  // the workers: the window's own time limits on them (its 120 s to become
  // idle) stay what they are however slowly a busy machine runs the workers.
  void advance_with_workers(std::chrono::milliseconds ms) {
    now_ += ms;
    if (running_worker_threads() > 0) std::this_thread::sleep_for(ms);
  }
  Clock::time_point now() const { return now_; }

  // The key is down during the next frame only.
  void press(int key, Modifiers m = {}) {
    pressed_.push_back(key);
    mods_ = m;
  }
  void move_pointer(float x, float y) { pointer_ = ImVec2(x, y); }
  // Characters typed during the next frame (what the keyboard's text input
  // gives the focused field).
  void type(const std::string& text) { typed_ += text; }
  // A click at (x, y): the button goes down in one frame and up in the next;
  // both frames run their queued actions (and `inside`, see frame()).
  void click(float x, float y, const std::function<void()>& inside = {}) {
    move_pointer(x, y);
    button_down_ = true;
    frame_and_actions(inside);
    button_down_ = false;
    frame_and_actions(inside);
  }

  // Holds the primary pointer button down (or lets it go) from the next
  // frame on, for clicks that share their frames with other input.
  void hold_button(bool down) { button_down_ = down; }
  // The same click without running the queued actions, which stay queued.
  void click_and_keep(float x, float y) {
    move_pointer(x, y);
    button_down_ = true;
    frame();
    button_down_ = false;
    frame();
  }

  // One frame up to the panels; the queued actions stay queued. `inside`, when
  // given, runs after the toolkit's frame start and before the update (for
  // opening popups or drawing widgets of a test).
  void frame(const std::function<void()>& inside = {}) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(options_.width, options_.height);
    io.DisplayFramebufferScale = ImVec2(1, 1);
    io.DeltaTime = 1.0f / 60.0f;
    for (bool& down : io.KeysDown) down = false;
    for (int key : pressed_) io.KeysDown[key] = true;
    pressed_.clear();
    io.KeyCtrl = mods_.ctrl;
    io.KeyShift = mods_.shift;
    mods_ = {};
    io.MousePos = pointer_;
    io.MouseDown[0] = button_down_;
    if (!typed_.empty()) io.AddInputCharactersUTF8(typed_.c_str());
    typed_.clear();
    filter_raw_input(*state_, io);
    ImGui::NewFrame();
    texts_.clear();
    set_text_hook([this](const DrawnText& t) { texts_.push_back(t); });
    FrameContext ctx;
    ctx.now = now_;
    ctx.pixels_per_point = 1;
    ctx.screen_width = options_.width;
    ctx.screen_height = options_.height;
    ctx.renderer = options_.renderer;
    ctx.pictures = std::move(pictures_);
    pictures_.clear();
    ctx.repaint = repaint_;
    if (inside) inside();
    inside_texts_ = texts_;
    update_frame(*state_, ctx);
    pending_ctx_ = std::move(ctx);
    ImGui::Render();
    set_text_hook(nullptr);
    after_frame(pending_ctx_);
  }
  // Runs the actions the frame queued, as the end of the update does.
  void run_actions() {
    ImGui::SetCurrentContext(context_);
    run_queued_actions(*state_, pending_ctx_);
    after_frame(pending_ctx_);
  }
  // A whole frame: the update and its queued actions.
  void frame_and_actions(const std::function<void()>& inside = {}) {
    frame(inside);
    run_actions();
  }
  // Frames until the run has finished (or `limit` frames), moving the clock
  // `step` each frame (as advance_with_workers does).
  int run_until_finished(int limit = 1000, std::chrono::milliseconds step = std::chrono::milliseconds(16)) {
    int frames = 0;
    while (state_->automation_run && frames < limit &&
           !std::holds_alternative<pending::Finished>(state_->automation_run->pending)) {
      frame_and_actions();
      advance_with_workers(step);
      ++frames;
    }
    return frames;
  }

  const std::vector<Action>& queued() const { return state_->queued_actions; }
  const ScreenRecord& record() const { return state_->screen_record; }
  bool has_region(const std::string& name) const { return record().regions.count(name) != 0; }
  // The texts painted in the last frame.
  const std::vector<DrawnText>& texts() const { return texts_; }
  // Those of them that the frame's `inside` painted (before the panels).
  const std::vector<DrawnText>& inside_texts() const { return inside_texts_; }
  // The report lines written so far.
  std::vector<std::string> reports() {
    std::fflush(reports_);
    std::vector<std::string> lines;
    std::string all(report_buffer_ ? report_buffer_ : "", report_size_);
    size_t start = 0;
    for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(all.substr(start, nl - start));
    return lines;
  }
  bool window_closed() const { return closed_; }
  // Draws a test's widgets in a window of their own at (x, y), `width` wide,
  // above the panels; for use inside frame().
  static void test_window(float x, float y, float width, float height, const std::function<void()>& widgets) {
    ImGui::SetNextWindowPos(ImVec2(x, y));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    widgets();
    ImGui::End();
  }
  bool picture_asked() const { return last_.want_picture; }
  int repaints_from_threads() const { return repaints_->load(); }

 private:
  static ImFontAtlas* shared_atlas() {
    // Built once per test program: every context draws with the same fonts.
    static ImFontAtlas* atlas = [] {
      auto* a = new ImFontAtlas();
      build_font_atlas(*a, 1.0f);
      return a;
    }();
    return atlas;
  }

  void after_frame(FrameContext& ctx) {
    if (ctx.want_close) closed_ = true;
    if (ctx.want_picture && options_.deliver_pictures) {
      // The picture a window of this size would give: the background colour.
      WindowPicture p;
      p.width = static_cast<uint32_t>(options_.width);
      p.height = static_cast<uint32_t>(options_.height);
      p.rgba.assign(static_cast<size_t>(p.width) * p.height * 4, 255);
      pictures_.push_back(std::move(p));
    }
    last_.want_picture = ctx.want_picture;
    last_.want_close = ctx.want_close;
    last_.want_size = ctx.want_size;
    // A window that takes every size it is asked for, from the next frame.
    if (ctx.want_size && options_.takes_sizes) set_size(ctx.want_size->first, ctx.want_size->second);
    last_.repaint_now = ctx.repaint_now;
    last_.repaint_at = ctx.repaint_at;
    ctx.want_picture = false;
  }

  HarnessOptions options_;
  ImGuiContext* context_ = nullptr;
  std::unique_ptr<AppState> state_;
  Clock::time_point now_ = Clock::time_point() + std::chrono::hours(1);
  float zoom_ = 1;
  std::vector<int> pressed_;
  std::string typed_;
  Modifiers mods_;
  ImVec2 pointer_ = ImVec2(-FLT_MAX, -FLT_MAX);
  bool button_down_ = false;
  std::vector<WindowPicture> pictures_;
  std::vector<DrawnText> texts_;
  std::vector<DrawnText> inside_texts_;
  FrameContext pending_ctx_;
  FrameContext last_;
  bool closed_ = false;
  std::shared_ptr<std::atomic<int>> repaints_ = std::make_shared<std::atomic<int>>(0);
  RepaintHandle repaint_;
  std::FILE* reports_ = nullptr;
  char* report_buffer_ = nullptr;
  size_t report_size_ = 0;
};

// Whether the last frame painted the text, also over several lines of a
// wrapped label.
inline bool painted_in_lines(const Harness& h, std::string_view text) {
  std::string all;
  for (const DrawnText& t : h.texts()) all += t.text + " ";
  return all.find(text) != std::string::npos;
}

}  // namespace vq::testing
