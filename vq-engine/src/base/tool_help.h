#pragma once
// The command-line convention the tools share with the program: "--help" or
// "-h" anywhere on the line asks for the usage, which goes to standard output
// with exit status 0 (a usage error goes to standard error with status 2).
#include <string_view>

namespace vq {

// True when some argument after the program's name is "--help" or "-h".
inline bool asks_for_help(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

}  // namespace vq
