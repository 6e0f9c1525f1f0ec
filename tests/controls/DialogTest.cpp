/*
 * Checks the question, message, input and values dialogs by running them for real and answering
 * them from inside their modal loop. A test first queues an action with OnNextDialog and then
 * calls the function that shows the dialog; that call blocks until the action has pressed a button
 * or closed the dialog. The action copies what it sees into locals of the test, which are compared
 * after the call returns. Captions and numbered messages come from translator rows in the store
 * that the fixture makes current. The last tests cover the dialog pictures and the handing over of
 * mail, and show no dialog.
 */
#include "controls/UlvekDialog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "controls/AlignLayout.h"
#include "controls/AppImages.h"
#include "controls/DesktopMail.h"
#include "controls/HtmlViewer.h"
#include "controls/SvgEffects.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "server/RecordDocuments.h"
#include "tests/controls/DialogDriver.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ToolkitSeamFakes.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;
using test::ButtonCaptioned;
using test::Captions;
using test::ClickButton;
using test::OnNextDialog;

// What the test does in the dialog.
struct TAct {
  // Press looks a button up by its caption, while Escape and Enter send a key to the widget that
  // has the focus.
  enum THow { Press, Escape, Enter };
  // The defaults let a table row give just the way out, as in {TAct::Escape}.
  TAct(THow how, const QString& caption = {}, bool check = false) : How(how), Caption(caption), Check(check) {}
  THow How;
  QString Caption;  // the button to press
  bool Check;       // tick the verification box first
};

// Shows a question and acts on it; captions receives the button captions.
int RunQuery(const std::vector<int>& results, const TAct& act, QStringList* captions = nullptr,
             const RawUTF8& verify = {}, int defaultButton = 0) {
  // Must be queued before the dialog is shown, because ShowQueryDialog returns only when the
  // dialog is over. The act is captured by value; captions is a pointer, so its list has to live
  // until then.
  OnNextDialog([=](TUlvekQuery* d) {
    if (captions) *captions = Captions(d);
    if (act.Check && d->VerifyBox) d->VerifyBox->SetChecked(true);
    switch (act.How) {
      // A caption that is not there gives no click. The driver then closes the dialog, and the
      // result is that of a dialog closed without a button.
      case TAct::Press: ClickButton(ButtonCaptioned(d, act.Caption)); break;
      // The dialog itself gets the key when none of its widgets has the focus.
      case TAct::Escape: test::Key(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape); break;
      case TAct::Enter: test::Key(d->focusWidget(), Qt::Key_Return); break;
    }
  });
  return ShowQueryDialog("Smazat záznam?", "Mazání", results, nullptr, verify, dkQuestion, {}, defaultButton);
}

// Makes the store of the base fixture the current data for the dialogs. It is set after the base
// has been set up and cleared before the base is torn down, so the global pointer is not left
// pointing at a store that has gone.
class DialogTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetAllData(all.get());
  }
  void TearDown() override {
    SetAllData(nullptr);
    StoreFixture::TearDown();
  }
  // Adds translator rows, the key in n and the text in t. The ids go on from nextId, so several
  // calls within one test do not collide; a new test starts at 1 again, as it gets a new fixture.
  void Translate(std::initializer_list<std::pair<const char*, const char*>> rows) {
    TBasicData* tr = Open(ldTranslator);
    for (auto [n, t] : rows) Insert(tr, nextId++, {{"n", n}, {"t", t}}, "CZ");
  }
  int nextId = 1;
};

TEST_F(DialogTest, ButtonsFollowTheTableOrderWithFallbackCaptions) {
  const struct {
    std::vector<int> results;
    QStringList captions;
  } cases[] = {
      {{6, 7}, {"Ano", "Ne"}},
      {{7, 6}, {"Ano", "Ne"}},
      {{2, 1}, {"Ok", "Zrušit"}},
      {{2, 15, 7, 6, 1}, {"Ok", "Ano", "Ne", "Přepsat", "Zrušit"}},
      {{}, {"Ok"}},
      {{3}, {"Ok"}},  // a code without a button: the default Ok
  };
  // No translator rows exist here, so these are the fallback captions. The order is fixed by the
  // dialog: the codes 2, 15, 7, 6, 1 come out as the buttons for 1, 6, 7, 15, 2.
  for (const auto& c : cases) {
    QStringList captions;
    RunQuery(c.results, {TAct::Escape}, &captions);
    EXPECT_EQ(captions, c.captions) << c.results.size();
  }
}

TEST_F(DialogTest, CaptionsComeFromTheTranslator) {
  // There is no row for Ok, so that button keeps its fallback caption among the translated ones.
  Translate({{"yes", "Yes"}, {"no", "No"}, {"btn_cancel", "Cancel"}, {"overwrite", "Overwrite"}});
  QStringList captions;
  // The answer depends on the code behind the button and not on its wording: the translated
  // Overwrite still gives 15.
  EXPECT_EQ(RunQuery({2, 15, 7, 6, 1}, {TAct::Press, "Overwrite"}, &captions), 15);
  EXPECT_EQ(captions, QStringList({"Ok", "Yes", "No", "Overwrite", "Cancel"}));
}

