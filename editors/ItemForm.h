#pragma once
// TItemForm: the modal editor of one item, a safety-data-sheet library row
// (ldMSDS) or an item of an open register file (ldtable0..49). Six pages of
// group boxes (a box's tag / 10 is its page) show every key of the item
// record in the control named after it; the workplaces (register items) or
// the sheet files (library items) are a grid with their sums. OK checks the
// fields in a fixed order, gathers the record from the controls, the child
// rows and the composition, posts it without waiting and closes on the
// answer (message 1033); "use" saves and stays open with the server's id.
//
// Everything runs in the main thread. The headless rules (conversions, the
// read-only rule, access matrix, checks, gathering) live in ItemEditorRules
// and ItemSaveRules; this class finds the controls, feeds them and applies
// what they answer. ItemForm.cpp builds, fills and lays out the window,
// ItemFormSave.cpp saves and closes it.

#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "controls/UlvekAppForm.h"
#include "data/base/UlvekTypes.h"
#include "data/files/FileUploads.h"
#include "data/numbers/FormatSettings.h"
#include "data/store/UpdateRecord.h"
#include "editors/ItemEditorRules.h"
#include "editors/ItemSaveRules.h"
#include "hazard/ExposureLimits.h"
#include "hazard/ItemInfo.h"
#include "hazard/WizardConditions.h"
#include "platform/Messages.h"
#include "views/PickHost.h"
#include "views/TableViewLogic.h"

class QEvent;
class QLabel;
class QTableWidget;
class QTimer;

namespace ulvek {

class IExporter;
class TBasicData;
class TJSONData;
class TLabelPanel;
class TSQLUlvekTableDB;
class TUlvekCheckBox;
class TUlvekComboList;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekMenuPopup;
class TUlvekPanel;
class TUlvekSVGButton;
class TUlvekTabSet;
class TMenuItem;
struct TWindowMessage;

class TItemForm : public TUlvekAppForm, public IPickHost {
  Q_OBJECT
 public:
  static constexpr int kHelpContext = 1900;
  static constexpr int kMinClientWidth = 600, kMinClientHeight = 690;
  static constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrIgnore = 5;
  static constexpr int kComponentRows = 12;

  // Builds and fills the editor of a row of the list (-1: a new item). The
  // caller shows it modally only when Loaded.
  TItemForm(QWidget* owner, const RawUTF8& schema, int64_t id, TBasicData* data);
  ~TItemForm() override;

  // ----- components --------------------------------------------------------------
  TLabelPanel* PanelTop = nullptr;
  TUlvekPanel* PanelBottom = nullptr;
  TLabelPanel* PanelBottomLeft = nullptr;
  TLabelPanel* PanelBottomButtons = nullptr;  // the third panel: the dialog buttons
  TUlvekSVGButton *btn_ok = nullptr, *btn_use = nullptr, *btn_cancel = nullptr, *btn_export = nullptr;
  TUlvekSVGButton *btn_substance = nullptr, *btn_ghs = nullptr, *btn_lang = nullptr, *btn_mixture = nullptr,
                  *btn_classm = nullptr, *btn_noclass = nullptr, *btn_sortitems = nullptr;
  TUlvekPanel* PanelEdit = nullptr;  // the child-grid buttons, moved between gb_aou, gb_tn and gb_msdsfile
  TUlvekSVGButton *btn_add = nullptr, *btn_edt = nullptr, *btn_del = nullptr, *btn_copy = nullptr,
                  *btn_showfile1 = nullptr, *btn_del2 = nullptr;
  TUlvekGroupBox *gb_infolatky = nullptr, *gb_msds = nullptr, *gb_overview = nullptr, *gb_item = nullptr,
                 *gb_fyz = nullptr, *gb_other = nullptr, *gb_adr = nullptr, *gb_factory = nullptr, *gb_aou = nullptr,
                 *gb_repinfo = nullptr, *gb_etkinfo = nullptr, *gb_waste = nullptr, *gb_url = nullptr,
                 *gb_pcn = nullptr, *gb_tn = nullptr, *gb_msdsfile = nullptr;
  QTableWidget *aouvt = nullptr, *msdsvt = nullptr, *pcnvt = nullptr, *tnvt = nullptr;
  // The workplace sums: a strip under aouvt with one sub-panel per column
  // (aousubpanel0..6), kept under its column as columns resize and scroll.
  TUlvekPanel* aoupanel = nullptr;
  std::array<TLabelPanel*, 7> aousubpanels{};
  QLabel* html_info = nullptr;
  QLabel* html_sl = nullptr;
  QLabel* html_url = nullptr;
  TUlvekTabSet* ItemTabSet = nullptr;  // the composition's pages of 12 rows
  TUlvekMenuPopup* dropdownpopup = nullptr;
  TUlvekMenuPopup* copyHTMLPopup = nullptr;  // the copy menu of the HTML panes
  TUlvekMenuPopup* textPopup = nullptr;      // the alternative names of a component
  std::array<TUlvekSVGButton*, kComponentRows> TextButtons{};
  std::array<TUlvekCheckBox*, kComponentRows> ClassChecks{};

