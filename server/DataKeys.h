#pragma once
// Item data keys: the stored key of every item value, its code table and its
// display form.

#include <QString>

#include "data/UlvekTypes.h"

namespace ulvek {

// The stored key for a control's text by the control kind letter ('D', 'E',
// 'I'); empty for other kinds and for an empty text.
RawUTF8 ControlTextToKey(char kind, const QString& text);

}  // namespace ulvek
