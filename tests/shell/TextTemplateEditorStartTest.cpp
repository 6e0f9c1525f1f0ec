// The text-template editor after the program's own start against the
// stand-in server, opened from the template lists as a user opens it: a
// stored data-sheet template is edited on its third tab (a typed text, a
// picked phrase, a text translated and added to the phrases) and saved, the
// server then holding the new texts and the new phrase; a second run changes
// the template's language, answers the question and saves the translated
// texts. The save decisions (a new template, Ok without a change, a
// duplicate or empty name, a refused save) and a card template's section
// (only its own key rows, a cleared field removes its key) are driven the
// same way.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <QTimer>

#include "controls/ButtonedEdit.h"
#include "controls/EditPopupMenu.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/DialogResult.h"
#include "modules/templates/forms/MSDSTemplateForm.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/MenuSteps.h"
#include "tests/support/TypeText.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/GridView.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

constexpr int64_t kTtPaintsTemplate = 3913200;  // "Barvy a laky", CZ
constexpr int64_t kTtGluesTemplate = 3913201;   // "Lepidla", no texts
constexpr int64_t kTtTankCard = 3913210;        // "Karta cisterny"
constexpr const char* kTtCustomer = "10001";

// The texts a stored template holds on the stand-in server.
json TtServerTexts(peer::TPeerServer& server, const char* table, int64_t id) {
  // The row's data is JSON in a text, and its "value" is again JSON in a text. Both levels are
  // decoded, so that a test can compare single fields. A missing row or unreadable data gives a
  // null value, which callers detect with is_object().
  const json row = server.GetRow(table, kTtCustomer, id);
  if (!row.is_object()) return json();
  // The last argument turns exceptions off; broken text then gives a discarded value, which is not
  // an object and falls into the next test.
  const json data = json::parse(row.value("data", std::string()), nullptr, false);
  if (!data.is_object()) return json();
  json out = data;
  if (data.contains("value") && data["value"].is_string())
    out["value"] = json::parse(data["value"].get<std::string>(), nullptr, false);
  return out;
}

void TtClickTemplateTab(TUlvekTabSet* tabs, int index) {
  // Only a tab that is visible in the strip can be clicked. When it is not, or when the click did
  // not make it active, the strip's menu call below selects it, so the function works at any
  // window width.
  for (const TTabPosition& p : tabs->CalcTabPositions())
    if (p.Index == index && p.Visible) {
      QTest::mouseClick(tabs, Qt::LeftButton, {}, p.Rect.ToQRect().center());
      if (tabs->ActiveTabIndex() == index) return;
    }
  tabs->MenuClick(index);
}

// The user replaces a field's text by typing.
void TtTypeInto(TUlvekEdit* edit, const QString& text) {
  ASSERT_TRUE(edit);
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() / 2, edit->height() / 2));
  // The focus is set even after the click, because the keys that follow must reach this field and
  // not the one edited before. An empty text ends after the deletion and leaves the field cleared.
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  if (!text.isEmpty()) TypeText(edit, text);
}

void TtClickGlyph(TEditButton* button) {
  // The glyph is a widget of its own inside the button, and the click has to land on it.
  ASSERT_TRUE(button && button->Glyph);
  QTest::mouseClick(button->Glyph, Qt::LeftButton, {}, button->Glyph->rect().center());
}

// Picks the phrase of the phrase list that opens from the field's right
// button (the template list behind it is a list window too).
bool TtPickPhrase(TUlvekEdit* field, LoadData phrases, const QString& phrase, QStringList& offered) {
  // Clicking the glyph opens the phrase list modally and returns only when the list is closed. The
  // picking is therefore done by a timer that is started first and looks for the list every 20 ms
  // from within the modal loop.
  bool picked = false, seen = false;
  auto* watch = new QTimer(qApp);
  watch->setInterval(20);
  QObject::connect(watch, &QTimer::timeout, qApp, [&, watch] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* list = qobject_cast<TvtForm*>(w);
      // The template list behind the editor is a TvtForm too, so the table tells the two apart.
      if (!list || !list->isVisible() || list->Table() != phrases || !list->Wrapper()) continue;
      // Stopped before anything waits: the waits below run the event loop, and a timer still
      // ticking would enter this handler a second time.
      watch->stop();
      watch->deleteLater();
      seen = true;
      (void)QTest::qWaitFor([&] { return list->Wrapper()->RowCount > 0; }, 5000);
      TVgWrap* wrap = list->Wrapper();
      // Every cell of the list is collected, so the caller can check which phrases were offered
      // and which were held back, and not just that the wanted one was there.
      for (int node = 0; node < wrap->Tree()->RootNodeCount(); ++node)
        for (int c = 0; c < wrap->ColumnCount; ++c) offered << wrap->CellText(node, c);
      SaveScreenshot(list, "text_template_phrase_pick");
      if (FocusRowWithText(*list, phrase)) {
        // The space key marks the focused row, and OK then takes the marked one.
        list->vt->setFocus();
        QTest::keyClick(list->vt, Qt::Key_Space);
        QTest::mouseClick(list->btn_ok, Qt::LeftButton);
        picked = true;
      } else {
        // Without the phrase the list still has to be closed, or the click that opened it would
        // not return.
        list->close();
      }
      return;
    }
  });
  watch->start();
  TtClickGlyph(field->RightButton());
  // No list came up. The timer must not outlive this function, because its handler refers to the
  // local variables here.
  if (!seen) {
    watch->stop();
    watch->deleteLater();
  }
  return picked;
}

