// Game server entry point: parses the command line, picks the console front-end and runs
// the start-up.
#include "frame/SVMain.h"

int main(int argc, char** argv) { return SVMainEntry(argc, argv); }
