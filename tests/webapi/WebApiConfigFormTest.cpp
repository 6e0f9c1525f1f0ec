// The service's configuration windows shown offscreen against a stand-in
// service (a fake control channel that keeps a configuration): the four
// gates, adding, deleting, starting and stopping servers, the exclusive
// company and file picks, saving and closing; screenshots of both windows
// go to the artefacts folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <nlohmann/json.hpp>

#include "controls/ControlRegistry.h"
#include "controls/HtmlLabel.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "tests/support/Artefacts.h"
#include "webapi/config/WebApiConfigForm.h"
#include "webapi/service/UlvekDaemon.h"

namespace ulvek::test {
namespace {

using fjson = nlohmann::ordered_json;

// A service as the window sees it through the channel.
struct FakeConfigService {
  bool running = true;
  bool answers = true;  // the channel accepts this user
  bool stateTemp = true;
  TServiceWebRecords records;
  std::vector<std::pair<std::string, std::string>> sent;
  std::function<void()> duringConfig;

  FakeConfigService() {
    AddServiceWeb(records, "8080", "[]", "[]", "1", "0001");
    AddServiceWeb(records, "8081", "[]", "[]", "1", "0002");
    records[0].Active = true;
  }
  std::string State() const {
    TServiceState s;
    s.Temp = stateTemp ? "/var/lib/ulvek/" : "";
    s.Cache = "/var/cache/ulvek/";
    s.Service = "/var/lib/ulvek/service/";
    s.Config = ServiceWebRecordsToJSON(records);
    s.Start = QDateTime(QDate(2026, 12, 16), QTime(8, 30, 5));
    return ServiceStateToJSON(s);
  }
  std::string Send(const std::string& command, const std::string& data) {
    sent.emplace_back(command, data);
    if (!answers) return {};
    if (command == "temp") return "/var/lib/ulvek/";
    if (command == "status") return State();
    if (command == "log") return "OK";
    if (command != "serviceconfig") return {};
    if (duringConfig) duringConfig();
    const fjson doc = fjson::parse(data);
    TServiceWebRecords list;
    ServiceWebRecordsFromJSON(list, doc["data"].get<std::string>());
    const std::string id = doc["id"];
    if (doc["operation"] == "delete") {
      if (records.size() <= 1) return {};
      DeleteServiceWeb(records, id);
    } else {
      const int i = IndexOfServiceWeb(list, id);
      const int own = IndexOfServiceWeb(records, id);
      if (own < 0) records.push_back(list[static_cast<size_t>(i)]);
      else records[static_cast<size_t>(own)] = list[static_cast<size_t>(i)];
    }
    return State();
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const auto& [c, d] : sent) out.push_back(c);
    return out;
  }
};

class WebApiConfigFormTest : public ::testing::Test {
 protected:
  TWebApiConfigLinks Links() {
    TWebApiConfigLinks l;
    l.ServiceRunning = [this] { return service.running; };
    l.Send = [this](const std::string& c, const std::string& d) { return service.Send(c, d); };
    l.Ask = [this](const QString& text, const QString&) {
      questions << text;
      return answerYes;
    };
    l.Show = [this](const QString& text, const QString&) { messages << text; };
    l.Open = [this](const QString& target) {
      opened << target;
      return true;
    };
    return l;
  }
  std::unique_ptr<TWebApiConfigForm> Open() {
    auto form = std::make_unique<TWebApiConfigForm>(Links());
    if (!form->Opened()) return form;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  static void Click(QWidget* w) {
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
  }
  // The user picks a value in a pick edit's list.
  static void Pick(TUlvekEdit* edit, const RawUTF8& value) {
    TControlData* data = AllControls().GetObject(edit);
    data->DataText = value;
    edit->setText(QString::fromStdString(value));
    if (data->OnValueChange()) data->OnValueChange()(edit);
  }

  FakeConfigService service;
  QStringList questions, messages, opened;
  bool answerYes = true;
};

TEST_F(WebApiConfigFormTest, EachGateShowsItsMessageAndClosesTheWindow) {
  struct Case {
    bool running, answers, temp;
    bool emptyConfig;
    const char* message;
  } cases[] = {{false, true, true, false, "Služba neběži"},
               {true, false, true, false, "Program musíte spustit s právy správce"},
               {true, true, false, false, "Nelze zjistit status služby"},
               {true, true, true, true, "Nepodařilo se nahrát konfiguraci"}};
  for (const Case& c : cases) {
    service = FakeConfigService();
    service.running = c.running;
    service.answers = c.answers;
    service.stateTemp = c.temp;
    if (c.emptyConfig) service.records.clear();
    messages.clear();
    auto form = Open();
    EXPECT_FALSE(form->Opened()) << c.message;
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(messages, QStringList({QString::fromUtf8(c.message)}));
  }
  // the state is asked twice before the window gives up
  service = FakeConfigService();
  service.stateTemp = false;
  Open();
  const std::vector<std::string> commands = service.Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "status"), 2);
}

