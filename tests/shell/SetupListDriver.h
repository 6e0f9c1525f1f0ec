#pragma once
// Reaches the settings window's register-file list of the started program as
// a user does: the settings button, the file tile (chosen anew from another
// one, since its list may have been closed meanwhile) and the register
// files' tab of the strip, with a file's row focused.

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>

#include "controls/HtmlLabel.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekTabSet.h"
#include "shell/MainForm.h"
#include "shell/SetupForm.h"
#include "tests/shell/EditListDriver.h"
#include "views/widgets/EditListForm.h"

namespace ulvek::test {

inline bool SetupWait(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(10);
  return done();
}

// The register-file list with the file's row focused; none (and a failure) when it cannot be reached.
inline TvtEditForm* SetupFileList(TMainForm& form, const QString& file) {
  auto setupOf = [&] { return form.findChild<TSetupForm*>(); };
  if (!setupOf() || !setupOf()->isVisible()) {
    QTest::mouseClick(form.btnsetup, Qt::LeftButton, {}, QPoint(5, 5));
    SetupWait([&] { return setupOf() && setupOf()->isVisible(); }, 5000);
  }
  TSetupForm* setup = setupOf();
  if (!setup) return nullptr;
  if (setup->EmbeddedList() && setup->EmbeddedList()->Table() == ldFiles && setup->EmbeddedList()->isVisible()) {
    TvtEditForm* shown = setup->EmbeddedList();
    return FocusRowWithText(*shown, file) ? shown : nullptr;
  }
  for (const char* name : {"mtr_program", "mtr_file"}) {
    TUlvekHTMLPanel* tile = setup->Tile(name);
    if (!tile) return nullptr;
    QWidget* caption = tile->HTML() ? static_cast<QWidget*>(tile->HTML()) : tile;
    QTest::mouseClick(caption, Qt::LeftButton, {}, caption->rect().center());
    SetupWait([&] { return !setup->Busy(); });
  }
  SetupWait([&] { return !setup->Busy(); });
  const std::vector<int> tables = setup->TabTables();
  const int tab = static_cast<int>(std::find(tables.begin(), tables.end(), int(ldFiles)) - tables.begin());
  bool clicked = false;
  for (const TTabPosition& p : setup->TabSet->CalcTabPositions())
    if (p.Index == tab && p.Visible && !clicked) {
      QTest::mouseClick(setup->TabSet, Qt::LeftButton, {}, p.Rect.ToQRect().center());
      clicked = true;
    }
  if (!clicked && tab < int(tables.size())) setup->TabSet->MenuClick(tab);
  SetupWait([&] { return !setup->Busy() && setup->EmbeddedList() && setup->EmbeddedList()->Table() == ldFiles; });
  TvtEditForm* list = setup->EmbeddedList();
  if (!list || list->Table() != ldFiles || !FocusRowWithText(*list, file)) {
    ADD_FAILURE() << "no register-file list: " << (list ? list->Table() : -1) << " tab " << tab << " busy "
                  << setup->Busy() << " modal "
                  << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName().toStdString()
                                                        : "");
    return nullptr;
  }
  return list;
}

}  // namespace ulvek::test
