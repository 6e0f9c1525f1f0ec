// The record editor built from the sample tables' column definitions, shown
// offscreen and used with the mouse and the keyboard.

#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>

#include "controls/HtmlLabel.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekScrollBox.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ThreadMessages.h"
#include "editors/EditDetailTables.h"
#include "editors/UpdatePollingPause.h"
#include "server/RecordDocuments.h"
#include "tests/editors/EditorFixture.h"

namespace ulvek::test {
namespace {

using EditDetailForm = EditorFixture;

// The widget that has the focus after Tab was pressed n times from a start.
std::vector<QWidget*> TabWalk(QWidget* start, int steps) {
  // The list starts with the widget focused at the call, so n steps give n + 1 entries: five steps
  // from the first of six edits return all six.
  std::vector<QWidget*> seen{QApplication::focusWidget()};
  for (int i = 0; i < steps; ++i) {
    // Each key press goes to whichever widget holds the focus by then, so the walk follows the
    // focus. The start widget gets the key when nothing has the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : start, Qt::Key_Tab);
    seen.push_back(QApplication::focusWidget());
  }
  return seen;
}

// Id -1 opens a new record. The table has two per-language columns and the editor three languages,
// which gives the 2 * 3 = 6 edits counted below.
TEST_F(EditDetailForm, PerLanguageCodeListStandsGroupedByColumn) {
  TvtEditDetailForm* e = Show(ldHP, -1, 0, QStringLiteral("Hazardous properties"));
  ASSERT_TRUE(e->RecordLoaded);
  ASSERT_EQ(e->RecordData->Count(), 3);
  EXPECT_TRUE(e->Modified) << "a new record starts modified";
  ASSERT_EQ(e->MultiLangEdits.size(), 6u);

  // three languages of the first column, then of the second
  std::vector<TUlvekEdit*> ordered;
  // The column is the outer loop, so an edit's index is column * 3 + language. Index 5, for
  // example, is "pozn" in language 2 (DE). The labels and the Tab order below rely on this order.
  for (const char* key : {"t", "pozn"})
    for (int language = 0; language < 3; ++language) ordered.push_back(Control<TUlvekEdit>(key, language));
  const QStringList labels = {"CZ", "EN", "DE", "Poznámka CZ", "Poznámka EN", "Poznámka DE"};
  for (size_t i = 0; i < ordered.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(ordered[i], nullptr);
    EXPECT_EQ(Label(ordered[i]), labels[static_cast<int>(i)]);
    EXPECT_EQ(ordered[i]->EditType(), TEditControlType::AETranslator);
    EXPECT_EQ(ordered[i]->width(), ordered[0]->width());
    if (i > 0) {
      EXPECT_GT(ordered[i]->y(), ordered[i - 1]->y());
    }
  }
  // Index 4 is 3 + 1, the second column's language 1, and the 1 in the object name has to match
  // it.
  EXPECT_EQ(ordered[4]->objectName(), "pozn_ctrl_1_ulvek_ldHP");
  std::vector<TUlvekEdit*> others;
  // The edit passed in is left out of the result; the other languages of the same column come back
  // in language order.
  e->FindMultilangEditsByName("t", ordered[0], others);
  EXPECT_EQ(others, (std::vector<TUlvekEdit*>{ordered[1], ordered[2]}));
  EXPECT_EQ(e->getMultiLangEdit("pozn", "DE", true), ordered[5]);
  // A language the editor does not have gives null instead of falling back to another edit, so
  // callers must check the result.
  EXPECT_EQ(e->getMultiLangEdit("pozn", "PL", true), nullptr);

  // the code and the check box in the group box; the computed column has no control
  EXPECT_NE(Control<TUlvekEdit>("n"), nullptr);
  auto* valid = Control<TUlvekCheckBox>("platny");
  ASSERT_NE(valid, nullptr);
  EXPECT_TRUE(valid->Checked());
  EXPECT_EQ(Control("kalk"), nullptr);
  EXPECT_TRUE(e->gb->isVisible());
  EXPECT_TRUE(e->gb2scroll->isVisible());
  EXPECT_TRUE(e->chck_transm->isVisible());

  // the user clicks into the first text and walks the texts with Tab: orders 1 to 6
  QTest::mouseClick(ordered[0], Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), ordered[0]);
  const std::vector<QWidget*> walk = TabWalk(ordered[0], 5);
  EXPECT_EQ(walk, std::vector<QWidget*>(ordered.begin(), ordered.end()));

