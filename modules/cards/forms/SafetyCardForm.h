#pragma once
// TvtSafetyCardForm: the list of the active register file's items from which
// the user prints workplace safety cards (mode 0), hazard-category (KHS)
// cards (mode 1) and emergency cards (mode 2). Below the list: the
// protective equipment (eight toggles), the date of issue, the H statement
// and hazard class filters, the category combo, the workplace (which fills
// the first-aid text), the emergency-card template and the card profile.
// The export button builds the cards of the checked items.

#include <QString>
#include <array>
#include <memory>

#include "modules/cards/SafetyCardData.h"
#include "modules/forms/ModuleListForm.h"

namespace ulvek {

class TUlvekComboList;
class TUlvekEdit;
class TUlvekMenuPopup;
class TUlvekPanel;

// The card context of the desktop: the session's company and customer.
TSafetyCardContext DesktopCardContext(QObject* owner, const RawUTF8& language);

class TvtSafetyCardForm : public TvtModuleListForm {
  Q_OBJECT
 public:
  // mode 0 safety card, 1 KHS card, 2 emergency card; items: the item table.
  TvtSafetyCardForm(QWidget* owner, int64_t preselectId, int mode, TBasicData* items);
  ~TvtSafetyCardForm() override;

  // The requirements (rights, the language's KHS module) were met and the list built.
  bool Ready() const { return ready_; }
  int CardMode() const { return mode_; }

  TUlvekPanel* pnl_form = nullptr;
  TUlvekPanel* pnl_filter = nullptr;
  TUlvekPanel* pnl_ppe = nullptr;
  TUlvekPanel* pnl_profile = nullptr;
  // G, R, M, O, E, S, Z, C
  std::array<TUlvekSVGButton*, 8> PPEButtons{};
  TUlvekSVGButton *btn_glove = nullptr, *btn_resp = nullptr, *btn_mask = nullptr, *btn_shoe = nullptr,
                  *btn_glass = nullptr, *btn_shield = nullptr, *btn_appron = nullptr, *btn_clothing = nullptr;
  TUlvekEdit* edt_dateissue = nullptr;
  TUlvekSVGButton *btn_h = nullptr, *btn_class0 = nullptr;
  TUlvekComboList* cmb_khs = nullptr;
  TUlvekEdit* edt_aou = nullptr;
  TUlvekEdit* edt_faid = nullptr;
  TUlvekEdit* edt_profile = nullptr;  // the emergency-card template
  TUlvekSVGButton* btn_profile = nullptr;
  TUlvekMenuPopup* ProfilePopup = nullptr;

  QString TemplateName() const { return templateName_; }
  RawUTF8 Profile() const { return profile_; }
  void SetProfile(const RawUTF8& profile);
  const TTexts& KHSCodes() const { return khsCodes_; }
  const TTexts& HFilter() const { return hFilter_; }
  const std::vector<int64_t>& WorkplaceIds() const { return workplaceIds_; }
  TCardPPEFlags PPEFlags() const;

  // Restricts the list to the chosen workplaces and the H filter.
  void ApplyFilter();
  // The H filter from statements (empty: the KHS codes) or from hazard classes.
  void SetStatementFilter(const TTexts& codes);
  void SetClassFilter(const RawUTF8& classIds);
  // Builds the cards of the checked items into the exporter's preview.
  void GenerateCards();
  QString StatusFilterText() const;

 protected:
  void RunModuleReport() override { GenerateCards(); }
  void FirstActivation() override;

 private:
  static bool Allowed(QWidget* owner, int mode);
  TvtSafetyCardForm(QWidget* owner, int64_t preselectId, int mode, TBasicData* items, bool allowed);
  void BuildFormPanel();
  void PPEClick(int index);
  void CategoryChanged();
  void FitFormPanel();
  void WorkplacePicked();
  void FirstAidTyped();
  void StatementButtonPicked();
  void ClassButtonPicked();
  void UpdateStatusText();
  // The names and first-aid texts of the workplaces.
  std::pair<RawUTF8, RawUTF8> WorkplaceTexts(const std::vector<int64_t>& ids) const;

  int mode_ = 0;
  bool ready_ = false;
  bool typingFirstAid_ = false;
  QString templateName_;
  RawUTF8 profile_ = "ULVEK";
  TTexts khsCodes_, hFilter_;
  std::vector<int64_t> workplaceIds_;
};

}  // namespace ulvek
