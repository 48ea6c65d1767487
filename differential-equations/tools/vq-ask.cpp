// vq-ask: reads questions, one per line on standard input, and writes what the
// question reader makes of each as one line of JSON on standard output. By
// default it reads against the model document this program carries; `--model
// FILE` loads another document instead.
#include "subject.h"
#include "ask/ask_tool.h"

int main(int argc, char** argv) { return vq::vq_ask_main(argc, argv, &vq::model_engine); }
