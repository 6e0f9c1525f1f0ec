/*
 * Decides from the catalogue lists and the component's own data whether a wait is needed, hands
 * the request on, and bounds the wait with a single-shot timer.
 */
#include "editors/WizardDossiers.h"

#include <QTimer>

#include "hazard/HazardRecords.h"
#include "hazard/ReferenceLookups.h"
#include "server/RequestBuilders.h"

namespace ulvek {

bool IWizardDossiers::TDefault::Needed(const TItemInfoRecord& component) {
  if (component.ID <= 0) return false;
  // The bytes C4 89 are "ĉ" in UTF-8.
  if (!EccsListContains("D", component.ID) && !EccsListContains("\xC4\x89", component.ID)) return false;
  return !DossierHasData(component.StudyDossier);
}

bool IWizardDossiers::TDefault::Request(const QObject* owner, const TItemInfoRecord& component,
                                        TMessageTargetPtr window) {
  return RequestDossier(owner, component.DossierURL, std::move(window), 0, false, component.ID) != nullptr;
}

QObject* IWizardDossiers::TDefault::StartDeadline(QObject* context, int ms, std::function<void()> onDeadline) {
  auto* timer = new QTimer(context);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, context, [timer, onDeadline = std::move(onDeadline)] {
    // Deletion is left to the event loop, because the timer's own signal is still being delivered
    // here.
    timer->deleteLater();
    onDeadline();
  });
  timer->start(ms);
  return timer;
}

}  // namespace ulvek
