/*
 * Runs the window in which a user edits the labels of one item in several languages, then exports
 * or saves them. An array of label objects holds the data: the first supplies name, volume, fonts
 * and statement boxes, while composition and note come from the label of the current language.
 * Edits go from the fields straight into the labels, and two flags block that path while code
 * fills the fields. Export turns the active labels into documents for CreateLabelPreview; saving
 * writes them as JSON that a restore reads back. Dossier answers arrive as window messages and
 * update the composition.
 */
#include "reports/labels/form/LabelForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "controls/AlignLayout.h"
#include "controls/HtmlLabel.h"
#include "controls/HtmlMarkup.h"
#include "controls/LabelPanel.h"
#include "controls/Medit.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "data/base/ErrorKinds.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/SentenceTexts.h"
#include "modules/reportdata/BatchNumbers.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/PreviewForm.h"
#include "reports/labels/LabelDocument.h"
#include "reports/labels/LabelReport.h"
#include "reports/labels/form/LabelFormDialogs.h"
#include "server/DataModule.h"
#include "server/HTTPThread.h"
#include "server/ItemFiles.h"
#include "server/PendingMessages.h"
#include "server/RecordDocuments.h"
#include "server/RequestBuilders.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"

namespace ulvek {

namespace {

using ojson = nlohmann::ordered_json;

// Besides being shown, the mark is what MarkAsEdited looks for to see whether a caption has been
// marked before.
const QString kEditMark = QStringLiteral("\u270E");
// The statement kinds of the three tabs.
constexpr int kStatementH = 0, kStatementD = 1, kStatementP = 2;

QString U(const RawUTF8& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }
RawUTF8 R(const QString& text) { return text.toUtf8().toStdString(); }

// A translation row of the program language ("t", "t2", "v"); null when none.
ojson LabelTranslation(const char* name) {
  // Result rows are counted from 1, here and in the other loops over query rows.
  if (auto rows = QuietSelect(ldTranslator, {"n"}, "", 0, {"data"}, {name}))
    return ParseJSONOrNull(rows->GetU(1, "data"));
  return ojson();
}

QStringList TranslationList(const char* name) {
  QStringList out;
  const ojson row = LabelTranslation(name);
  // A missing row or a "v" that is no array gives an empty list, so callers test the size before
  // they use an entry.
  if (const ojson* v = row.is_object() ? FindMemberNoCase(row, "v") : nullptr; v && v->is_array())
    for (const ojson& item : *v) out << U(VariantToUTF8Text(item));
  return out;
}

QString TranslationText(const char* name, const char* key = "t") {
  const ojson row = LabelTranslation(name);
  return row.is_object() ? U(VariantToUTF8Text(DocGetVar(row, key))) : QString();
}

RawUTF8 LanguagesJSON(const TTexts& languages) { return RawUTF8ArrayToJSONText(languages, false); }

// The text between the first "<a" tag and the next "<".
RawUTF8 LinkText(const RawUTF8& text) {
  // "Contains <a href = x>limonene</a>." gives "limonene". The result is empty without a complete
  // opening tag, and runs to the end of the text when no further "<" follows.
  const QString t = U(text);
  const int open = t.indexOf(QLatin1String("<a"), 0, Qt::CaseInsensitive);
  if (open < 0) return {};
  const int close = t.indexOf(QLatin1Char('>'), open);
  if (close < 0) return {};
  const int end = t.indexOf(QLatin1Char('<'), close + 1);
  return R(t.mid(close + 1, end < 0 ? -1 : end - close - 1));
}

// Links of the label control: "<a href = x>" as "<A:x>".
QString AdditionalCaption(const QString& text) {
  // In two steps: "<a href = x>" first becomes "<a :x>", then the blank goes and the tag reads
  // "<A:x>". The second replacement depends on the colon put in by the first.
  QString caption = text;
  caption.replace(QRegularExpression(QStringLiteral("href\\s*=\\s*"), QRegularExpression::CaseInsensitiveOption),
                  QStringLiteral(":"));
  caption.replace(QStringLiteral("A :"), QStringLiteral("A:"), Qt::CaseInsensitive);
  // a bare "<a>" has no target: the link names itself
  caption.replace(QRegularExpression(QStringLiteral("<a>"), QRegularExpression::CaseInsensitiveOption),
                  QStringLiteral("<A:edit>"));
  return caption;
}

QString HtmlSafe(const RawUTF8& text) { return U(text).toHtmlEscaped(); }

// Keeps a statement box's HTML caption as wide as the box and the box as
// tall as its wrapped caption.
class TStatementBoxSizer final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize)
      if (auto* box = qobject_cast<TUlvekCheckBox*>(watched)) {
        box->SetAutoSize(false);  // lays the caption out again at the new width
        QTextDocument doc;
        doc.setDefaultFont(box->font());
        doc.setHtml(HtmlLabelToRichText(box->Caption()));
        // The text is measured 40 pixels narrower than the box, but never below 40: a box 300 wide
        // wraps its caption at 260.
        doc.setTextWidth(std::max(40, box->width() - 40));
        // A text 30.2 high gives 31 + 8 = 39; a short one stays at the minimum of 24.
        const int height = std::max(24, static_cast<int>(std::ceil(doc.size().height())) + 8);
        // Set only on a change, because a new minimum height makes the layout resize the box and
        // brings control back to this filter.
        if (box->minimumHeight() != height) box->setMinimumHeight(height);
      }
    // The event is only observed; the box still has to handle its own resize.
    return false;
  }
};

int ComboIndex(const QComboBox* combo) { return combo ? combo->currentIndex() : -1; }

// Hands mouse moves and wheel turns of a statement list to the form.
class TStatementScrollFilter final : public QObject {
 public:
  // The scroll area is the parent, so the filter is deleted together with the list it watches.
  TStatementScrollFilter(TLabelForm* form, QScrollArea* scroll) : QObject(scroll), form_(form), scroll_(scroll) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseMove) {
      form_->hscrollMouseMove(scroll_, static_cast<QMouseEvent*>(event)->position().toPoint());
    } else if (event->type() == QEvent::Wheel) {
      // Qt reports 120 units for one notch of a usual wheel, so this passes whole notches.
      // Returning true keeps the scroll area from scrolling a second time for the same event.
      form_->hscrollMouseWheel(scroll_, static_cast<QWheelEvent*>(event)->angleDelta().y() / 120);
      return true;
    }
    return false;
  }

 private:
  TLabelForm* form_;
  QScrollArea* scroll_;
};

}  // namespace

// ===== construction =====

