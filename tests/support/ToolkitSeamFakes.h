#pragma once
// Fakes of the seams of the toolkit, in the manner of SeamFakes.h.

#include <QString>
#include <QStringList>
#include <functional>

#include "controls/DesktopMail.h"
#include "tests/support/SeamFakes.h"

namespace ulvek::test {

struct TFakeMailLauncher final : IMailLauncher {
  using Interface = IMailLauncher;
  std::function<bool(const QString&, const QStringList&)> OnLaunch;
  bool Launch(const QString& program, const QStringList& arguments) override {
    return OnLaunch ? OnLaunch(program, arguments) : false;
  }
};

}  // namespace ulvek::test
