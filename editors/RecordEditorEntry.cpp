/*
 * Puts the record editor windows behind the IRecordEditor interface and makes them available
 * through one registry. ConnectRecordEditors fills that registry with a default factory and
 * factories for particular kinds, then hands it to the seam. The factories here create a form and
 * wrap it in TRecordEditor, which shows it and reports the outcome.
 */
#include "editors/RecordEditorEntry.h"

#include <QPointer>

#include "editors/EccsEditDetailForm.h"
#include "editors/EditDetailForm.h"
#include "editors/ItemEditorEntry.h"
#include "server/RequestState.h"
#include "views/widgets/EditorRegistry.h"

namespace ulvek {
namespace {

class TRecordEditor final : public IRecordEditor {
 public:
  explicit TRecordEditor(const TEditorArgs& a)
      : form_(new TvtEditDetailForm(a.Owner, a.Flags, a.DataSet, a.Title, a.Schema, a.ID)) {}
  // Takes over the form: the destructor deletes it, so the caller must not.
  explicit TRecordEditor(TvtEditDetailForm* form) : form_(form) {}
  ~TRecordEditor() override { delete form_.data(); }
  bool Ready() const override { return form_ && form_->RecordLoaded; }
  bool ShowModal() override {
    if (!form_) return false;
    form_->ShowModal();
    // The form is tested again because it can be destroyed while its modal loop runs; that counts
    // as not saved.
    return form_ && form_->ModalResult() == TvtEditDetailForm::mrOk;
  }
  TUpdateRecordArray ChangedRows() const override { return form_ ? form_->SavedRecords : TUpdateRecordArray{}; }
  // Other load failures leave both this and Ready false.
  bool RowGone() const override { return form_ && !form_->RecordLoaded && form_->LoadFailState == rsNA; }

 private:
  // Becomes null when the form is destroyed elsewhere, for instance by its owner, so the
  // destructor cannot delete it twice.
  QPointer<TvtEditDetailForm> form_;
};

class TRecordEditorFactory final : public IRecordEditorFactory {
 public:
  std::unique_ptr<IRecordEditor> Create(const TEditorArgs& args) override {
    return std::make_unique<TRecordEditor>(args);
  }
};

// The substance catalogue's own editor (a substance or, from "add a mixture", a mixture entry).
class TSubstanceEditorFactory final : public IRecordEditorFactory {
 public:
  std::unique_ptr<IRecordEditor> Create(const TEditorArgs& a) override {
    return std::make_unique<TRecordEditor>(
        new TvtEccsEditDetailForm(a.Owner, a.Flags, a.Mixture, a.DataSet, a.Title.trimmed(), a.Schema, a.ID));
  }
};

}  // namespace

void RegisterSubstanceEditor(TEditorRegistry& registry) {
  registry.RegisterKind(TEditorKind::ekSubstance, std::make_shared<TSubstanceEditorFactory>());
}

void RegisterRecordEditor(TEditorRegistry& registry) { registry.SetDefault(std::make_shared<TRecordEditorFactory>()); }

void ConnectRecordEditors() {
  auto registry = std::make_shared<TEditorRegistry>();
  RegisterRecordEditor(*registry);
  RegisterSubstanceEditor(*registry);
  RegisterItemEditor(*registry);
  TSeam<IRecordEditors>::Connect(registry);
}

}  // namespace ulvek
