// The label form after the program's own start against the stand-in
// server, opened by the ribbon's label button for a sample mixture and
// driven as a user does: quantity, producer, two languages at the
// multi-language size, a P statement edited in both languages and another
// switched off, the export into the preview window (the finished label
// with both languages, the pictograms and the producer's logo; the print
// preparation with one sheet per language; a PDF). The form's rules: the
// number of languages per size and output, statements switched in every
// label, fields for every label or the current one, the size-5 pictogram
// limit, the font size rule and a dossier answer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "controls/HtmlLabel.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekBaseForm.h"
#include "hazard/SentenceTexts.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekSVGButton.h"
#include "data/files/PreviewOutput.h"
#include "platform/MainThread.h"
#include "platform/Seams.h"
#include "reports/engine/ReportPreview.h"
#include "reports/forms/PreviewForm.h"
#include "reports/forms/PreviewThumbnails.h"
#include "reports/labels/form/LabelForm.h"
#include "reports/labels/form/LabelFormDialogs.h"
#include "reports/workbook/Workbook.h"
#include "shell/MainForm.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/PrintedText.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"
#include "tests/support/KeySteps.h"
#include "tests/support/TestScope.h"

namespace ulvek::test {
namespace {

// the laboratory file of the second company holds the label samples
constexpr int64_t kLabStore = 3892003, kThinner = 3897020, kLabelProducer = 3897010;

// Answers the form's picks and questions in place of the user.
class TLabelDialogAnswers final : public ILabelFormDialogs {
 public:
  TTexts Languages = {"CZ"};
  int LastMaximum = -1;
  int64_t Company = 0;
  std::optional<int64_t> Substance;
  std::function<std::vector<RawUTF8>(const std::vector<RawUTF8>&)> Texts;
  int TextCalls = 0;
  std::vector<RawUTF8> LastCaptions;

  std::optional<TTexts> PickLanguages(QWidget*, const std::vector<TLabelChoice>& offered, const TTexts&,
                                      int maximum) override {
    LastMaximum = maximum;
    Offered.clear();
    for (const TLabelChoice& c : offered) Offered.push_back(c.Code);
    TTexts picked(Languages.begin(), Languages.begin() + std::min<size_t>(Languages.size(), maximum));
    return picked;
  }
  std::optional<int64_t> PickCompany(QWidget*, const QString&, const std::vector<TLabelChoice>&) override {
    return Company;
  }
  std::optional<int64_t> PickSubstance(QWidget*, const std::vector<TLabelChoice>&) override { return Substance; }
  std::optional<std::vector<RawUTF8>> EditTexts(QWidget*, const std::vector<RawUTF8>& values,
                                                const std::vector<RawUTF8>& captions, const RawUTF8&,
                                                const std::function<void(TMedit*)>&) override {
    ++TextCalls;
    LastCaptions = captions;
    if (!Texts) return std::nullopt;
    return Texts(values);
  }
  std::optional<QString> AskName(QWidget*, const QString&, const QString& proposed) override { return proposed; }
  bool Confirm(QWidget*, const QString&) override { return true; }
  TTexts Offered;
};

// Runs the action on the label form once it is shown (from inside its modal loop).
void OnLabelFormShown(std::function<void(TLabelForm*)> action, int waitMs = 20000) {
  QTimer::singleShot(20, TestScope(), [action = std::move(action), waitMs]() mutable {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TLabelForm*>(w); form && form->isVisible()) {
        QPointer<TLabelForm> guard(form);
        action(form);
        QTimer::singleShot(0, TestScope(), [guard] {
          if (guard && guard->isVisible()) guard->close();
        });
        return;
      }
    if (waitMs > 0) OnLabelFormShown(std::move(action), waitMs - 20);
  });
}

// The preview window as a user sees it: its thumbnails in view are drawn
// in the passes of the event loop after the window's first paint.
void WaitForThumbnails(TPreviewForm* preview) {
  TPreviewThumbnails* thumbs = preview->Thumbs;
  ASSERT_TRUE(thumbs && thumbs->PageCount() > 0);
  EXPECT_TRUE(QTest::qWaitFor([thumbs] { return thumbs->IsRendered(0); }, 5000)) << "the first thumbnail is not drawn";
}

// Runs the action on the preview window once it shows, then closes it.
void OnPreviewShown(std::function<void(TPreviewForm*)> action, int waitMs = 20000) {
  QTimer::singleShot(20, TestScope(), [action = std::move(action), waitMs]() mutable {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* preview = qobject_cast<TPreviewForm*>(w); preview && preview->isVisible()) {
        action(preview);
        preview->close();
        return;
      }
    if (waitMs > 0) OnPreviewShown(std::move(action), waitMs - 20);
  });
}

