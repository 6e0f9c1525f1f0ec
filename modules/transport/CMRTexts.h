#pragma once
// Small readers shared by the consignment routines: translator fields,
// information rows and stored references.

#include <memory>
#include <string_view>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TSQLUlvekTableDB;

// A field ("t", "t2", "h", "v", "v2") of a translator row in a language
// (empty: the local rows of the current one); empty when absent.
RawUTF8 TranslatorField(const RawUTF8& key, const RawUTF8& field, const RawUTF8& language = {});
// The whole document of the information row whose "n" is the key; empty when absent.
RawUTF8 InfoRowDocument(const RawUTF8& key);
// The row of an item list whose prod_id is the product (stored as a number
// or as a text); nullptr when there is none.
std::unique_ptr<TSQLUlvekTableDB> SelectProductRow(LoadData list, const RawUTF8& product, const TTexts& columns);
// The number of a stored reference ("[12]", "12", "\"12\""); -1 when it has none.
int64_t ReferenceNumber(std::string_view reference);

}  // namespace ulvek
