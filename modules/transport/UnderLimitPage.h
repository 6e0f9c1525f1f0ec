#pragma once
// The HTML page of the 1.1.3.6 calculation: one table row per consignment
// line with its category, limit and points (excluded lines red, lines that
// do not count grey), followed by one summary line per transport category.

#include <QString>

#include "data/base/UlvekTypes.h"

namespace ulvek {

struct TUnderLimitCaptions {
  // The captions of prod_id, nazev_prod, un, podlimit, ammount, baleni and mnozstvi.
  QString ProdId, Name, UN, Category, Amount, Packaging, Quantity;
  QString Limit;   // "koeficient" t
  QString Points;  // "koeficient" t2
};

// The captions from the consignment columns and the translator.
TUnderLimitCaptions ReadUnderLimitCaptions();

// The page of the rows of the under-limit view (a JSON array as
// UnderLimitRowsJSON writes it).
QString UnderLimitPage(const RawUTF8& rowsJSON, const TUnderLimitCaptions& captions);

}  // namespace ulvek
