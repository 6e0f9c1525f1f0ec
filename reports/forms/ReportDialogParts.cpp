/*
 * Carries a pick of register files from offer to result. The readable files are gathered, written
 * as key/value rows into the shared temporary list, and the text a pick returns is turned back
 * into files or into a key. A picked id is only a position, so the caller must keep the offered
 * vector unchanged between filling the list and reading the pick. The other functions lay out the
 * inputs, label them, show errors and fetch templates.
 */
#include "reports/forms/ReportDialogParts.h"

#include <QStringList>
#include <algorithm>

#include "controls/LabelPanel.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "data/base/UlvekException.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/settings/UserRights.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "controls/UlvekSVGButton.h"
#include "hazard/VisualDataPrepare.h"
#include "reports/forms/Exporter.h"
#include "reports/forms/ReportForm.h"
#include "server/ItemFiles.h"

namespace ulvek {

namespace {

constexpr int kPartsInset = 12;
constexpr int kPartsEditHeight = 22;
constexpr int kPartsLabelRoom = 18;
constexpr int kPartsFirstTop = 16;

}  // namespace

QString ReportEditLabel(const TUlvekEdit* edit) {
  return edit && edit->LabelCaption() ? edit->LabelCaption()->text() : QString();
}

void SetReportEditLabel(TUlvekEdit* edit, const QString& text) {
  if (edit && edit->LabelCaption()) edit->LabelCaption()->setText(text);
}

// Only a missing "t" falls back to the key; another missing field comes back empty, which callers
// can test for.
QString ReportDialogText(const TSQLUlvekTableDB* translations, const char* key, const char* field) {
  const QString text = translations ? translations->LookupString(key, "n", field) : QString();
  return text.isEmpty() && QLatin1String(field) == QLatin1String("t") ? QString::fromLatin1(key) : text;
}

// A 401 wide box gives inputs 377 wide. A first edit sits at 16 + 18 = 34, its bottom() is 55, so
// a check box below starts at 63 and the content ends at 86, which asks for a height of 94.
// isHidden() is tested because isVisible() is false for all inputs until the dialog itself is
// shown.
void PlaceReportInputs(TUlvekGroupBox* box, const std::vector<QWidget*>& inputs, int leastHeight) {
  if (!box) return;
  const int width = std::max(100, box->width() - 2 * kPartsInset);
  int y = kPartsFirstTop;
  for (QWidget* w : inputs) {
    if (!w || w->isHidden()) continue;
    if (qobject_cast<TUlvekEdit*>(w)) {
      y += kPartsLabelRoom;
      w->setGeometry(kPartsInset, y, width, kPartsEditHeight);
      y = w->geometry().bottom() + 8;
    } else {
      w->setGeometry(kPartsInset, y, width, 20);
      y = w->geometry().bottom() + 4;
    }
  }
  const int height = std::max(leastHeight, y + 8);
  box->setMinimumHeight(height);
  box->setFixedHeight(height);
}

void ShowReportError(TError code, const QStringList& parts, QWidget* owner) {
  try {
    throw EUlvekException(parts, code, GetAllData(), owner);
  } catch (EUlvekException& e) {
    e.Show();
  }
}

void FetchDialogTemplate(TReportForm& dialog, const QString& name, bool ownMenu) {
  dialog.TemplateName = name;
  const tState* state = GetState();
  const QString language = QString::fromStdString(state ? state->GetLanguage() : RawUTF8());
  GetItemFile(&dialog, name, language, CommonFileOwner, {}, 0);
  if (!ownMenu) return;
  // The customer's template is requested after the common one and under the same name; without a
  // state there is no customer id to ask with.
  dialog.OwnTemplate = dialog.HasOwnTemplate(name);
  if (dialog.Exporter) dialog.Exporter->SetTemplateMenu(dialog.OwnTemplate);
  if (dialog.OwnTemplate && state) {
    GetItemFile(&dialog, name, language, state->GetCustomerId(), {}, 0);
    dialog.btn_export->show();
  }
}

void ClearDialogPickList() {
  if (TAllData* all = GetAllData())
    if (auto temp = all->GetShared(ldTemp)) temp->DeleteAll();
}

std::vector<TReportFile> ReadableRegisterFiles() {
  std::vector<TReportFile> files;
  const tState* state = GetState();
  // Without a state there is no user to check rights for, so nothing is offered.
  if (!state) return files;
  const TUser user = state->GetActiveUser();
  for (TReportFile& f : ReportRegisterFiles())
    if (UserHasAccessTo(user, f.Company)) files.push_back(std::move(f));
  return files;
}

void FillRegisterFileChoice(const std::vector<TReportFile>& files, const QString& title) {
  TJSONRows rows;
  // Rows are added in vector order, so row id n stands for files[n - 1].
  for (const TReportFile& f : files) AddKeyValue(f.FileName, f.Name.toStdString(), rows);
  FillKeyValueList(rows, title.toStdString());
}

std::vector<TReportFile> PickedRegisterFiles(const std::vector<TReportFile>& offered, const RawUTF8& data) {
  std::vector<TReportFile> picked;
  for (const RawUTF8& id : PickedDataValues(data)) {
    // Ids 3 and 1 give offered[2] and then offered[0]. Text that is no number becomes 0 and fails
    // the range test.
    const int64_t n = TextToInt64Def(id, 0);
    if (n >= 1 && n <= static_cast<int64_t>(offered.size())) picked.push_back(offered[static_cast<size_t>(n - 1)]);
  }
  return picked;
}

RawUTF8 PickedTempKey(const RawUTF8& data) {
  const TTexts ids = PickedDataValues(data);
  TAllData* all = GetAllData();
  const auto temp = all ? all->GetShared(ldTemp) : nullptr;
  if (ids.empty() || !temp) return {};
  // Only the first picked id counts. The key is read from the temporary list itself, so this must
  // run before ClearDialogPickList.
  const int64_t id = TextToInt64Def(ids.front(), 0);
  if (id <= 0) return {};
  const auto rows = temp->SelectByID({"key"}, 0, id);
  return rows && rows->RowCount() > 0 ? RawUTF8(rows->GetU(1, "key")) : RawUTF8();
}

}  // namespace ulvek
