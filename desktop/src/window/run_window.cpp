#include "window/run_window.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <stb_image.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "app/palette.h"
#include "app/state.h"
#include "app/texture.h"
#include "automation/run.h"
#include "compute/figure.h"
#include "shell/datadir.h"
#include "shell/product.h"
#include "shell/renderer.h"
#include "shell/signals.h"
#include "theme/fonts.h"
#include "window/icon.h"

namespace vq {
namespace {

constexpr int kDefaultWidth = 1320;
constexpr int kDefaultHeight = 860;
constexpr int kMinimumWidth = 640;
constexpr int kMinimumHeight = 480;
constexpr float kLargestSide = 16384;

// The few OpenGL calls the window makes itself, looked up through SDL so that
// nothing links against a GL library.
struct GlCalls {
  void (*ReadPixels)(int, int, int, int, unsigned, unsigned, void*) = nullptr;
  void (*PixelStorei)(unsigned, int) = nullptr;
  void (*Viewport)(int, int, int, int) = nullptr;
  void (*ClearColor)(float, float, float, float) = nullptr;
  void (*Clear)(unsigned) = nullptr;
  // For frames drawn into a surface of our own, with either renderer.
  void (*Flush)() = nullptr;
  void load_flush() { Flush = reinterpret_cast<decltype(Flush)>(SDL_GL_GetProcAddress("glFlush")); }
  // Drawing into a framebuffer of our own (under the offscreen driver).
  void (*GenFramebuffers)(int, unsigned*) = nullptr;
  void (*DeleteFramebuffers)(int, const unsigned*) = nullptr;
  void (*BindFramebuffer)(unsigned, unsigned) = nullptr;
  void (*GenRenderbuffers)(int, unsigned*) = nullptr;
  void (*DeleteRenderbuffers)(int, const unsigned*) = nullptr;
  void (*BindRenderbuffer)(unsigned, unsigned) = nullptr;
  void (*RenderbufferStorage)(unsigned, unsigned, int, int) = nullptr;
  void (*FramebufferRenderbuffer)(unsigned, unsigned, unsigned, unsigned) = nullptr;
  unsigned (*CheckFramebufferStatus)(unsigned) = nullptr;
  bool load_framebuffers() {
    GenFramebuffers = reinterpret_cast<decltype(GenFramebuffers)>(SDL_GL_GetProcAddress("glGenFramebuffers"));
    DeleteFramebuffers = reinterpret_cast<decltype(DeleteFramebuffers)>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
    BindFramebuffer = reinterpret_cast<decltype(BindFramebuffer)>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    GenRenderbuffers = reinterpret_cast<decltype(GenRenderbuffers)>(SDL_GL_GetProcAddress("glGenRenderbuffers"));
    DeleteRenderbuffers =
        reinterpret_cast<decltype(DeleteRenderbuffers)>(SDL_GL_GetProcAddress("glDeleteRenderbuffers"));
    BindRenderbuffer = reinterpret_cast<decltype(BindRenderbuffer)>(SDL_GL_GetProcAddress("glBindRenderbuffer"));
    RenderbufferStorage =
        reinterpret_cast<decltype(RenderbufferStorage)>(SDL_GL_GetProcAddress("glRenderbufferStorage"));
    FramebufferRenderbuffer =
        reinterpret_cast<decltype(FramebufferRenderbuffer)>(SDL_GL_GetProcAddress("glFramebufferRenderbuffer"));
    CheckFramebufferStatus =
        reinterpret_cast<decltype(CheckFramebufferStatus)>(SDL_GL_GetProcAddress("glCheckFramebufferStatus"));
    return GenFramebuffers && DeleteFramebuffers && BindFramebuffer && GenRenderbuffers && DeleteRenderbuffers &&
           BindRenderbuffer && RenderbufferStorage && FramebufferRenderbuffer && CheckFramebufferStatus;
  }
  void (*GenTextures)(int, unsigned*) = nullptr;
  void (*BindTexture)(unsigned, unsigned) = nullptr;
  void (*TexParameteri)(unsigned, unsigned, int) = nullptr;
  void (*TexImage2D)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*) = nullptr;
  void (*DeleteTextures)(int, const unsigned*) = nullptr;
  bool load() {
    ReadPixels = reinterpret_cast<decltype(ReadPixels)>(SDL_GL_GetProcAddress("glReadPixels"));
    PixelStorei = reinterpret_cast<decltype(PixelStorei)>(SDL_GL_GetProcAddress("glPixelStorei"));
    Viewport = reinterpret_cast<decltype(Viewport)>(SDL_GL_GetProcAddress("glViewport"));
    ClearColor = reinterpret_cast<decltype(ClearColor)>(SDL_GL_GetProcAddress("glClearColor"));
    Clear = reinterpret_cast<decltype(Clear)>(SDL_GL_GetProcAddress("glClear"));
    GenTextures = reinterpret_cast<decltype(GenTextures)>(SDL_GL_GetProcAddress("glGenTextures"));
    BindTexture = reinterpret_cast<decltype(BindTexture)>(SDL_GL_GetProcAddress("glBindTexture"));
    TexParameteri = reinterpret_cast<decltype(TexParameteri)>(SDL_GL_GetProcAddress("glTexParameteri"));
    TexImage2D = reinterpret_cast<decltype(TexImage2D)>(SDL_GL_GetProcAddress("glTexImage2D"));
    DeleteTextures = reinterpret_cast<decltype(DeleteTextures)>(SDL_GL_GetProcAddress("glDeleteTextures"));
    return ReadPixels && PixelStorei && Viewport && ClearColor && Clear && GenTextures && BindTexture &&
           TexParameteri && TexImage2D && DeleteTextures;
  }
};
constexpr unsigned kGlRgba = 0x1908, kGlUnsignedByte = 0x1401, kGlPackAlignment = 0x0D05,
                   kGlColorBufferBit = 0x4000, kGlFramebuffer = 0x8D40, kGlRenderbuffer = 0x8D41,
                   kGlRgba8 = 0x8058, kGlColorAttachment0 = 0x8CE0, kGlFramebufferComplete = 0x8CD5,
                   kGlTexture2d = 0x0DE1, kGlTextureMinFilter = 0x2801,
                   kGlTextureMagFilter = 0x2800, kGlLinear = 0x2601, kGlUnpackAlignment = 0x0CF5,
                   kGlTextureWrapS = 0x2802, kGlTextureWrapT = 0x2803, kGlClampToEdge = 0x812F;

int window_side(std::optional<float> side, int fallback) {
  if (!side) return fallback;
  return static_cast<int>(std::lround(std::clamp(*side, 1.0f, kLargestSide)));
}

bool is_input_event(Uint32 type) {
  switch (type) {
    case SDL_QUIT:
    case SDL_WINDOWEVENT:
      return false;
  }
  return true;
}

// The offscreen driver cannot wait for an event: SDL's wait looks for one
// every millisecond, which keeps a window with nothing to do busy. There the
// window sleeps on this instead, woken by a repaint asked for from another
// thread (which also queues its event), and looks at SDL's own events (a
// quit on a signal) every kOffscreenLook.
constexpr auto kOffscreenLook = std::chrono::milliseconds(100);
class Waker {
 public:
  void wake() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      woken_ = true;
    }
    cv_.notify_one();
  }
  // Until woken (since the last wait) or the time.
  void wait_until(Clock::time_point until) {
    std::unique_lock<std::mutex> guard(lock_);
    cv_.wait_until(guard, until, [this] { return woken_; });
    woken_ = false;
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool woken_ = false;
};

