// The record editor's services: machine translation of the per-language
// texts, the company look-up in the business register, and the file of a
// record (chosen, uploaded in the background, shown as a link). The server
// jobs answer with message 1030, the uploads with 1027.

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>

#include "controls/AlignLayout.h"
#include "controls/Colors.h"
#include "controls/ControlRegistry.h"
#include "controls/EditPopupMenu.h"
#include "controls/HtmlLabel.h"
#include "controls/LabelPanel.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/UlvekColors.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/TextUtils.h"
#include "editors/EditDetailForm.h"
#include "editors/EditorJobs.h"
#include "editors/EditDetailShared.h"
#include "editors/EditDetailServiceRules.h"
#include "editors/EditorCursor.h"
#include "editors/EditorFileDialog.h"
#include "platform/MainThread.h"
#include "server/ItemFiles.h"
#include "server/PendingMessages.h"
#include "server/RecordDocuments.h"
#include "server/RequestBuilders.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;
using editdetail::ControlOfKey;
using editdetail::EditorAllData;
using editdetail::Entry;
using editdetail::ShowError;

// The "t" text of a translator row; empty when there is none.
QString TranslatorText(TAllData* all, const RawUTF8& key) {
  // Without an open data set or without the translator table the lookup gives an empty text, the
  // same as a missing row, so callers need one fallback for all cases.
  TBasicData* ds = all ? all->GetObject(ldTranslator) : nullptr;
  if (!ds) return {};
  try {
    auto rows = ds->Select({"n"}, "", qfLimit1, {"t"}, {key});
    return rows && rows->HasRows() ? UTF8ToText(rows->GetU(1, "t")) : QString();
  } catch (const std::exception&) {
    // A query that throws also counts as a missing text; ShowFileLink then uses its own caption
    // instead of failing over a label.
    return {};
  }
}

// The colours of the current state, or the built-in ones while there is no state yet.
TUlvekColors ThemeColors() {
  if (tState* s = GetState()) return s->GetActiveColors();
  return BuiltInColors();
}

// Writes a text into an edit as the user's change.
void WriteText(QWidget* control, const QString& text) {
  // Callers pass whatever control they found: null, or a control that is no TUlvekEdit, is left
  // alone without an error.
  auto* edit = qobject_cast<TUlvekEdit*>(control);
  if (!edit) return;
  edit->setText(text);
  TUlvekAppForm::SetControlModified(edit, true);
}

}  // namespace

// Qt returns an empty string when the user cancels, and onUploadButton takes that as "nothing
// chosen".
QString IEditorFileDialog::TDefault::ChooseFile(QWidget* owner, const QString& folder, const QString& filter) {
  return QFileDialog::getOpenFileName(owner, QString(), folder, filter);
}

// ----- translation ---------------------------------------------------------------

void TvtEditDetailForm::GetEditLanguage(const QObject* control, const TJSONData* data, QString& language) {
  // An edit's ItemID is the index of its language record. A negative index counts as 0; one past
  // the end leaves the language empty, which callers take as "cannot be translated". With two
  // records, ItemID 1 gives the second record's language and ItemID 2 gives none.
  language.clear();
  if (!control || !data) return;
  int index = static_cast<int>(Entry(control)->ItemID);
  if (index < 0) index = 0;
  if (index < data->Count()) language = QString::fromStdString(data->Records[static_cast<size_t>(index)].Language);
}

