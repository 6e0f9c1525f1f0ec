/*
 * A single-line edit whose user input passes through the rules of an edit type before it reaches
 * the text. Typed characters go to TypeChar, pasted text, middle-click selections and input-method
 * commits share InsertThroughPasteRules, and leaving the field runs ExitText; each reads a fresh
 * copy of the setup from RuleSetup, and errors go out through Report. SetEditType chooses the type
 * and with it the glyph buttons, spin arrows, echo mode and alignment. The edit also steers a
 * caption label that is its sibling, shows a pop-up for text too long for the field, and paints
 * its own frame, hint and disabled look.
 */
#include "controls/UlvekEdit.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include "controls/Dpi.h"
#include "controls/Glyphs.h"
#include "data/numbers/DateUtils.h"
#include "platform/Rounding.h"
#include "platform/Seams.h"

// Exported by Qt Widgets (a friend of QWidget) and the one way to read
// whether a widget is inside its destructor.
Q_WIDGETS_EXPORT QWidgetData* qt_qwidget_data(QWidget* widget);

namespace ulvek {

namespace {

// True while the widget or one of its ancestors is being destroyed: the
// window's own parts are gone by then, so no rule or handler may run.
bool InDestruction(const QWidget* w) {
  // The widget itself is tested first, then each parent up to the top; a null pointer gives false.
  for (; w; w = w->parentWidget())
    if (qt_qwidget_data(const_cast<QWidget*>(w))->in_destructor) return true;
  return false;
}

// QLineEdit's maximum length when nobody set one.
constexpr int kUnlimitedLength = 32767;

}  // namespace

// No value means the platform has no mouse selection, as opposed to an empty selection, which
// comes back as an empty string.
std::optional<QString> ISelectionClipboard::TDefault::Text() {
  const QClipboard* clip = QApplication::clipboard();
  if (!clip->supportsSelection()) return std::nullopt;
  return clip->text(QClipboard::Selection);
}

TUlvekEdit::TUlvekEdit(QWidget* parent) : TUlvekEdit(parent, TLabelMaking::WithEdit) {}

// With WithEdit the label exists at once. Otherwise FLabelPending is set, label settings made
// meanwhile are only remembered, and MakeLabel creates the label and applies them when it is first
// asked for.
TUlvekEdit::TUlvekEdit(QWidget* parent, TLabelMaking making)
    : TButtonedEdit2(parent), FFormat(DesktopTextContext().Formats) {
  if (making == TLabelMaking::WithEdit) {
    FLabel = new TMYBoundLabel(parent);
    FLabel->setBuddy(this);
    if (!parent) FLabel->hide();
  } else {
    FLabelPending = true;
  }
  // paintEvent draws the frame, so QLineEdit's own must stay off.
  setFrame(false);
  setAcceptDrops(false);  // dropped text would pass by the rules
  LeftButton()->Glyph->PaintOverride = [this](TEditButton::TGlyph* g, QPainter& p) { PaintGlyph(g, p, true); };
  RightButton()->Glyph->PaintOverride = [this](TEditButton::TGlyph* g, QPainter& p) { PaintGlyph(g, p, false); };
  RightButton()->Glyph->OnClick = [this] { RightClicked(); };
  // The hint for an empty field and the disabled text are drawn by paintEvent across the field, so
  // a change of text has to repaint it whole.
  connect(this, &QLineEdit::textChanged, this, [this] { update(); });
}

// The pop-up is created without a parent and the label is a child of the edit's parent, so neither
// would be deleted along with the edit.
TUlvekEdit::~TUlvekEdit() {
  delete FEnhanced.data();
  delete FLabel.data();
}

// --- long-text pop-up ---

bool TUlvekEdit::TextFits(const QString& text, int textWidth, int areaWidth, int leftMargin, int rightMargin,
                          bool force) {
  // Blank text counts as fitting even when force is set, so an empty field never opens the pop-up.
  if (text.trimmed().isEmpty()) return true;
  if (force) return false;
  // UpdateTextMargins gives at most 4 without a button, so a margin above 5 means a button is
  // there and the area is counted wider. Text 100 wide in an area of 96 fits with a right margin
  // of 23 (100 < 106) but not with one of 2. Equal widths do not fit.
  if (leftMargin > 5) areaWidth += 5;
  if (rightMargin > 5) areaWidth += 10;
  return textWidth < areaWidth;
}

void TUlvekEdit::HideEnhancedContent() {
  // Timer and pop-up are made on first need, so both may still be null here.
  if (FEnhancedTimer) FEnhancedTimer->stop();
  if (FEnhanced) FEnhanced->hide();
}

void TUlvekEdit::UpdateEnhancedContent() {
  if (!ShowEnhancedContent) return;
  const QMargins m = textMargins();
  // The 2 is one pixel of frame on each side.
  const int area = width() - 2 - m.left() - m.right();
  if (TextFits(text(), fontMetrics().horizontalAdvance(text()), area, m.left(), m.right(), ForceEnhancedContent)) {
    HideEnhancedContent();
    return;
  }
  QString shown = text();
  // The handler may replace the text for the pop-up only; the field keeps its own. Emptying it
  // means nothing new is shown.
  if (OnShowEnhancedText) OnShowEnhancedText(this, shown);
  if (shown.isEmpty()) return;
  if (!FEnhanced) {
    // A window of its own can reach beyond the edit's window, which is why its position is given
    // in global coordinates.
    FEnhanced = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    FEnhanced->setObjectName(QStringLiteral("EnhancedForm"));
    FEnhancedText = new QLabel(FEnhanced);
    FEnhancedText->setWordWrap(true);
    FEnhancedText->setMargin(4);
    // Markup in the user's text is shown as typed instead of being interpreted.
    FEnhancedText->setTextFormat(Qt::PlainText);
    FEnhancedTimer = new QTimer(this);
    connect(FEnhancedTimer, &QTimer::timeout, this, [this] {
      // follow the window when it moves
      const QPoint pos = window()->pos();
      // This also closes the pop-up when focus went away without counting as a field exit, a case
      // in which focusOutEvent leaves it open.
      if (!hasFocus() || !isVisible()) {
        HideEnhancedContent();
        return;
      }
      // A moved window is followed every 100 ms; once two checks find the same position the timer
      // slows to 500 ms.
      if (pos != FFormPos) {
        FFormPos = pos;
        FEnhanced->move(mapToGlobal(QPoint(-2, height())));
        FEnhancedTimer->setInterval(100);
      } else {
        FEnhancedTimer->setInterval(500);
      }
    });
  }
  FEnhanced->setStyleSheet(
      QStringLiteral("QWidget#EnhancedForm { border: 1px solid %1; }").arg(ToQColor(FocusColor).name()));
  FEnhancedText->setFont(font());
  FEnhancedText->setText(shown);
  // The width must be fixed before adjustSize, since the height of the wrapped text follows from
  // it.
  FEnhancedText->setFixedWidth(width());
  FEnhancedText->adjustSize();
  FEnhanced->resize(width(), FEnhancedText->height() + 3);
  // A pop-up already on screen only gets its new text and size; its position and timer go on as
  // they are.
  if (!FEnhanced->isVisible()) {
    FFormPos = window()->pos();
    FEnhanced->move(mapToGlobal(QPoint(-2, height())));
    FEnhanced->show();
    FEnhancedTimer->start(100);
  }
}

void TUlvekEdit::keyReleaseEvent(QKeyEvent* e) {
  // The release of Enter must not reopen the pop-up, for the press may just have moved the focus
  // on.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
  TButtonedEdit2::keyReleaseEvent(e);
  UpdateEnhancedContent();
}

void TUlvekEdit::mouseReleaseEvent(QMouseEvent* e) {
  // Handled here without calling the base class, whose own selection paste would put the text in
  // past the rules.
  if (e->button() == Qt::MiddleButton) {
    // the selection paste of X11 desktops
    if (rect().contains(e->position().toPoint())) {
      if (const std::optional<QString> selected = TSeam<ISelectionClipboard>::Get()->Text())
        InsertThroughPasteRules(*selected);
    }
    e->accept();
    return;
  }
  TButtonedEdit2::mouseReleaseEvent(e);
  UpdateEnhancedContent();
  update();
}

void TUlvekEdit::SetEditType(TEditControlType type) {
  // The same type is applied again only if its valid characters were changed since, which puts the
  // type's own set back.
  if (type == FSetup.Type && FSetup.ValidChars == QString::fromLatin1(EditTypeInfo(type).ValidChars)) return;
  const TEditTypeInfo& info = EditTypeInfo(type);
  // ForType builds a fresh setup, so the settings that belong to this field and not to its type
  // are saved here and written back below.
  const int maxLength = FSetup.MaxLength;
  const QString caption = FSetup.LabelCaption;
  const TExtendedFloatInfo efi = FSetup.EFI;
  const int minValue = FSetup.MinValue, maxValue = FSetup.MaxValue;
  const bool allowNull = FSetup.AllowNumericNullValue;
  FSetup = TEditSetup::ForType(type);
  FSetup.MaxLength = maxLength;
  FSetup.LabelCaption = caption;
  FSetup.EFI = efi;
  FSetup.MinValue = minValue;
  FSetup.MaxValue = maxValue;
  FSetup.AllowNumericNullValue = allowNull;
  setReadOnly(info.ReadOnly);
  if (info.NoTabStop) setFocusPolicy(Qt::ClickFocus);
  setEchoMode(info.Password ? QLineEdit::Password : QLineEdit::Normal);
  setAlignment(info.RightAligned ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
  if (type == TEditControlType::AeUnlock) {
    QFont f = font();
    f.setItalic(true);
    setFont(f);
  }
  // The pointers must be null for other types: key handling, PlaceGlyphs and UpdateTextMargins
  // take a non-null FSpinUp as the sign of a spin edit.
  delete FSpinUp;
  delete FSpinDown;
  FSpinUp = FSpinDown = nullptr;
  if (type == TEditControlType::AESpin) {
    FSpinUp = new QToolButton(this);
    FSpinDown = new QToolButton(this);
    FSpinUp->setArrowType(Qt::UpArrow);
    FSpinDown->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {FSpinUp, FSpinDown}) {
      // A click on an arrow leaves the focus in the edit, so it does not run the exit rules.
      b->setFocusPolicy(Qt::NoFocus);
      b->setAutoRaise(true);
      b->show();
    }
    connect(FSpinUp, &QToolButton::clicked, this, [this] { SpinBy(1); });
    connect(FSpinDown, &QToolButton::clicked, this, [this] { SpinBy(-1); });
    setText(QStringLiteral("0"));
  }
  // The order matters: PlaceGlyphs sizes only visible buttons, and UpdateTextMargins then reads
  // the widths it has set.
  RightButton()->SetVisible(*info.RightResource != 0);
  LeftButton()->SetVisible(*info.LeftResource != 0);
  PlaceGlyphs();
  UpdateTextMargins();
  update();
}

// --- values ---

QVariant TUlvekEdit::Value() const { return EditValueOf(FSetup, text(), FFormat); }
// Values set by the program go straight to setText: no typing or paste rule runs and the modified
// mark stays as it was.
void TUlvekEdit::SetValue(const QVariant& value) { setText(EditTextOfValue(value, FFormat)); }
QDate TUlvekEdit::Date() const { return ParseEditDate(text(), FFormat); }
void TUlvekEdit::SetDate(const QDate& date) {
  // An invalid date and ZeroDate both empty the field.
  setText(date.isValid() && date != ZeroDate() ? FormatDate(date, FFormat) : QString());
}

void TUlvekEdit::Report(const std::optional<TEditErrorReport>& error) {
  if (error && onError && !InDestruction(this)) onError(this, error->Message, error->Code);
}

// The rules get a copy that reflects the present state: the caption as the label shows it, and
// QLineEdit's maximum length when one was set. After setMaxLength(10) the rules use 10; at the
// default of 32767 the setup's own MaxLength stands.
TEditSetup TUlvekEdit::RuleSetup() const {
  TEditSetup s = FSetup;
  if (FLabel) s.LabelCaption = FLabel->text();
  if (maxLength() < kUnlimitedLength) s.MaxLength = maxLength();
  return s;
}

// Checks the text as it is and reports an error without correcting it; the empty QChar stands for
// no key being typed.
bool TUlvekEdit::ValidateText() {
  if (EditTypeInfo(FSetup.Type).Validator == TEditValidator::None) return true;
  const TValidation v = RunValidator(RuleSetup(), true, text(), QChar(), FFormat);
  Report(v.Error);
  return v.Valid;
}

void TUlvekEdit::SetModified(bool v) {
  // The mark is kept even with ShowModified off; only the label colour depends on that switch.
  FModified = v;
  if (ShowModified) ApplyLabelColor(v ? ModifiedColor : FLabelColor);
}

// --- keys ---

void TUlvekEdit::MoveFocus(bool previous) {
  // posted, as the dialog's next-control message was
  QPointer<TUlvekEdit> self(this);
  // The focus changes only after the current key event is finished, so the exit rules do not run
  // in the middle of keyPressEvent.
  QTimer::singleShot(0, this, [self, previous] {
    if (self) self->focusNextPrevChild(!previous);
  });
}

void TUlvekEdit::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  // Paste is caught first, before QLineEdit could insert the clipboard by itself.
  if (e->matches(QKeySequence::Paste)) {
    PasteFromClipboard();
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down) {
    if (FSpinUp && (key == Qt::Key_Up || key == Qt::Key_Down)) {
      SpinBy(key == Qt::Key_Up ? 1 : -1);
      return;
    }
    int k = key;
    // A handler that sets k to 0 keeps the focus here. Another value has no effect on the
    // direction, which follows the real key: Up goes back, Down and Enter go forward.
    if (OnKeyDown) OnKeyDown(this, k);
    if (k != 0 && EnableNextControl) MoveFocus(key == Qt::Key_Up);
    return;
  }
  if (key == Qt::Key_Escape) {
    e->ignore();  // the parent (a dialog) closes
    return;
  }
  if (OnKeyDown) {
    // the handler sees every other key first too; 0 means it took the key
    int k = key == Qt::Key_Backspace ? 8 : key == Qt::Key_Delete ? 46 : key;
    OnKeyDown(this, k);
    if (k == 0) return;
  }
  // For such types one press empties the whole field instead of deleting a character.
  if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && FSetup.ButtonShortcut) {
    clear();
    SetModified(true);
    return;
  }
  const QString t = e->text();
  // AltGr arrives as Ctrl+Alt on some platforms, and characters typed with it must still count as
  // typing; only Ctrl without Alt marks a shortcut.
  const bool ctrlAlone = (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier;
  if (t.size() == 1 && !ctrlAlone && key != Qt::Key_Delete && key != Qt::Key_Tab && key != Qt::Key_Backtab) {
    const QChar c = t[0];
    if (c == QLatin1Char('\b') || c.unicode() >= 0x20 || c == QLatin1Char('\r')) {
      // A selection is described by its start and length, whichever end the caret is on: in
      // "12345" with "34" selected the state holds 2 and 2, and the rules replace that part.
      const TEditState state{text(), hasSelectedText() ? selectionStart() : cursorPosition(),
                             static_cast<int>(selectedText().size())};
      const TCharResult r = TypeChar(RuleSetup(), state, c, FFormat);
      if (r.Action == TCharAction::RightButton) {
        RightClicked();
      } else if (r.Action == TCharAction::SetText) {
        // setText puts the caret at the end and clears the undo history, so it is skipped for
        // equal text and the caret is set after it.
        if (r.Text != text()) setText(r.Text);
        setCursorPosition(r.Caret);
        if (r.Modified && !isReadOnly()) SetModified(true);
      }
      if (r.NextControl) MoveFocus(false);
      update();
      return;
    }
    return;  // other control characters are dropped
  }
  const QString before = text();
  TButtonedEdit2::keyPressEvent(e);
  // The base class handles these keys without telling whether they changed something, so the text
  // is compared with its state before.
  if (text() != before && !isReadOnly()) SetModified(true);  // Delete, cut
}

