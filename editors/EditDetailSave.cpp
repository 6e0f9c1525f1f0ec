// The record editor's validation and save: OK checks the controls, writes
// their values into the record's documents, adds the file operations and the
// table's derived keys, and posts the record without waiting; the answer
// (message 1033) closes the editor or leaves it open with the error.

#include <QApplication>
#include <QCursor>
#include <QDate>
#include <algorithm>
#include <cstdlib>

#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/files/FileUploads.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/GridBinding.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "data/text/Validators.h"
#include "editors/EditDetailForm.h"
#include "editors/EditDetailSaveRules.h"
#include "editors/EditDetailShared.h"
#include "editors/EditDetailServiceRules.h"
#include "editors/EditorCursor.h"
#include "hazard/ReferenceLookups.h"
#include "server/RecordDocuments.h"
#include "server/ServerRequests.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;
using editdetail::ControlOfKey;
using editdetail::EditorAllData;
using editdetail::Entry;
using editdetail::ShowError;
using editdetail::FieldOf;

// Combo lists derive from the edit, so the first cast covers them too and gives their shown text.
// A check box gives its caption, not its state. A null control fails both casts and yields an
// empty text, which lets callers pass a failed key lookup straight in.
QString ControlText(const QWidget* control) {
  if (auto* e = qobject_cast<const TUlvekEdit*>(control)) return e->text();
  if (auto* c = qobject_cast<const TUlvekCheckBox*>(control)) return c->Caption();
  return {};
}

// The stored form kept in the control's entry, as opposed to the text on screen. Null is allowed
// and gives an empty value.
RawUTF8 StoredOf(const QWidget* control) { return control ? Entry(control)->DataText : RawUTF8(); }

// A hidden control is left alone, so a caller must bring the right tab to the front before calling
// this.
void Focus(QWidget* control) {
  if (control && control->isEnabled() && control->isVisible()) control->setFocus(Qt::OtherFocusReason);
}

// Brackets come off first, then quotes, then blanks, so that a comparison with "0" or a numeric
// conversion sees the bare value.
RawUTF8 WithoutBrackets(const RawUTF8& text) { return TrimUTF8(StripDoubleQuotes(StripBrackets(text))); }

// CheckUnique's message when its query failed (the error was shown there).
QString QueryFailedMark() { return QStringLiteral("\x01"); }

}  // namespace

// ----- OK and its checks ----------------------------------------------------------

void TvtEditDetailForm::btn_okClick() {
  // An untouched record is not posted; OK then ends like Cancel.
  if (!Modified) {
    CloseWithResult(mrCancel);
    return;
  }
  const LoadData table = RecordDataSet ? RecordDataSet->Table : ldNone;
  // The hook may veto the save. It runs before the busy cursor is set, so a refusal has nothing to
  // undo.
  if (BeforeSaveHook && !BeforeSaveHook(table)) return;
  // A second OK while the first post is still unanswered is ignored; Pending returns to jpNone
  // when that save ends without success.
  if (!RecordData || RecordData->Pending != jpNone) return;
  // From here the cursor must be released on every way out: SaveData does it when a check stops
  // the save, UpdateCallBack when the answer arrives.
  SetEditorBusyCursor(true);
  SaveData(RecordData, EditControls, table);
}

