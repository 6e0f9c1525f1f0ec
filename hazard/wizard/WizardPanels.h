#pragma once
// The question panels of the classification wizard: every question row
// becomes one panel on the wizard's scroll box; the row's "typ" picks the
// kind, the panel builds its controls from the row, keeps the user's answer
// as a text (see hazard/WizardAnswers.h for the forms), shows a stored
// answer again and tells the wizard when the answer changes. The list holds
// the panels of the page on screen, stacks them and owns them.
//
//   TUlvekObjectList list(scrollContent);
//   auto* p = TUlvekListView::CreateQuestion("radio", scrollContent, &list, onChange, rowText);
//   if (p) { list.AddPanel(p); p->SetResult(GetResultByName(results, p->QuestionName)); }

#include <QPointer>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "controls/LabelPanel.h"
#include "data/base/UlvekTypes.h"
#include "hazard/ClassificationRecords.h"

class QRadioButton;
class QLabel;

namespace ulvek {

class THtmlLabel;
class TUlvekCheckBox;
class TUlvekComboList;
class TUlvekEdit;
class TUlvekSVGButton;
class TUlvekListView;
class TUlvekObjectList;

using TAnswerChangeEvent = std::function<void(TUlvekListView* panel)>;

// A label of a panel with automatic height, themed as it is made, so that
// its text is laid out once when set and placed (see PlaceWizardLabel)
// rather than again when the list themes the panel.
THtmlLabel* NewWizardLabel(TUlvekListView* panel);
// Sets a label's text and place in one layout at the final width.
void PlaceWizardLabel(THtmlLabel* label, const QString& markup, const QRect& geometry);

class TUlvekListView : public TLabelPanel {
  Q_OBJECT
 public:
  ~TUlvekListView() override;

  // The panel of a row's kind, built and fitted; none for a kind outside the
  // twelve, or a row that is no JSON object.
  static TUlvekListView* CreateQuestion(const RawUTF8& typ, QWidget* owner, TUlvekObjectList* list,
                                        TAnswerChangeEvent onAnswerChange, const RawUTF8& row);

  TUlvekObjectList* List = nullptr;
  bool Loading = false;
  bool ConditionHolds = true;
  int CollapsedHeight = 100;
  int ExpandedHeight = 0;
  TUlvekSVGButton* ExpandButton = nullptr;
  THtmlLabel* CaptionText = nullptr;
  // The controls the panel themed itself when it made them: the list's
  // theming passes them and the controls inside them over.
  std::unordered_set<const QObject*> SelfThemed;
  // The controls below the collapsed height of a collapsing kind: made
  // unshown (a page of collapsed panels would show hundreds of controls no
  // one sees), shown while the panel is expanded; its height counts them.
  std::vector<QWidget*> Folded;
  RawUTF8 QuestionName;
  int Order = 0;
  nlohmann::ordered_json Row;
  int NextTop = 0;
  TAnswerChangeEvent OnAnswerChange;
  RawUTF8 Answer;

  virtual void LoadRow(const RawUTF8& row) {}
  virtual void SetResult(const TWizardResult& result) {}
  virtual void AttachPanel(TUlvekListView* panel) {}
  virtual void Relayout();

  // The answer as a stored result: empty (page 0) when the condition failed or there is no answer.
  TWizardResult GetResult() const;
  // The height of the panel to its visible controls.
  void FitHeight();
  // Collapses or expands (the classification kind's button).
  void Toggle();
  bool Expanded() const;
  // The panel's control of a kind by its index among them (in creation order); none when absent.
  TUlvekComboList* getComboBox(int index) const;
  TUlvekCheckBox* getCheck(int index) const;
  TUlvekSVGButton* getButton(int index) const;
  QRadioButton* getRadioButton(int index) const;
  TUlvekEdit* getDate(int index) const;
  double Scale() const;
  int Scaled(double px) const;

