// The item editor's classification by hand: the class list offers the
// class/H-statement pairs of the hazard table, whose choice sets classes and
// statements together; Backspace or Delete in the classification field
// clears the classes and keeps only the EUH statements, which belong to no
// hazard class.

#include <QKeyEvent>
#include <algorithm>

#include "controls/ControlRegistry.h"
#include "controls/UlvekEdit.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/Utf8Qt.h"
#include "editors/EditorCursor.h"
#include "hazard/VisualDataPrepare.h"
#include "server/DataKeys.h"
#include "data/text/TextContext.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "editors/EditDetailShared.h"
#include "editors/ItemForm.h"
#include "server/RecordDocuments.h"
#include "views/GridModel.h"
#include "views/widgets/TableViewForm.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// The statements of a stored statement value (a JSON array, or texts split at ";").
std::vector<RawUTF8> ClassifyStatementList(const RawUTF8& value) {
  std::vector<RawUTF8> out;
  const json parsed = ParseJson<json>(value, nullptr, false);
  if (parsed.is_array()) {
    for (const json& s : parsed) out.push_back(s.is_string() ? s.get<std::string>() : s.dump());
    return out;
  }
  size_t start = 0;
  while (start <= value.size()) {
    const size_t end = value.find(';', start);
    const RawUTF8 part = TrimUTF8(value.substr(start, end == RawUTF8::npos ? RawUTF8::npos : end - start));
    if (!part.empty()) out.push_back(part);
    if (end == RawUTF8::npos) break;
    start = end + 1;
  }
  return out;
}

// Only the EUH statements of a statement value, as a JSON array.
json ClassifyEuhOnly(const RawUTF8& value) {
  json kept = json::array();
  for (const RawUTF8& s : ClassifyStatementList(value))
    if (s.find("EUH") != RawUTF8::npos) kept.push_back(s);
  return kept;
}

}  // namespace

void TItemForm::beforeCustomClass(QObject* sender) {
  auto* classes = qobject_cast<TUlvekEdit*>(sender);
  auto* statements = findChild<TUlvekEdit*>(QStringLiteral("edt_h"));
  TAllData* all = GetAllData();
  if (!classes || !statements || !all) return;
  TControlData* data = editdetail::Entry(classes);
  RawUTF8 selection;
  TJSONRows rows;
  HazardClassRows(ClassifyStatementList(data->DataText), ClassifyStatementList(editdetail::Entry(statements)->DataText),
                  selection, rows);
  if (!all->GetObject(ldCustomClass)) all->CreateObject(ldCustomClass);
  TBasicData* pairs = all->GetObject(ldCustomClass);
  if (!pairs || !pairs->FillFromArray(rows, true, "A")) {
    LogEditorError("the class pairs were not written");
    data->ContinuePick = false;
    return;
  }
  // the list checks the pairs by their rows; the classes come back after a cancel
  data->ExtraText = Utf8ToQ(data->DataText);
  data->DataText = selection.empty() ? RawUTF8("[]") : selection;
  data->ControlKind = static_cast<uint8_t>(ldCustomClass);
  // the pairs are not narrowed by a type
  data->DataKey.clear();
}

