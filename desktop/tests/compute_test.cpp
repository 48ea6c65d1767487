// The computation bridge in the running window: opening capabilities,
// computing on workers, applying results by generation, reading questions,
// and the actions that drive them.
#include "compute/compute.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/executor.h"
#include "app/panel_layout.h"
#include "ask/ask.h"
#include "automation/lookup.h"
#include "compute/answer.h"
#include "shell/crash.h"
#include "shell/datadir.h"
#include "shell/threads.h"
#include "subject.h"
#include "support/harness.h"
#include "theme/widgets.h"

namespace vq {
namespace compute_test {

using testing::Harness;

// The model id and capability key that most tests open. LaunchOptions::open and open_capability
// take them letter for letter, whereas act::Open also finds them from "differential-equations" and
// "Damped Oscillator Parameters".
constexpr const char* kModel = "differential_equations";
// Its inputs are m, c and k, in that order in the form, with the worked example m = 2, c = 1, k =
// 8. So omega0 = sqrt(8 / 2) = 2, the first row that the tests expect.
constexpr const char* kOscillator = "damped_oscillator_parameters";

// Runs frames (with their actions) until the condition holds; false after 60 s.
bool frames_until(Harness& h, const std::function<bool()>& done) {
  // The limit counts real time rather than h.now(), because the results come from real threads
  // that the harness's clock does not drive.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The condition is tested before any frame, so one that already holds returns true without
  // drawing or applying anything.
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    // The pause leaves the workers time to run; without it the loop would spin through frames
    // while nothing new could arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    h.frame_and_actions();
  }
  return true;
}

// Null on the home and model pages. The pointer leads into the state's page variant, so one taken
// before a page is replaced must not be used afterwards; tests fetch it again after running frames
// or opening a page.
CapabilityPage* page_of(Harness& h) { return std::get_if<CapabilityPage>(&h.state().page); }

// Both conditions count. A page whose worker could not start is idle without an answer, and a page
// that computes again may still hold its previous answer.
bool computed(Harness& h) {
  CapabilityPage* page = page_of(h);
  return page != nullptr && !page->computing && page->answer.has_value();
}

// Applies the action directly, without running a frame. A test can therefore look at the state
// just after the action, before a worker's result is taken in.
BasicResult<JsonValue, std::string> run(Harness& h, const Action& action) {
  FrameContext ctx;
  ctx.now = h.now();
  return apply_action(h.state(), ctx, action);
}

// An action that unexpectedly succeeds gives a text that matches no expected error, so the
// comparison fails with a readable message instead of reading an error that is not there.
std::string error_of(Harness& h, const Action& action) {
  BasicResult<JsonValue, std::string> r = run(h, action);
  return r.ok() ? std::string("(succeeded)") : r.error();
}

// For the functions that take a context directly, outside a frame of the harness; only the time is
// filled in.
FrameContext context_of(Harness& h) {
  FrameContext ctx;
  ctx.now = h.now();
  return ctx;
}

// The whole log as one text. Tests search it for a line and do not compare all of it, so other
// entries do no harm.
std::string log_text() { return testing::read_text(log_path()); }

// An engine whose procedure hook panics on each call. It is a function returning a reference to a
// static, because the page's model stores a function that yields its engine, and the worker needs
// that engine to outlive the call that started it.
const Engine& panicking_engine() {
  static const Engine engine = [] {
    Engine e = model_engine();
    // The return type is spelled out because the body has no return statement from which a
    // NativeResult could be deduced.
    e.procedure_hook = [](std::string_view, const CoercedInputs&) -> NativeResult { panic("the procedure broke"); };
    return e;
  }();
  return engine;
}

// A white picture with two pixels to a point. The size is cut to whole points before it is
// doubled: 300 by 200 gives 600 by 400 pixels, while 300 by 0.5 gives 600 by 0 and so no pixel
// data at all, though the size in points stays 0.5.
std::shared_ptr<const FigureImage> picture(float width, float height) {
  auto image = std::make_shared<FigureImage>();
  image->size = {width, height};
  image->width = 2 * static_cast<uint32_t>(width);
  image->height = 2 * static_cast<uint32_t>(height);
  // Starting from size_t makes the whole product size_t, so it is not worked out in 32 bits. Each
  // pixel takes four bytes.
  image->pixels.assign(size_t{image->width} * image->height * 4, 255);
  return image;
}

// A result as a compute worker would send it, made by hand so that a test chooses its generation.
// Keys count from s0 but titles from "Figure 1", and each picture is 300 by 0.5 points, which puts
// the lower limit on a slot's height to the test.
Computed computed_result(uint64_t generation, std::string outcome, size_t figures, bool with_images) {
  Computed r;
  r.generation = generation;
  r.answer.outcome = std::move(outcome);
  // Derived from the outcome so that the two cannot disagree; "STALE", for one, is unsolved.
  r.answer.solved = r.answer.outcome == "SOLVED";
  r.dark = true;
  for (size_t i = 0; i < figures; ++i)
    r.figures.push_back(DrawnFigure{"s" + std::to_string(i), "Figure " + std::to_string(i + 1), "", "<svg/>",
                                    with_images ? picture(300, 0.5f) : nullptr});
  return r;
}

TEST(OpenCapability, FromTheWorkedExampleAndComputed) {
  LaunchOptions options;
  // The launch option joins model and key with a slash. The harness has opened the page and
  // started computing by the time its constructor returns.
  options.open = std::string(kModel) + "/" + kOscillator;
  Harness h(options);
  CapabilityPage* page = page_of(h);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->computing);  // at once
  // The count starts at 0 and goes up by one with each computation started, so the one begun at
  // launch is number 1.
  EXPECT_EQ(h.state().compute_generation, 1u);
  EXPECT_EQ(page->id, kOscillator);
  EXPECT_EQ(page->title, "Mass-spring-damper: natural frequency, damping ratio, damped frequency");
  EXPECT_FALSE(page->topic.empty());
  EXPECT_EQ(page->model.id, kModel);
  EXPECT_NE(page->data, nullptr);
  EXPECT_EQ(page->form.inputs.size(), 3u);
  EXPECT_EQ(h.state().open_path, (std::pair<std::string, std::string>{kModel, kOscillator}));
  ASSERT_TRUE(frames_until(h, [&] { return computed(h); }));
  // Fetched again, since the frames run in between may have changed the page.
  page = page_of(h);
  EXPECT_EQ(page->answer->outcome, "SOLVED");
  // omega0 = sqrt(8 / 2). The exact text keeps the ".0" that the form's own values drop.
  EXPECT_EQ(page->answer->rows[0].exact_text, "2.0");

  // Copy takes the first row's every digit, which is omega0's.
  BasicResult<JsonValue, std::string> copied = run(h, act::CopyAnswer{});
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(copied.value().find("copied")->as_string(), "2.0");
  EXPECT_STREQ(ImGui::GetClipboardText(), "2.0");
}

// Keys are matched with their case, so the capitalised key is as unknown as a made-up one. A known
// model with no key, with or without the slash, opens the model's page instead.
TEST(OpenCapability, OtherModelsAndUnknownKeysLeaveThePage) {
  for (const char* open : {"other_model/damped_oscillator_parameters", "differential_equations/no_such_key",
                           "differential_equations/Damped_Oscillator_Parameters"}) {
    LaunchOptions options;
    options.open = open;
    Harness h(options);
    EXPECT_TRUE(std::holds_alternative<HomePage>(h.state().page)) << open;
    // Generation 0 shows that no computation was started for the refused name either.
    EXPECT_EQ(h.state().compute_generation, 0u) << open;
  }
  for (const char* open : {"differential_equations", "differential_equations/"}) {
    LaunchOptions options;
    options.open = open;
    Harness h(options);
    ASSERT_TRUE(std::holds_alternative<ModelPage>(h.state().page)) << open;
    // A model's page is recorded as the model with an empty key.
    EXPECT_EQ(h.state().open_path, (std::pair<std::string, std::string>{kModel, ""}));
  }
  Harness h;
  FrameContext ctx = context_of(h);
  // The last argument says whether to compute on opening. With false the generation stays 0, which
  // lets tests set generations by hand.
  open_capability(h.state(), ctx, kModel, kOscillator, false);
  ASSERT_NE(page_of(h), nullptr);
  // A mark on this very page: a freshly opened one has edited false, so the mark still being there
  // shows that the refused opens did not replace the page.
  page_of(h)->edited = true;
  open_capability(h.state(), ctx, "other", "euler_method", true);
  open_capability(h.state(), ctx, kModel, "nothing", true);
  ASSERT_NE(page_of(h), nullptr);
  EXPECT_TRUE(page_of(h)->edited);
  // The refused calls asked for a computation, and none was started.
  EXPECT_EQ(h.state().compute_generation, 0u);
}

