#pragma once
// The classification wizard's previews: its document filled into the
// template of the report kind by the report engine and shown in the modal
// preview window.

namespace ulvek {

// Connects the wizard's previews (IWizardPreviews) to the engine and the preview window.
void ConnectWizardPreviews();

}  // namespace ulvek