bool PreviewShownWithin(int ms) {
  bool shown = false;
  WaitMs(ms, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TPreviewForm*>(w) && w->isVisible()) {
        shown = true;
        w->close();  // a failing test cannot leave it open
      }
    return shown;
  });
  return shown;
}

void ClickTab(TLabelForm* form, int tab) {
  QTest::mouseClick(form->tabset, Qt::LeftButton, {}, form->tabset->tabRect(tab).center());
  QTest::qWait(20);
}

// Key by key; letters beyond ASCII as the text of an unknown key.
void TypeKeys(QWidget* target, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80) QTest::keyClick(target, c.toLatin1());
    else QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

void TypeInto(QLineEdit* edit, const QString& text) {
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  TypeKeys(edit, text);
}

void TypeInto(QPlainTextEdit* edit, const QString& text) {
  edit->setFocus();
  QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  TypeKeys(edit, text);
}

// The user steps the closed list with the arrow keys to the entry.
void ChooseEntry(QComboBox* combo, int index) {
  combo->setFocus();
  QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(3, 3));  // opens the list
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // and closes it again
  for (int i = 0; i < 10 && combo->currentIndex() < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
  for (int i = 0; i < 10 && combo->currentIndex() > index; ++i) QTest::keyClick(combo, Qt::Key_Up);
}

TUlvekCheckBox* StatementBox(TLabelForm* form, const char* code) {
  return form->findChild<TUlvekCheckBox*>(QStringLiteral("chk_") + QString::fromLatin1(code));
}

// The user clicks the link of a statement's caption (its text after the code).
void ClickLink(TLabelForm* form, TUlvekCheckBox* box, const int& calls) {
  ASSERT_TRUE(box && box->HTML());
  box->HTML()->ensurePolished();
  (void)form;
  const int before = calls;
  for (int y = 8; y < box->HTML()->height() && calls == before; y += 8)
    for (int x = 60; x < box->HTML()->width() && calls == before; x += 20)
      QTest::mouseClick(box->HTML(), Qt::LeftButton, {}, QPoint(x, y));
}

// The user clicks the box's glyph.
void ClickBox(TUlvekCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

QString Cell(const TWorkbook& wb, int sheet, int row, int col) {
  const TWorksheet* ws = wb.Sheet(sheet);
  return ws ? ws->Value(row, col).Text : QString();
}

QString SheetText(const TWorkbook& wb, int sheet) {
  QStringList all;
  for (int r = 1; r <= 30; ++r)
    for (int c = 1; c <= 16; ++c) all << Cell(wb, sheet, r, c);
  return all.join(QLatin1Char('|'));
}

class LabelFormStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
    answers = std::make_shared<TLabelDialogAnswers>();
    TSeam<ILabelFormDialogs>::Connect(answers);
  }

  // Opens the sample register file, clicks the item's row and the ribbon's label button.
  bool OpenLabelForm(TMainForm& form, int64_t id, std::function<void(TLabelForm*)> action) {
    TFileGrid* grid = OpenFileWindow(form, kLabStore);
    if (!grid) return false;
    if (!ClickGridItem(grid, id)) return false;
    // the ribbon labels the item the window holds focused
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->FocusedRowId() == id; }, 2000)) << grid->FocusedRowId();
    bool ran = false;
    OnLabelFormShown([&](TLabelForm* f) {
      ran = true;
      action(f);
    });
    form.btn_label->Click();
    return QTest::qWaitFor([&] { return ran; }, 100) || ran;
  }

  std::shared_ptr<TLabelDialogAnswers> answers;
};

