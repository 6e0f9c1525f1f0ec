// The cells of a register-file grid that are more than text: GHS pictograms
// and ADR labels drawn as pictures in rows made tall enough, the
// safety-data-sheet cell as three labelled lines, and the link columns,
// underlined, that open a sheet, an attachment, an add-on or a web address
// when their text is clicked (the hand cursor shows only over the text).

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>

#include "data/files/FileUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "data/text/Utf8Qt.h"
#include "hazard/HGHSInfo.h"
#include "hazard/HazardRecords.h"
#include "hazard/MsdsFiles.h"
#include "server/DataModule.h"
#include "server/Pictograms.h"
#include "views/GridModel.h"
#include "views/CellTexts.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridDrawing.h"
#include "views/widgets/GridView.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {
namespace {

constexpr int kCellTextMargin = 4;
// Serves both as the size the shared pictures are loaded at and as the width PictogramRows allows
// for each, so the row count follows a change here.
constexpr int kPictureStep = 45;
constexpr int kPictureInset = 4;
constexpr int kDragPauseMs = 250;

// Without an application state the right counts as missing. vtDragAllowed asks quietly, since it
// is only testing whether a drag may start.
bool HoldsEditRight(bool quiet) {
  tState* state = AppState();
  return state && state->HasRight(TUserRights{uRedit}, quiet, nullptr);
}

// Without a data module to hold the setting, pictures are shown.
bool GhsPicturesOn() { return DataModul ? DataModul->AppSetting.GHSSymbol : true; }
bool AdrPicturesOn() { return DataModul ? DataModul->AppSetting.ADRSymbol : true; }

// The shared pictures of every file window, rendered once.
const TPictogramImageList& GridPictograms() {
  static const TPictogramImageList list = [] {
    TPictogramImageList l;
    l.AddShippedImages(kPictureStep);
    return l;
  }();
  return list;
}

TColor MarkedOrSearchFont(const TGridColors& colors, bool marked) {
  return marked ? colors.MarkedFont : colors.SearchFont;
}

}  // namespace

// Painting, the hover test and the click handler all use this list. A field added here is
// underlined and reacts to the pointer, but opens something only if vtNodeClick has a branch for
// it.
bool TFileGrid::IsLinkColumn(const RawUTF8& key) {
  static const char* const links[] = {"addonpublic", "customfile", "bl", "datum_bl", "blname", "url"};
  for (const char* l : links)
    if (key == l) return true;
  return false;
}

int TFileGrid::PictogramRows(int count, int column, int spacing) const {
  // None or one needs no calculation: the count is also the number of rows.
  if (count < 2) return count;
  const int width = vt ? vt->columnWidth(column) : 0;
  const int usable = width - 2 * kCellTextMargin - count * spacing;
  // A column too narrow for more than one picture gets one row. This also keeps perRow at 1 or
  // more, so the division below cannot be by zero.
  if (usable <= kPictureStep) return 1;
  const int perRow = usable / kPictureStep;
  // Rounds up. With a column 200 wide, spacing 0 and 5 pictures, 192 pixels are usable, 4 pictures
  // fit in a row, and (5 + 3) / 4 gives 2 rows.
  return (count + perRow - 1) / perRow;
}

QStringList TFileGrid::ItemGhsPictograms(int64_t id, const RawUTF8& value) {
  if (IsJSONEmpty(value)) return {};
  // The stored value is part of the key, so an edited cell misses its old entry and is worked out
  // afresh. The leading letter keeps these entries apart from the ADR ones in the same cache.
  const std::string key = "g" + std::to_string(id) + ":" + value;
  if (auto it = pictureCache_.find(key); it != pictureCache_.end()) return it->second;
  QStringList names;
  try {
    THGHSInfo info;
    LoadHGHSInfo(info, value, AppState() ? AppState()->GetLanguage() : RawUTF8(), false);
    for (const RawUTF8& code : GetGHSSymbols(info, GetItemGHS(FItemsTable, id))) names << Utf8ToQ(code);
  } catch (const std::exception&) {
    names.clear();  // a value that is no classification draws nothing
  }
  // An empty result is cached as well, so a value that cannot be read is not parsed again at each
  // repaint.
  pictureCache_[key] = names;
  return names;
}

