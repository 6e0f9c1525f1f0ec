/*
 * Builds and runs the window that edits one item record, of a register or of the data sheet
 * library. The constructor creates the controls from static tables, loads the record and hands
 * each key to the control of its name; ShowPage binds what is still unbound, picks the group boxes
 * by tag and lays them out. User edits pass through FieldChange, which marks the item modified and
 * applies the access rules again. Initialising and LayoutBusy mute that path while the code itself
 * writes into controls, so whoever sets them must restore them. OpenItemEditor runs the window
 * modally and collects the saved rows.
 */
#include "editors/ItemForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <exception>
#include <map>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/ExporterSeam.h"
#include "controls/Dpi.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/base/ThreadMessages.h"
#include "controls/EditTypes.h"
#include "data/numbers/FormatSettings.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "editors/EditDetailSaveRules.h"
#include "editors/EditorCursor.h"
#include "editors/ItemCompositionRules.h"
#include "editors/ItemSaveRules.h"
#include "hazard/MsdsFiles.h"
#include "hazard/VisualDataPrepare.h"
#include "platform/Rounding.h"
#include "server/LanguageLists.h"
#include "server/DataKeys.h"
#include "server/RecordDocuments.h"
#include "views/ValueTexts.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/StaticActions.h"
#include "editors/EditDetailShared.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// Holds a group box's tag as a dynamic property, from which GroupBoxOnPage works out the page. A
// box without the property reads as tag 0 and would therefore turn up on page 0.
constexpr const char* kTagProperty = "ulvekTag";
// Keys of the item record shown elsewhere than in a control of their name.
constexpr int kRowGap = 6;


using editdetail::Entry;

// The editor's own column types for keys that the list's definitions leave
// out: pickers, dates, numbers and the combos' kinds.
const std::map<RawUTF8, int>& OwnColumnTypes() {
  // ColumnTypeOf looks here first, so an entry overrides the type in the list's own definitions.
  // The number picks the edit type in ItemEditSetupOf and the conversion in ItemShownValue and
  // ItemStoredValue; for example hustota with 7 gets AEExtendedFloat and bvaru with 13 gets
  // AEExtendedFloatNegative. Changing a number changes how the stored value is read and written.
  static const std::map<RawUTF8, int> types = {
      {"bl", 3},          {"producer_id", 3}, {"supplier", 3},       {"class", 3},
      {"h", 3},           {"p", 3},           {"adr", 3},            {"customfile", 3},
      {"addonpublic", 3}, {"datum_bl", 9},    {"datum_uziti", 9},    {"datum_expirace", 9},
      {"baleni", 7},      {"hustota", 7},     {"ph", 13},            {"conc", 7},
      {"vzplanuti", 13},  {"bvaru", 13},      {"kv", 7},             {"min_t_skladovani", 13},
      {"teplota_skladovani", 13}, {"jn", 10}, {"urceni", 11},        {"skupenstvi", 11},
      {"trida_horlavosti", 11},   {"stav_pouzivani", 11},            {"statusl", 8},
      {"prod_id", 1},     {"pcat", 11},       {"zpusob_skladovani", 1},
      // the limits are lists picked from their tables
      {"exp_limit", 3},   {"expozice", 3},    {"oel", 3},            {"stel", 3},         {"blim", 3}};
  return types;
}

// The labels the window shows when the translator has none for a control.
const std::map<QString, QString>& OwnLabels() {
  // Keyed by the full control name with its prefix. A name without an entry shows itself as label,
  // except edt_ov, which FillControls reads with at() and which must stay in the map.
  static const std::map<QString, QString> labels = {
      {"edt_prod_id", "Kód"}, {"edt_nazev_prod", "Název"}, {"edt_id_latky", "Identifikace látky"},
      {"edt_reg_no", "UFI"}, {"cmb_urceni", "Určení"}, {"edt_ches", "CHES"}, {"edt_ov", "Oprávnění"},
      {"edt_sap", "SAP"}, {"edt_pno", "Číslo povolení"}, {"edt_msdsnote", "Poznámka k BL"},
      {"dt_datum_expirace", "Datum expirace"}, {"edt_bl", "Bezpečnostní list"},
      {"edt_producer_id", "Výrobce"}, {"edt_supplier", "Dodavatel"}, {"edt_class", "Klasifikace"},
      {"edt_h", "H-věty"}, {"edt_p", "P-věty"}, {"dt_datum_bl", "Datum BL"}, {"edt_statusl", "Status látky"},
      {"edt_barva", "Barva"}, {"cmb_skupenstvi", "Skupenství"}, {"edt_hustota", "Hustota"}, {"edt_ph", "pH"},
      {"edt_conc", "Koncentrace"}, {"edt_rozp_voda", "Rozpustnost ve vodě"}, {"edt_lzv", "Log Kow"},
      {"edt_vzplanuti", "Bod vzplanutí"}, {"edt_bvaru", "Bod varu"},
      {"cmb_trida_horlavosti", "Třída hořlavosti"}, {"edt_kv", "Kinematická viskozita"},
      {"edt_voc", "VOC"}, {"edt_expozice", "Expozice"}, {"edt_exp_limit", "Expoziční limit"},
      {"edt_oel", "PEL"}, {"edt_stel", "NPK-P"}, {"edt_blim", "Biologické limity"},
      {"edt_min_t_skladovani", "Min. teplota skladování"}, {"edt_teplota_skladovani", "Max. teplota skladování"},
      {"cmb_stav_pouzivani", "Stav používání"}, {"dt_datum_uziti", "Datum užití"}, {"edt_poznamka", "Poznámka"},
      {"edt_poznamka2", "Poznámka 2"}, {"edt_customfile", "Přílohy"}, {"edt_addonpublic", "Veřejné přílohy"},
      {"edt_adr", "ADR"}, {"edt_adrc", "Třída"}, {"edt_klkod", "Klasifikační kód"}, {"edt_obsk", "Obalová skupina"},
      {"edt_lq1", "LQ"}, {"edt_lq2", "EQ"}, {"edt_baleni", "Balení"}, {"cmb_jn", "Jednotka"},
      {"edt_typ_obalu", "Typ obalu"}, {"edt_pouziti", "Použití"}, {"edt_skl_trida", "Skladovací třída"},
      {"edt_adrpack", "Přepravní obal"}, {"edt_zpsk", "Způsob skladování"}, {"edt_rep_sp", "Seveso"},
      {"edt_sarze", "Šarže"}, {"edt_wastet", "Katalogové číslo odpadu"}, {"edt_wastep", "Odpad z obalu"},
      {"edt_EURL", "Adresa bezpečnostního listu"}, {"edt_pcnnote", "Poznámka PCN"}, {"edt_pcat", "Kategorie"},
      {"edt_zpusob_skladovani", "Skladování"}, {"edt_search", "Hledat"}, {"edt_uuid", "UUID"},
      {"chck_bkneed", "Vyžaduje BL"}, {"chck_scenar", "Expoziční scénář"},
      {"chck_msdsupdate", "Neaktualizovat BL"}};
  return labels;
}

// The captions of the group boxes, the pages and the buttons when the translator has none.
const std::map<QString, QString>& OwnCaptions() {
  // Read with at(), which throws for an unknown name: a box added to BoxFields or a button added
  // to the caption loop in BuildComponents needs an entry here, or the window cannot be
  // constructed.
  static const std::map<QString, QString> captions = {
      {"gb_infolatky", "Identifikace"}, {"gb_msds", "Bezpečnostní list"}, {"gb_overview", "Klasifikace"},
      {"gb_item", "Složení"}, {"gb_fyz", "Fyzikální vlastnosti"}, {"gb_other", "Ostatní"},
      {"gb_adr", "Přeprava"}, {"gb_factory", "Balení a skladování"}, {"gb_aou", "Pracoviště"},
      {"gb_repinfo", "Hlášení"}, {"gb_etkinfo", "Etiketa"}, {"gb_waste", "Odpady"},
      {"gb_url", "Internetová adresa BL"}, {"gb_pcn", "PCN"}, {"gb_tn", "Obchodní názvy"},
      {"gb_msdsfile", "Soubory bezpečnostního listu"}, {"btn_ok", "OK"}, {"btn_use", "Použít"},
      {"btn_cancel", "Storno"}, {"btn_export", "Export"}, {"btn_add", "Přidat"}, {"btn_edt", "Upravit"},
      {"btn_del", "Smazat"}, {"btn_copy", "Kopírovat"}, {"btn_showfile1", "Zobrazit"},
      {"btn_mixture", "Směs"}, {"btn_classm", "Klasifikovat"}, {"btn_noclass", "Neklasifikovat"},
      {"btn_sortitems", "Seřadit"}, {"btn_del2", "Odebrat"}};
  return captions;
}

// The position in the list is the tab index, not the logical page. The library list has no waste
// page; FillControls inserts that tab at index 2.
const std::vector<QString>& OwnTabs(bool library) {
  static const std::vector<QString> item = {"Základní údaje", "Složení",   "Fyzikální a přepravní údaje",
                                            "Balení a pracoviště", "Adresa BL", "PCN"};
  static const std::vector<QString> sds = {"Základní údaje", "Složení", "Fyzikální údaje a soubory", "Adresa BL",
                                           "Ostatní"};
  return library ? sds : item;
}

// The group boxes of the window: name, tag, rows of controls.
struct TBoxFields {
  // The tag divided by ten is the logical page and its last digit the order of the box within the
  // page: 23 is on page 2, after 20 and 22. 2000 belongs to no page. Each inner vector of Rows is
  // one line of controls sharing the width of the box.
  const char* Name;
  int Tag;
  std::vector<std::vector<const char*>> Rows;
};

// These are the tags of a register item, apart from those of the waste and sheet-file boxes, which
// FillControls sets for both kinds. The names must match the member map in BuildGroupBoxes, and
// the prefix of a field name decides which control BuildFields creates.
const std::vector<TBoxFields>& BoxFields() {
  static const std::vector<TBoxFields> boxes = {
      {"gb_infolatky",
       1,
       {{"edt_prod_id", "edt_nazev_prod"},
        {"edt_id_latky", "edt_reg_no", "cmb_urceni"},
        {"edt_ches", "edt_sap", "edt_pno"},
        {"edt_msdsnote", "dt_datum_expirace"}}},
      {"gb_msds",
       2,
       {{"edt_bl", "dt_datum_bl"},
        {"edt_producer_id", "edt_supplier"},
        {"edt_class"},
        {"edt_h", "edt_p"},
        {"edt_statusl", "chck_bkneed", "chck_scenar"}}},
      {"gb_overview", 4, {}},
      {"gb_item", 10, {}},
      {"gb_fyz",
       20,
       {{"edt_barva", "cmb_skupenstvi", "edt_hustota", "edt_ph"},
        {"edt_conc", "edt_rozp_voda", "edt_lzv", "edt_kv"},
        {"edt_vzplanuti", "edt_bvaru", "cmb_trida_horlavosti", "edt_voc"},
        {"edt_expozice", "edt_exp_limit", "edt_oel", "edt_stel"},
        {"edt_blim", "edt_min_t_skladovani", "edt_teplota_skladovani"}}},
      {"gb_other",
       22,
       {{"cmb_stav_pouzivani", "dt_datum_uziti", "edt_customfile", "edt_addonpublic"},
        {"edt_poznamka", "edt_poznamka2"}}},
      {"gb_adr", 23, {{"edt_adr", "edt_adrc", "edt_klkod"}, {"edt_obsk", "edt_lq1", "edt_lq2"}}},
      {"gb_factory",
       30,
       {{"edt_baleni", "cmb_jn", "edt_typ_obalu"}, {"edt_pouziti", "edt_skl_trida"}, {"edt_adrpack", "edt_zpsk"}}},
      {"gb_aou", 32, {}},
      {"gb_repinfo", 33, {{"edt_rep_sp"}}},
      {"gb_etkinfo", 34, {{"edt_sarze"}}},
      {"gb_waste", 2000, {{"edt_wastet", "edt_wastep"}}},
      {"gb_url", 40, {{"edt_EURL"}}},
      {"gb_pcn",
       50,
       {{"edt_pcnnote", "edt_pcat"}, {"chck_msdsupdate", "edt_zpusob_skladovani"}, {"edt_search", "edt_uuid"}}},
      {"gb_tn", 51, {}},
      {"gb_msdsfile", 52, {}},
  };
  return boxes;
}