// What a person does with the keyboard or the pointer.
bool is_pointer_or_key(Uint32 type) { return type >= SDL_KEYDOWN && type <= SDL_MOUSEWHEEL; }

// Everything of one attempt to open the window, released in reverse order.
class WindowAttempt {
 public:
  explicit WindowAttempt(Renderer renderer) : renderer_(renderer) {}
  ~WindowAttempt() {
    on_ending_signal({});
    repaint_.disconnect();
    release_surface();
    if (imgui_) {
      if (backend_ready_) {
        if (renderer_ == Renderer::GlNative)
          ImGui_ImplOpenGL3_Shutdown();
        else
          ImGui_ImplSDLRenderer_Shutdown();
        ImGui_ImplSDL2_Shutdown();
      }
      ImGui::DestroyContext(imgui_);
    }
    if (sdl_renderer_) SDL_DestroyRenderer(sdl_renderer_);
    if (gl_context_) SDL_GL_DeleteContext(gl_context_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdl_started_) SDL_Quit();
  }
  WindowAttempt(const WindowAttempt&) = delete;
  WindowAttempt& operator=(const WindowAttempt&) = delete;

  // Opens the window and runs it until it closes. `app_created` tells the
  // caller whether the application was created, after which a failure is
  // not retried with another renderer.
  BasicResult<Unit, std::string> run(const LaunchOptions& options, bool& app_created);