// Starts a job that translates one edit into the other languages of the same field. Nothing is
// written here: the answer arrives in PendingThreadCallBack, which hands it to ResolveTranslate.
void TvtEditDetailForm::Translate(QObject* sender) {
  auto* edit = qobject_cast<TUlvekEdit*>(sender);
  // the edit menu's item translates the edit it was opened on
  if (!edit) edit = qobject_cast<TUlvekEdit*>(EditPopupMenu().PopupComponent());
  if (!edit || !RecordData) return;
  QString source;
  GetEditLanguage(edit, RecordData, source);
  const QString text = edit->text().trimmed();
  if (source.isEmpty() || text.isEmpty()) return;
  std::vector<TUlvekEdit*> others;
  FindMultilangEditsByName(Entry(edit)->FieldName, edit, others);
  // With the box checked, edits that already hold text are left out, so that the answer does not
  // replace them. Without the box every other language is requested again.
  const bool onlyMissing = chck_transm && chck_transm->Checked();
  std::vector<RawUTF8> targets;
  std::vector<TUlvekEdit*> targetEdits;
  for (TUlvekEdit* other : others) {
    if (onlyMissing && !other->text().trimmed().isEmpty()) continue;
    QString language;
    GetEditLanguage(other, RecordData, language);
    if (language.isEmpty()) continue;
    // The two lists grow together, so the edit at an index belongs to the language at that index.
    // This is what makes the single-target case below correct.
    targets.push_back(StringToUTF8Text(language));
    targetEdits.push_back(other);
  }
  if (targets.empty()) return;
  // The busy cursor stays on after this method returns; PendingThreadCallBack takes it off when
  // the job ends.
  SetEditorBusyCursor(true);
  // one target: the answer is that edit's text; several: a list for the source edit
  QObject* receiver = targets.size() == 1 ? static_cast<QObject*>(targetEdits.front()) : edit;
  // The polling period depends on the number of targets: one language is asked for every 250 ms,
  // three languages every 500 ms.
  RequestTranslation(this, receiver, StringToUTF8Text(text), TranslationPollInterval(static_cast<int>(targets.size())),
                     FormGUID, MessageTarget(), TranslationTargets(targets), StringToUTF8Text(source));
}

// Translates the edit's text into the language of the action button. The source language is left
// to the service ("auto"), and since the edit is its own receiver, an answer without a language
// replaces the text that was sent.
void TvtEditDetailForm::TranslateByButton(TUlvekEdit* sender) {
  if (!sender || !ActionButton) return;
  const QString language = TStaticButton::GetLanguage(ActionButton);
  const QString text = sender->text().trimmed();
  if (language.isEmpty() || text.isEmpty()) return;
  SetEditorBusyCursor(true);
  RequestTranslation(this, sender, StringToUTF8Text(text), TranslationPollInterval(1), FormGUID, MessageTarget(),
                     TranslationTargets({StringToUTF8Text(language)}), "auto");
}

// Writes an answer into the edits and tells whether at least one was written; the caller marks the
// editor as modified only then. A blank answer changes nothing.
bool TvtEditDetailForm::ResolveTranslate(QObject* control, const RawUTF8& result) {
  if (!control || TrimUTF8(result).empty()) return false;
  bool wrote = false;
  const QString key = Entry(control)->FieldName;
  for (const TTranslation& t : ParseTranslationResult(json(result))) {
    // A text without a language belongs to the control the request was made for. For a single
    // target that is the target edit, not the source, because Translate chose it as receiver.
    if (t.Language.empty()) {
      WriteText(qobject_cast<QWidget*>(control), UTF8ToText(t.Text));
      wrote = true;
      continue;
    }
    QWidget* target = getMultiLangEdit(key, UTF8ToText(t.Language), true);
    // A language without an edit is skipped, and so is the requesting control itself: a list that
    // also holds the source language must not overwrite the text the user typed.
    if (!target || target == control) continue;
    WriteText(target, UTF8ToText(t.Text));
    wrote = true;
  }
  return wrote;
}

