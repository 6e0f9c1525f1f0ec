#pragma once
// TGenericSetupForm: the program's general settings on two pages, shown one
// at a time inside the settings window: page 1 reports, data table, label,
// other settings and the safety-data-sheet processor; page 2 the server
// connection and proxy, web API, log-in, error reports and cache. A page
// loads its values when shown, marks what the user changes and saves in one
// cycle (with the question "Uložit nastavení?") when it is hidden. The
// processor rows are saved on the central server at once when picked.

#include <QPointer>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <optional>

#include "data/base/UlvekTypes.h"
#include "shell/SetupTables.h"

namespace ulvek {

class TUlvekCheckBox;
class TUlvekColorButton;
class TUlvekComboList;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekSVGButton;

// Rebuilds the program's proxy towards the central server from the settings document.
void UpdateProxyInfo();

class TGenericSetupForm : public QWidget {
  Q_OBJECT
 public:
  explicit TGenericSetupForm(QWidget* owner);
  ~TGenericSetupForm() override;

  // Shows a page (1 or 2) in the content panel with freshly loaded values.
  void ShowPage(QWidget* host, int page);
  // Runs the save cycle, then hides and undocks.
  void HidePage();
  int Page() const { return page_; }
  // The caption of a page's tab (a single blank without a translation).
  static QString PageCaption(int page);
  void Retranslate();
  void ClearChanges();
  // The save cycle (with its question); also run by leaving the screen.
  void SaveChanges();
  bool TakeRebuildRequest();
  void SetRebuildRequest() { rebuild_ = true; }
  TSetupMarks Marks() const { return marks_; }
  // The values the controls hold now.
  TGenericSetupValues ControlValues() const;

  // --- handlers ---
  void edt_pathChange();
  void edt_urlChange();
  void chck_producerClick(QObject* sender = nullptr);
  void cmb_chatClick();
  void btn_colormodifiedClick();
  void chck_guestClick(QObject* sender);
  void chck_msdsproducerClick(QObject* sender);
  void btn_connectClick();
  void btn_cacheClick();
  void btn_resetcolClick();

  // --- controls ---
  QWidget *Panel1 = nullptr, *Panel2 = nullptr;
  TUlvekGroupBox *gb_report = nullptr, *gb_grid = nullptr, *gb_other1 = nullptr, *gb_label = nullptr,
                 *gb_msdssetup = nullptr, *gb_server = nullptr, *gb_webapi = nullptr, *gb_other = nullptr,
                 *gb_cache = nullptr;
  TUlvekEdit *edt_path = nullptr, *edt_distributor = nullptr, *edt_producer = nullptr, *spin_horizontal = nullptr,
             *spin_vertical = nullptr, *edt_producer1 = nullptr, *edt_distributor1 = nullptr, *edt_url = nullptr,
             *edt_spin = nullptr, *edt_proxy = nullptr, *edt_proxyport = nullptr, *edt_proxyuser = nullptr,
             *edt_proxypass = nullptr, *edt_webport = nullptr, *edt_webcolumns = nullptr, *edt_webcompany = nullptr,
             *edt_webfile = nullptr;
  TUlvekComboList *cmb_column = nullptr, *cmb_itemsformat = nullptr, *cmb_chat = nullptr, *cmb_sltyp = nullptr;
  TUlvekCheckBox *chck_adrsymbol = nullptr, *chck_ghssymbol = nullptr, *chck_aouperson = nullptr,
                 *chck_enclass = nullptr, *chck_modified = nullptr, *chck_mainedit = nullptr,
                 *chck_distributor = nullptr, *chck_distributorlogo = nullptr, *chck_producer = nullptr,
                 *chck_producerlogo = nullptr, *chck_prefixhp = nullptr, *chck_adr = nullptr, *chck_clptext = nullptr,
                 *chck_sarze = nullptr, *chck_useproxy = nullptr, *chck_http = nullptr, *chck_guest = nullptr,
                 *chck_ntlm = nullptr, *chck_error = nullptr;
  TUlvekColorButton* btn_colormodified = nullptr;
  TUlvekSVGButton *btn_connect = nullptr, *btn_cache = nullptr, *btn_resetcol = nullptr;

 private:
  void BuildPage1();
  void BuildPage2();
  void SetUpEdits();
  void LoadValues();
  void ShowValues(const TGenericSetupValues& v);
  void SetPickValue(TUlvekEdit* edit, LoadData list, const RawUTF8& value);
  RawUTF8 PickValue(TUlvekEdit* edit) const;
  void RestoreSettingsCopy();
  void ApplyWebServer(TSetupSaveOutcome& outcome);

  int page_ = 0;
  bool loading_ = false;
  bool rebuild_ = false;
  TSetupMarks marks_;
  std::optional<nlohmann::ordered_json> settingsCopy_;
  QString domainLogin_;  // DOMAIN\user of a register user on this computer; empty: none
  bool domainRead_ = false;
};

}  // namespace ulvek