QStringList TFileGrid::ItemAdrLabels(int64_t id, const RawUTF8& value) {
  if (IsJSONEmpty(value) || value == "0") return {};
  const std::string key = "a" + std::to_string(id) + ":" + value;
  if (auto it = pictureCache_.find(key); it != pictureCache_.end()) return it->second;
  QStringList names;
  try {
    TADRInfo info;
    // The labels come from the item's own ADR record, looked up by id. The cell's value only
    // decides whether there is anything to show and forms part of the cache key.
    GetItemADRInfo(info, FItemsTable, id);
    for (const RawUTF8& image : GetADRImages(info, false)) names << Utf8ToQ(image);
  } catch (const std::exception&) {
    names.clear();
  }
  pictureCache_[key] = names;
  return names;
}

// The stored value of a node's cell in the grid's result ("" when none).
RawUTF8 TFileGrid::StoredCellValue(int node, const RawUTF8& field) const {
  if (!binding_ || node < 0) return {};
  const TDataRow* row = NodeDataRow(*binding_->Tree(), node);
  // Result rows are numbered from 1, so row 0 is rejected just like one past the end. An unknown
  // field also gives an empty value.
  if (!row || !row->Result || row->Row < 1 || row->Row > row->Result->RowCount()) return {};
  const int c = row->Result->FieldIndex(field);
  return c < 0 ? RawUTF8() : RawUTF8(row->Result->GetU(row->Row, c));
}

void TFileGrid::vtMeasureItem(int node) {
  if (FClosing || !binding_ || !FItemsData) return;
  TGridTree& tree = *binding_->Tree();
  if (node < 0 || node >= tree.RootNodeCount()) return;
  // Works on a copy of the status bits and writes it back at the end. Bits 16, 32 and 128 stand
  // for one, two and three or more rows of pictures; 1 means the record has been read, 2 a data
  // sheet, 4 a custom file and 8 a marked row.
  uint8_t status = tree.Nodes[static_cast<size_t>(node)].RowStatus;
  const int64_t id = binding_->NodeID(node);
  if (FAfterCellCols != 0) {
    int rows = 0;
    const TColViewItems& columns = FItemsData->ViewColumns;
    if (FAfterCellCols & accGHS) {
      const int column = IndexOfViewColumn(columns, "ghs");
      rows = PictogramRows(static_cast<int>(ItemGhsPictograms(id, StoredCellValue(node, "ghs")).size()), column, -3);
    }
    if (FAfterCellCols & accADR) {
      const int column = IndexOfViewColumn(columns, "adr");
      // The row must be tall enough for the fuller of the two columns: two rows of GHS pictures
      // beside one of ADR labels count as two.
      rows = std::max(
          rows, PictogramRows(static_cast<int>(ItemAdrLabels(id, StoredCellValue(node, "adr")).size()), column, 0));
    }
    // The old picture bits are cleared first, so at most one of the three is set afterwards, and
    // none if the row has no pictures.
    status &= static_cast<uint8_t>(~(16 | 32 | 128));
    if (rows == 1) status |= 16;
    else if (rows == 2) status |= 32;
    else if (rows >= 3) status |= 128;
    if (FAfterCellCols & accSheet) status |= 2;
  }
  // Bit 1 saves a query each time the row is measured again. It is set once the record has been
  // found, so a failed read is tried again at the next measuring.
  if (!(status & 1) && binding_->NodeHasTable(node)) {
    try {
      auto row = FItemsData->SelectByID({"bl", "customfile", "mark"}, 0, id);
      if (row && row->HasRows()) {
        status |= 1;
        if (StoredIdOf(row->GetU(1, "bl")) > 0) status |= 2;
        if (!IsJSONEmpty(row->GetU(1, "customfile"))) status |= 4;
        // vtAfterCellPaint and VTPaintText read this bit to choose the font colour of marked rows.
        if (row->GetAsInt64(1, row->FieldIndex("mark")) > 0) status |= 8;
      }
    } catch (const std::exception&) {
      // a row that cannot be read keeps its bits
    }
  }
  tree.Nodes[static_cast<size_t>(node)].RowStatus = status;
}

