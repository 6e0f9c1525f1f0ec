// The filter panel and its condition rows: the gradient bands, the rows
// area, the columns a row offers, the row buttons and the sort, order and
// filter the dialog builds from what a user chose; its keys, wheel and row
// drags, quick filters, and what it refuses (unreadable dates and saved
// filters, saves without conditions or name).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QImage>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <QTimer>

#include "controls/ControlRegistry.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/DialogResult.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "platform/Rounding.h"
#include "data/base/UlvekException.h"
#include "platform/SeamOverride.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/support/TypeText.h"
#include "views/FilterConditions.h"
#include "views/widgets/AdvFilter.h"

namespace ulvek {
namespace {

QRgb Pixel(TColor c) { return qRgb(RedOf(c), GreenOf(c), BlueOf(c)); }

QImage Paint(TColor from, TColor to, bool horizontal, const QRect& rect, QSize size = {20, 20}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  DrawGradient(p, from, to, horizontal, rect, 64);
  return image;
}

TEST(DrawGradient, OneEndWithoutColourPaintsTheOtherFlat) {
  const struct {
    TColor From, To, Expected;
  } cases[] = {{0x0000FF, clNone, 0x0000FF}, {clNone, 0x00FF00, 0x00FF00}};
  for (const auto& c : cases) {
    const QImage image = Paint(c.From, c.To, false, QRect(2, 3, 10, 8));
    for (int y = 3; y < 11; ++y)
      for (int x = 2; x < 12; ++x) ASSERT_EQ(image.pixel(x, y), Pixel(c.Expected)) << x << "," << y;
    EXPECT_EQ(image.pixel(1, 3), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(12, 3), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(2, 11), qRgb(0, 0, 0));
  }
  // both without colour, or an empty rectangle: nothing is painted
  EXPECT_EQ(Paint(clNone, clNone, false, QRect(0, 0, 5, 5)).pixel(1, 1), qRgb(0, 0, 0));
  EXPECT_EQ(Paint(0xFFFFFF, 0, false, QRect(0, 0, 5, 0)).pixel(0, 0), qRgb(0, 0, 0));
}

TEST(DrawGradient, ARectangleOnePixelHighGivesTwoBandsTheLastInTheEndColour) {
  const QImage image = Paint(0x000000, 0xC08040, false, QRect(0, 5, 6, 1));
  for (int x = 0; x < 6; ++x) EXPECT_EQ(image.pixel(x, 5), Pixel(0xC08040)) << x;
  EXPECT_EQ(image.pixel(0, 4), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(0, 6), qRgb(0, 0, 0));
}

TEST(DrawGradient, BandsAreExactForFewerPixelsThanSteps) {
  // eleven pixels wide: size 10, ten steps, bands of one pixel
  const TColor from = RGBColor(0, 100, 255), to = RGBColor(10, 0, 0);
  const QImage image = Paint(from, to, true, QRect(0, 0, 11, 2), {12, 2});
  for (int i = 0; i <= 10; ++i) {
    auto channel = [&](int a, int b) { return a + RoundToInt(i * ((b - a) / 10.0)); };
    EXPECT_EQ(image.pixel(i, 1), qRgb(channel(0, 10), channel(100, 0), channel(255, 0))) << i;
  }
  EXPECT_EQ(image.pixel(11, 0), qRgb(0, 0, 0));
  // halves go to the even neighbour: 1 x 5/10 = 0.5 rounds to 0
  const QImage halves = Paint(RGBColor(0, 0, 0), RGBColor(5, 15, 25), true, QRect(0, 0, 11, 1), {12, 1});
  EXPECT_EQ(halves.pixel(1, 0), qRgb(0, 2, 2));
  EXPECT_EQ(halves.pixel(3, 0), qRgb(2, 4, 8));
}

TEST(DrawGradient, MoreRowsThanStepsGiveWiderBands) {
  // 130 rows: size 129, 64 steps, bands of 2.015 rows each trunc(3.015) = 3 high
  const QImage image = Paint(RGBColor(0, 0, 0), RGBColor(0, 0, 128), false, QRect(0, 0, 1, 130), {1, 130});
  const double band = 129.0 / 64;
  for (int i = 0; i <= 64; ++i) {
    const int offset = static_cast<int>(i * band);
    const int blue = RoundToInt(i * (128.0 / 64));
    EXPECT_EQ(qBlue(image.pixel(0, offset)), blue) << i;
  }
}

class TTestPanel : public TUlvekCustomFilterPanel {
 public:
  QStringList CreateColumnList(std::vector<int>&) override { return {}; }
  QStringList CreateOperationList() override { return {}; }
  void AddFilterRow(QObject*) override {}
  void RemoveFilterRow(QObject*) override {}
};

TEST(CustomFilterPanel, TheRowsAreaFitsItsRowsOrTheScrollBox) {
  TTestPanel panel;
  panel.show();
  for (int i = 0; i < 3; ++i) new TUlvekFilterGroupBox(panel.RowsContainer());
  const struct {
    int ScrollHeight;
    int Minimum;
    bool Exact;
  } cases[] = {{120, 165, false}, {400, 400, true}};
  panel.setMinimumSize(0, 0);
  for (const auto& c : cases) {
    panel.RowsContainer()->resize(10, 10);
    // header and footer take 25 pixels each
    panel.resize(670, c.ScrollHeight + 50);
    QApplication::processEvents();
    ASSERT_EQ(panel.ScrollBox()->height(), c.ScrollHeight);
    panel.UpdateRowsArea();
    if (c.Exact) EXPECT_EQ(panel.RowsContainer()->height(), c.Minimum);
    else EXPECT_GE(panel.RowsContainer()->height(), c.Minimum);
    EXPECT_EQ(panel.RowsContainer()->width(), panel.ScrollBox()->viewport()->width());
  }
  // the footer keeps the apply and clear buttons without the restore button
  panel.SetShowRestoreFilter(false);
  QApplication::processEvents();
  EXPECT_FALSE(panel.RestoreButtonControl()->isVisible());
  EXPECT_FALSE(panel.ShowRestoreFilter());
  EXPECT_TRUE(panel.ShowApplyFilter());
  EXPECT_TRUE(panel.ShowClearFilter());
  EXPECT_TRUE(panel.ApplyButtonControl()->isVisible());
  EXPECT_GT(panel.ApplyButtonControl()->x(), panel.ClearButtonControl()->x());
  // an ignored default column changes nothing
  panel.SetDefaultColumn(-2);
  EXPECT_EQ(panel.DefaultColumn(), -1);
  panel.SetDefaultColumn(3);
  EXPECT_EQ(panel.DefaultColumn(), 3);
}

TEST(FilterUI, TextsChangeAndTellTheirOwner) {
  TFilterUI ui;
  int changes = 0;
  ui.OnChange = [&] { ++changes; };
  EXPECT_EQ(ui.Text(TFilterText::ApplyButton), "Apply Filter");
  EXPECT_EQ(ui.Text(TFilterText::ValueTextHint), "Select a column first");
  ui.SetText(TFilterText::ValueLabel, "Hodnota");
  ui.SetText(TFilterText::CaseLabel, "Case");  // unchanged: no notice
  EXPECT_EQ(changes, 1);
  TFilterUI other;
  other.Assign(ui);
  EXPECT_EQ(other.Text(TFilterText::ValueLabel), "Hodnota");
}

// --- the dialog over a list of three columns ---

TAdvFilterForm::TData WithSort(const TExtendedSort& sort) {
  TAdvFilterForm::TData data;
  data.Sort = sort;
  return data;
}

class AdvFilterTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetAllData(all.get());
    state->SetLanguage("CZ");
    TBasicData* tr = Open(ldTranslator);
    int id = 1;
    auto text = [&](const char* n, const nlohmann::ordered_json& t, const nlohmann::ordered_json& h = "") {
      Insert(tr, id++, {{"n", n}, {"t", t}, {"h", h}}, "CZ");
    };
    text("sorttype", R"(["Text","Číslo","Datum","Unix","Ne","Věty","Kód","Desetinné"])");
    text("flttype",
         R"(["obsahuje","neobsahuje","je prázdné","není prázdné","je","není","=","<",">","jen","bez","rozsah"])");
    text("asc", "Vzestupně;Sestupně");
    text("columns", "Sloupec");
    text("btn_sort", "Seřadit");
    text("btn_filter", "Filtr", "Podmínka");
    text("btn_cancel", "Zrušit");
    text("btn_sortresult", "Pořadí");
    text("value", "Hodnota");
    text("edt_n", "Název");
    text("btn_save", "Uložit");
    list = Open(ldEccs);
    auto columns = std::make_shared<TColumnsInfo>();
    auto column = [&](const char* key, const char* caption, uint8_t code) {
      TColumnInfo c;
      c.Key = key;
      c.Caption = caption;
      c.TypeCode = code;
      c.Visible = true;
      columns->push_back(c);
    };
    column("n", "Název", 0);
    column("cas", "CAS", 10);
    column("mnozstvi", "Množství", 4);
    column("datum", "Datum", 9);
    list->Columns = columns;
  }
  void TearDown() override {
    SetAllData(nullptr);
    StoreFixture::TearDown();
  }

