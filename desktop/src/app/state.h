#pragma once
// The window's whole state, created once by create_app and updated every
// frame on the main thread; nothing else touches it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/frame_context.h"
#include "app/page.h"
#include "app/screen_record.h"
#include "app/worker.h"
#include "automation/action.h"
#include "shell/launch.h"
#include "shell/renderer.h"

struct ImGuiIO;

namespace vq {

struct AutomationRun;

enum class NavigationMode : uint8_t { Hidden = 0, Shown = 1, Automatic = 2 };

// A scroll asked by automation, carried out by the panel that owns the area.
struct ScrollRequest {
  enum class Amount { Points, Top, Bottom };
  std::string area;
  Amount amount = Amount::Points;
  float points = 0;
};

// What the frame around the panels keeps between frames: the navigation
// panel's width and its slide in and out.
struct FrameMemory {
  float navigation_width = 280;
  float navigation_slide = -1;  // 0 hidden .. 1 shown; below 0 before the first frame
  float ask_bar_height = 20;    // the ask bar's height measured last frame
};

struct AppState {
  AppState();
  ~AppState();
  AppState(AppState&&) noexcept;
  AppState& operator=(AppState&&) noexcept;

  std::optional<size_t> history_cursor;
  std::optional<size_t> enlarged_index;
  std::optional<size_t> pending_enlarge;
  Page page = HomePage{};
  WorkerSender worker_sender;
  WorkerReceiver worker_receiver;
  std::unique_ptr<AutomationRun> automation_run;
  std::string search_text;
  std::string ask_text;
  std::vector<std::string> question_history;  // oldest first, at most 100
  std::string last_question;
  std::vector<Action> queued_actions;
  ScreenRecord screen_record;
  ScreenRecord previous_screen_record;
  std::optional<ScrollRequest> scroll_request;
  bool plan_present = false;
  std::optional<Reading> current_reading;
  std::optional<UnreadQuestion> unread_question;
  std::optional<std::string> focus_request;
  std::optional<std::pair<std::string, std::string>> read_path;
  std::optional<std::pair<std::string, std::string>> open_path;
  std::optional<Clock::time_point> last_input_change;
  size_t selected_result = 0;
  uint64_t reading_generation = 0;
  uint64_t compute_generation = 0;
  bool dark = true;
  bool focus_search = false;
  bool focus_ask = false;
  bool reading_in_progress = false;
  bool about_open = false;
  NavigationMode navigation_mode = NavigationMode::Automatic;
  Renderer renderer = Renderer::GlNative;

  // Asks the window for a repaint from any thread (workers keep a copy).
  RepaintHandle repaint;
  FrameMemory frame;
};

// Creates the state when the window has opened: fonts, theme and zoom, the
// log line, the crash test switch, the worker channel, the automation run of
// a plan, and the `--open` and `--ask` options.
std::unique_ptr<AppState> create_app(const LaunchOptions& options, CreationContext& ctx);

// The per-frame update: drains the worker channel, starts a fresh screen
// record, runs one step of automation, handles the window's keys, starts a
// computation 350 ms after the last input edit, draws the panels and runs
// the queued actions. Called between the toolkit's NewFrame and Render.
void app_update(AppState& state, FrameContext& ctx);
// The same in two halves: everything up to the panels, then the queued
// actions (so that tests can look at what a frame queued).
void update_frame(AppState& state, FrameContext& ctx);
void run_queued_actions(AppState& state, FrameContext& ctx);

// Keeps the user's keyboard and mouse out of a window that a plan drives:
// called with the toolkit's input between the backend's frame start and the
// toolkit's own.
void filter_raw_input(const AppState& state, ImGuiIO& io);

}  // namespace vq
