/*
 * Empties the temporary work table first, then fills in the mail types.
 */
#include "hazard/Infomail.h"

#include "hazard/DossierGrids.h"
#include "hazard/VisualDataPrepare.h"

namespace ulvek {

void TInfoMailClass::RefreshMailTypes() {
  ReplaceWorkTable(ldTemp, {});
  FillInfoMailTypes({});
}

}  // namespace ulvek
