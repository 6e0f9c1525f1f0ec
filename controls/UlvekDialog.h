#pragma once
// TUlvekQuery: the program's one message and question dialog. A message pane
// with a picture by dialog kind, a bold header and a word-wrapped text (or,
// in place of the text, an HTML viewer or a caller's panel of input
// controls); below it a bar of buttons, one per result code, an optional
// verification check box, an optional export button and an optional status
// line. The show routines create, run and free one dialog each and return
// the result code of the button pressed.

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "controls/UlvekBaseForm.h"
#include "data/base/DialogResult.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekTypes.h"
#include "data/text/TextUtils.h"

class QTimer;

namespace ulvek {

class IExporter;
class TJSONData;
class TLabelPanel;
class TUlvekCheckBox;
class TUlvekMarquee;
class TUlvekPanel;
class TUlvekSVGButton;
class TUlvekSizer;

// The picture name of a kind; empty for kinds without one.
QString DialogKindIcon(uint8_t kind);

// The small picture of the dialog (an SVG document drawn at its size).
class TDialogIcon : public QWidget {
  Q_OBJECT
 public:
  explicit TDialogIcon(QWidget* parent = nullptr) : QWidget(parent) {}
  QByteArray SVG;

 protected:
  void paintEvent(QPaintEvent*) override;
};

class TUlvekQuery : public TUlvekBaseForm {
  Q_OBJECT
 public:
  explicit TUlvekQuery(QWidget* owner);
  ~TUlvekQuery() override;

  void SetMinMaxButtons(bool value) override;

  TUlvekSizer* SizeGrip = nullptr;
  QString IconName;
  int ButtonResult = mrDialogCancel;  // 100 + index of the pressed button
  QString StatusText;
  QLabel* StatusLabel = nullptr;
  bool HelpShown = false;
  int HelpContext = 0;
  TUlvekCheckBox* VerifyBox = nullptr;
  QLabel* HeaderLabel = nullptr;
  QLabel* TextLabel = nullptr;
  QTimer* CloseTimer = nullptr;
  std::vector<TUlvekSVGButton*> Buttons;  // in caption order
  std::vector<int> ButtonCodes;           // the answer each button gives, in caption order
  std::unique_ptr<IExporter> Exporter;
  TDialogIcon* Icon = nullptr;
  bool AutoClose = false;
  bool CenterOnOwner = false;
  TUlvekMarquee* StatusMarquee = nullptr;
  TLabelPanel* MessagePane = nullptr;
  TUlvekPanel* ButtonBar = nullptr;
  uint16_t Flags = 0;  // kVerifyChecked: the verification box starts checked
  static constexpr uint16_t kVerifyChecked = 1 << 6;
  bool HasOwner = false;
  QStringList ButtonCaptions;  // "#report#" stands for the export button
  static constexpr uint8_t kModeMessage = 6, kModeControl = 5;
  uint8_t DialogMode = kModeMessage;
  QPointer<QWidget> BodyControl;
  QPointer<QWidget> FocusEdit;
  QString VerifyCaption;
  QString MessageText;
  QString HTMLText;
  QString ReportSource;
  QString HeaderText;
  bool Verified = false;
  int DefaultButton = 0;
  QPointer<QWidget> BodyParent;
  // Asked on every button press; clearing canClose keeps the dialog open.
  std::function<void(TUlvekQuery*, bool& canClose)> OnButtonClick;
  // Called once when the dialog is first shown.
  std::function<void(TUlvekQuery*)> OnDialogShow;

  // The left and right margin of the labels (60 at 96 PPI).
  int MessageMargin() const { return messageMargin_; }

  // Builds the buttons, picture and labels and sizes the dialog (run by
  // Execute; callers that only draw the dialog run it themselves).
  void Prepare();
  // Prepares, shows modally and returns ButtonResult; the embedded control
  // goes back to its own parent afterwards.
  int Execute();
  // The button whose Tag is the modal result, else the one giving that
  // answer (mrDialogYes, mrDialogNo...); none when absent.
  TUlvekSVGButton* getButton(int modalResult) const;
  // The status line under the message (text with optional <b> tags); a text
  // wider than the line scrolls.
  using TUlvekBaseForm::SetStatusText;
  void SetStatusText(const QString& text);
  // Shows the help button in the caption bar; F1 then opens the help.
  void ShowHelpButton();
  // The press of a button (as a click on it).
  void PressButton(TUlvekSVGButton* button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* e) override;

 private:
  void Activate();
  void BuildButtons();
  void BeforeExport();
  int LabelTopMargin(const QLabel* label, int iconHeight) const;
  int MeasureText(const QLabel* label, const QString& text, int width) const;
  void PlaceOnScreen();
  void OpenHelp();
  TLabelPanel* BarPanel() const;

