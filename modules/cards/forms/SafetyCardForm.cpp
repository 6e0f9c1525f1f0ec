/*
 * Lets the user narrow a grid of items by workplace and H statement, then turns the checked rows
 * into printable cards. The pickers leave their choice in the TControlData of their edit; change
 * handlers copy it into workplaceIds_ or hFilter_, and ApplyFilter hides the rows that do not fit.
 * GenerateCards gathers the rows that are still visible and checked, packs them with the edits and
 * toggles into a TSafetyCardRequest, and gives the exporter a filled preview. The constructor has
 * to load khsCodes_ before it builds the panel, because the pickers' offers are derived from those
 * codes. ready_ is set last and gates both the first activation and the card generation.
 */
#include "modules/cards/forms/SafetyCardForm.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <algorithm>
#include <unordered_set>

#include "controls/AlignLayout.h"
#include "controls/Colors.h"
#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/WindowUtils.h"
#include "data/base/UlvekException.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/HGHSInfo.h"
#include "hazard/HazardChecks.h"
#include "hazard/KHSCategory.h"
#include "modules/cards/CardReports.h"
#include "reports/engine/ReportPreview.h"
#include "server/DataModule.h"
#include "server/ItemAmounts.h"
#include "server/Pictograms.h"
#include "server/ItemFiles.h"
#include "server/RecordDocuments.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The index into this array is shared by kPPEDownAtStart, kCardPPECodes, PPEButtons and the flags
// from PPEFlags, so a new order here must be carried through all of them.
constexpr const char* kPPEButtonNames[8] = {"btn_glove", "btn_resp",   "btn_mask",   "btn_shoe",
                                            "btn_glass", "btn_shield", "btn_appron", "btn_clothing"};
// down when the form opens: gloves, respirator, shoes, glasses
constexpr bool kPPEDownAtStart[8] = {true, true, false, true, true, false, false, false};
// Positions in kPPEButtonNames that PPEClick has rules for. Gloves (0) and shoes (3) toggle freely
// and need no constant.
constexpr int kRespirator = 1, kMask = 2, kGlasses = 4, kShield = 5, kApron = 6, kClothing = 7;

// Reads one field of the translator row whose n equals key. A missing row and an empty field both
// give the fallback, so callers get a usable caption without checking.
RawUTF8 CardTranslation(const char* key, const char* field, const char* fallback) {
  auto row = QuietSelect(ldTranslator, {"n"}, "", qfLimit1, {field}, {key});
  const RawUTF8 text = row && row->HasRows() ? RawUTF8(row->GetU(1, field)) : RawUTF8();
  return text.empty() ? RawUTF8(fallback) : text;
}

QString CardTranslationQ(const char* key, const char* field, const char* fallback) {
  return QString::fromUtf8(CardTranslation(key, field, fallback));
}

// The ids of a picked value: a JSON array of ids (numbers or texts), or one id.
std::vector<int64_t> CardPickedIds(const RawUTF8& text) {
  // Entries of other kinds are dropped without an error. For example [[5,"x"],7," 12 ","abc"]
  // gives 5, 7 and 12: a nested array counts by its first element, a text is trimmed and must be a
  // whole number.
  std::vector<int64_t> ids;
  const json v = ParseJSONOrNull(text);
  auto take = [&ids](const json& e) {
    if (e.is_number_integer() || e.is_number_unsigned()) ids.push_back(e.get<int64_t>());
    else if (e.is_string()) {
      bool ok = false;
      const int64_t id = QString::fromStdString(e.get<std::string>()).trimmed().toLongLong(&ok);
      if (ok) ids.push_back(id);
    } else if (e.is_array() && !e.empty()) {
      if (e[0].is_number_integer()) ids.push_back(e[0].get<int64_t>());
    }
  };
  // A bare value goes through the same conversion as an array element, so 7 and "7" both give one
  // id, and null gives none.
  if (v.is_array())
    for (const json& e : v) take(e);
  else take(v);
  return ids;
}

// The form CardPickedIds reads back: ids 4 and 9 become [4,9], no ids become [].
RawUTF8 IdsJSON(const std::vector<int64_t>& ids) {
  json a = json::array();
  for (int64_t id : ids) a.push_back(id);
  return a.dump();
}

// A hidden picker of a list, as the filter buttons use.
TUlvekEdit* HiddenPicker(QWidget* parent, const char* name, LoadData list) {
  // The edit is never shown; it exists so that a button can use the pick mechanism, which is tied
  // to an edit's TControlData. The form's destructor looks these edits up by object name, so the
  // name given here must match there.
  auto* edit = new TUlvekEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->hide();
  TControlData* data = AllControls().GetObject(edit);
  data->SetPickAction(static_cast<uint8_t>(list), 0, 0, 0);
  return edit;
}