  // ----- state ---------------------------------------------------------------------
  int64_t ItemID = -1;
  TJSONData* ItemRecord = nullptr;  // owned by the editor
  TBasicData* ListData = nullptr;
  RawUTF8 Schema;
  bool IsLibraryItem = false;
  bool HasPCNData = false;
  bool ReadOnlyMode = false;
  bool HasUrlPage = false;
  bool Loaded = false;
  bool Modified = false;
  bool CloseAfterSave = false;
  bool Initialising = true;
  bool LayoutBusy = false;
  bool WindowStateChanged = true;
  Qt::WindowStates LastWindowState = Qt::WindowNoState;
  LoadData ChildTable = ldNone;
  TItemInfoRecords Components;
  // The answers of a classification wizard left with Retry, for its next run.
  TWizardResults WizardResults;
  TWizardFilter WizardFilter;
  std::array<std::array<TUlvekEdit*, 5>, kComponentRows> ComponentEdits{};
  int SelectedComponent = -1;
  TFileUpload Uploads;
  RawUTF8 FormGUID;
  // The translator rows of the editor's own texts (read at construction).
  std::unique_ptr<TSQLUlvekTableDB> FormTexts;
  std::vector<QString> GHSTypes;
  int PendingDossiers = 0;   // unanswered dossier requests
  bool PcnRequestBusy = false;  // a PCN dossier request runs
  bool ShowAllGHS = false;
  bool CompositionChanged = false;
  bool SyncAfterSave = false;
  bool OwnTemplate = false;
  RawUTF8 Language;
  // The owner of the report templates: "ulvek", or this installation when
  // it has its own item template.
  RawUTF8 TemplateSchema = "ulvek";
  // The export button's controller (none without the report subsystem).
  std::unique_ptr<IExporter> Exporter;
  int MinGroupWidth = 625;
  std::vector<std::pair<int, TUlvekGroupBox*>> GroupBoxes;  // (width of the last layout, box)
  // The composition's first load has run; it failed (the save then keeps the stored composition).
  bool CompositionLoaded = false;
  bool CompositionLoadFailed = false;
  // The save's answer said the server was not reached.
  bool ConnectionLost = false;
  TUpdateRecordArray SavedRecords;

  // The child rows while the editor is open: workplaces {"aou","rsp","skl","prmn"}
  // (register items), sheet files with their row ids (library items), PCN
  // history and trade names (register items) and the sheets of a mixture.
  std::vector<nlohmann::ordered_json> WorkplaceRows;
  std::vector<std::pair<int64_t, nlohmann::ordered_json>> SheetFileRows;
  std::vector<nlohmann::ordered_json> HistoryRows, TradeNameRows, MixtureRows;

  // The number and date formats of the editor's fields.
  static TFormatSettings EditorSettings();

  // ----- construction and filling ---------------------------------------------------
  void FillControls();
  void SetupCompositionControls();
  void LoadItems(int page);
  TItemInfoRecords GetComponents() const { return Components; }
  // The composition as the editor holds it, for the tools of the pick lists it opens.
  const std::vector<TItemInfoRecord>* GetComposition() const override { return &Components; }
  void LoadComposition();
  void InitMixture();
  void LoadFiles();
  void ReloadFiles();
  void SetupGrids();
  // The rows of a child list's local table in its visible columns under its
  // fixed condition; none (logged and shown) when the table holds rows but
  // the query gave none.
  std::unique_ptr<TSQLUlvekTableDB> QueryChildList(LoadData list);
  void RefreshWorkplaceSums();
  void aouvtColumnResize();
  // The key shown in each column of aouvt.
  std::vector<RawUTF8> WorkplaceColumns;
  void ShowSDSKind();
  void SetSDSDate(const RawUTF8& sheetIds);
  void DrawMSDSLink();