TLabelForm::TLabelForm(QWidget* owner, int64_t itemId, LoadData itemTable)
    : TUlvekAppForm(owner, "TLabelForm"), ItemId(itemId), ItemTable(itemTable) {
  setObjectName(QStringLiteral("TLabelForm"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Leaves the form without controls and with Ready not set here; code that can run on such a form
  // has to test its pointers, as SetFormStyle does.
  if (itemId <= 0 || !CheckServerAvailable(this, true)) return;
  // Blocks edt_noteChange and font_headerChange until the labels exist and the fields have been
  // filled, since several controls send their change signals for values set by code too.
  Initialising = true;
  BuildControls();
  CurrentLanguage = LabelProgramLanguage();
  MaxLanguages = 1;
  // fetched in advance: the export then finds it at once
  TemplatePath = GetItemFile(this, QStringLiteral("label.xlsx"), QStringLiteral("CZ"), "ulvek", nullptr, 1);
  TBasicData* data = ItemData();
  Ready = data != nullptr && itemId >= 0;
  if (!Ready) {
    Initialising = false;
    return;
  }
  const TLabelSetup setting = ProgramLabelSetup();
  chck_clptext->setChecked(setting.clp == 1);
  chck_prefixhp->setChecked(setting.hpprefix == 1);
  chck_permission->setChecked(true);
  // Attached before the labels are created, because the first label is given this window as the
  // target for its messages. Dossier answers then come back through PendingThreadCallBack.
  window_ = TMessageTarget::Attach(this, [this](const TWindowMessage& m) -> int64_t {
    return m.Msg == WM_PENDING_CALLBACK ? PendingThreadCallBack(m) : 0;
  });
  // Only the first label is built from the item; the others are copies of it. That gives them
  // statement lists in the same order, on which OnClick and the text editing rely when they use
  // one index for every label.
  Labels[0] = new TLabelData(this, itemId, data, window_);
  for (int i = 1; i < kLabelCount; ++i) Labels[i] = TLabelData::CreateCopy(this, false, *Labels[0]);
  TLabelData& first = *Labels[0];
  chck_clptext->setVisible(!first.IsLatka);
  lbl_slozeni->setText(U(first.LabelText("ETK_OBS", true)));
  QStringList sizes = TranslationList("cmb_size");
  // Fills up to eight sizes: a translation with six entries is completed with ETKR6 and ETKR7. The
  // position in the list is the size number used everywhere else.
  for (int n = sizes.size(); n < 8; ++n) sizes << U(first.LabelText("ETKR" + std::to_string(n), true));
  // Adding the first items would select one and send signals; the size is chosen below from the
  // volume.
  cmb_size->blockSignals(true);
  cmb_size->addItems(sizes);
  cmb_size->blockSignals(false);
  SetCMBSizeIndexByVolume(first.VolumeValue);
  edt_volume->setText(U(first.Volume));
  ChangeProducerLabel(true, LabelCompanyRef(first.Producer));
  ChangeProducerLabel(false, LabelCompanyRef(first.Distributor));
  producerId_ = LabelCompanyRef(first.Producer);
  distributorId_ = LabelCompanyRef(first.Distributor);
  auto caption = [](const char* name, const QString& fallback) {
    const QString t = TranslationText(name);
    return t.isEmpty() ? fallback : t;
  };
  lbl_note->setText(caption("edt_poznamka", tr("Poznámka")));
  tabset->setTabText(0, caption("btn_h", QStringLiteral("H")));
  tabset->setTabText(1, U(first.LabelText("ETK_DI", true)));
  tabset->setTabText(2, caption("btn_p", QStringLiteral("P")));
  pnl_template->setTitle(caption("gb_other", QString()));
  lbl_sarze->setText(caption("chck_sarze", QString()));
  chck_permission->setText(caption("chck_permission", chck_permission->text()));
  // Must follow ChangeProducerLabel, which writes the caption that is copied here.
  pnl_producer->setTitle(lbl_labproducer->text());
  const QStringList header = TranslationList("setup_header2");
  // A translation row that is too short gives empty text instead of an access past the end; for
  // the two check boxes the built-in caption then stays.
  auto headerItem = [&header](int i) { return i < header.size() ? header[i] : QString(); };
  lbl_headersize->setText(headerItem(5));
  lbl_textsize->setText(headerItem(6));
  if (!headerItem(7).isEmpty()) chck_clptext->setText(headerItem(7));
  if (!headerItem(1).isEmpty()) chck_prefixhp->setText(headerItem(1));
  PanelTop->SetCaption(QStringLiteral("  ") + headerItem(0) + QLatin1Char(' ') + U(first.Name));
  setWindowTitle(headerItem(0) + QLatin1Char(' ') + U(first.Name));
  const bool batch = setting.Sarze == 1;
  edt_sarze->setVisible(batch);
  lbl_sarze->setVisible(batch);
  // The form starts with the program language alone. The visible text, this list and the JSON in
  // the tooltip describe the same choice and have to be changed together.
  langData_ = {CurrentLanguage};
  edt_lang->setText(U(CurrentLanguage));
  edt_lang->setToolTip(U(LanguagesJSON(langData_)));
  SetFontUI();
  InitLngButton({});
  tabset->setCurrentIndex(0);
  // The statements are shown with the texts the first label already holds, since nothing has been
  // restored from a saved set.
  SetupUI(false);
  Initialising = false;
  cmb_output->setCurrentIndex(1);
  // Called by hand because the combo box is connected through "activated", which Qt sends for a
  // user's choice and not for setCurrentIndex. Without it the language limit would not match the
  // output.
  cmb_outputSelect();
  Loaded();
}

TLabelForm::~TLabelForm() {
  // the statement boxes go with their scroll boxes; the pool threads of the form end with it
  if (TThreadPool* pool = ServerServices().Pool) pool->TerminateOwner(this);
}

// Null when the program data is not there or the form was opened without a table. The constructor
// does not make the form ready in that case.
TBasicData* TLabelForm::ItemData() const {
  TAllData* all = GetAllData();
  if (!all || ItemTable == ldNone) return nullptr;
  return all->GetObject(ItemTable);
}

void TLabelForm::BuildControls() {
  resize(1100, 720);
  // below the caption bar, as on the program's other windows: the form's own
  // area is the client of its aligned children, never a layout of the form
  PanelTop = MakeAligned<TLabelPanel>(this, "PanelTop", TAlign::alTop, 30);
  PanelTop->SetAlignment(TAlignment::taLeftJustify);
  PanelTop->SetColor(0xF4F0EA);
  QFont big = PanelTop->font();
  big.setBold(true);
  PanelTop->setFont(big);
  auto* client = MakeAligned<QWidget>(this, "pnl_client", TAlign::alClient);
  auto* root = new QVBoxLayout(client);
  root->setContentsMargins(6, 6, 6, 6);

  auto* body = new QHBoxLayout();
  root->addLayout(body, 1);
  auto* left = new QVBoxLayout();
  body->addLayout(left, 3);
  auto* right = new QVBoxLayout();
  body->addLayout(right, 2);

  // Gives the object name in the same expression that creates the widget. Some names are more than
  // labels: font_headerChange tells the header font from the text font by them.
  auto named = [this](auto* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
  };
  // the item's fields
  gbtop = named(new QGroupBox(this), "gbtop");
  auto* top = new QGridLayout(gbtop);
  edt_nazev_prod = named(new QLineEdit(gbtop), "edt_nazev_prod");
  edt_sarze = named(new QLineEdit(gbtop), "edt_sarze");
  lbl_sarze = new QLabel(gbtop);
  edt_reg_no = named(new QLineEdit(gbtop), "edt_reg_no");
  edt_volume = named(new QLineEdit(gbtop), "edt_volume");
  lbl_volume = new QLabel(gbtop);
  btn_langout = named(new QToolButton(gbtop), "btn_langout");
  btn_langout->setPopupMode(QToolButton::InstantPopup);
  btn_langout->setMenu(new QMenu(btn_langout));
  lbl_slozeni = new QLabel(gbtop);
  edt_slozeni = named(new QPlainTextEdit(gbtop), "edt_slozeni");
  lbl_note = new QLabel(gbtop);
  edt_note = named(new QPlainTextEdit(gbtop), "edt_note");
  edt_slozeni->setMaximumHeight(70);
  edt_note->setMaximumHeight(50);
  top->addWidget(new QLabel(QStringLiteral("Název / Name"), gbtop), 0, 0);
  top->addWidget(edt_nazev_prod, 0, 1, 1, 3);
  top->addWidget(btn_langout, 0, 4);
  top->addWidget(lbl_volume, 1, 0);
  top->addWidget(edt_volume, 1, 1);
  top->addWidget(new QLabel(QStringLiteral("UFI"), gbtop), 1, 2);
  top->addWidget(edt_reg_no, 1, 3, 1, 2);
  top->addWidget(lbl_sarze, 2, 0);
  top->addWidget(edt_sarze, 2, 1);
  top->addWidget(lbl_slozeni, 3, 0);
  top->addWidget(edt_slozeni, 3, 1, 1, 4);
  top->addWidget(lbl_note, 4, 0);
  top->addWidget(edt_note, 4, 1, 1, 4);
  left->addWidget(gbtop);

  // the statements
  tabset = named(new QTabBar(this), "tabset");
  // The order H, D, P is that of the pages added below, because tabsetChange uses the tab's index
  // as the page's index.
  tabset->addTab(QStringLiteral("H"));
  tabset->addTab(QString());
  tabset->addTab(QStringLiteral("P"));
  left->addWidget(tabset);
  pages = new QStackedWidget(this);
  // Builds one page and hands box and scroll area back through the references, which are the
  // form's own members.
  auto statementPage = [&](QGroupBox*& box, QScrollArea*& scroll, const char* boxName, const char* scrollName) {
    box = named(new QGroupBox(pages), boxName);
    auto* layout = new QVBoxLayout(box);
    scroll = named(new QScrollArea(box), scrollName);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(4, 4, 4, 4);
    // The stretch stays the last item and pushes the boxes to the top; FillStatements inserts in
    // front of it.
    innerLayout->addStretch(1);
    scroll->setWidget(inner);
    // Without tracking Qt reports mouse moves only while a button is held, and the focus would not
    // follow the pointer. The filter sits on the viewport because that is the widget receiving the
    // events.
    scroll->viewport()->setMouseTracking(true);
    scroll->viewport()->installEventFilter(new TStatementScrollFilter(this, scroll));
    layout->addWidget(scroll);
    pages->addWidget(box);
  };
  statementPage(gb_h, hscroll, "gb_h", "hscroll");
  statementPage(gb_add, dscroll, "gb_add", "dscroll");
  statementPage(gb_p, pscroll, "gb_p", "pscroll");
  left->addWidget(pages, 1);

  // companies
  pnl_producer = named(new QGroupBox(this), "pnl_producer");
  auto* companies = new QGridLayout(pnl_producer);
  auto companyRow = [&](QLineEdit*& edit, QLabel*& label, QToolButton*& button, const char* name, int row) {
    label = new QLabel(pnl_producer);
    edit = named(new QLineEdit(pnl_producer), name);
    edit->setReadOnly(true);
    button = named(new QToolButton(pnl_producer), (std::string(name) + "_btn").c_str());
    button->setText(QStringLiteral("…"));
    companies->addWidget(label, row, 0);
    companies->addWidget(edit, row, 1);
    companies->addWidget(button, row, 2);
  };
  companyRow(edt_labproducer, lbl_labproducer, btn_labproducer, "edt_labproducer", 0);
  companyRow(edt_labproducer2, lbl_labproducer2, btn_labproducer2, "edt_labproducer2", 1);
  right->addWidget(pnl_producer);

  // output
  pnl_output = named(new QGroupBox(this), "pnl_output");
  auto* output = new QGridLayout(pnl_output);
  edt_lang = named(new QLineEdit(pnl_output), "edt_lang");
  edt_lang->setReadOnly(true);
  btn_lang = named(new QToolButton(pnl_output), "edt_lang_btn");
  btn_lang->setText(QStringLiteral("…"));
  cmb_size = named(new QComboBox(pnl_output), "cmb_size");
  cmb_output = named(new QComboBox(pnl_output), "cmb_output");
  // The order has to match kLabelPrintPreparation (0) and kLabelFinished (1), since the index
  // itself is passed on as the output.
  cmb_output->addItems({QStringLiteral("Tiskova Priprava"), QStringLiteral("Etiketa")});
  output->addWidget(edt_lang, 0, 0);
  output->addWidget(btn_lang, 0, 1);
  output->addWidget(cmb_size, 1, 0, 1, 2);
  output->addWidget(cmb_output, 2, 0, 1, 2);
  right->addWidget(pnl_output);

  // saved label sets and switches
  pnl_template = named(new QGroupBox(this), "pnl_template");
  auto* tpl = new QGridLayout(pnl_template);
  edt_labtemplate = named(new QLineEdit(pnl_template), "edt_labtemplate");
  edt_labtemplate->setReadOnly(true);
  btn_labtemplate = named(new QToolButton(pnl_template), "edt_labtemplate_btn");
  btn_labtemplate->setText(QStringLiteral("…"));
  btn_add = named(new QPushButton(QStringLiteral("+"), pnl_template), "btn_add");
  btn_save = named(new QPushButton(QStringLiteral("✓"), pnl_template), "btn_save");
  btn_del = named(new QPushButton(QStringLiteral("✕"), pnl_template), "btn_del");
  chck_clptext = named(new QCheckBox(QStringLiteral("CLP"), pnl_template), "chck_clptext");
  chck_prefixhp = named(new QCheckBox(QStringLiteral("H/P"), pnl_template), "chck_prefixhp");
  chck_permission = named(new QCheckBox(QStringLiteral("Povolení"), pnl_template), "chck_permission");
  chck_emptyitems = named(new QCheckBox(QStringLiteral("Nezobrazit žádné složky"), pnl_template), "chck_emptyitems");
  tpl->addWidget(edt_labtemplate, 0, 0, 1, 2);
  tpl->addWidget(btn_labtemplate, 0, 2);
  tpl->addWidget(btn_add, 1, 0);
  tpl->addWidget(btn_save, 1, 1);
  tpl->addWidget(btn_del, 1, 2);
  tpl->addWidget(chck_clptext, 2, 0, 1, 3);
  tpl->addWidget(chck_prefixhp, 3, 0, 1, 3);
  tpl->addWidget(chck_permission, 4, 0, 1, 3);
  tpl->addWidget(chck_emptyitems, 5, 0, 1, 3);
  right->addWidget(pnl_template);
  right->addStretch(1);

  // bottom: fonts and buttons
  PanelBottom = named(new QWidget(this), "PanelBottom");
  auto* bottom = new QHBoxLayout(PanelBottom);
  font_header = named(new QFontComboBox(PanelBottom), "font_header");
  font_headersize = named(new QSpinBox(PanelBottom), "font_headersize");
  font_text = named(new QFontComboBox(PanelBottom), "font_text");
  font_textsize = named(new QSpinBox(PanelBottom), "font_textsize");
  for (QSpinBox* s : {font_headersize, font_textsize}) s->setRange(-1, 72);
  lbl_headersize = new QLabel(PanelBottom);
  lbl_textsize = new QLabel(PanelBottom);
  btn_export = named(new QPushButton(QStringLiteral("Export"), PanelBottom), "btn_export");
  btn_close = named(new QPushButton(QStringLiteral("✕"), PanelBottom), "btn_close");
  bottom->addWidget(font_header);
  bottom->addWidget(lbl_headersize);
  bottom->addWidget(font_headersize);
  bottom->addWidget(font_text);
  bottom->addWidget(lbl_textsize);
  bottom->addWidget(font_textsize);
  bottom->addStretch(1);
  bottom->addWidget(btn_export);
  bottom->addWidget(btn_close);
  root->addWidget(PanelBottom);
  StatusBar = named(new QStatusBar(this), "StatusBar");
  StatusBar->addWidget(new QLabel(StatusBar), 1);
  StatusBar->addWidget(new QLabel(StatusBar), 1);
  root->addWidget(StatusBar);

  // events
  connect(tabset, &QTabBar::currentChanged, this, [this] { tabsetChange(); });
  // "textEdited" is sent for typing only, so setText on these fields does not come back as an
  // edit.
  for (QLineEdit* e : {edt_nazev_prod, edt_volume, edt_sarze, edt_reg_no})
    connect(e, &QLineEdit::textEdited, this, [this, e] { edt_noteChange(e); });
  // A plain text edit has no such signal: "textChanged" is also sent for setPlainText, which is
  // why filling these two needs Restoring set.
  for (QPlainTextEdit* e : {edt_slozeni, edt_note})
    connect(e, &QPlainTextEdit::textChanged, this, [this, e] { edt_noteChange(e); });
  connect(cmb_output, qOverload<int>(&QComboBox::activated), this, [this] { cmb_outputSelect(); });
  connect(cmb_size, qOverload<int>(&QComboBox::activated), this, [this] { cmb_sizeClick(); });
  connect(chck_clptext, &QCheckBox::clicked, this, [this] { chck_clptextClick(); });
  connect(chck_permission, &QCheckBox::clicked, this, [this] { chck_clptextClick(); });
  connect(chck_prefixhp, &QCheckBox::clicked, this, [this] { chck_prefixhpClick(); });
  connect(chck_emptyitems, &QCheckBox::clicked, this, [this] { chck_emptyitemsClick(); });
  connect(font_header, &QFontComboBox::currentFontChanged, this, [this] { font_headerChange(font_header); });
  connect(font_text, &QFontComboBox::currentFontChanged, this, [this] { font_headerChange(font_text); });
  connect(font_headersize, qOverload<int>(&QSpinBox::valueChanged), this,
          [this] { font_headerChange(font_headersize); });
  connect(font_textsize, qOverload<int>(&QSpinBox::valueChanged), this, [this] { font_headerChange(font_textsize); });
  connect(btn_export, &QPushButton::clicked, this, [this] { btn_exportClick(); });
  connect(btn_close, &QPushButton::clicked, this, [this] { close(); });
  connect(btn_add, &QPushButton::clicked, this, [this] { btn_saveClick(true); });
  connect(btn_save, &QPushButton::clicked, this, [this] { btn_saveClick(false); });
  connect(btn_del, &QPushButton::clicked, this, [this] { btn_delClick(); });
  // The buttons collect what can be chosen and leave the asking to a dialog; a choice goes on to
  // onAfterVtEdit, a cancelled dialog changes nothing.
  connect(btn_lang, &QToolButton::clicked, this, [this] {
    std::vector<TLabelChoice> offered;
    for (const RawUTF8& code : BeforeVtEdit()) offered.push_back({0, code, U(code)});
    if (auto picked = LabelFormDialogs().PickLanguages(this, offered, langData_, MaxLanguages))
      onAfterVtEdit(edt_lang, *picked);
  });
  auto companyPick = [this](bool producer) {
    std::vector<TLabelChoice> offered;
    if (auto rows = QuietSelect(ldDistributor, {}, "", 0, {"id", "data"}, {}))
      for (int r = 1; r <= rows->RowCount(); ++r) {
        const ojson doc = ParseJSONOrNull(rows->GetU(r, "data"));
        const int64_t kind = VariantToInt64(DocGetVar(doc, "dtyp"));
        // Companies of the kinds 0 to 3 are offered for both roles; the producer flag only decides
        // the caption and the field that takes the choice.
        if (kind < 0 || kind > 3) continue;
        offered.push_back({TextToInt64Def(rows->GetU(r, "id"), 0), {}, U(VariantToUTF8Text(DocGetVar(doc, "n")))});
      }
    const QString caption = producer ? lbl_labproducer->text() : lbl_labproducer2->text();
    if (auto id = LabelFormDialogs().PickCompany(this, caption, offered))
      onAfterVtEdit(producer ? edt_labproducer : edt_labproducer2, {std::to_string(*id)});
  };
  connect(btn_labproducer, &QToolButton::clicked, this, [companyPick] { companyPick(true); });
  connect(btn_labproducer2, &QToolButton::clicked, this, [companyPick] { companyPick(false); });
  connect(btn_labtemplate, &QToolButton::clicked, this, [this] {
    const auto [product, table] = onBeforeTemplateList();
    std::vector<TLabelChoice> offered;
    // Saved sets are looked up by product code and table, so sets of other items are not offered.
    if (auto rows = QuietSelect(ldLabelSave, {"prod_id", "t"}, "", 0, {"id", "data"}, {product, table}))
      for (int r = 1; r <= rows->RowCount(); ++r)
        offered.push_back({TextToInt64Def(rows->GetU(r, "id"), 0), {},
                           U(VariantToUTF8Text(DocGetVar(ParseJSONOrNull(rows->GetU(r, "data")), "n")))});
    // The same dialog serves for the saved sets. An id of 0 or less is ignored here, while for a
    // company it is passed on and clears the field.
    if (auto id = LabelFormDialogs().PickCompany(this, edt_labtemplate->toolTip(), offered); id && *id > 0)
      onAfterVtEdit(edt_labtemplate, {std::to_string(*id)});
  });
}

void TLabelForm::SetFormStyle() {
  TUlvekAppForm::SetFormStyle();
  // The style can be applied before or without BuildControls, when there are no buttons to hide.
  if (!btn_add) return;
  // the saved label sets are not offered in this style
  for (QWidget* w : std::initializer_list<QWidget*>{btn_add, btn_save, btn_del, edt_labtemplate, btn_labtemplate})
    w->hide();
  for (QSpinBox* s : {font_headersize, font_textsize}) s->setFixedHeight(25);
}

void TLabelForm::showEvent(QShowEvent* e) {
  TUlvekAppForm::showEvent(e);
  // Qt sends a show event each time the window reappears; the flag limits FormActivate to the
  // first.
  if (!activated_) {
    activated_ = true;
    FormActivate();
  }
}

void TLabelForm::FormActivate() {
  const RawUTF8 language = LabelProgramLanguage();
  const int shift = language == "EN" ? 9 : language == "DE" ? 4 : language == "PL" ? 3 : 0;
  cmb_size->setContentsMargins(shift, 0, 0, 0);
}

void TLabelForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    close();
    return;
  }
  TUlvekAppForm::keyPressEvent(e);
}

