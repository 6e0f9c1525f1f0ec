/*
 * Runs the dialog that exports one register file or imports data into it; mode 1 is import, any
 * other value is export. The constructor finds the file among the open tables or opens it, and OK
 * leads to RunExport, which finishes before it returns, or to RunImport, which only starts the
 * work. What an import ends with arrives later as thread messages to target_: an upload
 * notification leads to a request for the custom import, and pending callbacks bring the server's
 * answers. pendingUpload_ and tableImport_ hold the job being waited for and are cleared once it
 * is settled, so late messages find nothing to act on. FormDestroy ends outstanding work before it
 * closes tables that this dialog opened.
 */
#include "views/exchange/forms/ImportForm.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "controls/WindowUtils.h"
#include "data/base/DialogResult.h"
#include "data/base/LogDropped.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "reports/MessageTable.h"
#include "server/DataModule.h"
#include "data/text/JsonUtils.h"
#include "server/HTTPThread.h"
#include "server/PendingMessages.h"
#include "server/StaticThreads.h"
#include "server/RegisterFiles.h"
#include "server/RequestBuilders.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

// Used for both the top caption panel and the bottom button panel; ShowGroups reads their real
// heights when it sizes the form.
constexpr int kImportPanelHeight = 41;
constexpr int kImportStripHeight = 8;
constexpr int kImportStatusHeight = 25;
constexpr TColor kImportStatusColor = 15459546;

using json = nlohmann::ordered_json;

// The answer of a finished job as the object it carries: a "result" text is
// read again, one pair of enclosing brackets is dropped.
json CustomImportAnswer(const RawUTF8& answer) {
  // Unwraps in two steps without throwing: {"result":"[{\"status\":\"Ok\"}]"} first yields the
  // inner text, which parses to an array of one element and ends as {"status":"Ok"}. An array of
  // two or more elements, or text that does not parse, gives a null value, which the caller tests
  // with is_object.
  RawUTF8 text = TrimUTF8(answer);
  json v = ParseJson<json>(text, nullptr, false);
  if (v.is_object() && v.contains("result") && v["result"].is_string()) {
    text = TrimUTF8(v["result"].get<std::string>());
    v = ParseJson<json>(text, nullptr, false);
  }
  // The JSON library's assignment takes its operand by value, so the element is copied out before
  // the array holding it is replaced.
  if (v.is_array() && v.size() == 1) v = v[0];
  return v.is_object() ? v : json();
}

// A missing member gives an empty text. A string comes without its quotes and any other value as
// its JSON text, so the number 5 gives "5". The member is looked up regardless of case, so
// "caption" and "Caption" reach the same one.
QString AnswerText(const json& answer, const char* key) {
  const json* v = FindMemberNoCase(answer, key);
  if (!v) return {};
  return v->is_string() ? Utf8ToQ(v->get<std::string>()) : Utf8ToQ(v->dump());
}

// The default texts of the lists when the translator has none.
constexpr const char* kTypeItemsExport = R"(["Excel","JSON","Přehled položek"])";
// The position in the list is what the code compares with etExcel, etJson and etThird, so a
// translated list must keep this order too.
constexpr const char* kTypeItemsImport = R"(["Excel","JSON","Import"])";
// The selected position is passed on as the amount kind (0..5) of the workbook import, so these
// six texts must stay in the order of the kinds.
constexpr const char* kAmountItems =
    R"(["Počet balení - rozpracováno","Množství - rozpracováno","Počet balení - skladem","Množství - skladem","Počet balení - průměr","Množství - průměr"])";

}  // namespace

