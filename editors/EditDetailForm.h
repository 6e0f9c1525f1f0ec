#pragma once
// TvtEditDetailForm: the editor of one record of any code-list table that has
// no form of its own. Its controls are built at run time from the table's
// column definitions: one labelled control per column chosen by the column's
// type code, one edit per language for the per-language texts (in the text
// box, or on one tab page per column), filled from the record's documents.
// OK validates, writes the values back and posts the record to the central
// server without waiting; the answer (message 1033) closes the editor.
// Translation, the business-register look-up and file uploads answer through
// messages 1030 and 1027. The substance editor is a subclass that reuses the
// builder on its own pages.
//
// Everything runs in the main thread. While any editor exists the global
// update thread does not poll (a counted pause shared by nested editors).
//
// The source is split by concern: EditDetailForm.cpp (construction, the
// builder, values), EditDetailLayout.cpp (field pages, row layout, window
// events); validation and save, translation, business register and files
// live in their own sources.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "controls/UlvekAppForm.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekTypes.h"
#include "data/files/FileUploads.h"
#include "data/store/UpdateRecord.h"
#include "editors/EditDetailRules.h"
#include "editors/UpdatePollingPause.h"
#include "controls/EditTypes.h"
#include "hazard/ConsignmentProducts.h"
#include "hazard/HazardRecords.h"
#include "platform/Messages.h"

class QLabel;
class QTimer;

namespace ulvek {

class TBasicData;
class THtmlLabel;
class THTTPPendingThread;
class TJSONData;
class TLabelPanel;
class TUlvekCheckBox;
class TUlvekComboList;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekMenuPopup;
class TUlvekPanel;
class TUlvekScrollBox;
class TUlvekSVGButton;
class TUlvekTabSet;

class TvtEditDetailForm : public TUlvekAppForm {
  Q_OBJECT
 public:
  static constexpr int kHelpContext = 1800;
  static constexpr int kDesignClientWidth = 649;
  static constexpr int kDesignClientHeight = 454;
  // The label column before the first build.
  static constexpr int kInitialLabelWidth = 8;
  static constexpr int kMaxLabelColumn = 110;
  static constexpr int kMinEditWidth = 200;
  // Modal results (the opener reads them).
  static constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrIgnore = 5, mrYes = 6, mrNo = 7;

  // Builds the editor for the row id of a data set (-1: a new record). The
  // opener shows it modally only when RecordLoaded.
  TvtEditDetailForm(QWidget* owner, int flags, TBasicData* dataSet, const QString& caption, const RawUTF8& schema,
                    int64_t id);
  ~TvtEditDetailForm() override;

  // ----- components ------------------------------------------------------------
  TLabelPanel* PanelTop = nullptr;   // title line with the caption given
  TUlvekPanel* PanelEdit = nullptr;  // hidden; not used by the editor
  TLabelPanel* LabelPanel1 = nullptr;
  TUlvekSVGButton* btn_cledit = nullptr;
  TUlvekSVGButton* btn_import = nullptr;
  TLabelPanel* LabelPanel3 = nullptr;
  TLabelPanel* LabelPanel4 = nullptr;
  TUlvekGroupBox* gb = nullptr;          // parent of every control that is not a per-language edit
  TUlvekScrollBox* gb2scroll = nullptr;  // the text box: the per-language edits (field page 0)
  TUlvekPanel* PanelBottom = nullptr;
  TLabelPanel* PanelBottomLeft = nullptr;
  TUlvekCheckBox* chck_transm = nullptr;  // translate only the missing texts
  TLabelPanel* LabelPanel2 = nullptr;
  TUlvekSVGButton* btn_export = nullptr;  // hidden
  TLabelPanel* PanelBottomRight = nullptr;
  TUlvekSVGButton* btn_ok = nullptr;
  TUlvekSVGButton* btn_cancel = nullptr;
  // The status bar is the base window's StatusBar(): panel 0 hint, panel 1 save progress.
  TUlvekMenuPopup* dropdownpopup = nullptr;

