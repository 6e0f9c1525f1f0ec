/*
 * Builds a record's editor window at run time from the column list of its data set and takes in
 * the user's changes. The constructor creates the fixed panels, then InitControls loads the record
 * and calls BuildControl for each column to be edited, repeating translatable columns per
 * language; both share the running positions in TBuildState. Edits come back through OnChange,
 * ComboClick and OnJSONValueChange, which mark the form modified and keep the control's entry in
 * AllControls up to date. OpenRecordEditor runs the whole life: construct, show if the record
 * loaded, hand over the saved records, delete.
 */
#include "editors/EditDetailForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <exception>

#include "controls/AlignLayout.h"
#include "controls/Colors.h"
#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/EditPopupMenu.h"
#include "controls/HtmlLabel.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekScrollBox.h"
#include "controls/UlvekTabSet.h"
#include "controls/WindowUtils.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/TableRegistry.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "editors/EditDetailShared.h"
#include "editors/EditDetailTables.h"
#include "server/DataKeys.h"
#include "server/LanguageLists.h"
#include "server/RecordDocuments.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/StaticActions.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

namespace {

using editdetail::kLabelLeftProperty;
using editdetail::kNextTopProperty;
using json = nlohmann::ordered_json;

// The default width of a new edit.
constexpr int kDefaultEditWidth = 121;
constexpr int kComboHeight = 22;
// The property of an edit in a text or page box that follows the box's width.
constexpr const char* kAnchorRightProperty = "ulvekAnchorRight";

// The controls that follow their container's width: stretched, or moved along.
constexpr int kStretchRight = 1;
constexpr int kMoveRight = 2;
// The container width its children were last fitted to; FollowContainerWidth takes the difference
// from it.
constexpr const char* kKnownWidthProperty = "ulvekKnownWidth";

// Looks at direct children only. A child without the anchor property reads as 0 and stays as it
// is. A stretched child stops at its minimum width: 200 wide with a minimum of 180 and a change of
// -30 ends at 180, not 170.
void FollowWidthChange(QWidget* container, int change) {
  if (!container || change == 0) return;
  for (QWidget* child : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    const int mode = child->property(kAnchorRightProperty).toInt();
    if (mode == kStretchRight) child->resize(std::max(child->minimumWidth(), child->width() + change), child->height());
    else if (mode == kMoveRight) child->move(child->x() + change, child->y());
  }
}


// A document value as the text an edit shows.
QString ValueText(const json* value) {
  // A missing field and a JSON null both show as an empty edit. Unlike StoredText, the text is
  // meant for the screen: true becomes "1", and a fraction is written in the local number format.
  if (!value || value->is_null()) return {};
  if (value->is_string()) return QString::fromStdString(value->get<std::string>());
  if (value->is_boolean()) return value->get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
  if (value->is_number_integer()) return QString::number(value->get<int64_t>());
  if (value->is_number_float()) return EditNumberText(value->get<double>(), LocalFormatSettings());
  // Objects and arrays have no text form of their own and are shown as JSON.
  return QString::fromStdString(value->dump());
}

// A document value as stored text (strings without quotes).
RawUTF8 StoredText(const json* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return value->get<std::string>();
  // Numbers and booleans keep their JSON spelling, so true stays "true" and a fraction keeps its
  // point whatever the local format is.
  return value->dump();
}

// A translator value of a key ("t", "v", ...); empty when there is none.
RawUTF8 TranslatorField(const RawUTF8& key, const char* field) {
  // A missing translator, a missing row and a failed query all give an empty text, so a caller
  // needs its own fallback, such as "File ..." for the upload button.
  TAllData* all = GetAllData();
  TBasicData* ds = all ? all->GetObject(ldTranslator) : nullptr;
  if (!ds) return {};
  try {
    auto rows = ds->Select({"n"}, "", qfLimit1, {field}, {key});
    return rows && rows->HasRows() ? RawUTF8(rows->GetU(1, field)) : RawUTF8();
  } catch (const std::exception&) {
    return {};
  }
}

using editdetail::Entry;

}  // namespace

// The builder's running values for one InitControls call.
struct TvtEditDetailForm::TBuildState {
  TBasicData* DataSet = nullptr;
  TJSONData* Data = nullptr;
  LoadData Table = ldNone;
  RawUTF8 Schema;
  bool Embedded = false;
  TUlvekScrollBox* TextBox = nullptr;
  QWidget* Box = nullptr;
  int Dpi = 96;
  // Combo lists wider than this raise it while they are built; it then limits the edits built
  // after them and the form's minimum width.
  int MinEditWidth = kMinEditWidth;
  // The next free y in the group box; a visible control moves it on by its height and the gap.
  int BoxTop = 12;
  // The next free y among the per-language edits. With field pages it holds the deepest page's
  // value.
  int MultiLangTop = 12;
  int Gap = 4;
  int CharWidth = 14;
  int UsableTextWidth = 0;
  // Taken from plain edits whose column defines a width; 0 means that no such column exists, and
  // the width steps in InitControls are then skipped.
  int WidestEdit = 0;
  // Whether the group box got something to show; if not, the box is hidden.
  bool VisibleInBox = false;
  int Creation = 0;
  std::vector<QWidget*> TabChain;
};

TvtEditDetailForm::TvtEditDetailForm(QWidget* owner, int flags, TBasicData* dataSet, const QString& caption,
                                     const RawUTF8& schema, int64_t id)
    : TUlvekAppForm(owner) {
  // 1. state
  LastWindowState = windowState();
  FormGUID = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  EditFlags = flags;
  RecordDataSet = dataSet;
  RecordSchema = schema;
  RecordID = id;
  LabelWidth = kInitialLabelWidth;
  // InitControls hands this target to the record's TJSONData, so it has to exist before the
  // controls are built.
  target_ = TMessageTarget::Attach(this, [this](const TWindowMessage& m) { return HandleMessage(m); });

  // 2. the form
  setWindowFlag(Qt::Window, true);
  setObjectName(QStringLiteral("vtEditDetailForm"));
  HelpContext = kHelpContext;
  BuildComponents(caption);
  OnSizeMove = [this](int code) {
    if (code == 561) WMEnterSizeMove();
    if (code == 562) {
      // Within this hook OnResized runs when the drag has ended, not while it goes on.
      WMExitSizeMove();
      OnResized(code);
    }
  };

  // 3. the controls
  SetBusy(true);
  // A failure while building does not leave the constructor. It clears RecordLoaded, and
  // OpenRecordEditor reads that flag before it shows the form.
  try {
    RecordData = InitControls(dataSet, schema, false, true, EditControls, gb2scroll, gb, id);
    RecordLoaded = RecordData != nullptr;
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllError, std::string("record editor not built: ") + e.what());
    RecordLoaded = false;
  } catch (...) {
    RecordLoaded = false;
  }
  // 4. and 5.
  FinishConstruction();
  SetBusy(false);
  Loaded();
}

TvtEditDetailForm::~TvtEditDetailForm() { FormDestroy(); }

