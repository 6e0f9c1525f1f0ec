// The item editor's save: OK and "use" check the fields in their fixed
// order, gather the record from the controls, the child rows and the
// composition, and post it without waiting; the answer (message 1033) closes
// the editor, or keeps it open with the server's id after "use". Closing
// asks while a save is pending or changes are unsaved.

#include <QCloseEvent>
#include <QDate>

#include "controls/ControlRegistry.h"
#include "controls/EditTypes.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/text/TextUtils.h"
#include "editors/EditorCursor.h"
#include "editors/EditDetailSaveRules.h"
#include "editors/ItemForm.h"

#include <QTimer>
#include <algorithm>
#include "editors/ItemSaveRules.h"
#include "editors/ItemCompositionRules.h"
#include "editors/EditorJobs.h"
#include "hazard/HazardChecks.h"
#include "platform/Seams.h"
#include "server/PendingMessages.h"
#include "server/RecordDocuments.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/UpdateThread.h"
#include "server/ThreadPool.h"
#include "data/text/JsonArrays.h"
#include "hazard/HazardRecords.h"
#include "editors/EditDetailServiceRules.h"
#include "server/RequestState.h"
#include "server/ServerRequests.h"
#include "editors/EditDetailShared.h"
#include "data/text/Utf8Qt.h"
#include "data/text/JsonDepth.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

using editdetail::Entry;


// The state a control holds for the save.
TItemControlState StateOf(QWidget* control, int columnType) {
  TItemControlState s;
  s.ColumnType = columnType;
  // The combo list is tested before the edit because a combo list also passes the cast to
  // TUlvekEdit, as the focus test in btn_okClick shows. With the order turned round its ItemIndex
  // would be lost and it would be saved as plain text.
  if (auto* combo = qobject_cast<TUlvekComboList*>(control)) {
    s.Kind = TItemControlKind::ComboList;
    s.Text = combo->text();
    s.ItemIndex = combo->ItemIndex();
  } else if (auto* edit = qobject_cast<TUlvekEdit*>(control)) {
    s.Kind = TItemControlKind::Edit;
    s.Text = edit->text();
    // An edit hands over both what the user sees and the data behind it; ItemStoredValue gets the
    // two together with the column type to form the stored value.
    s.DataText = Entry(edit)->DataText;
    s.MayBeEmpty = edit->property("ulvekMayBeEmpty").toBool();
  } else if (auto* check = qobject_cast<TUlvekCheckBox*>(control)) {
    s.Kind = TItemControlKind::CheckBox;
    s.Checked = check->Checked();
  } else {
    // Whatever is none of the three kinds above counts as a menu button and brings no text or
    // state of its own.
    s.Kind = TItemControlKind::MenuButton;
  }
  return s;
}

}  // namespace

// Builds a table with one column: each mixture becomes a row holding just its name, framed by line
// breaks so that it can stand in the middle of the question in GatherRecord.
QString MixtureNamesHtml(const std::vector<TMixtureUse>& mixtures) {
  json rows = json::array();
  for (const TMixtureUse& m : mixtures) rows.push_back(json::array({m.Name}));
  return QStringLiteral("<BR>") + TSeam<IHtmlMessageTable>::Get()->HtmlMessageTable(rows, 500, 1.4) +
         QStringLiteral("<br>");
}

// Without ListData the exception gets the global data instead, so an error can be shown in an
// editor that was opened without a list.
void TItemForm::ShowError(const QStringList& parts, int code) {
  EUlvekException e(parts, static_cast<TError>(code), ListData ? ListData->AllData : GetAllData(), this);
  e.Log();
  e.Show();
}

void TItemForm::ShowInputError(const QStringList& parts, int code) {
  // the user's own omission, no program fault: shown but not logged, so no
  // error report is offered with it
  EUlvekException e(parts, static_cast<TError>(code), ListData ? ListData->AllData : GetAllData(), this);
  e.Show();
}

