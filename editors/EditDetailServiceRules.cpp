/*
 * Shapes the data that the record editor exchanges with translation, the business register and
 * file uploads, without calling a service itself. Replies are reduced to pairs of a language or
 * field key and a text, and parts that cannot be used are skipped without an error.
 * PrepareUploadRecord is the one function that changes its caller's data. File lookups and
 * encoding answer with a null pointer or an empty optional when there is nothing to give. The only
 * lasting state is constant tables.
 */
#include "editors/EditDetailServiceRules.h"

#include <QByteArray>
#include <QFileInfo>
#include <QRegularExpression>

#include "data/codec/Digests.h"
#include "data/codec/SynLZStream.h"
#include "data/files/FileUtils.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

RawUTF8 TextOf(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

}  // namespace

// ----- translation ---------------------------------------------------------------

int TranslationPollInterval(int targets) {
  // One target gives 250, 2 to 9 give 500, and 10 or more give 1000. A count of 0 is treated like
  // one target.
  if (targets <= 1) return 250;
  if (targets < 10) return 500;
  return 1000;
}

RawUTF8 TranslationTargets(const std::vector<RawUTF8>& languages) {
  json a = json::array();
  for (const auto& l : languages) a.push_back(l);
  return a.dump();
}

// Changes only text that starts with "[" and fails to parse. Valid JSON is returned as it is,
// because typographic quotes inside its strings belong to the text. The repaired text is not
// parsed again, so it may still be invalid.
RawUTF8 RepairTranslatedText(const RawUTF8& text) {
  if (text.empty() || text.front() != '[') return text;
  if (!ParseJson<json>(text, nullptr, false).is_discarded()) return text;
  RawUTF8 t = text;
  // Quotes go first, because the steps below look for plain ones. [ “a” “b” ] turns into [ "a" "b"
  // ], then the missing comma is put in, and the inner blanks are removed last: ["a","b"].
  for (const char* quote : {"\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x9E", "\xE2\x80\x9F"})
    ReplaceAllInPlace(t, quote, "\"");
  ReplaceAllInPlace(t, "\" \"", "\",\"");
  ReplaceAllInPlace(t, "[ ", "[");
  ReplaceAllInPlace(t, " ]", "]");
  return t;
}

// An empty language in the result means that the reply named none and the text stands for the
// whole answer.
std::vector<TTranslation> ParseTranslationResult(const json& result) {
  std::vector<TTranslation> out;
  json list = result;
  if (result.is_string()) {
    const RawUTF8& text = result.get_ref<const std::string&>();
    if (TrimUTF8(text).empty()) return out;
    // Text is read as a list only if it contains "lng" in quotes. Other text, even a JSON array,
    // is itself the translation.
    if (text.find("\"lng\"") != RawUTF8::npos) list = ParseJSONOrNull(text);
    else return {{RawUTF8(), RepairTranslatedText(text)}};
  }
  // A single object is wrapped, so that the loop handles it as a list of one.
  if (list.is_object()) list = json::array({list});
  if (list.is_array()) {
    bool isList = false;
    for (const auto& item : list) {
      if (!item.is_object()) continue;
      const json* lng = FindMemberNoCase(item, "lng");
      const json* text = FindMemberNoCase(item, "text");
      if (!lng) continue;
      // One item with a language is enough to make the reply a list, even if it has no text. The
      // result may then be empty, instead of the raw reply passing for a translation.
      isList = true;
      if (text) out.push_back({TextOf(*lng), RepairTranslatedText(TextOf(*text))});
    }
    if (isList) return out;
  }
  // Reached when no item named a language, or when the list text could not be read. The whole
  // reply then becomes one text.
  if (result.is_null() || result.is_discarded()) return out;
  const RawUTF8 text = TextOf(result);
  if (!TrimUTF8(text).empty()) out.push_back({RawUTF8(), RepairTranslatedText(text)});
  return out;
}

// ----- business register ---------------------------------------------------------

const std::vector<TAresMapping>& AresMappings() {
  static const std::vector<TAresMapping> table = {
      {"city", "mesto", "city"}, {"psc", "psc", "psc"},       {"street", "ulice", "street"}, {"ico", "ic", "ic"},
      {"dic", "dic", "dic"},     {"company", "vyrobce", "n"}, {"url", "web", "web"},         {"mail", "mail1", "email"},
      {"phone", "tel1", "tel"},  {"gsm", "mobil", ""},
  };
  return table;
}

RawUTF8 AresStatus(const json& answer) {
  const json* s = answer.is_object() ? FindMemberNoCase(answer, "Status") : nullptr;
  return s ? TextOf(*s) : RawUTF8();
}

std::vector<std::pair<RawUTF8, QString>> AresFills(LoadData table, const json& answer) {
  std::vector<std::pair<RawUTF8, QString>> out;
  // The status must be exactly "Ok"; a missing status reads as empty and fills nothing.
  if (AresStatus(answer) != "Ok") return out;
  for (const auto& m : AresMappings()) {
    // Every table except ldProducer uses the distributor keys. An empty key means there is no
    // field for that member.
    const char* key = table == ldProducer ? m.Producer : m.Distributor;
    if (!*key) continue;
    const json* v = FindMemberNoCase(answer, m.Member);
    if (!v) continue;
    const RawUTF8 text = TextOf(*v);
    // Blank members give no entry, so the caller is not handed an empty text for a field.
    if (TrimUTF8(text).empty()) continue;
    out.emplace_back(key, UTF8ToText(text));
  }
  return out;
}

