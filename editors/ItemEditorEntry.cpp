/*
 * Puts the item window behind the editor registry: a factory builds an adapter that creates a
 * TItemForm from the arguments and owns it. The adapter tests its guarded pointer, passes the
 * calls on to the window and reports its result and saved rows. ChangedRows reads from the window,
 * so the rows must be taken before the adapter is destroyed. One factory instance serves the kind
 * and all the tables.
 */
#include "editors/ItemEditorEntry.h"

#include <QPointer>

#include "data/settings/State.h"
#include "data/store/DataSets.h"
#include "editors/ItemForm.h"
#include "views/widgets/EditorRegistry.h"

namespace ulvek {
namespace {

class TItemEditor final : public IRecordEditor {
 public:
  explicit TItemEditor(const TEditorArgs& a) : form_(new TItemForm(a.Owner, SchemaOf(a), a.ID, a.DataSet)) {}
  ~TItemEditor() override { delete form_.data(); }
  bool Ready() const override { return form_ && form_->Loaded; }
  bool ShowModal() override {
    if (!form_) return false;
    form_->ShowModal();
    // form_ is tested again because the QPointer turns null if the window is deleted while its
    // modal loop runs.
    return form_ && form_->ModalResult() == TItemForm::mrOk;
  }
  TUpdateRecordArray ChangedRows() const override { return form_ ? form_->SavedRecords : TUpdateRecordArray{}; }

 private:
  // A register item is edited in the customer's schema; a library row in its own.
  static RawUTF8 SchemaOf(const TEditorArgs& a) {
    if (!a.Schema.empty()) return a.Schema;
    // A new row (id -1) has no stored schema to ask for and takes the customer id below.
    if (a.DataSet && a.DataSet->Table == ldMSDS && a.ID > 0)
      if (RawUTF8 schema = a.DataSet->GetRowSchema(a.ID); !schema.empty()) return schema;
    tState* state = GetState();
    return state ? state->GetCustomerId() : RawUTF8();
  }
  QPointer<TItemForm> form_;
};

class TItemEditorFactory final : public IRecordEditorFactory {
 public:
  std::unique_ptr<IRecordEditor> Create(const TEditorArgs& args) override {
    return std::make_unique<TItemEditor>(args);
  }
};

}  // namespace

void RegisterItemEditor(TEditorRegistry& registry) {
  auto factory = std::make_shared<TItemEditorFactory>();
  registry.RegisterKind(TEditorKind::ekItem, factory);
  registry.RegisterTable(ldMSDS, factory);
  for (int t = ldtable0; t <= ldtable49; ++t) registry.RegisterTable(t, factory);
}

}  // namespace ulvek
