// The documents behind a record: a safety data sheet's file, an attachment,
// a document template, an add-on. One document is fetched into its type
// folder when needed and handed to the desktop; several are offered in a
// pick list. Every target goes through ExecuteFile's safety test, and a file
// name from a row becomes its base name before it is part of a local path.

#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

#include "controls/ControlRegistry.h"
#include "data/base/LogDropped.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/VTFormList.h"
#include "data/text/JsonDepth.h"
#include "hazard/MsdsFiles.h"
#include "server/FileTransfer.h"
#include "server/ItemFiles.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/StaticActions.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

namespace {

// Goes as the second part of the missing-file error, whichever case of ShowVtFile led to
// OpenTarget.
constexpr const char* kWhere = "TStaticActions.ShowVtFile";
// Type numbers handed to the fetch calls. For sheets and add-ons FileTypeName also turns the
// number into the folder name, so changing one changes where the fetched file lands.
constexpr int kTypeAddon = 6;
constexpr int kTypeMsds = 7;
constexpr int kTypeDocTemplate = 11;


// The whole text must be a decimal integer: "42" and "-3" pass, while "+3", " 3" and "3x" return
// false. Text without a number, or one out of range, leaves v as it was, which is why callers
// start it at 0.
bool ParseInt64(std::string_view s, int64_t& v) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

bool IsLink(const QString& target) {
  const QString t = target.trimmed().toLower();
  return t.startsWith(QLatin1String("http://")) || t.startsWith(QLatin1String("https://")) ||
         t.startsWith(QLatin1String("mailto:"));
}

// The exception object is never thrown here; it only builds the message from the parts, then logs
// and shows it.
void ShowError(TError code, const QStringList& parts, QObject* owner) {
  EUlvekException e(parts, code, ToolkitAllData(), owner);
  e.Log();
  e.Show();
}

// The last part of a stored name: no folder and no way out of the type folder.
QString BaseName(const RawUTF8& stored) {
  // Backslashes become slashes first, so one split serves both styles: "C:\docs\sheet.pdf" gives
  // "sheet.pdf". A name ending in a separator gives an empty string, which FetchStored treats as
  // no file.
  QString name = Utf8ToQ(stored).trimmed();
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  name = name.section(QLatin1Char('/'), -1);
  return IsPlainFileName(name) ? name : QString();
}

// Empty when the state or its temporary path is missing; FetchStored then gives up before any
// request is made.
QString TypeFolder(int type) {
  TAllData* all = ToolkitAllData();
  if (!all || !all->State || all->State->TempPath.empty()) return {};
  return IncludeTrailingDelimiter(Utf8ToQ(all->State->TempPath)) + Utf8ToQ(FileTypeName(type));
}

// A stored file fetched into its type folder; empty when it cannot be had.
QString FetchStored(int type, const RawUTF8& file, const RawUTF8& schema, std::optional<int64_t> id,
                    const QObject* owner, QString& shownName) {
  const QString base = BaseName(file);
  // Set before any early return, so that a failed fetch still leaves OpenTarget a name for its
  // message. A name that BaseName rejects is shown as stored.
  shownName = base.isEmpty() ? Utf8ToQ(file) : base;
  const QString folder = TypeFolder(type);
  if (base.isEmpty() || folder.isEmpty()) return {};
  try {
    // A failure is only logged here. The empty path returned instead makes OpenTarget show the
    // missing-file error, so the user still gets one message.
    return GetAttachmentFile(type, TFileValues{base.toStdString(), schema, id}, owner, base, folder);
  } catch (const std::exception&) {
    LogDroppedException("fetching a document");
    return {};
  }
}

// Hands a target to the desktop: a missing file and a refused target are
// errors the user sees, each naming the target.
void OpenTarget(const QString& target, const QString& shownName, QObject* owner) {
  // A link has no file on disk to look for, so it goes straight on to ExecuteFileOrSay; anything
  // else must be an existing regular file, not a folder.
  if (target.isEmpty() || (!IsLink(target) && !QFileInfo(target).isFile())) {
    ShowError(Err_file_not_exists, {shownName.isEmpty() ? target : shownName, QString::fromLatin1(kWhere)}, owner);
    return;
  }
  ExecuteFileOrSay(target, ToolkitAllData(), owner);
}

// A stored file (file type 0) fetched into its folder, else the entry itself
// (a path or a link), opened.
void OpenEntry(int type, const RawUTF8& file, int fileType, const RawUTF8& schema, std::optional<int64_t> id,
               QObject* owner) {
  // Any type but 0 means the entry is opened as it stands, without a fetch, so schema and id play
  // no part.
  if (fileType != 0) {
    OpenTarget(Utf8ToQ(file).trimmed(), Utf8ToQ(file), owner);
    return;
  }
  QString shown;
  const QString path = FetchStored(type, file, schema, id, owner, shown);
  OpenTarget(path, shown, owner);
}

// One null result stands for a missing data set, a missing row and a failed read, so callers need
// a single test. Rows count from 1, and the wanted row is row 1.
std::unique_ptr<TSQLUlvekTableDB> RowOf(LoadData list, const TTexts& columns, int64_t id) {
  TAllData* all = ToolkitAllData();
  TBasicData* ds = all ? all->GetObject(list) : nullptr;
  if (!ds) return nullptr;
  try {
    auto rows = ds->SelectByID(columns, 0, id);
    if (rows && rows->RowCount() > 0) return rows;
  } catch (const std::exception&) {
    LogDroppedException("reading a document row");
  }
  return nullptr;
}

// The ids of a stored list: a JSON array of ids, or one id.
std::vector<int64_t> IdsOf(std::string_view value) {
  std::vector<int64_t> ids;
  // Parsed without exceptions: text that is no JSON comes back discarded and yields no ids, which
  // callers take as nothing to show.
  const auto j = ParseJson<nlohmann::json>(value, nullptr, false);
  const auto add = [&](const nlohmann::json& v) {
    int64_t id = 0;
    if (v.is_number_integer()) id = v.get<int64_t>();
    else if (v.is_string() && ParseInt64(v.get<std::string>(), id)) {
    }
    // Ids are positive, so 0 and negative values are dropped, while order and duplicates stay:
    // [3,"7",0] gives 3 and 7, and a bare 5 gives just 5. Order matters because ShowVtFile takes
    // the first sheet.
    if (id > 0) ids.push_back(id);
  };
  if (j.is_array())
    for (const auto& v : j) add(v);
  else if (!j.is_discarded()) add(j);
  return ids;
}

// A list of documents shown modally for the user to open one.
void ShowDocumentList(QObject* owner, LoadData list, const QString& title, int64_t ownerID,
                      const std::vector<int64_t>& hidden) {
  // Typed search text is shared by the pick lists; without this, text left from an earlier list
  // would carry over into this one.
  TStaticVTPick::TypeAheadText().clear();
  TAllData* all = ToolkitAllData();
  TBasicData* ds = all ? all->GetObject(list) : nullptr;
  TVTFormList* forms = TStaticVTPick::FormList();
  if (!ds || !forms) return;
  if (!title.isEmpty()) {
    // The title is written into the data set's own columns, so these must be loaded first. If
    // loading fails, the list still opens, without the title when there are no columns to hold it.
    if (!ds->Columns || ds->Columns->empty()) try {
        ds->LoadColumns();
      } catch (const std::exception&) {
        LogDroppedException("loading the columns of a document list");
      }
    if (ds->Columns) SetTableTitle(*ds->Columns, title.toStdString());
  }
  TVTFormArgs args;
  args.Owner = owner;
  args.DataSet = ds;
  args.Mode = pickflags::kDocumentList;
  IVTForm* form = forms->GetForm(args);
  if (!form) return;
  form->SetOwnerID(ownerID);
  // Must come before ShowModal, which returns only once the user is done with the list.
  if (!hidden.empty()) form->HideIDs(hidden);
  form->ShowModal();
  // The form came from the form list and goes back to it; it is not deleted here.
  forms->CloseForm(form);
}

// Opens the file directly when the sheet has exactly one; with none or several the pick list
// appears instead. A failed read is logged and goes on with whatever files holds.
void ShowSheet(QObject* owner, const RawUTF8& schema, int64_t ownerID, int64_t sheetId) {
  TMSDSFiles files;
  try {
    GetMSDSFiles(files, true, sheetId);
  } catch (const std::exception&) {
    LogDroppedException("reading the files of a safety data sheet");
  }
  if (files.size() == 1) {
    RawUTF8 sheetSchema;
    if (TAllData* all = ToolkitAllData())
      if (TBasicData* ds = all->GetObject(ldMSDS)) sheetSchema = ds->GetRowSchema(sheetId);
    // The sheet row's own schema wins over the caller's, which serves only when the row gives
    // none.
    OpenEntry(kTypeMsds, files.front().file, files.front().filetyp, sheetSchema.empty() ? schema : sheetSchema, sheetId,
              owner);
    return;
  }
  QString title;
  if (auto row = RowOf(ldMSDS, {"nazev_prod"}, sheetId)) title = Utf8ToQ(row->GetU(1, "nazev_prod"));
  ShowDocumentList(owner, ldMSDSI, title, ownerID, {});
}

}  // namespace