// True means only that the post went out; whether the record was stored is decided later in
// UpdateCallBack. The checks come before the first SetValue, so input they refuse leaves the
// documents unchanged.
bool TvtEditDetailForm::SaveData(TJSONData* data, const std::vector<QWidget*>& controls, LoadData table) {
  // Common exit for a refused save: the cursor is restored before the error is shown, and the
  // focus moves to the faulty control afterwards.
  auto fail = [&](const QStringList& parts, TError code, QWidget* focus) {
    SetEditorBusyCursor(false);
    ShowError(RecordDataSet, this, parts, code);
    Focus(focus);
    return false;
  };
  if (!data) {
    SetEditorBusyCursor(false);
    return false;
  }
  const TFormatSettings settings = LocalFormatSettings();
  if (!controls.empty()) {
    const int empty = CheckEmpty(controls, table);
    // 56 is a signal for a missing upload, not a position, so it has to be tested before the
    // result is used as an index into controls.
    if (empty == 56) return fail({QStringLiteral("TvtEditDetailForm.SaveData")}, ERR_Upload_Needed, nullptr);
    // Results outside the list, such as a negative one, mean that no required value is missing.
    if (empty >= 0 && empty < static_cast<int>(controls.size())) {
      // The tab has to change before fail() runs, because Focus skips a control that is not
      // visible.
      if (table == ldEccs && TabSet()) TabSet()->SetActiveTabIndex(0);
      return fail({ControlLabel(controls[static_cast<size_t>(empty)])}, Err_value_required,
                  controls[static_cast<size_t>(empty)]);
    }
    // CheckValue has already shown the error and set the focus, so nothing is reported twice here.
    if (!CheckValue()) {
      SetEditorBusyCursor(false);
      return false;
    }
    QString message;
    // On refusal the message tells three cases apart: the query-failed mark, the names of
    // conflicting classes, or empty for a plain duplicate.
    if (!CheckUnique(data, message)) {
      // a failed query has shown its own error
      if (message == QueryFailedMark()) {
        SetEditorBusyCursor(false);
        return false;
      }
      auto text = [&](size_t i) { return i < controls.size() ? ControlText(controls[i]) : QString(); };
      auto label = [&](size_t i) { return i < controls.size() ? ControlLabel(controls[i]) : QString(); };
      QString argument = label(0);
      TError code = Err_Unique_Value;
      if (table == ldEccs) {
        // If the fourth control's label starts with UFI, that label alone is reported. Otherwise
        // it is the first label with the next two texts: label "Name" with texts "A" and "B" gives
        // "Name, A, B".
        argument = label(3).startsWith(QStringLiteral("UFI")) ? label(3) : label(0) + ", " + text(1) + ", " + text(2);
        if (TabSet()) TabSet()->SetActiveTabIndex(0);
      } else if (table == ldMSDSI) {
        argument = text(1) + ", " + text(2);
      } else if (table == ldClassI && !message.isEmpty()) {
        // Only a class conflict fills the message. A plain duplicate leaves it empty and keeps the
        // general uniqueness error.
        argument = message;
        code = ERR_ICLass;
      }
      return fail({argument}, code, controls.front());
    }
  }

  // CheckMultiLang moves the focus to the incomplete edit, and the focused widget is then read
  // back to find the label for the error. Changing the focus in between would lose that link.
  if (!CheckMultiLang(table)) {
    SetEditorBusyCursor(false);
    auto* edit = qobject_cast<TUlvekEdit*>(QApplication::focusWidget());
    if (edit && edit->LabelCaption() && !edit->LabelCaption()->text().isEmpty()) {
      if (table == ldEccs && TabSet()) TabSet()->SetActiveTabIndex(0);
      if (table == ldECCSInfo && TabSet()) TabSet()->SetActiveTabIndex(4);
      ShowError(RecordDataSet, this, {edit->LabelCaption()->text()}, Err_MultiLang);
      Focus(edit);
    }
    return false;
  }

  // the values into the records: a per-language edit into its language, every other control into all
  for (QWidget* control : controls) {
    if (!control) continue;
    TControlData* entry = Entry(control);
    const int type = ColumnTypeOf(control);
    // Controls without a field name, and those typed as none or computed, contribute nothing to
    // the documents.
    if (entry->FieldName.isEmpty() || type == ectNone || type == ectComputed) continue;
    TControlValueInput in;
    in.ColumnType = type;
    in.DataText = entry->DataText;
    in.Text = ControlText(control);
    // The casts are not exclusive: a combo list is also an edit, so it supplies both ItemIndex and
    // Writable.
    if (auto* check = qobject_cast<TUlvekCheckBox*>(control)) in.Checked = check->Checked();
    if (auto* combo = qobject_cast<TUlvekComboList*>(control)) in.ItemIndex = combo->ItemIndex();
    if (auto* edit = qobject_cast<TUlvekEdit*>(control)) in.Writable = !edit->isReadOnly();
    const json value = ControlValueToJson(in, settings);
    const RawUTF8 key = StringToUTF8Text(entry->FieldName);
    // For a multi-language edit, ItemID is the index of its document. With three documents, an
    // edit with ItemID 1 changes document 1 only, while an ordinary control writes the same value
    // into 0, 1 and 2.
    if (type == ectMultiLang) {
      data->SetValue(static_cast<int>(entry->ItemID), key, value);
    } else {
      for (int i = 0; i < data->Count(); ++i) data->SetValue(i, key, value);
    }
  }

  // a file still on its way: the user may give it up, which closes the editor
  for (auto& upload : Uploads) {
    // The first upload still pending stops this save whatever the answer. Yes marks all pending
    // uploads as not sent and closes with Cancel; No leaves the editor open, so that OK can be
    // pressed again later.
    if (!upload.Pending || upload.Command == ucNotSent) continue;
    SetEditorBusyCursor(false);
    const TDialogResult answer = ShowTranslatedQuestion(
        14, {}, {mrDialogYes, mrDialogNo}, this, "Soubor se stále nahrává na server. Zrušit nahrávání a zavřít okno?");
    if (answer == mrDialogYes) {
      for (auto& u : Uploads)
        if (u.Pending) {
          u.Command = ucNotSent;
          u.Pending = false;
        }
      if (StatusBar()) StatusBar()->GetPanel(0)->SetTyp(TLabelPanelTyp::lptHTML);
      CloseWithResult(mrCancel);
    }
    return false;
  }

  // the table's file record takes the customer, the new name and the hash
  if (!Uploads.empty()) {
    TUploadSaveInput in;
    in.Schema = RecordSchema;
    TAllData* all = EditorAllData(RecordDataSet);
    in.CustomerId = all && all->State ? all->State->GetCustomerId() : RawUTF8();
    in.RecordID = RecordID;
    in.Record = data->GetObject(0);
    in.FileHash = FileHash;
    json record = data->GetObject(0);
    // The order of the two conditions matters: PrepareUploadRecord has to run for every table with
    // uploads, and the table test after it only decides whether the hash also goes into all
    // documents.
    if (PrepareUploadRecord(table, Uploads, record, in) && table == ldTemplate)
      for (int i = 0; i < data->Count(); ++i) data->SetValue(i, "hash", FileHash);
  }
  data->UploadsJSON = UploadsToJSON(Uploads);

  // The hook runs after the control values are written, so it works on the new values, and before
  // Update, so that its changes are part of the post.
  if (SaveHook) SaveHook(table, data);

  // The target has to be set before posting, since the answer comes back as a window message.
  data->SetNotifyHandle(MessageTarget());
  const bool posted = data->Update(false);
  // a post that failed before it went out reports nothing more (an unreachable
  // server still answers with message 1033)
  if (!posted && data->GetRequestState() != rsNA) {
    // Without this reset the Pending test in btn_okClick would block every further attempt. In the
    // rsNA case UpdateCallBack does the same cleanup when the message arrives.
    data->Pending = jpNone;
    SetEditorBusyCursor(false);
  }
  return posted;
}

