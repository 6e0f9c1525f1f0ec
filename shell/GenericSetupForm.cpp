/*
 * Shows the program's general settings on two pages and saves them when the page is left. ShowPage
 * docks the widget into a host, loads the values and clears marks_; handlers set the marks as the
 * user edits, and HidePage calls SaveChanges, which goes on only if something is marked. loading_
 * silences the handlers while the code itself fills the controls. Some actions do not wait for the
 * save: processor picks go to the server at once, and the connection test and the cache and column
 * buttons work directly. A needed rebuild is left for TakeRebuildRequest.
 */
#include "shell/GenericSetupForm.h"

#include <QApplication>
#include <QGuiApplication>

#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekColorButton.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/UlvekException.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/VTFormList.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextContext.h"
#include "platform/DomainUser.h"
#include "server/DataKeys.h"
#include "server/DataModule.h"
#include "server/DirectoryAccounts.h"
#include "server/Login.h"
#include "server/ServerRequests.h"
#include "server/UpdateThread.h"
#include "shell/MetroClass.h"
#include "shell/ShellDialogs.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Sizes and steps are unscaled; the constructor and TSetupBuilder apply the scale factor. A row
// with an edit takes 46, one with a check box of height 22 takes 26.
constexpr int kSetupPageWidth = 660, kSetupPageHeight = 661;
constexpr int kSetupEditStep = 46, kSetupCheckStep = 26;

// The length is passed on because a string_view need not end with a zero byte.
QString SetupQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A translator row's JSON array (field "v"), one text per element.
QStringList SetupTranslatorArray(const RawUTF8& key) {
  // An element that is not a string becomes an empty text instead of being left out, so the
  // indexes used in Retranslate stay right: ["A", 5, "C"] gives A, an empty text and C. A value
  // that is not an array gives an empty list.
  const json v = ParseJson<json>(TranslatorValue(key, "v").toStdString(), nullptr, false);
  QStringList list;
  if (v.is_array())
    for (const json& t : v) list << (t.is_string() ? SetupQ(t.get<std::string>()) : QString());
  return list;
}

// An index past the end and an empty element both give the fallback. Callers mostly pass the
// control's present caption, so a shorter translation array leaves the later captions as they
// were. index must not be negative.
QString SetupElement(const QStringList& list, int index, const QString& fallback) {
  return index < list.size() && !list[index].isEmpty() ? list[index] : fallback;
}

// Gives null for a table that is not open, where SetupOpenedDataSet would try to open it.
TBasicData* SetupDataSet(LoadData table) {
  TAllData* all = GetAllData();
  return all ? all->GetObject(table) : nullptr;
}

// A table the page reads although the start did not open it.
TBasicData* SetupOpenedDataSet(LoadData table) {
  TAllData* all = GetAllData();
  if (!all) return nullptr;
  if (TBasicData* ds = all->GetObject(table)) return ds;
  // ldNone means that the table could not be opened, so callers of this function have to expect
  // null as well.
  return all->CreateObject(table) == ldNone ? nullptr : all->GetObject(table);
}

}  // namespace

// The controls have to exist before Retranslate and SetUpEdits go through them. The form stays
// hidden until ShowPage gives it a host.
TGenericSetupForm::TGenericSetupForm(QWidget* owner) : QWidget(owner) {
  setObjectName(QStringLiteral("GenericSetupForm"));
  setAttribute(Qt::WA_StyledBackground);
  const double s = GetScaleFactor(owner);
  resize(ScaleValue(kSetupPageWidth, s), ScaleValue(kSetupPageHeight, s));
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  BuildPage1();
  BuildPage2();
  Retranslate();
  AllControls().GetObject(edt_webfile)->Options |= 0x40;
  AllControls().GetObject(edt_webcompany)->Options |= 0x40;
  // Both edits pick from the same producer table, so its title is set anew before each pick. The
  // label is read at that moment and so follows a change of language.
  for (TUlvekEdit* e : {edt_producer1, edt_distributor1})
    AllControls().GetObject(e)->OnBeforePick() = [e](QObject*) {
      if (TBasicData* producers = SetupDataSet(ldProducer); producers && producers->Columns)
        SetTableTitle(*producers->Columns, e->LabelCaption()->text().toStdString());
    };
  SetUpEdits();
  hide();
}

// The registry lives outside the form and holds callbacks that capture this, so the entries of the
// form's controls must not outlast it.
TGenericSetupForm::~TGenericSetupForm() { AllControls().RemoveFormControls(this); }

// ---------------------------------------------------------------------------
// building

namespace {

// Creates the controls of a page from unscaled positions relative to their parent. Edits and
// combos take their height from sizeHint, which is why the calls for them carry a width only.
struct TSetupBuilder {
  QWidget* Form;
  double Scale;
  int sc(int v) const { return ScaleValue(v, Scale); }
  TUlvekGroupBox* Group(QWidget* parent, const char* name, const QString& caption, QRect r) const {
    auto* g = new TUlvekGroupBox(parent);
    g->setObjectName(QLatin1String(name));
    g->SetCaption(caption);
    g->setGeometry(sc(r.x()), sc(r.y()), sc(r.width()), sc(r.height()));
    return g;
  }
  TUlvekEdit* Edit(QWidget* parent, const char* name, const QString& caption, int x, int y, int width) const {
    auto* e = new TUlvekEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(sc(x), sc(y), sc(width), e->sizeHint().height());
    e->LabelCaption()->setText(caption);
    return e;
  }
  TUlvekCheckBox* Check(QWidget* parent, const char* name, const QString& caption, int x, int y, int width) const {
    auto* c = new TUlvekCheckBox(parent);
    c->setObjectName(QLatin1String(name));
    c->SetCaption(caption);
    c->setGeometry(sc(x), sc(y), sc(width), sc(22));
    return c;
  }
  // A fixed choice with the first entry selected. ShowValues sets the index and ControlValues
  // reads it, so the order of the items is part of the stored setting: an entry put in the middle
  // would change the meaning of saved values.
  TUlvekComboList* Combo(QWidget* parent, const char* name, const QString& caption, const QStringList& items, int x,
                         int y, int width) const {
    auto* c = new TUlvekComboList(parent);
    c->setObjectName(QLatin1String(name));
    c->SetStyle(TComboBoxStyle::csDropDownList);
    c->setReadOnly(true);
    c->SetItems(items);
    c->SetItemIndex(0);
    c->setGeometry(sc(x), sc(y), sc(width), c->sizeHint().height());
    c->LabelCaption()->setText(caption);
    return c;
  }
  TUlvekSVGButton* Button(QWidget* parent, const char* name, const QString& caption, int x, int y, int width) const {
    auto* b = new TUlvekSVGButton(parent);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(caption);
    b->setGeometry(sc(x), sc(y), sc(width), sc(28));
    return b;
  }
};

}  // namespace

