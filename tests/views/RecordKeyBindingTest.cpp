// The binding of a record's keys to a form's controls by name: the edit
// type by the column's type code, the labels and texts, the keys without a
// control left alone, and the form hearing of changes and of the focus as a
// user types and clicks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "controls/ControlRegistry.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "views/widgets/RecordKeyBinding.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

TEST(RecordKeyBindingTable, TheEditTypeFollowsTheColumnsTypeCode) {
  // type codes by their index: 0 none, 1 "c", 2 "m", 3 "l", 4 "ci", 5 "cb", 6 "cf", 7 "cfe", 9 "d", 255 unknown
  const std::tuple<uint8_t, LoadData, std::optional<TEditControlType>> cases[] = {
      {0, ldNone, TEditControlType::AEReadOnly},   {1, ldNone, TEditControlType::AEText},
      {2, ldNone, TEditControlType::AEText},       {3, ldClass, TEditControlType::AEButton},
      {3, ldNone, std::nullopt},                   {4, ldNone, TEditControlType::AEInteger},
      {6, ldNone, TEditControlType::AEFloat},      {7, ldNone, TEditControlType::AEExtendedFloat},
      {9, ldNone, TEditControlType::AEText},       {0x83, ldClass, TEditControlType::AEButton},
      {255, ldNone, TEditControlType::AEText},
  };
  for (const auto& [code, table, expected] : cases) EXPECT_EQ(BoundEditType(code, table), expected) << int(code);
}

TColumnInfo BindingColumn(const char* key, const char* caption, uint8_t code, int width = 0) {
  TColumnInfo c;
  c.Key = key;
  c.Caption = caption;
  c.TypeCode = code;
  c.DefinedWidth = width;
  return c;
}

TEST(RecordKeyBindingForm, KeysAreBoundByNameAndTheFormHearsTheUser) {
  QWidget form;
  form.resize(420, 300);
  auto edit = [&](const char* name, int top) {
    auto* e = new TUlvekEdit(&form);
    e->setObjectName(name);
    e->setGeometry(10, top, 200, 24);
    return e;
  };
  TUlvekEdit* name = edit("edt_n", 10);
  TUlvekEdit* count = edit("edt_count", 40);
  TUlvekEdit* stamp = edit("edt_stamp", 70);
  TUlvekEdit* klass = edit("edt_class", 100);
  TUlvekEdit* free = edit("edt_free", 130);
  auto* gps = new TUlvekMaskedEdit(&form);
  gps->setObjectName("edt_gps");
  gps->setGeometry(10, 160, 200, 24);
  auto* role = new TUlvekComboList(&form);
  role->setObjectName("cmb_role");
  role->setGeometry(10, 190, 200, 24);
  role->SetItems({"a", "b"});
  TColumnsInfo columns = {BindingColumn("n", "Název", 1, 40), BindingColumn("count", "Počet", 4),
                          BindingColumn("stamp", "Razítko", 0), BindingColumn("class", "Třída", 3),
                          BindingColumn("free", "Volný", 3)};
  const json doc = json::parse(
      R"({"n":"Firma","count":7,"stamp":"x","class":"","free":"text","gps":"","role":1,"nocontrol":"keep"})");
  std::vector<QWidget*> changed, entered;
  TKeyBindingEvents events;
  events.Changed = [&](QWidget* w) { changed.push_back(w); };
  events.Entered = [&](QWidget* w) { entered.push_back(w); };
  const std::vector<TBoundKey> bound = BindRecordKeys(&form, doc, &columns, events);

  std::vector<RawUTF8> keys;
  for (const TBoundKey& b : bound) keys.push_back(b.Key);
  EXPECT_EQ(keys, (std::vector<RawUTF8>{"n", "count", "stamp", "class", "free", "gps", "role"}));
  EXPECT_EQ(name->text(), "Firma");
  EXPECT_EQ(name->LabelCaption()->text(), QString::fromUtf8("Název"));
  EXPECT_EQ(name->placeholderText(), QString::fromUtf8("Název"));
  EXPECT_EQ(name->EditType(), TEditControlType::AEText);
  EXPECT_EQ(name->maxLength(), 40);
  EXPECT_EQ(count->text(), "7");
  EXPECT_EQ(count->EditType(), TEditControlType::AEInteger);
  EXPECT_EQ(stamp->EditType(), TEditControlType::AEReadOnly);
  EXPECT_EQ(klass->EditType(), TEditControlType::AEButton);
  EXPECT_EQ(AllControls().GetObject(klass)->ListID(), ldClass);
  // a code-list key without a data table keeps its text but no set-up
  EXPECT_EQ(free->text(), "text");
  EXPECT_EQ(free->EditType(), TEditControlType::AEText);
  EXPECT_EQ(role->ItemIndex(), -1) << "without its translator row the combo keeps its items unselected";
  EXPECT_GE(name->minimumWidth(), kBoundControlMinWidth);

  // the user: a click into the name and a typed letter
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTest::mouseClick(name, Qt::LeftButton);
  name->setFocus();
  QTest::keyClick(name, Qt::Key_End);
  QTest::keyClicks(name, "X");
  EXPECT_EQ(name->text(), "FirmaX");
  ASSERT_FALSE(entered.empty()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none")
                                << " children " << name->children().size();
  EXPECT_EQ(entered.back(), name);
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(changed.back(), name);
  // bound again: the form hears each change once
  changed.clear();
  BindRecordKeys(&form, doc, &columns, events);
  name->setFocus();
  QTest::keyClick(name, Qt::Key_End);
  QTest::keyClicks(name, "Y");
  EXPECT_EQ(changed.size(), 1u);
}

}  // namespace
}  // namespace ulvek
