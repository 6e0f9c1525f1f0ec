#pragma once
// Handling the pending messages once inside a long loop of the main thread:
// part of the one waiting helper (platform/MainThread.cpp), within the same
// nesting limit as its waits; nothing on other threads or in service mode.

namespace ulvek {

void ProcessMessages();

}  // namespace ulvek
