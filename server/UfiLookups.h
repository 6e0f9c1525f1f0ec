#pragma once
// Services around the codes of the regulatory modules: UFI codes decoded,
// shown with the company behind them and generated unused; the running
// number of CMR consignment notes kept in the configuration table; the
// attachment (add-on) references of an item. (The text of a report
// definition is GetReportDefText of hazard/SentenceTexts.h.)
//
// Nothing here opens a window: routines that the desktop shows in a dialog
// return what to show (ShowUfiDetails) or take the dialog as a function
// (PromptNewUfi), so that the caller in the toolkit owns the window.

#include <QDate>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "data/text/TextContext.h"

namespace ulvek {

// --- UFI ---
// The "vat" member of the decoded code as its JSON text; empty when the
// decoder reports an error.
RawUTF8 DecodeUfiVat(const RawUTF8& code);
// Appends {"c1": caption, "c2": value} to "items" unless the value is empty or "null".
void AddUfiDetailRow(nlohmann::ordered_json& document, const QString& caption, const QString& value);
// A link of a text: "mailto:" for mail, else a web address (http or https;
// a text without a scheme is taken as an http address). The text is escaped
// for HTML; a text with another scheme comes back escaped without a link;
// empty for a blank text.
QString HtmlLink(const QString& text, bool mail);
// The caption of a column of the company table; empty when it has none.
QString CompanyColumnCaption(const RawUTF8& key);
// The details document of a decoded code ("h", "items", "Title"); company is
// the business register's company, null when it was not found.
nlohmann::ordered_json UfiDetailsDocument(const RawUTF8& code, const nlohmann::ordered_json& decoded,
                                          const nlohmann::ordered_json& company);
// Decodes the code, asks the business register for its company and returns
// the details rendered as an HTML message table, for the caller to show in
// the message dialog. An invalid code raises the application exception
// (invalid value, "UFI: " + code and the decoder's error), which is shown at
// once; the result is then empty.
QString ShowUfiDetails(const RawUTF8& code, QObject* parent);

// Whether the UFI table holds the code.
bool UfiExists(const QString& code);
// A new code from a random formulation number that is not in the UFI table;
// up to four tries (attempt counts from 0). False with the generator's error
// object in code when the VAT number is rejected, or with an error object
// {"error","ufi"} when every try was a code already issued. generate stands
// in for GenerateRandomUFI when given.
bool GenerateUniqueUfi(const RawUTF8& vat, int attempt, QString& code,
                       const std::function<QString(const QString& vat)>& generate = {});
// The input dialog of PromptNewUfi: caption and default in, the answer out
// ("CANCEL" when cancelled).
using TUfiInputDialog = std::function<RawUTF8(const QString& caption, const RawUTF8& defaultValue)>;
// The caption asked with: the translation of "ufidic" in the context's
// language, a line break before every "(".
QString NewUfiCaption(const TTextContext& text);
// The stored VAT number ("dic") of a company; empty for none.
RawUTF8 CompanyVatNumber(int64_t companyId);
// Asks the desktop's user for the VAT number (the company's as default when
// companyId >= 0) and generates a new code from it; code "CANCEL" when
// cancelled. True when code is a new UFI.
bool PromptNewUfi(QString& code, int64_t companyId, const TUfiInputDialog& ask);
// 0 when the central server accepts the code; 2 when it does not, or when
// the code has fewer than three "-" (then without a request).
int CheckUfiOnServer(const QString& code);

// --- CMR numbers ---
// The counter's day is stored as a date text in the formats given.
// Today's stored CMR counter, left-padded with "0" to four characters;
// "0000" on another day or without a counter row.
QString TodayCmrCounter(const TFormatSettings& formats, const QDate& today = QDate::currentDate());
// Stores the last four digits of the number with today's date in the
// configuration table on the central server; false (error logged and shown)
// when the server does not answer.
bool SaveCmrNumber(QObject* form, int64_t number, const TFormatSettings& formats,
                   const QDate& today = QDate::currentDate());

// --- add-on references ---
// How many ADDON rows the JSON array of ids names.
int AddonRowCount(const RawUTF8& references);
// The listed ids whose ADDON rows exist, in their listed order, as a JSON
// array; null when the list is empty or none exists.
void KeepExistingAddons(const RawUTF8& references, nlohmann::ordered_json& result);
// KeepExistingAddons of a value holding a reference list (a text or an array).
void LookupAddonRows(const nlohmann::ordered_json& references, nlohmann::ordered_json& result);

}  // namespace ulvek
