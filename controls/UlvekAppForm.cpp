/*
 * Gives application forms their shared behaviour: theme, translation, hints in the status bar,
 * remembered position, key preview and rescaling for a new screen density. The constructor
 * restores the position, dresses the caption bar and sets the form's own colours. Loaded runs
 * once, at the latest on the first show, and handles the controls that the descendant has built by
 * then. A density change enters through DPIChanged, is carried out by ChangeDPI, and spreads to
 * other forms through ApplyPPI and FixupAfterScale. The main form and the translate flag for the
 * next form are static state shared by all forms.
 */
#include "controls/UlvekAppForm.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSlider>
#include <typeinfo>

#include "controls/AlignLayout.h"
#include "controls/AppImages.h"
#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/SvgEffects.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/LogDropped.h"
#include "data/base/SeamLog.h"
#include "data/base/UlvekColors.h"
#include "data/settings/State.h"
#include "data/settings/SystemInfo.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "platform/Rounding.h"
#include "platform/Seams.h"
#include "server/DataModule.h"
#include "server/ThreadPool.h"

namespace ulvek {

namespace {

// The first application form created while none existed.
QPointer<TUlvekAppForm>& MainAppForm() {
  // The QPointer turns null by itself when the form is destroyed, after which the next form
  // constructed becomes the main one.
  static QPointer<TUlvekAppForm> form;
  return form;
}

// Cuts spaces and control characters, that is every byte up to 32, from the end: "Main \r\n"
// becomes "Main", and a text of blanks becomes empty.
RawUTF8 TrimRight(const RawUTF8& s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(0, e);
}

// The data module's system information, or its defaults without one (made
// once: it asks the system for its names).
const TOS& AppFormOS() {
  if (const TOS* os = GetOS()) return *os;
  static const TOS defaults;
  return defaults;
}

int UIFontSize() { return AppFormOS().FontSize; }

// Calls a function on mouse moves over a widget.
class TMouseMoveHook : public QObject {
 public:
  // The target is the parent of the hook, so the hook lives exactly as long as the widget it
  // watches and needs no other owner.
  TMouseMoveHook(QWidget* target, std::function<void()> fn) : QObject(target), fn_(std::move(fn)) {
    // Without mouse tracking Qt sends move events only while a button is held down.
    target->setMouseTracking(true);
    target->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // moves over a child (a caption button) are the child's own
    if (e->type() == QEvent::MouseMove && fn_) {
      auto* w = static_cast<QWidget*>(watched);
      if (!w->childAt(static_cast<QMouseEvent*>(e)->position().toPoint())) fn_();
    }
    // The event is only observed; returning true would keep it from the widget.
    return false;
  }

 private:
  std::function<void()> fn_;
};

// The form's key preview: every key pressed in the form or one of its
// controls is recorded before the control handles it.
class TKeyPreview : public QObject {
 public:
  // The filter sits on the application because key events go to the focused control, and a filter
  // on the form would not see them.
  explicit TKeyPreview(TUlvekAppForm* form) : QObject(form), form_(form) { qApp->installEventFilter(this); }
  ~TKeyPreview() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // The window test limits recording to this form. Keys pressed in a dialog opened from it
    // belong to the dialog's own window and are passed over.
    if (e->type() == QEvent::KeyPress && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == form_) {
      form_->LastKey = TUlvekAppForm::VirtualKeyOf(static_cast<QKeyEvent*>(e)->key());
    }
    return false;
  }

 private:
  TUlvekAppForm* form_;
};

// One handler serves every form: it captures nothing and gets the form as an argument. A form of
// another class is ignored.
const TStatusHintHandler& FormHintHandler() {
  static const TStatusHintHandler handler = [](QWidget* form, QObject* sender) {
    if (auto* f = qobject_cast<TUlvekAppForm*>(form)) f->ShowHintInStatus(sender);
  };
  return handler;
}

// The "h" of a translator row; empty when there is none.
QString TranslatorHint(const char* name) {
  TAllData* all = ToolkitAllData();
  TBasicData* translator = all ? all->GetObject(ldTranslator) : nullptr;
  if (!translator) return {};
  try {
    auto rows = translator->Select({"n"}, "", 0, {"h"}, {name});
    if (rows && rows->RowCount() > 0) return UTF8ToText(rows->GetU(1, "h"));
  } catch (const std::exception&) {
  }
  return {};
}

}  // namespace

