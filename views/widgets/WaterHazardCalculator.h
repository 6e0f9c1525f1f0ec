#pragma once
// The water-hazard class calculator of the list of water-hazard classes: the
// button of that list works out the class of the item whose editor opened
// the list, asks, and checks the class's row.

namespace ulvek {

// Registers the calculator as the lists' tool "wgk".
void ConnectWaterHazardCalculator();

}  // namespace ulvek
