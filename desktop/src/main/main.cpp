/*
 * Process entry point; app_main's return value becomes the exit status.
 */
#include "shell/app_main.h"

int main(int argc, char** argv) { return vq::app_main(argc, argv); }