// Chooses an entry of the window's translation menu, opened from a field's left button.
bool TtChooseTranslateEntry(TMSDSTemplateForm* form, TUlvekEdit* field, const char* entry) {
  // The menu belongs to the window and serves all its fields, so the field whose button is clicked
  // is the one the entry will act on.
  TtClickGlyph(field->LeftButton());
  TPopupForm* menu = form->TranslateMenu->PopupWindow();
  if (!menu || !QTest::qWaitForWindowExposed(menu)) return false;
  // Entries are found by object name and not by caption, since the captions change with the
  // template's language.
  for (int row = 0; row < menu->RowCount(); ++row)
    if (menu->RowItem(row)->objectName() == QLatin1String(entry)) {
      // The pointer is moved onto the row first, as a user's would be, so the row is the current
      // one when the click comes.
      QTest::mouseMove(menu, menu->RowRect(row).center());
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->RowRect(row).center());
      return true;
    }
  return false;
}

// The window as the user sees it with a popup open over it.
QImage TtWindowWithPopup(QWidget* window, QWidget* popup) {
  // The popup is painted into the window's own picture at its place on the screen; whatever
  // reaches past the window's edge is cut off.
  QImage image = window->grab().toImage();
  QPainter painter(&image);
  painter.drawImage(window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab().toImage());
  return image;
}

// Clicks an entry of an open menu; false when it has no such entry.
bool TtPickMenuEntry(QMenu* menu, int index) {
  // For an index outside the list, value() gives a null pointer where plain indexing would stop
  // the program.
  QAction* entry = menu->actions().value(index);
  if (!entry) return false;
  const QPoint at = menu->actionGeometry(entry).center();
  QTest::mouseMove(menu, at);
  QTest::mouseClick(menu, Qt::LeftButton, {}, at);
  return true;
}

// The editor is reached through the list window, as a user reaches it. It is modal over the list,
// so a test's steps are handed in as a function and run while it is open; what they find is stored
// in locals and judged after the run.
class TextTemplateEditorStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    LogInAsSampleAdministrator();
  }

  // Opens the template list of the table, then the editor of the row that
  // shows the name (the add button without a name); the action runs in the
  // shown editor. False when the editor did not show.
  bool WithEditor(TMainForm& main, TDataModul& module, LoadData table, const QString& name,
                  const std::function<void(TMSDSTemplateForm*)>& action) {
    TvtEditForm* list = Open(module, &main, table, 0x01);
    if (!list) return false;
    list->resize(900, 520);
    list->show();
    if (!QTest::qWaitForWindowExposed(list)) return false;
    bool shown = false;
    // Registered before the click that opens the editor, because that click does not return until
    // the editor is closed.
    WhenModal<TMSDSTemplateForm>([&](TMSDSTemplateForm* form) {
      shown = true;
      (void)QTest::qWaitForWindowExposed(form);
      QTest::qWait(50);
      action(form);
      // An editor left open by the action, for example after a refused save, is cancelled here.
      // Otherwise its modal loop would not end and the list could not be closed.
      if (form->isVisible()) {
        form->SetModalResult(mrDialogCancel);
        form->close();
      }
    });
    if (name.isEmpty()) {
      QTest::mouseClick(list->btn_add, Qt::LeftButton);
    } else {
      if (!FocusRowWithText(*list, name)) {
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // added and false returned. The list is closed on this path as well, or it would stay open
        // for the next call.
        ADD_FAILURE() << "no row " << name.toStdString();
        module.VTFormList()->CloseFormOf(table);
        return false;
      }
      const int row = RowWithText(*list, name);
      const QPoint cell = list->vt->visualRect(list->vt->model()->index(row, 0)).center();
      // The double click goes to the middle of the row's first cell, after the row has been
      // focused.
      QTest::mouseDClick(list->vt->viewport(), Qt::LeftButton, {}, cell);
    }
    (void)QTest::qWaitFor([&] { return shown; }, 10000);
    // Closing the list here lets one test call this function several times for the same table, as
    // the test of the save decisions does.
    module.VTFormList()->CloseFormOf(table);
    return shown;
  }
};