  // The saved filters with the template of their rows.
  TBasicData* OpenSavedFilters() {
    Insert(Open(ldTableInfo), 1,
           {{"n", "filter"},
            {"template", {{"n", ""}, {"typ", ""}, {"cv", 0}, {"filter", nlohmann::ordered_json::array()}}}});
    return Open(ldFilter);
  }
  static TUlvekComboList* ColumnList(TFilterPanel* p, QWidget* row) {
    return qobject_cast<TUlvekComboList*>(p->FindRowControl(row, rowtag::kColumn));
  }
  // Chooses a column by typing its caption, as a user does.
  static void Choose(TFilterPanel* p, QWidget* row, const QString& caption) {
    TUlvekComboList* list = ColumnList(p, row);
    list->setFocus();
    list->selectAll();
    test::TypeText(list, caption);
  }
  // The dialog in a mode, shown as its caller shows it.
  std::unique_ptr<TAdvFilterForm> ShownForm(uint8_t mode, const TAdvFilterForm::TData& data = {},
                                            int64_t filterID = -2) {
    auto form = std::make_unique<TAdvFilterForm>(nullptr, filterID, -1, QString(), data, mode, list);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  // A sort dialog of four rows, the first with a column, in a window too low
  // for them all: the rows scroll.
  std::unique_ptr<TAdvFilterForm> ScrollingSortForm() {
    auto form = ShownForm(0);
    TFilterPanel* p = form->Panel;
    QWidget* first = p->Rows().front();
    Choose(p, first, "Ná");
    for (int i = 0; i < 3; ++i) ClickButton(p, first, rowtag::kAdd);
    form->resize(form->width(), 300);
    QApplication::processEvents();
    return form;
  }
  // Chooses a column and types the value into the row's value editor.
  static TUlvekEdit* ChooseAndType(TFilterPanel* p, QWidget* row, const QString& column, const QString& value) {
    Choose(p, row, column);
    auto* edit = qobject_cast<TUlvekEdit*>(p->FindRowControl(row, rowtag::kValue));
    EXPECT_TRUE(edit) << "no value editor for " << column.toStdString();
    if (!edit) return nullptr;
    edit->setFocus();
    edit->selectAll();
    test::TypeText(edit, value);
    return edit;
  }
  static void ClickButton(TFilterPanel* p, QWidget* row, int tag) {
    auto* b = p->FindRowControl(row, tag);
    ASSERT_TRUE(b && b->isVisible()) << tag;
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  }

  TBasicData* list = nullptr;
};

TEST_F(AdvFilterTest, AColumnChosenInOneRowIsOfferedInNoOtherAndTheRowButtonsFollow) {
  TAdvFilterForm form(nullptr, -2, -1, {}, {}, 0, list);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TFilterPanel* p = form.Panel;
  ASSERT_EQ(p->ColumnList, (QStringList{"Název", "CAS", "Množství", "Datum"}));
  QWidget* first = p->Rows().front();
  ClickButton(p, first, rowtag::kAdd);
  ClickButton(p, first, rowtag::kAdd);
  ClickButton(p, first, rowtag::kAdd);
  TPanelRecords rows = p->SortedRows();
  ASSERT_EQ(rows.size(), 4u);
  // four rows for four columns: no add button; the first row has no remove button
  for (const auto& r : rows) EXPECT_FALSE(p->FindRowControl(r.Row, rowtag::kAdd)->isVisible());
  EXPECT_FALSE(p->FindRowControl(rows[0].Row, rowtag::kRemove)->isVisible());
  EXPECT_TRUE(p->FindRowControl(rows[1].Row, rowtag::kRemove)->isVisible());

  Choose(p, rows[0].Row, "Ná");
  EXPECT_EQ(ColumnList(p, rows[0].Row)->text(), "Název");
  EXPECT_EQ(ColumnList(p, rows[1].Row)->Items(), (QStringList{"CAS", "Množství", "Datum"}));
  Choose(p, rows[0].Row, "Mn");
  // the first column comes back at its place
  EXPECT_EQ(ColumnList(p, rows[1].Row)->Items(), (QStringList{"Název", "CAS", "Datum"}));
  EXPECT_EQ(ColumnList(p, rows[0].Row)->Items(), (QStringList{"Název", "CAS", "Množství", "Datum"}));
  Choose(p, rows[1].Row, "CA");
  Choose(p, rows[2].Row, "D");
  EXPECT_EQ(ColumnList(p, rows[3].Row)->Items(), (QStringList{"Název"}));

  // removing a row gives the add buttons back
  ClickButton(p, rows[3].Row, rowtag::kRemove);
  QTest::qWait(20);
  rows = p->SortedRows();
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& r : rows) EXPECT_TRUE(p->FindRowControl(r.Row, rowtag::kAdd)->isVisible());
  // a row added below the first stands second; the first keeps no remove button
  ClickButton(p, rows[0].Row, rowtag::kAdd);
  rows = p->SortedRows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(ColumnList(p, rows[0].Row)->text(), "Množství");
  EXPECT_TRUE(ColumnList(p, rows[1].Row)->text().isEmpty());
  EXPECT_EQ(ColumnList(p, rows[2].Row)->text(), "CAS");
  EXPECT_EQ(ColumnList(p, rows[3].Row)->text(), "Datum");
  EXPECT_FALSE(p->FindRowControl(rows[0].Row, rowtag::kRemove)->isVisible());
  EXPECT_TRUE(p->FindRowControl(rows[1].Row, rowtag::kRemove)->isVisible());
  EXPECT_TRUE(test::SaveScreenshot(&form, "adv_filter_rows"));
}