// Collects the state that RequiredControlIndex judges. The result is a position in controls, the
// upload signal 56, or a value outside the list when nothing is missing.
int TvtEditDetailForm::CheckEmpty(const std::vector<QWidget*>& controls, LoadData table) {
  TRequiredInput in;
  in.Table = table;
  // Either sign is enough: an id of -1, or a document already marked as new, as happens when a
  // changed custom study is stored as a new row.
  in.NewRecord = RecordID == -1 || (RecordData && RecordData->NewRecord);
  in.UploadChoice = UploadChoice;
  in.HasUploadRecord = IndexOfUpload(Uploads, table) >= 0;
  // The texts are taken by position, so the order of the first controls matters: four for ldEccs,
  // one for other tables.
  const size_t count = table == ldEccs ? 4 : 1;
  for (size_t i = 0; i < count && i < controls.size(); ++i) in.FirstTexts.push_back(ControlText(controls[i]).trimmed());
  if (table == ldClassI)
    if (QWidget* h = ControlOfKey(controls, QStringLiteral("h"))) in.HazardCodes = ControlText(h);
  if (const char* key = TableRequiredKey(table); *key) {
    QWidget* own = ControlOfKey(controls, QString::fromLatin1(key));
    if (own) {
      in.OwnRequiredIndex = static_cast<int>(std::find(controls.begin(), controls.end(), own) - controls.begin());
      // Here the typed text must read as a number other than zero: "0" and "abc" both count as
      // missing.
      if (table == ldCMR) {
        const auto n = ReadNumberText(ControlText(own), LocalFormatSettings());
        in.OwnRequiredFilled = n && *n != 0;
      } else {
        // Other tables are judged by the stored value, not the shown text; once brackets and
        // quotes are off, an empty value or "0" counts as missing.
        const RawUTF8 stored = WithoutBrackets(StoredOf(own));
        in.OwnRequiredFilled = !stored.empty() && stored != "0";
      }
    }
  }
  return RequiredControlIndex(in);
}

// Checks the format of typed texts and stops at the first bad one. Empty texts pass, because
// required values are CheckEmpty's concern, and so do fields without a known format.
bool TvtEditDetailForm::CheckValue() {
  for (QWidget* control : EditControls) {
    // combo lists are edits too, but hold no typed text
    auto* edit = qobject_cast<TUlvekEdit*>(control);
    if (!edit || qobject_cast<TUlvekComboList*>(control)) continue;
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) continue;
    const QString kind = FieldFormatKind(FieldOf(edit));
    if (kind.isEmpty()) continue;
    QString hint;
    // A mail field may hold a list of addresses, so it has its own check; either check fills the
    // hint shown with the error.
    const bool ok = kind == QLatin1String("mail") ? CheckEmailList(text, hint) : CheckFieldFormat(kind, text, hint);
    if (ok) continue;
    SetEditorBusyCursor(false);
    ShowError(RecordDataSet, this, {ControlLabel(edit), hint}, Err_invalid_value);
    Focus(edit);
    return false;
  }
  return true;
}

