/*
 * Lets the user choose a kind of list and, for two of the kinds, a second value, then builds the
 * list into a preview. ListChosen is the centre: it reads the kind from the registry data of
 * edt_list, sets ListKind and the template, and shows the inputs that kind needs. Picks are held
 * as row numbers in DataText, and PickedKeys turns those of edt_submenu into keys through
 * SubChoiceRows. BuildReport then goes one of three ways: a statement preview, a sheet for each
 * workplace, or a single table. In SVHC mode the constructor makes the first choice itself through
 * the same ListChosen.
 */
#include "reports/forms/ReportListForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <cmath>
#include <nlohmann/json.hpp>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekColors.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "hazard/VisualDataPrepare.h"
#include "modules/reportdata/ItemStatusTables.h"
#include "modules/reportdata/ListReportData.h"
#include "platform/MainThread.h"
#include "reports/engine/ItemReports.h"
#include "reports/engine/ListReports.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/Exporter.h"
#include "server/DataKeys.h"
#include "server/ItemFiles.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

constexpr int kGroupMinHeight = 94;
constexpr int kEditHeight = 22;
constexpr int kInset = 12;
constexpr int kLabelRoom = 18;
// what the SVHC list without items keeps of the outputs: PDF and printing
constexpr uint32_t kSvhcOnlyOutputs = 218;
// the pick list of one row only
constexpr int kOneRowPick = 64;
// the pause between the sheets of the workplaces, so that the dialog repaints
constexpr int kSheetPauseMs = 50;

// Halves round away from zero: 12 at a factor of 1.125 is 13.5 and gives 14.
int Scaled(const QWidget* w, int v) { return static_cast<int>(std::lround(v * GetScaleFactor(w))); }

// The first integer of a picked value ("[3]" or "3"); 0 when there is none.
std::vector<int64_t> PickedIds(const RawUTF8& text) {
  std::vector<int64_t> ids;
  // An array yields all its integers in order, with strings converted: [3,"5"] gives 3 and 5. A
  // string that is no number becomes 0, which PickedKeys drops as out of range. Text that is
  // neither an array nor an integer gives an empty list.
  const auto parsed = ParseJson<nlohmann::json>(text, nullptr, false);
  if (parsed.is_array()) {
    for (const auto& v : parsed)
      if (v.is_number_integer()) ids.push_back(v.get<int64_t>());
      else if (v.is_string()) ids.push_back(QString::fromStdString(v.get<std::string>()).toLongLong());
  } else if (parsed.is_number_integer()) {
    ids.push_back(parsed.get<int64_t>());
  }
  return ids;
}

bool RegisterFileOpen() { return IsRegisterTable(GetDataKeyContext().RegisterTable); }

}  // namespace

