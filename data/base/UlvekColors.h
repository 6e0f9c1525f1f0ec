#pragma once
// The colour theme: a name and fifty colours, kept as one JSON object whose
// keys are the field names below. The values given here are the built-in
// theme "Color0"; a theme stored in the info table as row "Color<N>" replaces
// them at start-up.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TAllData;

struct TUlvekColors {
  RawUTF8 name = "Color0";
  TColor Caption = 0x8A714B;
  TColor StatusBar = 0xEBE4DA;
  TColor ButtonEdit = 0xEBE4DA;
  TColor ButtonEditHot = 0xDACFBD;
  TColor ButtonEditFont = 0x4F3712;
  TColor ButtonEditBorder = 0xD3C4AF;
  TColor Button = 0x4F3712;
  TColor ButtonHot = 0x72501A;
  TColor ButtonFont = 0xFFFFFF;
  TColor ButtonDisabled = 0xEBE4DA;
  TColor ButtonReport = 0x164E7C;
  TColor ButtonReportHot = 0x185788;
  TColor ButtonReportFont = 0xAEDBFF;
  TColor ButtonMenu = 0xAB9677;
  TColor ButtonMenuHot = 0xB5A488;
  TColor ButtonMenuFont = 0xC9E7EA;
  TColor ButtonMenuDisabled = 0x989187;
  TColor ButtonPanel = 0xFFFFFF;
  TColor ButtonPanelHot = 0xFBF8F4;
  TColor ButtonPanelFont = 0x4F3712;
  TColor ButtonPanelBorder = 0x4F3712;
  TColor TabSetActive = 0xEBE4DA;
  TColor TabSetInactive = 0xFFFFFF;
  TColor TabSetItemActive = 0xAB9677;
  TColor TabSetItemInactive = 0xD3C4AF;
  TColor Form = 0xEBE4DA;
  TColor GroupBox = 0xD3C4AF;
  TColor Ribbon = 0xEBE4DA;
  TColor RibbonHeader = 0xFFFFFF;
  TColor Panel = 0xFFFFFF;
  TColor PanelFilter = 0xC9E7FE;
  TColor PanelMetro = 0xFBF8F4;
  TColor Font = 0x4F3712;
  TColor FontHeader = 0x8A714A;
  TColor vtFirstLine = 0xFFFFFF;
  TColor vtSecondLine = 0xFBF8F4;
  TColor vtHeader = 0xD3C4AF;
  TColor vtHeaderFont = 0x4F3712;
  TColor vtLine = 0xD3C4AF;
  TColor vtSelected = 0xEBE4DA;
  TColor vtFont = 0x4F3712;
  TColor vtSelectedFont = 0x745E48;
  TColor vtSearchFont = 0x164E7C;
  TColor vtSearch = 0x6EC4D7;
  TColor vtFixed = 0xD3C4AF;
  TColor vtMarked = 0x91765B;
  TColor vtMarkedFont = 0xFFFFFF;
  TColor PopupIcon = 0xEBE4DA;
  TColor PopupItem = 0xFFFFFF;
  TColor PopupSelect = 0xEBE4DA;
};

// The built-in theme "Color0".
const TUlvekColors& BuiltInColors();
// Field name -> member, in the order of the JSON form (for loading, saving and tests).
struct TColorField {
  const char* Name;
  TColor TUlvekColors::*Member;
};
const TColorField* ColorFields(int& count);

// Reads a theme from its JSON object text (member names in any letter case);
// members missing from the text, or not whole numbers that fit a colour, keep
// the value they had. False (theme unchanged) for text that is not a JSON object.
bool ColorsFromJson(TUlvekColors& theme, std::string_view json);
// The theme as its JSON object text, "name" first.
RawUTF8 ColorsToJson(const TUlvekColors& theme);

// Fills the theme from the info row whose "name" is "Color" + number (the
// row's document is the theme), else the built-in theme. Colours the row
// lacks come from the built-in theme.
void LoadColorTheme(TUlvekColors& theme, int number, TAllData* allData);
// The same on the data module's data sets.
void LoadColorTheme(TUlvekColors& theme, int number);

}  // namespace ulvek
