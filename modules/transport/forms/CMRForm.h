#pragma once
// TvtCMRForm: the window in which the user composes a consignment. Tab 0
// holds the lines (the editable list of ldCMR, which the window empties when
// it opens), tab 1 the declarations for air and sea, tab 2 the header of
// the note. After every change of the lines the status label at the top
// shows the ADR 1.1.3.6 result or the mixed-loading conflict, the document
// boxes follow what every line allows, and the export button builds the
// road consignment note, the ADR transport document and the air and sea
// declarations into the preview. The check button's menu opens the packing
// instructions of ADR, IATA and IMDG.

#include <QString>
#include <memory>

#include "hazard/ItemInfo.h"
#include "modules/transport/CMRClass.h"
#include "views/widgets/EditListForm.h"

class QTimer;

namespace ulvek {

class THtmlLabel;
class Tcmrsubform;
class Tiatasubform;
class TUlvekPanel;
class TUlvekTabSet;
struct TCMRDataRecord;

// The text and colour of the status label for a state of the calculation.
struct TCMRStatusLabel {
  QString Markup;
  TColor Color = 0;
  bool Link = false;  // the second line opens the under-limit view
};
// status: 0..3 the note's status, 4 a mixed-loading conflict (message
// given); wording: the status texts; caption: the label's first line;
// summary: the calculation's one-line summary; themeFont: the colour of an
// exempt load. Product names in message and summary are escaped here.
TCMRStatusLabel CMRStatusLabel(uint8_t status, bool exempt, bool tank, const QString& caption,
                               const QStringList& wording, const QString& summary, const QString& conflict,
                               TColor themeFont);
// The step of the download progress bar from a position (never past 100).
int CMRDownloadProgressStep(int position);

class TvtCMRForm : public TvtEditForm {
  Q_OBJECT
 public:
  explicit TvtCMRForm(QWidget* owner);
  ~TvtCMRForm() override;

  // --- components ---
  THtmlLabel* StatusText = nullptr;
  TUlvekPanel* SubFormPanel = nullptr;
  Tcmrsubform* HeaderForm = nullptr;
  Tiatasubform* DeclarationForm = nullptr;
  TUlvekTabSet* TabSet = nullptr;
  TUlvekSVGButton* InstructionsButton = nullptr;

  // --- state ---
  const TUlimitRecord& UnderLimit() const { return underLimit_; }
  uint8_t CurrentStatus() const { return currentStatus_; }
  const TItemInfoRecords& Components() const { return components_; }
  bool Downloading() const { return downloading_; }
  QString InstructionsFile() const { return instructionsFile_; }
  // The language of the documents printed last.
  RawUTF8 DocumentLanguage() const { return documentLanguage_; }
  // How often the mixed-loading dialog was shown.
  int ConflictDialogs() const { return conflictDialogs_; }

  // --- operations ---
  void Recalculate();
  void ShowUnderLimit();
  void PrintDocuments();
  void ReadHeader(TCMRDataRecord& header) const;
  bool CheckInputs();
  // tag 0 ADR, 1 IATA, 2 IMDG
  void OpenInstructions(int tag);
  void SwitchTab();
  void ArrangeDeclaration();
  void SetFormStyle() override;

  int64_t HandleMessage(const TWindowMessage& message) override;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void FirstActivate();
  void BuildStatusLabel();
  void BuildInstructionsMenu();
  void BuildTabs();
  void ConnectLineChanges();
  void UpdateStatusLabel();
  void SelectTab(int index);
  // A load that may not travel refuses printing and the under-limit view, saying why.
  bool LoadingRefused();
  // The mixed-loading dialog, once per distinct conflict unless forced.
  void ShowConflict(bool always);
  int64_t DownloadNotification(const TWindowMessage& message);
  int64_t PendingCallback(const TWindowMessage& message);

  TItemInfoRecords components_;
  TUlimitRecord underLimit_;
  uint8_t currentStatus_ = 0;
  RawUTF8 conflictMessage_;
  TMixedLoadingConflict conflict_;
  RawUTF8 lastShownConflict_;
  int conflictDialogs_ = 0;
  QStringList statusTexts_, captions_;
  bool firstActivation_ = true;
  bool downloading_ = false;
  bool closing_ = false;
  QString instructionsFile_;
  RawUTF8 documentLanguage_;
  int topPanelHeight_ = 58;
  QTimer* recalcTimer_ = nullptr;
  QObject* modelWatch_ = nullptr;
};

}  // namespace ulvek