TUlvekSVGButton* CardButton(QWidget* parent, QObject* owner, const char* name, const QString& caption,
                            const QString& image, const QRect& geometry) {
  TUlvekSVGButton* b = TStaticControlAction::CreateSVGButton(QString::fromLatin1(name), parent, owner);
  b->SetCaption(caption);
  // With an empty image name no picture is set here; the protective equipment buttons rely on this
  // and load their own SVG afterwards.
  if (!image.isEmpty()) b->SetImageName(image);
  b->setGeometry(geometry);
  b->show();
  return b;
}

}  // namespace

// Works without a session too: the company is then 0, the customer empty and the language CZ
// unless the caller passes one. A language passed in wins over the session's.
TSafetyCardContext DesktopCardContext(QObject* owner, const RawUTF8& language) {
  TSafetyCardContext c;
  tState* state = GetState();
  c.CompanyId = state ? state->ActiveCompany.load() : 0;
  c.CustomerId = state ? state->GetCustomerId() : RawUTF8();
  c.Language = language.empty() ? (state ? state->GetLanguage() : RawUTF8("CZ")) : language;
  c.Text = DesktopTextContext();
  c.ItemFormat = DataModul ? static_cast<int>(DataModul->AppSetting.ItemFormat) : 0;
  // The logo is looked up only for a real company; without one LogoFile keeps its default.
  if (c.CompanyId > 0) c.LogoFile = GetCompanyImageFile(owner, 5, true, c.CompanyId);
  return c;
}

// Static because it runs while the constructor arguments are evaluated, before any part of the
// form exists. Only the KHS mode depends on the language check; the report right is needed in all
// modes.
bool TvtSafetyCardForm::Allowed(QWidget* owner, int mode) {
  tState* state = GetState();
  if (!state) return false;
  if (mode == 1 && !CheckLanguageEnabled(owner, "khs", state->GetLanguage(), false)) return false;
  return state->HasRight(TUserRights{urReport}, false, owner);
}

// Checks the permission once and passes the result on, since the private constructor needs it for
// the base class as well as for its own body.
TvtSafetyCardForm::TvtSafetyCardForm(QWidget* owner, int64_t preselectId, int mode, TBasicData* items)
    : TvtSafetyCardForm(owner, preselectId, mode, items, Allowed(owner, mode)) {}

// Without permission the base class gets no item table, and the body stops after the name and
// template are set. The form object still exists then, so callers have to ask Ready() before using
// it.
TvtSafetyCardForm::TvtSafetyCardForm(QWidget* owner, int64_t preselectId, int mode, TBasicData* items,
                                     bool allowed)
    : TvtModuleListForm(owner, nullptr, allowed ? items : nullptr,
                        TModuleListSetup{"sc", preselectId, mode == 0 ? 600 : mode == 1 ? 650 : 620,
                                         mode == 0 ? QString() : QStringLiteral("khs"), kListOutputs}),
      mode_(mode) {
  setObjectName(QStringLiteral("vtSafetyCardForm"));
  templateName_ = mode == 2 ? QStringLiteral("ecard.xlsx") : QStringLiteral("safetycard.xlsx");
  if (!allowed || !CreatedOk() || !Wrapper()) return;
  KeepColumns({"prod_id", "nazev_prod", "h", "class"}, {100, 200, 350, 200});
  // the union of the three KHS filters
  for (const char* key : KHSFilterKeys) {
    // Codes keep the order in which they are first met and duplicates are skipped, because this
    // list is also shown in the status text.
    auto rows = QuietSelect(ldCard, {"n"}, "", 0, {"v"}, {key});
    for (int r = 1; rows && r <= rows->RowCount(); ++r)
      for (const RawUTF8& code : TextToRawUTF8Array(rows->GetU(r, "v")))
        if (!code.empty() && std::find(khsCodes_.begin(), khsCodes_.end(), code) == khsCodes_.end())
          khsCodes_.push_back(code);
  }
  // The safety card mode starts with an empty filter, which ApplyFilter takes as no restriction by
  // H statement. The other two modes start with the KHS codes.
  if (mode_ != 0) hFilter_ = khsCodes_;
  BuildFormPanel();
  // the form's own template, when the customer keeps one
  CheckReportTemplate(templateName_);
  ready_ = true;
}

// Takes the picker edits out of the control registry while they still exist: Qt deletes child
// widgets only after this body, so findChild can still reach the two hidden ones. The null check
// covers edt_profile, which is made only in mode 2, and a form whose panel was never built.
TvtSafetyCardForm::~TvtSafetyCardForm() {
  std::vector<QObject*> controls;
  for (QObject* c : {static_cast<QObject*>(edt_aou), static_cast<QObject*>(edt_profile),
                     static_cast<QObject*>(findChild<TUlvekEdit*>(QStringLiteral("pick_h"))),
                     static_cast<QObject*>(findChild<TUlvekEdit*>(QStringLiteral("pick_class")))})
    if (c) AllControls().RemoveControls({c});
}

