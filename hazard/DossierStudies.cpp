/*
 * Narrows a dossier's candidate studies by year, reliability or adequacy. Counting leaves the list
 * alone, so a caller can see how many records meet a criterion before it filters, which erases the
 * others in place. Both read numbers from text values through LeadingNumber and look for adequacy
 * values in lower case, so the records must already hold that field in lower case.
 */
#include "hazard/DossierStudies.h"

#include <QString>
#include <algorithm>

namespace ulvek {

namespace {

RawUTF8 LowerUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toStdString();
}

}  // namespace

int LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  int v = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Tested before each digit, this keeps v at or below 1000000009, which fits a 32-bit int; a
    // longer number such as 12345678901 gives 0.
    if (v > 100000000) return 0;
    v = v * 10 + (text[i] - '0');
    any = true;
  }
  return any ? v : 0;
}

int CountStudyRecords(const TStudyRecords& records, TStudyField field, const RawUTF8& value, bool atLeast) {
  const RawUTF8 lower = LowerUtf8(value);
  const int number = LeadingNumber(value);
  int n = 0;
  for (const auto& r : records) {
    bool match = false;
    switch (field) {
      case sfYear: match = atLeast ? (r.Year != 0 && r.Year <= number) : r.Year == number; break;
      case sfReliability:
        match = atLeast ? (r.Reliability > 0 && r.Reliability <= number) : r.Reliability == number;
        break;
      case sfAdequacy: match = r.Adequacy.find(lower) != std::string::npos; break;
    }
    if (match) ++n;
  }
  return n;
}

void FilterStudyRecords(TStudyRecords& records, TStudyField field, const TTexts& values) {
  auto keep = [&](const TStudyRecord& r) {
    for (const auto& v : values) {
      switch (field) {
        case sfYear:
          if (r.Year == LeadingNumber(v)) return true;
          break;
        case sfReliability:
          if (r.Reliability <= LeadingNumber(v)) return true;
          break;
        case sfAdequacy:
          if (r.Adequacy.find(LowerUtf8(v)) != std::string::npos) return true;
          break;
      }
    }
    return false;
  };
  // The survivors keep their order, on which SelectStudies relies when it cuts the list.
  records.erase(std::remove_if(records.begin(), records.end(), [&](const TStudyRecord& r) { return !keep(r); }),
                records.end());
}

}  // namespace ulvek