// The workplace grid's keys and the sheet-file grid's keys.
const std::vector<const char*> kWorkplaceKeys = {"aou", "rsp", "skl", "prmn", "rsp_ks", "skl_ks", "prmn_ks"};
// The order is that of the elements in a stored "files" entry: LoadFiles copies element k under
// key k, and the grid uses the same order for its columns.
const std::vector<const char*> kSheetFileKeys = {"file", "datum_bl", "filetyp", "revize", "typmsds"};

// Takes an array or the JSON text of one. Null, broken text and values of other kinds give an
// empty array, so a caller can iterate over the result without testing it.
json ParseArray(const json& value) {
  if (value.is_array()) return value;
  if (value.is_string()) {
    json v = ParseJson<json>(value.get<std::string>(), nullptr, false);
    if (v.is_array()) return v;
  }
  return json::array();
}

// Fractions are written with the local decimal mark, whole numbers by their plain digits. Null
// gives an empty cell, and an array or object shows its JSON text.
QString CellText(const json& v) {
  if (v.is_null()) return {};
  if (v.is_string()) return Utf8ToQ(v.get_ref<const std::string&>());
  if (v.is_number_float()) return EditNumberText(v.get<double>(), LocalFormatSettings());
  return Utf8ToQ(v.dump());
}

double Number(const json& v);

// The workplace rows of an item: {"aou", "rsp", "skl", "prmn"} and the
// amounts per package ("_ks"). A workplace given as a plain id is a
// workplace without amounts: dropping it would lose it at the next save.
std::vector<json> PrepareWorkplaceRows(const json& aou, double packageSize, const RawUTF8& unit) {
  json list = aou.is_string() ? ParseJson<json>(aou.get<std::string>(), nullptr, false) : aou;
  // Bare ids are wrapped so that AouRowsToJSON gets lists: [2000001,[2000002,5,1,0]] becomes
  // [[2000001],[2000002,5,1,0]].
  if (list.is_array())
    for (json& entry : list)
      if (entry.is_number_integer() || entry.is_string()) entry = json::array({entry});
  TJSONRows rows;
  AouRowsToJSON(list.is_discarded() ? aou.dump() : list.dump(), packageSize, unit, rows);
  std::vector<json> out;
  for (const RawUTF8& r : rows) {
    // Keeps objects alone, because RefreshWorkplaceSums calls value() on each row and that throws
    // for any other kind of JSON.
    json row = ParseJson<json>(r, nullptr, false);
    if (row.is_object()) out.push_back(std::move(row));
  }
  return out;
}

// Numbers stored as text are read with the local settings, and what cannot be read counts as 0, so
// one bad amount does not stop a sum.
double Number(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return ParseEditNumber(Utf8ToQ(v.get_ref<const std::string&>()), 0, LocalFormatSettings());
  return 0;
}

// The name of a workplace of the register's workplace list; empty when unknown.
QString WorkplaceName(TBasicData* names, int64_t id) {
  // Id 0, a missing list, an unknown id and a failed query all give an empty name, for which the
  // workplace grid shows the id instead.
  if (!names || id == 0) return {};
  try {
    auto rows = names->SelectByID({"n"}, 0, id);
    if (rows && rows->HasRows()) return Utf8ToQ(rows->GetU(1, "n"));
  } catch (const std::exception&) {
  }
  return {};
}

}  // namespace

TFormatSettings TItemForm::EditorSettings() {
  TFormatSettings fs = LocalFormatSettings();
  // a date the editor writes must read back: a format with month names is written in digits
  const QDate probe(2001, 2, 3);
  // The probe has a different day, month and year (3, 2 and 2001), so a format that swaps two of
  // them or cannot read its own output fails the comparison and is replaced by digits such as
  // 03.02.2001.
  if (ReadDateText(WriteDateText(probe, fs), fs) != probe) {
    fs.ShortDateFormat = "dd.MM.yyyy";
    fs.DateSeparator = '.';
  }
  return fs;
}

// ----- construction ----------------------------------------------------------------

TItemForm::TItemForm(QWidget* owner, const RawUTF8& schema, int64_t id, TBasicData* data) : TUlvekAppForm(owner) {
  // Each early return below has to switch the busy cursor off again itself; the remaining paths do
  // it in FinishConstruction.
  SetEditorBusyCursor(true);
  FormGUID = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  ResetScaledWidth();
  LastWindowState = windowState();
  // Stays set until FormActivate clears it at the first showing. Until then FieldChange,
  // FieldEnter and resizeEvent return at once, so filling the controls does not mark the item as
  // changed.
  Initialising = true;
  // Attached before the record is created, since TJSONData takes the target as an argument; its
  // messages arrive in HandleMessage.
  target_ = TMessageTarget::Attach(this, [this](const TWindowMessage& m) { return HandleMessage(m); });
  setWindowFlag(Qt::Window, true);
  setObjectName(QStringLiteral("ItemForm"));
  HelpContext = kHelpContext;
  ListData = data;
  Schema = schema;
  // Decides between the two shapes of the window. BuildComponents, FillControls and the layout
  // read it, so it has to be set before them.
  IsLibraryItem = data && data->Table == ldMSDS;
  HasPCNData = !IsLibraryItem;
  tState* state = GetState();
  const bool mayEdit = state && state->HasRight(TUserRights{uRedit});
  ReadOnlyMode = ItemReadOnly(id, mayEdit);
  HasUrlPage = !IsLibraryItem || schema == "ulvek";
  GHSTypes = TranslatorList("ghstypes");
  BuildComponents();
  // A new item without the edit right leaves here, before a record is read. The controls exist by
  // then, but ItemRecord was not created, which is why later methods test it.
  if (!ItemMayOpen(id, mayEdit)) {
    SetEditorBusyCursor(false);
    return;
  }
  try {
    ItemRecord = new TJSONData(this, "ulvek", target_, true, id, data, schema);
    // A record that cannot be read is logged and ends as Loaded = false instead of an exception,
    // so OpenItemEditor returns mrCancel without showing a window.
    Loaded = ItemRecord->Valid;
  } catch (const std::exception& e) {
    LogEditorError(std::string("item not loaded: ") + e.what());
    Loaded = false;
  }
  if (!Loaded) {
    SetEditorBusyCursor(false);
    return;
  }
  try {
    ItemID = id;
    if (TAllData* all = GetAllData(); all && all->GetObject(ldTranslator)) {
      try {
        // These texts are optional: a failing query leaves FormTexts empty and the construction
        // goes on.
        FormTexts = all->GetObject(ldTranslator)->SelectByN(
            {"items", "searched", "columns", "all", "btn_aou", "btn_msds", "btn_add", "popup_words", "btn_close",
             "vtempty", "selected", "newitem", "templatemenu", "yes", "no", "deldlg", "page_info", "weight",
             "btn_readonly"},
            {}, "t");
      } catch (const std::exception&) {
        FormTexts.reset();
      }
    }
    if (id != -1) {
      PanelTop->SetCaption(Utf8ToQ(VariantToUTF8Text(DocGetVar(ItemRecord->GetObject(0), "nazev_prod"))));
    } else if (IsLibraryItem) {
      PanelTop->SetCaption(TranslatorText("newitem", "t2"));
    } else {
      PanelTop->SetCaption(TranslatorText("newitem"));
      // The proposed code is put into the record and not into the edit. FillControls runs
      // afterwards and shows it like a stored value, so it has to come before that call.
      ItemRecord->SetValue(0, "prod_id", NextProductCode());
    }
    // the read-only marker at the right of the title
    if (ReadOnlyMode) {
      auto* badge = new QLabel(PanelTop);
      badge->setObjectName(QStringLiteral("lbl_readonly"));
      QString text = TranslatorText("btn_readonly");
      if (text.isEmpty()) text = QStringLiteral("Jen pro čtení");
      badge->setText(QStringLiteral("  ") + text + QStringLiteral("  "));
      badge->setFont(PanelTop->font());
      badge->ensurePolished();
      badge->resize(QFontMetrics(badge->font()).horizontalAdvance(badge->text()) + 16, PanelTop->height());
      // at the right of the title, as the window's read-only caption button stands
      SetAlign(badge, TAlign::alRight);
      SetAlignMargins(badge, QMargins(0, 0, 48, 0));
      badge->show();
      Realign(PanelTop);
      readOnlyBadge_ = true;
    }
    // FillControls prepares the workplace, history and trade name rows that SetupGrids shows, so
    // it runs first. ChildTable is set before SetupGrids too, because QueryChildList takes the
    // fixed filter values from that table.
    FillControls();
    if (IsLibraryItem) {
      LoadFiles();
      ChildTable = ldMSDSI;
      SetupGrids();
    } else {
      ChildTable = ldAouI;
      SetupGrids();
      RefreshWorkplaceSums();
    }
    if (id != -1) HelpContext += 10;
    if (TabSet()) TabSet()->SetActiveTabIndex(GetTabPage(0));
    Language = state ? state->GetLanguage() : RawUTF8();
    SetupExporter();
    SetupChildGridOperations();
    SetupDerivedData();
    // the transport group's own caption, which its modes follow
    gb_adr->setToolTip(gb_adr->Caption());
    ShowPage();
    // Only prepared here; FormActivate starts it. The composition is then loaded 150 ms after the
    // first activation, so that the window can appear before that work begins.
    startTimer_ = new QTimer(this);
    startTimer_->setSingleShot(true);
    startTimer_->setInterval(150);
    connect(startTimer_, &QTimer::timeout, this, [this] { LoadComposition(); });
  } catch (const std::exception&) {
    // Even a failed construction has to set the buttons and give the cursor back before the
    // exception travels on.
    FinishConstruction();
    throw;
  }
  FinishConstruction();
  const QString untranslated = gb_adr->Caption();
  // The qualified name is needed because the data member Loaded of this class hides the base
  // method of the same name.
  TUlvekAppForm::Loaded();
  // a translated caption replaced the group's caption and its modes: it is
  // the new base, and the modes follow it again
  if (gb_adr->Caption() != untranslated) {
    gb_adr->setToolTip(gb_adr->Caption());
    RefreshTransport();
  }
}

TItemForm::~TItemForm() {
  // Makes eventFilter return at once for events that still arrive during the teardown. The filter
  // sits on the application and is removed before the members it uses go away, and the record is
  // deleted before the message target it was given.
  destroyed_ = true;
  if (startTimer_) startTimer_->stop();
  qApp->removeEventFilter(this);
  delete ItemRecord;
  ItemRecord = nullptr;
  AllControls().RemoveFormControls(this);
  target_.reset();
}

// The end of the construction, also after an error once the record was loaded.
void TItemForm::FinishConstruction() {
  // A new item counts as changed from the start, so it can be saved without typing anything.
  // Modified is set before ApplyAccess, which derives the state of the export button from it.
  Modified = ItemID == -1;
  ShowSDSKind();
  if (!IsLibraryItem)
    SetSDSDate(VariantToUTF8Text(DocGetVar(ItemRecord ? ItemRecord->GetObject(0) : json(), "bl")));
  DrawMSDSLink();
  btn_use->setEnabled(Modified);
  ApplyAccess();
  SetEditorBusyCursor(false);
}

void TItemForm::BuildComponents() {
  // The caption bar, if there is one, takes its height from the window, so it is added to keep the
  // room for the pages unchanged.
  resize(800, kMinClientHeight + 60 + (CaptionBar() ? CaptionBar()->height() : 0));
  PanelTop = MakeAligned<TLabelPanel>(this, "PanelTop", TAlign::alTop, 30);
  PanelTop->SetAlignment(TAlignment::taLeftJustify);
  PanelTop->SetIndent(12);

  auto* statusBar = MakeAligned<TUlvekStatusBar>(this, "StatusBar", TAlign::alBottom, 25);
  PanelBottom = MakeAligned<TUlvekPanel>(this, "PanelBottom", TAlign::alBottom, 48);
  PanelBottomLeft = MakeAligned<TLabelPanel>(PanelBottom, "PanelBottomLeft", TAlign::alLeft, 120);
  btn_export = MakeAligned<TUlvekSVGButton>(PanelBottomLeft, "btn_export", TAlign::alLeft, 100);
  SetAlignMargins(btn_export, QMargins(12, 8, 6, 8));
  PanelBottomButtons = MakeAligned<TLabelPanel>(PanelBottom, "PanelBottomButtons", TAlign::alClient, 0);
  btn_cancel = MakeAligned<TUlvekSVGButton>(PanelBottomButtons, "btn_cancel", TAlign::alRight, 100);
  SetAlignMargins(btn_cancel, QMargins(6, 8, 12, 8));
  btn_cancel->OnClick = [this] { btn_cancelClick(); };
  btn_use = MakeAligned<TUlvekSVGButton>(PanelBottomButtons, "btn_use", TAlign::alRight, 100);
  SetAlignMargins(btn_use, QMargins(6, 8, 6, 8));
  btn_use->OnClick = [this] { btn_okClick(btn_use); };
  btn_ok = MakeAligned<TUlvekSVGButton>(PanelBottomButtons, "btn_ok", TAlign::alRight, 100);
  SetAlignMargins(btn_ok, QMargins(6, 8, 6, 8));
  btn_ok->OnClick = [this] { btn_okClick(btn_ok); };

  dropdownpopup = new TUlvekMenuPopup(this);
  dropdownpopup->setObjectName(QStringLiteral("dropdownpopup"));
  BuildGroupBoxes();

  for (auto* b : {btn_ok, btn_use, btn_cancel, btn_export, btn_add, btn_edt, btn_del, btn_copy, btn_showfile1,
                  btn_del2, btn_mixture, btn_classm, btn_noclass, btn_sortitems})
    if (b) b->SetCaption(OwnCaptions().at(b->objectName()));
  // Runs once the controls of all boxes exist and have their object names.
  FindFormControls();
  // the PCN link, the field and the pictogram hints
  statusBar->SetupPanels({300, 300, 200}, {false, false, false}, true);
  setMinimumSize(kMinClientWidth, 480);
  // the window's key preview and field entry: one filter for all its controls
  // (a second one on a control would see each of its events twice)
  qApp->installEventFilter(this);
  Realign(this);
}