// Entry point for every kind of document: checks rights, settles the schema, then branches on the
// table. Sheets, templates, sheet files and add-ons are handled in the switch; a register table
// row leads on to the add-ons or the sheet it refers to.
void TStaticActions::ShowVtFile(QObject* owner, LoadData ld, const RawUTF8& key, const RawUTF8& schema,
                                LoadData parentLD, int64_t ownerID, int64_t id) {
  TAllData* all = ToolkitAllData();
  tState* state = all && all->State ? all->State : GetState();
  if (!state) return;
  if (ld != ldDocTemplate) {
    // Document templates need neither right. Everything else needs urReport, and add-ons also need
    // urAddons unless the key is "addonpublic".
    if (!state->HasRight(TUserRights{urReport}, false, owner)) return;
    if (ld == ldAddon && key != "addonpublic" && !state->HasRight(TUserRights{urAddons}, false, owner)) return;
  }
  const RawUTF8 useSchema = schema.empty() ? state->GetCustomerId() : schema;

  switch (ld) {
    case ldMSDS: ShowSheet(owner, useSchema, ownerID, id); return;
    case ldDocTemplate: {
      QString path;
      try {
        GetDocTemplateFile(owner, kTypeDocTemplate, true, path, id);
      } catch (const std::exception&) {
        LogDroppedException("fetching a document template");
      }
      QString shown = path;
      // Without a path there is no file name to report, so the one stored in the row is read for
      // the error message.
      if (path.isEmpty())
        if (auto row = RowOf(ldDocTemplate, {"file"}, id)) shown = Utf8ToQ(row->GetU(1, "file"));
      OpenTarget(path, shown, owner);
      return;
    }
    case ldMSDSI: {
      auto row = RowOf(ldMSDSI, {"file", "filetyp"}, id);
      if (!row) return;
      // Stays 0 when filetyp is empty, so the entry is then treated as a stored file and fetched.
      int64_t type = 0;
      ParseInt64(row->GetU(1, "filetyp"), type);
      OpenEntry(kTypeMsds, RawUTF8(row->GetU(1, "file")), static_cast<int>(type), useSchema,
                ownerID > 0 ? std::optional<int64_t>(ownerID) : std::nullopt, owner);
      return;
    }
    case ldAddon: {
      auto row = RowOf(ldAddon, {"fname", "filetyp"}, id);
      if (!row) return;
      const RawUTF8 name(row->GetU(1, "fname"));
      if (name.empty()) return;
      int64_t type = 0;
      ParseInt64(row->GetU(1, "filetyp"), type);
      TBasicData* addons = all ? all->GetObject(ldAddon) : nullptr;
      const RawUTF8 rowSchema = addons ? addons->GetRowSchema(id) : RawUTF8();
      OpenEntry(kTypeAddon, name, static_cast<int>(type), rowSchema.empty() ? useSchema : rowSchema, id, owner);
      return;
    }
    default: break;
  }
  if (!IsRegisterTable(ld)) return;

  if (parentLD == ldAddon) {
    TBasicData* ds = all ? all->GetObject(ld) : nullptr;
    if (!ds) return;
    RawUTF8 column = key;
    // Without a key the first column of the table is taken as the one that holds the add-on ids.
    if (column.empty() && ds->Columns && !ds->Columns->empty()) column = ds->Columns->front().Key;
    if (column.empty()) return;
    auto row = RowOf(ld, {column}, id);
    if (!row) return;
    const std::vector<int64_t> ids = IdsOf(row->GetU(1, column));
    if (ids.empty()) return;
    if (ids.size() == 1) {
      // The single add-on takes the add-on case above, including its rights test. The original
      // schema is passed, not useSchema, so an empty one is settled again there.
      ShowVtFile(owner, ldAddon, key, schema, ldNone, ownerID, ids.front());
      return;
    }
    // every other add-on is hidden
    std::vector<int64_t> hidden;
    // The form can only hide ids, so the wanted ones are turned into their complement: for ids 3
    // and 7 among add-ons 3, 5, 7 and 9, hidden becomes 5 and 9. The pointer all needs no test,
    // since ds was obtained through it.
    if (TBasicData* addons = all->GetObject(ldAddon)) try {
        auto every = addons->Select({}, "", 0, {"id"}, {});
        for (int r = 1; every && r <= every->RowCount(); ++r)
          if (std::find(ids.begin(), ids.end(), every->GetID(r)) == ids.end()) hidden.push_back(every->GetID(r));
      } catch (const std::exception&) {
        LogDroppedException("reading the add-ons");
      }
    const QString title = ds->Columns ? ColumnCaption(*ds->Columns, column) : QString();
    ShowDocumentList(owner, ldAddon, title, ownerID, hidden);
    return;
  }
  // the row's safety data sheet
  auto row = RowOf(ld, {"bl"}, id);
  if (!row) return;
  const std::vector<int64_t> sheets = IdsOf(row->GetU(1, "bl"));
  if (sheets.empty()) return;
  // Only the first sheet is shown, even when the column lists several.
  ShowSheet(owner, useSchema, ownerID, sheets.front());
}

}  // namespace ulvek
