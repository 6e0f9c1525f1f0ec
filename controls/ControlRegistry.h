#pragma once
// The registry of control data (what a control is bound to), the builders of
// standard controls, the translation of a form's controls from the
// translator table, and the hidden handler that receives the answers of
// background server jobs.

#include <QString>
#include <vector>

class QObject;
class QWidget;

namespace ulvek {

class TBasicData;
class TSvgImageList;

// Translates the form's components (controls empty) or the given controls
// from the translator rows of kind "2"; false when the table has none.
bool TranslateComponents(QWidget* form, TBasicData* translator, const std::vector<QObject*>& controls = {});
// Index of the first image named so, ignoring case; -1 when absent.
int IndexOfSVGImage(const TSvgImageList& list, const QString& name);

}  // namespace ulvek
