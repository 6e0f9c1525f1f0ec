/*
 * Builds a panel of questions about a notification, shows it in a values dialog and turns the
 * controls into one JSON answer. The constructor lays out the controls and hides the kind and the
 * reasons for a new notification. While the dialog is open, choosing a kind or clicking a reason
 * leads to Relayout, which sizes the group, panel and dialog from heights recorded earlier.
 * Execute gives the dialog two callbacks: DialogShown stores it for Relayout, and ButtonPressed
 * can keep it open. The answer is read from the same controls afterwards.
 */
#include "modules/notifications/forms/PcnEditForm.h"

#include <QFont>
#include <QFontMetrics>
#include <nlohmann/json.hpp>

#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "data/base/DialogResult.h"
#include "data/base/UlvekException.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "platform/Seams.h"
#include "server/RecordDocuments.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The first button of the dialog: Ok.
constexpr int kPcnEditOkTag = 100;

// The reasons' boxes and edits by their names (the names find their texts).
constexpr const char* kPcnReasonBoxNames[] = {"chck_ufiupdate0", "chck_ufiupdate1", "chck_ufiupdate2",
                                              "chck_ufiupdate3", "chck_ufiupdate4", "chck_ufiupdate5",
                                              "chck_ufiupdate6", "chck_ufiupdate7", "chck_ufiupdate8"};
// Index i means the same reason in both name lists, in the control arrays and in the answer's ur
// and urn. Each list needs kReasons entries, as the constructor reads that many.
constexpr const char* kPcnReasonEditNames[] = {"edt_reason0", "edt_reason1", "edt_reason2", "edt_reason3", "edt_reason4",
                                               "edt_reason5", "edt_reason6", "edt_reason7", "edt_reason8"};

// Result rows count from 1, so row 1 is the single row that qfLimit1 allows. A missing row gives
// an empty text.
QString PcnEditTranslation(const char* key, const char* field) {
  auto row = QuietSelect(ldTranslator, {"n"}, "", qfLimit1, {field}, {key});
  return row && row->HasRows() ? QString::fromUtf8(row->GetU(1, field)) : QString();
}

QStringList PcnEditItems(const RawUTF8& jsonArray) {
  QStringList items;
  for (const RawUTF8& item : JSONArrayToRawUTF8Array(jsonArray)) items << QString::fromUtf8(item);
  return items;
}

// The parts are joined without a separator, and an empty list gives an empty text.
QString PcnEditJoined(const TTexts& texts) {
  QString joined;
  for (const RawUTF8& t : texts) joined += QString::fromUtf8(t);
  return joined;
}

}  // namespace

