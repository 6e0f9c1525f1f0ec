#pragma once
// The two pages of the consignment-note window beside its lines: the header
// of the note (Tcmrsubform: the parties picked from the party list filtered
// by their kind, places, vehicle, date, language of the documents and the
// documents to produce) and the declarations for air and sea
// (Tiatasubform). Both are plain child widgets of the window.

#include <QDate>
#include <QWidget>
#include <array>

#include "data/base/UlvekTypes.h"

class QLabel;

namespace ulvek {

class TUlvekCheckBox;
class TUlvekComboList;
class TUlvekEdit;
class TUlvekGroupBox;

// One party edit and the party kind ("dtyp") its list is filtered by.
struct TCMRPartyEdit {
  TUlvekEdit* Edit = nullptr;
  int Kind = 0;
};

class Tcmrsubform : public QWidget {
  Q_OBJECT
 public:
  explicit Tcmrsubform(QWidget* parent);
  ~Tcmrsubform() override;

  TUlvekGroupBox* gb = nullptr;
  TUlvekEdit *edt_no = nullptr, *edt_supl = nullptr, *edt_load = nullptr, *edt_carrier = nullptr,
             *edt_unload = nullptr, *edt_recip = nullptr, *edt_issue = nullptr, *edt_car = nullptr,
             *edt_lang = nullptr, *dt_datum = nullptr;
  TUlvekGroupBox* gb_output = nullptr;
  TUlvekCheckBox *chck_adr = nullptr, *chck_iata = nullptr, *chck_imdg = nullptr;
  QLabel *lbl_adr = nullptr, *lbl_iata = nullptr, *lbl_imdg = nullptr;

  // At least one document is asked for.
  bool HasOutput() const;
  // The five party edits with their kinds: sender 8, loading 6, carrier 4,
  // delivery 7, consignee 5.
  const std::array<TCMRPartyEdit, 5>& Parties() const { return parties_; }
  // The value a pick stored in an edit (the picked row's key).
  static RawUTF8 StoredValue(TUlvekEdit* edit);
  // The language of the documents: the stored code, "EN" when none is listed.
  RawUTF8 Language() const;
  void SetLanguage(const RawUTF8& code);
  // Fills the place of issue from the sender's city (an empty pick changes nothing).
  void SenderPicked();
  // A picked row whose display text is empty shows its name.
  void ShowPickedName(TUlvekEdit* edit, LoadData list);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  TUlvekEdit* AddEdit(const char* name, int kind);
  void Arrange();
  std::array<TCMRPartyEdit, 5> parties_{};
};

class Tiatasubform : public QWidget {
  Q_OBJECT
 public:
  explicit Tiatasubform(QWidget* parent);
  ~Tiatasubform() override;

  TUlvekGroupBox *gb_1 = nullptr, *gb_2 = nullptr;
  TUlvekEdit *edt_iatatgw = nullptr, *edt_iataadd = nullptr, *edt_imdgvehicle = nullptr;
  TUlvekComboList *cmb_cargopackage = nullptr, *cmb_cargostate = nullptr, *cmb_cargotyp = nullptr;

  // The widths that follow the window's: the long edits span their box.
  void Arrange();

 protected:
  void resizeEvent(QResizeEvent* e) override;
};

// A column of a translator row in the current language ("" when absent).
QString CMRTranslation(const char* key, const char* field, const QString& fallback = {});
// Item n of the JSON array in a column of a translator row.
QString CMRTranslationItem(const char* key, const char* field, int index, const QString& fallback = {});

}  // namespace ulvek
