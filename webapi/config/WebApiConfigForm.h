#pragma once
// TWebApiConfigForm: the web servers of the running service, edited from the
// desktop: their ports, the columns, companies or register files the browser
// client shows and the English class names; single servers started, stopped,
// added and deleted, the service's log opened. Every change goes to the
// service over its control channel and the service's answer replaces the
// window's copy of the configuration.
//
// TWebApiOtherForm: the contact data (title, e-mail, telephone) the browser
// client shows, saved to the central server, then the service told to reload.

#include <QString>
#include <functional>
#include <string>

#include "controls/UlvekAppForm.h"
#include "data/settings/ServiceConfig.h"

class QCloseEvent;

namespace ulvek {

class TLabelPanel;
class THtmlLabel;
class TUlvekCheckBox;
class TUlvekComboList;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekStatusBar;
class TUlvekSVGButton;

// How the window reaches the service and the user; the program's by default.
struct TWebApiConfigLinks {
  // Whether the service runs (systemd's units and pid files).
  std::function<bool()> ServiceRunning;
  // A control command and its answer (empty: none came).
  std::function<std::string(const std::string& command, const std::string& data)> Send;
  // A question with yes and no; true for yes.
  std::function<bool(const QString& text, const QString& caption)> Ask;
  // A message.
  std::function<void(const QString& text, const QString& caption)> Show;
  // Opens a file or address with the desktop's safe opener; false when it did not.
  std::function<bool(const QString& target)> Open;
  // Shows the contact window.
  std::function<void(QWidget* owner)> ShowOther;
  // The translated text of the English class names' check box (empty: the built-in one).
  QString EnClassCaption;
};

class TWebApiConfigForm : public TUlvekAppForm {
  Q_OBJECT
 public:
  explicit TWebApiConfigForm(TWebApiConfigLinks links, QWidget* owner = nullptr);
  ~TWebApiConfigForm() override;

  // False when a gate closed the window (its message shown).
  bool Opened() const { return opened_; }

  void SettingtoUI(const RawUTF8& serverId);
  std::string UItoSetting(QObject* sender, const RawUTF8& serverId);
  bool CancelNotSaved();
  void ONJSONChange(TUlvekEdit* edit);
  bool ReadServiceState(const std::string& answer = {});
  void FillServerList(int index);

  const TServiceWebRecords& List() const { return list_; }
  bool Saving() const { return saving_; }
  bool Modified() const { return modified_; }
  RawUTF8 SelectedId() const;
  QString StatusText(int panel) const;

  TLabelPanel* PanelTop = nullptr;
  TUlvekGroupBox* gb_http = nullptr;
  TUlvekGroupBox* gb_webapi = nullptr;
  TUlvekSVGButton *btn_add = nullptr, *btn_del = nullptr, *btn_startservice = nullptr, *btn_stopservice = nullptr;
  TUlvekComboList* cmb_label = nullptr;
  THtmlLabel* ServerLabel = nullptr;
  TUlvekEdit *edt_webport = nullptr, *edt_webcolumns = nullptr, *edt_webcompany = nullptr, *edt_webfile = nullptr;
  TUlvekCheckBox* chck_enclass = nullptr;
  TUlvekSVGButton *btn_log = nullptr, *btn_other = nullptr, *btn_save = nullptr, *btn_close = nullptr;
  TUlvekStatusBar* StatusBarPanel = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildControls();
  bool OpenGates();
  void CloseWithError(const QString& text);
  void cmb_labelChange();
  void btn_addClick();
  void btn_delClick();
  void btn_startserviceClick(bool start);
  void btn_saveClick();
  void btn_closeClick();
  void btn_logclick();
  void btn_otherclick();
  void ServerLabelLinkClick(const QString& target);
  // The channel answers this user: only those who may manage the service.
  bool CanManageServices();
  void edt_webcompanyChange();
  void SetModified(bool on);
  void SendServiceLog(const QString& title, const QString& text);
  bool TakeAnswer(const std::string& answer, const RawUTF8& show);
  void SetStatus(int panel, const QString& text);

  TWebApiConfigLinks links_;
  TServiceWebRecords list_;
  TServiceState state_;
  QString serviceTemp_;
  int selected_ = -1;
  bool saving_ = false, modified_ = false, filling_ = false, opened_ = false;
  RawUTF8 added_;
};

// The contact data of the browser client.
class TWebApiOtherForm : public TUlvekAppForm {
  Q_OBJECT
 public:
  explicit TWebApiOtherForm(std::function<std::string(const std::string&, const std::string&)> send,
                            QWidget* owner = nullptr);
  ~TWebApiOtherForm() override;
  void FillTitleEdits();
  int64_t RowId() const { return rowId_; }

  TUlvekGroupBox* gb_contact = nullptr;
  TUlvekEdit *edt_title = nullptr, *edt_mail = nullptr, *edt_tel = nullptr;
  TUlvekSVGButton *btn_save = nullptr, *btn_close = nullptr;
  TUlvekStatusBar* StatusBarPanel = nullptr;

 private:
  void btn_saveClick();
  void edt_titleChange();

  std::function<std::string(const std::string&, const std::string&)> send_;
  int64_t rowId_ = -1;
  bool filling_ = false;
};

}  // namespace ulvek
