#pragma once
// TvtEccsEditDetailForm: the editor of one entry of the substance catalogue
// (a substance or a mixture entry) together with its information record.
// Page 0 is the record editor's page of the entry; the other seven pages
// hold the information record and the reference data about the substance,
// each page showing its own section boxes (the visibility table below). The
// pages are laid out in stages on a main-thread timer so that the window
// shows at once. Reference entries, and every entry for a user without the
// catalogue right, open read-only. OK posts the entry first and then the
// information record, with the entry's id once a new entry has one.

#include <array>
#include <cstdint>
#include <vector>

#include "editors/EditDetailForm.h"
#include "hazard/HazardRecords.h"

namespace ulvek {

class THtmlLabel;
class THtmlViewer;
class TUlvekGroupBox;
class TUlvekScrollBox;

// The section boxes of the pages.
enum TSubstanceSection : uint8_t {
  ssEntry,  // the record editor's gb with the active field page (page 0)
  ssInfoHeader,
  ssPhysical,
  ssClassification,
  ssInfoText,  // substances only
  ssPnec,
  ssPnec2,
  ssDnelWorkers,
  ssDnelPopulation,
  ssDnelLabel,
  ssFlags,
  ssCustomStudy,
  ssOverview,
  ssDossier,
  ssStudyTabs,
  ssStudySubTabs,
  ssFieldTabs,  // substances only
  ssCount
};

// Whether a section shows on a page for an entry kind (0 substance, 1 and 2 mixture entries).
bool SubstanceSectionVisible(TSubstanceSection section, int page, int entryKind);
// Whether the edit panel shows on a page in an access mode (1 editable, 2 view only).
bool SubstanceEditPanelVisible(int page, int accessMode);
// The editing kind of a catalogue entry from its information flags and its
// "d" value: 2 with the mixture bit and a number, 1 with the bit only, else 0.
int EccsKindOf(int64_t infoFlags, const nlohmann::ordered_json& d);
// The same for an entry of the local catalogue by id.
int GetEccsKind(int64_t id);
// The information record's flag bits ("a") from the four flag boxes and the entry kind.
int SubstanceInfoFlags(const std::array<bool, 4>& checks, int entryKind);

class TvtEccsEditDetailForm : public TvtEditDetailForm {
  Q_OBJECT
 public:
  static constexpr int kHelpContext = 1850;
  static constexpr int kPageCount = 8;
  static constexpr int kMinimumHeight = 755;
  static constexpr int kLastStage = 100;

  TvtEccsEditDetailForm(QWidget* owner, int flags, bool isMixture, TBasicData* dataSet, const QString& caption,
                        const RawUTF8& schema, int64_t id);
  ~TvtEccsEditDetailForm() override;

  // ----- state ---------------------------------------------------------------------
  uint8_t EntryKind = 0;
  uint8_t AccessMode = 1;
  bool DossierMark = false, InventoryMark = false, AnnexMark = false;
  bool InfoBuilt = false;
  bool EditorClosing = false;
  bool LayoutDone = false;
  bool InfoModified = false;
  int64_t InfoRowID = -1;
  TJSONData* InfoData = nullptr;  // owned by the editor
  std::vector<QWidget*> InfoControls;
  TUlvekScrollBox* InfoTextBox = nullptr;
  // The section boxes by TSubstanceSection (the boxes of ssInfoHeader .. ssDossier).
  std::array<TUlvekGroupBox*, ssCount> Sections{};
  TAnnexInfo AnnexEntry;
  // The dossier as the central server sent it, and the information as edited.
  TDossierInfo SubstanceDossier;
  TDossierInfo EditedInfo;
  // The view of the dossier pages; its links open only through the safe opener.
  THtmlViewer* InfoViewer = nullptr;
  // The hidden label of the DNEL page.
  THtmlLabel* DnelLabel = nullptr;
  bool StudyShowBusy = false;
  bool StudyRowBusy = false;
  bool CustomStudyBusy = false;
  bool HasTemplateMenu = false;
  QString TitlePrefix;
  std::vector<RawUTF8> GhsTypeNames;
  RawUTF8 EntrySchema;
  RawUTF8 ReportLanguage;
  RawUTF8 ExportSchema = "ulvek";

  // ----- operations -----------------------------------------------------------------
  void TimerAdjustForm() override;
  void BuildSections();
  // The page tab captions and the title (first form), or the section captions (second form).
  void SetSectionCaptions(bool firstForm);
  // The entry's harmonised classification; true when it has entries.
  bool LoadAnnexEntry();
  void ShowEditorPage();
  // Reveals the information pages (4 to 7).
  void ShowInfoPages();
  void FormResize() override;
  void FitControlWidths();
  void CloseEditor();
  void OnChange(QObject* sender) override;
  void SetFormStyle() override;
  void btn_okClick() override;
  bool CheckDataUpdating() override;
  int64_t HandleMessage(const TWindowMessage& message) override;
  // The answer of a post of the entry or of the information record.
  int64_t SubstanceUpdateCallBack(TJSONData* data, const TWindowMessage& message);
  QWidget* CheckMixtureName();
  QWidget* getEccsRegNoEdit() const;
  TUlvekEdit* getEcccDEdit() const;
  // Stage 12's hook for the information controls (their placement comes with the information pages).
  void AfterEdit();
  // The control of a key of the information record.
  QWidget* InfoControl(const QString& key) const;
  int ActivePage() const;
  // Sets the stage of the staged layout and runs it again.
  void SetStage(int stage);
  // Whether the page's tab is offered.
  bool PageVisible(int page) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Tab with Shift or Ctrl steps the pages before the window's focus chain sees it.
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool serverChecked_ = false;
  TMessageTargetPtr infoTarget_;
  QRect rememberedBounds_;
  Qt::WindowStates rememberedState_ = Qt::WindowNoState;
  void BuildInfoRecord();
  void ApplyAccess();
  bool StepPage(int step);
};

}  // namespace ulvek
