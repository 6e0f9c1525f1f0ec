#pragma once
// Texts in test failures read as texts.

#include <QString>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

#include "reports/template/TemplateValue.h"

namespace ulvek::test {

// Short makers for the value tables of the tests.
inline TTemplateValue N(double v) { return TTemplateValue::FromNumber(v); }
inline TTemplateValue T(const char* s) { return TTemplateValue::FromText(QString::fromUtf8(s)); }

}  // namespace ulvek::test