// The order matters: the controls exist before the mode is applied, Mode is set before FillLists
// picks its default texts, and registerName_ is known before it goes into the caption and the
// proposed file name. When the server or the file is not available the constructor returns early,
// with Ready false and the lists unfilled.
TImportForm::TImportForm(QWidget* owner, int64_t fileId, int mode) : TUlvekAppForm(owner), fileId_(fileId) {
  // 1. the form, its status panels and mode
  setObjectName(QStringLiteral("ImportForm"));
  setWindowFlag(Qt::Window, true);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  resize(kClientWidth, kClientHeight);
  BuildComponents();
  StatusBar->SetupPanels({20, 20, 20, 20}, {true, true, true, true}, true);
  for (int i = 0; i < 4; ++i)
    if (TLabelPanel* panel = StatusBar->GetPanel(i)) panel->SetTyp(TLabelPanelTyp::lptHTML);
  Mode = static_cast<uint8_t>(mode);
  SetModalResult(0);
  Imported = false;
  // The uploads and requests started here report to this target. Messages other than these two
  // kinds are answered with 0.
  target_ = TMessageTarget::Attach(this, [this](const TWindowMessage& m) -> int64_t {
    switch (m.Msg) {
      case WM_UPLOAD_NOTIFICATION: return CustomUploadNotification(m);
      case WM_PENDING_CALLBACK: return PendingCallback(m);
      default: return 0;
    }
  });
  // 2. ready when the server answers and the file is open
  Ready = CheckServerAvailable(this, false);
  if (Ready) {
    FileTable = OpenFileTable(fileId);
    Ready = FileTable != ldNone;
  }
  if (!Ready) {
    // The form is still being constructed, so closing waits for the event loop. With the form as
    // context object the call is dropped if the form is destroyed first.
    QTimer::singleShot(0, this, [this] { close(); });
    return;
  }
  // Without a matching table the name stays empty; captions, questions and the export folder all
  // use it.
  if (TAllData* all = GetAllData())
    if (auto* items = dynamic_cast<TTableData*>(all->GetObject(FileTable))) registerName_ = items->Name;
  // 3. translation and lists
  Loaded();
  TStaticActions::SetDropDownList(cmb_importtyp);
  TStaticActions::SetDropDownList(cmb_importexcel);
  TStaticActions::SetupEdit(edt_file, TEditControlType::AEText, -1);
  FillLists();
  // 4. the mode
  if (Mode == 1) {
    PanelTop->SetCaption(QStringLiteral("Import"));
    edt_file->setReadOnly(true);
    btn_FileImport->setVisible(true);
    // An import may have its own text for the third entry, while the rest of the translated list
    // is shared with the export. The selection is saved before the list is set again and restored
    // afterwards.
    const QString third = Utf8ToQ(ExchangeTranslatorValue("cmb_importtyp", "t2"));
    if (!third.isEmpty() && !cmb_importtyp->Items().isEmpty()) {
      QStringList items = cmb_importtyp->Items();
      items.last() = third;
      const int index = cmb_importtyp->ItemIndex();
      cmb_importtyp->SetItems(items);
      cmb_importtyp->SetItemIndex(index);
    }
  } else {
    PanelTop->SetCaption(QStringLiteral("Export"));
    btn_FileImport->setVisible(false);
    // An export starts with the register name made usable as a file name, and the user may edit
    // it. In import mode the field is read-only and filled by the file dialog.
    edt_file->setText(SafeFileName(registerName_));
  }
  ShowGroups({gb_import, gb_copy});
  // 5. the rest
  btn_ok->OnClick = [this] { OnOKClick(); };
  // Appends to the word set for the mode, giving for example "Import: " followed by the register
  // name; the window title then copies the finished text.
  PanelTop->SetCaption(PanelTop->Caption() + QStringLiteral(": ") + registerName_);
  setWindowTitle(PanelTop->Caption());
  MessagePanel = ProgressPanel;
  cmb_importtypClick();
  // Has to follow ShowGroups, which resized the form to its visible groups; that height becomes
  // the smallest allowed.
  setMinimumHeight(height());
  CopyHelpCaption();
}

TImportForm::~TImportForm() { FormDestroy(); }