// The captions given here are defaults that Retranslate replaces where a translation exists. The
// handlers are assigned last, once the controls of the page have been made.
void TGenericSetupForm::BuildPage1() {
  const TSetupBuilder b{this, GetScaleFactor(this)};
  gb_report = b.Group(Panel1, "gb_report", QStringLiteral("Reporty"), {8, 8, 310, 80});
  edt_path = b.Edit(gb_report, "edt_path", QStringLiteral("Výstupní adresář"), 10, 40, 290);

  gb_grid = b.Group(Panel1, "gb_grid", QStringLiteral("Datova tabulka"), {8, 96, 310, 270});
  cmb_column = b.Combo(gb_grid, "cmb_column", QStringLiteral("Sloupce"), {QString()}, 10, 40, 290);
  cmb_itemsformat = b.Combo(gb_grid, "cmb_itemsformat", QStringLiteral("Format slozeni"),
                            {QStringLiteral("Ethanol"), QStringLiteral("Ethanol, 50%"),
                             QStringLiteral("Ethanol, CAS: 64-17-5"), QStringLiteral("Ethanol, CAS: 64-17-5, 50%")},
                            10, 40 + kSetupEditStep, 290);
  // A step added inside a call moves y down first and places the control there. The boxes stand at
  // 40 + 92 - 6 = 126, 152 and 178. chck_aouperson is 38 high instead of 22, so the next step is
  // 26 + 16 = 42 and puts chck_enclass at 220.
  int y = 40 + 2 * kSetupEditStep - 6;
  chck_adrsymbol = b.Check(gb_grid, "chck_adrsymbol", QStringLiteral("zobrazit ADR"), 10, y, 290);
  chck_ghssymbol = b.Check(gb_grid, "chck_ghssymbol", QStringLiteral("zobrazit GHS"), 10, y += kSetupCheckStep, 290);
  chck_aouperson = b.Check(gb_grid, "chck_aouperson",
                           QStringLiteral("Zobrazit zodpovednou osobu v nazvu provozu"), 10, y += kSetupCheckStep, 290);
  // the longest caption of the box: it may take two lines
  chck_aouperson->WordWrap = true;
  chck_aouperson->resize(chck_aouperson->width(), b.sc(38));
  chck_enclass = b.Check(gb_grid, "chck_enclass", QStringLiteral("pouzivat anglicke nazvy klasifikaci"), 10,
                         y += kSetupCheckStep + 16, 290);

  gb_other1 = b.Group(Panel1, "gb_other1", QStringLiteral("Ostatni"), {8, 374, 310, 150});
  cmb_chat = b.Combo(gb_other1, "cmb_chat", QStringLiteral("Chat"),
                     {QStringLiteral("50 %"), QStringLiteral("40 %"), QStringLiteral("30 %"), QStringLiteral("20 %"),
                      QStringLiteral("0 %")},
                     10, 40, 140);
  chck_modified = b.Check(gb_other1, "chck_modified", QStringLiteral("zvyraznit upravene polozky"), 10, 80, 200);
  btn_colormodified = new TUlvekColorButton(gb_other1);
  btn_colormodified->setObjectName(QStringLiteral("btn_colormodified"));
  btn_colormodified->setGeometry(b.sc(215), b.sc(78), b.sc(85), b.sc(26));
  chck_mainedit = b.Check(gb_other1, "chck_mainedit", QStringLiteral("Zmenšit hlavní okno při editaci položky"), 10,
                          80 + kSetupCheckStep + 4, 290);

  gb_label = b.Group(Panel1, "gb_label", QStringLiteral("Etiketa"), {330, 8, 320, 400});
  // The rows run from 30: the distributor edit at 70, the producer box at 104 and its edit at 144,
  // check boxes at 178, 204, 230 and 256, the combo at 300 and the two offsets side by side at
  // 346. A row put in between moves all that follow, and the box height of 400 has to allow for
  // it.
  y = 30;
  chck_distributor = b.Check(gb_label, "chck_distributor", QStringLiteral("zobrazit distributora"), 10, y, 200);
  chck_distributorlogo = b.Check(gb_label, "chck_distributorlogo", QStringLiteral("Logo"), 220, y, 90);
  edt_distributor = b.Edit(gb_label, "edt_distributor", QStringLiteral("Distributor"), 10, y += 40, 300);
  chck_producer = b.Check(gb_label, "chck_producer", QStringLiteral("zobrazit vyrobce"), 10, y += 34, 200);
  chck_producerlogo = b.Check(gb_label, "chck_producerlogo", QStringLiteral("Logo"), 220, y, 90);
  edt_producer = b.Edit(gb_label, "edt_producer", QStringLiteral("Vyrobce"), 10, y += 40, 300);
  chck_prefixhp = b.Check(gb_label, "chck_prefixhp", QStringLiteral("Zobrazit prefixy H a P vet"), 10, y += 34, 300);
  chck_adr = b.Check(gb_label, "chck_adr", QStringLiteral("Zobrazit ADR"), 10, y += kSetupCheckStep, 300);
  chck_clptext =
      b.Check(gb_label, "chck_clptext", QStringLiteral("Zobrazit slozky povinne dle CLP"), 10, y += kSetupCheckStep, 300);
  chck_sarze = b.Check(gb_label, "chck_sarze", QStringLiteral("Šarže etikety"), 10, y += kSetupCheckStep, 300);
  cmb_sltyp = b.Combo(gb_label, "cmb_sltyp", QStringLiteral("Format slozeni"),
                      {QStringLiteral("Ethanol, CAS: 64-17-5, 50%"), QStringLiteral("Ethanol (CAS: 64-17-5), 50%"),
                       QStringLiteral("Ethanol, CAS: 64-17-5"), QStringLiteral("Ethanol (CAS: 64-17-5)")},
                      10, y += 44, 300);
  spin_horizontal = b.Edit(gb_label, "spin_horizontal", QStringLiteral("Horizontalni posun"), 10, y += kSetupEditStep, 140);
  spin_vertical = b.Edit(gb_label, "spin_vertical", QStringLiteral("Vertikalni posun"), 170, y, 140);

  gb_msdssetup = b.Group(Panel1, "gb_msdssetup", QStringLiteral("Zpracovatel BL"), {330, 416, 320, 130});
  edt_producer1 = b.Edit(gb_msdssetup, "edt_producer1", QStringLiteral("Výrobce"), 10, 40, 300);
  edt_distributor1 = b.Edit(gb_msdssetup, "edt_distributor1", QStringLiteral("Distributor"), 10, 40 + kSetupEditStep, 300);

  // what marks which change
  for (TUlvekCheckBox* c : {chck_ghssymbol, chck_enclass, chck_adrsymbol, chck_aouperson, chck_modified, chck_mainedit})
    c->OnClick = [this](TUlvekCheckBox*) { edt_pathChange(); };
  // For these senders chck_producerClick does no more than set the change mark; its special case
  // concerns the web edits.
  for (TUlvekCheckBox* c : {chck_producer, chck_distributorlogo, chck_distributor, chck_producerlogo, chck_prefixhp,
                            chck_adr, chck_clptext, chck_sarze})
    c->OnClick = [this](TUlvekCheckBox* box) { chck_producerClick(box); };
  // textChanged also fires when code calls setText, so filling the page relies on loading_ to
  // leave it unmarked.
  connect(edt_path, &QLineEdit::textChanged, this, [this] { edt_pathChange(); });
  cmb_column->OnChange = [this](TUlvekComboList*) { edt_pathChange(); };
  for (TUlvekComboList* c : {cmb_sltyp, cmb_itemsformat})
    c->OnChange = [this](TUlvekComboList* box) { chck_producerClick(box); };
  for (TUlvekEdit* e : {spin_horizontal, spin_vertical})
    connect(e, &QLineEdit::textChanged, this, [this, e] { chck_producerClick(e); });
  cmb_chat->OnChange = [this](TUlvekComboList*) { cmb_chatClick(); };
  btn_colormodified->OnClick = [this] { btn_colormodifiedClick(); };
}

