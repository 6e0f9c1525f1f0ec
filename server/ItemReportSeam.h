#pragma once
// What the item editor needs of the report engine: the report of one item
// through the "itemform.xlsx" template. The engine connects it; until then
// the null object leaves the preview empty and says so in the log.

#include <QString>
#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"
#include "platform/Seams.h"
#include "server/ReportEngine.h"

namespace ulvek {

class IItemReports {
 public:
  static constexpr const char* kSeamName = "ItemReports";
  class TNull;
  virtual ~IItemReports() = default;
  // Fills the preview with the item (its record document, "id" its row in
  // the list listId) through the template file; withPCN asks for the
  // poison-centre page, forLabel for the label's values.
  virtual void CreateItemPreview(TPreview& preview, const nlohmann::json& data, LoadData listId,
                                 const QString& templatePath, bool withPCN, bool forLabel) = 0;
  // Fills the preview with the index sheet of a catalogue substance (its
  // report document) through the template file; page is the editor's page.
  virtual void CreateEccsPreview(TPreview& preview, const nlohmann::json& data, int page,
                                 const QString& templatePath) = 0;
};
class IItemReports::TNull final : public IItemReports {
 public:
  void CreateItemPreview(TPreview& preview, const nlohmann::json& data, LoadData listId, const QString& templatePath,
                         bool withPCN, bool forLabel) override;
  void CreateEccsPreview(TPreview& preview, const nlohmann::json& data, int page, const QString& templatePath) override;
};

}  // namespace ulvek
