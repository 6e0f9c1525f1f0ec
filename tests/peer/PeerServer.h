#pragma once
// The stand-in central server: a loopback HTTP server that answers the
// central server's requests from its own SQLite tables. It checks the bearer
// token, decodes and encodes the bodies in the encodings the client offers,
// and can be told to misbehave (slow, dropped connections, 503, garbage) so
// that the client's retry and failure rules are tested for real.
//
// It shares only the low-level codecs with the client (SynLZ, the body
// encodings, token signing); it reads requests and builds answers itself.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ulvek::peer {

// The customer of the sample data set (its "lic").
inline constexpr const char* SampleCustomerId = "10001";
// The schema of the reference rows, which every customer reads.
inline constexpr const char* ReferenceSchema = "ulvek";
// Row ids from here on are customers' rows; reference rows lie below. The
// client tells the two apart by this bound.
inline constexpr int64_t FirstCustomerRowId = 2000000;

struct TPeerOptions {
  // empty: the program's own (the secrets in force)
  std::string SigningSecret;
  std::string BodyKeyText;
  bool RequireToken = true;
  bool ShaAes = true;        // answers in "synshaaes" when the client offers it
  std::string DatabaseFile;  // empty: in memory
  bool SampleData = false;   // fills the sample data set when the tables are empty
  int TokenRounds = 20000;
  // A certificate and its key (PEM files): the server speaks https.
  std::string CertFile;
  std::string KeyFile;
};

enum class TFault {
  None,
  Slow,            // answers after DelayMs
  Hang,            // answers only after DelayMs (longer than the client waits)
  Trickle,         // sends the answer in parts, DelayMs apart (a slow line that keeps moving)
  Drop,            // sends the headers and closes the connection
  Status503,       // 503 with a JSON error body
  Status503Empty,  // 503 with an empty body
  Garbage,         // 200 with a body that is not JSON
  WrongOrder,      // 200 with the data member before the status word
  UnknownWord,     // 200 with an unknown status word
  Truncated,       // 200 with a JSON answer cut in half
  BadEncoding,     // 200 with a Content-Encoding nobody knows
  Huge,            // 200 with an answer of HugeBytes bytes
  Status400,       // 400 with a JSON error body
  Status504,       // 504 with an empty body (a gateway that timed out)
  Canned,          // the status and body given to SetCannedAnswer, as they are
};

struct TPeerRequest {
  std::string Path;
  std::string Function;
  std::string Subject;  // of the bearer token
  std::string ContentEncoding;
  int Log = 0;  // the envelope's "log" member (1: everything asked for)
  int Status = 0;
  nlohmann::ordered_json Lic;  // the bearer token's "lic" claim as it arrived (null: none)
};

// A mail the peer received ("api/mail/").
struct TPeerMail {
  int64_t Id = 0;
  std::string Lic;   // the customer of the request
  std::string User;  // the user of the request
  std::string Sender, Recipient, Subject;
  int64_t Kind = 0;  // "typ"
  bool Confirmation = false;
  std::string Content;   // the mail's text as it arrived (the program may send a JSON document as text)
  int64_t Received = 0;  // Unix milliseconds
};

// How the poison-centre dossier job ("dossierpcn") answers (PeerPcn.cpp).
struct TPeerPcnPlan {
  enum class TKind {
    Dossier,  // the dossier file in the file store, or the system-to-system report
    Refused,  // "status" "Error" with a message
    NotJson,  // a text that is no JSON document
  };
  TKind Kind = TKind::Dossier;
  // the submission's status and whether it comes with a report address
  int S2SStatus = 201;
  bool S2SReport = false;
  bool S2SReportNotJson = false;  // the report document is no JSON
  // the dossier's file name; empty: "PCN_<prod_id>.i6z"; NoFile: the file
  // is named but never put in the file store
  std::string FileName;
  bool NoFile = false;
};

// A lost-password request the peer received ("api/login/", subject
// "lostpassword"): the claims as they arrived and whether it was granted.
struct TPeerLostPassword {
  std::string Lic, User, Mail;
  bool Granted = false;
};

class TPeerServer {
 public:
  explicit TPeerServer(TPeerOptions options = {});
  ~TPeerServer();
  TPeerServer(const TPeerServer&) = delete;
  TPeerServer& operator=(const TPeerServer&) = delete;

  // Starts on the loopback address; port 0 takes a free port. Returns the port, -1 on failure.
  int Start(int port = 0, const std::string& host = "127.0.0.1");
  void Stop();
  int Port() const { return port_; }
  std::string URL() const;  // "http://127.0.0.1:port/" ("https://" with a certificate)
  // False when the TLS server could not take its certificate and key.
  bool Valid() const;

  // --- the data set ---
  // Stores a row with a new stamp; returns the stamp.
  int64_t PutRow(const std::string& table, const std::string& schema, int64_t id, const nlohmann::ordered_json& data,
                 const std::string& lang = "A", const std::string& indexChar = "", int64_t indexInt = 0);
  // Marks a row deleted (state 0) with a new stamp.
  int64_t DeleteRow(const std::string& table, const std::string& schema, int64_t id, const std::string& lang = "A");
  // Stores many rows in one transaction.
  void PutRows(const std::string& table, const std::string& schema, int64_t firstId, int count,
               const std::function<nlohmann::ordered_json(int64_t)>& data);
  int64_t RowCount(const std::string& table, const std::string& schema, bool withDeleted = false);
  nlohmann::ordered_json GetRow(const std::string& table, const std::string& schema, int64_t id);
  // Every row of a table, deleted ones too, by id (such as the requests the
  // program leaves in "remoteserverrequest").
  std::vector<nlohmann::ordered_json> Rows(const std::string& table, const std::string& schema);
  // Loads the sample data set (tests/peer/sample/*.json). A sample row may
  // carry its "lastmodifieddate" as a UTC date text ("2026-12-07T08:30:00Z"):
  // the stamp of the news and chat messages is their date.
  void FillSample();