void TItemForm::BuildGroupBoxes() {
  // Ties each name in BoxFields to the member pointer that the rest of the class uses. Both lists
  // hold the same 16 names; at() throws below for a box that is missing here.
  const std::map<QString, TUlvekGroupBox**> members = {
      {"gb_infolatky", &gb_infolatky}, {"gb_msds", &gb_msds},       {"gb_overview", &gb_overview},
      {"gb_item", &gb_item},           {"gb_fyz", &gb_fyz},         {"gb_other", &gb_other},
      {"gb_adr", &gb_adr},             {"gb_factory", &gb_factory}, {"gb_aou", &gb_aou},
      {"gb_repinfo", &gb_repinfo},     {"gb_etkinfo", &gb_etkinfo}, {"gb_waste", &gb_waste},
      {"gb_url", &gb_url},             {"gb_pcn", &gb_pcn},         {"gb_tn", &gb_tn},
      {"gb_msdsfile", &gb_msdsfile}};
  for (const TBoxFields& fields : BoxFields()) {
    auto* box = MakeAligned<TUlvekGroupBox>(this, fields.Name, TAlign::alTop, 60);
    box->SetCaption(OwnCaptions().at(QString::fromLatin1(fields.Name)));
    SetTag(box, fields.Tag);
    *members.at(QString::fromLatin1(fields.Name)) = box;
    BuildFields(box, fields.Rows);
  }
  // the language and substance buttons close the identity box
  btn_substance = new TUlvekSVGButton(gb_infolatky);
  btn_substance->setObjectName(QStringLiteral("btn_substance"));
  btn_lang = new TUlvekSVGButton(gb_infolatky);
  btn_lang->setObjectName(QStringLiteral("btn_lang"));
  // Hidden for register items; FillControls shows it for library items and gives it the stored
  // language.
  btn_lang->hide();
  btn_noclass = new TUlvekSVGButton(gb_item);
  btn_noclass->setObjectName(QStringLiteral("btn_noclass"));
  btn_sortitems = new TUlvekSVGButton(gb_item);
  btn_sortitems->setObjectName(QStringLiteral("btn_sortitems"));
  // the status line clears when the mouse leaves the composition's buttons
  btn_sortitems->setMouseTracking(true);
  btn_noclass->setMouseTracking(true);
  btn_mixture = new TUlvekSVGButton(gb_item);
  btn_mixture->setObjectName(QStringLiteral("btn_mixture"));
  // shown with the physical data of page 2, the only page where the access rules show it
  btn_classm = new TUlvekSVGButton(gb_fyz);
  btn_classm->setObjectName(QStringLiteral("btn_classm"));
  btn_classm->OnClick = [this] { btn_classmClick(); };

  html_info = new QLabel(gb_overview);
  html_info->setObjectName(QStringLiteral("html_info"));
  html_info->setWordWrap(true);
  html_info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  html_info->setTextFormat(Qt::RichText);
  btn_ghs = new TUlvekSVGButton(gb_overview);
  btn_ghs->setObjectName(QStringLiteral("btn_ghs"));
  html_url = new QLabel(gb_url);
  html_url->setObjectName(QStringLiteral("html_url"));
  html_url->setTextFormat(Qt::RichText);
  BuildComposition();

  // the child grids and their buttons
  PanelEdit = new TUlvekPanel(gb_aou);
  PanelEdit->setObjectName(QStringLiteral("PanelEdit"));
  // placed by the layout of the box that holds it
  SetAlign(PanelEdit, TAlign::alNone);
  const std::vector<std::pair<const char*, TUlvekSVGButton**>> buttons = {
      {"btn_add", &btn_add}, {"btn_edt", &btn_edt}, {"btn_del", &btn_del}, {"btn_copy", &btn_copy},
      {"btn_showfile1", &btn_showfile1}};
  for (const auto& [name, member] : buttons) {
    *member = MakeAligned<TUlvekSVGButton>(PanelEdit, name, TAlign::alLeft, 96);
    SetAlignMargins(*member, QMargins(0, 4, 6, 4));
  }
  btn_del2 = new TUlvekSVGButton(gb_item);
  btn_del2->setObjectName(QStringLiteral("btn_del2"));
  aouvt = MakeGrid(gb_aou, "aouvt", {"Pracoviště", "Spotřeba", "Sklad", "Max. množství", "Spotřeba ks",
                                     "Sklad ks", "Max. ks"});
  // The built-in keys stand in until BindWorkplaceGrid replaces them by the columns the grid
  // really shows; RefreshWorkplaceSums reads the amounts by this list.
  WorkplaceColumns.assign(kWorkplaceKeys.begin(), kWorkplaceKeys.end());
  aoupanel = new TUlvekPanel(gb_aou);
  aoupanel->setObjectName(QStringLiteral("aoupanel"));
  // placed under the grid by the box's layout
  SetAlign(aoupanel, TAlign::alNone);
  for (size_t i = 0; i < aousubpanels.size(); ++i) {
    TLabelPanel* sub = aoupanel->ListItem(aoupanel->AddPanel());
    sub->setObjectName(QStringLiteral("aousubpanel%1").arg(i));
    // each sum stands under its own column, not in the host's row
    SetAlign(sub, TAlign::alNone);
    sub->SetAlignment(TAlignment::taRightJustify);
    sub->SetVerticalAlignment(TVerticalAlignment::taVerticalCenter);
    aousubpanels[i] = sub;
  }
  // no margin strips above and below the sums
  aoupanel->SetMargin(0);
  // Resizing, moving or scrolling a column moves it away from its sum, so each of these signals
  // places the sum panels again.
  QHeaderView* header = aouvt->horizontalHeader();
  connect(header, &QHeaderView::sectionResized, this, [this] { aouvtColumnResize(); });
  connect(header, &QHeaderView::sectionMoved, this, [this] { aouvtColumnResize(); });
  connect(header, &QHeaderView::geometriesChanged, this, [this] { aouvtColumnResize(); });
  connect(aouvt->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { aouvtColumnResize(); });
  msdsvt = MakeGrid(gb_msdsfile, "msdsvt", {"Soubor", "Datum BL", "Typ souboru", "Revize", "Druh BL"});
  pcnvt = MakeGrid(gb_pcn, "pcnvt", {"Datum", "Jazyk", "UUID", "UFI", "Důvod", "Adresa"});
  tnvt = MakeGrid(gb_tn, "tnvt", {"Obchodní název", "Jazyk", "Typ"});
  // The panes and buttons must exist before these two calls set them up, hence their place at the
  // end.
  SetupHtmlPanes();
  SetupChildButtons();
}

void TItemForm::BuildFields(TUlvekGroupBox* box, const std::vector<std::vector<const char*>>& rows) {
  // The prefix chooses the class: chck_ makes a check box, cmb_ a combo, and everything else, dt_
  // included, an edit. The controls are collected by rows first, because the number of controls in
  // a row is known only when the row is complete.
  std::vector<std::vector<QWidget*>> built;
  for (const auto& row : rows) {
    std::vector<QWidget*> line;
    for (const char* name : row) {
      const QString n = QString::fromLatin1(name);
      QWidget* w = nullptr;
      if (n.startsWith(QLatin1String("chck_"))) {
        auto* c = new TUlvekCheckBox(box);
        c->SetCaption(OwnLabels().count(n) ? OwnLabels().at(n) : n);
        w = c;
      } else if (n.startsWith(QLatin1String("cmb_"))) {
        w = new TUlvekComboList(box);
      } else {
        auto* e = new TUlvekEdit(box);
        e->SetLabelPosition(TLabelPosition::lpAbove);
        if (e->LabelCaption()) e->LabelCaption()->setText(OwnLabels().count(n) ? OwnLabels().at(n) : n);
        w = e;
      }
      if (auto* combo = qobject_cast<TUlvekComboList*>(w)) {
        combo->SetLabelPosition(TLabelPosition::lpAbove);
        if (combo->LabelCaption()) combo->LabelCaption()->setText(OwnLabels().count(n) ? OwnLabels().at(n) : n);
      }
      w->setObjectName(n);
      // FindFieldControl searches this list alone. The composition edits, such as edt_reg_no1, are
      // not in it and so can never be taken for a key of the record.
      fields_.push_back(w);
      line.push_back(w);
    }
    built.push_back(std::move(line));
  }
  box->setProperty("ulvekRows", QVariant::fromValue(static_cast<int>(built.size())));
  for (size_t r = 0; r < built.size(); ++r)
    for (size_t c = 0; c < built[r].size(); ++c) {
      // LayoutBox finds the controls of a row by this number, counted from 0, and ulvekRows on the
      // box tells it how many rows to go through.
      built[r][c]->setProperty("ulvekRow", static_cast<int>(r));
      built[r][c]->setProperty("ulvekCol", static_cast<int>(c));
      built[r][c]->setProperty("ulvekCols", static_cast<int>(built[r].size()));
    }
}

void TItemForm::BuildComposition() {
  static const char* const prefixes[5] = {"edt_ein", "edt_cas", "edt_index", "edt_reg_no", "edt_hm"};
  static const char* const labels[5] = {"ES", "CAS", "Index", "Registrační číslo", "Koncentrace %"};
  // Arrays count from 0 but object names from 1: ComponentEdits[2][1] is edt_cas3. FieldEnter
  // reads the row back from the digits at the end of the name, so the naming must stay.
  for (int r = 0; r < kComponentRows; ++r) {
    for (int c = 0; c < 5; ++c) {
      auto* e = new TUlvekEdit(gb_item);
      // the names carry the prefix of their column and the row number
      e->setObjectName(QString::fromLatin1(prefixes[c]) + QString::number(r + 1));
      // Labels stand above the first row alone and serve as headings of the five columns;
      // LayoutBox reserves their height once, above that row.
      if (r == 0) {
        e->SetLabelPosition(TLabelPosition::lpAbove);
        if (e->LabelCaption()) e->LabelCaption()->setText(QString::fromUtf8(labels[c]));
      }
      ComponentEdits[r][c] = e;
    }
    TextButtons[r] = new TUlvekSVGButton(gb_item);
    TextButtons[r]->setObjectName(QStringLiteral("btn_text%1").arg(r + 1));
    TextButtons[r]->setMouseTracking(true);
    ClassChecks[r] = new TUlvekCheckBox(gb_item);
    ClassChecks[r]->setObjectName(QStringLiteral("chck_class%1").arg(r + 1));
  }
  html_sl = new QLabel(gb_item);
  html_sl->setObjectName(QStringLiteral("html_sl"));
  html_sl->setTextFormat(Qt::RichText);
  html_sl->setWordWrap(true);
  html_sl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ItemTabSet = new TUlvekTabSet(gb_item);
  ItemTabSet->setObjectName(QStringLiteral("TabSet"));
  ItemTabSet->AddTab(CompositionTabCaption(0));
  ItemTabSet->SetActiveTabIndex(0);
  // The handlers are attached after the first tab is added and selected, so building the tab set
  // does not run the page change code.
  ItemTabSet->OnTabChanging = [this](int from, int to, bool& allow) { TabSetChanging(from, to, allow); };
  ItemTabSet->OnChange = [this] { TabSetChange(); };
  copyHTMLPopup = new TUlvekMenuPopup(this);
  copyHTMLPopup->setObjectName(QStringLiteral("copyHTMLPopup"));
  textPopup = new TUlvekMenuPopup(this);
  textPopup->setObjectName(QStringLiteral("textPopup"));
}

