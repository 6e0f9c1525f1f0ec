#pragma once
// Lays out the elements of one template section in a container: labels,
// fields and group boxes stacked by Qt layouts in the order and grouping
// the section model gives.

#include <QPointer>
#include <QString>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "modules/templates/TemplateKeys.h"

class QLabel;
class QWidget;

namespace ulvek {

class TUlvekEdit;
class TUlvekGroupBox;

// A field the section shows.
struct TTemplateField {
  QPointer<TUlvekEdit> Edit;
  std::string Key;
  QString Label;       // its label, else its group's caption
  bool Writable = false;
  QPointer<TUlvekGroupBox> Group;  // the group box holding it, if any
};

// What was built: the fields in order and the group boxes.
struct TTemplateSectionWidgets {
  std::vector<TTemplateField> Fields;
  std::vector<QPointer<TUlvekGroupBox>> Groups;
};

// Empties the container and builds the section into it. The fields show the
// document's texts of their keys; readOnlyText is the text of the read-only fields.
TTemplateSectionWidgets BuildTemplateSectionWidgets(QWidget* container, const TTemplateSection& section,
                                                    const nlohmann::ordered_json& doc, const QString& readOnlyText);

}  // namespace ulvek
