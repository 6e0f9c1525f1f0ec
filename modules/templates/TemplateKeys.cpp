/*
 * Turns the flat key rows of a template kind into the model of one section. ReadTemplateKeyRows
 * loads the rows, SectionKeyRows picks and sorts those of a section, and BuildTemplateSection
 * makes elements of them and ties fields to group boxes by section number. The sorting matters,
 * since a group collects only rows that come after it. Elements refer to each other by index in
 * the section's list, with -1 for the section itself.
 */
#include "modules/templates/TemplateKeys.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"

namespace ulvek {
namespace {

constexpr TTemplateTables kSdsTemplateTables{ldMSDSTemplateData, ldMSDSTemplateText, ldMsdsTemplate, "cl", 16};
constexpr TTemplateTables kCardTemplateTables{ldECard, ldECardText, ldECardData, "ulvek", 4};

struct TTypRule {
  const char* Typ;
  TTemplateElementKind Kind;
};
// The comparison is exact and includes the empty text, so a row without a typ is an editable field
// and not an unknown kind.
constexpr TTypRule kTypRules[] = {
    {"L", TTemplateElementKind::Label},
    {"", TTemplateElementKind::Field},
    {"D", TTemplateElementKind::HintField},
    {"E", TTemplateElementKind::CaptionField},
    {"GBVF", TTemplateElementKind::PlainGroupField},
    {"GBV", TTemplateElementKind::TitledGroupField},
    {"GBVD", TTemplateElementKind::DisabledGroupField},
    {"GB", TTemplateElementKind::Group},
};

// Section numbers are compared to two decimals: "3.2" and "3.20" are one group.
int64_t SectionNumberKey(double number) { return std::llround(number * 100.0); }

// The hint of a row: its explanation, else its caption without a trailing ":".
QString KeyRowHint(const TTemplateKeyRow& row) {
  if (!row.Explanation.empty()) return QString::fromStdString(row.Explanation);
  QString caption = QString::fromStdString(row.Caption).trimmed();
  // Only one colon is cut, and the second trim removes a blank that stood before it: "Name :"
  // gives "Name".
  if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
  return caption.trimmed();
}

}  // namespace

const TTemplateTables& TemplateTables(TTextTemplateKind kind) {
  return kind == TTextTemplateKind::EmergencyCard ? kCardTemplateTables : kSdsTemplateTables;
}

TTextTemplateKind TemplateKindOfTable(int table) {
  return table == ldECard || table == ldECardText || table == ldECardData ? TTextTemplateKind::EmergencyCard
                                                                          : TTextTemplateKind::SafetyDataSheet;
}

// On false the kind is left untouched, so the caller must not use it.
bool TemplateElementKindOf(const std::string& typ, TTemplateElementKind& kind) {
  for (const TTypRule& rule : kTypRules)
    if (typ == rule.Typ) {
      kind = rule.Kind;
      return true;
    }
  return false;
}

bool IsTemplateGroupKind(TTemplateElementKind kind) {
  using enum TTemplateElementKind;
  return kind == PlainGroupField || kind == TitledGroupField || kind == DisabledGroupField || kind == Group;
}

bool IsTemplateEditableKind(TTemplateElementKind kind) {
  using enum TTemplateElementKind;
  // Two group kinds are editable as well: one key row gives both the box and the text inside it.
  return kind == Field || kind == PlainGroupField || kind == TitledGroupField;
}

// Blanks are dropped and a comma counts as a point, so "3, 2" reads as 3.2. The whole text must be
// used up, which rejects "3.2a", and the finite test rejects "inf" and "nan", which from_chars
// accepts. The number may have been written even when the result is false.
bool ParseTemplateSectionNumber(const std::string& text, double& number) {
  std::string t;
  for (char c : text)
    if (c != ' ') t.push_back(c == ',' ? '.' : c);
  if (t.empty()) return false;
  const char* end = t.data() + t.size();
  auto [ptr, ec] = std::from_chars(t.data(), end, number);
  return ec == std::errc() && ptr == end && std::isfinite(number);
}

std::vector<int> TTemplateSection::TopLevel() const {
  std::vector<int> out;
  for (size_t i = 0; i < Elements.size(); ++i)
    if (Elements[i].Shown && Elements[i].Parent < 0) out.push_back(static_cast<int>(i));
  return out;
}

std::vector<int> TTemplateSection::ChildrenOf(int group) const {
  std::vector<int> out;
  for (size_t i = 0; i < Elements.size(); ++i)
    if (Elements[i].Shown && Elements[i].Parent == group) out.push_back(static_cast<int>(i));
  return out;
}

std::vector<TTemplateKeyRow> SectionKeyRows(const std::vector<TTemplateKeyRow>& rows, int section,
                                            TTextTemplateKind kind) {
  // Points into the caller's rows, so that sorting moves small entries and the rows are copied
  // only once, at the end.
  struct TNumbered {
    double Number;
    const TTemplateKeyRow* Row;
  };
  std::vector<TNumbered> taken;
  // Section 3 covers the keys 300 to 399: "3.2" gives 320 and belongs to it, while "3.999" rounds
  // to 400 and falls to section 4.
  const int64_t low = int64_t(section) * 100, high = low + 99;
  for (const TTemplateKeyRow& row : rows) {
    if (kind == TTextTemplateKind::EmergencyCard && row.IndexInt != kCardTemplateKeyIndex) continue;
    double number = 0;
    if (!ParseTemplateSectionNumber(row.Section, number)) continue;
    const int64_t key = SectionNumberKey(number);
    if (key >= low && key <= high) taken.push_back({number, &row});
  }
  std::stable_sort(taken.begin(), taken.end(), [](const TNumbered& a, const TNumbered& b) {
    return a.Number != b.Number ? a.Number < b.Number : a.Row->ID < b.Row->ID;
  });
  std::vector<TTemplateKeyRow> out;
  out.reserve(taken.size());
  for (const TNumbered& t : taken) out.push_back(*t.Row);
  return out;
}

TTemplateSection BuildTemplateSection(const std::vector<TTemplateKeyRow>& sectionRows, int section) {
  TTemplateSection s;
  s.Section = section;
  struct TGroupSlot {
    int64_t Number;
    int Element;
  };
  std::vector<TGroupSlot> groups;
  // Gives the element index of the group, or -1, which as a Parent means the section itself.
  auto groupOf = [&groups](int64_t number) {
    for (const TGroupSlot& g : groups)
      if (g.Number == number) return g.Element;
    return -1;
  };
  for (const TTemplateKeyRow& row : sectionRows) {
    TTemplateElementKind kind;
    // Skipped before anything is added, so element indexes count the known rows only and can
    // differ from row positions.
    if (!TemplateElementKindOf(row.Typ, kind)) continue;
    double number = 0;
    ParseTemplateSectionNumber(row.Section, number);
    const int64_t numberKey = SectionNumberKey(number);
    TTemplateElement e;
    e.Kind = kind;
    e.Caption = QString::fromStdString(row.Caption);
    e.Hint = KeyRowHint(row);
    e.Key = row.Key;
    e.Number = number;
    // The element is added at the end of this pass, so the present size is the index it will get.
    const int index = static_cast<int>(s.Elements.size());
    if (IsTemplateGroupKind(kind)) {
      // a group takes the rows of its number; one number keeps its first group
      if (groups.size() < size_t(kMaxSectionGroups)) {
        // A second group of the same number still becomes an element, but the rows of that number
        // go to the first.
        if (groupOf(numberKey) < 0) groups.push_back({numberKey, index});
      } else {
        s.Notes.push_back("section " + std::to_string(section) + ": more than " + std::to_string(kMaxSectionGroups) +
                          " groups, the group of row " + std::to_string(row.ID) + " stands at the top level");
      }
    } else if (kind == TTemplateElementKind::Label) {
      // "3" gives 300 and is a large heading of the section, "3.2" gives 320 and goes into the
      // group of that number.
      if (numberKey % 100 == 0) {
        e.Large = true;
      } else {
        // Without such a group this is -1 and the label stands at the top level; a field in the
        // same position is hidden.
        e.Parent = groupOf(numberKey);
      }
    } else {
      e.Parent = groupOf(numberKey);
      if (e.Parent < 0) {
        e.Shown = false;
        s.Notes.push_back("section " + std::to_string(section) + ": row " + std::to_string(row.ID) +
                          " has no group of its number and is not shown");
      }
    }
    s.Elements.push_back(std::move(e));
  }
  return s;
}

std::vector<TTemplateKeyRow> ReadTemplateKeyRows(TTextTemplateKind kind) {
  std::vector<TTemplateKeyRow> out;
  auto rows = QuietSelect(TemplateTables(kind).Keys, {}, "", 0,
                          {"id", "typ", "t", "shortcut", "oddil", "e", "indexint"}, {});
  if (!rows) return out;
  const int indexInt = rows->FieldIndex("indexint");
  out.reserve(static_cast<size_t>(rows->RowCount()));
  for (int r = 1; r <= rows->RowCount(); ++r) {
    TTemplateKeyRow k;
    k.ID = rows->GetID(r);
    k.Typ = std::string(rows->GetU(r, "typ"));
    k.Caption = std::string(rows->GetU(r, "t"));
    k.Key = std::string(rows->GetU(r, "shortcut"));
    k.Section = std::string(rows->GetU(r, "oddil"));
    k.Explanation = std::string(rows->GetU(r, "e"));
    // When the result has no such column the value is 0, and SectionKeyRows then takes no card
    // row.
    k.IndexInt = indexInt >= 0 ? rows->GetAsInt64(r, indexInt) : 0;
    out.push_back(std::move(k));
  }
  return out;
}

}  // namespace ulvek