// True means the record may be saved. It reads the form's own EditControls, many of them by
// position, so reordering the controls of a table changes what is compared.
bool TvtEditDetailForm::CheckUnique(TJSONData* data, QString& message) {
  message.clear();
  if ((EditFlags & edNoUniqueCheck) || !RecordDataSet || EditControls.empty()) return true;
  const LoadData table = RecordDataSet->Table;
  const bool newRecord = RecordID == -1 || (data && data->NewRecord);
  const auto& controls = EditControls;
  auto text = [&](size_t i) { return i < controls.size() ? ControlText(controls[i]).trimmed() : QString(); };
  auto stored = [&](size_t i) { return i < controls.size() ? StoredOf(controls[i]) : RawUTF8(); };
  auto keyText = [&](const char* key) { return ControlText(ControlOfKey(controls, QString::fromLatin1(key))); };
  auto keyStored = [&](const char* key) { return StoredOf(ControlOfKey(controls, QString::fromLatin1(key))); };
  const TFormatSettings settings = LocalFormatSettings();

  if (table == ldClassI) {
    // A missing or non-numeric class converts to 0, and without a class there is nothing to
    // compare.
    const int64_t classId = std::atoll(WithoutBrackets(stored(0)).c_str());
    if (classId == 0) return true;
    auto rows = RecordDataSet->Select({}, "", 0, {"cl", "sllow", "slhigh", "h"}, {});
    if (!rows || rows->Failed) {
      message = QueryFailedMark();
      ShowError(RecordDataSet, this, {QStringLiteral("TvtEditDetailForm.CheckUnique")}, Err_data_parse);
      return false;
    }
    std::vector<TClassRow> all;
    // Result rows are numbered from 1, so the loop includes RowCount itself.
    for (int r = 1; r <= rows->RowCount(); ++r) {
      TClassRow row;
      row.RowID = rows->GetID(r);
      row.ClassID = std::atoll(WithoutBrackets(RawUTF8(rows->GetU(r, "cl"))).c_str());
      row.Codes = WithoutBrackets(RawUTF8(rows->GetU(r, "h")));
      const QString low = UTF8ToText(rows->GetU(r, "sllow")), high = UTF8ToText(rows->GetU(r, "slhigh"));
      row.HasRange = HasLimitRange(low, high);
      all.push_back(std::move(row));
    }
    // Positions matter for this table: control 0 holds the class, 2 and 3 the low and high limits,
    // 4 the codes.
    const bool editedRange = HasLimitRange(text(2), text(3));
    // The stored codes win; the typed text is used only when nothing is stored.
    const RawUTF8 editedCodes = WithoutBrackets(stored(4).empty() ? StringToUTF8Text(text(4)) : stored(4));
    // the other rows alone: the record's own stored row is what is edited
    std::vector<int64_t> ids;
    std::vector<RawUTF8> codes;
    bool duplicate = false;
    for (const auto& r : all) {
      // Rows with a limit range take no part in the comparison. A new record has no stored row of
      // its own, so its id is not used to leave one out.
      if (r.HasRange || (!newRecord && r.RowID == RecordID)) continue;
      ids.push_back(r.ClassID);
      codes.push_back(r.Codes);
      duplicate = duplicate || r.ClassID == classId;
    }
    // Classes 1 to 4 and 82 may repeat. A second row of class 7 is refused here with an empty
    // message, while a second row of class 3 goes on to the conflict check.
    if (duplicate && !(classId >= 1 && classId <= 4) && classId != 82) return false;
    // An edited row with its own limit range skips the conflict check, though not the duplicate
    // test above.
    if (editedRange) return true;
    return CheckClassRowConflicts(classId, ids, codes, editedCodes, message);
  }
  // For this table only the editor's own record is checked; any other document passed to SaveData
  // goes through without a query.
  if (table == ldEccs && data != RecordData) return true;
  // With the third item chosen in the fourth control, this table has no uniqueness rule.
  if (table == ldMSDSI && controls.size() > 3)
    if (auto* combo = qobject_cast<TUlvekComboList*>(controls[3]); combo && combo->ItemIndex() == 2) return true;

  const TUniqueQuery query = UniqueQueryOf(table);
  // Values are matched to keys by position, so each case below must push its values in the order
  // of query.Keys, or replace keys together with values.
  TTexts keys(query.Keys.begin(), query.Keys.end());
  TTexts values;
  switch (table) {
    case ldEccs:
      for (size_t i = 0; i < 4; ++i) values.push_back(StringToUTF8Text(text(i)));
      break;
    // Existing brackets are stripped before one pair is added, so both 5 and [5] are searched as
    // [5].
    case ldAouI: values.push_back("[" + RawUTF8(StripBrackets(stored(0))) + "]"); break;
    case ldMSDSI: {
      // Date and number are brought to one written form, so that different ways of typing the same
      // value compare equal: a number read as 1.5 is searched as 1.5. Text that cannot be read is
      // searched as typed.
      const QDate date = ReadDateText(text(1), settings);
      values.push_back(date.isValid() ? StringToUTF8Text(WriteDateText(date, settings)) : StringToUTF8Text(text(1)));
      const auto n = ReadNumberText(text(2), settings);
      values.push_back(n ? json(*n).dump() : StringToUTF8Text(text(2)));
      break;
    }
    case ldCMR:
      // The key comes from the control's field instead of the table's query, and the stored value
      // is compared, not the shown text.
      keys = {StringToUTF8Text(FieldOf(controls[0]))};
      values.push_back(stored(0));
      break;
    case ldMSDSMixture: values.push_back(keyStored("bl")); break;
    case ldStorage: values = {StringToUTF8Text(text(0)), StringToUTF8Text(keyText("p").trimmed())}; break;
    case ldAddon:
    case ldAddonPublic: values = {StringToUTF8Text(keyText("description").trimmed()), keyStored("atyp")}; break;
    case ldDistributor: values = {StringToUTF8Text(keyText("n").trimmed()), keyStored("dtyp")}; break;
    default:
      keys = {StringToUTF8Text(FieldOf(controls[0]))};
      values.push_back(StringToUTF8Text(text(0)));
      break;
  }
  // Some keys come from the controls' field names, so each is checked as an SQL name before it can
  // reach the query.
  for (const auto& k : keys)
    if (!IsSafeSQLName(k)) {
      message = QueryFailedMark();
      ShowError(RecordDataSet, this, {QStringLiteral("TvtEditDetailForm.CheckUnique"), UTF8ToText(k)}, Err_data_parse);
      return false;
    }
  // Only ids are needed, since the decision rests on which rows match, not on their contents.
  uint16_t flags = qfIDsOnly;
  if (query.Match == TUniqueMatch::Typed) flags |= qfTypedValues;
  if (query.Match == TUniqueMatch::OrTyped) flags |= qfTypedValues | qfOr;
  if (query.Match == TUniqueMatch::Contains) flags |= qfLike;
  if (query.RowIdAsID) flags |= qfRowIdAsID;
  std::unique_ptr<TSQLUlvekTableDB> rows;
  try {
    // An exception leaves rows null, so it ends in the same refusal as a query marked as failed.
    rows = RecordDataSet->Select(keys, "", flags, {}, values);
  } catch (const std::exception& e) {
    LogEditorError(std::string("CheckUnique: ") + e.what());
  }
  // a query that failed proves nothing: a duplicate could be saved
  if (!rows || rows->Failed) {
    message = QueryFailedMark();
    ShowError(RecordDataSet, this, {QStringLiteral("TvtEditDetailForm.CheckUnique")}, Err_data_parse);
    return false;
  }
  // An existing record can match its own stored row, so the ids found are judged together with
  // RecordID and the new-record state.
  return UniqueByRows(rows->GetIDArray(), newRecord, RecordID);
}

