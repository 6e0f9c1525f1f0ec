// The program: its mode (desktop, console help, log folder, ...) comes from
// the command line; see shell/ProgramBlock.h.

#include "browser/GpsForm.h"
#include "browser/LegislativaForm.h"
#include "browser/LegislationScheme.h"
#include "shell/ProgramBlock.h"

int main(int argc, char** argv) {
  // the legislation pages' scheme must be known before the application object exists
  ulvek::RegisterLegislationScheme();
  // the company editor's map picker lives in the web-view library
  ulvek::ConnectMapPicker();
  // the legislation list shows its documents in web views too
  ulvek::ConnectLegislationWindow();
  return ulvek::RunProgram(argc, argv, QStringLiteral(ULVEK_VERSION));
}