// Shows the message first and only then moves the user to the failing control. The page has to be
// switched before the focus is set, since a control on a hidden page is not visible and the last
// test would skip it.
void TItemForm::ShowCheckFailure(const TItemCheckFailure& failure) {
  SetEditorBusyCursor(false);
  ShowInputError(failure.Arguments, failure.Code);
  // The failure names its page in one of two ways: as a tab index that is used directly, or as a
  // page number that GetTabPage turns into one.
  if (TabSet()) TabSet()->SetActiveTabIndex(failure.PageIsTab ? failure.Page : GetTabPage(failure.Page));
  QWidget* focus = findChild<QWidget*>(QString::fromLatin1(failure.Focus));
  if (auto* edit = qobject_cast<TUlvekEdit*>(focus); edit && failure.Replacement) {
    // The earlier value is put back rather than a plain false, so a caller that had already set
    // LayoutBusy does not lose it through this replacement.
    const bool wasBusy = LayoutBusy;
    LayoutBusy = true;
    edit->setText(*failure.Replacement);
    LayoutBusy = wasBusy;
  }
  if (focus && focus->isVisible() && focus->isEnabled()) focus->setFocus(Qt::OtherFocusReason);
}

// Runs the save up to the post: the focused edit, the user's right, the composition, the field
// checks, the hazard check, then gathering and sending. Each step that fails returns before
// ItemRecord is given the new data. The outcome arrives later in UpdateCallBack.
void TItemForm::btn_okClick(TUlvekSVGButton* sender) {
  // While a job is pending, further clicks are dropped, so one record is never posted twice at
  // once.
  if (!ItemRecord || ItemRecord->Pending != jpNone) return;
  CloseAfterSave = sender == btn_ok;
  // OK without changes closes as a cancel and sends nothing. "Use" has no such shortcut and goes
  // on to the checks even when nothing was modified.
  if (CloseAfterSave && !Modified) {
    CloseWithResult(mrCancel);
    return;
  }
  // Clears the result of an earlier attempt. A leftover mrOk would let FormCloseQuery close the
  // editor without asking about unsaved changes.
  SetModalResult(mrNone);
  // The edit that still holds the focus is validated here, before its text is read. Combo lists
  // and read-only edits are passed over.
  if (auto* focused = qobject_cast<TUlvekEdit*>(focusWidget()); focused && !qobject_cast<TUlvekComboList*>(focused))
    if (!focused->isReadOnly() && !focused->ValidateText()) return;
  tState* state = GetState();
  if (!state || !state->HasRight(TUserRights{uRedit}, false, this)) return;
  // the composition is saved as it stands: its first load runs now when it has not
  if (!CompositionLoaded) LoadComposition();

  // the checks in their order
  const TFormatSettings settings = EditorSettings();
  // A control that this kind of item lacks reads as an empty string, so the same input can be
  // filled for library items and for the others.
  auto text = [this](const char* name) {
    auto* e = findChild<TUlvekEdit*>(QString::fromLatin1(name));
    return e ? e->text() : QString();
  };
  TItemCheckInput in;
  in.IsLibraryItem = IsLibraryItem;
  in.HasUrlPage = HasUrlPage;
  in.FileRows = static_cast<int>(SheetFileRows.size());
  // The code is looked up only for items outside the library; for a library item the left side is
  // already true and CheckUnique is not called.
  in.CodeUnique = IsLibraryItem || CheckUnique();
  if (auto* use = findChild<TUlvekEdit*>(QStringLiteral("dt_datum_uziti")))
    in.UseDate = ReadDateText(use->text(), settings);
  in.WorkplaceRows = static_cast<int>(WorkplaceRows.size());
  in.Url = text("edt_EURL");
  in.Name = text("edt_nazev_prod");
  if (auto* producer = findChild<TUlvekEdit*>(QStringLiteral("edt_producer_id"))) {
    in.ProducerData = Entry(producer)->DataText;
    in.ProducerText = producer->text();
  }
  in.Density = text("edt_hustota");
  in.Voc = text("edt_voc");
  // Captions and translated texts are passed as functions, so CheckItemFields can ask for them by
  // name without knowing the form.
  in.Label = [this](const char* control) { return LabelOf(control); };
  in.Text = [this](const char* row) { return TranslatorText(row); };
  if (const auto failure = CheckItemFields(in, settings)) {
    ShowCheckFailure(*failure);
    return;
  }
  RawUTF8 message;
  // The hazard check compares the data behind the two edits, not their visible text. A form
  // without one of them supplies an empty string.
  const QString statements = findChild<TUlvekEdit*>(QStringLiteral("edt_h")) ? Utf8ToQ(Entry(findChild<TUlvekEdit*>(QStringLiteral("edt_h")))->DataText) : QString();
  const QString classes = findChild<TUlvekEdit*>(QStringLiteral("edt_class")) ? Utf8ToQ(Entry(findChild<TUlvekEdit*>(QStringLiteral("edt_class")))->DataText) : QString();
  if (!CheckHSentencesAgainstClasses(this, statements.toStdString(), classes.toStdString(), false, message,
                                     in.Name.toStdString(), text("edt_prod_id").toStdString()))
    return;

  json doc;
  std::vector<TMixtureUse> mixtures;
  // The values are collected in doc, apart from the record; SetObject below is the step that puts
  // them into ItemRecord.
  if (!GatherRecord(doc, mixtures)) return;
  ItemRecord->SetObject(0, doc);
  // The receiver is set before Update, because the answer comes back as a message to this handle.
  ItemRecord->SetNotifyHandle(MessageTarget());
  ItemRecord->UploadsJSON = UploadsToJSON(Uploads);
  // The busy cursor outlasts this method: it is UpdateCallBack that takes it away when the final
  // message comes.
  SetEditorBusyCursor(true);
  ConnectionLost = false;
  const bool posted = ItemRecord->Update(false);
  // a post that failed before it went out reports nothing more
  if (!posted && ItemRecord->GetRequestState() != rsNA) {
    ItemRecord->Pending = jpNone;
    SetEditorBusyCursor(false);
  }
  // Kept until the answer, since the mixtures may follow only a sheet that was really saved.
  // Assigning an empty list also drops the mixtures an earlier failed save left behind.
  pendingMixtures_ = mixtures;
}