TEST_F(AdvFilterTest, TheSortOfTwoColumnsAndItsRestore) {
  TExtendedSort sort;
  {
    {
      // no column chosen: nothing built, and without a previous sort the dialog cancels
      TAdvFilterForm none(nullptr, -2, -1, {}, {}, 0, list);
      none.Confirm();
      EXPECT_EQ(none.ModalResult(), mrDialogCancel);
      EXPECT_TRUE(none.SortResult.empty());
    }
    TAdvFilterForm form(nullptr, -2, -1, {}, {}, 0, list);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TFilterPanel* p = form.Panel;
    QWidget* first = p->Rows().front();
    Choose(p, first, "Mn");
    auto* kind = qobject_cast<TUlvekComboList*>(p->FindRowControl(first, rowtag::kOperation));
    EXPECT_EQ(kind->Items(), (QStringList{"Desetinné", "Číslo"}));
    ClickButton(p, first, rowtag::kAdd);
    QWidget* second = p->SortedRows()[1].Row;
    Choose(p, second, "Ná");
    auto* direction = qobject_cast<TUlvekComboList*>(p->FindRowControl(second, rowtag::kValue));
    EXPECT_EQ(direction->Items(), (QStringList{"Vzestupně", "Sestupně"}));
    direction->SetItemIndex(1);
    EXPECT_TRUE(test::SaveScreenshot(&form, "adv_filter_sort"));
    QTest::mouseClick(p->ApplyButtonControl(), Qt::LeftButton);
    EXPECT_EQ(form.ModalResult(), mrDialogOk);
    sort = form.SortResult;
  }
  ASSERT_EQ(sort.size(), 2u);
  EXPECT_EQ(sort[0].Column, 2);
  EXPECT_EQ(sort[0].SortKind, soMFloat);
  EXPECT_EQ(sort[0].Direction, 0);
  EXPECT_EQ(sort[1].Column, 0);
  EXPECT_EQ(sort[1].SortKind, soString);
  EXPECT_EQ(sort[1].Direction, 1);

  TAdvFilterForm again(nullptr, -2, -1, {}, WithSort(sort), 0, list);
  again.show();
  ASSERT_TRUE(again.Panel->RestoreButtonControl()->isVisible());
  QTest::mouseClick(again.Panel->RestoreButtonControl(), Qt::LeftButton);
  const TPanelRecords rows = again.Panel->SortedRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(ColumnList(again.Panel, rows[1].Row)->text(), "Název");
  EXPECT_EQ(qobject_cast<TUlvekComboList*>(again.Panel->FindRowControl(rows[1].Row, rowtag::kValue))->ItemIndex(), 1);
  // confirming unchanged rows gives the same sort
  again.Confirm();
  EXPECT_EQ(again.SortResult, sort);
  // rows without a column give the previous sort back
  TAdvFilterForm empty(nullptr, -2, -1, {}, WithSort(sort), 0, list);
  empty.Confirm();
  EXPECT_EQ(empty.ModalResult(), mrDialogOk);
  EXPECT_EQ(empty.SortResult, sort);
}