// Creates the controls for all three modes and hides what a mode does not use, so most members are
// valid after this call. The exceptions are edt_profile (mode 2 only) and btn_profile with its
// popup, which stay null when not needed.
void TvtSafetyCardForm::BuildFormPanel() {
  const TBasicData* items = FData;
  pnl_form = MakeAligned<TUlvekPanel>(this, "pnl_form", TAlign::alBottom, 95);
  pnl_form->move(0, 0);  // above the button bar
  pnl_filter = MakeAligned<TUlvekPanel>(pnl_form, "pnl_filter", TAlign::alLeft, 150);
  pnl_ppe = MakeAligned<TUlvekPanel>(pnl_form, "pnl_ppe", TAlign::alLeft, 480);
  pnl_profile = MakeAligned<TUlvekPanel>(pnl_form, "pnl_profile", TAlign::alClient);

  // protective equipment: each button its own toggle group
  int left = 12;
  for (int i = 0; i < 8; ++i) {
    const QString name = QString::fromLatin1(kPPEButtonNames[i]);
    // The fallback caption is the button name without its first four characters, so btn_glove
    // falls back to glove.
    TUlvekSVGButton* b = CardButton(pnl_ppe, this, kPPEButtonNames[i],
                                    CardTranslationQ(kPPEButtonNames[i], "t", kPPEButtonNames[i] + 4), {},
                                    QRect(left, 4, 61, 76));
    // the picture of the card's own equipment
    const QString picture = QStringLiteral("IMGOOP") + QLatin1String(kCardPPECodes[i]);
    if (HasImageResource(picture)) {
      QFile svg(QStringLiteral(":/pictograms/") + picture + QStringLiteral(".svg"));
      if (svg.open(QIODevice::ReadOnly)) b->SetSVG(svg.readAll());
    }
    b->ColorBorderChecked = RGBColor(0x00, 0x53, 0x87);
    QFont f = b->font();
    f.setPointSize(8);
    b->setFont(f);
    // Measured after the font is set, since the width depends on it. A caption wider than the
    // standard 61 pixels, margin of 8 included, widens its button.
    const int captionWidth = b->fontMetrics().horizontalAdvance(b->Caption()) + 8;
    if (captionWidth > b->width()) b->resize(captionWidth, b->height());
    // A group of its own plus AllowAllUp lets a button be released without another one going down.
    // The rules between buttons are applied in PPEClick instead.
    b->GroupIndex = i + 1;
    b->AllowAllUp = true;
    b->SetDown(kPPEDownAtStart[i]);
    b->OnClick = [this, i] { PPEClick(i); };
    PPEButtons[static_cast<size_t>(i)] = b;
    // Each button overlaps the one before by 3 pixels: the first starts at 12 and is 61 wide, so
    // the second starts at 70. Using the real width keeps the row closed when a caption has
    // widened a button.
    left = b->x() + b->width() - 3;
  }
  // Named handles to the same buttons; the array stays the way the code here reads and sets them.
  btn_glove = PPEButtons[0], btn_resp = PPEButtons[1], btn_mask = PPEButtons[2], btn_shoe = PPEButtons[3];
  btn_glass = PPEButtons[4], btn_shield = PPEButtons[5], btn_appron = PPEButtons[6], btn_clothing = PPEButtons[7];

  // the category combo takes the buttons' place in the KHS mode
  cmb_khs = new TUlvekComboList(pnl_profile);
  cmb_khs->setObjectName(QStringLiteral("cmb_khs"));
  cmb_khs->SetStyle(TComboBoxStyle::csDropDownList);
  QStringList categories;
  for (const RawUTF8& s : TextToRawUTF8Array(CardTranslation("sc_list", "v", "")))
    categories << QString::fromUtf8(s);
  // The order has a meaning: index 0 picks the category from the H statements, index 1 is the
  // general card. CategoryChanged compares with 1 and GenerateCards sends the index as the
  // category, so translated lists must keep this order.
  if (categories.isEmpty())
    categories = {QStringLiteral("Kategorie podle vět H"), QStringLiteral("Obecná bezpečnostní karta")};
  cmb_khs->SetItems(categories);
  cmb_khs->SetItemIndex(0);
  cmb_khs->setGeometry(12, 18, 300, 22);
  cmb_khs->SetLabelSpacing(2);
  cmb_khs->LabelCaption()->setText(CardTranslationQ("cmb_khs", "t", "Karta"));
  cmb_khs->OnChange = [this](TUlvekComboList*) { CategoryChanged(); };
  cmb_khs->setVisible(mode_ == 1);
  cmb_khs->LabelCaption()->setVisible(mode_ == 1);
  pnl_ppe->setVisible(mode_ == 0);

  // the date of issue
  edt_dateissue = TStaticControlAction::CreateEdit(QStringLiteral("edt_dateissue"), {}, pnl_profile, this);
  TStaticActions::SetupEdit(edt_dateissue, TEditControlType::AEDate, -1);
  // Outside mode 0 a 300 pixel wide control stands to the left, the category combo or the template
  // edit, hence 12 + 300 + 12 = 324.
  edt_dateissue->setGeometry(mode_ == 0 ? 12 : 324, 18, 112, 22);
  edt_dateissue->SetDate(QDate::currentDate());
  edt_dateissue->LabelCaption()->setText(CardTranslationQ("edt_dateissue", "t", "Datum vydání"));
  edt_dateissue->show();

  // workplace and first aid
  const int editTop = 58;
  edt_aou = TStaticControlAction::CreateEdit(QStringLiteral("edt_aou"), {}, pnl_profile, this);
  TStaticActions::SetupEdit(edt_aou, TEditControlType::AEButton, -1);
  if (TControlData* data = AllControls().GetObject(edt_aou)) {
    // The picker offers the same list that WorkplaceTexts later queries, so the picked ids are
    // valid there. It depends on the item table, which is why the panel is built only for an
    // allowed form.
    data->SetKind(static_cast<uint8_t>(items->PairedAouList()));
    data->AddFlags() = 0x8040;
    data->OnValueChange() = [this](QObject*) { WorkplacePicked(); };
  }
  edt_aou->setReadOnly(true);
  // The emergency card mode hides the first-aid edit, so the workplace edit may take 300 pixels
  // there.
  edt_aou->setGeometry(12, editTop, mode_ == 2 ? 300 : 180, 22);
  edt_aou->LabelCaption()->setText(CardTranslationQ("edt_aou", "t", "Pracoviště"));
  edt_aou->show();
  edt_faid = TStaticControlAction::CreateEdit(QStringLiteral("edt_faid"), {}, pnl_profile, this);
  TStaticActions::SetupEdit(edt_faid, TEditControlType::AEText, 0);
  edt_faid->setGeometry(edt_aou->x() + edt_aou->width() + 12, editTop, 180, 22);
  edt_faid->LabelCaption()->setText(CardTranslationQ("edt_faid", "t", "První pomoc"));
  // textEdited fires only for the user's typing, not for setText. With textChanged, the setText in
  // WorkplacePicked would call FirstAidTyped and drop the workplaces that were just picked.
  connect(edt_faid, &QLineEdit::textEdited, this, [this] { FirstAidTyped(); });
  edt_faid->setVisible(mode_ != 2);
  if (mode_ == 2) {
    edt_profile = TStaticControlAction::CreateEdit(QStringLiteral("edt_profile"), {}, pnl_profile, this);
    TStaticActions::SetupEdit(edt_profile, TEditControlType::AEButton, -1);
    if (TControlData* data = AllControls().GetObject(edt_profile)) {
      data->SetKind(static_cast<uint8_t>(ldECard));
      data->AddFlags() = 0x8040;
      // The template changes what is printed but not which items are listed, so only the status
      // text is refreshed.
      data->OnValueChange() = [this](QObject*) { UpdateStatusText(); };
    }
    edt_profile->setReadOnly(true);
    edt_profile->setGeometry(12, 18, 300, 22);
    edt_profile->LabelCaption()->setText(CardTranslationQ("edt_profile", "t", "Šablona karty"));
    edt_profile->show();
  }

  // the statement and class filters of the KHS lists
  btn_h = CardButton(pnl_filter, this, "btn_h", QStringLiteral("H"), QStringLiteral("h"), QRect(16, 16, 44, 44));
  btn_h->setToolTip(CardTranslationQ("btn_h", "t2", "Věty H"));
  btn_class0 = CardButton(pnl_filter, this, "btn_class0", CardTranslationQ("btn_class", "t", "Třídy"), QStringLiteral("clpwhite"), QRect(16 + 44 + 36, 16, 44, 44));
  btn_class0->setToolTip(CardTranslationQ("btn_class", "t2", "Třídy nebezpečnosti"));
  TUlvekEdit* pickH = HiddenPicker(this, "pick_h", ldGHSHP);
  TUlvekEdit* pickClass = HiddenPicker(this, "pick_class", ldClass);
  // the lists offer the KHS statements and their classes only
  const auto keepOnly = [](const std::unordered_set<int64_t>& keep, LoadData list) {
    // Captured by value, because the handler runs when a pick form opens, long after the id sets
    // of BuildFormPanel are gone. It works by exclusion: the ids of the whole list are read and
    // those not in keep are hidden.
    return [keep, list](QObject* form) {
      auto* vtForm = qobject_cast<TvtForm*>(form);
      if (!vtForm) return;
      std::vector<int64_t> hide;
      auto all = QuietSelect(list, {}, "", 0, {"id"}, {});
      for (int r = 1; all && r <= all->RowCount(); ++r)
        if (!keep.count(all->GetID(r))) hide.push_back(all->GetID(r));
      vtForm->HideIDs(hide);
    };
  };
  std::unordered_set<int64_t> statementIds, classIds;
  if (auto rows = QuietSelect(ldGHSHP, {"veta"}, "", qfIn, {"id"}, {RawUTF8ArrayToSQLList(khsCodes_, false)}))
    for (int r = 1; r <= rows->RowCount(); ++r) statementIds.insert(rows->GetID(r));
  // The class picker's offer comes from the KHS codes as well: they are loaded as hazard
  // information and the class ids are read from it.
  THGHSInfo khsInfo;
  if (!khsCodes_.empty()) LoadHGHSInfo(khsInfo, RawUTF8ArrayToJSON(khsCodes_), {}, false);
  for (int id : GetHazardClassIds(khsInfo, 0)) classIds.insert(id);
  if (TControlData* data = AllControls().GetObject(pickH)) {
    data->OnSelect() = keepOnly(statementIds, ldGHSHP);
    data->OnValueChange() = [this](QObject*) { StatementButtonPicked(); };
  }
  if (TControlData* data = AllControls().GetObject(pickClass)) {
    data->OnSelect() = keepOnly(classIds, ldClass);
    data->OnValueChange() = [this](QObject*) { ClassButtonPicked(); };
  }
  // The visible button only forwards to the hidden edit; the result comes back through the edit's
  // OnValueChange set above.
  btn_h->OnClick = [pickH] { TStaticVTPick::EditButtonClick(pickH); };
  btn_class0->OnClick = [pickClass] { TStaticVTPick::EditButtonClick(pickClass); };
  pnl_filter->setVisible(mode_ != 0);

  // the card profiles of the customer
  if (mode_ != 2) {
    // The profile button appears only if at least one row of ldCustomCard exists. Otherwise
    // btn_profile stays null and profile_ keeps its default ULVEK.
    auto custom = QuietSelect(ldCustomCard, {}, "", qfLimit1, {"id"}, {});
    if (custom && custom->HasRows()) {
      btn_profile = CardButton(pnl_profile, this, "btn_profile", QStringLiteral("ULVEK"), QStringLiteral("list"),
                               QRect(edt_dateissue->x() + edt_dateissue->width() + 12, 8, 54, 44));
      ProfilePopup = new TUlvekMenuPopup(this);
      ProfilePopup->setObjectName(QStringLiteral("ProfilePopup"));
      TTexts names = {"ULVEK"};
      if (auto profiles = QuietSelect(ldCardProfile, {}, "", 0, {"t"}, {}))
        for (int r = 1; r <= profiles->RowCount(); ++r)
          if (RawUTF8 t(profiles->GetU(r, "t")); !t.empty()) names.push_back(t);
      for (const RawUTF8& name : names) {
        // The name is copied into the handler, since the names list is local and the menu outlives
        // it.
        TMenuItem* item = ProfilePopup->Items()->Add(QString::fromUtf8(name), [this, name](TMenuItem*) { SetProfile(name); });
        item->setObjectName(QString::fromUtf8(name));
      }
      btn_profile->DropDownPopup = ProfilePopup;
    }
  }
  setMinimumHeight(std::max(minimumHeight(), 650));
  // Has to come after the profile button and the panels' visibility are settled, as the needed
  // width is computed from both.
  FitFormPanel();
  if (height() < 650) resize(width(), 650);
}

