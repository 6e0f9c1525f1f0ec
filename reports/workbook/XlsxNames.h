#pragma once
// The words of the spreadsheet format for the enumerations of the model, in
// the order of their values: the reader looks a word up, the writer indexes.

namespace ulvek::xlsxnames {

inline constexpr const char* PatternNames[] = {
    "none",     "solid",     "mediumGray",   "darkGray",    "lightGray",       "darkHorizontal", "darkVertical",
    "darkDown", "darkUp",    "darkGrid",     "darkTrellis", "lightHorizontal", "lightVertical",  "lightDown",
    "lightUp",  "lightGrid", "lightTrellis", "gray125",     "gray0625"};
inline constexpr const char* BorderNames[] = {
    "none",         "thin",    "medium",        "dashed",     "dotted",           "thick",       "double", "hair",
    "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
inline constexpr const char* HorizNames[] = {"general", "left",    "center",           "right",
                                             "fill",    "justify", "centerContinuous", "distributed"};
inline constexpr const char* VertNames[] = {"bottom", "top", "center", "justify", "distributed"};
inline constexpr const char* UnderlineNames[] = {"none", "single", "double", "singleAccounting", "doubleAccounting"};
inline constexpr const char* VertAlignNames[] = {"baseline", "superscript", "subscript"};
inline constexpr const char* HFSectionIds[] = {"LH", "CH", "RH", "LF", "CF", "RF"};

}  // namespace ulvek::xlsxnames
