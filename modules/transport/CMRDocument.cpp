/*
 * Builds the page documents of a consignment note. BuildCMRDocument fills one shared JSON object
 * with the header values, turns the ldCMR rows into positional cell arrays with the helpers below,
 * and gives each line the set of outputs it belongs to. TPageWriter then runs once per requested
 * output and copies the shared object into the page list for each full or last page, so whatever
 * is set on it before a run reaches that run's pages. Page counts must be on it before the first
 * run, and the note number is drawn only for the road output.
 */
#include "modules/transport/CMRDocument.h"

#include <QByteArray>
#include <algorithm>

#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "hazard/TransportRecords.h"
#include "modules/transport/CMRTexts.h"
#include "server/DataKeys.h"
#include "server/HTTPThread.h"
#include "server/ServerRequests.h"
#include "server/UfiLookups.h"
#include "server/UpdateThread.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

constexpr int kUpdateIdleWaitMs = 1000000;
// Ids from this value up are looked up in the customer's schema when a text is wanted in another
// language.
constexpr int64_t kCustomerRowIds = 2000000;

// fromRawData only wraps the buffer of text without copying it, which is fine here because
// toBase64 makes its own bytes before the call returns.
RawUTF8 Base64Text(const RawUTF8& text) {
  return QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())).toBase64().toStdString();
}

// The replace handler puts a substitution character in place of invalid UTF-8, where the default
// handler would throw and abort the whole note.
RawUTF8 Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

RawUTF8 CurrentLanguage() {
  TAllData* all = GetAllData();
  return all && all->State ? all->State->GetLanguage() : RawUTF8();
}

// The text of a packaging row in a language (the customer's rows in the customer's schema).
RawUTF8 PackagingText(int64_t id, const RawUTF8& language) {
  if (id < 1) return {};
  RawUTF8 schema;
  if (id >= kCustomerRowIds)
    if (TAllData* all = GetAllData(); all && all->State) schema = all->State->GetCustomerId();
  // The plain lookup by id serves the current language; only a different language takes the second
  // query, which needs the language and the schema.
  auto rows =
      language.empty() || language == CurrentLanguage()
          ? QuietSelectByID(ldAdrPackaging, {"t"}, id)
          : QuietSelectInLanguage(ldAdrPackaging, {"id"}, qfLimit1, {"t"}, {std::to_string(id)}, language, schema);
  return rows && rows->RowCount() > 0 ? TrimUTF8(rows->GetU(1, "t")) : RawUTF8();
}

// The item row of a product in the current register file.
std::unique_ptr<TSQLUlvekTableDB> ProductRow(const RawUTF8& prodId, const TTexts& columns) {
  const LoadData table = GetDataKeyContext().RegisterTable;
  const RawUTF8 product = TCMRClass::DisplayValue(prodId, "prod_id");
  if (table == ldNone || product.empty()) return nullptr;
  return SelectProductRow(table, product, columns);
}

// The component ids of an item's "items" as a JSON array of numbers.
RawUTF8 ItemComponentsText(const RawUTF8& items) {
  // Two shapes are accepted: in an array of arrays the first element of each entry is the id, in a
  // flat array each element is. So [[12,"a"],[7,"b"]] and [12,7] both give [12,7]. Empty inner
  // arrays are skipped, and text that is no number becomes 0.
  json ids = json::array();
  const RawUTF8 text = TrimUTF8(items);
  if (IsJSONArrayOfArrays(text)) {
    for (const auto& entry : ParseJSONArrayOfArrays(text))
      if (!entry.empty()) ids.push_back(TextToInt64Def(TrimUTF8(entry[0]), 0));
  } else {
    for (const RawUTF8& id : JSONArrayToRawUTF8Array(text)) ids.push_back(TextToInt64Def(TrimUTF8(id), 0));
  }
  return Dump(ids);
}

// The note goes by passenger aircraft only while every line has a passenger
// packing instruction ("-" stands for none).
void UpdatePassengerFlag(bool& passenger, const TADRInfo& info) {
  // The flag is only ever cleared here, so one line without an instruction decides for the whole
  // note, whatever the order of lines.
  if (TrimUTF8(ReplaceAllText(info.iata.pkg, "-", "")).empty()) passenger = false;
}