TEST_F(TextTemplateEditorStartTest, AStoredSheetTemplateEditedOnItsThirdTabReachesTheServerWithANewPhrase) {
  QStringList offered, fieldsOfTab3;
  QString picked, translated, status;
  int wheelStep = 0;
  bool missingShown = true, savedOk = false, closed = false;
  int result = -1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    EXPECT_TRUE(WithEditor(main, module, ldMSDSTemplateData, QStringLiteral("Barvy a laky"), [&](TMSDSTemplateForm* f) {
      EXPECT_EQ(f->edt_name->text(), QStringLiteral("Barvy a laky"));
      EXPECT_FALSE(f->Modified());
      // The menu's captions carry the code of the template's own language, which is Czech for this
      // one.
      EXPECT_TRUE(f->TranslateMenu->Items()->Item(1)->Caption.endsWith(QStringLiteral("(CZ)")))
          << f->TranslateMenu->Items()->Item(1)->Caption.toStdString();
      // Tabs count from 0, so index 2 is the third section. Its fields are built after the switch,
      // which the next line waits for.
      TtClickTemplateTab(f->TabSet, 2);
      (void)QTest::qWaitFor([&] { return f->FieldOf("f32a") != nullptr; }, 5000);
      for (const TTemplateField& field : f->SectionFields()) fieldsOfTab3 << QString::fromStdString(field.Key);
      // The key "f37" has no group in the window, so the section leaves it out.
      missingShown = f->FieldOf("f37") != nullptr;
      // a notch of the wheel over the fields scrolls them by 40 pixels
      const QSize size = f->size();
      // At full height there might be nothing to scroll. The lower window gives the bar a range
      // above 80, which leaves room for the whole step of 40.
      f->resize(size.width(), 480);
      QScrollBar* bar = f->ScrollBox->verticalScrollBar();
      (void)QTest::qWaitFor([&] { return bar->maximum() > 80; }, 3000);
      const int before = bar->value();
      QWidget* view = f->ScrollBox->viewport();
      // An angle of 120 units is one notch, and a negative value turns the wheel towards the user,
      // which scrolls down and raises the bar's value.
      QWheelEvent wheel(QPointF(20, 20), view->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(view, &wheel);
      wheelStep = bar->value() - before;
      // Position and size are put back so that the clicks on the fields below hit them.
      bar->setValue(0);
      f->resize(size);
      // a typed text
      TtTypeInto(f->FieldOf("f32b"), QStringLiteral("Obsah v procentech"));
      // The status bar shows the field's label in bold followed by its current text, and it
      // follows the typing.
      status = f->StatusText();
      // a picked phrase
      EXPECT_TRUE(TtPickPhrase(f->FieldOf("f32a"), ldMSDSTemplateText, QStringLiteral("Vodná disperze polymeru"), offered));
      picked = f->FieldOf("f32a") ? f->FieldOf("f32a")->text() : QString();
      // a text translated and added to the phrases
      TtTypeInto(f->FieldOf("f34"), QStringLiteral("bez nečistot"));
      // This entry translates the text and also stores the result as a phrase, so one choice leads
      // to two things checked at the end: the field's text and a new row in the phrase table.
      EXPECT_TRUE(TtChooseTranslateEntry(f, f->FieldOf("f34"), "popup_translateadd"));
      (void)QTest::qWaitFor([&] { return f->FieldOf("f34") && f->FieldOf("f34")->text().startsWith("[CZ]"); }, 10000);
      translated = f->FieldOf("f34") ? f->FieldOf("f34")->text() : QString();
      SaveScreenshot(f, "text_template_sds_section3");
      QTest::mouseClick(f->btn_ok, Qt::LeftButton);
      // The save waits for the server's answer, so the window closes some time after the click.
      closed = QTest::qWaitFor([&] { return !f->isVisible(); }, 10000);
      result = f->ModalResult();
      savedOk = !f->SavedRecords.empty();
    }));
  }));
  // The list is in the order of the section's fields, and the fields that hold no text are
  // included.
  EXPECT_EQ(fieldsOfTab3, (QStringList{"f31name", "f31id", "f31fix", "f32a", "f32b", "f34", "f35", "f36"}));
  EXPECT_FALSE(missingShown) << "a field without its group is not shown";
  EXPECT_EQ(wheelStep, 40);
  EXPECT_TRUE(status.contains(QStringLiteral("<b>Poznámka ke složení: </b>Obsah v procentech"))) << status.toStdString();
  EXPECT_TRUE(offered.contains(QStringLiteral("Směs organických rozpouštědel"))) << offered.join(" | ").toStdString();
  EXPECT_FALSE(offered.contains(QStringLiteral("Mixture of organic solvents"))) << "only phrases of the language";
  EXPECT_FALSE(offered.contains(QStringLiteral("Používejte pouze v dobře větraných prostorách."))) << "only the key's";
  EXPECT_EQ(picked, QStringLiteral("Vodná disperze polymeru"));
  EXPECT_EQ(translated, QStringLiteral("[CZ] bez nečistot"));
  EXPECT_TRUE(closed);
  EXPECT_EQ(result, mrDialogOk);
  EXPECT_TRUE(savedOk);
  const json stored = TtServerTexts(*peer, "msdstemplate", kTtPaintsTemplate);
  ASSERT_TRUE(stored.is_object()) << "the template is not on the server";
  EXPECT_EQ(stored["name"], "Barvy a laky");
  // Objects of this JSON type keep their order and are compared with it. The replaced "f32a"
  // therefore stays in its place, the untouched "f12UP", "f31name" and "f71" keep theirs, and the
  // new "f32b" and "f34" follow at the end in the order in which they were filled.
  EXPECT_EQ(stored["value"], (json{{"f12UP", "Nátěrová hmota"},
                                   {"f31name", "Xylen"},
                                   {"f32a", "Vodná disperze polymeru"},
                                   {"f71", "Zamezte vdechování par."},
                                   {"f32b", "Obsah v procentech"},
                                   {"f34", "[CZ] bez nečistot"}}));
  bool phraseStored = false;
  for (const json& row : peer->Rows("msds_templatetext", kTtCustomer)) {
    const json d = json::parse(row.value("data", std::string()), nullptr, false);
    // Text, field key and language must agree in one and the same row, since it is by key and
    // language that the phrase list chooses what it offers.
    phraseStored = phraseStored || (d.is_object() && d.value("t", "") == "[CZ] bez nečistot" &&
                                    d.value("msdstkey", "") == "f34" && d.value("lng", "") == "CZ");
  }
  EXPECT_TRUE(phraseStored) << "the new phrase is not on the server";
}

