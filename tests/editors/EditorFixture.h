#pragma once
// The record editor over the stand-in server's sample tables: the per-language
// code list "hp" (two per-language columns) and the list "ilno" (pickers,
// value lists, dates, numbers), with their definitions and captions, in a
// fresh local store. A third language (DE) joins the editor's language list
// locally, so per-language records come in three languages.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "controls/ControlRegistry.h"
#include "controls/UlvekEdit.h"
#include "data/numbers/FormatSettings.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "editors/EditDetailForm.h"
#include "editors/EditDetailTables.h"
#include "server/DataKeys.h"
#include "tests/server/PeerFixture.h"
#include "tests/support/Artefacts.h"

namespace ulvek::test {

class EditorFixture : public PeerFixture {
 protected:
  static constexpr int64_t kHp1 = 3860320;
  static constexpr int64_t kIlno7 = 3860330;
  static constexpr int64_t kIlnoWrongTypes = 3860331;

  void SetUp() override {
    PeerFixture::SetUp();
    state->SetLanguage("CZ");
    SetAppState(state.get());
    SetAllData(all.get());
    savedFormat_ = LocalFormatSettings();
    SetLocalFormatSettings(CzechFormatSettings());
    LoadSampleRows({{ldTableInfo, "tableinfo"},
                    {ldTranslator, "translator"},
                    {ldLang, "languages"},
                    {ldGHSHP, "ghshp"},
                    {ldHP, "hp"},
                    {ldILNO, "ilno"}});
    state->Database()->Execute("insert into " + Open(ldLang)->TableName +
                                   "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,?,0)",
                               {int64_t(3860340), std::string("A"),
                                std::string(R"({"n":"DE","t":"Deutsch","ulvek":"1"})"), std::string("DE")});
    for (LoadData t : {ldHP, ldILNO}) {
      TBasicData* ds = Open(t);
      ds->LoadColumns();
      ASSERT_TRUE(ds->Columns && !ds->Columns->empty())
          << "missing fixture tests/peer/sample/tableinfo_editors.json or translator_editors.json (table "
          << ds->TableName << ")";
    }
    ASSERT_FALSE(LocalData(Open(ldILNO), kIlno7).empty()) << "missing fixture tests/peer/sample/ilno.json";
  }

  void TearDown() override {
    editor_.reset();
    for (LoadData t : {ldHP, ldILNO}) RegisterEditDetailTable(t, {});
    SetLocalFormatSettings(savedFormat_);
    SetAllData(nullptr);
    SetAppState(nullptr);
    PeerFixture::TearDown();
  }

  // An editor for a row of a table (-1: new), shown and activated as the opener shows it.
  TvtEditDetailForm* Show(LoadData table, int64_t id, int flags, const QString& caption = QStringLiteral("Record")) {
    editor_ = std::make_unique<TvtEditDetailForm>(nullptr, flags, Open(table), caption, "ulvek", id);
    TvtEditDetailForm* e = editor_.get();
    if (!e->RecordLoaded) return e;
    e->show();
    e->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(e));
    // the activation and the width adjustment after it
    QTest::qWait(120);
    return e;
  }

  // The control registered for a field key in the editor.
  template <class T = QWidget>
  T* Control(const QString& key, int language = 0) {
    for (QWidget* w : editor_->EditControls)
      if (w && AllControls().GetObject(w)->FieldName == key && AllControls().GetObject(w)->ItemID == language)
        return qobject_cast<T*>(w);
    return nullptr;
  }

  QString Label(QWidget* control) { return TvtEditDetailForm::ControlLabel(control); }

  std::unique_ptr<TvtEditDetailForm> editor_;
  TFormatSettings savedFormat_;
};

}  // namespace ulvek::test
