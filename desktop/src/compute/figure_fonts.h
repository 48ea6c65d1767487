#pragma once
// The font database that figures read text with, made only of the fonts the
// program carries, so that a figure looks the same whatever fonts a machine
// has installed (video cards have their own, record/svg.h). It is built once,
// on first use, and kept for the life of the process.
//
// The SVG reader lays text out through the calling thread's default font map,
// so every drawing first makes its database that map on its own thread.

namespace vq {

// The figures' fonts: DejaVu Sans Book, DejaVu Sans Bold and DejaVu Sans
// Mono; serif and sans-serif (and the reader's own default family) read as
// DejaVu Sans, monospace as DejaVu Sans Mono.
void use_figure_fonts_on_this_thread();

}  // namespace vq