  // ----- state -----------------------------------------------------------------
  int EditFlags = 0;
  TBasicData* RecordDataSet = nullptr;
  RawUTF8 RecordSchema;
  int64_t RecordID = -1;
  TJSONData* RecordData = nullptr;  // owned by the editor
  bool RecordLoaded = false;
  uint8_t LoadFailState = 0;                // the request state kept when the record could not be loaded
  std::vector<QWidget*> EditControls;       // every created control, in creation order
  std::vector<TUlvekEdit*> MultiLangEdits;  // the per-language edits, in creation order
  int LabelWidth = kInitialLabelWidth;
  int LabelExtra = 0;
  bool Modified = false;
  TUlvekTabSet* FieldTabSet = nullptr;       // flag 0x8 only
  std::vector<TUlvekScrollBox*> FieldBoxes;  // page boxes; page 0 is gb2scroll
  TUlvekSVGButton* ActionButton = nullptr;
  TUlvekSVGButton* ActionButton2 = nullptr;
  TUlvekCheckBox* ActiveFileCheck = nullptr;
  TFileUpload Uploads;
  uint8_t UploadChoice = 0;  // 0 none, 1 a file chosen for upload, 2 a file named, not uploaded
  RawUTF8 FileHash;
  THtmlLabel* FileCaptionLabel = nullptr;
  THtmlLabel* FileLinkLabel = nullptr;
  RawUTF8 FormGUID;  // 36 characters, no braces
  std::function<void(LoadData table, TJSONData* data)> SaveHook;
  std::function<bool(LoadData table)> BeforeSaveHook;
  TUpdateRecordArray SavedRecords;
  QTimer* AdjustTimer = nullptr;  // main-thread one-shot width adjustment
  bool AdjustBusy = false;
  int AdjustCount = 0;
  QLabel* SpacerLabel = nullptr;
  Qt::WindowStates LastWindowState = Qt::WindowNoState;
  double ItemQuantity = 0;
  TDossierInfo Dossier;
  // The content of a chosen file, SynLZ-compressed and Base64-encoded.
  RawUTF8 UploadContent;

  // ----- construction and values ----------------------------------------------
  // Builds the controls of a data set's columns for one record into box (the
  // per-language edits into textBox); the loaded record, or nullptr.
  TJSONData* InitControls(TBasicData* dataSet, const RawUTF8& schema, bool embedded, bool sizeForm,
                          std::vector<QWidget*>& controls, TUlvekScrollBox* textBox, QWidget* box, int64_t id);
  // Any edit, combo or check box changed (ignored while busy).
  virtual void OnChange(QObject* sender);
  // An edit got the focus: its label and text into status panel 0.
  void OnEditEnter(QObject* sender);
  // A combo's choice: selects the first item when none, stores the value.
  void ComboClick(TUlvekComboList* sender);
  // The value of a key in the first language record.
  void GetValue(const RawUTF8& key, RawUTF8& value) const;
  // Presets the control of a field key (errors ignored).
  void SetControlValue(const QString& key, const nlohmann::ordered_json& value);
  static void RepairInvalidJSONData(const RawUTF8& value, RawUTF8& result);
  // The control of a key in a language; unless onlyMultiLang the key's
  // registered control when no edit has that language.
  QWidget* getMultiLangEdit(const QString& key, const QString& language, bool onlyMultiLang) const;
  void FindMultilangEditsByName(const QString& key, const QObject* except, std::vector<TUlvekEdit*>& edits) const;
  // The per-language edits grouped by column in column order (empty with
  // fewer than two per-language columns).
  void OrderedListOfMultiLangEdit(TBasicData* dataSet, std::vector<TUlvekEdit*>& edits) const;
  static void LabelMultiLang(const QString& caption, const QString& language, QString& text, bool isMultiLang,
                             const RawUTF8& key);
  // Wraps a label in the UI font at extra + base pixels.
  QString WrapLabelText(const QString& text, int extra, int base) const;
  // The per-table wiring after a successful build; false when it failed.
  bool AfterCreate();
  // A picker's value changed: the focus moves to the next control, then the table's own handler.
  void OnJSONValueChange(QObject* sender);
  void FormDestroy();
  // The column type of a registered control (0 for none).
  static int ColumnTypeOf(const QObject* control);
  // The label text of a control (an edit's label, a check box's caption).
  static QString ControlLabel(const QWidget* control);