void TItemForm::AfterCustomClass(QObject* sender) {
  auto* classes = qobject_cast<TUlvekEdit*>(sender);
  auto* statements = findChild<TUlvekEdit*>(QStringLiteral("edt_h"));
  if (!classes || !statements || !ItemRecord) return;
  TControlData* data = editdetail::Entry(classes);
  const RawUTF8 kept = QToUtf8(data->ExtraText);
  auto apply = [this](const char* name, const json& value) {
    if (ApplyKeyValue(name, value, -1, false)) ItemRecord->SetValue(0, name, value);
  };
  if (data->PickResult != 1) {
    // cancelled: the classes as they were
    data->DataText = kept;
    classes->setText(kept.empty() ? QString()
                                  : FormatDataValue(kept, "cl", static_cast<int>(ldClass), {}, DesktopTextContext()));
  } else {
    json h = ClassifyEuhOnly(editdetail::Entry(statements)->DataText);
    json ids = json::array();
    TAllData* all = GetAllData();
    TBasicData* pairs = all ? all->GetObject(ldCustomClass) : nullptr;
    for (const RawUTF8& row : ClassifyStatementList(data->DataText)) {
      const int64_t id = TextToInt64Def(TrimUTF8(row), 0);
      if (!pairs || id <= 0) continue;
      try {
        auto found = pairs->SelectByID({"clid", "h"}, 0, id);
        if (!found || !found->HasRows()) continue;
        const RawUTF8 statement(found->GetU(1, "h"));
        const int64_t cls = TextToInt64Def(RawUTF8(found->GetU(1, "clid")), 0);
        if (!statement.empty() && std::find(h.begin(), h.end(), json(statement)) == h.end()) h.push_back(statement);
        if (cls > 0 && std::find(ids.begin(), ids.end(), json(cls)) == ids.end()) ids.push_back(cls);
      } catch (const std::exception& e) {
        LogEditorError(std::string("class pair not read: ") + e.what());
      }
    }
    apply("h", h);
    apply("class", ids);
    FieldChange(classes);
    // the precautionary statements of the new classes are offered, the overview follows
    PrefillClass(classes);
    RefreshClassificationOverview(classes);
  }
  data->ExtraText.clear();
  // the list stays the pairs' for the next opening
  data->ControlKind = static_cast<uint8_t>(ldCustomClass);
  data->DataKey = "class";
}

void TItemForm::EUHEvent(QObject* pickForm) {
  auto* form = qobject_cast<TvtForm*>(pickForm);
  TVgWrap* wrap = form ? form->Wrapper() : nullptr;
  TAllData* all = GetAllData();
  TBasicData* sentences = all ? all->GetObject(ldGHSHP) : nullptr;
  auto* statements = findChild<TUlvekEdit*>(QStringLiteral("edt_h"));
  if (!wrap || !sentences || !statements) return;
  const std::vector<RawUTF8> own = ClassifyStatementList(editdetail::Entry(statements)->DataText);
  std::vector<int64_t> hidden, shownDisabled;
  try {
    auto rows = sentences->Select({}, "", 0, {"id", "veta"}, {});
    for (int r = 1; rows && r <= rows->RowCount(); ++r) {
      const RawUTF8 statement(rows->GetU(r, 1));
      if (statement.find("EUH") != RawUTF8::npos) continue;
      const int64_t id = rows->GetAsInt64(r, 0);
      hidden.push_back(id);
      if (std::find(own.begin(), own.end(), statement) != own.end()) shownDisabled.push_back(id);
    }
  } catch (const std::exception& e) {
    LogEditorError(std::string("statements not read: ") + e.what());
    return;
  }
  wrap->HideIDs(hidden);
  wrap->ShowIDs(shownDisabled);
  wrap->DisableIDs(shownDisabled);
}

bool TItemForm::ClassKeyDown(int key) {
  // the edit hands Backspace and Delete over as 8 and 46
  if (key != 8 && key != 46 && key != Qt::Key_Backspace && key != Qt::Key_Delete) return false;
  if (ReadOnlyMode || !ItemRecord) return false;
  auto* statements = findChild<TUlvekEdit*>(QStringLiteral("edt_h"));
  auto* classes = findChild<TUlvekEdit*>(QStringLiteral("edt_class"));
  if (!statements || !classes) return false;
  const json kept = ClassifyEuhOnly(editdetail::Entry(statements)->DataText);
  auto apply = [this](const char* name, const json& value) {
    if (ApplyKeyValue(name, value, -1, false)) ItemRecord->SetValue(0, name, value);
  };
  apply("h", kept);
  apply("class", json::array());
  editdetail::Entry(classes)->ControlKind = static_cast<uint8_t>(ldCustomClass);
  FieldChange(classes);
  return true;
}

}  // namespace ulvek
