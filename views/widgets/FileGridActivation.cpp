// The register file's window as the active file of the data screen: docking,
// the main window's controls lent to it, its captions, theme, keys and close.

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <functional>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/ExporterSeam.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColViewItems.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "platform/MainThread.h"
#include "server/BackFillThread.h"
#include "server/RegisterFiles.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "views/RegisterFileState.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"

namespace ulvek {
namespace {

// Falls back to default-constructed colours when there is no application state, so SetFormStyle
// can theme its controls without a null check.
TUlvekColors CurrentTheme() {
  tState* state = AppState();
  return state ? state->GetActiveColors() : TUlvekColors{};
}

// Sizes a button to its caption.
void FitButtonToCaption(TUlvekSVGButton* button) {
  if (!button) return;
  // The image is taken to be as wide as the button is high. A button without an image reserves
  // nothing for it.
  const int image = button->HasImage() ? button->height() : 0;
  // The width is the text, the image and 24 pixels of padding, but at least 60. A caption 50
  // pixels wide gives 74 without an image and 96 with one on a button 22 high; a caption of 20
  // pixels would give 44 and so gets 60.
  button->resize(std::max(60, button->fontMetrics().horizontalAdvance(button->Caption()) + image + 24),
                 button->height());
}

}  // namespace

// --- activation ------------------------------------------------------------------------

void TFileGrid::ActivateGrid(QWidget* parent) {
  // Docks the window into the data screen and brings the main window in line with it. SetEvents
  // comes before show(), so the shared controls already belong to this file when it appears.
  if (!host_) return;
  host_->ShowScreen(kDataScreen);
  SetEvents();
  // the background fill posts to the window's message target, which a new parent keeps
  if (parent && parentWidget() != parent) {
    // The Qt::Widget flag makes the window an embedded child instead of a top-level one. Qt hides
    // a widget whose parent changes, so the show() further down is needed even if the window was
    // visible before.
    setParent(parent, Qt::Widget);
    SetAlign(this, TAlign::alClient);
  }
  SetCaption(true);
  vt->setFocus();
  if (binding_) binding_->ForceEndUpdates();
  show();
  PanelEdit->update();
  vt->viewport()->update();
  host_->LockUpdates(false);
  // Pending paint and layout events are delivered here, before the tab set and the frame are
  // refreshed.
  QApplication::processEvents();
  if (host_->TabSet()) host_->TabSet()->update();
  host_->RefreshFrame();
  host_->ActivateFirstTab();
  host_->SetMainMenuButtonPositions();
}

// Counterpart of ActivateGrid. The search text and the checked search columns are kept in the
// window because the controls showing them are shared between files; SetEvents puts them back. A
// closing window saves neither.
void TFileGrid::DeactivateGrid() {
  hide();
  if (!FClosing && host_) {
    if (host_->SearchEdit()) FSavedSearchText = host_->SearchEdit()->text();
    FSavedSearchChecks = SearchPopupChecks();
  }
  if (!host_) return;
  QApplication::processEvents();
  host_->RefreshFrame();
  host_->ShowStatusGlyph(kGlyphReady);
  host_->SetMainMenuButtonPositions();
}

void TFileGrid::SetEvents() {
  if (FClosing || !host_) return;
  // FSettingEvents stays raised until the end of the method, so code that runs in between can tell
  // that the controls are being filled by the program.
  FSettingEvents = true;
  // the text the search edit shows for this file is not a search the user typed
  host_->SetGridEvents({});
  if (TUlvekEdit* edit = host_->SearchEdit()) edit->setText(FSavedSearchText);
  TFileGridEvents events;
  // The host holds these callbacks and may call them after this window is gone. QPointer turns
  // null when the window is destroyed, so a late click then does nothing.
  QPointer<TFileGrid> self(this);
  events.SearchChange = [self] {
    if (self) self->edt_filterChange();
  };
  events.SearchKeyDown = [self](int& key) {
    if (self) self->edt_searchKeyDown(key);
  };
  events.SearchRightButton = [self] {
    if (self) self->OnSearchPopup();
  };
  events.SortClick = [self] {
    if (self) self->Sort();
  };
  events.FilterClick = [self](QObject* sender) {
    if (self) self->Filter(sender);
  };
  events.Workplace = [self](TMenuItem* item) {
    if (self) self->SelectAou(item);
  };
  events.View = [self](TMenuItem* item) {
    if (self) self->SelectView(item);
  };
  events.Filter = [self](TMenuItem* item) {
    if (self) self->Filter(item);
  };
  host_->SetGridEvents(std::move(events));
  FillSearchPopup();
  if (RestoreSearchPopupChecks(FSavedSearchChecks) && binding_) {
    // the grid searches the columns checked when the file was left
    std::vector<int> columns;
    // Walks the menu recursively, which is why it is a named std::function: the lambda has to call
    // itself. An item with children adds its leaves and not its own tag, and negative tags are
    // skipped. A submenu with 2 checked, 5 unchecked and -1 checked yields just column 2.
    std::function<void(TMenuItem*)> collect = [&](TMenuItem* parent) {
      for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Item(i);
        if (item->Count() > 0) collect(item);
        else if (item->Tag >= 0 && item->Checked) columns.push_back(item->Tag);
      }
    };
    collect(SearchPopup->Items());
    binding_->SetSearchColumns(columns);
  }
  // Makes this file's data set the application's active one. FormClose clears that setting again
  // if it still points here.
  SetActiveItemsData(FItemsData);
  if (tState* state = AppState()) state->SetActiveCompany(host_->OpenFilesCompany());
  FSettingEvents = false;
}

