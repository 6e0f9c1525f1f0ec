#pragma once
// The item editor opens the exposure-scenario list of its item through this
// seam: the list window is built by the notification modules, which sit above
// the editors.

#include <cstdint>

class QWidget;

namespace ulvek {

class TBasicData;

class IExpScenarioOpener {
 public:
  static constexpr const char* kSeamName = "ExpScenarioOpener";
  class TNull;
  virtual ~IExpScenarioOpener() = default;
  // Opens the exposure-scenario list over listData (the register file's item
  // list) with the item preselected, modally; returns when it was closed.
  virtual void OpenExpScenarios(QWidget* owner, int64_t itemId, TBasicData* listData) = 0;
};
class IExpScenarioOpener::TNull final : public IExpScenarioOpener {
 public:
  void OpenExpScenarios(QWidget* owner, int64_t itemId, TBasicData* listData) override;
};

}  // namespace ulvek