bool IFormPositionStore::TNull::Load(QWidget*, const RawUTF8&) {
  // Used while no store is connected: the gap is logged, and false tells the form that no position
  // was restored.
  LogSeamNotConnected(kSeamName);
  return false;
}

void IFormPositionStore::TNull::Save(QWidget*, const RawUTF8&) { LogSeamNotConnected(kSeamName); }

bool& TUlvekAppForm::TranslateNextForm() {
  // Works for one form only. The constructor copies the flag and sets it back to true, so a caller
  // that wants an untranslated form clears it right before creating that form.
  static bool next = true;
  return next;
}

// Maps Qt key codes to the numeric codes kept in LastKey. The table goes first, as with both
// Return and Enter giving 13; printable keys keep their value, so A stays 65; any other key gives
// 0.
int TUlvekAppForm::VirtualKeyOf(int qtKey) {
  static const std::pair<int, int> kKeys[] = {
      {Qt::Key_Escape, 27},   {Qt::Key_Return, 13}, {Qt::Key_Enter, 13},  {Qt::Key_Tab, 9},
      {Qt::Key_Backspace, 8}, {Qt::Key_Delete, 46}, {Qt::Key_Insert, 45}, {Qt::Key_Left, 37},
      {Qt::Key_Up, 38},       {Qt::Key_Right, 39},  {Qt::Key_Down, 40},   {Qt::Key_PageUp, 33},
      {Qt::Key_PageDown, 34}, {Qt::Key_Home, 36},   {Qt::Key_End, 35},    {Qt::Key_F1, 112},
  };
  for (const auto& [qt, vk] : kKeys)
    if (qt == qtKey) return vk;
  if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde) return qtKey;  // letters come upper case
  return 0;
}

TUlvekAppForm::TUlvekAppForm(QWidget* parent, const RawUTF8& positionKey)
    : TUlvekBaseForm(parent), PositionKey(positionKey) {
  InDPIChange = false;
  IsMainForm = MainAppForm().isNull();
  if (IsMainForm) MainAppForm() = this;
  if (!PositionKey.empty()) {
    try {
      // A failure here is logged and dropped, so an unreadable position does not keep the form
      // from opening.
      positionLoaded_ = TSeam<IFormPositionStore>::Get()->Load(this, TrimRight(PositionKey));
    } catch (...) {
      LogDroppedException("loading the position of form " + PositionKey);
    }
  }
  // caption bar
  QFont f = CaptionBar()->font();
  SetThemeFont(Theme(), CaptionBar(), f, UIFontSize() + 1, GetControlPPI(this));
  CaptionBar()->setFont(f);
  // The status text is cleared when the mouse moves over the bare caption bar.
  new TMouseMoveHook(CaptionBar(), [this] { CaptionBarMouseMove(); });
  // the base constructor made the help button before this class existed
  if (TUlvekQuickButton* help = HelpButton()) {
    // While the base constructor runs, a virtual call cannot reach this class, so the help button
    // has missed the decoration that CreateCaptionButton gives to later buttons.
    DecorateCaptionButton(3, help);
    help->Images = &ToolList();
    help->ImageIndex = IndexOfSVGImage(ToolList(), QStringLiteral("help"));
    help->OnClick = [this] { HelpButtonClick(); };
  }
  translateOnCreate_ = TranslateNextForm();
  TranslateNextForm() = true;
  // The form's theme font and colours before the descendant builds its
  // controls: they are born with them, instead of every one of them taking
  // them again when Loaded styles the form.
  ApplyThemeToControls(Theme(), {this}, {0});
  // Owned by the form through the QObject parent, so it is not deleted by hand.
  new TKeyPreview(this);
  SizeHelpButton();
  AlignCaptionButtons();
}

