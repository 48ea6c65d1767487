#pragma once
// The two font databases that the program's SVG drawing reads text with,
// both made only of the fonts the program carries, so that a figure or a
// video card looks the same whatever fonts a machine has installed. Each is
// built once, on first use, and kept for the life of the process.
//
// The SVG reader lays text out through the calling thread's default font map,
// so every drawing first makes its database that map on its own thread.

namespace vq {

// The figures' fonts: DejaVu Sans Book, DejaVu Sans Bold and DejaVu Sans
// Mono; serif and sans-serif (and the reader's own default family) read as
// DejaVu Sans, monospace as DejaVu Sans Mono.
void use_figure_fonts_on_this_thread();

// The video overlays' fonts: Liberation Sans Regular and Bold, then DejaVu
// Sans Book and Bold for what Liberation lacks; sans-serif and the default
// family read as Liberation Sans.
void use_overlay_fonts_on_this_thread();

}  // namespace vq
