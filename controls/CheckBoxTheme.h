#pragma once
// The colours a check box draws its mark with (mark, field, disabled,
// modified, links), apart from its font and palette. A box with an HTML
// caption draws no text of its own: inside a container that carries the UI
// font it needs neither a font nor a palette of its own, and a page of
// hundreds of such boxes spares each a font and palette change.

#include "data/base/UlvekColors.h"

namespace ulvek {

class TUlvekCheckBox;

void StyleCheckBoxColors(const TUlvekColors& theme, TUlvekCheckBox* box);

}  // namespace ulvek