TEST_F(TextTemplateEditorStartTest, AChangedLanguageTranslatesEveryFilledFieldOfAllTabsAfterTheQuestion) {
  QStringList asked;
  QString tab1, tab7;
  int result = -1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    EXPECT_TRUE(WithEditor(main, module, ldMSDSTemplateData, QStringLiteral("Barvy a laky"), [&](TMSDSTemplateForm* f) {
      // It has to stay alive over both messages, because it answers them as they appear and keeps
      // their texts in Shown.
      TDialogConfirmer user;  // Yes to the question, Ok to the closing message
      TPopupForm* menu = DropDown(f->btn_lang);
      ASSERT_TRUE(menu);
      int row = -1;
      for (int r = 0; r < menu->RowCount(); ++r)
        if (menu->RowItem(r)->objectName() == QLatin1String("popup_ENFLAG")) row = r;
      ASSERT_GE(row, 0) << "no English in the language list";
      QTest::mouseMove(menu, menu->RowRect(row).center());
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->RowRect(row).center());
      (void)QTest::qWaitFor([&] { return user.Shown.size() >= 2; }, 20000);
      // The second message comes after all translations are in, so waiting for two messages also
      // waits for the texts.
      asked = user.Shown;
      tab1 = f->FieldOf("f12UP") ? f->FieldOf("f12UP")->text() : QString();
      // Section 7 was not open when the language changed. Its text shows that fields outside the
      // visible tab are translated as well.
      TtClickTemplateTab(f->TabSet, 6);
      (void)QTest::qWaitFor([&] { return f->FieldOf("f71") != nullptr; }, 5000);
      tab7 = f->FieldOf("f71") ? f->FieldOf("f71")->text() : QString();
      EXPECT_EQ(f->TemplateLanguage(), QStringLiteral("EN"));
      EXPECT_TRUE(f->TranslateMenu->Items()->Item(0)->Caption.endsWith(QStringLiteral("(EN)")))
          << f->TranslateMenu->Items()->Item(0)->Caption.toStdString();
      QTest::mouseClick(f->btn_ok, Qt::LeftButton);
      (void)QTest::qWaitFor([&] { return !f->isVisible(); }, 10000);
      result = f->ModalResult();
    }));
  }));
  // Fatal, because the two expectations below read the first and second element.
  ASSERT_GE(asked.size(), 2);
  EXPECT_TRUE(asked[0].contains(QStringLiteral("Přeložit vyplněné texty šablony"))) << asked.join(" / ").toStdString();
  EXPECT_TRUE(asked[1].contains(QStringLiteral("byly přeloženy"))) << asked.join(" / ").toStdString();
  EXPECT_EQ(tab1, QStringLiteral("[EN] Nátěrová hmota"));
  EXPECT_EQ(tab7, QStringLiteral("[EN] Zamezte vdechování par."));
  EXPECT_EQ(result, mrDialogOk);
  const json stored = TtServerTexts(*peer, "msdstemplate", kTtPaintsTemplate);
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored["lng"], "EN");
  // Only the four filled fields are there, each with the new language's mark, and no empty ones
  // were added. "f32a" lies on a tab this test does not open.
  EXPECT_EQ(stored["value"], (json{{"f12UP", "[EN] Nátěrová hmota"},
                                   {"f31name", "[EN] Xylen"},
                                   {"f32a", "[EN] Směs rozpouštědel a pigmentů"},
                                   {"f71", "[EN] Zamezte vdechování par."}}));
}