// --- captions ------------------------------------------------------------------------------

void TFileGrid::SetCaption(bool counts) {
  // The captions are built from the texts of an open data set, so nothing is written before one
  // exists or once FormClose has begun.
  if (FClosing || !FItemsData) return;
  if (FFileTab) FFileTab->SetCaption(CaptionText(FCaptionTexts, {ldtable0}, true, false, false, false));
  // Sets one status panel, passing over an index that has no panel. The type is switched to HTML
  // before the caption goes in, and left alone if it is already right.
  auto panel = [this](int index, const QString& html) {
    if (TLabelPanel* p = StatusPanel(index)) {
      if (p->Typ() != TLabelPanelTyp::lptHTML) p->SetTyp(TLabelPanelTyp::lptHTML);
      p->SetCaption(html);
    }
  };
  panel(3, CaptionText(FCaptionTexts, {ldCompany}, true, false, true, true));
  panel(4, CaptionText(FCaptionTexts, {ldtable0}, false, false, true, true));
  panel(5, CaptionText(FCaptionTexts, {ldaou0}, true, true, true, true));
  panel(6, CaptionText(FCaptionTexts, {ldView}, true, true, true, true));
  if (host_) {
    if (TUlvekSVGButton* b = host_->WorkplaceButton()) {
      b->SetCaption(CaptionText(FCaptionTexts, {ldaou0}, true, true, false, false));
      FitButtonToCaption(b);
    }
    if (TUlvekSVGButton* b = host_->ViewButton()) {
      b->SetCaption(CaptionText(FCaptionTexts, {ldView}, true, true, false, false));
      FitButtonToCaption(b);
    }
  }
  if (counts && binding_) {
    // Hidden nodes stay in the tree, so they are subtracted: 120 nodes with 20 hidden are reported
    // as 100.
    const int shown = static_cast<int>(binding_->Tree()->Nodes.size()) - binding_->HiddenCount();
    OnSearchResult(shown, shown, 0, 0);
  }
}

