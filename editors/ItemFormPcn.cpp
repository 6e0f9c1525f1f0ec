// The item editor's PCN history grid: its search (the column menu, whole
// words, the search edit's keys), the link cells of the submissions' reference
// that ask the central server for the submission's dossier, and the refused
// submissions drawn struck through.

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTableWidget>
#include <QStyle>
#include <QTimer>

#include "controls/Colors.h"
#include "controls/ControlRegistry.h"
#include "controls/EditTypes.h"
#include "controls/Themes.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "data/numbers/FormatSettings.h"
#include "data/base/UlvekException.h"
#include "data/settings/State.h"
#include "data/text/TextUtils.h"
#include "platform/Seams.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/Utf8Qt.h"
#include "editors/EditDetailShared.h"
#include "editors/EditorCursor.h"
#include "editors/ItemDerivedRules.h"
#include "editors/ItemForm.h"
#include "editors/ItemSaveRules.h"
#include "server/HTTPThread.h"
#include "server/RequestBuilders.h"
#include "views/GridColors.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// The history's column of the submission reference and of its address.
int PcnColumnOf(const char* key) {
  // Wrapping in string_view compares the characters and not the pointers. An unknown key gives -1,
  // which equals no column of the table, so callers compare without a check of their own.
  for (size_t i = 0; i < PcnHistoryKeys.size(); ++i)
    if (std::string_view(PcnHistoryKeys[i]) == key) return static_cast<int>(i);
  return -1;
}

// A row that isn't an object and a missing key both give an empty text, which the callers treat as
// no value.
QString PcnRowValue(const json& row, const char* key) {
  if (!row.is_object() || !row.contains(key)) return {};
  return Utf8ToQ(VariantToUTF8Text(row[key]));
}

}  // namespace

// ----- the search menu ------------------------------------------------------------------------

void TItemForm::FillSearchPopup() {
  // Needs the history table with its columns in place, since each column becomes a menu item. It
  // can be called again after the columns change: the items are rebuilt and all columns are
  // searched again, while the whole-words choice is kept.
  auto* search = findChild<TUlvekEdit*>(QStringLiteral("edt_search"));
  if (!pcnvt || !search) return;
  if (!SearchPopup) {
    // Done only the first time. Connecting textChanged again on each refill would run the filter
    // several times for one keystroke.
    SearchPopup = new TUlvekMenuPopup(this);
    SearchPopup->setObjectName(QStringLiteral("SearchPopup"));
    TStaticActions::SetupEdit(search, TEditControlType::AESearch, -1);
    search->OnRightButtonClick = [this](TButtonedEdit2*) { OnSearchPopup(); };
    connect(search, &QLineEdit::textChanged, this, [this] { edt_filterChange(); });
    // Without tracking, moves would arrive only while a button is pressed, and pcnvtMouseMove
    // could not show the hand over a link.
    pcnvt->viewport()->setMouseTracking(true);
  }
  auto text = [this](const char* key, const char* fallback) {
    const QString t = TranslatorText(key);
    return t.isEmpty() ? QString::fromUtf8(fallback) : t;
  };
  TMenuItem* root = SearchPopup->Items();
  root->Clear();
  const int columns = pcnvt->columnCount();
  for (int c = 0; c < columns; ++c) {
    const QTableWidgetItem* header = pcnvt->horizontalHeaderItem(c);
    TMenuItem* item = root->Add(header ? header->text() : QString::number(c), [this](TMenuItem* i) { ChangeSearchColumns(i); });
    // The handlers find items by Tag and not by position: 0 and up is a column, -1 is all columns,
    // -1000 is whole words, and the separators have values of their own that match none of these.
    item->Tag = c;
    item->Checked = true;
    // The menu stays open so that several columns can be switched in one go. ChangeSearchColumns
    // therefore has to repaint it after changing the ticks.
    item->KeepOpen = true;
  }
  root->Add(QStringLiteral("-"))->Tag = -4000;
  TMenuItem* all = root->Add(text("all", "Vše"), [this](TMenuItem* i) { ChangeSearchColumns(i); });
  all->Tag = -1;
  all->Checked = true;
  all->KeepOpen = true;
  root->Add(QStringLiteral("-"))->Tag = -3000;
  TMenuItem* words = root->Add(text("popup_words", "Celá slova"), [this](TMenuItem* i) { chck_wordsClick(i); });
  words->Tag = -1000;
  words->Checked = PcnWholeWords;
  // The key itself is handled in DerivedEventFilter while the search edit has the focus.
  words->ShortCut = QStringLiteral("Ctrl+W");
  SearchPopup->StatusBarVisible = true;
  SearchPopup->SetStatusBarText(text("columns", "Sloupce"));
  // The state behind the ticks and the list of searched columns have to agree. With four columns
  // all are ticked and the list is 0, 1, 2, 3.
  PcnSearchState = TSearchColumnsState::AllColumns(columns);
  PcnSearchColumns.clear();
  for (int c = 0; c < columns; ++c) PcnSearchColumns.push_back(c);
  PcnSearchText.clear();
  edt_filterChange();
}