bool TvtEditDetailForm::HasLimitRange(const QString& low, const QString& high) {
  const TFormatSettings settings = LocalFormatSettings();
  // The namespace prefix is required: inside the class the bare name finds this member and hides
  // the free function. The same holds for CheckClassRowConflicts.
  return ulvek::HasLimitRange(ReadNumberText(low, settings), ReadNumberText(high, settings));
}

// The ids and codes are parallel lists; a missing code counts as empty. On a conflict it returns
// false and fills message with the classes concerned.
bool TvtEditDetailForm::CheckClassRowConflicts(int64_t classId, const std::vector<int64_t>& otherClassIds,
                                               const std::vector<RawUTF8>& otherCodes, const RawUTF8& editedCodes,
                                               QString& message) {
  message.clear();
  std::vector<TClassRow> others;
  // The caller has already dropped rows with a limit range, hence the fixed false; the row id is
  // set to 0.
  for (size_t i = 0; i < otherClassIds.size(); ++i)
    others.push_back({0, otherClassIds[i], i < otherCodes.size() ? otherCodes[i] : RawUTF8(), false});
  std::vector<std::vector<int64_t>> groups;
  TAllData* all = EditorAllData(RecordDataSet);
  // The groups come from the "classi" row of the shared info table. For class 82, or when the
  // table or row is absent, the list stays empty and the check runs without groups.
  if (classId != 82 && all) {
    if (auto info = all->GetShared(ldInfo)) {
      auto row = info->Select({"n"}, "", qfLimit1, {"fbd"}, {"classi"});
      if (row && row->HasRows()) groups = ParseClassGroups(ParseJSONOrNull(row->GetU(1, "fbd")));
    }
  }
  const std::vector<int64_t> classes = ulvek::CheckClassRowConflicts(classId, editedCodes, others, groups);
  if (classes.empty()) return true;
  std::shared_ptr<TBasicData> names = all ? all->GetShared(ldClass) : nullptr;
  for (int64_t id : classes) {
    QString name;
    if (names) {
      auto row = names->SelectByID({"cl"}, 0, id);
      if (row && row->HasRows()) name = UTF8ToText(row->GetU(1, "cl"));
    }
    // A class whose name cannot be found is listed by number. If 12 is named "X" and 15 has no
    // name, the message becomes "X 15 " with a trailing blank.
    message += (name.isEmpty() ? QString::number(id) : name) + ' ';
  }
  return false;
}