void TImportForm::BuildComponents() {
  PanelTop = MakeAligned<TLabelPanel>(this, "PanelTop", TAlign::alTop, kImportPanelHeight);
  PanelTop->SetAlignment(TAlignment::taLeftJustify);
  PanelTop->SetIndent(12);
  StatusBar = MakeAligned<TUlvekStatusBar>(this, "StatusBar", TAlign::alBottom, kImportStatusHeight);
  StatusBar->SetColor(kImportStatusColor);
  PanelBottom = MakeAligned<TUlvekPanel>(this, "PanelBottom", TAlign::alBottom, kImportPanelHeight);
  PanelBottom->SetColor(clSilver);
  PanelBottom->SetMargin(kImportStripHeight);
  PanelBottomRight = MakeAligned<TLabelPanel>(PanelBottom, "PanelBottomRight", TAlign::alRight, 164);
  btn_ok = MakeAligned<TUlvekSVGButton>(PanelBottomRight, "btn_ok", TAlign::alLeft, 70);
  btn_ok->SetCaption(QStringLiteral("&Ok"));
  btn_ok->setFixedHeight(25);
  SetAlignMargins(btn_ok, QMargins(0, 0, 12, 0));
  btn_cancel = MakeAligned<TUlvekSVGButton>(PanelBottomRight, "btn_cancel", TAlign::alLeft, 70);
  btn_cancel->SetCaption(QStringLiteral("Zrušit"));
  btn_cancel->ModalResult = mrDialogCancel;
  btn_cancel->Cancel = true;
  btn_cancel->setFixedHeight(25);
  // A cancel sets the modal result before closing, as CloseWithOk does for the other outcome.
  btn_cancel->OnClick = [this] {
    SetModalResult(mrDialogCancel);
    close();
  };
  PanelBottomLeft = MakeAligned<TLabelPanel>(PanelBottom, "PanelBottomLeft", TAlign::alClient);

  gb_import = MakeAligned<TUlvekGroupBox>(this, "gb_import", TAlign::alTop, 70);
  gb_import->SetCaption(QStringLiteral("Typ"));
  SetAlignMargins(gb_import, QMargins(8, 8, 8, 0));
  cmb_importtyp = new TUlvekComboList(gb_import);
  cmb_importtyp->setObjectName(QStringLiteral("cmb_importtyp"));
  cmb_importtyp->setGeometry(12, 28, 180, 23);
  cmb_importtyp->OnChange = [this](TUlvekComboList*) { cmb_importtypClick(); };
  chck_aouextra = new TUlvekCheckBox(gb_import);
  chck_aouextra->setObjectName(QStringLiteral("chck_aouextra"));
  chck_aouextra->SetCaption(QStringLiteral("Samostatné soubory pracovišť"));
  // Shares its rectangle with cmb_importexcel below. cmb_importtypClick hides both and then shows
  // one at most, depending on the mode and the chosen type.
  chck_aouextra->setGeometry(204, 28, 210, 23);
  cmb_importexcel = new TUlvekComboList(gb_import);
  cmb_importexcel->setObjectName(QStringLiteral("cmb_importexcel"));
  cmb_importexcel->setGeometry(204, 28, 210, 23);
  cmb_importexcel->OnChange = [this](TUlvekComboList*) { cmb_importtypClick(); };

  gb_copy = MakeAligned<TUlvekGroupBox>(this, "gb_copy", TAlign::alTop, 78);
  gb_copy->SetCaption(QStringLiteral("Soubor"));
  SetAlignMargins(gb_copy, QMargins(8, 8, 8, 0));
  edt_file = new TUlvekEdit(gb_copy);
  edt_file->setObjectName(QStringLiteral("edt_file"));
  edt_file->LabelCaption()->setText(QStringLiteral("Soubor"));
  edt_file->setGeometry(12, 40, 300, 23);
  btn_FileImport = new TUlvekSVGButton(gb_copy);
  btn_FileImport->setObjectName(QStringLiteral("btn_FileImport"));
  btn_FileImport->SetCaption(QStringLiteral("Import ..."));
  btn_FileImport->setGeometry(320, 40, 94, 23);
  btn_FileImport->OnClick = [this] { btn_FileImportClick(); };

  gb_excel = MakeAligned<TUlvekGroupBox>(this, "gb_excel", TAlign::alTop, 70);
  SetAlignMargins(gb_excel, QMargins(8, 8, 8, 0));
  int left = 12;
  // Creates three one-character fields through pointers to the members, at left positions 12, 72
  // and 132. The object names are set after the loop because they differ for each field.
  for (TUlvekEdit** e : {&edt_column, &edt_columncas, &edt_columnes}) {
    *e = new TUlvekEdit(gb_excel);
    (*e)->setMaxLength(1);
    (*e)->setGeometry(left, 36, 40, 23);
    (*e)->setValidator(nullptr);
    left += 60;
  }
  edt_column->setObjectName(QStringLiteral("edt_column"));
  edt_columncas->setObjectName(QStringLiteral("edt_columncas"));
  edt_columnes->setObjectName(QStringLiteral("edt_columnes"));
  gb_excel->hide();
  // Comes last so that the controls built above already exist.
  FindFormControls();
}