TEST_F(DialogTest, ResultIsTheCodeOfThePressedButton) {
  const struct {
    std::vector<int> results;
    TAct act;
    int expected;
  } cases[] = {
      {{6, 7}, {TAct::Press, "Ano"}, 6},
      {{6, 7}, {TAct::Press, "Ne"}, 7},
      {{7, 6}, {TAct::Press, "Ano"}, 6},  // not the caller's first entry
      {{2, 1}, {TAct::Press, "Ok"}, 1},
      {{2, 1}, {TAct::Press, "Zrušit"}, 2},
      {{15, 2}, {TAct::Press, "Přepsat"}, 15},
      {{}, {TAct::Press, "Ok"}, 1},
      // Closed without a button: cancel, else no, else the last code.
      {{6, 7}, {TAct::Escape}, 7},
      {{7, 6}, {TAct::Escape}, 7},
      {{2, 1}, {TAct::Escape}, 2},
      {{1, 6}, {TAct::Escape}, 6},
      {{}, {TAct::Escape}, 1},
      // The verification box turns a confirmation into 14.
      {{1}, {TAct::Press, "Ok", true}, 14},
      {{6, 7}, {TAct::Press, "Ano", true}, 14},
      {{6, 7}, {TAct::Press, "Ne", true}, 7},
      {{2, 15}, {TAct::Press, "Přepsat", true}, 15},
  };
  int i = 0;
  for (const auto& c : cases) {
    // The box is offered in each case but ticked only where the row says so. Ticking changes the
    // answers 1 and 6 to 14, while 7 and 15 stay as they are. For Escape with {1, 6} there is
    // neither 2 nor 7, so the last code, 6, is the answer.
    EXPECT_EQ(RunQuery(c.results, c.act, nullptr, "Nezobrazovat"), c.expected) << "case " << i;
    ++i;
  }
}

TEST_F(DialogTest, ButtonsAreFoundByTheirAnswerAndByTheirTag) {
  // Shown in the order Ok, Ano, Ne, Přepsat, Zrušit. Tags count from 100 in that order, so 100
  // finds the first button and 104 the fifth.
  const std::vector<int> results = {2, 15, 7, 6, 1};
  const struct {
    int asked;
    QString caption;  // empty: no button
  } cases[] = {
      {mrDialogYes, "Ano"},      {mrDialogNo, "Ne"},  {mrDialogOk, "Ok"},       {mrDialogCancel, "Zrušit"},
      {mrDialogOverwrite, "Přepsat"}, {100, "Ok"},    {104, "Zrušit"},          {mrDialogNext, ""},
  };
  for (const auto& c : cases) {
    // The dash differs from each expected caption, so a lookup that found nothing cannot pass for
    // a match.
    QString found = "-";
    bool none = false;
    OnNextDialog([&](TUlvekQuery* d) {
      TUlvekSVGButton* b = d->getButton(c.asked);
      none = b == nullptr;
      if (b) found = b->Caption();
      // When the lookup finds nothing, Zrušit is pressed to end the dialog.
      ClickButton(b ? b : ButtonCaptioned(d, "Zrušit"));
    });
    // The answer is compared for codes below 100 only, since 100 and 104 are tags and the buttons
    // answer 1 and 2.
    const int answer = ShowQueryDialog("x", "", results);
    EXPECT_EQ(none, c.caption.isEmpty()) << c.asked;
    if (c.caption.isEmpty()) continue;
    EXPECT_EQ(found, c.caption) << c.asked;
    // pressing it gives its answer
    if (c.asked < 100) EXPECT_EQ(answer, c.asked);
  }
}

TEST_F(DialogTest, EnterPressesTheDefaultButton) {
  EXPECT_EQ(RunQuery({6, 7}, {TAct::Enter}), 6);  // 0: the first button
  // The default button is given by a position that starts at 0, so 1 means Ne. In this pair the
  // order of the codes and that of the buttons are the same.
  EXPECT_EQ(RunQuery({6, 7}, {TAct::Enter}, nullptr, {}, 1), 7);
  EXPECT_EQ(RunQuery({6, 7}, {TAct::Enter}, nullptr, {}, 9), 6);  // no such button: the first
}

TEST_F(DialogTest, VerificationBoxShownOnlyWithACaption) {
  // Both flags start with the value that fails, so a dialog that never appeared would be noticed.
  bool withBox = false, withoutBox = true;
  OnNextDialog([&](TUlvekQuery* d) {
    withBox = d->VerifyBox && d->VerifyBox->Caption() == "Nezobrazovat" && !d->VerifyBox->Checked();
    d->close();
  });
  ShowQueryDialog("x", "", {1}, nullptr, "Nezobrazovat");
  OnNextDialog([&](TUlvekQuery* d) {
    withoutBox = d->VerifyBox != nullptr;
    d->close();
  });
  ShowQueryDialog("x", "", {1});
  EXPECT_TRUE(withBox);
  EXPECT_FALSE(withoutBox);
}

