#pragma once
// TvtExpScenarioForm: the list of the open register file's products from
// which the user exports one exposure-scenario sheet per checked product.
// The ribbon opens it empty; the item editor opens it with its item checked.

#include <QString>

#include "modules/forms/ModuleListForm.h"

namespace ulvek {

class TvtExpScenarioForm : public TvtModuleListForm {
  Q_OBJECT
 public:
  // listData: the register file's item table; preselectId: the product to check (-1 none).
  TvtExpScenarioForm(QWidget* owner, int64_t preselectId, TBasicData* listData);
  ~TvtExpScenarioForm() override;

  // The right to report was there and the list was built.
  bool Ready() const { return ready_; }
  bool OwnTemplateFound() const { return ownTemplateFound_; }
  RawUTF8 ReportOwner() const { return reportOwner_; }
  RawUTF8 ReportLanguage() const { return reportLanguage_; }

  // The export button's report: the sheets of the checked products.
  void BuildReport();

 protected:
  void RunModuleReport() override { BuildReport(); }
  void FirstActivation() override;

 private:
  TvtExpScenarioForm(QWidget* owner, int64_t preselectId, TBasicData* listData, bool allowed);

  bool ready_ = false;
  bool ownTemplateFound_ = false;
  RawUTF8 reportOwner_ = "ulvek";
  RawUTF8 reportLanguage_;
};

}  // namespace ulvek
