/*
 * Asks for the folder and file name of an export and hands back the joined path. The constructor
 * builds and fills cPanel, and Execute lends that panel to a question dialog whose callbacks come
 * back here: OnQueryStart remembers the dialog and filters its events, OnQueryClose checks the
 * input on Ok and keeps the dialog open when a check fails. Afterwards the caller reads FullPath
 * and OpenAfterExport straight from the controls, so the form must still exist then. Escape in an
 * edit and closing without an accepted button both end as a cancel.
 */
#include "modules/legislation/forms/FileExportForm.h"

#include <QKeyEvent>
#include <QTimer>

#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/WindowUtils.h"
#include "data/files/FileUtils.h"
#include "data/base/UlvekException.h"
#include "server/RecordDocuments.h"
#include "data/store/AllData.h"

namespace ulvek {
namespace {

constexpr int kExportPanelWidth = 430;
constexpr int kExportOkTag = 100;  // the first button of the dialog: Ok

}  // namespace

TFileExportForm::TFileExportForm(QWidget* owner, int type, const QString& caption, const QString& fileName,
                                 const QString& folder)
    : QWidget(owner, Qt::Window), caption_(caption), extension_(FileExportExtension(type)) {
  // The window itself is not to appear: its panel is shown inside the question dialog.
  setAttribute(Qt::WA_DontShowOnScreen);
  setObjectName(QStringLiteral("FileExportForm"));
  // Must come first, as the lines below use the edits and the group it creates.
  BuildControls();
  if (TAllData* all = GetAllData()) TranslateComponents(this, all->GetObject(ldTranslator));
  // the group only frames the fields
  gb_login->SetCaption(QString());
  edt_path->setText(folder);
  edt_file->setText(SafeFileName(fileName, QLatin1Char('-')));
  ApplyThemeToControls(ActiveTheme(), {gb_login, edt_file, edt_path, chck_openfile}, {0});
  const auto setup = TSeam<IEditSetup>::Get();
  setup->SetupEdit(edt_file, static_cast<int>(TEditControlType::AEText), -1);
  setup->SetupEdit(edt_path, static_cast<int>(TEditControlType::AEPath), -1);
  edt_file->SetEditType(TEditControlType::AEText);
  edt_path->SetEditType(TEditControlType::AEPath);
  edt_path->setReadOnly(true);
}

// Takes the four controls out of the registry here, because QWidget's destructor, which runs next,
// deletes the form's children.
TFileExportForm::~TFileExportForm() { AllControls().RemoveControls({edt_file, edt_path, chck_openfile, gb_login}); }

void TFileExportForm::BuildControls() {
  const double s = GetScaleFactor(parentWidget());
  auto sc = [s](int v) { return ScaleValue(v, s); };
  cPanel = new QWidget(this);
  cPanel->setObjectName(QStringLiteral("cPanel"));
  gb_login = new TUlvekGroupBox(cPanel);
  gb_login->setObjectName(QStringLiteral("gb_login"));
  auto edit = [&](const char* name, const QString& caption, int top) {
    auto* e = new TUlvekEdit(gb_login);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(sc(8), sc(top), sc(kExportPanelWidth - 16), e->sizeHint().height());
    e->LabelCaption()->setText(caption);
    e->installEventFilter(this);
    return e;
  };
  edt_path = edit("edt_path", QStringLiteral("Složka"), 24);
  edt_file = edit("edt_file", QStringLiteral("Název souboru"), 70);
  chck_openfile = new TUlvekCheckBox(gb_login);
  chck_openfile->setObjectName(QStringLiteral("chck_openfile"));
  chck_openfile->SetCaption(QStringLiteral("Po exportu soubor otevřít"));
  // Placed from the real height of the edit above, which comes from sizeHint and not from a fixed
  // number; the group and the panel then take their heights from this box in turn.
  chck_openfile->setGeometry(sc(8), edt_file->y() + edt_file->height() + sc(12), sc(kExportPanelWidth - 16), sc(22));
  chck_openfile->SetChecked(true);
  gb_login->setGeometry(0, 0, sc(kExportPanelWidth), chck_openfile->y() + chck_openfile->height() + sc(8));
  cPanel->setGeometry(0, 0, sc(kExportPanelWidth), gb_login->height() + sc(2));
}

QString TFileExportForm::Title() const { return caption_ + QStringLiteral(": ") + extension_.mid(1); }

bool TFileExportForm::Execute() {
  TJSONData* answer = ShowValuesDialog(
      parentWidget(), {mrDialogOk, mrDialogCancel}, cPanel, Title(), 0, dkReport,
      [this](TUlvekQuery* d) { OnQueryStart(d); }, [this](TUlvekQuery* d, bool& canClose) { OnQueryClose(d, canClose); },
      {}, false, QStringLiteral("export"));
  dialog_ = nullptr;
  // Held by value, as answer is deleted on the next line. Without an answer the object is empty,
  // "result" is not found and Execute returns false.
  const auto doc = answer ? answer->GetObject(0) : nlohmann::ordered_json::object();
  delete answer;
  const auto it = doc.find("result");
  return it != doc.end() && it->is_number_integer() && it->get<int>() == mrDialogOk;
}

QString TFileExportForm::FullPath() const { return FileExportFullPath(edt_path->text(), edt_file->text(), extension_); }

bool TFileExportForm::OpenAfterExport() const { return chck_openfile->Checked(); }

void TFileExportForm::OnQueryStart(TUlvekQuery* dialog) {
  dialog_ = dialog;
  dialog->installEventFilter(this);
  dialog->FocusEdit = edt_path;
  cPanel->setFocusPolicy(Qt::NoFocus);
}

// A result other than the Ok tag passes unchecked, so cancelling works with an empty or wrong path
// too. When a check fails, the message names the caption of the field concerned, or the full path
// if the check blames neither field.
void TFileExportForm::OnQueryClose(TUlvekQuery* dialog, bool& canClose) {
  if (dialog->ButtonResult != kExportOkTag) return;
  const TFileExportCheck check = CheckFileExport(edt_path->text(), edt_file->text(), extension_);
  if (!check.Failed) return;
  canClose = false;
  switch (check.Field) {
    case TFileExportField::fefFolder: ShowFailure(check.Error, edt_path->LabelCaption()->text(), edt_path); break;
    case TFileExportField::fefFileName: ShowFailure(check.Error, edt_file->LabelCaption()->text(), edt_file); break;
    case TFileExportField::fefNone: ShowFailure(check.Error, FullPath(), edt_file); break;
  }
}

// The dialog is activated before the field gets the focus, since the message was the active window
// until then. The field is also the timer's context object, so the delayed call is dropped if the
// field is destroyed first.
void TFileExportForm::ShowFailure(TError code, const QString& part, QWidget* field) {
  EUlvekException e({part}, code, GetAllData(), this);
  e.Show();
  if (dialog_) dialog_->activateWindow();
  SafeSetFocus(field);
  // again once the closed message has given the dialog back its old focus
  QTimer::singleShot(0, field, [field] { SafeSetFocus(field); });
}

void TFileExportForm::edt_userKeyPress(TUlvekEdit* edit, int& key) {
  (void)edit;
  if (key != 27) return;
  // Tells eventFilter that the key is used up, also when no dialog is open.
  key = 0;
  if (!dialog_) return;
  dialog_->ButtonResult = mrDialogCancel;
  dialog_->close();
}

// Sees the events of the dialog and of both edits. The closing branch returns false so that the
// dialog still closes; a used Escape returns true so that the edit does not handle it as well.
bool TFileExportForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dialog_ && event->type() == QEvent::Close && dialog_->ModalResult() == 0) {
    // closed without an accepted button: a refused Ok pressed before is no answer
    dialog_->ButtonResult = mrDialogCancel;
    return false;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* edit = qobject_cast<TUlvekEdit*>(watched);
    if (edit && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      int key = 27;
      edt_userKeyPress(edit, key);
      if (key == 0) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ulvek