 protected:
  explicit TUlvekListView(QWidget* owner);
  // The kind's controls, after the common part.
  virtual void Build() {}
  // Whether the common part sets the caption from the row; a kind that
  // writes its own caption spares the label a layout it would replace.
  virtual bool CaptionFromRow() const { return true; }
  // Whether the kind collapses: its caption then goes below the collapsed
  // height, among the folded controls.
  virtual bool Collapses() const { return false; }
  // Gives the panel the UI font, so that its HTML check boxes take it from
  // the panel rather than each setting a font (see NewWizardCheck).
  void CarryUIFont();
  // The caption markup from the row ("l", "t"); extra text after "<br><br>" for the info kind.
  void SetCaptionFromRow(const QString& extraText = {});
  void Changed();  // the answer changed: tell the wizard unless loading
  void InstallEscape();
  QString RowText(const char* key) const;
  const nlohmann::ordered_json* RowMember(const char* key) const;
  TTexts RowList(const char* key) const;
  bool captionGrows_ = false;

  friend class TUlvekObjectList;

 private:
  void BuildCommon(QWidget* owner, TUlvekObjectList* list, TAnswerChangeEvent onAnswerChange,
                   const nlohmann::ordered_json& row);
};

// "q", "qdbl" and "qdbla": a combo, and for the cascading kinds further combos with captions.
class TUlvekListViewCmb : public TUlvekListView {
  Q_OBJECT
 public:
  explicit TUlvekListViewCmb(QWidget* owner) : TUlvekListView(owner) {}
  std::vector<TUlvekComboList*> Combos;
  void SetResult(const TWizardResult& result) override;
  virtual void OnComboChange(TUlvekComboList* sender);

 protected:
  void Build() override;
  TUlvekComboList* AddCombo(const TTexts& items, int top);
  void RebuildAnswer();
  bool reentered_ = false;
};

class TUlvekListViewDBLCmb : public TUlvekListViewCmb {
  Q_OBJECT
 public:
  explicit TUlvekListViewDBLCmb(QWidget* owner) : TUlvekListViewCmb(owner) {}
  std::vector<THtmlLabel*> Captions;  // index 0 stays empty
  void OnComboChange(TUlvekComboList* sender) override;

 protected:
  void Build() override;
  virtual bool SharedTop() const { return false; }
};

class TUlvekListViewDBLCmbAll : public TUlvekListViewDBLCmb {
  Q_OBJECT
 public:
  explicit TUlvekListViewDBLCmbAll(QWidget* owner) : TUlvekListViewDBLCmb(owner) {}
  void OnComboChange(TUlvekComboList* sender) override;

 protected:
  bool SharedTop() const override { return true; }
};

// "qcb": check boxes.
class TUlvekListViewChck : public TUlvekListView {
  Q_OBJECT
 public:
  explicit TUlvekListViewChck(QWidget* owner) : TUlvekListView(owner) {}
  std::vector<TUlvekCheckBox*> Checks;
  void SetResult(const TWizardResult& result) override;

 protected:
  void Build() override;
  void RebuildAnswer();
};

// "radio": radio buttons.
class TUlvekListViewRadio : public TUlvekListView {
  Q_OBJECT
 public:
  explicit TUlvekListViewRadio(QWidget* owner) : TUlvekListView(owner) {}
  std::vector<QRadioButton*> Radios;
  void SetResult(const TWizardResult& result) override;

 protected:
  void Build() override;
};

// "qbtn": buttons; a button with an own template of its report gets the report menu.
class TUlvekListViewBtn : public TUlvekListView {
  Q_OBJECT
 public:
  explicit TUlvekListViewBtn(QWidget* owner) : TUlvekListView(owner) {}
  std::vector<TUlvekSVGButton*> Buttons;
  int FirstLeft = 6;
  // A button pressed (menuTag -1), or an entry of its template menu.
  void ButtonPressed(int index, int menuTag);

 protected:
  void Build() override;
};

// "qe": one or two edits (pickers over a table when the row names one),
// and a language when a language panel joins it.
class TUlvekListViewEdt : public TUlvekListView {
  Q_OBJECT
 public:
  explicit TUlvekListViewEdt(QWidget* owner) : TUlvekListView(owner) {}
  ~TUlvekListViewEdt() override;
  TUlvekEdit* Edit = nullptr;
  TUlvekEdit* Edit2 = nullptr;
  TUlvekSVGButton* LanguageButton = nullptr;
  QLabel* LanguageLabel = nullptr;
  RawUTF8 Language;
  void SetResult(const TWizardResult& result) override;
  void AttachPanel(TUlvekListView* panel) override;
  void Relayout() override;
  void RebuildAnswer();

