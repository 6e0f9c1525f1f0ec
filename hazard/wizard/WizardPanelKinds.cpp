// The twelve kinds of question panel (the base and the list are in WizardPanels.cpp).

#include <QDate>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QRadioButton>
#include <algorithm>

#include "controls/CheckBoxTheme.h"
#include "controls/ControlRegistry.h"
#include "controls/HtmlLabel.h"
#include "controls/HtmlMarkup.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/text/HtmlTexts.h"
#include "data/text/JsonUtils.h"
#include "data/text/Utf8Qt.h"
#include "hazard/WizardAnswers.h"
#include "hazard/wizard/WizardPanels.h"
#include "platform/Seams.h"
#include "data/text/TextContext.h"
#include "server/DataKeys.h"
#include "server/ItemFiles.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

QStringList QuestionItems(const TTexts& texts) {
  QStringList out;
  for (const RawUTF8& t : texts) out << Utf8ToQ(t);
  return out;
}

// The width of a check box's caption (its text without markup) in "Segoe
// UI", bold or not. The statements of a page repeat from panel to panel:
// each caption is measured once (the panels are made on the main thread).
int WizardCheckTextWidth(const QString& markup, bool bold) {
  // The QFontMetrics objects are function statics, so the fonts are resolved on the first call and
  // not once per caption.
  static const QFontMetrics plain = [] { return QFontMetrics(QFont(QStringLiteral("Segoe UI"))); }();
  static const QFontMetrics strong = [] {
    QFont f(QStringLiteral("Segoe UI"));
    f.setBold(true);
    return QFontMetrics(f);
  }();
  static QHash<QString, int> plainWidths, strongWidths;
  QHash<QString, int>& widths = bold ? strongWidths : plainWidths;
  // The key is the caption with its markup while the measured text is without it, so one text in
  // two markups takes two entries. Plain and bold keep separate tables because the same caption
  // has a different width in each.
  if (const auto it = widths.constFind(markup); it != widths.constEnd()) return *it;
  const int w = (bold ? strong : plain).horizontalAdvance(StripLabelMarkup(markup));
  // The table is emptied as a whole once it holds more than 4096 captions. This happens before the
  // insert, so the width just measured is still kept.
  if (widths.size() > 4096) widths.clear();
  widths.insert(markup, w);
  return w;
}

// A check box with an HTML caption, as wide as its text allows (FitCheckBox),
// or as wide as the panel less 12 when fullWidth. The box takes its font from
// the panel (CarryUIFont) and only its colours from the theme; it is placed
// before its caption becomes HTML, so that the caption is laid out once. A
// folded box stays unshown until its panel is expanded.
// Lays a label's text out again at a new place and width.
void ReplaceWizardLabel(THtmlLabel* label, const QRect& geometry) {
  // The markup is copied out first because the label is emptied before the text is set again. The
  // new geometry is applied inside the same BeginUpdate/EndUpdate pair as the text.
  const QString markup = label->Text();
  label->BeginUpdate();
  label->SetText(QString());
  label->SetText(markup);
  label->setGeometry(geometry);
  label->EndUpdate();
}

// A box as wide as its caption, or two lines across the panel when the
// caption does not fit beside the box.
void SizeWizardCheck(TUlvekListView* panel, TUlvekCheckBox* box, bool bold, int left, int top) {
  // With a panel 400 wide, left 6 and no scaling, the room is 384. A plain caption of 100 gives a
  // box 150 wide and a bold one 180. One of 384 asks for 434 and is cut to 388, and one of 385
  // gets 388 by 40 for its two lines. The cap of width less twice left keeps the same margin on
  // both sides.
  const int w = WizardCheckTextWidth(box->Caption(), bold);
  const int room = panel->width() - 16;
  if (w > room) {
    box->setGeometry(left, top, panel->width() - 2 * left, panel->Scaled(40));
  } else {
    const int width = std::min(w + (bold ? panel->Scaled(30) : 0) + 50, panel->width() - 2 * left);
    box->setGeometry(left, top, width, panel->Scaled(20));
  }
}

TUlvekCheckBox* NewWizardCheck(TUlvekListView* panel, const QString& markup, bool bold, int left, int top,
                               bool fullWidth = false, bool folded = false) {
  auto* box = new TUlvekCheckBox(panel);
  StyleCheckBoxColors(ActiveTheme(), box);
  panel->SelfThemed.insert(box);
  box->SetCaption(markup);
  SizeWizardCheck(panel, box, bold, left, top);
  // Only the width changes here. The height stays the one SizeWizardCheck chose, so a caption that
  // needs two lines keeps them.
  if (fullWidth) box->resize(panel->width() - 12, box->height());
  box->SetUseHTML(true);
  if (folded) {
    box->hide();
    panel->Folded.push_back(box);
  } else {
    box->show();
  }
  return box;
}

// The columns are loaded again on every call. Without loaded data, without such a column or with
// an empty caption, the key itself is shown in capitals, so "pdur" becomes "PDUR" and a group
// never goes without a heading.
QString HGHSColumnCaption(const char* key) {
  TColumnsInfo columns;
  if (TAllData* all = GetAllData()) LoadDataSetColumns(all, columns, ldHGHS);
  const int i = IndexOfColumn(columns, key);
  return i >= 0 && !columns[static_cast<size_t>(i)].Caption.empty() ? Utf8ToQ(columns[static_cast<size_t>(i)].Caption)
                                                                     : QString::fromLatin1(key).toUpper();
}

// The result is plain text, not markup: callers pass it through QuestionTextMarkup or HTMLEscape
// before it reaches a label or a box.
QString StatementCaption(const THPSentence& s) { return Utf8ToQ(s.n + " " + s.t); }