void TvtEditDetailForm::BuildComponents(const QString& caption) {
  // Names, sizes and aligns one component. The size is a width for controls aligned to the left or
  // right and a height for the others; 0 keeps the widget's own size.
  const auto make = [](auto* widget, QWidget* parent, const char* name, TAlign align, int size) {
    widget->setObjectName(QString::fromLatin1(name));
    if (size > 0) {
      if (align == TAlign::alLeft || align == TAlign::alRight) widget->resize(size, widget->height());
      else widget->resize(widget->width(), size);
    }
    // A new top or left control starts far beyond the siblings placed before it, so its position
    // does not put it in front of them.
    if (align == TAlign::alTop) widget->move(widget->x(), 100000);
    if (align == TAlign::alLeft) widget->move(100000, widget->y());
    if (align != TAlign::alNone) SetAlign(widget, align);
    (void)parent;
    return widget;
  };
  // The form's own caption bar takes part of the height, so it is added to the client height of
  // the design.
  resize(kDesignClientWidth, kDesignClientHeight + (CaptionBar() ? CaptionBar()->height() : 0));

  PanelTop = make(new TLabelPanel(this), this, "PanelTop", TAlign::alTop, 30);
  PanelTop->SetAlignment(TAlignment::taLeftJustify);
  PanelTop->SetIndent(12);
  PanelTop->SetCaption(caption);

  PanelEdit = make(new TUlvekPanel(this), this, "PanelEdit", TAlign::alTop, 36);
  LabelPanel1 = make(new TLabelPanel(PanelEdit), PanelEdit, "LabelPanel1", TAlign::alLeft, 200);
  btn_cledit = make(new TUlvekSVGButton(LabelPanel1), LabelPanel1, "btn_cledit", TAlign::alLeft, 90);
  btn_import = make(new TUlvekSVGButton(LabelPanel1), LabelPanel1, "btn_import", TAlign::alLeft, 90);
  LabelPanel3 = make(new TLabelPanel(PanelEdit), PanelEdit, "LabelPanel3", TAlign::alLeft, 100);
  LabelPanel4 = make(new TLabelPanel(PanelEdit), PanelEdit, "LabelPanel4", TAlign::alClient, 0);
  PanelEdit->hide();

  gb = make(new TUlvekGroupBox(this), this, "gb", TAlign::alTop, 20);
  SetAlignMargins(gb, QMargins(12, 12, 12, 0));

  auto* statusBar = make(new TUlvekStatusBar(this), this, "StatusBar", TAlign::alBottom, 25);
  PanelBottom = make(new TUlvekPanel(this), this, "PanelBottom", TAlign::alBottom, 48);
  PanelBottomLeft = make(new TLabelPanel(PanelBottom), PanelBottom, "PanelBottomLeft", TAlign::alLeft, 12);
  chck_transm = new TUlvekCheckBox(PanelBottomLeft);
  chck_transm->setObjectName(QStringLiteral("chck_transm"));
  chck_transm->SetCaption(QStringLiteral("Translate only empty texts"));
  chck_transm->SetAutoSize(true);
  chck_transm->move(12, 14);
  chck_transm->hide();
  LabelPanel2 = make(new TLabelPanel(PanelBottom), PanelBottom, "LabelPanel2", TAlign::alLeft, 120);
  btn_export = make(new TUlvekSVGButton(LabelPanel2), LabelPanel2, "btn_export", TAlign::alLeft, 100);
  btn_export->hide();
  // it takes no room while its button is hidden
  LabelPanel2->resize(0, LabelPanel2->height());
  LabelPanel2->hide();
  PanelBottomRight = make(new TLabelPanel(PanelBottom), PanelBottom, "PanelBottomRight", TAlign::alClient, 0);
  btn_cancel = make(new TUlvekSVGButton(PanelBottomRight), PanelBottomRight, "btn_cancel", TAlign::alRight, 100);
  SetAlignMargins(btn_cancel, QMargins(6, 8, 12, 8));
  btn_cancel->SetCaption(QStringLiteral("Cancel"));
  btn_cancel->Cancel = true;
  btn_cancel->ModalResult = mrCancel;
  btn_cancel->OnClick = [this] { btn_cancelClick(); };
  btn_ok = make(new TUlvekSVGButton(PanelBottomRight), PanelBottomRight, "btn_ok", TAlign::alRight, 100);
  SetAlignMargins(btn_ok, QMargins(6, 8, 6, 8));
  btn_ok->SetCaption(QStringLiteral("OK"));
  btn_ok->OnClick = [this] { btn_okClick(); };

  gb2scroll = make(new TUlvekScrollBox(this), this, "gb2scroll", TAlign::alClient, 0);
  SetAlignMargins(gb2scroll, QMargins(12, 12, 12, 12));
  gb2scroll->SetBorderWidth(1);
  gb2scroll->SetCaption(QStringLiteral(" Text "));
  // The scroll area leaves the size of its content alone; FitTextBoxContent sets it from the
  // edits. With a resizable widget the two would compete.
  gb2scroll->setWidgetResizable(false);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("gb2scroll_content"));
  gb2scroll->setWidget(content);
  gb2scroll->viewport()->installEventFilter(this);
  gb2scroll->installEventFilter(this);
  // Stays hidden until BuildControl places the first per-language edit; a record without such
  // columns does not show the box.
  gb2scroll->hide();

  dropdownpopup = new TUlvekMenuPopup(this);
  dropdownpopup->setObjectName(QStringLiteral("dropdownpopup"));
  dropdownpopup->OnPopup = [this] { dropdownpopupPopup(); };

  FindFormControls();
  statusBar->SetupPanels({360, 160}, {false, false}, true);
  if (TLabelPanel* hint = statusBar->GetPanel(0)) {
    hint->SetTyp(TLabelPanelTyp::lptHTML);
    hint->HTML()->SetText(FormatGlyphHTML(QString(QChar(0xE946)), ActiveTheme().Font, QStringLiteral("12")));
  }
  // Without tracking, Qt reports mouse moves only while a button is pressed.
  for (QWidget* w : std::initializer_list<QWidget*>{this, gb, PanelEdit, PanelBottom}) w->setMouseTracking(true);
  gb->installEventFilter(this);
  PanelEdit->installEventFilter(this);
  PanelBottom->installEventFilter(this);
  Realign(this);
}

// More than one record in RecordData means one per language, which switches on the translation
// parts. If AfterCreate refuses, RecordLoaded is cleared and the form will not be shown.
void TvtEditDetailForm::FinishConstruction() {
  if (!RecordLoaded) return;
  const bool perLanguage = RecordData && RecordData->Count() > 1;
  // the edit menu's translate item translates the edit it was opened on
  if (perLanguage) HookTranslateMenu(true);
  if (!AfterCreate()) {
    RecordLoaded = false;
    return;
  }
  // A new record has the id -1 and counts as modified from the start. Set after AfterCreate, so
  // marks left by filling the controls are wiped for a stored record.
  Modified = RecordID == -1;
  chck_transm->setVisible(perLanguage);
  if (perLanguage) {
    // The check box needs its own width plus margins, and the neighbour gives up what the panel
    // gains. With an automatic width of 180 and a panel of 12, gained is 180, the panel becomes
    // 204 wide, and LabelPanel2 shrinks by 180 but not below 0.
    const int gained = chck_transm->GetAutoWidth() + 12 - PanelBottomLeft->width();
    PanelBottomLeft->resize(chck_transm->GetAutoWidth() + 12 + 12, PanelBottomLeft->height());
    if (gained > 0) LabelPanel2->resize(std::max(0, LabelPanel2->width() - gained), LabelPanel2->height());
    Realign(PanelBottom);
  }
  if (EditFlags & edSaveHook) SaveHook = [this](LoadData t, TJSONData* d) { OnJSONDataSave(t, d); };
  if (EditFlags & edBeforeSaveHook) BeforeSaveHook = [this](LoadData t) { return OnBeforeDataSave(t); };
  ShowStoredFileLink(RecordID);
  RefreshFrame(false, 0);
}

