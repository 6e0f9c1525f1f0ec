/*
 * The consignment window: the lines, the IATA / IMDG declaration and the note's header on three
 * tabs, with the calculation and the printing behind them. Changes of the lines start a timer
 * whose Recalculate fills underLimit_, currentStatus_ and the conflict members; the status label,
 * the output boxes, the under-limit page and the printed header all read from these. Printing
 * checks the input, the loading and the chosen outputs before it builds pages and hands a preview
 * to the exporter. Background answers come in through HandleMessage and update the download flag
 * or the dossiers in components_.
 */
#include "modules/transport/forms/CMRForm.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>

#include "controls/AlignLayout.h"
#include "controls/Colors.h"
#include "controls/ControlRegistry.h"
#include "controls/HtmlLabel.h"
#include "controls/HtmlMarkup.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "hazard/HazardRecords.h"
#include "modules/transport/CMRDocument.h"
#include "modules/transport/CMRReports.h"
#include "modules/transport/CMRTexts.h"
#include "modules/transport/forms/CMRSubForms.h"
#include "modules/transport/forms/ConsignmentProductsConnection.h"
#include "modules/transport/forms/HTMLViewForm.h"
#include "modules/transport/forms/InstructionsDownload.h"
#include "reports/engine/ReportPreview.h"
#include "server/StaticThreads.h"
#include "server/ItemFiles.h"
#include "server/RequestBuilders.h"
#include "server/ThreadPool.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"