TPCN_edit::TPCN_edit(QWidget* owner, int editKind, bool newNotification, int phReason, bool phMissing, bool readOnly,
                     const RawUTF8& comboItems, const QString& comboLabel, const QString& caption,
                     const TTexts& labels, const TTexts& values)
    : QWidget(owner, Qt::Window), caption_(caption), newNotification_(newNotification) {
  // The window itself stays off the screen; what the user sees is cPanel, which Execute hands to
  // the dialog.
  setAttribute(Qt::WA_DontShowOnScreen);
  setObjectName(QStringLiteral("pcnedit"));
  const double s = GetScaleFactor(owner);
  auto sc = [s](int v) { return ScaleValue(v, s); };

  cPanel = new QWidget(this);
  cPanel->setObjectName(QStringLiteral("cPanel"));
  gb = new TUlvekGroupBox(cPanel);
  gb->setObjectName(QStringLiteral("gb"));
  const int width = sc(440);
  gb->setGeometry(sc(3), sc(3), width, sc(100));

  // the previous notification
  edt_0 = new TUlvekEdit(gb);
  edt_0->setObjectName(QStringLiteral("edt_0"));
  edt_0->SetEditType(static_cast<TEditControlType>(editKind));
  TSeam<IEditSetup>::Get()->SetupEdit(edt_0, editKind, -1);
  edt_0->setGeometry(sc(12), sc(28), width - sc(24), edt_0->sizeHint().height());
  edt_0->LabelCaption()->setText(PcnEditJoined(labels));
  edt_0->setText(PcnEditJoined(values));
  edt_0->setReadOnly(readOnly);

  // the kind of notification
  cmb = new TUlvekComboList(gb);
  cmb->setObjectName(QStringLiteral("cmb"));
  cmb->SetStyle(TComboBoxStyle::csDropDownList);
  cmb->setGeometry(edt_0->x(), edt_0->y() + edt_0->height() + sc(24), edt_0->width(), edt_0->height());
  cmb->LabelCaption()->setText(comboLabel);
  cmb->SetItems(PcnEditItems(comboItems));
  // Kind 0 is the one that takes reasons, so the boxes laid out visibly below fit this first
  // choice.
  cmb->SetItemIndex(0);
  // Set after the first SetItemIndex, because KindChosen uses the reason boxes, which are still
  // null at this point.
  cmb->OnChange = [this](TUlvekComboList*) { KindChosen(); };

  // the reasons, each with its text under it while it is checked
  spacing_ = sc(20);
  const int firstTop = cmb->y() + cmb->height() + sc(10);
  for (int i = 0; i < kReasons; ++i) {
    auto* box = new TUlvekCheckBox(gb);
    box->setObjectName(QLatin1String(kPcnReasonBoxNames[i]));
    box->setGeometry(edt_0->x(), firstTop + i * spacing_, edt_0->width(), sc(18));
    // The name serves as the caption until TranslateComponents gets the boxes further down.
    box->SetCaption(QLatin1String(kPcnReasonBoxNames[i]));
    box->OnClick = [this](TUlvekCheckBox*) { Relayout(); };
    chck_ufiupdate[static_cast<size_t>(i)] = box;
    auto* reason = new TUlvekEdit(gb);
    reason->setObjectName(QLatin1String(kPcnReasonEditNames[i]));
    TSeam<IEditSetup>::Get()->SetupEdit(reason, 0, -1);
    reason->LabelCaption()->setText(QString());
    reason->setGeometry(cmb->x(), box->y() + spacing_, cmb->width(), edt_0->height());
    reason->hide();
    edt_reason[static_cast<size_t>(i)] = reason;
  }

  // why no pH is given, at the bottom
  cmb_phreason = new TUlvekComboList(gb);
  cmb_phreason->setObjectName(QStringLiteral("cmb_phreason"));
  cmb_phreason->SetStyle(TComboBoxStyle::csDropDownList);
  // In unscaled units the nine boxes, 20 apart, take 180, so the pH reason starts 204 below the
  // first box.
  const int boxesBottom = firstTop + kReasons * spacing_;
  cmb_phreason->setGeometry(cmb->x(), boxesBottom + sc(24), cmb->width(), cmb->height());
  int groupBottom = boxesBottom + sc(10);
  // When a pH is there the combo stays hidden, and AnswerJSON then answers 0 for ph.
  if (phMissing) {
    cmb_phreason->SetItems(PcnEditItems(StringToUTF8Text(PcnEditTranslation("cmb_phreason", "v"))));
    cmb_phreason->SetItemIndex(phReason);
    cmb_phreason->LabelCaption()->setText(PcnEditTranslation("cmb_phreason", "t"));
    groupBottom = cmb_phreason->y() + cmb_phreason->height() + sc(12);
  } else {
    cmb_phreason->hide();
    cmb_phreason->LabelCaption()->hide();
  }
  gb->resize(gb->width(), groupBottom);
  cPanel->resize(gb->width() + sc(6), gb->height() + sc(10));

  if (newNotification_) {
    // only the pH reason is asked: it covers the kind, which is "new"
    cmb->SetItemIndex(2);
    // Disabled and hidden, the combo still counts: AnswerJSON reads its index 2 as the kind.
    cmb->setEnabled(false);
    cmb_phreason->move(cmb->pos());
    // covered by the pH reason, label and all
    cmb->hide();
    cmb->LabelCaption()->hide();
    for (TUlvekCheckBox* box : chck_ufiupdate) box->hide();
    gb->resize(gb->width(), cmb_phreason->y() + cmb_phreason->height() + sc(12));
    cPanel->resize(cPanel->width(), gb->height() + sc(10));
  }

  ApplyThemeToControls(ActiveTheme(), {gb, cmb, cmb_phreason}, {0, 0, 0});
  if (TAllData* all = GetAllData()) {
    std::vector<QObject*> translated(chck_ufiupdate.begin(), chck_ufiupdate.end());
    TranslateComponents(this, all->GetObject(ldTranslator), translated);
  }
  // a long identifier widens the panel
  QFont f(QStringLiteral("Segoe UI"));
  f.setPointSize(9);
  // In unscaled units the edit is 416 wide, so an identifier of 450 makes the panel, the group and
  // the controls 34 wider.
  const int wider = QFontMetrics(f).horizontalAdvance(edt_0->text()) - edt_0->width();
  if (wider > 0) {
    cPanel->resize(cPanel->width() + wider, cPanel->height());
    gb->resize(gb->width() + wider, gb->height());
    for (QWidget* w : std::initializer_list<QWidget*>{edt_0, cmb, cmb_phreason}) w->resize(w->width() + wider, w->height());
    for (size_t i = 0; i < kReasons; ++i) {
      chck_ufiupdate[i]->resize(chck_ufiupdate[i]->width() + wider, chck_ufiupdate[i]->height());
      edt_reason[i]->resize(edt_reason[i]->width() + wider, edt_reason[i]->height());
    }
  }
  {
    std::vector<QObject*> themed(chck_ufiupdate.begin(), chck_ufiupdate.end());
    ApplyThemeToControls(ActiveTheme(), themed, std::vector<int>(themed.size(), 0));
  }
  // The height with no reason edit open. Relayout adds the growth to this value and not to the
  // current height, so repeated clicks do not add up.
  groupHeight_ = gb->height();
  resize(cPanel->size());
}

