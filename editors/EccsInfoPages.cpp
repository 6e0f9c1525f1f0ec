// The substance editor's information pages: the controls of the information
// record laid out into their sections by key, the flag boxes, and the
// classification entered through the class pick list or imported from the
// harmonised classification or the dossier.

#include <QTimer>
#include <algorithm>

#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekScrollBox.h"
#include "controls/UlvekTabSet.h"
#include "data/base/LogDropped.h"
#include "data/base/UlvekException.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "editors/EccsEditDetailForm.h"
#include "editors/EditDetailShared.h"
#include "hazard/DossierGrids.h"
#include "hazard/SubstancePages.h"
#include "server/DataKeys.h"
#include "server/UfiLookups.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;
using editdetail::Entry;

// The position of a key in PnecKeys, found by comparing text, or -1 for a key that is not there.
// AfterEdit compares the result with pnsoil, so -1 sends the control to the first PNEC box.
int PnecIndexOf(const QString& key) {
  for (size_t i = 0; i < PnecKeys.size(); ++i)
    if (key == QLatin1String(PnecKeys[i])) return static_cast<int>(i);
  return -1;
}

// The DNEL and PNEC columns: which keys stand left, right or in the three
// columns of the population box.
constexpr std::array<const char*, 6> kDnelLeft = {"dnwssc", "dnwssa", "dnwslc", "dnwsla", "dnussa", "dnuslc"};
// The population keys ending in "sc" or "la" stand in neither DNEL list, because AfterEdit hands
// them to PlaceInGrid3 instead of the two-column placing.
constexpr std::array<const char*, 6> kDnelRight = {"dnwisc", "dnwisa", "dnwilc", "dnwila", "dnuisa", "dnuilc"};
constexpr std::array<const char*, 5> kPnecLeft = {"pnfw", "pnsfw", "pnmws", "pnsoil", "pnair"};
// PlaceInfoEdit looks only at the two right-hand lists, so a key missing from both is treated as a
// left one. AdjustUserComponentWidths uses the left lists too and leaves a PNEC key that is in
// neither list where it was.
constexpr std::array<const char*, 4> kPnecRight = {"pnir", "pnmw", "pnstp", "pnoral"};

// The information keys a mixture entry does not show.
bool SubstanceOnlyInfoKey(const QString& key) {
  // Read by OnControlPlaced while the controls are stacked and again by AfterEdit when they are
  // spread over the sections, so a key added here is hidden at both stages.
  static const QStringList keys = {"r", "orl", "derm", "gas", "steam", "dust", "u", "cltyp", "color", "rclass"};
  return keys.contains(key);
}

template <size_t N>
bool OneOf(const QString& key, const std::array<const char*, N>& keys) {
  // QLatin1String compares the characters; the array holds plain pointers, which would only match
  // by address.
  return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return key == QLatin1String(k); });
}

void SetLabelAbove(QWidget* control, bool above) {
  auto* edit = qobject_cast<TUlvekEdit*>(control);
  // Controls that are not a TUlvekEdit are left as they are, and null is accepted.
  if (!edit) return;
  edit->SetLabelPosition(above ? TLabelPosition::lpAbove : TLabelPosition::lpLeft);
  if (above) {
    edit->SetLabelSpacing(2);
    // A label above its edit gets one line of room (the labelHeight of the placing methods), so
    // line breaks in the caption become blanks.
    if (auto* label = edit->LabelCaption()) label->setText(label->text().replace(QLatin1Char('\n'), QLatin1Char(' ')));
  }
}

QString TextOf(QWidget* w) {
  // The cast gives null for a null or foreign widget, so a missing control reads as empty text.
  if (auto* e = qobject_cast<TUlvekEdit*>(w)) return e->text();
  return {};
}

}  // namespace

// ----- placing ---------------------------------------------------------------------------

void TvtEccsEditDetailForm::PlaceInfoEdit(QWidget* control, TUlvekGroupBox* box, QPoint& pos, bool labelAbove) {
  // pos is the memory between calls. With labels above, x tells the side filled last (1 left, 2
  // right); with labels at the left, x is where the row ends, and above 400 it is full. A negative
  // y means that the box has no row yet.
  if (!control || !box) return;
  control->setParent(box);
  SetLabelAbove(control, labelAbove);
  const int labelHeight = labelAbove ? control->fontMetrics().height() + 4 : 0;
  const int half = box->width() / 2;
  if (labelAbove) {
    // two to a row: the key's column decides the side
    const QString key = Entry(control)->FieldName;
    const bool right = OneOf(key, kDnelRight) || OneOf(key, kPnecRight);
    // A right-hand control shares the row only directly after a left-hand one (x is 1); everything
    // else opens a new row. With label height L and a start of y = -4, the first row comes to -4 +
    // L + 12 = L + 8 and stays there.
    if (!right || pos.x() != 1) pos.setY(pos.y() + (pos.y() < 0 ? 0 : control->height()) + labelHeight + 12);
    // Keeps the first label inside the box: a start of y = -12 gives only L, which is below L + 8,
    // so the row goes to L + 20.
    if (pos.y() < labelHeight + 8) pos.setY(labelHeight + 20);
    // In a box 400 wide, half is 200: the left control covers 8 to 188 and the right one starts at
    // 204, also 180 wide.
    control->setGeometry(right ? half + 4 : 8, pos.y(), half - 20, control->height());
    pos.setX(right ? 2 : 1);
  } else if (const QString key = Entry(control)->FieldName;
             pos.x() > 400 || control->width() > 300 || key == QLatin1String("cltyp")) {
    // a new row
    pos.setY(pos.y() < 0 ? 20 : pos.y() + control->height() + 6);
    // Never further left than the label column, since the label stands in front of the edit here.
    control->move(std::max(LabelWidth + 10, control->x()), pos.y());
    // the classification type has its row to itself
    pos.setX(key == QLatin1String("cltyp") ? 1500 : control->geometry().right() + 1);
  } else {
    // The second control of a row stands at a fixed x. Its minimum width is lowered first, because
    // Qt does not resize a widget below its minimum; it then fills the box up to 8 pixels from the
    // edge.
    control->move(330, pos.y());
    control->setMinimumWidth(std::max(0, control->width() - 100));
    control->resize(std::max(40, box->width() - 8 - control->x()), control->height());
    // Above 400, so the next control opens a new row and a row holds two controls at most.
    pos.setX(500);
  }
  // setParent hides a widget in Qt, so each placing method has to show the control again.
  control->show();
}

