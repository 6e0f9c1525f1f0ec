/*
 * Scrolls a doubled HTML text upward inside a panel. StartScroll measures one copy, gives the
 * label two and starts the timer, whose ticks run ScrollStep; the measured height decides both
 * when to wrap and whether to move at all. A new text set afterwards arrives as a single copy, so
 * StartScroll has to follow it.
 */
#include "controls/UlvekHTMLCredit.h"

#include <QEvent>

#include "controls/AlignLayout.h"
#include "controls/HtmlLabel.h"

namespace ulvek {

TUlvekHTMLCredit::TUlvekHTMLCredit(QWidget* parent) : TLabelPanel(parent) {
  resize(100, 100);
  timer_.setSingleShot(false);
  if (parent) SetTyp(TLabelPanelTyp::lptHTML);
}

TUlvekHTMLCredit::~TUlvekHTMLCredit() { timer_.stop(); }

void TUlvekHTMLCredit::SetHTMLText(const QString& text) {
  htmlText_ = text;
  if (THtmlLabel* html = HTML()) html->SetText(text);
}

void TUlvekHTMLCredit::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ParentChange && parentWidget()) SetTyp(TLabelPanelTyp::lptHTML);
  TLabelPanel::changeEvent(e);
}

void TUlvekHTMLCredit::StartScroll() {
  // Without this a second start would connect the slot twice and move two pixels a tick.
  timer_.disconnect(this);
  connect(&timer_, &QTimer::timeout, this, &TUlvekHTMLCredit::ScrollStep);
  timer_.setInterval(Speed);
  if (THtmlLabel* html = HTML()) {
    SetAlign(html, TAlign::alNone);
    html->setGeometry(4, height() - StartOffset, width() - 4, html->height());
    QMargins b = html->Borders();
    b.setRight(4);
    html->SetBorders(b);
    TAlignLayout::Of(this)->SetAnchors(html, akLeft | akRight);
    html->SetAutoHeight(true);
    // the label sizes itself to one copy first
    SetHTMLText(htmlText_);
    copyHeight_ = html->height();
  }
  SetHTMLText(htmlText_ + QStringLiteral("<br>") + htmlText_);
  timer_.start();
}

void TUlvekHTMLCredit::ScrollStep() {
  THtmlLabel* html = HTML();
  if (!html || height() >= copyHeight_) return;
  setUpdatesEnabled(false);
  // With a copy height of 200, y = -201 has the second copy near -1, so the jump there shows the
  // same picture.
  if (html->y() < -copyHeight_) html->move(html->x(), -1);
  html->move(html->x(), html->y() - 1);
  setUpdatesEnabled(true);
}

}  // namespace ulvek