// A statement's code travels in the tool tip of its box, not in the caption. Whoever changes the
// tool tips of these boxes changes the answers. The codes come out in the order of the boxes.
TTexts TickedCodes(const std::vector<TUlvekCheckBox*>& boxes) {
  TTexts out;
  for (TUlvekCheckBox* b : boxes)
    if (b->Checked()) out.push_back(QToUtf8(b->toolTip()));
  return out;
}

bool WizardListHas(const TTexts& list, const QString& code) {
  return std::find(list.begin(), list.end(), QToUtf8(code)) != list.end();
}

RawUTF8 CurrentDataLanguage() {
  const tState* state = GetState();
  return state ? state->GetLanguage() : RawUTF8();
}

}  // namespace

// ----- "q", "qdbl", "qdbla" --------------------------------------------------------------

TUlvekComboList* TUlvekListViewCmb::AddCombo(const TTexts& items, int top) {
  // The position in Combos is the position of the index in the answer, so combos must be added in
  // the order of the row. The change handler is attached after the first item is selected, so this
  // selection does not reach OnComboChange.
  auto* combo = new TUlvekComboList(this);
  combo->setObjectName(QStringLiteral("combo%1").arg(Combos.size()));
  combo->SetStyle(TComboBoxStyle::csDropDownList);
  combo->SetItems(QuestionItems(items));
  combo->SetItemIndex(0);
  combo->setGeometry(6, top, width() - 12, Scaled(22));
  combo->OnChange = [this](TUlvekComboList* c) { OnComboChange(c); };
  combo->show();
  Combos.push_back(combo);
  return combo;
}

void TUlvekListViewCmb::Build() {
  Loading = true;
  // a "v" that is no list of items makes no combo
  if (const TTexts items = RowList("v"); !items.empty()) AddCombo(items, NextTop);
  Loading = false;
  // The presence of the member hides the panel; its value is not looked at.
  if (RowMember("visible")) hide();
  RebuildAnswer();
  FitHeight();
  InstallEscape();
}

// The indexes of all combos go into the answer, hidden ones included, so a stored answer can be
// matched by the number of combos. A panel without combos answers with an empty text and not with
// an empty list.
void TUlvekListViewCmb::RebuildAnswer() {
  if (Combos.empty()) {
    Answer.clear();
    return;
  }
  std::vector<int> indexes;
  for (TUlvekComboList* c : Combos) indexes.push_back(c->ItemIndex());
  Answer = IndexListAnswer(indexes);
}

// The flag stops a selection made while the answer is being built from starting a second round. It
// is cleared before Changed(), so a change made in response to that call is handled normally.
void TUlvekListViewCmb::OnComboChange(TUlvekComboList* sender) {
  if (reentered_) return;
  reentered_ = true;
  RebuildAnswer();
  reentered_ = false;
  Changed();
}

void TUlvekListViewCmb::SetResult(const TWizardResult& result) {
  const auto stored = ReadIndexListAnswer(ResultText(result), Combos.size());
  // If no list can be read for this number of combos, the panel keeps its present choice.
  if (!stored) return;
  for (size_t k = Combos.size(); k-- > 0;) {
    const int i = (*stored)[k];
    // An index outside a combo's items, such as 5 in a list of three, skips only that combo; the
    // others are still restored.
    if (i < 0 || i >= Combos[k]->Items().size()) continue;
    Combos[k]->SetItemIndex(i);
    OnComboChange(Combos[k]);
  }
}

void TUlvekListViewDBLCmb::Build() {
  Loading = true;
  // The first combo has no caption of its own. The null entry keeps Captions[k] beside Combos[k]
  // as long as each list yields a combo, and it is why the loops over Captions test for null.
  Captions.push_back(nullptr);
  if (const TTexts items = RowList("v"); !items.empty()) {
    AddCombo(items, NextTop);
    NextTop += Scaled(26);
  }
  const int sharedTop = NextTop;
  // The follow-up questions are read as t1 with v1, t2 with v2 and so on, up to the first missing
  // text. A row with t1, t2 and t4 gives two of them, and t4 is not reached.
  for (int k = 1;; ++k) {
    const std::string tKey = "t" + std::to_string(k), vKey = "v" + std::to_string(k);
    if (!RowMember(tKey.c_str())) break;
    auto* caption = new THtmlLabel(this);
    caption->SetAutoHeight(true);
    const QString markup = QuestionTextMarkup(RowText(tKey.c_str()));
    caption->SetText(markup);
    const int top = SharedTop() ? sharedTop : NextTop;
    // The larger of the estimated and the measured height is taken, so the combo below does not
    // cover the caption when one of the two comes out short.
    const int h = std::max(EstimateQuestionTextHeight(markup, caption->TextWidth(), width(), Scale()),
                           caption->TextHeight());
    caption->setGeometry(6, top, width() - 12, h);
    caption->hide();
    Captions.push_back(caption);
    NextTop = top + h;
    // A follow-up text without items stays a caption alone and adds no combo.
    if (const TTexts items = RowList(vKey.c_str()); !QuestionMemberEmpty(RowMember(vKey.c_str())) && !items.empty()) {
      TUlvekComboList* combo = AddCombo(items, NextTop);
      combo->hide();
      NextTop += combo->height() + 2;
    }
    // With a shared top, each follow-up question starts at the same place, because they take turns
    // instead of standing below each other.
    if (SharedTop()) NextTop = sharedTop;
  }
  Loading = false;
  if (RowMember("visible")) hide();
  FitHeight();
  InstallEscape();
  // This comes after Loading is cleared, because TUlvekListViewDBLCmbAll::OnComboChange returns at
  // once while it is set. With no sender, the method of this class leaves visibility alone and
  // only builds the first answer and reports it.
  OnComboChange(nullptr);
}