void TLabelForm::hscrollMouseMove(QScrollArea* scroll, const QPoint& position) {
  // The position is relative to the viewport, while the boxes lie in the scrolled inner widget, so
  // it is mapped first. The widget found may be the caption inside a box; the loop below climbs to
  // the box itself.
  QWidget* under = scroll->widget()->childAt(scroll->widget()->mapFrom(scroll->viewport(), position));
  while (under && !qobject_cast<TUlvekCheckBox*>(under)) under = under->parentWidget();
  auto* box = qobject_cast<TUlvekCheckBox*>(under);
  // A box gets the focus only when its caption holds a link; otherwise, and between the boxes, the
  // list takes it.
  if (box && box->Caption().contains(QLatin1String("<a"), Qt::CaseInsensitive)) box->setFocus();
  else scroll->setFocus();
}

void TLabelForm::hscrollMouseWheel(QScrollArea* scroll, int notches) {
  QScrollBar* bar = scroll->verticalScrollBar();
  // A notch moves the list by 40 pixels. Turning upwards is positive and so lowers the value; the
  // scroll bar keeps it within its range.
  bar->setValue(bar->value() - notches * 40);
}

// Qt gives -1 when no tab is current, which is clamped to the first page.
void TLabelForm::tabsetChange() { pages->setCurrentIndex(std::clamp(tabset->currentIndex(), 0, 2)); }