TEST_F(DialogTest, ButtonClickHandlerCanKeepTheDialogOpen) {
  // Has no parent, so the test owns it. The dialog hands the control back instead of deleting it,
  // and it is deleted at the end.
  auto* control = new QWidget;
  control->resize(200, 50);
  int asked = 0;
  int resultWhenRefused = 0;
  // The first press makes asked 1 and canClose false, so the dialog stays; the second makes asked
  // 2 and lets it close.
  OnNextDialog([&](TUlvekQuery* d) {
    ClickButton(ButtonCaptioned(d, "Ok"));
    EXPECT_TRUE(d->isVisible());
    resultWhenRefused = d->ButtonResult;
    ClickButton(ButtonCaptioned(d, "Ok"));
  });
  std::unique_ptr<TJSONData> answer(ShowValuesDialog(nullptr, {1, 2}, control, "Hlavička", 0, dkQuestion, {},
                                                     [&](TUlvekQuery*, bool& canClose) { canClose = ++asked > 1; }));
  EXPECT_EQ(asked, 2);
  // After the refused press ButtonResult holds 100, a tag and not an answer; the code 1 appears
  // only in the final document.
  EXPECT_EQ(resultWhenRefused, 100);
  EXPECT_EQ(answer->GetObject(0)["result"], 1);
  delete control;
}

TEST_F(DialogTest, LongMessagesWidenTheDialog) {
  auto widthFor = [](const std::string& text) {
    int w = 0;
    OnNextDialog([&](TUlvekQuery* d) {
      w = d->width();
      d->close();
    });
    ShowQueryDialog(text, "", {1});
    return w;
  };
  std::string words;
  // 26 times three characters are 78, so the two texts have 80 and 81 characters and lie on either
  // side of the limit. The 60 letters W below stay under it and widen the dialog by their measured
  // width alone.
  for (int i = 0; i < 26; ++i) words += "ab ";
  const std::string text80 = words + "ab", text81 = words + "abc";
  ASSERT_EQ(text80.size(), 80u);
  EXPECT_EQ(widthFor(text80), 350);
  // 350 times 1.25 is 437.5, which rounds to 438.
  EXPECT_EQ(widthFor(text81), 438);  // a quarter wider, rounded
  // A word wider than the label widens it to fit.
  EXPECT_GT(widthFor(std::string(60, 'W')), 350);
}

TEST_F(DialogTest, MessageTextsAreShownAsPlainText) {
  QString shown;
  // Starts as Qt's default for labels, under which this text would be taken for rich text, so the
  // check below fails unless the dialog sets the format.
  Qt::TextFormat format = Qt::AutoText;
  OnNextDialog([&](TUlvekQuery* d) {
    shown = d->TextLabel->text();
    format = d->TextLabel->textFormat();
    d->close();
  });
  ShowQueryDialog("<b>Firma</b> & <i>spol</i>", "", {1});
  EXPECT_EQ(shown, "<b>Firma</b> & <i>spol</i>");
  EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(DialogTest, StatusLineKeepsOnlyBoldMarkup) {
  // Built directly and not shown, so no modal loop and no queued action are needed.
  TUlvekQuery d(nullptr);
  d.Prepare();
  // Short enough for the label (a wider text scrolls in the marquee instead).
  d.SetStatusText("<b>5</b> <img> & <a>x</a>");
  ASSERT_NE(d.StatusLabel, nullptr);
  // The bold tags survive; the brackets of the other tags and the ampersand become entities, so
  // they show as typed.
  EXPECT_EQ(d.StatusLabel->text(), "<b>5</b> &lt;img&gt; &amp; &lt;a&gt;x&lt;/a&gt;");
}

TEST_F(DialogTest, HtmlTextGetsAViewer) {
  // The size is read from comments in the text, with or without a colon after the word; a missing
  // one counts as 0.
  EXPECT_EQ(FormSizeFromText("<html>\n<!-- formwidth 250 -->\n<!-- formheight: 120 -->\n"), QSize(250, 120));
  EXPECT_EQ(FormSizeFromText("<html><p>x</p>"), QSize(0, 0));

  // The asked width of 250 comes out as 300, so there is a lower limit, while 420 is kept. The tag
  // is recognised in upper case too, and markup without an html tag remains plain text.
  const struct {
    std::string text;
    bool html;
    int width;
  } cases[] = {
      {"<html>\n<!-- formwidth 250 -->\n<p>Text</p></html>", true, 300},
      {"<HTML>\n<!-- formwidth 420 -->\n<p>Text</p></HTML>", true, 420},
      {"Plain <b>text</b>", false, 0},
  };
  for (const auto& c : cases) {
    THtmlViewer* viewer = nullptr;
    int width = 0;
    bool labelShown = true;
    OnNextDialog([&](TUlvekQuery* d) {
      // After the dialog has ended this pointer is compared with null and not followed, because
      // the viewer belonged to the dialog.
      viewer = qobject_cast<THtmlViewer*>(d->BodyControl.data());
      // The viewer moves 8 pixels left and grows by as much when shown.
      width = viewer ? viewer->width() - 8 : 0;
      labelShown = d->TextLabel->isVisible();
      d->close();
    });
    ShowQueryDialog(c.text, "", {1});
    EXPECT_EQ(viewer != nullptr, c.html) << c.text;
    EXPECT_EQ(width, c.width) << c.text;
    EXPECT_EQ(labelShown, !c.html) << c.text;
  }
}

TEST_F(DialogTest, LinksOpenOnlyThroughTheSafeOpenerForWebAndMail) {
  QStringList opened;
  test::TFaked<test::TFakeDesktopOpener> opener;
  opener->OnOpen = [&](const QString& target) { opened << target; };
  QTemporaryDir dir;
  const QString local = dir.path() + "/x.txt";
  // The file is created, so its path is refused for being a local path and not for being absent.
  QFile(local).open(QIODevice::WriteOnly);
  const QStringList links = {"https://example.com/a?b=1", "http://example.com",  "mailto:info@example.com",
                             "file:///etc/passwd",        "javascript:alert(1)", local,
                             "ftp://example.com/x"};
  OnNextDialog([&](TUlvekQuery* d) {
    auto* viewer = qobject_cast<THtmlViewer*>(d->BodyControl.data());
    ASSERT_NE(viewer, nullptr);
    // The signal is emitted directly, which sends the links through the dialog's handler without
    // any clicking in the page.
    for (const QString& l : links) emit viewer->HotSpotClick(l);
    d->close();
  });
  ShowQueryDialog("<html><a href='https://example.com'>x</a></html>", "", {1});
  // Three of the seven links get through, in the order they were sent.
  EXPECT_EQ(opened, QStringList({"https://example.com/a?b=1", "http://example.com", "mailto:info@example.com"}));
}

TEST_F(DialogTest, ExportButtonWithoutAnEngineTellsTheUser) {
  QStringList shownTexts;
  OnNextDialog([&](TUlvekQuery* d) {
    TUlvekSVGButton* exportButton = nullptr;
    // Found by its object name, which does not depend on the translation.
    for (TUlvekSVGButton* b : d->Buttons)
      if (b->objectName() == "btn_export") exportButton = b;
    ASSERT_NE(exportButton, nullptr);
    EXPECT_EQ(d->ReportSource, "{\"label\":\"Seznam látek\"}");
    auto* viewer = qobject_cast<THtmlViewer*>(d->BodyControl.data());
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->toPlainText().contains("label"));  // the description is not shown
    EXPECT_TRUE(viewer->toPlainText().contains("x"));
    // The message about it comes as a second dialog over this one.
    OnNextDialog(
        [&](TUlvekQuery* inner) {
          shownTexts << inner->MessageText;
          inner->close();
        },
        d);
    // The click returns only after the second dialog is over, so the action for it has to be
    // queued first. Passing d as the exception keeps that action from taking this dialog, which is
    // still visible.
    exportButton->Click();
    EXPECT_TRUE(d->isVisible());  // the dialog stays
    d->close();
  });
  ShowQueryDialog("<html><source>{\"label\":\"Seznam látek\"}</source><p>x</p></html>", "", {1});
  // An ASSERT, because the next line reads the first element.
  ASSERT_EQ(shownTexts.size(), 1);
  EXPECT_FALSE(shownTexts[0].isEmpty());
}

