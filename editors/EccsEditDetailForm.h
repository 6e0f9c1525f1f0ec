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
#include <memory>
#include <set>
#include <vector>

#include <QModelIndex>

class QPainter;
class QStyleOptionViewItem;

#include "editors/EditDetailForm.h"
#include "hazard/HazardRecords.h"

namespace ulvek {

class IExporter;
class TGridView;
class THtmlLabel;
class THtmlViewer;
class TMenuItem;
class TSQLUlvekTableDB;
class TUlvekCheckBox;
class TUlvekGroupBox;
class TUlvekMenuPopup;
class TUlvekPanel;
class TUlvekScrollBox;
class TUlvekSVGButton;
class TUlvekTabSet;
class TVgWrap;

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
  // ----- the information pages: placing the controls, flags, classification --------
  // Lays the information controls out into the sections by their keys.
  void AfterEdit();
  // The running place of a section (x, y).
  void PlaceInfoEdit(QWidget* control, TUlvekGroupBox* box, QPoint& pos, bool labelAbove);
  void PlaceInGrid3(QWidget* control, TUlvekGroupBox* box, QPoint& pos);
  void PlaceInRow(QWidget* control, TUlvekGroupBox* box, int width, QPoint& pos);
  void AdjustUserComponentWidths();
  // A flag box in the flags section (top in unscaled pixels).
  TUlvekCheckBox* CreateFlagCheckBox(int left, int top, const QString& caption, bool checked);
  // An imported value, only where the source has one.
  void SetInfoValue(const char* key, const RawUTF8& value);
  // The three exclusive flags: checking one unchecks the other two.
  void ExclusiveFlagChecks(TUlvekCheckBox* sender);
  void SetupImportAndClassType();
  // Tag 0: the harmonised classification; 1: the dossier's.
  void ImportClassificationClick(int tag);
  void PrepareClassPick(QObject* sender);
  void ApplyClassPick(QObject* sender);
  void CollectEditedInfo();
  void ShowUfiOfEdit(QObject* sender);
  // A mixture entry: the substance-only controls of the information record take no room.
  void OnControlPlaced(std::vector<QWidget*>& controls, int index, TJSONData* data, int& top, int flags, int gap,
                       LoadData table, QWidget* parent) override;
  // A mixture entry: the catalogue fields of substances take no room, the
  // name is asked in the data language only, "r" holds the UFI and "d" the library item.
  void PlaceMixtureEntryControls();
  // The flag bits the flag boxes give (the stored bits where a box is missing).
  int FlagBits(int stored) const;
  std::array<TUlvekCheckBox*, 4> FlagChecks{};
  TUlvekPanel* CustomStudyButtons = nullptr;
  TUlvekSVGButton *btn_add = nullptr, *btn_edt = nullptr, *btn_del = nullptr;

  // ----- the dossier pages ----------------------------------------------------------
  // Requests the dossier (once the entry has a mark) and makes the study tab sets.
  void PrepareDossierTabs(const RawUTF8& url, const RawUTF8& clurl);
  // The url edit's button: the dossier of another catalogue entry is attached.
  void PickDossierEntry();
  // Backspace or a full stop in the url edit detaches the dossier.
  bool UrlKeyPress(int key);
  // A dossier answer of one of this editor's own requests.
  void DossierAnswer(const RawUTF8& answer, bool fromServer);
  void RefreshDossierView();
  // sender: the page tab set (page 2 or 3), StudyTabs or StudySubTabs.
  void ShowStudySection(QObject* sender);
  void FillStudySubTabs(int category);
  void StudyRowChange();
  void StudyGridClick(const QModelIndex& index);
  // Builds a grid over a result in a box of the editor (the previous one freed).
  TGridView* AssignVtw(TGridView*& tree, std::unique_ptr<TVgWrap>& wrap, LoadData ld,
                       std::shared_ptr<TSQLUlvekTableDB> query, QWidget* box, bool detail);
  void EditCustomStudy(bool add);
  void DeleteCustomStudy();
  void RebuildCustomStudyGrid();
  // The copy menu of a grid cell (text, link) or of the viewer's selection.
  void BuildCopyMenu(bool grid, const QString& text, const QString& link);
  void CopyMenuClick(TMenuItem* item);
  // The study index the focused study row stands for, -1 without one.
  int FocusedStudy() const;
  TUlvekTabSet* StudyTabs = nullptr;
  TUlvekTabSet* StudySubTabs = nullptr;
  TGridView* StudyTree = nullptr;
  TGridView* DetailTree = nullptr;
  TGridView* CustomStudyTree = nullptr;
  std::unique_ptr<TVgWrap> StudyWrap, DetailWrap, CustomStudyWrap;
  TUlvekMenuPopup* CopyPopup = nullptr;
  // The section the study grid shows (-1 none, 0..49 kinds, 50 PNEC, 100 DNEL, 600..602 routes).
  int StudySection = -1;
  // A row change that came while one ran: runs after it.
  bool StudyRowPending = false;

  // ----- the overview page and the report -------------------------------------------
  void BuildSubstanceInfoHtml();
  bool SetupTemplateMenu(const RawUTF8& name);
  void ExportSubstanceReport();
  std::unique_ptr<IExporter> Exporter;
  void SetupExporter();
  std::vector<QWidget*> PictogramImages;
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
  // The dossier requests this editor started (their thread ids): only their answers are taken.
  std::set<std::string> dossierThreads_;
  int grid3Column_ = 3;
  bool flagGuard_ = false;
  int64_t DossierCallBack(const TWindowMessage& message);
  // The 3-pixel lines of the DNEL and PNEC tables.
  void ValueGridAfterCellPaint(QPainter& painter, int section, int row, int column, const QRect& cell);
  // The study grid: links in the link colour, the header rows of the value tables bold.
  void StudyGridPaintText(QStyleOptionViewItem& option, const QModelIndex& index, bool valueTable);
  // Whether the pointer is over a study's link (the hand cursor shows).
  bool StudyGridMouseMove(const QPoint& viewportPos);
  // The copy menu of the grid cell under the pointer.
  void GridPopup(TGridView* tree, const QPoint& pos);
  // A value of the study row shown in a view row.
  RawUTF8 StudyRowValue(int viewRow, const char* field) const;
  std::shared_ptr<TSQLUlvekTableDB> studyRows_;
  void RequestEntryDossier(const RawUTF8& url, int64_t id);
  TMessageTargetPtr infoTarget_;
  QRect rememberedBounds_;
  Qt::WindowStates rememberedState_ = Qt::WindowNoState;
  void BuildInfoRecord();
  void ApplyAccess();
  bool StepPage(int step);
};

}  // namespace ulvek
