/*
 * Returns the version literal the build compiles in; without it compilation stops.
 */
#include "data/base/ProgramVersion.h"

#ifndef ULVEK_PROJECT_VERSION
#error "the build defines ULVEK_PROJECT_VERSION"
#endif

namespace ulvek {

QString ProgramVersion() { return QStringLiteral(ULVEK_PROJECT_VERSION); }

}  // namespace ulvek