void TvtSafetyCardForm::SetProfile(const RawUTF8& profile) {
  // An empty name means the standard profile, so profile_ is never left empty by this call.
  profile_ = profile.empty() ? RawUTF8("ULVEK") : profile;
  if (btn_profile) btn_profile->SetCaption(QString::fromUtf8(profile_));
}

// A button that was not created counts as not chosen, so a form without its panel yields all flags
// off.
TCardPPEFlags TvtSafetyCardForm::PPEFlags() const {
  TCardPPEFlags flags{};
  for (size_t i = 0; i < PPEButtons.size(); ++i) flags[i] = PPEButtons[i] && PPEButtons[i]->Down();
  return flags;
}

// Derives the partner's state from the button just clicked. Respirator starts down and mask up:
// pressing mask releases respirator, and releasing mask presses respirator again, so one of the
// two stays down. Apron and clothing may both be up, because a partner is only released, never
// pressed.
void TvtSafetyCardForm::PPEClick(int index) {
  const auto down = [this](int i) { return PPEButtons[static_cast<size_t>(i)]->Down(); };
  const auto set = [this](int i, bool on) { PPEButtons[static_cast<size_t>(i)]->SetDown(on); };
  // respirator and mask, glasses and shield always differ; apron and clothing exclude each other
  if (index == kRespirator) set(kMask, !down(kRespirator));
  else if (index == kMask) set(kRespirator, !down(kMask));
  else if (index == kGlasses) set(kShield, !down(kGlasses));
  else if (index == kShield) set(kGlasses, !down(kShield));
  else if (index == kApron && down(kApron)) set(kClothing, false);
  else if (index == kClothing && down(kClothing)) set(kApron, false);
}