namespace {

// The open per-language editors that serve the edit menu's translate item, the
// newest last: editors nest, and the outer one keeps the item when an inner
// one closes.
std::vector<QPointer<TvtEditDetailForm>>& TranslateMenuEditors() {
  // One list shared by all editors. The QPointer entries turn null when an editor is destroyed, so
  // readers must test each entry before using it.
  static std::vector<QPointer<TvtEditDetailForm>> editors;
  return editors;
}

// The editor whose window holds the edit the menu was opened on; else the newest.
TvtEditDetailForm* TranslateMenuEditorFor(QObject* component) {
  auto& editors = TranslateMenuEditors();
  // Searching from the newest back finds the editor that contains the edit. Only when none does,
  // or when there is no component, does the second loop take the newest living editor.
  if (auto* widget = qobject_cast<QWidget*>(component)) {
    for (auto it = editors.rbegin(); it != editors.rend(); ++it)
      if (*it && (*it)->isAncestorOf(widget)) return it->data();
  }
  for (auto it = editors.rbegin(); it != editors.rend(); ++it)
    if (*it) return it->data();
  return nullptr;
}

}  // namespace

void TvtEditDetailForm::HookTranslateMenu(bool on) {
  auto& editors = TranslateMenuEditors();
  // The editor's own entry goes first, along with those of destroyed editors. Hooking twice
  // therefore leaves no duplicate but moves the editor to the end, as the newest.
  std::erase_if(editors, [this](const QPointer<TvtEditDetailForm>& e) { return !e || e.data() == this; });
  // an editor that never served the item leaves it to whoever set it
  if (!on && !translateHooked_) return;
  if (on) editors.emplace_back(this);
  translateHooked_ = on;
  TMenuItem* item = EditPopupMenu().MenuItem(emTranslate);
  if (!item) return;
  // Only the last editor to leave clears the item. With A open and B nested in it the list is A,
  // B; closing B leaves A, and the item goes on working for A.
  if (editors.empty()) {
    item->OnClick = nullptr;
    return;
  }
  // The handler captures no editor but looks one up at the click, so it stays valid whichever
  // editor has closed in the meantime.
  item->OnClick = [](TMenuItem*) {
    QObject* component = EditPopupMenu().PopupComponent();
    if (TvtEditDetailForm* editor = TranslateMenuEditorFor(component)) editor->Translate(component);
  };
}

// ----- business register ---------------------------------------------------------

void TvtEditDetailForm::edt_dicClickBtn(TUlvekEdit* sender) {
  // A click while the busy cursor shows is dropped, so that a second look-up does not start while
  // a job is still running.
  if (!sender || EditorBusyCursorShown()) return;
  SetEditorBusyCursor(true);
  RequestAresCompany(this, sender, StringToUTF8Text(sender->text().trimmed()), MessageTarget(), "");
}

// Fills the editor's controls from a finished company look-up. The edit that was clicked is the
// thread's receiver and decides which table's controls are filled.
void TvtEditDetailForm::Ares(THTTPPendingThread* thread) {
  if (!thread) return;
  auto* edit = qobject_cast<TUlvekEdit*>(thread->Receiver());
  const QString editText = edit ? edit->text() : QString();
  std::unique_ptr<TJSONData> answer(TJSONData::CreateFromJSON(nullptr, thread->GetAnswer()));
  // An unreadable answer becomes an empty object. It has no "Status", so AresFills gives nothing
  // and the error below is shown.
  const json document = answer && answer->Valid ? answer->GetObject(0) : json::object();
  LoadData table = edit ? static_cast<LoadData>(Entry(edit)->ListID()) : ldNone;
  // In an editor of ldProducer the producer's controls are filled whatever list the edit is tied
  // to. Any other table, ldNone included, uses the distributor's column of the mapping.
  if (table != ldProducer && RecordDataSet && RecordDataSet->Table == ldProducer) table = ldProducer;
  const auto fills = AresFills(table, document);
  // No fills means either a status other than "Ok" or an answer with no filled member for this
  // table. The message shows the status together with the text that was looked up.
  if (fills.empty()) {
    ShowError(RecordDataSet, this, {UTF8ToText(AresStatus(document)) + "\r\n" + editText}, Err_ARES);
    return;
  }
  for (const auto& [key, text] : fills) {
    // The editor's own controls come first; the registry of all controls is asked only for a key
    // they lack. A key found in neither is skipped, and the others are still filled.
    QWidget* control = ControlOfKey(EditControls, UTF8ToText(key));
    if (!control)
      if (TControlData* registered = AllControls().GetObjects(UTF8ToText(key)))
        control = qobject_cast<QWidget*>(registered->Control.data());
    if (control) WriteText(control, text);
  }
}

