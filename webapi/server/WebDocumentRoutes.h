#pragma once
// The document routes of the local web server: an item's safety data sheet
// ("msds") and attached files ("addon") as they are stored, and its safety
// card ("scard"), ADR information form ("adr") and hazardous-waste
// identification sheet ("ilno", "ilno2") as PDF files that the report engine
// builds inside the request, in the request's own thread. The PDF files live
// in the server's PDF folder until a clean-up a minute later.
//
// Every route needs a session with "G" (or "A"); the reports need a register
// file the session may see, the files an item of such a file that names them
// (reference sheets below 2,000,000 excepted). A stored path is answered only
// inside the program's attachment folders.

#include <cstdint>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TUlvekRestServer;

// The ID of the first waste-catalogue row whose "code" equals the code
// (bound, never written into the statement); -1 when there is none.
int64_t WasteIDByCode(const RawUTF8& code);

// Adds "msds", "addon", "scard", "adr", "ilno" and "ilno2" to the server's routes.
void AddDocumentRoutes(TUlvekRestServer& server);

}  // namespace ulvek