void TUlvekEdit::PasteFromClipboard() { InsertThroughPasteRules(QApplication::clipboard()->text()); }

void TUlvekEdit::InsertThroughPasteRules(const QString& text) {
  // The one gate for text inserted in bulk; a read-only field takes nothing, whichever way the
  // text came.
  if (isReadOnly() || text.isEmpty() || InDestruction(this)) return;
  QString clip = text;
  // The handler may rewrite the text before the rules see it.
  if (OnPaste) OnPaste(this, clip);
  const TEditState state{this->text(), hasSelectedText() ? selectionStart() : cursorPosition(),
                         static_cast<int>(selectedText().size())};
  const TPasteResult r = PasteText(RuleSetup(), state, clip, FFormat);
  if (r.Accepted) {
    // Marked before setText, so a listener of textChanged already finds the field modified.
    SetModified(true);
    setText(r.Text);
    setCursorPosition(r.Caret);
  }
  // Reported in both cases, since an accepted paste may carry an error as well.
  Report(r.Error);
}

void TUlvekEdit::inputMethodEvent(QInputMethodEvent* e) {
  if (e->commitString().isEmpty()) {
    TButtonedEdit2::inputMethodEvent(e);
    return;
  }
  // The composing text is cleared as usual; what the input method commits
  // is inserted like a paste of it.
  QInputMethodEvent rest(e->preeditString(), e->attributes());
  // The replacement start is relative to the caret. With the caret at 5, start -2 and length 2,
  // positions 3 and 4 are selected, and the paste then replaces them.
  if (e->replacementLength() > 0) {
    const int from = std::max(0, cursorPosition() + e->replacementStart());
    setSelection(from, e->replacementLength());
  }
  TButtonedEdit2::inputMethodEvent(&rest);
  InsertThroughPasteRules(e->commitString());
  e->accept();
}