// ----- server jobs ---------------------------------------------------------------

QObject* TvtEditDetailForm::TranslationTarget(THTTPPendingThread* thread) const {
  return thread ? thread->Receiver() : nullptr;
}

// Receives the end of the editor's server jobs and tells them apart by name. The result is 1 on
// every path, also for a message that carries no job.
int64_t TvtEditDetailForm::PendingThreadCallBack(const TWindowMessage& message) {
  const std::optional<TEditorJob> job = EditorJobOfMessage(message);
  if (!job) return 1;
  const std::shared_ptr<THTTPPendingThread>& thread = job->Thread;
  const RawUTF8& name = job->Name;
  const TRequestState state = job->State;
  // The form's GUID is part of the name, so an editor takes only its own translations when several
  // are open. A failed translation shows no message here and leaves the texts as they were.
  if (name == "translate" + FormGUID) {
    if (state == rsOk && ResolveTranslate(TranslationTarget(thread.get()), thread->GetAnswerValue("result")))
      Modified = true;
  } else if (name == "ares") {
    if (state == rsOk) Ares(thread.get());
    else ShowError(RecordDataSet, this, {QStringLiteral("ARES")}, Err_Service_Not_Available);
  } else if (name == "legislativa") {
    // The cursor is reset before the editor may close below.
    SetEditorBusyCursor(false);
    if (RecordData && state == rsOk) {
      // The server's result is applied before the changed rows are read, since SavedRecords is
      // what remains for the caller once the editor closes.
      RecordData->ApplyServerResult();
      SavedRecords = RecordData->ChangedRows;
      CloseWithResult(mrOk);
    } else if (RecordData) {
      // Only a 503 closes the editor, with mrIgnore. After any other failure it stays open with
      // the user's input.
      if (RecordData->ShowHttpFailure() == 503) CloseWithResult(mrIgnore);
    }
  }
  // the job is over: its thread leaves the registry
  if (name != "legislativa") EndEditorJob(*job);
  // Translations and register look-ups leave the cursor busy when they start, so it is reset here
  // for success and failure alike.
  SetEditorBusyCursor(false);
  return 1;
}

// ----- files ---------------------------------------------------------------------

