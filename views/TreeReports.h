#pragma once
// What a table view needs of the report engine to print its grid: the
// columns it shows with their widths and alignments, and its rows in view
// order (with the total rows when the view sums), as a list report. The
// engine connects itself; until it does, nothing is printed and the log
// says so.

#include <QString>
#include <cstdint>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "platform/Seams.h"

namespace ulvek {

class TBasicData;
class TGridTree;
class TPreview;

class ITreeReports {
 public:
  static constexpr const char* kSeamName = "TreeReports";
  class TNull;
  virtual ~ITreeReports() = default;
  // Fills the preview with the grid of a table view. alignments: the Qt
  // alignment of each grid column (left, right or centred); sheetName names
  // every sheet when given; language the texts' language (empty: the
  // current one); searchText the view's search, shown in the subtitle.
  virtual void CreateTreePreview(TPreview& preview, TGridTree& tree, const std::vector<uint8_t>& alignments,
                                 TBasicData* dataSet, const QString& sheetName, const RawUTF8& language,
                                 const QString& searchText) = 0;
};
class ITreeReports::TNull final : public ITreeReports {
 public:
  void CreateTreePreview(TPreview& preview, TGridTree& tree, const std::vector<uint8_t>& alignments,
                         TBasicData* dataSet, const QString& sheetName, const RawUTF8& language,
                         const QString& searchText) override;
};

}  // namespace ulvek
