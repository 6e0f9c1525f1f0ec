#pragma once
// Texts of a printed document in the document's language: what a user typed
// (colour, use, substance identity) is machine-translated through the
// central server. One document asks once per distinct text and language; a
// failed or unanswered request leaves the text as the user wrote it.

#include <map>
#include <utility>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// Where the translations come from: the central server, or a fake in tests
// and benchmarks.
class IReportTranslationSource {
 public:
  virtual ~IReportTranslationSource() = default;
  // The text in the target language; empty when there is no translation.
  virtual RawUTF8 Translate(const RawUTF8& text, const RawUTF8& language) = 0;
};

// The central server's "translate" job from the source language "auto",
// polled every 250 ms; the answer's member of the target language.
class TServerTranslationSource final : public IReportTranslationSource {
 public:
  RawUTF8 Translate(const RawUTF8& text, const RawUTF8& language) override;
};

// The text of a "translate" answer in the target language: the plain text
// of a one-target answer, the item of that "lng" in a list of
// {"text", "lng"}, or the member of that language in an object; empty when
// the answer holds none.
RawUTF8 TranslationOfAnswer(const RawUTF8& answer, const RawUTF8& language);

// The translations of one document: each distinct text and language is
// asked for once, a failed answer included.
class TReportTranslator {
 public:
  // none: the central server
  explicit TReportTranslator(IReportTranslationSource* source = nullptr);
  TReportTranslator(const TReportTranslator&) = delete;
  TReportTranslator& operator=(const TReportTranslator&) = delete;
  // A blank text gives an empty text; "CZ" (the language the users write
  // in) the text unchanged; otherwise the translation, with an upper-case
  // first letter when the text began with one and lower-cased when not, or
  // the text unchanged when there is none.
  RawUTF8 Translate(const RawUTF8& text, const RawUTF8& language);
  // How many requests went to the source.
  int Requests() const { return requests_; }

 private:
  IReportTranslationSource* source_;
  TServerTranslationSource server_;
  std::map<std::pair<RawUTF8, RawUTF8>, RawUTF8> done_;
  int requests_ = 0;
};

// One text on its own, through the central server.
RawUTF8 TranslateForReport(const RawUTF8& text, const RawUTF8& language);

// The case of a translation after its source: the first letter upper-case
// when the source began with a capital, else the whole text lower-cased.
RawUTF8 MatchSourceCase(const RawUTF8& source, const RawUTF8& translation);

}  // namespace ulvek