void TImportForm::FillLists() {
  // An empty translator value falls back to the built-in texts, which for the types depend on
  // Mode. The index checks at the end make sure an entry is selected, since the handlers branch on
  // ItemIndex.
  const RawUTF8 types = ExchangeTranslatorValue("cmb_importtyp", "v");
  const RawUTF8 amounts = ExchangeTranslatorValue("cmb_importexcel", "v");
  FillComboList(cmb_importtyp, types.empty() ? RawUTF8(Mode == 1 ? kTypeItemsImport : kTypeItemsExport) : types, 0);
  FillComboList(cmb_importexcel, amounts.empty() ? RawUTF8(kAmountItems) : amounts, 0);
  if (cmb_importtyp->ItemIndex() < 0) cmb_importtyp->SetItemIndex(0);
  if (cmb_importexcel->ItemIndex() < 0) cmb_importexcel->SetItemIndex(0);
}

int TImportForm::Execute() {
  if (BeforeShow) BeforeShow(this);
  return ShowModal();
}

// Looks through the table slots ldtable0 to ldtable49 for the file first and opens it only when
// none holds it. OpenedHere records which case applied: a table found open is left open when the
// dialog ends, one opened here is closed by FormDestroy. A failure returns ldNone.
LoadData TImportForm::OpenFileTable(int64_t fileId) {
  TAllData* all = GetAllData();
  if (!all) return ldNone;
  for (int t = ldtable0; t <= ldtable49; ++t)
    if (auto* items = dynamic_cast<TTableData*>(all->GetObject(t)); items && items->FileID == fileId) {
      WorkplaceTable = items->PairedAouList();
      return static_cast<LoadData>(t);
    }
  OpenedHere = true;
  LoadData items = ldNone, aou = ldNone;
  int result = OpenRegisterFile(items, aou, this, fileId);
  // A table that came back not filled is closed and opened once more; the second result is final.
  if (result == rfrNotFilled) {
    CloseRegisterFile(items, aou);
    items = aou = ldNone;
    result = OpenRegisterFile(items, aou, this, fileId);
  }
  if (result != rfrDone) {
    // A failed opening may still have left a table behind, so it is closed here. OpenedHere goes
    // back to false so that FormDestroy does not close it again.
    if (items != ldNone) CloseRegisterFile(items, aou);
    OpenedHere = false;
    return ldNone;
  }
  WorkplaceTable = aou;
  return items;
}

// Hides the three groups, shows the given ones and fits the height of the form to them. With the
// sizes from BuildComponents, gb_import and gb_copy take 70 + 8 and 78 + 8, which is 164. The top,
// status and bottom panels add 41 + 25 + 41 and the spare 8 makes 279, plus a visible caption bar.
void TImportForm::ShowGroups(const std::vector<TUlvekGroupBox*>& groups) {
  for (TUlvekGroupBox* g : {gb_import, gb_copy, gb_excel}) g->hide();
  int height = 0;
  for (TUlvekGroupBox* g : groups) {
    g->show();
    // The margins lie outside a group's own height, so they are added separately; without a layout
    // they count as zero.
    const TAlignLayout* layout = TAlignLayout::Find(this);
    const QMargins m = layout && layout->AlignWithMargins(g) ? layout->Margins(g) : QMargins();
    height += g->height() + m.top() + m.bottom();
  }
  height += PanelTop->height() + StatusBar->height() + PanelBottom->height() +
            (CaptionBar() && !CaptionBar()->isHidden() ? CaptionBar()->height() : 0) + 8;
  resize(width(), height);
  setMinimumWidth(width() + 8 > minimumWidth() ? std::min(width(), kClientWidth) : minimumWidth());
  Realign(this);
}

