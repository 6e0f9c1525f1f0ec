// The control registry, control translation, hint routing, presized images
// and the receiver of background job answers.

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include "WidgetEvents.h"
#include "controls/AlignLayout.h"
#include "controls/BackgroundHandler.h"
#include "controls/ControlRegistry.h"
#include "controls/Panel.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ThreadMessages.h"
#include "platform/MainThread.h"
#include "platform/SeamOverride.h"
#include "server/RequestBuilders.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "tests/data/StoreFixture.h"

namespace ulvek::test {
namespace {

// Each test starts with an empty registry.
class RegistryTest : public ::testing::Test {
 protected:
  // The registry is one object shared by the whole test program, so entries left by another test
  // would upset the counts and positions checked here.
  void SetUp() override { AllControls().Clear(); }
  void TearDown() override { AllControls().Clear(); }
};

TEST_F(RegistryTest, AComponentIsRegisteredOnceWithItsDefaults) {
  QWidget form;
  auto* edit = new TUlvekEdit(&form);
  edit->setObjectName("edt_supplier2");
  TControlData* a = AllControls().GetObject(edit);
  TControlData* b = AllControls().GetObject(edit);
  EXPECT_EQ(a, b);
  EXPECT_EQ(AllControls().Count(), 1);
  EXPECT_EQ(a->OwnerForm, &form);
  // The field name is the part of the object name after the underscore. Trailing digits stay,
  // unlike in the name lookup of the translation; a name without an underscore is used whole.
  EXPECT_EQ(a->FieldName, "supplier2");
  EXPECT_EQ(a->ActionType, 1);
  EXPECT_EQ(a->ActionArg1, -1);
  EXPECT_EQ(a->ActionArg3, -1);
  auto* plain = new QLabel(&form);
  plain->setObjectName("nounderscore");
  EXPECT_EQ(AllControls().GetObject(plain)->FieldName, "nounderscore");
  // A null component still yields an entry that callers can use without a check, but it is not
  // registered: the count of 2 is the edit and the label.
  EXPECT_NE(AllControls().GetObject(nullptr), nullptr);  // never none
  EXPECT_EQ(AllControls().Count(), 2);
}

TEST_F(RegistryTest, AFreedControlNeverLendsItsEntryToANewOne) {
  QWidget form;
  auto* first = new QLabel(&form);
  AllControls().GetObject(first)->DataText = "old";
  // Kept only as a number to look up, since the label is gone afterwards. A new control may be
  // given the same address, and an entry still found by it would hand over the old DataText.
  const QObject* address = first;
  delete first;
  EXPECT_EQ(AllControls().IndexOf(address), -1);
}

TEST_F(RegistryTest, GetObjectsPrefersTheNewestForm) {
  QWidget older, newer;
  auto make = [](QWidget* form, const char* name) {
    auto* e = new TUlvekEdit(form);
    e->setObjectName(name);
    return e;
  };
  TUlvekEdit* oldName = make(&older, "edt_name");
  TUlvekEdit* oldOnly = make(&older, "edt_only");
  TUlvekEdit* newName = make(&newer, "edt_name");
  AllControls().GetObject(oldName);
  AllControls().GetObject(oldOnly);
  AllControls().GetObject(newName);
  // Both forms have the field "name" and the form registered last wins. A field found only on the
  // older form is still returned.
  EXPECT_EQ(AllControls().GetObjects("name")->Control.data(), newName);
  EXPECT_EQ(AllControls().GetObjects("only")->Control.data(), oldOnly);
  EXPECT_EQ(AllControls().GetObjects("missing"), nullptr);
  AllControls().Clear();
  // The forms and their edits still exist here, so a hit could only come from something remembered
  // before Clear.
  EXPECT_EQ(AllControls().GetObjects("name"), nullptr);
}

TEST_F(RegistryTest, RemovingAFormRemovesEveryEntryItOwns) {
  QWidget form, other;
  auto* panel = new TUlvekPanel(&form);
  auto* inner = new TUlvekEdit(panel);  // on a panel of the form
  auto* direct = new QLabel(&form);
  auto* foreign = new QLabel(&other);
  for (QObject* o : std::initializer_list<QObject*>{panel, inner, direct, foreign}) AllControls().GetObject(o);
  // The parent of inner is the panel, yet its OwnerForm is the window. This is what lets the
  // removal of a form reach controls nested deeper in it.
  ASSERT_EQ(AllControls().GetObject(inner)->OwnerForm, &form);
  AllControls().RemoveControls({&form});
  EXPECT_EQ(AllControls().Count(), 1);
  EXPECT_EQ(AllControls().IndexOf(inner), -1);  // the cache is cleared too
  // The label was registered fourth, at position 3, and moves up to 0 once the three before it are
  // gone, so a remembered position must not outlive a removal.
  EXPECT_EQ(AllControls().IndexOf(foreign), 0);
  // a single component removes its own entry only
  AllControls().GetObject(direct);
  AllControls().RemoveControls({foreign});
  EXPECT_EQ(AllControls().Count(), 1);
  EXPECT_EQ(AllControls().IndexOf(direct), 0);
}

TEST_F(RegistryTest, RelativeWidthStretchesFrom96Percent) {
  QWidget parent;
  parent.resize(200, 100);
  // The ratio is the control's width over the parent's 200, kept to two decimals: 192 / 200 =
  // 0.96, and 101 / 200 = 0.505 becomes 0.5. Stretching takes both mode 1 and a ratio of at least
  // 0.96; the same width in mode 2 does not stretch.
  const struct {
    int Width, Mode;
    double Ratio;
    bool Stretch;
  } cases[] = {{192, 1, 0.96, true}, {190, 1, 0.95, false}, {192, 2, 0.96, false}, {101, 1, 0.5, false}};
  for (const auto& c : cases) {
    auto* edit = new TUlvekEdit(&parent);
    edit->resize(c.Width, 22);
    TControlData* d = AllControls().GetObject(edit);
    d->SetRelativeWidth(c.Mode);
    EXPECT_DOUBLE_EQ(d->WidthRatio, c.Ratio) << c.Width;
    EXPECT_EQ(d->Stretch, c.Stretch) << c.Width << " mode " << c.Mode;
    EXPECT_EQ(d->PlacementMode, c.Mode);
    EXPECT_TRUE(d->AdjustWidth);
  }
  // only the program's input controls, and only with a parent
  auto* line = new QLineEdit(&parent);
  line->resize(192, 22);
  AllControls().GetObject(line)->SetRelativeWidth(1);
  EXPECT_FALSE(AllControls().GetObject(line)->AdjustWidth);
  TUlvekEdit orphan;
  AllControls().GetObject(&orphan)->SetRelativeWidth(1);
  // With no parent width to divide by the ratio keeps its 0, the value at which PlaceControl
  // leaves a control alone.
  EXPECT_EQ(AllControls().GetObject(&orphan)->WidthRatio, 0);
}

TEST_F(RegistryTest, PlaceControlFollowsTheVisiblePrecedingControls) {
  QWidget parent;
  parent.resize(300, 100);
  auto* a = new QWidget(&parent);
  a->resize(50, 20);
  auto* b = new QWidget(&parent);
  b->resize(40, 20);
  auto* c = new TUlvekEdit(&parent);
  c->setGeometry(0, 10, 60, 22);
  TControlData* d = AllControls().GetObject(c);
  d->WidthRatio = 0.25;
  d->AdjustWidth = true;
  d->SetPrecedingControls({a, b}, false);
  EXPECT_EQ(d->PlacementMode, 3);
  d->PlaceControl(8, {4});  // gap 4 after a, the margin after b
  // The sum is 110: the left margin, then each preceding control's width with the gap that goes
  // with it. The gap list has one entry, so the second control falls back to the margin of 8.
  EXPECT_EQ(c->x(), 8 + 4 + 50 + 8 + 40);
  EXPECT_EQ(c->width(), 75);  // 300 x 0.25
  EXPECT_EQ(c->y(), 10);
  b->hide();
  d->PlaceControl(8, {4});
  // A hidden control drops out together with its gap, which leaves 62.
  EXPECT_EQ(c->x(), 8 + 4 + 50);
  d->Stretch = true;
  d->PlaceControl(8, {4});
  // Stretching overrides the ratio: the control fills the row from its own left edge at 62 to the
  // right margin, 300 - 62 - 8 = 230 instead of 75.
  EXPECT_EQ(c->width(), 300 - 62 - 8);
  // the first of a stretched row takes the whole width
  d->SetPrecedingControls({}, true);
  d->PlaceControl(8, {});
  EXPECT_EQ(c->x(), 8);
  // A margin of 8 stays free on both sides, so the width is 284.
  EXPECT_EQ(c->width(), 300 - 16);
  // no ratio: nothing moves
  d->WidthRatio = 0;
  // 123 differs from the 8 that placing would give, so an unwanted move would show.
  c->move(123, 10);
  d->PlaceControl(8, {});
  EXPECT_EQ(c->x(), 123);
}

TEST_F(RegistryTest, HoveredButtonsShiftOnePixelAndBack) {
  QWidget parent;
  auto* free = new TUlvekSVGButton(&parent);
  free->move(20, 5);
  auto* aligned = new TUlvekSVGButton(&parent);
  SetAlignMargins(aligned, QMargins(5, 0, 5, 0));
  SetAlign(aligned, TAlign::alLeft);
  // The label in the list is not one of these buttons and has to be tolerated.
  TStaticControlAction::SetButtonsHover({free, aligned, new QLabel(&parent)});
  Enter(free);
  Enter(free);  // a second enter does not move it again
  EXPECT_EQ(free->x(), 19);
  // Tag2 holds the shift in force, -1 while hovered and 0 otherwise, which matches a shift applied
  // once however many enter events arrive.
  EXPECT_EQ(free->Tag2, -1);
  Leave(free);
  EXPECT_EQ(free->x(), 20);
  EXPECT_EQ(free->Tag2, 0);
  Enter(aligned);
  // An aligned button gets its position from the layout, which would undo a plain move. The shift
  // goes into the margins instead: left 5 - 1, right 5 + 1, so their sum of 10 and the button's
  // width stay the same.
  EXPECT_EQ(TAlignLayout::Of(&parent)->Margins(aligned), QMargins(4, 0, 6, 0));
  Leave(aligned);
  EXPECT_EQ(TAlignLayout::Of(&parent)->Margins(aligned), QMargins(5, 0, 5, 0));
  free->setEnabled(false);
  // A disabled button must not react to the pointer.
  Enter(free);
  EXPECT_EQ(free->x(), 20);
}

TEST(TranslationKindTest, ExactClassDecides) {
  QWidget parent;
  // The kind is tied to the exact class, so similar controls differ: TPanel is 1, TLabelPanel 11
  // and TUlvekPanel 0. It also decides which texts are set, as the form test below shows: kind 1
  // takes a hint and kind 11 does not.
  const std::pair<QObject*, int> cases[] = {
      {new TUlvekEdit(&parent), 3},      {new TUlvekComboList(&parent), 6},  {new TUlvekSVGButton(&parent), 1},
      {new QPushButton(&parent), 1},     {new QLabel(&parent), 1},           {new TPanel(&parent), 1},
      {new QGroupBox(&parent), 1},       {new TMenuItem(&parent), 2},        {new QAction(&parent), 2},
      {new TUlvekCheckBox(&parent), 8},  {new QSlider(&parent), 5},          {new TUlvekGroupBox(&parent), 9},
      {new TLabelPanel(&parent), 11},    {new TUlvekHTMLPanel(&parent), 12}, {new TUlvekPanel(&parent), 0},
      {new TUlvekStatusBar(&parent), 0}, {new QLineEdit(&parent), 0},        {new TMYBoundLabel(&parent), 0},
  };
  for (const auto& [object, kind] : cases)
    EXPECT_EQ(TranslationKind(object), kind) << object->metaObject()->className();
  EXPECT_EQ(TranslationKind(nullptr), 0);
}

// ----- translation from the translator table ------------------------------------

struct TRow {
  // One row of the translator table: n is the object name, typ the sort of row (2 for controls, 4
  // for messages), t the caption, h the hint and e the text shown in an empty edit.
  const char* N;
  int Typ;
  const char* T;
  const char* H;
  const char* E;
};

class TranslateTest : public StoreFixture {
 protected:
  // Replaces the whole table, so that a second call within a test leaves no row of the previous
  // language behind. Ids are numbered from 1 again.
  void Fill(const std::vector<TRow>& rows, const std::string& lang) {
    TBasicData* ds = Open(ldTranslator);
    ds->DeleteAll();
    int64_t id = 1;
    for (const TRow& r : rows)
      Insert(ds, id++, {{"n", r.N}, {"typ", r.Typ}, {"t", r.T}, {"h", r.H}, {"e", r.E}, {"c", ""}, {"v", ""}}, lang);
  }
  TBasicData* Translator() { return Open(ldTranslator); }

