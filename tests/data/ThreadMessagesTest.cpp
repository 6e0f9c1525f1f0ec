/*
 * Checks how worker threads reach a receiver through typed window messages. A target is attached
 * to a QObject with a handler; posted messages wait in the queue until the receiver's thread runs
 * its event loop, while the progress report is sent and blocks its caller until the handler has
 * answered. Handlers run on the test's thread, so they can fill plain local containers. The main
 * window target is shared by the whole program and has to be reset after use.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <set>
#include <thread>

#include "data/base/ThreadMessages.h"
#include "platform/MainThread.h"

using namespace ulvek;

TEST(ThreadMessages, Table) {
  const std::pair<int, const char*> names[] = {
      {1024, "WM_INFO_NOTIFICATION"},     {1025, "WM_SEARCH_NOTIFICATION"},
      {1026, "WM_UPDATE_NOTIFICATION"},   {1027, "WM_UPLOAD_NOTIFICATION"},
      {1028, "WM_DOWNLOAD_NOTIFICATION"}, {1029, "WM_WORKBOOK_CHANGED"},
      {1030, "WM_PENDING_CALLBACK"},      {1031, "WM_REPORT_PROGRESS"},
      {1032, "WM_ENSURE_RESTORED"},       {1033, "WM_RECORD_SAVED"},
      {1035, "WM_FORCE_CLOSE"},           {1036, "WM_LOG_OFF_UI"},
      {1037, "WM_TRANSLATE_FROM_SETUP"},  {1038, "WM_OPEN_TABLE_NOTIFICATION"}};
  for (auto [id, name] : names) EXPECT_EQ(ThreadMessageName(id), name) << id;
  // 1034 is a gap in the numbering and 1023 lies before the table; an unknown id gives an empty
  // name and a null entry.
  EXPECT_EQ(ThreadMessageName(1034), "");
  EXPECT_EQ(FindThreadMessage(1023), nullptr);
  // The whole table is sorted into sets and compared exactly, so a new row that is sent, or has no
  // record, is noticed as well as a change to a known row.
  std::set<int> sent, update, none;
  for (const auto& m : ThreadMessageTable()) {
    if (m.Sent) sent.insert(m.Id);
    if (m.Record == TMessageRecord::Update) update.insert(m.Id);
    if (m.Record == TMessageRecord::None) none.insert(m.Id);
  }
  EXPECT_EQ(sent, std::set<int>{WM_REPORT_PROGRESS});
  EXPECT_EQ(update, std::set<int>{WM_UPDATE_NOTIFICATION});
  EXPECT_EQ(none, (std::set<int>{1025, 1032, 1035, 1036, 1037}));
}

TEST(ThreadMessages, PostedRecordsReachTheReceiver) {
  QObject receiver;
  std::vector<TWindowMessage> got;
  // The handler writes to a local list, so both the receiver and the list must live until the
  // events are processed.
  auto target = TMessageTarget::Attach(&receiver, [&](const TWindowMessage& m) {
    got.push_back(m);
    return 0;
  });
  TThreadProgressInfo info;
  info.Text = "eccs";
  info.Caption = "Seznam látek";
  info.Kind = pkProgress;
  info.Position = 5;
  info.ThreadIndex = 3;
  std::thread worker([&] {
    EXPECT_TRUE(PostProgressInfo(target, WM_INFO_NOTIFICATION, info));
    EXPECT_TRUE(PostUpdateNotification(target, ldCompany, {ukUpdated, 42}));
    EXPECT_TRUE(PostProgressMessage(QStringLiteral("Hotovo ✓"), target, WM_PENDING_CALLBACK, pkFinished));
  });
  // Joining first puts all three messages in the queue; the handler then receives them in the
  // order they were posted.
  worker.join();
  QCoreApplication::processEvents();
  ASSERT_EQ(got.size(), 3u);

  // One p and one u take several results, so the later checks also prove that a decode leaves
  // nothing from the one before: Text, for example, goes from eccs back to empty.
  TThreadProgressInfo p;
  EXPECT_TRUE(DecodeProgressMessage(got[0], p));
  EXPECT_EQ(p, info);
  TUpdateRecord u;
  EXPECT_EQ(got[1].Msg, WM_UPDATE_NOTIFICATION);
  EXPECT_EQ(got[1].LParam, ldCompany);
  EXPECT_TRUE(DecodeUpdateMessage(got[1], u));
  EXPECT_EQ(u, (TUpdateRecord{ukUpdated, 42}));
  EXPECT_TRUE(DecodeProgressMessage(got[2], p));
  EXPECT_EQ(p.Caption, "Hotovo ✓");
  EXPECT_EQ(p.Kind, pkFinished);
  EXPECT_EQ(p.Text, "");

  // a message without the record decodes to the fallbacks
  EXPECT_FALSE(DecodeUpdateMessage(got[0], u));
  EXPECT_EQ(u, (TUpdateRecord{ukNoChange, -1}));
  // The right message id is not enough: the payload here is a string instead of an update record,
  // so the fallbacks apply.
  EXPECT_FALSE(DecodeUpdateMessage(TWindowMessage{WM_UPDATE_NOTIFICATION, std::string("damaged"), 0}, u));
  EXPECT_EQ(u, (TUpdateRecord{ukNoChange, -1}));
  EXPECT_FALSE(DecodeProgressMessage(got[1], p));
  EXPECT_EQ(p, TThreadProgressInfo{});
}

TEST(ThreadMessages, ReportProgressIsSentAndWaitsForTheHandler) {
  QObject receiver;
  std::vector<TThreadProgressInfo> got;
  auto target = TMessageTarget::Attach(&receiver, [&](const TWindowMessage& m) {
    TThreadProgressInfo p;
    DecodeProgressMessage(m, p);
    got.push_back(p);
    // The answer is the number of messages so far, so the second send must return 2.
    return static_cast<int64_t>(got.size());
  });
  std::atomic<bool> done{false};
  std::atomic<int64_t> answered{0};
  std::thread builder([&] {
    PostProgress(QStringLiteral("Report"), pkStarted, 0, 100, target, WM_REPORT_PROGRESS, 5);
    // by the time Send returns the receiver has handled the message
    answered = PostProgress(QStringLiteral("Report"), pkProgress, 30, 100, target, WM_REPORT_PROGRESS, 5);
    done = true;
  });
  // Nothing sets this event; each wait just times out while letting this thread handle sent
  // messages. Joining the builder at once would hang, because it waits for a handler that runs
  // here.
  TWaitEvent never;
  while (!done) WaitFor(never, 10);
  builder.join();
  EXPECT_EQ(answered.load(), 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].Percent, 30);
  EXPECT_EQ(got[1].State, 0) << "state 5 is not stored";
  EXPECT_EQ(got[1].Text, "Report");

  // percentages are rounded halves to even; other states are kept
  const struct {
    int64_t position, total;
    int32_t percent;
  } cases[] = {{1, 8, 12}, {3, 8, 38}, {5, 200, 2}, {7, 200, 4}, {50, 0, 0}, {2, 3, 67}};
  // Exact halves go to the even neighbour: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives
  // 38. A total of 0 gives 0 instead of dividing.
  for (const auto& c : cases) {
    got.clear();
    // Called on the receiver's own thread, it reaches the handler before returning, with no event
    // loop run in between.
    PostProgress(QStringLiteral("x"), pkProgress, c.position, c.total, target, WM_REPORT_PROGRESS, 2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Percent, c.percent) << c.position << "/" << c.total;
    EXPECT_EQ(got[0].State, 2);
  }
  EXPECT_EQ(PostProgress(QStringLiteral("x"), pkProgress, 1, 2, nullptr, WM_REPORT_PROGRESS, 0), 0);
}

TEST(ThreadMessages, AReceiverDestroyedBeforeDeliveryGetsNothing) {
  int handled = 0;
  auto* receiver = new QObject;
  auto target = TMessageTarget::Attach(receiver, [&](const TWindowMessage&) { return ++handled; });
  std::thread worker([&] {
    // True means that the message was queued, not that it was handled: the receiver is still alive
    // here.
    EXPECT_TRUE(PostUpdateNotification(target, ldView, {ukAdded, 1}));
    EXPECT_TRUE(PostProgressMessage(QStringLiteral("x"), target, WM_DOWNLOAD_NOTIFICATION, pkFinished));
  });
  worker.join();
  delete receiver;  // before the event loop delivered anything
  QCoreApplication::processEvents();
  EXPECT_EQ(handled, 0);
  // The target outlives its receiver and now refuses: a post returns false, a send returns 0.
  EXPECT_FALSE(PostUpdateNotification(target, ldView, {ukAdded, 2}));
  EXPECT_EQ(PostProgress(QStringLiteral("x"), pkProgress, 1, 2, target, WM_REPORT_PROGRESS, 0), 0);
}

TEST(ThreadMessages, ForceCloseGoesToTheMainWindow) {
  EXPECT_FALSE(PostForceClose(true)) << "no main window yet";
  QObject window;
  std::vector<TWindowMessage> got;
  SetMainWindowTarget(TMessageTarget::Attach(&window, [&](const TWindowMessage& m) {
    got.push_back(m);
    return 0;
  }));
  EXPECT_TRUE(PostForceClose(true));
  EXPECT_TRUE(PostForceClose(false));
  QCoreApplication::processEvents();
  // Reset while the window still exists, and before the assertion that may leave the test early;
  // later code must not find a target whose window is gone.
  SetMainWindowTarget(nullptr);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Msg, WM_FORCE_CLOSE);
  EXPECT_EQ(got[0].LParam, 1);
  EXPECT_EQ(got[1].LParam, 0);
  // The flag travels in LParam as 1 or 0, so no record is attached.
  EXPECT_FALSE(got[0].WParam.has_value());
}
