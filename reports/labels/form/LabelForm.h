#pragma once
// TLabelForm: the product-label editor of an item of a register file. It
// builds one label per possible language (40), lets the user choose the
// size, output, languages and companies, edit name, quantity, composition,
// note, batch and UFI, switch statements on and off, edit the variable
// parts of statements, choose fonts, and exports through the label report
// into the preview window. Saved label sets live in the table LABELSAVE.

#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "controls/UlvekAppForm.h"
#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"
#include "reports/labels/LabelData.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPoint;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QStatusBar;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace ulvek {

class TBasicData;
class TLabelPanel;
class TUlvekCheckBox;
class TMedit;
struct TWindowMessage;

inline constexpr int kLabelCount = 40;
// The menu code of the label form.
inline constexpr int kLabelFormCode = 14;

// The statement check boxes the form made (owned by their scroll boxes).
using TLabelObjectList = std::vector<QPointer<TUlvekCheckBox>>;

class TLabelForm : public TUlvekAppForm {
  Q_OBJECT
 public:
  // Not built (Ready false) without an item or the central server.
  TLabelForm(QWidget* owner, int64_t itemId, LoadData itemTable);
  ~TLabelForm() override;

  bool Ready = false;

  // --- state ---
  bool Initialising = false;
  bool Restoring = false;
  RawUTF8 CurrentLanguage;
  int MaxLanguages = 1;
  TLabelObjectList CheckBoxes;
  QString TemplatePath;
  int64_t ItemId = 0;
  LoadData ItemTable = ldNone;
  std::array<TLabelData*, kLabelCount> Labels{};
  int64_t TemplateId = 0;  // the chosen saved label set

  // --- controls ---
  TLabelPanel* PanelTop = nullptr;
  QGroupBox* gbtop = nullptr;
  QLineEdit* edt_nazev_prod = nullptr;
  QLineEdit* edt_volume = nullptr;
  QLabel* lbl_volume = nullptr;
  QLineEdit* edt_sarze = nullptr;
  QLabel* lbl_sarze = nullptr;
  QLineEdit* edt_reg_no = nullptr;
  QPlainTextEdit* edt_slozeni = nullptr;
  QPlainTextEdit* edt_note = nullptr;
  QLabel* lbl_slozeni = nullptr;
  QLabel* lbl_note = nullptr;
  QToolButton* btn_langout = nullptr;
  QTabBar* tabset = nullptr;
  QStackedWidget* pages = nullptr;
  QGroupBox* gb_h = nullptr;
  QGroupBox* gb_add = nullptr;
  QGroupBox* gb_p = nullptr;
  QScrollArea* hscroll = nullptr;
  QScrollArea* dscroll = nullptr;
  QScrollArea* pscroll = nullptr;
  QGroupBox* pnl_producer = nullptr;
  QLineEdit* edt_labproducer = nullptr;
  QLineEdit* edt_labproducer2 = nullptr;
  QLabel* lbl_labproducer = nullptr;
  QLabel* lbl_labproducer2 = nullptr;
  QToolButton* btn_labproducer = nullptr;
  QToolButton* btn_labproducer2 = nullptr;
  QGroupBox* pnl_output = nullptr;
  QLineEdit* edt_lang = nullptr;
  QToolButton* btn_lang = nullptr;
  QComboBox* cmb_size = nullptr;
  QComboBox* cmb_output = nullptr;
  QGroupBox* pnl_template = nullptr;
  QLineEdit* edt_labtemplate = nullptr;
  QToolButton* btn_labtemplate = nullptr;
  QPushButton* btn_add = nullptr;
  QPushButton* btn_save = nullptr;
  QPushButton* btn_del = nullptr;
  QCheckBox* chck_clptext = nullptr;
  QCheckBox* chck_prefixhp = nullptr;
  QCheckBox* chck_permission = nullptr;
  QCheckBox* chck_emptyitems = nullptr;
  QWidget* PanelBottom = nullptr;
  QPushButton* btn_export = nullptr;
  QPushButton* btn_close = nullptr;
  QFontComboBox* font_header = nullptr;
  QFontComboBox* font_text = nullptr;
  QSpinBox* font_headersize = nullptr;
  QSpinBox* font_textsize = nullptr;
  QLabel* lbl_headersize = nullptr;
  QLabel* lbl_textsize = nullptr;
  QStatusBar* StatusBar = nullptr;

