#pragma once
// A product picked for a line of a consignment note, and what the record
// editor's consignment-line behaviour asks of the transport module: loading
// a product of a register file's item list, and preparing the product
// picker with the consignment view's columns.

#include <QObject>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "hazard/HazardRecords.h"
#include "platform/Seams.h"

namespace ulvek {

struct TCMRItem {
  RawUTF8 ProdID;
  RawUTF8 Name;
  RawUTF8 AdrPack;  // reference of the ADR packaging row
  RawUTF8 Adr;      // reference of the ADR row
  double Packaging = 0;
  RawUTF8 Unit;
  double Density = 0;
  RawUTF8 Extra;  // not filled here
  TADRInfo ADRInfo;
};
using TCMRItems = std::vector<TCMRItem>;

class IConsignmentProducts {
 public:
  static constexpr const char* kSeamName = "ConsignmentProducts";
  class TNull;
  virtual ~IConsignmentProducts() = default;
  // Loads a product (by prod_id value, else by row id) of an item list into
  // items; its index there, -1 when not found.
  virtual int LoadCMRItem(TCMRItems& items, LoadData list, const RawUTF8& value, int64_t id) = 0;
  // Gives the picker window of the product control the consignment view's
  // column layout (picker: the pick list window; editor: the line editor).
  virtual void PrepareProductPicker(QObject* picker, QObject* editor) = 0;
};
class IConsignmentProducts::TNull final : public IConsignmentProducts {
 public:
  int LoadCMRItem(TCMRItems& items, LoadData list, const RawUTF8& value, int64_t id) override;  // -1
  void PrepareProductPicker(QObject* picker, QObject* editor) override;                         // nothing
};

}  // namespace ulvek
