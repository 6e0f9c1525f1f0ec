#pragma once
// The grid on screen: a table view over the grid binding (TVgWrap) with an
// overlay view for the fixed columns left of a separator, row heights kept
// by the vertical header for the rows whose height differs from the default,
// header clicks that sort by the column's rule, check boxes, and rows dragged
// out with the folder picture and the row's text. The form that shows it is
// the binding's host: its last key (Escape) aborts the long loops and its
// third status panel shows the filter glyph while the search runs.

#include <QPointer>
#include <QTableView>
#include <memory>

#include "views/GridModel.h"
#include "views/widgets/DragObjects.h"

namespace ulvek {

class TUlvekAppForm;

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
  TVgWrap* Binding() const { return binding_; }
  // Columns left of the separator that stay when the grid scrolls sideways.
  void SetFixedColumns(int count);
  int FixedColumns() const { return fixed_; }
  QTableView* FixedView() const { return frozen_; }

  // Dragging of rows.
  void EnableDrag(bool enable);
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
  void keyPressEvent(QKeyEvent* e) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 private:
  void ApplyRowHeights();
  void UpdateFrozenGeometry();
  void SelectNodeRow(int node);
  void HeaderClicked(int section);
  void ShowSortIndicator();

  TVgWrap* binding_ = nullptr;
  std::unique_ptr<TGridFormHost> host_;
  QTableView* frozen_ = nullptr;
  int fixed_ = 0;
  bool dragEnabled_ = true;
  bool dragging_ = false;
  std::unique_ptr<TVTDragObject> dragObject_;
  QString lastDragText_;
  std::vector<int> customHeights_;  // view rows given a height of their own
};

}  // namespace ulvek