QTableWidget* TItemForm::MakeGrid(QWidget* parent, const char* name, const QStringList& headers) {
  auto* grid = new QTableWidget(parent);
  grid->setObjectName(QString::fromLatin1(name));
  grid->setColumnCount(static_cast<int>(headers.size()));
  grid->setHorizontalHeaderLabels(headers);
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

void TItemForm::FillGrid(QTableWidget* grid, const std::vector<json>& rows, const std::vector<const char*>& keys) {
  // A row that is no object, or lacks a key, still gets an empty item in its cell, so later code
  // can set a text there. The grid owns the items it is given. Keys beyond the number of columns
  // are ignored.
  grid->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r)
    for (int c = 0; c < static_cast<int>(keys.size()) && c < grid->columnCount(); ++c) {
      const json* v = rows[r].is_object() && rows[r].contains(keys[c]) ? &rows[r][keys[c]] : nullptr;
      grid->setItem(r, c, new QTableWidgetItem(v ? CellText(*v) : QString()));
    }
}

// ----- translator ------------------------------------------------------------------

QString TItemForm::TranslatorText(const RawUTF8& key, const char* column) const {
  // A missing translator, an unknown key and a failed query all return an empty text; the callers
  // then use the built-in wording or keep the caption they have.
  TAllData* all = GetAllData();
  TBasicData* ds = all ? all->GetObject(ldTranslator) : nullptr;
  if (!ds) return {};
  try {
    auto rows = ds->Select({"n"}, "", qfLimit1, {column}, {key});
    return rows && rows->HasRows() ? Utf8ToQ(rows->GetU(1, column)) : QString();
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<QString> TItemForm::TranslatorList(const RawUTF8& key) const {
  std::vector<QString> list;
  // Column "v" holds a JSON array of texts. Anything else, including an empty cell, gives an empty
  // list, which callers take as the sign to use their own one.
  const QString text = TranslatorText(key, "v");
  const json v = ParseJson<json>(text.toStdString(), nullptr, false);
  if (v.is_array())
    for (const json& item : v) list.push_back(CellText(item));
  return list;
}

QString TItemForm::LabelOf(const char* control) const {
  // Prefers the caption on the screen, which may be translated, then the built-in label, and last
  // the control's own name, so the answer is not empty for a named control.
  auto* w = findChild<QWidget*>(QString::fromLatin1(control));
  if (auto* e = qobject_cast<TUlvekEdit*>(w); e && e->LabelCaption() && !e->LabelCaption()->text().isEmpty())
    return e->LabelCaption()->text();
  const QString n = QString::fromLatin1(control);
  return OwnLabels().count(n) ? OwnLabels().at(n) : n;
}

// ----- filling ---------------------------------------------------------------------

void TItemForm::FillControls() {
  // Works in a fixed order: captions and tabs, then the differences between library and register
  // items, and the values last. Retagging and renaming must be finished before the loop over the
  // keys, because that loop finds controls by name.
  const json doc = ItemRecord->GetObject(0);
  std::vector<QString> tabs = TranslatorList(IsLibraryItem ? "tabsetitemsds" : "tabsetitem");
  if (tabs.empty()) tabs = OwnTabs(IsLibraryItem);
  std::vector<QString> substances = TranslatorList("btn_substance");
  if (substances.empty()) substances = {QStringLiteral("Směs"), QStringLiteral("Látka")};
  btn_classm->setEnabled(IsLibraryItem);
  const json ghs = DocGetVar(doc, "ghs");
  // The flag is read here as well as in ApplyKeyValue, so that it is known even before the loop
  // over the keys reaches "ghs".
  ShowAllGHS = ItemValueIndex(ghs) == 1;
  std::vector<QString> ghsCaptions = TranslatorList("btn_ghs");
  if (ghsCaptions.empty()) ghsCaptions = {QStringLiteral("Zobrazit všechny GHS")};
  btn_ghs->SetCaption(ghsCaptions.front());
  const int substance = ItemValueIndex(DocGetVar(doc, "substance"));
  btn_substance->setProperty("ulvekIndex", substance);
  // An index past the list shows the last caption: with two captions a stored 5 shows the second.
  // The built-in pair above guarantees that the list is not empty, without which size() - 1 would
  // wrap around.
  btn_substance->SetCaption(substances[std::min<size_t>(substance, substances.size() - 1)]);
  btn_substance->setProperty("ulvekCaptions", [&] {
    QStringList l;
    for (const QString& s : substances) l << s;
    return l;
  }());
  btn_substance->OnClick = [this] {
    if (ReadOnlyMode) return;
    const QStringList captions = btn_substance->property("ulvekCaptions").toStringList();
    // Each click steps to the next caption and wraps: with two captions 0 goes to 1 and 1 back to
    // 0. The lower limit of 1 avoids a division by zero for an empty list.
    const int next = (btn_substance->property("ulvekIndex").toInt() + 1) % std::max<qsizetype>(1, captions.size());
    btn_substance->setProperty("ulvekIndex", next);
    if (next < captions.size()) btn_substance->SetCaption(captions[next]);
    FieldChange(btn_substance);
  };
  std::vector<RawUTF8> tabNames;
  for (const QString& t : tabs) tabNames.push_back(t.toStdString());
  // The tab set calls ShowPage on each change, so the members ShowPage uses must exist by now.
  AddTabSet(tabNames, [this] { ShowPage(); }, nullptr);
  if (TabSet()) TabSet()->DropDownPopup = dropdownpopup;
  btn_noclass->setVisible(IsLibraryItem);
  if (IsLibraryItem) {
    // Fields a library item does not use are only marked here and hidden further down. They remain
    // in fields_, so their keys still find a control, while LayoutBox gives their room to the
    // neighbours.
    for (const char* name : {"dt_datum_bl", "cmb_urceni", "chck_bkneed", "chck_scenar", "edt_statusl", "edt_bl",
                             "edt_sap", "edt_prod_id"})
      if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(name))) w->setProperty("ulvekHidden", true);
    // The two boxes trade places: for a library item the sheet files stand with the physical data
    // on page 2 and the other data moves to page 5.
    SetTag(gb_other, 52);
    SetTag(gb_msdsfile, 22);
    btn_lang->show();
    btn_lang->SetCaption(Utf8ToQ(VariantToUTF8Text(DocGetVar(doc, "lng"))));
    btn_lang->OnClick = [this] { LanguageButtonClick(); };
    // the CHES edit binds the key "ov" for library items
    if (QWidget* ches = findChild<QWidget*>(QStringLiteral("edt_ches"))) {
      // From here on the key "ov" finds this edit and "ches" finds none. ApplyKeyValue looks
      // controls up by name, so the renaming has to precede the loop over the keys.
      ches->setObjectName(QStringLiteral("edt_ov"));
      if (auto* e = qobject_cast<TUlvekEdit*>(ches); e && e->LabelCaption())
        e->LabelCaption()->setText(OwnLabels().at(QStringLiteral("edt_ov")));
    }
    InitMixture();
    if (TabSet() && TabSet()->TabList()->Count() < 6) {
      // The added tab goes to index 2, which GetTabPage maps to logical page 3, where the waste
      // box gets tag 31 below. The physical data slides to index 3 and maps to page 2, while the
      // address and the other data end at 4 and 5, the same as their pages.
      TabSet()->AddTab(gb_waste->Caption());
      TabSet()->TabList()->MoveTab(TabSet()->TabList()->Count() - 1, 2);
    }
    // The boxes tagged 30 to 39 do not apply to library items and are sent off all pages. The
    // waste box gets tag 31 only after this loop, as the loop would otherwise remove it too.
    for (TUlvekGroupBox* box : findChildren<TUlvekGroupBox*>(QString(), Qt::FindDirectChildrenOnly))
      if (TagOf(box) >= 30 && TagOf(box) <= 39) SetTag(box, 2000);
    SetTag(gb_waste, 31);
    btn_del2->hide();
  } else {
    // Tag 100 would be page 10, for which there is no tab, so the sheet files stay out of sight.
    // Waste, with 41, follows the address box 40 on page 4.
    SetTag(gb_msdsfile, 100);
    SetTag(gb_waste, 41);
    // The PCN boxes carry tags from 50 on and need a sixth tab; a translated list that is shorter
    // gets it added.
    if (TabSet() && tabs.size() < 6) TabSet()->AddTab(QStringLiteral("PCN"));
    btn_mixture->hide();
    btn_classm->hide();
  }
  // Hidden before the first layout, so that LayoutBox leaves the marked controls out of their rows
  // from the start.
  for (QWidget* w : fields_)
    if (w->property("ulvekHidden").toBool()) w->hide();
  // the transport record's values are shown only
  for (const char* name : {"edt_klkod", "edt_adrc", "edt_lq1", "edt_lq2", "edt_obsk"})
    if (auto* e = findChild<TUlvekEdit*>(QString::fromLatin1(name))) TStaticActions::SetupEdit(e, TEditControlType::AEReadOnly, -1);
  // every key into its control; the first page's controls are set up now
  for (auto it = doc.begin(); it != doc.end(); ++it) ApplyKeyValue(it.key(), it.value(), -1, true);
  // the workplaces of a register item
  if (!IsLibraryItem) {
    json aou = ParseArray(DocGetVar(doc, "aou"));
    if (ItemID == -1 || aou.empty()) {
      // A new item starts with one workplace and zero amounts: [[id,0,0,0]]. The id is the lowest
      // in the paired workplace list; 2000001 stands in when that list is missing, empty or
      // unreadable.
      int64_t first = kFirstLocalItemId + 1;
      TAllData* all = GetAllData();
      if (TBasicData* list = all && ListData ? all->GetObject(ListData->PairedAouList()) : nullptr) {
        try {
          auto rows = list->Select({}, "order by id", 0, {"id"}, {});
          if (rows && rows->HasRows()) first = rows->GetAsInt64(1, 0);
        } catch (const std::exception&) {
        }
      }
      if (ItemID == -1) aou = json::array({json::array({first, 0, 0, 0})});
    }
    // The package size and unit are needed to work out the amounts per package, so a later change
    // of either calls for new rows.
    WorkplaceRows = PrepareWorkplaceRows(aou, Number(DocGetVar(doc, "baleni")), VariantToUTF8Text(DocGetVar(doc, "jn")));
    AddButtonCaption(1);
    TJSONRows history, names;
    UfiHistoryToJSON(ParseArray(DocGetVar(doc, "phist")).dump(), history);
    TradeNamesToJSON(ParseArray(DocGetVar(doc, "tn")).dump(), names);
    HistoryRows.clear();
    TradeNameRows.clear();
    // A text that does not parse stays in the list as a value that is no object. The grids show it
    // as an empty line, and the positions of the other rows do not shift.
    for (const RawUTF8& r : history) HistoryRows.push_back(ParseJson<json>(r, nullptr, false));
    for (const RawUTF8& r : names) TradeNameRows.push_back(ParseJson<json>(r, nullptr, false));
  }
}

int TItemForm::ColumnTypeOf(const RawUTF8& key) const {
  // the keys the editor knows bind as it knows them; the list's definitions
  // give the number and date kinds of the others
  const auto& own = OwnColumnTypes();
  // The editor's own table wins over the list's definitions. A key found in neither is treated as
  // plain text, type 1.
  if (const auto it = own.find(key); it != own.end()) return it->second;
  if (ListData && ListData->Columns) {
    const TColumnInfo c = ColumnByName(*ListData->Columns, key);
    // The mask drops the top bit of the byte, so 0x86 counts as type 6. Of the list's types only
    // number and date kinds are accepted; a definition of type 3, for instance, still gives a
    // plain text edit here.
    const int type = c.TypeCode & 0x7F;
    if (!c.Key.empty() && (type == 4 || type == 6 || type == 7 || type == 9 || type == 13)) return type;
  }
  return 1;
}

QWidget* TItemForm::FindFieldControl(const RawUTF8& key) const {
  // Prefixes are tried in the order of ItemControlPrefixes, so edt_ wins if two controls share a
  // key. Case is ignored, which lets the key "eurl" find edt_EURL.
  const QString k = Utf8ToQ(key);
  for (const char* prefix : ItemControlPrefixes) {
    const QString name = QString::fromLatin1(prefix) + k;
    for (QWidget* w : fields_)
      if (w->objectName().compare(name, Qt::CaseInsensitive) == 0) return w;
  }
  return nullptr;
}

