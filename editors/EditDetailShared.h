#pragma once
// Small lookups that the record editor's save and its services both use.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "controls/ControlRegistry.h"
#include "data/base/UlvekException.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"

namespace ulvek::editdetail {

// The property that keeps a page box's next top.
inline constexpr const char* kNextTopProperty = "ulvekNextTop";
// The fixed left of an edit's label (hiding an edit forgets it).
inline constexpr const char* kLabelLeftProperty = "ulvekLabelLeft";

inline TControlData* Entry(const QObject* control) { return AllControls().GetObject(const_cast<QObject*>(control)); }

inline QString FieldOf(const QObject* control) { return control ? Entry(control)->FieldName : QString(); }

inline TAllData* EditorAllData(TBasicData* ds) { return ds && ds->AllData ? ds->AllData : ToolkitAllData(); }

// The control of a field key among the editor's controls (its first language).
inline QWidget* ControlOfKey(const std::vector<QWidget*>& controls, const QString& key) {
  for (QWidget* c : controls)
    if (c && FieldOf(c) == key) return c;
  return nullptr;
}

inline void ShowError(TBasicData* ds, QObject* owner, const QStringList& parts, TError code) {
  EUlvekException e(parts, code, EditorAllData(ds), owner);
  e.Log();
  e.Show();
}

}  // namespace ulvek::editdetail