void TFileGrid::SetFormStyle() {
  TUlvekAppForm::SetFormStyle();
  const TUlvekColors theme = CurrentTheme();
  // The second list holds one number per control, in the same order. A control added to or taken
  // from the first list needs the same change in the second.
  ApplyThemeToControls(theme, {btn_edt, btn_add, btn_del, btn_copy, btn_move, PanelEdit, btn_multiple},
                       {1, 1, 1, 1, 1, 1, 1});
  ApplyThemeToControls(theme, {btn_export, PanelBottom, SubPanel, PanelFilter}, {2, 2, 2, 2});
  ApplyThemeToControls(theme, {vtPopup, SearchPopup, multipopup}, {0, 0, 0});
  // The close button borrows the colour of the filter panel, so this must come after the call
  // above that themes PanelFilter.
  btn_filterclose->ColorBackground = PanelFilter->Color();
  btn_filterclose->ColorBorder = PanelFilter->Color();
  btn_filterclose->ColorFocus = PanelFilter->Color();
  btn_filterclose->SetCaption(QString());
  if (vt) vt->ApplyTheme();
}

// --- keys and closing -----------------------------------------------------------------------

bool TFileGrid::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // the filter engine's cancel mark outlives the Esc that set it, for the close it refuses
  if (LastKey != kLastKeyCancel || key != Qt::Key_Escape) LastKey = VirtualKeyOf(key);
  // An exception in a key handler ends here and the key counts as not handled, so the callers pass
  // it on to the base class.
  try {
    if (key == Qt::Key_Escape) {
      // Esc works in two stages: while a filter is active it closes the filter, and a further Esc
      // closes the file through the host.
      if (FilterActive()) {
        btn_filtercloseClick();
      } else if (host_ && FFileTab) {
        host_->CloseFile(host_->TabIndexOf(FFileTab));
      }
      return true;
    }
    if ((modifiers & Qt::ControlModifier) && key == Qt::Key_F) {
      if (host_ && host_->SearchEdit()) host_->SearchEdit()->setFocus();
      return true;
    }
    if ((modifiers & Qt::ControlModifier) && key == Qt::Key_W) {
      chck_wordsClick(nullptr);
      return true;
    }
    if (PopupKey(key, modifiers)) return true;
  } catch (const std::exception&) {
  }
  return false;
}

void TFileGrid::keyPressEvent(QKeyEvent* event) {
  // A handled key is accepted, which stops Qt from passing it on to the parent widget.
  if (FormKeyDown(event->key(), event->modifiers())) {
    event->accept();
    return;
  }
  TUlvekAppForm::keyPressEvent(event);
}

bool TFileGrid::eventFilter(QObject* watched, QEvent* event) {
  // Mouse and drag events get the first look. Returning true from an event filter keeps the event
  // from the watched widget, so a key that FormKeyDown handles does not reach the grid.
  if (CellMouseEvent(watched, event)) return true;
  // the form sees the keys of its grid first
  if (event->type() == QEvent::KeyPress && (watched == vt || watched == vt->viewport())) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (FormKeyDown(key->key(), key->modifiers())) return true;
  }
  return TUlvekAppForm::eventFilter(watched, event);
}

bool TFileGrid::FormCloseQuery() {
  // A busy window refuses to close, and any cancel mark in LastKey stays for the next attempt.
  if (FBusy) return false;
  if (LastKey == kLastKeyCancel) {
    // Esc has just cancelled a filter run: that key does not close the file
    LastKey = 0;
    return false;
  }
  return true;
}

void TFileGrid::closeEvent(QCloseEvent* event) {
  // Once FClosed is set the query is skipped, so a window whose FormClose has already run cannot
  // be refused.
  if (!FClosed && !FormCloseQuery()) {
    event->ignore();
    return;
  }
  // a file in the open-file list closes through it (its tab goes too)
  if (!FClosed && host_ && FFileTab) {
    const int tab = host_->TabIndexOf(FFileTab);
    if (tab >= 0) {
      event->ignore();
      host_->CloseFile(tab);
      return;
    }
  }
  // Reached when the file has no tab in the host, or when FormClose has run before; in the second
  // case the call returns at once.
  FormClose();
  event->accept();
  TUlvekAppForm::closeEvent(event);
}

