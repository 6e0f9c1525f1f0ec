#pragma once
// What the label form asks the user beside its own controls: the languages,
// a company, a substance of the catalogue, the texts of a statement in up to
// three languages, a name and a yes-or-no question. One interface, so that
// offscreen tests answer in place of the user; the program's own dialogs
// are the default.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "platform/Seams.h"

class QWidget;

namespace ulvek {

class TMedit;

// A choice of a list: its id (or code) and caption.
struct TLabelChoice {
  int64_t ID = 0;
  RawUTF8 Code;
  QString Caption;
};

class ILabelFormDialogs {
 public:
  static constexpr const char* kSeamName = "LabelFormDialogs";
  class TDefault;
  virtual ~ILabelFormDialogs() = default;
  // Up to maximum of the offered languages (checked: the current ones);
  // nothing when cancelled.
  virtual std::optional<TTexts> PickLanguages(QWidget* form, const std::vector<TLabelChoice>& offered,
                                              const TTexts& checked, int maximum) = 0;
  // One company (0: none); nothing when cancelled.
  virtual std::optional<int64_t> PickCompany(QWidget* form, const QString& caption,
                                             const std::vector<TLabelChoice>& offered) = 0;
  // One substance of the catalogue; nothing when cancelled.
  virtual std::optional<int64_t> PickSubstance(QWidget* form, const std::vector<TLabelChoice>& offered) = 0;
  // The input dialog over the values; init runs on it before it shows.
  // The confirmed values, nothing when cancelled.
  virtual std::optional<std::vector<RawUTF8>> EditTexts(QWidget* form, const std::vector<RawUTF8>& values,
                                                        const std::vector<RawUTF8>& captions, const RawUTF8& title,
                                                        const std::function<void(TMedit*)>& init) = 0;
  virtual std::optional<QString> AskName(QWidget* form, const QString& prompt, const QString& proposed) = 0;
  virtual bool Confirm(QWidget* form, const QString& question) = 0;
};

class ILabelFormDialogs::TDefault final : public ILabelFormDialogs {
 public:
  std::optional<TTexts> PickLanguages(QWidget* form, const std::vector<TLabelChoice>& offered, const TTexts& checked,
                                      int maximum) override;
  std::optional<int64_t> PickCompany(QWidget* form, const QString& caption,
                                     const std::vector<TLabelChoice>& offered) override;
  std::optional<int64_t> PickSubstance(QWidget* form, const std::vector<TLabelChoice>& offered) override;
  std::optional<std::vector<RawUTF8>> EditTexts(QWidget* form, const std::vector<RawUTF8>& values,
                                                const std::vector<RawUTF8>& captions, const RawUTF8& title,
                                                const std::function<void(TMedit*)>& init) override;
  std::optional<QString> AskName(QWidget* form, const QString& prompt, const QString& proposed) override;
  bool Confirm(QWidget* form, const QString& question) override;
};

// The dialogs the form uses: the connected ones, else the default.
ILabelFormDialogs& LabelFormDialogs();

}  // namespace ulvek