// Each step has its own try block: a failure in one must not skip the next, and no exception may
// leave a destructor. The position is saved first, while the form still has its window geometry.
TUlvekAppForm::~TUlvekAppForm() {
  try {
    if (!PositionKey.empty()) TSeam<IFormPositionStore>::Get()->Save(this, TrimRight(PositionKey));
  } catch (...) {
    LogDroppedException("saving the position of form " + PositionKey);
  }
  try {
    if (MainAppForm() == this) MainAppForm() = nullptr;
  } catch (...) {
    LogDroppedException("forgetting the main form");
  }
  try {
    // only the threads started for this form
    if (TThreadPool* pool = ToolkitThreadPool()) pool->TerminateOwnerName(this, QStringLiteral("manualthread"));
  } catch (...) {
    LogDroppedException("stopping the threads of form " + PositionKey);
  }
  try {
    AllControls().RemoveControls({this});
  } catch (...) {
    LogDroppedException("removing the controls of form " + PositionKey);
  }
}

// Returns a copy, so a caller can go on using it when the active colours are replaced during a
// density change. Without a state the built-in colours apply.
TUlvekColors TUlvekAppForm::Theme() const {
  TAllData* all = ToolkitAllData();
  if (all && all->State) return all->State->GetActiveColors();
  return BuiltInColors();
}

void TUlvekAppForm::Loaded() {
  if (loaded_) return;
  // Set before the work starts, so a call that comes back in from one of the steps below returns
  // at once.
  loaded_ = true;
  // Comes first because the later steps ask for the status bar and the panels.
  FindFormControls();
  if (translateOnCreate_) TranslateForm();
  else CopyHelpCaption();
  RouteHintsToStatusBar();
  SetFormStyle();
  SizeHelpButton();
  AlignCaptionButtons();
}

void TUlvekAppForm::showEvent(QShowEvent* e) {
  // Covers descendants that have not called Loaded themselves; the form is finished before the
  // base class handles its first show.
  if (!loaded_) Loaded();
  TUlvekBaseForm::showEvent(e);
}

void TUlvekAppForm::SetFormStyle() {
  const TUlvekColors theme = Theme();
  // Controls and variants are matched by index. A form without one of these bars or panels passes
  // null, which is skipped.
  ApplyThemeToControls(theme, {this, StatusBar()}, {0, 0});
  ApplyThemeToControls(theme, {TopPanel(), ButtonPanel()}, {1, 2});
}

void TUlvekAppForm::RemoteUpdate(LoadData, const TUpdateRecord&) {}

void TUlvekAppForm::ApplyPPI(int value) {
  if (value == PixelsPerInch()) return;
  // The base class scales first; the help button width is then computed anew from the new factor,
  // and the caption buttons are lined up after it.
  TUlvekBaseForm::ApplyPPI(value);
  SizeHelpButton();
  AlignCaptionButtons();
  CaptionBar()->update();
}

TUlvekQuickButton* TUlvekAppForm::CreateCaptionButton(int kind) {
  TUlvekQuickButton* b = TUlvekBaseForm::CreateCaptionButton(kind);
  if (b) DecorateCaptionButton(kind, b);
  return b;
}

void TUlvekAppForm::DecorateCaptionButton(int kind, TUlvekQuickButton* b) {
  if (kind != 3 && kind != 4 && kind != 6) return;
  // the theme's UI font size; the language and read-only buttons keep their glyph font
  QFont ui = b->font();
  if (kind == 3) {
    // the help button shows a text: the UI font, not the glyph font
    ui.setFamily(AppFormOS().FontName);
  }
  // Kind 6 gets the UI size plus 2, the other two get plus 1.
  SetThemeFont(Theme(), b, ui, UIFontSize() + (kind == 6 ? 2 : 1), GetControlPPI(b));
  if (kind == 3) {
    b->setFont(ui);
  } else if (ui.pointSizeF() > 0) {
    // Only the size is taken over, so the glyph family stays. A font set in pixels reports a point
    // size of -1, which the test above keeps out.
    QFont f = b->font();
    f.setPointSizeF(ui.pointSizeF());
    b->setFont(f);
  }
  if (kind != 6) HintInStatusBar(b);
  b->ImageMargin = 1;
  static const char* const names[] = {"mtr_help", "edt_lang", nullptr, "btn_readonly"};
  // The table starts at kind 3: kind 4 reads index 1 and kind 6 index 3. Index 2 is a filler for
  // kind 5, which has returned at the top.
  b->setToolTip(TranslatorHint(names[kind - 3]));
}

