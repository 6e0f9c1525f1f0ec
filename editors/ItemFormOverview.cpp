// The item editor's derived displays: the classification overview of page 0
// (class rows with their H codes, signal word, up to six pictograms), what
// a value picked into a field sets off, the take-over of a library sheet's
// data, the transport group (UN data, label pictures, modes) and the
// flammability class.

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <algorithm>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/UlvekException.h"
#include "data/numbers/FormatSettings.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "data/text/Utf8Qt.h"
#include "editors/EditDetailShared.h"
#include "editors/EditorCursor.h"
#include "editors/ItemDerivedRules.h"
#include "editors/ItemForm.h"
#include "hazard/HGHSInfo.h"
#include "hazard/HazardChecks.h"
#include "hazard/HazardRecords.h"
#include "hazard/ReferenceLookups.h"
#include "hazard/TransportRecords.h"
#include "platform/Rounding.h"
#include "reports/HtmlTemplates.h"
#include "server/DataKeys.h"
#include "server/Pictograms.h"
#include "server/RecordDocuments.h"
#include "views/CellTexts.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;
using editdetail::Entry;

// Both sizes are unscaled. The layout methods multiply them by the form's scale factor, and the
// transport pictures can shrink further when their group is the page's last.
constexpr int kOverviewPictogramSize = 64;
constexpr int kTransportPictureSize = 56;

// Restores a widget's painting however a rebuild ends.
struct TOverviewPaintHold {
  // May be null, in which case neither end does anything. Don't nest two holds on one widget: the
  // end of the inner one switches painting on again while the outer one still runs.
  QWidget* w;
  explicit TOverviewPaintHold(QWidget* widget) : w(widget) {
    if (w) w->setUpdatesEnabled(false);
  }
  ~TOverviewPaintHold() {
    if (w) w->setUpdatesEnabled(true);
  }
};

// Gives a null pixmap when the picture can't be rendered. Both layout methods test for a null
// pixmap, so they try again on their next pass.
QPixmap OverviewPicture(const QString& name, int size) {
  const QImage image = RenderImageResource(name, size, size);
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

}  // namespace

// Call this once per form, since each call creates new labels and a new popup menu. The edits and
// the record have to exist by then, because the edits are looked up by name and the limits are
// read from ItemRecord.
void TItemForm::SetupDerivedData() {
  for (int i = 0; i < static_cast<int>(GHSImages.size()); ++i) {
    auto* image = new QLabel(gb_overview);
    // DerivedEventFilter recognises these labels by the parent gb_overview and the name prefix
    // "Image", so both have to stay. Mouse tracking delivers moves without a pressed button, which
    // the hint in the status bar needs.
    image->setObjectName(QStringLiteral("Image%1").arg(i));
    image->setMouseTracking(true);
    image->setAlignment(Qt::AlignCenter);
    image->hide();
    GHSImages[static_cast<size_t>(i)] = image;
  }
  // the first item of the button's menu switches the show-all-GHS flag
  ghspopup = new TUlvekMenuPopup(this);
  ghspopup->setObjectName(QStringLiteral("ghspopup"));
  std::vector<QString> ghsCaptions = TranslatorList("btn_ghs");
  // The caption is the second entry of the translated list. With fewer than two entries the
  // button's own caption stands in.
  TMenuItem* all = ghspopup->Items()->Add(ghsCaptions.size() > 1 ? ghsCaptions[1] : btn_ghs->Caption(),
                                          [this](TMenuItem* item) { ShowAllGHSClick(item); });
  all->Checked = ShowAllGHS;
  // The tick is taken from ShowAllGHS at each opening, so the menu agrees with the flag however it
  // was changed since the menu was built.
  btn_ghs->OnClick = [this] {
    if (ghspopup->Items()->Count() > 0) ghspopup->Items()->Item(0)->Checked = ShowAllGHS;
    ghspopup->PopupAtControl(btn_ghs, 0, 0, 0);
  };
  for (const char* name : {"edt_reg_no", "edt_voc", "edt_class", "edt_h", "edt_p", "edt_adr", "edt_bl",
                           "edt_supplier", "edt_producer_id", "edt_exp_limit", "edt_expozice", "edt_oel", "edt_stel"})
    if (auto* edit = findChild<TUlvekEdit*>(QString::fromLatin1(name)); edit && GroupBoxOf(edit))
      SetupDerivedEdit(edit, QString::fromLatin1(name).mid(4).toStdString());
  // the limits as the record stores them
  if (ItemRecord) {
    // Both kinds of limits are read from the same serialised record. The biological ones go
    // through a temporary, of which only the list is kept.
    const RawUTF8 doc = ItemRecord->GetObject(0).dump();
    LoadPelNPKFromJSON(PelNPKInfo, doc, {});
    TBioLimitInfo bio;
    LoadBioLimitFromJSON(bio, doc, {});
    BioLimits = std::move(bio.bio);
  }
  // These three are inputs of UpdateFlammabilityClass. Its fourth input, edt_class, needs no mark
  // because AfterPick calls the method itself for that edit.
  for (const char* name : {"cmb_skupenstvi", "edt_vzplanuti", "edt_bvaru"})
    if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(name))) w->setProperty("ulvekFlammability", true);
  RefreshTransport();
}