// Rows in gb_server, unscaled: edits at 40 and 86, the proxy check box at 126, edits at 168, 214
// and 260, and the button at 302, which ends at 330 of the box's 390.
void TGenericSetupForm::BuildPage2() {
  const TSetupBuilder b{this, GetScaleFactor(this)};
  gb_server = b.Group(Panel2, "gb_server", QStringLiteral("  Server  "), {8, 8, 310, 390});
  edt_url = b.Edit(gb_server, "edt_url", QStringLiteral("URL"), 10, 40, 290);
  edt_spin = b.Edit(gb_server, "edt_spin", QStringLiteral("Refresh"), 10, 40 + kSetupEditStep, 120);
  chck_useproxy = b.Check(gb_server, "chck_useproxy", QStringLiteral("Používat proxy"), 10, 40 + 2 * kSetupEditStep - 6, 290);
  edt_proxy = b.Edit(gb_server, "edt_proxy", QStringLiteral("Proxy"), 10, 40 + 3 * kSetupEditStep - 10, 200);
  edt_proxyport = b.Edit(gb_server, "edt_proxyport", QStringLiteral("Port"), 220, 40 + 3 * kSetupEditStep - 10, 80);
  edt_proxyuser = b.Edit(gb_server, "edt_proxyuser", QStringLiteral("Uživatel"), 10, 40 + 4 * kSetupEditStep - 10, 290);
  edt_proxypass = b.Edit(gb_server, "edt_proxypass", QStringLiteral("Heslo"), 10, 40 + 5 * kSetupEditStep - 10, 290);
  btn_connect = b.Button(gb_server, "btn_connect", QStringLiteral("Test spojení"), 10, 40 + 6 * kSetupEditStep - 14, 290);

  gb_webapi = b.Group(Panel2, "gb_webapi", QStringLiteral("  Web API  "), {330, 8, 320, 270});
  chck_http = b.Check(gb_webapi, "chck_http", QStringLiteral("Zapnout WebAPI"), 10, 30, 180);
  edt_webport = b.Edit(gb_webapi, "edt_webport", QStringLiteral("Port"), 200, 40, 100);
  edt_webcolumns = b.Edit(gb_webapi, "edt_webcolumns", QStringLiteral("Sloupce webu"), 10, 40 + kSetupEditStep, 290);
  edt_webcompany = b.Edit(gb_webapi, "edt_webcompany", QStringLiteral("Zobrazene firmy"), 10, 40 + 2 * kSetupEditStep, 290);
  edt_webfile = b.Edit(gb_webapi, "edt_webfile", QStringLiteral("Zobrazene soubory"), 10, 40 + 3 * kSetupEditStep, 290);

  gb_other = b.Group(Panel2, "gb_other", QStringLiteral("Další nastavení"), {8, 406, 310, 120});
  chck_guest = b.Check(gb_other, "chck_guest", QStringLiteral("Přihlašovat se jako Guest"), 10, 30, 290);
  // Starts with the guest caption. Retranslate builds the final one by putting the domain log-in
  // in place of Guest, or hides the box if there is none.
  chck_ntlm = b.Check(gb_other, "chck_ntlm", QStringLiteral("Přihlašovat se jako Guest"), 10, 30 + kSetupCheckStep, 290);
  chck_error = b.Check(gb_other, "chck_error", QStringLiteral("Odesílat rozšírené informace o chybách"), 10,
                       30 + 2 * kSetupCheckStep, 290);

  gb_cache = b.Group(Panel2, "gb_cache", QStringLiteral("  Cache  "), {330, 286, 320, 120});
  btn_cache = b.Button(gb_cache, "btn_cache", QStringLiteral("Vyčistit cache"), 10, 34, 300);
  btn_resetcol = b.Button(gb_cache, "btn_resetcol", QStringLiteral("Reset sloupců"), 10, 72, 300);

  // These fields describe the connection and set a mark of their own besides the general one; the
  // web server's switch and port count as ordinary changes.
  for (TUlvekEdit* e : {edt_url, edt_spin, edt_proxy, edt_proxyport, edt_proxyuser, edt_proxypass})
    connect(e, &QLineEdit::textChanged, this, [this] { edt_urlChange(); });
  chck_useproxy->OnClick = [this](TUlvekCheckBox*) { edt_urlChange(); };
  for (TUlvekCheckBox* c : {chck_http, chck_error}) c->OnClick = [this](TUlvekCheckBox*) { edt_pathChange(); };
  connect(edt_webport, &QLineEdit::textChanged, this, [this] { edt_pathChange(); });
  for (TUlvekCheckBox* c : {chck_guest, chck_ntlm}) c->OnClick = [this](TUlvekCheckBox* box) { chck_guestClick(box); };
  btn_connect->OnClick = [this] { btn_connectClick(); };
  btn_cache->OnClick = [this] { btn_cacheClick(); };
  btn_resetcol->OnClick = [this] { btn_resetcolClick(); };
}