  // ----- composition ---------------------------------------------------------------
  bool PickBusy = false;
  bool SortBusy = false;
  // The components the contained mixtures contributed, while their list is edited.
  TItemInfoRecords MixtureComponents;
  // The label of the first concentration edit as stored: its "%" takes the total.
  QString HmCaption;
  int CompositionPageCount() const;
  void AddCompositionTab(int page);
  // Clears the tabs and adds one per page when their count differs from the pages.
  void RebuildCompositionTabs(bool force);
  void ShowComponentRow(int row, int position);
  void PickComponent(TUlvekEdit* edit);
  int SetComponent(const RawUTF8& oldId, const RawUTF8& newId, int row, const RawUTF8& concentration);
  void edt_casKeyDown(TUlvekEdit* edit, int& key);
  void CompositionDeleteKey(QObject* sender);
  void chck_classClick(TUlvekCheckBox* check);
  void btn_sortitemsClick();
  void onHmEditClick(TUlvekEdit* edit);
  void onEnhancedHmText(TUlvekEdit* edit, QString& text);
  void SetHmLabelCaption(QObject* control);
  void TabSetChanging(int fromTab, int toTab, bool& allow);
  void TabSetChange();
  void html_slHotSpotClick(const QString& href, const QPoint& at);
  void html_slChangeText(TMenuItem* item);
  void PrefillFromSingleComponent();
  void beforeMixtureChange();
  void afterMixtureClick();
  void MixtureChange(QObject* control);
  void ConcentrationChange(TUlvekEdit* edit);
  // The edit of a row (1 to 12) and column (0 ES, 1 CAS, 2 index, 3
  // registration number, 4 concentration); none outside the grid.
  TUlvekEdit* ComponentEdit(int row, int column) const;
  // The check box of a row, found by its name.
  TUlvekCheckBox* ComponentCheckBox(int row) const;
  // The edit of the column in the row of a composition edit; none for another control.
  TUlvekEdit* ComponentCell(const QObject* edit, int column) const;
  // The component of a row of the shown page; -1 for an empty row.
  int ComponentOfRow(int row) const;
  int ActiveCompositionPage() const;
  static int RowOfControl(const QObject* control);

  // ----- child rows, component buttons and HTML panes ----------------------------------
  void SetupHtmlPanes();
  void SetupChildButtons();
  // The child rows into their local table (rows 1..n, the sheet files by their ids) and back.
  TBasicData* WriteChildTable(LoadData table);
  void ReadChildTable(LoadData table);
  void btn_addClick(QObject* sender);
  void btn_delClick(QObject* sender);
  void btn_copyClick();
  void btn_text1Click(TUlvekSVGButton* button);
  void btn_text1MouseMove(QObject* sender);
  void LoadHTMLText(QObject* component);
  void html_slRightClick(QLabel* pane, const QPoint& at);
  void OnCopyHTMLPopupClick(TMenuItem* item);
  bool html_slKeyDown(QLabel* pane, int key, Qt::KeyboardModifiers modifiers);
  void TranslateFieldClick(TUlvekEdit* control);
  // The language and the text a translation answer goes to.
  QPointer<TUlvekEdit> TranslationEdit;
  QString HoveredLink;  // the link under the mouse in a pane
  QLabel* CopyPane = nullptr;  // the pane the copy menu was opened on
  int PendingTextPosition = -1;  // the component the alternative-name menu is for

  // ----- binding, pages, access and layout --------------------------------------------
  QWidget* ApplyKeyValue(const RawUTF8& key, const nlohmann::ordered_json& value, int page, bool setup);
  void FieldEnter(QObject* control);
  void FieldChange(QObject* control);
  void SetModified(bool flag);
  void ApplyAccess();
  void ShowPage();
  void InternalResize();
  void AddButtonCaption(int n);
  int GetTabPage(int index) const { return ulvek::GetTabPage(index, IsLibraryItem); }
  int CurrentPage() const;
  void SetFormStyle() override;
  void ResetScaledWidth();
  void PrepareControls(bool full);
  // True when the key was taken.
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers, const QString& text);
  void LanguageButtonClick();
  // The classification wizard over the item and its composition; its outputs
  // go into the classification, statement, producer, supplier, name and
  // language controls after OK.
  void btn_classmClick();
  void ApplyWizardOutputs(const std::vector<RawUTF8>& outputs);
  RawUTF8 NextProductCode() const;
  bool UseOwnTemplate(const RawUTF8& name);
  // Builds the item's report for the export button (existing items only).
  void btn_exportClick();
  // Connects the export button and fetches the item template ahead.
  void SetupExporter();
  // The control of a key (edt_, chck_, cmb_, dt_, case-insensitive as the names were given).
  QWidget* FindFieldControl(const RawUTF8& key) const;
  // The column type of a key: its column in the list's definitions, else the editor's own.
  int ColumnTypeOf(const RawUTF8& key) const;
  TUlvekGroupBox* GroupBoxOf(const QWidget* control) const;
  static int TagOf(const QWidget* box);
  static void SetTag(QWidget* box, int tag);