// The key is the edit's name without "edt_", so "edt_reg_no" arrives as "reg_no". The branches
// exclude each other: reg_no and voc get a button action of their own, and other keys get the pick
// handler only if their column type is 3. In a library sheet reg_no fails the first test and is
// judged by its column type like the rest.
void TItemForm::SetupDerivedEdit(TUlvekEdit* edit, const RawUTF8& key) {
  if (!edit) return;
  TControlData* entry = Entry(edit);
  if (key == "reg_no" && !IsLibraryItem) {
    TStaticActions::SetupEdit(edit, TEditControlType::AEToolLWithoutShortCut, -1);
    edit->OnRightButtonClick = [this](TButtonedEdit2*) { edt_UFIClick(); };
  } else if (key == "voc") {
    TStaticActions::SetupEdit(edit, TEditControlType::AECalculator, -1);
    edit->OnRightButtonClick = [this](TButtonedEdit2*) { btnvocPopup(); };
  } else if (ColumnTypeOf(key) == 3) {
    entry->OnValueChange() = [this](QObject* sender) { AfterPick(sender); };
    if (key == "supplier" || key == "producer_id")
      entry->OnBeforePick() = [this](QObject* sender) { SetPickListTitle(sender); };
  }
}

// ----- classification overview ------------------------------------------------------------

void TItemForm::RefreshClassificationOverview(QObject*) {
  // On another page the call does nothing and isn't remembered, so the overview has to be
  // refreshed again when page 0 is shown. Because the text and pictures are cleared before the
  // classes are read, an item without classes ends with an empty overview and not with the
  // previous one.
  if (!html_info || CurrentPage() != 0) return;
  // Held by an object because the method has several early returns, and painting has to come back
  // on after each of them.
  TOverviewPaintHold hold(gb_overview);
  html_info->clear();
  for (QLabel* image : GHSImages)
    if (image) image->hide();
  auto* cls = findChild<TUlvekEdit*>(QStringLiteral("edt_class"));
  auto* h = findChild<TUlvekEdit*>(QStringLiteral("edt_h"));
  if (!cls) return;
  const RawUTF8 classes = Entry(cls)->DataText;
  if (IsJSONEmpty(classes)) return;
  const TClassificationOverview overview =
      BuildClassificationOverview(classes, h ? Entry(h)->DataText : RawUTF8(), ShowAllGHS, Language);
  const json doc = overview.Document();
  // A null document leaves the text cleared, while the pictograms are still handled below.
  if (!doc.is_null()) {
    const QString page = Utf8ToQ(RenderHtmlTemplate("item", doc));
    html_info->setText(ScaleOverviewFontSizes(page, overview.SignalWord, GetScaleFactor(this)));
  }
  // Pictograms beyond the number of labels are dropped. Labels are filled from index 0 without
  // gaps, which LayoutOverviewImages relies on.
  const int count = std::min<int>(static_cast<int>(overview.Pictograms.size()), static_cast<int>(GHSImages.size()));
  for (int i = 0; i < count; ++i) {
    QLabel* image = GHSImages[static_cast<size_t>(i)];
    const QString code = Utf8ToQ(overview.Pictograms[static_cast<size_t>(i)]);
    QString hint = code;
    // The hint is the first entry of GHSTypes that contains the code, or the bare code if none
    // does. Image0MouseMove later puts this same tooltip into the status bar.
    for (const QString& type : GHSTypes)
      if (type.contains(code)) {
        hint = type;
        break;
      }
    image->setToolTip(hint);
    image->setProperty("ulvekCode", code);
    image->show();
  }
  LayoutOverviewImages();
}

