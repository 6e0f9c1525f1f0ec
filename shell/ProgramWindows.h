#pragma once
// Registers the windows of this build with the ribbon's window registry
// (shell/ModuleWindows.h); the program's start calls it once.

namespace ulvek {

void RegisterProgramWindows();

}  // namespace ulvek