// Sets by hand what an earlier page could leave behind, then opens a capability over it. Left in
// place, the old enlarged index would point into the new page's figures, and the old input change
// could start a computation that nobody asked for.
TEST(OpenCapability, ClosesTheEnlargedFigureAndCancelsAPendingComputation) {
  Harness h;
  h.state().enlarged_index = 1;
  h.state().last_input_change = h.now();
  // The path marks the page a question was read as; a page opened directly belongs to no question,
  // so opening clears it.
  h.state().read_path = std::pair{std::string(kModel), std::string("x")};
  FrameContext ctx = context_of(h);
  open_capability(h.state(), ctx, kModel, kOscillator, false);
  EXPECT_FALSE(h.state().enlarged_index);
  EXPECT_FALSE(h.state().last_input_change);
  EXPECT_FALSE(h.state().read_path);
  EXPECT_FALSE(page_of(h)->computing);
  EXPECT_EQ(h.state().compute_generation, 0u);
}

// Results are matched to the page by number rather than by order of arrival, and the test sends
// stale ones at both moments: while a computation runs and after it is done.
TEST(StartCompute, OnlyTheLatestGenerationIsApplied) {
  Harness h;
  FrameContext ctx = context_of(h);
  start_compute(h.state(), ctx);  // home page: nothing
  EXPECT_EQ(h.state().compute_generation, 0u);
  h.state().page = ModelPage{kModel};
  start_compute(h.state(), ctx);
  EXPECT_EQ(h.state().compute_generation, 0u);

  open_capability(h.state(), ctx, kModel, kOscillator, false);
  // Two starts in a row without waiting: each takes a new number, so the page now expects
  // generation 2 and a result numbered 1 is dropped.
  start_compute(h.state(), ctx);
  start_compute(h.state(), ctx);
  EXPECT_EQ(h.state().compute_generation, 2u);
  // The first computation's result, whenever it arrives, is stale.
  h.state().worker_sender.send(computed_result(1, "STALE", 0, false));
  // If the stale result were applied, computed() would hold with the outcome "STALE", and the next
  // check would fail.
  ASSERT_TRUE(frames_until(h, [&] { return computed(h); }));
  EXPECT_EQ(page_of(h)->answer->outcome, "SOLVED");
  // Sent again with the page idle: the number is compared even when nothing is being computed.
  h.state().worker_sender.send(computed_result(1, "STALE", 0, false));
  h.frame_and_actions();
  EXPECT_EQ(page_of(h)->answer->outcome, "SOLVED");

  // A result for a page that is gone changes nothing.
  h.state().page = HomePage{};
  // Generation 2 is still the latest here, so it is the missing capability page, and not the
  // number, that makes the result go unused.
  h.state().worker_sender.send(computed_result(2, "SOLVED", 1, true));
  h.frame_and_actions();
  EXPECT_TRUE(std::holds_alternative<HomePage>(h.state().page));
}

TEST(StartCompute, APanickingProcedureGivesTheStoppedAnswer) {
  // Keeps the expected panic quiet for the length of the test.
  SilencePanics quiet;
  Harness h;
  FrameContext ctx = context_of(h);
  open_capability(h.state(), ctx, kModel, kOscillator, false);
  // Only this page's copy of the model gets the panicking engine; the entry in model_table() keeps
  // the real one, which is what the end of the test relies on.
  page_of(h)->model.engine = panicking_engine;
  start_compute(h.state(), ctx);
  // The panic happens on the worker's side and comes back as an ordinary result with its
  // generation. Were it lost, the page would stay computing and this wait would run into its
  // limit.
  ASSERT_TRUE(frames_until(h, [&] { return computed(h); }));
  const Answer& a = *page_of(h)->answer;
  EXPECT_EQ(a.outcome, "INTERNAL_ERROR");
  EXPECT_EQ(a.message, "This computation stopped unexpectedly. Try other inputs.");
  EXPECT_FALSE(a.solved);
  // Nothing of a half-finished computation shows: no rows, heading, explanation, time or figures,
  // just the outcome and one sentence.
  EXPECT_TRUE(a.rows.empty());
  EXPECT_TRUE(a.heading.empty());
  EXPECT_FALSE(a.explanation);
  EXPECT_EQ(a.elapsed, 0.0);
  EXPECT_TRUE(page_of(h)->figures.empty());
  // The window goes on: the next computation answers.
  page_of(h)->model = model_table()[0];
  // Computing again on the same page shows that a panic leaves neither the page nor the state
  // stuck.
  start_compute(h.state(), ctx);
  ASSERT_TRUE(frames_until(h, [&] { return computed(h); }));
  EXPECT_EQ(page_of(h)->answer->outcome, "SOLVED");
}

TEST(StartCompute, AWorkerThatCannotStartLeavesThePageIdle) {
  Harness h;
  FrameContext ctx = context_of(h);
  open_capability(h.state(), ctx, kModel, kOscillator, false);
  {
    // Thread starts are refused within this block, so the failure is met by start_compute alone.
    RefuseThreadStarts refuse;
    start_compute(h.state(), ctx);
  }
  // The number is taken before the thread is started, so a failed start uses one up. Gaps in the
  // numbers do no harm, as they are compared for equality.
  EXPECT_EQ(h.state().compute_generation, 1u);
  // computing must be cleared on this path: no worker runs, so no result would come to clear it.
  EXPECT_FALSE(page_of(h)->computing);
  EXPECT_NE(log_text().find("compute worker did not start: Resource temporarily unavailable\n"), std::string::npos);
}