void TvtSafetyCardForm::CategoryChanged() {
  // a general card asks for the protective equipment
  pnl_ppe->setVisible(cmb_khs->ItemIndex() == 1);
  FitFormPanel();
}

void TvtSafetyCardForm::FitFormPanel() {
  // the window is as wide as its panel needs, at least as the screen's density asks
  int needed = 12 + 300 + 12 + 112 + 12 + (btn_profile ? 54 + 12 : 0);
  needed = std::max(needed, 12 + 180 + 12 + 180 + 8);
  // isVisibleTo answers whether the panel would show once the form does. isVisible would be false
  // while the constructor runs, and the panel's width would be left out.
  if (pnl_filter->isVisibleTo(this)) needed += pnl_filter->width();
  if (pnl_ppe->isVisibleTo(this)) needed += pnl_ppe->width();
  // At a pixel ratio of 1 the floor is 875, at 1.5 it is 1312; ratios below 1 count as 1.
  const int density = static_cast<int>(875 * std::max(1.0, devicePixelRatioF()));
  setMinimumWidth(std::max(density, needed + 8));
  // Only widens the window. When a panel is hidden again the minimum drops, but the size the user
  // has stays.
  if (width() < minimumWidth()) resize(minimumWidth(), height());
  Realign(pnl_form);
}