TEST_F(TextTemplateEditorStartTest, TheSaveDecisions) {
  // The results of four openings are gathered here and judged after the run, since the editors are
  // gone by then.
  struct TRun {
    bool NewModified = false;
    QString NewName;
    int NewResult = -1, UnchangedResult = -1;
    QStringList DuplicateSaid, EmptySaid;
    bool DuplicateStaysOpen = false, EmptyStaysOpen = false, NameFocused = false;
    bool RefusedStaysOpen = false;
    QString RefusedText;
  } run;
  // The stored template's modification stamp is read before it is opened. An equal stamp
  // afterwards proves that Ok without a change sent nothing, which the unchanged texts alone would
  // not show.
  int64_t paintsStamp = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    // a new template starts modified, named from "ntemplate", and Ok saves it
    EXPECT_TRUE(WithEditor(main, module, ldMSDSTemplateData, {}, [&](TMSDSTemplateForm* f) {
      // A new template counts as modified from the start. That is why Ok saves it although nothing
      // was typed, while a stored template closed the same way ends as cancelled.
      run.NewModified = f->Modified();
      run.NewName = f->edt_name->text();
      QTest::mouseClick(f->btn_ok, Qt::LeftButton);
      (void)QTest::qWaitFor([&] { return !f->isVisible(); }, 10000);
      run.NewResult = f->ModalResult();
    }));
    // a stored template closed with Ok and no change: Cancel, nothing sent
    paintsStamp = peer->GetRow("msdstemplate", kTtCustomer, kTtPaintsTemplate).value("lastmodifieddate", int64_t(0));
    EXPECT_TRUE(WithEditor(main, module, ldMSDSTemplateData, QStringLiteral("Barvy a laky"), [&](TMSDSTemplateForm* f) {
      QTest::mouseClick(f->btn_ok, Qt::LeftButton);
      (void)QTest::qWaitFor([&] { return !f->isVisible(); }, 5000);
      run.UnchangedResult = f->ModalResult();
    }));
    // a duplicate name, then an empty one: refused, the window stays
    EXPECT_TRUE(WithEditor(main, module, ldMSDSTemplateData, QStringLiteral("Lepidla"), [&](TMSDSTemplateForm* f) {
      {
        // Each refusal gets a confirmer in its own block, so its messages are kept apart from
        // those of the next one and can be compared.
        TDialogConfirmer user;
        TtTypeInto(f->edt_name, QStringLiteral("Barvy a laky"));
        QTest::mouseClick(f->btn_ok, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return !user.Shown.isEmpty(); }, 5000);
        // The text is recorded when the message appears. The short wait lets the answered dialog
        // go away before the window behind it is examined.
        QTest::qWait(100);
        run.DuplicateSaid = user.Shown;
      }
      run.DuplicateStaysOpen = f->isVisible();
      // The focus is moved after the message has closed, so it is waited for and not read at once.
      run.NameFocused = QTest::qWaitFor([&] { return f->focusWidget() == f->edt_name; }, 2000);
      {
        TDialogConfirmer user;
        TtTypeInto(f->edt_name, QString());
        QTest::mouseClick(f->btn_ok, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return !user.Shown.isEmpty(); }, 5000);
        QTest::qWait(100);
        run.EmptySaid = user.Shown;
      }
      run.EmptyStaysOpen = f->isVisible();
      // a save the server refuses: the window and the typed text stay
      TtTypeInto(f->edt_name, QStringLiteral("Lepidla a tmely"));
      // A text on another tab is changed together with the name, to see that a refused save loses
      // neither the window nor what was typed there.
      TtClickTemplateTab(f->TabSet, 6);
      (void)QTest::qWaitFor([&] { return f->FieldOf("f71") != nullptr; }, 5000);
      TtTypeInto(f->FieldOf("f71"), QStringLiteral("Nevdechujte páry."));
      peer->SetFunctionFault("updatedata", 500);
      {
        TDialogConfirmer user;
        QTest::mouseClick(f->btn_ok, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return !user.Shown.isEmpty(); }, 10000);
        QTest::qWait(100);
      }
      run.RefusedStaysOpen = f->isVisible();
      // The editor is left open on purpose of the check; the helper cancels it afterwards, so the
      // refused changes are not saved later.
      run.RefusedText = f->FieldOf("f71") ? f->FieldOf("f71")->text() : QString();
    }));
  }));
  EXPECT_TRUE(run.NewModified);
  EXPECT_EQ(run.NewName, QStringLiteral("Nová šablona"));
  EXPECT_EQ(run.NewResult, mrDialogOk);
  bool newStored = false;
  for (const json& row : peer->Rows("msdstemplate", kTtCustomer)) {
    const json d = json::parse(row.value("data", std::string()), nullptr, false);
    newStored = newStored || (d.is_object() && d.value("name", "") == "Nová šablona" && d.value("lng", "") == "CZ");
  }
  EXPECT_TRUE(newStored) << "the new template is not on the server";
  EXPECT_EQ(run.UnchangedResult, mrDialogCancel);
  EXPECT_EQ(peer->GetRow("msdstemplate", kTtCustomer, kTtPaintsTemplate).value("lastmodifieddate", int64_t(0)),
            paintsStamp);
  EXPECT_FALSE(run.DuplicateSaid.isEmpty()) << "the duplicate name was not refused";
  EXPECT_TRUE(run.DuplicateStaysOpen);
  EXPECT_TRUE(run.NameFocused) << "the name takes the focus";
  EXPECT_FALSE(run.EmptySaid.isEmpty()) << "the empty name was not refused";
  // The two messages must differ, which shows that an empty name is not reported as a duplicate.
  EXPECT_NE(run.EmptySaid.join(" "), run.DuplicateSaid.join(" "));
  EXPECT_TRUE(run.EmptyStaysOpen);
  EXPECT_TRUE(run.RefusedStaysOpen) << "a refused save closed the window";
  EXPECT_EQ(run.RefusedText, QStringLiteral("Nevdechujte páry."));
  // The server still holds the old name after three attempts to save: one with a duplicate name,
  // one with an empty name and one that the server refused.
  EXPECT_EQ(TtServerTexts(*peer, "msdstemplate", kTtGluesTemplate)["name"], "Lepidla") << "nothing was saved";
}