// Starts from the stored record and overwrites only what the editor holds, so keys without a
// control travel back unchanged. Component edits reach doc by way of SaveItems and Components, not
// through the loop over the keys.
bool TItemForm::GatherRecord(json& doc, std::vector<TMixtureUse>& mixtures) {
  const TFormatSettings settings = EditorSettings();
  doc = ItemRecord->GetObject(0);
  // every key with a control
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const RawUTF8 key = it.key();
    // These three do not follow the common conversion; they are written further down from their
    // own sources.
    if (key == "ghs" || key == "substance" || key == "adr") continue;
    QWidget* control = FindFieldControl(key);
    if (!control) continue;
    const int type = ColumnTypeOf(key);
    std::optional<json> v = ItemStoredValue(key, StateOf(control, type), settings);
    // No value means that the stored one stays as it is.
    if (!v) continue;
    // a picked value keeps the form it was loaded in (a list stays a list, a number a number)
    if (type == 3 && v->is_string() && !it.value().is_string()) {
      json parsed = ParseJson<json>(v->get<std::string>(), nullptr, false);
      if (!parsed.is_discarded() && parsed.type() == it.value().type()) v = std::move(parsed);
    }
    // Assigned in place through the iterator. Adding or removing keys inside this loop would
    // invalidate it, as an ordered_json object keeps its members in a vector.
    it.value() = *v;
  }
  if (auto* adr = qobject_cast<TUlvekEdit*>(FindFieldControl("adr"))) {
    json v = PickerValueToStored("adr", Entry(adr)->DataText);
    // A numeric adr stays numeric: when the record holds 3 and the picker yields the text "8", the
    // number 8 is stored. A text that is no number is stored as the picker gave it.
    if (doc.contains("adr") && doc["adr"].is_number() && v.is_string()) {
      json parsed = ParseJson<json>(v.get<std::string>(), nullptr, false);
      if (parsed.is_number()) v = parsed;
    }
    doc["adr"] = v;
  }
  if (IsLibraryItem) {
    // the local mixtures that use this sheet, when its composition changed
    if (ItemID >= kFirstLocalItemId && CompositionChanged && ListData) {
      try {
        auto rows = ListData->Select({}, "", 0, {"id", "nazev_prod", "blitems"}, {});
        // Rows of a result count from 1, and a null result ends the loop before its first step.
        for (int r = 1; rows && r <= rows->RowCount(); ++r) {
          const int64_t id = rows->GetAsInt64(r, 0);
          // Catalogue items are not the user's mixtures, and the sheet is not offered as a part of
          // itself.
          if (id < kFirstLocalItemId || id == ItemID) continue;
          if (MixtureListHas(json(RawUTF8(rows->GetU(r, "blitems"))), ItemID))
            mixtures.push_back({id, RawUTF8(rows->GetU(r, "nazev_prod"))});
        }
      } catch (const std::exception& e) {
        // A failed read does not stop the save; the mixtures found up to that point stay in the
        // list and are offered to the user.
        LogEditorError(std::string("mixtures not read: ") + e.what());
      }
    }
    // Must come before UnclassifiedToRecord: it takes the visible rows over into Components, from
    // which "uc" is built.
    SaveItems(nullptr);
    doc["uc"] = UnclassifiedToRecord(Components);
    std::vector<TSheetFileRow> files;
    for (const auto& [id, row] : SheetFileRows) files.push_back({id, row});
    doc["files"] = SheetFilesToRecord(files, Uploads, settings);
    doc["blitems"] = MixtureRowsToRecord(MixtureRows);
    doc["lng"] = StringToUTF8Text(btn_lang->Caption());
  } else {
    // Only a missing or null key gets an empty list; a value that is already there is not touched.
    for (const char* key : {"customfile", "addonpublic"})
      if (!doc.contains(key) || doc[key].is_null()) doc[key] = json::array();
    doc["aou"] = WorkplaceRowsToRecord(WorkplaceRows);
    doc["tn"] = TextRowsToRecord(TradeNameRows, TradeNameKeys);
    doc["phist"] = TextRowsToRecord(HistoryRows, PcnHistoryKeys);
  }
  SaveItems(nullptr);
  if (CompositionLoadFailed) {
    // the stored composition stays as it was
    LogEditorError("composition not loaded: the stored items are kept");
  } else {
    doc["items"] = ParseJson<json>(ItemInfosToJSON(Components), nullptr, false);
    // A composition text that does not parse is stored as an empty list, since a discarded value
    // cannot be part of a document.
    if (doc["items"].is_discarded()) doc["items"] = json::array();
  }
  StoreLimits(doc);
  doc["substance"] = btn_substance->property("ulvekIndex").toInt();
  doc["ghs"] = ShowAllGHS ? 1 : 0;
  if (IsLibraryItem && HasUrlPage)
    if (auto* url = findChild<TUlvekEdit*>(QStringLiteral("edt_EURL"))) doc["eurl"] = StringToUTF8Text(url->text().trimmed());
  // the mixtures are updated once the sheet is saved
  if (!mixtures.empty()) {
    SetEditorBusyCursor(false);
    const RawUTF8 names = StringToUTF8Text(MixtureNamesHtml(mixtures));
    const TDialogResult answer =
        ShowTranslatedQuestion(45, {TFormatValue(names)}, {mrDialogYes, mrDialogNo}, this,
                               "Bezpečnostní list je součástí směsí:" + names + "Aktualizovat je?");
    if (answer != mrDialogYes) mixtures.clear();
  }
  return true;
}

