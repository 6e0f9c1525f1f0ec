#pragma once
// The product texts of about boxes and reports, from the info table (rows
// addressed by "n"), with the maker's defaults when a row or field is missing.

#include <QString>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TAllData;

inline constexpr const char* DefaultCopyrightText = "Copyright © 2024 Ulvek";
inline constexpr const char* DefaultWebAddress = "https://www.ulvek.cz/";
inline constexpr const char* DefaultCompanyName = "Ulvek";

// The field of the info row n (the whole document when field is empty), or the default.
QString GetInfoText(TAllData* allData, const RawUTF8& n, const RawUTF8& field, const QString& defaultText);
QString GetCopyrightText(TAllData* allData);
QString GetWebAddress(TAllData* allData);
QString GetCompanyName(TAllData* allData);

}  // namespace ulvek