TEST(WorkerResults, ComputedInstallsTheAnswerAndTheFigureSlots) {
  Harness h;
  FrameContext ctx = context_of(h);
  open_capability(h.state(), ctx, kModel, kOscillator, false);
  // Set by hand so that results numbered 5 are accepted although no worker was started.
  h.state().compute_generation = 5;
  // A selection past the new figures, to see it brought back to the first one when the answer is
  // installed.
  page_of(h)->selected_figure = 3;
  // An enlargement asked for before the figures exist, counted from 0. Once an answer with enough
  // figures arrives it moves into enlarged_index and is cleared.
  h.state().pending_enlarge = 1;
  Computed r = computed_result(5, "SOLVED", 2, true);
  // The second figure comes without a picture, as when drawing failed; its slot must still exist
  // and keep its title, so that indexes go on matching the answer's figures.
  r.figures[1].image = nullptr;
  h.state().worker_sender.send(std::move(r));
  // Taking in worker results is part of a plain frame; no actions need to be run for it.
  h.frame();
  CapabilityPage* page = page_of(h);
  ASSERT_EQ(page->figures.size(), 2u);
  EXPECT_EQ(page->selected_figure, 0u);
  EXPECT_EQ(h.state().enlarged_index, 1u);
  EXPECT_FALSE(h.state().pending_enlarge);
  const FigureSlot& drawn = page->figures[0];
  ASSERT_TRUE(drawn.thumbnail.texture);
  // The texture's name is made of the generation, the figure's index and "first" for the picture
  // that came with the answer; a later drawing ends in its enlarged flag instead, as in
  // "fig-2-1-true".
  EXPECT_EQ((*drawn.thumbnail.texture)->name(), "fig-5-0-first");
  // The width in pixels: 300 points at two pixels to a point.
  EXPECT_EQ(drawn.thumbnail.width, 600u);
  EXPECT_TRUE(drawn.thumbnail.dark);
  EXPECT_EQ(drawn.size.width, 300.0f);
  EXPECT_EQ(drawn.size.height, 1.0f);  // each side at least 1 point
  // The answer brings thumbnails only. The enlarged picture stays empty until it is drawn for
  // itself.
  EXPECT_FALSE(drawn.enlarged.texture);
  EXPECT_FALSE(drawn.enlarged.dark);
  const FigureSlot& undrawn = page->figures[1];
  EXPECT_FALSE(undrawn.thumbnail.texture);
  EXPECT_EQ(undrawn.thumbnail.width, 0u);
  // With no picture to measure, the slot takes the standard figure size of 520 by 340, so that it
  // can still be laid out.
  EXPECT_EQ(undrawn.size.width, 520.0f);
  EXPECT_EQ(undrawn.size.height, 340.0f);
  EXPECT_EQ(undrawn.figure.title, "Figure 2");

  // A pending enlargement past the figures is dropped for good, and said.
  h.state().enlarged_index.reset();
  h.state().pending_enlarge = 4;
  h.state().worker_sender.send(computed_result(5, "SOLVED", 2, true));
  // The second result carries the same generation 5 and is accepted as well: a result needs to
  // equal the latest number, not exceed it.
  h.frame();
  EXPECT_FALSE(h.state().enlarged_index);
  EXPECT_FALSE(h.state().pending_enlarge);
  // The log speaks as the command line does and counts from 1, so the pending index 4 is reported
  // as --enlarge 5.
  EXPECT_NE(log_text().find("--enlarge 5: the answer has 2 figures, so none is enlarged\n"), std::string::npos);
}

TEST(WorkerResults, FigureDrawnReplacesOnePicture) {
  // A narrow window shows the inputs tab: the figures card starts no
  // drawings of its own here.
  Harness h({}, testing::HarnessOptions{700, 860});
  FrameContext ctx = context_of(h);
  open_capability(h.state(), ctx, kModel, kOscillator, false);
  h.state().compute_generation = 2;
  h.state().worker_sender.send(computed_result(2, "SOLVED", 2, true));
  h.frame();
  CapabilityPage* page = page_of(h);
  // drawing is an optional that holds the theme being drawn. Setting it to false therefore means
  // that a light drawing is under way, not that there is none.
  page->figures[1].enlarged.drawing = false;
  // The fields after the picture are generation, figure index, width asked for, enlarged or
  // thumbnail, and dark or light. This one is the light enlarged picture of the second figure.
  h.state().worker_sender.send(FigureDrawn{picture(300, 200), 2, 1, 960, true, false});
  // No picture: the drawing failed. The slot keeps the texture it has but takes over the width and
  // theme, so that the same failing request is not made in each frame.
  h.state().worker_sender.send(FigureDrawn{nullptr, 2, 0, 192, false, true});
  h.state().worker_sender.send(FigureDrawn{picture(1, 1), 1, 0, 48, false, false});  // stale
  h.state().worker_sender.send(FigureDrawn{picture(1, 1), 2, 2, 48, false, false});  // past the figures
  h.frame();
  page = page_of(h);
  const FigureTexture& enlarged = page->figures[1].enlarged;
  // On an optional this asks whether it is empty, so it checks that the drawing under way has been
  // marked as finished.
  EXPECT_FALSE(enlarged.drawing);
  ASSERT_TRUE(enlarged.texture);
  EXPECT_EQ((*enlarged.texture)->name(), "fig-2-1-true");
  // The width that was asked for, 960, and not the 600 pixels of the picture sent. Later requests
  // are compared with what was asked, so storing the picture's own width would have the figure
  // drawn again.
  EXPECT_EQ(enlarged.width, 960u);
  const FigureTexture& failed = page->figures[0].thumbnail;
  ASSERT_TRUE(failed.texture);
  EXPECT_EQ((*failed.texture)->name(), "fig-2-0-first");  // the first picture stays
  EXPECT_EQ(failed.width, 192u);  // not asked again at this width and theme
  EXPECT_TRUE(failed.dark);
}

// Follows one slot through a drawing: started, refused a second while the first runs, filled by
// the result, and then asked again for the same picture and for the other theme.
TEST(FigureWorker, DrawsOnlyWhatIsNotShownOrUnderWay) {
  Harness h;
  FrameContext ctx = context_of(h);
  open_capability(h.state(), ctx, kModel, kOscillator, false);
  // The worker below is given generation 1, and its result is dropped unless the state expects the
  // same number.
  h.state().compute_generation = 1;
  FigureTexture texture;
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="520" height="340"><rect width="520" height="340" fill="#123456"/></svg>)";
  // The finished drawing is placed by figure index, so the page needs a slot 0 before the result
  // arrives.
  page_of(h)->figures.resize(1);
  page_of(h)->figures[0].figure.svg = svg;
  FigureTexture& slot = page_of(h)->figures[0].enlarged;
  // The numbers are the figure's width in points, the width in pixels to draw, the theme (false is
  // light), the generation and the figure's index; the true after them chooses the enlarged
  // picture.
  start_figure_worker(slot, svg, 520, 1056, false, 1, 0, true, h.state().worker_sender, ctx.repaint);
  // Compared as a value, an empty optional is not equal to false, so this does show that a light
  // drawing has begun.
  EXPECT_EQ(slot.drawing, false);
  EXPECT_EQ(slot.drawing_width, 1056u);
  start_figure_worker(slot, svg, 520, 96, true, 1, 0, true, h.state().worker_sender, ctx.repaint);
  EXPECT_EQ(slot.drawing_width, 1056u);  // one drawing at a time
  // Waits for the optional to become empty, which happens when a frame takes in the worker's
  // result.
  ASSERT_TRUE(frames_until(h, [&] { return !page_of(h)->figures[0].enlarged.drawing; }));
  const FigureTexture& drawn = page_of(h)->figures[0].enlarged;
  ASSERT_TRUE(drawn.texture);
  const FigureImage& image = *(*drawn.texture)->picture();
  EXPECT_EQ(image.width, 1056u);
  // The height follows the figure's proportions and is rounded up: 1056 * 340 / 520 = 690.46, so
  // 691.
  EXPECT_EQ(image.height, 691u);
  // The first byte of a pixel is red, here the 12 of the fill #123456. The rectangle covers the
  // whole figure, so the corner has its colour.
  EXPECT_EQ(image.pixels[0], 0x12);
  // A copy, so that what follows marks this slot and not the page's own.
  FigureTexture same = drawn;
  start_figure_worker(same, svg, 520, 1056, false, 1, 0, true, h.state().worker_sender, ctx.repaint);
  EXPECT_FALSE(same.drawing);  // already shown at that width and theme
  // A picture counts as shown only if width and theme both match, so the same width in the dark
  // theme starts a new drawing.
  start_figure_worker(same, svg, 520, 1056, true, 1, 0, true, h.state().worker_sender, ctx.repaint);
  EXPECT_EQ(same.drawing, true);  // the other theme
}