void TItemForm::LayoutOverviewImages() {
  // Counts the labels that are shown and then places that many from index 0, so the shown labels
  // have to be the first ones. isHidden is used because isVisible would also be false while the
  // page around the label isn't shown.
  if (!gb_overview || !html_info) return;
  int count = 0;
  for (QLabel* image : GHSImages)
    if (image && !image->isHidden()) ++count;
  const double scale = GetScaleFactor(this);
  const int full = RoundToInt(kOverviewPictogramSize * scale);
  const int size = OverviewPictogramSize(count, gb_overview->height(), full);
  // more than three: Image3 to Image5 stand below Image0 to Image2
  const int perRow = count > 3 ? 3 : std::max(count, 1);
  // The block of pictures is aligned to the right edge of the group. With a scale of 1, a group
  // 600 wide and five pictures of size 40, right is 588 and left is 588 - 3 * 40 = 468. Image4
  // then stands in column 1 of the second row, at x 508 and y 12 + 40 = 52.
  const int right = gb_overview->width() - RoundToInt(12 * scale);
  const int left = right - perRow * size;
  // Two rows start near the top of the group to have its height, while a single row lines up with
  // the top of the text.
  const int top = count > 3 ? RoundToInt(12 * scale) : html_info->y();
  for (int i = 0; i < count; ++i) {
    QLabel* image = GHSImages[static_cast<size_t>(i)];
    image->setGeometry(left + (i % 3) * size, top + (i / 3) * size, size, size);
    if (size != PictogramSize || image->pixmap().isNull())
      image->setPixmap(OverviewPicture(image->property("ulvekCode").toString(), size));
  }
  PictogramSize = size;
  // the text ends where the pictures begin
  if (count > 0) html_info->resize(std::max(40, left - html_info->x() - 6), html_info->height());
}

// The menu item is flipped first and the flag follows it. The switch also works in a read-only
// form, but there, as during initialising, it changes only the view and doesn't mark the item as
// modified.
void TItemForm::ShowAllGHSClick(TMenuItem* item) {
  if (!item) return;
  item->Checked = !item->Checked;
  ShowAllGHS = item->Checked;
  RefreshClassificationOverview(nullptr);
  if (!Initialising && !ReadOnlyMode) {
    SetModified(true);
    SetControlModified(btn_ghs, true);
  }
}

void TItemForm::Image0MouseMove(QLabel* image) {
  if (Initialising || !image) return;
  SetStatusText(image->toolTip(), 2);
}

// ----- picked values --------------------------------------------------------------------------

void TItemForm::AfterPick(QObject* control) {
  // Runs after a value was picked into a field. Results that depend on the field are brought up to
  // date first, then FieldChange reports the change. With a PickResult of 2 the dependent updates
  // are skipped but FieldChange still runs; with 1 the focus also moves on to the next field.
  // Edits that aren't registered are ignored, and that is checked before their entry is used.
  auto* edit = qobject_cast<TUlvekEdit*>(control);
  if (!edit || AllControls().IndexOf(edit) < 0) return;
  TControlData* d = Entry(edit);
  if (d->PickResult != 2) {
    // ControlKind holds the list the edit picks from, so the case is chosen by list and several
    // edits can share one. What depends on a particular edit is tested by name after the switch.
    const LoadData list = static_cast<LoadData>(d->ControlKind);
    switch (list) {
      case ldAdr: RefreshTransport(); break;
      case ldEccs: MergePelNPK(edit); break;
      case ldMSDS:
        // The take-over comes last because it opens a modal list; the sheet's kind, link and date
        // are already shown by then.
        ShowSDSKind();
        DrawMSDSLink();
        SetSDSDate(d->DataText);
        TransferFromLibrary(d->DataText);
        break;
      case ldPelNpk:
      case ldPelNpkEU: {
        // All four limit fields are read whichever one was picked, so that PelNPKInfo is loaded
        // from the full set. A field that isn't on the form counts as null.
        auto ids = [this](const char* name) {
          auto* e = findChild<TUlvekEdit*>(QString::fromLatin1(name));
          return e ? ParseJSONOrNull(Entry(e)->DataText) : json();
        };
        LoadPelNPKInfo(PelNPKInfo, ids("edt_exp_limit"), ids("edt_expozice"), ids("edt_oel"), ids("edt_stel"), {});
        break;
      }
      case ldGHSHP: {
        RefreshClassificationOverview(nullptr);
        // The tick is worked out from the statements in edt_h, whichever edit was picked, and
        // replaces one set by hand.
        if (auto* bk = findChild<TUlvekCheckBox*>(QStringLiteral("chck_bkneed"))) {
          auto* h = findChild<TUlvekEdit*>(QStringLiteral("edt_h"));
          THGHSInfo info;
          if (h) LoadHGHSInfo(info, Entry(h)->DataText, Language, false);
          bk->SetChecked(IsBKNeeded(info));
          SetControlModified(bk, true);
        }
        break;
      }
      default: break;
    }
    // the environmental mark follows the H statements
    if (edit->objectName() == QLatin1String("edt_h")) RefreshTransport();
    if (edit->objectName() == QLatin1String("edt_class")) UpdateFlammabilityClass();
  }
  FieldChange(edit);
  // Looks for the next visible, enabled widget that accepts Tab. The focus chain is a ring, so the
  // loop ends when it comes back to this edit, and then the focus stays where it is.
  if (d->PickResult == 1)
    for (QWidget* next = edit->nextInFocusChain(); next && next != edit; next = next->nextInFocusChain())
      if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
        next->setFocus(Qt::TabFocusReason);
        break;
      }
}