void TUlvekAppForm::TranslateForm() {
  TAllData* all = ToolkitAllData();
  Translated = TranslateComponents(this, all ? all->GetObject(ldTranslator) : nullptr);
}

// For controls added after the form was translated. They also need the status hint handler,
// because RouteHintsToStatusBar in Loaded ran before they existed.
void TUlvekAppForm::TranslateControls(const std::vector<QObject*>& controls) {
  TAllData* all = ToolkitAllData();
  TranslateComponents(this, all ? all->GetObject(ldTranslator) : nullptr, controls);
  for (QObject* c : controls) SetStatusHint(c, FormHintHandler(), this);
}

void TUlvekAppForm::SetControlModified(QObject* control, bool flag) {
  if (!control) return;
  // The setting can switch the marks off; without a data module they are applied.
  if (DataModul && !DataModul->AppSetting.Modified) return;
  // Edits are matched by exact class, so a subclass of TUlvekEdit is left alone, while combo lists
  // and check boxes are matched with their subclasses.
  if (IsExactly<TUlvekEdit>(control)) {
    static_cast<TUlvekEdit*>(control)->SetModified(flag);
  } else if (auto* combo = qobject_cast<TUlvekComboList*>(control)) {
    combo->SetModified(flag);
  } else if (auto* check = qobject_cast<TUlvekCheckBox*>(control)) {
    check->SetModified(flag);
  }
}

void TUlvekAppForm::SetControlsModified(const std::vector<QObject*>& controls, bool flag) {
  for (QObject* c : controls) SetControlModified(c, flag);
}

// Untranslated forms borrow the help caption that the main form already shows. The main form
// itself has nothing to copy from and returns.
void TUlvekAppForm::CopyHelpCaption() {
  TUlvekAppForm* main = MainAppForm();
  if (!main || main == this || !main->HelpButton() || !HelpButton()) return;
  HelpButton()->SetCaption(main->HelpButton()->Caption());
  HelpButton()->resize(main->HelpButton()->width(), HelpButton()->height());
}

void TUlvekAppForm::SizeHelpButton() {
  TUlvekQuickButton* help = HelpButton();
  if (!help) return;
  QFont f = help->font();
  // The font is set before the caption is measured, since the width below depends on it.
  f.setPointSize(10);
  help->setFont(f);
  const double factor = GetScaleFactor(this);
  // At factor 1.5 with a caption 40 wide this gives 42 + 40 + 8 = 90; the 7.5 of the last part is
  // rounded to the even 8.
  const int width = static_cast<int>(RoundHalfEven(28 * factor)) + help->GetCaptionWidth() +
                    static_cast<int>(RoundHalfEven(5 * factor));
  help->resize(width, help->height());
}

void TUlvekAppForm::ShowHintInStatus(QObject* sender) {
  if (!StatusBar() || !sender) return;
  QString caption;
  if (IsExactly<QAction>(sender) || IsExactly<TMenuItem>(sender)) {
    caption = ControlHint(sender);
  } else if (auto* slider = qobject_cast<QSlider*>(sender)) {
    // A slider shows its current value after the hint, such as "Zoom 75%".
    caption = slider->toolTip() + " " + QString::number(slider->value()) + "%";
  } else {
    caption = ControlHint(sender);
  }
  SetStatusText(caption, MessagePanel);
}