bool TvtEditDetailForm::CheckMultiLang(LoadData table) {
  // A single-record document has no other language to compare with, so it passes, as does an
  // editor whose flags switch the check off.
  if (!RecordData || RecordData->IsSingleRecord() || (EditFlags & edNoMultiLangCheck)) return true;
  std::vector<TMultiLangEditState> states;
  const auto columns = RecordDataSet ? RecordDataSet->Columns : nullptr;
  for (TUlvekEdit* edit : MultiLangEdits) {
    TMultiLangEditState s;
    s.Key = StringToUTF8Text(FieldOf(edit));
    s.Filled = !edit->text().trimmed().isEmpty();
    // Without column information each key is taken as a real column, so its edit still counts in
    // the check.
    s.KeyIsColumn = !columns || ColumnByName(*columns, s.Key).TypeCode != 0;
    states.push_back(std::move(s));
  }
  // One state is pushed for each edit without skipping, so the index returned is valid for both
  // states and MultiLangEdits.
  const int index = IncompleteMultiLangEdit(states, table == ldECCSInfo);
  if (index < 0) return true;
  TUlvekEdit* edit = MultiLangEdits[static_cast<size_t>(index)];
  const RawUTF8& key = states[static_cast<size_t>(index)].Key;
  // The outer tab is switched first, then the field's language tab, and the focus comes last,
  // since Focus ignores an edit that is still hidden.
  if (TabSet() && key == "t4") TabSet()->SetActiveTabIndex(4);
  else if (TabSet() && key == "t") TabSet()->SetActiveTabIndex(0);
  if (FieldTabSet) FieldTabSet->SetActiveTabIndex(getTabIndex(key));
  Focus(edit);
  return false;
}