  // A small form with one control of each kind that matters.
  struct TForm {
    // Must stay the first member: members are initialised in the order of declaration, and each
    // control below takes the window as its parent. The window also deletes them, so the raw
    // pointers need no clean-up.
    QWidget Window;
    TUlvekEdit* Supplier = new TUlvekEdit(&Window);
    TUlvekEdit* Note = new TUlvekEdit(&Window);
    TUlvekSVGButton* Save = new TUlvekSVGButton(&Window);
    TUlvekSVGButton* Other = new TUlvekSVGButton(&Window);
    TPanel* Panel = new TPanel(&Window);
    TLabelPanel* LabelPanel = new TLabelPanel(&Window);
    TUlvekGroupBox* Group = new TUlvekGroupBox(&Window);
    TUlvekCheckBox* Check = new TUlvekCheckBox(&Window);
    TUlvekComboList* Combo = new TUlvekComboList(&Window);
    TMenuItem* Item = new TMenuItem(&Window);
    QAction* Action = new QAction(&Window);
    // Several names end in digits on purpose, to exercise the search that first drops them and
    // then tries the full name. The two label texts set here show whether a caption was replaced
    // or kept.
    TForm() {
      Supplier->setObjectName("edt_supplier2");
      Supplier->LabelCaption()->setText("label");
      Note->setObjectName("edt_note");
      Note->LabelCaption()->setText("keep");
      Save->setObjectName("btn_save12");
      Other->setObjectName("btn_x2");
      Panel->setObjectName("pnl_info");
      LabelPanel->setObjectName("pnl_info1");
      Group->setObjectName("grp_main");
      Check->setObjectName("chk_all");
      Combo->setObjectName("cmb_unit");
      Item->setObjectName("mni_open");
      Action->setObjectName("act_close");
    }
  };
};

// Some rows are traps. "btn_save12" matches the Save button's full name but must lose to
// "btn_save"; "btn_x2" has no row without its digit and so must be found by the full name;
// "edt_note" has an empty caption; "msg_saved" is a message and belongs to no control.
const std::vector<TRow> kCz = {
    {"edt_supplier", 2, "Dodavatel", "Dodavatel výrobku", "vyplňte"},
    {"edt_note", 2, "", "Poznámka k položce", "bez poznámky"},
    {"btn_save", 2, "Uložit", "Uloží záznam", ""},
    {"btn_save12", 2, "nikdy", "", ""},
    {"btn_x2", 2, "Jen celé jméno", "", ""},
    {"pnl_info", 2, "Informace", "Nápověda panelu", ""},
    {"grp_main", 2, "Hlavní", "", ""},
    {"chk_all", 2, "Vše", "", ""},
    {"cmb_unit", 2, "Jednotka", "", ""},
    {"mni_open", 2, "Otevřít", "Otevře soubor", ""},
    {"act_close", 2, "Zavřít", "Zavře okno", ""},
    {"msg_saved", 4, "Uloženo", "", ""},
};
// The same controls in the other language, without the "btn_save12" and message rows.
const std::vector<TRow> kEn = {
    {"edt_supplier", 2, "Supplier", "Supplier of the product", "fill in"},
    {"edt_note", 2, "", "Note of the item", "no note"},
    {"btn_save", 2, "Save", "Saves the record", ""},
    {"btn_x2", 2, "Full name only", "", ""},
    {"pnl_info", 2, "Information", "Panel help", ""},
    {"grp_main", 2, "Main", "", ""},
    {"chk_all", 2, "All", "", ""},
    {"cmb_unit", 2, "Unit", "", ""},
    {"mni_open", 2, "Open", "Opens a file", ""},
    {"act_close", 2, "Close", "Closes the window", ""},
};

TEST_F(TranslateTest, AWholeFormInEachLanguage) {
  // The expected group captions have two spaces at each end that the table does not have; the
  // translation adds them.
  const struct {
    const char* Lang;
    const std::vector<TRow>* Rows;
    const char *Supplier, *SupplierHint, *SupplierEmpty, *NoteHint, *NoteEmpty, *Save, *Other, *Panel, *PanelHint,
        *Group, *Check, *Combo, *Item, *ItemHint, *Action, *ActionHint;
  } cases[] = {
      {"CZ", &kCz, "Dodavatel", "Dodavatel výrobku", "vyplňte", "Poznámka k položce", "bez poznámky", "Uložit",
       "Jen celé jméno", "Informace", "Nápověda panelu", "  Hlavní  ", "Vše", "Jednotka", "Otevřít", "Otevře soubor",
       "Zavřít", "Zavře okno"},
      {"EN", &kEn, "Supplier", "Supplier of the product", "fill in", "Note of the item", "no note", "Save",
       "Full name only", "Information", "Panel help", "  Main  ", "All", "Unit", "Open", "Opens a file", "Close",
       "Closes the window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lang);
    Fill(*c.Rows, c.Lang);
    // A new form for each language, so that a text left from the previous round cannot hide a
    // missing one.
    TForm f;
    ASSERT_TRUE(TranslateComponents(&f.Window, Translator()));
    EXPECT_EQ(f.Supplier->LabelCaption()->text(), QString::fromUtf8(c.Supplier));  // without its trailing digits
    EXPECT_EQ(f.Supplier->toolTip(), QString::fromUtf8(c.SupplierHint));
    EXPECT_EQ(f.Supplier->EmptyText, QString::fromUtf8(c.SupplierEmpty));
    EXPECT_EQ(f.Note->LabelCaption()->text(), "keep");  // an empty "t" keeps the caption
    EXPECT_EQ(f.Note->toolTip(), QString::fromUtf8(c.NoteHint));
    EXPECT_EQ(f.Note->EmptyText, QString::fromUtf8(c.NoteEmpty));
    EXPECT_EQ(f.Save->Caption(), QString::fromUtf8(c.Save));    // the stripped name wins over the full one
    EXPECT_EQ(f.Other->Caption(), QString::fromUtf8(c.Other));  // only the full name has a row
    EXPECT_EQ(f.Panel->Caption(), QString::fromUtf8(c.Panel));
    EXPECT_EQ(f.Panel->toolTip(), QString::fromUtf8(c.PanelHint));  // a panel is kind 1: hint too
    // "pnl_info1" without its digit becomes "pnl_info", so it shares the row of the panel above.
    EXPECT_EQ(f.LabelPanel->Caption(), QString::fromUtf8(c.Panel));
    EXPECT_TRUE(f.LabelPanel->toolTip().isEmpty());  // kind 11 takes no hint
    EXPECT_EQ(f.Group->Caption(), QString::fromUtf8(c.Group));
    EXPECT_EQ(f.Check->Caption(), QString::fromUtf8(c.Check));
    EXPECT_EQ(f.Combo->LabelCaption()->text(), QString::fromUtf8(c.Combo));
    EXPECT_EQ(f.Item->Caption, QString::fromUtf8(c.Item));
    EXPECT_EQ(f.Item->Hint, QString::fromUtf8(c.ItemHint));
    EXPECT_EQ(f.Action->text(), QString::fromUtf8(c.Action));
    EXPECT_EQ(f.Action->statusTip(), QString::fromUtf8(c.ActionHint));
  }
}

TEST_F(TranslateTest, GivenControlsOnlyAndNoRowsNoChange) {
  Fill(kEn, "EN");
  TForm f;
  // Without a form only the listed controls are translated and a null in the list is skipped. The
  // check box has a row of its own but is not listed, so its caption stays empty.
  EXPECT_TRUE(TranslateComponents(nullptr, Translator(), {f.Save, nullptr}));
  EXPECT_EQ(f.Save->Caption(), "Save");
  EXPECT_TRUE(f.Check->Caption().isEmpty());
  // Neither a form nor a control was given, so there is nothing to translate and the result is
  // false.
  EXPECT_FALSE(TranslateComponents(nullptr, Translator(), {}));
  // a table with message rows only translates nothing
  Fill({{"btn_save", 4, "Message", "", ""}}, "EN");
  TForm g;
  // The row has the button's exact name but typ 4, so it does not count. The form is new because
  // the first one already carries the caption "Save".
  EXPECT_FALSE(TranslateComponents(&g.Window, Translator()));
  EXPECT_TRUE(g.Save->Caption().isEmpty());
  EXPECT_FALSE(TranslateComponents(&g.Window, nullptr));
}

TEST_F(TranslateTest, TypStoredAsTextCounts) {
  TBasicData* ds = Open(ldTranslator);
  // Here typ is the text "2" and not a number; the filter on control rows has to accept both.
  Insert(ds, 1, {{"n", "btn_save"}, {"typ", "2"}, {"t", "Save"}, {"h", ""}, {"e", ""}}, "EN");
  TForm f;
  EXPECT_TRUE(TranslateComponents(&f.Window, ds));
  EXPECT_EQ(f.Save->Caption(), "Save");
}

// ----- hints --------------------------------------------------------------------

TEST_F(RegistryTest, HintsOfAFormGoToItsHandler) {
  QWidget form, target;
  auto* withHint = new QLabel(&form);
  withHint->setToolTip("hint");
  auto* noHint = new QLabel(&form);
  auto* item = new TMenuItem(&form);
  std::vector<std::pair<QWidget*, QObject*>> calls;
  // Records each call, so the test can check both the number of calls and the arguments.
  TStatusHintHandler handler = [&](QWidget* f, QObject* s) { calls.emplace_back(f, s); };
  SetStatusHints(&form, handler, &target);
  Move(noHint, {1, 1});
  Move(withHint, {1, 1});
  ASSERT_EQ(calls.size(), 1u);
  // The handler gets the widget passed as target, not the form whose controls were routed.
  EXPECT_EQ(calls[0].first, &target);
  EXPECT_EQ(calls[0].second, withHint);
  // Without a pressed button Qt sends move events only to widgets with mouse tracking on, so the
  // routing has to switch it on.
  EXPECT_TRUE(withHint->hasMouseTracking());
  // a second routing replaces the first
  SetStatusHint(withHint, handler, &form);
  Move(withHint, {2, 2});
  // Two calls in all: had the first routing stayed active, this single move would have made three.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].first, &form);
  // menu items and none are left alone
  SetStatusHint(item, handler, &form);
  SetStatusHint(nullptr, handler, &form);
  // A routing attached to the menu item as a child object would show up here.
  EXPECT_EQ(item->children().size(), 0);
}

// ----- presized images ----------------------------------------------------------

TEST(PresizedImageListTest, ScalesOnlyWhenBothSidesDiffer) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // ASSERT_TRUE needs a function returning void and leaves only this lambda, so a failed save does
  // not end the test itself.
  auto write = [&](const char* name, int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dir.filePath(QString(name) + ".png"), "PNG"));
  };
  write("wide", 40, 16);
  write("tall", 16, 40);
  write("big", 40, 30);
  TPresizedImageList list(16);
  // Names are completed to prefix + name + ".png", so the prefix can point to the temporary
  // folder.
  list.ResourcePrefix = dir.path() + "/";
  list.LoadImages({"wide", "tall", "big", ""});
  EXPECT_EQ(list.Count(), 4);
  // One side already equals the list size of 16, so the image keeps its 40 x 16, and "tall"
  // likewise. Only "big" differs in both and becomes 16 x 16, without keeping its proportions.
  EXPECT_EQ(list.GetObjectPNG("wide")->size(), QSize(40, 16));
  EXPECT_EQ(list.GetObjectPNG("tall")->size(), QSize(16, 40));
  EXPECT_EQ(list.GetObjectPNG("big")->size(), QSize(16, 16));
  EXPECT_TRUE(list.GetObjectPNG("")->isNull());  // reserved
  list.LoadImages({"wide"}, 8);                  // already there: not loaded again
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.IndexOf("big"), 2);
  EXPECT_THROW(list.GetObjectPNG("missing"), std::runtime_error);
  // The failed lookup must not leave an entry behind.
  EXPECT_EQ(list.Count(), 4);
  // A size of 0 is raised to 1.
  EXPECT_EQ(TPresizedImageList(0).Size(), 1);
  // a size given to the load wins over the list's
  TPresizedImageList other(16);
  other.ResourcePrefix = list.ResourcePrefix;
  other.LoadImages({"big"}, 24);
  EXPECT_EQ(other.GetObjectPNG("big")->size(), QSize(24, 24));
}