  QTest::keyClicks(ordered[1], "Explosive");
  EXPECT_EQ(ordered[1]->text(), "Explosive");
  EXPECT_TRUE(ordered[1]->Modified());
  // The panel text is HTML with the language code in bold, so the closing tag stands between "EN:
  // " and the typed text.
  EXPECT_TRUE(e->StatusBar()->GetPanel(0)->HTML()->Text().contains("EN: </b>Explosive"));

  ASSERT_TRUE(SaveScreenshot(e, "record-editor"));
}

TEST_F(EditDetailForm, FieldTabsGiveEachPerLanguageColumnItsPage) {
  TvtEditDetailForm* e = Show(ldHP, -1, edFieldTabs, QStringLiteral("Hazardous properties"));
  ASSERT_TRUE(e->RecordLoaded);
  ASSERT_NE(e->FieldTabSet, nullptr);
  TUlvekTabListCollection* tabs = e->FieldTabSet->TabList();
  ASSERT_EQ(tabs->Count(), 2);
  EXPECT_EQ(tabs->GetTab(0)->Caption(), "Název ");
  EXPECT_EQ(tabs->GetTab(1)->Caption(), "Poznámka ");
  ASSERT_EQ(e->FieldBoxes.size(), 2u);
  // The first page is the same scroll box that the editor uses without tabs; a further page was
  // added for the second column.
  EXPECT_EQ(e->FieldBoxes[0], e->gb2scroll);
  EXPECT_EQ(e->getTabIndex("pozn"), 1);
  // An unknown key gives 0, the same as the first tab, so the result cannot tell a missing column
  // from the first one.
  EXPECT_EQ(e->getTabIndex("none"), 0);
  for (int language = 0; language < 3; ++language) {
    EXPECT_TRUE(e->FieldBoxes[0]->isAncestorOf(Control("t", language)));
    EXPECT_TRUE(e->FieldBoxes[1]->isAncestorOf(Control("pozn", language)));
  }
  EXPECT_TRUE(e->FieldBoxes[0]->isVisible());
  EXPECT_FALSE(e->FieldBoxes[1]->isVisible());
  EXPECT_EQ(e->GetActiveScrollBox(), e->FieldBoxes[0]);
  // each page stacks its three edits from its own top
  EXPECT_EQ(Control("t", 0)->y(), Control("pozn", 0)->y());
  ASSERT_TRUE(SaveScreenshot(e, "record-editor-tabs"));

  // the user chooses the second tab
  std::vector<TTabPosition> positions = e->FieldTabSet->CalcTabPositions();
  ASSERT_GE(positions.size(), 2u);
  // The rectangle is in the tab set's own coordinates, so its centre can be used directly as the
  // click position.
  const TRect r = positions[1].Rect;
  QTest::mouseClick(e->FieldTabSet, Qt::LeftButton, {}, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  QTest::qWait(20);
  EXPECT_EQ(e->FieldTabSet->ActiveTabIndex(), 1);
  EXPECT_FALSE(e->FieldBoxes[0]->isVisible());
  EXPECT_TRUE(e->FieldBoxes[1]->isVisible());
  EXPECT_EQ(e->GetActiveScrollBox(), e->FieldBoxes[1]);
  // This page was hidden when the editor opened, so the check makes sure that its edits have a
  // usable width once it is shown.
  EXPECT_GT(Control("pozn", 2)->width(), 100);
  ASSERT_TRUE(SaveScreenshot(e, "record-editor-tabs-second"));
}

TEST_F(EditDetailForm, StoredRecordFillsPickersValueListsAndDates) {
  TvtEditDetailForm* e = Show(ldILNO, kIlno7, 0, QStringLiteral("International list"));
  ASSERT_TRUE(e->RecordLoaded);
  EXPECT_FALSE(e->Modified) << "a stored record starts unchanged";
  EXPECT_EQ(e->RecordData->Count(), 1);
  // Unlike ldHP with its per-language texts, this table leaves the text box and chck_transm
  // hidden.
  EXPECT_FALSE(e->gb2scroll->isVisible());
  EXPECT_FALSE(e->chck_transm->isVisible());
  // the long caption gives the widest label column and wraps
  EXPECT_EQ(e->LabelWidth, 110);
  auto* name = Control<TUlvekEdit>("n");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "IL-7");
  EXPECT_EQ(name->maxLength(), 40);
  // The edits begin where the label column ends, so x equals the LabelWidth of 110.
  EXPECT_EQ(name->x(), 110);
  EXPECT_TRUE(Label(name).contains('\n')) << Label(name).toStdString();

  auto* picker = Control<TUlvekEdit>("h");
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->EditType(), TEditControlType::AEButton);
  // A picker keeps two values: DataText holds the stored ids, while text() is what the user reads.
  // Both have to be filled from the record.
  EXPECT_EQ(AllControls().GetObject(picker)->DataText, "[1,3]");
  EXPECT_EQ(AllControls().GetObject(picker)->ListID(), ldGHSHP);
  EXPECT_FALSE(picker->text().isEmpty());

