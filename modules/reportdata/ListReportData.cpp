/*
 * Produces the rows, captions and preview settings of a list chosen by its kind. Three static
 * tables steer it: kListKinds names the data table, CaptionRows the caption sources, and
 * PreviewRows the title, subtitle, widths and alignments. BuildListTable comes first, because
 * BuildListCaptions needs the column names of its result for kinds without a caption row. These
 * parts are joined only by column position, so a column added to a result has to be added at the
 * same place in the captions, widths and alignments.
 */
#include "modules/reportdata/ListReportData.h"

#include <QHash>
#include <algorithm>
#include <map>

#include "data/base/ThreadMessages.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "hazard/MsdsFiles.h"
#include "modules/reportdata/ItemStatusTables.h"
#include "reports/engine/ReportPreview.h"
#include "server/DataKeys.h"

namespace ulvek {

namespace {

// The hazard, precautionary and GHS kinds share ldGHSHP, but BuildListTable gives them an empty
// result, since StatementListMode sends them to the statement report. BuildListCaptions reads the
// table from here for kinds that have no row in CaptionRows.
constexpr TListKindInfo kListKinds[] = {
    {lkHazard, "h", "popup_h", "H_report.xlsx", ldGHSHP},
    {lkPrecautionary, "p", "popup_p", "P_report.xlsx", ldGHSHP},
    {lkClass, "class", "popup_class", "report.xlsx", ldClass},
    {lkGHS, "GHS", "popup_ghs", "GHS_report.xlsx", ldGHSHP},
    {lkProducer, "prod", "edt_producer_id", "report.xlsx", ldProducer},
    {lkSVHC, "subst", "btn_svhc", "report.xlsx", ldEccs},
    {lkAdr, "adr", "btn_adr", "report.xlsx", ldAdr},
    {lkMSDS, "msds", "btn_msds", "report.xlsx", ldMSDS},
    {lkPelNpk, "pelnpk", "popup_pel", "report.xlsx", ldPelNpk},
    {lkPelNpkEU, "pelnpkeu", "popup_oel", "report.xlsx", ldPelNpkEU},
};

// Where a caption comes from: a column of a table's column list, a column
// of the open register file's item list, or a translation's text.
enum class TCaptionSource { Table, RegisterItems, Translation };

// Table counts only for the source Table; the other two sources carry ldNone. Key is also the text
// shown when no caption is found, so it must not be null.
struct TCaptionPart {
  TCaptionSource Source;
  LoadData Table;
  const char* Key;
};

// The captions of the kinds whose columns are named; the others take the
// captions of their result's columns (the visible columns of the table).
// Producer: -1 either way, 0 without a chosen producer, 1 with one.
struct TCaptionRow {
  TListKind Kind;
  int WithItems;  // -1 either way
  int Producer;
  std::vector<TCaptionPart> Parts;
};

// The parts stand in the column order of the matching result. For lkMSDS the row with Producer 1
// lacks producer_id, just as MsdsRows leaves out that column when one producer is chosen. The list
// is built on the first call and kept, so the returned reference stays valid.
const std::vector<TCaptionRow>& CaptionRows() {
  using S = TCaptionSource;
  static const std::vector<TCaptionRow> rows = {
      {lkProducer, -1, -1, {{S::Table, ldProducer, "vyrobce"}, {S::Table, ldProducer, "typ"}}},
      {lkSVHC,
       1,
       -1,
       {{S::RegisterItems, ldNone, "prod_id"},
        {S::RegisterItems, ldNone, "nazev_prod"},
        {S::Table, ldEccs, "i"},
        {S::Table, ldEccs, "e"},
        {S::Table, ldEccs, "c"},
        {S::Table, ldEccs, "t"},
        {S::Translation, ldNone, "edt_hm"},
        {S::RegisterItems, ldNone, "statusl"},
        {S::Translation, ldNone, "list"}}},
      {lkSVHC, 0, -1, {{S::Table, ldEccs, "i"}, {S::Table, ldEccs, "e"}, {S::Table, ldEccs, "c"}, {S::Table, ldEccs, "t"}}},
      {lkMSDS,
       -1,
       0,
       {{S::Table, ldMSDS, "nazev_prod"}, {S::Table, ldMSDS, "producer_id"}, {S::Table, ldMSDS, "files"}, {S::Table, ldMSDS, "typ"}}},
      {lkMSDS, -1, 1, {{S::Table, ldMSDS, "nazev_prod"}, {S::Table, ldMSDS, "files"}, {S::Table, ldMSDS, "typ"}}},
  };
  return rows;
}

// Title, subtitle, widths and alignments of a kind's preview.
enum class TTitleSource { ColumnCaption, TableTitle, Fixed };
enum class TSubtitleSource { None, RegisterName, SvhcListTitle, Producer };

// Widths and Aligns hold one entry per result column, and the widths of a row add up to 100.
// TitleKey may be null only where Title is TableTitle, since the other two sources read it.
struct TPreviewRow {
  TListKind Kind;
  int WithItems;  // -1 either way
  int Producer;   // -1 either way
  TTitleSource Title;
  LoadData TitleTable;
  const char* TitleKey;  // the column of the caption, or the fixed title
  TSubtitleSource Subtitle;
  std::vector<int> Widths;
  std::vector<int> Aligns;
};

// The class, ADR and exposure limit kinds take their columns from VisibleFields, while their
// widths are fixed here, so a change of the visible columns needs new widths too. Kinds without a
// row, such as lkHazard, get no title, widths or alignments from SetupListPreview.
const std::vector<TPreviewRow>& PreviewRows() {
  using T = TTitleSource;
  using S = TSubtitleSource;
  static const std::vector<TPreviewRow> rows = {
      {lkClass, -1, -1, T::ColumnCaption, ldClass, "cl", S::None, {20, 80}, {0, 0}},
      {lkProducer, -1, -1, T::ColumnCaption, ldProducer, "vyrobce", S::None, {83, 17}, {0, 0}},
      {lkSVHC,
       1,
       -1,
       T::TableTitle,
       ldEccs,
       nullptr,
       S::RegisterName,
       {6, 19, 12, 10, 10, 19, 6, 6, 12},
       {0, 0, 0, 0, 0, 0, 1, 0, 0}},
      {lkSVHC, 0, -1, T::TableTitle, ldEccs, nullptr, S::SvhcListTitle, {13, 10, 10, 67}, {0, 0, 0, 0}},
      {lkAdr, -1, -1, T::Fixed, ldNone, "ADR", S::None, {4, 49, 8, 10, 8, 4, 4, 13}, {2, 0, 0, 0, 0, 0, 0, 0}},
      {lkMSDS, -1, 1, T::TableTitle, ldMSDS, nullptr, S::Producer, {74, 10, 16}, {0, 2, 0}},
      {lkMSDS, -1, 0, T::TableTitle, ldMSDS, nullptr, S::None, {44, 30, 10, 16}, {0, 0, 2, 0}},
      {lkPelNpk, -1, -1, T::TableTitle, ldPelNpk, nullptr, S::None, {10, 50, 14, 14, 12}, {0, 0, 1, 1, 2}},
      {lkPelNpkEU, -1, -1, T::TableTitle, ldPelNpkEU, nullptr, S::None, {10, 50, 14, 14, 12}, {0, 0, 1, 1, 2}},
  };
  return rows;
}

// A rule of -1 fits both values, 1 fits only true and 0 only false. Rows for lkMSDS use this to
// tell a chosen producer (1) from none (0).
bool Matches(int rule, bool value) { return rule < 0 || rule == (value ? 1 : 0); }

std::shared_ptr<TBasicData> DataSet(LoadData table) {
  TAllData* all = GetAllData();
  return all && table != ldNone ? all->GetShared(table) : nullptr;
}

// The language for the column lists and translations: empty for the
// current data language.
RawUTF8 OtherLanguage(const RawUTF8& language) {
  const tState* state = GetState();
  // Without a state there is no current language to compare with, and the given one is passed on
  // unchanged.
  return state && language == state->GetLanguage() ? RawUTF8() : language;
}

// Loads the column list anew on each call, so a caller that needs several captions of one table
// should keep the result.
TColumnsInfo TableColumns(LoadData table, const RawUTF8& language) {
  TColumnsInfo columns;
  LoadDataSetColumns(GetAllData(), columns, table, OtherLanguage(language));
  return columns;
}

// The open register file's item table; ldNone when none is open.
LoadData RegisterItems() {
  const LoadData table = GetDataKeyContext().RegisterTable;
  return IsRegisterTable(table) ? table : ldNone;
}

QString RegisterFileName() {
  const auto items = DataSet(RegisterItems());
  // The name belongs to TTableData, not to the base class. The cast gives null both for another
  // type and for a missing data set, and the name is then empty.
  const auto* file = dynamic_cast<const TTableData*>(items.get());
  return file ? file->Name : QString();
}

QString TranslationText(const RawUTF8& key, const RawUTF8& language) {
  TAllData* all = GetAllData();
  if (!all) return {};
  const auto rows = all->GetTranslations({key}, 0, OtherLanguage(language));
  return rows ? rows->LookupString(key, "n", "t") : QString();
}

// The fields of the visible columns of a table, in their order.
TTexts VisibleFields(LoadData table, const RawUTF8& language) {
  TTexts fields;
  // A name that IsSafeSQLName refuses is left out of the query. Its caption goes with it, because
  // BuildListCaptions follows the columns of the result.
  for (const RawUTF8& key : VisibleColumnNames(TableColumns(table, language)))
    if (IsSafeSQLName(key)) fields.push_back(key);
  return fields;
}

// Last step of each case in BuildListTable: a missing result becomes the empty table, and the row
// id is hidden so that it does not count as a printed column and shift the captions and widths.
std::unique_ptr<TSQLUlvekTableDB> Hidden(std::unique_ptr<TSQLUlvekTableDB> result) {
  if (!result) return TSQLUlvekTableDB::CreateEmpty();
  if (!result->IDHidden()) result->IDColumnHide();
  return result;
}

// The rows of a table in the report language: the local rows for the
// current language, else the central server's.
std::unique_ptr<TSQLUlvekTableDB> Rows(LoadData table, const TTexts& fields, const RawUTF8& order,
                                       const RawUTF8& language, const TTexts& conditionFields = {},
                                       const TTexts& values = {}, uint16_t flags = 0) {
  const auto ds = DataSet(table);
  if (!ds || fields.empty()) return TSQLUlvekTableDB::CreateEmpty();
  const std::string sql = order.empty() ? std::string() : "order by " + order;
  // The order text and its flag belong together: the flag is set only when there is a text, and it
  // is added to what the caller passed, such as qfIn.
  if (!order.empty()) flags |= qfOrderBy;
  return ds->SelectInLanguage(conditionFields, false, "", "", language, sql, flags, fields, values);
}

// The name of a producer by its id; empty for none.
QString ProducerName(const RawUTF8& id) {
  // Text that is no number becomes 0 and so ends in the empty name, like a missing id.
  const int64_t number = TextToInt64Def(TrimUTF8(id), 0);
  if (number <= 0) return {};
  const auto rows = QuietSelectByID(ldProducer, {"vyrobce"}, number);
  return rows && rows->RowCount() > 0 ? QString::fromUtf8(rows->GetU(1, "vyrobce")) : QString();
}

// The origin of a row (reference or own), cached per kind of id.
class TOriginTexts {
 public:
  explicit TOriginTexts(LoadData table) : table_(DataSet(table)) {}
  QString Text(int64_t id) {
    // Ids from FirstLocalID up are the customer's own rows, lower ones reference rows.
    // RowOriginText is therefore asked at most twice per object, with the first id met of each
    // kind; an empty answer is cached as well.
    const QString key = id >= FirstLocalID ? QStringLiteral("t1") : QStringLiteral("t0");
    auto it = cache_.find(key);
    if (it != cache_.end()) return it.value();
    const QString text = table_ ? table_->RowOriginText(id) : QString();
    cache_.insert(key, text);
    return text;
  }