// findChildren reaches through panels and group boxes, so an edit added to either page is set up
// here too: as plain text with length -1, unless it is named in one of the conditions.
void TGenericSetupForm::SetUpEdits() {
  // the kinds first, then the limits and the lists of the pick edits
  const std::vector<TUlvekEdit*> picks = {edt_webcolumns, edt_webcompany, edt_webfile,   edt_producer,
                                          edt_distributor, edt_producer1, edt_distributor1};
  for (TUlvekEdit* e : findChildren<TUlvekEdit*>()) {
    TEditControlType type = TEditControlType::AEText;
    if (e == edt_path) type = TEditControlType::AEPath;
    else if (std::find(picks.begin(), picks.end(), e) != picks.end()) type = TEditControlType::AEButton;
    else if (e == edt_proxypass) type = TEditControlType::AEPassword;
    int length = -1;
    if (e == edt_url || e == edt_proxy) length = 50;
    else if (e == edt_proxyport || e == edt_webport) length = 4;
    else if (e == edt_proxyuser || e == edt_proxypass) length = 30;
    else if (e == edt_spin) length = 3;
    else if (e == spin_horizontal || e == spin_vertical) length = 2;
    TStaticActions::SetupEdit(e, type, length);
  }
  // Digits only, so no sign or decimal point can be typed. With the lengths set above, the label
  // offsets run from 0 to 99 and the refresh interval from 0 to 999.
  for (TUlvekEdit* e : {edt_webport, edt_proxyport, edt_spin, spin_horizontal, spin_vertical})
    e->Setup().ValidChars = QStringLiteral("0123456789");
  // Assigns the table each edit picks from. The label's producer and distributor both use the
  // distributor table, the two processor edits both the producer table.
  const std::pair<TUlvekEdit*, LoadData> lists[] = {
      {edt_producer, ldDistributor}, {edt_distributor, ldDistributor}, {edt_producer1, ldProducer},
      {edt_distributor1, ldProducer}, {edt_webcolumns, ldWebColumns},  {edt_webcompany, ldCompany},
      {edt_webfile, ldFiles}};
  for (const auto& [edit, list] : lists) {
    TControlData* data = AllControls().GetObject(edit);
    data->SetKind(static_cast<uint8_t>(list));
    TUlvekEdit* e = edit;
    // A processor pick is sent to the server at once and takes no part in marks_; the other picks
    // wait for SaveChanges.
    if (e == edt_producer1 || e == edt_distributor1)
      data->OnValueChange() = [this](QObject* sender) { chck_msdsproducerClick(sender); };
    else data->OnValueChange() = [this](QObject* sender) { chck_producerClick(sender); };
  }
}

// ---------------------------------------------------------------------------
// texts

QString TGenericSetupForm::PageCaption(int page) {
  // A page other than kGeneralPage2 gets the common caption. A blank stands in for a missing text,
  // so the result is never empty.
  const QString text = TranslatorValue(page == kGeneralPage2 ? "mtr_othersetting" : "mtr_common", "t");
  return text.isEmpty() ? QStringLiteral(" ") : text;
}