void TFileGrid::FormClose() {
  // FClosed lets the teardown run once, whichever path asks for it. The order matters: timer and
  // background work stop first, then settings are stored, then the view lets go of the binding,
  // and last the data set and the register file are released.
  if (FClosed) return;
  FClosed = true;
  if (host_) host_->ShowStatusGlyph(kGlyphBusy);
  // From here on SetEvents, SetCaption and vtMeasureItem return at once, and DeactivateGrid no
  // longer saves the search state.
  FClosing = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SafeTimer.stop();
  try {
    // the background fill ends first: it reads the rows of the grid
    if (FBackFill) {
      // Cancelling is a request, so the loop gives a running pass up to kBackFillWaitMs to finish,
      // looking every 10 ms.
      FBackFill->Cancel();
      QElapsedTimer clock;
      clock.start();
      while (FBackFill->InPass() && clock.elapsed() < kBackFillWaitMs) WaitMs(10);
    }
    StopBackFill();
    if (TThreadPool* pool = ServerServices().Pool) {
      // Pool tasks started for this window are ended and waited for too, under the same time
      // limit, before the data they may use is released.
      pool->TerminateOwner(this);
      pool->WaitOwner(this, kBackFillWaitMs);
    }
    FExporter.reset();
    FFileTab = nullptr;
    // The data set may by now belong to another grid. Callbacks are detached and layout and
    // settings stored only while this binding is still the current one.
    if (FItemsData && binding_ && FItemsData->CurrentGrid() == binding_) {
      binding_->WaitForRefresh();
      binding_->OnMeasureItem = nullptr;
      binding_->OnSearchResult = nullptr;
      binding_->OnCellText = nullptr;
      FItemsData->OnFilterProgress = nullptr;
      if (viewGrid_) StoreLayout();
      SaveTableSetting(FTableSetting, host_ && host_->MainWindowMaximized() ? 2 : 1, GetAllData());
    }
    // The view drops the binding before the binding is removed below, so it cannot paint from a
    // model that no longer exists.
    if (vt) vt->SetBinding(nullptr);
    if (FItemsTable != ldNone) {
      SetCurrentViewID(FItemsTable, kNoView);
      SetCurrentWorkplaceID(FItemsTable, kNoWorkplace);
      if (ActiveItemsData() == FItemsData) SetActiveItemsData(nullptr);
      // the binding is a window object: it goes here, on the main thread,
      // whoever still holds the data set for a moment
      try {
        // This step has its own try block so that a failure here still lets the register file be
        // closed and the pointers be cleared.
        if (FItemsData && binding_ && FItemsData->CurrentGrid() == binding_) FItemsData->RemoveCurrentGrid();
      } catch (const std::exception&) {
      }
      binding_ = nullptr;
      FItemsData = FWorkplaceData = nullptr;
      CloseRegisterFile(FItemsTable, FWorkplaceTable);
      FItemsTable = FWorkplaceTable = ldNone;
    }
  } catch (const std::exception&) {
  }
  QApplication::restoreOverrideCursor();
  // Repeated for the paths that did not get through the block above: no table was open, or an
  // exception left it early.
  binding_ = nullptr;
  FTexts.reset();
  FGridResult.reset();
  FPictograms.reset();
  if (TUlvekStatusBar* bar = Status()) {
    for (int i = 1; i <= 7; ++i)
      if (TLabelPanel* p = bar->ListItem(i)) {
        p->SetTyp(TLabelPanelTyp::lptHTML);
        p->SetCaption(QString());
      }
  }
  if (host_) {
    host_->SetStatusHint(QString());
    host_->RefreshFrame();
    host_->ShowStatusGlyph(kGlyphReady);
    host_->ArrangeControls();
    host_->FormResize();
  }
}

}  // namespace ulvek