 private:
  BasicResult<Unit, std::string> open(const LaunchOptions& options);
  void set_icon();
  float pixels_per_point(float zoom, int& pixel_width, int& pixel_height) const;
  void rebuild_fonts(float ppp);
  WindowPicture read_picture(int width, int height) const;
  // Under the offscreen driver the window's own surface keeps the size it
  // was created with, so a resized window would be drawn (and read back) in
  // part only: the frame is drawn into a surface of the drawable's size.
  void bind_surface(int width, int height);
  void unbind_surface();
  void release_surface();
  TextureService texture_service();

  Renderer renderer_;
  bool sdl_started_ = false;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_context_ = nullptr;
  SDL_Renderer* sdl_renderer_ = nullptr;
  ImGuiContext* imgui_ = nullptr;
  bool backend_ready_ = false;
  GlCalls gl_;
  Uint32 wake_event_ = 0;
  std::shared_ptr<Waker> waker_;  // under the offscreen driver only
  RepaintHandle repaint_;
  bool own_surface_ = false;  // draw into the surface below, not the window's
  unsigned framebuffer_ = 0, renderbuffer_ = 0;
  SDL_Texture* target_ = nullptr;
  int surface_width_ = 0, surface_height_ = 0;
};

void WindowAttempt::bind_surface(int width, int height) {
  if (!own_surface_) return;
  if (width != surface_width_ || height != surface_height_) {
    release_surface();
    surface_width_ = width;
    surface_height_ = height;
    if (renderer_ == Renderer::GlNative) {
      gl_.GenFramebuffers(1, &framebuffer_);
      gl_.GenRenderbuffers(1, &renderbuffer_);
      gl_.BindRenderbuffer(kGlRenderbuffer, renderbuffer_);
      gl_.RenderbufferStorage(kGlRenderbuffer, kGlRgba8, width, height);
      gl_.BindFramebuffer(kGlFramebuffer, framebuffer_);
      gl_.FramebufferRenderbuffer(kGlFramebuffer, kGlColorAttachment0, kGlRenderbuffer, renderbuffer_);
      if (gl_.CheckFramebufferStatus(kGlFramebuffer) != kGlFramebufferComplete) {
        // Drawn into the window's own surface then, as without the driver.
        gl_.BindFramebuffer(kGlFramebuffer, 0);
        release_surface();
        own_surface_ = false;
        return;
      }
    } else {
      target_ = SDL_CreateTexture(sdl_renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, width, height);
      if (target_ == nullptr) {
        release_surface();
        own_surface_ = false;
        return;
      }
    }
  }
  if (renderer_ == Renderer::GlNative)
    gl_.BindFramebuffer(kGlFramebuffer, framebuffer_);
  else if (target_)
    SDL_SetRenderTarget(sdl_renderer_, target_);
}