// Runs the general pass of TranslateComponents first and then sets the captions that come from
// arrays or are put together, so that these prevail. If the data module exists but its database is
// not ready, nothing happens and the present texts stay.
void TGenericSetupForm::Retranslate() {
  if (DataModul && !DataModul->DBReady) return;
  // The earlier value is put back at the end, so a call made during loading does not wake the
  // handlers too soon.
  const bool wasLoading = loading_;
  loading_ = true;
  if (TAllData* all = GetAllData()) TranslateComponents(this, all->GetObject(ldTranslator));
  // SetItems replaces the entries, so the selection is carried over by index. The clamp turns -1
  // into 0 and, with three entries, 5 into 2. The blank entry added to an empty list keeps the
  // upper bound from falling below 0, which std::clamp does not allow.
  const int column = cmb_column->ItemIndex();
  QStringList columns = SetupTranslatorArray("cmb_column");
  if (columns.isEmpty()) columns << QString();
  cmb_column->SetItems(columns);
  cmb_column->SetItemIndex(std::clamp(column, 0, static_cast<int>(columns.size()) - 1));
  if (const QString t = TranslatorValue("cmb_column", "t"); !t.isEmpty()) cmb_column->LabelCaption()->setText(t);
  // Both labels take the same word with a number: "Subject" gives "Subject 2" for the producer and
  // "Subject 1" for the distributor.
  const QString subject = TranslatorValue("subject", "t");
  if (!subject.isEmpty()) {
    edt_producer->LabelCaption()->setText(subject + QStringLiteral(" 2"));
    edt_distributor->LabelCaption()->setText(subject + QStringLiteral(" 1"));
  }
  if (const QString t = TranslatorValue("btn_producer", "t"); !t.isEmpty()) edt_producer1->LabelCaption()->setText(t);
  if (const QString t = TranslatorValue("btn_distributor", "t"); !t.isEmpty())
    edt_distributor1->LabelCaption()->setText(t);

  const QStringList h1 = SetupTranslatorArray("setup_header1");
  const QStringList h2 = SetupTranslatorArray("setup_header2");
  auto group = [](const QString& t) { return QStringLiteral("  ") + t + QStringLiteral("  "); };
  chck_modified->SetCaption(SetupElement(h1, 0, chck_modified->Caption()));
  btn_colormodified->SetCaption(SetupElement(h1, 1, btn_colormodified->Caption()));
  // Kept for the three captions near the end that begin with this word.
  const QString prefix = SetupElement(h1, 2, QStringLiteral("Zobrazit"));
  btn_connect->SetCaption(SetupElement(h1, 3, btn_connect->Caption()));
  btn_cache->SetCaption(SetupElement(h1, 4, btn_cache->Caption()));
  if (h1.size() > 5) gb_grid->SetCaption(group(h1[5]));
  if (h1.size() > 6) gb_report->SetCaption(group(h1[6]));
  // "gb_other" is also the name of other forms' "Other" boxes: this page's box has its own text
  if (h1.size() > 8 && !h1[8].isEmpty()) gb_other->SetCaption(group(h1[8]));
  chck_ghssymbol->SetCaption(SetupElement(h1, 10, chck_ghssymbol->Caption()));
  chck_adrsymbol->SetCaption(SetupElement(h1, 11, chck_adrsymbol->Caption()));
  chck_enclass->SetCaption(SetupElement(h1, 12, chck_enclass->Caption()));
  chck_guest->SetCaption(SetupElement(h1, 13, chck_guest->Caption()));
  chck_useproxy->SetCaption(SetupElement(h1, 14, chck_useproxy->Caption()));
  chck_error->SetCaption(SetupElement(h1, 15, chck_error->Caption()));
  // One translated text serves both port fields, the proxy's and the web server's.
  if (h1.size() > 16 && !h1[16].isEmpty()) {
    edt_proxyport->LabelCaption()->setText(h1[16]);
    edt_webport->LabelCaption()->setText(h1[16]);
  }
  if (h1.size() > 17 && !h1[17].isEmpty()) edt_proxyuser->LabelCaption()->setText(h1[17]);
  if (h1.size() > 18 && !h1[18].isEmpty()) edt_proxypass->LabelCaption()->setText(h1[18]);
  if (h1.size() > 19 && !h1[19].isEmpty()) edt_spin->LabelCaption()->setText(h1[19] + QStringLiteral(" (s)"));
  if (!h2.isEmpty() && !h2[0].isEmpty()) gb_label->SetCaption(group(h2[0]));
  chck_prefixhp->SetCaption(SetupElement(h2, 1, chck_prefixhp->Caption()));
  if (h2.size() > 2 && !h2[2].isEmpty()) {
    cmb_sltyp->LabelCaption()->setText(h2[2]);
    cmb_itemsformat->LabelCaption()->setText(h2[2]);
  }
  if (h2.size() > 3 && !h2[3].isEmpty()) spin_horizontal->LabelCaption()->setText(h2[3]);
  if (h2.size() > 4 && !h2[4].isEmpty()) spin_vertical->LabelCaption()->setText(h2[4]);
  chck_clptext->SetCaption(SetupElement(h2, 7, chck_clptext->Caption()));
  chck_adr->SetCaption(prefix + QStringLiteral(" ADR"));
  // Put together from the labels of the edits, which therefore have to be translated before this
  // point.
  chck_producer->SetCaption(prefix + QLatin1Char(' ') + edt_producer->LabelCaption()->text());
  chck_distributor->SetCaption(prefix + QLatin1Char(' ') + edt_distributor->LabelCaption()->text());

  // the domain log-in: offered only to a register user logged in to a domain
  if (!domainRead_) {
    // The domain is asked once in the life of the form; later calls use the stored domainLogin_.
    domainRead_ = true;
    TDomainUser user;
    GetDomainUser(user);
    if (user.PCLoggedInDomain && IsLdapUser(user)) domainLogin_ = user.UserLoginName;
  }
  // The guest caption serves as the pattern: with the log-in user1, "Přihlašovat se jako Guest"
  // becomes "Přihlašovat se jako user1". The first replacement brings both spellings to one, so
  // the second catches either.
  QString ntlm = chck_guest->Caption();
  if (!domainLogin_.isEmpty()) {
    ntlm.replace(QStringLiteral("Guest"), QStringLiteral("guest"));
    ntlm.replace(QStringLiteral("guest"), domainLogin_);
  }
  chck_ntlm->SetCaption(ntlm);
  chck_ntlm->setVisible(!domainLogin_.isEmpty());
  // ControlValues reads the box even when it is hidden, so it must not stay checked without a
  // log-in.
  if (domainLogin_.isEmpty()) chck_ntlm->SetChecked(false);
  loading_ = wasLoading;
}

// ---------------------------------------------------------------------------
// showing and loading

void TGenericSetupForm::ShowPage(QWidget* host, int page) {
  // The form takes the host's size before the panels take the form's. ClearChanges follows
  // LoadValues, so the user starts with an unmarked page. Qt hides a widget when its parent
  // changes, hence show() at the end.
  hide();
  setParent(host);
  if (host) setGeometry(host->rect());
  Panel1->setVisible(page == kGeneralPage1);
  Panel2->setVisible(page == kGeneralPage2);
  Panel1->setGeometry(rect());
  Panel2->setGeometry(rect());
  page_ = page;
  LoadValues();
  ClearChanges();
  gb_webapi->show();
  show();
}

void TGenericSetupForm::HidePage() {
  // Saves while the page still has its parent, because the questions in SaveChanges are shown over
  // the host's window. Afterwards the form has no parent, so a host that is destroyed does not
  // take it along.
  SaveChanges();
  hide();
  setParent(nullptr);
}

// Keeps a pick in two forms: DataText holds the ids, such as [12], and the edit shows the text
// that FormatDataValue makes of them. An empty value and [] both show nothing.
void TGenericSetupForm::SetPickValue(TUlvekEdit* edit, LoadData list, const RawUTF8& value) {
  TControlData* data = AllControls().GetObject(edit);
  data->DataText = value;
  edit->setText(value.empty() || value == "[]" ? QString()
                                               : FormatDataValue(value, {}, list, {}, DesktopTextContext()));
}

RawUTF8 TGenericSetupForm::PickValue(TUlvekEdit* edit) const {
  // The visible text decides: an emptied edit counts as no pick even if DataText still holds ids.
  return edit->text().isEmpty() ? RawUTF8() : AllControls().GetObject(edit)->DataText;
}