TEST_F(LabelFormStartTest, ANewUserLabelsAMixtureInTwoLanguagesAndExportsIt) {
  bool done = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    // the user's label settings print the producer's logo
    module.AppSetting.LabelSetting.pl = 1;
    EXPECT_TRUE(OpenLabelForm(main, kThinner, [&](TLabelForm* form) {
      ASSERT_TRUE(form->Ready);
      EXPECT_EQ(form->edt_nazev_prod->text(), "Ředidlo C 6000");
      // the caption bar holds the icon and the title; the form's own area starts below it
      ASSERT_TRUE(form->CaptionBar());
      EXPECT_EQ(form->CaptionBar()->Caption(), "Etiketa Ředidlo C 6000");
      const int captionBottom = form->CaptionBar()->geometry().bottom();
      EXPECT_GT(form->PanelTop->y(), captionBottom);
      EXPECT_TRUE(form->PanelTop->Caption().contains("Ředidlo C 6000"));
      EXPECT_GT(form->edt_nazev_prod->mapTo(form, QPoint(0, 0)).y(), form->PanelTop->geometry().bottom());
      EXPECT_EQ(form->cmb_size->currentIndex(), 1);  // 5 l
      EXPECT_EQ(form->cmb_size->count(), 8);
      for (int tab = 0; tab < 3; ++tab) {
        ClickTab(form, tab);
        EXPECT_TRUE(SaveScreenshot(form, QStringLiteral("label_form_tab%1").arg(tab)));
      }
      // H statements cannot be switched off; EUH066 went to the additional statements
      TUlvekCheckBox* h225 = StatementBox(form, "H225");
      ASSERT_TRUE(h225);
      EXPECT_FALSE(h225->isEnabled());
      EXPECT_EQ(StatementBox(form, "EUH066"), nullptr);
      ASSERT_TRUE(StatementBox(form, "ETK66"));
      EXPECT_TRUE(StatementBox(form, "ETK66")->Checked());

      // quantity, producer, size, languages
      TypeInto(form->edt_volume, QStringLiteral("25 l"));
      for (TLabelData* label : form->Labels) EXPECT_EQ(label->VolumeValue, 25);
      answers->Company = kLabelProducer;
      QTest::mouseClick(form->btn_labproducer, Qt::LeftButton);
      EXPECT_EQ(form->edt_labproducer->text(), "Chemik Brno s.r.o.");
      ChooseEntry(form->cmb_size, 4);
      EXPECT_EQ(form->cmb_size->currentIndex(), 4);
      answers->Languages = {"CZ", "EN"};
      QTest::mouseClick(form->btn_lang, Qt::LeftButton);
      EXPECT_EQ(answers->LastMaximum, 3);
      EXPECT_EQ(form->edt_lang->text(), "CZ, EN");
      ASSERT_TRUE(form->Labels[1]->Active);
      EXPECT_EQ(form->Labels[1]->Language, "EN");
      EXPECT_FALSE(form->Labels[2]->Active);

      // a P statement edited in both languages, another switched off
      ClickTab(form, 2);
      answers->Texts = [](const std::vector<RawUTF8>& values) {
        EXPECT_EQ(values.size(), 2u);
        return std::vector<RawUTF8>{"Chraňte před teplem a jiskrami.", "Keep away from heat and sparks."};
      };
      ClickLink(form, StatementBox(form, "P210"), answers->TextCalls);
      ASSERT_EQ(answers->TextCalls, 1);
      EXPECT_EQ(answers->LastCaptions, (std::vector<RawUTF8>{"CZ", "EN"}));
      EXPECT_EQ(form->Labels[0]->P[0].t, "Chraňte před teplem a jiskrami.");
      EXPECT_EQ(form->Labels[1]->P[0].t, "Keep away from heat and sparks.");
      EXPECT_TRUE(form->Labels[1]->P[0].e);
      EXPECT_TRUE(StatementBox(form, "P210")->Caption().contains(QStringLiteral("\u270E")));
      EXPECT_TRUE(StatementBox(form, "P210")->Checked());  // the link click switches nothing
      TUlvekCheckBox* p233 = StatementBox(form, "P233");
      ASSERT_TRUE(p233);
      ClickBox(p233);
      EXPECT_FALSE(p233->Checked());
      for (TLabelData* label : form->Labels) EXPECT_FALSE(label->P[1].v);
      EXPECT_TRUE(SaveScreenshot(form, QStringLiteral("label_form_multilanguage")));

      // the finished label
      QTemporaryDir out;
      QString finished, pdfText;
      int pictures = 0;
      OnPreviewShown([&](TPreviewForm* preview) {
        auto* report = static_cast<TReportPreview*>(preview->Preview);
        ASSERT_TRUE(report && report->Workbook);
        const TWorkbook& wb = *report->Workbook;
        ASSERT_EQ(wb.SheetCount(), 1);
        EXPECT_EQ(wb.Sheet(0)->Name(), "ETK4_GHS3_P2");
        finished = SheetText(wb, 0);
        pictures = static_cast<int>(wb.Sheet(0)->Pictures.size());
        WaitForThumbnails(preview);
        EXPECT_TRUE(SaveScreenshot(preview, QStringLiteral("label_preview_finished")));
        const QString pdf = out.filePath("label.pdf");
        report->ExportWorkbook(pdf, TPreviewOutput::pfPdf);
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        text.waitForFinished(30000);
        pdfText = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        EXPECT_TRUE(PrintedTextIsClean(pdf));
      });
      QTest::mouseClick(form->btn_export, Qt::LeftButton);
      EXPECT_TRUE(finished.contains("Ředidlo C 6000")) << finished.toStdString();
      EXPECT_TRUE(finished.contains("Chraňte před teplem a jiskrami."));
      EXPECT_TRUE(finished.contains("Keep away from heat and sparks."));
      EXPECT_TRUE(finished.contains("Chemik Brno s.r.o."));
      // the signal word of each language, from the reference package
      EXPECT_TRUE(finished.contains(QStringLiteral("Nebezpečí"))) << finished.toStdString();
      EXPECT_TRUE(finished.contains(QStringLiteral("Danger")));
      EXPECT_TRUE(pdfText.contains(QStringLiteral("Nebezpečí"))) << pdfText.toStdString();
      EXPECT_FALSE(finished.contains("Uchovávejte obal těsně uzavřený")) << "P233 is off";
      EXPECT_GE(pictures, 3) << "two pictograms and the producer's logo";
      EXPECT_TRUE(pdfText.contains("Keep away from heat and sparks.")) << pdfText.toStdString();

      // the print preparation: one sheet per language
      ChooseEntry(form->cmb_output, 0);
      EXPECT_EQ(form->MaxLanguages, 40);
      QStringList sheets;
      OnPreviewShown([&](TPreviewForm* preview) {
        auto* report = static_cast<TReportPreview*>(preview->Preview);
        for (int s = 0; report && s < report->Workbook->SheetCount(); ++s) sheets << report->Workbook->Sheet(s)->Name();
        WaitForThumbnails(preview);
        EXPECT_TRUE(SaveScreenshot(preview, QStringLiteral("label_preview_print_preparation")));
      });
      QTest::mouseClick(form->btn_export, Qt::LeftButton);
      EXPECT_EQ(sheets, QStringList({"CZ", "EN"}));
      done = true;
      test::PressEscape(form);
    }));
  }));
  EXPECT_TRUE(done);
}