namespace ulvek {
namespace {

constexpr uint32_t kCMRViewFlags = 9217;
constexpr int kSearchBoxHeight = 26;
constexpr const char* kCMRTemplate = "cmr.xlsx";
constexpr const char* kInstructionFiles[] = {"pokyny_baleni_adr.pdf", "pokyny_baleni_iata.pdf",
                                             "pokyny_baleni_imdg.pdf"};

// Each window starts with an empty consignment: the list is local and never
// synchronised, so nothing stored is lost.
TBasicData* EmptiedConsignment() {
  // Called while the arguments of the base class constructor are put together, so the list is
  // already empty when the window first sees it. Without a store the result is nullptr.
  TAllData* all = GetAllData();
  TBasicData* lines = all ? all->GetObject(ldCMR) : nullptr;
  if (lines) {
    lines->EnsureTable();
    lines->DeleteAll();
  }
  return lines;
}

// Text that goes into label markup as it is written.
QString MarkupText(const QString& text) {
  QString out = text;
  // The ampersand has to be replaced first. Done last, it would hit the ampersands of the entities
  // just written, and "&lt;" would turn into "&amp;lt;".
  out.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
      .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
      .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  return out;
}

// For example "přeprava adr" becomes "Přeprava ADR".
QString CapitalisedADRCaption(const QString& text) {
  QString caption = text;
  if (!caption.isEmpty()) caption[0] = caption[0].toUpper();
  caption.replace(QStringLiteral("adr"), QStringLiteral("ADR"));
  return caption;
}

// Callers pick entries by position, so the order in the translator row matters. They read with
// value(), which gives an empty text or a fallback when the list is too short.
QStringList TranslatorList(const char* key, const char* field) {
  QStringList out;
  for (const RawUTF8& item : TextToRawUTF8Array(TranslatorField(key, field))) out << Utf8ToQ(item);
  return out;
}

}  // namespace

// Status 4 goes before everything else: it shows the conflict text and never a link. Any other
// status takes its wording from the list by position. Only 2 and 3 without a tank line add the
// second line, a link with the summary; status 2 with a tank line therefore shows its wording
// alone.
TCMRStatusLabel CMRStatusLabel(uint8_t status, bool exempt, bool tank, const QString& caption,
                               const QStringList& wording, const QString& summary, const QString& conflict,
                               TColor themeFont) {
  TCMRStatusLabel label;
  label.Color = exempt ? themeFont : TColor(255);
  const QString first = QStringLiteral("<C><T:%1>%2<br><FC:%3>%4</FC></C>");
  const QString head = MarkupText(caption);
  if (status == 4) {
    label.Color = 255;
    // The number is filled in first and the three texts together in one call, so a "%3" inside a
    // caption is not taken for a placeholder.
    label.Markup = first.arg(10).arg(head, ColorToHTML(255), MarkupText(conflict));
    return label;
  }
  const QString words = MarkupText(wording.value(status));
  label.Markup = first.arg(10).arg(head, ColorToHTML(label.Color), words);
  if ((status == 2 || status == 3) && !tank) {
    label.Link = true;
    label.Markup += QStringLiteral("<BR><C>%1<a:#><B><FC:%2> %3</FC></B></a></C>")
                        .arg(QString(), QString::number(10), MarkupText(summary));
  }
  return label;
}

// Steps get smaller towards the end: 10 up to position 19, 5 up to 39, 2 up to 79, then 1. The sum
// is capped at 100, so position 15 gives 10, 99 gives 1 and 100 gives 0.
int CMRDownloadProgressStep(int position) {
  const int step = position <= 19 ? 10 : position <= 39 ? 5 : position <= 79 ? 2 : 1;
  return std::min(100, position + step) - position;
}

// ---------------------------------------------------------------------------
// creation

TvtCMRForm::TvtCMRForm(QWidget* owner)
    : TvtEditForm(owner, nullptr, kCMRViewFlags, 0, nullptr, EmptiedConsignment()) {
  setObjectName(QStringLiteral("vtCMRForm"));
  TCMRClass::InitUlimitRecord(underLimit_);
  currentStatus_ = 0;
  HelpContext = 500;
  // room for the two lines of the status label
  const int extra = 20;
  PanelTop->resize(PanelTop->width(), PanelTop->height() + extra);
  // Kept as the least height of the bar: ArrangeDeclaration lets it grow with the status text and
  // shrink back, but not below this.
  topPanelHeight_ = PanelTop->height();
  SetAlignMargins(edt_search, QMargins(4, 6, 8, 6 + extra));

  BuildInstructionsMenu();
  BuildStatusLabel();

  SubFormPanel = MakeAligned<TUlvekPanel>(this, "SubFormPanel", TAlign::alClient);
  SubFormPanel->hide();
  HeaderForm = new Tcmrsubform(SubFormPanel);
  DeclarationForm = new Tiatasubform(SubFormPanel);
  SetAlign(HeaderForm, TAlign::alClient);
  SetAlign(DeclarationForm, TAlign::alClient);
  HeaderForm->hide();

  BuildTabs();
  statusTexts_ = TranslatorList("cmrstat", "v");
  captions_ = TranslatorList("cmrvals", "v");

  // the export button builds the documents into the preview
  FOwnTemplate = CheckReportTemplate(QString::fromLatin1(kCMRTemplate));
  TExporterSetup exporter;
  exporter.ReportName = QStringLiteral("ches");
  exporter.Outputs = kListOutputs;
  exporter.TemplateMenu = FOwnTemplate;
  exporter.MainButton = btn_export;
  // The exporter in place is destroyed before the next one is created. A plain assignment would
  // create the new one first, and both would exist for a moment with the same button.
  FExporter.reset();
  FExporter = CreateExporter(this, exporter);
  if (FExporter) FExporter->OnBeforeExport = [this] { PrintDocuments(); };
  else if (btn_export) btn_export->OnClick = [this] { PrintDocuments(); };
  btn_export->show();
  const QString language = Utf8ToQ(GetState() ? GetState()->GetLanguage() : RawUTF8("CZ"));
  // fetched ahead, so that printing does not wait for it
  (void)GetItemFile(this, QString::fromLatin1(kCMRTemplate), language, CommonFileOwner, nullptr, 0);
  if (FOwnTemplate) (void)GetItemFile(this, QString::fromLatin1(kCMRTemplate), language, TemplateOwner(), nullptr, 0);

  HeaderForm->edt_no->setText(QString::number(CMRNumberBase()));
  SetFormStyle();
  PanelTop->SetCaption(CMRTranslation("btn_cmr", "h", QStringLiteral("Nákladní list")));
  SetViewOnly(true);
  ConnectLineChanges();
  Recalculate();
  HeaderForm->chck_iata->show();
  HeaderForm->chck_imdg->show();
}

TvtCMRForm::~TvtCMRForm() {
  // Set before anything is taken down, so that a recalculation or a dossier answer still waiting
  // finds the flag and does nothing.
  closing_ = true;
  if (InstructionsButton) AllControls().RemoveControls({InstructionsButton});
}

void TvtCMRForm::BuildInstructionsMenu() {
  InstructionsButton = CreateInstructionsButton(PanelBottomLeft, btn_check, this);
  const QString caption = InstructionsButton->Caption();
  auto* menu = new TUlvekMenuPopup(this);
  menu->setObjectName(QStringLiteral("InstructionsPopup"));
  // The position becomes the item's Tag, and OpenInstructions uses it as an index into
  // kInstructionFiles. The order here and there must stay the same.
  const char* kinds[] = {"ADR", "IATA", "IMDG"};
  for (int tag = 0; tag < 3; ++tag) {
    TMenuItem* item = menu->Items()->Add(caption + QLatin1Char(' ') + QLatin1String(kinds[tag]),
                                         [this](TMenuItem* sender) { OpenInstructions(sender->Tag); });
    item->Tag = tag;
    item->setObjectName(QStringLiteral("instructions_") + QLatin1String(kinds[tag]));
  }
  InstructionsButton->DropDownPopup = menu;
  InstructionsButton->DropDownButton = true;
}

void TvtCMRForm::BuildStatusLabel() {
  StatusText = new THtmlLabel(PanelTop);
  StatusText->setObjectName(QStringLiteral("StatusText"));
  StatusText->SetAutoHeight(false);  // the window sizes it to its text
  QFont font = StatusText->font();
  font.setPointSize(11);
  StatusText->setFont(font);
  StatusText->setGeometry(270, 3, 370, 90);
  StatusText->SetAlignment(Qt::AlignHCenter | Qt::AlignTop);
  connect(StatusText, &THtmlLabel::LinkClicked, this, [this](const QString&) { ShowUnderLimit(); });
  // A text that needs more or fewer lines changes the height of the top bar, so the layout is done
  // again.
  connect(StatusText, &THtmlLabel::TextResized, this, [this] { ArrangeDeclaration(); });
  StatusText->show();
}

void TvtCMRForm::BuildTabs() {
  TabSet = new TUlvekTabSet(this);
  TabSet->setObjectName(QStringLiteral("TabSet"));
  TabSet->resize(width(), 28);
  // below the top panel
  TabSet->move(0, PanelTop->geometry().bottom() + 1);
  SetAlign(TabSet, TAlign::alTop);
  SetAlignMargins(TabSet, QMargins(6, 4, 6, 0));
  const QStringList captions = TranslatorList("cmrvals", "t");
  const QString fallback[] = {QStringLiteral("Položky"), QStringLiteral("IATA / IMDG"), QStringLiteral("Nákladní list")};
  for (int i = 0; i < 3; ++i) {
    TUlvekTab* tab = TabSet->AddTab(captions.value(i, fallback[i]) + QLatin1Char(' '));
    tab->Tag = i;
  }
  TabSet->SelectTab(0);
  // Assigned after the first tab is selected, so building the tabs does not run SwitchTab.
  TabSet->OnChange = [this] { SwitchTab(); };
  Realign(this);
}

void TvtCMRForm::ConnectLineChanges() {
  // a change of the lines recalculates once the grid has settled
  if (!recalcTimer_) {
    // Created once and kept. With an interval of 0 it fires when control is back in the event
    // loop, and starting it again while it waits only restarts it: ten inserted rows in one go
    // lead to one calculation.
    recalcTimer_ = new QTimer(this);
    recalcTimer_->setSingleShot(true);
    recalcTimer_->setInterval(0);
    connect(recalcTimer_, &QTimer::timeout, this, [this] {
      if (!closing_) Recalculate();
    });
  }
  // The watcher is the context object of the connections below. Deleting it drops the old ones, so
  // this method can run again, as it does from the constructor and from FirstActivate, without a
  // signal being handled twice.
  delete modelWatch_;
  modelWatch_ = new QObject(this);
  QAbstractItemModel* model = Wrapper();
  if (!model) return;
  const auto later = [this] { recalcTimer_->start(); };
  connect(model, &QAbstractItemModel::modelReset, modelWatch_, later);
  connect(model, &QAbstractItemModel::rowsInserted, modelWatch_, later);
  connect(model, &QAbstractItemModel::rowsRemoved, modelWatch_, later);
  // An empty role list means in Qt that any role may have changed, so it counts as a change of the
  // line.
  connect(model, &QAbstractItemModel::dataChanged, modelWatch_,
          [later](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            // check marks and painting change no line
            if (roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole)) later();
          });
  OnRecordChanged = [later](QObject*) { later(); };
}