// Shows one value and, with setup, also connects the control for editing. It returns the control
// of the key, or nullptr when the key has none; a returned control is not necessarily bound, since
// one on another page is handed back untouched.
QWidget* TItemForm::ApplyKeyValue(const RawUTF8& key, const json& value, int page, bool setup) {
  // the show-all-GHS flag has no control of its own
  if (key == "ghs") {
    ShowAllGHS = ItemValueIndex(value) == 1;
    return nullptr;
  }
  QWidget* control = FindFieldControl(key);
  // Buttons are looked up only when a value is shown again, not during setup; their clicks are
  // connected elsewhere.
  if (!control && !setup) control = findChild<QWidget*>(QStringLiteral("btn_") + Utf8ToQ(key));
  if (!control) return nullptr;
  // only the controls of the page asked for
  if (setup && page >= 0) {
    // A control of another page comes back without ulvekKey, which leaves it for ShowPage to bind
    // later. Page -1 skips this test and binds wherever the control stands.
    TUlvekGroupBox* box = GroupBoxOf(control);
    if (!box || !GroupBoxOnPage(TagOf(box), page)) return control;
  }
  const int type = ColumnTypeOf(key);
  const TFormatSettings settings = EditorSettings();
  TControlData* entry = Entry(control);
  entry->FieldName = Utf8ToQ(key);
  // Combos are tested before edits: they also answer to the cast to TUlvekEdit, as ApplyAccess
  // shows, and would get the wrong treatment in the edit branch.
  if (auto* combo = qobject_cast<TUlvekComboList*>(control)) {
    // a combo of a code list, or of the translator's list named like the control
    QStringList items;
    // Filled once, from the first source that has entries: the translator's list named like the
    // control, then the built-in units for "jn", then a blank and three numbers. Later calls keep
    // the list and only select.
    if (combo->Items().isEmpty()) {
      for (const QString& s : TranslatorList(combo->objectName().toStdString())) items << s;
      if (items.isEmpty() && key == "jn") items << "kg" << "l" << "t" << "m3" << "ks";
      if (items.isEmpty()) items << QString() << QStringLiteral("1") << QStringLiteral("2") << QStringLiteral("3");
      combo->SetItems(items);
    }
    const TItemShownValue shown = ItemShownValue(TItemControlKind::ComboList, type, value, settings);
    if (type == 10) {
      // A unit that is not in the list gives index -1, but its text is still put into the combo
      // afterwards. The save reads the text for type 10, so the value is kept.
      const int at = combo->Items().indexOf(shown.Text);
      combo->SetItemIndex(at);
      combo->setText(shown.Text);
    } else {
      // An index past the end selects the last item: a stored 9 with four items gives 3. An empty
      // list gives -1, and then no text is set.
      const int at = std::min<int>(shown.ItemIndex, static_cast<int>(combo->Items().size()) - 1);
      combo->SetItemIndex(at);
      if (at >= 0) combo->setText(combo->Items()[at]);
    }
    if (setup) {
      entry->SetFlags = 1;
      if (key != "jn") combo->OnChange = [this](TUlvekComboList* c) { FieldChange(c); };
      TStaticActions::SetDropDownList(combo);
    }
  } else if (auto* edit = qobject_cast<TUlvekEdit*>(control)) {
    const TItemShownValue shown = ItemShownValue(TItemControlKind::Edit, type, value, settings);
    // Setting the text raises textChanged, which would mark the item as changed; LayoutBusy makes
    // FieldChange ignore it. The former value is put back rather than false, because ShowPage
    // calls this with the flag already set.
    const bool wasBusy = LayoutBusy;
    LayoutBusy = true;
    if (type == 3) {
      // A picker shows a readable text while DataText keeps the stored value. The save goes by
      // DataText, so code that changes the value must update both and not just the visible text.
      const LoadData list = DataKeyTable(key);
      // the list's own key follows from it (a type filter only for the lists that have one)
      entry->SetFieldName(Utf8ToQ(key));
      entry->SetKind(static_cast<uint8_t>(list));
      entry->DataText = shown.DataText;
      edit->setText(shown.DataText.empty()
                        ? QString()
                        : FormatDataValue(shown.DataText, key, static_cast<int>(list), {}, DesktopTextContext()));
    } else if (type == 9) {
      // The text is set as well for an invalid date, which leaves the edit empty instead of with
      // the date of an earlier value.
      if (shown.Date.isValid()) edit->SetDate(shown.Date);
      edit->setText(shown.Text);
    } else {
      edit->setText(shown.Text);
    }
    LayoutBusy = wasBusy;
    if (setup) {
      const TItemEditSetup s = ItemEditSetupOf(type);
      edit->setProperty("ulvekMayBeEmpty", s.MayBeEmpty);
      edit->setProperty("ulvekColumnType", type);
      // The property guards the connection: a second setup of the same edit would otherwise
      // connect again and run FieldChange twice for each change.
      if (!edit->property("ulvekSetUp").toBool()) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { FieldChange(edit); });
        edit->setProperty("ulvekSetUp", true);
      }
      // An edit made read-only beforehand, like the transport values in FillControls, keeps that
      // state; otherwise binding its key would make it editable again.
      if (edit->EditType() != TEditControlType::AEReadOnly || type == 0)
        TStaticActions::SetupEdit(edit, s.Type, -1);
      SetupDerivedEdit(edit, key);
    }
  } else if (auto* check = qobject_cast<TUlvekCheckBox*>(control)) {
    check->SetChecked(ItemValueIsTrue(value));
    check->OnClick = [this](TUlvekCheckBox* c) { FieldChange(c); };
  } else if (auto* button = qobject_cast<TUlvekSVGButton*>(control)) {
    // The button has no value of its own, so the selected index is kept in a property.
    button->setProperty("ulvekIndex", ItemValueIndex(value));
  }
  // Marks the control as bound. ShowPage skips controls with this property, so opening a page
  // again does not overwrite what the user typed there with the record's old value.
  control->setProperty("ulvekKey", Utf8ToQ(key));
  return control;
}

// ----- child grids, files and composition ------------------------------------------

void TItemForm::SetupGrids() {
  // Library items have the sheet files as their one child grid. Register items have workplaces,
  // PCN history and trade names, and the button panel is moved between their boxes later, by
  // ShowPage.
  if (IsLibraryItem) {
    std::vector<json> rows;
    for (const auto& [id, row] : SheetFileRows) rows.push_back(row);
    FillGrid(msdsvt, rows, kSheetFileKeys);
    PanelEdit->setParent(gb_msdsfile);
    btn_copy->hide();
  } else {
    BindWorkplaceGrid();
    aouvtColumnResize();
    FillGrid(pcnvt, HistoryRows, PcnHistoryKeys);
    pcnvtPaintText();
    FillSearchPopup();
    BindChildGrid(tnvt, ldPCNTradeNames, TradeNameKeys, TradeNameRows,
                  [](const RawUTF8& key, const RawUTF8& value, int, int64_t) {
                    return TValueTexts::SubListCellText(value, ldPCNTradeNames, key);
                  });
    btn_showfile1->hide();
  }
  // setParent hides a widget in Qt, so the panel has to be shown again after a move.
  PanelEdit->show();
}

// Reads the visible columns of a child list, narrowed by its fixed condition. It returns nullptr
// when the list is missing, the query fails, or rows are known to exist but none were read; the
// caller then shows an empty grid.
std::unique_ptr<TSQLUlvekTableDB> TItemForm::QueryChildList(LoadData list) {
  TAllData* all = GetAllData();
  TBasicData* ds = all ? all->GetObject(list) : nullptr;
  if (!ds) return nullptr;
  std::unique_ptr<TSQLUlvekTableDB> rows;
  try {
    if (!ds->Columns || ds->Columns->empty()) ds->LoadColumns();
    TTexts fields = ds->Columns ? VisibleColumnNames(*ds->Columns) : TTexts{};
    // Column names go into the SQL text itself and not into its parameters, so names that
    // IsSafeSQLName refuses are left out. BindChildGrid filters its keys in the same way, which
    // keeps the columns of both in step.
    std::erase_if(fields, [](const RawUTF8& f) { return !IsSafeSQLName(f); });
    // the list's fixed condition takes its values from the editor's main child list
    const TBasicData* main = all->GetObject(ChildTable);
    const TTexts fixedFields = ds->Columns ? FixedFilterFields(*ds->Columns) : TTexts{};
    const TTexts fixedValues = main && main->Columns ? FixedFilterValues(*main->Columns) : TTexts{};
    TTexts where, values;
    // Field i of this list is compared with value i of the main child list, so the two lists must
    // keep the same order. Surplus entries of the longer one are ignored.
    for (size_t i = 0; i < fixedFields.size() && i < fixedValues.size(); ++i)
      if (IsSafeSQLName(fixedFields[i])) {
        where.push_back(fixedFields[i]);
        values.push_back(fixedValues[i]);
      }
    rows = ds->Select(where, "", 0, fields, values);
  } catch (const std::exception& e) {
    LogEditorError(std::string("child list not read: ") + e.what());
    rows.reset();
  }
  if ((!rows || rows->RowCount() == 0) && ds->UpdateRowCount() > 0) {
    // rows that are there but do not show would be edited blind: the user is told
    const QString owner = QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1);
    ShowError({owner + QStringLiteral(".CreateForm"), QStringLiteral("Read data vtInitData"), Utf8ToQ(ds->TableName)},
              Err_connection_server);
    return nullptr;
  }
  return rows;
}

std::vector<RawUTF8> TItemForm::BindChildGrid(QTableWidget* grid, LoadData list, const std::vector<const char*>& ownKeys,
                                              const std::vector<json>& ownRows, const TChildCellText& cellText) {
  // WriteChildTable runs before the query below. The method returns the keys of the shown columns
  // in their order, which callers need to find a column's values; without column definitions these
  // are the editor's own keys.
  TBasicData* table = WriteChildTable(list);
  const TColumnsInfo* columns = table && table->Columns ? table->Columns.get() : nullptr;
  TTexts keys = columns ? VisibleColumnNames(*columns) : TTexts{};
  std::erase_if(keys, [](const RawUTF8& f) { return !IsSafeSQLName(f); });
  if (keys.empty()) {
    // a list without column definitions keeps the editor's own columns
    FillGrid(grid, ownRows, ownKeys);
    // FillGrid has put in plain values; they are now replaced by the texts cellText makes, such as
    // a workplace's name for its id. There are no table ids here, so the row number counted from 1
    // is passed instead.
    for (int r = 0; r < grid->rowCount(); ++r) {
      const json& row = ownRows[static_cast<size_t>(r)];
      for (int c = 0; c < grid->columnCount() && c < static_cast<int>(ownKeys.size()); ++c) {
        const char* key = ownKeys[static_cast<size_t>(c)];
        if (QTableWidgetItem* item = grid->item(r, c); item && row.is_object())
          item->setText(cellText(key, VariantToUTF8Text(row.value(key, json())), c + 1, r + 1));
      }
    }
    return {ownKeys.begin(), ownKeys.end()};
  }
  const std::unique_ptr<TSQLUlvekTableDB> rows = QueryChildList(list);
  QStringList shownKeys;
  for (const RawUTF8& k : keys) shownKeys << Utf8ToQ(k);
  // the columns are set up once: a width the user gave stays through later fillings
  if (grid->property("ulvekKeys").toStringList() != shownKeys) {
    // Remembers which columns the grid was set up for, so the block runs again only when the list
    // of keys differs.
    grid->setProperty("ulvekKeys", shownKeys);
    QStringList captions;
    for (const RawUTF8& c : VisibleColumnCaptions(*columns)) captions << Utf8ToQ(c);
    if (grid == aouvt) {
      // the package counts (2nd, 4th and 6th column) are headed by what the
      // first of them names in brackets
      const QString counts = captions.size() > 1 ? captions[1] : QString();
      const qsizetype open = counts.indexOf(QLatin1Char('(')), close = counts.indexOf(QLatin1Char(')'), open + 1);
      if (open >= 0 && close > open)
        for (int c : {1, 3, 5})
          if (c < captions.size()) captions[c] = counts.mid(open + 1, close - open - 1);
    }
    grid->setColumnCount(static_cast<int>(keys.size()));
    grid->setHorizontalHeaderLabels(captions);
    const std::vector<int32_t> widths = VisibleColumnWidths(*columns);
    // The last column is left out because MakeGrid lets it stretch over the remaining width. A
    // width of 0 keeps the grid's default.
    for (int c = 0; c < grid->columnCount() - 1 && c < static_cast<int>(widths.size()); ++c)
      if (widths[static_cast<size_t>(c)] > 0) grid->setColumnWidth(c, widths[static_cast<size_t>(c)]);
  }
  const std::vector<TColumnAlignment> alignments = VisibleColumnAlignments(*columns);
  // the rows in the order of their ids, which is the order of the editor's rows
  std::vector<std::pair<int64_t, int>> order;
  // Rows of the result count from 1 and column 0 is the id. Pairs of id and row number are sorted
  // instead of the result itself; each pair still leads back to its source row.
  for (int r = 1; rows && r <= rows->RowCount(); ++r) order.emplace_back(rows->GetAsInt64(r, 0), r);
  std::sort(order.begin(), order.end());
  grid->setRowCount(static_cast<int>(order.size()));
  for (int g = 0; g < static_cast<int>(order.size()); ++g) {
    const auto [id, r] = order[static_cast<size_t>(g)];
    for (int c = 0; c < static_cast<int>(keys.size()); ++c) {
      // Column c of the grid is column c + 1 of the result, because the id stands in front of the
      // visible fields.
      auto* item = new QTableWidgetItem(cellText(keys[static_cast<size_t>(c)], RawUTF8(rows->GetU(r, c + 1)), c + 1, id));
      // Each cell carries the id of its row, so a selected cell leads to the row without relying
      // on its position in the grid.
      item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(id));
      if (c < static_cast<int>(alignments.size())) {
        const TColumnAlignment a = alignments[static_cast<size_t>(c)];
        const Qt::Alignment across = a == TColumnAlignment::Right    ? Qt::AlignRight
                                     : a == TColumnAlignment::Center ? Qt::AlignHCenter
                                                                     : Qt::AlignLeft;
        item->setTextAlignment(across | Qt::AlignVCenter);
      }
      grid->setItem(g, c, item);
    }
  }
  return keys;
}