void TFileGrid::PaintPictograms(QPainter& painter, const QRect& cell, const QStringList& names, int spacing,
                                int node) {
  if (names.isEmpty()) return;
  const QRect area = cell.adjusted(kPictureInset, kPictureInset, -kPictureInset, -kPictureInset);
  painter.save();
  // Pictures that do not fit are cut off at the cell's edge instead of running into its
  // neighbours. The save and restore around the drawing keep this clip from affecting later cells.
  painter.setClipRect(cell);
  const int rows = PictogramRowCount(painter, area.left(), area.top(), true, spacing, area.height(), area.width(),
                                     GridPictograms(), names);
  painter.restore();
  // a row measured for another number of picture rows is measured again
  const uint8_t wanted = rows == 1 ? 16 : rows == 2 ? 32 : 128;
  TGridNode& n = binding_->Tree()->Nodes[static_cast<size_t>(node)];
  if (!(n.RowStatus & wanted) && !(n.RowStatus & 64)) {
    n.Height = 0;
    // This runs while the view is painting, so the invalidation is queued for the event loop. The
    // QPointer covers a view destroyed before the queued call runs.
    QMetaObject::invokeMethod(vt, [grid = QPointer<TGridView>(vt), node] {
      if (grid) grid->InvalidateAround(node, 1);
    }, Qt::QueuedConnection);
  }
}

void TFileGrid::vtAfterCellPaint(QPainter& painter, const QModelIndex& index, const QRect& cell) {
  if (!binding_ || !FItemsData || FOpening || !index.isValid()) return;
  try {
    const int node = binding_->NodeOfRow(index.row());
    if (node < 0) return;
    const RawUTF8 key = binding_->ColumnFieldName(index.column());
    const int64_t id = binding_->NodeID(node);
    if (key == "bl") {
      const RawUTF8 value = StoredCellValue(node, "bl");
      const QString shown = binding_->KnownCellText(node, index.column());
      // The labels are drawn only beside a real sheet: the cell needs a stored id above 0 and some
      // visible text.
      if (StoredIdOf(value) <= 0 || shown.trimmed().isEmpty()) return;
      const bool marked = binding_->Tree()->Nodes[static_cast<size_t>(node)].RowStatus & 8;
      QFont font = painter.font();
      font.setUnderline(false);
      painter.save();
      painter.setFont(font);
      painter.setPen(ToQColor(marked ? binding_->Colors.MarkedFont : binding_->Colors.Font[1]));
      const QString revision = SheetLabel("revision") + QLatin1Char(':');
      const QFontMetrics metrics(font);
      const int h = metrics.height() + 1;
      // Centres the block of three lines. With a font height of 15, h is 16, and in a cell 60 high
      // the first line starts 7 pixels below the top. The offsets h - 1 and 2 * h - 2 then place
      // the others 15 and 30 pixels lower.
      const int y = cell.top() + (cell.height() - 3 * h) / 2 + 1;
      const int x = cell.left() + kCellTextMargin;
      painter.drawText(x, y + metrics.ascent(), SheetLabel("date") + QLatin1Char(':'));
      painter.drawText(x, y + h - 1 + metrics.ascent(), revision);
      painter.drawText(x, y + 2 * h - 2 + metrics.ascent(), SheetLabel("typ") + QLatin1Char(':'));
      painter.restore();
    } else if (key == "ghs" && GhsPicturesOn()) {
      PaintPictograms(painter, cell, ItemGhsPictograms(id, StoredCellValue(node, "ghs")), -4, node);
    } else if (key == "adr" && AdrPicturesOn()) {
      PaintPictograms(painter, cell, ItemAdrLabels(id, StoredCellValue(node, "adr")), 0, node);
    }
  } catch (const std::exception&) {
    // a cell that cannot be drawn keeps its text
  }
}

QString TFileGrid::SheetLabel(const char* key) {
  if (auto it = sheetLabels_.find(key); it != sheetLabels_.end()) return it->second;
  QString text;
  if (TAllData* all = GetAllData())
    if (auto rows = all->GetTranslations({key}))
      if (rows->RowCount() > 0) text = Utf8ToQ(rows->GetU(1, "t"));
  // A label without a translation shows its key. That fallback is cached too, so the translations
  // are asked once per label.
  if (text.isEmpty()) text = QString::fromLatin1(key);
  sheetLabels_[key] = text;
  return text;
}