// ----- the builder -----------------------------------------------------------

TJSONData* TvtEditDetailForm::InitControls(TBasicData* dataSet, const RawUTF8& schema, bool embedded, bool sizeForm,
                                           std::vector<QWidget*>& controls, TUlvekScrollBox* textBox, QWidget* box,
                                           int64_t id) {
  // Each call starts with fresh running values, which BuildControl reads through build_. The
  // record returned belongs to the caller, and null means that loading or building failed.
  build_ = std::make_unique<TBuildState>();
  TBuildState& b = *build_;
  b.DataSet = dataSet;
  b.Table = dataSet ? dataSet->Table : ldNone;
  b.Schema = schema;
  b.Embedded = embedded;
  b.TextBox = textBox;
  b.Box = box;
  b.Dpi = PixelsPerInch();
  // The destructor restores the cursor on early returns and exceptions too. Qt stacks override
  // cursors, so one left behind would keep the whole application on the wait cursor. An embedded
  // call leaves the cursor to the outer one.
  struct TCursor {
    bool on;
    explicit TCursor(bool show) : on(show) {
      if (on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TCursor() {
      if (on) QGuiApplication::restoreOverrideCursor();
    }
  } cursor(!embedded);

  TJSONData* data = nullptr;
  // Called on the failure path as well as at the end. The minimum is capped at the current size,
  // because Qt enlarges a window that is smaller than its new minimum. With a text box shown, the
  // minimum height keeps 150 pixels beyond the box's top and the two bottom bars.
  const auto sizeConstraints = [&] {
    if (!sizeForm) return;
    const int minWidth = LabelWidth + b.MinEditWidth + 30;
    int minHeight = height();
    if (textBox && textBox->isVisibleTo(this)) {
      minHeight = std::min(height(), textBox->y() + PanelBottom->height() + StatusBar()->height() + 150);
    }
    setMinimumSize(std::min(minWidth, width()), minHeight);
  };

  try {
    // 1. starting values
    b.MultiLangTop = FirstMultiLangTop(b.Dpi, false);
    if (textBox) {
      Realign(this);
      const QMargins m = TAlignLayout::Of(this)->Margins(textBox);
      // With a client width of 600, a border of 1 and side margins of 12 this gives 600 + 2 - 24 =
      // 578.
      b.UsableTextWidth = TextBoxClientWidth(textBox) + 2 * textBox->BorderWidth() - m.left() - m.right();
      // The content gets its real width before edits are placed in it. FitTextBoxContent stretches
      // edits by the difference from this width, so a default width left here would throw their
      // sizes off.
      if (textBox->widget()) textBox->widget()->resize(TextBoxClientWidth(textBox), 10);
    }
    // 2. field pages
    if ((EditFlags & edFieldTabs) && textBox) {
      QMargins m = TAlignLayout::Of(this)->Margins(textBox);
      m.setTop(0);
      SetAlignMargins(textBox, m);
      InitTabSet(b.Table);
      if (!embedded) b.MultiLangTop = FirstMultiLangTop(b.Dpi, true);
    }
    // 3. label extra, 4. gap
    LabelExtra = LabelExtraOf(EditFlags);
    // LabelExtra was read from the flags as passed in; the steps below and BuildControl work with
    // the normalized ones.
    EditFlags = NormalizedEditFlags(EditFlags);
    b.Gap = ControlGap(b.Table, b.Dpi);

    // 5. the record
    RawUTF8 listKey;
    LanguageListKey(static_cast<int>(b.Table), listKey);
    data = new TJSONData(this, listKey, target_, true, id, dataSet, schema);
    b.Data = data;
    if (!data->Valid) {
      // The reason for the failure has to be saved before the object that holds it is deleted.
      LoadFailState = static_cast<uint8_t>(data->GetRequestState());
      delete data;
      sizeConstraints();
      return nullptr;
    }

    // 6. sizes
    const TColumnsInfo columns = dataSet && dataSet->Columns ? *dataSet->Columns : TColumnsInfo{};
    const int records = data->Count();
    controls.reserve(controls.size() + data->GetObject(0).size() * std::max(records, 1));
    b.CharWidth = fontMetrics().horizontalAdvance(QStringLiteral("XX"));

    // 7. the label column
    if (LabelWidth < 9) {
      // Measured only while no usable width is set; a later call keeps the width found here, so
      // its labels line up with the first ones.
      std::vector<int> widths;
      const QFontMetrics fm(font());
      for (const TColumnInfo& c : columns) {
        if (c.TypeCode == ectCheckBox) continue;
        QString label;
        // Per-language labels depend on the language, so "CZ" serves as the sample for measuring.
        // Check boxes carry their caption themselves and are left out of the column.
        LabelMultiLang(Utf8ToQ(c.Caption), QStringLiteral("CZ"), label, c.TypeCode == ectMultiLang, c.Key);
        widths.push_back(fm.horizontalAdvance(label));
      }
      LabelWidth = LabelColumnWidth(widths, LabelExtra);
    }

    // 8. to 11. the controls
    for (int r = 0; r < std::max(records, 1); ++r) {
      for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const int code = columns[c].TypeCode;
        // Columns without a control of their own and type codes beyond the known range are passed
        // over.
        if (code == ectNone || code == ectComputed || code >= kEditColumnTypeCount) continue;
        // The language records differ in their translatable columns; the others are built once,
        // from the first record. Two plain columns and one per-language column with four records
        // give 2 + 4 = 6 controls.
        if (r > 0 && code != ectMultiLang) continue;
        // The size before the call is the index the new control will have, as BuildControl appends
        // it.
        BuildControl(controls, static_cast<int>(controls.size()), r, c);
      }
    }
    // the tab order follows the creation order
    for (size_t i = 1; i < b.TabChain.size(); ++i) setTabOrder(b.TabChain[i - 1], b.TabChain[i]);

    if (!embedded) {
      // 12. two or more per-language columns without pages: grouped by column
      if (!(EditFlags & edFieldTabs)) {
        std::vector<TUlvekEdit*> ordered;
        // The edits were created record by record, for example name CZ, text CZ, name EN, text EN;
        // the list gives name CZ, name EN, text CZ, text EN. It is empty for fewer than two such
        // columns, and the layout then stays as built.
        OrderedListOfMultiLangEdit(dataSet, ordered);
        if (!ordered.empty()) {
          int top = 12;
          const int width = ordered.front()->width();
          QWidget* previous = nullptr;
          for (TUlvekEdit* edit : ordered) {
            if (edit != ordered.front()) edit->resize(width, edit->height());
            // Hidden edits were parked at y = -100 by BuildControl; they keep that place and take
            // up no row.
            if (edit->y() >= 0) {
              edit->move(edit->x(), top);
              top += edit->height() + 4;
            }
            if (previous) setTabOrder(previous, edit);
            previous = edit;
          }
          // The 4 added after the last edit is replaced by the builder's gap. Two edits 22 high
          // bring top to 64, so with a gap of 4 the next free place is 60 + 4 = 64.
          b.MultiLangTop = std::max(b.MultiLangTop, top - 4 + b.Gap);
        }
      }

      // 13. the extra controls
      QWidget* const group = gb;
      if (EditFlags & edUploadButton) {
        ActionButton = new TUlvekSVGButton(group);
        // The name is also the translator key for the caption further down, so changing it changes
        // which text the button shows.
        const QString name = b.Table == ldTemplate ? QStringLiteral("btn_uploadtemplate")
                             : (b.Table == ldDocTemplate || b.Table == ldMSDSI || b.Table == ldAddon)
                                 ? QStringLiteral("btn_uploadfile")
                                 : QStringLiteral("ActionButton");
        ActionButton->setObjectName(name);
        ActionButton->setGeometry(LabelWidth, b.BoxTop, 150, btn_ok->height());
        ActionButton->setMaximumHeight(btn_ok->height());
        ActionButton->SetTabStop(false);
        ActionButton->SetRounded(0);
        ActionButton->SetCaption(b.Table == ldDistributor ? QStringLiteral("Logo ...")
                                                          : Utf8ToQ(TranslatorField(name.toStdString(), "t")));
        if (ActionButton->Caption().isEmpty()) ActionButton->SetCaption(QStringLiteral("File ..."));
        ActionButton->OnClick = [this] { onUploadButton(); };
        ApplyThemeToControls(ActiveTheme(), {ActionButton}, {0});
        ActionButton->show();
        b.BoxTop += ActionButton->height() + 6;
        b.VisibleInBox = true;
      }
      if (EditFlags & edActionButton) {
        const auto makeAction = [&](const char* name) {
          auto* button = new TUlvekSVGButton(group);
          button->setObjectName(QString::fromLatin1(name));
          button->setGeometry(LabelWidth, b.BoxTop, 150, btn_ok->height());
          button->SetTabStop(false);
          button->SetRounded(0);
          button->DropDownPosition = TDropDownPosition::dpBottom;
          button->DropDownButton = true;
          ApplyThemeToControls(ActiveTheme(), {button}, {1});
          button->show();
          b.VisibleInBox = true;
          return button;
        };
        // With an upload button, ActionButton already is that button; making another would lose
        // the pointer to it.
        if (!(EditFlags & edUploadButton)) ActionButton = makeAction("ActionButton");
        if (EditFlags & edSecondActionButton) ActionButton2 = makeAction("ActionButton2");
      }
      if (EditFlags & edActiveFileCheck) {
        ActiveFileCheck = new TUlvekCheckBox(group);
        ActiveFileCheck->setObjectName(QStringLiteral("act_file"));
        ActiveFileCheck->resize(200, 20);
        QString text = Utf8ToQ(TranslatorField("act_file", "t"));
        ActiveFileCheck->SetCaption(text.isEmpty() ? QStringLiteral("Active file") : text);
        ActiveFileCheck->setFocusPolicy(Qt::NoFocus);
        ActiveFileCheck->OnClick = [this](TUlvekCheckBox* box) { OnChange(box); };
        // A new record starts with its file active; for a stored one the box starts unchecked
        // here.
        ActiveFileCheck->SetChecked(id == -1);
        if ((EditFlags & edUploadButton) && ActionButton) {
          // BoxTop has already moved past the button by its height + 6, so this lands 3 pixels
          // below the button's top: 12 becomes 48 with a height of 30, and 48 - 30 - 3 = 15.
          ActiveFileCheck->move(ActionButton->width() + LabelWidth + 20, b.BoxTop - ActionButton->height() - 3);
        } else {
          ActiveFileCheck->move(LabelWidth, b.BoxTop);
          b.BoxTop += ActiveFileCheck->height();
        }
        ActiveFileCheck->show();
        b.VisibleInBox = true;
      }

      // 14. the group box
      if (box == gb) {
        // BoxTop is the next free place at this point, so it gives the height of the contents,
        // with 8 pixels added below.
        gb->resize(gb->width(), b.BoxTop + 8);
        gb->setVisible(b.VisibleInBox);
      }
      Realign(this);

      // 15. the form's height
      if (sizeForm) {
        // isVisibleTo asks whether the box would show together with the form. The form itself is
        // not shown yet, so isVisible would be false here in any case.
        const bool textVisible = textBox && textBox->isVisibleTo(this);
        const int captionHeight = CaptionBar() ? CaptionBar()->height() : 0;
        TFormHeightInput in;
        in.TextBoxVisible = textVisible;
        if (textVisible) {
          QWidget* content = textBox->widget();
          // A visible label below the last edit makes FitTextBoxContent count a strip of room
          // there when it looks for the lowest child.
          SpacerLabel = new QLabel(QStringLiteral(" "), content);
          SpacerLabel->setObjectName(QStringLiteral("SpacerLabel"));
          SpacerLabel->setGeometry(8, b.MultiLangTop, 10, 6);
          SpacerLabel->show();
          b.MultiLangTop += 12;
          if (b.Table == ldEccs) {
            QMargins m = TAlignLayout::Of(this)->Margins(gb);
            m.setTop(4);
            SetAlignMargins(gb, m);
            b.MultiLangTop += 24;
            if (tState* s = GetState(); s && s->HasRight(TUserRights{urProvoz})) b.MultiLangTop += 24;
          }
        }
        const QMargins tm = textBox ? TAlignLayout::Of(this)->Margins(textBox) : QMargins();
        in.MultiLangTop = b.MultiLangTop;
        in.TextBoxTop = textBox ? textBox->y() - captionHeight - tm.top() + tm.top() : 0;
        in.TextBoxBottomMargin = tm.bottom();
        in.GroupTop = gb->isVisibleTo(this) ? gb->y() - captionHeight : TAlignLayout::Of(this)->Margins(gb).top();
        if (!gb->isVisibleTo(this)) in.GroupTop += PanelTop->height();
        in.GroupHeight = gb->height();
        in.BottomPanel = PanelBottom->height();
        in.StatusBar = StatusBar()->height();
        in.WorkAreaHeight = WorkareaHeight();
        in.DefaultFormHeight = DefaultFormHeight();
        in.FrameHeight = captionHeight;
        const TFormHeight h = FormClientHeight(in);
        resize(width(), h.ClientHeight + captionHeight);
        Realign(this);
        if (textVisible && h.TextBoxHeight >= 0) {
          // the box shows all its edits; the rest of the client goes to the panels
          Realign(this);
        }
      }

      // 16. the form's width
      if (sizeForm && textBox && textBox->isVisibleTo(this) && b.WidestEdit > 0 && b.WidestEdit < b.UsableTextWidth) {
        const QMargins tm = TAlignLayout::Of(this)->Margins(textBox);
        // The form may grow here but not shrink. With labels of 150, an edit of 400, margins of 12
        // and 12, the box at x = 12 and a form 560 wide, it grows by 598 - 560 = 38.
        const int grow = LabelWidth + b.WidestEdit + tm.left() + tm.right() + 2 * textBox->x() - width();
        if (grow > 0) resize(width() + grow, height());
      }
      if (sizeForm && b.Table != ldEccs && b.WidestEdit > 350 * GetScaleFactor(this)) {
        const QMargins tm = textBox ? TAlignLayout::Of(this)->Margins(textBox) : QMargins();
        const int oldWidth = width();
        // Unlike the step above, this sets the width outright, so the change passed on to the
        // controls can be negative.
        resize(LabelWidth + b.WidestEdit + tm.left() + tm.right() - 8, height());
        Realign(this);
        const int change = width() - oldWidth;
        // the edits of the text boxes follow the box
        FitTextBoxContent();
        for (QWidget* control : controls) {
          QWidget* parent = control ? control->parentWidget() : nullptr;
          // FitTextBoxContent has just fitted the edits inside the text boxes; resizing them here
          // as well would apply the change twice.
          if (!parent || IsBoxContent(parent)) continue;
          // never below the minimum the builder gave the control
          const int grown = parent->width() > control->width() + LabelWidth + 99
                                ? GrownControlWidth(control->width(), control->x(), parent->width(), change)
                                : parent->width() - control->x() - 8;
          control->resize(std::max({control->minimumWidth(), grown, 0}), control->height());
        }
      }

      // 17. position: centred on the owner, inside the work area
      QWidget* ownerForm = parentWidget() ? parentWidget()->window() : nullptr;
      if (ownerForm && ownerForm != this) {
        const QPoint centre = ownerForm->geometry().center();
        move(centre.x() - width() / 2, centre.y() - height() / 2);
      }
      if (QScreen* screen = ownerForm ? ownerForm->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // A form that does not fit is centred vertically and keeps its x. One taller than the work
        // area starts at the area's top, so its caption bar stays on the screen.
        if (!area.contains(geometry())) move(x(), area.top() + std::max(0, (area.height() - height()) / 2));
      }

      // 18. widths of all controls
      if (EditFlags & edWidestWidth) {
        // The widest control sets the width for all. This wins over full width when both flags are
        // set, and the action button follows separately because it is not in the list.
        int widest = 0;
        for (QWidget* control : controls)
          if (control) widest = std::max(widest, control->width());
        for (QWidget* control : controls)
          if (control) control->resize(widest, control->height());
        if (ActionButton) ActionButton->resize(widest, ActionButton->height());
      } else if (EditFlags & edFullWidth) {
        for (QWidget* control : controls)
          if (control && control->parentWidget())
            control->resize(std::max(0, control->parentWidget()->width() - control->x() - 8), control->height());
      }
    }

    // 19. size constraints
    sizeConstraints();
    if (box) {
      // The starting point for FollowContainerWidth; it is stored after all sizing above, so later
      // changes are measured from the finished layout.
      box->setProperty(kKnownWidthProperty, box->width());
      box->installEventFilter(this);
    }
    if (textBox) textBox->setProperty("ulvekAutoScroll", true);
    // Has to come last: the steps above may have changed the box's width and added or moved edits,
    // and the content's size follows from both.
    FitTextBoxContent();
  } catch (const std::exception& e) {
    // 20. any error while building
    EUlvekException error({QStringLiteral("InitControls"), QString::fromUtf8(e.what())}, Err_init_form,
                          dataSet ? dataSet->AllData : nullptr, this);
    error.Log();
    error.Show();
    // The record goes, while controls built so far stay children of the form and are deleted with
    // it. The user has already seen the message, and the null result tells the constructor that
    // nothing was loaded.
    delete data;
    return nullptr;
  }
  return data;
}

// Creates one control, fills it from the record and places it, moving the running tops in build_
// on. Per-language edits go to a text or page box and leave through their own return; the others
// go to the group box and run on to the display mode at the end.
void TvtEditDetailForm::BuildControl(std::vector<QWidget*>& controls, int index, int recordIndex, int columnIndex) {
  TBuildState& b = *build_;
  const TColumnInfo& column = (*b.DataSet->Columns)[columnIndex];
  const int code = column.TypeCode;
  const RawUTF8& key = column.Key;
  const QString caption = Utf8ToQ(column.Caption);
  const TJSONData* data = b.Data;
  // Has to stay a local copy for the whole method, because value points into it. A field the
  // document lacks leaves value null.
  const json document = data ? data->GetObject(recordIndex) : json::object();
  const json* value = FindMemberNoCase(document, key);
  const int records = data ? data->Count() : 1;
  const QString language = data && recordIndex < data->Count() ? Utf8ToQ(data->Records[recordIndex].Language) : QString();

  QWidget* control = nullptr;
  TUlvekEdit* edit = nullptr;
  TUlvekComboList* combo = nullptr;
  TUlvekCheckBox* check = nullptr;
  // A combo list is an edit too, so both pointers are set for it; the tests "edit && !combo" below
  // mean a plain edit.
  switch (EditControlKindOf(code)) {
    case TEditControlKind::CheckBox: control = check = new TUlvekCheckBox; break;
    case TEditControlKind::ComboList: control = edit = combo = new TUlvekComboList; break;
    case TEditControlKind::Edit: control = edit = new TUlvekEdit; break;
    // Leaves before anything is appended, so the list holds no null entries.
    case TEditControlKind::None: return;
  }
  controls.push_back(control);

  // label, width
  QString label = WrapLabelText(caption, LabelExtra, 55);
  int width = kDefaultEditWidth;
  if (edit && !combo) {
    if (code == ectMultiLang) {
      const int client = b.TextBox ? TextBoxClientWidth(b.TextBox) : b.UsableTextWidth;
      // Fills the box beside the label column and leaves 8 pixels at the right: 600 - 150 - 8 =
      // 442. It does not go below 50.
      width = std::max(50, client - LabelWidth - 8);
    } else {
      int shown = 0;
      width = EditWidthOf(column.DefinedWidth, EditFlags, kDefaultEditWidth, b.UsableTextWidth, LabelWidth, b.CharWidth,
                          &shown);
      if (column.DefinedWidth > 0) b.WidestEdit = std::max(b.WidestEdit, shown);
    }
  }

  // 9. placement
  QWidget* parent = b.Box;
  const bool multiLang = code == ectMultiLang;
  TUlvekScrollBox* page = nullptr;
  if (multiLang) {
    page = b.TextBox;
    if ((EditFlags & edFieldTabs) && FieldTabSet) {
      const int tab = getTabIndex(key);
      page = getScrollBox(tab, true, tab == 0);
    }
    // The parent is the scroll box's content, not the box itself; otherwise the edit would not
    // scroll with the others.
    if (page) parent = page->widget();
  }
  // Qt hides a widget when its parent changes, so a control has to be shown explicitly further
  // down.
  control->setParent(parent);
  TControlData* entry = Entry(control);
  // The record index is part of the name because a per-language column yields several edits with
  // the same key.
  control->setObjectName(Utf8ToQ(key) + "_ctrl_" + QString::number(recordIndex) + "_" + Utf8ToQ(b.Schema) + "_" +
                         Utf8ToQ(LoadDataName(b.Table)));
  entry->FieldName = Utf8ToQ(key);
  entry->DataText.clear();
  entry->ItemID = recordIndex;
  // ComboClick, called further down for combo lists, reads the type from the entry, so it has to
  // be set before.
  entry->EditKind = static_cast<uint8_t>(code);

  int top = b.BoxTop;
  if (edit) {
    TStaticActions::SetupEdit(edit, EditTypeOfColumn(code, records),
                              column.DefinedWidth > 0 ? column.DefinedWidth : -1);
    edit->SetFormatSettings(LocalFormatSettings());
    edit->SetLabelPosition(TLabelPosition::lpLeft);
    edit->SetLabelParentLeft(8);
    edit->setProperty(kLabelLeftProperty, 8);
    edit->installEventFilter(this);
    // Check boxes are left out of the chain; they take no focus.
    b.TabChain.push_back(edit);
  }
  if (combo) {
    combo->setFixedHeight(kComboHeight);
    combo->SetStyle(TComboBoxStyle::csDropDownList);
  }

  if (multiLang) {
    QString text;
    LabelMultiLang(label, language, text, true, key);
    label = text;
    // OrderedListOfMultiLangEdit and FindMultilangEditsByName find the edits of one column by this
    // text, so it must stay equal to the key.
    entry->ExtraText = Utf8ToQ(key);
    edit->SetEditType(records < 2 ? TEditControlType::AEText : TEditControlType::AETranslator);
    edit->OnRightButtonClick = [this](TButtonedEdit2* e) { Translate(e); };
    // Filled before textChanged is connected, so loading a value is not taken for an edit by the
    // user.
    edit->setText(ValueText(value));
    MultiLangEdits.push_back(edit);
    // each page box keeps its own running top; without pages the text box shares the builder's
    const bool paged = page && (EditFlags & edFieldTabs) && FieldTabSet;
    const int pageTop = paged ? page->property(kNextTopProperty).toInt() : b.MultiLangTop;
    edit->setGeometry(LabelWidth, pageTop, width, edit->sizeHint().height());
    // Format 2 marks a hidden column, which takes no row.
    if (column.Format != 2) {
      const int next = pageTop + edit->height() + b.Gap;
      if (paged) page->setProperty(kNextTopProperty, next);
      // Pages lie in the same area, so the deepest one counts: with next at 100 on one page and 60
      // on another it stays 100. In a single box the edits simply follow one another.
      b.MultiLangTop = paged ? std::max(b.MultiLangTop, next) : next;
    }
    if (!b.Embedded && b.TextBox) b.TextBox->show();
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { OnChange(edit); });
    if (EditFlags & edPlaceMultiLang) {
      int t = edit->y();
      // The hook gets a copy of the top, and what it does to that copy is dropped; the running
      // tops above stay as they are.
      OnControlPlaced(controls, index, b.Data, t, EditFlags, b.Gap, b.Table, parent);
    }
    if (column.Format == 1) {
      edit->SetFlat(true);
      edit->setEnabled(false);
    } else if (column.Format == 2) {
      // The negative y also tells the regrouping in InitControls to leave this edit out.
      edit->move(edit->x(), -100);
      edit->hide();
    }
    if (TMYBoundLabel* l = edit->LabelCaption()) {
      l->setText(label);
      // a wrapped line that runs past the label column stays under the control
      edit->raise();
    }
    // An edit narrower than the general minimum keeps its own width as the minimum, so it is not
    // forced wider.
    edit->setMinimumWidth(std::min(edit->width(), b.MinEditWidth));
    edit->setProperty(kAnchorRightProperty, kStretchRight);
    if (column.Format != 2) edit->show();
    ++b.Creation;
    return;
  }

  if (edit && !combo) {
    edit->setText(ValueText(value));
    switch (code) {
      case ectPicker: {
        const LoadData list = DataKeyTable(key);
        // the list's own key follows from it (a type filter only for the lists that have one)
        entry->SetFieldName(Utf8ToQ(key));
        entry->SetKind(static_cast<uint8_t>(list));
        RawUTF8 stored = StoredText(value);
        if (EditFlags & edRepairPickerValues) stored = ulvek::RepairInvalidJSONData(stored);
        // The entry keeps the stored JSON while the edit shows readable text made from it, so the
        // value cannot be read back from the edit's text.
        entry->DataText = stored;
        edit->setText(stored.empty() ? QString()
                                     : FormatDataValue(stored, key, static_cast<int>(list), {}, DesktopTextContext()));
        // A picked value is reported through this hook. OnJSONValueChange then moves the focus on
        // and runs the table's own reaction.
        entry->OnValueChange() = [this](QObject* sender) { OnJSONValueChange(sender); };
        break;
      }
      case ectFloat: edit->SetValue(ParseEditNumber(edit->text(), 0, LocalFormatSettings())); break;
      case ectExtFloat:
      case ectExtFloatNeg: edit->SetFloatRange(2, 2, false, 0, 0); break;
      case ectDate: {
        // The local format is tried first, then the ISO form. A text that is neither, including an
        // empty one, makes the edit show today's date.
        QDate date = ParseEditDate(edit->text(), LocalFormatSettings());
        if (!date.isValid()) date = QDate::fromString(edit->text(), Qt::ISODate);
        edit->SetDate(date.isValid() ? date : QDate::currentDate());
        width = 100;
        break;
      }
      default: break;
    }
    edit->setGeometry(LabelWidth, top, width, edit->sizeHint().height());
    edit->setMinimumWidth(std::min(edit->width(), b.MinEditWidth));
    edit->setProperty(kAnchorRightProperty, kStretchRight);
    if (TMYBoundLabel* l = edit->LabelCaption()) {
      l->setText(label);
      // a wrapped line that runs past the label column stays under the control
      edit->raise();
    }
    // Connected after the value is set, so filling the edit does not count as a change.
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { OnChange(edit); });
  } else if (check) {
    check->SetCaption(caption);
    check->SetAutoSize(false);
    const int automatic = check->GetAutoWidth();
    // Captions up to 150 pixels keep their own width and longer ones get a flat 200: 120 stays
    // 120, 160 becomes 200.
    check->setGeometry(LabelWidth, top, automatic > 150 ? 200 : automatic, 20);
    // The later width steps in InitControls respect this minimum and so do not make the check box
    // narrower.
    check->setMinimumWidth(check->width());
    check->setFocusPolicy(Qt::NoFocus);
    check->SetChecked(value && VariantHasValue(*value));
    check->OnClick = [this](TUlvekCheckBox* box) { OnChange(box); };
  } else if (combo) {
    QStringList items;
    RawUTF8 stored = StoredText(value);
    if (code == ectLanguage) {
      entry->ControlKind = static_cast<uint8_t>(DataKeyTable(key));
      for (const TLanguageItem& l : LoadLanguageList(b.DataSet->AllData, "ulvek")) items << Utf8ToQ(l.Code);
      combo->SetItems(items);
      // A stored code that is not in the list gives -1; ComboClick below then selects the first
      // item.
      const int at = items.indexOf(Utf8ToQ(stored));
      combo->SetItemIndex(at);
      if (at >= 0) combo->setText(items[at]);
      // The widest code decides, but at least 30 is reserved for it: codes 18 wide give 25 + 30 =
      // 55.
      width = 25 + std::max(30, [&] {
                int w = 0;
                for (const QString& i : items) w = std::max(w, combo->fontMetrics().horizontalAdvance(i));
                return w;
              }());
    } else {
      // The translator row "cmb_" plus the key holds the label in "t" and the items, as a JSON
      // array, in "v". A missing row leaves the column's own label and an empty list.
      const RawUTF8 row = "cmb_" + key;
      const QString t = Utf8ToQ(TranslatorField(row, "t"));
      const RawUTF8 v = TranslatorField(row, "v");
      entry->DataText = code == ectJsonIndex && value && value->is_number() ? value->dump() : stored;
      for (const auto& item : JSONArrayToRawUTF8Array(v)) items << Utf8ToQ(item);
      combo->SetItems(items);
      std::vector<QString> list(items.begin(), items.end());
      const int at = ComboItemOfValue(code, list, code == ectJsonIndex && value ? value->dump() : stored);
      combo->SetItemIndex(at);
      if (at >= 0) combo->setText(items[at]);
      if (!t.isEmpty()) label = t;
      width = MaxItemTextWidth(v, combo->font()) + 50;
      // A combo 180 wide raises a lower minimum to 213. That affects the controls still to come
      // and the form's minimum width, not the edits already placed.
      if (width > b.MinEditWidth) b.MinEditWidth = width + 33;
    }
    combo->setGeometry(LabelWidth, top, width, kComboHeight);
    if (TMYBoundLabel* l = combo->LabelCaption()) {
      l->setText(label);
      // a wrapped line that runs past the label column stays under the control
      combo->raise();
    }
    combo->OnChange = [this](TUlvekComboList* sender) { ComboClick(sender); };
    combo->setMinimumWidth(std::min(combo->width(), b.MinEditWidth));
    // Called by hand to bring the entry in line with the selection, or to select the first item if
    // the stored value matched none.
    ComboClick(combo);
  }

  // 10. display mode
  bool counted = true;
  if (column.Format == 1) {
    if (edit) {
      if (b.Dpi != 96 && edit->LabelCaption()) {
        QFont f = edit->LabelCaption()->font();
        f.setPointSize(std::max(1, f.pointSize() - 1));
        edit->LabelCaption()->setFont(f);
      }
      edit->SetFlat(true);
    }
    // A read-only control still takes its row, unlike a hidden one.
    control->setEnabled(false);
  } else if (column.Format == 2) {
    control->move(control->x(), -100);
    control->hide();
    // The control stays in the list with its value, but it neither moves BoxTop nor makes the
    // group box visible.
    counted = false;
  } else if (EditFlags & edPlaceControls) {
    control->show();
    int t = b.BoxTop;
    // The hook can change t, and BoxTop takes it over before the control's height and gap are
    // added; this is how a row layout shifts what follows.
    OnControlPlaced(controls, index, b.Data, t, EditFlags, b.Gap, b.Table, parent);
    b.BoxTop = t;
  }
  if (counted) {
    control->show();
    b.BoxTop += control->height() + b.Gap;
    b.VisibleInBox = true;
  }
  // 11. label of combo lists at 8 unless the row layout places them
  if (combo && !(EditFlags & edPlaceControls)) {
    combo->SetLabelParentLeft(8);
    combo->setProperty(kLabelLeftProperty, 8);
  }
  ++b.Creation;
}

