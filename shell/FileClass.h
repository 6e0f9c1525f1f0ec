#pragma once
// The open register files of the data screen (one tab each, with its grid)
// and the recently opened ones: rows "recentfile" of the local settings
// table, at most six per customer, shown as the home screen's file tiles.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/settings/UserRights.h"
#include "views/widgets/FileGridHost.h"

class QWidget;

namespace ulvek {

class TAllData;
class TMetroClass;
class TUlvekHTMLPanel;
class TUlvekTab;
class TUlvekTabSet;
struct TUser;

// One open register file.
struct TFileTab {
  LoadData Table = ldNone;  // its item table, ldtable0..ldtable49
  RawUTF8 FileKey;          // the "name" of its FILES row
  int64_t CompanyId = 0;    // the "no" of its FILES row
  int64_t FileId = 0;
  TUlvekTab* Tab = nullptr;
  IFileGrid* Grid = nullptr;
};

// A recent-file row of the local settings table.
struct TRecentFile {
  int64_t RowId = 0;
  RawUTF8 Customer;       // "lic"
  int64_t CompanyId = 0;  // "fid"
  RawUTF8 FileKey;        // "lfile"
};

constexpr int kRecentFileTiles = 6;

// Stores the recent-file row of a file (replacing the row of the same file
// key); when more than five rows of the customer were kept before and none
// was replaced, the oldest of them is deleted. False when nothing was stored.
bool StoreRecentFile(TAllData& all, const RawUTF8& customer, int64_t companyId, const RawUTF8& fileKey);
// Every recent-file row, newest first.
std::vector<TRecentFile> ReadRecentFiles(TAllData& all);
// The rows a logged-in user sees: the customer's, of companies the user may
// access, at most max of them, newest first.
std::vector<TRecentFile> AcceptedRecentFiles(TAllData& all, const TUser& user, const RawUTF8& customer,
                                             size_t max = kRecentFileTiles);
// The font size of a tile by the length of the file name: up to 20
// characters 11, 21-23 10, 24-27 9, 28 and more 8.
int RecentTileFontSize(int nameLength);
// Drops characters from the end while the text is wider than maxWidth; a
// shortened text loses three more characters and ends with " ...".
QString ShortenToWidth(const QString& text, int maxWidth, const std::function<int(const QString&)>& width);

class TFileClass {
 public:
  explicit TFileClass(TMetroClass* metro);
  ~TFileClass();
  TFileClass(const TFileClass&) = delete;
  TFileClass& operator=(const TFileClass&) = delete;

  // A grid has opened the register file of an item table: adds its tab and activates it.
  TUlvekTab* OpenTab(LoadData table, IFileGrid* grid);
  // Remembers and closes every open file.
  void CloseAll();
  IFileGrid* GridOfTab(int tabIndex) const;
  int TabIndexOfFile(int64_t fileId) const;
  int IndexOfTab(const TUlvekTab* tab) const;
  // Closes one file (-1: the active tab); true when the tab set may drop the tab.
  bool CloseFile(int tabIndex);
  // Closes the filter bar of a file's grid (-1: the active tab) when a filter is active.
  bool CloseActiveFilter(int tabIndex);
  void RefreshRecentFiles();
  void RememberRecentFile(const TFileTab& file);
  void TabChanging(int fromTab, int toTab, bool& allowChange);
  void TabClose(int tabIndex, bool& allow);
  // Fills one tile; false when the file no longer exists (the tile is hidden
  // and the row deleted).
  bool FillRecentFileTile(const RawUTF8& fileKey, TUlvekHTMLPanel* tile, int64_t rowId, int64_t companyId);

  int Count() const { return static_cast<int>(files_.size()); }
  const std::vector<TFileTab>& Files() const { return files_; }
  const TFileTab& Current() const { return current_; }
  const std::vector<TUlvekHTMLPanel*>& Tiles() const { return tiles_; }
  TUlvekTabSet* TabSet() const { return tabSet_; }

 private:
  const TFileTab* FileOfTab(int tabIndex) const;

  TMetroClass* metro_;
  TUlvekTabSet* tabSet_ = nullptr;
  TFileTab current_;
  std::vector<TFileTab> files_;
  std::vector<TUlvekHTMLPanel*> tiles_;
  QObject listener_;  // its connections end with this object
};

}  // namespace ulvek