TEST_F(AdvFilterTest, FilterRowsBuildConditionsWithTheirValues) {
  TAdvFilterForm form(nullptr, -2, -1, {}, {}, 2, list);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TFilterPanel* p = form.Panel;
  QWidget* first = p->Rows().front();
  auto* operation = qobject_cast<TUlvekComboList*>(p->FindRowControl(first, rowtag::kOperation));
  EXPECT_FALSE(operation->isVisible());
  Choose(p, first, "Ná");
  EXPECT_TRUE(operation->isVisible());
  auto* value = qobject_cast<TUlvekEdit*>(p->FindRowControl(first, rowtag::kValue));
  ASSERT_TRUE(value);
  test::TypeText(value, QStringLiteral("Žluť"));
  ClickButton(p, first, rowtag::kAdd);
  QWidget* second = p->SortedRows()[1].Row;
  Choose(p, second, "Mn");
  auto* amountOperation = qobject_cast<TUlvekComboList*>(p->FindRowControl(second, rowtag::kOperation));
  ASSERT_TRUE(TFilterPanel::SelectObject(amountOperation, fsRange));
  p->OperationChanged(amountOperation);
  auto* range = qobject_cast<TUlvekEdit*>(p->FindRowControl(second, rowtag::kValue));
  EXPECT_EQ(range->EditType(), TEditControlType::AEExtendedFloatNegative);
  range->setText("5-10");
  ClickButton(p, second, rowtag::kAdd);
  QWidget* third = p->SortedRows()[2].Row;
  Choose(p, third, "CA");
  ClickButton(p, third, rowtag::kAdd);
  QWidget* fourth = p->SortedRows()[3].Row;
  // the date editor takes the focus as soon as the column is chosen
  Choose(p, fourth, "D");
  EXPECT_EQ(ColumnList(p, fourth)->text(), "Datum");
  auto* date = qobject_cast<TUlvekEdit*>(p->FindRowControl(fourth, rowtag::kValue));
  ASSERT_TRUE(date);
  // a date editor is at most 145 pixels wide
  EXPECT_EQ(date->EditType(), TEditControlType::AEDate);
  EXPECT_LE(date->width(), 145);
  date->SetDate(QDate(2024, 1, 1));
  // a text condition on a column of type code 10 starts with the whole-word entry
  auto* casOperation = qobject_cast<TUlvekComboList*>(p->FindRowControl(third, rowtag::kOperation));
  EXPECT_EQ(TFilterPanel::SelectedObject(casOperation), fsIs);
  // an empty value drops the condition, but not for "is empty"
  EXPECT_TRUE(test::SaveScreenshot(&form, "adv_filter_conditions"));
  QTest::mouseClick(p->ApplyButtonControl(), Qt::LeftButton);
  EXPECT_EQ(form.ModalResult(), mrDialogOk);
  ASSERT_EQ(form.Filters.size(), 3u);
  const TFilterRecord& dated = form.Filters[2];
  EXPECT_EQ(dated.FilterType, fDate);
  EXPECT_EQ(dated.SearchType, fsEqual);
  EXPECT_DOUBLE_EQ(dated.FilterValueDouble, 45292);
  const TFilterRecord& text = form.Filters[0];
  EXPECT_EQ(text.FilterShowValue, "Žluť");
  EXPECT_EQ(text.FilterValue, "zlut");
  EXPECT_EQ(text.FieldName, "n");
  EXPECT_EQ(text.Description, "Název obsahuje \"Žluť\"");
  const TFilterRecord& amount = form.Filters[1];
  EXPECT_EQ(amount.SearchType, fsRange);
  EXPECT_DOUBLE_EQ(amount.FilterValueRange.Low, 5);
  EXPECT_DOUBLE_EQ(amount.FilterValueRange.High, 10);
  EXPECT_EQ(amount.FilterType, fDigit);

  // choosing "is empty" hides the value, "=" shows it again as a number
  form.show();
  ASSERT_TRUE(TFilterPanel::SelectObject(amountOperation, fsEmpty));
  p->OperationChanged(amountOperation);
  EXPECT_FALSE(range->isVisible());
  ASSERT_TRUE(TFilterPanel::SelectObject(amountOperation, fsEqual));
  p->OperationChanged(amountOperation);
  EXPECT_TRUE(range->isVisible());
  EXPECT_EQ(range->EditType(), TEditControlType::AEFloat);
}