// Returns the names first and the first-aid texts second, both joined from one query. Without an
// item table or ids both are empty. The texts follow the order of the returned rows, which need
// not be the order of picking.
std::pair<RawUTF8, RawUTF8> TvtSafetyCardForm::WorkplaceTexts(const std::vector<int64_t>& ids) const {
  RawUTF8 names, firstAid;
  if (!FData || ids.empty()) return {names, firstAid};
  auto rows = QuietSelect(FData->PairedAouList(), {"id"}, "", qfIn, {"aou", "fa"}, {IntegersToSQLList(ids)});
  for (int r = 1; rows && r <= rows->RowCount(); ++r) {
    AppendSeparatedIfAny(names, TrimUTF8(rows->GetU(r, "aou")), ", ");
    AppendSeparatedIfAny(firstAid, TrimUTF8(rows->GetU(r, "fa")), ", ");
  }
  return {names, firstAid};
}

// Takes the pick over into workplaceIds_, shows its texts and filters the list again. An empty
// pick clears the workplace edit but leaves the first-aid text, which may have been typed.
void TvtSafetyCardForm::WorkplacePicked() {
  TControlData* data = AllControls().GetObject(edt_aou);
  workplaceIds_ = data ? CardPickedIds(data->DataText) : std::vector<int64_t>{};
  if (workplaceIds_.empty()) {
    edt_aou->clear();
  } else {
    const auto texts = WorkplaceTexts(workplaceIds_);
    RawUTF8 firstAid;
    auto rows = QuietSelect(FData->PairedAouList(), {"id"}, "", qfIn, {"fa"}, {IntegersToSQLList(workplaceIds_)});
    for (int r = 1; rows && r <= rows->RowCount(); ++r) AppendSeparatedIfAny(firstAid, TrimUTF8(rows->GetU(r, "fa")), ",");
    edt_faid->setText(QString::fromUtf8(firstAid));
    // A text already standing in the edit is kept; the names are filled in only where it is empty.
    if (edt_aou->text().isEmpty()) edt_aou->setText(QString::fromUtf8(texts.first));
  }
  ApplyFilter();
}

void TvtSafetyCardForm::FirstAidTyped() {
  // a typed first-aid text stands on its own: the workplaces no longer give it
  if (TControlData* data = AllControls().GetObject(edt_aou)) data->DataText.clear();
  workplaceIds_.clear();
}

void TvtSafetyCardForm::SetStatementFilter(const TTexts& codes) {
  hFilter_ = codes.empty() ? khsCodes_ : codes;
  ApplyFilter();
}

// Classes are not filtered directly: they are turned into their H statements, and those become the
// filter. If no class is given, or none yields a statement, the empty list makes
// SetStatementFilter fall back to the KHS codes.
void TvtSafetyCardForm::SetClassFilter(const RawUTF8& classIds) {
  TTexts codes;
  if (!TextToRawUTF8Array(classIds).empty()) {
    THGHSInfo info;
    LoadHGHSInfo(info, classIds, {}, false);
    codes = GetHStatements(info, 0);
  }
  SetStatementFilter(codes);
}

void TvtSafetyCardForm::StatementButtonPicked() {
  auto* pick = findChild<TUlvekEdit*>(QStringLiteral("pick_h"));
  auto* other = findChild<TUlvekEdit*>(QStringLiteral("pick_class"));
  // The statement and class pickers both end in hFilter_, so the later choice replaces the earlier
  // one. Clearing the other picker's value keeps it from holding a choice that no longer applies.
  if (TControlData* o = other ? AllControls().GetObject(other) : nullptr) o->DataText.clear();
  TControlData* data = pick ? AllControls().GetObject(pick) : nullptr;
  SetStatementFilter(data ? TextToRawUTF8Array(data->DataText) : TTexts{});
}

