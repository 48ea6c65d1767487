// vq-call: calls the engine's modules by name (sympy.NAME, mpmath.NAME,
// helper:KEY), one JSON request per line on standard input, with one answer
// per line on standard output.
#include "engine/call_tool.h"

int main(int argc, char** argv) { return vq::vq_call_main(argc, argv); }