// ===== languages and size =====

int TLabelForm::SizeIndexByVolume(int64_t quantity) { return LabelQuantityCategory(quantity); }

void TLabelForm::SetCMBSizeIndexByVolume(int64_t quantity) {
  cmb_size->setCurrentIndex(SizeIndexByVolume(quantity));
  cmb_size->setProperty("lastSize", cmb_size->currentIndex());
  // Remembered so that choosing the same size again in cmb_sizeClick does not count as a change.
  lastSize_ = cmb_size->currentIndex();
}

void TLabelForm::SetMaxAllowedLanguages(int size, int output) {
  // The multi-language size takes 3 languages on a finished label and kLabelCount in the print
  // preparation; other sizes take one.
  if (size == kLabelMultiLanguageSize) MaxLanguages = output == kLabelFinished ? 3 : kLabelCount;
  else MaxLanguages = 1;
  for (int i = 0; i < kLabelCount; ++i) {
    if (!Labels[i]) continue;
    // The rules of the new size are loaded into every label, active or not, so that one switched
    // on later has them too.
    LoadLabelRules(Labels[i]->LabelSize, size);
    if (i >= MaxLanguages) Labels[i]->Active = false;
  }
  // The list is cut from the end: with a limit of 1, "CZ, EN, DE" keeps "CZ". Text and tooltip are
  // rewritten with it.
  if (MaxLanguages < 4 && static_cast<int>(langData_.size()) > MaxLanguages) {
    langData_.resize(static_cast<size_t>(MaxLanguages));
    edt_lang->setText(U(JoinRawUTF8Array(langData_, ", ")));
    edt_lang->setToolTip(U(LanguagesJSON(langData_)));
    // LabelByLang returns the first active label of a language, so a later one with the same
    // language gets another index and is switched off. The second loop then drops labels whose
    // language was cut from the list.
    for (int i = 0; i < kLabelCount; ++i)
      if (Labels[i] && Labels[i]->Active && LabelByLang(Labels[i]->Language) != i) Labels[i]->Active = false;
    for (int i = 0; i < kLabelCount; ++i)
      if (Labels[i] && Labels[i]->Active &&
          std::find(langData_.begin(), langData_.end(), Labels[i]->Language) == langData_.end())
        Labels[i]->Active = false;
    InitLngButton({});
  }
}

void TLabelForm::cmb_outputSelect() { SetMaxAllowedLanguages(ComboIndex(cmb_size), ComboIndex(cmb_output)); }

void TLabelForm::cmb_sizeClick() {
  const int size = ComboIndex(cmb_size);
  if (size != lastSize_) {
    lastSize_ = size;
    SetMaxAllowedLanguages(size, ComboIndex(cmb_output));
  }
  // Outside the test, so the font fields are refreshed even when the size stayed the same.
  SetFontUI();
}

std::vector<RawUTF8> TLabelForm::BeforeVtEdit() {
  std::vector<RawUTF8> offered;
  if (auto rows = QuietSelect(ldLang, {}, "", 0, {"data"}, {}))
    for (int r = 1; r <= rows->RowCount(); ++r) {
      const ojson doc = ParseJSONOrNull(rows->GetU(r, "data"));
      // Only languages flagged with "1" for labels are offered. InitLngButton uses the same list
      // to check what it is given.
      if (VariantToUTF8Text(DocGetVar(doc, "label")) == "1") offered.push_back(VariantToUTF8Text(DocGetVar(doc, "n")));
    }
  return offered;
}

void TLabelForm::InitLngButton(const TTexts& languages) {
  btn_langout->setVisible(MaxLanguages > 1);
  QMenu* menu = btn_langout->menu();
  menu->clear();
  THPSentences sorted;
  for (const RawUTF8& l : languages) sorted.push_back({0, l, {}, false, false});
  SortLanguages(sorted, false);
  const std::vector<RawUTF8> known = BeforeVtEdit();
  // The menu is filled all or nothing: one language that is not offered leaves it empty. An empty
  // list passes the test and also gives an empty menu.
  const bool allKnown = std::all_of(sorted.begin(), sorted.end(), [&known](const THPSentence& s) {
    return std::find(known.begin(), known.end(), s.n) != known.end();
  });
  if (allKnown)
    for (const THPSentence& s : sorted) {
      QAction* a = menu->addAction(U(s.n));
      // The code is copied into the handler, because the sorted list is gone by the time the user
      // clicks.
      connect(a, &QAction::triggered, this, [this, code = s.n] { lngPopupClick(code); });
    }
  btn_langout->setText(U(CurrentLanguage));
}

// An inactive label never matches, even when it still carries the language. The result is -1 when
// none does, and CurrentLabel turns that into null.
int TLabelForm::LabelByLang(const RawUTF8& language) const {
  for (int i = 0; i < kLabelCount; ++i)
    if (Labels[i] && Labels[i]->Active && Labels[i]->Language == language) return i;
  return -1;
}

TLabelData* TLabelForm::CurrentLabel() const {
  const int k = LabelByLang(CurrentLanguage);
  return k < 0 ? nullptr : Labels[k];
}

void TLabelForm::lngPopupClick(const RawUTF8& language) {
  // What stands in the two fields belongs to the old language and must be stored before
  // CurrentLanguage changes, or it would be lost when the new texts are loaded.
  if (TLabelData* label = CurrentLabel()) {
    label->Note = R(edt_note->toPlainText());
    label->Slozeni = R(edt_slozeni->toPlainText());
  }
  CurrentLanguage = language;
  btn_langout->setText(U(language));
  // The former value is kept and put back, not simply set to false, because this also runs inside
  // RestoreLabelTemplate, which needs the flag for longer.
  const bool was = Restoring;
  Restoring = true;  // loading the fields is no edit
  if (TLabelData* label = CurrentLabel()) {
    edt_note->setPlainText(U(label->Note));
    edt_slozeni->setPlainText(U(label->Slozeni));
  }
  Restoring = was;
}

