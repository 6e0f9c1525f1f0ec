#pragma once
// The editors the editable list opens, as one registry: the subsystems that
// own an editor register a factory for the tables (or the editor kinds) it
// serves, and the record editor stands in for every table without one of its
// own. The list asks the registry for the editor of a row, shows it and reads
// what it needs afterwards; a table whose editor is not part of this build
// gets none, and the list says so. The same registry gives the copy of a row
// and the further windows of a list (bulk operations, the water-hazard
// calculator).

#include <QString>
#include <map>
#include <memory>
#include <mutex>

#include "data/base/UlvekTypes.h"
#include "data/store/UpdateRecord.h"
#include "platform/Seams.h"
#include "views/EditListRules.h"

class QObject;
class QWidget;

namespace ulvek {

class TBasicData;

// What an editor is made with.
struct TEditorArgs {
  QWidget* Owner = nullptr;  // the list's host: the list, or the panel that embeds it
  int Table = ldNone;
  int Flags = 0;             // the editor flags of the table
  TBasicData* DataSet = nullptr;
  QString Title;
  RawUTF8 Schema;
  int64_t ID = -1;           // -1: a new row
  int Mode = 0;              // the sender's mode (the company's extra functions)
  bool Mixture = false;      // the substance catalogue's "add a mixture"
  uint16_t QueryFlags = 0;   // the list's query flags
};

// An editor as the list sees it.
class IRecordEditor {
 public:
  virtual ~IRecordEditor() = default;
  // Its record loaded (or its dialog is ready): only then it is shown.
  virtual bool Ready() const = 0;
  // Shows it modally: true when it ended with Ok.
  virtual bool ShowModal() = 0;
  // The rows its save changed.
  virtual TUpdateRecordArray ChangedRows() const { return {}; }
  // The row is no longer on the central server.
  virtual bool RowGone() const { return false; }
  // Whether the list treats it as a record editor (Ok, changes, row gone) or
  // as a dialog of its own that needs no more than to be shown.
  virtual bool IsRecordEditor() const { return true; }
};

class IRecordEditorFactory {
 public:
  virtual ~IRecordEditorFactory() = default;
  virtual std::unique_ptr<IRecordEditor> Create(const TEditorArgs& args) = 0;
};

// The copy of a row (register files: their copy; any other table: the copy of an item).
struct TCopyArgs {
  QWidget* Owner = nullptr;
  int Table = ldNone;
  int64_t ID = -1;
  uint16_t QueryFlags = 0;
};
class IRowCopier {
 public:
  virtual ~IRowCopier() = default;
  // Runs the copy; true when a row was copied.
  virtual bool Copy(const TCopyArgs& args) = 0;
};

// A further window of a list: "multi" (bulk operations, with the menu item's
// tag and captions) and "wgk" (the water-hazard calculator).
struct TListToolArgs {
  QWidget* List = nullptr;
  QWidget* Host = nullptr;  // the window whose control opened the list (pick lists)
  int Tag = 0;
  QString Caption, ItemCaption;
};
class IListTool {
 public:
  virtual ~IListTool() = default;
  virtual void Open(const TListToolArgs& args) = 0;
};

class IRecordEditors {
 public:
  static constexpr const char* kSeamName = "RecordEditors";
  class TNull;
  virtual ~IRecordEditors() = default;
  // The editor of a row, by table and sender; none when not in this build.
  virtual std::unique_ptr<IRecordEditor> CreateEditor(TEditorKind kind, const TEditorArgs& args) = 0;
  virtual IRowCopier* Copier(int table) = 0;
  virtual IListTool* Tool(const RawUTF8& name) = 0;
};

// No editors at all: every request says it is not available.
class IRecordEditors::TNull final : public IRecordEditors {
 public:
  std::unique_ptr<IRecordEditor> CreateEditor(TEditorKind kind, const TEditorArgs& args) override;
  IRowCopier* Copier(int table) override;
  IListTool* Tool(const RawUTF8& name) override;
};

// The registry: factories by table, then by editor kind, then the default
// (only for the kind that the record editor serves).
class TEditorRegistry final : public IRecordEditors {
 public:
  void RegisterTable(int table, std::shared_ptr<IRecordEditorFactory> factory);
  void RegisterKind(TEditorKind kind, std::shared_ptr<IRecordEditorFactory> factory);
  void SetDefault(std::shared_ptr<IRecordEditorFactory> factory);
  void RegisterCopier(int table, std::shared_ptr<IRowCopier> copier);  // ldNone: every table without its own
  void RegisterTool(const RawUTF8& name, std::shared_ptr<IListTool> tool);

  std::unique_ptr<IRecordEditor> CreateEditor(TEditorKind kind, const TEditorArgs& args) override;
  IRowCopier* Copier(int table) override;
  IListTool* Tool(const RawUTF8& name) override;
  // Whether a factory serves the table with this kind.
  bool Serves(TEditorKind kind, int table) const;

 private:
  std::shared_ptr<IRecordEditorFactory> Find(TEditorKind kind, int table) const;
  mutable std::mutex mutex_;
  std::map<int, std::shared_ptr<IRecordEditorFactory>> tables_;
  std::map<TEditorKind, std::shared_ptr<IRecordEditorFactory>> kinds_;
  std::shared_ptr<IRecordEditorFactory> default_;
  std::map<int, std::shared_ptr<IRowCopier>> copiers_;
  std::map<RawUTF8, std::shared_ptr<IListTool>> tools_;
};

// The registry the program connected, when it is one (to add to it).
TEditorRegistry* ProgramEditorRegistry();

// The text that an editor (of a kind) is not available in this build.
QString EditorMissingText(TEditorKind kind);
QString CopyMissingText();
QString ToolMissingText(const RawUTF8& name);

}  // namespace ulvek