  int messageMargin_ = 60;
  bool activated_ = false;
  bool prepared_ = false;
  bool bodyTaken_ = false;  // the embedded control belongs to the caller
  QRect bodyBounds_;
};

// The application's main window (set by the program once it exists).
QWidget* DialogMainForm();
void SetMainForm(QWidget* form);

// The message dialog; returns the pressed button, mrDialogYesVerified (14) for
// Ok or Yes with the verification box checked. A close
// without a button returns 2 when offered, else 7, else the last code; no
// codes: one Ok button, result 1. Text beginning with "<html>" is shown as
// HTML (the caller's markup; data inside it must be escaped by the caller).
TDialogResult ShowQueryDialog(const RawUTF8& text, const RawUTF8& header, const std::vector<int>& results,
                              QWidget* owner = nullptr, const RawUTF8& verifyCaption = {}, uint8_t kind = dkQuestion,
                              const QString& iconName = {}, int defaultButton = 0, int autoCloseTime = -1);
TDialogResult ShowMessageText(const QString& text, const QString& header = {}, const QString& verifyCaption = {},
                              uint8_t kind = dkInformation, QWidget* owner = nullptr);
TDialogResult ShowMessageTextUTF8(const RawUTF8& text, const RawUTF8& header = {}, const RawUTF8& verifyCaption = {},
                                  uint8_t kind = dkInformation, QWidget* owner = nullptr);

// A wait the user can end: a dialog with a header, a text, the seconds
// waited so far and one Cancel button, shown once the wait has lasted
// showAfterMs (a short wait shows nothing). The waiting code asks
// Cancelled() as it goes on, on the main thread between the windows' events.
class TWaitDialog {
 public:
  TWaitDialog(QWidget* owner, QString header, QString text, int showAfterMs = 500);
  ~TWaitDialog();
  TWaitDialog(const TWaitDialog&) = delete;
  TWaitDialog& operator=(const TWaitDialog&) = delete;
  // True once the user pressed Cancel or closed the dialog; shows the
  // dialog when its time has come and counts the seconds in its status line.
  bool Cancelled();
  // The dialog while it is shown, else none.
  TUlvekQuery* Dialog() const { return dialog_.get(); }

 private:
  QPointer<QWidget> owner_;
  QString header_, text_;
  int showAfterMs_;
  qint64 started_;
  int secondsShown_ = -1;
  bool cancelled_ = false;
  std::unique_ptr<TUlvekQuery> dialog_;
};

// Text ("t") and header ("c") of the message row "m" + number; empty when missing.
struct TMessageTexts {
  RawUTF8 Text;
  RawUTF8 Header;
  RawUTF8 Verify;  // "v": the caption of the verification box
};
TMessageTexts GetMessageTexts(int number);
// Information dialog of a message row, the text formatted with the argument when given.
void ShowTranslatedMessage(int number, QWidget* owner = nullptr, const RawUTF8& argument = {});
// Question dialog of a message row (text formatted with the arguments when
// there are any); a missing row shows the fallback text without header and box.
TDialogResult ShowTranslatedQuestion(int number, const std::vector<TFormatValue>& arguments,
                                     const std::vector<int>& results, QWidget* owner = nullptr,
                                     const RawUTF8& fallback = {}, int defaultButton = 0);

// The small input dialog around one value.
struct TInputDialogOptions {
  RawUTF8 CheckCaption;  // adds a check box
  RawUTF8 ComboItems;    // a JSON array of list items: adds a drop-down list
  RawUTF8 ComboCaption;  // the list's label
  bool ReadOnly = false;
  int EditKind = 0;  // the edit type of the edit
  uint8_t Kind = dkEditDialog;
};
// The entered text; with a check box {"value", "check"}, with a list
// {"value", "check", "combo" (item index)} as JSON; cancelValue when cancelled.
RawUTF8 ShowInputDialog(const QString& caption, const RawUTF8& value, QWidget* owner, const RawUTF8& cancelValue,
                        const TInputDialogOptions& options = {});

// A dialog around the caller's panel of controls. Returns a record set
// (owned by owner, else by the caller) whose record 0 holds "result", the
// code of the pressed button, "verify" and, after 1 or 6, the values of the
// panel's check boxes (checked), typed edits (text) and combo lists (item
// index) by their names.
TJSONData* ShowValuesDialog(QWidget* owner, const std::vector<int>& results, QWidget* control, const QString& header,
                            int defaultButton = 0, uint8_t kind = dkQuestion,
                            std::function<void(TUlvekQuery*)> onDialogShow = {},
                            std::function<void(TUlvekQuery*, bool&)> onButtonClick = {},
                            const QString& verifyCaption = {}, bool verifyChecked = false,
                            const QString& iconName = {});
// The values of a container's direct children (see ShowValuesDialog) into doc.
void CollectControlValues(QWidget* container, nlohmann::ordered_json& doc);
// A JSON object with one member per name (values beyond the names are ignored).
RawUTF8 NamesValuesToJSON(const std::vector<RawUTF8>& names, const std::vector<nlohmann::ordered_json>& values);

// The viewer size a HTML text asks for: lines with "formheight" or
// "formwidth" give the number in that line; 0 when none.
QSize FormSizeFromText(const QString& text);
// The result of a dialog closed without a button for the offered codes.
int ClosedDialogResult(const std::vector<int>& results);

// The application exception shown by the dialog: errors are shown with the
// report offer as the verification box (checked + Ok: the report is sent);
// without a translator the plain error box.
class TDialogErrorUi final : public IErrorUi {
 public:
  TDialogResult ShowMessage(const EUlvekException& error, const QString& additionalText) override;
  void ShowErrorBox(const QString& message, const QString& caption) override;
};

}  // namespace ulvek