void TGenericSetupForm::LoadValues() {
  loading_ = true;
  // the label's distributor and producer come from the customer's own rows
  for (TUlvekEdit* e : {edt_producer, edt_distributor}) AllControls().GetObject(e)->DataKey = "dtyp";
  TBasicData* distributors = SetupDataSet(ldDistributor);
  // The filter stays on the shared distributor table while the page is open; SaveChanges takes it
  // off again.
  if (distributors && distributors->Columns) SetFixedFilter(*distributors->Columns, {"dtyp"}, {"(0,1,2,3)"});
  const tState* state = AppState();
  // Without the code-list right, or without a state to ask, the processor box is hidden and its
  // rows are not read.
  const bool codeLists = state && state->HasRight(TUserRights{urCiselnik}, true);
  gb_msdssetup->setVisible(codeLists);
  if (codeLists) {
    SetupOpenedDataSet(ldProducer);
    TBasicData* config = SetupOpenedDataSet(ldConfig);
    for (auto [edit, key] : {std::pair{edt_producer1, "msdsproducer"}, {edt_distributor1, "msdssupplier"}}) {
      RawUTF8 value;
      try {
        auto rows = config ? config->Select({"n"}, "", 0, {"v"}, {key}) : nullptr;
        if (rows && rows->HasRows()) {
          // The row may hold the id as a number or as text: 12 and "12" both become [12], the form
          // SetPickValue takes. Other kinds of value leave the edit empty.
          const json v = rows->GetVariant(1, 0);
          if (v.is_number_integer()) value = "[" + std::to_string(v.get<int64_t>()) + "]";
          else if (v.is_string() && !v.get<std::string>().empty()) value = "[" + v.get<std::string>() + "]";
        }
      } catch (const std::exception&) {
        // A failed read leaves this one edit empty; the loop and the rest of the page go on.
        LogDroppedException("reading the processor rows of the settings page");
      }
      SetPickValue(edit, ldProducer, value);
    }
  }
  const TAppSetting setting = DataModul ? DataModul->AppSetting : TAppSetting{};
  ShowValues(GenericSetupLoad(setting, state ? state->GetSettings() : json::object()));
  loading_ = false;
}

// Covers the controls of both pages whichever is shown, since ControlValues later reads them all.
// It expects loading_ to be set by the caller, as nearly every line here can set off a change
// handler.
void TGenericSetupForm::ShowValues(const TGenericSetupValues& v) {
  edt_path->setText(v.ReportPath);
  cmb_column->SetItemIndex(static_cast<int>(v.AutoColumn));
  cmb_itemsformat->SetItemIndex(static_cast<int>(v.ItemFormat));
  chck_adrsymbol->SetChecked(v.ADRSymbol);
  chck_ghssymbol->SetChecked(v.GHSSymbol);
  chck_aouperson->SetChecked(v.AouPerson);
  chck_enclass->SetChecked(v.EnClass);
  cmb_chat->SetItemIndex(static_cast<int>(v.ChatSize));
  chck_modified->SetChecked(v.Modified);
  btn_colormodified->SetSelectedColor(static_cast<TColor>(v.ModColor));
  chck_mainedit->SetChecked(v.MinimizeMain);
  chck_distributor->SetChecked(v.Distributor);
  chck_distributorlogo->SetChecked(v.DistributorLogo);
  chck_producer->SetChecked(v.Producer);
  chck_producerlogo->SetChecked(v.ProducerLogo);
  chck_prefixhp->SetChecked(v.PrefixHP);
  chck_adr->SetChecked(v.Adr);
  chck_clptext->SetChecked(v.ClpText);
  chck_sarze->SetChecked(v.Sarze);
  cmb_sltyp->SetItemIndex(static_cast<int>(v.SlFormat));
  spin_horizontal->setText(QString::number(v.Horizontal));
  spin_vertical->setText(QString::number(v.Vertical));
  edt_url->setText(v.Url);
  edt_spin->setText(QString::number(v.Spin));
  chck_useproxy->SetChecked(v.UseProxy);
  edt_proxy->setText(v.Proxy);
  edt_proxyport->setText(v.ProxyPort);
  edt_proxyuser->setText(v.ProxyUser);
  edt_proxypass->setText(v.ProxyPass);
  chck_http->SetChecked(v.Http);
  edt_webport->setText(v.WebPort);
  if (SetupDataSet(ldWebColumns)) SetPickValue(edt_webcolumns, ldWebColumns, v.WebColumns);
  if (SetupDataSet(ldCompany)) {
    SetPickValue(edt_webcompany, ldCompany, v.WebCompany);
    SetPickValue(edt_webfile, ldFiles, v.WebFile);
  }
  chck_guest->SetChecked(v.Guest);
  chck_ntlm->SetChecked(v.Ldap && chck_ntlm->isVisibleTo(this));
  chck_error->SetChecked(v.ExtendedError);
  if (CheckServerAvailable(this, true) && SetupDataSet(ldDistributor)) {
    SetPickValue(edt_producer, ldDistributor, v.ProducerValue);
    SetPickValue(edt_distributor, ldDistributor, v.DistributorValue);
  }
}

// The counterpart of ShowValues. A setting added there needs its line here too, or
// GenericSetupSave would get the default of TGenericSetupValues in place of what the user sees.
TGenericSetupValues TGenericSetupForm::ControlValues() const {
  TGenericSetupValues v;
  v.ReportPath = edt_path->text();
  // A combo without a selection has index -1, which is stored as the first entry.
  v.AutoColumn = std::max(0, cmb_column->ItemIndex());
  v.ItemFormat = std::max(0, cmb_itemsformat->ItemIndex());
  v.ADRSymbol = chck_adrsymbol->Checked();
  v.GHSSymbol = chck_ghssymbol->Checked();
  v.AouPerson = chck_aouperson->Checked();
  v.EnClass = chck_enclass->Checked();
  v.ChatSize = std::max(0, cmb_chat->ItemIndex());
  v.Modified = chck_modified->Checked();
  v.ModColor = static_cast<int64_t>(btn_colormodified->SelectedColor());
  v.MinimizeMain = chck_mainedit->Checked();
  v.Distributor = chck_distributor->Checked();
  v.DistributorLogo = chck_distributorlogo->Checked();
  v.DistributorValue = PickValue(edt_distributor);
  v.Producer = chck_producer->Checked();
  v.ProducerLogo = chck_producerlogo->Checked();
  v.ProducerValue = PickValue(edt_producer);
  v.PrefixHP = chck_prefixhp->Checked();
  v.Adr = chck_adr->Checked();
  v.ClpText = chck_clptext->Checked();
  v.Sarze = chck_sarze->Checked();
  v.SlFormat = std::max(0, cmb_sltyp->ItemIndex());
  // An empty field gives 0, as toLongLong does for text that is not a number.
  v.Horizontal = spin_horizontal->text().toLongLong();
  v.Vertical = spin_vertical->text().toLongLong();
  v.Url = edt_url->text();
  v.Spin = edt_spin->text().toLongLong();
  v.UseProxy = chck_useproxy->Checked();
  v.Proxy = edt_proxy->text();
  v.ProxyPort = edt_proxyport->text();
  v.ProxyUser = edt_proxyuser->text();
  v.ProxyPass = edt_proxypass->text();
  v.Http = chck_http->Checked();
  v.WebPort = edt_webport->text();
  v.WebColumns = PickValue(edt_webcolumns);
  v.WebCompany = PickValue(edt_webcompany);
  v.WebFile = PickValue(edt_webfile);
  v.Guest = chck_guest->Checked();
  v.Ldap = chck_ntlm->Checked();
  v.ExtendedError = chck_error->Checked();
  return v;
}

