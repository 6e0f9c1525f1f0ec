#pragma once
// The page documents of a consignment note: for each requested output (road
// consignment note, ADR transport document, IATA shipper's declaration,
// IMDG declaration) the lines that may appear on it are cut into pages, and
// each page becomes one JSON document with the header values, the kind of
// output, the page label and the page's lines. The road output draws the
// note's number from the day counter.

#include <QDate>
#include <QObject>
#include <array>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/numbers/FormatSettings.h"
#include "modules/transport/CMRClass.h"

namespace ulvek {

// The header of a consignment note, as the consignment-note window collects it.
struct TCMRDataRecord {
  RawUTF8 Sender;  // references of ldDistributor rows
  RawUTF8 Carrier;
  RawUTF8 Recipient;
  RawUTF8 LoadingPlace;
  RawUTF8 UnloadingPlace;
  RawUTF8 Vehicle;  // reference of an ldCars row
  QString IssuePlace;
  QString Number;  // shown in the window, not written
  QDate Date;
  RawUTF8 Language;
  double CountedQuantity = 0;
  int32_t Points = 0;
  std::array<RawUTF8, 5> CategoryPoints;
  QString IataTgw;
  QString IataAdd;
  QString ImdgVehicle;
  uint8_t Status = 0;
  bool WantADR = false;
  bool WantIATA = false;
  bool WantIMDG = false;
  bool WantDocument = false;
  int32_t ImdgCargoPackage = 0;
  int32_t ImdgCargoState = 0;
  int32_t ImdgCargoType = 0;
};

// Lines per page of an output.
int32_t OutputPageSize(TCMROutput output);
// Pages of an output for that many lines (rounded up).
int32_t OutputPageCount(TCMROutput output, int32_t lines);

// The consignment-note number of today: the date as yyyyMMdd followed by
// the four digits of the day counter.
int64_t CMRNumberBase(const QDate& today = QDate::currentDate());
int64_t CMRNumberBase(const QDate& today, const QString& counter);
// The day counter of the configuration row "cmr": the stored counter when
// its date is today, else 0; four digits.
QString NextCmrNumber(const QDate& today = QDate::currentDate());
// The formats the counter's day is stored in.
TFormatSettings CmrCounterFormats();

// The "data" JSON of the row of a list a reference names; "{}" for an empty
// or unknown reference.
RawUTF8 GetPartyData(const RawUTF8& reference, LoadData list);

// --- the cells of a line ---
RawUTF8 QuantityWithUnit(double quantity, const RawUTF8& unit, const TFormatSettings& formats);
// The packaging texts of a line as a JSON array text (not yet encoded).
RawUTF8 PackagingJSON(const RawUTF8& amount, const RawUTF8& perPackage, const RawUTF8& adrPack, const RawUTF8& unit,
                      bool airOrSea);
// Mass (volume false) or volume (true) of a line; empty when the unit is of the other kind.
RawUTF8 MassOrVolumeText(double quantity, const RawUTF8& unit, bool volume, const TFormatSettings& formats);
// The flash point text when its upper bound is below 60 °C, else empty.
RawUTF8 FlashPointText(const RawUTF8& flashPoint);
RawUTF8 IATAForbiddenText(bool lqPackaging, const TADRInfo& info);
RawUTF8 SpecialProvisionText(const RawUTF8& un, uint8_t adrState, const TADRInfo& info);

// The page documents of the note: one per page in the order road note, ADR
// transport document, air, sea; records no page reaches stay empty
// objects. No documents when the note has no lines. A failure to store the
// number counter is reported by the counter and the documents are still built.
std::vector<nlohmann::ordered_json> BuildCMRDocument(QObject* form, const TCMRDataRecord& header,
                                                     TItemInfoRecords& components, const TUlimitRecord& r);

}  // namespace ulvek
