#pragma once
// The window whose control opened a pick list, as the list's tools read it:
// the water-hazard calculator takes the item editor's composition.

#include <vector>

namespace ulvek {

struct TItemInfoRecord;

class IPickHost {
 public:
  virtual ~IPickHost() = default;
  // The components of the opener's item as it holds them; none when it has
  // no composition.
  virtual const std::vector<TItemInfoRecord>* GetComposition() const = 0;
};

}  // namespace ulvek