// Actions run directly against the state, so each error text is exactly what the caller of an
// action is told. The first group needs an open capability, the second names things that do not
// exist.
TEST(Executor, CapabilityActions) {
  Harness h;
  EXPECT_EQ(error_of(h, act::Compute{}), "no capability is open (open one first)");
  EXPECT_EQ(error_of(h, act::Reset{}), "no capability is open (open one first)");
  EXPECT_EQ(error_of(h, act::CopyAnswer{}), "no capability is open");
  EXPECT_EQ(error_of(h, act::Figure{ScreenRef::numbered(1)}), "no capability is open");
  EXPECT_EQ(error_of(h, act::Open{"physics", std::nullopt}), "no model \"physics\" in this app");
  EXPECT_EQ(error_of(h, act::Open{kModel, "nothing here"}), "no capability \"nothing here\" in Differential Equations");

  // This model's page is the home page.
  h.state().page = ModelPage{kModel};
  // A model can be opened by its title as well as by its id.
  ASSERT_TRUE(run(h, act::Open{"Differential Equations", std::nullopt}).ok());
  EXPECT_TRUE(std::holds_alternative<HomePage>(h.state().page));
  EXPECT_EQ(h.state().open_path, (std::pair<std::string, std::string>{kModel, ""}));

  // Put there to see it go: opening a capability by name ends the banner of an earlier question.
  h.state().unread_question = UnreadQuestion{"m", {}};
  ASSERT_TRUE(run(h, act::Open{"differential-equations", "Damped Oscillator Parameters"}).ok());
  EXPECT_FALSE(h.state().unread_question);
  ASSERT_NE(page_of(h), nullptr);
  EXPECT_EQ(page_of(h)->id, kOscillator);
  EXPECT_EQ(h.state().compute_generation, 1u);
  // No frame has run since the page was opened, so even a finished answer cannot have been taken
  // in yet. This makes the error certain whatever the worker's speed.
  EXPECT_EQ(error_of(h, act::CopyAnswer{}), "there is no answer to copy");
  ASSERT_TRUE(frames_until(h, [&] { return computed(h); }));

  // Reset brings the worked example back and computes.
  CapabilityPage* page = page_of(h);
  // Edits the form behind the window's back, as a user would with the fields, so that Reset has
  // something to undo.
  page->form.inputs[0].value = "5";
  page->form.inputs[0].unit = "kg";
  page->edited = true;
  ASSERT_TRUE(run(h, act::Reset{}).ok());
  page = page_of(h);
  EXPECT_EQ(page->form.inputs[0].value, "2");
  // The unit "1" is the one of a plain number without a unit.
  EXPECT_EQ(page->form.inputs[0].unit, "1");
  EXPECT_FALSE(page->edited);
  EXPECT_TRUE(page->computing);
  // Open took number 1, Reset takes 2 and Compute takes 3. None waits for the one before it; the
  // older results are simply dropped when they arrive.
  EXPECT_EQ(h.state().compute_generation, 2u);
  ASSERT_TRUE(run(h, act::Compute{}).ok());
  EXPECT_EQ(h.state().compute_generation, 3u);

  ASSERT_TRUE(run(h, act::Home{}).ok());
  EXPECT_TRUE(std::holds_alternative<HomePage>(h.state().page));
}

TEST(Executor, FigureActions) {
  Harness h;
  FrameContext ctx = context_of(h);
  open_capability(h.state(), ctx, kModel, kOscillator, false);
  EXPECT_EQ(error_of(h, act::NextFigure{}), "there is no figure on screen");
  // No computation was started, so the state still expects generation 0 and accepts this made-up
  // result. The figures have no pictures, as the actions need only their number and titles.
  h.state().worker_sender.send(computed_result(0, "SOLVED", 3, false));
  h.frame();
  ASSERT_EQ(page_of(h)->figures.size(), 3u);
  // Actions count figures from 1 and the state from 0, so number 3 is index 2. Next wraps from 2
  // to 0, and previous wraps back from 0 to 2.
  ASSERT_TRUE(run(h, act::Figure{ScreenRef::numbered(3)}).ok());
  EXPECT_EQ(page_of(h)->selected_figure, 2u);
  ASSERT_TRUE(run(h, act::NextFigure{}).ok());
  EXPECT_EQ(page_of(h)->selected_figure, 0u);
  ASSERT_TRUE(run(h, act::PreviousFigure{}).ok());
  EXPECT_EQ(page_of(h)->selected_figure, 2u);
  EXPECT_EQ(error_of(h, act::Figure{ScreenRef::numbered(4)}), "there is no number 4: 3 on screen");
  // Titles are compared without regard to case: "FIGURE 2" finds "Figure 2", which is index 1.
  ASSERT_TRUE(run(h, act::Enlarge{ScreenRef::titled("FIGURE 2")}).ok());
  EXPECT_EQ(h.state().enlarged_index, 1u);
  // While a figure is enlarged the same action moves the enlarged view, here from 1 to 2, with the
  // selection on that figure too.
  ASSERT_TRUE(run(h, act::NextFigure{}).ok());
  EXPECT_EQ(h.state().enlarged_index, 2u);
  EXPECT_EQ(page_of(h)->selected_figure, 2u);
  EXPECT_EQ(error_of(h, act::Enlarge{ScreenRef::titled("chart")}), "nothing titled \"chart\" on screen");
  ASSERT_TRUE(run(h, act::About{}).ok());
  // Each Close takes away one thing. The enlarged figure goes first, although the About box was
  // opened after it; the second Close takes the box, and a third finds nothing.
  ASSERT_TRUE(run(h, act::Close{}).ok());
  EXPECT_FALSE(h.state().enlarged_index);
  EXPECT_TRUE(h.state().about_open);
  ASSERT_TRUE(run(h, act::Close{}).ok());
  EXPECT_FALSE(h.state().about_open);
  EXPECT_EQ(error_of(h, act::Close{}), "nothing to close (no enlarged figure, no About box)");
}

// An open capability suggests its own worked question. The home page, the model's page and a
// capability without data fall back to the question of the catalog's first capability, and a model
// outside the catalog to a fixed sentence.
TEST(AskPlaceholder, TheWorkedExampleQuestionOfThePage) {
  Harness h;
  const IndexModel* row = find_catalog_model(kModel);
  const std::string& first_key = row->topics.front().caps.front().key;
  std::string first_question = find_cap_data(kModel, first_key)->question;
  EXPECT_EQ(ask_placeholder(h.state()), first_question);
  h.state().page = ModelPage{kModel};
  EXPECT_EQ(ask_placeholder(h.state()), first_question);
  h.state().page = ModelPage{"other"};
  EXPECT_EQ(ask_placeholder(h.state()), "A 3 kg object moves at 4 m/s. What is its kinetic energy?");
  FrameContext ctx = context_of(h);
  open_capability(h.state(), ctx, kModel, kOscillator, false);
  EXPECT_EQ(ask_placeholder(h.state()), "Find the damping ratio of a mass-spring-damper with m = 2, c = 1, k = 8.");
  // Takes the page's data away to reach the fallback; the code must not count on it being there.
  page_of(h)->data = nullptr;
  EXPECT_EQ(ask_placeholder(h.state()), first_question);
}

// ---- Questions ----

Read read_result(uint64_t generation, ReadOutcome outcome, std::string question = "q") {
  // The generation is given by the test, so a reading can be made current or stale at will.
  return Read{std::move(question), std::move(outcome), generation};
}

// A reading that says the oscillator was solved and answered. Tests pass the stated values and
// then change the single field they are about.
Reading oscillator_reading(std::vector<StatedInput> stated) {
  Reading r;
  r.capability = capability_hit(kModel, kOscillator, "", "", 0);
  r.stated = std::move(stated);
  r.outcome = "SOLVED";
  r.has_answer = true;
  return r;
}