TEST_F(LabelFormStartTest, LanguagesFieldsStatementsFontsAndLimits) {
  bool done = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul&) {
    EXPECT_TRUE(OpenLabelForm(main, kThinner, [&](TLabelForm* form) {
      // one language at a size of its own; three at the multi-language label; 40 in print preparation
      answers->Languages = {"CZ", "EN"};
      QTest::mouseClick(form->btn_lang, Qt::LeftButton);
      EXPECT_EQ(answers->LastMaximum, 1);
      EXPECT_EQ(form->edt_lang->text(), "CZ");
      ChooseEntry(form->cmb_size, 4);
      QTest::mouseClick(form->btn_lang, Qt::LeftButton);
      EXPECT_EQ(answers->LastMaximum, 3);
      EXPECT_TRUE(form->btn_langout->isVisible());
      ChooseEntry(form->cmb_output, 0);
      QTest::mouseClick(form->btn_lang, Qt::LeftButton);
      EXPECT_EQ(answers->LastMaximum, 40);
      EXPECT_EQ(form->edt_lang->text(), "CZ, EN");
      ChooseEntry(form->cmb_output, 1);
      EXPECT_EQ(form->MaxLanguages, 3);
      EXPECT_EQ(form->edt_lang->text(), "CZ, EN");
      ChooseEntry(form->cmb_size, 2);
      EXPECT_EQ(form->MaxLanguages, 1);
      EXPECT_EQ(form->edt_lang->text(), "CZ");  // only the first is kept
      EXPECT_FALSE(form->Labels[1]->Active);
      ChooseEntry(form->cmb_size, 4);
      QTest::mouseClick(form->btn_lang, Qt::LeftButton);
      ASSERT_TRUE(form->Labels[1]->Active);

      // name and UFI for every label, composition and note for the current one
      TypeInto(form->edt_nazev_prod, QStringLiteral("Ředidlo X"));
      TypeInto(form->edt_reg_no, QStringLiteral("UFI-NEW"));
      TypeInto(form->edt_note, QStringLiteral("Jen pro CZ"));
      TypeInto(form->edt_slozeni, QStringLiteral("toluen"));
      for (TLabelData* label : form->Labels) {
        EXPECT_EQ(label->Name, "Ředidlo X");
        EXPECT_EQ(label->UFI, "UFI-NEW");
      }
      EXPECT_EQ(form->Labels[0]->Note, "Jen pro CZ");
      EXPECT_EQ(form->Labels[0]->Slozeni, "toluen");
      EXPECT_EQ(form->Labels[1]->Note, "");
      EXPECT_NE(form->Labels[1]->Slozeni, "toluen");
      // the language button switches the fields to the other label
      // its menu opens on the click: the user then clicks "EN" in it
      bool picked = false;
      QTimer::singleShot(50, TestScope(), [&picked] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions())
          if (a->text() == "EN") {
            picked = true;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
          }
        if (!picked) menu->close();
      });
      QTest::mouseClick(form->btn_langout, Qt::LeftButton);
      ASSERT_TRUE(picked);
      EXPECT_EQ(form->CurrentLanguage, "EN");
      EXPECT_EQ(form->edt_note->toPlainText(), "");

      // the variable part of an additional statement in both languages; a substance named in one
      ClickTab(form, 1);
      auto additional = [form](int label, const char* code) {
        const int k = FindHPSentenceByCode(form->Labels[label]->D, code, true);
        return k < 0 ? RawUTF8() : form->Labels[label]->D[static_cast<size_t>(k)].t;
      };
      answers->Texts = [](const std::vector<RawUTF8>& values) {
        EXPECT_EQ(values, (std::vector<RawUTF8>{"obor", "field"}));
        return std::vector<RawUTF8>{"lakýrnictví", "painting"};
      };
      const int textCalls = answers->TextCalls;
      ClickLink(form, StatementBox(form, "ETK9"), answers->TextCalls);
      EXPECT_EQ(answers->TextCalls, textCalls + 1);
      EXPECT_NE(additional(0, "ETK9").find("<a>lakýrnictví</a>"), RawUTF8::npos) << additional(0, "ETK9");
      EXPECT_NE(additional(1, "ETK9").find("<a>painting</a>"), RawUTF8::npos) << additional(1, "ETK9");
      EXPECT_TRUE(StatementBox(form, "ETK9")->Caption().contains(QStringLiteral("\u270E")));
      answers->Substance = 5;  // toluene
      answers->Texts = [](const std::vector<RawUTF8>&) { return std::vector<RawUTF8>{"toluen", "toluene"}; };
      ClickLink(form, StatementBox(form, "ETK8"), answers->TextCalls);
      EXPECT_NE(additional(0, "ETK8").find("<a>toluen</a>"), RawUTF8::npos) << additional(0, "ETK8");
      EXPECT_NE(additional(1, "ETK8").find("<a>toluene</a>"), RawUTF8::npos) << additional(1, "ETK8");
      answers->Substance.reset();  // nothing picked: nothing changes
      ClickLink(form, StatementBox(form, "ETK8"), answers->TextCalls);
      EXPECT_NE(additional(0, "ETK8").find("<a>toluen</a>"), RawUTF8::npos);
      EXPECT_TRUE(SaveScreenshot(form, QStringLiteral("label_form_additional_edited")));

      // the font sizes: -1 typed stores 0, a font chosen with size 0 stores -1
      form->font_headersize->setFocus();
      form->font_headersize->selectAll();
      QTest::keyClicks(form->font_headersize, QStringLiteral("-1"));
      for (TLabelData* label : form->Labels) EXPECT_EQ(label->LabelSize.Headerfont.Size, 0);
      form->font_header->setFocus();
      QTest::keyClick(form->font_header, Qt::Key_Down);
      for (TLabelData* label : form->Labels) EXPECT_EQ(label->LabelSize.Headerfont.Size, -1);
      EXPECT_EQ(form->Labels[5]->LabelSize.Headerfont.name, form->Labels[0]->LabelSize.Headerfont.name);

      // size 5, the finished label, five pictograms: refused, no preview
      ChooseEntry(form->cmb_size, 5);
      for (TLabelData* label : form->Labels) label->GHS = {"GHS01", "GHS02", "GHS05", "GHS07", "GHS09"};
      QString refused;
      OnNextDialog(
          [&refused](TUlvekQuery* d) {
            refused = (d->TextLabel ? d->TextLabel->text() : QString()) + d->MessageText + d->HTMLText + QLatin1Char(' ');
            if (!d->Buttons.empty()) QTest::mouseClick(d->Buttons.front(), Qt::LeftButton, {}, QPoint(5, 5));
          },
          nullptr, 5000);
      bool previewOpened = false;
      OnPreviewShown([&previewOpened](TPreviewForm*) { previewOpened = true; }, 3000);
      QTest::mouseClick(form->btn_export, Qt::LeftButton);
      (void)QTest::qWaitFor([&] { return !refused.isEmpty(); }, 3000);
      EXPECT_FALSE(refused.isEmpty());
      EXPECT_FALSE(previewOpened);
      QTest::qWait(100);

      // a dossier answer for a component rebuilds the composition; one for no component changes nothing
      form->chck_clptext->setChecked(false);
      QTest::mouseClick(form->chck_clptext, Qt::LeftButton);  // on again: only components CLP requires
      ASSERT_FALSE(form->Labels[0]->Components.empty());
      const int64_t component = form->Labels[0]->Components[0].ID;
      EXPECT_FALSE(form->ApplyDossierAnswer(R"([{"Dossier":{"h":"H350"},"rid":999999,"id":5}])"));
      const std::string answer = R"([{"Dossier":{"h":"H350; H225","classification_code":"[1]"},"Study":[],"rid":)" +
                                 std::to_string(component) + R"(,"id":5}])";
      form->ApplyDossierAnswer(answer);
      EXPECT_EQ(form->edt_slozeni->toPlainText().toStdString(), form->Labels[0]->Slozeni);

      // the saved label sets, their controls shown to reach them: saved, restored, deleted
      for (QWidget* w : std::initializer_list<QWidget*>{form->btn_add, form->btn_del, form->edt_labtemplate,
                                                        form->btn_labtemplate})
        w->show();
      QString savedMessage;
      OnNextDialog(
          [&savedMessage](TUlvekQuery* d) {
            savedMessage = d->MessageText + d->HTMLText + QLatin1Char(' ');
            if (!d->Buttons.empty()) QTest::mouseClick(d->Buttons.front(), Qt::LeftButton, {}, QPoint(5, 5));
          },
          nullptr, 5000);
      QTest::mouseClick(form->btn_add, Qt::LeftButton);
      EXPECT_FALSE(savedMessage.isEmpty());
      ASSERT_GT(form->TemplateId, 0);
      const QString savedName = form->edt_labtemplate->text();
      EXPECT_TRUE(savedName.startsWith(QStringLiteral("Ředidlo X, "))) << savedName.toStdString();
      bool stored = false;
      for (const auto& row : peer->Rows("labelsave", peer::SampleCustomerId))
        if (row.value("id", int64_t(0)) == form->TemplateId) stored = true;
      EXPECT_TRUE(stored);
      TypeInto(form->edt_nazev_prod, QStringLiteral("Jiný název"));
      const int64_t saved = form->TemplateId;
      answers->Company = saved;  // the template list's pick
      QTest::mouseClick(form->btn_labtemplate, Qt::LeftButton);
      EXPECT_EQ(form->Labels[0]->Name, "Ředidlo X");
      EXPECT_EQ(form->edt_nazev_prod->text(), "Ředidlo X");
      EXPECT_EQ(form->TemplateId, saved);
      QTest::mouseClick(form->btn_del, Qt::LeftButton);
      EXPECT_EQ(form->TemplateId, 0);
      EXPECT_EQ(form->edt_labtemplate->text(), "");
      done = true;
    }));
  }));
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace ulvek::test
