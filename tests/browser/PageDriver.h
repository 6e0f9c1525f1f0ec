#pragma once
// Looking at a legislation page and acting on it as a user does: its
// script answers, its text, and a mouse click on one of its links.

#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <functional>
#include <memory>

#include "browser/LegitWebbrowser.h"
#include "browser/WebBrowser.h"
#include "platform/MainThread.h"

namespace ulvek::test {

inline bool WaitUntilTrue(const std::function<bool()>& done, int ms = 20000) {
  WaitMs(ms, done);
  return done();
}

inline QVariant PageScript(TLegitWebbrowser& page, const QString& script) {
  auto done = std::make_shared<bool>(false);
  auto value = std::make_shared<QVariant>();
  page.Browser()->page()->runJavaScript(script, [done, value](const QVariant& v) {
    *value = v;
    *done = true;
  });
  WaitMs(10000, [done] { return *done; });
  return *value;
}

inline QString PageBodyText(TLegitWebbrowser& page) {
  return PageScript(page, "document.body ? document.body.innerText : ''").toString();
}

inline bool WaitForPageText(TLegitWebbrowser& page, const QString& text, int ms = 20000) {
  return WaitUntilTrue([&] { return PageBodyText(page).contains(text); }, ms);
}

// Clicks the first link whose text is the given one: the link scrolled into
// view, a mouse click on its middle.
inline bool ClickPageLink(TLegitWebbrowser& page, const QString& linkText) {
  const QVariantList at =
      PageScript(page, "(function(){var t=" + QString("\"%1\"").arg(linkText) +
                           ";var a=Array.from(document.querySelectorAll('a')).find(function(e){return "
                           "e.textContent===t;});if(!a)return [];a.scrollIntoView({block:'center'});"
                           "var r=a.getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()")
          .toList();
  if (at.size() != 2) return false;
  QWidget* surface = page.Browser()->focusProxy();
  if (!surface) return false;
  const QPoint p(qRound(at[0].toDouble()), qRound(at[1].toDouble()));
  QTest::mouseMove(surface, p);
  QTest::qWait(50);
  QTest::mouseClick(surface, Qt::LeftButton, {}, p);
  return true;
}

}  // namespace ulvek::test