void TItemForm::ChangeSearchColumns(TMenuItem* item) {
  if (!SearchPopup || !item || !pcnvt) return;
  TMenuItem* root = SearchPopup->Items();
  const int columns = pcnvt->columnCount();
  const int clicked = item->Tag == -1 ? -1 : item->Tag;
  // The call updates PcnSearchState and returns the columns to search. One click can change
  // several ticks, so the loop below sets them all from the state.
  PcnSearchColumns = ClickSearchColumn(PcnSearchState, clicked, columns);
  // the menu shows what is searched
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* m = root->Item(i);
    if (m->Tag >= 0 && m->Tag < static_cast<int>(PcnSearchState.Columns.size()))
      m->Checked = PcnSearchState.Columns[static_cast<size_t>(m->Tag)];
    else if (m->Tag == -1) m->Checked = PcnSearchState.All;
  }
  SearchPopup->RepaintWindows();
  PcnSearchText.clear();
  edt_filterChange();
}

// Called with the item from the menu, or with null from the keyboard. In the latter case the item
// is looked up by its tag so that its tick follows as well.
void TItemForm::chck_wordsClick(TMenuItem* item) {
  if (!SearchPopup) return;
  if (!item)
    for (int i = 0; i < SearchPopup->Items()->Count(); ++i)
      if (SearchPopup->Items()->Item(i)->Tag == -1000) item = SearchPopup->Items()->Item(i);
  PcnWholeWords = !PcnWholeWords;
  if (item) item->Checked = PcnWholeWords;
  SearchPopup->RepaintWindows();
  // The typed text hasn't changed, but the way it is matched has. Forgetting the last text makes
  // edt_filterChange go through the rows again.
  PcnSearchText.clear();
  edt_filterChange();
}

void TItemForm::OnSearchPopup() {
  auto* search = findChild<TUlvekEdit*>(QStringLiteral("edt_search"));
  if (!SearchPopup || !search) return;
  SearchPopup->MinWidth = search->width();
  SearchPopup->PopupAtControl(search, 5, 0, 0);
}

// ----- the search ---------------------------------------------------------------------------------

void TItemForm::edt_filterChange() {
  // Hides the rows that don't match the search text. The busy flag is needed because setText below
  // emits textChanged, which calls this method again before the first call is done.
  auto* search = findChild<TUlvekEdit*>(QStringLiteral("edt_search"));
  if (PcnSearchBusy || !search || !pcnvt || !SearchPopup) return;
  PcnSearchBusy = true;
  const QString cleaned = CleanSearchText(search->text());
  // Written back only if cleaning changed something, because setText moves the caret to the end
  // and would disturb typing in the middle of the text.
  if (cleaned != search->text()) {
    search->setText(cleaned);
    search->update();
  }
  // Rows are tested only when the text differs from the last one applied. An empty text is always
  // applied, which also covers callers that cleared PcnSearchText while the edit was empty.
  if (cleaned != PcnSearchText || cleaned.isEmpty()) {
    PcnSearchText = cleaned;
    for (int r = 0; r < pcnvt->rowCount(); ++r) {
      // A missing cell adds an empty text, so that positions in the list stay equal to the column
      // numbers in PcnSearchColumns.
      QStringList cells;
      for (int c = 0; c < pcnvt->columnCount(); ++c)
        cells << (pcnvt->item(r, c) ? pcnvt->item(r, c)->text() : QString());
      pcnvt->setRowHidden(r, !SearchLineMatches(SearchLineOf(cells, PcnSearchColumns), cleaned, PcnWholeWords));
    }
  }
  PcnSearchBusy = false;
}

// The selection waits for the next turn of the event loop. Passing the edit as context drops the
// call if the edit is destroyed before then.
void TItemForm::edt_searchEnter() {
  auto* search = findChild<TUlvekEdit*>(QStringLiteral("edt_search"));
  if (!search) return;
  search->update();
  // after the click that gave the focus has placed the caret
  QTimer::singleShot(0, search, [search] { search->selectAll(); });
}