TEST(StartReading, TheHistoryAndTheGeneration) {
  Harness h;
  FrameContext ctx = context_of(h);
  h.state().ask_text = "  \t ";
  start_reading(h.state(), ctx);
  // A blank question is left in the box as it was typed and counts for nothing: no history, no
  // generation, no reading.
  EXPECT_EQ(h.state().ask_text, "  \t ");
  EXPECT_TRUE(h.state().question_history.empty());
  EXPECT_EQ(h.state().reading_generation, 0u);
  EXPECT_FALSE(h.state().reading_in_progress);

  // A cursor as if the user were browsing the history, to see that asking ends the browsing.
  h.state().history_cursor = 0;
  // Questions are trimmed before they are compared, and a repeat is left out only next to its
  // twin. The first two are thus one entry, while the last is kept because "Other?" stands
  // between: four questions, three entries.
  for (const char* q : {" What is y? ", "What is y?", "Other?", "What is y?"}) {
    h.state().ask_text = q;
    start_reading(h.state(), ctx);
  }
  EXPECT_EQ(h.state().question_history, (std::vector<std::string>{"What is y?", "Other?", "What is y?"}));
  EXPECT_EQ(h.state().ask_text, "");
  EXPECT_FALSE(h.state().history_cursor);
  // The generation counts the repeated question too, since it is read again even though the
  // history does not grow.
  EXPECT_EQ(h.state().reading_generation, 4u);
  EXPECT_TRUE(h.state().reading_in_progress);

  h.state().question_history.clear();
  {
    // The history is kept before a reader starts: no need for 101 of them.
    RefuseThreadStarts refuse;
    for (int i = 1; i <= 101; ++i) {
      h.state().ask_text = "question " + std::to_string(i);
      start_reading(h.state(), ctx);
    }
  }
  // The history holds 100 questions and drops the oldest: after 101 of them "question 1" is gone.
  ASSERT_EQ(h.state().question_history.size(), 100u);
  EXPECT_EQ(h.state().question_history.front(), "question 2");
  EXPECT_EQ(h.state().question_history.back(), "question 101");

  {
    RefuseThreadStarts refuse;
    h.state().ask_text = "one more";
    start_reading(h.state(), ctx);
  }
  // Cleared when the reader cannot start; otherwise the window would wait for a reading that never
  // comes.
  EXPECT_FALSE(h.state().reading_in_progress);
  EXPECT_NE(log_text().find("reading worker did not start: Resource temporarily unavailable\n"), std::string::npos);
}

TEST(StartReading, AQuestionOpensTheCapabilityItWasReadAs) {
  LaunchOptions options;
  options.ask = "Find the damping ratio of a mass-spring-damper with m = 3, c = 1, k = 8.";
  Harness h(options);
  EXPECT_TRUE(h.state().reading_in_progress);
  EXPECT_EQ(h.state().question_history, (std::vector<std::string>{*options.ask}));
  // Reading and computing are two steps on workers: the reading opens the page and starts its
  // computation. Waiting for the first alone would find the page without an answer.
  ASSERT_TRUE(frames_until(h, [&] { return !h.state().reading_in_progress && computed(h); }));
  EXPECT_EQ(h.state().last_question, *options.ask);
  ASSERT_TRUE(h.state().current_reading);
  CapabilityPage* page = page_of(h);
  EXPECT_EQ(page->id, kOscillator);
  // The question's 3 has replaced the worked example's 2, which is also why the page counts as
  // edited.
  EXPECT_EQ(page->form.inputs[0].value, "3");
  EXPECT_TRUE(page->edited);
  EXPECT_EQ(h.state().read_path, (std::pair<std::string, std::string>{kModel, kOscillator}));
  EXPECT_EQ(page->answer->outcome, "SOLVED");
  EXPECT_EQ(page->answer->rows[1].value_text, "0.102062");  // zeta = 1/(2 sqrt(24))

  // Only the latest question's reading is applied.
  h.state().ask_text = "What is the answer?";
  // The dereferenced pointer provides a context that can be modified and that lives until the call
  // returns.
  start_reading(h.state(), *std::make_unique<FrameContext>(context_of(h)));
  // One less than the current number makes it the reading of an earlier question.
  h.state().worker_sender.send(read_result(h.state().reading_generation - 1, UnreadQuestion{"old", {}}));
  h.frame_and_actions();
  // The worker may already have answered the new question; the stale answer must never show.
  if (h.state().reading_in_progress) {
    EXPECT_FALSE(h.state().unread_question);
  }
  if (h.state().unread_question) {
    EXPECT_NE(h.state().unread_question->message, "old");
  }
  // last_question changes when a reading is applied, not when a question is asked. Which text is
  // right therefore depends on whether the reader has already finished.
  EXPECT_EQ(h.state().last_question, h.state().reading_in_progress ? *options.ask : "What is the answer?");
}

// One question, one outcome: vq-ask's record for a student's question and
// what the window makes of the same text agree. A question the reader
// answers is computed from its values and shown as the answer under no
// banner; one it reads but does not answer keeps its values in the form and
// shows the reader's own outcome and sentence, computed from nothing; one
// whose values it places nowhere shows the worked example as not the answer.
TEST(StartReading, TheWindowGivesTheReadersOutcome) {
  struct Case {
    const char* question;
    const char* field;  // the form's value of an input, "name=value"; empty: none checked
  };
  const Case cases[] = {
      {"logistic growth r = 0.5, K = 1000, P0 = 100, population at t = 5", "P0=100"},
      {"Find the practical resonance frequency for m = 2, c = 0.5, k = 8, F0 = 1.", "c=0.5"},
      {"Is the explicit scheme for the heat equation stable when alpha = 0.5, dt = 0.01 and dx = 0.1?", "dt=0.01"},
      {"In an SIR model with transmission rate 0.5 and recovery rate 0.2, starting with 99.9% susceptible and 0.1% "
       "infected, what is the peak infected fraction?",
       "S0=0.999"},
      {"In an SIR model with transmission rate 0.5 and recovery rate 0.2, starting with 99.9000000000000000001% "
       "susceptible and 0.1% infected, what is the peak infected fraction?",
       "S0=0.999000000000000000001"},
      {"Hopf threshold of the Lorenz system with sigma = 10, beta = 8/3.", "beta=8/3"},
      {"Find the damping ratio of a mass-spring-damper with m = 3, c = 1, k = 8.", "m=3"},
      {"Is the explicit scheme for the heat equation stable with alpha = 0, dt = 0.001, dx = 0.05?", "alpha=0"},
      {"What is the energy of the oscillator with m = 2, c = 0.5, k = 8, F0 = 1?", "k=8"},
      {"A sample of N0 = 200 grams decays with a half-life of 12 days. How much is left at t = 30?", "T=12"},
      {"Exponential growth with k = 0.3 and y(2) = 50; find y at t = 4.", "y0="},
      {"Is the polynomial s^4 + 2s^3 + 3s^2 + 4s + 5 Hurwitz stable?", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    // The expected record comes from asking the engine directly with the same text. The test
    // compares two routes to the answer and so holds no outcomes of its own, apart from the field
    // values in the table.
    const JsonValue record = ask_question(model_engine(), c.question);
    const std::string outcome = record.find("outcome")->as_string();
    const JsonValue* answer = record.find("answer");
    // An empty inputs object means that the reader found no value it could place.
    const bool placed = !record.find("inputs")->members().empty();
    LaunchOptions options;
    options.ask = c.question;
    Harness h(options);
    ASSERT_TRUE(frames_until(h, [&] { return !h.state().reading_in_progress && computed(h); }));
    // One more frame, so that the texts checked below are painted from the finished answer.
    h.frame();
    ASSERT_TRUE(h.state().current_reading);
    const Reading& reading = *h.state().current_reading;
    const CapabilityPage* page = page_of(h);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->id, record.find("capability")->as_string());
    EXPECT_EQ(reading.outcome, outcome);
    // The record has an answer member only when the question was answered, so its presence is the
    // flag.
    EXPECT_EQ(reading.has_answer, answer != nullptr);
    const ReadingShown shown = reading_shown(reading, true, &*page->answer);
    if (!placed) {
      // Nothing of the question is on the page: the worked example, said to be one.
      EXPECT_EQ(outcome, "NEEDS_INPUT");
      EXPECT_TRUE(worked_example_for_question(h.state()));
      EXPECT_EQ(answer_title(*page->answer, true), "Worked example, not your question");
      continue;
    }
    if (c.field[0] != '\0') {
      const std::string field = c.field;
      // Splits at the first equals sign: "P0=100" checks that P0 holds 100, and "y0=" checks that
      // y0 was left empty.
      const std::string name = field.substr(0, field.find('='));
      auto input = std::find_if(page->form.inputs.begin(), page->form.inputs.end(),
                                [&](const CapabilityInput& in) { return in.name == name; });
      ASSERT_NE(input, page->form.inputs.end());
      // Compared as text. The SIR question with 99.9000000000000000001% relies on this: a double
      // would lose the last digit of 0.999000000000000000001.
      EXPECT_EQ(input->value, field.substr(field.find('=') + 1));
    }
    // The reader's sentence is said once, in the card or nowhere.
    EXPECT_FALSE(shown.message);
    // The painted sentence must be there when the reader needs input and absent otherwise;
    // checking one direction alone would miss a banner that is always shown.
    EXPECT_EQ(testing::painted_in_lines(h, "could not be read completely"), outcome == "NEEDS_INPUT");
    if (answer != nullptr) {
      EXPECT_STREQ(shown.first_word, "Read as");
      EXPECT_EQ(page->answer->outcome, answer->find("outcome")->as_string());
      // A question may be answered without being solved, so the page's flag follows the outcome
      // and not the mere presence of an answer.
      EXPECT_EQ(page->answer->solved, outcome == "SOLVED");
      if (const JsonValue* values = answer->find("values"); values != nullptr && page->answer->solved) {
        // Each entry in values is a pair whose second item is the value. Writing it out as JSON
        // gives the same digits as the row's exact text.
        EXPECT_EQ(page->answer->rows.front().exact_text, json_write(values->items().front().items()[1]).text);
      }
    } else {
      EXPECT_STREQ(shown.first_word, "Closest match");
      EXPECT_EQ(page->answer->outcome, outcome);
      EXPECT_EQ(page->answer->message, record.find("message")->as_string());
      // No rows and no figures: had the worked example been computed here, its results would stand
      // under the user's question.
      EXPECT_TRUE(page->answer->rows.empty());
      EXPECT_TRUE(page->figures.empty());
    }
  }
}