void WindowAttempt::unbind_surface() {
  if (!own_surface_) return;
  // No swap hands a frame drawn here to the renderer: flushed by nothing,
  // the software renderer would keep the work of every frame that changed
  // (megabytes a step of a run) until the window closes.
  if (renderer_ != Renderer::GlNative) SDL_RenderFlush(sdl_renderer_);
  if (gl_.Flush) gl_.Flush();
  if (renderer_ == Renderer::GlNative)
    gl_.BindFramebuffer(kGlFramebuffer, 0);
  else
    SDL_SetRenderTarget(sdl_renderer_, nullptr);
}

void WindowAttempt::release_surface() {
  if (framebuffer_) gl_.DeleteFramebuffers(1, &framebuffer_);
  if (renderbuffer_) gl_.DeleteRenderbuffers(1, &renderbuffer_);
  framebuffer_ = renderbuffer_ = 0;
  if (target_) SDL_DestroyTexture(target_);
  target_ = nullptr;
  surface_width_ = surface_height_ = 0;
}

BasicResult<Unit, std::string> WindowAttempt::open(const LaunchOptions& options) {
  if (renderer_ == Renderer::Dx12) return std::string("Direct3D 12 is not available on Linux");
  // The toolkit's Vulkan renderer draws no pictures of our own and cannot be
  // read back for screenshots.
  if (renderer_ == Renderer::Vulkan) return std::string("the Vulkan renderer is not part of this build");

  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    // With nothing to show the window on, a plan still runs in a window of
    // its own that no screen shows; a person would see nothing. --headless
    // changes neither: a run that comes here has no plan, so the message
    // names the runs that need no display rather than an option that would
    // not help.
    if (!options.plan)
      return std::string(
          "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set): a window to work in needs "
          "one, with --headless or without; a run of --script, --do, --screenshot or --control needs none");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  }
  // The program catches the signals that end it itself (shell/signals.h).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::string app_id(product_folder());
  setenv("SDL_VIDEO_X11_WMCLASS", app_id.c_str(), 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", app_id.c_str(), 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::string(SDL_GetError());
  sdl_started_ = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  bool offscreen = driver != nullptr && std::string(driver) == "offscreen";

  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (renderer_ == Renderer::GlNative) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    flags |= SDL_WINDOW_OPENGL;
  }
  int width = kDefaultWidth, height = kDefaultHeight;
  if (options.size) {
    width = window_side(options.size->width, kDefaultWidth);
    height = window_side(options.size->height, kDefaultHeight);
  }
  window_ = SDL_CreateWindow(product_title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             flags);
  if (!window_) return std::string(SDL_GetError());
  SDL_SetWindowMinimumSize(window_, kMinimumWidth, kMinimumHeight);
  set_icon();

  if (renderer_ == Renderer::GlNative) {
    gl_context_ = SDL_GL_CreateContext(window_);
    if (!gl_context_) return std::string(SDL_GetError());
    SDL_GL_MakeCurrent(window_, gl_context_);
    SDL_GL_SetSwapInterval(1);
    if (!gl_.load()) return std::string("the OpenGL library lacks the calls the window needs");
    own_surface_ = offscreen;
    if (own_surface_ && !gl_.load_framebuffers())
      return std::string("the OpenGL library lacks the calls the window needs");
  } else {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    sdl_renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!sdl_renderer_) return std::string(SDL_GetError());
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(sdl_renderer_, &info) != 0 || std::string(info.name) != "opengles2")
      return std::string("OpenGL ES is not available");
    own_surface_ = offscreen;
  }
  if (own_surface_) gl_.load_flush();

  imgui_ = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // The window's layout is fixed by the program; nothing is saved between runs.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  bool ready = renderer_ == Renderer::GlNative
                   ? ImGui_ImplSDL2_InitForOpenGL(window_, gl_context_) && ImGui_ImplOpenGL3_Init("#version 150")
                   : ImGui_ImplSDL2_InitForSDLRenderer(window_) && ImGui_ImplSDLRenderer_Init(sdl_renderer_);
  backend_ready_ = ready;
  if (!ready) return std::string("the toolkit's renderer could not start");

  wake_event_ = SDL_RegisterEvents(1);
  Uint32 wake = wake_event_;
  if (offscreen) waker_ = std::make_shared<Waker>();
  repaint_ = RepaintHandle([wake, waker = waker_] {
    SDL_Event e{};
    e.type = wake;
    SDL_PushEvent(&e);
    if (waker) waker->wake();
  });
  on_ending_signal([repaint = repaint_] { repaint.request(); });
  return Unit{};
}