TEST_F(DialogTest, MessagesByNumberFromTranslatorRows) {
  TBasicData* tr = Open(ldTranslator);
  // Message 12 is the row named m12. The type counts as a message whether it is stored as the text
  // 4 or as the number 4; the row of type 2 is passed over.
  Insert(tr, 1, {{"typ", "4"}, {"n", "m12"}, {"t", "Smazat % položek?"}, {"c", "Mazání"}, {"v", "Nezobrazovat"}}, "CZ");
  Insert(tr, 2, {{"typ", "2"}, {"n", "m13"}, {"t", "Ovládací prvek"}}, "CZ");
  Insert(tr, 3, {{"typ", 4}, {"n", "m14"}, {"t", "Hotovo"}, {"c", "Info"}}, "CZ");

  const TMessageTexts m12 = GetMessageTexts(12);
  EXPECT_EQ(m12.Text, "Smazat % položek?");
  EXPECT_EQ(m12.Header, "Mazání");
  EXPECT_EQ(m12.Verify, "Nezobrazovat");
  EXPECT_TRUE(GetMessageTexts(13).Text.empty());  // not a message row
  EXPECT_EQ(GetMessageTexts(14).Text, "Hotovo");
  EXPECT_TRUE(GetMessageTexts(99).Text.empty());

  QString text, header, verify;
  // Serves two dialogs. It writes all three texts each time, so values from the first question
  // cannot make the second one pass.
  auto record = [&](TUlvekQuery* d) {
    text = d->MessageText;
    header = d->HeaderText;
    verify = d->VerifyBox ? d->VerifyBox->Caption() : QString();
    ClickButton(ButtonCaptioned(d, "Ano"));
  };
  OnNextDialog(record);
  // The percent sign is the place of the argument: with 5 the text becomes Smazat 5 položek?
  EXPECT_EQ(ShowTranslatedQuestion(12, {5}, {6, 7}), 6);
  EXPECT_EQ(text, "Smazat 5 položek?");
  EXPECT_EQ(header, "Mazání");
  EXPECT_EQ(verify, "Nezobrazovat");

  OnNextDialog(record);
  // Number 99 has no row, so the given text is used, without a header and without a verification
  // box.
  EXPECT_EQ(ShowTranslatedQuestion(99, {5}, {6, 7}, nullptr, "Pokračovat?"), 6);
  EXPECT_EQ(text, "Pokračovat?");
  EXPECT_EQ(header, "");
  EXPECT_EQ(verify, "");

  OnNextDialog([&](TUlvekQuery* d) {
    text = d->MessageText;
    header = d->HeaderText;
    d->close();
  });
  // The row exists, so its text wins over the x passed in.
  ShowTranslatedMessage(14, nullptr, "x");
  EXPECT_EQ(text, "Hotovo");
  EXPECT_EQ(header, "Info");
}