void TvtEditDetailForm::onUploadButton() {
  const LoadData table = RecordDataSet ? RecordDataSet->Table : ldNone;
  const TRecordFileRule* rule = RecordFileRule(table);
  if (!rule) return;
  // A table takes one upload at a time; a second choice is refused until the first has finished or
  // failed.
  if (HasPendingUpload(Uploads, table)) {
    ShowError(RecordDataSet, this, {QStringLiteral("TvtEditDetailForm.onUploadButton")}, Err_Upload_Progress);
    return;
  }
  const QString folder = GetRecentOpenFolder(rule->FolderKey);
  const QString path =
      TSeam<IEditorFileDialog>::Get()->ChooseFile(this, folder, QtFileFilter(QString::fromLatin1(rule->Filter)));
  if (!path.isEmpty()) {
    const QFileInfo file(path);
    // Empty files and files above kMaxRecordFileBytes are refused before anything is changed. The
    // limit is 256 * 1048576 = 268435456 bytes, and a file of exactly that size still passes.
    if (!file.isFile() || !file.isReadable() || file.size() <= 0 || file.size() > kMaxRecordFileBytes) {
      ShowError(RecordDataSet, this, {QStringLiteral("TvtEditDetailForm.onUploadButton"), file.fileName()}, Err_upload);
    } else {
      // UploadChoice 1 means the content is uploaded, 2 that the record only names the file. The
      // second needs a table that allows it and a "filetyp" index above 0.
      UploadChoice = 1;
      auto* fileType = qobject_cast<TUlvekComboList*>(ControlOfKey(EditControls, QStringLiteral("filetyp")));
      if (rule->MayNameOnly && fileType && fileType->ItemIndex() > 0) {
        UploadChoice = 2;
        ShowFileLink(path);
      }
      SetRecentOpenFolder(rule->FolderKey, file.absolutePath());
      if (UploadChoice == 1) {
        const int index = AddUploadFile(Uploads, table);
        // This is a reference into Uploads, so nothing may add to that list before the last use of
        // the upload below.
        TUPloadFileRecord& upload = Uploads[static_cast<size_t>(index)];
        upload.FileName = StringToUTF8Text(file.fileName());
        // The hash is taken now, from the chosen file; for ldTemplate the save writes it into the
        // record.
        if (table == ldTemplate) FileHash = FileOrTextMD5(path);
        UploadFile(path, 0, this, false, MessageTarget(), upload.RowID);
      }
      if (*rule->NameKey)
        if (QWidget* name = ControlOfKey(EditControls, QString::fromLatin1(rule->NameKey)))
          WriteText(name, file.fileName());
      // The choice between uploading and naming was made from this control's index, so it is
      // locked: a later change would not be applied to the file already chosen.
      if (rule->DisablesFileType && fileType) fileType->setEnabled(false);
      Modified = true;
    }
  }
  // Done after a cancelled dialog as well, so that the editor is the active window again.
  activateWindow();
  WaitWhileEscapeHeld();
}

void TvtEditDetailForm::UploadFileContent(const QString& fileName) {
  if (fileName.isEmpty()) return;
  // When the file cannot be encoded, UploadContent keeps its former value and the user sees an
  // error.
  if (auto content = EncodeFileContent(fileName)) UploadContent = *content;
  else ShowError(RecordDataSet, this, {QStringLiteral("TvtEditDetailForm.UploadFileContent"), fileName}, Err_upload);
}

// Follows an upload: progress goes to the first panel of the status bar, success marks the editor
// as modified, and any remaining state is treated as a failure.
int64_t TvtEditDetailForm::UploadNotification(const TWindowMessage& message) {
  TThreadProgressInfo info;
  const int index = HandleUploadMessage(Uploads, message, info);
  TLabelPanel* panel = StatusBar() ? StatusBar()->GetPanel(0) : nullptr;
  if (info.State == UploadStateRequest) return 1;
  if (info.State == UploadStateUploading) {
    if (panel) {
      // The panel is switched once, at the first progress message, and not again for each later
      // one.
      if (panel->Typ() != TLabelPanelTyp::lptProgress) panel->SetTyp(TLabelPanelTyp::lptProgress);
      if (panel->Progress())
        panel->Progress()->SetPosition(static_cast<int>(info.Percent ? info.Percent : info.Position));
    }
    return 1;
  }
  // The upload has ended, so the panel goes back from the progress bar to text before the result
  // is looked at.
  if (panel) panel->SetTyp(TLabelPanelTyp::lptHTML);
  if (info.State == UploadStateOk) {
    // A negative index means the message matched no upload of this editor, so there is nothing to
    // save.
    if (index >= 0) Modified = true;
    return 1;
  }
  // The pending entries are dropped before the error is shown; left in place they would make
  // onUploadButton refuse a new choice.
  ClearPendingUploads(Uploads);
  ShowError(RecordDataSet, this, {QStringLiteral("TvtEditDetailForm.UploadNotification"), UTF8ToText(info.Text)},
            info.State == rsConflict ? Err_upload_client : Err_upload);
  return 1;
}