void TItemForm::BindWorkplaceGrid() {
  // The names come from the workplace list paired with the register. Without that list names is
  // null, WorkplaceName returns an empty text and the cell shows the id.
  TAllData* all = GetAllData();
  TBasicData* names = all && ListData ? all->GetObject(ListData->PairedAouList()) : nullptr;
  WorkplaceColumns = BindChildGrid(aouvt, ldAouI, kWorkplaceKeys, WorkplaceRows,
                                   [names](const RawUTF8& key, const RawUTF8& value, int column, int64_t id) {
                                     // the workplace's name instead of its id
                                     if (key == "aou") {
                                       const QString name = WorkplaceName(names, TextToInt64Def(value, 0));
                                       return name.isEmpty() ? Utf8ToQ(value) : name;
                                     }
                                     return TValueTexts::GetValueText(nullptr, value, ldAouI, key, column, id);
                                   });
}

void TItemForm::RefreshWorkplaceSums() {
  if (!aoupanel) return;
  // Column 0 is the workplace itself and is not summed. The amounts are taken in the grid's column
  // order, so WorkplaceColumns must be up to date before this runs; a key missing from a row
  // counts as 0.
  std::array<double, 7> sums{};
  for (const json& row : WorkplaceRows)
    for (size_t c = 1; c < sums.size() && c < WorkplaceColumns.size(); ++c)
      sums[c] += Number(row.value(WorkplaceColumns[c], json(0)));
  const TFormatSettings fs = LocalFormatSettings();
  const QHeaderView* header = aouvt->horizontalHeader();
  const QColor ink = header->palette().color(QPalette::ButtonText);
  // the cells' text margin, less the panel's own two pixels
  const int indent = aouvt->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, aouvt) + 1 - 2;
  for (size_t i = 0; i < aousubpanels.size(); ++i) {
    TLabelPanel* sub = aousubpanels[i];
    sub->setFont(header->font());
    sub->SetFontColor(RGBColor(ink.red(), ink.green(), ink.blue()));
    sub->SetIndent(std::max(0, indent));
    // Rounding to two decimals removes the traces of binary addition, as when 0.1 and 0.2 sum to
    // 0.30000000000000004.
    sub->SetCaption(i == 0 ? QString() : EditNumberText(RoundToDecimals(sums[i], 2), fs));
  }
}

void TItemForm::aouvtColumnResize() {
  if (!aoupanel) return;
  // The strip grows with the scale of the window: 22 pixels at 1.0 and 33 at 1.5. LayoutBox
  // reserves the same height below the grid, so the two must be changed together.
  const int height = RoundToInt(GetScaleFactor(this) * 22);
  if (aoupanel->height() != height) aoupanel->resize(aoupanel->width(), height);
  const QHeaderView* header = aouvt->horizontalHeader();
  // the grid's cells begin inside its frame; the strip begins where the grid does
  const int origin = aouvt->x() + aouvt->viewport()->x() - aoupanel->x();
  for (int i = 0; i < static_cast<int>(aousubpanels.size()); ++i) {
    TLabelPanel* sub = aousubpanels[static_cast<size_t>(i)];
    const bool shown = i < aouvt->columnCount() && !header->isSectionHidden(i);
    sub->setVisible(shown);
    // sectionViewportPosition already accounts for scrolling and for moved columns, so the sum
    // stays under its column in both cases.
    if (shown) sub->setGeometry(origin + header->sectionViewportPosition(i), 0, header->sectionSize(i), height);
  }
}

void TItemForm::LoadFiles() {
  SheetFileRows.clear();
  const json files = ParseArray(ItemRecord->GetObject(0).value("files", json()));
  // Ids run from 1 in the order of the record and are given before the sorting, so an id still
  // tells the place of an entry among the accepted ones.
  int64_t rowId = 0;
  for (const json& f : files) {
    if (!f.is_array() || f.size() < 5) continue;  // an entry of fewer elements is not a sheet file
    json row = json::object();
    for (size_t k = 0; k < kSheetFileKeys.size(); ++k) row[kSheetFileKeys[k]] = f[k];
    SheetFileRows.emplace_back(++rowId, row);
  }
  // Puts the greatest date first. The dates are compared as texts, and entries with equal dates
  // keep the order of the record because the sort is stable.
  std::stable_sort(SheetFileRows.begin(), SheetFileRows.end(), [](const auto& a, const auto& b) {
    return VariantToUTF8Text(a.second["datum_bl"]) > VariantToUTF8Text(b.second["datum_bl"]);
  });
}

void TItemForm::ReloadFiles() {
  // The rows have to be read from the record first, as SetupGrids fills the grid from
  // SheetFileRows and not from the record.
  LoadFiles();
  SetupGrids();
}

void TItemForm::InitMixture() {
  // Each "blitems" entry is a list whose first element is kept as bl and whose second as content;
  // entries with fewer than two elements are passed over.
  MixtureRows.clear();
  for (const json& e : ParseArray(ItemRecord->GetObject(0).value("blitems", json())))
    if (e.is_array() && e.size() >= 2) MixtureRows.push_back(json{{"bl", e[0]}, {"content", e[1]}});
}

void TItemForm::ShowSDSKind() {
  const json doc = ItemRecord ? ItemRecord->GetObject(0) : json();
  // The index 1 is a substance; 0, and with it a missing or unreadable value, counts as a mixture.
  const int kind = ItemValueIndex(DocGetVar(doc, "substance"));
  if (gb_msds) gb_msds->setToolTip(kind == 1 ? QStringLiteral("Látka") : QStringLiteral("Směs"));
}

void TItemForm::SetSDSDate(const RawUTF8& sheetIds) {
  // the date of the library sheet linked to the register item: the stored
  // "bl" or what the sheet picker has just written ("[id]")
  const int64_t sheet = TextToInt64Def(RemoveEnclosingChars(TrimUTF8(sheetIds), "[", "]"), 0);
  auto* date = findChild<TUlvekEdit*>(QStringLiteral("dt_datum_bl"));
  if (!date || sheet <= 0) return;
  TMSDSFiles files;
  GetMSDSFiles(files, false, sheet);
  // The stored date counts days from 30 December 1899: 36526 gives 1 January 2000. The cast drops
  // a time of day. A sheet without files or without a date clears the edit.
  if (!files.empty() && files.front().datum_bl > 0)
    date->SetDate(QDate(1899, 12, 30).addDays(static_cast<qint64>(files.front().datum_bl)));
  else
    date->SetDate(QDate());
}

void TItemForm::DrawMSDSLink() {
  if (!html_url) return;
  const json doc = ItemRecord ? ItemRecord->GetObject(0) : json();
  const QString url = Utf8ToQ(VariantToUTF8Text(DocGetVar(doc, "eurl")));
  // The label shows rich text, so the address is escaped; a quote or an ampersand in it would
  // otherwise break the tag. %1 stands twice, once for the target and once for the visible text.
  html_url->setText(url.isEmpty() ? QString()
                                  : QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
}

// ----- field binding -----------------------------------------------------------------

void TItemForm::FieldEnter(QObject* control) {
  // Reports the field to the status line and, inside the composition, also moves the selection.
  // FieldChange calls it again after an edit, so the status shows the new text.
  if (Initialising) return;
  auto* w = qobject_cast<QWidget*>(control);
  if (w && w->parentWidget() == gb_item) {
    const QString name = w->objectName();
    // Steps back over the digits at the end: edt_cas12 gives 12. A name without digits gives 0,
    // which is no row and leads to position -1.
    int i = name.size();
    while (i > 0 && name[i - 1].isDigit()) --i;
    const int row = name.mid(i).toInt();
    // entering a row with a component selects it for the pane
    const int position = row >= 1 ? ComponentIndex(ActiveCompositionPage(), row) : -1;
    // An empty row leaves the previous component selected, so the classification pane does not go
    // blank when the user steps through free rows.
    if (!ItemInfoIsEmpty(Components, position)) SelectedComponent = position;
  }
  QString text;
  if (auto* combo = qobject_cast<TUlvekComboList*>(control))
    text = "<b>" + (combo->LabelCaption() ? combo->LabelCaption()->text() : QString()) + "</b>: " + combo->text();
  else if (auto* edit = qobject_cast<TUlvekEdit*>(control))
    text = "<b>" + (edit->LabelCaption() ? edit->LabelCaption()->text() : QString()) + "</b>: " + edit->text();
  else return;
  SetStatusText(text, 1);
}

void TItemForm::FieldChange(QObject* control) {
  // Return before anything is touched: the code itself sets texts during the construction and the
  // layout, and those changes are not the user's.
  if (Initialising || LayoutBusy) return;
  const QString name = control ? control->objectName() : QString();
  // The exact name matters. The registration numbers of the composition are called edt_reg_no1 and
  // so on and must not cut the link to the submission.
  if (name == QLatin1String("edt_reg_no") && ItemRecord) {
    // a typed UFI ends the link to the earlier PCN submission
    ItemRecord->SetValue(0, "uuid", "");
  } else if (name == QLatin1String("edt_nazev_prod")) {
    if (auto* e = qobject_cast<TUlvekEdit*>(control)) PanelTop->SetCaption(e->text());
  } else if (name == QLatin1String("edt_baleni")) {
    // the workplace amounts follow the package size
    cmb_jnChange(control);
  }
  if (control && control->property("ulvekFlammability").toBool()) UpdateFlammabilityClass();
  // Comes after the special cases, so the access rules and the status line already see their
  // results.
  SetModified(true);
  FieldEnter(control);
  SetControlModified(control, true);
}

// The one place that changes Modified after the construction in this file. The access rules follow
// at once, because export is blocked while there are changes.
void TItemForm::SetModified(bool flag) {
  Modified = flag;
  btn_use->setEnabled(flag);
  ApplyAccess();
}

void TItemForm::LanguageButtonClick() {
  if (ReadOnlyMode || !ItemRecord) return;
  // Compares the caption with the stored language and marks the item as changed when they differ;
  // the record itself is not written here.
  const QString current = btn_lang->Caption();
  if (current.toStdString() != VariantToUTF8Text(DocGetVar(ItemRecord->GetObject(0), "lng"))) SetModified(true);
}

// ----- access rules ------------------------------------------------------------------

int TItemForm::CurrentPage() const { return TabSet() ? GetTabPage(TabSet()->ActiveTabIndex()) : 0; }

// Collects rights, page and state, lets ItemAccessOf decide and applies the answer. It runs at the
// end of the construction, on each page change and whenever Modified is set, so it must give the
// same result when repeated.
void TItemForm::ApplyAccess() {
  if (!btn_ok) return;
  tState* state = GetState();
  TItemAccessInput in;
  in.ReadOnlyMode = ReadOnlyMode;
  in.IsLibraryItem = IsLibraryItem;
  in.Page = CurrentPage();
  in.Modified = Modified;
  // The button's present state goes in as input: a button disabled elsewhere is not enabled here
  // while the item has changes.
  in.MixtureEnabled = btn_mixture->isEnabled();
  in.HasAddonsRight = state && state->HasRight(TUserRights{urAddons});
  in.HasProvozRight = state && state->HasRight(TUserRights{urProvoz});
  in.HasAdminRight = state && state->HasRight(TUserRights{urAdmin});
  const TItemAccess a = ItemAccessOf(in);
  // Works in one direction: controls locked here are not unlocked again by this method.
  if (a.EditsReadOnly) {
    for (TUlvekEdit* e : findChildren<TUlvekEdit*>()) {
      // The search edit does not belong to the record and stays usable in a read-only window.
      if (e->objectName() == QLatin1String("edt_search")) continue;
      // Combos turn up among the edits and, like date edits, are disabled rather than set
      // read-only.
      if (qobject_cast<TUlvekComboList*>(e)) e->setEnabled(false);
      else if (e->objectName().startsWith(QLatin1String("dt_"))) e->setEnabled(false);
      else e->setReadOnly(true);
    }
    for (TUlvekCheckBox* c : findChildren<TUlvekCheckBox*>()) c->setEnabled(false);
  }
  btn_substance->setEnabled(a.ListButtonsEnabled);
  btn_lang->setEnabled(a.ListButtonsEnabled);
  for (TUlvekSVGButton* b : TextButtons) b->setEnabled(a.ListButtonsEnabled);
  btn_ok->setVisible(a.SaveButtonsVisible);
  btn_use->setVisible(a.SaveButtonsVisible);
  if (a.CancelIsClose) {
    QString close = TranslatorText("btn_close");
    btn_cancel->SetCaption(close.isEmpty() ? QStringLiteral("Zavřít") : close);
  }
  PanelEdit->setVisible(a.PanelEditVisible);
  btn_mixture->setVisible(IsLibraryItem && a.MixtureVisible);
  btn_mixture->setEnabled(a.MixtureEnabled);
  btn_sortitems->setVisible(a.SortItemsVisible);
  btn_del2->setVisible(IsLibraryItem && a.Del2Visible);
  btn_classm->setVisible(IsLibraryItem && a.ClassmVisible);
  btn_noclass->setVisible(IsLibraryItem && a.NoClassVisible);
  for (const char* name : {"edt_customfile", "edt_addonpublic"})
    if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(name))) w->setEnabled(a.CustomFileEnabled);
  if (!IsLibraryItem && TabSet())
    if (TUlvekTab* tab = TabSet()->TabList()->GetTab(GetTabPage(3))) tab->SetVisible(a.WorkplaceTabVisible);
  // The date comes from the linked sheet through SetSDSDate and is not typed, so the edit is
  // locked even when the item may be changed.
  if (auto* date = findChild<TUlvekEdit*>(QStringLiteral("dt_datum_bl"))) date->setReadOnly(true);
  btn_export->setEnabled(a.ExportEnabled);
  // Deleting takes the admin right and an item that is not read-only; either one missing hides the
  // button.
  btn_del->setVisible(a.DeleteVisible && !ReadOnlyMode);
}

