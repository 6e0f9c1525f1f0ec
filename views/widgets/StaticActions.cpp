/*
 * Gives forms their shared edit set-up, error display, tab stepping, focus search, Escape tracking
 * and number-range tests, all as static functions that look up what they need on each call. An
 * edit gets its theme first and then passes through SetupUnstyledEdit, which installs captureless
 * handlers that lead back into this class. What a later call must know about an edit is kept in
 * dynamic properties on the edit, so the set-up can be repeated with another type. Escape is
 * tracked by one application-wide event filter that the first edit set-up or Escape query creates,
 * and the waiting functions poll its flag while messages are processed.
 */
#include "views/widgets/StaticActions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <atomic>

#include "controls/EditPopupMenu.h"
#include "controls/Themes.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekTabSet.h"
#include "controls/WindowUtils.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "platform/MainThread.h"
#include "views/widgets/PickLists.h"

namespace ulvek {

namespace {

// The active theme of the program (the built-in one without a state).
TUlvekColors ActiveColors() {
  if (TAllData* all = ToolkitAllData(); all && all->State) return all->State->GetActiveColors();
  if (tState* s = GetState()) return s->GetActiveColors();
  return BuiltInColors();
}

// Escape as the application's key events report it: Qt cannot ask the
// keyboard, so one filter on the application records its presses and
// releases.
class TEscapeWatch final : public QObject {
 public:
  // Atomic, so EscapeDown can read it from a thread other than the one that delivers the key
  // events.
  std::atomic<bool> Down{false};

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) Down = true;
        break;
      case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        // A held key can report repeated releases while it is still down; only the real release
        // clears the flag.
        if (k->key() == Qt::Key_Escape && !k->isAutoRepeat()) Down = false;
        break;
      }
      case QEvent::ApplicationDeactivate: Down = false; break;  // the release goes elsewhere
      default: break;
    }
    // The base filter returns false, so the watch just observes and each event still reaches its
    // receiver.
    return QObject::eventFilter(watched, e);
  }
};

TEscapeWatch* EscapeWatch() {
  // Made once, on the first call, and kept until the program ends. The filter is installed in that
  // same call, so the application object has to exist by then. The move comes before the
  // installation because Qt requires a filter to live in the thread of the object it watches.
  static TEscapeWatch* watch = [] {
    auto* w = new TEscapeWatch;
    if (QCoreApplication* app = QCoreApplication::instance()) {
      w->moveToThread(app->thread());
      app->installEventFilter(w);
    }
    return w;
  }();
  return watch;
}

constexpr int kUnlimitedEditLength = 32767;  // Qt's own largest length

}  // namespace

// --- edits -------------------------------------------------------------------

void TStaticActions::SetupEdit(TUlvekEdit* edit, TEditControlType type, int maxLength) {
  if (!edit) return;
  ApplyThemeToControls(ActiveColors(), {edit}, {});
  SetupUnstyledEdit(edit, type, maxLength);
}

void TStaticActions::SetupPageEdit(TUlvekEdit* edit, TEditControlType type, int maxLength) {
  if (!edit) return;
  ApplyThemeToPageEdit(ActiveColors(), edit);
  SetupUnstyledEdit(edit, type, maxLength);
}

void TStaticActions::StyleEditPage(QWidget* page) { ApplyThemeToEditPage(ActiveColors(), page); }

void TStaticActions::SetupUnstyledEdit(TUlvekEdit* edit, TEditControlType type, int maxLength) {
  EscapeWatch();  // every form has edits: from now on Escape is watched
  edit->SetEditType(type);
  edit->SetUseFontForImage(true);
  edit->onError = [](TUlvekEdit* e, const QString& message, TEditError code) { EditError(e, message, code); };
  // the shared copy menu, attached once
  if (!edit->property("ulvekCopyMenu").toBool()) {
    AttachEditPopupMenu(edit);
    edit->setProperty("ulvekCopyMenu", true);
  }
  if (maxLength >= 0) {
    // 0 is no limit, as the rules read it; Qt's edit cannot hold more than its own largest length
    const int length = std::min(maxLength, kUnlimitedEditLength);
    // The edit's own rules and Qt get different values for "no limit": 0 is stored as 0 but gives
    // Qt 32767. A length of 50 goes to both as 50, and 40000 is cut to 32767 for both.
    edit->Setup().MaxLength = length;
    // setting the same length again re-sets the whole text
    const int qtLength = length == 0 ? kUnlimitedEditLength : length;
    if (edit->maxLength() != qtLength) edit->setMaxLength(qtLength);
  }
  // Assigned in both cases, so an edit set up again with another type does not keep the clearing
  // keys of its former one.
  if (edit->HoldsPickedValue()) edit->OnKeyDown = [](TUlvekEdit* e, int& key) { EditKeyDown(e, key); };
  else edit->OnKeyDown = nullptr;
  edit->ShowEnhancedContent = type != TEditControlType::AeComboList && type != TEditControlType::AeComboWritable;
  // a picker's button opens its list, unless the form gave it another handler
  const bool picker = type == TEditControlType::AEButton || type == TEditControlType::AEButtonWithoutShortcut;
  // The property marks the button handler as installed here. Only such a handler is replaced or
  // removed when the type changes; one set by the form stays.
  const bool ours = edit->property("ulvekPickButton").toBool();
  if (picker && (!edit->OnRightButtonClick || ours)) {
    edit->OnRightButtonClick = [](TButtonedEdit2* e) { TStaticVTPick::EditButtonClick(e); };
    edit->setProperty("ulvekPickButton", true);
  } else if (!picker && ours) {
    edit->OnRightButtonClick = nullptr;
    edit->setProperty("ulvekPickButton", false);
  }
}