TEST_F(TextTemplateEditorStartTest, ACardTemplateShowsItsOwnKeyRowsAndAClearedFieldLeavesTheTexts) {
  QStringList fields;
  QString status;
  int result = -1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    EXPECT_TRUE(WithEditor(main, module, ldECard, QStringLiteral("Karta cisterny"), [&](TMSDSTemplateForm* f) {
      // The same window serves both tables. The kind follows from the list it was opened from and
      // decides the sections: four tabs here, against sixteen for a data sheet.
      EXPECT_EQ(f->Kind(), TTextTemplateKind::EmergencyCard);
      EXPECT_EQ(f->TabSet->TabList()->Count(), 4);
      for (const TTemplateField& field : f->SectionFields()) fields << QString::fromStdString(field.Key);
      EXPECT_EQ(f->FieldOf("doprava") ? f->FieldOf("doprava")->text() : QString(), QStringLiteral("silniční cisterna"));
      SaveScreenshot(f, "text_template_card_section1");
      // Clearing the field must remove its key from the stored texts, not store an empty one.
      TtTypeInto(f->FieldOf("doprava"), QString());
      status = f->StatusText();
      QTest::mouseClick(f->btn_ok, Qt::LeftButton);
      (void)QTest::qWaitFor([&] { return !f->isVisible(); }, 10000);
      result = f->ModalResult();
    }));
  }));
  EXPECT_EQ(fields, (QStringList{"doprava", "kontakt"})) << "only the rows with the card index";
  // The label remains with nothing behind it, as the field is empty now.
  EXPECT_TRUE(status.startsWith(QStringLiteral("<b>Doprava: </b>"))) << status.toStdString();
  EXPECT_EQ(result, mrDialogOk);
  // "doprava" is gone, and "kontakt", shown but not filled, was not added. "hasiva" is not among
  // this section's fields and is kept, so saving one section leaves the texts of the others alone.
  EXPECT_EQ(TtServerTexts(*peer, "ecard", kTtTankCard)["value"], (json{{"hasiva", "pěna, prášek"}}));
}