TEST_F(DialogTest, InputDialogResultForms) {
  // An index of -1 leaves the combo list untouched.
  auto run = [](const TInputDialogOptions& options, bool confirm, bool check, int comboIndex) {
    OnNextDialog([=](TUlvekQuery* d) {
      auto* edit = d->findChild<TUlvekEdit*>("edt_0");
      if (edit) edit->setText("Nová hodnota");
      if (auto* box = d->findChild<TUlvekCheckBox*>("chck"); box && check) box->SetChecked(true);
      if (auto* combo = d->findChild<TUlvekComboList*>("cmb"); combo && comboIndex >= 0)
        combo->SetItemIndex(comboIndex);
      // Without confirm the caption is empty and matches no button, so nothing is clicked and the
      // next line closes the dialog.
      ClickButton(ButtonCaptioned(d, confirm ? "Ok" : QString()));
      if (!confirm) d->close();
    });
    return ShowInputDialog("Název", "Stará", nullptr, "#cancel#", options);
  };
  EXPECT_EQ(run({}, true, false, -1), "Nová hodnota");
  // A closed dialog returns the cancel text it was given, so a caller can tell it from an empty
  // input.
  EXPECT_EQ(run({}, false, false, -1), "#cancel#");
  TInputDialogOptions withCheck;
  withCheck.CheckCaption = "Všem";
  // With a check box or a combo list the result turns from the bare text into a JSON object.
  EXPECT_EQ(json::parse(run(withCheck, true, true, -1)), json::parse(R"({"value":"Nová hodnota","check":true})"));
  TInputDialogOptions withCombo;
  withCombo.ComboItems = R"(["a","b","c"])";
  withCombo.ComboCaption = "Druh";
  // The check member is present, as false, even though no check box was asked for; combo holds the
  // chosen index.
  EXPECT_EQ(json::parse(run(withCombo, true, false, 2)),
            json::parse(R"({"value":"Nová hodnota","check":false,"combo":2})"));
}

TEST_F(DialogTest, ValuesDialogDocument) {
  QWidget owner;
  auto* panel = new QWidget(&owner);
  panel->resize(240, 90);
  auto* edit = new TUlvekEdit(panel);
  edit->setObjectName("name");
  edit->setText("Aceton");
  auto* box = new TUlvekCheckBox(panel);
  box->setObjectName("active");
  auto* inner = new QWidget(panel);
  inner->setObjectName("inner");
  // One level further down than the other inputs: values are collected from the children of the
  // panel and from the children of those.
  auto* combo = new TUlvekComboList(inner);
  combo->setObjectName("kind");
  combo->SetItems({"a", "b"});
  combo->SetItemIndex(1);
  auto* deeper = new QWidget(inner);
  auto* hidden = new TUlvekEdit(deeper);
  hidden->setObjectName("deep");  // a grandchild of a child: not collected

  auto run = [&](const QString& press) {
    OnNextDialog([=](TUlvekQuery* d) {
      // Ticked while the dialog is open, so the document must be read at the end and not when the
      // dialog is shown.
      box->SetChecked(true);
      ClickButton(ButtonCaptioned(d, press));
    });
    // The caller owns the returned document. The lambda returns a copy of its first object, which
    // stays valid after the document is freed.
    std::unique_ptr<TJSONData> answer(ShowValuesDialog(&owner, {1, 2}, panel, "Hodnoty"));
    return answer->GetObject(0);
  };
  Translate({{"btn_cancel", "Zrušit"}});
  // A check box gives a boolean and a combo list its index, here 1 for b.
  EXPECT_EQ(run("Ok"), json::parse(R"({"result":1,"verify":false,"name":"Aceton","active":true,"kind":1})"));
  // A cancelled dialog reports the result and the verification alone, without the values of the
  // inputs.
  EXPECT_EQ(run("Zrušit"), json::parse(R"({"result":2,"verify":false})"));
  EXPECT_EQ(panel->parentWidget(), &owner);  // the panel goes back to its own parent
}

TEST_F(DialogTest, ValuesDialogCaptionsInTheirOwnOrder) {
  // The rows hold the bare words; the dialog adds the arrows, so the button reads Další > and has
  // to be looked up that way.
  Translate({{"btn_next", "Další"}, {"btn_prev", "Zpět"}, {"yes", "Ano"}});
  QWidget panel;
  panel.resize(100, 40);
  QStringList captions;
  OnNextDialog([&](TUlvekQuery* d) {
    captions = Captions(d);
    ClickButton(ButtonCaptioned(d, "Další >"));
  });
  // The buttons come as 12, 11, 1, 6, 5 and not as the caller lists them. This order differs from
  // that of the query dialog.
  std::unique_ptr<TJSONData> answer(ShowValuesDialog(nullptr, {12, 6, 11, 1, 5}, &panel, "Průvodce"));
  EXPECT_EQ(captions, QStringList({"< Zpět", "Další >", "Ok", "Ano", "Test"}));
  // without translator rows no button is left without a caption
  OnNextDialog([&](TUlvekQuery* d) {
    captions = Captions(d);
    ClickButton(ButtonCaptioned(d, "Zrušit"));
  });
  // The same panel is used again, which works because the first dialog gave it back.
  std::unique_ptr<TJSONData> untranslated(ShowValuesDialog(nullptr, {7, 2}, &panel, "Průvodce"));
  EXPECT_EQ(captions, QStringList({"Ne", "Zrušit"}));
  EXPECT_EQ(answer->GetObject(0)["result"], 11);
}