void TvtCMRForm::showEvent(QShowEvent* e) {
  TvtEditForm::showEvent(e);
  if (firstActivation_) {
    // Cleared before the call, so that another show event arriving during FirstActivate cannot run
    // it a second time.
    firstActivation_ = false;
    FirstActivate();
  }
}

void TvtCMRForm::FirstActivate() {
  // The numbers are positions in captions_, counted from 0: edt_no takes the third entry. A
  // missing entry leaves the caption empty.
  const std::pair<TUlvekEdit*, int> labels[] = {{HeaderForm->edt_no, 2},
                                                {HeaderForm->edt_issue, 3},
                                                {HeaderForm->edt_lang, 4},
                                                {HeaderForm->edt_car, 5},
                                                {HeaderForm->dt_datum, 1}};
  for (const auto& [edit, index] : labels) edit->LabelCaption()->setText(captions_.value(index));
  HeaderForm->show();
  SelectTab(0);
  SwitchTab();
  setMinimumSize(std::max(minimumWidth(), 850), std::max(minimumHeight(), 538));
  if (width() < 850 || height() < 538) resize(std::max(width(), 850), std::max(height(), 538));
  HeaderForm->edt_no->setReadOnly(true);
  ConnectLineChanges();
  Recalculate();
}

void TvtCMRForm::SelectTab(int index) {
  if (TabSet && TabSet->ActiveTabIndex() != index) TabSet->SelectTab(index);
  // Called even when the tab was active already, since no selection takes place then. A second run
  // after a real change does no harm, because SwitchTab only derives visibility from the active
  // tab.
  SwitchTab();
}

