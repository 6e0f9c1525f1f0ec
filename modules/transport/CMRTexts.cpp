/*
 * Lookups in the local store, each asking for a single row, and a parser for stored references. A
 * missing row comes back as an empty text or nullptr, and a reference without a number as -1.
 */
#include "modules/transport/CMRTexts.h"

#include <cstdint>

#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/text/TextUtils.h"

namespace ulvek {

RawUTF8 TranslatorField(const RawUTF8& key, const RawUTF8& field, const RawUTF8& language) {
  auto rows = language.empty() ? QuietSelect(ldTranslator, {"n"}, "", qfLimit1, {field}, {key})
                               : QuietSelectInLanguage(ldTranslator, {"n"}, qfLimit1, {field}, {key}, language);
  return rows && rows->RowCount() > 0 ? RawUTF8(rows->GetU(1, field)) : RawUTF8();
}

RawUTF8 InfoRowDocument(const RawUTF8& key) {
  auto rows = QuietSelect(ldInfo, {"n"}, "", qfLimit1, {"data"}, {key});
  return rows && rows->RowCount() > 0 ? RawUTF8(rows->GetU(1, "data")) : RawUTF8();
}

std::unique_ptr<TSQLUlvekTableDB> SelectProductRow(LoadData list, const RawUTF8& product, const TTexts& columns) {
  if (list == ldNone || product.empty()) return nullptr;
  // a product code of digits is stored as a number
  auto rows = QuietSelect(list, {"prod_id"}, "", qfLimit1 | qfTypedValues, columns, {product});
  // Tried when the typed query finds nothing: here the code is compared as a text.
  if (!rows || rows->RowCount() < 1) rows = QuietSelect(list, {"prod_id"}, "", qfLimit1, columns, {product});
  if (!rows || rows->RowCount() < 1) return nullptr;
  return rows;
}

int64_t ReferenceNumber(std::string_view reference) {
  // Brackets come off before quotes, so ["12"] becomes "12" in quotes and then a bare 12.
  const RawUTF8 text = TrimUTF8(StripDoubleQuotes(TrimUTF8(StripBrackets(TrimUTF8(reference)))));
  if (text.empty()) return -1;
  // INT64_MIN marks a text that is no number, so "0" still gives 0.
  const int64_t n = TextToInt64Def(text, INT64_MIN);
  return n == INT64_MIN ? -1 : n;
}

}  // namespace ulvek
