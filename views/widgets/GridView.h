#pragma once
// The grid on screen: a table view over the grid binding (TVgWrap) with an
// overlay view for the fixed columns left of a separator, row heights kept
// by the vertical header for the rows whose height differs from the default,
// header clicks that sort by the column's rule, check boxes, and rows dragged
// out with the folder picture and the row's text. The form that shows it is
// the binding's host: its last key (Escape) aborts the long loops and its
// third status panel shows the filter glyph while the search runs.

#include <QElapsedTimer>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>
#include <functional>
#include <memory>

#include "views/GridModel.h"
#include "views/widgets/DragObjects.h"

namespace ulvek {

class TUlvekAppForm;
class TGridDelegate;
class TGridHeader;

// The host side of a binding: a form of the program.
class TGridFormHost : public IGridHost {
 public:
  explicit TGridFormHost(TUlvekAppForm* form);
  int LastKey() const override;
  void SetLastKey(int key) override;
  void ShowSearchGlyph(bool on) override;

 private:
  QPointer<TUlvekAppForm> form_;
};

class TGridView : public QTableView {
  Q_OBJECT
 public:
  explicit TGridView(QWidget* parent = nullptr);
  ~TGridView() override;

  // Shows a binding (not owned); its host becomes the form the grid sits in.
  void SetBinding(TVgWrap* binding);
  TVgWrap* Binding() const { return binding_.data(); }
  // Each column's first width: the one stored for it, else its caption's
  // text width and 65 px.
  void ApplyBuiltColumnWidths();
  // Every column narrower than its caption's text and 100 px gets that width.
  void WidenColumnsToCaptions();
  // The width of a column's caption in the grid's font.
  int CaptionTextWidth(int column) const;
  // Columns left of the separator that stay when the grid scrolls sideways.
  void SetFixedColumns(int count);
  int FixedColumns() const { return fixed_; }
  QTableView* FixedView() const { return frozen_; }
  // True for the last column, or when the next column is not fixed.
  bool IsLastFixedColumn(int column) const;

  // --- colours and drawing ---
  // The colours of the application's current theme.
  void ApplyTheme();
  void SetColors(const TGridColors& colors);
  // The options of a grid made at run time inside a form.
  void ApplyGridOptions();
  TGridHeader* Header() const { return header_; }
  // The owner's own handlers, called after the grid's: a header click (after
  // the column's sizes), the text colours of a cell, and painting on a cell.
  std::function<void(int column)> ChainedHeaderClick;
  std::function<void(QStyleOptionViewItem& option, const QModelIndex& index)> ChainedPaintText;
  std::function<void(QPainter& painter, const QModelIndex& index, const QRect& cell)> ChainedAfterCellPaint;
  // Whether the pointer at a point of the viewport is over a link's text (the hand cursor shows).
  std::function<bool(const QPoint& viewportPos)> ChainedOverLink;
  // Whether a drag may start now (the owner's rights and row); none: always.
  std::function<bool()> ChainedDragAllowed;

  // --- row heights ---
  // The least height of a row by its flags (fieldNames: the table's fields).
  static int RowHeightForFlags(uint8_t flags, int defaultHeight, const std::vector<RawUTF8>& fieldNames);
  int DefaultRowHeight() const;
  // A row's height (the measure event): exact up to 3000 rows, estimated above.
  void MeasureItem(int node, int& height);
  int CellTextHeight(int node, int column, const QString& text);
  int EstimatedCellHeight(int node, int column);
  void ComputeCharsPerLine(int column);
  // The measure timer: armed at 100 ms, it measures at 333 ms until every row is.
  void StartMeasuring();
  QTimer& MeasureTimer() { return measureTimer_; }
  // One tick of the timer.
  void MeasureTick();
  // The current row back in sight when rows around it changed height or
  // came and went, unless the user has scrolled away from it since it
  // became current.
  void KeepCurrentInView();
  // The row and the visible rows around it are measured again.
  void InvalidateAround(int node, int count);
  // A row height the user asks for; false (and the height kept) when it is
  // below the row's least height.
  bool UserResizeRow(int row, int height);