TEST_F(DialogTest, NamesValuesToJson) {
  // The third value has no name and is left out.
  EXPECT_EQ(NamesValuesToJSON({"a", "b"}, {1, "x", 3}), R"({"a":1,"b":"x"})");
  EXPECT_EQ(NamesValuesToJSON({}, {}), "{}");
}

TEST_F(DialogTest, ExceptionShowsTheReportOfferAsTheVerificationBox) {
  TDialogErrorUi ui;

  EUlvekException e({"Test", "x"}, Err_init, nullptr);
  e.Message = "Inicializace selhala";
  e.Caption = "Chyba programu";
  QString verify, header;
  OnNextDialog([&](TUlvekQuery* d) {
    verify = d->VerifyBox ? d->VerifyBox->Caption() : QString();
    header = d->HeaderText;
    d->VerifyBox->SetChecked(true);
    ClickButton(ButtonCaptioned(d, "Ok"));
  });
  // The ticked box turns the plain Ok into the verified answer, which tells the caller that the
  // report may be sent.
  EXPECT_EQ(ui.ShowMessage(e, "Odeslat hlášení o chybě"), mrDialogYesVerified);
  EXPECT_EQ(verify, "Odeslat hlášení o chybě");
  EXPECT_EQ(header, "Chyba programu");

  OnNextDialog([](TUlvekQuery* d) { ClickButton(ButtonCaptioned(d, "Ok")); });
  // An empty offer means no box, so Ok stays Ok.
  EXPECT_EQ(ui.ShowMessage(e, ""), mrDialogOk);
}

// The height a message dialog is laid out to: the caption bar, the button
// bar and the message block (at least the picture with its margins), where
// the block holds each shown label with its margins, 12 above a lone label
// and 48 around a header with a text under it.
int LaidOutHeight(TUlvekQuery* d) {
  TAlignLayout* pane = TAlignLayout::Of(d->MessagePane);
  // Uses isHidden, which reports whether the label itself was hidden, regardless of the state of
  // its parents.
  const bool header = !d->HeaderLabel->isHidden(), text = !d->TextLabel->isHidden();
  int t = 0;
  if (header) t += d->HeaderLabel->height() + pane->Margins(d->HeaderLabel).top() + 12;
  if (text) t += d->TextLabel->height() + pane->Margins(d->TextLabel).top();
  // With both labels the gap is 48, otherwise 12. A lone text 20 high with a top margin of 12
  // gives 20 + 12 + 12 = 44.
  t = header && text ? t + 48 : t + 12;
  // The picture of 32 with 12 above and below takes 56, plus the height of the button bar. The 44
  // from the example above lies below that, so the minimum decides.
  const int minimum = 32 + 2 * 12 + d->ButtonBar->height();
  return d->CaptionBar()->height() + d->ButtonBar->height() + std::max(t, minimum) + 2;
}