void WindowAttempt::set_icon() {
  std::span<const unsigned char> png = window_icon_png();
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
  if (!pixels) return;  // no icon then
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_ABGR8888);
  if (surface) {
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }
  stbi_image_free(pixels);
}

// Physical pixels per point: the drawable's pixels per window unit times the
// zoom.
float WindowAttempt::pixels_per_point(float zoom, int& pixel_width, int& pixel_height) const {
  int w = 1, h = 1;
  SDL_GetWindowSize(window_, &w, &h);
  if (renderer_ == Renderer::GlNative)
    SDL_GL_GetDrawableSize(window_, &pixel_width, &pixel_height);
  else
    SDL_GetRendererOutputSize(sdl_renderer_, &pixel_width, &pixel_height);
  float native = w > 0 ? static_cast<float>(pixel_width) / static_cast<float>(w) : 1.0f;
  return (native > 0 ? native : 1.0f) * zoom;
}

void WindowAttempt::rebuild_fonts(float ppp) {
  install_fonts(ppp);
  if (renderer_ == Renderer::GlNative) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  } else {
    ImGui_ImplSDLRenderer_DestroyFontsTexture();
    ImGui_ImplSDLRenderer_CreateFontsTexture();
  }
}

WindowPicture WindowAttempt::read_picture(int width, int height) const {
  WindowPicture picture;
  if (width <= 0 || height <= 0) return picture;
  picture.width = static_cast<uint32_t>(width);
  picture.height = static_cast<uint32_t>(height);
  size_t row = static_cast<size_t>(width) * 4;
  picture.rgba.resize(row * static_cast<size_t>(height));
  bool read = false;
  if (renderer_ == Renderer::GlNative) {
    gl_.PixelStorei(kGlPackAlignment, 1);
    gl_.ReadPixels(0, 0, width, height, kGlRgba, kGlUnsignedByte, picture.rgba.data());
    // OpenGL counts rows from the bottom.
    std::vector<uint8_t> swap(row);
    for (int y = 0; y < height / 2; ++y) {
      uint8_t* a = picture.rgba.data() + static_cast<size_t>(y) * row;
      uint8_t* b = picture.rgba.data() + static_cast<size_t>(height - 1 - y) * row;
      std::copy(a, a + row, swap.data());
      std::copy(b, b + row, a);
      std::copy(swap.data(), swap.data() + row, b);
    }
    read = true;
  } else {
    read = SDL_RenderReadPixels(sdl_renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, picture.rgba.data(),
                                static_cast<int>(row)) == 0;
  }
  if (!read) {
    picture.rgba.clear();
    return picture;
  }
  // The window is opaque whatever blending left in the alpha channel.
  for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
  return picture;
}

