#pragma once
// The program's version as the build gives it (the project's version in
// CMake): "major.minor.release".

#include <QString>

namespace ulvek {

QString ProgramVersion();

}  // namespace ulvek
