#pragma once
// A store with the tables the composition records read: the substance
// catalogue and its info rows, Annex VI rows, hazard classes, list marks,
// SDS library, templates and translator rows.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/text/TextContext.h"
#include "server/DataKeys.h"
#include "tests/data/StoreFixture.h"

namespace ulvek::test {

class CatalogueFixture : public StoreFixture {
 protected:
  using json = nlohmann::ordered_json;

  void SetUp() override {
    StoreFixture::SetUp();
    SetAllData(all.get());
    SetAppState(state.get());
    SetDataKeySettings(true, false);
    savedFormat = LocalFormatSettings();
    SetLocalFormatSettings(EnglishFormatSettings());
  }
  void TearDown() override {
    SetLocalFormatSettings(savedFormat);
    SetAllData(nullptr);
    SetAppState(nullptr);
    StoreFixture::TearDown();
  }

  // The caller's language and formats in these tests: the store's language, English numbers.
  TTextContext Text() const { return {state->GetLanguage(), EnglishFormatSettings()}; }

  // A code table with its column keys and title.
  TBasicData* Table(LoadData t, std::vector<RawUTF8> columns, const RawUTF8& title = {}) {
    TBasicData* ds = Open(t);
    auto info = std::make_shared<TColumnsInfo>();
    for (auto& c : columns) {
      TColumnInfo column;
      column.Key = c;
      info->push_back(column);
    }
    SetTableTitle(*info, title);
    ds->Columns = info;
    return ds;
  }

  // Class ids 1 (Flam. Liq. 2), 2 (Skin Corr. 1A), 3 (Acute Tox. 4), 82 (STOT SE 3).
  void ClassRows() {
    TBasicData* cls = Table(ldClass, {"t", "cl"}, "Classes");
    Insert(cls, 1, {{"t", "Flammable"}, {"cl", "Flam. Liq. 2"}});
    Insert(cls, 2, {{"t", "Corrosive"}, {"cl", "Skin Corr. 1A"}});
    Insert(cls, 3, {{"t", "Acute"}, {"cl", "Acute Tox. 4"}});
    Insert(cls, 82, {{"t", "Single"}, {"cl", "STOT SE 3"}});
  }

  void Substance(int64_t id, const json& data) { Insert(Open(ldEccs), id, data); }
  void Info(int64_t id, const json& data) { Insert(Open(ldECCSInfo), id, data); }
  void Annex(int64_t id, const json& data) { Insert(Open(ldAnnex), id, data); }

  TFormatSettings savedFormat;
};

}  // namespace ulvek::test
