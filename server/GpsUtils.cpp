/*
 * Formats decimal degrees as hemisphere text and runs the address lookup that yields them.
 * SendGeocodeRequest registers a polling job and hands it the address; ReadGeocodeReply later
 * turns the job's answer text into a record. That reader and ParseCoordinates both end in
 * FormatCoordinates, which builds each half through DegreesToDMS and PadNumber. Unreadable numbers
 * become 0 along the way, so a formatted text alone does not prove that a position was given.
 */
#include "server/GpsUtils.h"

#include <QLocale>
#include <QStringList>
#include <cmath>
#include <nlohmann/json.hpp>

#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// The geocoding job polls once a second for as long as the server needs.
constexpr int kGpsPollMs = 1000;
// 100000 polls of one second each come to about 27.8 hours.
constexpr int kGpsPolls = 100000;

// The C locale makes "14.25" read the same under every desktop language. The finite check turns
// "inf" and "nan", which convert successfully, into 0 as well.
double ReadDegrees(const QString& part) {
  bool ok = false;
  const double v = QLocale::c().toDouble(part.trimmed(), &ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

// DegreesToDMS drops the sign, so only the letter tells the hemisphere: -14.25 with W gives
// 14°15'00.000"W.
QString CoordinatePart(double value, QChar hemisphere) {
  const TDMS d = DegreesToDMS(value);
  return PadNumber(d.Degrees, 2) + QChar(0x00B0) + PadNumber(d.Minutes, 2) + QLatin1Char('\'') +
         PadNumber(d.Seconds, 2) + QLatin1Char('.') + PadNumber(d.Thousandths, 3) + QLatin1Char('"') + hemisphere;
}

// A number of the reply that may come as text.
double GeocodeNumber(const json* v) {
  if (!v) return 0.0;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) return ReadDegrees(QString::fromStdString(v->get<std::string>()));
  return 0.0;
}

// A string comes without its quotes, a number 5 as "5", and null as an empty text rather than
// "null".
RawUTF8 GeocodeMemberText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return v.is_null() ? RawUTF8() : v.dump();
}

QString GeocodeText(const json* v) { return v ? UTF8ToText(GeocodeMemberText(*v)) : QString(); }

}  // namespace

const QString GpsBlankMask = QStringLiteral("  \u00B0  '  .   \" ,   \u00B0  '  .   \" ");

TDMS DegreesToDMS(double value) {
  TDMS r;
  if (!std::isfinite(value)) return r;
  const double a = std::fabs(value);
  const double d = std::floor(a);
  const double minutes = (a - d) * 60.0;
  const double m = std::floor(minutes);
  const double seconds = (minutes - m) * 60.0;
  const double s = std::floor(seconds);
  // The remainder keeps a huge value within int range; converting it directly would be undefined.
  r.Degrees = static_cast<int>(std::fmod(d, 1e9));
  r.Minutes = static_cast<int>(m);
  r.Seconds = static_cast<int>(s);
  r.Thousandths = static_cast<int>(std::floor((seconds - s) * 1000.0));
  return r;
}

// 7 at width 2 becomes "0007" and then "07". A width of 0 or less is caught first, because right()
// returns the whole text for a negative count.
QString PadNumber(int value, int width) {
  const QString s = QStringLiteral("000") + QString::number(value);
  return width <= 0 ? QString() : s.right(width);
}

void FormatCoordinates(QString& result, double latitude, double longitude) {
  result = CoordinatePart(latitude, latitude >= 0 ? QLatin1Char('N') : QLatin1Char('S')) + QStringLiteral(", ") +
           CoordinatePart(longitude, longitude >= 0 ? QLatin1Char('E') : QLatin1Char('W'));
}

QString FormatCoordinates(double latitude, double longitude) {
  QString r;
  FormatCoordinates(r, latitude, longitude);
  return r;
}