void TStaticActions::EditKeyDown(QObject* sender, int& key) {
  // Backspace and Delete; other keys pass through untouched.
  if (key != 8 && key != 46) return;
  key = 0;
  if (!sender) return;
  TControlData* data = AllControls().GetObject(sender);
  // The value is emptied and the result set before the handler runs, so the handler already finds
  // the cleared state.
  data->DataText.clear();
  if (data->OnValueChange()) {
    data->PickResult = 3;  // mrAbort: cleared by key
    data->OnValueChange()(sender);
  }
}

int TStaticActions::EditErrorCode(TEditError code) {
  switch (code) {
    case TEditError::ErrEditFloat: return Err_Invalid_number;
    case TEditError::ErrInvalidFormat: return Err_invalid_EditFormat;
    case TEditError::ErrInvalidRange: return Err_Invalid_range;
    case TEditError::ErrLimitrange: return Err_Limit_range;
    case TEditError::ErrPasteLength: return Err_paste;
    case TEditError::ErrInvalidValue: return Err_invalid_paste;
    case TEditError::ErrEditDate: return Err_date;
  }
  // Reached by a value outside the enumerators; EditError then returns without showing anything.
  return -1;
}

void TStaticActions::EditError(TUlvekEdit* sender, const QString& message, TEditError code) {
  const int error = EditErrorCode(code);
  if (error < 0) return;
  EUlvekException e({message}, static_cast<TError>(error), ToolkitAllData(), sender);
  e.Show();
  SafeSetFocus(sender);
}

// --- navigation and waiting ----------------------------------------------------

bool TStaticActions::StepTab(QObject* control, int step) {
  auto* set = qobject_cast<TUlvekTabSet*>(control);
  if (!set || !set->TabList()) return false;
  // The highest index of a visible tab, or 0 when none is visible; both wrap-arounds use it.
  int last = 0;
  for (int i = set->TabList()->Count() - 1; i >= 0; --i)
    if (TUlvekTab* tab = set->TabList()->GetTab(i); tab && tab->Visible()) {
      last = i;
      break;
    }
  const int next = set->ActiveTabIndex() + step;
  // With last = 3, a step of 1 from tab 3 gives 4 and wraps to 0, and a step of -1 from tab 0
  // gives -1 and wraps to 3.
  set->SetActiveTabIndex(next < 0 ? last : next > last ? 0 : next);
  return true;
}

QObject* TStaticActions::FindFieldControl(QWidget* form, const QString& fieldName) {
  if (!form || fieldName.isEmpty()) return nullptr;
  for (const char* prefix : {"edt_", "chck_", "cmb_", "dt_"})
    if (QObject* c = form->findChild<QObject*>(QLatin1String(prefix) + fieldName)) return c;
  return nullptr;
}

QWidget* TStaticActions::NextControl(QWidget* control) {
  if (!control || !control->parentWidget()) return nullptr;
  QWidget* form = control->window();
  // Qt's focus chain is a ring, so coming back to the control means that no other tab stop was
  // found.
  for (QWidget* w = control->nextInFocusChain(); w && w != control; w = w->nextInFocusChain()) {
    if (w->window() != form || w == form) continue;
    // Visibility is asked relative to the form, so the search also works while the form itself is
    // not shown yet.
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(form)) return w;
  }
  return nullptr;
}

void TStaticActions::Pause(uint32_t milliseconds) {
  // Capped at 2^30 because a larger unsigned value could turn negative as an int.
  WaitMs(static_cast<int>(std::min<uint32_t>(milliseconds, 1u << 30)));
}

bool TStaticActions::EscapeDown() { return EscapeWatch()->Down.load(); }

void TStaticActions::WaitEscapeReleased() {
  // bounded: a release that never reaches the program (another window took
  // it) must not hold the caller for ever
  for (int i = 0; i < 250 && EscapeDown(); ++i) WaitMs(20);
}

void TStaticActions::SetDropDownList(QObject* control) {
  auto* combo = qobject_cast<TUlvekComboList*>(control);
  if (!combo) return;
  combo->SetStyle(TComboBoxStyle::csDropDownList);
  // its own font from now on, not the parent's
  QFont font = combo->font();
  // Setting the values the font already has marks them as explicitly set, which stops Qt from
  // taking them from the parent.
  font.setFamilies(font.families());
  font.setPointSizeF(font.pointSizeF());
  combo->setFont(font);
}

// --- numbers -------------------------------------------------------------------

double TStaticActions::RangeBound(const QString& text, bool lower) { return RangeTextToFloat(text, !lower, 0); }

bool TStaticActions::InRange(const QString& text, double value) {
  // Without a dash the comparison is exact, with no tolerance.
  if (!text.contains(QLatin1Char('-'))) return value == RangeBound(text, true);
  return FloatInRange(value, RangeBound(text, true), RangeBound(text, false));
}

// --- the seam ------------------------------------------------------------------

void TStaticEditSetup::SetupEdit(TUlvekEdit* edit, int type, int argument) {
  // Checked before the cast, so an unknown number becomes type 0 instead of an invalid enumerator.
  if (type < 0 || type >= kEditControlTypeCount) type = 0;
  TStaticActions::SetupEdit(edit, static_cast<TEditControlType>(type), argument);
}

}  // namespace ulvek