// Enter, Up and Down all lead from the search to the first row that isn't hidden: with rows 0 and
// 1 filtered out, row 2 is selected. True means the key is used up, and that holds even when there
// is no table or no visible row.
bool TItemForm::edt_searchKeyDown(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Up && key != Qt::Key_Down) return false;
  if (!pcnvt) return true;
  int first = -1;
  for (int r = 0; r < pcnvt->rowCount() && first < 0; ++r)
    if (!pcnvt->isRowHidden(r)) first = r;
  if (first >= 0) {
    pcnvt->setFocus(Qt::OtherFocusReason);
    // Painting is held so that selecting and scrolling appear as one step.
    pcnvt->setUpdatesEnabled(false);
    pcnvt->selectRow(first);
    pcnvt->scrollToItem(pcnvt->item(first, 0));
    pcnvt->setUpdatesEnabled(true);
  }
  return true;
}

// ----- link cells and refused submissions -------------------------------------------------------------

void TItemForm::pcnvtMouseMove(const QPoint& at) {
  // Shows the hand only over the text of a link and not over its whole cell. The cursor set here
  // is also what pcnvtNodeClick tests, so changing its shape changes what can be clicked.
  if (!pcnvt) return;
  const QModelIndex index = pcnvt->indexAt(at);
  const int linkColumn = PcnColumnOf("r");
  bool overLink = false;
  // Row r of the table stands for entry r of HistoryRows, here and in the click and paint methods.
  // Reordering one without the other would pair a link with the wrong submission. The bound covers
  // a table with more rows than entries.
  if (index.isValid() && index.column() == linkColumn && index.row() < static_cast<int>(HistoryRows.size())) {
    const QTableWidgetItem* cell = pcnvt->item(index.row(), index.column());
    const QString text = cell ? cell->text() : QString();
    if (!text.isEmpty()) {
      const QRect rect = pcnvt->visualRect(index);
      QFont font = cell->font();
      const QFontMetrics metrics(font);
      // The style's margin plus one pixel approximates where the table draws the text inside the
      // cell.
      const int margin = pcnvt->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pcnvt) + 1;
      const int textWidth = std::min(metrics.horizontalAdvance(text), rect.width() - 2 * margin);
      // For a cell from x 100 with width 80, margin 3 and a text 50 wide, the link runs from 103
      // to 153. Aligned to the right it starts at 179 - 3 - 50 = 126.
      const int left = (cell->textAlignment() & Qt::AlignRight) ? rect.right() - margin - textWidth : rect.left() + margin;
      const int half = metrics.height() / 2 + 1;
      overLink = at.x() >= left && at.x() <= left + textWidth && std::abs(at.y() - rect.center().y()) <= half;
    }
  }
  if (overLink) {
    pcnvt->viewport()->setCursor(Qt::PointingHandCursor);
    const QTableWidgetItem* header = pcnvt->horizontalHeaderItem(linkColumn);
    SetStatusText((header ? header->text() : QString()) + QStringLiteral(": ") +
                      PcnRowValue(HistoryRows[static_cast<size_t>(index.row())], "url"),
                  0);
  } else {
    pcnvt->viewport()->unsetCursor();
    ClearStatusPanels({0, 1, 2}, false);
  }
}

void TItemForm::pcnvtNodeClick(const QPoint& at) {
  // The hand cursor is the test for a link, so no column is checked here. While a request is
  // pending further clicks are ignored, until ShowPcnDossierAnswer clears the flag.
  if (PcnRequestBusy || !pcnvt || pcnvt->viewport()->cursor().shape() != Qt::PointingHandCursor) return;
  const QModelIndex index = pcnvt->indexAt(at);
  if (!index.isValid() || index.row() >= static_cast<int>(HistoryRows.size())) return;
  PcnRequestBusy = true;
  const json& row = HistoryRows[static_cast<size_t>(index.row())];
  const QString url = SubmissionUrl(PcnRowValue(row, "url"));
  const QString reference = PcnRowValue(row, "r");
  const QString uuid = PcnRowValue(row, "uuid");
  std::shared_ptr<THTTPPendingThread> thread;
  // A request needs the address, the reference and an item that is already stored. If one is
  // missing, the item isn't found or an exception is thrown, thread stays null and the flag is
  // released at the end.
  if (!url.isEmpty() && !reference.isEmpty() && ListData && ItemID > 0) {
    try {
      auto item = ListData->SelectByID({"id"}, 0, ItemID);
      if (item && item->HasRows()) {
        TPcnDossierOptions options;
        options.Sn = QToUtf8(reference);
        options.StatusUrl = QToUtf8(url);
        options.Uuid = QToUtf8(uuid);
        options.Ur = "[]";
        options.Urn = "[]";
        tState* state = GetState();
        // The editor's own language goes first. The program's language is used only when that is
        // empty and a state exists.
        options.Languages = {Language.empty() && state ? state->GetLanguage() : Language};
        thread = RequestPcnDossier(this, item.get(), options, MessageTarget());
      }
    } catch (const std::exception& e) {
      LogEditorError(std::string("PCN dossier not asked for: ") + e.what());
    }
  }
  // the answer clears the flag; without a request nothing will
  if (!thread) PcnRequestBusy = false;
}

