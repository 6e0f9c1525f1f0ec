#pragma once
// The map picker as the company editor sees it: it shows the address on a
// map and answers the coordinate text the user picked. The window lives in
// the web-view library, which the program connects at its start; without
// it nothing is picked.

#include <QString>
#include <optional>

#include "platform/Seams.h"

class QWidget;

namespace ulvek {

struct TMapPickerAddress {
  QString Label;  // the address edit's label
  QString Postcode, Street, City;
};

class IMapPicker {
 public:
  static constexpr const char* kSeamName = "MapPicker";
  class TNull;
  virtual ~IMapPicker() = default;
  // Shows the picker modally; the picked coordinate text, none when cancelled.
  virtual std::optional<QString> Pick(QWidget* owner, const TMapPickerAddress& address) = 0;
};

class IMapPicker::TNull final : public IMapPicker {
 public:
  std::optional<QString> Pick(QWidget*, const TMapPickerAddress&) override { return std::nullopt; }
};

}  // namespace ulvek
