#pragma once
// Connects the data module's dossier pool to the background handler (which
// adds arriving dossiers) and to the dossier requests (which read and drop
// stored ones). Called once at start-up; DisconnectDossierPool undoes it.

namespace ulvek {

void ConnectDossierPool();
void DisconnectDossierPool();

}  // namespace ulvek
