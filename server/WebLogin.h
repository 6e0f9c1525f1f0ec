#pragma once
// The login of a browser user at the central server, telling a refusal from
// a server that did not answer (only the latter is worth asking again).

#include <QObject>
#include <optional>

#include "data/base/UlvekTypes.h"

namespace ulvek {

struct TWebLoginAnswer {
  bool Answered = false;  // the central server answered (accepting or refusing)
  RawUTF8 User;           // the user's document; empty when refused
};

TWebLoginAnswer RequestWebLoginAnswer(const QObject* owner, const RawUTF8& userName, const RawUTF8& password);

}  // namespace ulvek
