#pragma once
// A panel for editing a list of conditions row by row: a coloured header
// with a title, a scrolling area of boxed rows and a footer with the apply,
// clear and restore buttons. The base lays out and paints the parts and
// keeps the texts and colours; what a row holds belongs to a subclass.

#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "controls/Colors.h"

class QPainter;
class QScrollArea;

namespace ulvek {

class TUlvekSVGButton;

enum TAdvItemGradientDirection { gdHorizontal, gdVertical };

enum TFilterOperation {
  foEqual,
  foNotEqual,
  foLargerThen,
  foSmallerThen,
  foContains,
  foEndsWith,
  foBeginsWith,
  foLargerOrEqual,
  foSmallerOrEqual,
  foTrueFalse,
};

// Paints bands from one colour to the other over the rectangle (right and
// bottom exclusive); with "no colour" at one end the other fills it flat.
void DrawGradient(QPainter& canvas, TColor fromColor, TColor toColor, bool horizontal, const QRect& rect, int steps);

// The panel's texts; a change of any of them calls OnChange.
enum class TFilterText {
  ApplyButton,
  ApplyDialogText,
  ColumnLabel,
  ColumnHint,
  CaseLabel,
  CaseHint,
  HintApplyFilter,
  HintClearFilter,
  HintFilterAdd,
  HintFilterRemove,
  HintRestoreFilter,
  OperationLabel,
  OperationHint,
  OperationEqual,
  OperationNotEqual,
  OperationContains,
  OperationBeginsWith,
  OperationEndsWith,
  OperationSmallerThen,
  OperationLargerThen,
  OperationSmallerOrEqual,
  OperationLargerOrEqual,
  OperationTrueFalse,
  OperatorAnd,
  OperatorOr,
  ClearButton,
  ClearDialogText,
  RestoreButton,
  RestoreDialogText,
  ValueLabel,
  ValueTextHint,
};
constexpr int kFilterTextCount = 31;

class TFilterUI {
 public:
  TFilterUI();
  const QString& Text(TFilterText which) const { return texts_[static_cast<size_t>(which)]; }
  // Stores the text and calls OnChange (the case label only when it differs).
  void SetText(TFilterText which, const QString& text);
  // Copies every text (not OnChange).
  void Assign(const TFilterUI& other);
  static QString DefaultText(TFilterText which);
  std::function<void()> OnChange;

 private:
  std::array<QString, kFilterTextCount> texts_;
};

// A painted container with a caption (header, footer, the rows area).
class TUlvekFilterContainer : public QWidget {
  Q_OBJECT
 public:
  explicit TUlvekFilterContainer(QWidget* parent = nullptr);
  void SetColors(TColor start, TColor end, bool horizontal);
  void SetCaption(const QString& caption);
  QString Caption() const { return caption_; }
  void SetAlignment(Qt::Alignment alignment);
  Qt::Alignment Alignment() const { return alignment_; }
  TColor ColorStart() const { return start_; }
  TColor ColorEnd() const { return end_; }
  bool Horizontal() const { return horizontal_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TColor start_ = 0xFFFFFF, end_ = clNone;
  bool horizontal_ = false;
  QString caption_;
  Qt::Alignment alignment_ = Qt::AlignLeft;
};

// One row of conditions.
class TUlvekFilterGroupBox : public QWidget {
  Q_OBJECT
 public:
  explicit TUlvekFilterGroupBox(QWidget* parent = nullptr);
  void SetColors(TColor start, TColor end, bool horizontal, TColor border);
  TColor ColorStart() const { return start_; }
  TColor ColorEnd() const { return end_; }
  TColor BorderColor() const { return border_; }
  int Tag = 0;
  std::function<void(TUlvekFilterGroupBox*, QMouseEvent*)> OnMouseDown;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  TColor start_ = 0xC0C0C0, end_ = clNone, border_ = 0x808080;
  bool horizontal_ = false;
};

class TUlvekCustomFilterPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 55;
  explicit TUlvekCustomFilterPanel(QWidget* parent = nullptr);
  ~TUlvekCustomFilterPanel() override;

  // --- colours and directions ---
  TColor ColorStart() const { return colorStart_; }
  void SetColorStart(TColor c);
  TColor ColorEnd() const { return colorEnd_; }
  void SetColorEnd(TColor c);
  TAdvItemGradientDirection ColorDirection() const { return colorDirection_; }
  void SetColorDirection(TAdvItemGradientDirection d);
  TColor HeaderColorStart() const { return headerStart_; }
  void SetHeaderColors(TColor start, TColor end);
  TColor HeaderColorEnd() const { return headerEnd_; }
  TAdvItemGradientDirection HeaderColorDirection() const { return headerDirection_; }
  void SetHeaderColorDirection(TAdvItemGradientDirection d);
  TColor FooterColorStart() const { return footerStart_; }
  TColor FooterColorEnd() const { return footerEnd_; }
  void SetFooterColors(TColor start, TColor end);
  TAdvItemGradientDirection FooterColorDirection() const { return footerDirection_; }
  void SetFooterColorDirection(TAdvItemGradientDirection d);
  TColor ItemBorderColor() const { return itemBorder_; }
  TColor ItemColorStart() const { return itemStart_; }
  TColor ItemColorEnd() const { return itemEnd_; }
  TAdvItemGradientDirection ItemColorDirection() const { return itemDirection_; }
  void SetItemColors(TColor start, TColor end, TColor border);
  void SetItemColorDirection(TAdvItemGradientDirection d);