  // --- columns ---
  // After a column was resized (1000: column 0, the header alone; 1001:
  // column 0, the first pass after the columns were made).
  void AfterColumnResize(int column);
  // 0 fit the columns to the window, 1 leave them, 2 the last column takes the rest.
  void SetAutoSizeMode(int mode);
  void FitColumns();
  // The header's least width of a column's caption (its text and 15 px).
  int CaptionWidth(int column) const;
  // The width FitColumns wants for the last column.
  int LastColumnWantedWidth() const;

  // Dragging of rows.
  void EnableDrag(bool enable);
  // A drag starts only once the left button has been held this long since
  // its press (0: at once): a press moved earlier starts it when the time is
  // up, with the button still held; a quick click never drags.
  void SetDragHold(int ms) { dragHoldMs_ = ms; }
  void SetDragText(const QString& text);
  // The drag object of the current drag (made on first use); nullptr without a grid.
  TVTDragObject* GetDragObject();
  void SetDragAlternate(bool value);
  bool Dragging() const { return dragging_; }
  TVTDragObject* DragObject() const { return dragObject_.get(); }
  // The text and ids of the last drag that started (for the drop targets of the program).
  QString LastDragText() const { return lastDragText_; }
  static constexpr const char* kRowIdsMime = "application/x-ulvek-grid-ids";

 signals:
  void DragStarted(qlonglong id);

 protected:
  void startDrag(Qt::DropActions supportedActions) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void ApplyRowHeights();
  void UpdateFrozenGeometry();
  void SelectNodeRow(int node);
  void HeaderClicked(int section);
  void ShowSortIndicator();
  void SetRowHeight(int node, int height);
  // While it lives, row heights are set without the headers working out
  // their positions after each one (that made many heights quadratic).
  class TRowHeightBatch {
   public:
    explicit TRowHeightBatch(TGridView* grid);
    ~TRowHeightBatch();
    TRowHeightBatch(const TRowHeightBatch&) = delete;
    TRowHeightBatch& operator=(const TRowHeightBatch&) = delete;

   private:
    QPointer<TGridView> grid_;
    bool main_, fixed_;
  };
  // The row whose bottom edge lies at a viewport height (3 px either way); -1 for none.
  int RowEdgeAt(int y) const;
  void HostMoved();
  void ColumnResizedByUser(int column);
  void DragHoldOver();

  QPointer<TVgWrap> binding_;  // the binding may go before the grid
  std::unique_ptr<TGridFormHost> host_;
  QTableView* frozen_ = nullptr;
  int fixed_ = 0;
  bool dragEnabled_ = true;
  int dragHoldMs_ = 0;
  bool dragRunning_ = false;  // inside startDrag's QDrag::exec
  QElapsedTimer pressHeld_;  // since the left button went down on the rows
  QPoint pressAt_;
  QPersistentModelIndex pressedIndex_;  // the row a drag takes
  QTimer dragHold_;  // the end of the hold of a press already moved
  bool dragging_ = false;
  std::unique_ptr<TVTDragObject> dragObject_;
  QString lastDragText_;
  std::vector<int> customHeights_;  // view rows given a height of their own
  TGridHeader* header_ = nullptr;
  TGridDelegate* delegate_ = nullptr;
  QTimer measureTimer_;
  QTimer hostMoveDebounce_;  // the host form's move or resize runs while it runs
  QTimer columnResizeDone_;
  QPointer<QWidget> watchedHost_;
  int resizedColumn_ = -1;
  int resizingRow_ = -1;  // the row whose bottom edge the user drags
  int resizingHeight_ = 0;
  bool fitting_ = false;
  bool followCurrent_ = true;  // cleared by the user's own scrolling
};

}  // namespace ulvek