// A question asked after one that needed an input is read afresh: the field
// of that input holds the keyboard focus, and the toolkit's copy of its empty
// text must not overwrite the value the new reading puts there. The form, the
// outcome and the answer are vq-ask's for the new text; an unread question
// shows the worked example, headed as one.
TEST(StartReading, AQuestionAfterOneThatNeededAnInputIsReadAfresh) {
  struct Case {
    const char* first;   // read, but needs an input
    const char* second;  // the question asked next
  };
  const Case cases[] = {
      {"logistic growth P0 = 10, r = 0.5, K = 1000, what is the population",
       "Logistic growth with P0 = 10, r = 0.5, K = 1000; find P(8)."},
      {"Newton's law of cooling with Ta = 20 and k = 0.1: what is the temperature at t = 5?",
       "Newton's law of cooling: T0 = 90, Ta = 20, k = 0.1; find T(5)."},
      {"Newton's law of cooling with Ta = 20 and k = 0.1: what is the temperature at t = 5?",
       "How does Newton's law of cooling work for coffee?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    LaunchOptions options;
    options.ask = c.first;
    Harness h(options);
    ASSERT_TRUE(frames_until(h, [&] { return !h.state().reading_in_progress && computed(h); }));
    // The missing input's field gets the keyboard focus while a frame draws it, so a frame is
    // needed before the focus can be checked.
    h.frame_and_actions();
    // ActiveId is ImGui's id of the item in use, and 0 means none. Without an active field the
    // rest of the test would pass without testing anything.
    ASSERT_NE(GImGui->ActiveId, 0u) << "the missing input's field has no focus";

    ASSERT_TRUE(run(h, act::Ask{c.second}).ok());
    ASSERT_TRUE(frames_until(h, [&] { return !h.state().reading_in_progress && computed(h); }));
    // Several frames with the old field still active, which is when the toolkit could write its
    // own copy of the text back into the form.
    for (int i = 0; i < 3; ++i) h.frame_and_actions();
    // Moves the window's clock without waiting in real time. Had a frame changed an input, the
    // computation waiting for that change gets its chance to start, and the checks below would see
    // its result.
    h.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(frames_until(h, [&] { return computed(h); }));

    const JsonValue record = ask_question(model_engine(), c.second);
    const CapabilityPage* page = page_of(h);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->id, record.find("capability")->as_string());
    const JsonValue& inputs = *record.find("inputs");
    if (inputs.members().empty()) {
      // With nothing placed, each field must hold its example value; an empty one would mean that
      // the earlier question's gap was carried over.
      for (const CapabilityInput& input : page->form.inputs) EXPECT_EQ(input.value, input.example_value) << input.name;
      EXPECT_TRUE(worked_example_for_question(h.state()));
      EXPECT_EQ(answer_title(*page->answer, true), "Worked example, not your question");
      continue;
    }
    for (const CapabilityInput& input : page->form.inputs) {
      const JsonValue* stated = inputs.find(input.name);
      ASSERT_NE(stated, nullptr) << input.name;
      // The record writes numbers such as 90.0 where the form shows 90, so the ending is trimmed
      // before comparing.
      EXPECT_EQ(input.value, trim_point_zero(json_write(*stated).text)) << input.name;
    }
    EXPECT_EQ(page->answer->outcome, record.find("outcome")->as_string());
    ASSERT_TRUE(page->answer->solved);
    EXPECT_EQ(page->answer->rows.front().exact_text,
              json_write(record.find("answer")->find("values")->items().front().items()[1]).text);
  }
}

// A unit of time stands only beside a number: the doubling time of a rate
// per year is in years, but the result that says it is a doubling time is a
// word, in its row and in the explanation; and Reset brings the worked
// example back as a fresh open shows it, with no unit of the question's.
TEST(ReadResults, AUnitOfTimeGoesOnlyBesideANumber) {
  // Gives value and unit in one text, "23.1049|years" or "doubling time|", so that one comparison
  // also catches a unit where none belongs. A row that is missing gives "(none)".
  auto row = [](const CapabilityPage& page, const std::string& name) {
    for (const AnswerRow& r : page.answer->rows)
      if (r.name == name) return r.value_text + "|" + r.unit;
    return std::string("(none)");
  };
  {
    LaunchOptions options;
    options.ask = "What is the doubling time when k = 0.03 per year?";
    Harness h(options);
    ASSERT_TRUE(frames_until(h, [&] { return !h.state().reading_in_progress && computed(h); }));
    const CapabilityPage& page = *page_of(h);
    ASSERT_EQ(page.id, "doubling_time");
    ASSERT_TRUE(page.answer->solved);
    // ln 2 / 0.03 = 23.1049, in years because the rate was given per year.
    EXPECT_EQ(row(page, "t_char"), "23.1049|years");
    EXPECT_EQ(row(page, "kind"), "doubling time|");
    ASSERT_TRUE(page.answer->explanation);
    EXPECT_NE(page.answer->explanation->find("this is a doubling time of 23.1049 years."), std::string::npos)
        << *page.answer->explanation;
  }
  // Kept from a window with no question at all, to compare with what Reset brings back at the end.
  std::string fresh;
  {
    Harness h;
    ASSERT_TRUE(run(h, act::Open{kModel, "half_life_decay"}).ok());
    ASSERT_TRUE(frames_until(h, [&] { return computed(h); }));
    fresh = row(*page_of(h), "k");
    EXPECT_EQ(fresh, "0.231049|");
  }
  LaunchOptions options;
  // The half-life of 3 days gives k = ln 2 / 3 = 0.231049, the same number as in the worked
  // example. Only the unit tells the two apart, so a unit left behind by Reset cannot hide behind
  // a changed value.
  options.ask = "Half-life decay: N0 = 80, T = 3 days, t = 9 days.";
  Harness h(options);
  ASSERT_TRUE(frames_until(h, [&] { return !h.state().reading_in_progress && computed(h); }));
  ASSERT_EQ(page_of(h)->id, "half_life_decay");
  EXPECT_EQ(row(*page_of(h), "k"), "0.231049|per day");
  ASSERT_TRUE(run(h, act::Reset{}).ok());
  ASSERT_TRUE(frames_until(h, [&] { return computed(h); }));
  // The unit is kept in the form beside the inputs, so restoring the values alone would leave it
  // in the results.
  EXPECT_EQ(page_of(h)->form.time_unit, "");
  EXPECT_EQ(row(*page_of(h), "k"), fresh);
}