  struct Case {
    const char* key;
    const char* text;
    const char* label;
    const char* stored;
  };
  // The stored form depends on the column: "typ" keeps a JSON array with the item's text, "stupen"
  // a number and "lng" the code itself. The shown text can therefore differ from DataText, as
  // "vysoký" does from 2.
  const Case combos[] = {{"typ", "pevná látka", "Skupenství látky", R"(["pevná látka"])"},
                         {"stupen", "vysoký", "Stupeň", "2"},
                         {"lng", "EN", "Jazyk", "EN"}};
  for (const Case& c : combos) {
    SCOPED_TRACE(c.key);
    auto* combo = Control<TUlvekComboList>(c.key);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(Label(combo), QString::fromUtf8(c.label));
    EXPECT_EQ(AllControls().GetObject(combo)->DataText, c.stored);
    EXPECT_EQ(combo->height(), 22);
  }
  const Case edits[] = {{"datum", "15.03.2024", "Datum", ""},
                        {"pocet", "12", "Počet", ""},
                        {"mnozstvi", "2,5", "Množství", ""},
                        {"info", "jen ke čtení", "Informace", ""}};
  // These edits show formatted values: the date as day.month.year and the amount with a decimal
  // comma.
  for (const Case& c : edits) {
    SCOPED_TRACE(c.key);
    auto* edit = Control<TUlvekEdit>(c.key);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.text));
  }
  EXPECT_EQ(Control<TUlvekEdit>("datum")->width(), 100);
  EXPECT_TRUE(Control<TUlvekCheckBox>("aktivni")->Checked());
  EXPECT_FALSE(Control("info")->isEnabled());
  EXPECT_TRUE(Control("skryty")->isHidden());
  // The hidden column still has a control, parked above the visible area, while the computed
  // column has none. Code may look up "skryty" but must expect null for "vypocet".
  EXPECT_EQ(Control("skryty")->y(), -100);
  EXPECT_EQ(Control("vypocet"), nullptr);
  RawUTF8 value;
  // GetValue hands the number back as text.
  e->GetValue("pocet", value);
  EXPECT_EQ(value, "12");

  // the user renames the item and picks another state from the list
  QTest::mouseClick(name, Qt::LeftButton);
  // Selecting the old text first makes the typing replace it; otherwise "IL-9" would be added to
  // "IL-7".
  QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(name, "IL-9");
  EXPECT_EQ(name->text(), "IL-9");
  EXPECT_TRUE(e->Modified);
  auto* typ = Control<TUlvekComboList>("typ");
  QTest::mouseClick(typ, Qt::LeftButton);
  TPopupForm* popup = typ->Menu()->PopupWindow();
  ASSERT_NE(popup, nullptr);
  // The list is a window of its own, so the test waits until it is exposed before it clicks at a
  // row's position.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(0).center());
  EXPECT_EQ(typ->text(), "kapalina");
  // The choice has to replace the stored array too, not just the shown text, which was "pevná
  // látka" in both before.
  EXPECT_EQ(AllControls().GetObject(typ)->DataText, R"(["kapalina"])");
  ASSERT_TRUE(SaveScreenshot(e, "record-editor-values"));
}