void TUlvekEdit::contextMenuEvent(QContextMenuEvent* e) {
  // Qt's own menu, with its Paste going through the paste rules.
  QMenu* menu = createStandardContextMenu();
  // popup returns at once, so the menu has to delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QString pasteText = QLineEdit::tr("&Paste");
  for (QAction* a : menu->actions()) {
    // The text is compared by its beginning because the action's text may carry the shortcut after
    // the name.
    if (a->objectName() != QLatin1String("edit-paste") && !a->text().startsWith(pasteText)) continue;
    // Without this QLineEdit's own paste would run too and insert the text past the rules.
    a->disconnect(this);
    connect(a, &QAction::triggered, this, &TUlvekEdit::PasteFromClipboard);
  }
  menu->popup(e->globalPos());
}

// --- focus ---

void TUlvekEdit::focusInEvent(QFocusEvent* e) {
  // The label is set off by contrast while the field has the focus, with a smaller step for the
  // modified colour; focusOutEvent restores the plain colour on a field exit.
  ApplyLabelColor(
      ContrastColor(ShowModified && FModified ? ModifiedColor : FLabelColor, ShowModified && FModified ? 15 : 25));
  TButtonedEdit2::focusInEvent(e);
  UpdateEnhancedContent();
}

bool TUlvekEdit::IsFieldExit(const QFocusEvent* e) const {
  // A menu, a pop-up or a switch to another window takes the focus only for a while, so the text
  // must not be corrected yet.
  switch (e->reason()) {
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::MenuBarFocusReason: return false;
    default: break;
  }
  if (InDestruction(this)) return false;
  // The new focus widget is already set while the old one hears of its loss.
  const QWidget* next = QApplication::focusWidget();
  // Only a move to another widget of the same window is an exit. The calendar is a window of its
  // own, so opening it does not count.
  return next && next != this && next->window() == window();
}

