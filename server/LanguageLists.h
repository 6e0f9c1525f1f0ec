#pragma once
// The language lists that screens offer, filled from the LANGUAGES table
// (one row per language: "n" code, "t" name, "n2" second code, and one
// column per list key holding "1" when the language belongs to that list);
// the default window heights on the active monitor; and small shared texts
// built from translations and code tables.

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/DataSets.h"
#include "data/text/TextContext.h"
#include "platform/Messages.h"
#include "platform/Seams.h"

namespace ulvek {

class TAllData;

struct TLanguageItem {
  RawUTF8 Code;
  QString Text;  // "(n2) t" when the second code differs, else "t"
  int64_t ID = 0;  // the LANGUAGES row (0 when made up)
  bool operator==(const TLanguageItem& o) const { return Code == o.Code && Text == o.Text; }
};
using TLanguageList = std::vector<TLanguageItem>;

// The default marker: the current data language alone.
constexpr const char* DefaultLanguageListKey = "UlvekDefLang";

// The languages of a list key: "all" every language; "eccslang" those of
// "pcnexport" followed by those of "cl" that are not listed yet or left out;
// any other key those whose column of that name holds "1"; each ordered by
// id. Nothing for a missing table or an unusable key.
TLanguageList LoadLanguageList(TAllData* allData, const RawUTF8& key, const TTexts& leaveOut = {});

// True when the code is empty or the language the local tables were loaded
// in (the program's data language): rows in that language are read locally,
// rows in any other come from the central server.
bool IsCurrentLanguage(const RawUTF8& code);

// The list key of each screen that offers its own list.
struct TScreenListKey {
  int Screen;
  const char* Key;
};
const std::array<TScreenListKey, 10>& ScreenListKeys();
// The list key of a screen: the table's key; screen 6 "label" for an
// administrator; screen 0 leaves the key as it is; any other "ulvek".
void LanguageListKey(int screen, RawUTF8& key);

// --- window heights ---

inline constexpr int DesignFormHeight = 768;
inline constexpr int NoMonitorFormHeight = 728;

// The active monitor: its height and the height of its work area.
struct TMonitorArea {
  int Height = 0;
  int WorkAreaHeight = 0;
};
// Test seam: where the monitor comes from. The default object takes the
// screen of the active window, else the primary screen (none without a
// windowing system); the program connects nothing, tests connect their own.
class IMonitorSource {
 public:
  static constexpr const char* kSeamName = "MonitorSource";
  class TDefault;
  virtual ~IMonitorSource() = default;
  virtual std::optional<TMonitorArea> ActiveMonitor() = 0;
};
class IMonitorSource::TDefault final : public IMonitorSource {
 public:
  std::optional<TMonitorArea> ActiveMonitor() override;
};
std::optional<TMonitorArea> ActiveMonitor();
// The work-area height of the active monitor; 728 without one.
int WorkareaHeight();
// 768 less the part of the active monitor outside its work area; 728 without one.
int DefaultFormHeight();

// --- look-ups and small texts ---

// The "t" of the ANNEXORGAN row with that "key".
QString AnnexOrganText(const RawUTF8& key);
// The "no" of the FILES row whose "filename" is the name; 0 without one.
int64_t FileNumberByName(const RawUTF8& fileName);
// The text of the common file "setup.version" (type folder "other"), the
// downloaded file deleted again; empty when nothing was downloaded or a
// window is given (the download then reports there).
QString DownloadSetupVersion(const QObject* mainForm, TMessageTargetPtr window);
// The address of a safety data sheet: "msdsdomain" + "api/msds/" + folder +
// "/" + id, the folder "g" for common rows; empty for an id below 1.
RawUTF8 BuildMsdsUrl(const RawUTF8& folder, int64_t recordId);
// The CARD row "CT<number+1>" with the text placed at "%s".
QString CardText(int number, const QString& text);
// The small texts below are translated into the context's language.
// The translation of "part", a blank and the text.
QString PartText(const QString& text, const TTextContext& context);
// "h_label", ": " and the statements joined with ", " ("*" is "h_all", "-" "h_nodanger").
QString HLabelText(const TTexts& statements, const TTextContext& context);
// "GHS: " and the codes (";"-separated) with "BN" as "h_nodanger"; empty for an empty list.
QString GhsCodesText(const RawUTF8& codes, const TTextContext& context);
// The state code of a state letter: "S" 0, "G" 1, "A" 3, any other 2.
int StateCode(const RawUTF8& letter);
// The state caption, ": " and the STATE row's "t" of the letter's code.
QString StateText(const RawUTF8& letter, const TTextContext& context);
// The description of a safety card: the kind's template ("scdescbk" for
// "BK", else "scdesckhs"), the state lines of the letters "S", "G" and "L"
// found in states, and the card's texts; lines separated by CR LF.
QString SafetyCardDescription(const RawUTF8& kind, const RawUTF8& states, const QStringList& texts,
                              const TTextContext& context);
// Does nothing: passed where a handler is required and no action is wanted.
inline void EmptyHandler(QObject* = nullptr) {}

// The translation of a key in the context's language (the data module's
// text cache, else the translator table); empty without one.
QString SmallTextTranslation(const RawUTF8& key, const TTextContext& context);
// A header line of a safety data sheet. kind 0 date, 1 revision, 2 type: the
// caption in the context's language, a colon and blanks cut to a field of 10
// characters, then the value.
QString SdsHeaderLine(int kind, const RawUTF8& value, const TTextContext& context);

}  // namespace ulvek
