#pragma once
// The company's location as text: coordinates in degrees, minutes and
// seconds with hemisphere letters ("50°30'00.000"N, 14°15'00.000"E"), read
// from the map page's "lon,lat" texts; the geocoding job "gps" that asks the
// central server for the coordinates and map page of an address; and the
// preparation of that page and of its reply. No widgets: the map picker
// window only shows what these give.

#include <QString>
#include <cstdint>
#include <memory>

#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"

class QObject;

namespace ulvek {

class THTTPPendingThread;

// Degrees, minutes, seconds and thousandths of a second of |value|, each cut
// (never rounded).
struct TDMS {
  int Degrees = 0;
  int Minutes = 0;
  int Seconds = 0;
  int Thousandths = 0;
  bool operator==(const TDMS&) const = default;
};
TDMS DegreesToDMS(double value);

// The last width characters of "000" followed by the value's decimal text.
QString PadNumber(int value, int width);

// Latitude part, ", ", longitude part; degrees take two digits only.
void FormatCoordinates(QString& result, double latitude, double longitude);
QString FormatCoordinates(double latitude, double longitude);

// A map page's position text "lon,lat" (points as decimal marks) as the
// coordinate text; with fewer than two parts result is left as it was. An
// empty or unreadable part counts as 0.
void ParseCoordinates(const QString& text, QString& result);

// The GPS edit's text with nothing typed (its blank mask shown as blanks).
extern const QString GpsBlankMask;
// The text a GPS edit stores: empty for the blank mask (or blanks only).
QString GpsTextToStore(const QString& shown);

// Decodes "&amp;", "&lt;", "&gt;", "&quot;" and "&#39;" in one pass, so that
// an encoded entity ("&amp;lt;") stays an entity ("&lt;").
QString DecodeHtmlEntities(const QString& html);

// The geocoding reply as the map picker uses it.
struct TGeocodeReply {
  bool Ok = false;       // a record with "Status" "Ok"
  RawUTF8 Status;        // the record's "Status" (empty without a record)
  QString Coordinates;   // FormatCoordinates of "Latitude" and "Longitude"
  QString Address;       // "address"
  QString Html;          // "HTML", entities decoded
};
// Reads the answer text of the "gps" job (a record set or one record).
TGeocodeReply ReadGeocodeReply(const RawUTF8& answer);

// Starts the pending job "gps" with {"address"} reporting to window with
// message 1030, registered under form; nothing is sent for an empty address
// or when the job cannot be registered. Never waits. Always true.
bool SendGeocodeRequest(const QObject* form, TMessageTargetPtr window, const QString& address);
// The same for a form that reports to its own message target.
bool RequestGeocode(const QObject* form, TMessageTargetPtr window, const QString& address);

}  // namespace ulvek