// For a kind other than 0 the boxes are hidden but keep their ticks, so going back to kind 0 shows
// the earlier reasons again through Relayout.
void TPCN_edit::KindChosen() {
  if (newNotification_) return;
  const bool reasons = cmb->ItemIndex() == 0;
  for (TUlvekCheckBox* box : chck_ufiupdate) box->setVisible(reasons);
  if (!reasons)
    for (TUlvekEdit* e : edt_reason) e->hide();
  else Relayout();
}

// Places the boxes and the open edits anew from the top down. With two boxes checked and edits 24
// high at scale 1, growth is 2 * (24 + 2) = 52, which is added to the base heights of the group
// and the dialog.
void TPCN_edit::Relayout() {
  const double s = GetScaleFactor(this);
  QWidget* top = dialog_ ? static_cast<QWidget*>(dialog_) : cPanel;
  top->setUpdatesEnabled(false);
  if (dialog_ && dialogHeight_ < 0) dialogHeight_ = dialog_->height();
  // The loop moves box 0 to its own y, so this starting point does not drift from call to call.
  const int first = chck_ufiupdate[0]->y();
  int y = first;
  int growth = 0;
  for (size_t i = 0; i < kReasons; ++i) {
    TUlvekCheckBox* box = chck_ufiupdate[i];
    box->move(box->x(), y);
    y += spacing_;
    TUlvekEdit* edit = edt_reason[i];
    // isVisibleTo asks whether the box would show if gb were shown, so the test also holds before
    // the dialog is on screen.
    const bool shown = box->Checked() && box->isVisibleTo(gb);
    edit->setVisible(shown);
    if (shown) {
      edit->setGeometry(cmb->x(), y, cmb->width(), edit->height());
      const int push = edit->height() + ScaleValue(2, s);
      y += push;
      growth += push;
    }
  }
  // For a new notification the pH reason has taken the place of the kind and must stay there.
  if (cmb_phreason->isVisibleTo(gb) && !newNotification_)
    cmb_phreason->move(cmb_phreason->x(), first + kReasons * spacing_ + ScaleValue(14, s) + growth);
  gb->resize(gb->width(), groupHeight_ + growth);
  cPanel->resize(cPanel->width(), gb->height() + ScaleValue(6, s) + ScaleValue(4, s));
  // the dialog keeps a fixed size: it is set anew
  if (dialog_) dialog_->setFixedSize(dialog_->width(), dialogHeight_ + growth);
  top->setUpdatesEnabled(true);
}

