#pragma once
// The keys the window handles itself, as indices of the toolkit's key state
// (the SDL scancodes the window's backend reports), and taking a key press
// out of the frame's input so that no widget sees it.
#include <SDL_scancode.h>

struct ImGuiIO;

namespace vq {

enum WindowKey : int {
  kKeyEnter = SDL_SCANCODE_RETURN,
  kKeyPadEnter = SDL_SCANCODE_KP_ENTER,
  kKeyUp = SDL_SCANCODE_UP,
  kKeyDown = SDL_SCANCODE_DOWN,
  kKeyLeft = SDL_SCANCODE_LEFT,
  kKeyRight = SDL_SCANCODE_RIGHT,
  kKeyEscape = SDL_SCANCODE_ESCAPE,
  kKeyK = SDL_SCANCODE_K,
  kKeyL = SDL_SCANCODE_L,
};

// True when the key went down in this frame (or repeats, when asked).
bool key_pressed(int key, bool repeat = false);
// Removes the key from this frame's input: no widget sees it pressed.
void consume_key(int key);
// The toolkit's key map as the window's SDL backend sets it, for contexts
// that have no backend (tests).
void install_sdl_key_map(ImGuiIO& io);

}  // namespace vq