void TvtSafetyCardForm::ClassButtonPicked() {
  auto* pick = findChild<TUlvekEdit*>(QStringLiteral("pick_class"));
  auto* other = findChild<TUlvekEdit*>(QStringLiteral("pick_h"));
  if (TControlData* o = other ? AllControls().GetObject(other) : nullptr) o->DataText.clear();
  TControlData* data = pick ? AllControls().GetObject(pick) : nullptr;
  SetClassFilter(data ? data->DataText : RawUTF8());
}

// Rebuilds the restriction from the current state instead of adding to the last one: first the
// workplaces, then the H statements among the rows still enabled. Anything that changes
// workplaceIds_ or hFilter_ has to call this for the list to follow.
void TvtSafetyCardForm::ApplyFilter() {
  if (!wrap_ || !FData) return;
  wrap_->ShowIDs({});
  // The view points into a temporary string that lives until the end of this statement, so the
  // call must stay in one expression; a view kept in a variable would dangle.
  FilterByWorkplaces(FData, workplaceIds_.empty() ? std::string_view() : std::string_view(IdsJSON(workplaceIds_)));
  if (!hFilter_.empty()) {
    const std::unordered_set<RawUTF8> filter(hFilter_.begin(), hFilter_.end());
    std::vector<int64_t> hide;
    auto rows = QuietSelect(static_cast<LoadData>(FData->Table), {}, "", 0, {"h"}, {});
    for (int r = 1; rows && r <= rows->RowCount(); ++r) {
      const int node = wrap_->FindNodeByID(rows->GetID(r));
      // Rows that are not in the grid, or whose node is already disabled, need no further test.
      if (node < 0 || !wrap_->Tree()->Nodes[static_cast<size_t>(node)].Enabled) continue;
      const TTexts codes = TextToRawUTF8Array(rows->GetU(r, "h"));
      // One matching code is enough to stay. With the filter H340 and H350, an item with H225 and
      // H350 stays and one with H225 alone is hidden. An item without codes is hidden too, since
      // none_of is true for an empty range.
      if (std::none_of(codes.begin(), codes.end(), [&](const RawUTF8& c) { return filter.count(c) > 0; })) {
        hide.push_back(rows->GetID(r));
        // A hidden item loses its check mark, so the checked count reported below matches what the
        // user can see. It stays unchecked when a later filter shows it again.
        if (wrap_->Tree()->Nodes[static_cast<size_t>(node)].CheckState == csCheckedNormal)
          wrap_->SetNodeCheckState(node, csUncheckedNormal);
      }
    }
    wrap_->HideIDs(hide);
    if (wrap_->VisibleCount() > 0) wrap_->SelectIndex(0);
  }
  // Reported after all hiding is done, because the visible and checked counts are read from the
  // grid at this point.
  OnSearchResult(wrap_->VisibleCount(), wrap_->RowCount, -1, wrap_->CheckedCount());
  UpdateStatusText();
}

QString TvtSafetyCardForm::StatusFilterText() const {
  if (mode_ == 0) return {};
  QString text;
  if (edt_profile && !edt_profile->text().trimmed().isEmpty())
    text += edt_profile->LabelCaption()->text() + QStringLiteral(": ") + edt_profile->text();
  if (edt_aou && !edt_aou->text().trimmed().isEmpty())
    text += QLatin1Char(' ') + edt_aou->LabelCaption()->text() + QStringLiteral(": ") + edt_aou->text();
  QStringList codes;
  for (const RawUTF8& c : hFilter_) codes << QString::fromUtf8(c);
  // The template and workplace parts are collected first and the codes put in front, for example
  // "Filtr: H340, H350 Šablona karty: A Pracoviště: B". The final trim removes the blank left when
  // neither part exists.
  text = CardTranslationQ("filter", "t", "Filtr") + QStringLiteral(": ") + codes.join(QStringLiteral(", ")) +
         QLatin1Char(' ') + text;
  return text.trimmed();
}

void TvtSafetyCardForm::UpdateStatusText() {
  if (mode_ != 0) ShowStatusText(tableview::kReferencePanel, StatusFilterText());
}

void TvtSafetyCardForm::FirstActivation() {
  if (!ready_) return;
  const QString caption =
      CardTranslationQ(mode_ == 2 ? "btn_ecard" : "btn_safcard", "t", mode_ == 2 ? "Karta pro případ nehody" : "Bezpečnostní karta");
  SetTopPanelText(caption);
  if (gb_vt) gb_vt->setTitle(gb_vt->title().isEmpty() ? caption : gb_vt->title() + QStringLiteral(" - ") + caption);
  if (TableSetting().ld == ldNone) KeepColumns({"prod_id", "nazev_prod", "h", "class"}, {100, 200, 350, 200});
  ApplyFilter();
  // a workplace the register file shows is the card's workplace
  auto* visual = dynamic_cast<TVisualData*>(FData);
  for (const TFilterRecord& f : visual ? visual->Filters : TFilterRecords{}) {
    if (!f.Active || (f.FieldName != QLatin1String("aou") && f.srColTyp != "aou")) continue;
    const std::vector<int64_t> ids = CardPickedIds(f.srJSON);
    if (ids.empty()) continue;
    if (TControlData* data = AllControls().GetObject(edt_aou)) data->DataText = IdsJSON({ids.front()});
    workplaceIds_ = {ids.front()};
    edt_aou->setText(QString::fromUtf8(WorkplaceTexts(workplaceIds_).first));
    break;
  }
}