  // ----- validation and save ----------------------------------------------------
  virtual void btn_okClick();
  bool SaveData(TJSONData* data, const std::vector<QWidget*>& controls, LoadData table);
  // -1 nothing required is empty, 56 a file is needed, else the empty control's index.
  int CheckEmpty(const std::vector<QWidget*>& controls, LoadData table);
  bool CheckValue();
  bool CheckUnique(TJSONData* data, QString& message);
  bool CheckMultiLang(LoadData table);
  // A classification row against the item's other rows; false with the
  // names of the classes concerned in message.
  bool CheckClassRowConflicts(int64_t classId, const std::vector<int64_t>& otherClassIds,
                              const std::vector<RawUTF8>& otherCodes, const RawUTF8& editedCodes, QString& message);
  static bool HasLimitRange(const QString& low, const QString& high);
  bool OnBeforeDataSave(LoadData table);
  void OnJSONDataSave(LoadData table, TJSONData* data);
  // A free mark for an SVHC row; false when every mark is taken.
  bool genSVHCID(bool reference, int tryNumber, RawUTF8& mark);
  void SaveCustomStudy(const RawUTF8& language, RawUTF8& studies);
  // The save answer (message 1033).
  int64_t UpdateCallBack(const TWindowMessage& message);
  // Asked when the editor is to close while a save is pending; true keeps it open.
  virtual bool CheckDataUpdating();
  void FormCloseQuery(bool& canClose);
  void btn_cancelClick();

  // ----- per-table behaviour (EditDetailPerTable.cpp) --------------------------------
  // The piece counts of a register-file assignment give its amounts.
  void CalculateValue(TUlvekEdit* sender);
  // The package count and the quantity of a consignment line follow each other.
  void CMRAmmountChange(QObject* sender);
  // A product picked for a consignment line fills the line from the item.
  void OnCMRProdIdJSONChange(QObject* sender);
  void onAfterCMR(QObject* sender);
  // The hazard codes a classification row may take, after "cl" or "h" changed.
  void SetClassIControls(const QString& key);
  void HClassIEvent(QObject* pickForm);
  void edt_CustomStudyClickBtn();
  // The substance's dossier for a custom-study editor: its studies are then
  // offered by the OECD field's button.
  void ApplyDossier(const TDossierInfo& dossier);
  void OnECCSCustomStudyChange(QObject* sender);
  // A new precautionary statement copied from a reference one.
  void ImportPPokyn();
  void AfterIataIMDGAdrClick(QObject* sender);
  void CLURLClick();
  void OnPCNSpecChange(QObject* sender);
  // The second poison-centre language button offers what the first language allows.
  void OfferSecondPCNLanguages();
  void MakePickerEdit(TUlvekEdit* edit, LoadData listId, TEditControlType type, std::function<void()> onButton);
  // The control of a field key (its first language when per language).
  QWidget* FieldControl(const QString& key, int language = 0) const;
  TUlvekEdit* FieldEdit(const QString& key, int language = 0) const;
  bool CalculateBusy = false;
  bool CMRBusy = false;
  // The consignment lines of the products picked so far.
  std::vector<TCMRItem> CMRItems;
  // The item list the product picker of a consignment line picks from.
  LoadData CMRItemList = ldNone;

  // ----- translation, business register and files -------------------------------
  void Translate(QObject* sender);
  void TranslateByButton(TUlvekEdit* sender);
  static void GetEditLanguage(const QObject* control, const TJSONData* data, QString& language);
  bool ResolveTranslate(QObject* control, const RawUTF8& result);
  void edt_dicClickBtn(TUlvekEdit* sender);
  void Ares(THTTPPendingThread* thread);
  void onUploadButton();
  void UploadFileContent(const QString& fileName);
  void ShowFileLink(const QString& fileName);
  void ShowStoredFileLink(int64_t id);
  void HTMLAnchorClick(QObject* sender, const QString& link, bool& handled);
  // Server jobs' answers (message 1030).
  int64_t PendingThreadCallBack(const TWindowMessage& message);
  // Upload progress (message 1027).
  int64_t UploadNotification(const TWindowMessage& message);