void TLabelForm::onAfterVtEdit(QObject* edit, const TTexts& picked) {
  if (edit == edt_lang) onAfterLanguagePick(picked);
  else if (edit == edt_labproducer || edit == edt_labproducer2)
    onAfterCompanyPick(edit == edt_labproducer, picked.empty() ? 0 : TextToInt64Def(picked.front(), 0));
  else if (edit == edt_labtemplate && !picked.empty()) RestoreLabelTemplate(TextToInt64Def(picked.front(), 0));
}

void TLabelForm::onAfterLanguagePick(const TTexts& languages) {
  // The tooltip holds the last choice as JSON and serves for the comparison; confirming the same
  // languages in the same order leaves the labels untouched.
  if (LanguagesJSON(languages) == R(edt_lang->toolTip())) return;
  for (TLabelData* label : Labels) label->Active = false;
  // Languages are given to the labels by position. One that SetLanguage refuses leaves its label
  // inactive, and so it is missing from the list built next.
  for (size_t i = 0; i < languages.size() && i < static_cast<size_t>(kLabelCount); ++i)
    Labels[i]->Active = Labels[i]->SetLanguage(languages[i]);
  TTexts active;
  for (TLabelData* label : Labels)
    if (label->Active) active.push_back(label->Language);
  // The form needs at least one active label; when no language was accepted the first label
  // returns to the program language.
  if (active.empty()) {
    Labels[0]->SetLanguage(LabelProgramLanguage());
    Labels[0]->Active = true;
    active.push_back(Labels[0]->Language);
  }
  CurrentLanguage = active.front();
  InitLngButton(active);
  langData_ = active;
  edt_lang->setText(U(JoinRawUTF8Array(active, ", ")));
  edt_lang->setToolTip(U(LanguagesJSON(active)));
  const bool was = Restoring;
  Restoring = true;
  if (TLabelData* label = CurrentLabel()) edt_slozeni->setPlainText(U(label->Slozeni));
  edt_note->clear();
  Restoring = was;
}

// ===== editing =====

void TLabelForm::edt_noteChange(QObject* sender) {
  // Initialising covers the construction, Restoring the later moments when code fills the fields.
  // Without the test, loading a text would be stored as if it had been typed.
  if (Restoring || Initialising) return;
  TLabelData* current = CurrentLabel();
  // Composition, batch number and note are stored in the label of the current language. Name, UFI
  // and volume are the same in every language and go to all labels, including the inactive ones.
  if (sender == edt_slozeni) {
    if (current) current->Slozeni = R(edt_slozeni->toPlainText());
  } else if (sender == edt_sarze) {
    if (current) current->Sarze = R(edt_sarze->text());
  } else if (sender == edt_note) {
    if (current) current->Note = R(edt_note->toPlainText());
  } else if (sender == edt_nazev_prod) {
    for (TLabelData* label : Labels) label->Name = R(edt_nazev_prod->text());
  } else if (sender == edt_reg_no) {
    for (TLabelData* label : Labels) label->UFI = R(edt_reg_no->text());
  } else if (sender == edt_volume) {
    for (TLabelData* label : Labels) label->SetVolume(R(edt_volume->text()));
  }
}

void TLabelForm::ShowComposition() {
  const bool was = Restoring;
  Restoring = true;
  if (TLabelData* label = CurrentLabel()) edt_slozeni->setPlainText(U(label->Slozeni));
  Restoring = was;
}

// Serves both the CLP and the permission box. The permission state is not kept in the labels;
// btn_exportClick reads it from the box.
void TLabelForm::chck_clptextClick() {
  for (TLabelData* label : Labels) {
    label->Setting.clp = chck_clptext->isChecked() ? 1 : 0;
    // The flag goes to every label, but the composition is rebuilt for the active ones only.
    if (label->Active) label->RebuildComposition();
  }
  ShowComposition();
}

void TLabelForm::chck_prefixhpClick() {
  for (TLabelData* label : Labels) label->Setting.hpprefix = chck_prefixhp->isChecked() ? 1 : 0;
}

void TLabelForm::chck_emptyitemsClick() {
  const bool none = chck_emptyitems->isChecked();
  // The text stays in the field and in the label; at export the box decides whether the
  // composition is wanted.
  edt_slozeni->setEnabled(!none);
  edt_slozeni->setReadOnly(none);
}

void TLabelForm::font_headerChange(QObject* sender) {
  if (Initialising || Restoring || !Labels[0]) return;
  TLabelSize size = Labels[0]->LabelSize;
  // Chosen by the sender's object name: font_header and font_headersize contain "header", the two
  // others do not. Renaming these widgets would send changes to the wrong font.
  TLabelFont& font = sender->objectName().contains(QLatin1String("header")) ? size.Headerfont : size.TextFont;
  if (auto* list = qobject_cast<QFontComboBox*>(sender)) {
    font.name = R(list->currentFont().family());
    if (font.Size == 0) font.Size = -1;
  } else if (auto* edit = qobject_cast<QSpinBox*>(sender)) {
    font.Size = edit->value();
    if (font.Size == -1) font.Size = 0;
  }
  // The fonts are common to all languages, so the changed copy of the first label's size replaces
  // that of the others.
  for (TLabelData* label : Labels) label->LabelSize = size;
}

void TLabelForm::SetFontUI() {
  if (!Labels[0]) return;
  const bool was = Restoring;
  // Font boxes and spin boxes report values set by code as well; without the flag each line here
  // would run font_headerChange and write back fields that are only half loaded.
  Restoring = true;
  const TLabelSize& size = Labels[0]->LabelSize;
  font_header->setCurrentFont(QFont(U(size.Headerfont.name)));
  font_text->setCurrentFont(QFont(U(size.TextFont.name)));
  font_headersize->setValue(size.Headerfont.Size);
  font_textsize->setValue(size.TextFont.Size);
  Restoring = was;
}

void TLabelForm::onAfterCompanyPick(bool producer, int64_t id) {
  // A company applies to the labels of all languages. An id of 0 means none and empties the
  // choice.
  for (TLabelData* label : Labels) {
    if (producer) label->SetProducerID(id);
    else label->SetDistributorID(id);
  }
  (producer ? producerId_ : distributorId_) = id;
  if (id > 0) ChangeProducerLabel(producer, id);
  else ChangeProducerLabel(producer, 0);
}

void TLabelForm::ChangeProducerLabel(bool producer, int64_t id) {
  QLineEdit* edit = producer ? edt_labproducer : edt_labproducer2;
  QLabel* caption = producer ? lbl_labproducer : lbl_labproducer2;
  const QStringList kinds = TranslationList("cmb_dtyp");
  if (kinds.isEmpty()) {
    caption->clear();
    return;
  }
  TlabelCompany company;
  LoadLabelCompany(company, id);
  // Only the producer can come from the item itself; for the distributor this stays null.
  const TlabelCompany* own = producer && Labels[0] && Labels[0]->Producer.FromItem ? &Labels[0]->Producer : nullptr;
  if (id > 0 && company.ID > 0) {
    edit->setText(U(company.Name));
    // The property holds the chosen id in brackets, "[12]", and "[]" for none.
    edit->setProperty("data", QStringLiteral("[%1]").arg(id));
    // A negative kind is shown as the first one; a kind beyond the list gives an empty caption.
    caption->setText(kinds.value(std::max(company.typ, 0)));
  } else if (own) {
    // the item's own producer: shown, while no label company is chosen
    edit->setText(U(own->Name));
    edit->setProperty("data", QStringLiteral("[]"));
    caption->setText(kinds.value(std::max(own->typ, 0)));
  } else {
    edit->clear();
    edit->setProperty("data", QStringLiteral("[]"));
    // With no company the caption names the usual kind: entry 2 for the producer, entry 0 for the
    // other field.
    caption->setText(kinds.value(producer ? 2 : 0));
  }
}

void TLabelForm::LoadTopFields(bool withVolumeCaption) {
  // Name, UFI, batch number and volume are read from the first label, composition and note from
  // the current language's.
  TLabelData& first = *Labels[0];
  const bool was = Restoring;
  Restoring = true;
  edt_nazev_prod->setText(U(first.Name));
  edt_reg_no->setText(U(first.UFI));
  edt_sarze->setText(U(first.Sarze));
  edt_volume->setText(U(first.Volume));
  if (withVolumeCaption) lbl_volume->setText(U(first.VolumeLabel));
  if (TLabelData* label = CurrentLabel()) {
    edt_slozeni->setPlainText(U(label->Slozeni));
    edt_note->setPlainText(U(label->Note));
  }
  Restoring = was;
}

