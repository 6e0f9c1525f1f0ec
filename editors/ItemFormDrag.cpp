// Dragging a workplace row of the item editor onto another one makes a copy
// of it: the record editor opens on a new workplace preset with the dragged
// row's workplace and package counts. The drag lives inside the workplace
// grid; a drop anywhere else is refused.

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTableWidget>

#include "controls/EditTypes.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "data/numbers/FormatSettings.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/DataSets.h"
#include "data/text/JsonDepth.h"
#include "data/text/Utf8Qt.h"
#include "editors/EditDetailForm.h"
#include "editors/EditorCursor.h"
#include "editors/ItemForm.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// The record editor's flags for a workplace row.
constexpr int kDragWorkplaceFlags = 131072;

// Watches the workplace grid's mouse: a press and a move beyond the drag
// distance start the drag, the release drops it.
class TWorkplaceDragFilter final : public QObject {
 public:
  explicit TWorkplaceDragFilter(TItemForm* form) : QObject(form), form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QTableWidget* grid = form_->aouvt;
    if (!grid || watched != grid->viewport()) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton) {
          held_ = true;
          pressAt_ = m->position().toPoint();
          pressRow_ = grid->rowAt(pressAt_.y());
        }
        return false;
      }
      case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        const QPoint at = m->position().toPoint();
        if (form_->Dragging) {
          form_->vtDragOver(grid, at);
          return true;
        }
        if (!held_ || pressRow_ < 0 || !(m->buttons() & Qt::LeftButton)) return false;
        if ((at - pressAt_).manhattanLength() < QApplication::startDragDistance()) return false;
        const int row = pressRow_;
        pressRow_ = -1;
        QPointer<TItemForm> alive(form_);
        if (!form_->vtDragAllowed(row, m->buttons())) return false;
        if (!alive) return true;
        // released during the hold: no drag
        if (!held_) {
          form_->EndDrag();
          return true;
        }
        form_->vtDragOver(grid, at);
        return true;
      }
      case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() != Qt::LeftButton) return false;
        held_ = false;
        pressRow_ = -1;
        if (!form_->Dragging) return false;
        form_->vtDragDrop(grid, m->position().toPoint());
        return true;
      }
      default: return false;
    }
  }

 private:
  TItemForm* form_;
  bool held_ = false;
  int pressRow_ = -1;
  QPoint pressAt_;
};

}  // namespace

void TItemForm::SetupWorkplaceDrag() {
  if (aouvt) aouvt->viewport()->installEventFilter(new TWorkplaceDragFilter(this));
}

bool TItemForm::vtDragAllowed(int row, Qt::MouseButtons held) {
  if (ReadOnlyMode || (held & Qt::RightButton)) return false;
  if (row < 0 || row >= aouvt->rowCount() || row >= static_cast<int>(WorkplaceRows.size())) return false;
  // the hold that tells a drag from a click
  QPointer<TItemForm> alive(this);
  WaitMs(300, true);
  if (!alive) return false;
  DragRow.Row = row;
  const QTableWidgetItem* name = aouvt->item(row, 0);
  const json& id = WorkplaceRows[static_cast<size_t>(row)].value("aou", json());
  QString text = Utf8ToQ(id.is_string() ? id.get<std::string>() : id.dump()) + QStringLiteral(" - ") +
                 (name ? name->text() : QString());
  if (const int dash = text.indexOf(QLatin1Char('-')); dash >= 0) text.replace(dash, 1, QLatin1Char('\n'));
  DragRow.Text = text;
  Dragging = true;
  if (!DragLabel) {
    DragLabel = new QLabel(this);
    DragLabel->setObjectName(QStringLiteral("DragLabel"));
    DragLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    DragLabel->setStyleSheet(QStringLiteral("QLabel { background: #fffbe6; border: 1px solid #12374f; padding: 3px; }"));
  }
  DragLabel->setText(text);
  DragLabel->adjustSize();
  DragLabel->raise();
  DragLabel->show();
  return true;
}

bool TItemForm::vtDragOver(QTableWidget* grid, const QPoint& at) {
  if (!Dragging || !grid) return false;
  // only the workplace grid takes a copy of a workplace
  const int row = grid == aouvt ? aouvt->rowAt(at.y()) : -1;
  const bool accepted = row >= 0 && row != DragRow.Row;
  aouvt->viewport()->setCursor(accepted ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
  if (DragLabel) DragLabel->move(grid->viewport()->mapTo(this, at) + QPoint(14, 10));
  return accepted;
}

void TItemForm::vtDragDrop(QTableWidget* grid, const QPoint& at) {
  if (vtDragOver(grid, at)) DoDragOperation();
  else EndDrag();
}

void TItemForm::EndDrag() {
  Dragging = false;
  DragRow = TDragRow{};
  if (DragLabel) DragLabel->hide();
  if (aouvt) aouvt->viewport()->unsetCursor();
}

void TItemForm::DoDragOperation() {
  const int row = DragRow.Row;
  EndDrag();
  if (row < 0 || ReadOnlyMode) return;
  TBasicData* workplaces = WriteChildTable(ldAouI);
  if (!workplaces) return;
  // the dragged row as the working table holds it (rows 1..n)
  json source;
  try {
    source = ParseJson<json>(workplaces->ExecuteScalar("select Data from " + workplaces->TableName + " where ID=?",
                                                   {static_cast<int64_t>(row) + 1}),
                         nullptr, false);
  } catch (const std::exception& e) {
    LogEditorError(std::string("dragged workplace not read: ") + e.what());
    return;
  }
  if (!source.is_object()) return;
  auto* size = findChild<TUlvekEdit*>(QStringLiteral("edt_baleni"));
  auto* unit = findChild<TUlvekComboList*>(QStringLiteral("cmb_jn"));
  const QString caption = LabelOf("edt_baleni") + QLatin1Char(' ') + (size ? size->text() : QString()) +
                          QLatin1Char(' ') + (unit ? unit->text() : QString());
  int result = TvtEditDetailForm::mrCancel;
  {
    TvtEditDetailForm editor(this, kDragWorkplaceFlags, workplaces, caption, Schema, -1);
    if (!editor.RecordLoaded) return;
    editor.ItemQuantity = QuantityToBaseUnit(unit ? QToUtf8(unit->text()) : RawUTF8(),
                                             size ? ParseEditNumber(size->text(), 0, LocalFormatSettings()) : 0);
    // the counts, from which the editor works out the amounts
    for (const char* key : {"aou", "rsp_ks", "skl_ks", "prmn_ks"})
      editor.SetControlValue(QString::fromLatin1(key), source.value(key, json()));
    result = editor.ShowModal();
  }
  if (result != TvtEditDetailForm::mrOk) return;
  ReadChildTable(ldAouI);
  SetupGrids();
  RefreshWorkplaceSums();
  SetModified(true);
}

}  // namespace ulvek