TEST_F(TextTemplateEditorStartTest, TheStripsMenuListsEverySectionAndPicksOne) {
  QStringList entries;
  QString checked, shownText, fromContextMenu;
  int tabAfterPick = -1, tabAfterContextPick = -1;
  bool menuFromButton = false, menuFromContext = false, screenshot = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    EXPECT_TRUE(WithEditor(main, module, ldMSDSTemplateData, QStringLiteral("Barvy a laky"), [&](TMSDSTemplateForm* f) {
      QMenu* menu = f->dropdownpopup;
      ASSERT_TRUE(menu);
      // the small button at the strip's right end
      TSpan left, right, drop;
      // The button is drawn by the strip and is no widget of its own, so its place comes from the
      // spans and the click goes to the middle of the last one. With From 580 and To 600, that is
      // x = 590.
      f->TabSet->ControlPanelSpans(left, right, drop);
      ASSERT_TRUE(drop.Shown());
      QTest::mouseMove(f->TabSet, QPoint((drop.From + drop.To) / 2, f->TabSet->height() / 2));
      QTest::mouseClick(f->TabSet, Qt::LeftButton, {}, QPoint((drop.From + drop.To) / 2, f->TabSet->height() / 2));
      menuFromButton = QTest::qWaitForWindowExposed(menu);
      ASSERT_TRUE(menuFromButton);
      // The texts and the mark are read before an entry is picked, since picking closes the menu
      // and moves the mark.
      for (QAction* a : menu->actions()) {
        entries << a->text();
        if (a->isChecked()) checked = a->text();
      }
      screenshot = SaveArtefact(TtWindowWithPopup(f, menu), "text_template_section_menu");
      // section 7 picked with the mouse
      ASSERT_TRUE(TtPickMenuEntry(menu, 6));
      (void)QTest::qWaitFor([&] { return !menu->isVisible() && f->FieldOf("f71") != nullptr; }, 5000);
      // Entry 6 stands for tab 6, which is section 7: menu, tabs and indices count alike from 0.
      tabAfterPick = f->TabSet->ActiveTabIndex();
      shownText = f->FieldOf("f71") ? f->FieldOf("f71")->text() : QString();
      // the strip's context menu is the same list
      const QPoint onStrip(30, f->TabSet->height() / 2);
      // The context menu is requested by sending its event directly to the strip, at a point given
      // both in the strip's coordinates and on the screen, because the menu opens at the latter.
      QContextMenuEvent context(QContextMenuEvent::Mouse, onStrip, f->TabSet->mapToGlobal(onStrip));
      QApplication::sendEvent(f->TabSet, &context);
      menuFromContext = QTest::qWaitForWindowExposed(menu);
      ASSERT_TRUE(menuFromContext);
      // This second reading shows that the mark has followed the earlier pick to section 7 and is
      // not fixed at the first entry.
      for (QAction* a : menu->actions())
        if (a->isChecked()) fromContextMenu = a->text();
      ASSERT_TRUE(TtPickMenuEntry(menu, 2));
      (void)QTest::qWaitFor([&] { return !menu->isVisible() && f->FieldOf("f32a") != nullptr; }, 5000);
      tabAfterContextPick = f->TabSet->ActiveTabIndex();
    }));
  }));
  // Fatal, because the first and last entries are read next.
  ASSERT_EQ(entries.size(), 16) << entries.join(" | ").toStdString();
  // The blank before the number matters: without it an entry ending in 11 would pass as number 1.
  EXPECT_TRUE(entries.front().endsWith(QStringLiteral(" 1"))) << entries.front().toStdString();
  EXPECT_TRUE(entries.back().endsWith(QStringLiteral(" 16"))) << entries.back().toStdString();
  EXPECT_EQ(checked, entries.front()) << "the shown section is marked";
  EXPECT_TRUE(screenshot);
  EXPECT_EQ(tabAfterPick, 6);
  EXPECT_EQ(shownText, QStringLiteral("Zamezte vdechování par."));
  // The texts are compared with the first opening, so both ways lead to the same list.
  EXPECT_EQ(fromContextMenu, entries.value(6));
  EXPECT_EQ(tabAfterContextPick, 2);
}

}  // namespace
}  // namespace ulvek::test

