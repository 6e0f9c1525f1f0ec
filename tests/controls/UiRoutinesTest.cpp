/*
 * Exercises the helpers that windows share: the copy entry of popup menus, remembered folders,
 * info links, header lines, text measuring and wrapping, focus, the file check of the desktop
 * opener, input flushing and the edit popup menu. Tests that need translations or stored rows use
 * a store fixture, which makes its store and state process-wide and adds Czech captions; the
 * others work on bare widgets. A typical test calls a helper and reads the effect back from the
 * widget, the clipboard or a fake opener. Where layout or queued input matters, the test runs the
 * event loop itself before it checks.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUrl>
#include <thread>

#include "controls/AlignLayout.h"
#include "controls/EditPopupMenu.h"
#include "controls/HtmlViewer.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/WindowUtils.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "platform/Messages.h"
#include "server/LanguageLists.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/SeamFakes.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Provides the translations on which the expected captions rest. The helpers take neither store
// nor state as arguments, so both are installed globally after the base has created them and
// cleared before it removes them.
class UiRoutinesTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetAllData(all.get());
    SetAppState(state.get());
    TBasicData* tr = Open(ldTranslator);
    Insert(tr, 1, {{"n", "copy_item"}, {"t", "Kopírovat"}, {"v", json::array({"Kopírovat", "Kopírovat vše"})}}, "CZ");
    Insert(tr, 2, {{"n", "revision"}, {"t", "Revize"}}, "CZ");
    Insert(tr, 3, {{"n", "date"}, {"t", "Datum vydání"}}, "CZ");
    Insert(tr, 4, {{"n", "typ"}, {"t", "Typ"}}, "CZ");
  }
  void TearDown() override {
    SetAppState(nullptr);
    SetAllData(nullptr);
    StoreFixture::TearDown();
  }
};

TEST_F(UiRoutinesTest, CopyEntryCaptionAndReplacement) {
  TUlvekMenuPopup menu;
  int firstClicks = 0;
  // The counter shows later that clicking the copy entry does not trigger a neighbouring item.
  menu.Items()->Add(QStringLiteral("Open"), [&](TMenuItem*) { ++firstClicks; });
  menu.Items()->Add(QStringLiteral("Edit"));
  const QString thirty = QStringLiteral("123456789012345678901234567890");
  // The text is trimmed before it is used. With exactly 30 characters it still fits into the
  // caption uncut, after the translated word and three spaces.
  AddCopyItemMenu(QStringLiteral("  ") + thirty + QStringLiteral(" "), &menu);
  ASSERT_EQ(menu.Items()->Count(), 4);
  EXPECT_TRUE(menu.Items()->Item(2)->IsSeparator());
  TMenuItem* entry = menu.Items()->Item(3);
  EXPECT_EQ(entry->Caption, QStringLiteral("Kopírovat   ") + thirty);
  EXPECT_EQ(entry->Tag, kCopyItemTag);
  EXPECT_EQ(entry->Hint, thirty);

  // Twice: still one separator and one entry at the end.
  const QString thirtyOne = thirty + QStringLiteral("X");
  AddCopyItemMenu(thirtyOne, &menu);
  ASSERT_EQ(menu.Items()->Count(), 4);
  EXPECT_TRUE(menu.Items()->Item(2)->IsSeparator());
  entry = menu.Items()->Item(3);
  // One character more than 30 shortens the caption to 27 characters plus three dots, which is 30
  // again. The hint keeps the full text.
  EXPECT_EQ(entry->Caption, QStringLiteral("Kopírovat   ") + thirty.left(27) + QStringLiteral("..."));
  EXPECT_EQ(entry->Hint, thirtyOne);

  // The click copies the whole text, not the shortened caption.
  entry->Click();
  EXPECT_EQ(QApplication::clipboard()->text(), thirtyOne);
  EXPECT_EQ(firstClicks, 0);

  // An empty text only removes the old entry.
  AddCopyItemMenu(QStringLiteral("   "), &menu);
  // The separator goes together with the entry, which leaves the two original items.
  EXPECT_EQ(menu.Items()->Count(), 2);
}

TEST_F(UiRoutinesTest, RecentFoldersRoundTrip) {
  Open(ldLocalIni);
  // The fallback when the row or the key is missing is the current folder, with a trailing
  // delimiter like the stored paths.
  const QString current = IncludeTrailingDelimiter(QDir::currentPath());
  EXPECT_EQ(GetRecentOpenFolder("import"), current);  // no row
  SetRecentOpenFolder("import", QStringLiteral("/data/in/"));
  SetRecentOpenFolder("export", QStringLiteral("/data/out/"));
  SetRecentOpenFolder("import", QStringLiteral("/data/in2/"));
  EXPECT_EQ(GetRecentOpenFolder("import"), QStringLiteral("/data/in2/"));
  EXPECT_EQ(GetRecentOpenFolder("export"), QStringLiteral("/data/out/"));
  EXPECT_EQ(GetRecentOpenFolder("other"), current);
  SetRecentOpenFolder("n", QStringLiteral("/x/"));  // never renames the row
  // Keys are compared in order here. The second import value therefore has to replace the first in
  // its place, ahead of export, and n must still hold the name of the row.
  const json row = all->GetLocalIni("recentopenfiles");
  EXPECT_EQ(row, json::parse(R"({"n":"recentopenfiles","import":"/data/in2/","export":"/data/out/"})"));
}

TEST_F(UiRoutinesTest, InfoLinksOpenOnlyWebAddresses) {
  QStringList opened;
  // The fake takes the place of the real opener, so addresses are only recorded and no program
  // starts.
  test::TFaked<test::TFakeDesktopOpener> opener;
  opener->OnOpen = [&](const QString& t) { opened << t; };
  OpenInfoLink("web");  // no row: nothing
  EXPECT_TRUE(opened.isEmpty());
  QTemporaryDir dir;
  // The file really exists and lies in the program's own temporary folder, so the refusal of the
  // local entry below is due neither to a missing file nor to its location.
  state->TempPath = (dir.path() + "/").toStdString();
  QFile doc(dir.path() + "/readme.pdf");
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
  doc.close();
  Insert(Open(ldInfo), 1,
         {{"n", "app"},
          {"web", "https://www.example.com/"},
          {"webdl", "HTTP://example.com/dl"},
          {"mail", "mailto:a@example.com"},
          {"file", "file:///etc/passwd"},
          {"local", (dir.path() + "/readme.pdf").toStdString()},
          {"script", "javascript:alert(1)"}});
  // Only http and https get through. The scheme is matched without regard to case, and the address
  // is handed on unchanged, so HTTP stays in capitals.
  for (const char* key : {"web", "webdl", "mail", "file", "local", "script", "missing"}) OpenInfoLink(key);
  EXPECT_EQ(opened, QStringList({"https://www.example.com/", "HTTP://example.com/dl"}));
}

TEST_F(UiRoutinesTest, SdsHeaderLineField) {
  // The caption part is ten characters wide: "Revize:" has seven and gets three spaces. "Datum
  // vydání" has twelve and is cut to ten, which leaves no place for the colon.
  EXPECT_EQ(SdsHeaderLine(1, "3", TTextContext{"CZ"}), QStringLiteral("Revize:   3"));
  EXPECT_EQ(SdsHeaderLine(0, "1.1.2024", TTextContext{"CZ"}),
            QStringLiteral("Datum vydá1.1.2024"));  // no room for the colon
  // An empty text context still finds the Czech caption.
  EXPECT_EQ(SdsHeaderLine(2, "x", TTextContext{}), QStringLiteral("Typ:      x"));
  // A number without a field gives an empty caption but keeps the colon and the value.
  EXPECT_EQ(SdsHeaderLine(7, "x", TTextContext{"CZ"}), QStringLiteral(":      x"));
}

TEST_F(UiRoutinesTest, MessageTableHook) {
  // Connecting changes a process-wide seam, and the snapshot puts the earlier connections back
  // when the test ends.
  TSeamsSnapshot keep;
  ConnectHtmlMessageTable();
  ASSERT_TRUE(TSeam<IHtmlMessageTable>::Connected());
  const auto table = TSeam<IHtmlMessageTable>::Get();
  EXPECT_TRUE(table->HtmlMessageTable(json::parse(R"({"l":"A","t":[{"a":"x"}]})"), -1, -1).contains("formheight"));
  const json doc = json::parse(R"({"l":"A","t":[{"a":"x"}]})");
  // Width and factor must pass through the seam unchanged, so the page equals one built directly
  // with the same values.
  EXPECT_EQ(table->HtmlMessageTable(doc, 800, 1.3), BuildHtmlMessageTable(doc.dump(), 800, nullptr, 1.3));
  // Guards against a hook that ignores its size arguments: the given sizes and -1 must not lead to
  // the same page.
  EXPECT_NE(table->HtmlMessageTable(doc, 800, 1.3), table->HtmlMessageTable(doc, -1, -1));
}

TEST(UiRoutines, HtmlViewerAndMenuItems) {
  QWidget form;
  form.resize(300, 200);
  THtmlViewer* viewer = CreateHtmlViewer(&form, &form, true, QMargins(4, 5, 6, 7));
  // The form is shown and events are processed first, because the viewer gets its final geometry
  // from the layout.
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(viewer->parentWidget(), &form);
  // The margins are left 4, top 5, right 6 and bottom 7, so 300 - 10 = 290 is left for the width
  // and 200 - 12 = 188 for the height.
  EXPECT_EQ(viewer->geometry(), QRect(4, 5, 300 - 10, 200 - 12));
  EXPECT_EQ(viewer->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(viewer->frameShape(), QFrame::NoFrame);

  // Both the program's own item class and Qt's action count as menu items; a widget and null do
  // not.
  TMenuItem item;
  QAction action(nullptr);
  EXPECT_TRUE(IsMenuItem(&item));
  EXPECT_TRUE(IsMenuItem(&action));
  EXPECT_FALSE(IsMenuItem(&form));
  EXPECT_FALSE(IsMenuItem(nullptr));
}

// --- window helpers ---

TEST(WindowUtils, FontsAndWidths) {
  // Windows font names are mapped to families of the desktop, regardless of case as "tahoma"
  // shows, while a name without a mapping comes back unchanged.
  EXPECT_EQ(DesktopFontFamily("Segoe UI"), "Sans Serif");
  EXPECT_EQ(DesktopFontFamily("tahoma"), "Sans Serif");
  EXPECT_EQ(DesktopFontFamily("Calibri"), "Carlito");
  EXPECT_EQ(DesktopFontFamily("DejaVu Serif"), "DejaVu Serif");
  // The value -500 stands for an argument that is not given: here the last one, further down the
  // point size as well, which then falls back to 8.
  const int w12 = TextWidthInFont("Hazard statement", "Segoe UI", 0, 12, -500);
  EXPECT_GT(w12, TextWidthInFont("Hazard statement", "Segoe UI", 0, 8, -500));
  // A negative last argument is a height in pixels. At 96 pixels per inch 12 points are 12 * 96 /
  // 72 = 16 pixels, so both ways give the same width.
  EXPECT_EQ(TextWidthInFont("Hazard statement", "Segoe UI", 0, 12, -16), w12);  // 12 pt = 16 px
  EXPECT_EQ(TextWidthInFont("Hazard statement", "Segoe UI", 0, -500, -500),
            TextWidthInFont("Hazard statement", "Segoe UI", 0, 8, -500));  // the default size
  // Bold text may be as wide as normal text in some fonts, so equality is allowed.
  EXPECT_GE(TextWidthInFont("Hazard statement", "Segoe UI", fsBold, 12, -500), w12);
  QFont f(DesktopFontFamily("Segoe UI"));
  f.setPixelSize(12);
  // The width never falls below 30, and text that is not JSON is treated like an empty list.
  EXPECT_EQ(MaxItemTextWidth("[]", f), 30);
  EXPECT_EQ(MaxItemTextWidth("not json", f), 30);
  EXPECT_EQ(MaxItemTextWidth(R"(["a","a much longer item text"])", f),
            std::max(30, QFontMetrics(f).horizontalAdvance("a much longer item text")));
}

TEST(WindowUtils, WrappingText) {
  EXPECT_EQ(WrapTextToWidth("short", 1000, 0), "short");
  const QString wrapped = WrapTextToWidth("one two three four five six seven eight", 40, 0);
  EXPECT_TRUE(wrapped.contains(QChar('\n')));
  // Turning the breaks back into spaces restores the sentence, so wrapping replaces spaces and
  // loses no word.
  EXPECT_EQ(QString(wrapped).replace(QChar('\n'), QChar(' ')), "one two three four five six seven eight");

  QString result;
  int lines = 0;
  WrapTextLines("short", "\n", " ", result, lines, 10);
  EXPECT_EQ(result, "short");
  EXPECT_EQ(lines, 1);
  // With a limit of 8, "aaa bbb" fits with its 7 characters and ccc starts a new line. The line
  // break already in the text is dropped without a space, which joins ccc and ddd.
  WrapTextLines("aaa bbb ccc\r\nddd", "|", " ", result, lines, 8);
  EXPECT_EQ(result, "aaa bbb|cccddd");
  EXPECT_EQ(lines, 2);
  // The quoted part has 11 characters and may exceed the limit of 6. The words after it fill a
  // line of exactly 6.
  WrapTextLines("say \"a b c d e\" now ok", "|", " ", result, lines, 6);
  EXPECT_EQ(result, "say|\"a b c d e\"|now ok");  // never broken inside quotes
  EXPECT_EQ(lines, 3);
}

TEST(WindowUtils, FillingComboLists) {
  TUlvekComboList combo;
  // The last argument selects the item. A number is an index, a text is looked up among the items,
  // and for a JSON array the expected choice is DE at index 2.
  FillComboList(&combo, R"(["CZ","EN","DE"])", QVariant(2));
  EXPECT_EQ(combo.Items(), QStringList({"CZ", "EN", "DE"}));
  EXPECT_EQ(combo.ItemIndex(), 2);
  FillComboList(&combo, R"(["CZ","EN","DE"])", QVariant(QStringLiteral("EN")));
  EXPECT_EQ(combo.ItemIndex(), 1);
  FillComboList(&combo, R"(["CZ","EN","DE"])", QVariant(QStringLiteral(R"(["DE","EN"])")));
  EXPECT_EQ(combo.ItemIndex(), 2);
  FillComboList(&combo, R"(["CZ","EN","DE"])", QVariant(QStringLiteral("PL")));
  EXPECT_EQ(combo.ItemIndex(), 0);  // not among the items: the first
  // A null list is accepted and ignored.
  FillComboList(nullptr, "[]", {});
}

TEST(WindowUtils, FocusAndOuterHeight) {
  QWidget form;
  form.resize(200, 200);
  auto* hidden = new QLineEdit(&form);
  auto* edit = new QLineEdit(&form);
  auto* disabled = new QLineEdit(&form);
  disabled->setEnabled(false);
  form.show();
  // Hidden only after the form is shown, so this field is an invisible child of a visible form.
  hidden->hide();
  SafeSetFocus(edit);
  EXPECT_EQ(form.focusWidget(), edit);
  // Hidden, disabled and null targets are skipped, so the focus stays where the first call put it.
  SafeSetFocus(hidden);
  SafeSetFocus(disabled);
  SafeSetFocus(nullptr);
  EXPECT_EQ(form.focusWidget(), edit);

  edit->setFixedHeight(21);
  EXPECT_EQ(ControlOuterHeight(edit), 21);
  SetAlign(edit, TAlign::alTop);
  SetAlignMargins(edit, QMargins(1, 4, 1, 6), true);
  // The outer height adds the top and bottom margins: 21 + 4 + 6 = 31. The left and right margins
  // of 1 do not count.
  EXPECT_EQ(ControlOuterHeight(edit), 31);
  EXPECT_EQ(ControlOuterHeight(nullptr), 0);
  EXPECT_FALSE(IsMouseOverControl(nullptr));
  EXPECT_FALSE(IsMouseButtonDown(2));
}

TEST(WindowUtils, DesktopOpenerRefusesProgramsAndScripts) {
  QTemporaryDir dir;
  // Creates a file and returns its path. The local QFile closes when the lambda returns, so the
  // content is on disk before IsDocumentFile reads it.
  auto make = [&](const QString& name, const QByteArray& content) {
    QFile f(dir.path() + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return f.fileName();
  };
  EXPECT_TRUE(IsDocumentFile(make("sheet.pdf", "%PDF-1.4\n")));
  EXPECT_TRUE(IsDocumentFile(make("notes.txt", "plain words\n")));
  EXPECT_FALSE(IsDocumentFile(make("run.sh", "#!/bin/sh\necho hi\n")));
  EXPECT_FALSE(IsDocumentFile(make("innocent.txt", "#!/bin/sh\necho hi\n")));  // a script by content
  EXPECT_FALSE(IsDocumentFile(make("tool.py", "print(1)\n")));
  EXPECT_FALSE(IsDocumentFile(make("app.desktop", "[Desktop Entry]\nExec=xterm\n")));
  EXPECT_FALSE(IsDocumentFile(make("prog.exe", "MZ")));
  QByteArray elf(64, '\0');
  // The literal is split after \x7f, since the E that follows would otherwise be read as a further
  // hex digit. The explicit length of 7 is the number of bytes replaced at the start.
  elf.replace(0, 7,
              QByteArray("\x7f"
                         "ELF\x02\x01\x01",
                         7));
  elf[16] = 2;  // an executable
  elf[18] = 0x3e;
  // The name ends in .pdf, so only the content can lead to the refusal.
  EXPECT_FALSE(IsDocumentFile(make("elf.pdf", elf)));
  EXPECT_FALSE(IsDocumentFile(dir.path()));
  EXPECT_FALSE(IsDocumentFile(dir.path() + "/missing.pdf"));
}

// Counts the key presses and mouse presses it gets.
class TInputCounter : public QWidget {
 public:
  // The counters rise only when an event is delivered, so an event dropped from the queue leaves
  // them at 0.
  int Keys = 0;
  int Clicks = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++Keys; }
  void mousePressEvent(QMouseEvent*) override { ++Clicks; }
};

TEST(WindowUtils, FlushingDropsOneKindOfInputAndKeepsMessagesFromThreads) {
  // Each row names the kind to flush and the counts left afterwards: flushing the keyboard loses
  // the key press but keeps the click, and flushing the mouse does the opposite.
  const struct {
    bool Mouse;
    int Keys, Clicks;
  } cases[] = {{false, 0, 1}, {true, 1, 0}};
  for (const auto& c : cases) {
    TInputCounter w;
    w.show();
    QObject receiver;
    int handled = 0;
    auto target = TMessageTarget::Attach(&receiver, [&](const TWindowMessage&) { return ++handled; });
    // messages of a worker wait in the queue beside the input
    std::thread worker([&] {
      for (int i = 0; i < 20; ++i) target->Post(1024 + i, i);
    });
    // Joining first guarantees that all 20 messages are queued before the input and before the
    // flush.
    worker.join();
    // Qt takes ownership of posted events, so they are created with new and not deleted here.
    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::postEvent(&w, new QMouseEvent(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    if (c.Mouse) FlushMouseMessages();
    else FlushKeyboardMessages();
    // Checked before the event loop runs: the flush itself must deliver the waiting messages, not
    // merely leave them queued.
    EXPECT_EQ(handled, 20) << c.Mouse;
    // Delivers whatever input survived the flush, so that the counters can show it.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Keys, c.Keys) << c.Mouse;
    EXPECT_EQ(w.Clicks, c.Clicks) << c.Mouse;
  }
}

// --- the edit popup menu ---

TEST(EditPopupMenu, StatesFollowTheField) {
  // A local menu, so handlers set here do not reach the shared one from EditPopupMenu().
  TEditPopupMenu menu;
  QWidget form;
  auto* edit = new TUlvekEdit(&form);
  auto visible = [&](TEditMenuItem i) { return menu.MenuItem(i)->Visible; };
  auto enabled = [&](TEditMenuItem i) { return menu.MenuItem(i)->Enabled; };

  edit->SetEditType(TEditControlType::AEText);
  // Visibility and enabling are worked out in Prepare, so it is called again after each change to
  // the field or to a handler.
  menu.Prepare(edit);
  EXPECT_FALSE(enabled(emCopy));  // no text
  EXPECT_FALSE(enabled(emCut));
  EXPECT_TRUE(enabled(emPaste));
  EXPECT_FALSE(visible(emCopyAll));
  EXPECT_FALSE(visible(emTranslate));

  edit->setText(QStringLiteral("abc"));
  edit->SetEditType(TEditControlType::AEReadOnly);
  menu.Prepare(edit);
  EXPECT_TRUE(enabled(emCopy));
  EXPECT_FALSE(enabled(emPaste));
  EXPECT_FALSE(enabled(emCut));
  EXPECT_FALSE(enabled(emBack));
  EXPECT_FALSE(enabled(emRemove));

  edit->SetEditType(TEditControlType::AETranslator);
  menu.Prepare(edit);
  EXPECT_TRUE(visible(emCopyAll));
  EXPECT_FALSE(visible(emTranslate));  // no handler yet
  // A handler is what makes a translation item appear. Only this item gets one, so emAddTranslated
  // stays hidden although the field type allows it.
  menu.MenuItem(emTranslate)->OnClick = [](TMenuItem*) {};
  menu.Prepare(edit);
  EXPECT_TRUE(visible(emTranslate));
  EXPECT_FALSE(visible(emAddTranslated));

  // Any other control counts as a translator field; a memo never offers "Copy all".
  QPlainTextEdit memo(&form);
  menu.Prepare(&memo);
  EXPECT_FALSE(visible(emCopyAll));
  EXPECT_TRUE(visible(emTranslate));
  memo.setReadOnly(true);
  memo.setPlainText(QStringLiteral("x"));
  menu.Prepare(&memo);
  EXPECT_FALSE(enabled(emPaste));
  EXPECT_TRUE(enabled(emCopy));

  // Items in menu order with separators after Back, Remove and Select All.
  QStringList captions;
  // Hidden items are part of the list too, so the order can be checked in full whatever the last
  // Prepare did.
  for (int i = 0; i < menu.Items()->Count(); ++i) captions << menu.Items()->Item(i)->Caption;
  EXPECT_EQ(captions, QStringList({"Back", "-", "Cut", "Copy", "Paste", "Remove", "-", "Select All", "-", "Copy all",
                                   "Translate", "Add And Translate"}));
  EXPECT_EQ(menu.MenuItem(emCopyAll)->objectName(), "popup_copyall");
}

TEST(EditPopupMenu, ActionsOnTheField) {
  TEditPopupMenu menu;
  QWidget form;
  auto* first = new TUlvekEdit(&form);
  first->LabelCaption()->setText(QStringLiteral("Name"));
  first->setText(QStringLiteral("Acetone"));
  auto* second = new TUlvekEdit(&form);
  second->LabelCaption()->setText(QStringLiteral("CAS"));
  second->setText(QStringLiteral("67-64-1"));
  new QLineEdit(&form);  // not a typed edit: left out of "Copy all"

  // Prepare fixes the field on which the later clicks act.
  menu.Prepare(first);
  menu.MenuItem(emSelectAll)->Click();
  EXPECT_EQ(first->selectedText(), QStringLiteral("Acetone"));
  menu.MenuItem(emCopy)->Click();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Acetone"));
  // Remove works on the selection made by Select All above, which copying left in place; Back then
  // undoes the deletion.
  menu.MenuItem(emRemove)->Click();
  EXPECT_EQ(first->text(), QString());
  menu.MenuItem(emBack)->Click();
  EXPECT_EQ(first->text(), QStringLiteral("Acetone"));
  menu.MenuItem(emCopyAll)->Click();
  // Each typed edit of the form contributes its caption, a tab and its text. The lines are joined
  // with CR LF, and none follows the last one.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Name\tAcetone\r\nCAS\t67-64-1"));

  // This function changes the shared menu, not the local one, so the captions are read through
  // EditPopupMenu().
  SetEditMenuTranslateCaptions(QStringLiteral("Přeložit (EN)"), QStringLiteral("Přidat (EN)"));
  EXPECT_EQ(EditPopupMenu().MenuItem(emTranslate)->Caption, QStringLiteral("Přeložit (EN)"));
  EXPECT_EQ(EditPopupMenu().MenuItem(emAddTranslated)->Caption, QStringLiteral("Přidat (EN)"));
}

}  // namespace
}  // namespace ulvek