// Offers to fill the P statements from the classification. It asks only if there are classes and
// the P field is blank, so statements already entered are neither overwritten nor asked about.
void TItemForm::PrefillClass(QObject* control) {
  auto* cls = qobject_cast<TUlvekEdit*>(control);
  auto* p = findChild<TUlvekEdit*>(QStringLiteral("edt_p"));
  if (!cls || !p) return;
  const RawUTF8 classes = Entry(cls)->DataText;
  if (IsJSONEmpty(classes) || !p->text().trimmed().isEmpty()) return;
  if (ShowTranslatedQuestion(4, {}, {mrDialogYes, mrDialogNo}, this, "Doplnit P-věty podle klasifikace?") !=
      mrDialogYes)
    return;
  THGHSInfo info;
  LoadHGHSInfo(info, classes, Language, false);
  const RawUTF8 statements = HGHSInfoValuesJSON(info, "pdur", HGHSSortValues);
  // DataText holds the statements as JSON and the edit shows their formatted text. Both are set
  // here, since changing one doesn't change the other in this method.
  Entry(p)->DataText = statements;
  p->setText(FormatDataValue(statements, "P", 73, {}, DesktopTextContext()));
  SetControlModified(p, true);
  if (auto* bk = findChild<TUlvekCheckBox*>(QStringLiteral("chck_bkneed"))) {
    // Here the tick follows from the classes, whereas AfterPick works it out from the H
    // statements.
    bk->SetChecked(IsBKNeeded(info));
    SetControlModified(bk, true);
  }
  SetModified(true);
}

// The supplier and producer edits pick from the same producer list, so its title is replaced by
// the label of the current edit before each pick. Without a label the title stays as it was.
void TItemForm::SetPickListTitle(QObject* edit) {
  auto* e = qobject_cast<TUlvekEdit*>(edit);
  TAllData* all = GetAllData();
  TBasicData* producers = all ? all->GetObject(ldProducer) : nullptr;
  if (!e || !producers || !producers->Columns || !e->LabelCaption()) return;
  SetTableTitle(*producers->Columns, QToUtf8(e->LabelCaption()->text()));
}

// ----- take-over from a library sheet -------------------------------------------------------------