TReportListForm::TReportListForm(QWidget* owner, bool svhcMode) : TReportForm(owner, QStringLiteral("ReportListForm")) {
  // the designed size, then the base's widening
  resize(kListClientWidth + (width() - kClientWidth), kListClientHeight);
  HelpContext = kHelpContext;

  // Starts as a child of the form itself; ShowItemsOption moves it into gb_copy when it is first
  // called.
  chck_aou = new TUlvekCheckBox(this);
  chck_aou->setObjectName(QStringLiteral("chck_aou"));
  gb_copy = MakeAligned<TUlvekGroupBox>(this, "gb_copy", TAlign::alTop, kGroupMinHeight);
  SetAlignMargins(gb_copy, QMargins(8, 8, 8, 0));
  gb_copy->setMinimumHeight(kGroupMinHeight);
  edt_list = new TUlvekEdit(gb_copy);
  edt_list->setObjectName(QStringLiteral("edt_list"));
  edt_submenu = new TUlvekEdit(gb_copy);
  edt_submenu->setObjectName(QStringLiteral("edt_submenu"));
  chck_report = new TUlvekCheckBox(gb_copy);
  chck_report->setObjectName(QStringLiteral("chck_report"));
  FindFormControls();

  // 2. the options
  chck_aou->hide();
  chck_report->setEnabled(RegisterFileOpen());
  chck_aou->setEnabled(chck_report->isEnabled());
  // 3.
  SvhcMode = svhcMode;
  ListKind = 0;
  // 4. the texts
  if (TAllData* all = GetAllData())
    Translations = all->GetTranslations({"btn_replist", "edt_producer_id", "btn_svhc", "acf_items", "chck_aousolo"});
  SetReportCaption(Translation("btn_replist"));
  SetEditLabel(edt_list, Translation("btn_replist", true));
  chck_report->SetCaption(Translation("acf_items"));
  chck_aou->SetCaption(Translation("chck_aousolo"));
  // 5. both edits pick from the temporary list
  for (TUlvekEdit* edit : {edt_list, edt_submenu}) {
    TStaticActions::SetupEdit(edit, TEditControlType::AEButton, -1);
    TControlData* data = AllControls().GetObject(edit);
    data->SetKind(ldTemp);
    data->OnBeforePick() = [this](QObject* sender) { BeforePick(sender); };
  }
  // The second edit gets no such handler, because its DataText is read when the report is built.
  AllControls().GetObject(edt_list)->OnAfterPick() = [this](QObject* sender) { ListChosen(sender); };
  edt_submenu->hide();
  // 6. the SVHC report: the kind is fixed, the third list chosen
  if (SvhcMode) {
    HelpContext = kSvhcHelpContext;
    edt_list->hide();
    SetReportCaption(Translation("btn_svhc"));
    SetEditLabel(edt_submenu, Translation("btn_svhc"));
    // Stands in for a user's pick: ListChosen takes the kind from this DataText, so it must be
    // written before the call.
    AllControls().GetObject(edt_list)->DataText = "[" + std::to_string(lkSVHC) + "]";
    ListChosen(edt_list);
    ShowItemsOption(true);
    FillSubChoice(lkSVHC);
    const auto rows = SubChoiceRows(lkSVHC);
    // Row numbers count from 1, so "[3]" and rows[2] are the same row, and the data and the shown
    // text must be set together. With fewer than three rows the edit stays empty.
    if (rows.size() >= 3) {
      AllControls().GetObject(edt_submenu)->DataText = "[3]";
      edt_submenu->setText(QString::fromStdString(rows[2].second));
    }
  }
  PlaceInputs();
  // 7.
  AdjustHeight({gb_copy}, 2, true);
  Loaded();
}

TReportListForm::~TReportListForm() { AllControls().RemoveControls({edt_list, edt_submenu}); }

QString TReportListForm::Translation(const char* key, bool second) const {
  const QString text = Translations ? Translations->LookupString(key, "n", second ? "t2" : "t") : QString();
  // An empty first text falls back to the key, so a caption still shows something; an empty second
  // text stays empty.
  return text.isEmpty() && !second ? QString::fromLatin1(key) : text;
}

void TReportListForm::SetEditLabel(TUlvekEdit* edit, const QString& text) {
  if (edit->LabelCaption()) edit->LabelCaption()->setText(text);
}

void TReportListForm::PlaceInputs() {
  const int width = std::max(100, gb_copy->width() - 2 * kInset);
  int y = Scaled(this, 16);
  if (SvhcMode) {
    // the label stands on the left of the edit
    edt_submenu->SetLabelPosition(TLabelPosition::lpLeft);
    edt_submenu->SetLabelSpacing(8);
    const int label = edt_submenu->LabelCaption() ? edt_submenu->LabelCaption()->sizeHint().width() + 8 : 0;
    edt_submenu->setGeometry(kInset + label, y + 4, std::max(60, width - label), kEditHeight);
    y = edt_submenu->geometry().bottom() + 8;
  } else {
    for (TUlvekEdit* edit : {edt_list, edt_submenu}) {
      // isHidden tells whether the edit itself was hidden. isVisible would be false for both edits
      // until the dialog is shown, and the layout made in the constructor would skip them.
      if (edit->isHidden()) continue;
      y += kLabelRoom;
      edit->setGeometry(kInset, y, width, kEditHeight);
      y = edit->geometry().bottom() + 8;
    }
  }
  int bottom = y;
  if (!chck_report->isHidden()) {
    chck_report->setGeometry(kInset, y, width, 20);
    bottom = chck_report->geometry().bottom();
    if (chck_aou->parentWidget() == gb_copy && !chck_aou->isHidden()) {
      chck_aou->setGeometry(kInset, chck_report->y() + Scaled(this, 20), width, 20);
      bottom = chck_aou->geometry().bottom();
    }
  }
  // At scale 1 one edit starts at 16 + 18 = 34, ends at 55 and leaves y at 63; 63 + 12 = 75 is
  // raised to 94. Two edits leave y at 110 and give 122. With both boxes below them, the lower one
  // ends at 149 and the group is 161 high.
  const int height = std::max(kGroupMinHeight, bottom + Scaled(this, 12));
  gb_copy->setMinimumHeight(height);
  gb_copy->setFixedHeight(height);
}

