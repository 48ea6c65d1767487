#pragma once
// The program's entry: reads the command line, runs a console mode, or opens
// the window and exits with the code that its run leaves.

namespace vq {

// Returns the exit code of a console mode; a window run ends the process
// itself once the window has closed.
int app_main(int argc, char** argv);

}  // namespace vq