// ===== statements =====

QString TLabelForm::MarkAsEdited(const QString& caption) {
  // Lets a caption go through here repeatedly without collecting a second mark.
  if (caption.contains(kEditMark)) return caption;
  const int64_t color = DataModul ? DataModul->AppSetting.Mod_color : 3831976;
  return caption + QStringLiteral("  <FC:%1>%2</FC>").arg(color).arg(kEditMark);
}

void TLabelForm::FillStatements(QScrollArea* scroll, const THPSentences& list, int kind, bool fromTables) {
  QWidget* inner = scroll->widget();
  auto* layout = static_cast<QVBoxLayout*>(inner->layout());
  TLLRules etk, gas;
  // After a restore the texts are read again in the program language, whatever language the first
  // label was saved in. The texts inside the labels are not changed by this.
  if (fromTables && kind == kStatementD) {
    LoadLLRules(etk, "ETK", LabelProgramLanguage(), 3, false);
    LoadLLRules(gas, "ETKA1", LabelProgramLanguage(), -1, false);
    LoadLLRules(gas, "ETKA2", LabelProgramLanguage(), -1, true);
  }
  THPSentences tableTexts;
  if (fromTables && kind != kStatementD) {
    TTexts codes;
    for (const THPSentence& s : list) codes.push_back(s.n);
    LoadHPSentencesFromCodes(tableTexts, codes, LabelProgramLanguage());
  }
  for (const THPSentence& s : list) {
    RawUTF8 text = s.t;
    if (fromTables) {
      if (kind == kStatementD) {
        TLLRule rule = FindLLRule(etk, s.n);
        // The ETK rules come first; the gas rules are asked only when they have no rule for the
        // code. With neither, and likewise for an H or P code without a table text, the label's
        // own text is shown.
        if (rule.typ.empty()) rule = FindLLRule(gas, s.n);
        if (!rule.typ.empty()) text = rule.t;
      } else if (const int k = FindHPSentenceByCode(tableTexts, s.n, true); k >= 0) {
        text = tableTexts[static_cast<size_t>(k)].t;
      }
    }
    auto* box = new TUlvekCheckBox(inner);
    box->setObjectName(U("chk_" + s.n));
    // The tooltip is also the key: OnClick and HTMLCheckBoxAnchorClick read the code back from it
    // to find the statement, so it must stay the bare code.
    box->setToolTip(U(s.n));
    box->WordWrap = true;
    QString caption;
    if (kind == kStatementH) {
      caption = HtmlSafe(s.n + " " + text);
    } else if (kind == kStatementD) {
      // Not escaped, unlike the H and P texts, because these statements carry their links as
      // markup in the text itself.
      caption = AdditionalCaption(U(text));
      if (s.n.find("ETKA") != RawUTF8::npos) caption = QStringLiteral("<b>") + caption + QStringLiteral("</b>");
    } else {
      // The whole text of a P statement is the link, so a click anywhere on it opens the editor;
      // the code before it is plain.
      caption = QStringLiteral("%1 <A:%2>%3</A>").arg(HtmlSafe(s.n), HtmlSafe(s.n), HtmlSafe(text));
    }
    if (kind != kStatementH && s.e) caption = MarkAsEdited(caption);
    box->SetCaption(caption);
    box->SetUseHTML(true);
    box->SetChecked(s.v);
    // H statements are shown but cannot be switched off by the user, and they take no edit mark
    // either.
    box->setEnabled(kind != kStatementH);
    box->setMinimumHeight(24);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    box->installEventFilter(new TStatementBoxSizer(box));
    // Set after SetChecked, so that loading the saved state cannot reach the handler and write to
    // the labels.
    box->OnClick = [this](TUlvekCheckBox* b) { OnClick(b); };
    connect(box->HTML(), &THtmlLabel::LinkClicked, this, [this, box] { HTMLCheckBoxAnchorClick(box); });
    // Inserts in front of the stretch: with only the stretch present the count is 1 and the first
    // box goes to index 0, the next to 1.
    layout->insertWidget(layout->count() - 1, box);
    CheckBoxes.push_back(box);
  }
}

void TLabelForm::SetupUI(bool fromTables) {
  setUpdatesEnabled(false);
  // The pointers turn null when a box has been deleted elsewhere, so none is deleted twice. The
  // old boxes have to go before the lists are filled again.
  for (QPointer<TUlvekCheckBox>& box : CheckBoxes)
    if (box) delete box.data();
  CheckBoxes.clear();
  const TLabelData& first = *Labels[0];
  FillStatements(hscroll, first.H, kStatementH, fromTables);
  FillStatements(dscroll, first.D, kStatementD, fromTables);
  FillStatements(pscroll, first.P, kStatementP, fromTables);
  setUpdatesEnabled(true);
  LoadTopFields(!fromTables);
  const QStringList outputs = TranslationList("cmb_output");
  // The built-in names stay unless the translation covers both outputs. Clearing the combo box
  // loses the selection, so the index is kept and set again, with "nothing selected" turned into
  // the first entry.
  if (outputs.size() >= 2) {
    const int index = std::max(cmb_output->currentIndex(), 0);
    cmb_output->clear();
    cmb_output->addItems(outputs);
    cmb_output->setCurrentIndex(index);
  }
}

void TLabelForm::OnClick(TUlvekCheckBox* box) {
  if (Restoring) return;
  const RawUTF8 code = R(box->toolTip());
  const TLabelData& first = *Labels[0];
  THPSentences TLabelData::*lists[] = {&TLabelData::H, &TLabelData::P, &TLabelData::D};
  // The code is looked for in H, then P, then D of the first label, and the first list that has it
  // is used.
  for (auto list : lists) {
    const int k = FindHPSentenceByCode(first.*list, code, true);
    if (k < 0) continue;
    // The position found in the first label is used for all of them, so the lists must keep the
    // same order in every language. Inactive labels are switched too and agree when they become
    // active later.
    for (TLabelData* label : Labels)
      if (k < static_cast<int>((label->*list).size())) (label->*list)[static_cast<size_t>(k)].v = box->Checked();
    return;
  }
}

void TLabelForm::HTMLCheckBoxAnchorClick(TUlvekCheckBox* box) {
  const RawUTF8 code = R(box->toolTip());
  TLabelData& first = *Labels[0];
  std::vector<int> active;
  // At most three, because the text editor has three fields. The position in this list is the
  // field's number, not the label's.
  for (int i = 0; i < kLabelCount && active.size() < 3; ++i)
    if (Labels[i]->Active) active.push_back(i);
  auto captions = [&] {
    std::vector<RawUTF8> out;
    for (int i = 0; i < 3 && i < static_cast<int>(active.size()); ++i) out.push_back(Labels[active[i]]->Language);
    return out;
  };
  // A P statement is edited as a whole text in each language; additional statements, handled
  // further down, change only the words inside their link.
  if (const int b = FindHPSentenceByCode(first.P, code, true); b >= 0) {
    std::vector<RawUTF8> values;
    for (int i : active) values.push_back(Labels[i]->P[static_cast<size_t>(b)].t);
    auto result = LabelFormDialogs().EditTexts(this, values, captions(), code, {});
    // A cancelled dialog leaves texts and marks as they were.
    if (!result) return;
    for (size_t j = 0; j < active.size() && j < result->size(); ++j) {
      THPSentence& s = Labels[active[j]]->P[static_cast<size_t>(b)];
      s.t = (*result)[j];
      s.e = true;
    }
    // The box shows the first label's text, whichever languages were edited.
    const THPSentence& s = first.P[static_cast<size_t>(b)];
    box->SetCaption(MarkAsEdited(QStringLiteral("%1 <A:%2>%3</A>").arg(HtmlSafe(s.n), HtmlSafe(s.n), HtmlSafe(s.t))));
    if (box->HTML()) box->HTML()->SetText(box->Caption());
    return;
  }
  const int b = FindHPSentenceByCode(first.D, code, true);
  if (b < 0) return;
  auto replaceLinks = [&](const std::vector<int>& labels, const std::vector<RawUTF8>& values) {
    for (size_t j = 0; j < labels.size() && j < values.size(); ++j) {
      THPSentence& s = Labels[labels[j]]->D[static_cast<size_t>(b)];
      // Only the words of the link are exchanged, so tag and sentence remain and the statement can
      // be edited again. Without a link text nothing is replaced.
      const RawUTF8 old = LinkText(s.t);
      if (!old.empty()) ReplaceAllInPlace(s.t, old, values[j]);
      s.e = true;
    }
  };
  auto markBox = [&] {
    box->SetCaption(MarkAsEdited(AdditionalCaption(U(first.D[static_cast<size_t>(b)].t))));
    if (box->HTML()) box->HTML()->SetText(box->Caption());
  };
  // The link of this statement is free text, so it is edited directly, with no substance to choose
  // first.
  if (code == "ETK9") {
    std::vector<RawUTF8> values;
    for (int i : active) values.push_back(LinkText(Labels[i]->D[static_cast<size_t>(b)].t));
    auto result = LabelFormDialogs().EditTexts(this, values, captions(), code, {});
    if (!result) return;
    replaceLinks(active, *result);
    markBox();
    return;
  }
  // a substance named in the statement
  std::vector<TLabelChoice> offered;
  if (auto rows = QuietSelect(ldEccs, {}, "", 0, {"id", "data"}, {}))
    for (int r = 1; r <= rows->RowCount(); ++r)
      offered.push_back({TextToInt64Def(rows->GetU(r, "id"), 0), {},
                         U(VariantToUTF8Text(DocGetVar(ParseJSONOrNull(rows->GetU(r, "data")), "n")))});
  const auto picked = LabelFormDialogs().PickSubstance(this, offered);
  if (!picked) return;
  int activeCount = 0;
  for (TLabelData* label : Labels) activeCount += label->Active ? 1 : 0;
  // Up to three languages fit the editor, where the user can correct the names first. With more,
  // the name in each active language goes straight into its statement without a dialog.
  if (activeCount < 4) {
    std::vector<RawUTF8> values;
    for (int i : active) values.push_back(LinkText(Labels[i]->D[static_cast<size_t>(b)].t));
    const int64_t substance = *picked;
    // The editor opens with the present link texts, and the callback then puts the chosen
    // substance's names in their place.
    auto result = LabelFormDialogs().EditTexts(this, values, captions(), code,
                                               [this, substance](TMedit* m) { OnInitializeEUH208Editor(m, substance); });
    if (!result) return;
    replaceLinks(active, *result);
    markBox();
  } else {
    std::vector<int> all;
    std::vector<RawUTF8> names;
    for (int i = 0; i < kLabelCount; ++i)
      if (Labels[i]->Active) {
        all.push_back(i);
        names.push_back(OnEUh208Evaluate(*picked, Labels[i]->Language));
      }
    replaceLinks(all, names);
  }
}