void TUlvekEdit::focusOutEvent(QFocusEvent* e) {
  if (!IsFieldExit(e)) {
    TButtonedEdit2::focusOutEvent(e);
    return;
  }
  const TExitResult r = ExitText(RuleSetup(), text(), FFormat);
  // The corrected text is set before the report, so an error handler reads the corrected field.
  // The correction does not set the modified mark.
  if (r.Text != text()) setText(r.Text);
  Report(r.Error);
  TButtonedEdit2::focusOutEvent(e);
  ApplyLabelColor(ShowModified && FModified ? ModifiedColor : FLabelColor);
  HideEnhancedContent();
}

// --- right button ---

void TUlvekEdit::RightClicked() {
  switch (FSetup.Type) {
    case TEditControlType::AEPassword:
      setEchoMode(echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
      update();
      return;
    case TEditControlType::AEPath: {
      QString start = text().trimmed();
      if (start.isEmpty()) start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
      const QString dir = QFileDialog::getExistingDirectory(this, FLabel ? FLabel->text() : QString(), start);
      // A cancelled dialog returns an empty path and leaves the text alone.
      if (!dir.isEmpty()) {
        setText(dir);
        SetModified(true);
      }
      return;
    }
    case TEditControlType::AeUnlock: {
      // This is the new state: a writable field becomes locked and a locked one writable. Edit,
      // setup, focus policy and italic font must change together, as the rules read the setup and
      // not the widget.
      const bool locked = !isReadOnly();
      setReadOnly(locked);
      FSetup.ReadOnly = locked;
      setFocusPolicy(locked ? Qt::ClickFocus : Qt::StrongFocus);
      QFont f = font();
      f.setItalic(locked);
      setFont(f);
      return;
    }
    case TEditControlType::AEDate: ShowCalendar(); return;
    default:
      if (OnRightButtonClick) OnRightButtonClick(this);
      return;
  }
}

void TUlvekEdit::ShowCalendar() {
  // The button works as a switch: a second click closes an open calendar.
  if (FCalendar && FCalendar->isVisible()) {
    FCalendar->hide();
    return;
  }
  if (!FCalendar) {
    // A child of the edit, and so deleted with it, though the pop-up flag makes it a window placed
    // in global coordinates.
    FCalendar = new QCalendarWidget(this);
    FCalendar->setWindowFlags(Qt::Popup);
    FCalendar->setGridVisible(true);
    connect(FCalendar, &QCalendarWidget::clicked, this, [this](const QDate& d) {
      setText(FormatDate(d, FFormat));
      if (!isReadOnly()) SetModified(true);
      FCalendar->hide();
    });
  }
  const QDate d = Date();
  FCalendar->setSelectedDate(d.isValid() ? d : QDate::currentDate());
  FCalendar->adjustSize();
  const QPoint below = mapToGlobal(QPoint(0, height() - 2));
  // A calendar wider than the edit starts 2 pixels left of it; otherwise the right edges meet. An
  // edit 300 wide and a calendar of 250 give an offset of 50.
  const int left = width() < FCalendar->width() ? below.x() - 2 : below.x() + width() - FCalendar->width();
  FCalendar->move(left, below.y());
  FCalendar->show();
  FCalendar->setFocus();
}

void TUlvekEdit::SpinBy(int delta) {
  // Without a result from SpinStep, both the text and the modified mark stay as they are.
  if (const auto t = SpinStep(text(), delta, FSetup.MinValue, FSetup.MaxValue)) {
    setText(*t);
    SetModified(true);
  }
}

// --- label ---

TMYBoundLabel* TUlvekEdit::LabelCaption() const { return const_cast<TUlvekEdit*>(this)->MakeLabel(); }

TMYBoundLabel* TUlvekEdit::MakeLabel() {
  if (!FLabelPending) return FLabel;
  // Cleared before the remembered settings are applied, so from here on they go to the label
  // itself. The label is made once only.
  FLabelPending = false;
  QWidget* parent = parentWidget();
  auto* label = new TMYBoundLabel(parent);
  FLabel = label;
  label->setBuddy(this);
  if (!parent) {
    label->hide();
  } else {
    // stacked right above the edit, as a label made with it is
    const QObjectList& siblings = parent->children();
    // The order of the children is the stacking order, and the new label is last, on top. With
    // edit, A, label it is put under A, giving edit, label, A. With no widget after the edit it is
    // already in place.
    for (qsizetype i = siblings.indexOf(this) + 1; i > 0 && i < siblings.size(); ++i) {
      auto* w = qobject_cast<QWidget*>(siblings[i]);
      if (!w || w == label) continue;
      label->stackUnder(w);
      break;
    }
  }
  // The settings that came in while the label was pending are applied now.
  if (FLabelDisabledColor) label->DisabledColor = *FLabelDisabledColor;
  if (FLabelShownColor) ApplyLabelColor(*FLabelShownColor);
  if (FLabelEnabledChanged) {
    label->setEnabled(isEnabled());
    QFont f = label->font();
    f.setItalic(!isEnabled());
    label->setFont(f);
  }
  PlaceLabel();
  return label;
}

void TUlvekEdit::SetLabelDisabledColor(TColor c) {
  if (FLabelPending) FLabelDisabledColor = c;
  else if (FLabel) FLabel->DisabledColor = c;
}

void TUlvekEdit::ApplyLabelColor(TColor c) {
  // The last colour is kept for MakeLabel, as there is no label yet to paint.
  if (FLabelPending) FLabelShownColor = c;
  if (!FLabel) return;
  QPalette pal = FLabel->palette();
  pal.setColor(QPalette::WindowText, ToQColor(c));
  FLabel->setPalette(pal);
}

void TUlvekEdit::SetLabelPosition(TLabelPosition p) {
  FLabelPosition = p;
  PlaceLabel();
}
void TUlvekEdit::SetLabelSpacing(int spacing) {
  FLabelSpacing = spacing;
  PlaceLabel();
}
void TUlvekEdit::SetLabelColor(TColor c) {
  FLabelColor = c;
  ApplyLabelColor(c);
}

void TUlvekEdit::SetLabelParentLeft(int left) {
  FLabelParentLeft = left;
  if (FLabel) FLabel->update();
}

void TUlvekEdit::SetFlat(bool on) {
  FFlat = on;
  update();
}

void TUlvekEdit::SetUseFontForImage(bool on) {
  FUseFontForImage = on;
  LeftButton()->Glyph->update();
  RightButton()->Glyph->update();
}

void TUlvekEdit::UpdateButtons() {
  PlaceGlyphs();
  UpdateTextMargins();
  if (LeftButton()->Visible()) LeftButton()->Glyph->update();
  if (RightButton()->Visible()) RightButton()->Glyph->update();
}

void TUlvekEdit::PlaceLabel() {
  if (!FLabel) return;
  // The label must share the edit's parent, because the positions below are in that parent's
  // coordinates.
  if (FLabel->parentWidget() != parentWidget()) FLabel->setParent(parentWidget());
  FLabel->adjustSize();
  const QRect r = geometry();
  const int lw = FLabel->width(), lh = FLabel->height();
  // With the edit's top at 40, a label 15 high and spacing 3, lpAbove puts the label at 22. For
  // lpLeft a non-zero FLabelParentLeft replaces the left position worked out from the label's
  // width and the spacing.
  switch (FLabelPosition) {
    case TLabelPosition::lpAbove: FLabel->move(r.left(), r.top() - lh - FLabelSpacing); break;
    case TLabelPosition::lpBelow: FLabel->move(r.left(), r.top() + r.height() + FLabelSpacing); break;
    case TLabelPosition::lpLeft:
      FLabel->move(FLabelParentLeft != 0 ? FLabelParentLeft : r.left() - lw - FLabelSpacing,
                   r.top() + (r.height() - lh) / 2);
      break;
    case TLabelPosition::lpRight:
      FLabel->move(r.left() + r.width() + FLabelSpacing, r.top() + (r.height() - lh) / 2);
      break;
  }
}

void TUlvekEdit::moveEvent(QMoveEvent* e) {
  TButtonedEdit2::moveEvent(e);
  PlaceLabel();
}

void TUlvekEdit::showEvent(QShowEvent* e) {
  TButtonedEdit2::showEvent(e);
  if (parentWidget() && FLabel) {
    PlaceLabel();
    // A label without text stays hidden, even beside a visible edit.
    FLabel->setVisible(!FLabel->text().isEmpty());
  }
}

void TUlvekEdit::hideEvent(QHideEvent* e) {
  TButtonedEdit2::hideEvent(e);
  // The fixed left position holds only until the edit is hidden; it must be set again for the next
  // showing.
  FLabelParentLeft = 0;
  if (FLabel) FLabel->hide();
}

void TUlvekEdit::changeEvent(QEvent* e) {
  TButtonedEdit2::changeEvent(e);
  if (e->type() == QEvent::EnabledChange && FLabelPending) {
    FFlat = false;
    // Only the fact of a change is noted; MakeLabel reads the enabled state of its own moment.
    FLabelEnabledChanged = true;
    PlaceGlyphs();
  } else if (e->type() == QEvent::EnabledChange && FLabel) {
    FFlat = false;
    FLabel->setEnabled(isEnabled());
    QFont f = FLabel->font();
    f.setItalic(!isEnabled());
    FLabel->setFont(f);
    PlaceGlyphs();
  }
}

// --- glyphs and painting ---

QSize TUlvekEdit::GlyphSize(int defaultWidth, bool left, int editHeight, int ppi) {
  // A default width of 8 on the left gives 12, which is raised to 14; at 144 PPI that becomes 21,
  // and an edit height of 24 gives 30. In edits up to 20 high the height loses one pixel after
  // scaling.
  int w = defaultWidth + (left ? 4 : 6);
  if (w == 12) w = 14;
  const double s = ppi / 96.0;
  int h = static_cast<int>(RoundHalfEven(s * (editHeight - 4)));
  if (editHeight <= 20) h -= 1;
  return QSize(static_cast<int>(RoundHalfEven(s * w)), h);
}

void TUlvekEdit::PlaceGlyphs() {
  const TEditTypeInfo& info = EditTypeInfo(FSetup.Type);
  const int ppi = GetControlPPI(this);
  if (RightButton()->Visible()) {
    const QSize sz = GlyphSize(info.RightDefaultWidth, false, height(), ppi);
    RightButton()->Glyph->setGeometry(width() - sz.width() - 2, 2, sz.width(), sz.height());
  }
  if (LeftButton()->Visible()) {
    const QSize sz = GlyphSize(info.LeftDefaultWidth, true, height(), ppi);
    LeftButton()->Glyph->setGeometry(height() <= 20 && EnableFocus ? 2 : 1, 2, sz.width(), sz.height());
  }
  if (FSpinUp) {
    const int w = ScaleValue(14, GetScaleFactor(this));
    const int right = Rounded ? 3 : 2;
    // The lower arrow takes what the upper one leaves, so an odd height has no gap: 25 is split
    // into 12 and 13.
    FSpinUp->setGeometry(width() - w - right, 0, w, height() / 2);
    FSpinDown->setGeometry(width() - w - right, height() / 2, w, height() - height() / 2);
  }
}

void TUlvekEdit::UpdateTextMargins() {
  // Glyph widths are read here, so PlaceGlyphs has to run first. A left-aligned field with a right
  // glyph 20 wide gets a right margin of 2 + 21 = 23.
  const bool leftAligned = (alignment() & Qt::AlignRight) == 0;
  int left = leftAligned ? 3 : 2, right = leftAligned ? 2 : 4;
  if (LeftButton()->Visible()) left += LeftButton()->Glyph->width() + 1;
  if (RightButton()->Visible()) right += RightButton()->Glyph->width() + 1;
  if (FSpinUp) right += FSpinUp->width() + 4;
  setTextMargins(left, 0, right, 0);
  update();
}

void TUlvekEdit::resizeEvent(QResizeEvent* e) {
  TButtonedEdit2::resizeEvent(e);
  PlaceGlyphs();
  UpdateTextMargins();
  PlaceLabel();
}

void TUlvekEdit::PaintGlyph(TEditButton::TGlyph* glyph, QPainter& p, bool left) {
  const TEditTypeInfo& info = EditTypeInfo(FSetup.Type);
  const TEditGlyph& g =
      left ? (Rounded ? info.LeftGlyphRounded : info.LeftGlyph) : (Rounded ? info.RightGlyphRounded : info.RightGlyph);
  // A type without a character for this side and frame style paints nothing.
  if (g.Char == 0) return;
  const bool shiftDown = left ? info.LeftShiftDown : info.RightShiftDown;
  const int ppi = GetControlPPI(this);
  const double f = ppi / 96.0;
  const int size = PointsToPixels(g.Size + ImageSizeShift, ppi);
  int x, y;
  if (FUseFontForImage) {
    // Above 96 PPI the offsets are scaled and then adjusted by a pixel: 120 PPI gives 4 and 2 (2.5
    // rounds to the even 2), 144 PPI gives 5 and 4.
    x = ppi <= 96 ? 4 : static_cast<int>(RoundHalfEven(4 * f)) - 1;
    y = ppi <= 96 ? 2 : static_cast<int>(RoundHalfEven(2 * f)) + (ppi == 120 ? 0 : 1);
  } else {
    // a picture centred in the button; the type's offsets belong to the font glyph
    x = (glyph->width() - size) / 2 - g.X;
    y = std::max(1, static_cast<int>(RoundHalfEven((glyph->height() - size) / 2.0))) - g.Y;
  }
  // A hot glyph moves one pixel, down or to the left by type. The pressed shift applies only when
  // a right-button handler is set, for either glyph.
  if (glyph->State == TGlyphState::gsHot) {
    shiftDown ? ++y : --x;
  } else if (glyph->State == TGlyphState::gsPressed && OnRightButtonClick) {
    if (shiftDown) {
      y += 2;
    } else {
      ++x;
      ++y;
    }
  }
  const QRect r(x + g.X, y + g.Y, size, size);
  const QColor color = ToQColor(isEnabled() ? ImageColor : LightenColor(DisabledTextColor, 30));
  DrawGlyph(p, r, QString::fromLatin1(g.Font), g.Char, color, size, Qt::AlignLeft | Qt::AlignTop);
}

void TUlvekEdit::paintEvent(QPaintEvent* e) {
  TButtonedEdit2::paintEvent(e);
  QPainter p(this);
  const QRect client = rect();
  const QMargins m = textMargins();
  const QRect textArea = client.adjusted(1 + m.left(), 1, -1 - m.right(), -1);
  if (!isEnabled()) {
    // Covers what the base class has just painted, so that the text can be drawn again in the
    // disabled colour.
    p.fillRect(client.adjusted(1, 1, -1, -1), ToQColor(DisabledColor));
    p.setPen(ToQColor(DisabledTextColor));
    p.setFont(font());
    // The text is drawn by hand here, so the password has to be masked by hand too, with one star
    // per character.
    const QString shown = echoMode() == QLineEdit::Password ? QString(text().size(), QLatin1Char('*')) : text();
    p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  } else if (text().isEmpty() && !EmptyText.isEmpty()) {
    QFont f = font();
    f.setItalic(true);
    p.setFont(f);
    p.setPen(QColor(128, 128, 128));
    p.drawText(textArea.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, EmptyText);
  }
  // the frame
  const TColor fontColor = FromQColor(palette().color(QPalette::Text));
  p.setBrush(Qt::NoBrush);
  if (Rounded) {
    p.setRenderHint(QPainter::Antialiasing);
    const TColor c = !isEnabled()                ? LightenColor(DisabledTextColor, 55)
                     : hasFocus() && EnableFocus ? fontColor
                                                 : DarkenColor(RGBColor(218, 228, 235), 10);
    p.setPen(ToQColor(c));
    // Half a pixel inward puts the one-pixel pen on pixel centres, which keeps the antialiased
    // line sharp.
    p.drawRoundedRect(QRectF(client).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  } else if (!isEnabled()) {
    p.setPen(ToQColor(LightenColor(DisabledTextColor, 30)));
    // drawRect covers one pixel more than the rectangle's width and height, so both are reduced by
    // one to keep the right and bottom lines inside the widget.
    p.drawRect(client.adjusted(0, 0, -1, -1));
    p.setPen(ToQColor(LightenColor(DisabledTextColor, 55)));
    p.drawRect(client.adjusted(1, 1, -2, -2));
  } else if (hasFocus() && EnableFocus) {
    p.setPen(ToQColor(FocusColor));
    p.drawRect(client.adjusted(0, 0, -1, -1));
    // A second rectangle inside the first makes the focus frame two pixels thick.
    p.drawRect(client.adjusted(1, 1, -2, -2));
  } else {
    p.setPen(ToQColor(fontColor));
    p.drawRect(client.adjusted(0, 0, -1, -1));
  }
}

}  // namespace ulvek