// ----- pages and layout ----------------------------------------------------------------

int TItemForm::TagOf(const QWidget* box) { return box ? box->property(kTagProperty).toInt() : 0; }
void TItemForm::SetTag(QWidget* box, int tag) {
  if (box) box->setProperty(kTagProperty, tag);
}

TUlvekGroupBox* TItemForm::GroupBoxOf(const QWidget* control) const {
  // Climbs to the box that is a direct child of the window, since only those carry page tags. A
  // box nested in another one is passed over.
  for (QWidget* w = control ? control->parentWidget() : nullptr; w && w != this; w = w->parentWidget())
    if (auto* box = qobject_cast<TUlvekGroupBox*>(w); box && box->parentWidget() == this) return box;
  return nullptr;
}

void TItemForm::ShowPage() {
  if (!TabSet()) return;
  // Shows the boxes of the current logical page and lays them out. It also moves the child
  // buttons, loads what the page needs and binds controls that have no key yet. Updates are
  // switched off while boxes change places and come back before the page-specific work.
  const int page = CurrentPage();
  // The former value is kept and restored at the end, so a call from code that is itself busy does
  // not clear the flag too early.
  const bool wasBusy = LayoutBusy;
  LayoutBusy = true;
  setUpdatesEnabled(false);
  // The first call finds the list of boxes empty, and SetFormStyle fills it; without that no box
  // would be shown.
  if (GroupBoxes.empty()) SetFormStyle();
  if (Initialising) {
    // the opening width is the narrowest the pages allow; the height fits the work area
    setMinimumWidth(width());
    const int fit = DefaultFormHeight();
    if (height() > fit) resize(width(), std::max(fit, minimumHeight()));
  }
  // the boxes of the page, in the order of their tags; the last fills the rest
  std::vector<TUlvekGroupBox*> shown;
  for (auto& [width, box] : GroupBoxes) {
    const bool on = GroupBoxOnPage(TagOf(box), page);
    box->setVisible(on);
    if (on) shown.push_back(box);
  }
  // The order in the list is that of creation, while a library item has new tags by now, so the
  // boxes are sorted afresh. The last one gets alClient below and takes the height that is left.
  std::stable_sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return TagOf(a) < TagOf(b); });
  for (size_t i = 0; i < shown.size(); ++i) {
    SetAlign(shown[i], i + 1 == shown.size() ? TAlign::alClient : TAlign::alTop);
    SetAlignMargins(shown[i], QMargins(12, 1, 12, i + 1 == shown.size() ? 10 : 0));
  }
  // title, tabs and the boxes one under another
  std::vector<QWidget*> stack = {PanelTop, TabSet()};
  for (auto* b : shown) stack.push_back(b);
  StackTopControls(stack);
  for (size_t i = 1; i < shown.size(); ++i) setTabOrder(shown[i - 1], shown[i]);
  // Two passes are needed: the first sets the heights of the boxes to their content, and the
  // second places the boxes again below those new heights.
  InternalResize();
  InternalResize();
  ApplyAccess();
  ClearStatusPanels({0, 1, 2}, false);
  setUpdatesEnabled(true);
  // the child-grid buttons change boxes: the box that takes them is laid out
  // again, or they would cover its grid's header
  auto moveChildButtons = [this](TUlvekGroupBox* box) {
    // Moving the panel hides it, hence the show() that follows.
    PanelEdit->setParent(box);
    PanelEdit->show();
    // A remembered width of 0 differs from the real one by more than the tolerance of 4 in
    // InternalResize, so its call at the end of ShowPage lays the box out anew.
    for (auto& [width, b] : GroupBoxes)
      if (b == box) width = 0;
  };
  // page-specific work
  switch (page) {
    case 0:
      RefreshClassificationOverview(nullptr);
      // Focus is set only in a visible window; during the construction this page is prepared
      // without it. The product code is hidden for library items, so they start at the name.
      if (isVisible()) {
        QWidget* first = findChild<QWidget*>(IsLibraryItem ? QStringLiteral("edt_nazev_prod") : QStringLiteral("edt_prod_id"));
        if (first) first->setFocus(Qt::OtherFocusReason);
      }
      break;
    case 1:
      // The start timer calls this as well, so the composition may be loaded before page 1 is
      // opened or when it opens, whichever comes first.
      LoadComposition();
      if (isVisible()) ComponentEdits[0][0]->setFocus(Qt::OtherFocusReason);
      break;
    case 2:
      if (isVisible())
        if (QWidget* w = findChild<QWidget*>(QStringLiteral("edt_barva"))) w->setFocus(Qt::OtherFocusReason);
      break;
    case 3:
      if (isVisible())
        if (QWidget* w = findChild<QWidget*>(QStringLiteral("edt_baleni"))) w->setFocus(Qt::OtherFocusReason);
      // Holds for register items alone. For a library item the button panel stays in the sheet
      // file box, where SetupGrids put it.
      if (HasPCNData) {
        AddButtonCaption(1);
        btn_copy->hide();
        moveChildButtons(gb_aou);
      }
      break;
    case 5:
      if (HasPCNData) {
        // Captions above 1 take the plain translated text of the button and not an entry of its
        // list.
        AddButtonCaption(2);
        btn_copy->show();
        moveChildButtons(gb_tn);
      }
      break;
    default: break;
  }
  // the pages other than 0 are set up when first shown
  if (ItemRecord && page > 0) {
    const json doc = ItemRecord->GetObject(0);
    // Goes through the whole record but binds only controls without ulvekKey that stand on this
    // page. Controls bound earlier keep their present contents.
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (QWidget* c = FindFieldControl(it.key()); c && !c->property("ulvekKey").isValid())
        ApplyKeyValue(it.key(), it.value(), page, true);
  }
  // Repeated because the child buttons may have moved to another box, whose width was reset to 0
  // above.
  InternalResize();
  LayoutBusy = wasBusy;
  update();
}

void TItemForm::InternalResize() {
  if (!TabSet()) return;
  // Places the boxes first and then arranges the inside of those whose width has changed, since
  // LayoutBox works from the final width.
  Realign(this);
  if (readOnlyBadge_) Realign(PanelTop);
  const int left = std::max(8, RoundToInt(GetScaleFactor(this) * 12));
  for (auto& [width, box] : GroupBoxes) {
    // A hidden box is skipped and keeps its old remembered width, so a change of the window's size
    // reaches it when its page is shown.
    if (!box->isVisible()) continue;
    // the composition and the transport pictures follow the height too
    if (WindowStateChanged || std::abs(box->width() - width) > 4 || box == gb_item || box == gb_adr) {
      width = box->width();
      LayoutBox(box, left);
    }
  }
  WindowStateChanged = false;
}

// Lays the box's rows out one under another, the controls of a row sharing its width.
void TItemForm::LayoutBox(TUlvekGroupBox* box, int left) {
  // All coordinates are relative to the box, and top moves down as parts are placed. What it
  // reaches at the end becomes the height of a box that is not the last one on its page.
  const int gap = 8;
  const int inner = box->width() - 2 * left;
  int top = 22;
  const int editHeight = 24;
  const int labelHeight = fontMetrics().height() + 2;
  if (box == gb_item) {
    static const double shares[5] = {0.2, 0.17, 0.17, 0.22, 0.12};
    const int checkWidth = IsLibraryItem ? 24 : 0;
    // Sets aside 32 for the text button, the room for the check box and five gaps. With an inner
    // width of 632 and no check box 560 remain: the first four edits get 112, 95, 95 and 123, and
    // the fifth takes the 103 left after its gaps.
    const int usable = inner - 32 - checkWidth - 5 * gap;
    top += labelHeight;
    for (int r = 0; r < kComponentRows; ++r) {
      int x = left + checkWidth;
      if (IsLibraryItem) ClassChecks[r]->setGeometry(left, top + 4, 20, 18);
      for (int c = 0; c < 5; ++c) {
        const int w = c == 4 ? usable - (x - left - checkWidth) + left : RoundToInt(usable * shares[c]);
        ComponentEdits[r][c]->setGeometry(x, top, std::max(30, c == 4 ? usable + left + checkWidth - x : w), editHeight);
        x += (c == 4 ? usable + left + checkWidth - x : w) + gap;
      }
      TextButtons[r]->setGeometry(x, top, 28, editHeight);
      top += editHeight + 2;
    }
    // the page tabs, then the shown buttons side by side at the right edge
    int right = left + inner;
    for (TUlvekSVGButton* b : {btn_mixture, btn_del2, btn_noclass, btn_sortitems}) {
      if (b->isHidden()) continue;
      const int w = std::max(90, fontMetrics().horizontalAdvance(b->Caption()) + 24);
      right -= w;
      b->setGeometry(right, top + 4, w, 26);
      right -= gap;
    }
    ItemTabSet->setGeometry(left, top + 4, std::max(120, right - left), 24);
    top += 36;
    html_sl->setGeometry(left, top, inner, std::max(20, box->height() - top - 8));
    return;
  }
  const int rows = box->property("ulvekRows").toInt();
  for (int r = 0; r < rows; ++r) {
    // Only controls not hidden count, so the others in the row grow wider; a row whose controls
    // are all hidden takes no height at all.
    std::vector<QWidget*> line;
    for (QWidget* w : fields_)
      if (w->parentWidget() == box && w->property("ulvekRow").toInt() == r && !w->isHidden()) line.push_back(w);
    if (line.empty()) continue;
    const int n = static_cast<int>(line.size());
    // Whole pixels: with an inner width of 600 and three controls w is 194, and the last one gets
    // 196 so that the row ends at the edge.
    const int w = (inner - (n - 1) * gap) / n;
    bool labelled = false;
    // Check boxes have their caption beside them, so a row made up of them alone needs no room for
    // labels above.
    for (QWidget* c : line) labelled = labelled || !qobject_cast<TUlvekCheckBox*>(c);
    if (labelled) top += labelHeight;
    for (int i = 0; i < n; ++i) {
      const int x = left + i * (w + gap);
      // the last control takes what the division left over, so that every row ends at one edge
      line[i]->setGeometry(x, top, i + 1 == n ? left + inner - x : w, editHeight);
    }
    top += editHeight + kRowGap;
  }
  if (box == gb_infolatky) {
    btn_substance->setGeometry(left, top, 120, 26);
    // isVisibleTo also answers true while the window itself is not shown yet, so the button gets
    // its place before the first showing.
    if (btn_lang->isVisibleTo(this)) btn_lang->setGeometry(left + 128, top, 60, 26);
    top += 32;
  } else if (box == btn_classm->parentWidget()) {
    // placed also while hidden: the access rules show it after the layout
    if (IsLibraryItem && !ReadOnlyMode) {
      btn_classm->setGeometry(left + inner - 110, top, 110, 26);
      top += 32;
    }
  } else if (box == gb_overview) {
    btn_ghs->setGeometry(left, top, 180, 26);
    top += 30;
    html_info->setGeometry(left, top, inner, std::max(40, box->height() - top - 8));
    top += 48;
    LayoutOverviewImages();
  } else if (box == gb_adr) {
    top = LayoutTransportImages(top);
  } else if (box == gb_url) {
    html_url->setGeometry(left, top, inner, 24);
    top += 28;
  }
  QTableWidget* grid = box == gb_aou ? aouvt : box == gb_msdsfile ? msdsvt : box == gb_pcn ? pcnvt : box == gb_tn ? tnvt : nullptr;
  if (grid) {
    // The panel belongs to one box at a time; the other boxes with a grid start that grid right
    // away, without a gap for buttons.
    if (PanelEdit->parentWidget() == box) {
      PanelEdit->setGeometry(left, top, inner, 34);
      Realign(PanelEdit);
      top += 38;
    }
    const int sums = box == gb_aou ? RoundToInt(GetScaleFactor(this) * 22) : 0;
    // a box above others shows a few rows of its grid, not a strip
    const int rows = std::clamp(grid->rowCount(), 3, 6);
    const int fit = grid->horizontalHeader()->height() + rows * grid->verticalHeader()->defaultSectionSize() +
                    grid->horizontalScrollBar()->sizeHint().height() + 2 * grid->frameWidth();
    const int h = std::max(GetAlign(box) == TAlign::alClient ? 80 : fit, box->height() - top - 10 - sums);
    grid->setGeometry(left, top, inner, h);
    if (sums) {
      aoupanel->setGeometry(left, top + h, inner, sums);
      aouvtColumnResize();
    }
    top += h + sums + 10;
  }
  // a box that is not the page's last keeps the height of its content
  if (GetAlign(box) != TAlign::alClient) box->resize(box->width(), top + 4);
}