// Figure pictures as the renderer's textures: straight RGBA, drawn with the
// toolkit's usual blending.
TextureService WindowAttempt::texture_service() {
  TextureService service;
  if (renderer_ == Renderer::GlNative) {
    const GlCalls* gl = &gl_;
    service.upload = [gl](const FigureImage& picture) -> uint64_t {
      unsigned id = 0;
      gl->GenTextures(1, &id);
      if (id == 0) return 0;
      gl->BindTexture(kGlTexture2d, id);
      gl->TexParameteri(kGlTexture2d, kGlTextureMinFilter, static_cast<int>(kGlLinear));
      gl->TexParameteri(kGlTexture2d, kGlTextureMagFilter, static_cast<int>(kGlLinear));
      gl->TexParameteri(kGlTexture2d, kGlTextureWrapS, static_cast<int>(kGlClampToEdge));
      gl->TexParameteri(kGlTexture2d, kGlTextureWrapT, static_cast<int>(kGlClampToEdge));
      gl->PixelStorei(kGlUnpackAlignment, 1);
      gl->TexImage2D(kGlTexture2d, 0, static_cast<int>(kGlRgba), static_cast<int>(picture.width),
                     static_cast<int>(picture.height), 0, kGlRgba, kGlUnsignedByte, picture.pixels.data());
      return id;
    };
    service.release = [gl](uint64_t id) {
      unsigned name = static_cast<unsigned>(id);
      gl->DeleteTextures(1, &name);
    };
  } else {
    SDL_Renderer* renderer = sdl_renderer_;
    service.upload = [renderer](const FigureImage& picture) -> uint64_t {
      SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                               static_cast<int>(picture.width), static_cast<int>(picture.height));
      if (texture == nullptr) return 0;
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
      SDL_UpdateTexture(texture, nullptr, picture.pixels.data(), static_cast<int>(picture.width) * 4);
      return reinterpret_cast<uintptr_t>(texture);
    };
    service.release = [](uint64_t id) { SDL_DestroyTexture(reinterpret_cast<SDL_Texture*>(static_cast<uintptr_t>(id))); };
  }
  return service;
}

