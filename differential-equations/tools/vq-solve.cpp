// vq-solve: answers computation requests, one JSON object per line on
// standard input, with one Outcome per line on standard output. By default it
// solves against the model document this program carries; `--model FILE`
// loads another document instead.
#include "subject.h"
#include "engine/solve_tool.h"

int main(int argc, char** argv) { return vq::vq_solve_main(argc, argv, &vq::model_engine); }