  // ----- child grids, files, downloads and drag and drop -------------------------------
  TUlvekMenuPopup* vtPopup = nullptr;  // the context menu of the child grids
  TUlvekSVGButton* btn_expscenar = nullptr;
  QTableWidget* PopupGrid = nullptr;   // the grid the menu was opened on
  int PopupRow = -1;
  // The workplace row being dragged (its row in the grid and its short text);
  // -1 while no drag runs.
  struct TDragRow {
    int Row = -1;
    QString Text;
  } DragRow;
  bool Dragging = false;
  QLabel* DragLabel = nullptr;  // the drag caption under the mouse
  void SetupChildGridOperations();
  void vtPopupPopup(QTableWidget* grid, const QPoint& at);
  void vtPopupClick(TMenuItem* item);
  void btn_showfile1Click();
  void btn_expscenarClick();
  void html_urlHotSpotClick(const QString& link);
  int64_t DownloadProgressNotification(const TWindowMessage& message);
  int64_t FinishDownloadNotification(const TWindowMessage& message);
  // The drag of a workplace row: allowed (after the hold), the drop point
  // tested, the drop made into a preset workplace record.
  bool vtDragAllowed(int row, Qt::MouseButtons held);
  bool vtDragOver(QTableWidget* grid, const QPoint& at);
  void vtDragDrop(QTableWidget* grid, const QPoint& at);
  void DoDragOperation();
  void EndDrag();
  void SetupWorkplaceDrag();

  // ----- classification, unit change ---------------------------------------------------
  bool WizardBusy = false;  // from the classify button to the wizard's end, dossier wait included
  QString WizardLastDossier;  // the component whose dossier was asked for last
  std::vector<int64_t> WizardAwaited;  // the components whose dossiers the wizard waits for
  QPointer<QObject> WizardDeadline;  // the running deadline of the dossier wait
  QString LastUnit;  // the unit the workplace amounts were last converted with
  // sender: the unit combo, or the package size (whose typing does not report an unknown unit)
  void cmb_jnChange(QObject* sender);
  // Opens the wizard once the dossiers are there; the deadline's end.
  void OpenClassWizard();
  void WizardDossiersLate();
  // The components with catalogue information read again from the catalogue.
  void RefreshWizardComponents();
  nlohmann::ordered_json WizardInput(const std::vector<int64_t>& excluded) const;
  bool ClassKeyDown(int key);
  // The class list's pick callbacks: it offers class/H-statement pairs.
  void beforeCustomClass(QObject* sender);
  void AfterCustomClass(QObject* sender);
  // The statement list's pick callback: only EUH statements are offered; the
  // item's other statements show, disabled.
  void EUHEvent(QObject* pickForm);
  // ----- derived data: overview, picked values, transport (ItemFormOverview.cpp) ------
  std::array<QLabel*, 6> GHSImages{};  // Image0..Image5
  std::vector<QLabel*> AdrImages;      // AdrImage0.. in a row that wraps
  TUlvekMenuPopup* ghspopup = nullptr;
  int PictogramSize = 0;  // of the overview's pictures, 0 until laid out
  void SetupDerivedData();
  // The right buttons and pick reactions of the fields whose values others derive from.
  void SetupDerivedEdit(TUlvekEdit* edit, const RawUTF8& key);
  void RefreshClassificationOverview(QObject* control = nullptr);
  void ShowAllGHSClick(TMenuItem* item);
  void Image0MouseMove(QLabel* image);
  void AfterPick(QObject* control);
  void PrefillClass(QObject* control);
  void TransferFromLibrary(const RawUTF8& idText);
  void RefreshTransport();
  void UpdateFlammabilityClass();
  void SetPickListTitle(QObject* edit);
  void LayoutOverviewImages();
  int LayoutTransportImages(int top);
  // ----- UFI, VOC and exposure limits (ItemFormLimits.cpp) ------------------------------
  TPelNPKInfo PelNPKInfo;
  TPelRecords BioLimits;
  TUlvekMenuPopup* vocpopup = nullptr;
  void edt_UFIClick();
  void btnvocPopup();
  void vocCalculate(TMenuItem* item);
  void MergePelNPK(QObject* edit);
  void RefreshUIfromPelNPKInfo();
  // The limits of a removed component's CAS number go when no remaining component has it.
  void RemoveComponentLimits(const RawUTF8& cas);
  void AddCompositionLimits();
  // The limit lists into the record being saved (also where it had none yet).
  void StoreLimits(nlohmann::ordered_json& doc) const;
  // ----- PCN history (ItemFormPcn.cpp) ----------------------------------------------------
  TUlvekMenuPopup* SearchPopup = nullptr;
  TSearchColumnsState PcnSearchState;
  std::vector<int> PcnSearchColumns;
  QString PcnSearchText;
  bool PcnWholeWords = false;
  bool PcnSearchBusy = false;
  void FillSearchPopup();
  void ChangeSearchColumns(TMenuItem* item);
  void chck_wordsClick(TMenuItem* item);
  void edt_filterChange();
  void OnSearchPopup();
  void edt_searchEnter();
  bool edt_searchKeyDown(int key);
  void pcnvtMouseMove(const QPoint& at);
  void pcnvtNodeClick(const QPoint& at);
  void pcnvtPaintText();
  // The mouse, focus and key events of the derived displays; true when taken.
  bool DerivedEventFilter(QObject* watched, QEvent* event);
  bool IsOwnSearchEdit(QObject* watched) const;
  // The answer of a submission's dossier request (ends PcnRequestBusy).
  void ShowPcnDossierAnswer(const RawUTF8& answer);

