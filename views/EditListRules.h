#pragma once
// The rules of the editable list that need no window: what each edit flag
// switches on or off, the flags handed to the record editors per table,
// which editor a table uses, which rows may be edited or deleted, the local
// checks that keep a row from being deleted (an SVHC entry used by
// substances, a workplace item that is the only component of a product, the
// last administrator), the answer of the central server's reference search,
// and whether the rows a save changed are all still shown by the grid.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/UpdateRecord.h"

namespace ulvek {

// --- edit flags: the list's third creation argument -------------------------

enum TEditFlag : uint32_t {
  efEditBar = 0x01,           // the edit bar is shown (unless efNoEditBar)
  efPickList = 0x02,          // picking: the select items stay, preselected rows are checked
  efHistory = 0x04,           // the history item of the context menu
  efAdd = 0x08,               // with efDelete and efEdit: only the actions named are shown
  efDelete = 0x10,
  efEdit = 0x20,
  efIndependentMarks = 0x40,  // rows carry independent check marks
  efNoMarks = 0x80,           // rows carry no check marks
  efTallRows = 0x0100,        // rows 2.8 times the default height
  efCellPictures = 0x0200,    // pictures in cells
  efNoCopy = 0x0400,          // no copy button or item, rows cannot be dragged
  efShowFile = 0x0800,        // a button and an item that open the row's files
  efNoEditBar = 0x1000,       // no edit bar even with efEditBar
  efNoExport = 0x2000,        // the export item is hidden
  efClearFixed = 0x4000,      // closing clears the data set's fixed condition
  efLeaveViewOnly = 0x8000,   // the first activation shows Ok and Cancel
  efFilters = 0x10000,        // the filter button, item, menu and progress
  efQuiet = 0x20000,          // no busy cursor, no set-up error messages
  efExtraCheck = 0x40000,     // an extra check box beside the check button
};

// One row of the edit-flag table: the bit and what it switches.
struct TEditFlagRow {
  uint32_t Bits;
  const char* Name;
  const char* Effect;
};
// The seventeen rows (add, delete and edit share one).
const std::vector<TEditFlagRow>& EditFlagTable();

// What a list with these edit flags shows and does.
struct TEditListFeatures {
  bool EditBar = false;        // PanelEdit
  bool Picking = false;        // picking on; off means the list opens view-only
  bool ViewOnly = true;        // only Close at the first activation
  bool History = false;
  bool Add = true, Delete = true, Edit = true;  // buttons and items, where the edit bar is shown
  int CheckMarks = 0;          // 1 independent, -1 none, 0 as the table says
  bool TallRows = false;
  bool CellPictures = false;
  bool Copy = true;            // copy button, item and dragging rows
  bool ShowFile = false;
  bool Export = true;
  bool ClearFixedOnClose = false;
  bool Filters = false;
  bool Quiet = false;
  bool ExtraCheck = false;
  bool OrderPicked = false;    // "order of the picked values", with independent marks
};
TEditListFeatures DecodeEditFlags(uint32_t flags);

// The node height of the list's rows.
int EditListNodeHeight(uint32_t flags, int defaultHeight);

// --- the record editors -------------------------------------------------------

// The flags handed to the record editors of a table (their own bits);
// queryFlags are the list's query flags (ldMSDSMixture reads 0x80).
int EditorFlagsOf(int table, uint16_t queryFlags);

// Which editor a table's row opens.
enum class TEditorKind : uint8_t {
  ekRecord,         // the default record editor
  ekSubstance,      // the substance catalogue's editor
  ekItem,           // the register item's editor
  ekTemplateData,   // the template editor, kind 1
  ekTemplateCard,   // the template editor, kind 0
  ekCompany,        // the company editor (mode 1: extra functions)
  ekFile,           // the register-file editor
  ekFileMerge,      // the register-file merge
  ekUser,           // the user editor
  ekView,           // the view dialog
  ekFilter,         // the filter dialog
};
// The control that asks for an edit.
enum class TEditSender : uint8_t { esAdd, esAddMenu, esEdit, esFunction, esMerge };

struct TEditorChoice {
  TEditorKind Kind = TEditorKind::ekRecord;
  int Mode = 0;  // the sender's mode: 1 the company's extra functions
};
TEditorChoice EditorOf(int table, TEditSender sender);
const char* EditorKindName(TEditorKind kind);

// --- rows that may be edited or deleted ---------------------------------------

// A row of the reference data below this id cannot be edited or deleted in a
// table that also holds the customer's rows.
inline constexpr int64_t kFirstLocalRowId = 2000000;

// Whether editing (or deleting) the row of a table with these registry flags
// is refused as a reference row (Err_baselist_edit).
bool IsReferenceRowLocked(int table, uint16_t registryFlags, int64_t id, bool forDelete);
// The schema index of a new row added with the add button: 1 the customer's,
// 0 the reference schema.
int NewRowSchemaIndex(uint16_t registryFlags);
// Whether an edited row is written in the customer's schema (else its own).
bool EditsInCustomerSchema(uint16_t registryFlags);
// Whether a new row exceeds the row limit.
bool ExceedsRowLimit(int64_t rows, int64_t limit);

// The description of a row in the delete question, from its shown texts.
QString DeleteDescription(const QStringList& texts, int fieldCount, bool substanceCatalogue);

// --- the reference check ---------------------------------------------------------

// FPendingState of a reference check.
enum TPendingState : uint8_t {
  psAnswered = 0,    // answer received, or idle
  psWaiting = 1,     // waiting (also set when the list closes)
  psCancelled = 2,   // cancelled by the user, or given up
  psNoAnswer = 3,    // no usable answer
  psUnableAou = 4,   // a product consists of the item alone
  psLastAdmin = 5,   // the last administrator
  psRepeat = 6,      // the request failed once and is repeated
};
// The state after a failed request: a repeat fails for good.
uint8_t PendingStateAfterFailure(uint8_t state);
// The status text of a wait's pass (0, 1, ...): the text, a blank and one to
// five dots; shown on the first pass and every ninth (nullopt otherwise).
std::optional<QString> WaitProgressText(int pass, const QString& text);

// The references a delete reports: {"h": header texts, "items": [{c1,c2,c3}]}
// plus, for products, "P" (the text that nothing else may be listed) and
// "p" (how many more there are).
using TReferences = nlohmann::ordered_json;
bool HasReferences(const TReferences& references);

// The answer of the reference search ("findinfiles"): {"Count": n, "Data":
// rows with "n", "name", "prod_id"}, "Data" possibly as a nested JSON text.
struct TReferenceAnswer {
  uint8_t State = psAnswered;  // psNoAnswer: empty, not JSON or without "Count"
  TReferences References;      // empty without references
};
TReferenceAnswer ParseReferenceAnswer(const RawUTF8& answer, const QStringList& header);

// A substance-information row: the SVHC marks it lists and its substance.
struct TSubstanceUse {
  std::vector<RawUTF8> Marks;
  int64_t SubstanceId = 0;
};
// The marks of a "du" value: a JSON array (of texts or numbers) or a text
// of marks separated by commas or semicolons.
std::vector<RawUTF8> MarksOfValue(const RawUTF8& value);
// The substances using an SVHC entry's mark: at most 7 listed (the search
// stops at the eighth use); substanceOf gives EINECS, CAS and name.
TReferences SvhcReferences(const RawUTF8& mark, const std::vector<TSubstanceUse>& uses,
                           const std::function<std::optional<QStringList>(int64_t)>& substanceOf,
                           const QStringList& header);

// A product of a register file: its composition ("aou": arrays whose first
// member is an item id), number and name.
struct TProductUse {
  std::vector<int64_t> ItemIds;
  RawUTF8 Number, Name;
};
// The item ids of an "aou" value (an array of arrays, or its JSON text).
std::vector<int64_t> ItemIdsOfComposition(const nlohmann::ordered_json& aou);
struct TProductReferences {
  uint8_t State = psAnswered;  // psUnableAou when a product is made of the item alone
  TReferences References;
};
// The products that use a workplace item: up to 8 listed with the number of
// the others; a product made of the item alone lists only such products.
TProductReferences ProductReferences(int64_t itemId, const std::vector<TProductUse>& products,
                                     const QStringList& header, const QString& onlyComponentText);

// Whether deleting a user removes the last administrator.
bool IsLastAdministrator(bool userIsAdministrator, int administrators);

// --- changes of a save -----------------------------------------------------------

// True when one of the records adds a row the grid does not hold (or there is
// no grid): the list then no longer shows what was saved.
bool RowsChanged(const TUpdateRecordArray& records, const std::function<bool(int64_t)>& gridHolds);

}  // namespace ulvek