// Any unit with a small "l" counts as a volume, so "ml" does too; the letter test is
// case-sensitive.
bool HasLitre(const RawUTF8& unit) { return unit.find('l') != RawUTF8::npos; }

struct TNoteLine {
  json Cells;
  TCMROutputs Outputs;
};

// Holds references only, so the document, the page list and the lines must outlive the writer.
// Each AddPages call appends after the pages already there.
class TPageWriter {
 public:
  TPageWriter(json& doc, std::vector<json>& pages, const std::vector<TNoteLine>& lines)
      : doc_(doc), pages_(pages), lines_(lines) {}

  void AddPages(TCMROutput output, int32_t pageCount, const char* flag, bool roadWithDocument) {
    // The document is reused between outputs, so the kind set by the previous call has to go
    // first; otherwise a page would claim two kinds.
    for (const char* kind : {"CMR", "doklad", "Iata", "Imdg"}) doc_.erase(kind);
    doc_[flag] = 1;
    if (roadWithDocument) doc_["cmrdoklad"] = 1;
    const size_t first = pages_.size();
    pages_.resize(first + static_cast<size_t>(std::max(pageCount, 0)), json::object());
    size_t next = first;
    int32_t stored = 0;
    json page = json::array();
    // Closes the current page: the shared document receives this page's lines and label, and a
    // copy of it goes into the next slot. The label appears only when the output has several
    // pages, for example " (2/3)" on the second of three.
    auto store = [&] {
      ++stored;
      doc_["Items"] = Dump(page);
      doc_["pagelabel"] = pageCount > 1 ? FormatText(" (%/%)", {stored, pageCount}) : RawUTF8();
      if (next >= pages_.size()) pages_.push_back(json::object());  // never past the counted pages in practice
      pages_[next++] = doc_;
      page = json::array();
    };
    const size_t size = static_cast<size_t>(OutputPageSize(output));
    for (const TNoteLine& line : lines_) {
      if (!line.Outputs.Has(output)) continue;
      page.push_back(line.Cells);
      if (page.size() == size) store();
    }
    // Writes the last, partly filled page. With 16 lines at 7 per page the loop stores two pages
    // and this one holds the remaining 2; with 14 lines nothing is left over and no blank page
    // follows. If no line belongs to the output, one page with an empty line list is still
    // written.
    if (!page.empty() || stored == 0) store();
  }

 private:
  json& doc_;
  std::vector<json>& pages_;
  const std::vector<TNoteLine>& lines_;
};

}  // namespace

// Both the page count and the cutting in TPageWriter use these sizes, which keeps the "(n/m)"
// labels in step with the pages really written.
int32_t OutputPageSize(TCMROutput output) {
  switch (output) {
    case oCMR: return 7;
    case oIMDG: return 10;
    case oIATA: return 9;
    case oDoklad: return 19;
  }
  return 7;
}

int32_t OutputPageCount(TCMROutput output, int32_t lines) {
  // The cast makes this a fractional division before rounding up: 15 road lines give 15 / 7 = 2.14
  // and so 3 pages, where integer division would give 2.
  return lines <= 0 ? 0 : CeilInt(static_cast<double>(lines) / OutputPageSize(output));
}

TFormatSettings CmrCounterFormats() { return LocalFormatSettings(); }

QString NextCmrNumber(const QDate& today) { return TodayCmrCounter(CmrCounterFormats(), today); }

// Only the last four characters of the counter count, padded on the left: "12" becomes "0012" and
// "12345" becomes "2345". Behind eight date digits this makes a twelve-digit number, too large for
// 32 bits.
int64_t CMRNumberBase(const QDate& today, const QString& counter) {
  QString digits = counter.right(4);
  while (digits.size() < 4) digits.prepend(QLatin1Char('0'));
  return TextToInt64Def((today.toString(QStringLiteral("yyyyMMdd")) + digits).toStdString(), 0);
}

int64_t CMRNumberBase(const QDate& today) { return CMRNumberBase(today, NextCmrNumber(today)); }

// The stored text is passed on unparsed, so the caller puts it into the document as a string and
// not as a nested object.
RawUTF8 GetPartyData(const RawUTF8& reference, LoadData list) {
  const int64_t id = ReferenceNumber(reference);
  if (id < 1) return "{}";
  auto rows = QuietSelectByID(list, {"data"}, id);
  const RawUTF8 data = rows && rows->RowCount() > 0 ? TrimUTF8(rows->GetU(1, "data")) : RawUTF8();
  return data.empty() ? RawUTF8("{}") : data;
}