  // ----- field pages, row layout and window events ---------------------------------
  void InitTabSet(LoadData table);
  void PlaceTabSet(TUlvekTabSet* tabSet);
  void AddFieldTabs();
  // The page box of a tab; with create, missing boxes are made.
  TUlvekScrollBox* getScrollBox(int index, bool create, bool visible);
  TUlvekScrollBox* CreateFieldBox(int index);
  // The tab of a column key; 0 when none.
  int getTabIndex(const RawUTF8& key) const;
  TUlvekScrollBox* GetActiveScrollBox() const;
  void OnMultiLangTabSetChange(QObject* sender);
  void AdjustBoxEditWidths(QWidget* box);
  int EditWidthInBox(QWidget* box, int left) const;
  // Called right after a control was placed at top; may move it into the row
  // above and give back the unused height through top.
  virtual void OnControlPlaced(std::vector<QWidget*>& controls, int index, TJSONData* data, int& top, int flags,
                               int gap, LoadData table, QWidget* parent);
  QWidget* PreviousVisibleControl(const std::vector<QWidget*>& controls, int index, const QWidget* parent) const;
  bool FitsBeside(const QWidget* previous, const QWidget* control) const;
  // The last earlier control of the parent whose right edge lies beyond the
  // offset and whose top lies above; nullptr when none.
  QWidget* FindRowNeighbour(const std::vector<QWidget*>& controls, int index, const QWidget* parent, int offset,
                            int top) const;
  void PlaceBesidePrevious(std::vector<QWidget*>& controls, int index, QWidget* previous, int& top, int gap,
                           LoadData table);
  void FormActivate();
  virtual void TimerAdjustForm();
  virtual void FormResize();
  // A wheel notch over a text or page box (true: handled).
  bool gb2scrollMouseWheel(QWidget* box, int delta);
  void gb2scrollMouseMove(QWidget* box);
  void gbMouseMove();
  void FormKeyPress(int key);
  void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void FormPaint();
  void dropdownpopupPopup();
  void SetFormStyle() override;
  // The base window reports the end of a size-move with 562.
  void OnResized(int code);
  // Message 1026, passed on to the main window.
  int64_t WMMainNotification(const TWindowMessage& message);
  void WMEnterSizeMove();
  void WMExitSizeMove();

  // The editor's message target (threads post 1026, 1027, 1030 and 1033 to it).
  TMessageTargetPtr MessageTarget() const { return target_; }
  // Every message the editor handles.
  virtual int64_t HandleMessage(const TWindowMessage& message);

 protected:
  // Sets the modal result and closes the window (also when it is not modal).
  void CloseWithResult(int result);
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildComponents(const QString& caption);
  void FinishConstruction();
  // Steps of InitControls.
  void BuildControl(std::vector<QWidget*>& controls, int index, int recordIndex, int columnIndex);
  // Sizes the content of the text box and the page boxes to their edits.
  void FitTextBoxContent();
  // The controls marked to follow their container's width follow its change
  // since the last call.
  void FollowContainerWidth(QWidget* container);
  bool IsBoxContent(const QWidget* widget) const;
  // The client width of a text or page box (also while it is hidden).
  int TextBoxClientWidth(const TUlvekScrollBox* box) const;

  TUpdatePollingPause pollingPause_;
  TMessageTargetPtr target_;
  bool activated_ = false;
  bool destroyed_ = false;
  bool translateHooked_ = false;
  // The builder's running state (one build at a time).
  struct TBuildState;
  std::unique_ptr<TBuildState> build_;

  // Validation, save and the services (EditDetailSave.cpp, EditDetailServices.cpp).
  void FinishReplacedCustomStudy();
  void HookTranslateMenu(bool on);
  void WaitWhileEscapeHeld();
  // The edit a translation job answers to, by the job's thread.
  QObject* TranslationTarget(THTTPPendingThread* thread) const;
  int64_t replacedCustomStudy_ = 0;  // the stored custom study a save replaces
  QString fileLinkTarget_;           // the file the link label opens
};

// Opens the record editor for a row of a table (-1: a new record) modally;
// the modal result, mrCancel when the record could not be loaded. saved
// (when given) receives SavedRecords.
int OpenRecordEditor(QWidget* owner, TBasicData* dataSet, int64_t id, int flags, const QString& caption,
                     const RawUTF8& schema = {}, TUpdateRecordArray* saved = nullptr);

}  // namespace ulvek