 protected:
  void Build() override;
};

// "qbtnlng": a language button.
class TUlvekListViewLng : public TUlvekListView {
  Q_OBJECT
 public:
  explicit TUlvekListViewLng(QWidget* owner) : TUlvekListView(owner) {}
  ~TUlvekListViewLng() override;
  TUlvekSVGButton* LanguageButton = nullptr;
  void SetResult(const TWizardResult& result) override;
  QString CaptionPlainText() const;

 protected:
  void Build() override;
};

// "qdate": date edits, two per line.
class TUlvekListViewDate : public TUlvekListView {
  Q_OBJECT
 public:
  explicit TUlvekListViewDate(QWidget* owner) : TUlvekListView(owner) {}
  std::vector<TUlvekEdit*> Dates;
  void SetResult(const TWizardResult& result) override;
  void Relayout() override;

 protected:
  void Build() override;
};

// "qinfo": an information text; always answers "[1]".
class TUlvekListViewInfo : public TUlvekListView {
  Q_OBJECT
 public:
  explicit TUlvekListViewInfo(QWidget* owner) : TUlvekListView(owner) {}

 protected:
  void Build() override;
};

// "chlist": a list of statements; only the ticked ones are shown after a restore.
class TUlvekListViewChckList : public TUlvekListView {
  Q_OBJECT
 public:
  explicit TUlvekListViewChckList(QWidget* owner) : TUlvekListView(owner) {}
  THPSentences Statements;
  std::vector<TUlvekCheckBox*> Checks;
  void LoadRow(const RawUTF8& row) override;
  void SetResult(const TWizardResult& result) override;

 protected:
  void Build() override;
  void RebuildAnswer();
};

// "class": one classification of the server's answer with its statements.
class TUlvekListViewClassification : public TUlvekListView {
  Q_OBJECT
 public:
  explicit TUlvekListViewClassification(QWidget* owner) : TUlvekListView(owner) {}
  TClassification Classification;
  TUlvekCheckBox* ValidCheck = nullptr;
  THtmlLabel* HText = nullptr;
  THtmlLabel* PdurCaption = nullptr;
  THtmlLabel* PdopCaption = nullptr;
  THtmlLabel* PostCaption = nullptr;
  std::vector<TUlvekCheckBox*> PdurChecks, PdopChecks, PostChecks;
  bool Readable = false;  // the row held a classification
  void SetResult(const TWizardResult& result) override;
  void Relayout() override;

 protected:
  void Build() override;
  bool CaptionFromRow() const override { return false; }
  bool Collapses() const override { return true; }
  int RestackGroup(THtmlLabel* label, const std::vector<TUlvekCheckBox*>& checks, int top);
  void RebuildAnswer();
  int AddGroup(const QString& caption, THtmlLabel*& label, const THPSentences& list,
               std::vector<TUlvekCheckBox*>& checks, bool ticked, int top, bool folded);
};

// The panels of the page on screen, in creation order; owns them.
class TUlvekObjectList {
 public:
  explicit TUlvekObjectList(QWidget* box = nullptr) : Box(box) {}
  ~TUlvekObjectList();
  TUlvekObjectList(const TUlvekObjectList&) = delete;
  TUlvekObjectList& operator=(const TUlvekObjectList&) = delete;

  // The scroll box the panels sit in (for scrolling a panel into view).
  QWidget* Box = nullptr;
  std::function<bool(TUlvekListView* panel, const RawUTF8& condition, RawUTF8& matched)> OnCondition;

  int AddPanel(TUlvekListView* panel);
  TUlvekListView* FindByName(const RawUTF8& name) const;
  TUlvekListView* FindByOrder(int order) const;
  void RestackAfter(TUlvekListView* panel);
  void RestackAll();
  void RepaintPanels();
  void FocusFirstInput();
  // Removes (and frees) the panel at an index.
  void Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(panels_.size()); }
  TUlvekListView* At(int index) const { return panels_[static_cast<size_t>(index)]; }
  const std::vector<TUlvekListView*>& Panels() const { return panels_; }

 private:
  mutable std::recursive_mutex lock_;
  std::vector<TUlvekListView*> panels_;
};

// The panel of a kind ("radio", "qe", ...); none for another text.
TUlvekListView* NewQuestionPanel(const RawUTF8& typ, QWidget* owner);

}  // namespace ulvek