// ----- answers of background jobs ---------------------------------------------------

// The dossier pool as far as the handler adds to it.
class TRecordedDossiers final : public IDossierPool {
 public:
  // The vector belongs to the fixture, which declares it before dossierPool, so it outlives the
  // object that writes to it.
  explicit TRecordedDossiers(std::vector<RawUTF8>* added) : added_(added) {}
  RawUTF8 Get(const RawUTF8&, int64_t) override { return {}; }
  void Remove(const RawUTF8&, int64_t) override {}
  void Add(const RawUTF8& answer) override { added_->push_back(answer); }

 private:
  std::vector<RawUTF8>* added_;
};

class BackgroundTest : public StoreFixture {
 protected:
  void SetUp() override {
    // The base is set up first and torn down last, so the store is there for as long as the
    // toolkit context points to it.
    StoreFixture::SetUp();
    SetToolkitContext(all.get(), &pool);
    // Puts the recording pool in place of the real one until dossierPool is reset in TearDown.
    dossierPool = std::make_unique<TSeamOverride<IDossierPool>>(std::make_shared<TRecordedDossiers>(&dossiers));
  }
  void TearDown() override {
    pool.TerminateOwner(nullptr);  // the threads end before their data sets
    dossierPool.reset();
    // The handler is shared by the whole program, so it is released for the next test to begin
    // with a new one.
    TStaticBackgroundHandler::Release();
    SetToolkitContext(nullptr, nullptr);
    StoreFixture::TearDown();
  }
  // A server thread with an answer at hand, registered in the pool.
  std::shared_ptr<THTTPStaticThread> ServerThread(const RawUTF8& answer) {
    auto t = std::make_shared<THTTPStaticThread>(all.get(), 0, 1000, -1);
    t->SetAnswer(answer);
    // The thread already has its answer, so no request is needed; being registered is what lets
    // the handler find it by its id.
    pool.RegisterThread(t, nullptr, "job");
    return t;
  }
  // A record carries no answer, only the kind of job in Text and the thread's id. The handler uses
  // the id to fetch the answer from the thread in the pool.
  static TThreadProgressInfo Record(const RawUTF8& text, const std::string& id, int index = 0) {
    TThreadProgressInfo info;
    info.Text = text;
    info.ThreadId = id;
    info.ThreadIndex = index;
    return info;
  }
  TThreadPool pool;
  std::vector<RawUTF8> dossiers;
  std::unique_ptr<TSeamOverride<IDossierPool>> dossierPool;
};