bool TvtEditDetailForm::OnBeforeDataSave(LoadData table) {
  try {
    for (const char* key : BeforeSaveRequiredKeys(table)) {
      QWidget* control = ControlOfKey(EditControls, QString::fromLatin1(key));
      // A required key without a control in this editor is passed over; only a control that is
      // present and blank stops the save.
      if (!control || !ControlText(control).trimmed().isEmpty()) continue;
      ShowError(RecordDataSet, this, {ControlLabel(control)}, Err_value_required);
      Focus(control);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    // An exception counts as a refusal: the save does not go on with checks that were not
    // completed. It is logged, not shown.
    LogEditorError(std::string("OnBeforeDataSave: ") + e.what());
    return false;
  }
}

void TvtEditDetailForm::OnJSONDataSave(LoadData table, TJSONData* data) {
  if (!data) return;
  if (table == ldCustomStudy) {
    // a changed custom study is stored as a new row; the old one goes once the new one is saved
    if (RecordID > 0 && !data->NewRecord) {
      // The old id is kept until the answer arrives: on success FinishReplacedCustomStudy deletes
      // that row, on a server error UpdateCallBack restores the id.
      replacedCustomStudy_ = RecordID;
      data->SetNewRecord(true);
    }
    return;
  }
  TSaveHookInput in;
  in.NewRecord = data->NewRecord;
  in.Schema = RecordSchema;
  in.ActionLanguage = ActionButton ? StringToUTF8Text(TStaticButton::GetLanguage(ActionButton)) : RawUTF8();
  in.ActionLanguage2 = ActionButton2 ? StringToUTF8Text(TStaticButton::GetLanguage(ActionButton2)) : RawUTF8();
  if (QWidget* podlimit = ControlOfKey(EditControls, QStringLiteral("podlimit")))
    in.PodlimitEmpty = ControlText(podlimit).trimmed().isEmpty();
  if (RecordDataSet && RecordDataSet->Columns) {
    const auto values = FixedFilterValues(*RecordDataSet->Columns);
    // Where several fixed filter values exist, only the first is passed on.
    if (!values.empty()) in.FixedConditionValue = values.front();
  }
  // the chosen kind of classification, as the combo stores it
  if (QWidget* cltyp = ControlOfKey(EditControls, QStringLiteral("cltyp"))) {
    const RawUTF8 stored = StoredOf(cltyp);
    // The stored value is read as JSON first, so 3 becomes a number. Text that does not parse, or
    // parses to null, is kept as a plain string.
    in.ChosenClassType = ParseJSONOrNull(stored);
    if (in.ChosenClassType.is_discarded() || in.ChosenClassType.is_null()) in.ChosenClassType = stored;
  }
  // The callbacks capture the form and are handed over in a local input, so they must not be kept
  // beyond the ApplyDerivedKeys call.
  in.CustomStudies = [this](const RawUTF8& language) {
    RawUTF8 studies;
    SaveCustomStudy(language, studies);
    return studies;
  };
  in.NewSVHCMark = [this]() {
    RawUTF8 mark;
    // When no mark is free the failure is logged and an empty mark is returned.
    if (!genSVHCID(RecordSchema == "ulvek", 0, mark)) LogEditorError("genSVHCID: every mark is taken");
    return mark;
  };
  in.EccsEntries = [](const json& record, RawUTF8& lists, RawUTF8& url) {
    auto text = [&](const char* k) {
      const auto it = record.find(k);
      // Missing and null values become empty text, strings are taken without quotes, and anything
      // else as its JSON text, so the number 5 gives 5.
      return it == record.end() || it->is_null() ? RawUTF8() : it->is_string() ? it->get<std::string>() : it->dump();
    };
    FindEccsEntries(text("e"), text("c"), text("i"), text("r"), lists, url);
  };
  // The derived keys are computed on copies. Records and languages share one index with the
  // documents, so the results can be written back by position below.
  std::vector<json> records;
  std::vector<RawUTF8> languages;
  for (int i = 0; i < data->Count(); ++i) {
    records.push_back(data->GetObject(i));
    languages.push_back(data->Records[static_cast<size_t>(i)].Language);
  }
  ApplyDerivedKeys(table, records, languages, in);
  for (int i = 0; i < data->Count(); ++i) data->SetObject(i, records[static_cast<size_t>(i)]);
}

// Looks for a mark not yet used, among the reference rows or the customer rows depending on the
// flag. False, with an empty mark, means none was found.
bool TvtEditDetailForm::genSVHCID(bool reference, int tryNumber, RawUTF8& mark) {
  (void)tryNumber;  // the marks are tried in their own order
  mark.clear();
  TBasicData* ds = RecordDataSet;
  auto taken = [&](const RawUTF8& candidate) {
    // Without a data set there is nothing to compare with, so each candidate counts as free.
    if (!ds) return false;
    auto rows = ds->Select({"mark"}, "", qfIDsOnly | (reference ? qfReferenceRows : qfCustomerRows), {}, {candidate});
    // a query that cannot be read counts as taken: no mark is given twice
    return !rows || rows->Failed || rows->HasRows();
  };
  mark = FindFreeSVHCMark(reference, taken, SVHCRandom());
  return !mark.empty();
}

// Despite its name this stores nothing: it reads the custom studies of one language and returns
// them as JSON text. The result stays empty when there are none or the query fails.
void TvtEditDetailForm::SaveCustomStudy(const RawUTF8& language, RawUTF8& studies) {
  studies.clear();
  TAllData* all = EditorAllData(RecordDataSet);
  auto ds = all ? all->GetShared(ldCustomStudy) : nullptr;
  if (!ds) return;
  auto rows = ds->Select({"lang"}, "", 0, {"study", "oecd", "route", "result", "organism"}, {language});
  if (!rows || rows->Failed || !rows->HasRows()) return;
  json list = json::array();
  for (int r = 1; r <= rows->RowCount(); ++r) {
    // Each study becomes an array with the row id first, then the five columns in this fixed
    // order, so a reader must go by position.
    json item = json::array({rows->GetID(r)});
    for (const char* k : {"study", "oecd", "route", "result", "organism"}) item.push_back(RawUTF8(rows->GetU(r, k)));
    list.push_back(std::move(item));
  }
  studies = list.dump();
}

// ----- the answer and closing -------------------------------------------------------

int64_t TvtEditDetailForm::UpdateCallBack(const TWindowMessage& message) {
  // Only the three final kinds end the save; the started and progress kinds just move the bar. The
  // progress panel is optional, so each use of it is guarded.
  TThreadProgressInfo info;
  DecodeProgressMessage(message, info);
  TLabelPanel* progress = StatusBar() ? StatusBar()->GetPanel(1) : nullptr;
  switch (info.Kind) {
    case pkStarted:
      if (progress) {
        if (progress->Typ() != TLabelPanelTyp::lptProgress) progress->SetTyp(TLabelPanelTyp::lptProgress);
        if (progress->Progress()) progress->Progress()->SetPosition(20);
      }
      break;
    case pkProgress:
      if (progress && progress->Progress()) progress->Progress()->SetPosition(info.Percent);
      break;
    case pkFinished:
    case pkFailed:
    case pkNoConnection: {
      SetEditorBusyCursor(false);
      if (progress) {
        if (progress->Progress()) progress->Progress()->SetPosition(0);
        progress->SetTyp(TLabelPanelTyp::lptHTML);
      }
      if (!RecordData) break;
      // State and status are read before the branches below change RecordData.
      const TRequestState state = RecordData->GetRequestState();
      const int httpStatus = RecordData->GetHttpStatus();
      // the server not reached or not serving (503): the connection check, and the editor closes
      const bool unreachable = state == rsNA || httpStatus == 503;
      if (state == rsOk) {
        // The server's result is applied before ChangedRows is read, and the replaced study is
        // removed before the window closes.
        RecordData->ApplyServerResult();
        SavedRecords = RecordData->ChangedRows;
        FinishReplacedCustomStudy();
        CloseWithResult(mrOk);
      } else if (unreachable) {
        // The request is reset before closing, so the record no longer counts as waiting.
        // FormCloseQuery later turns mrIgnore into mrCancel, so that is the result left on the
        // form.
        RecordData->Pending = jpNone;
        RecordData->State = 0;
        CheckServerAvailable(this, false);
        CloseWithResult(mrIgnore);
      } else {
        // With no result set the editor stays open and the user can correct the input and press OK
        // again.
        SetModalResult(mrNone);
        const int status = httpStatus;
        bool reported = false;
        try {
          // An error status is raised as an exception here; if nothing is thrown, the general
          // connection error below is shown instead.
          RecordData->CheckHttpResult();
        } catch (EUlvekException& e) {
          if ((status == 514 || status == 515) && !Uploads.empty()) Uploads.front().TableID = ldNone;
          e.Log();
          e.Show();
          reported = true;
        }
        // an answer that could not be read came with status 200: the save failed all the same
        if (!reported)
          ShowError(RecordDataSet, this,
                    {QStringLiteral("TvtEditDetailForm.UpdateCallBack"), QString::number(static_cast<int>(state))},
                    Err_connection_server);
        // the custom study stays as it was stored
        if (replacedCustomStudy_ > 0) {
          // Back to an existing record with its old id, so that the next OK takes the replacement
          // path in OnJSONDataSave again.
          RecordData->SetNewRecord(false);
          RecordData->ID = replacedCustomStudy_;
          replacedCustomStudy_ = 0;
        }
      }
      break;
    }
    default: break;
  }
  if (StatusBar()) StatusBar()->update();
  return 1;
}

void TvtEditDetailForm::FinishReplacedCustomStudy() {
  const int64_t old = replacedCustomStudy_;
  // Cleared before the delete, so a repeated call cannot remove the row twice.
  replacedCustomStudy_ = 0;
  if (old <= 0 || !RecordDataSet) return;
  try {
    RecordDataSet->EnsureTable();
    RecordDataSet->DB().Execute("delete from " + RecordDataSet->TableName + " where rowid=?", {old});
    // The row is taken out of the open grid as well, or it would remain visible until the next
    // reload.
    if (IGridBinding* grid = RecordDataSet->CurrentGrid()) grid->HideIDs({old});
  } catch (const std::exception& e) {
    // The new study is already saved at this point, so a failed delete is only logged and leaves
    // the old row beside it.
    LogEditorError(std::string("custom study not replaced: ") + e.what());
  }
}

bool TvtEditDetailForm::CheckDataUpdating() {
  return KeepWaitingForPendingSave(RecordData, this);
}

void TvtEditDetailForm::FormCloseQuery(bool& canClose) {
  // mrIgnore comes from an unreachable server: there is no answer left to wait for, so the
  // pending-save check is skipped and the window may close.
  if (ModalResult() == mrIgnore) {
    SetModalResult(mrCancel);
    canClose = true;
  } else {
    canClose = !CheckDataUpdating();
  }
  // an editor that stays open keeps serving the edit menu
  if (canClose) HookTranslateMenu(false);
}

void TvtEditDetailForm::CloseWithResult(int result) {
  // The result must be set before close(), because FormCloseQuery decides by it. A form that is
  // not visible only takes the result.
  SetModalResult(result);
  if (isVisible()) close();
}

void TvtEditDetailForm::btn_cancelClick() {
  WaitWhileEscapeHeld();
  CloseWithResult(mrCancel);
}

}  // namespace ulvek