  // ----- save -------------------------------------------------------------------------
  void btn_okClick(TUlvekSVGButton* sender);
  void btn_useClick() { btn_okClick(btn_use); }
  // The record document gathered from the controls, the child rows and the
  // composition, with the local mixtures that hold this sheet; false when the
  // save stops.
  bool GatherRecord(nlohmann::ordered_json& doc, std::vector<TMixtureUse>& mixtures);
  bool CheckUnique() const;
  void SaveItems(QObject* sender);
  int64_t UpdateCallBack(const TWindowMessage& message);
  int64_t PendingThreadCallBack(const TWindowMessage& message);
  bool CheckDataUpdating();
  void FormCloseQuery(bool& canClose);
  void btn_cancelClick();
  void PropagateToMixtures(const std::vector<int64_t>& ids);
  int64_t HandleMessage(const TWindowMessage& message);
  TMessageTargetPtr MessageTarget() const { return target_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildComponents();
  void BuildGroupBoxes();
  void BuildFields(TUlvekGroupBox* box, const std::vector<std::vector<const char*>>& rows);
  void BuildComposition();
  QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& headers);
  // A child grid in its list's visible columns, its rows from QueryChildList
  // and each cell's text from cellText (key, stored value, column, row id); a
  // list without column definitions keeps the grid's own columns, filled from
  // the editor's rows. The key shown in each column.
  using TChildCellText = std::function<QString(const RawUTF8&, const RawUTF8&, int, int64_t)>;
  std::vector<RawUTF8> BindChildGrid(QTableWidget* grid, LoadData list, const std::vector<const char*>& ownKeys,
                                     const std::vector<nlohmann::ordered_json>& ownRows, const TChildCellText& cellText);
  void BindWorkplaceGrid();
  void FillGrid(QTableWidget* grid, const std::vector<nlohmann::ordered_json>& rows,
                const std::vector<const char*>& keys);
  void LayoutBox(TUlvekGroupBox* box, int left);
  void FormActivate();
  void FinishConstruction();
  void CloseWithResult(int result);
  void ShowCheckFailure(const TItemCheckFailure& failure);
  void ShowError(const QStringList& parts, int code);
  // An error in what the user entered: shown without a report offer.
  void ShowInputError(const QStringList& parts, int code);
  QString LabelOf(const char* control) const;
  QString TranslatorText(const RawUTF8& key, const char* column = "t") const;
  std::vector<QString> TranslatorList(const RawUTF8& key) const;
  void StepPage(int step);

  TMessageTargetPtr target_;
  QTimer* startTimer_ = nullptr;
  bool activated_ = false;
  bool destroyed_ = false;
  bool readOnlyBadge_ = false;
  std::vector<QWidget*> fields_;  // every bound control in creation order
  std::vector<TMixtureUse> pendingMixtures_;  // updated once the sheet is saved
};

// The names of the mixtures as the question about them lists them: a
// one-column message table between line breaks.
QString MixtureNamesHtml(const std::vector<TMixtureUse>& mixtures);

// Opens the editor of a row (-1: a new item) modally; the modal result
// (mrCancel when the record could not be loaded). saved receives the rows the
// save changed.
int OpenItemEditor(QWidget* owner, TBasicData* data, int64_t id, const RawUTF8& schema,
                   TUpdateRecordArray* saved = nullptr);

}  // namespace ulvek
