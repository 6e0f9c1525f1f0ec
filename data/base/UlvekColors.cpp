/*
 * Converts colour themes to and from JSON and loads a numbered theme from the info table. One
 * table pairs each JSON name with a member pointer, and both directions loop over it, so a colour
 * listed there is read and written without further code. Loading starts from the built-in colours
 * and lays the stored ones over them, so a missing table, row or colour still leaves a complete
 * theme.
 */
#include "data/base/UlvekColors.h"

#include <array>
#include <limits>

#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "data/text/JsonUtils.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// Takes the JSON name from the member's own name, so renaming a member of TUlvekColors also
// changes the stored key, and themes saved earlier lose that colour.
#define ULVEK_COLOR_FIELD(f) \
  TColorField { #f, &TUlvekColors::f }

// The fifty colours in the order of the JSON form; loading and saving both
// walk this one table.
constexpr std::array kColorFields = {
    ULVEK_COLOR_FIELD(Caption),
    ULVEK_COLOR_FIELD(StatusBar),
    ULVEK_COLOR_FIELD(ButtonEdit),
    ULVEK_COLOR_FIELD(ButtonEditHot),
    ULVEK_COLOR_FIELD(ButtonEditFont),
    ULVEK_COLOR_FIELD(ButtonEditBorder),
    ULVEK_COLOR_FIELD(Button),
    ULVEK_COLOR_FIELD(ButtonHot),
    ULVEK_COLOR_FIELD(ButtonFont),
    ULVEK_COLOR_FIELD(ButtonDisabled),
    ULVEK_COLOR_FIELD(ButtonReport),
    ULVEK_COLOR_FIELD(ButtonReportHot),
    ULVEK_COLOR_FIELD(ButtonReportFont),
    ULVEK_COLOR_FIELD(ButtonMenu),
    ULVEK_COLOR_FIELD(ButtonMenuHot),
    ULVEK_COLOR_FIELD(ButtonMenuFont),
    ULVEK_COLOR_FIELD(ButtonMenuDisabled),
    ULVEK_COLOR_FIELD(ButtonPanel),
    ULVEK_COLOR_FIELD(ButtonPanelHot),
    ULVEK_COLOR_FIELD(ButtonPanelFont),
    ULVEK_COLOR_FIELD(ButtonPanelBorder),
    ULVEK_COLOR_FIELD(TabSetActive),
    ULVEK_COLOR_FIELD(TabSetInactive),
    ULVEK_COLOR_FIELD(TabSetItemActive),
    ULVEK_COLOR_FIELD(TabSetItemInactive),
    ULVEK_COLOR_FIELD(Form),
    ULVEK_COLOR_FIELD(GroupBox),
    ULVEK_COLOR_FIELD(Ribbon),
    ULVEK_COLOR_FIELD(RibbonHeader),
    ULVEK_COLOR_FIELD(Panel),
    ULVEK_COLOR_FIELD(PanelFilter),
    ULVEK_COLOR_FIELD(PanelMetro),
    ULVEK_COLOR_FIELD(Font),
    ULVEK_COLOR_FIELD(FontHeader),
    ULVEK_COLOR_FIELD(vtFirstLine),
    ULVEK_COLOR_FIELD(vtSecondLine),
    ULVEK_COLOR_FIELD(vtHeader),
    ULVEK_COLOR_FIELD(vtHeaderFont),
    ULVEK_COLOR_FIELD(vtLine),
    ULVEK_COLOR_FIELD(vtSelected),
    ULVEK_COLOR_FIELD(vtFont),
    ULVEK_COLOR_FIELD(vtSelectedFont),
    ULVEK_COLOR_FIELD(vtSearchFont),
    ULVEK_COLOR_FIELD(vtSearch),
    ULVEK_COLOR_FIELD(vtFixed),
    ULVEK_COLOR_FIELD(vtMarked),
    ULVEK_COLOR_FIELD(vtMarkedFont),
    ULVEK_COLOR_FIELD(PopupIcon),
    ULVEK_COLOR_FIELD(PopupItem),
    ULVEK_COLOR_FIELD(PopupSelect),
};

#undef ULVEK_COLOR_FIELD

// The array's size is deduced from its rows, so a row dropped or added by accident stops the build
// here.
static_assert(kColorFields.size() == 50, "a theme has fifty colours");

// A colour member of the document: a whole number that fits a TColor.
bool ReadColor(const json& value, TColor& out) {
  // The unsigned test has to come first: is_number_integer is also true for unsigned values, and a
  // very large one would turn negative when read as int64_t.
  if (value.is_number_unsigned()) {
    const auto v = value.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<TColor>::max())) return false;
    out = static_cast<TColor>(v);
    return true;
  }
  if (value.is_number_integer()) {
    const auto v = value.get<int64_t>();
    if (v < std::numeric_limits<TColor>::min() || v > std::numeric_limits<TColor>::max()) return false;
    out = static_cast<TColor>(v);
    return true;
  }
  // Fractions, strings and null end here with out untouched.
  return false;
}

}  // namespace

const TUlvekColors& BuiltInColors() {
  static const TUlvekColors colors;
  return colors;
}

// The caller gets a pointer into the static table and must not free it; count is the number of
// entries, 50.
const TColorField* ColorFields(int& count) {
  count = static_cast<int>(kColorFields.size());
  return kColorFields.data();
}

// Merges into the theme given instead of replacing it: {"Form": 255} changes Form and keeps the
// name and the other colours. False means the text is not a JSON object, and the theme is then
// unchanged. True does not promise that any colour was found.
bool ColorsFromJson(TUlvekColors& theme, std::string_view text) {
  const json doc = ParseJSONOrNull(text);
  if (!doc.is_object()) return false;
  if (const json* name = FindMemberNoCase(doc, "name"); name && name->is_string())
    theme.name = name->get<std::string>();
  // ReadColor's result is ignored on purpose, as an unfit value leaves that colour as it was and
  // the loop goes on.
  for (const TColorField& f : kColorFields)
    if (const json* v = FindMemberNoCase(doc, f.Name)) ReadColor(*v, theme.*(f.Member));
  return true;
}

RawUTF8 ColorsToJson(const TUlvekColors& theme) {
  json doc = json::object();
  doc["name"] = theme.name;
  for (const TColorField& f : kColorFields) doc[f.Name] = theme.*(f.Member);
  return doc.dump();
}

void LoadColorTheme(TUlvekColors& theme, int number, TAllData* allData) {
  // A stored theme lacking some colours takes them from the built-in one.
  theme = BuiltInColors();
  if (!allData) return;
  auto info = allData->GetShared(ldInfo);
  if (!info) return;
  try {
    // The row is found by its name: number 3 looks for "Color3".
    auto rows = info->Select({"name"}, "", 0, {"data"}, {"Color" + std::to_string(number)});
    if (!rows || !rows->HasRows()) return;
    // Parsing works on a separate copy, so an exception or unusable text leaves the caller's theme
    // with the built-in colours, not half filled.
    TUlvekColors stored = BuiltInColors();
    if (ColorsFromJson(stored, rows->GetU(1, "data"))) theme = stored;
  } catch (const std::exception&) {
    // an unreadable info table leaves the built-in theme
  }
}

// Uses the registered TAllData; when there is none, the result is the built-in theme.
void LoadColorTheme(TUlvekColors& theme, int number) { LoadColorTheme(theme, number, GetAllData()); }

}  // namespace ulvek