// The worked example shown beside a question says nothing of itself as the
// user's: its figure captions speak of the worked example's inputs, its
// explanation says whose it is, and its yes or no is no large answer. Once
// the user edits the inputs they are the user's again.
TEST(ReadResults, TheWorkedExampleBesideAQuestionIsNotTheUsers) {
  struct Case {
    const char* label;
    const char* question;  // empty: a question not read, with the mixing tank closest
    const char* key;
    std::vector<std::string> caption;  // words of one figure's caption as shown
    bool verdict;                      // the first answer row is a yes or no
  };
  // The tank's marked value can be checked by hand: 0.2 * 100 * (1 - e^(-5 * 10 / 100)) = 7.869.
  // The polynomial's case shows the example's coefficients 1, 6, 11, 6 and not the question's.
  const Case cases[] = {
      {"not read", "", "mixing_tank",
       {"every other input as the worked example gives it",
        "Marked: the worked example's V = 100 gives A = 7.869.",
        "The worked example's inputs: V = 100, r = 5, c_in = 0.2, A0 = 0, t = 10."},
       false},
      {"read, no value placed", "How much salt is in the brine tank after a while?", "mixing_tank",
       {"Marked: the worked example's V = 100 gives A = 7.869.", "The worked example's inputs: V = 100"}, false},
      {"read, a yes or no", "Is the polynomial s^4 + 2s^3 + 3s^2 + 4s + 5 Hurwitz stable?", "routh_hurwitz",
       {"The worked example's inputs: coeffs = 1, 6, 11, 6."}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LaunchOptions options;
    if (c.question[0] != '\0') options.ask = c.question;
    // The figures that sample the inputs come in the order they finish, and
    // each has a window of time that a busy machine may close before it is
    // drawn: the one to look at is found by its words, in a later try where
    // it was left out.
    std::unique_ptr<Harness> held;
    size_t looked_at = 0;
    for (int tries = 0; tries < 5; ++tries) {
      // Assigning alone would build the new harness before destroying the old one, and two would
      // exist at once for a moment.
      held.reset();  // one window state at a time
      held = std::make_unique<Harness>(options);
      Harness& h = *held;
      if (c.question[0] == '\0') {
        // Set by hand to match the reading sent next, which takes the place of a reader's result.
        h.state().reading_generation = 1;
        h.state().worker_sender.send(read_result(
            1, UnreadQuestion{"No model reads this question.", {capability_hit(kModel, c.key, "", "", 0)}}, "what?"));
      }
      // An answer may arrive without figures, so they are waited for as well; the search below
      // needs at least one.
      ASSERT_TRUE(frames_until(h, [&] {
        return !h.state().reading_in_progress && computed(h) && !page_of(h)->figures.empty();
      }));
      const CapabilityPage* page = page_of(h);
      // Leaves looked_at equal to the number of figures when no caption has the words. That leads
      // to another try, and after the fifth to the failure reported below.
      for (looked_at = 0; looked_at < page->figures.size(); ++looked_at)
        if (shown_caption(h.state(), page->figures[looked_at].figure.caption).find(c.caption.front()) !=
            std::string::npos)
          break;
      if (looked_at < page->figures.size()) break;
    }
    Harness& h = *held;
    CapabilityPage* page = page_of(h);
    ASSERT_EQ(page->id, c.key);
    ASSERT_TRUE(worked_example_for_question(h.state()));
    ASSERT_LT(looked_at, page->figures.size()) << "no figure says: " << c.caption.front();
    // Chooses the tab with the explanation, since the note checked below must actually be painted.
    page->wide_tab = Panel::Explanation;
    h.state().enlarged_index = looked_at;
    h.frame();  // the enlarged view is measured unseen in its first frame
    h.frame();
    const std::string shown = shown_caption(h.state(), page->figures[looked_at].figure.caption);
    for (const std::string& words : c.caption) {
      EXPECT_NE(shown.find(words), std::string::npos) << shown;
      // The words are looked for in the caption's text and again among what was painted, where a
      // line break may fall inside them.
      EXPECT_TRUE(testing::painted_in_lines(h, words)) << words;
    }
    for (const auto& figure : page->figures) {
      const std::string caption = shown_caption(h.state(), figure.figure.caption);
      EXPECT_EQ(caption.find("your"), std::string::npos) << caption;
      EXPECT_EQ(caption.find("Your"), std::string::npos) << caption;
    }
    EXPECT_TRUE(testing::painted_in_lines(h, kWorkedExampleExplanationNote));
    const AnswerRow& first = page->answer->rows.front();
    EXPECT_EQ(first.verdict, c.verdict);
    // The row's text may be drawn in several places, and each of them must stay at ordinary text
    // size while the answer is not the user's.
    for (const DrawnText& t : h.texts())
      if (t.text == first.value_text && c.verdict) {
        EXPECT_LE(t.size, 15.5f) << "a large " << t.text;
      }

    // Edited, the inputs are the user's.
    page->edited = true;
    h.frame();
    EXPECT_NE(shown_caption(h.state(), page->figures.front().figure.caption).find("Your inputs: "), std::string::npos);
    EXPECT_FALSE(testing::painted_in_lines(h, kWorkedExampleExplanationNote));
    if (c.verdict) {
      bool large = false;
      // One large drawing is enough here, as the same word may also appear small in the row.
      for (const DrawnText& t : h.texts()) large = large || (t.text == first.value_text && t.size > 15.5f);
      EXPECT_TRUE(large);
    }
  }
}

TEST(ReadResults, AnUnreadQuestionOpensItsClosestCapability) {
  Harness h;
  // The state of a window that has asked its second question, so that the reading numbered 2 is
  // the one it waits for.
  h.state().reading_generation = 2;
  h.state().reading_in_progress = true;
  // An earlier question's reading, put there to see it removed: the banner of a read question and
  // that of an unread one must not stand together.
  h.state().current_reading = oscillator_reading({});
  h.state().worker_sender.send(
      read_result(2, UnreadQuestion{"No model reads this question.", {capability_hit(kModel, "euler_method", "", "", 0)}},
                  "what?"));
  h.frame();
  EXPECT_FALSE(h.state().reading_in_progress);
  EXPECT_EQ(h.state().last_question, "what?");
  EXPECT_FALSE(h.state().current_reading);
  ASSERT_TRUE(h.state().unread_question);
  ASSERT_NE(page_of(h), nullptr);
  EXPECT_EQ(page_of(h)->id, "euler_method");
  EXPECT_EQ(h.state().compute_generation, 1u);  // computing (its answer may even be in already)
  // The closest capability is a suggestion and not a reading of the question, so the path stays
  // empty.
  EXPECT_FALSE(h.state().read_path);

  // Readings from the closest list keep the view; closing drops it.
  EXPECT_EQ(error_of(h, act::Reading{ScreenRef::numbered(2)}), "closest capabilities: there is no number 2: 1 on screen");
  // Opening an entry of the closest list is not the same as opening a capability by name: the
  // question's banner stays, so that the user can try another entry.
  ASSERT_TRUE(run(h, act::Reading{ScreenRef::numbered(1)}).ok());
  EXPECT_TRUE(h.state().unread_question);
  ASSERT_TRUE(run(h, act::CloseReading{}).ok());
  EXPECT_FALSE(h.state().unread_question);
  EXPECT_EQ(error_of(h, act::CloseReading{}), "no question's banner is on screen");
  // With both the reading and the unread question gone there is no list left to pick from.
  EXPECT_EQ(error_of(h, act::Reading{ScreenRef::numbered(1)}), "no question's reading is on screen");

  // Without closest capabilities the page stays as it was.
  h.state().worker_sender.send(read_result(2, UnreadQuestion{"m", {}}));
  h.frame();
  EXPECT_EQ(page_of(h)->id, "euler_method");
}

TEST(OpenReadCapability, PlacesTheStatedValues) {
  Harness h;
  FrameContext ctx = context_of(h);

  // Two of three inputs stated: the third is emptied and, being required,
  // focused; the unit of time of the stated values goes with them.
  h.state().current_reading = oscillator_reading({{"m", "6.0", "kg"}, {"k", "-12.0", ""}, {"m", "9", ""}, {"z", "1", ""}});
  h.state().current_reading->time_unit = "minutes";
  // Of the stated values the first m counts and the second, 9, is ignored, as is z, which is no
  // input of this capability. A trailing ".0" is dropped: "6.0" becomes "6" and "-12.0" becomes
  // "-12".
  open_read_capability(h.state(), ctx, kModel, kOscillator);
  CapabilityPage* page = page_of(h);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->form.time_unit, "minutes");
  EXPECT_EQ(page->form.inputs[0].value, "6");
  EXPECT_EQ(page->form.inputs[0].unit, "1");  // a unitless input keeps its unit
  EXPECT_EQ(page->form.inputs[1].value, "");
  EXPECT_EQ(page->form.inputs[2].value, "-12");
  EXPECT_TRUE(page->edited);
  // c is the one input left without a value, so the keyboard goes there.
  EXPECT_EQ(h.state().focus_request, "c");
  EXPECT_TRUE(page->computing);
  EXPECT_EQ(h.state().read_path, (std::pair<std::string, std::string>{kModel, kOscillator}));

  // The reading's needs win the focus when it read this very capability.
  h.state().current_reading->needs = {"k"};
  open_read_capability(h.state(), ctx, kModel, kOscillator);
  // k wins although it has a value and c is still empty: what the reader says it needs comes
  // before the first gap in the form.
  EXPECT_EQ(h.state().focus_request, "k");

  // Nothing stated and already answered: the worked example is kept.
  h.state().current_reading = oscillator_reading({});
  // Cleared so that a request left from the steps above does not carry over.
  h.state().focus_request.reset();
  open_read_capability(h.state(), ctx, kModel, kOscillator);
  page = page_of(h);
  EXPECT_TRUE(page->edited);
  EXPECT_EQ(page->form.time_unit, "");
  EXPECT_EQ(page->form.inputs[0].value, "");  // every input emptied, as the question stated none
  // Now the reader neither placed a value nor answered. The same call then fills in the worked
  // example instead of emptying the form.
  h.state().current_reading->has_answer = false;
  open_read_capability(h.state(), ctx, kModel, kOscillator);
  page = page_of(h);
  EXPECT_FALSE(page->edited);
  EXPECT_EQ(page->form.inputs[0].value, "2");
  EXPECT_TRUE(page->computing);

  // Without a reading: as a fresh open.
  h.state().current_reading.reset();
  h.state().unread_question = UnreadQuestion{"m", {}};
  // Earlier steps have started several computations, so the next one is checked against the count
  // as it stands.
  uint64_t before = h.state().compute_generation;
  open_read_capability(h.state(), ctx, kModel, "euler_method");
  EXPECT_FALSE(h.state().unread_question);
  EXPECT_EQ(page_of(h)->id, "euler_method");
  EXPECT_FALSE(h.state().read_path);
  EXPECT_EQ(h.state().compute_generation, before + 1);
}