// The form is not visible while it is being built, so the width is then worked out from the form's
// own: 624 with margins of 12 and 12 and a border of 1 gives 624 - 24 - 2 = 598. Once shown, the
// viewport's real width counts.
int TvtEditDetailForm::TextBoxClientWidth(const TUlvekScrollBox* box) const {
  if (!box) return 0;
  if (box->isVisible()) return box->viewport()->width();
  // not laid out while hidden: the width it gets once shown
  const QMargins m = TAlignLayout::Of(const_cast<TvtEditDetailForm*>(this))->Margins(box);
  return width() - m.left() - m.right() - 2 * box->BorderWidth();
}

// Tells the edits that FitTextBoxContent sizes from those that InitControls has to resize itself.
bool TvtEditDetailForm::IsBoxContent(const QWidget* widget) const {
  if (!widget) return false;
  if (gb2scroll && gb2scroll->widget() == widget) return true;
  for (TUlvekScrollBox* box : FieldBoxes)
    if (box && box->widget() == widget) return true;
  return false;
}

// The new width is stored before the early return, so the first call for a container merely
// records it. Going from 400 to 460 later stretches the anchored children by 60.
void TvtEditDetailForm::FollowContainerWidth(QWidget* container) {
  if (!container) return;
  const QVariant known = container->property(kKnownWidthProperty);
  container->setProperty(kKnownWidthProperty, container->width());
  if (!known.isValid()) return;
  FollowWidthChange(container, container->width() - known.toInt());
}