void TReportListForm::resizeEvent(QResizeEvent* e) {
  TReportForm::resizeEvent(e);
  if (gb_copy) PlaceInputs();
}

void TReportListForm::ShowItemsOption(bool visible) {
  chck_report->setVisible(visible);
  // Qt hides a widget when its parent changes, so the visibility has to be set after the move, not
  // before.
  if (chck_aou->parentWidget() != gb_copy) chck_aou->setParent(gb_copy);
  chck_aou->setVisible(visible);
  PlaceInputs();
  AdjustHeight({gb_copy}, 2, false);
}

// Gives key and text pairs: the mark for lkSVHC, the row id for lkMSDS, and no rows for other
// kinds or without the data. The order matters, because a pick is stored as a position and
// PickedKeys reads the rows anew to look it up.
std::vector<std::pair<RawUTF8, RawUTF8>> TReportListForm::SubChoiceRows(int kind) const {
  std::vector<std::pair<RawUTF8, RawUTF8>> rows;
  TAllData* all = GetAllData();
  if (!all) return rows;
  std::unique_ptr<TSQLUlvekTableDB> result;
  if (kind == lkSVHC) {
    if (auto lists = all->GetShared(ldSVHC)) result = lists->Select({}, "", 0, {"mark", "t"}, {});
    if (result)
      for (int r = 1; r <= result->RowCount(); ++r)
        rows.emplace_back(RawUTF8(result->GetU(r, "mark")), RawUTF8(result->GetU(r, "t")));
  } else if (kind == lkMSDS) {
    if (auto producers = all->GetShared(ldProducer)) result = producers->Select({}, "", 0, {"vyrobce"}, {});
    if (result)
      for (int r = 1; r <= result->RowCount(); ++r)
        rows.emplace_back(std::to_string(result->GetID(r)), RawUTF8(result->GetU(r, "vyrobce")));
  }
  return rows;
}

void TReportListForm::FillSubChoice(int kind) {
  TJSONRows rows;
  for (const auto& [key, value] : SubChoiceRows(kind)) AddKeyValue(key, value, rows);
  const QString title = kind == lkSVHC ? Translation("btn_svhc") : Translation("edt_producer_id");
  FillKeyValueList(rows, title.toStdString());
}

void TReportListForm::BeforePick(QObject* sender) {
  TControlData* data = AllControls().GetObject(sender);
  if (sender == edt_list) {
    FillPickerList("rlist", {}, ReportLanguage);
    return;
  }
  // Set anew at each pick, since the box may have been ticked or cleared since the last one.
  data->AddFlags() = chck_report->Checked() ? kOneRowPick : 0;
  // Kinds without a second choice stop the pick instead of opening a list left over from another
  // edit.
  if (ListKind == lkSVHC || ListKind == lkMSDS) FillSubChoice(ListKind);
  else data->ContinuePick = false;
}