BasicResult<Unit, std::string> WindowAttempt::run(const LaunchOptions& options, bool& app_created) {
  if (auto opened = open(options); !opened.ok()) return opened.error();

  int pixel_width = 0, pixel_height = 0;
  CreationContext creation;
  creation.now = Clock::now();
  creation.renderer = renderer_;
  creation.repaint = repaint_;
  creation.pixels_per_point = pixels_per_point(1.0f, pixel_width, pixel_height);
  app_created = true;
  const TextureService textures = texture_service();
  std::unique_ptr<AppState> state = create_app(options, creation);
  float zoom = creation.zoom > 0 ? creation.zoom : 1.0f;

  bool running = true;
  bool draw = true;
  bool ending_frame_drawn = false;
  std::optional<Clock::time_point> repaint_at;
  std::vector<WindowPicture> pictures;
  auto handle = [&](const SDL_Event& e) {
    if (e.type == SDL_QUIT ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
         e.window.windowID == SDL_GetWindowID(window_))) {
      running = false;
      return;
    }
    if (e.type == wake_event_) {
      draw = true;
      return;
    }
    // While a plan drives the window, the user's input never reaches it;
    // the pointer moved over it or a key pressed changes nothing to draw.
    if (state->plan_present && is_input_event(e.type)) {
      if (!is_pointer_or_key(e.type)) draw = true;
      return;
    }
    draw = true;
    ImGui_ImplSDL2_ProcessEvent(&e);
  };

  while (running) {
    if (!draw) {
      SDL_Event e;
      int got = 0;
      if (waker_) {
        Clock::time_point until = Clock::now() + kOffscreenLook;
        if (repaint_at) until = std::min(until, *repaint_at);
        waker_->wait_until(until);
        if (repaint_at && Clock::now() >= *repaint_at) draw = true;
      } else if (repaint_at) {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*repaint_at - Clock::now()).count();
        got = SDL_WaitEventTimeout(&e, static_cast<int>(std::clamp<long long>(wait, 0, INT_MAX)));
        if (Clock::now() >= *repaint_at) draw = true;
      } else {
        got = SDL_WaitEvent(&e);
      }
      if (got) handle(e);
    }
    SDL_Event e;
    while (running && SDL_PollEvent(&e)) handle(e);
    // A signal that asks the program to end ends the run in the next frame,
    // where the driver answers the step in flight; a run that has had that
    // frame, or no run, ends here.
    if (int sig = ending_signal(); sig != 0) {
      AutomationRun* run = state->automation_run.get();
      bool driver_ends_it = run && !ending_frame_drawn && !std::holds_alternative<pending::Finished>(run->pending);
      if (!driver_ends_it) {
        if (run) end_run_by_signal(*run, sig);
        break;
      }
      ending_frame_drawn = true;
      draw = true;
    }
    if (!running) break;
    if (!draw) continue;
    draw = false;

    float ppp = pixels_per_point(zoom, pixel_width, pixel_height);
    if (installed_fonts_scale() != ppp) rebuild_fonts(ppp);
    if (renderer_ == Renderer::GlNative)
      ImGui_ImplOpenGL3_NewFrame();
    else
      ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(pixel_width / ppp, pixel_height / ppp);
    io.DisplayFramebufferScale = ImVec2(ppp, ppp);
    if (io.MousePos.x > -FLT_MAX && io.MousePos.y > -FLT_MAX)
      io.MousePos = ImVec2(io.MousePos.x / zoom, io.MousePos.y / zoom);
    filter_raw_input(*state, io);
    ImGui::NewFrame();

    FrameContext frame;
    frame.now = Clock::now();
    frame.pixels_per_point = ppp;
    frame.screen_width = io.DisplaySize.x;
    frame.screen_height = io.DisplaySize.y;
    frame.renderer = renderer_;
    frame.pictures = std::move(pictures);
    pictures.clear();
    frame.repaint = repaint_;
    frame.textures = &textures;
    app_update(*state, frame);
    ImGui::Render();

    Rgba clear = palette_for(state->dark).background;
    bind_surface(pixel_width, pixel_height);
    if (renderer_ == Renderer::GlNative) {
      gl_.Viewport(0, 0, pixel_width, pixel_height);
      gl_.ClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, 1.0f);
      gl_.Clear(kGlColorBufferBit);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    } else {
      SDL_SetRenderDrawColor(sdl_renderer_, clear.r, clear.g, clear.b, 255);
      SDL_RenderClear(sdl_renderer_);
      ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    }
    // The picture is taken before the frame is shown and handed over with
    // the next frame's input.
    if (frame.want_picture) {
      pictures.push_back(read_picture(pixel_width, pixel_height));
      draw = true;
    }
    unbind_surface();
    if (renderer_ == Renderer::GlNative)
      SDL_GL_SwapWindow(window_);
    else
      SDL_RenderPresent(sdl_renderer_);

    if (frame.want_size) {
      // Points are window units divided by the interface scale.
      auto side = [&](float points) {
        return static_cast<int>(std::lround(std::clamp(points * zoom, 1.0f, kLargestSide)));
      };
      SDL_SetWindowSize(window_, side(frame.want_size->first), side(frame.want_size->second));
      draw = true;
    }
    if (frame.want_close) running = false;
    if (frame.repaint_now) draw = true;
    repaint_at = frame.repaint_at;
  }
  return Unit{};
}

}  // namespace

BasicResult<Unit, std::string> run_window(const LaunchOptions& options) {
  std::vector<Renderer> order = renderer_order(options.renderer);
  std::string names;
  for (Renderer r : order) names += (names.empty() ? "" : ", ") + std::string(renderer_name(r));
  append_log("start " + product_title() + " " + std::string(kProductVersion) + "; renderers to try: " + names);
  std::optional<std::string> last_error;
  for (Renderer r : order) {
    set_current_renderer(r);
    bool app_created = false;
    BasicResult<Unit, std::string> result = [&] {
      WindowAttempt attempt(r);
      return attempt.run(options, app_created);
    }();
    if (result.ok()) {
      append_log("closed normally (renderer " + std::string(renderer_name(r)) + ")");
      return Unit{};
    }
    append_log("renderer " + std::string(renderer_name(r)) + " did not start: " + result.error());
    last_error = result.error();
    // Once the application exists its plan has begun; another renderer
    // would run it a second time.
    if (app_created) break;
  }
  return last_error.value_or("no renderer could start");
}

}  // namespace vq
