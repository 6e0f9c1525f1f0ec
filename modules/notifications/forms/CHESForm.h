#pragma once
// TvtCHESForm: the list of the open register file's items from which the
// user exports mixtures to the national chemical-notification system. Only
// items with a statement on the system's list can be checked; the others
// are struck out and tell why. The export asks the central server for the
// notification XML, embeds the items' safety data sheets when the attach
// toggle is down, shows it as a text report and saves it as XML.

#include <QString>
#include <memory>

#include "modules/forms/ModuleListForm.h"

namespace ulvek {

class TFileDownload;
class TUlvekEdit;
class TUlvekPanel;

class TvtCHESForm : public TvtModuleListForm {
  Q_OBJECT
 public:
  // items: the register file's item table; preselectId: the item to check (-1 none).
  TvtCHESForm(QWidget* owner, int64_t preselectId, TBasicData* items);
  ~TvtCHESForm() override;

  // The language, the right and the company's notification number were there.
  bool Ready() const { return ready_; }
  // The XML of the last export, with the documents when they were embedded.
  QString ExportText() const { return exportText_; }
  bool DocumentsEmbedded() const { return embedded_; }
  // An export is running (its waits pump messages).
  bool Busy() const { return busy_; }
  QString InvalidText() const { return invalidText_; }

  TUlvekPanel* pnl_form = nullptr;
  TUlvekEdit* edt_chcu = nullptr;
  TUlvekEdit* edt_chcp = nullptr;
  TUlvekSVGButton* btn_join = nullptr;

  // The export button's action.
  void Export();

 protected:
  void RunModuleReport() override { Export(); }
  void FirstActivation() override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TvtCHESForm(QWidget* owner, int64_t preselectId, TBasicData* items, bool allowed);
  static bool Allowed(QWidget* owner);
  void BuildFormPanel();
  void MarkIrrelevantRows();
  // False (and the problems shown) when an item's statements do not match its classes.
  bool CheckStatements(const TSQLUlvekTableDB& rows);
  // False when the sheets were not all downloaded in time.
  bool DownloadSheets(const TSQLUlvekTableDB& rows);
  void DownloadProgress(int percent);

  bool ready_ = false;
  bool embedded_ = false;
  bool busy_ = false;
  QString exportText_;
  QString invalidText_;
  std::unique_ptr<TFileDownload> download_;
};

}  // namespace ulvek