void TvtEccsEditDetailForm::PlaceInGrid3(QWidget* control, TUlvekGroupBox* box, QPoint& pos) {
  // Three controls to a row. grid3Column_ is the column filled last (1 to 3), and pos.x() is 3
  // while the row has room and 0 once it is full.
  control->setParent(box);
  SetLabelAbove(control, true);
  const int third = box->width() / 3;
  const int labelHeight = control->fontMetrics().height() + 4;
  // The mark and the column number set below let AdjustUserComponentWidths find the control later
  // and set its x and width again without working out the order anew.
  control->setProperty("ulvekGrid3", true);
  int& column = grid3Column_;
  // An x other than 3 means the row is full or PlaceInfoEdit has used the box in between (it
  // leaves 1 or 2), so a new row starts even if the last one had free columns.
  if (column == 3 || pos.x() != 3) {
    // a grid row of its own
    column = 1;
    pos.setY(pos.y() + (pos.y() < 0 ? 0 : control->height()) + labelHeight + 12);
    if (pos.y() < labelHeight + 8) pos.setY(labelHeight + 20);
  } else {
    ++column;
  }
  control->setProperty("ulvekGrid3Column", column - 1);
  // In a box 600 wide, third is 200: the columns start at 8, 208 and 408, each 184 wide.
  control->setGeometry(8 + (column - 1) * third, pos.y(), third - 16, control->height());
  pos.setX(column == 3 ? 0 : 3);
  control->show();
}

void TvtEccsEditDetailForm::PlaceInRow(QWidget* control, TUlvekGroupBox* box, int width, QPoint& pos) {
  // All controls of the section share one line: y never changes, and x moves on by the width plus
  // 95, which leaves room for the next label. With a width of 95 and a first x of 120, the next
  // ones stand at 310 and 500.
  control->setParent(box);
  control->move(pos.x(), pos.y());
  // A control that starts beyond 400 counts as the last one and takes the rest of the box, at
  // least 40 pixels.
  if (pos.x() <= 400) control->resize(width, control->height());
  else control->resize(std::max(40, box->width() - 8 - pos.x()), control->height());
  control->setMinimumWidth(std::max(0, control->width() - 20));
  pos.setX(pos.x() + width + 95);
  control->show();
}