void TvtCMRForm::SwitchTab() {
  const int tab = TabSet ? TabSet->ActiveTabIndex() : 0;
  // Tabs 1 and 2 share this panel and show one of the two forms in it. On tab 0 the panel is
  // hidden, and whichever form is visible inside it is hidden along with it.
  SubFormPanel->setVisible(tab == 1 || tab == 2);
  HeaderForm->setVisible(tab == 2);
  DeclarationForm->setVisible(tab != 2);
  gb_vt->setVisible(tab == 0);
  edt_search->setVisible(tab == 0);
  // The window goes first: the panel gets its new size there, and its own children are laid out
  // within that size.
  Realign(this);
  Realign(SubFormPanel);
}

void TvtCMRForm::resizeEvent(QResizeEvent* e) {
  TvtEditForm::resizeEvent(e);
  ArrangeDeclaration();
}

void TvtCMRForm::ArrangeDeclaration() {
  if (DeclarationForm) DeclarationForm->Arrange();
  if (StatusText && PanelTop) {
    // beside the top panel's caption, up to the search box; the panel grows with the text
    const int left = PanelTop->fontMetrics().horizontalAdvance(PanelTop->Caption()) + 24;
    const int right = edt_search && edt_search->isVisible() ? edt_search->x() - 8 : PanelTop->width() - 8;
    StatusText->move(left, 3);
    StatusText->resize(std::max(200, right - left), std::max(StatusText->TextHeight() + 4, 20));
    // With a text height of 100 the label is 104 high and starts at 3, so the bar needs 110. The
    // search box then gets a bottom margin of 110 - 6 - 26 = 78 and keeps its height.
    const int needed = std::max(topPanelHeight_, StatusText->y() + StatusText->height() + 3);
    // This test ends the chain: the new layout can lead back here through the label's resize
    // signal, and the second pass then finds the height it needs.
    if (PanelTop->height() != needed) {
      PanelTop->resize(PanelTop->width(), needed);
      PanelTop->setMinimumHeight(needed);
      // the search box keeps its height at the top of the taller bar
      SetAlignMargins(edt_search, QMargins(4, 6, 8, std::max(6, needed - 6 - kSearchBoxHeight)));
      Realign(PanelTop);
      Realign(this);
    }
  }
}

