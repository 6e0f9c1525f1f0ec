/*
 * Keeps the objects that make record editors, copy rows and open further list windows, and looks
 * them up by table, editor kind or tool name. All of its maps share one mutex, and registering a
 * null pointer under a key removes that key's entry. Copier and Tool return raw pointers that the
 * registry goes on owning, so such a pointer lasts only while its entry stays registered. The null
 * variant logs each request and returns nothing, and the text functions word the message the user
 * sees instead.
 */
#include "views/widgets/EditorRegistry.h"

#include "data/base/SeamLog.h"

namespace ulvek {

std::unique_ptr<IRecordEditor> IRecordEditors::TNull::CreateEditor(TEditorKind, const TEditorArgs&) {
  LogSeamNotConnected(kSeamName);
  return nullptr;
}

IRowCopier* IRecordEditors::TNull::Copier(int) {
  LogSeamNotConnected(kSeamName);
  return nullptr;
}

IListTool* IRecordEditors::TNull::Tool(const RawUTF8&) {
  LogSeamNotConnected(kSeamName);
  return nullptr;
}

void TEditorRegistry::RegisterTable(int table, std::shared_ptr<IRecordEditorFactory> factory) {
  std::lock_guard g(mutex_);
  if (factory) tables_[table] = std::move(factory);
  else tables_.erase(table);
}

void TEditorRegistry::RegisterKind(TEditorKind kind, std::shared_ptr<IRecordEditorFactory> factory) {
  std::lock_guard g(mutex_);
  if (factory) kinds_[kind] = std::move(factory);
  else kinds_.erase(kind);
}

void TEditorRegistry::SetDefault(std::shared_ptr<IRecordEditorFactory> factory) {
  std::lock_guard g(mutex_);
  default_ = std::move(factory);
}

void TEditorRegistry::RegisterCopier(int table, std::shared_ptr<IRowCopier> copier) {
  std::lock_guard g(mutex_);
  if (copier) copiers_[table] = std::move(copier);
  else copiers_.erase(table);
}

void TEditorRegistry::RegisterTool(const RawUTF8& name, std::shared_ptr<IListTool> tool) {
  std::lock_guard g(mutex_);
  if (tool) tools_[name] = std::move(tool);
  else tools_.erase(name);
}

std::shared_ptr<IRecordEditorFactory> TEditorRegistry::Find(TEditorKind kind, int table) const {
  std::lock_guard g(mutex_);
  // The table's own factory wins whatever the kind, so a table registered here never reaches the
  // factory of its kind.
  if (auto t = tables_.find(table); t != tables_.end()) return t->second;
  if (auto k = kinds_.find(kind); k != kinds_.end()) return k->second;
  // the record editor serves the tables that have no editor of their own
  return kind == TEditorKind::ekRecord ? default_ : nullptr;
}

bool TEditorRegistry::Serves(TEditorKind kind, int table) const { return Find(kind, table) != nullptr; }

std::unique_ptr<IRecordEditor> TEditorRegistry::CreateEditor(TEditorKind kind, const TEditorArgs& args) {
  // Find has dropped the lock when it returns, and the shared pointer keeps the factory alive, so
  // Create may call the registry itself without blocking on the non-recursive mutex.
  std::shared_ptr<IRecordEditorFactory> factory = Find(kind, args.Table);
  return factory ? factory->Create(args) : nullptr;
}

IRowCopier* TEditorRegistry::Copier(int table) {
  std::lock_guard g(mutex_);
  if (auto t = copiers_.find(table); t != copiers_.end()) return t->second.get();
  if (table == ldFiles) return nullptr;  // register files copy themselves, never as an item
  // The copier under ldNone stands in for every table without one of its own, ldFiles excepted.
  if (auto any = copiers_.find(ldNone); any != copiers_.end()) return any->second.get();
  return nullptr;
}

IListTool* TEditorRegistry::Tool(const RawUTF8& name) {
  std::lock_guard g(mutex_);
  auto t = tools_.find(name);
  return t != tools_.end() ? t->second.get() : nullptr;
}

TEditorRegistry* ProgramEditorRegistry() {
  if (!TSeam<IRecordEditors>::Connected()) return nullptr;
  // Null as well when the connected object is another implementation, so callers have to test the
  // result before registering anything.
  return dynamic_cast<TEditorRegistry*>(TSeam<IRecordEditors>::Get().get());
}

QString EditorMissingText(TEditorKind kind) {
  return QStringLiteral("The %1 editor is not available in this build.").arg(QString::fromLatin1(EditorKindName(kind)));
}

QString CopyMissingText() { return QStringLiteral("Copying this row is not available in this build."); }

QString ToolMissingText(const RawUTF8& name) {
  if (name == "wgk") return QStringLiteral("The water-hazard class calculator is not available in this build.");
  return QStringLiteral("Bulk operations are not available in this build.");
}

}  // namespace ulvek