RawUTF8 TLabelForm::OnEUh208Evaluate(int64_t substanceId, const RawUTF8& language) const {
  auto rows = QuietSelectInLanguage(ldEccs, {"id"}, 0, {"data"}, {std::to_string(substanceId)}, language);
  if (!rows || !rows->HasRows()) return {};
  const ojson doc = ParseJSONOrNull(rows->GetU(1, "data"));
  RawUTF8 name = VariantToUTF8Text(DocGetVar(doc, "t"));
  // The name under "t" is preferred, "n" is the fallback. A substance without a row in that
  // language gives an empty name.
  if (name.empty()) name = VariantToUTF8Text(DocGetVar(doc, "n"));
  return name;
}

void TLabelForm::OnInitializeEUH208Editor(TMedit* editor, int64_t substanceId) {
  // Picks the labels just as HTMLCheckBoxAnchorClick does; field 1 must mean the same language in
  // both, or names would go to the wrong label.
  std::vector<int> active;
  for (int i = 0; i < kLabelCount && active.size() < 3; ++i)
    if (Labels[i]->Active) active.push_back(i);
  TUlvekEdit* edits[] = {editor->edt_0, editor->edt_1, editor->edt_2};
  for (size_t j = 0; j < 3; ++j) {
    TUlvekEdit* edit = edits[j];
    if (!edit || j >= active.size()) continue;
    edit->setText(U(OnEUh208Evaluate(substanceId, Labels[active[j]]->Language)));
    // Created under the parent of the field, so the button disappears together with the editor it
    // refers to.
    auto* translate = new QToolButton(edit->parentWidget());
    translate->setObjectName(QStringLiteral("btn_translate_%1").arg(j));
    translate->setText(QStringLiteral("⇄"));
    translate->setGeometry(edit->geometry().right() + 2, edit->geometry().top(), 22, edit->height());
    translate->show();
    connect(translate, &QToolButton::clicked, this, [this, editor, j] { EUH208Translate(editor, static_cast<int>(j)); });
  }
}

void TLabelForm::EUH208Translate(TMedit* editor, int editIndex) {
  TUlvekEdit* edits[] = {editor->edt_0, editor->edt_1, editor->edt_2};
  if (editIndex < 0 || editIndex > 2 || !edits[editIndex]) return;
  int seen = -1, label = -1;
  // Finds the label belonging to the field by counting active ones: with labels 0 and 2 active,
  // field 1 counts 0 at label 0 and 1 at label 2, so label 2 gives the language.
  for (int i = 0; i < kLabelCount; ++i)
    if (Labels[i]->Active && ++seen == editIndex) {
      label = i;
      break;
    }
  if (label < 0) label = editIndex;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const RawUTF8 answer = RequestTranslation(this, nullptr, R(edits[editIndex]->text()), 300, {}, nullptr,
                                            Labels[label]->Language, "auto");
  QApplication::restoreOverrideCursor();
  const ojson doc = ParseJSONOrNull(answer);
  // An answer that is no JSON object is taken as the translation itself. An empty result leaves
  // the field as it was.
  RawUTF8 text = doc.is_object() ? VariantToUTF8Text(DocGetVar(doc, "result")) : answer;
  if (!text.empty()) edits[editIndex]->setText(U(text));
}

// ===== dossier answers =====

int64_t TLabelForm::PendingThreadCallBack(const TWindowMessage& message) {
  TThreadProgressInfo info;
  // The shared pointer keeps the thread object alive while its answer is read and until the pool
  // has been told to end it.
  const std::shared_ptr<THTTPPendingThread> thread = PendingThreadOfMessage(message, info);
  if (!thread || thread->GetJobName() != "dossier") return 1;
  const RawUTF8 answer = thread->GetAnswer();
  // an answer that came from the central server also serves the other windows
  if (!dynamic_cast<THTTPLocalPendingThread*>(thread.get())) TSeam<IDossierPool>::Get()->Add(answer);
  ApplyDossierAnswer(answer);
  if (TThreadPool* pool = ServerServices().Pool) pool->TerminateProcess(thread.get());
  return 1;
}

bool TLabelForm::ApplyDossierAnswer(const RawUTF8& answer) {
  ojson doc = ParseJSONOrNull(answer);
  // The answer may come as an object or wrapped in an array, of which the first element is used.
  if (doc.is_array() && !doc.empty()) doc = doc[0];
  if (!doc.is_object()) return false;
  const ojson* dossier = FindMemberNoCase(doc, "Dossier");
  const int64_t rid = VariantToInt64(DocGetVar(doc, "rid"));
  // Without a dossier or a positive "rid" the answer cannot be assigned, and no label is touched.
  if (!dossier || rid <= 0) return false;
  auto text = [](const ojson* v) { return v ? StripBrackets(v->is_string() ? v->get<std::string>() : v->dump()) : RawUTF8(); };
  const RawUTF8 dossierText = dossier->is_string() ? dossier->get<std::string>() : dossier->dump();
  const RawUTF8 studyText = text(FindMemberNoCase(doc, "Study"));
  const int64_t substance = VariantToInt64(DocGetVar(doc, "id"));
  bool any = false;
  // Every label is offered the dossier, including the inactive ones; the field is refreshed only
  // if at least one took it.
  for (TLabelData* label : Labels)
    if (label->SetComponentDossier(dossierText, studyText, rid, substance)) any = true;
  if (any) ShowComposition();
  return any;
}

// ===== export =====

void TLabelForm::btn_exportClick() {
  const int size = ComboIndex(cmb_size);
  const int output = ComboIndex(cmb_output);
  // the fields of the current language go into its label first
  if (TLabelData* label = CurrentLabel()) {
    label->Note = R(edt_note->toPlainText());
    label->Slozeni = R(edt_slozeni->toPlainText());
  }
  try {
    std::vector<ojson> documents;
    for (TLabelData* label : Labels) {
      if (!label->Active) continue;
      auto doc = BuildLabelData(*label, size, chck_permission->isChecked(), output == kLabelPrintPreparation,
                                !chck_emptyitems->isChecked());
      // One label that gives no document stops the whole export, so a set with a language missing
      // is never shown.
      if (!doc) return;
      documents.push_back(std::move(*doc));
    }
    if (documents.empty()) return;
    // Zero means no objection; another value is the number of the error shown to the user. It is
    // checked before the template is fetched.
    if (const int refusal = LabelExportRefusal(documents, size, output))
      throw EUlvekException({}, static_cast<TError>(refusal), GetAllData(), this);
    const QString templateFile =
        GetItemFile(this, QStringLiteral("label.xlsx"), QStringLiteral("CZ"), "ulvek", nullptr, 1);
    if (templateFile.isEmpty()) throw EUlvekException({QStringLiteral("label.xlsx")}, Err_Template, GetAllData(), this);
    TReportPreview preview(this, QStringLiteral("label"), nullptr, true, QStringLiteral("label"), nullptr, "CZ");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CreateLabelPreview(preview, documents, templateFile, cmb_output->currentText() + QLatin1Char(' ') + cmb_size->currentText(),
                       output, size);
    QApplication::restoreOverrideCursor();
    preview.Outputs = PreviewOutputBit(TPreviewOutput::pfExcel) | PreviewOutputBit(TPreviewOutput::pfPdf);
    if (size == 0) preview.Outputs |= PreviewOutputBit(TPreviewOutput::pfPrinter);
    preview.Title = windowTitle();
    // The window works on the preview through a pointer. It is declared later and so destroyed
    // first, and ShowModal holds this method until the user is done.
    TPreviewForm window(this, &preview);
    window.ShowModal();
  } catch (EUlvekException& e) {
    // The error may come before or after the wait cursor was set, so it is restored only if there
    // is one.
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    e.Log();
    e.Show();
  }
}

