#pragma once
// Pick lists: the button of an edit whose value comes from a list opens that
// list as a modal pick list (a form of the table views' form list), with the
// rows the edit holds checked, and writes the keys of the picked rows back
// into the edit's TControlData. What to show comes from the control's
// TControlData: the list, the field, the key column or fixed value, flags and
// the pick callbacks.

#include <QString>
#include <atomic>
#include <functional>

#include "data/base/UlvekTypes.h"
#include "platform/Seams.h"

class QObject;
class QWidget;

namespace ulvek {

class TAllData;
class TBasicData;
class TVTFormList;

// Table-form flags a pick sets and clears (their meaning belongs to the form).
namespace pickflags {
constexpr int kEditList = 1;  // the user may edit the list
constexpr int kPickMode = 2;  // picking (more than one row)
constexpr int kFilesOff = 4;  // cleared for the file list
constexpr int kFixedType = 0x400;
constexpr int kFilesList = 0x1000;
constexpr int kDocumentList = 0x1880;  // the list of a record's documents
// View flags.
constexpr int kViewSVHC = 0x100;
constexpr int kViewFixed = 0x200;
constexpr int kViewDistributor = 0x210;
}  // namespace pickflags

// The rule whether the logged-in user may edit a list: a pick then opens the
// list editable. Not connected: no list is editable in a pick.
class IListEditRights {
 public:
  static constexpr const char* kSeamName = "ListEditRights";
  class TNull;
  virtual ~IListEditRights() = default;
  virtual bool CanEditList(LoadData list) = 0;
};
class IListEditRights::TNull final : public IListEditRights {
 public:
  bool CanEditList(LoadData list) override;
};

class TStaticVTPick {
 public:
  TStaticVTPick() = delete;

  // The handler of a picker's button: opens the control's list as a pick
  // list and stores the picked keys in its DataText.
  static void EditButtonClick(QObject* sender);

  // True while a pick list is being opened: the editors collect the keys
  // typed meanwhile into TypeAheadText, which the list puts into its search.
  static bool PickOpening() { return opening_.load(); }
  static QString& TypeAheadText();

  // Whether the logged-in user may edit a list (IListEditRights).
  static bool MayEditList(LoadData list);

  // The form list the pick lists come from: the data module's; tests set
  // their own (nullptr: the data module's again).
  static void SetFormList(TVTFormList* list);
  static TVTFormList* FormList();

 private:
  static std::atomic<bool> opening_;
};

// Opens the list of the saved filters of a table, as a hidden picker of the
// owner does: every register file shares them (the table's name without its
// number), and their condition column is not shown. onSelect hears of the
// list window that opens.
void OpenSavedFilterList(QWidget* owner, LoadData table, TAllData* all, std::function<void(QObject*)> onSelect);

// The key a pick's fixed condition may use as a column name: [A-Za-z0-9_]+.
bool IsPickConditionKey(const RawUTF8& key);

}  // namespace ulvek