// Both arrays have kReasons entries whatever is checked. With kind 0 and only box 2 checked, ur is
// [0,0,1,0,0,0,0,0,0] and urn has a text at index 2 and empty strings elsewhere.
RawUTF8 TPCN_edit::AnswerJSON() const {
  json answer = json::object();
  answer["value"] = StringToUTF8Text(edt_0->text());
  const int combo = cmb->ItemIndex();
  answer["combo"] = combo;
  json ur = json::array(), urn = json::array();
  for (size_t i = 0; i < kReasons; ++i) {
    // Ticks made before the user changed to another kind are still in the boxes, so the kind is
    // asked as well.
    const bool checked = combo == 0 && !newNotification_ && chck_ufiupdate[i]->Checked();
    ur.push_back(checked ? 1 : 0);
    urn.push_back(checked ? StringToUTF8Text(edt_reason[i]->text()) : RawUTF8());
  }
  answer["ur"] = std::move(ur);
  answer["urn"] = std::move(urn);
  answer["ph"] = cmb_phreason->isVisibleTo(gb) ? std::max(0, cmb_phreason->ItemIndex()) : 0;
  return answer.dump();
}

void TPCN_edit::DialogShown(TUlvekQuery* dialog) {
  dialog_ = dialog;
  // The base to which Relayout adds the growth.
  dialogHeight_ = dialog->height();
  dialog->FocusEdit = edt_0;
}

// Refuses Ok while kind 0 has no reason checked. Cancel, a new notification and the other kinds
// leave canClose as it came.
void TPCN_edit::ButtonPressed(TUlvekQuery* dialog, bool& canClose) {
  if (dialog->ButtonResult != kPcnEditOkTag || newNotification_ || cmb->ItemIndex() != 0) return;
  for (TUlvekCheckBox* box : chck_ufiupdate)
    if (box->Checked()) return;
  canClose = false;
  EUlvekException error({chck_ufiupdate[2]->Caption() + QStringLiteral(", ") + chck_ufiupdate[0]->Caption() +
                         QStringLiteral(" ...")},
                        Err_value_required, GetAllData(), this);
  error.Show();
  dialog->activateWindow();
}

RawUTF8 TPCN_edit::Execute(QWidget* form) {
  QWidget* host = form;
  if (!host && parentWidget()) host = parentWidget()->parentWidget();
  if (!host) host = DialogMainForm();
  TJSONData* answer = ShowValuesDialog(
      host, {mrDialogOk, mrDialogCancel}, cPanel, caption_, 0, dkQuestion, [this](TUlvekQuery* d) { DialogShown(d); },
      [this](TUlvekQuery* d, bool& canClose) { ButtonPressed(d, canClose); });
  // From here on Relayout sizes only the panel and no longer reaches for the dialog.
  dialog_ = nullptr;
  // A null answer becomes an empty object, and a result that is missing or not an integer reads as
  // 0. doc is a value of its own, so it outlives the delete below.
  const json doc = answer ? answer->GetObject(0) : json::object();
  delete answer;
  const int result = doc.contains("result") && doc["result"].is_number_integer() ? doc["result"].get<int>() : 0;
  // The controls are read after the dialog has closed, so the panel must still exist at this
  // point.
  result_ = result == mrDialogOk ? AnswerJSON() : RawUTF8("CANCEL");
  return result_;
}

}  // namespace ulvek