// A list column's value editor picks from the list of its key: its pick
// button shows, and the ids a pick leaves become the condition's ids with
// their list.
TEST_F(AdvFilterTest, AListColumnPicksFromTheListOfItsKey) {
  TColumnInfo pictograms;
  pictograms.Key = "ghs";
  pictograms.Caption = "Piktogramy";
  pictograms.TypeCode = 3;
  pictograms.Visible = true;
  auto columns = std::make_shared<TColumnsInfo>(*list->Columns);
  columns->push_back(pictograms);
  list->Columns = columns;
  auto formOwner = ShownForm(2);
  TFilterPanel* p = formOwner->Panel;
  QWidget* row = p->Rows().front();
  Choose(p, row, "Pi");
  auto* pick = qobject_cast<TUlvekEdit*>(p->FindRowControl(row, rowtag::kValue));
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->EditType(), TEditControlType::AEButton);
  ASSERT_TRUE(pick->RightButton());
  EXPECT_TRUE(pick->RightButton()->Glyph && pick->RightButton()->Glyph->isVisible()) << "no pick button";
  TControlData* data = AllControls().GetObject(pick);
  EXPECT_EQ(data->ListID(), ldGHSHP);
  // what the pick list leaves behind
  data->DataText = R"(["GHS02","GHS07"])";
  pick->setText("GHS02, GHS07");
  QTest::mouseClick(p->ApplyButtonControl(), Qt::LeftButton);
  ASSERT_EQ(formOwner->Filters.size(), 1u);
  const TFilterRecord& f = formOwner->Filters[0];
  EXPECT_EQ(f.FilterType, fList);
  EXPECT_EQ(f.SearchType, fsIs);
  EXPECT_EQ(f.srJSON, R"(["GHS02","GHS07"])");
  EXPECT_EQ(f.srLD, ldGHSHP);
  EXPECT_EQ(f.srLDName, "ldGHSHP");
  EXPECT_EQ(f.FilterShowValue, "GHS02, GHS07");
}