void TItemForm::pcnvtPaintText() {
  // Works on the cells already in the table, so it has to run after the history was filled.
  if (!pcnvt) return;
  const TGridColors colors = TGridColors::FromTheme(ActiveTheme());
  const int linkColumn = PcnColumnOf("r"), dateColumn = PcnColumnOf("date");
  const QString dateFormat = QString::fromStdString(LocalFormatSettings().ShortDateFormat);
  for (int r = 0; r < pcnvt->rowCount() && r < static_cast<int>(HistoryRows.size()); ++r) {
    const json& row = HistoryRows[static_cast<size_t>(r)];
    const bool invalid = IsInvalidSubmission(PcnRowValue(row, "url"));
    for (int c = 0; c < pcnvt->columnCount(); ++c) {
      QTableWidgetItem* cell = pcnvt->item(r, c);
      if (!cell) continue;
      QFont font = cell->font();
      font.setStrikeOut(invalid);
      font.setUnderline(c == linkColumn);
      cell->setFont(font);
      // Red for a refused submission takes precedence over the link colour, also in the reference
      // column.
      if (invalid) cell->setForeground(QColor(Qt::red));
      else if (c == linkColumn) cell->setForeground(ToQColor(colors.SearchFont));
      // The date is formatted from the stored row and not from the cell, so a repeated call
      // doesn't try to format a text that is already formatted.
      if (c == dateColumn) cell->setText(HistoryDateText(PcnRowValue(row, "date"), dateFormat));
    }
  }
}

void TItemForm::ShowPcnDossierAnswer(const RawUTF8& answer) {
  // Cleared before the answer is examined, so that an answer that is refused or can't be read
  // doesn't block the next click.
  PcnRequestBusy = false;
  // The answer may come as an object or as one wrapped in brackets: [{"status":"Ok"}] is read as
  // {"status":"Ok"}. Anything that isn't an object with this status ends here without a message.
  const json doc = ParseJSONOrNull(RemoveEnclosingChars(TrimUTF8(answer), "[", "]"));
  if (!doc.is_object() || VariantToUTF8Text(DocGetVar(doc, "status")) != "Ok") return;
  const json* result = FindMemberNoCase(doc, "result");
  if (!result) return;
  // The result can be an object or a string that itself contains JSON. In both cases a member
  // named data is needed, found regardless of case.
  const json parsed = result->is_string() ? ParseJSONOrNull(result->get_ref<const std::string&>()) : *result;
  const json* data = parsed.is_object() ? FindMemberNoCase(parsed, "data") : nullptr;
  if (!data) return;
  const QString table = TSeam<IHtmlMessageTable>::Get()->HtmlMessageTable(*data, 600, 1.2);
  ShowMessageText(table, QStringLiteral("S2S"), {}, 4, this);
}

// ----- the events of the derived displays ------------------------------------------------------------

bool TItemForm::IsOwnSearchEdit(QObject* watched) const {
  // The name alone isn't enough, since another window can have an edit of the same name. The
  // window has to be this form.
  auto* w = qobject_cast<QWidget*>(watched);
  return w && w->objectName() == QLatin1String("edt_search") && w->window() == this;
}

// Returns true only for keys that were handled. Mouse and focus events are passed on after the
// reaction, so the table and the edit still do their own work with them.
bool TItemForm::DerivedEventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
      // The parent check separates the overview pictures from other labels whose names might start
      // the same way.
      if (auto* image = qobject_cast<QLabel*>(watched); image && image->parentWidget() == gb_overview &&
                                                         image->objectName().startsWith(QLatin1String("Image")))
        Image0MouseMove(image);
      else if (pcnvt && watched == pcnvt->viewport())
        pcnvtMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
      break;
    case QEvent::MouseButtonRelease:
      // The watched object is the viewport, so the event's position is already in the coordinates
      // that indexAt expects.
      if (pcnvt && watched == pcnvt->viewport() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        pcnvtNodeClick(static_cast<QMouseEvent*>(event)->position().toPoint());
      break;
    case QEvent::FocusIn:
      if (IsOwnSearchEdit(watched)) edt_searchEnter();
      break;
    case QEvent::KeyPress: {
      if (!IsOwnSearchEdit(watched)) break;
      auto* key = static_cast<QKeyEvent*>(event);
      // Tested before the navigation keys. Returning true keeps the edit from handling the key
      // press itself.
      if (key->key() == Qt::Key_W && (key->modifiers() & Qt::ControlModifier)) {
        chck_wordsClick(nullptr);
        return true;
      }
      if (edt_searchKeyDown(key->key())) return true;
      break;
    }
    default: break;
  }
  return false;
}

}  // namespace ulvek