// ---------------------------------------------------------------------------
// change marks

void TGenericSetupForm::ClearChanges() { marks_ = {}; }

void TGenericSetupForm::edt_pathChange() {
  if (!loading_) marks_.Changed = true;
}

// Sets both marks, as GenericSetupSave is given the connection mark along with the general one.
void TGenericSetupForm::edt_urlChange() {
  if (loading_) return;
  marks_.Changed = true;
  marks_.ConnectionChanged = true;
}

void TGenericSetupForm::cmb_chatClick() { edt_pathChange(); }

void TGenericSetupForm::chck_producerClick(QObject* sender) {
  if (loading_) return;
  marks_.Changed = true;
  // web files and web companies exclude each other
  TUlvekEdit* other = sender == edt_webfile ? edt_webcompany : sender == edt_webcompany ? edt_webfile : nullptr;
  // The other edit gives way only when the sender now has a value, so emptying one leaves the
  // other alone. Its DataText goes together with its text, and loading_ keeps the clearing from
  // coming back here as a further change.
  if (other && !PickValue(static_cast<TUlvekEdit*>(sender)).empty()) {
    const bool was = loading_;
    loading_ = true;
    other->clear();
    AllControls().GetObject(other)->DataText.clear();
    loading_ = was;
  }
}

void TGenericSetupForm::btn_colormodifiedClick() {
  // Picking the stored colour again is no change; the mark is set only when the button differs
  // from AppSetting.
  const int64_t stored = DataModul ? DataModul->AppSetting.Mod_color : 0;
  if (static_cast<int64_t>(btn_colormodified->SelectedColor()) != stored) edt_pathChange();
}

// Guest and domain log-in exclude each other, though both may be off. Checking the domain box asks
// for the domain afresh instead of using domainLogin_. Outside a domain the box is unchecked and
// the mark goes back to what it was, so a refused click alone does not count as a change.
void TGenericSetupForm::chck_guestClick(QObject* sender) {
  if (loading_) return;
  const TSetupMarks before = marks_;
  marks_.Changed = true;
  if (sender == chck_ntlm && chck_ntlm->Checked()) {
    TDomainUser user;
    GetDomainUser(user);
    if (!user.PCLoggedInDomain) {
      EUlvekException e({QStringLiteral("TGenericSetupForm.chck_guestClick")}, Err_NTLM_DOMAIN, GetAllData(), this);
      e.Show();
      chck_ntlm->SetChecked(false);
      if (!before.Changed) marks_.Changed = false;
      return;
    }
    chck_guest->SetChecked(false);
  } else if (sender == chck_guest && chck_guest->Checked()) {
    chck_ntlm->SetChecked(false);
  }
}

// Writes the pick straight to the config row of its key, outside the save cycle, so refusing the
// save question later does not undo it.
void TGenericSetupForm::chck_msdsproducerClick(QObject* sender) {
  if (loading_) return;
  const RawUTF8 key = sender == edt_producer1 ? "msdsproducer" : "msdssupplier";
  TBasicData* config = SetupOpenedDataSet(ldConfig);
  // Stays -1 when the key has no row yet or the lookup fails.
  int64_t rowId = -1;
  try {
    auto ids = config ? config->SelectIDs({"n"}, 0, {key}) : nullptr;
    if (ids && ids->HasRows()) rowId = ids->GetID(1);
  } catch (const std::exception&) {
    LogDroppedException("finding the processor row of the settings page");
  }
  const int64_t picked = FirstPickedId(PickValue(static_cast<TUlvekEdit*>(sender)));
  const tState* state = AppState();
  RawUTF8 answer;
  json data = json::object();
  data["n"] = key;
  // Stored as a plain number, which LoadValues puts into brackets again when it reads the row.
  data["v"] = picked;
  const bool ok = RequestUpdateData(this, "config", state ? state->GetCustomerId() : RawUTF8(), answer, "A", 1, 0, {},
                                    rowId, data);
  // An empty answer counts as a failure too, even when the request itself reports success.
  if (!ok || answer.empty()) {
    EUlvekException e({QStringLiteral("TGenericSetupForm.chck_msdsproducerClick")}, Err_connection_server,
                      GetAllData(), this);
    e.Log();
    e.Show();
  }
}

// ---------------------------------------------------------------------------
// connection test, cache and layouts

void UpdateProxyInfo() {
  // The proxy is derived from the settings held in state, so this has to run after each
  // SetSettings that may change the connection.
  const tState* state = AppState();
  if (DataModul && state) DataModul->Proxy = DataModul->DetectProxy(state->GetSettings());
}

void TGenericSetupForm::RestoreSettingsCopy() {
  // Without a test there is no copy and nothing to undo. The copy itself is kept, so several tests
  // in a row can go back to the same settings; SaveChanges discards it.
  if (!settingsCopy_) return;
  if (tState* state = AppState()) state->SetSettings(*settingsCopy_);
  UpdateProxyInfo();
}

void TGenericSetupForm::btn_connectClick() {
  tState* state = AppState();
  if (!state) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Only the first test takes the copy. After a successful one the state holds the tested values,
  // and a new copy would lose the settings from before.
  if (!settingsCopy_) settingsCopy_ = state->GetSettings();
  TConnectionStates states;
  try {
    json doc = state->GetSettings();
    // The test uses the values on the page, not the saved ones, so they go into state first and
    // the proxy is derived from them before the request is sent.
    ApplyConnectionValues(doc, ControlValues(), false);
    state->SetSettings(doc);
    UpdateProxyInfo();
    QString connected = TranslatorValue("connected", "t"), no = TranslatorValue("no", "t");
    // Both words fall back together, so the message does not mix two languages.
    if (connected.isEmpty()) {
      connected = QStringLiteral("online");
      no = QStringLiteral("offline");
    }
    states = ConnectionTestStates(TestServerConnection(this, false), connected, no);
  } catch (const std::exception&) {
    LogDroppedException("the connection test of the settings page");
  }
  // only a confirmed connection keeps the tested values (the save writes them)
  if (!states.Connected) RestoreSettingsCopy();
  QGuiApplication::restoreOverrideCursor();
  // An exception before the states are known leaves the texts empty; both lines of the message
  // then say offline.
  if (states.Server.isEmpty()) states.Server = states.Database = QStringLiteral("offline");
  ShowMessageText(QStringLiteral("Server: ") + states.Server + QStringLiteral("\r\n\r\nDB: ") + states.Database,
                  btn_connect->Caption(), {}, dkInformation, this);
}