void TUlvekListViewDBLCmb::OnComboChange(TUlvekComboList* sender) {
  if (reentered_) return;
  reentered_ = true;
  if (sender) {
    const auto at = std::find(Combos.begin(), Combos.end(), sender);
    // Index 0 counts as nothing chosen. A combo after the sender is shown only while all those
    // before it have an index above 0; otherwise it is hidden and set back to 0. With indexes 2,
    // 1, 3, setting the first to 0 hides the other two and gives 0, 0, 0, while setting it to 1
    // keeps 1 and 3. Combos up to the sender are left alone.
    bool allChosen = true;
    for (size_t k = 0; k < Combos.size(); ++k) {
      if (k > static_cast<size_t>(at - Combos.begin())) {
        Combos[k]->setVisible(allChosen);
        if (k < Captions.size() && Captions[k]) Captions[k]->setVisible(allChosen);
        // The reset comes before the combo's own index is read below, so one unchosen combo closes
        // the whole chain behind it in a single pass.
        if (!allChosen) Combos[k]->SetItemIndex(0);
      }
      allChosen = allChosen && Combos[k]->ItemIndex() > 0;
    }
    // Showing or hiding combos changes the height, so the panel is fitted first and only then are
    // the panels after it moved.
    FitHeight();
    if (List) List->RestackAfter(this);
  }
  RebuildAnswer();
  reentered_ = false;
  Changed();
}

// Here the first combo selects which one of the others is visible, instead of opening them one
// after another. A change in another combo only rebuilds the answer and fits the height. Hidden
// combos keep their index, and it still goes into the answer.
void TUlvekListViewDBLCmbAll::OnComboChange(TUlvekComboList* sender) {
  if (Loading || reentered_) return;
  reentered_ = true;
  if (!Combos.empty() && (sender == Combos[0] || !sender)) {
    // Index 0 shows combo 1, index 1 shows combo 2 and so on. With no selection, -1 wraps around
    // and the sum is 0, which matches none of the loop's values, so all the others are hidden.
    const size_t shown = static_cast<size_t>(Combos[0]->ItemIndex()) + 1;
    for (size_t k = 1; k < Combos.size(); ++k) Combos[k]->setVisible(k == shown);
    for (size_t k = 1; k < Captions.size(); ++k)
      if (Captions[k]) Captions[k]->setVisible(k == shown);
  }
  RebuildAnswer();
  FitHeight();
  if (List) List->RestackAfter(this);
  reentered_ = false;
}

// ----- "qcb" -------------------------------------------------------------------------

