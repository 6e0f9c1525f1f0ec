/*
 * Lets the program's editor registry open the text-template form for two tables: the registered
 * factory wraps each new form in an editor object, which runs it modally and then hands over the
 * rows it saved.
 */
#include "modules/templates/forms/TemplateEditorConnection.h"

#include <QPointer>

#include "data/base/DialogResult.h"
#include "modules/templates/forms/MSDSTemplateForm.h"
#include "views/widgets/EditorRegistry.h"

namespace ulvek {
namespace {

class TTemplateEditor final : public IRecordEditor {
 public:
  explicit TTemplateEditor(const TEditorArgs& a)
      : form_(new TMSDSTemplateForm(a.Owner, TemplateKindOfTable(a.Table) == TTextTemplateKind::EmergencyCard, a.Schema,
                                    a.ID)) {}
  // The pointer turns null if the form was destroyed elsewhere, so this never deletes it twice.
  ~TTemplateEditor() override { delete form_.data(); }
  bool Ready() const override { return form_ && form_->Ready(); }
  bool ShowModal() override {
    if (!form_) return false;
    form_->ShowModal();
    // Tested again because the form can be destroyed while its modal loop runs; that counts as not
    // accepted.
    return form_ && form_->ModalResult() == mrDialogOk;
  }
  TUpdateRecordArray ChangedRows() const override { return form_ ? form_->SavedRecords : TUpdateRecordArray{}; }

 private:
  QPointer<TMSDSTemplateForm> form_;
};

class TTemplateEditorFactory final : public IRecordEditorFactory {
 public:
  std::unique_ptr<IRecordEditor> Create(const TEditorArgs& args) override {
    return std::make_unique<TTemplateEditor>(args);
  }
};

}  // namespace

void RegisterTemplateEditor(TEditorRegistry& registry) {
  // One factory serves both tables, since each editor derives its template kind from the table in
  // its arguments.
  auto factory = std::make_shared<TTemplateEditorFactory>();
  registry.RegisterTable(ldMSDSTemplateData, factory);
  registry.RegisterTable(ldECard, factory);
}

void ConnectTemplateEditor() {
  if (TEditorRegistry* registry = ProgramEditorRegistry()) RegisterTemplateEditor(*registry);
}

}  // namespace ulvek
