#include "modules/templates/forms/TemplateSectionView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "modules/templates/TemplateDocument.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;
using K = TTemplateElementKind;

constexpr int kSectionSpacing = 5;    // between the section's own elements
constexpr int kGroupSpacing = 4;      // between the controls of a group
constexpr int kLabelIndent = 10;      // a label inside a group
constexpr int kFieldHeight = 24;
constexpr int kHeadingPixels = 16;    // 12 points at 96 dpi
// Narrower than any field the window's least width (650) leaves once its
// frames, scroll bar and group margins are taken off: a caption no wider
// cannot wrap.
constexpr int kNeverWrappedWidth = 480;

QFont PlainFont(const QWidget* like) {
  QFont f = like->font();
  f.setBold(false);
  return f;
}

// Controls in a bold group box take the plain font; elsewhere they inherit it.
void PlainFontIn(QWidget* parent, QWidget* control) {
  if (parent->font().bold()) control->setFont(PlainFont(parent));
}

QLabel* NewSectionLabel(QWidget* parent, const QString& text, bool heading, int indent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("lbl_section"));
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setText(text);
  QFont f = PlainFont(parent);
  if (heading) {
    f.setPixelSize(kHeadingPixels);
    f.setBold(true);
  }
  label->setFont(f);
  label->setContentsMargins(indent, 0, 0, 0);
  return label;
}

TUlvekEdit* NewTemplateEdit(QWidget* parent, const TTemplateElement& e, bool writable) {
  // the caption is a label of the section's own: the edit's bound label is never shown
  auto* edit = new TUlvekEdit(parent, TUlvekEdit::TLabelMaking::OnFirstUse);
  edit->setObjectName(QString::fromStdString("edt_" + (e.Key.empty() ? std::string("field") : e.Key)));
  TStaticActions::SetupPageEdit(edit, writable ? TEditControlType::AEMSDSTemplate : TEditControlType::AEReadOnly, 0);
  edit->setReadOnly(!writable);
  edit->SetFlat(!writable);
  PlainFontIn(parent, edit);
  edit->setMinimumHeight(kFieldHeight);
  edit->setToolTip(e.Hint);
  return edit;
}

// A field with its label above (or at the left), as a layout of its own in
// the parent's layout: no widget per field, so a section has half the widgets
// to make, lay out and delete.
QBoxLayout* LabelledField(QWidget* parent, TUlvekEdit*& edit, const TTemplateElement& e, const QString& label,
                          bool writable, bool labelLeft) {
  QBoxLayout* layout = labelLeft ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(labelLeft ? 8 : 2);
  if (!label.trimmed().isEmpty()) {
    auto* caption = new QLabel(parent);
    caption->setObjectName(QStringLiteral("lbl_field"));
    caption->setTextFormat(Qt::PlainText);
    caption->setText(label);
    PlainFontIn(parent, caption);
    // A wrapping label measures its text again for every width the layout
    // tries; a caption that always fits on one line is left unwrapped (a
    // short one is known to fit by the font's widest letter alone).
    if (!labelLeft) {
      const QFontMetrics metrics = caption->fontMetrics();
      caption->setWordWrap(label.size() * metrics.maxWidth() > kNeverWrappedWidth &&
                           metrics.horizontalAdvance(label) > kNeverWrappedWidth);
    }
    layout->addWidget(caption);
  }
  edit = NewTemplateEdit(parent, e, writable);
  layout->addWidget(edit, 1);
  return layout;
}

TUlvekGroupBox* NewGroupBox(QWidget* parent, const TTemplateElement& e, bool titled) {
  auto* box = new TUlvekGroupBox(parent);
  box->setObjectName(QStringLiteral("gb_section"));
  QFont bold = box->font();
  bold.setBold(true);
  box->setFont(bold);
  if (titled) box->SetCaption(QStringLiteral(" ") + e.Caption + QStringLiteral(" "));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(8, titled ? 4 : 8, 8, 8);
  layout->setSpacing(kGroupSpacing);
  box->setToolTip(e.Hint);
  return box;
}

// A control joins its group below the group's earlier controls; the group
// grows with it (the layout does the pixel work).
void PlaceInGroup(TUlvekGroupBox* group, QWidget* control) {
  if (QLayout* layout = group->layout()) layout->addWidget(control);
}

}  // namespace

