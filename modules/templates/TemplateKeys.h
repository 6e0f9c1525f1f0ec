#pragma once
// The text templates of safety data sheets and emergency cards: which tables
// serve each kind, and the plain model of one section built from the key
// rows (labels, fields and group boxes, in their order and grouping). The
// window lays this model out; nothing here knows a widget.

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

enum class TTextTemplateKind : uint8_t { SafetyDataSheet, EmergencyCard };

// The tables and limits of a template kind.
struct TTemplateTables {
  LoadData Records;          // the templates
  LoadData Phrases;          // the stored phrases of the fields
  LoadData Keys;             // the key rows that lay out the sections
  const char* LanguageList;  // the language list of the language button
  int Sections;
};
const TTemplateTables& TemplateTables(TTextTemplateKind kind);
// The kind whose templates a table holds; SafetyDataSheet for any other table.
TTextTemplateKind TemplateKindOfTable(int table);

// Card key rows live among other card data: only these belong to the templates.
constexpr int64_t kCardTemplateKeyIndex = 99;
// At most this many group boxes take rows in one section.
constexpr int kMaxSectionGroups = 16;

// One key row as the key table holds it.
struct TTemplateKeyRow {
  int64_t ID = 0;
  std::string Typ;          // "typ": the element kind
  std::string Caption;      // "t"
  std::string Key;          // "shortcut": the template key of a field
  std::string Section;      // "oddil" as stored, e.g. "3.2"
  std::string Explanation;  // "e"
  int64_t IndexInt = 0;
};

enum class TTemplateElementKind : uint8_t {
  Label,              // "L"
  Field,              // "": an editable field with its label above
  HintField,          // "D": read-only, the hint is the read-only text
  CaptionField,       // "E": read-only, shows its caption, label at the left
  PlainGroupField,    // "GBVF": a group without caption holding one editable field
  TitledGroupField,   // "GBV": a titled group holding one editable field
  DisabledGroupField, // "GBVD": a disabled titled group holding the read-only text
  Group,              // "GB": a titled group collecting the rows of its section number
};
// The kind of a "typ" text; false for an unknown one.
bool TemplateElementKindOf(const std::string& typ, TTemplateElementKind& kind);
bool IsTemplateGroupKind(TTemplateElementKind kind);
// Whether the element holds an editable text of the template.
bool IsTemplateEditableKind(TTemplateElementKind kind);

struct TTemplateElement {
  TTemplateElementKind Kind = TTemplateElementKind::Label;
  QString Caption;
  QString Hint;      // the explanation, else the caption before a trailing ":"
  std::string Key;   // the template key ("shortcut")
  double Number = 0; // the section number ("oddil")
  int Parent = -1;   // the group element holding it; -1: the section itself
  bool Shown = true; // false: a field whose group does not exist
  bool Large = false;  // a heading label of a whole section number
};

struct TTemplateSection {
  int Section = 0;  // 1-based
  std::vector<TTemplateElement> Elements;  // in key-row order
  std::vector<std::string> Notes;          // what was placed otherwise than asked, for the log
  // The indexes of the section's own (top-level, shown) elements, in order.
  std::vector<int> TopLevel() const;
  // The shown elements inside a group, in order.
  std::vector<int> ChildrenOf(int group) const;
};

// The section number of a key row's "oddil" ("3", "3.2", "3,2"); false when it is none.
bool ParseTemplateSectionNumber(const std::string& text, double& number);

// The rows of a section: section <= number <= section + 0.99, ordered by
// number and id; card rows only with IndexInt 99.
std::vector<TTemplateKeyRow> SectionKeyRows(const std::vector<TTemplateKeyRow>& rows, int section, TTextTemplateKind kind);

// Builds the elements of a section from its rows (as SectionKeyRows gives
// them). Rows of an unknown kind yield nothing.
TTemplateSection BuildTemplateSection(const std::vector<TTemplateKeyRow>& sectionRows, int section);

// The key rows of a kind from the running registry's key table.
std::vector<TTemplateKeyRow> ReadTemplateKeyRows(TTextTemplateKind kind);

}  // namespace ulvek