 private:
  std::shared_ptr<TBasicData> table_;
  QHash<QString, QString> cache_;
};

// The origin text is worked out from the row id and is no stored column, so the result is put
// together cell by cell. The cells run row after row, two for each producer, in the order of the
// names given to FromCells.
std::unique_ptr<TSQLUlvekTableDB> ProducerRows(const RawUTF8& language) {
  const auto rows = Rows(ldProducer, {"vyrobce"}, "vyrobce", language);
  TOriginTexts origin(ldProducer);
  std::vector<std::optional<std::string>> cells;
  for (int r = 1; r <= rows->RowCount(); ++r) {
    cells.emplace_back(std::string(rows->GetU(r, "vyrobce")));
    cells.emplace_back(origin.Text(rows->GetID(r)).toStdString());
  }
  return TSQLUlvekTableDB::FromCells({"vyrobce", "typ"}, std::move(cells));
}

// Lists the data sheets of one producer, or of all when producer is empty. Each row adds three
// cells in the first case and four in the second, and the column names at the end have to shrink
// in the same way, or the cells would slide into the wrong columns.
std::unique_ptr<TSQLUlvekTableDB> MsdsRows(const RawUTF8& producer, const TMessageTargetPtr& window,
                                           const RawUTF8& language) {
  const auto rows = Rows(ldMSDS, {"nazev_prod", "producer_id", "files"}, "nazev_prod", language);
  TOriginTexts origin(ldMSDS);
  // Each producer is looked up once, however many sheets it has, because ProducerName runs a query
  // of its own. An empty name is kept too and not asked for again.
  std::map<std::string, QString> producers;  // "p" + id
  std::vector<std::optional<std::string>> cells;
  for (int r = 1; r <= rows->RowCount(); ++r) {
    const std::string producerId(rows->GetU(r, "producer_id"));
    if (!producer.empty() && producerId != producer) continue;
    TMSDSFiles files;
    ParseMSDSFiles(files, RawUTF8(rows->GetU(r, "files")), false);
    cells.emplace_back(std::string(rows->GetU(r, "nazev_prod")));
    if (producer.empty()) {
      auto it = producers.find("p" + producerId);
      if (it == producers.end())
        it = producers.emplace("p" + producerId, ProducerName(producerId)).first;
      cells.emplace_back(it->second.toStdString());
    }
    cells.emplace_back(GetMSDSFileText(files, "", 1));
    cells.emplace_back(origin.Text(rows->GetID(r)).toStdString());
  }
  // Moves the progress on from the 10 that BuildListTable posted, now that the rows are read.
  PostProgress({}, pkStarted, 20, 100, window, WM_REPORT_PROGRESS, 0);
  std::vector<std::string> names = {"nazev_prod", "producer_id", "files", "typ"};
  // Position 1 is producer_id, the cell that the loop skipped for a chosen producer.
  if (!producer.empty()) names.erase(names.begin() + 1);
  return TSQLUlvekTableDB::FromCells(std::move(names), std::move(cells));
}

// The ids of the rows of a table whose list member holds the mark (bound,
// never pasted into the statement).
std::vector<int64_t> IdsWithMark(LoadData table, const char* member, const char* idMember, const RawUTF8& mark) {
  const auto ds = DataSet(table);
  if (!ds) return {};
  // With a null idMember the row's own id is selected, otherwise the named member, which lets a
  // row point to a substance in another table.
  std::string sql = "select " + (idMember ? ds->ColumnSQL(idMember) : std::string("ID")) + " from " + ds->TableName +
                    " where instr(" + ds->ColumnSQL(member) + ", ?)>0";
  // The mark fills the one question mark of the statement. instr gives the position counted from
  // 1, and 0 when the mark does not occur, hence the test for more than 0.
  TSQLUlvekTableDB rows(ds.get(), 0, sql, {TSqlValue(mark)});
  std::vector<int64_t> ids;
  for (int r = 1; r <= rows.RowCount(); ++r) {
    const int64_t id = rows.GetAsInt64(r, 0);
    // Several rows can name the same substance, so a repeated id is dropped and the first one
    // keeps its place. Ids of 0 or less name no row and are left out.
    if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

std::unique_ptr<TSQLUlvekTableDB> SvhcRows(const RawUTF8& mark, const RawUTF8& language) {
  const std::vector<int64_t> ids = SvhcSubstanceIds(mark);
  if (ids.empty()) return TSQLUlvekTableDB::CreateEmpty();
  std::string list = "(";
  // Ids 3, 17 and 25 give the text (3,17,25). It goes into the query as the value for "id" with
  // qfIn, and it can hold only digits, signs and commas because it is made from integers.
  for (size_t i = 0; i < ids.size(); ++i) list += (i ? "," : "") + std::to_string(ids[i]);
  list += ")";
  return Rows(ldEccs, {"i", "e", "c", "t"}, {}, language, {"id"}, {list}, qfIn);
}

}  // namespace

// The pointer leads into the static table, so it stays valid and must not be deleted. An unknown
// kind, lkNone included, gives null, which callers have to test.
const TListKindInfo* ListKindInfo(int kind) {
  for (const TListKindInfo& info : kListKinds)
    if (info.Kind == kind) return &info;
  return nullptr;
}

// A non-empty answer tells the caller to use the statement report, as BuildListTable has no rows
// for these three kinds.
QString StatementListMode(int kind) {
  switch (kind) {
    case lkHazard: return QStringLiteral("H");
    case lkPrecautionary: return QStringLiteral("P");
    case lkGHS: return QStringLiteral("GHS");
    default: return {};
  }
}

TTexts ListColumnNames(const TSQLUlvekTableDB& result) {
  TTexts names;
  for (int c = 0; c < result.FieldCount(); ++c) {
    const std::string& name = result.FieldName(c);
    // Only a visible row id in first place is skipped. When the id is hidden, column 0 is already
    // a real column and has to stay in the list.
    if (!result.IDHidden() && c == 0 && name == "ID") continue;
    names.push_back(name);
  }
  return names;
}

std::vector<int64_t> SvhcSubstanceIds(const RawUTF8& mark) {
  if (mark.empty()) return {};
  const auto lists = DataSet(ldSVHC);
  if (!lists) return {};
  // Only the id of the list's row matters here: it shows whether the list is a reference list or
  // the customer's own, and so which table carries the mark.
  const auto list = lists->Select({"mark"}, "", qfLimit1, {"mark"}, {mark});
  if (!list || list->RowCount() < 1) return {};
  // a reference list marks the catalogue rows themselves, the customer's own
  // list the customer's information rows of the substances
  if (list->GetID(1) < FirstLocalID) return IdsWithMark(ldEccs, "d", nullptr, mark);
  // "eccsid" gives the id of the substance, not that of the information row. Both ways thus return
  // ids of ldEccs, which SvhcRows relies on when it selects from that table.
  return IdsWithMark(ldECCSInfo, "du", "eccsid", mark);
}

// The first row of CaptionRows that fits the kind, withItems and a given or empty keys decides
// alone, and columnNames is then not used. Without such a row there is one caption for each entry
// of columnNames. For lkSVHC without items the row gives four captions, for i, e, c and t.
QStringList BuildListCaptions(int kind, bool withItems, const RawUTF8& keys, const TTexts& columnNames,
                              const RawUTF8& language) {
  QStringList captions;
  for (const TCaptionRow& row : CaptionRows()) {
    if (row.Kind != kind || !Matches(row.WithItems, withItems) || !Matches(row.Producer, !keys.empty())) continue;
    // Keeps the column list of each table for the length of one caption row, as the parts of a row
    // mostly share one table and TableColumns loads it each time.
    std::map<LoadData, TColumnsInfo> columns;
    TColumnsInfo items;
    // Without an open register file items stays empty, and the captions taken from it fall back to
    // their keys.
    if (RegisterItems() != ldNone) LoadTableColumns(GetAllData(), items, "table", OtherLanguage(language));
    for (const TCaptionPart& part : row.Parts) {
      QString caption;
      switch (part.Source) {
        case TCaptionSource::Table:
          if (!columns.count(part.Table)) columns[part.Table] = TableColumns(part.Table, language);
          caption = ColumnCaption(columns[part.Table], part.Key);
          break;
        case TCaptionSource::RegisterItems: caption = ColumnCaption(items, part.Key); break;
        case TCaptionSource::Translation: caption = TranslationText(part.Key, language); break;
      }
      // a caption nobody translated shows its key
      captions << (caption.isEmpty() ? QString::fromLatin1(part.Key) : caption);
    }
    return captions;
  }
  // the visible columns of the table, as the result holds them
  const TListKindInfo* info = ListKindInfo(kind);
  if (!info) return captions;
  const TColumnsInfo columns = TableColumns(info->Table, language);
  // One caption per result column, in the same order; a column without a caption shows its name,
  // so the count still fits.
  for (const RawUTF8& name : columnNames) {
    const QString caption = ColumnCaption(columns, name);
    captions << (caption.isEmpty() ? QString::fromStdString(name) : caption);
  }
  return captions;
}

// Each case goes through Hidden, so the result has no visible row id, and a list without data
// comes back as an empty table. keys means a mark for lkSVHC and a producer id for lkMSDS; the
// other kinds ignore it.
std::unique_ptr<TSQLUlvekTableDB> BuildListTable(int kind, bool withItems, const RawUTF8& keys,
                                                 const TMessageTargetPtr& window, const RawUTF8& language) {
  PostProgress({}, pkStarted, 10, 100, window, WM_REPORT_PROGRESS, 0);
  switch (kind) {
    case lkClass: return Hidden(Rows(ldClass, VisibleFields(ldClass, language), "cl", language));
    case lkProducer: return Hidden(ProducerRows(language));
    case lkSVHC:
      if (withItems) {
        // Here the mark serves as the list code. With perWorkplace false at most one table comes
        // back, so the first one is the whole list.
        auto tables = CreateItemStatusTables(false, keys, language, window);
        // The rows are moved out because the vector owns them and ends with this block.
        return Hidden(tables.empty() ? nullptr : std::move(tables.front().Rows));
      }
      return Hidden(SvhcRows(keys, language));
    case lkAdr: return Hidden(Rows(ldAdr, VisibleFields(ldAdr, language), "un", language));
    case lkMSDS: return Hidden(MsdsRows(keys, window, language));
    case lkPelNpk: return Hidden(Rows(ldPelNpk, VisibleFields(ldPelNpk, language), {}, language));
    case lkPelNpkEU: return Hidden(Rows(ldPelNpkEU, VisibleFields(ldPelNpkEU, language), {}, language));
    // The statement kinds and unknown numbers end here and give the empty table.
    default: return Hidden(nullptr);
  }
}

// Takes the first fitting row of PreviewRows and leaves the loop after it. Where no row fits, or a
// row has the subtitle source None, the preview keeps the values it came with, so it should be a
// fresh one.
void SetupListPreview(TReportPreview& preview, int kind, bool withItems, const TTexts& columnNames,
                      const RawUTF8& language, const RawUTF8& keys) {
  (void)columnNames;
  for (const TPreviewRow& row : PreviewRows()) {
    if (row.Kind != kind || !Matches(row.WithItems, withItems) || !Matches(row.Producer, !keys.empty())) continue;
    switch (row.Title) {
      case TTitleSource::ColumnCaption:
        preview.Title = ColumnCaption(TableColumns(row.TitleTable, language), row.TitleKey);
        break;
      case TTitleSource::TableTitle:
        preview.Title = QString::fromStdString(TableTitle(TableColumns(row.TitleTable, language)));
        break;
      case TTitleSource::Fixed: preview.Title = QString::fromLatin1(row.TitleKey); break;
    }
    switch (row.Subtitle) {
      case TSubtitleSource::None: break;
      case TSubtitleSource::RegisterName: preview.Subtitle = RegisterFileName(); break;
      case TSubtitleSource::SvhcListTitle:
        if (const auto lists = DataSet(ldSVHC)) {
          // keys is the mark of the list here, and "t" is fetched in the report language. When no
          // list has the mark, the subtitle stays as it was.
          const auto list = lists->SelectInLanguage({"mark"}, false, "", "", language, "", qfLimit1, {"t"}, {keys});
          if (list && list->RowCount() > 0) preview.Subtitle = list->GetString(1, list->FieldIndex("t"));
        }
        break;
      case TSubtitleSource::Producer:
        // Reads as the caption of the producer column, a colon and the name. PreviewRows uses this
        // source only for a chosen producer, so keys is not empty here.
        preview.Subtitle =
            ColumnCaption(TableColumns(ldProducer, language), "vyrobce") + QStringLiteral(": ") + ProducerName(keys);
        break;
    }
    preview.ColumnWidths = row.Widths;
    preview.ColumnAligns = row.Aligns;
    break;
  }
  // the title is one line of a page header, the subtitle goes into one too
  preview.Title = preview.Title.left(kListTitleLimit);
  // In a page header & starts a control code, and a doubled one prints as a single sign: "A & B"
  // becomes "A && B". This works on whatever subtitle is present, so a second call that sets no
  // new subtitle would double the signs again.
  preview.Subtitle.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace ulvek
