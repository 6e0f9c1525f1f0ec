// PLACEHOLDER: replaced by the item-file work; must not land as it is.
#include "server/ItemFiles.h"

namespace ulvek {

QString GetItemFile(const QObject*, const QString&, const QString&, const RawUTF8&, TMessageTargetPtr, int,
                    const QString&) {
  return {};
}

}  // namespace ulvek