// ===== saved label sets =====

std::pair<RawUTF8, RawUTF8> TLabelForm::onBeforeTemplateList() const {
  TBasicData* data = ItemData();
  // Product code and table name together tell which item a saved set belongs to; listing, saving
  // and the check for a used name all need the same pair.
  return {Labels[0] ? Labels[0]->ProductCode : RawUTF8(), data ? data->TableName : RawUTF8()};
}

RawUTF8 TLabelForm::SaveLabelSetJSON() const {
  ojson labels = ojson::array();
  for (const TLabelData* label : Labels)
    if (label->Active) labels.push_back(ParseJson<ojson>(label->SaveToJSON()));
  const auto [product, table] = onBeforeTemplateList();
  ojson row = {{"n", R(edt_labtemplate->text())}, {"d", labels}, {"t", table}, {"prod_id", product}};
  return row.dump();
}

void TLabelForm::btn_saveClick(bool asNew) {
  // Without a saved set in hand there is nothing to overwrite, so a plain save also asks for a
  // name and creates a new one.
  const bool fresh = asNew || TemplateId <= 0;
  const auto [product, table] = onBeforeTemplateList();
  QString name = edt_labtemplate->text();
  // The pair is copied under its own names because a lambda in C++17 cannot capture structured
  // bindings directly.
  auto exists = [&, product = product, table = table](const QString& n) {
    auto rows = QuietSelect(ldLabelSave, {"prod_id", "t", "n"}, "", 0, {"id"}, {product, table, R(n)});
    return rows && rows->HasRows();
  };
  if (fresh) {
    QString langs = edt_lang->text();
    langs.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char('"'));
    const QString base = U(Labels[0]->Name) + QStringLiteral(", ") + cmb_size->currentText() + QStringLiteral(", ") + langs;
    QString proposed = base;
    // If "Aceton, A4, CZ" is taken, ",(1)" is tried, then ",(2)". The limit ends the search; the
    // name is checked again after the user's answer.
    for (int n = 1; exists(proposed) && n < 1000; ++n) proposed = base + QStringLiteral(",(%1)").arg(n);
    const QString prompt = TranslationText("edt_labtemplate", "t2");
    while (true) {
      auto answer = LabelFormDialogs().AskName(this, prompt, proposed);
      if (!answer || answer->trimmed().isEmpty()) return;
      name = answer->trimmed();
      // Leaves the loop with an unused name only; otherwise the message is shown and the dialog
      // returns with the refused name.
      if (!exists(name)) break;
      EUlvekException e({name}, Err_Unique_Value, GetAllData(), this);
      e.Show();
      proposed = name;
    }
  }
  // the next batch number goes with the saved set
  edt_sarze->setText(AskNextBatchNumber(this, ItemData(), edt_sarze->text(), ItemId));
  // setText does not trigger edt_noteChange, so the number is given to the labels by hand, and to
  // all active ones.
  for (TLabelData* label : Labels)
    if (label->Active) label->Sarze = R(edt_sarze->text());
  // Must come before SaveLabelSetJSON, which reads the name from this field.
  edt_labtemplate->setText(name);
  ojson row = ParseJson<ojson>(SaveLabelSetJSON());
  row["output"] = ComboIndex(cmb_output);
  auto* all = GetAllData();
  if (all && !all->GetObject(ldLabelSave)) all->CreateObject(ldLabelSave);
  // An id of -1 stands for a new record; otherwise the set last saved or loaded is overwritten.
  TJSONData data(this, {}, nullptr, false, fresh ? -1 : TemplateId, all ? all->GetObject(ldLabelSave) : nullptr);
  data.SetObject(0, row);
  data.Quiet = true;
  if (!data.Update(true)) {
    EUlvekException e({}, Err_connection_server, GetAllData(), this);
    e.Log();
    e.Show();
    return;
  }
  data.ApplyServerResult();
  // The id is kept so that the next plain save overwrites this set and the delete button finds it.
  if (!data.ReturnedIDs.empty()) TemplateId = data.ReturnedIDs.front();
  else if (data.ID > 0) TemplateId = data.ID;
  edt_labtemplate->setProperty("data", QStringLiteral("[%1]").arg(TemplateId));
  ShowTranslatedMessage(18, this, R(name));
}

void TLabelForm::btn_delClick() {
  // Only a set that was loaded or saved in this window can be deleted.
  if (TemplateId <= 0) return;
  const QString question = TranslationText("deldlg") + QStringLiteral(" ?") + QLatin1Char(' ') + edt_labtemplate->text();
  if (!LabelFormDialogs().Confirm(this, question)) return;
  auto* all = GetAllData();
  TJSONData data(this, {}, nullptr, false, TemplateId, all ? all->GetObject(ldLabelSave) : nullptr);
  data.Quiet = true;
  if (data.Delete(true)) data.ApplyServerResult();
  TemplateId = 0;
  edt_labtemplate->clear();
  edt_labtemplate->setProperty("data", QStringLiteral("[]"));
}

void TLabelForm::RestoreLabelSet(const ojson& saved) {
  const RawUTF8 program = LabelProgramLanguage();
  for (int i = 0; i < kLabelCount; ++i) {
    TLabelData* label = Labels[i];
    // Labels beyond the saved ones are switched off, so languages from before the restore do not
    // remain.
    if (!saved.is_array() || i >= static_cast<int>(saved.size())) {
      label->Active = false;
      continue;
    }
    const ojson& item = saved[static_cast<size_t>(i)];
    const RawUTF8 lang = VariantToUTF8Text(DocGetVar(item, "Language"));
    // The language is set before the saved values are loaded, so that those come last and are not
    // replaced by the texts of the language.
    if (!lang.empty() && lang != program) {
      label->Active = true;
      label->SetLanguage(lang);
    }
    label->LoadFromJSON(item.dump());
  }
}

void TLabelForm::RestoreLabelTemplate(int64_t id) {
  if (id <= 0) return;
  auto rows = QuietSelectByID(ldLabelSave, {"data"}, id);
  if (!rows || !rows->HasRows()) return;
  const ojson row = ParseJSONOrNull(rows->GetU(1, "data"));
  const ojson* saved = row.is_object() ? FindMemberNoCase(row, "d") : nullptr;
  // Set for the whole restore; the methods called below put the flag back to this value and not to
  // false.
  Restoring = true;
  try {
    const RawUTF8 program = LabelProgramLanguage();
    // A row without "d" is treated as an empty set: all labels go inactive, and the check below
    // brings back one in the program language.
    RestoreLabelSet(saved ? *saved : ojson::array());
    SetupUI(true);
    SetFontUI();
    cmb_size->setCurrentIndex(Labels[0]->LabelSize.etkSize);
    TTexts active;
    for (TLabelData* label : Labels)
      if (label->Active) active.push_back(label->Language);
    if (active.empty()) {
      Labels[0]->SetLanguage(program);
      Labels[0]->Active = true;
      active.push_back(program);
    }
    langData_ = active;
    edt_lang->setText(U(JoinRawUTF8Array(active, ", ")));
    edt_lang->setToolTip(U(LanguagesJSON(active)));
    CurrentLanguage = active.front();
    lngPopupClick(CurrentLanguage);
    edt_nazev_prod->setText(U(Labels[0]->Name));
    edt_volume->setText(U(Labels[0]->Volume));
    ChangeProducerLabel(true, LabelCompanyRef(Labels[0]->Producer));
    ChangeProducerLabel(false, LabelCompanyRef(Labels[0]->Distributor));
    // A value no size has, so that cmb_sizeClick sees a change and applies the language limit even
    // if the size is the same as before. langData_ must be set by then, as the limit may shorten
    // it.
    lastSize_ = -1;
    cmb_sizeClick();
    // After cmb_sizeClick, because MaxLanguages decides whether the button is visible and cutting
    // the languages empties its menu.
    InitLngButton(active);
    const int64_t output = VariantToInt64(DocGetVar(row, "output"));
    if (row.is_object() && FindMemberNoCase(row, "output") && output >= 0) cmb_output->setCurrentIndex(static_cast<int>(output));
    // Taken over only when the steps above went through without an exception.
    TemplateId = id;
    edt_labtemplate->setText(U(VariantToUTF8Text(DocGetVar(row, "n"))));
  } catch (const std::exception&) {
  }
  Restoring = false;
}

}  // namespace ulvek