TEST(Executor, ReadingActions) {
  Harness h;
  FrameContext ctx = context_of(h);
  Reading reading = oscillator_reading({});
  reading.alternatives = {capability_hit(kModel, "practical_resonance", "", "", 0),
                          capability_hit(kModel, "euler_method", "", "", 0)};
  h.state().current_reading = reading;
  open_read_capability(h.state(), ctx, kModel, kOscillator);
  EXPECT_EQ(error_of(h, act::Reading{ScreenRef::numbered(3)}), "other readings: there is no number 3: 2 on screen");
  // Choosing an alternative opens it and moves read_path along, so the page still counts as a
  // reading of the question.
  ASSERT_TRUE(run(h, act::Reading{ScreenRef::numbered(2)}).ok());
  EXPECT_EQ(page_of(h)->id, "euler_method");
  EXPECT_EQ(h.state().read_path, (std::pair<std::string, std::string>{kModel, "euler_method"}));
  // From there the others are the read capability and the first alternative.
  ASSERT_TRUE(run(h, act::Reading{ScreenRef::titled("mass-spring-damper")}).ok());
  EXPECT_EQ(page_of(h)->id, kOscillator);
  ASSERT_TRUE(run(h, act::CloseReading{}).ok());
  // The mark no longer names the page: the reading panel closes.
  EXPECT_EQ(h.state().read_path, (std::pair<std::string, std::string>{kModel, ""}));
  // Closing the banner ends the question's hold on the page but leaves the page itself open.
  EXPECT_NE(page_of(h), nullptr);
  EXPECT_EQ(error_of(h, act::CloseReading{}), "no question's banner is on screen");

  // Refused before anything is recorded, which is why the history is still empty. Typed into the
  // box, the same blank text is ignored without an error.
  EXPECT_EQ(error_of(h, act::Ask{"  "}), "give a question");
  EXPECT_TRUE(h.state().question_history.empty());
  ASSERT_TRUE(run(h, act::Ask{"What is the damped frequency?"}).ok());
  EXPECT_EQ(h.state().question_history.size(), 1u);
  EXPECT_TRUE(h.state().reading_in_progress);
}

TEST(Executor, SearchAndChoose) {
  Harness h;
  // Choose works on the results of the last search, so it has nothing to count before one.
  EXPECT_EQ(error_of(h, act::Choose{1}), "there are no search results (search first)");
  BasicResult<JsonValue, std::string> none = run(h, act::Search{"  "});
  // A blank search succeeds with no results, unlike a blank question, which is an error.
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(json_write(none.value()).text, R"({"results":0})");
  // A selection left over from an earlier list; it could lie past the end of the new one, so each
  // search starts again at the first result.
  h.state().selected_result = 4;
  BasicResult<JsonValue, std::string> found = run(h, act::Search{"damping ratio"});
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(h.state().search_text, "damping ratio");
  EXPECT_EQ(h.state().selected_result, 0u);
  // The same search made directly, so that the count and the order expected below follow the
  // catalog and need no numbers written here.
  std::vector<SearchHit> hits = search_capabilities("damping ratio", 60);
  ASSERT_GE(hits.size(), 2u);
  EXPECT_EQ(found.value().find("results")->number_text(), std::to_string(hits.size()));
  // One past the end is the smallest number that must be refused.
  EXPECT_EQ(error_of(h, act::Choose{hits.size() + 1}),
            "there are " + std::to_string(hits.size()) + " search results, not " + std::to_string(hits.size() + 1));
  h.state().unread_question = UnreadQuestion{"m", {}};
  ASSERT_TRUE(run(h, act::Choose{2}).ok());
  // Results are numbered from 1 for the user: number 2 is index 1, and the page opened must be
  // that hit's.
  EXPECT_EQ(h.state().selected_result, 1u);
  EXPECT_EQ(page_of(h)->id, hits[1].key);
  EXPECT_FALSE(h.state().unread_question);
  EXPECT_TRUE(page_of(h)->computing);
}

}  // namespace compute_test
}  // namespace vq
