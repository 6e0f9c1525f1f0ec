#pragma once
// Which seams of the program are connected. A seam is a hook that a lower
// library calls and a higher one provides (the message dialog behind the
// application exception, the report engine behind the preview export...).
// Every setter of a seam notes here whether it now holds something, so that
// the program's start-up can be checked for seams that nothing connects.

#include <map>
#include <string>

namespace ulvek {

// Records the state of a seam by its name ("ErrorHooks.SendReport").
void NoteSeam(const std::string& name, bool connected);
// Every seam noted so far, with its last state.
std::map<std::string, bool> SeamStates();

}  // namespace ulvek