void TUlvekListViewChck::Build() {
  CaptionText->hide();
  const TTexts items = RowList("v");
  const TTexts initial = RowList("v1");
  const int half = width() / 2 - Scaled(16);
  for (size_t i = 0; i < items.size(); ++i) {
    QString text = Utf8ToQ(items[i]);
    auto* box = new TUlvekCheckBox(this);
    box->setObjectName(QStringLiteral("check%1").arg(i));
    ApplyThemeToControls(ActiveTheme(), {box}, {});
    SelfThemed.insert(box);
    // A single box may use the whole width; with two or more, each gets about half of the panel.
    int w = items.size() == 1 ? width() - 12 : half;
    int h = Scaled(20);
    if (QFontMetrics(box->font()).horizontalAdvance(text) + 30 > w && items.size() > 1) {
      // too wide: wrapped at 30 characters in a box twice as high
      for (int at = 30; at < text.size(); at += 31) text.insert(at, QLatin1Char('\n'));
      h *= 2;
    }
    // The breaks stay newlines until QuestionTextMarkup has run, and only then become tags in the
    // finished markup.
    box->SetCaption(QuestionTextMarkup(text).replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    const int left = i == 0 ? 6 : width() - Scaled(6) - w;
    box->setGeometry(left, CaptionText->y(), w, h);
    box->SetUseHTML(true);
    // Only the text "1" ticks a box, and a box without an entry in v1 starts unticked: two items
    // with a v1 of one "1" give a ticked and an unticked box.
    box->SetChecked(i < initial.size() && initial[i] == "1");
    box->OnClick = [this](TUlvekCheckBox*) {
      RebuildAnswer();
      Changed();
    };
    box->show();
    Checks.push_back(box);
  }
  Relayout();
  RebuildAnswer();
  FitHeight();
}

void TUlvekListViewChck::RebuildAnswer() {
  std::vector<bool> flags;
  for (TUlvekCheckBox* b : Checks) flags.push_back(b->Checked());
  Answer = Checks.empty() ? RawUTF8() : FlagListAnswer(flags);
}

// The number of boxes is passed along when the flags are read, and without a readable list the
// ticks stay as they are. The answer is rebuilt from the boxes afterwards, without a call of
// Changed() here.
void TUlvekListViewChck::SetResult(const TWizardResult& result) {
  const auto stored = ReadFlagListAnswer(ResultText(result), Checks.size());
  if (!stored) return;
  for (size_t k = 0; k < Checks.size(); ++k) Checks[k]->SetChecked((*stored)[k]);
  RebuildAnswer();
}

// ----- "radio" -----------------------------------------------------------------------

void TUlvekListViewRadio::Build() {
  CaptionText->hide();
  const TTexts items = RowList("v");
  int top = CaptionText->y() + Scaled(2);
  if (!RowText("l").isEmpty() || !RowText("t").isEmpty()) {
    // the question stays readable above its choices
    CaptionText->show();
    top = NextTop;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    auto* radio = new QRadioButton(Utf8ToQ(items[i]), this);
    radio->setObjectName(QStringLiteral("radio%1").arg(i));
    // The 45 added to the text's width leaves space for the button's circle and margins; a long
    // choice is cut to the panel's width less 12.
    const int w = QFontMetrics(radio->font()).horizontalAdvance(radio->text()) + 45;
    radio->setGeometry(6, top, std::min(w, width() - 12), Scaled(18));
    top += Scaled(18);
    connect(radio, &QRadioButton::toggled, this, [this, i](bool on) {
      // A new choice toggles two buttons, the old one off and the new one on. Only the second may
      // write the answer, or the panel would report a change twice.
      if (!on) return;
      Answer = RadioAnswer(static_cast<int>(i));
      Changed();
    });
    radio->show();
    Radios.push_back(radio);
  }
  // The preselected choice must be an integer within range; 1.0 or an index past the last button
  // selects nothing. Checking the button fires the toggled handler connected above, which fills in
  // the answer, so this has to follow the loop.
  const json* d = RowMember("d");
  if (d && d->is_number_integer()) {
    const int64_t index = d->get<int64_t>();
    if (index >= 0 && static_cast<size_t>(index) < Radios.size()) Radios[static_cast<size_t>(index)]->setChecked(true);
  }
  FitHeight();
  InstallEscape();
}

void TUlvekListViewRadio::SetResult(const TWizardResult& result) {
  const auto stored = ReadRadioAnswer(ResultText(result), Radios.size());
  if (!stored) return;
  QRadioButton* radio = Radios[static_cast<size_t>(*stored)];
  // Checking a button that is already checked emits no toggled signal, so the answer and the
  // notification are made by hand in that case. Both branches therefore end with the answer set
  // and Changed() called.
  if (radio->isChecked()) {
    Answer = RadioAnswer(*stored);
    Changed();
  } else {
    radio->setChecked(true);
  }
}

// ----- "qbtn" ------------------------------------------------------------------------

void TUlvekListViewBtn::Build() {
  CaptionText->hide();
  const TTexts items = RowList("v");
  const int w = width() / 2 - Scaled(16);
  for (size_t i = 0; i < items.size(); ++i) {
    auto* button = new TUlvekSVGButton(this);
    button->setObjectName(QStringLiteral("button%1").arg(i));
    button->SetCaption(Utf8ToQ(items[i]));
    const int left = i == 0 ? FirstLeft : width() - 6 - w;
    button->setGeometry(left, CaptionText->y() + static_cast<int>(i / 2) * Scaled(29), w, Scaled(25));
    const int index = static_cast<int>(i);
    const std::string key = "report" + std::to_string(i);
    const QString report = RowText(key.c_str());
    // With a template of its own for the report, the button opens a menu and the press is reported
    // from the chosen item. The other buttons report directly, with -1 in place of a tag.
    if (!report.isEmpty() && HasOwnTemplate(report)) {
      TStaticButton::BuildReportMenu(button, false, {}, {}, true,
                                     [this, index](TMenuItem* item) { ButtonPressed(index, item ? item->Tag : 1); });
    } else {
      button->OnClick = [this, index] { ButtonPressed(index, -1); };
    }
    button->show();
    Buttons.push_back(button);
  }
  FitHeight();
  InstallEscape();
}

// Menu tag 0 is told apart by adding 1000 to the index: button 2 answers "1002" for tag 0 and "2"
// for any other tag or a direct click. A menu call without an item counts as tag 1.
void TUlvekListViewBtn::ButtonPressed(int index, int menuTag) {
  Answer = std::to_string(menuTag == 0 ? index + 1000 : index);
  Changed();
}

// ----- "qe" --------------------------------------------------------------------------

TUlvekListViewEdt::~TUlvekListViewEdt() { AllControls().RemoveControls({Edit, Edit2, LanguageButton}); }

namespace {
// The table a question edit picks from (ldNone for a plain edit).
LoadData QuestionEditList(const TUlvekEdit* edit) {
  return static_cast<LoadData>(edit->property("wizardList").toInt());
}

TUlvekEdit* NewQuestionEdit(TUlvekListView* panel, const QString& name, const QString& label, const QString& table) {
  auto* edit = new TUlvekEdit(panel);
  edit->setObjectName(name);
  if (edit->LabelCaption()) edit->LabelCaption()->setText(label);
  edit->SetLabelPosition(TLabelPosition::lpAbove);
  const LoadData ld = table.isEmpty() ? ldNone : LoadDataByName(QToUtf8(table));
  // The property is what later tells a picker from a plain edit, when its value is read and when
  // it is shown, so it is set on plain edits too.
  edit->setProperty("wizardList", static_cast<int>(ld));
  if (ld != ldNone) {
    // a picker over the table: its button opens the table's pick list
    TSeam<IEditSetup>::Get()->SetupEdit(edit, static_cast<int>(TEditControlType::AEButton), -1);
    if (TControlData* data = AllControls().GetObject(edit)) data->SetPickAction(static_cast<uint8_t>(ld), 0, 0, 0);
  } else {
    TSeam<IEditSetup>::Get()->SetupEdit(edit, static_cast<int>(TEditControlType::AEText), -1);
  }
  edit->show();
  return edit;
}

// A picker answers with the ids in its DataText, not with the names it shows. Emptied text counts
// as no selection even if ids are still held: "[12,15]" under an empty edit gives "[]". A missing
// edit gives an empty text.
RawUTF8 QuestionEditValue(TUlvekEdit* edit) {
  if (!edit) return {};
  if (QuestionEditList(edit) != ldNone) {
    TControlData* data = AllControls().GetObject(edit);
    if (edit->text().isEmpty() || !data) return "[]";
    return data->DataText.empty() ? RawUTF8("[]") : data->DataText;
  }
  return QToUtf8(edit->text());
}

void ShowQuestionEditValue(TUlvekEdit* edit, const RawUTF8& value) {
  if (!edit) return;
  const LoadData ld = QuestionEditList(edit);
  if (ld == ldNone) {
    edit->setText(Utf8ToQ(value));
    return;
  }
  // a picker keeps its selection as a JSON array of ids; a single id is one
  const RawUTF8 ids = value.empty() ? RawUTF8("[]") : EnsureJSONArray(value);
  // The ids are stored before the text is set, because setText fires textChanged and its handler
  // rebuilds the answer from DataText. In the other order that answer would hold the former
  // selection.
  if (TControlData* data = AllControls().GetObject(edit)) data->DataText = ids;
  edit->setText(ids == "[]" ? QString() : FormatDataValue(ids, {}, ld, {}, DesktopTextContext()));
}
}  // namespace

void TUlvekListViewEdt::Build() {
  Loading = true;
  const TTexts labels = RowList("v");
  const QString label = labels.empty() ? QString() : Utf8ToQ(labels.front());
  const QString suffix = objectName();
  Edit = NewQuestionEdit(this, QStringLiteral("fedit_") + suffix, label, RowText("ld"));
  // The edit is moved down by about one line to leave room for its label, which sits above it.
  const int top = NextTop - 3 + Scaled(16);
  int w = width() - 12;
  // The member is a share of the panel's width: 0.5 on a panel 400 wide gives 200 and, unscaled,
  // 16 more. Without it the edit spans the panel less 12.
  if (const json* ratio = RowMember("width"); ratio && ratio->is_number())
    w = static_cast<int>(ratio->get<double>() * width()) + Scaled(16);
  if (RowMember("t1")) {
    // Two edits share the row and any width from the row is overridden. At 400 each is 188 wide,
    // the second starts at 206 and a gap of 12 is left between them. The first label now comes
    // from t and no longer from v.
    w = width() / 2 - 12;
    Edit->LabelCaption()->setText(RowText("t"));
    Edit2 = NewQuestionEdit(this, QStringLiteral("fedit2_") + suffix, RowText("t1"), RowText("ld1"));
    Edit2->setGeometry(width() - 6 - w, top, w, Scaled(22));
    // the question moves into the first edit's label
    QString header = RowText("l");
    CaptionText->SetText(QuestionCaptionMarkup(header, {}));
  }
  Edit->setGeometry(6, top, w, Scaled(22));
  for (TUlvekEdit* e : {Edit, Edit2})
    if (e) QObject::connect(e, &QLineEdit::textChanged, this, [this] { RebuildAnswer(); Changed(); });
  Loading = false;
  RebuildAnswer();
  FitHeight();
  InstallEscape();
}

// The answer has two forms: the bare value of a single edit, or an object once there is a second
// edit or a language button. SetResult reads either form. When the button exists, its language
// replaces the stored one.
void TUlvekListViewEdt::RebuildAnswer() {
  TEditAnswer a{QuestionEditValue(Edit), QuestionEditValue(Edit2), Language};
  if (LanguageButton) a.Language = QToUtf8(TStaticButton::GetLanguage(LanguageButton));
  const bool asObject = Edit2 || LanguageButton;
  Answer = asObject ? EditAnswerText(a, true) : a.Edit;
}

void TUlvekListViewEdt::SetResult(const TWizardResult& result) {
  const RawUTF8 text = ResultText(result);
  // A result without a name or text leaves the edits untouched instead of clearing them.
  if (result.name.empty() || text.empty()) return;
  Loading = true;
  bool wasObject = false;
  const TEditAnswer a = ReadEditAnswer(text, wasObject);
  ShowQuestionEditValue(Edit, a.Edit);
  if (wasObject) {
    ShowQuestionEditValue(Edit2, a.Edit2);
    if (!a.Language.empty()) {
      // The language is kept even while there is no button, since AttachPanel may add one later
      // and prefers this value to its defaults.
      Language = a.Language;
      if (LanguageButton) TStaticButton::SetLanguage(LanguageButton, Utf8ToQ(a.Language));
    }
  }
  Loading = false;
  RebuildAnswer();
}

// Takes over the question of a language panel by adding a language button beside the edit. Any
// other kind of panel is ignored, and so is a second language panel. Only the other panel's answer
// and caption are read; no pointer to it is kept.
void TUlvekListViewEdt::AttachPanel(TUlvekListView* panel) {
  auto* lng = qobject_cast<TUlvekListViewLng*>(panel);
  if (!lng || LanguageButton) return;
  // A language restored from a stored answer comes first, then the one chosen in the language
  // panel, then the current data language.
  if (Language.empty()) Language = ReadLanguageAnswer(lng->Answer);
  if (Language.empty()) Language = CurrentDataLanguage();
  Edit->resize(width() / 2, Edit->height());
  LanguageButton = new TUlvekSVGButton(this);
  LanguageButton->setObjectName(QStringLiteral("btnLanguage"));
  TStaticButton::SetupLanguageButton(LanguageButton, "cl", 0, [this](QObject*) {
    RebuildAnswer();
    Changed();
    LanguageButton->setEnabled(true);
  });
  TStaticButton::SetLanguage(LanguageButton, Utf8ToQ(Language));
  LanguageButton->setGeometry(Edit->x() + Edit->width() + 8, Edit->y() - 3, Scaled(70), Edit->height() + 6);
  LanguageButton->show();
  LanguageLabel = new QLabel(QStringLiteral(" ") + lng->CaptionPlainText(), this);
  LanguageLabel->setObjectName(QStringLiteral("lblLanguage"));
  LanguageLabel->setGeometry(LanguageButton->x(), CaptionText->y(), width() - LanguageButton->x() - 6, Scaled(16));
  LanguageLabel->show();
  InstallEscape();
  // The button turns the answer from a bare value into an object, so it is rebuilt even though
  // nothing was typed.
  RebuildAnswer();
}

// The second edit takes the first one's width and stays 6 from the right edge. At a panel width of
// 500 and an edit width of 188 it starts at 306.
void TUlvekListViewEdt::Relayout() {
  if (Edit2 && Edit) Edit2->setGeometry(width() - 6 - Edit->width(), Edit2->y(), Edit->width(), Edit2->height());
  TUlvekListView::Relayout();
}

// ----- "qbtnlng" ---------------------------------------------------------------------

TUlvekListViewLng::~TUlvekListViewLng() { AllControls().RemoveControls({LanguageButton}); }

QString TUlvekListViewLng::CaptionPlainText() const { return StripLabelMarkup(CaptionText->Text()); }

void TUlvekListViewLng::Build() {
  LanguageButton = new TUlvekSVGButton(this);
  LanguageButton->setObjectName(QStringLiteral("btnLanguage"));
  TStaticButton::SetupLanguageButton(LanguageButton, "cl", 0, [this](QObject*) {
    Answer = LanguageAnswer(QToUtf8(TStaticButton::GetLanguage(LanguageButton)));
    Changed();
  });
  const RawUTF8 current = CurrentDataLanguage();
  TStaticButton::SetLanguage(LanguageButton, Utf8ToQ(current));
  // The button follows the caption, but never so far right that it leaves the panel: at 400,
  // unscaled, it starts at 324 at most, which leaves 6 after its 70.
  LanguageButton->setGeometry(std::min(CaptionText->TextWidth() + 16, width() - Scaled(76)), CaptionText->y() + 1,
                              Scaled(70), Scaled(24));
  LanguageButton->show();
  // The answer is read back from the button and not taken from the current language, so it matches
  // what the button holds even before the first click.
  Answer = LanguageAnswer(QToUtf8(TStaticButton::GetLanguage(LanguageButton)));
  FitHeight();
  InstallEscape();
}

void TUlvekListViewLng::SetResult(const TWizardResult& result) {
  const RawUTF8 code = ReadLanguageAnswer(ResultText(result));
  // Without a readable language code, both the button and the answer stay as they are.
  if (code.empty()) return;
  TStaticButton::SetLanguage(LanguageButton, Utf8ToQ(code));
  Answer = LanguageAnswer(code);
}

// ----- "qdate" -----------------------------------------------------------------------

void TUlvekListViewDate::Build() {
  CaptionText->hide();
  NextTop = CaptionText->y() + Scaled(16);
  const TTexts items = RowList("v");
  const int half = width() / 2 - Scaled(16);
  for (size_t i = 0; i < items.size(); ++i) {
    auto* edit = new TUlvekEdit(this);
    edit->setObjectName(QStringLiteral("date%1").arg(i));
    edit->LabelCaption()->setText(Utf8ToQ(items[i]));
    edit->SetLabelPosition(TLabelPosition::lpAbove);
    edit->SetLabelSpacing(2);
    TSeam<IEditSetup>::Get()->SetupEdit(edit, static_cast<int>(TEditControlType::AEDate), 0);
    edit->SetEditType(TEditControlType::AEDate);
    edit->SetDate(QDate::currentDate());
    // Two dates share a row: the first and second are in row 0, and the third starts row 1 at the
    // left.
    const int row = static_cast<int>(i / 2);
    const int left = i % 2 == 0 ? 6 : width() - 6 - half;
    edit->setGeometry(left, NextTop - 2 + row * Scaled(40), half, Scaled(22));
    // The textEdited signal comes only from typing, not from SetDate or setText. That is why
    // SetResult writes the answer itself.
    QObject::connect(edit, &QLineEdit::textEdited, this, [this] {
      TTexts texts;
      for (TUlvekEdit* e : Dates) texts.push_back(QToUtf8(e->text()));
      Answer = TextListAnswer(texts);
      Changed();
    });
    edit->show();
    Dates.push_back(edit);
  }
  const int rows = static_cast<int>((items.size() + 1) / 2);
  // The height is worked out here because FitHeight is not called. Three dates make two rows and,
  // unscaled, NextTop plus 66; with no dates the panel is as high as with one row. ExpandedHeight
  // has to be set by hand for the same reason.
  resize(width(), NextTop + std::max(0, rows - 1) * Scaled(40) + Scaled(26));
  ExpandedHeight = height();
  InstallEscape();
}

void TUlvekListViewDate::SetResult(const TWizardResult& result) {
  const auto stored = ReadTextListAnswer(ResultText(result), Dates.size());
  if (!stored) return;
  for (size_t k = 0; k < Dates.size(); ++k) {
    // The stored text is read in the edit's own short date format. Text that is no date in that
    // format is shown unchanged, and the answer below keeps the stored texts in either case.
    const QDate d = QDate::fromString(Utf8ToQ((*stored)[k]), Utf8ToQ(Dates[k]->FormatSettings().ShortDateFormat));
    if (d.isValid()) Dates[k]->SetDate(d);
    else Dates[k]->setText(Utf8ToQ((*stored)[k]));
  }
  Answer = TextListAnswer(*stored);
}

void TUlvekListViewDate::Relayout() {
  if (Dates.size() > 1) Dates[1]->setGeometry(width() - 6 - Dates[0]->width(), Dates[1]->y(), Dates[0]->width(), Dates[1]->height());
  TUlvekListView::Relayout();
}

// ----- "qinfo" -----------------------------------------------------------------------

void TUlvekListViewInfo::Build() {
  if (RowMember("t1")) {
    SetCaptionFromRow(FillInfoPlaceholders(RowText("t1"), RowList("fv")));
    CaptionText->resize(CaptionText->width(), CaptionText->height() + 10);
  }
  // There is nothing to choose in this panel, so its answer is a constant.
  Answer = "[1]";
  FitHeight();
}

// ----- "chlist" ----------------------------------------------------------------------

void TUlvekListViewChckList::Build() { LoadRow(Row.dump()); }

void TUlvekListViewChckList::LoadRow(const RawUTF8& row) {
  for (TUlvekCheckBox* b : Checks) delete b;
  Checks.clear();
  const json doc = ParseJSONOrNull(row);
  const json* v = doc.is_object() ? QuestionMember(doc, "v") : nullptr;
  Statements.clear();
  if (v && v->is_array() && !v->empty()) {
    const json& first = v->front();
    // The list of statements may be given as JSON or as a string that contains JSON; both are
    // accepted.
    Statements = SentencesFromJSON(first.is_string() ? ParseJSONOrNull(first.get<std::string>()) : first);
  }
  int top = NextTop;
  // This has to precede the loop, since the new boxes are measured and styled with the font
  // carried to the panel.
  CarryUIFont();
  for (const THPSentence& s : Statements) {
    TUlvekCheckBox* box = NewWizardCheck(this, QuestionTextMarkup(StatementCaption(s)), false, 6, top, true);
    box->setToolTip(Utf8ToQ(s.n));
    box->SetChecked(false);
    // The boxes are only a stock to pick from. They stay hidden until SetResult shows those named
    // in a result.
    box->hide();
    box->OnClick = [this](TUlvekCheckBox*) {
      RebuildAnswer();
      Changed();
    };
    top += box->height() + 2;
    Checks.push_back(box);
  }
  RebuildAnswer();
  FitHeight();
}

void TUlvekListViewChckList::RebuildAnswer() { Answer = TextListAnswer(TickedCodes(Checks)); }

void TUlvekListViewChckList::SetResult(const TWizardResult& result) {
  for (TUlvekCheckBox* b : Checks) {
    b->SetChecked(false);
    b->hide();
  }
  int top = 6;
  int shown = 0;
  // The boxes are stacked in the order of the codes in the result, not of the row. With boxes A,
  // B, C of height 20 and the codes C, A, box C goes to 6, A to 28 and B stays hidden.
  for (const RawUTF8& code : ReadCodeListAnswer(ResultText(result)))
    for (TUlvekCheckBox* b : Checks)
      if (QToUtf8(b->toolTip()) == code && b->isHidden()) {
        b->SetChecked(true);
        b->move(b->x(), top);
        b->show();
        top += b->height() + 2;
        ++shown;
        break;
      }
  CaptionText->hide();
  // If no code matches a box, the whole panel disappears, and the list is restacked below to close
  // the gap.
  setVisible(shown > 0);
  RebuildAnswer();
  FitHeight();
  if (List) {
    List->RestackAfter(this);
    List->RestackAll();
  }
}

// ----- "class" -----------------------------------------------------------------------

int TUlvekListViewClassification::AddGroup(const QString& caption, THtmlLabel*& label, const THPSentences& list,
                                           std::vector<TUlvekCheckBox*>& checks, bool ticked, int top, bool folded) {
  // Returns the top for whatever comes next. From 60, with a label of 18 and two boxes of 20, it
  // goes to 80, 102 and 124. The label is made even for an empty list, so that it can be placed
  // again later, but it stays hidden and takes no space.
  label = NewWizardLabel(this);
  PlaceWizardLabel(label, QuestionCaptionMarkup(caption, {}), QRect(6, top, width() - 12, Scaled(18)));
  label->setVisible(!list.empty() && !folded);
  if (list.empty()) return top;
  if (folded) Folded.push_back(label);
  top += label->height() + 2;
  for (const THPSentence& s : list) {
    TUlvekCheckBox* box =
        NewWizardCheck(this, QuestionTextMarkup(StatementCaption(s)), false, 12, top, false, folded);
    box->setToolTip(Utf8ToQ(s.n));
    box->SetChecked(ticked);
    box->OnClick = [this](TUlvekCheckBox*) { RebuildAnswer(); };
    top += box->height() + 2;
    checks.push_back(box);
  }
  return top;
}

void TUlvekListViewClassification::Build() {
  ExpandButton->show();
  const json* v = RowMember("v");
  std::optional<TClassification> read;
  // The first element may be the classification itself or a string that contains it as JSON.
  // Readable records whether it could be read; the panel is built either way.
  if (v && v->is_array() && !v->empty())
    read = ClassificationFromJSON(v->front().is_string() ? ParseJSONOrNull(v->front().get<std::string>()) : v->front());
  Readable = read.has_value();
  if (read) Classification = *read;
  int top = CaptionText->y();
  CarryUIFont();
  ValidCheck = NewWizardCheck(this, CheckCaptionMarkup(Utf8ToQ(Classification.ctext)), true, 6, top);
  ValidCheck->setObjectName(QStringLiteral("valid"));
  ValidCheck->SetChecked(true);
  ValidCheck->OnClick = [this](TUlvekCheckBox*) { RebuildAnswer(); };
  top += ValidCheck->height() + 2;
  // The panel takes the classification's code as its question name, so panels of different
  // classifications can be told apart.
  QuestionName = std::to_string(Classification.code);
  HText = NewWizardLabel(this);
  QStringList hs;
  // The statements are escaped because they are placed inside markup; a "<" in a text would
  // otherwise be read as a tag.
  for (const THPSentence& s : Classification.h) hs << HTMLEscape(StatementCaption(s));
  PlaceWizardLabel(HText,
                   QStringLiteral("<FS:8><FC:#4F3712><FN:Segoe UI><b>%1</b></FN></FC></FS>").arg(hs.join(QStringLiteral(", "))),
                   QRect(6, top, width() - 12, Scaled(16)));
  HText->show();
  top += HText->height() + 2;
  top = AddGroup(HGHSColumnCaption("pdur"), PdurCaption, Classification.pdur, PdurChecks, true, top, false);
  // The collapsed panel ends below the pdur group, so this must stand between that group and the
  // folded ones. The pdur statements start ticked, the pdop and post statements unticked.
  CollapsedHeight = top + 2;
  top = AddGroup(HGHSColumnCaption("pdop"), PdopCaption, Classification.pdop, PdopChecks, false, top, true);
  top = AddGroup(HGHSColumnCaption("post"), PostCaption, Classification.post, PostChecks, false, top, true);
  // the row's caption goes below the statements
  QString caption = RowText("t").replace(QStringLiteral("&lt;br&gt;"), QStringLiteral(", "));
  const QString markup = QuestionCaptionMarkup(RowText("l"), caption);
  PlaceWizardLabel(CaptionText, markup, QRect(6, top, width() - 12, Scaled(16)));
  // The labels and boxes were created after the expand button and would lie over it, so it is
  // brought back to the front.
  ExpandButton->raise();
  FitHeight();
  // The resize follows FitHeight(), so that the panel starts collapsed.
  resize(width(), CollapsedHeight);
  RebuildAnswer();
}

// Places a group again with the same steps as AddGroup and must be kept in line with it. An empty
// group still has its label moved but returns the top unchanged.
int TUlvekListViewClassification::RestackGroup(THtmlLabel* label, const std::vector<TUlvekCheckBox*>& checks,
                                               int top) {
  if (!label) return top;
  ReplaceWizardLabel(label, QRect(6, top, width() - 12, Scaled(18)));
  if (checks.empty()) return top;
  top += label->height() + 2;
  for (TUlvekCheckBox* box : checks) {
    SizeWizardCheck(this, box, false, 12, top);
    box->SetCaption(box->Caption());  // the caption follows the box's new size
    top += box->height() + 2;
  }
  return top;
}

void TUlvekListViewClassification::Relayout() {
  // Stacked as when built, at the new width: the base's stacking of the boxes
  // alone would put the statements over their groups' captions.
  if (!ValidCheck || !HText) return TUlvekListView::Relayout();
  SizeWizardCheck(this, ValidCheck, true, 6, ValidCheck->y());
  ValidCheck->SetCaption(ValidCheck->Caption());
  int top = ValidCheck->y() + ValidCheck->height() + 2;
  ReplaceWizardLabel(HText, QRect(6, top, width() - 12, Scaled(16)));
  top += HText->height() + 2;
  top = RestackGroup(PdurCaption, PdurChecks, top);
  // Measured anew, because at another width a caption may change between one and two lines and so
  // move the end of the pdur group.
  CollapsedHeight = top + 2;
  top = RestackGroup(PdopCaption, PdopChecks, top);
  top = RestackGroup(PostCaption, PostChecks, top);
  ReplaceWizardLabel(CaptionText, QRect(6, top, width() - 12, Scaled(16)));
  // Tag 1 on the expand button means that the panel is open. The state is kept across the new
  // layout, and the final height is set after FitHeight().
  const bool expanded = ExpandButton && ExpandButton->Tag == 1;
  FitHeight();
  resize(width(), expanded ? ExpandedHeight : CollapsedHeight);
}

void TUlvekListViewClassification::RebuildAnswer() {
  // SetResult ticks many boxes in a row with Loading set; no answer is built from a half restored
  // state.
  if (Loading) return;
  TClassAnswer a;
  a.Code = Classification.code;
  a.Valid = ValidCheck && ValidCheck->Checked();
  a.Pdop = TickedCodes(PdopChecks);
  a.Pdur = TickedCodes(PdurChecks);
  a.Post = TickedCodes(PostChecks);
  Answer = ClassAnswerText(a);
}

void TUlvekListViewClassification::SetResult(const TWizardResult& result) {
  const RawUTF8 text = ResultText(result);
  const auto stored = text.empty() ? std::nullopt : ReadClassAnswer(text);
  if (!stored) {
    // Without a readable stored answer, the present ticks become the answer.
    RebuildAnswer();
    return;
  }
  Loading = true;
  ValidCheck->SetChecked(stored->Valid);
  // Each box is set from the stored lists and not only ticked, so the pdur statements that Build
  // ticked are cleared when the answer does not name them.
  for (TUlvekCheckBox* b : PdurChecks) b->SetChecked(WizardListHas(stored->Pdur, b->toolTip()));
  for (TUlvekCheckBox* b : PdopChecks) b->SetChecked(WizardListHas(stored->Pdop, b->toolTip()));
  for (TUlvekCheckBox* b : PostChecks) b->SetChecked(WizardListHas(stored->Post, b->toolTip()));
  Loading = false;
  // The stored text is taken over as it is, so codes that have no box here remain in the answer
  // until the next click rebuilds it from the boxes.
  Answer = text;
}

}  // namespace ulvek
