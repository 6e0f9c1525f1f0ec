#pragma once
// TCopyFrm: copies or moves one item of an open register file into a
// register file the user picks (or the one a drop names), with or without
// the item's workplaces and their amounts. The form is never shown itself:
// its panel goes into the values dialog, which asks the question. The copy
// is made by the central server ("copyitem"); its answer, the new row, is
// merged into the local tables.

#include <QWidget>
#include <cstdint>
#include <memory>

#include "views/CopyItemRequest.h"

namespace ulvek {

class TBasicData;
class TFileGrid;
class TSQLUlvekTableDB;
class TTableData;
class TUlvekCheckBox;
class TUlvekComboList;
class TUlvekGroupBox;
class TUlvekQuery;

class TCopyFrm : public QWidget {
  Q_OBJECT
 public:
  // target: the target file's items table, none when the user picks it.
  TCopyFrm(TFileGrid* owner, bool moveItem, int64_t itemId, TTableData* target, TTableData* source);
  ~TCopyFrm() override;

  // The longest wait for the synchronisation that brings the workplaces of a copy.
  static constexpr int kSyncWaitMs = 30000;
  static constexpr int kRequestTimeoutMs = 30000;

  // Runs the question and the request; true when the item was copied or moved.
  bool Execute();
  // The values dialog's creation: the file list takes the first input.
  void SetupQuery(TUlvekQuery* dialog);
  // The amounts go only with the workplaces: usable only while those are checked.
  void chck_aoufillClick();

  bool Exists = false;
  bool MoveItem = false;
  TBasicData* Source = nullptr;
  TTableData* Target = nullptr;
  int64_t ItemID = 0;
  TFileGrid* Grid = nullptr;
  // The text the last run showed at its end (the confirmation or the error).
  QString LastMessage;
  // The request data of the last run (empty when nothing was sent).
  nlohmann::ordered_json LastRequest;

  QWidget* cPanel = nullptr;
  TUlvekGroupBox* gb_targetfile = nullptr;
  TUlvekComboList* cmb_file = nullptr;
  TUlvekGroupBox* gb_aou = nullptr;
  TUlvekCheckBox* chck_aoufill = nullptr;
  TUlvekCheckBox* chck_aouvals = nullptr;

 private:
  QString TextOf(const char* key, const char* column) const;
  QString WaitText(const char* column) const;
  void ShowError(int code, const QStringList& parts);
  std::unique_ptr<TSQLUlvekTableDB> Texts;
  std::vector<RawUTF8> fileNames_;  // the file name of each entry of cmb_file
};

}  // namespace ulvek