void ParseCoordinates(const QString& text, QString& result) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() < 2) return;
  // the page writes the longitude first
  FormatCoordinates(result, ReadDegrees(parts[1]), ReadDegrees(parts[0]));
}

QString GpsTextToStore(const QString& shown) {
  QString plain = shown;
  // With the mask's own signs and the "_" placeholders gone, anything left was typed. The text is
  // returned as shown, signs included.
  plain.remove(QChar(0x00B0)).remove(QLatin1Char('\'')).remove(QLatin1Char('.')).remove(QLatin1Char('"'));
  plain.remove(QLatin1Char(',')).remove(QLatin1Char('_'));
  return plain.trimmed().isEmpty() ? QString() : shown;
}

QString DecodeHtmlEntities(const QString& html) {
  static const std::pair<QLatin1StringView, QChar> kEntities[] = {
      {QLatin1StringView("&amp;"), QLatin1Char('&')},   {QLatin1StringView("&lt;"), QLatin1Char('<')},
      {QLatin1StringView("&gt;"), QLatin1Char('>')},    {QLatin1StringView("&quot;"), QLatin1Char('"')},
      {QLatin1StringView("&#39;"), QLatin1Char('\'')},
  };
  QString out;
  out.reserve(html.size());
  // The index moves by a whole entity or by one character, so decoded output is never scanned
  // again. Unknown entities such as "&nbsp;" are copied as they stand.
  for (qsizetype i = 0; i < html.size();) {
    bool replaced = false;
    if (html[i] == QLatin1Char('&')) {
      for (const auto& [entity, ch] : kEntities) {
        if (QStringView(html).mid(i).startsWith(entity)) {
          out += ch;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += html[i++];
  }
  return out;
}

TGeocodeReply ReadGeocodeReply(const RawUTF8& answer) {
  TGeocodeReply r;
  json doc = ParseJson<json>(answer, nullptr, false);
  if (doc.is_discarded()) return r;
  // a record set: its first record
  if (doc.is_object() && doc.contains("data") && doc["data"].is_array()) doc = doc["data"];
  // An empty record set becomes null and leaves through the next check with Ok false.
  if (doc.is_array()) doc = doc.empty() ? json() : doc[0];
  if (!doc.is_object()) return r;
  const json* status = FindMemberNoCase(doc, "Status");
  r.Status = status ? GeocodeMemberText(*status) : RawUTF8();
  // The comparison is exact. With any other status the record carries that status and nothing
  // else.
  if (r.Status != "Ok") return r;
  r.Ok = true;
  r.Coordinates = FormatCoordinates(GeocodeNumber(FindMemberNoCase(doc, "Latitude")),
                                    GeocodeNumber(FindMemberNoCase(doc, "Longitude")));
  r.Address = GeocodeText(FindMemberNoCase(doc, "address"));
  r.Html = DecodeHtmlEntities(GeocodeText(FindMemberNoCase(doc, "HTML")));
  return r;
}

bool SendGeocodeRequest(const QObject* form, TMessageTargetPtr window, const QString& address) {
  if (address.trimmed().isEmpty()) return true;
  const TServerServices s = ServerServices();
  if (!s.AllData || !s.Pool) return true;
  auto t = std::make_shared<THTTPPendingThread>(s.AllData, std::move(window), rkScript, kGpsPollMs, kGpsPolls);
  // Registration comes before sending; when it is refused, the job is dropped here without a
  // request.
  if (s.Pool->RegisterThread(t, form) < 0) return true;
  t->SetJobName("gps");
  json body = json::object();
  body["address"] = StringToUTF8Text(address);
  try {
    t->SendPending("gps", body);
  } catch (const std::exception&) {
    // The job is already registered at this point, so a failed send has to end it through the
    // pool.
    s.Pool->TerminateProcess(t.get());
  }
  return true;
}

bool RequestGeocode(const QObject* form, TMessageTargetPtr window, const QString& address) {
  return SendGeocodeRequest(form, std::move(window), address);
}

}  // namespace ulvek