// Validates step by step, and each exit after the opening check frees the exporter's preview, so
// the cards of an earlier run do not remain as if they were the new result.
void TvtSafetyCardForm::GenerateCards() {
  if (!ready_ || !wrap_ || !FExporter) return;
  std::vector<int64_t> checked;
  for (int node = 0; node < wrap_->RowCount; ++node) {
    const TGridNode& n = wrap_->Tree()->Nodes[static_cast<size_t>(node)];
    // Visibility is tested as well as the check mark, so a row the user cannot see does not get a
    // card.
    if (n.CheckState == csCheckedNormal && n.Visible()) checked.push_back(wrap_->NodeID(node));
  }
  if (checked.empty()) {
    FExporter->FreePreview();
    EUlvekException error({}, Err_no_report_data, GetAllData(), this);
    error.Show();
    return;
  }
  // The exporter's report language comes first, then the session's, then CZ. It decides both the
  // card context and the template file.
  RawUTF8 language = FExporter->ReportLanguage();
  if (language.empty()) language = GetState() ? GetState()->GetLanguage() : RawUTF8("CZ");
  TSafetyCardRequest request;
  if (mode_ == 2 && edt_profile)
    if (TControlData* data = AllControls().GetObject(edt_profile)) {
      const std::vector<int64_t> ids = CardPickedIds(data->DataText);
      request.EmergencyTemplate = ids.empty() ? 0 : ids.front();
    }
  request.Date = edt_dateissue->Date();
  if (!request.Date.isValid()) {
    FExporter->FreePreview();
    SafeSetFocus(edt_dateissue);
    return;
  }
  // Picked workplaces outrank the edits: names and first aid are read again by id. The edits'
  // texts count only when no ids are held, as after typing a first-aid text.
  if (!workplaceIds_.empty()) {
    const auto texts = WorkplaceTexts(workplaceIds_);
    request.Workplace = texts.first;
    request.FirstAid = texts.second;
  } else {
    request.Workplace = StringToUTF8Text(edt_aou->text());
    request.FirstAid = StringToUTF8Text(edt_faid->text());
  }
  // Only the KHS mode lets the user choose; the other two send 1, the index of the general card in
  // the combo.
  request.Category = mode_ == 1 ? cmb_khs->ItemIndex() : 1;
  request.PPE = PPEFlags();
  request.Profile = profile_;
  request.Check = true;
  request.Items = static_cast<LoadData>(FData->Table);
  request.FirstAidSet = false;

  std::unique_ptr<TSQLUlvekTableDB> rows =
      FData->Select({"id"}, "", qfIn, {"nazev_prod"}, {IntegersToSQLList(checked)});
  if (!rows || rows->RowCount() == 0) {
    FExporter->FreePreview();
    return;
  }
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on every way out of the function, an exception included.
  struct TRestoreCursor {
    ~TRestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
  } restore;
  const TSafetyCardContext context = DesktopCardContext(this, language);
  std::unique_ptr<TJSONData> document = CreateSafetyCardData(*rows, request, context);
  if (!document) {
    FExporter->FreePreview();
    return;
  }
  const QString path = GetItemFile(this, templateName_, QString::fromUtf8(language), TemplateOwner(), MessageTarget(), 1);
  if (path.isEmpty()) {
    FExporter->FreePreview();
    // The error window should not appear under the wait cursor, so it is taken off first. Qt keeps
    // override cursors on a stack, so one is set again afterwards for the destructor of restore to
    // remove.
    QGuiApplication::restoreOverrideCursor();
    EUlvekException error({templateName_}, Err_Template, GetAllData(), this);
    error.Show();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    return;
  }
  const QString caption = PanelTop->Caption();
  auto preview = std::make_unique<TReportPreview>(this, caption, rows.get(), true, QStringLiteral("karta"),
                                                  MessageTarget(), language, GetAllData());
  if (mode_ == 2) CreateESafetyCardPreview(*preview, *document, path, caption);
  else CreateSafetyCardPreview(*preview, *document, path, caption);
  // The title is read before the move, as preview is null afterwards and the exporter owns the
  // object. A file name left in OutputFileName takes precedence over the panel caption.
  FExporter->SetTitle(preview->OutputFileName.isEmpty() ? caption : preview->OutputFileName);
  FExporter->SetPreview(std::move(preview));
}

}  // namespace ulvek
