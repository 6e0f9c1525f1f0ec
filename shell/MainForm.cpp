// Placeholder: replaced wholesale by its owner.
#include "shell/MainForm.h"

namespace ulvek {

TMainForm* MainForm = nullptr;

TMainForm::TMainForm(QWidget* parent) : TUlvekAppForm(parent) { Loaded(); }
TMainForm::~TMainForm() = default;
void TMainForm::AfterCreate() {}
int64_t TMainForm::EnsureRestored() { return 0; }

}  // namespace ulvek