void TItemForm::TransferFromLibrary(const RawUTF8& idText) {
  // Offers the data of a picked library sheet and applies the rows the user chose. A text such as
  // "[12]" gives the id 12; an empty text, or one that gives no positive number, ends the method.
  // From here on only id is used, because AfterPick passes the field's own text by reference and
  // the field may be changed below.
  const RawUTF8 idPart = TrimUTF8(StripBrackets(TrimUTF8(idText)));
  const int64_t id = TextToInt64Def(idPart, 0);
  if (idPart.empty() || id <= 0) return;
  TAllData* all = GetAllData();
  if (!all) return;
  // This has to come before the select, which reads the offers from ldMSDSTransfer.
  if (!BuildMsdsTransferData(ItemID == -1, id, DesktopTextContext())) return;
  TBasicData* transfer = all->GetObject(ldMSDSTransfer);
  if (!transfer) return;
  std::shared_ptr<TSQLUlvekTableDB> offered;
  try {
    // the list shows each offer's field and value by their names, not the stored row
    offered = transfer->Select({}, "order by id", qfOrderBy, {"keyname", "valuename", "key", "value"}, {});
  } catch (const std::exception& e) {
    LogEditorError(std::string("take-over not offered: ") + e.what());
    return;
  }
  if (!offered || !offered->HasRows()) return;
  const int offeredCount = offered->RowCount();
  // Only row ids are kept from the dialog. Its columns show names, so the stored key and value are
  // read again by id when the rows are applied.
  std::vector<int64_t> chosen;
  {
    auto* form = new TvtEditForm(this, offered, efPickList, 0, nullptr, transfer);
    form->setObjectName(QStringLiteral("TransferList"));
    if (form->ShowModal() == 1)
      if (auto values = form->VTGetValues(); values && values->HasRows())
        for (int r = 1; r <= values->RowCount(); ++r) chosen.push_back(values->GetID(r));
    delete form;
  }
  if (chosen.empty()) return;
  // Taking every offer replaces the sheet's data, while taking fewer only overwrites the chosen
  // fields. With 12 offers, choosing 12 blanks the other fields first and choosing 11 leaves them
  // as they are.
  const bool everything = static_cast<int>(chosen.size()) == offeredCount;
  // the sheet's show-all-GHS flag comes along
  ApplyKeyValue("ghs", json(TItemTexts::FieldValueByID("ghs", ldMSDS, id)), -1, false);
  if (everything) {
    if (auto* bk = findChild<TUlvekCheckBox*>(QStringLiteral("chck_bkneed"))) bk->SetChecked(false);
    // every field but the kept ones starts from the blank record
    if (TBasicData* sheets = all->GetObject(ldMSDS)) {
      try {
        // Id -1 gives a blank record whose values are applied to the fields. This has to happen
        // before the chosen rows are applied, or it would wipe them out. If it fails, the error is
        // logged and the chosen rows are still taken over.
        TJSONData blank(this, "ulvek", nullptr, true, -1, sheets, "ulvek");
        const json doc = blank.GetObject(0);
        for (auto it = doc.begin(); it != doc.end(); ++it)
          if (!IsTakeOverKeptKey(it.key())) ApplyKeyValue(it.key(), it.value(), -1, false);
      } catch (const std::exception& e) {
        LogEditorError(std::string("blank sheet not built: ") + e.what());
      }
    }
  }
  bool adr = false, statements = false;
  RawUTF8 hCodes;
  for (int64_t row : chosen) {
    RawUTF8 key, value;
    try {
      // A row that is gone, can't be read or has no key is skipped, and the remaining rows are
      // still applied.
      auto rows = transfer->SelectByID({"key", "value"}, 0, row);
      if (!rows || !rows->HasRows()) continue;
      key = rows->GetU(1, "key");
      value = rows->GetU(1, "value");
    } catch (const std::exception&) {
      continue;
    }
    if (key.empty()) continue;
    if (key == "items") {
      // the composition is replaced only by a composition that reads
      TItemInfoRecords parsed;
      // The composition is read into a temporary, so a failure leaves Components untouched.
      // Entries without a positive ID are dropped. A composition that reads but has no entries
      // left still counts as read and replaces the old one.
      bool read = false;
      try {
        ItemInfosFromJSON(parsed, value, 2, false, Language);
        parsed.erase(std::remove_if(parsed.begin(), parsed.end(), [](const TItemInfoRecord& r) { return r.ID <= 0; }),
                     parsed.end());
        read = true;
      } catch (const std::exception& e) {
        LogEditorError(std::string("taken-over composition not read: ") + e.what());
      }
      if (!read) {
        ShowError({QStringLiteral("items")}, Err_invalid_value);
        continue;
      }
      // The earlier value is put back afterwards, not simply false, so that a caller that is
      // itself in a busy section stays in it. The other LayoutBusy sections of this form do the
      // same.
      const bool wasBusy = LayoutBusy;
      LayoutBusy = true;
      Components = std::move(parsed);
      CompositionLoaded = true;
      CompositionLoadFailed = false;
      RebuildCompositionTabs(true);
      ItemTabSet->SetActiveTabIndex(0);
      LoadItems(0);
      LayoutBusy = wasBusy;
      for (TUlvekEdit* e : ComponentEdits[0]) SetControlModified(e, true);
      AddCompositionLimits();
      continue;
    }
    const json parsed = ParseJSONOrNull(value);
    // A value that isn't JSON is applied as plain text. For example, abc doesn't parse and becomes
    // the string "abc", 5 becomes the number 5, and the literal null stays null.
    QWidget* control = ApplyKeyValue(key, parsed.is_discarded() || (parsed.is_null() && value != "null") ? json(value) : parsed,
                                     -1, false);
    if (control) SetControlModified(control, true);
    if (key == "adr") adr = true;
    if (key == "h") {
      statements = true;
      hCodes = value;
    }
  }
  // Done after the loop because RefreshTransport reads both edt_adr and edt_h, and the row with
  // the H statements may come after the one with the transport entry.
  if (adr) RefreshTransport();
  if (statements)
    if (auto* bk = findChild<TUlvekCheckBox*>(QStringLiteral("chck_bkneed"))) {
      THGHSInfo info;
      LoadHGHSInfo(info, hCodes, Language, false);
      bk->SetChecked(IsBKNeeded(info));
      SetControlModified(bk, true);
    }
  SetModified(true);
  RefreshClassificationOverview(nullptr);
}