void TvtCMRForm::SetFormStyle() {
  TvtEditForm::SetFormStyle();
  // The style can only be carried over to the header's labels once that form exists.
  if (!HeaderForm) return;
  const TUlvekColors theme = ActiveTheme();
  if (StatusText) StatusText->SetFontColor(theme.Font);
  HeaderForm->lbl_iata->setText(HeaderForm->lbl_adr->text());
  HeaderForm->lbl_imdg->setText(HeaderForm->lbl_adr->text());
}

// ---------------------------------------------------------------------------
// the calculation

void TvtCMRForm::Recalculate() {
  // Calculated into a local record and moved over when complete, so underLimit_ holds the earlier
  // result until then. The same transport object goes to both checks, which lets them judge the
  // same rows.
  TUlimitRecord r;
  TCMRClass::InitUlimitRecord(r);
  TTransportRows transport;
  TCMRClass::ComputeUnderLimit(components_, MessageTarget(), r, transport);
  underLimit_ = std::move(r);
  currentStatus_ = TCMRClass::NoteStatus(underLimit_);
  RawUTF8 message;
  TMixedLoadingConflict conflict;
  if (!TCMRClass::CheckMixedLoading(message, &conflict, transport)) {
    // Overrides the status just derived from the points: a forbidden loading matters more than any
    // exemption.
    currentStatus_ = 4;
    conflictMessage_ = message;
    conflict_ = conflict;
  } else {
    conflictMessage_.clear();
    conflict_ = {};
    // Forgotten once the loading is allowed again, so the same conflict is announced anew if it
    // comes back later.
    lastShownConflict_.clear();
  }
  UpdateStatusLabel();
  const TCMROutputs outputs = TCMRClass::CommonOutputs(underLimit_);
  const std::pair<TUlvekCheckBox*, QLabel*> boxes[] = {{HeaderForm->chck_adr, HeaderForm->lbl_adr},
                                                       {HeaderForm->chck_iata, HeaderForm->lbl_iata},
                                                       {HeaderForm->chck_imdg, HeaderForm->lbl_imdg}};
  const TCMROutput kinds[] = {oCMR, oIATA, oIMDG};
  // an empty consignment forbids nothing: the boxes keep their choice until a line decides
  const bool noLines = underLimit_.Rows.empty();
  for (size_t i = 0; i < 3; ++i) {
    // If the lines allow oCMR only, the IATA and IMDG boxes are unticked and disabled and their
    // labels appear. A box that becomes allowed again is enabled but stays unticked until the user
    // ticks it.
    const bool allowed = noLines || outputs.Has(kinds[i]);
    boxes[i].first->setEnabled(allowed);
    if (!allowed) boxes[i].first->SetChecked(false);
    boxes[i].second->setVisible(!allowed);
  }
  // after the label and boxes: the dialog must not find them stale
  if (currentStatus_ == 4) ShowConflict(false);
}

void TvtCMRForm::ShowConflict(bool always) {
  if (conflictMessage_.empty()) return;
  // a forbidden road carriage shows in the label; a refused print says it too
  if (!conflict_.Found && !always) return;
  // Recalculate runs after each change of the lines, and without this test the same dialog would
  // come up on every edit while the conflict lasts. A different pair gives a different message and
  // is shown.
  if (!always && conflictMessage_ == lastShownConflict_) return;
  // Stored before the dialog opens, so a calculation that runs while it is open does not open
  // another one for the same message.
  lastShownConflict_ = conflictMessage_;
  ++conflictDialogs_;
  if (conflict_.Found) {
    ShowMixedLoadingConflict(this, conflict_);
  } else {
    EUlvekException error({Utf8ToQ(conflictMessage_)}, ERR_custom, GetAllData(), this);
    error.Show();
  }
}

