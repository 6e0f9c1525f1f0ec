#pragma once
// A table view that only says what it shows: visible, in the plain mode, with
// a fixed row count. Tests derive from it to watch what they need (saving,
// lifetime).

#include <cstdint>

#include "data/store/VTFormList.h"

namespace ulvek::test {

struct TFakeVTForm : IVTForm {
  explicit TFakeVTForm(int table, int64_t rows = 0) : table_(table), rows_(rows) {}
  int Table() const override { return table_; }
  int Mode() const override { return 0; }
  bool IsVisible() const override { return true; }
  bool FreeOnCloseRequested() const override { return false; }
  int64_t RowCount() const override { return rows_; }
  void Reload(const RawUTF8&, int) override {}
  void WaitForRefresh(int) override {}
  int table_;
  int64_t rows_;
};

}  // namespace ulvek::test