void TvtEditDetailForm::ShowFileLink(const QString& fileName) {
  // The labels are created and the form is enlarged once. Later calls only change the link, so the
  // editor does not grow with each chosen file.
  if (!FileLinkLabel) {
    QWidget* parent = ActionButton ? ActionButton->parentWidget() : gb;
    if (!parent) return;
    const int left = ActionButton ? ActionButton->x() : LabelWidth;
    // The link goes 6 pixels below the action button, or without a button to the current bottom
    // edge of the group box, which is enlarged further down.
    const int top = ActionButton ? ActionButton->y() + ActionButton->height() + 6 : parent->height();
    FileLinkLabel = new THtmlLabel(parent);
    FileLinkLabel->setObjectName(QStringLiteral("FileLinkLabel"));
    FileLinkLabel->SetAutoWidth(true);
    FileLinkLabel->SetAutoHeight(true);
    FileLinkLabel->move(left, top);
    FileCaptionLabel = new THtmlLabel(parent);
    FileCaptionLabel->setObjectName(QStringLiteral("FileCaptionLabel"));
    FileCaptionLabel->SetAutoWidth(true);
    FileCaptionLabel->SetAutoHeight(true);
    FileCaptionLabel->move(8, top);
    QString caption = TranslatorText(EditorAllData(RecordDataSet), "edt_file");
    if (caption.isEmpty()) caption = QStringLiteral("Soubor");
    // The caption's text must be set before the link is placed, because the link's position comes
    // from the caption's width.
    FileCaptionLabel->SetText(FileCaptionMarkup(caption, ColorToHTML(ThemeColors().Font)));
    // the link starts after its caption, also where the labels' column is narrow
    FileLinkLabel->move(std::max(left, FileCaptionLabel->x() + FileCaptionLabel->width() + 6), top);
    connect(FileLinkLabel, &THtmlLabel::LinkClicked, this, [this](const QString& link) {
      bool handled = false;
      HTMLAnchorClick(FileLinkLabel, link, handled);
    });
    FileLinkLabel->show();
    FileCaptionLabel->show();
    // The minimum height is raised too, so that the realignment does not shrink the box back over
    // the new row.
    if (gb) {
      gb->resize(gb->width(), gb->height() + 20);
      gb->setMinimumHeight(std::max(gb->minimumHeight(), gb->height()));
    }
    setMinimumHeight(minimumHeight() + 30);
    if (height() < minimumHeight()) resize(width(), minimumHeight());
    Realign(this);
  }
  // The plain name is kept apart from the escaped markup; HTMLAnchorClick opens this value, not
  // the link's own target.
  fileLinkTarget_ = fileName;
  FileLinkLabel->SetText(FileLinkMarkup(fileName));
}

// Shows the link for a record that is already stored, when its table is one of the two handled
// here and "filetyp" is not at index 0, the entry onUploadButton uploads for.
void TvtEditDetailForm::ShowStoredFileLink(int64_t id) {
  if (id <= 0 || !RecordDataSet) return;
  const LoadData table = RecordDataSet->Table;
  if (table != ldMSDSI && table != ldAddon) return;
  auto* fileType = qobject_cast<TUlvekComboList*>(ControlOfKey(EditControls, QStringLiteral("filetyp")));
  if (!fileType || fileType->ItemIndex() == 0) return;
  QWidget* name = ControlOfKey(EditControls, table == ldMSDSI ? QStringLiteral("file") : QStringLiteral("fname"));
  auto* edit = qobject_cast<TUlvekEdit*>(name);
  if (edit && !edit->text().trimmed().isEmpty()) ShowFileLink(edit->text().trimmed());
}

void TvtEditDetailForm::HTMLAnchorClick(QObject* sender, const QString& link, bool& handled) {
  (void)sender;
  // The click counts as handled even when there is nothing to open. The link's own target is used
  // only while no file name is kept.
  handled = true;
  // the link opens what the label shows, through the safe opener only
  const QString target = fileLinkTarget_.isEmpty() ? link : fileLinkTarget_;
  if (!target.isEmpty()) ExecuteFile(target);
}

void TvtEditDetailForm::WaitWhileEscapeHeld() {
  // Qt keeps no state of a held key: the release of a pressed Escape is let through
  WaitMs(20);
}

}  // namespace ulvek