void TvtCMRForm::UpdateStatusLabel() {
  const QString caption = CapitalisedADRCaption(HeaderForm->chck_adr->Caption());
  // One line in the state asTank is enough to keep the link off the label.
  const bool tank = TCMRClass::CountAdrState(underLimit_, asTank) > 0;
  const TCMRStatusLabel label =
      CMRStatusLabel(currentStatus_, TCMRClass::IsExempt(underLimit_), tank, caption, statusTexts_,
                     Utf8ToQ(TCMRClass::UnderLimitSummary(underLimit_)), Utf8ToQ(conflictMessage_), ActiveTheme().Font);
  StatusText->setProperty("statusColor", static_cast<qulonglong>(label.Color));
  StatusText->SetText(label.Markup);
  ArrangeDeclaration();
}

bool TvtCMRForm::LoadingRefused() {
  RawUTF8 message;
  TMixedLoadingConflict conflict;
  // Checked afresh and not read from currentStatus_, because a change of the lines may still be
  // waiting for the timer. The dialog appears even if this conflict was shown before, since the
  // user has just asked for something that is refused.
  if (TCMRClass::CheckMixedLoading(message, &conflict)) return false;
  conflictMessage_ = message;
  conflict_ = conflict;
  ShowConflict(true);
  return true;
}

void TvtCMRForm::ShowUnderLimit() {
  if (LoadingRefused()) return;
  TPodlimitViewForm view(this);
  QString text = StatusText->Text();
  // Breaks and closing centre marks become or gain a blank before the markup is stripped;
  // otherwise the words on both sides would run together in the caption. The simplified() call
  // then removes the surplus blanks.
  text.replace(QStringLiteral("<br>"), QStringLiteral(" "), Qt::CaseInsensitive)
      .replace(QStringLiteral("</C>"), QStringLiteral(" </C>"));
  view.PanelTop->SetCaption(StripLabelMarkup(text).simplified());
  view.SetContent(TCMRClass::UnderLimitRowsJSON(underLimit_));
  view.ShowModal();
}

// ---------------------------------------------------------------------------
// printing

bool TvtCMRForm::CheckInputs() {
  TBasicData* lines = FData;
  const bool empty = !lines || lines->UpdateRowCount() == 0;
  if (empty) {
    // The tab is changed before the message and the focus, so that the user sees the place that
    // needs input.
    SelectTab(0);
    QString items = Texts().Text("items", "t");
    if (items.isEmpty()) items = CMRTranslation("items", "t", QStringLiteral("položky"));
    if (!items.isEmpty()) items[0] = items[0].toUpper();
    EUlvekException error({items}, Err_Empty, GetAllData(), this);
    error.Show();
    vt->setFocus();
    return false;
  }
  // Both are needed: a text in the field is not enough while the form yields no language code for
  // it.
  if (HeaderForm->edt_lang->text().trimmed().isEmpty() || HeaderForm->Language().empty()) {
    SelectTab(2);
    EUlvekException error({HeaderForm->edt_lang->LabelCaption()->text()}, Err_Empty, GetAllData(), this);
    error.Show();
    HeaderForm->edt_lang->setFocus();
    return false;
  }
  return true;
}