// A row dragged above the first one takes the first place: the sort follows
// the rows as shown, and the remove button goes with the place, not the row.
TEST_F(AdvFilterTest, ARowDroppedAboveTheFirstTakesItsPlaceAndItsButtons) {
  auto formOwner = ShownForm(0);
  TAdvFilterForm& form = *formOwner;
  TFilterPanel* p = form.Panel;
  QWidget* first = p->Rows().front();
  Choose(p, first, "Ná");
  ClickButton(p, first, rowtag::kAdd);
  QWidget* second = p->SortedRows()[1].Row;
  Choose(p, second, "CA");
  ClickButton(p, second, rowtag::kAdd);
  QWidget* third = p->SortedRows()[2].Row;
  Choose(p, third, "Mn");
  // the third row held by the mouse (the platform's drag runs no loop offscreen:
  // the drag's events are delivered as the windowing system delivers them)
  p->DragRow = third;
  QWidget* area = p->RowsContainer();
  auto* mime = new QMimeData;
  mime->setData(QStringLiteral("application/x-ulvek-filter-row"), third->objectName().toUtf8());
  const QPoint top(40, 2);
  QDragEnterEvent enter(top, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent move(top, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &move);
  QDropEvent drop(QPointF(top), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &drop);
  p->DragRow = nullptr;
  delete mime;
  const TPanelRecords rows = p->SortedRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Row, third);
  EXPECT_EQ(rows[1].Row, first);
  EXPECT_EQ(rows[2].Row, second);
  EXPECT_LT(third->y(), first->y());
  EXPECT_FALSE(p->FindRowControl(third, rowtag::kRemove)->isVisible());
  EXPECT_TRUE(p->FindRowControl(first, rowtag::kRemove)->isVisible());
  QTest::mouseClick(p->ApplyButtonControl(), Qt::LeftButton);
  std::vector<int> columns;
  for (const TExtendedSortRecord& level : form.SortResult) columns.push_back(level.Column);
  EXPECT_EQ(columns, (std::vector<int>{2, 0, 1}));
}