  // --- misbehaviour: the next count requests (-1: all) get the fault ---
  void SetFault(TFault fault, int count = -1, int delayMs = 0);
  void SetHugeBytes(size_t bytes) { hugeBytes_ = bytes; }
  // The answer of the fault Canned: an HTTP status and a body sent unencoded.
  void SetCannedAnswer(int status, std::string body);

  // --- faults and rules of request functions ---
  // The next count requests (-1: all) of a function ("updatedata") answer
  // this HTTP status with an error body (513 a database failure, 514 the
  // upload of a file failed, 515 a file could not be stored); 0 ends it.
  void SetFunctionFault(const std::string& function, int status, int count = 1);
  // Statuses of SetFunctionFault that are no status: 200 with a body that is
  // not JSON, and the headers with the connection closed (no answer).
  static constexpr int kFunctionGarbage = -1, kFunctionDrop = -2;
  // The next count requests (-1: all) of a function are answered only after
  // delayMs (longer than the client waits: a request that hangs); the server's
  // stop ends the wait. 0 ends it.
  void SetFunctionHang(const std::string& function, int delayMs, int count = 1);
  // From now on the customer (the request's "lic") may save only its own
  // rows (not schema "ulvek", no id below FirstCustomerRowId) of these
  // tables; other rows are refused with 403. Customers without a rule may
  // save anything.
  void RestrictWrites(const std::string& lic, const std::vector<std::string>& editableTables);

  // --- server jobs: a pending request answers "Pending" polls times, then
  // "Ok"; partial results are reported on the way (a delete of the
  // legislation register answers "Pending" once at least) ---
  void SetJobPlan(int polls, std::vector<std::string> partialResults = {}, std::string finalState = "Ok");
  // What the next count jobs (-1: all) answer in place of their computed
  // result, when the job itself succeeded: the computed result, a result of
  // 20 bytes ({"status":"Pending"}), or one whose "status" is "Error".
  enum class TJobAnswer { Computed, Short, StatusError };
  void SetJobAnswer(TJobAnswer answer, int count = 1);

  // --- the poison-centre dossier job: its answers, and the request
  // documents it received in the order received ---
  void SetPcnPlan(TPeerPcnPlan plan);
  std::vector<nlohmann::ordered_json> PcnRequests() const;

  // --- mail through the server, in the order received ---
  std::vector<TPeerMail> Mails() const;

  std::vector<TPeerRequest> Requests() const;
  void ClearRequests();
  int RequestCount() const;

  // --- the file store (downloads and uploads), by type folder, owner and name ---
  void PutFile(const std::string& typ, const std::string& lic, const std::string& name, std::string content);
  // Empty optional when there is no such file.
  std::optional<std::string> GetFile(const std::string& typ, const std::string& lic, const std::string& name) const;
  // Uploads are stored under this type.
  static constexpr const char* UploadType = "upload";
  // Faults of the file kinds: the next count part echoes carry a wrong "crc";
  // the next count final answers a wrong "crcall"; the next count upload
  // requests are answered 409. Downloads of minSize bytes or more are deflated.
  void SetUploadWrongCrc(int count);
  void SetUploadWrongCrcAll(int count);
  void SetUploadConflicts(int count);
  void SetDeflateMinSize(size_t minSize);

  // --- accounts of "api/login/" (PeerLogin.cpp): the peer keeps the salted
  // hash of the password, never the password; row is the user row answered
  // to a login ({"id":..,"data":{"username","mail","userlevel","firmy"}}) ---
  void PutAccount(const std::string& lic, const std::string& user, const std::string& password,
                  const nlohmann::ordered_json& row);
  // The lost-password requests in the order received.
  std::vector<TPeerLostPassword> LostPasswordRequests() const;
  // --- the reference packages (PeerPackages.cpp) ---
  // "cache_base.synlz" (the language-neutral reference tables) and
  // "cache_<LANG>.synlz" for each language (the language tables, rows of that
  // language), built from the reference rows (schema "ulvek"): scrambled
  // SynLZ files of SQLite database images, by file name.
  std::map<std::string, std::string> BuildPackages(const std::vector<std::string>& languages);
  // Builds the packages and puts them in the file store ("template", "ulvek").
  void PublishPackages(const std::vector<std::string>& languages);
  // The report templates of the sample data set (tests/peer/templates/): each
  // file in the file store ("template", its owner, its name) and its row in
  // the template table ("n", "lic", "lng", "hash" = the file's MD5 in
  // upper-case hex). FillSample publishes them.
  void PublishTemplates();
  // The browser client of HTML mode: the archive (the sample client when
  // empty) as "webapi2.zip" and "webapi2_EN.zip" in the file store, with
  // their rows (and MD5) in the template table. Returns the MD5 (upper-case hex).
  std::string PublishWebClient(std::string archive = {});

  // The inside, shared by the files that serve the request kinds (PeerImpl.h).
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  int port_ = -1;
  size_t hugeBytes_ = size_t(100) << 20;
};

}  // namespace ulvek::peer