// ----- transport ------------------------------------------------------------------------------------

void TItemForm::RefreshTransport() {
  // Rebuilds the transport group from the entry in edt_adr: the five read-only values of its
  // record, the pictures and the caption. Pictures are only created and named here; InternalResize
  // at the end leads to their placing and drawing.
  auto* adr = findChild<TUlvekEdit*>(QStringLiteral("edt_adr"));
  if (!adr || !gb_adr) return;
  for (QLabel* image : AdrImages) image->hide();
  // An empty code or "0" means no transport entry. The lookup is then skipped and the fields are
  // filled from an untouched info.
  const RawUTF8 code = TrimUTF8(StripBrackets(TrimUTF8(Entry(adr)->DataText)));
  TADRInfo info;
  if (!code.empty() && code != "0") GetADRInfo(info, code);
  const std::pair<const char*, const RawUTF8*> shown[] = {{"edt_adrc", &info.ADRClass},
                                                          {"edt_klkod", &info.KlasKod},
                                                          {"edt_obsk", &info.ObSkupina},
                                                          {"edt_lq1", &info.lq1},
                                                          {"edt_lq2", &info.lq2}};
  const bool wasBusy = LayoutBusy;
  LayoutBusy = true;
  for (const auto& [name, value] : shown)
    if (auto* e = findChild<TUlvekEdit*>(QString::fromLatin1(name))) e->setText(Utf8ToQ(*value));
  LayoutBusy = wasBusy;
  const QString stored = gb_adr->toolTip().isEmpty() ? gb_adr->Caption() : gb_adr->toolTip();
  if (code.empty() || info.UN.empty()) {
    gb_adr->SetCaption(stored);
    return;
  }
  // the environmental mark by the statements and a quantity: a library sheet counts 10000 l
  auto* h = findChild<TUlvekEdit*>(QStringLiteral("edt_h"));
  const RawUTF8 hCodes = h ? Entry(h)->DataText : RawUTF8();
  // For an item the quantity and unit come from its packaging fields. A missing field gives a
  // quantity of 0 or an empty unit.
  RawUTF8 unit = "l";
  double quantity = 10000;
  if (!IsLibraryItem) {
    auto* size = findChild<TUlvekEdit*>(QStringLiteral("edt_baleni"));
    auto* jn = findChild<TUlvekComboList*>(QStringLiteral("cmb_jn"));
    quantity = size ? ParseEditNumber(size->text(), 0, LocalFormatSettings()) : 0;
    unit = jn ? QToUtf8(jn->text()) : RawUTF8();
  }
  const bool fish = CheckADRFish(info, unit, hCodes, quantity);
  // as many pictures as the labels and the mark need: AdrImage0 to AdrImage3 and more, in a row that wraps
  const QStringList names = TransportPictureNames(Utf8ToQ(info.cbz), fish);
  // Labels are created on demand and then reused. Going from two pictures to four creates two
  // more; going back to two leaves the others hidden by the loop at the start.
  for (int i = 0; i < names.size(); ++i) {
    if (i >= static_cast<int>(AdrImages.size())) {
      auto* image = new QLabel(gb_adr);
      image->setObjectName(QStringLiteral("AdrImage%1").arg(i));
      image->setAlignment(Qt::AlignCenter);
      AdrImages.push_back(image);
    }
    QLabel* image = AdrImages[static_cast<size_t>(i)];
    image->setProperty("ulvekCode", names[i]);
    image->setToolTip(names[i]);
    // The old picture has to go, because LayoutTransportImages draws only where the pixmap is null
    // or has another width. Without this a reused label would keep the picture of the previous
    // code.
    image->setPixmap(QPixmap());
    image->show();
  }
  gb_adr->SetCaption(TransportCaption(stored, GetTransportModes(info)));
  // the pictures take the room they need
  WindowStateChanged = true;
  InternalResize();
}

