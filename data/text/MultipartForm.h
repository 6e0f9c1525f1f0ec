#pragma once
// multipart/form-data bodies: the file uploads sent to the central server and
// the file answers of its downloads. Each part carries a field name, an
// optional file name, content type and transfer encoding, and its bytes.

#include <string>
#include <string_view>
#include <vector>

namespace ulvek {

struct TMultiPart {
  std::string Name;              // the form field
  std::string FileName;          // empty for a plain field
  std::string ContentType;       // empty: none written
  std::string TransferEncoding;  // Content-Transfer-Encoding; empty: none written
  std::string Content;
};
using TMultiPartArray = std::vector<TMultiPart>;

// A new random boundary text (letters and digits only).
std::string NewMultipartBoundary();

// Encodes the parts with a fresh boundary that occurs in no part's content.
// contentType receives "multipart/form-data; boundary=...". Quotes and line
// breaks in names are written percent-encoded so that no header can be forged.
std::string MultipartFormDataEncode(const TMultiPartArray& parts, std::string& contentType);

// The boundary parameter of a multipart content type; empty when it has none.
std::string MultipartBoundary(std::string_view contentType);

// Decodes a body by the boundary of its content type. False (and no parts)
// when the content type names no boundary or the body is not a complete
// multipart body.
bool MultipartFormDataDecode(std::string_view contentType, std::string_view body, TMultiPartArray& parts);

}  // namespace ulvek