// Message dialogs are as tall as their header and text need, whatever the
// combination; nothing is cut off at the bottom.
TEST_F(DialogTest, MessageDialogsAreTallEnoughForHeaderAndText) {
  const struct {
    const char* Name;
    RawUTF8 Header, Text;
  } cases[] = {
      {"header-and-text", "Smazat záznam?", "Vybraný záznam bude smazán."},
      {"header-and-long-text", "Uložení změn",
       "Záznam byl změněn jiným uživatelem. Chcete přepsat jeho změny svými, nebo je ponechat a své zahodit?"},
      {"two-line-header-and-text", "Smazání vybraných záznamů\nz registru látek", "Vybrané záznamy budou smazány."},
      {"header-only", "Smazat záznam?", ""},
      {"text-only", "", "Vybraný záznam bude smazán."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The height starts at 0 and the expectation at -1, so they cannot match if the action did not
    // run.
    int height = 0, expected = -1, textBottom = 0, paneHeight = 0;
    OnNextDialog([&](TUlvekQuery* d) {
      // Lets the pending layout finish before anything is measured.
      QApplication::processEvents();
      height = d->height();
      expected = LaidOutHeight(d);
      // The label that reaches lowest: the text when it is shown, else the header.
      const QLabel* last = d->TextLabel->isHidden() ? d->HeaderLabel : d->TextLabel;
      // QRect::bottom is the last row inside the rectangle, so a label that fits exactly is still
      // less than the height of the pane.
      textBottom = last->geometry().bottom();
      paneHeight = d->MessagePane->height();
      test::SaveScreenshot(d, QString("dialog-size-%1").arg(c.Name));
      d->close();
    });
    ShowQueryDialog(c.Text, c.Header, {6, 7});
    EXPECT_EQ(height, expected);
    EXPECT_LT(textBottom, paneHeight) << "the message runs below its pane";
  }
}

// A panel of input controls sits below a header of several lines, never on it.
TEST_F(DialogTest, AnEmbeddedPanelStaysBelowAHeaderOfSeveralLines) {
  // Headers of one, two, three and four lines.
  for (const char* header : {"Hodnoty", "Nový soubor\nregistru", "Nový soubor\nregistru\nnebezpečných látek",
                             "Nový soubor\nregistru\nnebezpečných\nlátek a směsí"}) {
    SCOPED_TRACE(header);
    QWidget owner;
    auto* panel = new QWidget(&owner);
    panel->resize(240, 60);
    auto* edit = new TUlvekEdit(panel);
    edit->setObjectName("name");
    QRect headerRect, panelRect;
    int paneHeight = 0;
    OnNextDialog([&](TUlvekQuery* d) {
      QApplication::processEvents();
      headerRect = d->HeaderLabel->geometry();
      panelRect = panel->geometry();
      paneHeight = d->MessagePane->height();
      // Two line breaks make three lines, so one of the four cases is kept as a picture.
      if (QString(header).count('\n') == 2) test::SaveScreenshot(d, "dialog-size-panel-under-three-line-header");
      d->close();
    });
    std::unique_ptr<TJSONData> answer(ShowValuesDialog(&owner, {1, 2}, panel, QString::fromUtf8(header)));
    EXPECT_GT(panelRect.top(), headerRect.bottom()) << "the panel covers the header";
    EXPECT_LE(panelRect.bottom(), paneHeight);
  }
}

// A dialog with a size grip and a status line keeps its buttons as tall as
// without them and shows the status beside them; a body taller than the
// screen gives a dialog that fits the screen, its content scrolling.
TEST_F(DialogTest, ABodyTallerThanTheScreenFitsAndTheStatusLeavesTheButtonsAlone) {
  // The available geometry leaves out the space taken by panels and docks of the desktop.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Plain copies of the measurements, because the dialog's widgets cannot be asked after it has
  // closed.
  struct TSeen {
    int ButtonHeight = 0, Height = 0, BodyBottom = 0, PaneHeight = 0;
    QRect Status, Bar;
    std::vector<QRect> Buttons;
    bool StatusShown = false, Scrolls = false;
  };
  auto run = [&](int bodyHeight, bool gripAndStatus, const QString& shot) {
    TSeen seen;
    QWidget owner;
    auto* body = new QScrollArea(&owner);
    body->resize(420, bodyHeight);
    auto* inner = new QWidget;
    // 10 less than the body, so nothing scrolls at the natural size and a scroll range appears
    // only if the dialog has shrunk the body.
    inner->resize(400, bodyHeight - 10);  // inside the frame of the scroll box
    body->setWidget(inner);
    OnNextDialog([&](TUlvekQuery* d) {
      QApplication::processEvents();
      // Includes the window frame, which has to fit on the screen as well.
      seen.Height = d->frameGeometry().height();
      seen.BodyBottom = body->geometry().bottom();
      seen.PaneHeight = d->MessagePane->height();
      seen.Scrolls = body->verticalScrollBar()->maximum() > 0;
      for (TUlvekSVGButton* b : d->Buttons) seen.Buttons.push_back(b->geometry());
      seen.ButtonHeight = d->Buttons.empty() ? 0 : d->Buttons.front()->height();
      if (d->StatusLabel) {
        seen.Status = d->StatusLabel->geometry();
        seen.StatusShown = d->StatusLabel->isVisible();
        // The status label's geometry is relative to its parent, so the parent's own rectangle is
        // the one to compare it with.
        seen.Bar = d->StatusLabel->parentWidget()->rect();
      }
      test::SaveScreenshot(d, shot);
      d->close();
    });
    auto show = [gripAndStatus](TUlvekQuery* d) {
      if (!gripAndStatus) return;
      d->SetMinMaxButtons(true);
      d->SetStatusText(QStringLiteral("Strana 1/8"));
    };
    std::unique_ptr<TJSONData> answer(
        ShowValuesDialog(&owner, {mrDialogPrevious, mrDialogNext, mrDialogCancel}, body, "Průvodce", 0, dkQuestion, show));
    return seen;
  };
  // The reference without grip and status. The next line ends the test when the height is 0, as it
  // would be without buttons; otherwise two zeros could agree below.
  const TSeen plain = run(200, false, "dialog-fit-plain");
  ASSERT_GT(plain.ButtonHeight, 10);
  // The second body is higher than the screen by 200, for example 1280 on a screen with 1080
  // available.
  for (const int bodyHeight : {200, screen.height() + 200}) {
    SCOPED_TRACE(bodyHeight);
    const TSeen seen = run(bodyHeight, true, bodyHeight > screen.height() ? "dialog-fit-tall" : "dialog-fit-status");
    EXPECT_EQ(seen.ButtonHeight, plain.ButtonHeight) << "the size grip squeezed the buttons";
    EXPECT_LE(seen.Height, screen.height()) << "the dialog is taller than the screen";
    EXPECT_LE(seen.BodyBottom, seen.PaneHeight) << "the body runs below its pane";
    EXPECT_EQ(seen.Scrolls, bodyHeight > screen.height());
    EXPECT_TRUE(seen.StatusShown);
    EXPECT_TRUE(seen.Bar.contains(seen.Status)) << "the status line is cut off";
    EXPECT_GE(seen.Status.height(), QFontMetrics(QApplication::font()).height());
    for (const QRect& b : seen.Buttons) EXPECT_FALSE(b.intersects(seen.Status)) << "the status line covers a button";
  }
}

TEST(AppImagesTest, EveryDialogKindHasItsPicture) {
  for (uint8_t kind : {dkQuestion, dkError, dkInformation, dkEditDialog, dkShield, dkReport, dkCopy, dkUfi}) {
    // The kind gives a picture name, and the name gives its index in the list. The ASSERT below
    // keeps a missing picture, with an index below 0, from being read.
    const int index = DialogList().IndexOfName(DialogKindIcon(kind));
    ASSERT_GE(index, 0) << int(kind);
    // Rendering shows more than the lookup does: the text must also be an SVG that can be drawn.
    EXPECT_FALSE(RenderSvg(DialogList().SvgText(index), QSize(32, 32)).isNull()) << int(kind);
  }
  EXPECT_TRUE(DialogKindIcon(1).isEmpty());
  for (const char* name : {"copy", "output", "help", "back", "cut", "paste", "remove", "selectall", "translate"}) {
    const int index = ToolList().IndexOfName(name);
    ASSERT_GE(index, 0) << name;
    EXPECT_FALSE(RenderSvg(ToolList().SvgText(index), QSize(16, 16)).isNull()) << name;
  }
}

TEST(DesktopMailTest, ArgumentVectorAndLink) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/report.log.synlz";
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // The subject and the body hold quotes, a line break, an ampersand and a semicolon, which have
  // to arrive unchanged. Of the three attachments only the first exists.
  TMailMessage m{"Chyba: \"x\" & y",
                 "Řádek 1\nŘádek 2; rm -rf ~",
                 "Podpora",
                 "podpora@example.com",
                 {file, dir.path() + "/missing.txt", ""}};
  // Each value is one entry of the list, so the semicolon in the body remains text. The missing
  // and the empty attachment are dropped, and the address comes last.
  EXPECT_EQ(MailClientArguments(m),
            QStringList({"--utf8", "--subject", "Chyba: \"x\" & y", "--body", "Řádek 1\nŘádek 2; rm -rf ~", "--attach",
                         file, "podpora@example.com"}));
  // Encoded as UTF-8 bytes: Ř becomes %C5%98 and the line break %0A. The link carries no
  // attachment.
  EXPECT_EQ(MailtoLink(m),
            "mailto:podpora@example.com?subject=Chyba%3A%20%22x%22%20%26%20y&body=%C5%98%C3%A1dek%201%"
            "0A%C5%98%C3%A1dek%202%3B%20rm%20-rf%20~");

  // An address starting with a dash could be read as an option by the mail program, and a comma or
  // a question mark could add recipients or fields.
  const struct {
    const char* address;
    bool ok;
  } addresses[] = {
      {"a@b.cz", true}, {"--attach=/etc/passwd@x", false}, {"a b@c.cz", false},      {"a@b@c", false}, {"@b.cz", false},
      {"a@", false},    {"a@b.cz,c@d.cz", false},          {"a@b.cz?cc=x@y", false}, {"", false}};
  for (const auto& a : addresses) EXPECT_EQ(IsMailAddress(a.address), a.ok) << a.address;
  m.RecipientAddress = "-x@y.cz";
  EXPECT_FALSE(MailClientArguments(m).contains("-x@y.cz"));
}

