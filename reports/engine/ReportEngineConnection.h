#pragma once
// The program's start connects the report engine to the lower libraries
// (their previews come from it). A header of its own, so that the start-up
// code needs none of the workbook's types.

namespace ulvek {

// Registers the engine's previews as the program's report seam.
void ConnectReportEngine();

}  // namespace ulvek
