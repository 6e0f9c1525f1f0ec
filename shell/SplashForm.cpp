// Placeholder: replaced wholesale by its owner.
#include "shell/SplashForm.h"

#include <QLabel>

namespace ulvek {

TSplashForm* SplashForm = nullptr;

TSplashForm::TSplashForm(QWidget* parent) : QWidget(parent) {
  initLbl_ = new QLabel(this);
  pctLabel_ = new QLabel(this);
}
TSplashForm::~TSplashForm() = default;
void TSplashForm::Step() {}
void TSplashForm::SetInitText(const QString& text) { initLbl_->setText(text); }
QString TSplashForm::InitText() const { return initLbl_->text(); }
QString TSplashForm::ProgressText() const { return pctLabel_->text(); }

}  // namespace ulvek