void TGenericSetupForm::btn_cacheClick() {
  // Questions belong to the window the page is docked in; the form itself serves when it has no
  // parent.
  QWidget* owner = parentWidget() ? parentWidget()->window() : this;
  const TDialogResult answer =
      ShowTranslatedQuestion(24, {}, {mrDialogYes, mrDialogNo}, owner, "Vyčistit cache?");
  if (answer == mrDialogNo) return;
  if (DataModul && DataModul->VTFormList()) DataModul->VTFormList()->CloseAll();
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  bool ok = false;
  try {
    // The second argument is true only for the verified answer, the same one that closes the main
    // window below.
    ok = ClearCache(false, answer == mrDialogYesVerified);
  } catch (const std::exception&) {
    LogDroppedException("clearing the cache from the settings page");
  }
  QGuiApplication::restoreOverrideCursor();
  if (!ok) {
    EUlvekException e({QStringLiteral("TGenericSetupForm.btn_cacheClick")}, Err_data_parse, GetAllData(), this);
    e.Log();
    e.Show();
    return;
  }
  ShowTranslatedMessage(19, owner);
  if (answer == mrDialogYesVerified && DataModul) {
    // the next start builds the cache anew
    DataModul->SaveCacheOnExit = false;
    // Queued, so this handler returns before the main window starts to close.
    if (QWidget* main = DialogMainForm()) QMetaObject::invokeMethod(main, "close", Qt::QueuedConnection);
  }
}

void TGenericSetupForm::btn_resetcolClick() {
  QWidget* owner = parentWidget() ? parentWidget()->window() : this;
  if (AskTranslatedQuestion(33, owner, "Obnovit výchozí rozložení sloupců?") == mrDialogNo) return;
  TBasicData* local = SetupDataSet(ldLocalIni);
  if (!local) return;
  try {
    auto rows = local->Select({}, "", 0, {"n"}, {});
    // The ids are collected first and the rows deleted afterwards, so the table does not change
    // while its result is being read. Result rows count from 1.
    std::vector<int64_t> gone;
    for (int r = 1; rows && r <= rows->RowCount(); ++r) {
      // Only names that begin with scre or view are taken: screen1 matches, myview does not.
      // substr from 0 also accepts names shorter than four characters, which simply do not match.
      const std::string_view n = rows->GetU(r, "n");
      if (n.substr(0, 4) == "scre" || n.substr(0, 4) == "view") gone.push_back(rows->GetID(r));
    }
    for (int64_t id : gone) local->DeleteRow(id);
  } catch (const std::exception&) {
    LogDroppedException("resetting the saved layouts");
  }
}

// ---------------------------------------------------------------------------
// the save cycle

void TGenericSetupForm::ApplyWebServer(TSetupSaveOutcome& outcome) {
  // Runs after the save is agreed and before the setting is stored, because it may still change
  // outcome.Setting.Http. The server is stopped before it gets another port.
  ILocalWebServer* web = DataModul ? DataModul->WebServer() : nullptr;
  if (web && outcome.Setting.HTTPPort != web->Port()) {
    web->Stop();
    web->SetPort(outcome.Setting.HTTPPort);
  }
  if (!outcome.AskWebStart) return;
  QWidget* owner = parentWidget() ? parentWidget()->window() : this;
  if (AskTranslatedQuestion(20, owner, "Spustit WebAPI?") != mrDialogYes) return;
  // A server that is already running counts as started. Http is set to true only here; a failed
  // start, or no web server at all, is reported and leaves the value that GenericSetupSave gave.
  if (web && (web->Running() || web->Start())) {
    outcome.Setting.Http = true;
    return;
  }
  EUlvekException e({QStringLiteral("TGenericSetupForm.SaveChanges")}, Err_admin_http, GetAllData(), this);
  e.Log();
  e.Show();
}

// Two things are undone first, even on an unchanged page: the distributor filter, and the
// connection values a test left in state. GenericSetupSave therefore compares the page with the
// settings from before the test, and tested values last only if they are saved from the controls.
void TGenericSetupForm::SaveChanges() {
  if (TBasicData* distributors = SetupDataSet(ldDistributor); distributors && distributors->Columns)
    SetFixedFilter(*distributors->Columns, {}, {});
  RestoreSettingsCopy();
  settingsCopy_.reset();
  if (!marks_.Changed && !marks_.ConnectionChanged) return;
  tState* state = AppState();
  if (!DataModul || !state) return;
  QWidget* owner = parentWidget() ? parentWidget()->window() : this;
  TSetupSaveOutcome outcome =
      GenericSetupSave(ControlValues(), DataModul->AppSetting, state->GetSettings(), marks_,
                       [owner] { return AskTranslatedQuestion(12, owner, "Uložit nastavení?"); });
  // The marks go after a refusal as well, so the same changes are not asked about twice.
  ClearChanges();
  if (!outcome.Saved) return;
  ApplyWebServer(outcome);
  // Only set here and not reset, so a later save without a rebuild does not cancel a request that
  // is still waiting.
  if (outcome.Rebuild) rebuild_ = true;
  DataModul->AppSetting = outcome.Setting;
  state->SetReportPath(outcome.Setting.ReportPath);
  SetDataKeySettings(outcome.Setting.EnClass, outcome.Setting.AouPerson);
  if (TAllData* all = GetAllData()) {
    if (!all->GetObject(ldLocalIni)) all->CreateObject(ldLocalIni);
    all->SetLocalIni(AppSettingToJson(outcome.Setting), "ls");
  }
  if (outcome.SettingsChanged) {
    // The settings have to be in state before UpdateProxyInfo reads them. The cast below gives
    // null when the ini table is not open or is of another type, and then no file is written.
    state->SetSettings(outcome.Settings);
    UpdateProxyInfo();
    if (auto thread = DataModul->UpdThread()) thread->SetInterval(outcome.UpdateIntervalSeconds);
    if (auto* ini = dynamic_cast<TFileData*>(SetupDataSet(ldIni))) ini->SaveIni(true);
  }
}

bool TGenericSetupForm::TakeRebuildRequest() {
  // Hands the request over once: a second call gives false until another save asks for a rebuild.
  const bool r = rebuild_;
  rebuild_ = false;
  return r;
}

}  // namespace ulvek