RawUTF8 QuantityWithUnit(double quantity, const RawUTF8& unit, const TFormatSettings& formats) {
  return StringToUTF8Text(FloatToLocalText(quantity, formats)) + (HasLitre(unit) ? " l" : " kg");
}

// The five elements are the local text, the text for air and sea, the packaging name, the quantity
// per package and the amount with that quantity. For amount "4", per package "2.5", unit "l" and
// the name "Drum", the first is "Drum ; 2,5 l" and the last "4 x 2,5 l". The second is "4 x Drum ;
// 2,5 l", or with airOrSea and an English name it uses that name and keeps the decimal point.
RawUTF8 PackagingJSON(const RawUTF8& amount, const RawUTF8& perPackage, const RawUTF8& adrPack, const RawUTF8& unit,
                      bool airOrSea) {
  const int64_t packId = ReferenceNumber(adrPack);
  const RawUTF8 p = PackagingText(packId, {});
  const RawUTF8 q = ReplaceAllText(perPackage, ".", ",");
  const RawUTF8 local = (p.empty() ? RawUTF8() : p + " ; ") + q + " " + unit;
  RawUTF8 second = local;
  if (airOrSea)
    if (const RawUTF8 english = PackagingText(packId, "EN"); !english.empty())
      second = english + " ; " + perPackage + " " + unit;
  // An amount that is zero or no number leaves the "4 x" prefix off the second text; the last
  // element carries it regardless.
  const double count = TextToFloatDef(TrimUTF8(amount), 0);
  if (count != 0) second = amount + " x " + second;
  return Dump(json::array({local, second, p, q, amount + " x " + q + " " + unit}));
}

// A unit with "l" leaves the mass empty and one with "g" leaves the volume empty; a unit with
// neither letter fills both. The volume is scaled by 0.001, so 1500 l is written as 1.5 in the
// local number format.
RawUTF8 MassOrVolumeText(double quantity, const RawUTF8& unit, bool volume, const TFormatSettings& formats) {
  if (!volume) return HasLitre(unit) ? RawUTF8() : StringToUTF8Text(FloatToLocalText(quantity, formats));
  return unit.find('g') != RawUTF8::npos ? RawUTF8() : StringToUTF8Text(FloatToLocalText(quantity * 0.001, formats));
}

// The limit is strict, so a value of exactly 60 gives an empty cell. The text is returned as
// entered, not as the parsed number.
RawUTF8 FlashPointText(const RawUTF8& flashPoint) {
  return RangeTextToFloat(UTF8ToText(flashPoint), true, 100) < 60 ? flashPoint : RawUTF8();
}

// Limited-quantity packaging checks the limited-quantity field and then the passenger one; other
// packaging checks passenger and then cargo. The first field that reads "forbidden" in any letter
// case is returned in its own spelling.
RawUTF8 IATAForbiddenText(bool lqPackaging, const TADRInfo& info) {
  const RawUTF8& first = lqPackaging ? info.iata.qtyltd : info.iata.pkg;
  const RawUTF8& second = lqPackaging ? info.iata.pkg : info.iata.cargo;
  for (const RawUTF8* text : {&first, &second})
    if (LowerCaseUTF8(TrimUTF8(*text)) == "forbidden") return *text;
  return {};
}

// The three UN numbers win over the transport state. Otherwise only tanks get a text, the first
// part of z_u containing 640: "274;640D;601" gives "640D".
RawUTF8 SpecialProvisionText(const RawUTF8& un, uint8_t adrState, const TADRInfo& info) {
  const RawUTF8 number = TrimUTF8(un);
  if (number == "3528" || number == "3529" || number == "3530") return "363";
  if (adrState != asTank) return {};
  for (const RawUTF8& item : SplitText(info.z_u, ";"))
    if (item.find("640") != RawUTF8::npos) return TrimUTF8(item);
  return {};
}