TEST_F(EditDetailForm, StoredValuesOfTheWrongTypeStillOpen) {
  struct Case {
    int flags;
    const char* picker;
  };
  const Case cases[] = {{0, "1, 3"}, {edRepairPickerValues, "1, 3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    TvtEditDetailForm* e = Show(ldILNO, kIlnoWrongTypes, c.flags);
    ASSERT_TRUE(e->RecordLoaded);
    // a text that is no array stays as it is, repaired or not
    EXPECT_EQ(AllControls().GetObject(Control("h"))->DataText, c.picker);
    // an invalid date gives today
    EXPECT_EQ(Control<TUlvekEdit>("datum")->Date(), QDate::currentDate());
    // a value list without a matching item selects its first
    EXPECT_EQ(Control<TUlvekComboList>("stupen")->ItemIndex(), 0);
    // DataText follows the selected item, so the control now holds 0 and no longer the value that
    // matched nothing.
    EXPECT_EQ(AllControls().GetObject(Control("stupen"))->DataText, "0");
    EXPECT_EQ(Control<TUlvekComboList>("lng")->text(), "CZ");
    // a plain text in a "jl" column finds its item
    EXPECT_EQ(AllControls().GetObject(Control("typ"))->DataText, R"(["plyn"])");
    EXPECT_FALSE(Control<TUlvekCheckBox>("aktivni")->Checked());
    // Replacing unusable values while the record opens does not count as a change; Modified stays
    // false until something is edited.
    EXPECT_FALSE(e->Modified);
    // This destroys the fixture's editor, so e must not be used after it. The next round builds a
    // new one with the other flags.
    editor_.reset();
  }
}

TEST_F(EditDetailForm, TableWithoutTypedColumnsShowsOnlyItsFrame) {
  TBasicData* ds = Open(ldILNO);
  auto columns = std::make_shared<TColumnsInfo>();
  TColumnInfo computed;
  computed.Key = "vypocet";
  computed.Caption = "Výpočet s velmi dlouhým názvem, který se nepočítá";
  computed.TypeCode = ectComputed;
  TColumnInfo untyped;
  untyped.Key = "n";
  untyped.TypeCode = ectNone;
  columns->push_back(computed);
  columns->push_back(untyped);
  // The columns are replaced before Show, because the editor is built from the ones it finds at
  // that time. Neither a computed nor an untyped column gets a control.
  ds->Columns = columns;
  TvtEditDetailForm* e = Show(ldILNO, kIlno7, 0);
  ASSERT_TRUE(e->RecordLoaded);
  EXPECT_TRUE(e->EditControls.empty());
  EXPECT_FALSE(e->gb->isVisible());
  EXPECT_FALSE(e->gb2scroll->isVisible());
  EXPECT_EQ(e->gb->height(), 20);
  const int client = e->height() - e->CaptionBar()->height();
  // The 20 is the empty group box checked above, so besides the panels, the status bar and the two
  // fixed 12s nothing takes up height. The hidden text box must not count.
  EXPECT_EQ(client, e->PanelTop->height() + 12 + 20 + e->PanelBottom->height() + e->StatusBar()->height() + 12);
}

TEST_F(EditDetailForm, NarrowControlsMoveIntoTheRowAbove) {
  TvtEditDetailForm* e = Show(ldILNO, kIlno7, edPlaceControls);
  ASSERT_TRUE(e->RecordLoaded);
  QWidget* date = Control("datum");
  QWidget* count = Control("pocet");
  QWidget* amount = Control("mnozstvi");
  // The positions are read through these pointers next, so the test has to stop here if one is
  // null.
  ASSERT_TRUE(date && count && amount);
  // the count (narrower than 200) follows the date (left of 150, narrower than 200)
  EXPECT_EQ(count->y(), date->y());
  EXPECT_GE(count->x(), date->x() + date->width());
  // the amount follows the moved count, which no longer starts left of 150: a row of its own
  EXPECT_GT(amount->y(), count->y());
  // The row that the count left must not stay empty. For an edit 22 high, the amount has to start
  // less than 2 * 22 + 8 = 52 below the count.
  EXPECT_LT(amount->y(), count->y() + 2 * count->height() + 8) << "the running top gave back the moved height";
}

TEST_F(EditDetailForm, EscapeClosesWithCancel) {
  TvtEditDetailForm* e = Show(ldILNO, kIlno7, 0);
  ASSERT_TRUE(e->RecordLoaded);
  QWidget* name = Control("n");
  QTest::mouseClick(name, Qt::LeftButton);
  // The key is sent to the focused edit, not to the form, so the test also covers its way from the
  // control to the editor.
  QTest::keyClick(name, Qt::Key_Escape);
  QTest::qWait(20);
  EXPECT_FALSE(e->isVisible());
  EXPECT_EQ(e->ModalResult(), TvtEditDetailForm::mrCancel);
}

TEST_F(EditDetailForm, WheelOverTheTextBoxScrollsBy40) {
  TvtEditDetailForm* e = Show(ldHP, -1, 0);
  ASSERT_TRUE(e->RecordLoaded);
  // Qt does not shrink a widget below its minimum size, so the minimum is lifted before the resize
  // that makes the text box overflow.
  e->setMinimumSize(0, 0);
  e->resize(e->width(), e->CaptionBar()->height() + 260);
  QTest::qWait(120);
  QScrollBar* bar = e->gb2scroll->verticalScrollBar();
  // With a maximum above 80, a step of 40 cannot be cut off by the end of the range, so the value
  // read below is the real step.
  ASSERT_GT(bar->maximum(), 80) << "the text box must scroll for this test";
  QWidget* viewport = e->gb2scroll->viewport();
  const QPoint at = viewport->rect().center();
  // An angle delta of -120 is one notch of a usual wheel, turned towards the user. The pixel delta
  // stays empty, so the step has to come from the notch.
  QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &down);
  EXPECT_EQ(bar->value(), 40);
  QWheelEvent up(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &up);
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(EditDetailForm, MainNotificationIsPassedToTheMainWindow) {
  MessageSink main;
  SetMainWindowTarget(main.target);
  TvtEditDetailForm* e = Show(ldILNO, kIlno7, 0);
  ASSERT_TRUE(e->RecordLoaded);
  TUpdateRecord update;
  update.ID = 42;
  ASSERT_TRUE(e->MessageTarget()->Post(WM_UPDATE_NOTIFICATION, update, ldILNO));
  // The wait lets the event loop deliver the posted message to the editor and from there to the
  // sink.
  QTest::qWait(50);
  const auto got = main.Of(WM_UPDATE_NOTIFICATION);
  // The target is taken back before the checks on the result: a failed ASSERT leaves the function
  // at once, and the sink is destroyed with it.
  SetMainWindowTarget(nullptr);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].LParam, ldILNO);
  TUpdateRecord received;
  ASSERT_TRUE(DecodeUpdateMessage(got[0], received));
  EXPECT_EQ(received.ID, 42);
}

