#pragma once
// The arithmetic and look-up rules of the record editor's per-table
// behaviour, without widgets: the amounts of a register-file assignment and
// of a consignment line, the hazard codes a classification row may take, the
// code of a precautionary statement copied from the reference, the text of a
// transport code, and the editor flags each opener passes.

#include <QString>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// ----- editor flags of the openers ----------------------------------------------
enum class TEditorOpener {
  EditableList,
  ItemEditorFiles,
  ItemEditorTradeNames,
  ItemEditorAssignments,
  ItemEditorDrop,
  SubstanceEditorStudies
};
// The flags an opener passes for a table (the editable list: its table's
// flags, the mixture pick flag from its query flags).
int OpenerEditorFlags(TEditorOpener opener, int table, uint16_t listQueryFlags = 0);

// ----- register-file assignments ---------------------------------------------------
// One write of a computed amount (key, value).
struct TAmountWrite {
  QString Key;
  double Value = 0;
};
struct TAouChange {
  std::vector<TAmountWrite> Writes;  // in order; a later write of a key wins
  bool StockExceeded = false;        // the on-site count was above the stock (error 58)
};
// What a changed piece count (key "rsp_ks", "skl_ks" or "prmn_ks") writes,
// given the piece counts of the record and the quantity of one package.
TAouChange AouAmountChange(const QString& key, const std::map<QString, double>& pieces, double quantity);

// ----- consignment lines ------------------------------------------------------------
struct TCMRAmounts {
  double Ammount = 0, Mnozstvi = 0, Baleni = 0;
  bool BaleniReset = false;  // a package size of 0 became 1
};
// The unit factor: 1 for "kg" and "l", else 0.001 (grams, millilitres).
double CMRUnitFactor(const QString& unit);
// From the package count (fromQuantity false) or from the quantity (true).
TCMRAmounts CMRAmounts(bool fromQuantity, double ammount, double mnozstvi, double baleni, const QString& unit);

// ----- classification rows ------------------------------------------------------------
struct TClassHazardCodes {
  bool Enabled = true;  // the "h" picker is offered (not exactly one code)
  RawUTF8 Stored;       // what "h" stores: ["first code"] or "EUH" without codes
  QString Shown;        // what "h" shows
  RawUTF8 CodesJSON;    // the class's codes as a JSON array
};
TClassHazardCodes ClassHazardCodes(const TTexts& codes);
// The rows (id, statement code) of the statement table a pick of "h" hides.
std::vector<int64_t> HiddenStatementRows(const std::vector<std::pair<int64_t, RawUTF8>>& rows, const TTexts& codes,
                                         bool euh);
// The stored value of a picker without its brackets ("[12]" gives "12").
RawUTF8 StoredWithoutBrackets(const RawUTF8& stored);

// ----- statements copied from the reference ---------------------------------------------
// code + "[n]" with the smallest n from 0 that is not taken.
RawUTF8 CopiedStatementCode(const RawUTF8& code, const std::function<bool(const RawUTF8&)>& taken);

// ----- transport codes --------------------------------------------------------------------
// "UN: %, ID: %" of a transport control's text and the stored "adr"; the text
// unchanged when it is empty.
QString TransportCodeText(const QString& text, const RawUTF8& adrStored);

}  // namespace ulvek