TTemplateSectionWidgets BuildTemplateSectionWidgets(QWidget* container, const TTemplateSection& section,
                                                    const json& doc, const QString& readOnlyText) {
  TTemplateSectionWidgets built;
  if (!container) return built;
  // The section is one page in the container: the previous page goes as a
  // whole, and the new one is filled while hidden, so its controls are
  // neither shown nor laid out one by one as they are added.
  auto* holder = qobject_cast<QVBoxLayout*>(container->layout());
  if (!holder || holder->objectName() != QLatin1String("SectionHolder")) {
    delete container->layout();
    holder = new QVBoxLayout(container);
    holder->setObjectName(QStringLiteral("SectionHolder"));
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setSpacing(0);
  }
  while (QLayoutItem* item = holder->takeAt(0)) delete item;
  for (QWidget* child : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
  auto* page = new QWidget(container);
  page->setObjectName(QStringLiteral("SectionPage"));
  // the fields' colours once on the page, for every field to inherit
  TStaticActions::StyleEditPage(page);
  auto* top = new QVBoxLayout(page);
  top->setContentsMargins(6, 6, 8, 6);
  top->setSpacing(kSectionSpacing);

  std::vector<TUlvekGroupBox*> groupOf(section.Elements.size(), nullptr);
  auto addField = [&built](TUlvekEdit* edit, const TTemplateElement& e, const QString& label, bool writable,
                           TUlvekGroupBox* group, const json& texts, const QString& fallback) {
    const QString text = TemplateText(texts, e.Key);
    const QString shown = text.isEmpty() ? fallback : text;
    // a new edit is empty already: no text laid out for nothing
    if (!shown.isEmpty()) {
      edit->setText(shown);
      edit->setCursorPosition(0);
    }
    built.Fields.push_back({edit, e.Key, label, writable, group});
  };

  for (size_t i = 0; i < section.Elements.size(); ++i) {
    const TTemplateElement& e = section.Elements[i];
    if (!e.Shown) continue;
    TUlvekGroupBox* parentGroup = e.Parent >= 0 ? groupOf[static_cast<size_t>(e.Parent)] : nullptr;
    QWidget* parent = parentGroup ? static_cast<QWidget*>(parentGroup) : page;
    const auto place = [parentGroup, top](QWidget* control) {
      if (parentGroup) PlaceInGroup(parentGroup, control);
      else top->addWidget(control);
    };
    const auto placeField = [parentGroup, top](QLayout* field) {
      auto* into = parentGroup ? qobject_cast<QBoxLayout*>(parentGroup->layout()) : top;
      if (into) into->addLayout(field);
      else delete field;
    };
    const QString groupCaption = parentGroup ? parentGroup->Caption().trimmed() : QString();
    const QString label = e.Caption.trimmed().isEmpty() ? groupCaption : e.Caption;
    TUlvekEdit* edit = nullptr;
    switch (e.Kind) {
      case K::Label:
        place(NewSectionLabel(parent, e.Caption, e.Large && !parentGroup, parentGroup ? kLabelIndent : 0));
        break;
      case K::Field:
        placeField(LabelledField(parent, edit, e, e.Caption, true, false));
        addField(edit, e, label, true, parentGroup, doc, {});
        break;
      case K::HintField:
        placeField(LabelledField(parent, edit, e, e.Caption, false, false));
        edit->setToolTip(readOnlyText);
        addField(edit, e, label, false, parentGroup, json::object(), {});
        break;
      case K::CaptionField:
        placeField(LabelledField(parent, edit, e, e.Hint, false, true));
        addField(edit, e, label, false, parentGroup, json::object(), e.Caption);
        break;
      case K::PlainGroupField:
      case K::TitledGroupField:
      case K::DisabledGroupField:
      case K::Group: {
        const bool titled = e.Kind != K::PlainGroupField;
        TUlvekGroupBox* box = NewGroupBox(parent, e, titled);
        groupOf[i] = box;
        built.Groups.emplace_back(box);
        place(box);
        if (e.Kind == K::Group) break;
        const bool writable = e.Kind != K::DisabledGroupField;
        edit = NewTemplateEdit(box, e, writable);
        PlaceInGroup(box, edit);
        addField(edit, e, e.Caption, writable, box, doc, writable ? QString() : readOnlyText);
        if (!writable) box->setEnabled(false);
        break;
      }
    }
  }
  top->addStretch(1);
  holder->addWidget(page);
  page->show();
  return built;
}

}  // namespace ulvek