// Takes the component rows of the active page over into Components. A null sender means all rows
// of the page, a sender just the row its name ends with. Other pages are not read, as the edits
// show one page at a time.
void TItemForm::SaveItems(QObject* sender) {
  // Before a successful load the edits do not show the stored composition, so taking them over
  // would write over it.
  if (!CompositionLoaded || CompositionLoadFailed) return;
  const int page = ItemTabSet ? std::max(0, ItemTabSet->ActiveTabIndex()) : 0;
  int first = 0, last = kComponentRows - 1;
  if (sender) {
    // The digits at the end of the name give the row, counted from 1: a name ending in 3 means row
    // index 2. A name without digits reads as 0, becomes -1 and is refused by the range test.
    const QString name = sender->objectName();
    int i = name.size();
    while (i > 0 && name[i - 1].isDigit()) --i;
    first = last = name.mid(i).toInt() - 1;
    if (first < 0 || first >= kComponentRows) return;
  }
  for (int r = first; r <= last; ++r) {
    // The id may be stored in brackets. An empty id or 0 marks a row without a component.
    const RawUTF8 id = TrimUTF8(StripBrackets(Entry(ComponentEdits[r][0])->DataText));
    if (id.empty() || id == "0") continue;
    // The place of the row in the whole composition: row 2 of page 1 is at kComponentRows + 2,
    // both counted from 0.
    const size_t position = static_cast<size_t>(page) * kComponentRows + r;
    const RawUTF8 concentration = StoredConcentrationOfEdit(ComponentEdits[r][4]->text(), LocalFormatSettings());
    const int64_t n = TextToInt64Def(id, 0);
    const int at = IndexOfItemInfo(Components, n);
    if (at >= 0) {
      SetConcentration(Components[at], concentration);
      // The check box counts for library items alone; in other items each component taken over
      // takes part in the classification.
      Components[at].InClassification = !IsLibraryItem || ClassChecks[r]->Checked();
    } else if (position <= Components.size()) {
      // A new component may stand at most directly behind the last one: with five components,
      // position 5 is accepted and 6 is skipped, so no gap can arise.
      AddItemInfo(Components, id, id, Language, static_cast<int>(position),
                  TextButtons[r]->property("ulvekIndex").toInt(), concentration);
    }
  }
}

