#pragma once
// The text measurer over Qt's font metrics, in the report fonts
// (FontSubstitution.h) on a 96 DPI reference device. One measurer per
// thread: it keeps a small cache of metrics.

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QString>
#include <memory>
#include <unordered_map>

#include "reports/render/TextMeasurer.h"

namespace ulvek {

// The font a report draws a cell font in (see the other ReportFont in
// FontSubstitution.h): style, underline and strike-through applied.
QFont ReportFont(const TFont& font, double deviceDpi = 96);

class TQtTextMeasurer final : public TTextMeasurer {
 public:
  TQtTextMeasurer();
  double TextWidth(const QString& text, const TFont& font) const override;
  double LineHeight(const TFont& font) const override;
  int MaxDigitWidth(const TFont& font) const override;
  // The metrics of a font kReportFontScale times larger on the reference
  // device (see FontSubstitution.h).
  const QFontMetricsF& Metrics(const TFont& font) const;
  // A 96 DPI device for laying out text.
  QPaintDevice* ReferenceDevice() const { return &device_; }

 private:
  mutable QImage device_;
  mutable std::unordered_map<size_t, std::unique_ptr<QFontMetricsF>> cache_;
};

}  // namespace ulvek
