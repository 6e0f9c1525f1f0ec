// The program: its mode (desktop, console help, log folder, ...) comes from
// the command line; see shell/ProgramBlock.h.

#include "shell/ProgramBlock.h"

int main(int argc, char** argv) { return ulvek::RunProgram(argc, argv, QStringLiteral(ULVEK_VERSION)); }