// A stored record passes its own id so that it can be told from other rows with the same code; a
// new one has none yet and passes -1.
bool TItemForm::CheckUnique() const {
  auto* code = findChild<TUlvekEdit*>(QStringLiteral("edt_prod_id"));
  return ulvek::CheckUnique(ListData, code ? StringToUTF8Text(code->text().trimmed()) : RawUTF8(),
                            ItemRecord && !ItemRecord->NewRecord ? ItemID : -1);
}

// Recalculates each chosen mixture from two states of the sheet: the composition read from
// ListData and the one now in Components. When the first cannot be read there is nothing to
// compare with, and no mixture is changed.
void TItemForm::PropagateToMixtures(const std::vector<int64_t>& ids) {
  if (ids.empty() || !ListData) return;
  TItemInfoRecords oldSheet;
  try {
    auto stored = ListData->SelectByID({"items"}, 0, ItemID);
    if (!stored || !stored->HasRows()) return;
    ItemInfosFromJSON(oldSheet, RawUTF8(stored->GetU(1, "items")), 0, false, Language);
  } catch (const std::exception&) {
    return;
  }
  SetEditorBusyCursor(true);
  QStringList failed;
  tState* state = GetState();
  for (const int64_t id : ids) {
    // Each mixture is opened as a record of its own and saved with Update(true), whose return
    // value is used at once, unlike the editor's own save, whose answer comes as a message.
    TJSONData mixture(this, "ulvek", nullptr, true, id, ListData, state ? state->GetCustomerId() : RawUTF8());
    if (!mixture.Valid) continue;
    json doc = mixture.GetObject(0);
    TItemInfoRecords composition;
    const json items = DocGetVar(doc, "items");
    // The items may be stored as a JSON text or as a real list; dump turns the list into text, so
    // both take the same way.
    ItemInfosFromJSON(composition, items.is_string() ? items.get<std::string>() : items.dump(), 0, false, Language);
    const auto rescaled = RescaledMixture(composition, DocGetVar(doc, "blitems"), ItemID, oldSheet, Components);
    // No result means that this mixture needs no change, and it is not posted.
    if (!rescaled) continue;
    doc["items"] = ParseJson<json>(ItemInfosToJSON(*rescaled), nullptr, false);
    mixture.SetObject(0, doc);
    // One failure does not stop the others: the names are collected and shown in a single error
    // after the loop.
    if (!mixture.Update(true)) failed << Utf8ToQ(VariantToUTF8Text(DocGetVar(doc, "nazev_prod")));
  }
  SetEditorBusyCursor(false);
  if (!failed.isEmpty()) ShowError({QStringLiteral("PropagateToMixtures"), failed.join(QStringLiteral(", "))}, Err_connection_server);
}