void TItemForm::AddButtonCaption(int n) {
  if (!btn_add) return;
  // Up to 1, n is an index counted from 0 into the translator's list; above that the plain text of
  // the key is used. When the text is missing the present caption stays.
  if (n <= 1) {
    const std::vector<QString> list = TranslatorList("btn_add");
    if (n >= 0 && n < static_cast<int>(list.size())) btn_add->SetCaption(list[n]);
  } else {
    const QString t = TranslatorText("btn_add");
    if (!t.isEmpty()) btn_add->SetCaption(t);
  }
}

void TItemForm::SetFormStyle() {
  TUlvekAppForm::SetFormStyle();
  // the sums read as a continuation of the grid's header
  if (aoupanel) ApplyThemeToControls(ActiveTheme(), {aoupanel}, {5});
  // The base style is applied on each call, but the boxes are collected and the window widened
  // only once; repeating that would undo a size chosen by the user.
  if (!GroupBoxes.empty()) return;
  for (TUlvekGroupBox* box : findChildren<TUlvekGroupBox*>(QString(), Qt::FindDirectChildrenOnly)) {
    // The limit equals the 16 boxes of BoxFields; a seventeenth would be left out here and so
    // never shown by ShowPage.
    if (GroupBoxes.size() >= 16) break;
    // The width starts at 0 so that the first InternalResize lays the box out.
    GroupBoxes.emplace_back(0, box);
    SetAlignMargins(box, QMargins(12, 1, 12, 0));
  }
  // the window opens as narrow as the group boxes allow: widened once by what
  // the first box still lacks after the margins and the frame
  resize(MinGroupWidth + 24, height());
  if (!GroupBoxes.empty()) {
    Realign(this);
    const int lacking = MinGroupWidth - GroupBoxes.front().second->width();
    if (lacking > 0) resize(width() + lacking, height());
  }
}

// 625 pixels at scale 1.0 and 781 at 1.25. It must be known before the first SetFormStyle.
void TItemForm::ResetScaledWidth() { MinGroupWidth = RoundToInt(GetScaleFactor(this) * 625); }

void TItemForm::PrepareControls(bool full) {
  const int ppi = PixelsPerInch();
  // The finer the screen, the smaller the extra distance: 3 at 96 dots per inch, 2 at 120 and 1
  // for other values.
  const int spacing = ppi == 96 ? 3 : ppi == 120 ? 2 : 1;
  for (TUlvekEdit* e : findChildren<TUlvekEdit*>()) e->SetLabelSpacing(spacing);
  if (full) SetFormStyle();
  // Two passes as in ShowPage, since the second builds on the heights the first one set.
  InternalResize();
  InternalResize();
}

void TItemForm::StepPage(int step) {
  TUlvekTabSet* tabs = TabSet();
  if (!tabs || !tabs->TabList()) return;
  // a hidden page (the workplaces without the operations right) is stepped over
  for (int tries = tabs->TabList()->Count(); tries > 0; --tries) {
    TStaticActions::StepTab(tabs, step);
    const TUlvekTab* tab = tabs->TabList()->GetTab(tabs->ActiveTabIndex());
    if (!tab || tab->Visible()) break;
  }
}

bool TItemForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  // Shift with Tab steps back, also when Ctrl is held, because this test comes first; Ctrl with
  // Tab steps forward and a plain Tab moves the focus as usual. True means that the key is used
  // up.
  if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier))) {
    if (TabSet()) {
      StepPage(-1);
      return true;
    }
  } else if (key == Qt::Key_Tab && (modifiers & Qt::ControlModifier)) {
    if (TabSet()) {
      StepPage(1);
      return true;
    }
  }
  // keys typed while a pick list opens go into its search
  if (TStaticVTPick::PickOpening() && !text.isEmpty() && key != Qt::Key_PageUp && key != Qt::Key_PageDown &&
      key != Qt::Key_Print && key != Qt::Key_ScrollLock && text.at(0).isPrint())
    TStaticVTPick::TypeAheadText() += text;
  // A key taken over into the pick list's search is still reported as not handled, so it travels
  // on to its control as well.
  return false;
}

RawUTF8 TItemForm::NextProductCode() const {
  // The codes are gathered from the whole list of the register. The call below names the namespace
  // because this method hides the free function of the same name.
  std::vector<RawUTF8> codes = ProductCodesOf(ListData);
  const TFormatSettings fs = LocalFormatSettings();
  return std::to_string(ulvek::NextProductCode(codes, fs.DecimalSeparator));
}

void TItemForm::FormActivate() {
  // This part runs once, however often the window is activated; what follows it is checked each
  // time.
  if (!activated_) {
    activated_ = true;
    // From here on changes count as the user's. It has to be cleared before FieldEnter, which
    // returns at once while it is set.
    Initialising = false;
    PrepareControls(false);
    if (QWidget* first = findChild<QWidget*>(IsLibraryItem ? QStringLiteral("edt_nazev_prod") : QStringLiteral("edt_prod_id")))
      FieldEnter(first);
    if (startTimer_) startTimer_->start();
  }
  // A window opened above the work area would have its title out of reach, so it is moved down to
  // the top edge.
  if (const QScreen* s = screen(); s && y() < s->availableGeometry().top()) move(x(), s->availableGeometry().top());
}

// ----- window events ---------------------------------------------------------------------

void TItemForm::showEvent(QShowEvent* event) {
  TUlvekAppForm::showEvent(event);
  // The delayed call finds the one-time part already done and only checks the position again, once
  // the window system has placed the window.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
  if (!activated_) {
    // the first activation runs before the first paint
    FormActivate();
    // The page was prepared during the construction while the window was hidden; boxes that are
    // not visible get no layout, so it is built again now.
    ShowPage();
  }
}

void TItemForm::resizeEvent(QResizeEvent* event) {
  TUlvekAppForm::resizeEvent(event);
  // Sizes set during the construction are laid out by ShowPage, when the boxes have been
  // collected.
  if (Initialising) return;
  // Maximising or restoring sets the flag, which makes InternalResize lay out each visible box
  // even where the width has hardly changed.
  if (windowState() != LastWindowState) WindowStateChanged = true;
  LastWindowState = windowState();
  InternalResize();
  InternalResize();
}

void TItemForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Esc closes the window (through the close question)
    close();
    return;
  }
  // a key of a control reached the window's filter already; it comes here again
  // only when the control let it pass on to its parents
  QWidget* focused = focusWidget();
  // Handles only keys that belong to no control: eventFilter leaves out the window itself, and
  // asking twice would step two pages at one key press.
  if ((!focused || focused == this) && FormKeyDown(event->key(), event->modifiers(), event->text())) return;
  TUlvekAppForm::keyPressEvent(event);
}

bool TItemForm::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the application and sees the events of all windows, so each branch below
  // tests that the control belongs to this one.
  if (destroyed_) return false;
  if (DerivedEventFilter(watched, event)) return true;
  if (event->type() == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    // the window sees its controls' keys first, once: a key the control
    // ignores travels on to its parents, which are not asked again
    if (w && w->window() == this && w != this && w == QApplication::focusWidget() && isActiveWindow()) {
      // Escape is tested first and closes from within any focused control, before that control
      // could use the key itself.
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape) {
        close();
        return true;
      }
      if (FormKeyDown(key->key(), key->modifiers(), key->text())) return true;
      if (auto* pane = qobject_cast<QLabel*>(w); pane && (pane == html_sl || pane == html_info || pane == html_url))
        if (html_slKeyDown(pane, key->key(), key->modifiers())) return true;
    }
  } else if (event->type() == QEvent::MouseMove) {
    // the composition buttons show their component's classification
    if (auto* b = qobject_cast<TUlvekSVGButton*>(watched); b && b->window() == this &&
        (b->objectName().startsWith(QLatin1String("btn_text")) || b == btn_noclass || b == btn_sortitems))
      btn_text1MouseMove(b);
  } else if (event->type() == QEvent::FocusIn) {
    // Covers combos as well, since they count as edits here; the status line and the selected
    // component follow the focus.
    if (auto* edit = qobject_cast<TUlvekEdit*>(watched); edit && edit->window() == this) FieldEnter(edit);
  }
  return TUlvekAppForm::eventFilter(watched, event);
}

void TItemForm::CloseWithResult(int result) {
  // The result is set before the window closes, so ShowModal's caller gets it and not the one of a
  // plain close.
  SetModalResult(result);
  if (isVisible()) close();
}

int64_t TItemForm::HandleMessage(const TWindowMessage& message) {
  // Each kind of message goes to its own handler, whose answer is passed back; unknown messages
  // are answered with 0.
  if (message.Msg == WM_RECORD_SAVED) return UpdateCallBack(message);
  if (message.Msg == WM_PENDING_CALLBACK) return PendingThreadCallBack(message);
  if (message.Msg == WM_INFO_NOTIFICATION) return DownloadProgressNotification(message);
  if (message.Msg == WM_DOWNLOAD_NOTIFICATION) return FinishDownloadNotification(message);
  return 0;
}

// ----- opening ---------------------------------------------------------------------------

int OpenItemEditor(QWidget* owner, TBasicData* data, int64_t id, const RawUTF8& schema, TUpdateRecordArray* saved) {
  // The editor belongs to this function and is deleted on the way out, so the saved rows are
  // copied before that. If the item could not be loaded the result is mrCancel and the caller's
  // array stays as it was.
  auto* editor = new TItemForm(owner, schema, id, data);
  int result = TItemForm::mrCancel;
  if (editor->Loaded) {
    result = editor->ShowModal();
    if (saved) *saved = editor->SavedRecords;
  }
  delete editor;
  return result;
}

}  // namespace ulvek