void TvtCMRForm::ReadHeader(TCMRDataRecord& header) const {
  // the first row a pick kept, without brackets
  const auto reference = [](TUlvekEdit* edit) {
    const TTexts picked = TextToRawUTF8Array(Tcmrsubform::StoredValue(edit));
    // A stored "[12,15]" gives "12". A value that yields no array entries is used itself, without
    // its brackets, so an empty field stays empty.
    return picked.empty() ? StripBrackets(TrimUTF8(Tcmrsubform::StoredValue(edit))) : TrimUTF8(picked.front());
  };
  header.Number = HeaderForm->edt_no->text().trimmed();
  header.Sender = reference(HeaderForm->edt_supl);
  header.Carrier = reference(HeaderForm->edt_carrier);
  header.Recipient = reference(HeaderForm->edt_recip);
  header.LoadingPlace = reference(HeaderForm->edt_load);
  header.UnloadingPlace = reference(HeaderForm->edt_unload);
  header.Vehicle = reference(HeaderForm->edt_car);
  header.Date = HeaderForm->dt_datum->Date();
  header.IssuePlace = HeaderForm->edt_issue->text().trimmed();
  // The quantity is passed on only for an exempt consignment; otherwise the header carries 0. This
  // and the points come from the last Recalculate, not from the grid.
  header.CountedQuantity = TCMRClass::IsExempt(underLimit_) ? TCMRClass::CountedQuantity(underLimit_) : 0;
  header.Points = TCMRClass::TotalPoints(underLimit_);
  header.CategoryPoints = TCMRClass::PointsByCategory(underLimit_);
  header.Language = HeaderForm->Language();
  header.Status = currentStatus_;
  header.WantADR = HeaderForm->chck_adr->Checked();
  header.WantIATA = HeaderForm->chck_iata->Checked();
  header.WantIMDG = HeaderForm->chck_imdg->Checked();
  // The same two statuses for which the label can offer its link. With status 2 and the ADR box
  // unticked no such document is wanted.
  header.WantDocument = header.WantADR && (currentStatus_ == 2 || currentStatus_ == 3);
  header.IataTgw = DeclarationForm->edt_iatatgw->text().trimmed();
  header.IataAdd = DeclarationForm->edt_iataadd->text().trimmed();
  header.ImdgVehicle = DeclarationForm->edt_imdgvehicle->text().trimmed();
  header.ImdgCargoPackage = DeclarationForm->cmb_cargopackage->ItemIndex();
  header.ImdgCargoState = DeclarationForm->cmb_cargostate->ItemIndex();
  header.ImdgCargoType = DeclarationForm->cmb_cargotyp->ItemIndex();
}

void TvtCMRForm::PrintDocuments() {
  SetModalResult(0);
  const RawUTF8 owner = FExporter ? FExporter->ReportTemplateOwner() : RawUTF8();
  const RawUTF8 templateOwner = owner.empty() ? RawUTF8(CommonFileOwner) : owner;
  // Used on each early way out and in both handlers below, so the exporter does not keep a preview
  // from an unfinished run.
  const auto stop = [this] {
    if (FExporter) FExporter->FreePreview();
  };
  // The checks run from the lines and the language over the loading to the outputs, and the first
  // one that fails ends the printing. The user thus gets one message at a time, and nothing is
  // fetched or built for a note that cannot be printed.
  if (!CheckInputs()) return stop();
  if (LoadingRefused()) return stop();
  if (!HeaderForm->HasOutput()) {
    SelectTab(2);
    EUlvekException error({}, Err_output, GetAllData(), this);
    error.Show();
    return stop();
  }
  TCMRDataRecord header;
  ReadHeader(header);
  documentLanguage_ = header.Language;
  const RawUTF8 language = documentLanguage_;
  std::vector<nlohmann::ordered_json> pages = BuildCMRDocument(this, header, components_, underLimit_);
  if (pages.empty()) return stop();
  const QString path =
      GetItemFile(this, QString::fromLatin1(kCMRTemplate), Utf8ToQ(language), templateOwner, MessageTarget(), 1);
  if (path.isEmpty()) {
    EUlvekException error({QString::fromLatin1(kCMRTemplate)}, Err_Template, GetAllData(), this);
    error.Log();
    error.Show();
    return stop();
  }
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor when the method is left, also after an exception. It is declared outside
  // the try block, so the wait cursor is still on while the handlers run.
  struct TRestoreCursor {
    ~TRestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
  } restore;
  try {
    const QString caption = PanelTop->Caption();
    auto preview = std::make_unique<TReportPreview>(this, caption, nullptr, true, QStringLiteral("cmr"),
                                                    MessageTarget(), language, GetAllData());
    CreateCMRPreview(*preview, pages, path, caption);
    preview->Outputs = kListOutputs;
    if (FExporter) {
      // The title has to be read before the next line, because the move leaves preview null.
      FExporter->SetTitle(preview->OutputFileName.isEmpty() ? caption : preview->OutputFileName);
      FExporter->SetPreview(std::move(preview));
    }
  } catch (const EUlvekException& e) {
    stop();
    // The program's own exceptions are logged and shown to the user; other standard exceptions are
    // only logged.
    EUlvekException shown = e;
    shown.Log();
    shown.Show();
  } catch (const std::exception& e) {
    stop();
    TUlvekLog::Family().Add(sllError, std::string("consignment note: ") + e.what());
  }
}