  // --- languages and size ---
  void SetMaxAllowedLanguages(int size, int output);
  void SetCMBSizeIndexByVolume(int64_t quantity);
  static int SizeIndexByVolume(int64_t quantity);
  // The languages the picker offers (those of the "label" list).
  std::vector<RawUTF8> BeforeVtEdit();
  void InitLngButton(const TTexts& languages);
  void lngPopupClick(const RawUTF8& language);
  int LabelByLang(const RawUTF8& language) const;
  // After a pick in the language, company or template picker: picked holds
  // the languages (language picker) or the id as its one item.
  void onAfterVtEdit(QObject* edit, const TTexts& picked);
  // The languages chosen in the picker.
  void onAfterLanguagePick(const TTexts& languages);
  TTexts LanguageData() const { return langData_; }

  // --- editing ---
  void edt_noteChange(QObject* sender);
  void chck_clptextClick();
  void chck_prefixhpClick();
  void chck_emptyitemsClick();
  void font_headerChange(QObject* sender);
  void SetFontUI();
  void onAfterCompanyPick(bool producer, int64_t id);
  void ChangeProducerLabel(bool producer, int64_t id);
  void cmb_outputSelect();
  void cmb_sizeClick();
  void tabsetChange();
  void edt_slozeniEnter() {}
  // The statement lists follow the mouse: focus on a box whose caption has
  // a link, else on its scroll box; the wheel scrolls 40 pixels a notch.
  void hscrollMouseMove(QScrollArea* scroll, const QPoint& position);
  void hscrollMouseWheel(QScrollArea* scroll, int notches);

  // --- statements ---
  void SetupUI(bool fromTables);
  static QString MarkAsEdited(const QString& caption);
  void OnClick(TUlvekCheckBox* box);
  void HTMLCheckBoxAnchorClick(TUlvekCheckBox* box);
  void OnInitializeEUH208Editor(TMedit* editor, int64_t substanceId);
  RawUTF8 OnEUh208Evaluate(int64_t substanceId, const RawUTF8& language) const;
  void EUH208Translate(TMedit* editor, int editIndex);

  // --- dossier answers (message 1030) ---
  int64_t PendingThreadCallBack(const TWindowMessage& message);
  // A dossier answer of a component: every label takes it; false when no label has that component.
  bool ApplyDossierAnswer(const RawUTF8& answer);

  // --- export and saved label sets ---
  void btn_exportClick();
  void btn_saveClick(bool asNew);
  void btn_delClick();
  void RestoreLabelTemplate(int64_t id);
  // The saved labels in order; labels beyond them become inactive.
  void RestoreLabelSet(const nlohmann::ordered_json& saved);
  RawUTF8 SaveLabelSetJSON() const;
  // The template list's filter: product code and item table.
  std::pair<RawUTF8, RawUTF8> onBeforeTemplateList() const;

  TMessageTargetPtr Window() const { return window_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  void FormActivate();
  void SetFormStyle() override;
  void LoadTopFields(bool withVolumeCaption);
  void FillStatements(QScrollArea* scroll, const THPSentences& list, int kind, bool fromTables);
  TLabelData* CurrentLabel() const;
  TBasicData* ItemData() const;
  void ShowComposition();
  void ApplyTexts(TLabelData* label, const THPSentences& source, THPSentences& target);

  TMessageTargetPtr window_;
  TTexts langData_;
  int64_t producerId_ = 0, distributorId_ = 0;
  int lastSize_ = -1;
  bool activated_ = false;
};

}  // namespace ulvek