void TUlvekAppForm::CaptionBarMouseMove() {
  if (!StatusBar()) return;
  if (TLabelPanel* p = StatusBar()->GetPanel(MessagePanel)) p->SetCaption(QString());
}

void TUlvekAppForm::RouteHintsToStatusBar() {
  if (StatusBar()) SetStatusHints(this, FormHintHandler(), this);
}

void TUlvekAppForm::HintInStatusBar(QObject* control) { SetStatusHint(control, FormHintHandler(), this); }

void TUlvekAppForm::AddUlvekPanel(const std::vector<int>& widths, bool spacer, int variant) {
  // A form gets at most one such panel. The test for empty widths also protects the size minus one
  // below, which would wrap around for an unsigned zero.
  if (ButtonPanel() || widths.empty()) return;
  if (spacer) {
    spacer_ = new TLabelPanel(this);
    spacer_->resize(spacer_->width(), 10);
    SetAlign(spacer_, TAlign::alTop);
    spacer_->show();
  }
  auto* panel = new TUlvekPanel(this);
  panel->setObjectName(QStringLiteral("UlvekPanel"));
  panel->resize(panel->width(), 110);
  TAlignLayout* layout = TAlignLayout::Of(this);
  // The layout orders controls by position; a y of -1 sorts these before the new panel.
  for (QWidget* w : std::initializer_list<QWidget*>{TopPanel(), TabSet()})
    if (w) layout->SetPosition(w, QPoint(w->x(), -1));  // stays above the panel
  const size_t last = widths.size() - 1;
  for (size_t i = 0; i <= last; ++i) {
    TLabelPanel* sub = panel->GetPanel(panel->AddPanel());
    if (!sub) continue;
    TAlignLayout* subLayout = TAlignLayout::Of(panel);
    // The last sub-panel fills the remaining room, so its entry in widths only counts as a panel:
    // {200, 100, 50} gives 200, 100 and the rest.
    if (i == last) {
      QMargins m = subLayout->Margins(sub);
      m.setRight(0);
      subLayout->SetMargins(sub, m);
      subLayout->SetAlign(sub, TAlign::alClient);
    } else {
      sub->resize(widths[i], sub->height());
    }
  }
  panel->show();
  // Makes ButtonPanel return the new panel, which the styling below relies on.
  FindFormControls();
  const TUlvekColors theme = Theme();
  ApplyThemeToControls(theme, {ButtonPanel()}, {variant});
  ApplyThemeToControls(theme, {spacer_}, {1});
}

void TUlvekAppForm::AddTabSet(const std::vector<RawUTF8>& names, std::function<void()> onChange, QMenu* menu) {
  if (TabSet() || names.empty()) return;
  auto* tabs = new TUlvekTabSet(this);
  tabs->OnChange = std::move(onChange);
  tabs->DropDownMenu = menu;
  SetAlignMargins(tabs, QMargins(1, 0, 0, 1));
  SetAlign(tabs, TAlign::alTop);
  // Both controls are aligned to the top, so their order is set explicitly with the panel above
  // the tabs.
  if (TopPanel()) StackTopControls({TopPanel(), tabs});
  ApplyThemeToControls(Theme(), {tabs}, {0});
  // Rounds halves to even: factor 1.5 gives 34.5 and so a height of 34.
  tabs->resize(tabs->width(), static_cast<int>(RoundHalfEven(23 * GetScaleFactor(this))));
  // The names can come as separate entries or as one JSON array in the first entry: a single text
  // ["A","B"] makes two tabs, and entries after it are not read.
  const TRawUTF8Array list = IsJSONArrayText(names[0]) ? TextToRawUTF8Array(names[0]) : TRawUTF8Array(names);
  for (const RawUTF8& name : list) tabs->AddTab(UTF8ToText(name));
  tabs->SetActiveTabIndex(0);
  tabs->show();
  FindFormControls();
}

void TUlvekAppForm::HelpButtonClick() {
  if (!DataModul) return;
  bool callHelp = false;
  DataModul->ShowHelp(2, HelpContext, callHelp);
}