// ---------------------------------------------------------------------------
// packing instructions and background answers

void TvtCMRForm::OpenInstructions(int tag) {
  // The range test protects the array access below. A running download blocks another, since the
  // file name and the flag are kept for one at a time.
  if (downloading_ || tag < 0 || tag > 2) return;
  instructionsFile_ = QString::fromLatin1(kInstructionFiles[tag]);
  downloading_ = OpenInstructionsFile(this, instructionsFile_, MessageTarget(), StatusBar());
}

int64_t TvtCMRForm::HandleMessage(const TWindowMessage& message) {
  if (message.Msg == WM_DOWNLOAD_NOTIFICATION) return DownloadNotification(message);
  if (message.Msg == WM_PENDING_CALLBACK) return PendingCallback(message);
  return TvtEditForm::HandleMessage(message);
}

int64_t TvtCMRForm::DownloadNotification(const TWindowMessage& message) {
  downloading_ = InstructionsDownloadNotice(this, message, StatusBar(), downloading_, true);
  return 1;
}

int64_t TvtCMRForm::PendingCallback(const TWindowMessage& message) {
  if (closing_) return 1;
  TThreadProgressInfo info;
  DecodeProgressMessage(message, info);
  // Messages of other kinds are taken as done. All ways out of this method return 1, so nothing
  // goes on to the base class.
  if (info.Text != "dossier") return 1;
  TThreadPool* pool = ToolkitThreadPool();
  // The pool may no longer know the thread, or it may be of another type; both give null. The
  // shared pointer keeps the thread alive while its answer is read.
  auto thread = pool ? std::dynamic_pointer_cast<THTTPThread>(pool->FindById(info.ThreadId)) : nullptr;
  if (!thread) return 1;
  const RawUTF8 answer = TrimUTF8(thread->GetAnswer());
  if (answer.empty()) return 1;
  // The answer of a THTTPLocalPendingThread is not put into the dossier pool, though it is still
  // evaluated below like the others.
  if (!dynamic_cast<THTTPLocalPendingThread*>(thread.get())) TSeam<IDossierPool>::Get()->Add(answer);
  try {
    const nlohmann::ordered_json doc = ParseJson<nlohmann::ordered_json>(answer);
    // The document may come bare or as the first element of an array; further elements are not
    // read.
    const nlohmann::ordered_json& body = doc.is_array() && !doc.empty() ? doc.front() : doc;
    if (!body.is_object() || !body.contains("eccsid")) return 1;
    // The reference may be a text such as "[12]" or the number 12. Both are brought to a text
    // first and give 12.
    const int64_t eccsid = ReferenceNumber(body["eccsid"].is_string() ? body["eccsid"].get<std::string>()
                                                                      : body["eccsid"].dump());
    const int index = IndexOfItemInfo(components_, eccsid);
    // No component carries this number, for example because its line is gone by now, so the answer
    // has nowhere to go.
    if (index < 0) return 1;
    const auto part = [&body](const char* key) {
      if (!body.contains(key)) return RawUTF8();
      // A text is taken as it is, anything else is written out as JSON first. An array with one
      // object thus loses its brackets and leaves the object; an absent member gives an empty
      // text.
      return StripBrackets(body[key].is_string() ? body[key].get<std::string>() : body[key].dump());
    };
    // A document without its own id is filed under its eccsid. A quoted id works too, since
    // ReferenceNumber removes the quotes that dump() writes.
    const int64_t id = body.contains("id") ? ReferenceNumber(body["id"].dump()) : eccsid;
    ParseDossierJSON(components_[static_cast<size_t>(index)].Dossier, part("Dossier"), part("Study"), id);
  } catch (const std::exception&) {
    // an answer that does not parse belongs to nobody here
  }
  return 1;
}

}  // namespace ulvek