// Also the change handler of cmb_importexcel. The extra choice exists for the Excel type only:
// which amount to import, or whether each workplace gets its own file.
void TImportForm::cmb_importtypClick() {
  chck_aouextra->hide();
  cmb_importexcel->hide();
  const bool excel = cmb_importtyp->ItemIndex() == etExcel;
  if (Mode == 1) cmb_importexcel->setVisible(excel);
  else chck_aouextra->setVisible(excel);
}

void TImportForm::btn_FileImportClick() {
  QString filter;
  // The filter follows the selected type, so the type should be chosen before the file. Changing
  // the type later keeps the path already in the field.
  switch (cmb_importtyp->ItemIndex()) {
    case etExcel: filter = QStringLiteral("Excel (*.xlsx)"); break;
    case etJson: filter = QStringLiteral("JSON (*.json)"); break;
    case etThird:
      if (Mode == 1) filter = QStringLiteral("Import (*)");
      break;
    default: filter = QStringLiteral("XML (*.xml)"); break;
  }
  QFileDialog dialog(this, QStringLiteral("Import"), GetRecentOpenFolder("pathimport"), filter);
  dialog.setObjectName(QStringLiteral("ImportFileDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString chosen = dialog.selectedFiles().first();
  // A choice that is not an existing regular file is ignored, and the earlier path and remembered
  // folder stay.
  if (!QFileInfo(chosen).isFile()) return;
  edt_file->setText(QDir::toNativeSeparators(chosen));
  SetRecentOpenFolder("pathimport", QFileInfo(chosen).absolutePath());
}

void TImportForm::OnOKClick() {
  // 2. the name
  const QString name = TrimText(edt_file->text());
  // A name of blanks only counts as missing, because the text is trimmed first; the focus returns
  // to the field for correction.
  if (name.isEmpty()) {
    ShowExchangeError(this, {edt_file->LabelCaption()->text()}, Err_value_required, false);
    SafeSetFocus(edt_file);
    return;
  }
  // A finished export closes the dialog at once. An import leaves it open, because the result
  // comes later by message and the handlers close it on success.
  if (Mode == 1) RunImport(name);
  else if (RunExport(name)) CloseWithOk();
}

void TImportForm::RunImport(const QString& fileName) {
  const int type = cmb_importtyp->ItemIndex();
  // Both types are announced as replacing the content of the file, so they need an explicit yes.
  // The Excel import sends a single amount column and goes on without the question.
  if (type == etJson || type == etThird) {
    // a document of another register file names both
    QString argument = registerName_;
    if (type == etJson) {
      TFileExport document;
      TAllData* all = GetAllData();
      TBasicData* items = all ? all->GetObject(FileTable) : nullptr;
      // When the document's items table differs from the server name of the open file, the
      // question names both, target first and source after the arrow. The mismatch only changes
      // the text; the user decides. An unreadable file is not reported here but by ImportJSONFile.
      if (ReadExportFile(fileName, document) && items && document.RemoteFileName != items->ServerName)
        argument = registerName_ + QStringLiteral(" ← ") + Utf8ToQ(document.FileName);
    }
    const TDialogResult answer = ShowTranslatedQuestion(
        16, {argument}, {mrDialogYes, mrDialogNo}, this,
        QToUtf8(QStringLiteral("Nahradit obsah souboru %1 importovanými daty?").arg(argument)));
    if (answer != mrDialogYes) return;
  }
  const RawUTF8 lic = GetState() ? GetState()->GetCustomerId() : RawUTF8();
  switch (type) {
    case etExcel:
      // Returns once the CSV upload has been started or refused; pendingUpload_ then tells
      // CustomUploadNotification what to request.
      LastAmountImport = ImportAmountsWorkbook(this, target_, FileTable, fileName, Uploads,
                                               cmb_importexcel->ItemIndex(), pendingUpload_);
      if (!LastAmountImport.Duplicates.empty()) {
        QStringList codes;
        // The message is HTML, so the codes, which come from the data, are escaped before they are
        // joined.
        for (const RawUTF8& c : LastAmountImport.Duplicates) codes << Utf8ToQ(c).toHtmlEscaped();
        ShowMessageText(QStringLiteral("<html>Tyto kódy má více položek; změněna byla jen první z nich:<br>%1</html>")
                            .arg(codes.join(QStringLiteral(", "))),
                        {}, {}, dkInformation, this);
      }
      break;
    case etJson:
      // The last argument empties the file first, in line with the question above. An earlier
      // thread is kept when no new one was started.
      if (auto thread = ImportJSONFile(this, target_, FileTable, fileName, true)) tableImport_ = std::move(thread);
      break;
    // The user's own file goes with an empty parameter, which is how the later steps tell it from
    // the CSV of an amount import.
    case etThird: UploadCustomImportFile(this, target_, FileTable, fileName, {}, Uploads, lic, pendingUpload_); break;
    default: break;
  }
}

// Returns false when the user cancels or the export fails, which leaves the dialog open with the
// name still in the field.
bool TImportForm::RunExport(const QString& givenName) {
  QString name = givenName;
  TAllData* all = GetAllData();
  const int type = cmb_importtyp->ItemIndex();
  const QString folder =
      IncludeTrailingDelimiter(GetOutputFolder(all, QStringLiteral("export"), registerName_));
  QDir().mkpath(folder);
  const QString extension = type == etExcel ? QStringLiteral(".xlsx") : type == etJson ? QStringLiteral(".json") : QString();
  // the amounts workbook always goes into a new folder: no question there
  if (type != etExcel && QFileInfo::exists(folder + name + extension)) {
    const QString proposal = UniqueFileName(folder, name + extension);
    const TDialogResult answer = ShowTranslatedQuestion(
        5, {name, proposal}, {mrDialogYes, mrDialogNo, mrDialogCancel}, this,
        QToUtf8(QStringLiteral("Soubor %1 již existuje. Uložit jako %2?").arg(name, proposal)));
    // A question closed without an answer (0) counts as cancel. Yes takes the proposed name, while
    // No keeps the given one and so writes over the existing file.
    if (answer == mrDialogCancel || answer == 0) return false;
    if (answer == mrDialogYes) {
      name = QFileInfo(proposal).completeBaseName();
      if (!extension.isEmpty() && proposal.endsWith(extension)) name = proposal.left(proposal.size() - extension.size());
      edt_file->setText(name);
    }
  }
  bool success = false;
  QString written = folder;
  // The outcome is taken from the return values, so the callback that the workbook exports require
  // does nothing.
  const TExchangeDone done = [](bool, const QString&) {};
  try {
    switch (type) {
      case etExcel: {
        // The time to the second names the subfolder, with underscores in the time part because a
        // colon is not allowed in Windows file names.
        const QString stamp = SafeFileName(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH_mm_ss")));
        written = folder + stamp + QStringLiteral("/");
        success = ExportWorkplaceAmounts(this, FileTable, written, done, chck_aouextra->Checked(), name);
        break;
      }
      case etJson: {
        RawUTF8 text;
        success = ExportRegisterFile(FileTable, folder + name, true, text, true);
        if (!success) ShowExchangeError(this, {folder + name + extension}, Err_invalid_name, true);
        break;
      }
      case etThird: success = ExportItemsOverview(this, FileTable, folder, done, name); break;
      default: success = true; break;
    }
  } catch (EUlvekException& e) {
    // This kind of exception carries its own message for the user, whereas other standard
    // exceptions are only logged. Either way the export counts as failed.
    e.Show();
    success = false;
  } catch (const std::exception&) {
    LogDroppedException("exporting a register file");
    success = false;
  }
  if (!success) return false;
  // Holds the folder rather than the file: the output folder, or for the amounts workbook its new
  // subfolder. The same path is remembered and opened on request.
  LastExportFolder = written;
  const TDialogResult answer = ShowTranslatedQuestion(15, {name, extension}, {mrDialogOk}, this,
                                                      QToUtf8(QStringLiteral("Export %1%2 je hotov.").arg(name, extension)));
  RememberWrittenFile(written);
  if (answer == mrDialogYesVerified) ExecuteFileOrSay(written, GetAllData(), this);
  return true;
}

void TImportForm::CloseWithOk() {
  SetModalResult(mrDialogOk);
  close();
}

void TImportForm::ShowProgress(int position) {
  TLabelPanel* panel = StatusBar->GetPanel(ProgressPanel);
  if (!panel) return;
  // The panel is switched and widened only on the first progress message; later ones just move the
  // bar. ShowText switches it back to text.
  if (panel->Typ() != TLabelPanelTyp::lptProgress) {
    panel->SetTyp(TLabelPanelTyp::lptProgress);
    panel->setFixedWidth(std::max(20, StatusBar->width() - 50));
  }
  if (panel->Progress()) panel->Progress()->SetPosition(position);
}

void TImportForm::ShowText() {
  if (TLabelPanel* panel = StatusBar->GetPanel(ProgressPanel)) panel->SetTyp(TLabelPanelTyp::lptHTML);
}

int64_t TImportForm::PendingCallback(const TWindowMessage& message) {
  TThreadProgressInfo info;
  // The decoded text carries the name of the job. A message that cannot be decoded falls through
  // to OnImportData, which decodes it again and ignores it.
  DecodeProgressMessage(message, info);
  if (info.Text == "customimport") return CustomImportCallBack(message);
  return OnImportData(message);
}

int64_t TImportForm::OnImportData(const TWindowMessage& message) {
  TThreadProgressInfo info;
  // Once tableImport_ is released, further messages of the same job end here, so the result is
  // shown once.
  if (!DecodeProgressMessage(message, info) || !tableImport_) return 1;
  if (info.Kind == pkFinished) {
    RawUTF8 status;
    try {
      status = tableImport_->GetAnswerValue("status");
    } catch (const std::exception&) {
      status.clear();
    }
    // An empty status passes as long as the request state is rsOk; a status with any text other
    // than "Ok" is a refusal.
    const bool ok = info.State == rsOk && (status.empty() || status == "Ok");
    // The answer was read above, so the thread can go now. It is released before a message is
    // shown, and on both outcomes.
    if (DataModul && DataModul->ThreadPool()) DataModul->ThreadPool()->TerminateProcess(tableImport_.get());
    tableImport_.reset();
    if (!ok) {
      ShowExchangeError(this, {registerName_}, Err_invalid_import, true);
      return 1;
    }
    // Set only for a file that was open before the dialog, since a table opened here is closed
    // together with it.
    if (!OpenedHere) Imported = true;
    ShowTranslatedMessage(17, this, QToUtf8(registerName_));
    CloseWithOk();
  } else if (info.Kind == pkFailed || info.Kind == pkNoConnection) {
    if (DataModul && DataModul->ThreadPool()) DataModul->ThreadPool()->TerminateProcess(tableImport_.get());
    tableImport_.reset();
    ShowExchangeError(this, {registerName_}, Err_invalid_import, true);
  }
  return 1;
}

int64_t TImportForm::CustomUploadNotification(const TWindowMessage& message) {
  TThreadProgressInfo info;
  // The handler updates the list of uploads and returns the entry the message belongs to; a
  // negative index is treated below as a failed upload.
  const int index = HandleUploadMessage(Uploads, message, info);
  if (info.State == rsCancel) return 1;
  if (info.State == UploadStateUploading || info.State == UploadStateRequest) {
    // A percentage of 0 falls back to the position, so progress shows even when no percentage is
    // given.
    ShowProgress(static_cast<int>(info.Percent ? info.Percent : info.Position));
    return 1;
  }
  ShowText();
  // The temporary CSV has no further use after a failure and is deleted. Active is cleared before
  // the error is shown, and a conflict gets its own error code.
  if (index < 0) {
    if (pendingUpload_.Active && !pendingUpload_.LocalFile.isEmpty()) QFile::remove(pendingUpload_.LocalFile);
    pendingUpload_.Active = false;
    ShowExchangeError(this, {QStringLiteral("TImportForm.CustomUploadNotification"), Utf8ToQ(info.Text)},
                        info.State == rsConflict ? Err_upload_client : Err_upload, true);
    return 1;
  }
  const TUPloadFileRecord& record = Uploads[size_t(index)];
  if (!pendingUpload_.Active) return 1;
  // The CSV of an amount import is temporary and goes once it is stored. A file chosen by the user
  // has no parameter and stays on disk.
  if (!pendingUpload_.Parameter.empty() && !pendingUpload_.LocalFile.isEmpty()) QFile::remove(pendingUpload_.LocalFile);
  // Cleared before the request is sent, so that a repeated notification does not ask for the same
  // import twice; the other fields are still read below.
  pendingUpload_.Active = false;
  // The server may have stored the file under a new name, which then takes precedence in the
  // request.
  const RawUTF8 serverName = record.NewFileName.empty() ? record.FileName : record.NewFileName;
  RequestCustomImport(this, pendingUpload_.Table, serverName, target_, pendingUpload_.Parameter, {},
                      pendingUpload_.Lic);
  return 1;
}

int64_t TImportForm::CustomImportCallBack(const TWindowMessage& message) {
  TThreadProgressInfo info;
  const std::shared_ptr<THTTPPendingThread> thread = PendingThreadOfMessage(message, info);
  if (!thread || thread->Terminated() || thread->GetJobName() != "customimport") return 1;
  // The request is still running; a later message brings the final state.
  if (thread->GetRequestState() == rsRequest) return 1;
  RawUTF8 result;
  try {
    result = thread->GetAnswerValue("result");
  } catch (const std::exception&) {
    result.clear();
  }
  // Without a "result" value the whole answer is used; CustomImportAnswer can unwrap both forms.
  const json answer = CustomImportAnswer(result.empty() ? thread->GetAnswer() : result);
  // The answer has been copied by now. The shared pointer keeps the thread object alive until this
  // method returns, even after the pool has let it go.
  if (TThreadPool* pool = DataModul ? DataModul->ThreadPool() : nullptr) pool->TerminateProcess(thread.get());
  if (!answer.is_object()) {
    ShowExchangeError(this, {QStringLiteral("customimport")}, Err_connection_server, true);
    return 1;
  }
  // A refusal by the server shows its own message and leaves the dialog open for another try.
  if (AnswerText(answer, "status") != QStringLiteral("Ok")) {
    ShowMessageText(AnswerText(answer, "message"), AnswerText(answer, "caption"), {}, dkError, this);
    return 1;
  }
  // every server text is escaped in the table
  const json* table = FindMemberNoCase(answer, "message");
  QString html;
  // A structured message becomes a table, each text escaped beforehand; a plain text is escaped as
  // a whole and wrapped. A missing message gives an empty page.
  if (table && (table->is_object() || table->is_array())) {
    html = BuildHtmlMessageTable(EscapedMessageDocument(*table).dump());
  } else {
    html = QStringLiteral("<html>%1</html>").arg(AnswerText(answer, "message").toHtmlEscaped());
  }
  ShowMessageText(html, AnswerText(answer, "Caption"), {}, dkInformation, this);
  CloseWithOk();
  return 1;
}

void TImportForm::FormDestroy() {
  // The destructor calls this as well, so the flag keeps a second call from closing the tables
  // twice.
  if (destroyed_) return;
  destroyed_ = true;
  // Work started for this form is ended before its file and tables are released below.
  if (DataModul && DataModul->ThreadPool()) DataModul->ThreadPool()->TerminateOwner(this);
  tableImport_.reset();
  // An upload that is still pending will not report back any more, so its temporary CSV is removed
  // here; a user's own file has no parameter and is spared.
  if (pendingUpload_.Active && !pendingUpload_.Parameter.empty() && !pendingUpload_.LocalFile.isEmpty())
    QFile::remove(pendingUpload_.LocalFile);
  // A table that was already open when the dialog started belongs to others and stays open.
  if (OpenedHere && FileTable != ldNone) CloseRegisterFile(FileTable, WorkplaceTable);
  TStaticActions::WaitEscapeReleased();
}

void TImportForm::SetFormStyle() {
  TUlvekAppForm::SetFormStyle();
  const TUlvekColors theme = ActiveTheme();
  // The numbers match the controls by position, so a control added to one list needs its number in
  // the other.
  ApplyThemeToControls(theme, {btn_ok, btn_cancel, PanelTop, chck_aouextra}, {1, 3, 1, 0});
  ApplyThemeToControls(theme, {gb_import, gb_copy, PanelBottom, gb_excel}, {0, 0, 0, 0});
  ApplyThemeToControls(theme, {cmb_importtyp, cmb_importexcel, edt_file, edt_column, btn_FileImport}, {0, 0, 0, 0, 0});
}

}  // namespace ulvek
