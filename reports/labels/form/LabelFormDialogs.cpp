/*
 * Asks the user through modal dialogs and hands the answer back as a value, an empty optional
 * standing for no answer. The three pickers share ChooseFromList, which works in row numbers: row
 * i of the list is offered[i], and the callers turn the rows into codes or IDs. The remaining
 * dialogs wrap the text editor, a name prompt and a yes-or-no question. LabelFormDialogs() gives
 * the form the implementation to call.
 */
#include "reports/labels/form/LabelFormDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "controls/Medit.h"
#include "controls/UlvekDialog.h"

namespace ulvek {

namespace {

// A list dialog: the offered choices, checkable up to maximum (0: one choice
// without boxes), with a filter line above.
std::optional<std::vector<int>> ChooseFromList(QWidget* form, const QString& title,
                                               const std::vector<TLabelChoice>& offered,
                                               const std::vector<bool>& checked, int maximum) {
  QDialog dialog(form);
  dialog.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* filter = new QLineEdit(&dialog);
  filter->setObjectName(QStringLiteral("edt_filter"));
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("lst_choices"));
  // Rows are appended in the order of offered and never sorted or removed, so a row number stays a
  // valid index into it.
  for (size_t i = 0; i < offered.size(); ++i) {
    auto* item = new QListWidgetItem(offered[i].Caption, list);
    // Setting a check state is what gives a row its box. A checked vector shorter than offered
    // leaves the remaining rows unchecked.
    if (maximum > 0) item->setCheckState(i < checked.size() && checked[i] ? Qt::Checked : Qt::Unchecked);
  }
  // more than the maximum cannot be checked
  QObject::connect(list, &QListWidget::itemChanged, &dialog, [list, maximum](QListWidgetItem* changed) {
    // Connected after the rows are filled, so the starting checks do not run it.
    if (maximum <= 0 || changed->checkState() != Qt::Checked) return;
    int count = 0;
    for (int i = 0; i < list->count(); ++i) count += list->item(i)->checkState() == Qt::Checked ? 1 : 0;
    // With a maximum of 2, checking a third row makes count 3 and clears that same row. Clearing
    // emits itemChanged again, but that call returns at the first test.
    if (count > maximum) changed->setCheckState(Qt::Unchecked);
  });
  // Filtering only hides rows: a hidden row keeps its check, counts toward the maximum and is
  // still part of the result.
  QObject::connect(filter, &QLineEdit::textChanged, &dialog, [list](const QString& text) {
    for (int i = 0; i < list->count(); ++i)
      list->item(i)->setHidden(!list->item(i)->text().contains(text, Qt::CaseInsensitive));
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, [&dialog, maximum] {
    if (maximum <= 0) dialog.accept();
  });
  layout->addWidget(filter);
  layout->addWidget(list);
  layout->addWidget(buttons);
  dialog.resize(360, 420);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<int> chosen;
  for (int i = 0; i < list->count(); ++i) {
    // Without boxes the selection decides; the list's default mode allows one selected row, so
    // chosen then holds one row at most. It is empty when OK is pressed with nothing selected.
    const bool on = maximum > 0 ? list->item(i)->checkState() == Qt::Checked : list->item(i)->isSelected();
    if (on) chosen.push_back(i);
  }
  return chosen;
}

}  // namespace

std::optional<TTexts> ILabelFormDialogs::TDefault::PickLanguages(QWidget* form, const std::vector<TLabelChoice>& offered,
                                                                 const TTexts& checked, int maximum) {
  std::vector<bool> on;
  for (const TLabelChoice& c : offered) on.push_back(std::find(checked.begin(), checked.end(), c.Code) != checked.end());
  // A maximum of 0 would switch the list to its mode without boxes, so at least 1 is passed.
  const auto chosen = ChooseFromList(form, QString(), offered, on, std::max(maximum, 1));
  if (!chosen) return std::nullopt;
  TTexts codes;
  for (int i : *chosen) codes.push_back(offered[static_cast<size_t>(i)].Code);
  return codes;
}

std::optional<int64_t> ILabelFormDialogs::TDefault::PickCompany(QWidget* form, const QString& caption,
                                                                const std::vector<TLabelChoice>& offered) {
  const auto chosen = ChooseFromList(form, caption, offered, {}, 0);
  if (!chosen) return std::nullopt;
  // OK without a selected row means no company and gives 0, unlike a cancel, which gives nothing.
  return chosen->empty() ? 0 : offered[static_cast<size_t>(chosen->front())].ID;
}

std::optional<int64_t> ILabelFormDialogs::TDefault::PickSubstance(QWidget* form,
                                                                  const std::vector<TLabelChoice>& offered) {
  const auto chosen = ChooseFromList(form, QString(), offered, {}, 0);
  // Here OK without a selected row counts as a cancel, since there is no ID to return.
  if (!chosen || chosen->empty()) return std::nullopt;
  return offered[static_cast<size_t>(chosen->front())].ID;
}

std::optional<std::vector<RawUTF8>> ILabelFormDialogs::TDefault::EditTexts(QWidget* form,
                                                                          const std::vector<RawUTF8>& values,
                                                                          const std::vector<RawUTF8>& captions,
                                                                          const RawUTF8& title,
                                                                          const std::function<void(TMedit*)>& init) {
  // The count stays within 1 to 3: no values still give 1, five values give 3.
  const int count = std::clamp(static_cast<int>(values.size()), 1, 3);
  TMedit editor(form, values, captions, title, {}, {}, {}, false, count, 0, 5);
  if (init) init(&editor);
  if (editor.Execute(form) != 1) return std::nullopt;
  return editor.Values;
}

std::optional<QString> ILabelFormDialogs::TDefault::AskName(QWidget* form, const QString& prompt,
                                                           const QString& proposed) {
  bool ok = false;
  // An empty name confirmed with OK comes back as an empty string; only ok tells it from a cancel.
  const QString name = QInputDialog::getText(form, QString(), prompt, QLineEdit::Normal, proposed, &ok);
  if (!ok) return std::nullopt;
  return name;
}

bool ILabelFormDialogs::TDefault::Confirm(QWidget* form, const QString& question) {
  return ShowQueryDialog(question.toStdString(), {}, {6, 7}, form) == 6;
}

ILabelFormDialogs& LabelFormDialogs() {
  // The shared pointer keeps the object behind the returned reference alive. The next call on the
  // same thread may replace it, so callers should not store the reference.
  static thread_local std::shared_ptr<ILabelFormDialogs> keep;
  keep = TSeam<ILabelFormDialogs>::Get();
  return *keep;
}

}  // namespace ulvek