void TReportListForm::ListChosen(QObject* sender) {
  const std::vector<int64_t> ids = PickedIds(AllControls().GetObject(sender)->DataText);
  const TListKindInfo* info = ids.empty() ? nullptr : ListKindInfo(static_cast<int>(ids.front()));
  // An empty pick or an unknown kind leaves the form and the earlier choice untouched.
  if (!info) return;
  ListKind = static_cast<uint8_t>(info->Kind);
  TemplateName = QString::fromLatin1(info->Template);
  OwnTemplate = HasOwnTemplate(TemplateName);
  if (Exporter) Exporter->SetTemplateMenu(OwnTemplate);
  // the templates come down while the user goes on
  const QString language = QString::fromStdString(GetState() ? GetState()->GetLanguage() : RawUTF8());
  GetItemFile(this, TemplateName, language, CommonFileOwner, {}, 0);
  if (OwnTemplate && GetState()) GetItemFile(this, TemplateName, language, GetState()->GetCustomerId(), {}, 0);
  // The items option is put away and unticked first, so that a tick made for one kind does not
  // carry over to the next; the lkSVHC branch shows it again.
  ShowItemsOption(false);
  chck_report->SetChecked(false);
  chck_aou->SetChecked(false);
  // a new kind: the second list starts empty
  if (!SvhcMode) {
    AllControls().GetObject(edt_submenu)->DataText.clear();
    edt_submenu->clear();
  }
  if (ListKind == lkSVHC) {
    ShowItemsOption(true);
    chck_report->setEnabled(RegisterFileOpen());
    chck_aou->setEnabled(RegisterFileOpen());
    edt_submenu->show();
    if (!SvhcMode) SetEditLabel(edt_submenu, Translation("btn_svhc"));
  } else if (ListKind == lkMSDS) {
    edt_submenu->show();
    SetEditLabel(edt_submenu, Translation("edt_producer_id"));
  } else {
    edt_submenu->hide();
  }
  PlaceInputs();
  AdjustHeight({gb_copy}, 2, false);
}

// Joins the keys of the picked rows with commas. For rows keyed A, B, C the pick [2,3] gives "B,C"
// with all set and "B" without. Numbers outside the rows are skipped, so [9,2] without all still
// gives "B"; no usable pick gives an empty text.
RawUTF8 TReportListForm::PickedKeys(bool all) const {
  const std::vector<int64_t> ids = PickedIds(AllControls().GetObject(edt_submenu)->DataText);
  const auto rows = SubChoiceRows(ListKind);
  RawUTF8 keys;
  for (int64_t id : ids) {
    if (id < 1 || id > static_cast<int64_t>(rows.size())) continue;
    keys += (keys.empty() ? "" : ",") + rows[static_cast<size_t>(id - 1)].first;
    if (!all) break;
  }
  return keys;
}

void TReportListForm::CheckInput(QObject*) {
  const auto label = [](TUlvekEdit* edit) { return edit->LabelCaption() ? edit->LabelCaption()->text() : QString(); };
  if (!RequireText(edt_list, edt_list->text(), label(edt_list))) return;
  // lkMSDS is not tested here: its producer may stay empty, and PickedKeys then returns no keys.
  if (ListKind == lkSVHC && !RequireText(edt_submenu, edt_submenu->text(), label(edt_submenu))) return;
  BuildReport();
}