// Adjusts the style option of a link cell, and the text is then drawn with it. Other columns are
// left as they are.
void TFileGrid::VTPaintText(QStyleOptionViewItem& option, const QModelIndex& index) {
  if (!binding_ || !index.isValid() || index.column() < 0) return;
  const RawUTF8 key = binding_->ColumnFieldName(index.column());
  if (!IsLinkColumn(key)) return;
  option.font.setUnderline(true);
  if (key == "bl") {
    // the sheet's three lines leave room for their labels on the left
    const int node = binding_->NodeOfRow(index.row());
    // Moves the text right by the width of the revision label plus two margins: a label 50 pixels
    // wide shifts it by 58. vtAfterCellPaint draws the labels into that gap, so both must use the
    // same label text.
    if (node >= 0 && StoredIdOf(StoredCellValue(node, "bl")) > 0)
      option.rect.setLeft(option.rect.left() + QFontMetrics(option.font).horizontalAdvance(SheetLabel("revision") + QLatin1Char(':')) +
                          2 * kCellTextMargin);
  }
  if (key == "bl" || key == "url") {
    const int node = binding_->NodeOfRow(index.row());
    const bool marked = node >= 0 && (binding_->Tree()->Nodes[static_cast<size_t>(node)].RowStatus & 8);
    const QColor colour = ToQColor(MarkedOrSearchFont(binding_->Colors, marked));
    // Both palette roles are set so that the link keeps its colour when its row is selected.
    option.palette.setColor(QPalette::Text, colour);
    option.palette.setColor(QPalette::HighlightedText, colour);
  }
}

bool TFileGrid::IsOverCellLink(int node, int column, const QPoint& viewportPos) {
  // Clears the status hint on each call, even when the pointer turns out not to be over a link.
  if (host_) host_->SetStatusHint(QString());
  if (!binding_ || node < 0) return false;
  const QModelIndex index = binding_->index(binding_->RowOfNode(node), column);
  const QRect cell = vt->visualRect(index);
  if (!cell.contains(viewportPos)) return false;
  const RawUTF8 key = binding_->ColumnFieldName(column);
  const QString text = binding_->KnownCellText(node, column);
  const QFontMetrics metrics(vt->font());
  int width, half;
  if (key == "bl") {
    // The sheet cell holds three lines, so a sample date gives the width of its text, and the
    // clickable height is three lines: one and a half either side of the middle.
    width = metrics.horizontalAdvance(QStringLiteral("31.12.2000"));
    half = 3 * metrics.height() / 2;
  } else {
    width = metrics.horizontalAdvance(text);
    half = metrics.height() / 2;
    const int room = cell.width() - 2 * kCellTextMargin;
    if (room > 0 && width > room) {
      // Text wider than the cell is taken to wrap. A width of 250 in a room of 100 makes 3 lines,
      // so with a half line of 8 the half height becomes 3 * 8 + 4 = 28, and the width is capped
      // at 100.
      half = static_cast<int>(std::ceil(static_cast<double>(width) / room)) * half + 4;
      width = room;
    }
  }
  int x = viewportPos.x() - cell.left();
  // The labels at the left are not part of the link, so the position is counted from where the
  // text begins.
  if (key == "bl") x -= metrics.horizontalAdvance(SheetLabel("revision")) + 5;
  // A column with no stored alignment is treated as left-aligned.
  const uint8_t alignment =
      column < static_cast<int>(binding_->Alignments.size()) ? binding_->Alignments[static_cast<size_t>(column)] : 0;
  int from, to;
  // Finds the horizontal span of the text, with a little slack. For a cell 200 wide and text of
  // 60, the span is 70 to 134 centred, 130 to 194 at the right and 6 to 70 at the left.
  switch (alignment) {
    case 2:  // centred
      from = (cell.width() - width) / 2;
      to = from + width + 4;
      break;
    case 1:  // right: the left rule mirrored at the right edge
      to = cell.width() - 2 * kCellTextMargin + 2;
      from = to - width - 4;
      break;
    default:
      from = 2 * kCellTextMargin - 2;
      to = 2 * kCellTextMargin + width + 2;
      break;
  }
  // Measured from the middle of the cell, so a single comparison with half covers both above and
  // below.
  const int y = viewportPos.y() - cell.top() - cell.height() / 2;
  return x > from && x < to && std::abs(y) < half;
}

// Tells the view whether the pointer is over link text; ConnectCellPainting hooks it up as
// ChainedOverLink.
bool TFileGrid::vtMouseMove(const QPoint& viewportPos) {
  if (!binding_) return false;
  const QModelIndex index = vt->indexAt(viewportPos);
  if (!index.isValid()) return false;
  const int node = binding_->NodeOfRow(index.row());
  const RawUTF8 key = binding_->ColumnFieldName(index.column());
  if (node < 0 || !IsLinkColumn(key)) return false;
  // Cell texts are filled in when first needed. The test below relies on the known text, so it has
  // to be there first.
  if (!binding_->Tree()->Nodes[static_cast<size_t>(node)].Initialised) binding_->InitNodeTexts(node);
  return !binding_->KnownCellText(node, index.column()).trimmed().isEmpty() &&
         IsOverCellLink(node, index.column(), viewportPos);
}