TEST_F(BackgroundTest, AnAnswerForAVanishedThreadChangesNothing) {
  // This thread is what a lookup by index 0 alone would find, and its answer would then wrongly
  // land among the dossiers.
  auto live = ServerThread("live answer");
  const std::string gone = NewThreadId();
  // the index still names a live entry, the id no longer exists
  EXPECT_EQ(TStaticBackgroundHandler::Window()->Send(WM_PENDING_CALLBACK, Record("dossier", gone, 0)), 1);
  EXPECT_TRUE(dossiers.empty());
  // Filled beforehand to show that a failed wait empties it.
  RawUTF8 answer = "x";
  EXPECT_FALSE(TStaticBackgroundHandler::WaitAnswer(gone, answer, 100));
  EXPECT_TRUE(answer.empty());
}

TEST_F(BackgroundTest, AWaitEndsEmptyAfterItsTimeOut) {
  // The answer is set but no record is ever posted, so the wait must depend on the message and not
  // on the thread having an answer.
  auto t = ServerThread("never posted");
  QElapsedTimer timer;
  timer.start();
  RawUTF8 answer;
  EXPECT_FALSE(TStaticBackgroundHandler::WaitAnswer(t->RegistryId(), answer, 300));
  EXPECT_GE(timer.elapsed(), 300);
  // A loose upper limit, so that a slow machine does not fail the test.
  EXPECT_LT(timer.elapsed(), 3000);
  EXPECT_TRUE(answer.empty());
}