TEST_F(WebApiConfigFormTest, TheWindowShowsTheFirstServerAndAddsTheNextFreePortAndId) {
  auto form = Open();
  ASSERT_TRUE(form->Opened());
  EXPECT_EQ(form->cmb_label->Items(), QStringList({"0001", "0002"}));
  EXPECT_EQ(form->edt_webport->text(), "8080");
  EXPECT_FALSE(form->btn_startservice->isEnabled());
  EXPECT_TRUE(form->btn_stopservice->isEnabled());
  EXPECT_FALSE(form->btn_save->isEnabled());
  EXPECT_EQ(form->StatusText(0), "Služba běží od 16.12.2026 08:30:05");
  EXPECT_TRUE(SaveScreenshot(form.get(), "webapi-config-form"));

  Click(form->btn_add);
  EXPECT_EQ(form->cmb_label->Items(), QStringList({"0001", "0002", "0003"}));
  EXPECT_EQ(form->SelectedId(), "0003");
  EXPECT_EQ(form->edt_webport->text(), "8082");
  EXPECT_TRUE(form->btn_save->isEnabled());
  EXPECT_TRUE(SaveScreenshot(form.get(), "webapi-config-form-added"));
  // deleting the unsaved server tells the service nothing
  const size_t before = service.sent.size();
  Click(form->btn_del);
  EXPECT_EQ(questions.value(0), "Opravdu smazat 0003?");
  EXPECT_EQ(service.sent.size(), before);
  EXPECT_EQ(form->cmb_label->Items(), QStringList({"0001", "0002"}));
}

TEST_F(WebApiConfigFormTest, StopStartSaveAndDeleteGoToTheServiceAsItsCommands) {
  auto form = Open();
  ASSERT_TRUE(form->Opened());
  Click(form->btn_stopservice);
  ASSERT_EQ(service.sent.back().first, "serviceconfig");
  fjson doc = fjson::parse(service.sent.back().second);
  EXPECT_EQ(doc["operation"], "update");
  EXPECT_EQ(doc["id"], "0001");
  TServiceWebRecords list;
  ASSERT_TRUE(ServiceWebRecordsFromJSON(list, doc["data"].get<std::string>()));
  EXPECT_FALSE(list[0].Active);
  EXPECT_TRUE(form->btn_startservice->isEnabled());
  EXPECT_FALSE(form->btn_stopservice->isEnabled());

  // files and companies exclude each other
  Pick(form->edt_webcompany, "[7]");
  EXPECT_EQ(AllControls().GetObject(form->edt_webfile)->DataText, "");
  Pick(form->edt_webfile, "[\"ldtable3\"]");
  EXPECT_EQ(AllControls().GetObject(form->edt_webcompany)->DataText, "");
  EXPECT_TRUE(form->edt_webcompany->text().isEmpty());
  // a new port, typed, and saved: logged to the service, then sent
  form->edt_webport->setFocus();
  form->edt_webport->selectAll();
  QTest::keyClicks(form->edt_webport, "9090");
  ASSERT_TRUE(form->btn_save->isEnabled());
  service.sent.clear();
  bool closedWhileSaving = true;
  QString statusWhileSaving;
  service.duringConfig = [&] {
    statusWhileSaving = form->StatusText(1);
    closedWhileSaving = form->close();
  };
  Click(form->btn_save);
  EXPECT_EQ(statusWhileSaving, "Aktualizuji konfiguraci ...");
  EXPECT_FALSE(closedWhileSaving);
  EXPECT_EQ(service.Commands(), (std::vector<std::string>{"log", "log", "log", "serviceconfig"}));
  EXPECT_EQ(fjson::parse(service.sent[2].second)["t"], "Old: 8080 New: 9090");
  EXPECT_EQ(service.records[0].Port, "9090");
  EXPECT_EQ(service.records[0].WebFile, "[\"ldtable3\"]");
  EXPECT_EQ(form->StatusText(0), "Hotovo");
  EXPECT_TRUE(form->isVisible());
  service.duringConfig = nullptr;

  // the service refuses to delete its last server
  FakeConfigService one;
  one.records.pop_back();
  service = one;
  auto single = Open();
  Click(single->btn_del);
  EXPECT_EQ(messages.back(), "Chyba při ukládání konfigurace");
  EXPECT_EQ(single->cmb_label->Items(), QStringList({"0001"}));
  Click(single->btn_close);
  EXPECT_FALSE(single->isVisible());
}

TEST_F(WebApiConfigFormTest, TheContactWindowEnablesSavingOnceTyped) {
  std::vector<std::string> sent;
  TWebApiOtherForm form([&](const std::string& c, const std::string& d) {
    sent.push_back(c + " " + d);
    return std::string("OK");
  });
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.RowId(), -1);
  EXPECT_FALSE(form.btn_save->isEnabled());
  form.edt_title->setFocus();
  QTest::keyClicks(form.edt_title, "Sklad chemie");
  EXPECT_TRUE(form.btn_save->isEnabled());
  EXPECT_TRUE(SaveScreenshot(&form, "webapi-contact-form"));
}

}  // namespace
}  // namespace ulvek::test
