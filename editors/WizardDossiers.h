#pragma once
// The dossiers the classification wizard of the item editor waits for: which
// component needs one, the request, and the deadline of the wait. A test seam:
// the default asks the central server and runs a real timer; tests put in a
// fake service and a fake clock.

#include <QObject>
#include <functional>

#include "hazard/ItemInfo.h"
#include "platform/Messages.h"

namespace ulvek {

class IWizardDossiers {
 public:
  static constexpr const char* kSeamName = "WizardDossiers";
  class TDefault;
  virtual ~IWizardDossiers() = default;
  // True when the wizard must wait for the component's dossier: the
  // catalogue lists it with "D" or "ĉ" and no dossier data is read yet.
  virtual bool Needed(const TItemInfoRecord& component) = 0;
  // Asks for the dossier; the answer reaches window as message 1030. False
  // when nothing was asked.
  virtual bool Request(const QObject* owner, const TItemInfoRecord& component, TMessageTargetPtr window) = 0;
  // Runs onDeadline once after ms, in context's thread; deleting the
  // returned object (owned by context) stops it.
  virtual QObject* StartDeadline(QObject* context, int ms, std::function<void()> onDeadline) = 0;
};

class IWizardDossiers::TDefault final : public IWizardDossiers {
 public:
  bool Needed(const TItemInfoRecord& component) override;
  bool Request(const QObject* owner, const TItemInfoRecord& component, TMessageTargetPtr window) override;
  QObject* StartDeadline(QObject* context, int ms, std::function<void()> onDeadline) override;
};

// The time each requested dossier adds to the wait.
inline constexpr int kWizardDossierWaitMs = 10000;

}  // namespace ulvek
