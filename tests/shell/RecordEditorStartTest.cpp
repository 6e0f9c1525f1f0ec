// After the program's own start, the record editor builds a code list of the
// sample data from the definitions the program synchronised, editors opened
// over each other keep the update thread from polling until the last of them
// is gone, and a new code typed in, translated and saved reaches the central
// server.

#include <gtest/gtest.h>

#include <QTest>
#include <map>

#include "controls/ControlRegistry.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "editors/EditDetailForm.h"
#include "server/UpdateThread.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/support/Artefacts.h"

namespace ulvek {
namespace {

class RecordEditorStartTest : public test::DesktopFixture {};

TEST_F(RecordEditorStartTest, NestedEditorsKeepTheUpdateThreadOffUntilBothAreClosed) {
  bool hadThread = false, loaded = false, offWithOuter = false, offWithBoth = false, offAfterInner = false,
       onAfterBoth = false;
  size_t texts = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    std::shared_ptr<THTTPUpdateThread> thread = module.UpdThread();
    hadThread = thread != nullptr;
    if (!thread) return;
    thread->SetEnabled(true);
    TAllData* all = module.AllData();
    if (!all->GetObject(ldHP)) all->CreateObject(ldHP);
    TBasicData* hp = all->GetObject(ldHP);
    hp->LoadColumns();

    auto* outer = new TvtEditDetailForm(&form, 0, hp, "outer", {}, -1);
    loaded = outer->RecordLoaded;
    texts = outer->MultiLangEdits.size();
    offWithOuter = !thread->IsEnabled();
    auto* inner = new TvtEditDetailForm(outer, edFieldTabs, hp, "inner", {}, -1);
    offWithBoth = !thread->IsEnabled();
    delete inner;
    offAfterInner = !thread->IsEnabled();
    delete outer;
    onAfterBoth = thread->IsEnabled();
  }));
  ASSERT_TRUE(hadThread) << "the program started without an update thread";
  EXPECT_TRUE(loaded) << "the sample code list did not open";
  // two per-language columns in the program's two languages
  EXPECT_EQ(texts, 4u);
  EXPECT_TRUE(offWithOuter);
  EXPECT_TRUE(offWithBoth);
  EXPECT_TRUE(offAfterInner) << "the inner editor switched polling on while the outer one was open";
  EXPECT_TRUE(onAfterBoth);
}

// The control of a field key in one language of an editor.
TUlvekEdit* EditOf(TvtEditDetailForm& editor, const QString& key, int language = 0) {
  for (QWidget* w : editor.EditControls)
    if (w && AllControls().GetObject(w)->FieldName == key && AllControls().GetObject(w)->ItemID == language)
      return qobject_cast<TUlvekEdit*>(w);
  return nullptr;
}

void TypeInto(TUlvekEdit* edit, const QString& text) { test::TypeIntoEdit(edit, text); }

TEST_F(RecordEditorStartTest, ANewCodeIsTranslatedAndSavedThroughTheCentralServer) {
  bool loaded = false, closed = false, translated = false;
  int result = -1;
  QString english;
  TUpdateRecordArray saved;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TAllData* all = module.AllData();
    if (!all->GetObject(ldHP)) all->CreateObject(ldHP);
    TBasicData* hp = all->GetObject(ldHP);
    hp->LoadColumns();
    auto editor = std::make_unique<TvtEditDetailForm>(&form, 0, hp, "Hazardous properties", "ulvek", -1);
    loaded = editor->RecordLoaded;
    if (!loaded) return;
    editor->show();
    editor->activateWindow();
    if (!QTest::qWaitForWindowExposed(editor.get())) return;
    TUlvekEdit* code = EditOf(*editor, "n");
    TUlvekEdit* czech = EditOf(*editor, "t", 0);
    TUlvekEdit* other = EditOf(*editor, "t", 1);
    TUlvekEdit* noteCzech = EditOf(*editor, "pozn", 0);
    TUlvekEdit* noteOther = EditOf(*editor, "pozn", 1);
    if (!code || !czech || !other || !noteCzech || !noteOther) return;
    TypeInto(code, "HP77");
    TypeInto(czech, QStringLiteral("Zkušební vlastnost"));
    // the text's own button asks the central server for the other language
    QTest::mouseClick(czech->RightButton()->Glyph, Qt::LeftButton);
    translated = QTest::qWaitFor([&] { return !other->text().isEmpty(); }, 10000);
    english = other->text();
    TypeInto(noteCzech, QStringLiteral("Poznámka"));
    TypeInto(noteOther, "Note");
    test::SaveScreenshot(editor.get(), "record-editor-program");
    QTest::mouseClick(editor->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
    closed = QTest::qWaitFor([&] { return !editor->isVisible(); }, 15000);
    result = editor->ModalResult();
    saved = editor->SavedRecords;
  }));
  ASSERT_TRUE(loaded) << "the sample code list did not open";
  EXPECT_TRUE(translated);
  EXPECT_EQ(english, QStringLiteral("[EN] Zkušební vlastnost"));
  ASSERT_TRUE(closed) << "the editor did not close on the server's answer";
  EXPECT_EQ(result, TvtEditDetailForm::mrOk);
  ASSERT_FALSE(saved.empty());
  // the central server holds the new code in both languages under the id it gave
  const int64_t id = saved.front().ID;
  EXPECT_GT(id, 0);
  std::map<std::string, nlohmann::json> byLanguage;
  for (const auto& row : peer->Rows("hp", "ulvek"))
    if (row.value("id", int64_t(0)) == id)
      byLanguage[row.value("lang", std::string())] = nlohmann::json::parse(row["data"].get<std::string>());
  ASSERT_EQ(byLanguage.count("CZ"), 1u);
  ASSERT_EQ(byLanguage.count("EN"), 1u);
  EXPECT_EQ(byLanguage["CZ"]["n"], "HP77");
  EXPECT_EQ(byLanguage["CZ"]["t"], "Zkušební vlastnost");
  EXPECT_EQ(byLanguage["EN"]["t"], "[EN] Zkušební vlastnost");
  EXPECT_EQ(byLanguage["EN"]["pozn"], "Note");
}

}  // namespace
}  // namespace ulvek