bool TFileGrid::vtNodeClick(const QPoint& viewportPos) {
  // The cursor shape stands in for a second hit test: an arrow means the pointer was not over link
  // text, and the click is left to the grid.
  if (!binding_ || vt->viewport()->cursor().shape() == Qt::ArrowCursor) return false;
  const QModelIndex index = vt->indexAt(viewportPos);
  if (!index.isValid()) return false;
  const int node = binding_->NodeOfRow(index.row());
  const RawUTF8 key = binding_->ColumnFieldName(index.column());
  if (node < 0 || !IsLinkColumn(key)) return false;
  tState* state = AppState();
  // Without the add-on right the click still counts as handled, but nothing is opened. The right
  // is not asked quietly here, since the user did click the link.
  if (key == "customfile" && (!state || !state->HasRight(TUserRights{urAddons}, false, this))) return true;
  const int64_t id = binding_->NodeID(node);
  // The clicked cell becomes the focused one before anything opens.
  vtFocusChanged(node, index.column());
  if (key == "url") {
    // the opener takes http, https and mailto addresses only
    const QString address = binding_->KnownCellText(node, index.column()).trimmed();
    if (!ExecuteFile(address)) lastLinkRefused_ = address;
    return true;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The main window is preferred as owner of whatever opens; this window steps in when there is
  // none.
  QObject* owner = host_ && host_->MainWindow() ? static_cast<QObject*>(host_->MainWindow()) : this;
  try {
    if (key == "customfile" || key == "addonpublic") {
      TStaticActions::ShowVtFile(owner, FItemsTable, key, {}, ldAddon, 0, id);
    } else if (key == "bl" || key == "blname") {
      TStaticActions::ShowVtFile(owner, FItemsTable, {}, {}, ldMSDS, 0, id);
    } else if (key == "datum_bl") {
      // The date column does not hold the sheet's id, so it is read from the bl field of the same
      // row. An id of 0 opens nothing.
      auto row = FItemsData->SelectByID({"bl"}, 0, id);
      const int64_t sheet = row && row->HasRows() ? StoredIdOf(row->GetU(1, "bl")) : 0;
      if (sheet > 0) {
        TMSDSFiles files;
        GetMSDSFiles(files, true, sheet);
        TBasicData* sheets = GetAllData() ? GetAllData()->GetObject(ldMSDS) : nullptr;
        TStaticActions::ShowVtFile(owner, ldMSDSI, {}, sheets ? sheets->GetRowSchema(sheet) : RawUTF8(), ldNone, sheet, 1);
      }
    }
  } catch (const std::exception&) {
    // the file routines tell the user themselves
  }
  // Standard exceptions are caught above, so the wait cursor is taken back after a failed opening
  // as well.
  QApplication::restoreOverrideCursor();
  vt->viewport()->unsetCursor();
  return true;
}

void TFileGrid::vtMouseLeave() {
  if (binding_) binding_->HeaderHot = false;
  if (vt) vt->viewport()->unsetCursor();
}

void TFileGrid::LabelPanel4MouseMove() {
  if (host_) host_->SetStatusHint(QString());
  // The pointer has left the header for the panel. The repaint happens only if the header was
  // still highlighted, not at each move.
  if (binding_ && binding_->HeaderHot) {
    binding_->HeaderHot = false;
    vt->viewport()->update();
  }
}

bool TFileGrid::CellMouseEvent(QObject* watched, QEvent* event) {
  // Events from outside the grid's viewport: moves over the toolbar and the label panel clear the
  // hint and the header highlight, and drags over the toolbar are answered here. The rest goes
  // back to the caller.
  if (!vt || watched != vt->viewport()) {
    if (event->type() == QEvent::MouseMove && (watched == PanelEdit || watched == LabelPanel4)) LabelPanel4MouseMove();
    if ((event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) && watched == PanelEdit) {
      PanelEditDragOver(static_cast<QDragMoveEvent*>(event));
      return true;
    }
    return false;
  }
  switch (event->type()) {
    case QEvent::Leave: vtMouseLeave(); break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      // Shift or Ctrl turns the copy into a move, which vtDragOver refuses over this grid.
      const bool move = QGuiApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
      drag->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
      if (vtDragOver(drag->mimeData(), drag->position().toPoint(), move)) drag->accept();
      else drag->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const bool move = QGuiApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
      // Checked again at the drop itself, because the keys held or the row under the pointer can
      // differ from the last drag move.
      if (!vtDragOver(drop->mimeData(), drop->position().toPoint(), move)) {
        drop->ignore();
        return true;
      }
      drop->acceptProposedAction();
      // The drag data carries the row's id as decimal text, the same form vtDragOver reads.
      dragItemId_ = drop->mimeData()->data(TGridView::kRowIdsMime).toLongLong();
      CopyDraggedItem(true, -1);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The result is not used: the release goes on to the view either way, so its own mouse
      // handling still completes.
      if (mouse->button() == Qt::LeftButton) vtNodeClick(mouse->position().toPoint());
      break;
    }
    default: break;
  }
  return false;
}