// Settles the posted save in one of three ways: success, server not reached, or refused. Only
// success with CloseAfterSave closes the editor; both failures keep it open with its changes and
// free the record for another try.
int64_t TItemForm::UpdateCallBack(const TWindowMessage& message) {
  TThreadProgressInfo info;
  DecodeProgressMessage(message, info);
  // Progress messages end here, before the cursor is touched, so it stays busy until one of the
  // three final kinds arrives.
  if (info.Kind != pkFinished && info.Kind != pkFailed && info.Kind != pkNoConnection) return 1;
  SetEditorBusyCursor(false);
  // the answer of a save the user cancelled while closing: nothing to apply or report
  if (!ItemRecord || ItemRecord->Pending == jpNone) return 1;
  const TRequestState state = ItemRecord->GetRequestState();
  const int status = ItemRecord->GetHttpStatus();
  if (info.Kind == pkFinished && state == rsOk) {
    ItemRecord->ApplyServerResult();
    SavedRecords = ItemRecord->ChangedRows;
    // a new UFI reaches the other tables by a synchronisation, which the
    // window does not sit waiting for
    if (SyncAfterSave)
      if (auto update = ServerServices().UpdateThread) update->TriggerAndWait(false, 0);
    SyncAfterSave = false;
    // the mixtures that hold the sheet follow its saved composition
    if (!pendingMixtures_.empty()) {
      // The ids are copied and the list emptied before the call, so a later answer cannot start
      // the same update again.
      std::vector<int64_t> ids;
      for (const TMixtureUse& m : pendingMixtures_) ids.push_back(m.ID);
      pendingMixtures_.clear();
      PropagateToMixtures(ids);
    }
    if (CloseAfterSave) {
      CloseWithResult(mrOk);
      return 1;
    }
    // After "use" on a new item the first returned id becomes its own. Without this step the next
    // save would create a second item, and CheckUnique would still treat the record as new.
    if (ItemID == -1 && !ItemRecord->ReturnedIDs.empty()) {
      ItemID = ItemRecord->ReturnedIDs.front();
      ItemRecord->ID = ItemID;
      ItemRecord->SetNewRecord(false);
    }
    if (IsLibraryItem) ReloadFiles();
    // Each save builds UploadsJSON from this list, so files already sent must leave it or they
    // would go out again.
    Uploads.clear();
    for (QWidget* w : findChildren<QWidget*>()) SetControlModified(w, false);
    // From here on OK closes without a post, and closing asks nothing until the next change.
    SetModified(false);
    return 1;
  }
  // the server not reached: error 44, and the editor stays open with the changes
  if (state == rsNA || status == 503 || info.Kind == pkNoConnection) {
    ItemRecord->Pending = jpNone;
    ItemRecord->State = 0;
    ConnectionLost = true;
    ShowError({QStringLiteral("TItemForm.UpdateCallBack")}, Err_no_connection);
    SetModalResult(mrNone);
    return 1;
  }
  SetModalResult(mrNone);
  bool reported = false;
  try {
    // Throws when the status itself tells of an error; the flag makes sure that exactly one error
    // is shown, this one or the general one below.
    ItemRecord->CheckHttpResult();
  } catch (EUlvekException& e) {
    e.Log();
    e.Show();
    reported = true;
  }
  // an answer that could not be read came with status 200: the save failed all the same
  if (!reported)
    ShowError({QStringLiteral("TItemForm.UpdateCallBack"), QString::number(static_cast<int>(state))},
              Err_connection_server);
  ItemRecord->Pending = jpNone;
  return 1;
}