// ----- files ---------------------------------------------------------------------

namespace {

constexpr const char* kDocumentFilter = "*.xls;*.xlsx;*.csv;*.doc;*.docx;*.rtf;*.text;*.png;*.jpg;*.tiff;*.bmp;*.pdf";

const TRecordFileRule kFileRules[] = {
    {ldDocTemplate, kDocumentFilter, "pathdoctemplate", "file", false, false},
    {ldMSDSI, kDocumentFilter, "pathtmsds", "file", true, true},
    {ldTemplate, "Template |*.xlsx;*.zip;*.synlz;*.pdf", "pathtemplate", "", false, false},
    {ldAddon, "*.xls;*.xlsx;*.csv;*.doc;*.docx;*.rtf;*.text;*.png;*.jpg;*.tiff;*.bmp;*.pdf;*.i6z;*.msg", "pathaddon",
     "fname", true, true},
    {ldDistributor, "Logo (PNG RGBA)|*.png", "pathtimg", "", false, false},
};

}  // namespace

// The pointer leads into a constant table and stays valid while the program runs. Callers must
// expect nullptr for tables without a rule.
const TRecordFileRule* RecordFileRule(LoadData table) {
  for (const auto& r : kFileRules)
    if (r.Table == table) return &r;
  return nullptr;
}

// "Logo (PNG RGBA)|*.png" becomes "Logo (PNG RGBA) (*.png)". Without a bar only the separators
// change: "*.doc;*.pdf" gives "*.doc *.pdf".
QString QtFileFilter(const QString& filter) {
  QString name, patterns = filter;
  if (const int bar = filter.indexOf('|'); bar >= 0) {
    name = filter.left(bar).trimmed();
    patterns = filter.mid(bar + 1);
  }
  patterns.replace(';', ' ');
  return name.isEmpty() ? patterns : name + " (" + patterns + ")";
}

// On false neither uploads nor record was changed: there is no upload for the table, or the table
// has no case here.
bool PrepareUploadRecord(LoadData table, TFileUpload& uploads, json& record, const TUploadSaveInput& in) {
  const int index = IndexOfUpload(uploads, table);
  if (index < 0) return false;
  TUPloadFileRecord& u = uploads[static_cast<size_t>(index)];
  switch (table) {
    case ldDocTemplate:
    case ldMSDSI: u.Lic = in.Schema; break;
    case ldTemplate:
      u.Lic = TextOf(in.Record.value("lic", json("")));
      u.NewFileName = TextOf(in.Record.value("n", json("")));
      // The hash goes into the record passed in, while the values above are read from in.Record.
      record["hash"] = in.FileHash;
      break;
    case ldAddon: u.Lic = in.CustomerId; break;
    case ldDistributor:
      u.Company = static_cast<int32_t>(in.RecordID);
      u.Lic = in.CustomerId;
      break;
    default: return false;
  }
  return true;
}

// Each source character is looked at once, so the "&" of an inserted escape is not escaped again.
QString EscapeLabelText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c == '&') out += QStringLiteral("&amp;");
    else if (c == '<') out += QStringLiteral("&lt;");
    else if (c == '>') out += QStringLiteral("&gt;");
    else out += c;
  }
  return out;
}

QString FileLinkMarkup(const QString& fileName) {
  // a tag's argument ends at the first "<" or ">": the target keeps neither
  QString target = fileName;
  target.remove('<');
  target.remove('>');
  // Target and shown text may differ: "a<b.pdf" links to "ab.pdf" but is shown in full.
  return "<a:" + target + ">" + EscapeLabelText(fileName) + "</a>";
}

// Only the caption is escaped; color is inserted as it is and must not contain markup characters.
QString FileCaptionMarkup(const QString& caption, const QString& color) {
  return "<FC:" + color + ">" + EscapeLabelText(caption) + "</FC>";
}

// The same argument can hash differently over time: the content while a readable file has that
// name, otherwise the text itself. An empty file digest also falls back to the text.
RawUTF8 FileOrTextMD5(const QString& fileNameOrText) {
  const QFileInfo info(fileNameOrText);
  if (!fileNameOrText.isEmpty() && info.isFile() && info.isReadable()) {
    const std::string md5 = FileMD5(fileNameOrText);
    if (!md5.empty()) return md5;
  }
  return TextMD5(fileNameOrText);
}

std::optional<RawUTF8> EncodeFileContent(const QString& fileName, int64_t limit) {
  const QFileInfo info(fileName);
  // A file of exactly limit bytes passes. The limit applies to the size before packing, not to the
  // returned text.
  if (fileName.isEmpty() || !info.isFile() || info.size() <= 0 || info.size() > limit) return std::nullopt;
  const auto content = ReadWholeFile(fileName);
  // The size was checked before reading, so a failed or empty read is still possible here.
  if (!content || content->empty()) return std::nullopt;
  const std::string packed = StreamSynLZ(*content, SynLZMagicCache);
  // fromRawData does not copy, so packed has to live until toBase64 has made its own bytes.
  return QByteArray::fromRawData(packed.data(), static_cast<qsizetype>(packed.size())).toBase64().toStdString();
}

}  // namespace ulvek