TEST_F(EditDetailForm, NestedEditorsPauseTheUpdateThreadUntilTheLastCloses) {
  // The counts are compared with the value at the start, so pauses that are already active do not
  // disturb the test.
  const int before = TUpdatePollingPause::ActiveCount();
  // Constructing the editor is enough to start its pause; it is not shown here. The count goes
  // from before to + 1, + 2 with the inner editor, back to + 1 and back to before.
  auto outer = std::make_unique<TvtEditDetailForm>(nullptr, 0, Open(ldILNO), "outer", "ulvek", kIlno7);
  EXPECT_EQ(TUpdatePollingPause::ActiveCount(), before + 1);
  {
    TvtEditDetailForm inner(outer.get(), 0, Open(ldHP), "inner", "ulvek", -1);
    EXPECT_EQ(TUpdatePollingPause::ActiveCount(), before + 2);
  }
  EXPECT_EQ(TUpdatePollingPause::ActiveCount(), before + 1);
  outer.reset();
  EXPECT_EQ(TUpdatePollingPause::ActiveCount(), before);
}

TEST_F(EditDetailForm, PerTableHandlersRunAfterTheBuild) {
  int afterCreate = 0;
  QObject* changed = nullptr;
  // The first handler runs once after the controls are built, the second when a control's value
  // changes. Both capture locals of this test by reference.
  RegisterEditDetailTable(ldILNO, {[&](TvtEditDetailForm& e) {
                                     ++afterCreate;
                                     EXPECT_TRUE(e.AppBusy) << "the wiring runs while the editor is busy";
                                   },
                                   [&](TvtEditDetailForm&, QObject* sender) { changed = sender; }});
  TvtEditDetailForm* e = Show(ldILNO, kIlno7, 0);
  EXPECT_TRUE(e->RecordLoaded);
  EXPECT_EQ(afterCreate, 1);
  // a picker's value change: the focus moves on, the table's handler follows
  QWidget* picker = Control("h");
  picker->setFocus();
  AllControls().GetObject(picker)->DataText = "[2]";
  // The handler is called by hand in the way a picker would: the new value is put into DataText
  // first, then the control is passed as the sender.
  AllControls().GetObject(picker)->OnValueChange()(picker);
  EXPECT_EQ(changed, picker);
  EXPECT_NE(QApplication::focusWidget(), picker);
  EXPECT_TRUE(e->Modified);
  // Empty handlers replace the lambdas, which would otherwise outlive the locals they refer to and
  // run in later editors of this table.
  RegisterEditDetailTable(ldILNO, {});
}

TEST_F(EditDetailForm, RecordThatCannotBeLoadedIsNotShown) {
  // Show returns the editor even when the record does not exist. RecordData is null then, so
  // RecordLoaded has to be checked before the data is used.
  TvtEditDetailForm* e = Show(ldILNO, 3860399, 0);
  EXPECT_FALSE(e->RecordLoaded);
  EXPECT_EQ(e->RecordData, nullptr);
  EXPECT_TRUE(e->EditControls.empty());
  EXPECT_FALSE(e->isVisible());
}

}  // namespace
}  // namespace ulvek::test
