#pragma once
// The regulatory reports over register files and some of their workplaces:
// TReportAccidentForm (major accidents, one or more files, two spin edits
// for the decimals), TReportLZVForm (water hazard of one file, a choice of
// totals) and TReportEcoForm (environmental totals of one file). A file
// open in the main window is preset; the workplaces of the chosen file are
// loaded when their list opens, and picking another file clears them.
//
//   TReportAccidentForm f(main);
//   if (f.Ready) f.Execute();

#include <QString>
#include <vector>

#include "modules/reportdata/ReportDataCommon.h"
#include "reports/forms/ReportForm.h"

class QLabel;
class QSpinBox;

namespace ulvek {

class TUlvekComboList;
class TUlvekEdit;

// What the three dialogs share: the file and workplace edits.
class TReportWorkplaceForm : public TReportForm {
  Q_OBJECT
 public:
  TUlvekEdit* edt_newfile = nullptr;
  TUlvekEdit* edt_aou = nullptr;
  std::vector<TReportFile> OfferedFiles;
  std::vector<TReportFile> PickedFiles;
  std::vector<int64_t> PickedWorkplaces;

  // The picked files as a JSON array text of server table names.
  RawUTF8 FilesData() const;
  // The picked workplaces as a JSON array text of ids.
  RawUTF8 WorkplacesData() const;
  // The checks and the loading before the workplace list opens; false
  // when the pick is cancelled.
  bool BeforeWorkplacePick();
  void CheckInput(QObject* sender) override;

 protected:
  // several: each pick adds its file; else a pick replaces the file.
  TReportWorkplaceForm(QWidget* owner, const QString& name, bool severalFiles);
  ~TReportWorkplaceForm() override;
  // Makes the two edits in their box (before FindFormControls).
  void CreateFileEdits(QWidget* box);
  // Sets up the two edits (labels from the translations) and presets the
  // file open in the main window.
  void SetupFileEdits();
  // The workplace edit's text from the picked workplaces.
  void ShowWorkplaces();
  QStringList workplaceNames_;

 private:
  void FileAfterPick(QObject* sender);
  void WorkplaceAfterPick(QObject* sender);
  bool severalFiles_;
  std::vector<std::pair<int64_t, RawUTF8>> offeredWorkplaces_;
};

class TReportAccidentForm : public TReportWorkplaceForm {
  Q_OBJECT
 public:
  static constexpr int kHelpContext = 1210;
  explicit TReportAccidentForm(QWidget* owner);
  ~TReportAccidentForm() override;

  TUlvekGroupBox* gb_accident = nullptr;
  TUlvekGroupBox* gb_round = nullptr;
  QSpinBox* edt_spinammount = nullptr;
  QSpinBox* edt_spinn = nullptr;
  QLabel* lbl_spinammount = nullptr;
  QLabel* lbl_spinn = nullptr;

  void BuildReport() override;
  void SetFormStyle() override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void PlaceInputs();
};

class TReportLZVForm : public TReportWorkplaceForm {
  Q_OBJECT
 public:
  static constexpr int kHelpContext = 1270;
  explicit TReportLZVForm(QWidget* owner);
  ~TReportLZVForm() override;

  TUlvekGroupBox* gb_compare = nullptr;
  TUlvekComboList* cmb_total = nullptr;

  void BuildReport() override;
  void SetFormStyle() override;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void PlaceInputs();
};

class TReportEcoForm : public TReportWorkplaceForm {
  Q_OBJECT
 public:
  static constexpr int kHelpContext = 1270;
  explicit TReportEcoForm(QWidget* owner);
  ~TReportEcoForm() override;

  TUlvekGroupBox* gb_compare = nullptr;

  void BuildReport() override;
  void SetFormStyle() override;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void PlaceInputs();
};

}  // namespace ulvek