void TvtEditDetailForm::FitTextBoxContent() {
  const auto fit = [this](TUlvekScrollBox* box) {
    if (!box || !box->widget()) return;
    QWidget* content = box->widget();
    // Has to be compared with the content's present width before the content is resized below,
    // otherwise the difference is lost.
    const int w = TextBoxClientWidth(box);
    // the edits reach to the right edge: they follow a change of the width
    FollowWidthChange(content, w - content->width());
    int bottom = 0;
    for (QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (child->isVisibleTo(content)) bottom = std::max(bottom, child->geometry().bottom() + 1);
    // The content is at least as tall as the visible viewport and reaches to its lowest shown
    // child. QRect's bottom is y + height - 1, hence the + 1 above.
    const int h = std::max(box->isVisible() ? box->viewport()->height() : 0, bottom);
    // Skipping an equal size avoids a needless resize event.
    if (content->size() != QSize(w, h)) content->resize(w, h);
  };
  fit(gb2scroll);
  // The text box may also be listed among the pages; it was fitted above and is not done twice.
  for (TUlvekScrollBox* page : FieldBoxes)
    if (page != gb2scroll) fit(page);
}

// ----- values ------------------------------------------------------------------

int TvtEditDetailForm::ColumnTypeOf(const QObject* control) {
  if (!control) return 0;
  // A control without an entry in the pool gives 0 instead of an error.
  const int index = AllControls().IndexOf(control);
  return index < 0 ? 0 : AllControls().Item(index)->EditKind;
}

QString TvtEditDetailForm::ControlLabel(const QWidget* control) {
  if (auto* edit = qobject_cast<const TUlvekEdit*>(control)) {
    if (edit->LabelCaption()) return edit->LabelCaption()->text();
    return {};
  }
  if (auto* check = qobject_cast<const TUlvekCheckBox*>(control)) return check->Caption();
  return {};
}

// Ignored while AppBusy is set, so values filled in by the program then do not mark the record as
// modified. The status bar is refreshed as well, so it follows the typing.
void TvtEditDetailForm::OnChange(QObject* sender) {
  if (AppBusy) return;
  Modified = true;
  SetControlModified(sender, true);
  OnEditEnter(sender);
}

void TvtEditDetailForm::OnEditEnter(QObject* sender) {
  auto* edit = qobject_cast<TUlvekEdit*>(sender);
  // Combo lists pass this test because they are edits; a check box does not, and the status bar
  // keeps its text.
  if (!edit || !StatusBar()) return;
  QString label = ControlLabel(edit);
  // Wrapped labels contain line breaks, which a single status line cannot show.
  label.replace('\n', ' ');
  // The panel reads HTML, so a "<" in the label or value has to be escaped to appear as typed.
  const QString text = "<b>" + label.toHtmlEscaped() + ": </b>" + edit->text().toHtmlEscaped();
  if (TLabelPanel* panel = StatusBar()->GetPanel(0)) {
    panel->SetTyp(TLabelPanelTyp::lptHTML);
    panel->HTML()->SetText(text);
  }
  SetStatusText(text, 0);
  if (TLabelPanel* panel = StatusBar()->GetPanel(1)) {
    if (panel->Typ() == TLabelPanelTyp::lptHTML && panel->HTML()) panel->HTML()->SetText(QString());
    panel->SetCaption(QString());
  }
}

void TvtEditDetailForm::ComboClick(TUlvekComboList* sender) {
  if (!sender) return;
  if (!AppBusy) OnChange(sender);
  // A list with items does not stay without a selection: the first one is taken, so a stored value
  // follows below. An empty list leaves the entry untouched.
  if (sender->ItemIndex() < 0) {
    if (sender->Items().isEmpty()) return;
    sender->SetItemIndex(0);
    sender->setText(sender->Items().first());
  }
  TControlData* entry = Entry(sender);
  const int code = entry->EditKind;
  const QString text = sender->Items().value(sender->ItemIndex());
  // What is stored depends on the column's type and can come from the item's text or its position.
  entry->DataText = ComboStoredValue(code, text, sender->ItemIndex());
  // The "ghs" field depends on this choice. It takes the chosen text as its ExtraText, loses its
  // old value, and is enabled only while the text is not empty. The "ghstyp" list itself is
  // exempt.
  if (static_cast<LoadData>(entry->ControlKind) == ldGHSHP && entry->FieldName != QLatin1String("ghstyp")) {
    if (TControlData* ghs = AllControls().GetObjects(QStringLiteral("ghs")); ghs && ghs->Control) {
      ghs->ExtraText = text;
      ghs->DataText.clear();
      if (auto* e = qobject_cast<TUlvekEdit*>(ghs->Control.data())) {
        e->clear();
        e->setEnabled(!text.isEmpty());
      }
    }
  }
}

// Reads RecordData, not the control, and from the first record only, so other languages are not
// looked at. An unknown key gives an empty value.
void TvtEditDetailForm::GetValue(const RawUTF8& key, RawUTF8& value) const {
  value.clear();
  if (!RecordData || RecordData->Count() == 0) return;
  const json document = RecordData->GetObject(0);
  const json* v = FindMemberNoCase(document, key);
  value = StoredText(v);
}

void TvtEditDetailForm::SetControlValue(const QString& key, const json& value) {
  try {
    TControlData* entry = AllControls().GetObjects(key);
    if (!entry || !entry->Control) return;
    auto* edit = qobject_cast<TUlvekEdit*>(entry->Control.data());
    if (!edit) return;
    // A button edit needs both sides set: the stored value goes into the entry, the readable text
    // into the edit. Setting the text alone would leave the old value stored.
    if (edit->EditType() == TEditControlType::AEButton) {
      entry->DataText = value.is_string() ? value.get<std::string>() : value.dump();
      edit->setText(FormatDataValue(entry->DataText, key.toStdString(), entry->ControlKind, {}, DesktopTextContext()));
      return;
    }
    if (value.is_number()) edit->SetValue(value.get<double>());
    else edit->SetValue(ValueText(&value));
  } catch (const std::exception& e) {
    // A value of the wrong kind is logged and dropped; the caller is not told.
    TUlvekLog::Family().Add(sllDebug, std::string("SetControlValue ignored: ") + e.what());
  }
}

void TvtEditDetailForm::RepairInvalidJSONData(const RawUTF8& value, RawUTF8& result) {
  result = ulvek::RepairInvalidJSONData(value);
}

// Looks for the edit of exactly this key and language first. If there is none, any control with
// the key will do, unless onlyMultiLang asks for null instead.
QWidget* TvtEditDetailForm::getMultiLangEdit(const QString& key, const QString& language, bool onlyMultiLang) const {
  for (TUlvekEdit* edit : MultiLangEdits) {
    if (!edit || Entry(edit)->FieldName != key) continue;
    QString l;
    GetEditLanguage(edit, RecordData, l);
    if (l == language) return edit;
  }
  if (onlyMultiLang) return nullptr;
  TControlData* entry = AllControls().GetObjects(key);
  return entry && entry->Control ? qobject_cast<QWidget*>(entry->Control.data()) : nullptr;
}

// Gives the edits of one column in the other languages; pass the edit at hand as except to leave
// it out.
void TvtEditDetailForm::FindMultilangEditsByName(const QString& key, const QObject* except,
                                                 std::vector<TUlvekEdit*>& edits) const {
  edits.clear();
  for (TUlvekEdit* edit : MultiLangEdits)
    if (edit && edit != except && Entry(edit)->ExtraText == key) edits.push_back(edit);
}

void TvtEditDetailForm::OrderedListOfMultiLangEdit(TBasicData* dataSet, std::vector<TUlvekEdit*>& edits) const {
  edits.clear();
  if (!dataSet || !dataSet->Columns) return;
  std::vector<RawUTF8> keys;
  for (const TColumnInfo& c : *dataSet->Columns)
    if (c.TypeCode == ectMultiLang) keys.push_back(c.Key);
  // With a single per-language column there is nothing to regroup, and the empty list tells
  // InitControls so.
  if (keys.size() < 2) return;
  // The outer loop follows the column order. Within a key the edits keep their creation order, so
  // the languages stay in the order of the records.
  for (const RawUTF8& key : keys)
    for (TUlvekEdit* edit : MultiLangEdits)
      if (edit && Entry(edit)->ExtraText == Utf8ToQ(key)) edits.push_back(edit);
}

void TvtEditDetailForm::LabelMultiLang(const QString& caption, const QString& language, QString& text, bool isMultiLang,
                                       const RawUTF8& key) {
  text = ulvek::LabelMultiLang(caption, language, isMultiLang, key);
}

QString TvtEditDetailForm::WrapLabelText(const QString& text, int extra, int base) const {
  const QFontMetrics fm(font());
  return ulvek::WrapLabelText(text, extra, base, [&fm](const QString& s) { return fm.horizontalAdvance(s); });
}

bool TvtEditDetailForm::AfterCreate() {
  // A form without a data set has no table-specific step and counts as successful.
  return !RecordDataSet || RunEditDetailAfterCreate(*this, RecordDataSet->Table);
}

void TvtEditDetailForm::OnJSONValueChange(QObject* sender) {
  auto* widget = qobject_cast<QWidget*>(sender);
  if (widget) {
    // The change is marked before the table's own reaction runs at the end, which therefore finds
    // the form modified.
    if (!AppBusy) OnChange(sender);
    if (QWidget* next = TStaticActions::NextControl(widget)) SafeSetFocus(next);
  }
  if (RecordDataSet) RunEditDetailValueChange(*this, RecordDataSet->Table, sender);
}

void TvtEditDetailForm::FormDestroy() {
  // The destructor calls this too; the flag keeps a second run from repeating the clean-up.
  if (destroyed_) return;
  destroyed_ = true;
  AdjustCount = 100;
  if (AdjustTimer) AdjustTimer->stop();
  // the record's request thread and the pool's entries of the form end with it
  delete RecordData;
  RecordData = nullptr;
  AllControls().RemoveFormControls(this);
  HookTranslateMenu(false);
  // The record was created with this target, so it is deleted first and the target is released
  // after it.
  target_.reset();
}

// ----- opening ---------------------------------------------------------------------

int OpenRecordEditor(QWidget* owner, TBasicData* dataSet, int64_t id, int flags, const QString& caption,
                     const RawUTF8& schema, TUpdateRecordArray* saved) {
  auto* editor = new TvtEditDetailForm(owner, flags, dataSet, caption, schema, id);
  // This result also stands when the record could not be loaded; saved is then left untouched.
  int result = TvtEditDetailForm::mrCancel;
  if (editor->RecordLoaded) {
    result = editor->ShowModal();
    // Copied before the editor, which holds the list, is deleted.
    if (saved) *saved = editor->SavedRecords;
  }
  delete editor;
  return result;
}

}  // namespace ulvek
