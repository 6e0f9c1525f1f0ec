#pragma once
// TAboutBox: the product name and version, scrolling credits and three link
// panels (help, the product's web page, the latest version with whether a
// newer one exists). The main window's help button shows it modally on the
// home screen.

#include <QString>
#include <cstdint>

#include "controls/UlvekAppForm.h"

namespace ulvek {

class TLabelPanel;
class TUlvekGroupBox;
class TUlvekHTMLCredit;
class TUlvekHTMLPanel;
class TUlvekPanel;
class TUlvekSVGButton;

class TAboutBox : public TUlvekAppForm {
  Q_OBJECT
 public:
  // latestVersion: the newest version the central server announced (empty
  // when none is known yet).
  TAboutBox(QWidget* owner, const QString& latestVersion);
  ~TAboutBox() override;

  // The HTML text of a link panel: the title in 11 points over the hint,
  // bold, in 8 points and the theme's text colour.
  QString genLabelForButton(const QString& title, const QString& hint) const;
  // A version text as one number: every "." becomes "0" ("12.3.4" ->
  // 120304); -1 for an empty or unreadable text.
  static int64_t VersionToInt(const QString& version);

  void SetFormStyle() override;

  // Whether the running version is the newest known.
  bool FIsLatest = false;
  QString LatestVersion;

  TLabelPanel* PanelTop = nullptr;
  QWidget* Image1 = nullptr;
  TUlvekHTMLCredit* HTMLCredit = nullptr;
  TUlvekGroupBox* gb = nullptr;
  TUlvekHTMLPanel* abouth = nullptr;
  TUlvekHTMLPanel* aboutw = nullptr;
  TUlvekHTMLPanel* aboutv = nullptr;
  TUlvekPanel* PanelBottom = nullptr;
  TUlvekSVGButton* btn_close = nullptr;

  // Opens the help of the form's help context.
  void abouthClick();
  // The web page (aboutw) or the download page of the latest version
  // (aboutv), through the opener of web addresses.
  void aboutwClick(TUlvekHTMLPanel* sender);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FormCreate();
  void FormActivate();
  bool activated_ = false;
};

}  // namespace ulvek