void TvtEccsEditDetailForm::AfterEdit() {
  // Without information controls nothing below is built, so the flag boxes stay null and FlagBits
  // falls back on the stored bits.
  if (InfoControls.empty()) return;
  const double s = GetScaleFactor(this);
  // 1. the pickers
  if (QWidget* du = InfoControl("du")) Entry(du)->PickViewFlags = 256;
  // The class pick works through a work table: PrepareClassPick fills it from EditedInfo before
  // the list opens, and ApplyClassPick reads the rows back once the value has changed.
  if (QWidget* cl = InfoControl("cl")) {
    TControlData* d = Entry(cl);
    d->SetKind(ldClassI);
    d->RemoveFlags() = 6;
    d->OnValueChange() = [this](QObject* sender) { ApplyClassPick(sender); };
    d->OnBeforePick() = [this](QObject* sender) { PrepareClassPick(sender); };
  }
  // 2. the running places
  QPoint physical(LabelWidth + 10, static_cast<int>(20 * s));
  // An x of 1500 makes the first control open a row, and the negative y says that there is no row
  // above it. The -12 of pnec2 sets its first row lower than the -4 of the others, through the
  // lower limit in PlaceInfoEdit.
  QPoint pnec2(1500, -12), classification(1500, -4), pnec(1500, -4), population(1500, -4), workers(1500, -4);
  // Column 3 counts as a full row, so the first control of the three-column grid starts a new one.
  grid3Column_ = 3;
  // 3.
  if (AccessMode == 2)
    for (QWidget* c : InfoControls)
      if (c) c->setEnabled(false);
  // 4. the controls by key
  for (QWidget* c : InfoControls) {
    // Controls hidden earlier, such as those OnControlPlaced took out, must be skipped, because
    // the placing methods would show them again.
    if (!c || c->isHidden()) continue;
    const QString key = Entry(c)->FieldName;
    if (key == QLatin1String("a")) continue;
    if (EntryKind != 0 && SubstanceOnlyInfoKey(key)) {
      c->hide();
      c->move(c->x(), -1000);
      continue;
    }
    // The shift also counts for the controls placed below, since PlaceInfoEdit keeps a control's x
    // where it lies right of the label column.
    c->move(c->x() + 10, c->y());
    // These four stay in the box they were created in and are only trimmed. The continue also
    // passes over the EmptyText step at the end of the loop.
    if (key == QLatin1String("eccsid") || key == QLatin1String("du") || key == QLatin1String("r") ||
        key == QLatin1String("t4")) {
      if (key == QLatin1String("du") || key == QLatin1String("r")) {
        // At scale 1 this moves the control up by 2 pixels (2 - 4); at scale 2 it stays where it
        // is.
        c->move(c->x(), c->y() + static_cast<int>(2 * s) - 4);
        c->resize(c->width() - 14, c->height());
      } else {
        c->resize(c->width() - 10, c->height());
      }
      continue;
    }
    if (key == QLatin1String("state") || key == QLatin1String("ph") || key == QLatin1String("color")) {
      PlaceInRow(c, Sections[ssPhysical], 95, physical);
    } else if (key.startsWith(QLatin1String("pn"))) {
      // Splits the PNEC keys over two boxes by their order, so PnecKeys has to stay in the same
      // order as the index constants such as pnsoil.
      if (PnecIndexOf(key) >= pnsoil) PlaceInfoEdit(c, Sections[ssPnec2], pnec2, true);
      else PlaceInfoEdit(c, Sections[ssPnec], pnec, true);
    } else if (key.startsWith(QLatin1String("dnw"))) {
      PlaceInfoEdit(c, Sections[ssDnelWorkers], workers, true);
    } else if (key.startsWith(QLatin1String("dnu"))) {
      // Both placing methods share the population point. The x values they leave behind (0 or 3
      // against 1 or 2) make each start a new row after the other, so the two layouts do not run
      // into each other.
      if (key.endsWith(QLatin1String("sc")) || key.endsWith(QLatin1String("la")))
        PlaceInGrid3(c, Sections[ssDnelPopulation], population);
      else
        PlaceInfoEdit(c, Sections[ssDnelPopulation], population, true);
    } else if (key != QLatin1String("s")) {
      // The catch-all: a key without a branch above ends up in the classification box. Only "s"
      // keeps its place.
      PlaceInfoEdit(c, Sections[ssClassification], classification, false);
    }
    // The exact class is compared, so edits derived from TUlvekEdit get no placeholder.
    // simplified() also turns line breaks of the label into single blanks.
    if (auto* edit = qobject_cast<TUlvekEdit*>(c); edit && edit->metaObject() == &TUlvekEdit::staticMetaObject)
      if (auto* label = edit->LabelCaption()) edit->EmptyText = label->text().simplified();
  }
  // 5. the flags
  int flags = 0;
  // The stored bits come from the first record; without one all flags start unchecked.
  if (InfoData && InfoData->Count() > 0) flags = static_cast<int>(VariantToInt64(DocGetVar(InfoData->GetObject(0), "a")));
  const std::vector<RawUTF8> texts = TranslatorArrayTexts("eccsinfotxt");
  const auto element = [&texts](int n) {
    // A translation with fewer texts gives an empty caption instead of reading past the end.
    return static_cast<size_t>(n) < texts.size() ? Utf8ToQ(texts[static_cast<size_t>(n)]) : QString();
  };
  TUlvekGroupBox* flagsBox = Sections[ssFlags];
  if (flagsBox) {
    const std::array<int, 4> captions = {19, 20, 21, 23};
    const int right = std::max(8, flagsBox->width() - static_cast<int>(240 * s));
    FlagChecks[0] = CreateFlagCheckBox(8, 18, element(captions[0]), flags & 1);
    FlagChecks[1] = CreateFlagCheckBox(right, 18, element(captions[1]), flags & 2);
    // The second row is worked out in real pixels, but CreateFlagCheckBox expects an unscaled top
    // and scales it itself, hence the division. At scale 1.5 a row at 63 is passed as 42 and comes
    // back to 63.
    const int second = FlagChecks[0]->y() + FlagChecks[0]->height() + static_cast<int>(4 * s);
    FlagChecks[2] = CreateFlagCheckBox(8, static_cast<int>(second / s), element(captions[2]), flags & 4);
    FlagChecks[3] = CreateFlagCheckBox(right, static_cast<int>(second / s), element(captions[3]), flags & 8);
    // The fourth flag is not offered to the user; step 13 sets it from the entry kind.
    FlagChecks[3]->hide();
    if (EntryKind != 0)
      for (int i = 0; i < 3; ++i) {
        // A mixture entry cannot carry the first three flags. Modified is cleared afterwards so
        // that unchecking them here does not count as the user's edit.
        FlagChecks[static_cast<size_t>(i)]->SetChecked(false);
        FlagChecks[static_cast<size_t>(i)]->setEnabled(false);
        FlagChecks[static_cast<size_t>(i)]->SetModified(false);
      }
    flagsBox->resize(flagsBox->width(), FlagChecks[2]->y() + FlagChecks[2]->height() + static_cast<int>(6 * s));
  }
  // 6. the custom-study buttons
  if (TUlvekGroupBox* box = Sections[ssCustomStudy]) {
    CustomStudyButtons = new TUlvekPanel(box);
    CustomStudyButtons->setObjectName(QStringLiteral("CustomStudyButtons"));
    SetAlign(CustomStudyButtons, TAlign::alTop);
    SetAlignMargins(CustomStudyButtons, QMargins(8, 1, 8, 8));
    CustomStudyButtons->resize(box->width(), 27);
    // Takes the member pointer by reference, so btn_add, btn_edt and btn_del are set by the calls
    // below. At 80 wide and 84 apart, the buttons have gaps of 4 pixels.
    const auto button = [&](TUlvekSVGButton*& b, const char* name, const char* image, int left) {
      b = TStaticControlAction::CreateSVGButton(QString::fromLatin1(name), CustomStudyButtons, this);
      b->SetImageName(QString::fromLatin1(image));
      b->setGeometry(left, 0, 80, 25);
      b->show();
    };
    button(btn_add, "btn_add", "add", 0);
    button(btn_edt, "btn_edt", "edit", 84);
    button(btn_del, "btn_del", "remove", 168);
    btn_add->OnClick = [this] { EditCustomStudy(true); };
    btn_edt->OnClick = [this] { EditCustomStudy(false); };
    btn_del->OnClick = [this] { DeleteCustomStudy(); };
    TranslateControls({btn_add, btn_edt, btn_del});
    CustomStudyButtons->show();
  }
  // 7. labels
  if (auto* du = qobject_cast<TUlvekEdit*>(InfoControl("du")); du && du->LabelCaption()) {
    QString t = du->LabelCaption()->text();
    // Breaks the caption in two lines at its first blank only; a caption without a blank stays on
    // one line.
    if (const int blank = t.indexOf(QLatin1Char(' ')); blank >= 0) t.replace(blank, 1, QStringLiteral(" \n"));
    du->LabelCaption()->setText(t);
  }
  for (const char* k : {"cl", "rclass"})
    if (auto* e = qobject_cast<TUlvekEdit*>(InfoControl(QString::fromLatin1(k))); e && e->LabelCaption()) {
      QString t = e->LabelCaption()->text();
      if (const int blank = t.indexOf(QLatin1Char(' ')); blank >= 0) t[blank] = QLatin1Char('\n');
      e->LabelCaption()->setText(t);
    }
  // 8.
  AdjustUserComponentWidths();
  // 9. section heights
  const auto fit = [s](TUlvekGroupBox* box, int extra, const QPoint& pos, bool fixed) {
    if (!box) return;
    // The box reaches at least to the running place plus extra, and further if a visible child
    // ends lower. A box in which nothing was placed still has y = -4, so with an extra of 38 it is
    // 34 high at scale 1.
    int bottom = pos.y() + extra;
    for (QWidget* c : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (!c->isHidden()) bottom = std::max(bottom, c->geometry().bottom() + static_cast<int>(12 * s));
    box->resize(box->width(), bottom);
    if (fixed) box->setFixedHeight(bottom);
  };
  // the header keeps only its own row
  if (TUlvekGroupBox* header = Sections[ssInfoHeader]) {
    int bottom = static_cast<int>(40 * s);
    for (QWidget* c : header->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (!c->isHidden()) bottom = std::max(bottom, c->geometry().bottom() + 10);
    header->setFixedHeight(bottom);
  }
  fit(Sections[ssPhysical], static_cast<int>(30 * s), physical, true);
  fit(Sections[ssClassification], static_cast<int>(38 * s), classification, true);
  fit(Sections[ssPnec], static_cast<int>(36 * s), pnec, false);
  fit(Sections[ssPnec2], static_cast<int>(33 * s), pnec2, false);
  fit(Sections[ssDnelWorkers], static_cast<int>(38 * s), workers, false);
  fit(Sections[ssDnelPopulation], static_cast<int>(38 * s), population, false);
  // 10. the physical state: the state table's names in id order
  if (auto* state = qobject_cast<TUlvekComboList*>(InfoControl("state"))) {
    // Read before SetItems replaces the list. If the stored text is not a number, the current
    // choice is kept.
    const int stored = static_cast<int>(TextToInt64Def(Entry(state)->DataText, state->ItemIndex()));
    QStringList names;
    if (auto rows = QuietSelect(ldState, {}, "order by id", 0, {"t"}, {}))
      for (int r = 1; r <= rows->RowCount(); ++r) names << Utf8ToQ(RawUTF8(rows->GetU(r, "t")));
    // Without rows the list stays as it was. The stored number is a position in the id order, not
    // an id, and one outside the list selects nothing.
    if (!names.isEmpty()) {
      state->SetItems(names);
      state->SetItemIndex(stored >= 0 && stored < names.size() ? stored : -1);
    }
  }
  // 11. the classification
  if (auto* cl = qobject_cast<TUlvekEdit*>(InfoControl("cl"))) {
    // Fills EditedInfo from the record so that the pick list, the shown text and the stored JSON
    // start from the same classes. An empty value is read as an empty list.
    ParseDossierClasses(EditedInfo, Entry(cl)->DataText.empty() ? RawUTF8("[]") : Entry(cl)->DataText);
    if (QWidget* h = InfoControl("h")) EditedInfo.h = SplitCodeList(Entry(h)->DataText);
    // Setting the text here is loading, not editing, so the control's change signals are held
    // back.
    const QSignalBlocker block(cl);
    cl->setText(Utf8ToQ(DossierClassText(EditedInfo, LocalFormatSettings())));
    Entry(cl)->DataText = DossierClassJSON(EditedInfo);
  }
  // 12.
  SetupImportAndClassType();
  // Has to come after all the filling above, which may have looked like edits.
  InfoModified = false;
  // 13. a mixture entry carries its flag
  if (EntryKind != 0 && FlagChecks[3]) {
    // If the stored record lacked the flag, setting it is a real change, so the record counts as
    // modified although the user has done nothing.
    if (!FlagChecks[3]->Checked()) InfoModified = true;
    FlagChecks[3]->SetChecked(true);
    FlagChecks[3]->setEnabled(false);
  }
}

void TvtEccsEditDetailForm::AdjustUserComponentWidths() {
  // Changes mostly x and width and relies on AfterEdit having placed the controls. In view-only
  // mode they keep the widths from placing.
  if (AccessMode == 2 || InfoControls.empty()) return;
  const double s = GetScaleFactor(this);
  const auto control = [this](const char* key) { return InfoControl(QString::fromLatin1(key)); };
  // 1. the registration number
  if (auto* r = qobject_cast<TUlvekEdit*>(control("r"))) {
    // Wide enough for a registration number of the full length in the current font, plus 15 pixels
    // for the frame.
    const int w = r->fontMetrics().horizontalAdvance(QStringLiteral("99-9999999999-99-9999")) + 15;
    r->setMaximumWidth(w);
    r->resize(w, r->height());
    // 2. the own marks beside it
    if (auto* du = qobject_cast<TUlvekEdit*>(control("du")); du && du->parentWidget()) {
      // "r" is hidden for a mixture entry, so "du" cannot be placed beside it and gets a fixed y.
      if (EntryKind != 0) du->move(du->x(), 10);
      else du->move(r->x() + r->width() + static_cast<int>(70 * s), r->y());
      du->setMinimumWidth(static_cast<int>(219 * s));
      du->resize(std::max(du->minimumWidth(), du->parentWidget()->width() - du->x() - 8), du->height());
    }
  }
  // 3. the route estimates
  for (const char* k : {"orl", "gas", "dust"})
    if (QWidget* w = control(k)) w->resize(static_cast<int>(180 * s), w->height());
  // "derm" goes first: it takes the width of "orl" and moves to the right edge, and "steam" and
  // "u" then copy its x and width to form one column.
  if (QWidget* derm = control("derm"); derm && derm->parentWidget()) {
    derm->setMinimumWidth(static_cast<int>(150 * s));
    if (QWidget* orl = control("orl")) derm->resize(orl->width(), derm->height());
    derm->move(derm->parentWidget()->width() - derm->width() - 8, derm->y());
    if (QWidget* steam = control("steam")) {
      steam->setMinimumWidth(static_cast<int>(150 * s));
      steam->setGeometry(derm->x(), steam->y(), derm->width(), steam->height());
    }
    if (QWidget* u = control("u")) u->setGeometry(derm->x() - 2, u->y() + 1, derm->width() + 4, u->height());
  }
  // 4. - 5. the classification box
  QWidget* cl = control("cl");
  if (QWidget* cltyp = control("cltyp"); cltyp && cl) cltyp->resize(cl->width(), cltyp->height());
  // All three take their width from the x of "cl", so their right edges meet 8 pixels before the
  // box edge if they start at the same x.
  if (cl && Sections[ssClassification])
    for (const char* k : {"cl", "rclass", "h"})
      if (QWidget* w = control(k)) w->resize(std::max(60, Sections[ssClassification]->width() - cl->x() - 8), w->height());
  // 6. the DNEL columns
  if (TUlvekGroupBox* workers = Sections[ssDnelWorkers]) {
    // For W = 600, H is 276 and T is 168: the pairs stand at 8 and 316, the three columns at 8,
    // 216 and 424. The population controls are measured by the workers box too, so both boxes need
    // the same width.
    const int W = workers->width(), H = W / 2 - 24, T = W / 3 - 32;
    for (QWidget* c : InfoControls) {
      if (!c) continue;
      const QString key = Entry(c)->FieldName;
      if (!key.startsWith(QLatin1String("dn"))) continue;
      if (OneOf(key, kDnelLeft)) c->setGeometry(8, c->y(), H, c->height());
      else if (OneOf(key, kDnelRight)) c->setGeometry(W - H - 8, c->y(), H, c->height());
      else if (c->property("ulvekGrid3").toBool()) {
        const int column = c->property("ulvekGrid3Column").toInt();
        c->setGeometry(column == 0 ? 8 : column == 1 ? W / 2 - T / 2 : W - T - 8, c->y(), T, c->height());
      }
      c->setMinimumWidth(std::min(c->minimumWidth(), c->width()));
    }
  }
  // 7. the PNEC columns
  if (TUlvekGroupBox* box = Sections[ssPnec]) {
    // The width of the first PNEC box also serves the controls in the second one.
    const int W = box->width(), H = W / 2 - 24;
    for (QWidget* c : InfoControls) {
      if (!c) continue;
      const QString key = Entry(c)->FieldName;
      if (OneOf(key, kPnecLeft)) c->setGeometry(8, c->y(), H, c->height());
      else if (OneOf(key, kPnecRight)) c->setGeometry(W - H - 8, c->y(), H, c->height());
      else continue;
      c->setMinimumWidth(std::min(c->minimumWidth(), c->width()));
    }
  }
}

// ----- flags -----------------------------------------------------------------------------

TUlvekCheckBox* TvtEccsEditDetailForm::CreateFlagCheckBox(int left, int top, const QString& caption, bool checked) {
  auto* box = new TUlvekCheckBox(Sections[ssFlags]);
  // The new box is already a child and is counted, so the first one becomes chck_flag0.
  box->setObjectName(QStringLiteral("chck_flag%1").arg(Sections[ssFlags]->findChildren<TUlvekCheckBox*>().size() - 1));
  box->SetCaption(caption);
  box->SetAutoSize(true);
  box->SetChecked(checked);
  box->SetModified(false);
  // Attached after the initial state is set, so that setting it cannot reach OnChange.
  box->OnClick = [this](TUlvekCheckBox* sender) { OnChange(sender); };
  // Only top is scaled here; left is used as given.
  box->move(left, static_cast<int>(top * GetScaleFactor(this)));
  box->show();
  return box;
}

void TvtEccsEditDetailForm::ExclusiveFlagChecks(TUlvekCheckBox* sender) {
  // Unchecking a box does nothing to the others, so all three may be off. The guard keeps a change
  // made by the loop below from starting this method again.
  if (flagGuard_ || !sender || !sender->Checked()) return;
  const auto at = std::find(FlagChecks.begin(), FlagChecks.end(), sender);
  // The fourth box, at index 3, and unknown senders take no part in the exclusion.
  if (at == FlagChecks.end() || at - FlagChecks.begin() > 2) return;
  flagGuard_ = true;
  for (int i = 0; i < 3; ++i)
    if (FlagChecks[static_cast<size_t>(i)] != sender && FlagChecks[static_cast<size_t>(i)]->Checked()) {
      FlagChecks[static_cast<size_t>(i)]->SetChecked(false);
      // The box was changed by code, but as a result of the user's click, so it counts as edited.
      FlagChecks[static_cast<size_t>(i)]->SetModified(true);
    }
  flagGuard_ = false;
}

int TvtEccsEditDetailForm::FlagBits(int stored) const {
  // Each box that does not exist takes its bit from stored: with no boxes, 5 gives the first and
  // third flag. SubstanceInfoFlags then combines the result with the entry kind.
  std::array<bool, 4> checks{};
  for (int i = 0; i < 4; ++i)
    checks[static_cast<size_t>(i)] =
        FlagChecks[static_cast<size_t>(i)] ? FlagChecks[static_cast<size_t>(i)]->Checked() : (stored & (1 << i)) != 0;
  return SubstanceInfoFlags(checks, EntryKind);
}

// ----- import and classification type ----------------------------------------------------

void TvtEccsEditDetailForm::SetupImportAndClassType() {
  // 1. the import menu
  const std::vector<RawUTF8> imports = TranslatorArrayTexts("btn_import");
  if (!imports.empty()) {
    TStaticButton::FillListButton(
        btn_import, imports, false,
        [this](QObject* item) {
          if (auto* menuItem = qobject_cast<TMenuItem*>(item)) ImportClassificationClick(menuItem->Tag);
        },
        0);
    if (TUlvekMenuPopup* popup = btn_import->DropDownPopup) {
      TMenuItem* menu = popup->Items();
      // Tags are set before anything is deleted, so an entry keeps its meaning when it moves up:
      // with the first one gone, the dossier import stands at position 0 but still has tag 1.
      // Deleting from the back keeps position 0 valid for the second check.
      for (int i = 0; i < menu->Count(); ++i) menu->Item(i)->Tag = i;
      // 3. without a dossier no import from it; without an Annex entry none from there
      if (!DossierMark && !InventoryMark && menu->Count() > 1) menu->Delete(1);
      if (!AnnexMark && menu->Count() > 0 && menu->Item(0)->Tag == 0) menu->Delete(0);
    }
  }
  btn_import->hide();
  // 2. the classification types
  auto* cltyp = qobject_cast<TUlvekComboList*>(InfoControl("cltyp"));
  if (!cltyp) return;
  // Read before SetItems below replaces the list it falls back on.
  const int remembered = static_cast<int>(TextToInt64Def(Entry(cltyp)->DataText, cltyp->ItemIndex()));
  const std::vector<RawUTF8> types = TranslatorArrayTexts("cmb_cltyp");
  QStringList items;
  QList<QVariant> objects;
  for (size_t i = 0; i < types.size(); ++i) {
    // 3. the types that need a dossier or an Annex entry
    if (i == 2 && !DossierMark && !InventoryMark) continue;
    if (i == 1 && !AnnexMark) continue;
    items << Utf8ToQ(types[i]);
    // The type number travels with the item because skipped types shift the positions. Without an
    // Annex entry but with a dossier, types 0 and 2 stand at positions 0 and 1.
    objects << QVariant(static_cast<int>(i));
  }
  const QSignalBlocker block(cltyp);
  cltyp->SetItems(items, objects);
  // 4.
  int selected = 0;
  // Looks for the remembered type by number, not by position. A type that is no longer offered
  // falls back to position 0, and DataText is then rewritten to match.
  for (int i = 0; i < objects.size(); ++i)
    if (objects[i].toInt() == remembered) selected = i;
  if (!items.isEmpty()) {
    cltyp->SetItemIndex(selected);
    Entry(cltyp)->DataText = std::to_string(objects[selected].toInt());
  }
  cltyp->SetModified(false);
}

void TvtEccsEditDetailForm::SetInfoValue(const char* key, const RawUTF8& value) {
  // a value only where the source has one
  auto* edit = qobject_cast<TUlvekEdit*>(InfoControl(QString::fromLatin1(key)));
  // An empty value in the source leaves what the user has entered.
  if (!edit || TrimUTF8(value).empty()) return;
  edit->setText(Utf8ToQ(TrimUTF8(value)));
  edit->SetModified(true);
}

void TvtEccsEditDetailForm::ImportClassificationClick(int tag) {
  // The classification and its codes are replaced as a whole, while the other values of a dossier
  // only overwrite where it has one. Any tag but 1 means the harmonised classification.
  auto* cl = qobject_cast<TUlvekEdit*>(InfoControl("cl"));
  auto* h = qobject_cast<TUlvekEdit*>(InfoControl("h"));
  const TFormatSettings formats = LocalFormatSettings();
  // Keeps both forms of the codes in step: DataText holds the JSON array, such as ["H225","H319"],
  // and the edit shows "H225, H319".
  const auto setCodes = [&](const TTexts& codes) {
    if (!h) return;
    json array = json::array();
    for (const RawUTF8& c : codes) array.push_back(c);
    Entry(h)->DataText = array.dump();
    h->setText(Utf8ToQ(JoinRawUTF8Array(codes, ", ")));
    h->SetModified(true);
  };
  if (tag == 1) {
    // Copied field by field, so the rest of EditedInfo keeps its values.
    const TDossierInfo& d = SubstanceDossier;
    EditedInfo.cl = d.cl;
    EditedInfo.m = d.m;
    EditedInfo.scllow = d.scllow;
    EditedInfo.sclhigh = d.sclhigh;
    EditedInfo.scl = d.scl;
    EditedInfo.h = d.h;
    if (cl) {
      Entry(cl)->DataText = DossierClassJSON(d, true);
      cl->setText(Utf8ToQ(DossierClassText(d, formats)));
      cl->SetModified(true);
    }
    setCodes(d.h);
    SetInfoValue("color", d.color);
    SetInfoValue("r", d.regno);
    SetInfoValue("ph", d.ph);
    // The key arrays and the dossier's value arrays run in parallel; the index joins a control to
    // its value.
    for (size_t i = 0; i < DnelKeys.size(); ++i) SetInfoValue(DnelKeys[i], d.dnel[i]);
    for (size_t i = 0; i < PnecKeys.size(); ++i) SetInfoValue(PnecKeys[i], d.pnec[i]);
    // -1 means the dossier has no state. A number beyond the list is ignored, so the current
    // choice stays.
    if (d.state != -1)
      if (auto* state = qobject_cast<TUlvekComboList*>(InfoControl("state")); state && d.state < state->Items().size())
        state->SetItemIndex(d.state);
  } else {
    const TAnnexInfo& a = AnnexEntry;
    // Goes through the same JSON that is stored in the control, so EditedInfo and DataText hold
    // the same classes.
    ParseDossierClasses(EditedInfo, AnnexClassJSON(a));
    EditedInfo.h = a.h;
    if (cl) {
      Entry(cl)->DataText = AnnexClassJSON(a);
      cl->setText(Utf8ToQ(AnnexInfoText(a, 0)));
      cl->SetModified(true);
    }
    setCodes(a.h);
  }
  if (auto* cltyp = qobject_cast<TUlvekComboList*>(InfoControl("cltyp")); cltyp && !cltyp->Items().isEmpty()) {
    // Position 0 is type 0, since SetupImportAndClassType leaves out only types 1 and 2.
    cltyp->SetItemIndex(0);
    cltyp->SetModified(true);
  }
  InfoModified = true;
}

// ----- the class pick list ---------------------------------------------------------------

void TvtEccsEditDetailForm::PrepareClassPick(QObject* sender) {
  // One row per class. Codes, factors and limits sit in parallel lists that may be shorter than
  // the class list; a missing one becomes an empty array or 0.
  std::vector<json> rows;
  for (size_t k = 0; k < EditedInfo.cl.size(); ++k) {
    json cls = json::array();
    // An integer text such as "12" goes in as the number 12, other text as a string; an empty
    // class leaves the array empty.
    if (const RawUTF8 c = StripBrackets(TrimUTF8(EditedInfo.cl[k])); !c.empty())
      cls.push_back(IsIntegerText(c) ? json(TextToInt64(c)) : json(c));
    json h = json::array();
    if (k < EditedInfo.h.size() && !EditedInfo.h[k].empty()) h.push_back(EditedInfo.h[k]);
    rows.push_back({{"cl", cls},
                    {"m", k < EditedInfo.m.size() ? EditedInfo.m[k] : 0},
                    {"sllow", k < EditedInfo.scllow.size() ? EditedInfo.scllow[k] : 0.0},
                    {"slhigh", k < EditedInfo.sclhigh.size() ? EditedInfo.sclhigh[k] : 0.0},
                    {"h", h}});
  }
  // Replaces the rows of an earlier pick, so the list shows just the current classes.
  ReplaceWorkTable(ldClassI, rows, "A");
  if (sender) Entry(sender)->ContinuePick = true;
}

void TvtEccsEditDetailForm::ApplyClassPick(QObject*) {
  // All rows are read before anything is changed, so a failure on the way leaves EditedInfo and
  // the controls untouched.
  std::vector<json> rows;
  try {
    std::shared_ptr<TBasicData> table = MainThreadWorkTable(ldClassI);
    if (!table) throw std::runtime_error("no class rows");
    table->EnsureTable();
    auto result = table->Select({}, "order by id", 0, {"data"}, {});
    if (!result) throw std::runtime_error("class rows not read");
    for (int r = 1; r <= result->RowCount(); ++r) {
      // Result rows count from 1. A row whose data is not a JSON object is left out.
      json doc = ParseJSONOrNull(RawUTF8(result->GetU(r, "data")));
      if (doc.is_object()) rows.push_back(std::move(doc));
    }
  } catch (const std::exception& e) {
    // the classification stays as it was
    EUlvekException error({QStringLiteral("ApplyClassPick"), QString::fromUtf8(e.what())}, Err_invalid_value,
                          GetAllData(), this);
    error.Log();
    error.Show();
    return;
  }
  TTexts codes;
  // Gives the classes as JSON and fills codes from the same rows; both go into EditedInfo before
  // any control is updated.
  const json classes = ClassPickRows(rows, codes);
  ParseDossierClasses(EditedInfo, classes.dump());
  EditedInfo.h = codes;
  json h = json::array();
  for (const RawUTF8& c : codes) h.push_back(c);
  if (auto* edit = qobject_cast<TUlvekEdit*>(InfoControl("h"))) {
    Entry(edit)->DataText = h.dump();
    edit->setText(FormatDataValue(h.dump(), "h", 73, {}, DesktopTextContext()));
    edit->SetModified(true);
  }
  if (auto* cl = qobject_cast<TUlvekEdit*>(InfoControl("cl"))) {
    // The value-change handler of "cl" is this very method, so its signals are held back while the
    // text is set.
    const QSignalBlocker block(cl);
    cl->setText(Utf8ToQ(DossierClassText(EditedInfo, LocalFormatSettings())));
    Entry(cl)->DataText = DossierClassJSON(EditedInfo);
    cl->SetModified(true);
  }
  InfoModified = true;
}

void TvtEccsEditDetailForm::CollectEditedInfo() {
  // Plain fields are read as shown, while code lists come from DataText, because their shown text
  // is formatted. The classes are not read here: the pick and the import already keep them current
  // in EditedInfo.
  const auto text = [this](const char* key) { return QToUtf8(TextOf(InfoControl(QString::fromLatin1(key)))); };
  const auto stored = [this](const char* key) {
    QWidget* w = InfoControl(QString::fromLatin1(key));
    return w ? Entry(w)->DataText : RawUTF8();
  };
  EditedInfo.t4 = text("t4");
  EditedInfo.regno = text("r");
  EditedInfo.ph = text("ph");
  EditedInfo.color = text("color");
  if (auto* state = qobject_cast<TUlvekComboList*>(InfoControl("state"))) EditedInfo.state = state->ItemIndex();
  // The order fixes the index in ate: "orl" is 0 and "dust" is 4. A decimal comma is accepted, so
  // "1,5" gives 1.5; empty text or a missing control gives 0.
  const std::array<const char*, 5> routes = {"orl", "derm", "gas", "steam", "dust"};
  for (size_t i = 0; i < routes.size(); ++i)
    EditedInfo.ate[i] = TextToFloatDef(ReplaceAllText(TrimUTF8(text(routes[i])), ",", "."), 0);
  if (auto* u = qobject_cast<TUlvekCheckBox*>(InfoControl("u"))) EditedInfo.atoxunknown = u->Checked();
  EditedInfo.h = SplitCodeList(stored("h"));
  EditedInfo.rclass = SplitCodeList(stored("rclass"));
  for (size_t i = 0; i < PnecKeys.size(); ++i) EditedInfo.pnec[i] = text(PnecKeys[i]);
  for (size_t i = 0; i < DnelKeys.size(); ++i) EditedInfo.dnel[i] = text(DnelKeys[i]);
}

void TvtEccsEditDetailForm::OnControlPlaced(std::vector<QWidget*>& controls, int index, TJSONData* data, int& top,
                                            int flags, int gap, LoadData table, QWidget* parent) {
  QWidget* control = index >= 0 && index < static_cast<int>(controls.size()) ? controls[index] : nullptr;
  if (EntryKind != 0 && control && table == ldECCSInfo && SubstanceOnlyInfoKey(Entry(control)->FieldName)) {
    control->hide();
    control->move(control->x(), -1000);
    // Gives back the height and gap of the hidden control, so the next one takes its place. The
    // base method is not called for it.
    top -= control->height() + gap;
    return;
  }
  TvtEditDetailForm::OnControlPlaced(controls, index, data, top, flags, gap, table, parent);
}

void TvtEccsEditDetailForm::PlaceMixtureEntryControls() {
  if (EntryKind == 0) return;
  const auto translated = [](const char* key, const char* member) {
    return Utf8ToQ(VariantToUTF8Text(DocGetVar(TranslatorEntry(key, {}), member)));
  };
  const auto setLabel = [](QWidget* w, const QString& text) {
    // An empty translation leaves the caption as it was.
    if (auto* e = qobject_cast<TUlvekEdit*>(w); e && e->LabelCaption() && !text.isEmpty()) e->LabelCaption()->setText(text);
  };
  // the controls that take no room, the rows under them moving up
  const TTexts gone = {"c", "i", "inci", "t2", "t3", "url"};
  const RawUTF8 language = GetState() ? GetState()->GetLanguage() : RawUTF8();
  for (QWidget* w : EditControls) {
    if (!w || w->isHidden()) continue;
    TControlData* d = Entry(w);
    const RawUTF8 key = QToUtf8(d->FieldName);
    // "t" is not in the list because it exists once per language; ItemID leads to the record whose
    // language decides whether that control stays.
    bool hide = std::find(gone.begin(), gone.end(), key) != gone.end();
    // the name in the data language only
    if (key == "t" && RecordData && d->ItemID >= 0 && d->ItemID < RecordData->Count())
      hide = RecordData->Records[static_cast<size_t>(d->ItemID)].Language != language;
    if (!hide) continue;
    // Position and height are read before the control moves away, since the loop below needs them.
    const int top = w->y(), room = w->height() + 4;
    QWidget* parent = w->parentWidget();
    w->hide();
    w->move(w->x(), -1000);
    if (!parent) continue;
    // Only siblings lower than the hidden control move; those on the same line stay. Hidden at y =
    // 100 with a height of 26, it lets one at 130 move up to 100. Controls already parked at -1000
    // are not touched.
    for (QWidget* other : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (other != w && other->y() > top) other->move(other->x(), other->y() - room);
  }
  if (QWidget* t = FieldControl("t")) setLabel(t, translated("edt_nazev_prod", "t"));
  // FieldControl returns a single control, which may be a hidden language, so the visible name
  // fields are labelled here as well.
  for (QWidget* w : EditControls)
    if (w && !w->isHidden() && Entry(w)->FieldName == QLatin1String("t")) setLabel(w, translated("edt_nazev_prod", "t"));
  if (QWidget* e = FieldControl("e")) setLabel(e, translated("imim", "t"));
  if (TUlvekEdit* d = getEcccDEdit()) {
    setLabel(d, translated("btn_msds", "t"));
    d->resize(d->width() + 26, d->height());
    Entry(d)->RemoveFlags() = 1;
    MakePickerEdit(d, ldMSDS, TEditControlType::AEButton, {});
  }
  if (auto* r = qobject_cast<TUlvekEdit*>(getEccsRegNoEdit())) {
    setLabel(r, translated("edt_reg_no", "t2"));
    r->resize(r->width() + 30, r->height());
    // The edit's button opens the details of the UFI typed in it, by way of ShowUfiOfEdit.
    MakePickerEdit(r, ldNone, TEditControlType::AEToolLWithoutShortCutQuestion, [this, r] { ShowUfiOfEdit(r); });
  }
}

void TvtEccsEditDetailForm::ShowUfiOfEdit(QObject* sender) {
  auto* edit = qobject_cast<TUlvekEdit*>(sender);
  // An empty or blank field opens nothing.
  if (!edit || edit->text().trimmed().isEmpty()) return;
  ShowUfiDetails(QToUtf8(edit->text().trimmed()), this);
}

}  // namespace ulvek
