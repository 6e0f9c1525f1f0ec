#pragma once
// The program's start connects the report engine to the lower libraries
// (their previews come from it). A header of its own, so that the start-up
// code needs none of the workbook's types.

namespace ulvek {

// Registers the engine's previews and its list report of message tables
// as the program's report seams.
void ConnectReportEngine();

}  // namespace ulvek