std::vector<json> BuildCMRDocument(QObject* form, const TCMRDataRecord& header, TItemInfoRecords& components,
                                   const TUlimitRecord& r) {
  std::vector<json> pages;
  const TFormatSettings formats = LocalFormatSettings();
  TTextContext text;
  text.Language = CurrentLanguage();
  text.Formats = formats;

  json doc = json::object();
  doc["supl"] = GetPartyData(header.Sender, ldDistributor);
  doc["carrier"] = GetPartyData(header.Carrier, ldDistributor);
  doc["recip"] = GetPartyData(header.Recipient, ldDistributor);
  doc["load"] = GetPartyData(header.LoadingPlace, ldDistributor);
  doc["unload"] = GetPartyData(header.UnloadingPlace, ldDistributor);
  doc["car"] = GetPartyData(header.Vehicle, ldCars);
  doc["issue"] = StringToUTF8Text(header.IssuePlace);
  doc["date"] = header.Date.isValid() ? DateToLangText(header.Language, header.Date, text) : RawUTF8();
  doc["UL"] = Dump(json(std::vector<RawUTF8>(header.CategoryPoints.begin(), header.CategoryPoints.end())));
  doc["iatatgw"] = StringToUTF8Text(header.IataTgw);
  doc["iataadd"] = StringToUTF8Text(header.IataAdd);
  doc["imdgvcgo"] = StringToUTF8Text(header.ImdgVehicle);
  doc["CMRTyp"] = header.Status;
  doc["ImdgCargoPackage"] = header.ImdgCargoPackage;
  doc["ImdgCargostate"] = header.ImdgCargoState;
  doc["ImdgCargoTyp"] = header.ImdgCargoType;

  // the transport records of the lines, one per line, from the central server
  auto refs = QuietSelect(ldCMR, {}, "", 0, {"adrid", "prod_id"}, {});
  std::vector<int64_t> ids;
  if (refs)
    for (int k = 1; k <= refs->RowCount(); ++k)
      if (const int64_t id = ReferenceNumber(refs->GetU(k, "adrid")); id > 0) ids.push_back(id);
  // The transport records are loaded in the note's language only for a road note of status 2 or 3;
  // in other cases the current language applies.
  const bool regulated = header.WantADR && (header.Status == 2 || header.Status == 3);
  TADRInfos infos;
  if (!ids.empty()) LoadADRInfos(infos, ids, regulated ? header.Language : CurrentLanguage());
  if (refs)
    for (int k = 1; k <= refs->RowCount(); ++k) {
      const int64_t id = ReferenceNumber(refs->GetU(k, "adrid"));
      // Ties each loaded record to a product. A tagged record is already taken, so when two lines
      // share an id, the second line moves on to the next untagged record with that id.
      for (TADRInfo& info : infos)
        if (info.tag.empty() && ReferenceNumber(info.id) == id && id > 0) {
          info.tag = refs->GetU(k, "prod_id");
          break;
        }
    }
  if (AnyNeedsJoinItems(infos)) RefreshItemInfos(components, header.Language);

  auto rows = QuietSelect(
      ldCMR, {}, "", 0,
      {"prod_id", "nazev_prod", "ammount", "mnozstvi", "jn", "baleni", "adrpack", "statno", "adrid", "un"}, {});
  const TTexts units = CMRUnitTexts();
  std::vector<TNoteLine> lines;
  bool passenger = true;
  double lqSum = 0;
  if (rows) {
    std::vector<int> order(static_cast<size_t>(rows->RowCount()));
    for (int k = 1; k <= rows->RowCount(); ++k) order[static_cast<size_t>(k - 1)] = k;
    // Sorts row numbers rather than rows, by ascending id. Rows with the ids 30, 10, 20 give the
    // order 2, 3, 1, because result rows count from 1.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rows->GetID(a) < rows->GetID(b); });
    for (int k : order) {
      auto s = [&](const char* key) { return RawUTF8(rows->GetU(k, key)); };
      const RawUTF8 prodId = s("prod_id");
      const int64_t adrId = ReferenceNumber(s("adrid"));
      const int found = adrId > 0 ? FindADRInfo(infos, prodId, adrId) : -1;
      auto item = ProductRow(prodId, {"vzplanuti", "items"});
      TADRInfo info;
      if (found >= 0) {
        info = infos[static_cast<size_t>(found)];
        AddADRTechnicalNames(info, components, ItemComponentsText(item ? RawUTF8(item->GetU(1, "items")) : ""));
      }
      // Runs for each line, including one without a transport record, which passes a default
      // TADRInfo.
      UpdatePassengerFlag(passenger, info);
      const int calc = TCMRClass::IndexOfUlimitRow(r, prodId);
      const TUlimitRow* row = calc >= 0 ? &r.Rows[static_cast<size_t>(calc)] : nullptr;
      TNoteLine line;
      // A line the limit calculation does not know goes to the road note and the ADR document, but
      // not to air or sea.
      line.Outputs = row ? row->Outputs : CMROutputs({oCMR, oDoklad});
      const double quantity = TextToFloatDef(TrimUTF8(s("mnozstvi")), 0);
      if (row && row->AdrState == asLimitedQuantity) lqSum += quantity;
      const RawUTF8 unit = CMRUnitText(units, s("jn"));
      const uint8_t adrState = row ? row->AdrState : static_cast<uint8_t>(asNotSubject);
      // The cells have no names, so their order is the contract with whatever reads the lines;
      // inserting one shifts those behind it. The packaging and ADR cells are JSON texts
      // themselves and are encoded to travel as plain strings.
      line.Cells = json::array(
          {TCMRClass::DisplayValue(prodId, "prod_id"), s("nazev_prod"), s("ammount"),
           QuantityWithUnit(quantity, unit, formats),
           Base64Text(PackagingJSON(s("ammount"), s("baleni"), s("adrpack"), unit, header.WantIATA || header.WantIMDG)),
           s("statno"), MassOrVolumeText(quantity, unit, false, formats),
           MassOrVolumeText(quantity, unit, true, formats),
           Base64Text(found >= 0 ? ADRInfoToJSON(info) : RawUTF8("{}")),
           FlashPointText(item ? RawUTF8(item->GetU(1, "vzplanuti")) : RawUTF8()),
           adrState == asLimitedQuantity ? "1" : "0",
           found >= 0 ? IATAForbiddenText(row && row->LQPackaging, info) : RawUTF8(),
           row && row->ImdgState == 1 ? "1" : "0", SpecialProvisionText(s("un"), adrState, info)});
      lines.push_back(std::move(line));
    }
  }

  // pages of an output: the lines that appear on it, at least one page when it is asked for
  auto pageCount = [&](TCMROutput output, bool wanted) {
    const auto count =
        std::count_if(lines.begin(), lines.end(), [&](const TNoteLine& l) { return l.Outputs.Has(output); });
    const int32_t n = OutputPageCount(output, static_cast<int32_t>(count));
    // An output that was not asked for still reports the pages its lines would need, though none
    // are written for it.
    return wanted && !lines.empty() ? std::max(n, 1) : n;
  };
  const int32_t cmrCount = pageCount(oCMR, header.WantADR);
  const int32_t documentCount = pageCount(oDoklad, header.WantDocument);
  const int32_t iataCount = pageCount(oIATA, header.WantIATA);
  const int32_t imdgCount = pageCount(oIMDG, header.WantIMDG);
  doc["CMRCount"] = cmrCount;
  doc["IATACount"] = iataCount;
  doc["IMDGCount"] = imdgCount;
  doc["DokladCount"] = documentCount;
  doc["iatapassenger"] = passenger && !lines.empty() ? 1 : 0;
  if (lqSum > 0) doc["lqCount"] = lqSum;
  // Leaves before the counter is touched, so a note without lines uses up no number.
  if (lines.empty()) return pages;

  TPageWriter writer(doc, pages, lines);
  if (header.WantADR) {
    // rows the update thread still brings could hold today's counter
    if (auto thread = ServerServices().UpdateThread) thread->TriggerAndWait(true, kUpdateIdleWaitMs);
    const QDate today = QDate::currentDate();
    const int64_t number = CMRNumberBase(today);
    doc["No"] = number;
    // Reserves one number per road page. If the base ends in 0012 and there are 3 pages, they take
    // 0012 to 0014 and the value handed over ends in 0015. Using the same today for both calls
    // keeps the number and the stored day together across midnight.
    SaveCmrNumber(form, number + cmrCount, CmrCounterFormats(), today);
    writer.AddPages(oCMR, cmrCount, "CMR", header.WantDocument);
  }
  if (header.WantDocument) writer.AddPages(oDoklad, documentCount, "doklad", false);
  if (header.WantIATA) writer.AddPages(oIATA, iataCount, "Iata", false);
  if (header.WantIMDG) writer.AddPages(oIMDG, imdgCount, "Imdg", false);
  return pages;
}

}  // namespace ulvek