// Shares out the answers of background requests by job name: translations, the PCN dossier and
// component dossiers. A message that belongs to no job is ignored.
int64_t TItemForm::PendingThreadCallBack(const TWindowMessage& message) {
  const std::optional<TEditorJob> job = EditorJobOfMessage(message);
  if (!job) return 1;
  const std::shared_ptr<THTTPPendingThread>& thread = job->Thread;
  const TRequestState state = job->State;
  // The form's GUID is part of the name, so an editor takes only the translations it asked for
  // itself.
  if (job->Name == "translate" + FormGUID) {
    SetEditorBusyCursor(false);
    QObject* target = thread->Receiver();
    if (auto* edit = qobject_cast<TUlvekEdit*>(target); edit && state == rsOk) {
      const json result = thread->GetAnswerValue("result");
      for (const TTranslation& t : ParseTranslationResult(result))
        if (!TrimUTF8(t.Text).empty()) {
          // The first translation that is not blank wins. Both the edit and the form are marked as
          // modified, because text set by code would otherwise not count as an unsaved change.
          edit->setText(Utf8ToQ(t.Text));
          SetControlModified(edit, true);
          SetModified(true);
          break;
        }
    }
  } else if (job->Name == "dossierpcn") {
    ShowPcnDossierAnswer(thread->GetAnswer());
  } else if (job->Name == "dossier") {
    // Held at zero because answers can come after WizardDossiersLate has already reset the count.
    PendingDossiers = std::max(0, PendingDossiers - 1);
    // the answer fills the component it was asked for, when it is still there
    const json doc = ParseJSONOrNull(RemoveEnclosingChars(TrimUTF8(thread->GetAnswer()), "[", "]"));
    if (doc.is_object()) {
      // The component is looked up again by its id, as the composition may have changed since the
      // request; -1 means it is gone and the dossier is dropped.
      const int at = IndexOfItemInfo(Components, VariantToInt64(DocGetVar(doc, "eccsid")));
      const json* dossier = FindMemberNoCase(doc, "Dossier");
      const json* study = FindMemberNoCase(doc, "Study");
      if (at >= 0 && dossier) {
        try {
          ParseDossierJSON(Components[static_cast<size_t>(at)].StudyDossier, VariantToUTF8Text(*dossier),
                           study ? VariantToUTF8Text(*study) : RawUTF8("[]"), VariantToInt64(DocGetVar(doc, "id")));
        } catch (const std::exception& e) {
          LogEditorError(std::string("dossier not read: ") + e.what());
        }
      }
    }
    // the last dossier the wizard waits for lets it go on, outside this handler;
    // answers to other requests (the composition's) are no answer to it
    const int64_t answered = doc.is_object() ? VariantToInt64(DocGetVar(doc, "eccsid")) : 0;
    if (const auto at = std::find(WizardAwaited.begin(), WizardAwaited.end(), answered); at != WizardAwaited.end())
      WizardAwaited.erase(at);
    // WizardDeadline is set only after btn_classmClick has sent all its requests, so an answer
    // cannot open the wizard before the list of awaited ids is complete.
    if (WizardBusy && WizardDeadline && WizardAwaited.empty())
      QTimer::singleShot(0, this, [this] {
        // Tested again because the run may have ended, by its deadline or by an earlier call,
        // between the answer and this timer.
        if (WizardBusy && WizardDeadline) OpenClassWizard();
      });
  }
  // Reached for each recognised job, whatever its name or outcome, so no finished job is left
  // open.
  EndEditorJob(*job);
  return 1;
}

// True means that a save is still pending and the editor has to stay; FormCloseQuery turns the
// answer round.
bool TItemForm::CheckDataUpdating() {
  return KeepWaitingForPendingSave(ItemRecord, this, [this] { SetModalResult(mrCancel); });
}

// The order matters: a pending save is dealt with first, then a result of mrOk passes without a
// question, and only then are unsaved changes asked about.
void TItemForm::FormCloseQuery(bool& canClose) {
  SetEditorBusyCursor(false);
  canClose = !CheckDataUpdating();
  if (!canClose) return;
  if (ModalResult() == mrOk) return;
  SetModalResult(mrCancel);
  if (!Modified) return;
  const TDialogResult answer = ShowTranslatedQuestion(31, {}, {mrDialogYes, mrDialogNo}, this,
                                                      "Záznam byl změněn. Zahodit neuložené změny?");
  if (answer == mrDialogYes) {
    // Cleared so that a further close request does not ask the same question again.
    Modified = false;
  } else {
    SetModalResult(mrNone);
    canClose = false;
  }
}

// Asks here and clears Modified before closing, so that FormCloseQuery finds nothing left to ask
// about.
void TItemForm::btn_cancelClick() {
  if (Modified) {
    const TDialogResult answer = ShowTranslatedQuestion(31, {}, {mrDialogYes, mrDialogNo}, this,
                                                        "Záznam byl změněn. Zahodit neuložené změny?");
    if (answer != mrDialogYes) {
      SetModalResult(mrNone);
      return;
    }
    Modified = false;
  }
  CloseWithResult(mrCancel);
}

// Closing by the window frame passes the same questions as the buttons; an ignored event leaves
// the editor open.
void TItemForm::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) {
    event->ignore();
    return;
  }
  TUlvekAppForm::closeEvent(event);
}

}  // namespace ulvek