namespace ulvek::test {
namespace {

// Three disturbances follow one another in a single open editor: an answer that comes too late,
// one that fails and a phrase that cannot be stored. After each of them the field must hold the
// user's text and the window must still work.
TEST_F(TextTemplateEditorStartTest, LateOrFailedTranslationsAndARefusedPhraseLeaveTheUsersTexts) {
  QString name, typed, lateStatus, failedText;
  QStringList refusedSaid;
  bool usable = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    EXPECT_TRUE(WithEditor(main, module, ldMSDSTemplateData, QStringLiteral("Lepidla"), [&](TMSDSTemplateForm* f) {
      // the name's own button translates it
      TtClickGlyph(f->edt_name->RightButton());
      (void)QTest::qWaitFor([&] { return f->edt_name->text().startsWith("[CZ]"); }, 10000);
      name = f->edt_name->text();
      // an answer that comes after the user typed on is not applied
      TUlvekEdit* field = f->FieldOf("f12UP");
      ASSERT_TRUE(field);
      TtTypeInto(field, QStringLiteral("lepidlo"));
      peer->SetFunctionHang("translate", 1500);
      // The answer is held back for 1500 ms and the typing starts after 300 ms, so the text
      // changes between request and answer. The late answer belongs to "lepidlo" and would
      // overwrite "lepidlo na dřevo". The timer is tied to the field and is dropped if the field
      // goes away.
      QTimer::singleShot(300, field, [field] { TypeText(field, QStringLiteral(" na dřevo")); });
      EXPECT_TRUE(TtChooseTranslateEntry(f, field, "popup_translate"));
      (void)QTest::qWaitFor([&] { return f->StatusText().contains(QStringLiteral("nebyl použit")); }, 15000);
      typed = field->text();
      lateStatus = f->StatusText();
      // a translation that fails changes nothing
      peer->SetFunctionFault("translate", 500);
      // New text goes in before the failing request, so that a leftover from the step before
      // cannot be taken for the result.
      TtTypeInto(field, QStringLiteral("tmel"));
      EXPECT_TRUE(TtChooseTranslateEntry(f, field, "popup_translate"));
      (void)QTest::qWaitFor([&] { return f->StatusText().contains(QStringLiteral("nezdařil")); }, 15000);
      // Read after the status bar has reported the failure, when the field would already have been
      // changed if it were going to be.
      failedText = field->text();
      // a phrase the server refuses: the error is shown, the text stays
      peer->SetFunctionFault("updatedata", 500);
      {
        TDialogConfirmer user;
        // This entry also stores a phrase, which goes through "updatedata", the function now set
        // to fail.
        EXPECT_TRUE(TtChooseTranslateEntry(f, field, "popup_translateadd"));
        (void)QTest::qWaitFor([&] { return !user.Shown.isEmpty(); }, 15000);
        QTest::qWait(100);
        refusedSaid = user.Shown;
      }
      // Comparing only the end of the text allows a translation mark in front of it; what must not
      // be lost is the user's word.
      usable = f->isVisible() && f->isEnabled() && field->text().endsWith(QStringLiteral("tmel"));
    }));
  }));
  EXPECT_EQ(name, QStringLiteral("[CZ] Lepidla"));
  EXPECT_EQ(typed, QStringLiteral("lepidlo na dřevo"));
  EXPECT_TRUE(lateStatus.contains(QStringLiteral("nebyl použit"))) << lateStatus.toStdString();
  EXPECT_EQ(failedText, QStringLiteral("tmel"));
  EXPECT_FALSE(refusedSaid.isEmpty()) << "the refused phrase was not reported";
  EXPECT_TRUE(usable);
  // The search is in the raw data, so the word is found in whatever field or form a phrase might
  // have been stored.
  bool phraseStored = false;
  for (const json& row : peer->Rows("msds_templatetext", kTtCustomer))
    phraseStored = phraseStored || row.value("data", std::string()).find("tmel") != std::string::npos;
  EXPECT_FALSE(phraseStored);
}

}  // namespace
}  // namespace ulvek::test

namespace ulvek::test {
namespace {

TEST_F(TextTemplateEditorStartTest, TheEditMenusTranslateItemAndAGroupUnderTheMouseServeTheWindow) {
  QString translated, hovered;
  bool menuShown = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    EXPECT_TRUE(WithEditor(main, module, ldMSDSTemplateData, QStringLiteral("Barvy a laky"), [&](TMSDSTemplateForm* f) {
      TUlvekEdit* field = f->FieldOf("f12UP");
      ASSERT_TRUE(field);
      // a right click on the field opens the program's edit menu; its translate item translates the field
      const QPoint at(field->width() / 2, field->height() / 2);
      // The event goes straight to the edit, with the position in its own coordinates and on the
      // screen.
      QContextMenuEvent click(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
      QApplication::sendEvent(field, &click);
      // This menu is shared by the edits of the program and is not the window's own translation
      // menu. Its translate item has to find its way back to the window that owns the field.
      TPopupForm* menu = EditPopupMenu().PopupWindow();
      menuShown = menu && QTest::qWaitForWindowExposed(menu);
      if (menuShown)
        for (int row = 0; row < menu->RowCount(); ++row)
          if (menu->RowItem(row) == EditPopupMenu().MenuItem(emTranslate)) {
            QTest::mouseMove(menu, menu->RowRect(row).center());
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->RowRect(row).center());
            // The click closes the menu, so its rows are not read any further.
            break;
          }
      (void)QTest::qWaitFor([&] { return field->text().startsWith("[CZ]"); }, 10000);
      translated = field->text();
      // the mouse over a group shows its field in the status bar
      TtClickTemplateTab(f->TabSet, 2);
      (void)QTest::qWaitFor([&] { return f->FieldOf("f34") != nullptr; }, 5000);
      for (const TTemplateField& tf : f->SectionFields())
        if (tf.Key == "f34" && tf.Group) {
          // the pointer over the group's own border, where no child lies
          const QPointF at(3, tf.Group->height() / 2);
          // No button is pressed: moving over the group is enough to show its field, without a
          // click or a change of focus.
          QMouseEvent move(QEvent::MouseMove, at, tf.Group->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                           Qt::NoModifier);
          QApplication::sendEvent(tf.Group, &move);
        }
      (void)QTest::qWaitFor([&] { return f->StatusText().contains(QStringLiteral("Nečistoty")); }, 3000);
      hovered = f->StatusText();
    }));
  }));
  EXPECT_TRUE(menuShown) << "no edit menu";
  EXPECT_EQ(translated, QStringLiteral("[CZ] Nátěrová hmota"));
  // Only the label is there, because "f34" holds no text in this template; the exact comparison
  // also rules out remains of the field shown before.
  EXPECT_EQ(hovered, QStringLiteral("<b>Nečistoty: </b>"));
}

}  // namespace
}  // namespace ulvek::test