TEST(DesktopMailTest, FallsBackToAMailtoLink) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/a.txt";
  QFile(file).open(QIODevice::WriteOnly);
  QString program;
  QStringList args;
  bool clientThere = true;
  test::TFaked<test::TFakeMailLauncher> launcher;
  // clientThere is captured by reference, so changing it later changes what the next launch
  // reports.
  launcher->OnLaunch = [&](const QString& p, const QStringList& a) {
    program = p;
    args = a;
    return clientThere;
  };
  QStringList opened;
  // Held by pointer so that the test can remove the opener before its end.
  auto opener = std::make_unique<test::TFaked<test::TFakeDesktopOpener>>();
  (*opener)->OnOpen = [&](const QString& target) { opened << target; };

  EXPECT_EQ(SendMapiMail("S", "B", "Ja", "ja@x.cz", "Ty", "ty@x.cz", {file}), kMailHandedOver);
  EXPECT_EQ(program, "xdg-email");
  EXPECT_TRUE(args.contains(file));
  EXPECT_FALSE(args.contains("ja@x.cz"));  // the sender is the mail program's own account
  EXPECT_TRUE(opened.isEmpty());

  clientThere = false;
  // The launch fails and the link is opened instead. A link cannot carry the file, so the result
  // says so; the same call without files below counts as fully handed over.
  EXPECT_EQ(SendMapiMail("S", "B", "", "", "", "ty@x.cz", {file}), kMailWithoutAttachments);
  EXPECT_EQ(opened, QStringList({"mailto:ty@x.cz?subject=S&body=B"}));
  EXPECT_EQ(SendMapiMail("S", "", "", "", "", "ty@x.cz", {}), kMailHandedOver);
  opener.reset();  // no opener any more
  // With neither a mail program nor an opener there is no way left, and the caller is told.
  EXPECT_EQ(SendMapiMail("S", "", "", "", "", "ty@x.cz", {}), kMailFailed);
}

}  // namespace
}  // namespace ulvek