int TItemForm::LayoutTransportImages(int top) {
  // Places the shown pictures from top downwards and returns the y where the next content can
  // start, including a gap. Without pictures top comes back unchanged.
  std::vector<QLabel*> shown;
  for (QLabel* image : AdrImages)
    if (!image->isHidden()) shown.push_back(image);
  if (shown.empty()) return top;
  const double scale = GetScaleFactor(this);
  int size = RoundToInt(kTransportPictureSize * scale);
  const int gap = RoundToInt(6 * scale);
  const int left = RoundToInt(12 * scale);
  // Never less than one picture, so a very narrow group still gets one per row. With a scale of 1
  // and a group 260 wide, width is 236 and perRow is (236 + 6) / (56 + 6) = 3. The added gap
  // accounts for the last picture in a row needing none after it.
  const int width = std::max(size, gb_adr->width() - 2 * left);
  // a row of pictures that wraps where the group ends; as the page's last
  // group it has the height that is left, and the pictures shrink into it
  int perRow = std::max(1, (width + gap) / (size + gap));
  if (GetAlign(gb_adr) == TAlign::alClient) {
    const int room = gb_adr->height() - top - RoundToInt(8 * scale);
    // Shrinks in steps of 2 and counts the rows anew each time, since smaller pictures may fit
    // more to a row. With five pictures, width 236, gap 6 and room 100, size 56 needs 2 * 62 - 6 =
    // 118; the loop stops at 46, four to a row, needing 98. It gives up at about 16 even if the
    // room is still too small.
    for (int rows = (static_cast<int>(shown.size()) + perRow - 1) / perRow;
         size > 16 && rows * (size + gap) - gap > room;
         rows = (static_cast<int>(shown.size()) + perRow - 1) / perRow) {
      size -= 2;
      perRow = std::max(1, (width + gap) / (size + gap));
    }
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    const int row = static_cast<int>(i) / perRow, column = static_cast<int>(i) % perRow;
    shown[i]->setGeometry(left + column * (size + gap), top + row * (size + gap), size, size);
    // Drawn only when the picture is missing or the size has changed, so that repeated layouts
    // don't render again.
    if (shown[i]->pixmap().isNull() || shown[i]->pixmap().width() != size)
      shown[i]->setPixmap(OverviewPicture(shown[i]->property("ulvekCode").toString(), size));
  }
  const int rows = (static_cast<int>(shown.size()) + perRow - 1) / perRow;
  return top + rows * (size + gap);
}

// ----- flammability class -------------------------------------------------------------------------------

void TItemForm::UpdateFlammabilityClass() {
  // The state and the target list are required. The flash point, boiling point and classes may be
  // missing and are then passed as empty.
  auto* state = findChild<TUlvekComboList*>(QStringLiteral("cmb_skupenstvi"));
  auto* flash = findChild<TUlvekEdit*>(QStringLiteral("edt_vzplanuti"));
  auto* boiling = findChild<TUlvekEdit*>(QStringLiteral("edt_bvaru"));
  auto* cls = findChild<TUlvekEdit*>(QStringLiteral("edt_class"));
  auto* target = findChild<TUlvekComboList*>(QStringLiteral("cmb_trida_horlavosti"));
  if (!state || !target) return;
  const int result = FlammabilityClass(state->ItemIndex(), flash ? flash->text() : QString(),
                                       boiling ? boiling->text() : QString(), cls ? Entry(cls)->DataText : RawUTF8());
  // A negative result leaves the list as it is, and an unchanged one doesn't mark the field as
  // modified.
  if (result < 0 || result == target->ItemIndex()) return;
  const bool wasBusy = LayoutBusy;
  LayoutBusy = true;
  target->SetItemIndex(result);
  if (result < target->Items().size()) target->setText(target->Items()[result]);
  LayoutBusy = wasBusy;
  SetControlModified(target, true);
  target->update();
}

}  // namespace ulvek