// A call that arrives while a change is under way returns 0 and does nothing. Otherwise the result
// is 1, even when the density is the same as before.
int TUlvekAppForm::DPIChanged(int newDpi) {
  if (InDPIChange) return 0;
  InDPIChange = true;
  const int old = PixelsPerInch();
  if (newDpi != old) {
    ChangeDPI(old, newDpi);
    if (OnAfterDPIChanged) OnAfterDPIChanged(this);
  }
  InDPIChange = false;
  return 1;
}

void TUlvekAppForm::ChangeDPI(int oldDpi, int newDpi) {
  if (oldDpi == newDpi) return;
  // The earlier state is remembered rather than assumed to be on, and is put back on both the
  // normal and the failing path.
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  try {
    ApplyPPI(newDpi);
    if (OnBeforeDPIChange) OnBeforeDPIChange(this);
    // the theme again, for the new density
    if (DataModul && DataModul->State()) {
      TUlvekColors colors;
      LoadColorTheme(colors, static_cast<int>(DataModul->AppSetting.Motiv));
      // Stored before the fix-up below, because Theme reads the active colours from the state.
      DataModul->State()->SetActiveColors(colors);
    }
    CaptionBar()->AdjustHeight();
    SizeHelpButton();
    FixupAfterScale(this);
    // the other application windows on the same monitor follow
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* other = qobject_cast<TUlvekAppForm*>(w);
      if (!other || other == this) continue;
      // Compares densities: with newDpi 144, a form at 96 on a 144 screen is scaled, while one
      // already at 144 or on a 96 screen is passed over.
      if (GetMonitorDpi(other->screen()) != newDpi || other->PixelsPerInch() == newDpi) continue;
      other->ApplyPPI(newDpi);
      other->FixupAfterScale(this);
    }
  } catch (...) {
    setUpdatesEnabled(updates);
    throw;
  }
  setUpdatesEnabled(updates);
}

// Works on two forms: fonts, the event and the status bar belong to this form, while the size
// limit at the end applies to the scaled one, which can be another form.
void TUlvekAppForm::FixupAfterScale(TUlvekAppForm* scaled) {
  if (objectName() == QStringLiteral("SetupForm")) return;
  if (OnDPIChanged) OnDPIChanged(scaled);
  const TUlvekColors theme = Theme();
  for (QWidget* o : findChildren<QWidget*>()) {
    // Widgets inside another window are left to that window. Windows themselves pass, so that
    // child forms reach the branch below.
    if (o->window() != this && !o->isWindow()) continue;  // inside another window
    if (IsExactly<TUlvekTabSet>(o) || IsExactly<TUlvekSVGButton>(o) || IsExactly<TUlvekCheckBox>(o)) {
      auto* w = static_cast<QWidget*>(o);
      QFont f = w->font();
      SetThemeFont(theme, w, f, -1, GetControlPPI(w));
      w->setFont(f);
    } else if (auto* form = qobject_cast<TUlvekAppForm*>(o); form && form->parentWidget() &&
                                                             form->parentWidget()->window() == this &&
                                                             form->objectName() != "SetupForm") {
      // findChildren also returns forms nested deeper. The test on the parent's window lets each
      // form handle only those it directly owns, so none is done twice.
      form->FixupAfterScale(scaled);
    }
  }
  // The large y makes the status bar sort after its siblings, which keeps it at the lower edge.
  if (StatusBar()) TAlignLayout::Of(this)->SetPosition(StatusBar(), QPoint(StatusBar()->x(), 10000));
  if (!scaled || !scaled->screen()) return;
  const QRect area = scaled->screen()->availableGeometry();
  if (area.height() < scaled->height()) {
    // Qt does not resize a widget below its minimum, so the minimum gives way first: with 1040
    // available, a form 1100 high with a minimum of 1080 gets 1040 for both.
    if (scaled->minimumHeight() > area.height()) scaled->setMinimumHeight(area.height());
    scaled->resize(scaled->width(), area.height());
  }
  if (area.width() < scaled->width()) scaled->resize(area.width(), scaled->height());
}

}  // namespace ulvek