// Returns true when the preview already holds the sheets and the caller is finished. With one
// table, its rows are moved to single and false is returned, so the caller prints it as an
// ordinary list; with no tables single stays as it was.
bool TReportListForm::BuildWorkplaceSheets(TReportPreview& preview, const RawUTF8& keys, const QString& templatePath,
                                           std::unique_ptr<TSQLUlvekTableDB>& single) {
  std::vector<TItemStatusTable> tables = CreateItemStatusTables(chck_aou->Checked(), keys, ReportLanguage, ProgressTarget());
  PostProgress({}, pkProgress, 1, 100, ProgressTarget(), WM_REPORT_PROGRESS, 5);
  WaitMs(kSheetPauseMs);
  for (TItemStatusTable& table : tables)
    if (table.Rows && !table.Rows->IDHidden()) table.Rows->IDColumnHide();
  if (tables.size() <= 1) {
    if (!tables.empty()) single = std::move(tables.front().Rows);
    return false;
  }
  // The names and captions of the first table serve the sheets of all workplaces.
  const TTexts names = ListColumnNames(*tables.front().Rows);
  const QStringList captions = BuildListCaptions(ListKind, true, keys, names, ReportLanguage);
  SetupListPreview(preview, ListKind, true, names, ReportLanguage, keys);
  for (TItemStatusTable& table : tables) {
    TReportPreview sheet(this, QString(), nullptr, true, QString(), {}, ReportLanguage);
    // SetupListPreview has worked on the main preview alone, so each sheet has to take over the
    // columns' widths and alignment from it.
    sheet.ColumnWidths = preview.ColumnWidths;
    sheet.ColumnAligns = preview.ColumnAligns;
    const QString workplace = GetAouNameById(QString::number(table.Number));
    ReportList(sheet, {table.Rows.get()}, preview.Title, preview.Subtitle + QStringLiteral(" - ") + workplace,
               {preview.Title}, captions, templatePath, true, true, true);
    preview.AppendPreview(&sheet, workplace);
    PostProgress({}, pkProgress, 1, 100, ProgressTarget(), WM_REPORT_PROGRESS, 5);
    WaitMs(kSheetPauseMs);
  }
  return true;
}

void TReportListForm::BuildReport() {
  TReportBuild build(*this);
  // A tick counts while the box can be seen; an option hidden for this kind is ignored.
  const bool withItems = chck_report->Checked() && chck_report->isVisible();
  const bool perWorkplace = withItems && ListKind == lkSVHC;
  const RawUTF8 keys = PickedKeys(perWorkplace);
  TakeChosenOutput();
  // every kind offers all outputs again, whatever the one before kept
  Exporter->SetOutputs(kReportOutputs);
  TReportPreview& preview = NewPreview(ReportCaption);
  const QString templatePath = GetItemFile(this, TemplateName, QString::fromStdString(ReportLanguage), TemplateOwner,
                                           ProgressTarget(), 1);

  // the statement lists are printed whole by their own report
  if (const QString mode = StatementListMode(ListKind); !mode.isEmpty()) {
    CreateGHSHPPreview(preview, mode, QString::fromStdString(TemplateOwner));
    return;
  }
  std::unique_ptr<TSQLUlvekTableDB> result;
  // On false, result may hold the one workplace's rows. The next line must not build the table
  // again for this case, hence its own test of perWorkplace.
  if (perWorkplace && BuildWorkplaceSheets(preview, keys, templatePath, result)) return;
  if (!perWorkplace) result = BuildListTable(ListKind, withItems, keys, ProgressTarget(), ReportLanguage);
  // result can still be null here, when no workplace gave a table, so this test has to come before
  // *result is used.
  if (NoReportData(result.get())) return;
  const TTexts names = ListColumnNames(*result);
  const QStringList captions = BuildListCaptions(ListKind, withItems, keys, names, ReportLanguage);
  SetupListPreview(preview, ListKind, withItems, names, ReportLanguage, keys);
  ReportList(preview, {result.get()}, {}, {}, {preview.Title}, captions, templatePath,
             ListKind == lkSVHC && withItems);
  // The mask can take outputs away but not add any that kReportOutputs lacks. It holds until the
  // next build, which sets the full choice again.
  if (ListKind == lkSVHC && !withItems) Exporter->SetOutputs(kReportOutputs & kSvhcOnlyOutputs);
}

void TReportListForm::closeEvent(QCloseEvent* e) {
  // the pick lists of this dialog go with it
  if (TAllData* all = GetAllData())
    if (auto temp = all->GetShared(ldTemp)) temp->DeleteAll();
  TReportForm::closeEvent(e);
}

void TReportListForm::SetFormStyle() {
  TReportForm::SetFormStyle();
  const tState* state = GetState();
  // Both boxes are null until the constructor has made them, and a styling call before that skips
  // them.
  if (chck_report && chck_aou)
    ApplyThemeToControls(state ? state->GetActiveColors() : BuiltInColors(), {chck_report, chck_aou}, {});
}

}  // namespace ulvek
