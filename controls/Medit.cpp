/*
 * Asks for up to three text values in a dialog, with an optional drop-down list and check box
 * below the edits. The constructor builds and sizes these controls in cPanel, and AddInsertButtons
 * can then enlarge it by a row of buttons. Execute hands cPanel to ShowValuesDialog and reads the
 * answer by the object names of the edits, so those names must stay in step with the keys it looks
 * up. This widget is itself a window that is kept off the screen.
 */
#include "controls/Medit.h"

#include <QFont>
#include <QFontMetrics>
#include <algorithm>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekSVGButton.h"
#include "data/settings/State.h"
#include "data/text/JsonArrays.h"
#include "server/RecordDocuments.h"

namespace ulvek {
namespace {

QString Text(const RawUTF8& s) { return QString::fromStdString(s); }

}  // namespace

TMedit::TMedit(QWidget* owner, const std::vector<RawUTF8>& values, const std::vector<RawUTF8>& captions,
               const RawUTF8& title, const RawUTF8& checkCaption, const RawUTF8& comboCaption,
               const RawUTF8& comboItems, bool readOnly, int count, int editKind, uint8_t kind)
    : QWidget(owner, Qt::Window) {
  setAttribute(Qt::WA_DontShowOnScreen);
  const double s = GetScaleFactor(owner);
  auto sc = [s](int v) { return ScaleValue(v, s); };
  resize(sc(852), sc(461));
  Kind = kind;
  Title = Text(title);
  // The edits array holds three, so a count of 5 becomes 3 and a negative one 0.
  Count = std::clamp(count, 0, 3);

  cPanel = new QWidget(this);
  cPanel->setObjectName(QStringLiteral("cPanel"));
  cPanel->resize(sc(423), sc(175));
  gb_copy = new TUlvekGroupBox(cPanel);
  gb_copy->setObjectName(QStringLiteral("gb_copy"));
  gb_copy->setGeometry(0, 0, sc(415), sc(160));
  ApplyThemeToControls(ActiveTheme(), {gb_copy}, {0});

  TUlvekEdit* edits[3];
  // All three edits are made whatever Count is, so edt_0 to edt_2 are never null; the ones not
  // needed stay hidden.
  for (int i = 0; i < 3; ++i) {
    auto* e = new TUlvekEdit(gb_copy);
    e->setObjectName(QStringLiteral("edt_%1").arg(i));
    e->setGeometry(sc(8), sc(21 + 42 * i), sc(398), e->sizeHint().height());
    e->hide();
    edits[i] = e;
  }
  edt_0 = edits[0];
  edt_1 = edits[1];
  edt_2 = edits[2];
  chck = new TUlvekCheckBox(gb_copy);
  chck->setObjectName(QStringLiteral("chck"));
  chck->setGeometry(sc(8), sc(135), sc(398), sc(20));
  chck->hide();
  // Belongs to this widget at first and moves into the group box only when a caption asks for it,
  // so otherwise it stays out of the dialog's panel.
  cmb = new TUlvekComboList(this);
  cmb->setObjectName(QStringLiteral("cmb"));
  cmb->SetStyle(TComboBoxStyle::csDropDownList);
  cmb->hide();

  int y = edt_0->y();
  // The lowest control placed so far. With Count 0 it stays null, and then neither list nor check
  // box appears, even if captions were given.
  QWidget* last = nullptr;
  for (int i = 0; i < Count; ++i) {
    TUlvekEdit* e = edits[i];
    e->SetEditType(static_cast<TEditControlType>(editKind));
    TSeam<IEditSetup>::Get()->SetupEdit(e, editKind, -1);
    e->show();
    // Captions and values may be shorter than Count; the edits left over get empty text.
    e->LabelCaption()->setText(i < static_cast<int>(captions.size()) ? Text(captions[static_cast<size_t>(i)]) : "");
    e->setText(i < static_cast<int>(values.size()) ? Text(values[static_cast<size_t>(i)]) : QString());
    e->setReadOnly(readOnly);
    y += e->height() + 8;
    last = e;
  }
  if (!comboCaption.empty() && last) {
    ComboShown = true;
    // Qt hides a widget when its parent changes, which is why show() follows once it is set up.
    cmb->setParent(gb_copy);
    cmb->setGeometry(last->x(), last->y() + last->height() + 18, last->width(), last->height());
    cmb->LabelCaption()->setText(Text(comboCaption));
    QStringList items;
    for (const RawUTF8& item : JSONArrayToRawUTF8Array(comboItems)) items << Text(item);
    cmb->SetItems(items);
    if (!items.isEmpty()) cmb->SetItemIndex(0);
    ApplyThemeToControls(ActiveTheme(), {cmb}, {0});
    cmb->show();
    // Replaces the running sum from the edits with the real lower edge of the list; the check box
    // does the same below.
    y = sc(8) + cmb->y() + cmb->height();
    last = cmb;
  }
  if (!checkCaption.empty() && last) {
    CheckShown = true;
    chck->move(chck->x(), last->y() + last->height() + 8);
    chck->SetCaption(Text(checkCaption));
    ApplyThemeToControls(ActiveTheme(), {chck}, {0});
    chck->show();
    y = sc(8) + chck->y() + chck->height();
  }
  // Two edits 24 high at scale 1 give y = 21 + 32 + 32 = 85 and a height of 18 + 85 = 103, with
  // the second edit ending at 87.
  gb_copy->resize(gb_copy->width(), Count * 9 + y);
  cPanel->resize(gb_copy->width() + 6, gb_copy->height() + 8);
  // The group box fills the panel inside a small margin.
  gb_copy->setGeometry(3, 3, cPanel->width() - 6, cPanel->height() - 8);

  if (!values.empty()) {
    QFont f(QStringLiteral("Segoe UI"));
    f.setPointSize(9);
    // Only the first value is measured, in a fixed font. A text 450 wide in an edit of 398 gives
    // 52, and everything is widened by that amount, hidden controls included, so they stay
    // aligned.
    const int w = QFontMetrics(f).horizontalAdvance(Text(values.front())) - edt_0->width();
    if (w >= 1) {
      cPanel->resize(cPanel->width() + w, cPanel->height());
      gb_copy->resize(gb_copy->width() + w, gb_copy->height());
      for (TUlvekEdit* e : {edt_0, edt_1, edt_2, static_cast<TUlvekEdit*>(cmb)}) e->resize(e->width() + w, e->height());
      chck->resize(chck->width() + w, chck->height());
    }
  }
}

// Null outside 0 to 2. An index from Count to 2 answers a hidden edit, not null.
TUlvekEdit* TMedit::EditAt(int index) const {
  switch (index) {
    case 0: return edt_0;
    case 1: return edt_1;
    case 2: return edt_2;
    default: return nullptr;
  }
}

void TMedit::AddInsertButtons(const std::vector<RawUTF8>& texts) {
  const double s = GetScaleFactor(parentWidget());
  // Asks for visibility relative to the group box, because isVisible would be false as long as the
  // window is not on screen.
  QWidget* above = edt_1->isVisibleTo(gb_copy) ? static_cast<QWidget*>(edt_1) : edt_0;
  int x = edt_0->x();
  const int top = above->y() + above->height() + 12;
  for (const RawUTF8& t : texts) {
    auto* b = new TUlvekSVGButton(gb_copy);
    b->setGeometry(x, top, ScaleValue(22, s), ScaleValue(22, s));
    b->SetCaption(Text(t));
    b->UseColors = false;
    b->SetTabStop(false);
    ApplyThemeToControls(ActiveTheme(), {b}, {0});
    // The text goes into the first edit at its cursor, also when the row stands below the second.
    b->OnClick = [this, b] { edt_0->insert(b->Caption()); };
    b->show();
    InsertButtons.push_back(b);
    x += b->width() + 4;
  }
  // Every call adds 30, even with an empty list, so calling it twice enlarges the panel twice.
  cPanel->resize(cPanel->width(), cPanel->height() + 30);
  resize(width(), height() + 30);
  gb_copy->resize(gb_copy->width(), gb_copy->height() + 30);
}

int TMedit::Execute(QWidget* form) {
  QWidget* host = form;
  // Without a form the owner's parent is tried, and the main form if there is none.
  if (!host && parentWidget()) host = parentWidget()->parentWidget();
  if (!host) host = DialogMainForm();
  // Emptied before the dialog opens, so after a cancel no values of an earlier run remain.
  Values.clear();
  auto onShow = [this](TUlvekQuery* dialog) {
    Realign(dialog);
    if (OnShowDialog) OnShowDialog(dialog);
    // Set after the hook, so the first edit gets this role whatever the hook chose.
    dialog->FocusEdit = edt_0;
  };
  TJSONData* answer = ShowValuesDialog(host, {mrDialogOk, mrDialogCancel}, cPanel, Title, 0, Kind, onShow, {}, {},
                                       false, Kind == dkEditDialog ? QStringLiteral("edtdialog") : QString());
  // A copy of the object, so the answer can be deleted at once; a null answer becomes an empty
  // object and leads to result 0.
  const auto doc = answer ? answer->GetObject(0) : nlohmann::ordered_json::object();
  delete answer;
  const int result = doc.contains("result") && doc["result"].is_number_integer() ? doc["result"].get<int>() : 0;
  if (result == mrDialogOk)
    for (int i = 0; i < Count; ++i) {
      const std::string key = "edt_" + std::to_string(i);
      // A missing or non-text entry still adds an empty string, so after OK Values has exactly
      // Count entries in the order of the edits.
      Values.push_back(doc.contains(key) && doc[key].is_string() ? doc[key].get<std::string>() : RawUTF8());
    }
  return result;
}

// A check box that was not offered counts as unchecked.
bool TMedit::IsChecked() const { return CheckShown && chck->Checked(); }

}  // namespace ulvek