  // --- behaviour ---
  TFilterOperation DefaultOperation = foEqual;
  int DefaultColumn() const { return defaultColumn_; }
  // Values below -1 are ignored.
  void SetDefaultColumn(int column);
  bool SortColumnNames() const { return sortColumnNames_; }
  void SetSortColumnNames(bool on);
  bool ShowApplyFilter() const;
  void SetShowApplyFilter(bool on);
  bool ShowClearFilter() const;
  void SetShowClearFilter(bool on);
  bool ShowRestoreFilter() const;
  void SetShowRestoreFilter(bool on);
  // Every row control tagged 4.
  void SetShowCase(bool on);
  bool ShowCase() const { return showCase_; }
  QString Title() const;
  void SetTitle(const QString& title);
  Qt::Alignment TitleAlignment() const;
  void SetTitleAlignment(Qt::Alignment alignment);
  QFont TitleFont() const { return titleFont_; }
  void SetTitleFont(const QFont& font, TColor color);
  QFont LabelFont() const { return labelFont_; }
  void SetLabelFont(const QFont& font, TColor color);
  TFilterUI& UI() { return *ui_; }
  void SetUI(const TFilterUI& ui) { ui_->Assign(ui); }
  QScrollArea* ScrollBox() const { return scrollBox_; }

  std::function<void(TUlvekCustomFilterPanel*)> OnApplyFilter, OnAppliedFilter, OnRemoveFilter, OnRemovedFilter,
      OnRestoreFilter, OnRestoredFilter;

  // Sizes the rows container to its rows and the scroll box.
  void UpdateRowsArea();
  // Gives the rows and footer buttons the current texts.
  void UpdateUITexts();
  // The rows in container order.
  std::vector<TUlvekFilterGroupBox*> Rows() const;

  TUlvekFilterContainer* Header() const { return header_; }
  TUlvekFilterContainer* Footer() const { return footer_; }
  TUlvekFilterContainer* RowsContainer() const { return rowsContainer_; }
  TUlvekSVGButton* ApplyButtonControl() const { return applyButton_; }
  TUlvekSVGButton* ClearButtonControl() const { return clearButton_; }
  TUlvekSVGButton* RestoreButtonControl() const { return restoreButton_; }

 protected:
  // What a subclass fills in.
  virtual QStringList CreateColumnList(std::vector<int>& objects) = 0;
  virtual QStringList CreateOperationList() = 0;
  virtual void AddFilterRow(QObject* sender) = 0;
  virtual void RemoveFilterRow(QObject* sender) = 0;
  virtual void ColumnChanged(QObject*) {}
  virtual void ColumnsChanged() {}
  void DoApplyFilter();
  void DoAppliedFilter();
  void DoRestoredFilter();
  void DoRemovedFilter();
  void DoRemoveFilter();
  void DoRestoreFilter();
  void ApplyItemColors();
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

  TUlvekFilterContainer* header_ = nullptr;
  QScrollArea* scrollBox_ = nullptr;
  TUlvekFilterContainer* rowsContainer_ = nullptr;
  TUlvekFilterContainer* footer_ = nullptr;
  TUlvekSVGButton* applyButton_ = nullptr;
  TUlvekSVGButton* clearButton_ = nullptr;
  TUlvekSVGButton* restoreButton_ = nullptr;

 private:
  std::unique_ptr<TFilterUI> ui_;
  QFont titleFont_, labelFont_;
  TColor titleColor_ = 0xFFFFFF, labelColor_ = 0;
  TColor colorStart_ = 0xFFFFFF, colorEnd_ = clNone;
  TAdvItemGradientDirection colorDirection_ = gdVertical;
  TColor headerStart_ = 0x808080, headerEnd_ = clNone;
  TAdvItemGradientDirection headerDirection_ = gdVertical;
  TColor footerStart_ = 0xC0C0C0, footerEnd_ = clNone;
  TAdvItemGradientDirection footerDirection_ = gdVertical;
  TColor itemBorder_ = 0x808080, itemStart_ = 0xC0C0C0, itemEnd_ = clNone;
  TAdvItemGradientDirection itemDirection_ = gdVertical;
  int defaultColumn_ = -1;
  bool sortColumnNames_ = false;
  bool showCase_ = true;
};

}  // namespace ulvek