TEST_F(BackgroundTest, ALateAnswerIsDroppedButItsDossierKept) {
  auto t = ServerThread("dossier text");
  auto window = TStaticBackgroundHandler::Window();
  // nobody waits: the dossier goes to the pool, the answer nowhere
  EXPECT_EQ(window->Send(WM_PENDING_CALLBACK, Record("dossier", t->RegistryId())), 1);
  ASSERT_EQ(dossiers.size(), 1u);
  EXPECT_EQ(dossiers[0], "dossier text");
  auto other = ServerThread("other answer");
  RawUTF8 answer;
  // The thread has its answer, but its record has not been posted, and the earlier one from the
  // first thread must not end this wait.
  EXPECT_FALSE(TStaticBackgroundHandler::WaitAnswer(other->RegistryId(), answer, 100));
  // the answer of the thread waited for arrives
  QueueOnMainThread([&] { PostProgressInfo(window, WM_PENDING_CALLBACK, Record("job", t->RegistryId())); });
  // Queued last, while the main thread runs both calls from inside the wait below. The job record
  // of the first thread therefore arrives first and must be dropped because its id is not the one
  // waited for. The captured references stay valid, since the wait ends only after this call.
  QueueOnMainThread([&] { PostProgressInfo(window, WM_PENDING_CALLBACK, Record("job", other->RegistryId())); });
  EXPECT_TRUE(TStaticBackgroundHandler::WaitAnswer(other->RegistryId(), answer, 2000));
  EXPECT_EQ(answer, "other answer");
  // Only a "dossier" record feeds the pool; the two "job" records added nothing.
  EXPECT_EQ(dossiers.size(), 1u);
}

TEST_F(BackgroundTest, ADossierOfALocalPendingThreadIsNotPooled) {
  auto t = std::make_shared<THTTPLocalPendingThread>(all.get(), "dossier", "local dossier",
                                                     TStaticBackgroundHandler::Window());
  pool.RegisterThread(t, nullptr, "dossier");
  RawUTF8 answer;
  // The test posts nothing itself: the thread reports to the window it was given.
  EXPECT_TRUE(TStaticBackgroundHandler::WaitAnswer(t->RegistryId(), answer, 3000));
  EXPECT_EQ(answer, "local dossier");
  // The same "dossier" kind from a server thread was pooled in the test above, so it is the
  // thread's class that makes the difference.
  EXPECT_TRUE(dossiers.empty());
}

}  // namespace
}  // namespace ulvek::test