// A row dragged near the top or the bottom edge of the panel scrolls the
// rows by 3 pixels a move; in between they stay.
TEST_F(AdvFilterTest, ADraggedRowNearAnEdgeScrollsTheRows) {
  auto formOwner = ScrollingSortForm();
  TFilterPanel* p = formOwner->Panel;
  QWidget* first = p->SortedRows().front().Row;
  QScrollBar* bar = p->ScrollBox()->verticalScrollBar();
  ASSERT_GE(bar->maximum(), 80) << "the rows fit: nothing to scroll";
  bar->setValue(40);
  p->DragRow = p->SortedRows()[3].Row;
  QMimeData mime;
  mime.setData(QStringLiteral("application/x-ulvek-filter-row"), p->DragRow->objectName().toUtf8());
  const struct {
    int PanelY;  // where the cursor is, in the panel
    int Value;
  } cases[] = {{p->height() - 40, 43}, {p->height() / 2, 43}, {40, 40}, {54, 37}, {55, 37}};
  QWidget* area = p->RowsContainer();
  QDragEnterEvent enter(area->mapFrom(p, QPoint(40, p->height() / 2)), Qt::MoveAction, &mime, Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(area, &enter);
  for (const auto& c : cases) {
    const QPoint at = area->mapFrom(p, QPoint(40, c.PanelY));
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    EXPECT_EQ(bar->value(), c.Value) << c.PanelY;
  }
  p->DragRow = nullptr;
}

// A quick filter is confirmed without showing the dialog: a value in a
// column makes its first operation's condition; a special condition the list
// does not offer makes none and the conditions before stay.
TEST_F(AdvFilterTest, AQuickFilterIsAppliedWithoutTheDialog) {
  TFilterRecord before;
  before.Column = 1;
  before.FieldName = "cas";
  before.FilterCaption = "CAS";
  before.SearchType = fsIs;
  before.FilterShowValue = before.FilterValue = "64-17-5";
  before.Active = true;
  const struct {
    int Column;
    const char* Value;
    int FilterColumn;
    tFilterSearch Search;
    const char* Compared;
    double Number;
  } cases[] = {
      {0, "Žluť", 0, fsContains, "zlut", 0},
      {2, "5", 2, fsEqual, "5", 5},
      {-1, "<#Row>", 1, fsIs, "64-17-5", 0},
      {-1, "<#BOZP>", 1, fsIs, "64-17-5", 0},
  };
  for (const auto& c : cases) {
    TAdvFilterForm::TData data;
    data.Filters = {before};
    TAdvFilterForm form(nullptr, -2, c.Column, QString::fromUtf8(c.Value), data, 2, list);
    EXPECT_TRUE(form.PresetApplied) << c.Value;
    EXPECT_FALSE(form.isVisible()) << c.Value;
    ASSERT_EQ(form.Filters.size(), 1u) << c.Value;
    const TFilterRecord& f = form.Filters[0];
    EXPECT_EQ(f.Column, c.FilterColumn) << c.Value;
    EXPECT_EQ(f.SearchType, c.Search) << c.Value;
    EXPECT_EQ(f.FilterValue, QString::fromUtf8(c.Compared)) << c.Value;
    EXPECT_DOUBLE_EQ(f.FilterValueDouble, c.Number) << c.Value;
    EXPECT_TRUE(f.Active) << c.Value;
  }
}

// The error dialogs the dialog shows: their codes.
class TErrorCodes final : public IErrorUi {
 public:
  TDialogResult ShowMessage(const EUlvekException& error, const QString&) override {
    Codes.push_back(error.Code);
    return mrDialogOk;
  }
  void ShowErrorBox(const QString& caption, const QString& text) override {
    Codes.push_back(static_cast<TError>(-1));
    Boxes << caption + QStringLiteral(": ") + text;
  }
  std::vector<TError> Codes;
  QStringList Boxes;
};

// The dialog's keys work from the editor that has the focus: Ctrl+F builds
// the filter, Ctrl+O brings the grid's conditions back (one on a column the
// list no longer has is left out), Escape closes without a result.
TEST_F(AdvFilterTest, KeysFromTheFocusedEditorConfirmRestoreAndClose) {
  TFilterRecords built;
  {
    auto formOwner = ShownForm(2);
    TAdvFilterForm& form = *formOwner;
    TFilterPanel* p = form.Panel;
    TUlvekEdit* value = ChooseAndType(p, p->Rows().front(), "Ná", QStringLiteral("Aceton"));
    ASSERT_TRUE(value);
    QTest::keyClick(value, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(form.ModalResult(), mrDialogOk);
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(form.Filters.size(), 1u);
    built = form.Filters;
  }
  TFilterRecord gone = built.front();
  gone.FieldName = QStringLiteral("odstraneny");
  gone.FilterCaption = QStringLiteral("Odstraněný");
  gone.Column = 7;
  TAdvFilterForm::TData data;
  data.Filters = {gone, built.front()};
  auto formOwner = ShownForm(2, data);
  TAdvFilterForm& form = *formOwner;
  TFilterPanel* p = form.Panel;
  Choose(p, p->Rows().front(), "CA");
  TUlvekComboList* column = ColumnList(p, p->Rows().front());
  column->setFocus();
  QTest::keyClick(column, Qt::Key_O, Qt::ControlModifier);
  const TPanelRecords rows = p->SortedRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(ColumnList(p, rows[0].Row)->text(), "Název");
  auto* value = qobject_cast<TUlvekEdit*>(p->FindRowControl(rows[0].Row, rowtag::kValue));
  ASSERT_TRUE(value);
  EXPECT_EQ(value->text(), "Aceton");
  TUlvekComboList* restored = ColumnList(p, rows[0].Row);
  restored->setFocus();
  QTest::keyClick(restored, Qt::Key_Escape);
  EXPECT_EQ(form.ModalResult(), mrDialogCancel);
  EXPECT_FALSE(form.isVisible());
}

// A wheel notch over the rows, also over a list in a row, scrolls the rows
// by 40 pixels and leaves the list's entry alone.
TEST_F(AdvFilterTest, TheWheelOverTheRowsScrollsThemFortyPixelsANotch) {
  auto formOwner = ScrollingSortForm();
  TFilterPanel* p = formOwner->Panel;
  QWidget* first = p->SortedRows().front().Row;
  QScrollBar* bar = p->ScrollBox()->verticalScrollBar();
  ASSERT_GE(bar->maximum(), 80) << "the rows fit: nothing to scroll";
  TUlvekComboList* column = ColumnList(p, first);
  const struct {
    QWidget* Under;
    int Delta;
    int Value;
  } cases[] = {{column, -120, 40}, {first, -120, 80}, {p->RowsContainer(), 120, 40}, {column, 120, 0}};
  for (const auto& c : cases) {
    const QPoint at = c.Under->rect().center();
    QWheelEvent wheel(at, c.Under->mapToGlobal(at), QPoint(), QPoint(0, c.Delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(c.Under, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(bar->value(), c.Value) << c.Delta;
  }
  EXPECT_EQ(column->text(), "Název") << "the wheel changed the list's entry";
}

// A date the editor's text does not make is refused with its message; the
// dialog stays open with the focus on that editor.
TEST_F(AdvFilterTest, ADateThatCannotBeReadIsRefusedWithTheDialogOpen) {
  auto errors = std::make_shared<TErrorCodes>();
  TSeamOverride<IErrorUi> ui(errors);
  OpenSavedFilters();
  auto formOwner = ShownForm(2);
  TAdvFilterForm& form = *formOwner;
  TFilterPanel* p = form.Panel;
  TUlvekEdit* date = ChooseAndType(p, p->Rows().front(), "D", QStringLiteral("31.2.2024"));
  ASSERT_TRUE(date);
  ASSERT_FALSE(date->text().trimmed().isEmpty());
  QTest::mouseClick(p->ApplyButtonControl(), Qt::LeftButton);
  EXPECT_EQ(std::vector<int>(errors->Codes.begin(), errors->Codes.end()), std::vector<int>{Err_date})
      << errors->Boxes.join("\n").toStdString() << " / " << date->text().toStdString();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.ModalResult(), 0);
  EXPECT_EQ(QApplication::focusWidget(), date);
}

// A saved filter whose text is no list of conditions opens with one empty
// row, and conditions on columns the list no longer has are left out.
TEST_F(AdvFilterTest, ASavedFilterThatCannotBeReadOpensEmpty) {
  TBasicData* saved = OpenSavedFilters();
  Insert(saved, 3901000, {{"n", "Rozbitý"}, {"typ", "ldEccs"}, {"filter", "{nejde o JSON"}});
  Insert(saved, 3901001,
         {{"n", "Starý"},
          {"typ", "ldEccs"},
          {"filter", nlohmann::ordered_json::parse(
                         R"([{"Column":9,"FieldName":"zruseno","FilterType":0,"SearchType":0,"Active":true,)"
                         R"("FilterShowValue":"x","FilterValue":"x"},)"
                         R"({"Column":0,"FieldName":"n","FilterType":0,"SearchType":0,"Active":true,)"
                         R"("FilterShowValue":"Aceton","FilterValue":"aceton"},)"
                         R"({"Column":1,"FieldName":"cas","FilterType":77,"SearchType":0}])")}});
  const struct {
    int64_t ID;
    QStringList Columns;
  } cases[] = {{3901000, {""}}, {3901001, {"Název"}}};
  for (const auto& c : cases) {
    TAdvFilterForm form(nullptr, c.ID, -1, {}, {}, 2, list);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QStringList shown;
    for (const TPanelRecord& r : form.Panel->SortedRows()) shown << ColumnList(form.Panel, r.Row)->text();
    EXPECT_EQ(shown, c.Columns) << c.ID;
  }
}

TEST_F(AdvFilterTest, PickedRowsComeBackInTheOrderShown) {
  auto records = TSQLUlvekTableDB::FromCells({"ID", "n"}, {std::string("11"), std::string("Aceton"), std::string("12"),
                                                           std::string("Benzen"), std::string("13"),
                                                           std::string("Cín")});
  TAdvFilterForm::TData data;
  data.Records = records.get();
  TAdvFilterForm form(nullptr, -2, -1, {}, data, 3, list);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TFilterPanel* p = form.Panel;
  ASSERT_EQ(p->Rows().size(), 3u);
  // the third row moved to the top
  const TPanelRecords moved = p->SortedRows(p->Rows()[2], -1);
  p->StackRows(moved, 1.0);
  EXPECT_TRUE(test::SaveScreenshot(&form, "adv_filter_order"));
  QTest::mouseClick(p->ApplyButtonControl(), Qt::LeftButton);
  EXPECT_EQ(form.ModalResult(), mrDialogOk);
  EXPECT_EQ(form.OrderedIDs, (std::vector<int64_t>{13, 11, 12}));
}


// Saving a filter under a name: no conditions, no name and a name another
// saved filter has are each refused with their message, the dialog open and
// nothing saved.
TEST_F(AdvFilterTest, SavingRefusesNoConditionsNoNameAndATakenName) {
  TBasicData* saved = OpenSavedFilters();
  Insert(saved, 3889050, {{"n", "Hořlaviny"}, {"typ", "eccs"}, {"filter", nlohmann::ordered_json::array()}});
  auto errors = std::make_shared<TErrorCodes>();
  TSeamOverride<IErrorUi> ui(errors);
  TAdvFilterForm form(nullptr, -2, -1, {}, {}, 2, list);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TFilterPanel* p = form.Panel;
  auto* save = form.findChild<TUlvekSVGButton*>("btn_save");
  ASSERT_TRUE(save && save->isVisible());
  auto clickSave = [&] { QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center()); };
  clickSave();
  // a condition, still without a name
  QWidget* first = p->Rows().front();
  Choose(p, first, "Ná");
  test::TypeText(qobject_cast<TUlvekEdit*>(p->FindRowControl(first, rowtag::kValue)), QStringLiteral("Žluť"));
  clickSave();
  // the name of the saved filter, with a blank after it
  p->NameEdit->setFocus();
  test::TypeText(p->NameEdit, QStringLiteral("Hořlaviny "));
  clickSave();
  std::vector<int> codes(errors->Codes.begin(), errors->Codes.end());
  EXPECT_EQ(codes, (std::vector<int>{Err_items_needed, Err_Empty, Err_Unique_Value}));
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(p->NameEdit, QApplication::focusWidget()) << "the name is to be corrected";
  EXPECT_EQ(saved->Select({}, "", 0, {"n"}, {})->RowCount(), 1) << "nothing is saved";
}

}  // namespace
}  // namespace ulvek