void TFileGrid::PanelEditDragOver(QDragMoveEvent* event) {
  // a drag over the toolbar is let pass (nothing is dropped there)
  event->accept();
}

bool TFileGrid::vtDragOver(const QMimeData* data, const QPoint& viewportPos, bool move) {
  // Drags without the grid's own row format, such as text or files from elsewhere, are refused.
  if (!data || !binding_ || !data->hasFormat(TGridView::kRowIdsMime)) return false;
  // a move goes into another file only: over the grid a copy is dropped
  if (move) return false;
  const int64_t dragged = data->data(TGridView::kRowIdsMime).toLongLong();
  const QModelIndex index = vt->indexAt(viewportPos);
  if (!index.isValid()) return false;
  const int node = binding_->NodeOfRow(index.row());
  // An item cannot be dropped on itself, nor on an empty area, where there is no row.
  return node >= 0 && binding_->NodeID(node) != dragged;
}

bool TFileGrid::vtDragAllowed() {
  // (the grid holds the drag back until the button has been held for twice the pause)
  if (!HoldsEditRight(true) || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) return false;
  // Refreshes FActiveNode from the current cell, so the id and text used below belong to the row
  // being dragged. Without a current row no drag starts.
  TakeCurrentCell();
  if (FActiveNode.Node < 0) return false;
  FActiveNode.DataSet = FItemsData;
  FillActiveNode(FActiveNode, *binding_->Tree());
  dragItemId_ = FActiveNode.RowID;
  QString text = FActiveNode.ShortText;
  // Only the first dash becomes a line break: "AB-12-X" is shown as "AB" above "12-X".
  const int dash = text.indexOf(QLatin1Char('-'));
  if (dash >= 0) text.replace(dash, 1, QLatin1Char('\n'));
  if (binding_) binding_->DragText = text;
  // The timer runs for the length of the drag and watches the modifier keys; dragtimerTimer stops
  // it when the drag is over.
  dragtimer.start();
  return true;
}

void TFileGrid::dragtimerTimer() {
  if (!vt->Dragging()) {
    dragtimer.stop();
    return;
  }
  const bool move = QGuiApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
  // The view is told only when the state changes, so holding a key down does not cause an update
  // at each tick.
  if (move != dragMove_) {
    dragMove_ = move;
    vt->SetDragAlternate(move);
  }
}

void TFileGrid::ConnectCellPainting() {
  // Without mouse tracking Qt reports moves only while a button is down, and the link test would
  // never see a plain hover.
  vt->setMouseTracking(true);
  vt->viewport()->setMouseTracking(true);
  // These callbacks hold a bare this pointer, so the view must not call them after the window is
  // gone.
  vt->ChainedAfterCellPaint = [this](QPainter& painter, const QModelIndex& index, const QRect& cell) {
    vtAfterCellPaint(painter, index, cell);
  };
  vt->ChainedPaintText = [this](QStyleOptionViewItem& option, const QModelIndex& index) { VTPaintText(option, index); };
  vt->ChainedOverLink = [this](const QPoint& at) { return vtMouseMove(at); };
  vt->ChainedDragAllowed = [this] { return vtDragAllowed(); };
  vt->EnableDrag(true);
  // a quick click never drags
  vt->SetDragHold(2 * kDragPauseMs);
  vt->setDragDropMode(QAbstractItemView::DragDrop);
  vt->setAcceptDrops(true);
  vt->viewport()->setAcceptDrops(true);
  // Connects a new lambda each time it runs, so calling this method twice would make the timer
  // fire its handler twice per tick.
  connect(&dragtimer, &QTimer::timeout, this, [this] { dragtimerTimer(); });
  // The filters on the toolbar and the label panel bring their events to CellMouseEvent, which
  // relies on them to clear the hint when the pointer leaves the grid that way.
  PanelEdit->installEventFilter(this);
  PanelEdit->setAcceptDrops(true);
  LabelPanel4->installEventFilter(this);
}

}  // namespace ulvek
