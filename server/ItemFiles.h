#pragma once
// Item, template and company files: found in the type folders of the data
// folder and fetched from the central server when missing or stale. Every
// file name and owner that comes from a row passes the plain-name check
// (IsPlainFileName) before it becomes part of a path, so no row value can
// reach outside its type folder.
//
// The routines use the data module's services (ServerServices: the data
// store and the thread registry); without a data store they answer empty.

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"

namespace ulvek {

// The common owner of the files shared by every customer.
constexpr const char* CommonFileOwner = "ulvek";

// The values of a file request: the file name, its owner ("lic") and, when
// given, the row id (otherwise the request carries "id":0).
struct TFileValues {
  RawUTF8 File;
  RawUTF8 Owner;
  std::optional<int64_t> Id;
};

// Uploads a file (registered under owner). Waiting: the server's name of the
// stored file, empty when the upload failed. Without waiting the answer is
// empty and the thread reports to window with message 1027, its tag (the row
// id of the upload's record) in every notification.
QString UploadFile(const QString& filePath, int typeIndex, const QObject* owner, bool wait, TMessageTargetPtr window,
                   int64_t tag = 0);

// Downloads a file into localPath (registered under owner). Waiting: the
// local path of the saved file, empty when the download failed. Without
// waiting the answer is empty and the thread posts message 1028 to window.
QString StartFileDownload(int typeIndex, const TFileValues& values, bool wait, TMessageTargetPtr window,
                          const QObject* owner, const QString& localPath);

// StartFileDownload into data folder + type folder + "/" + file name.
QString DownloadTypeFile(int typeIndex, const RawUTF8& fileName, const RawUTF8& fileOwner, bool wait,
                         TMessageTargetPtr window, const QObject* owner);

// folder + displayFileName when that file exists; otherwise it is downloaded
// there (waiting) and the answer returned. Safety-data-sheet files (type 7)
// and attachments (type 6).
QString GetAttachmentFile(int typeIndex, const TFileValues& values, const QObject* owner,
                          const QString& displayFileName, const QString& folder);

// The document template of a DOCTEMPLATE row (type 11 only). path is left
// unchanged for another type or a missing row; false then.
bool GetDocTemplateFile(const QObject* owner, int typeIndex, bool wait, QString& path, int64_t templateId);

// The company's watermark (type 4), logo (5) or distributor logo (9), fetched
// when missing. Watermark and logo are only looked for while their flag in
// the state is set, and each lookup sets the flag to whether a file was found.
QString GetCompanyImageFile(const QObject* owner, int typeIndex, bool wait, int64_t companyId);

// The local path of a template or item file, fetched when missing or stale.
// mode 1 waits for the download (and tries fallbackLanguage when it fails);
// mode 0 does not wait and reports to window by message 1028. Empty when the
// file is not available.
QString GetItemFile(const QObject* owner, const QString& fileName, const QString& language, const RawUTF8& fileOwner,
                    TMessageTargetPtr window, int mode, const QString& fallbackLanguage = {});

// The "lng" of the TEMPLATE row whose "n" is the file name and "lic" the owner;
// empty when there is none.
RawUTF8 TemplateLanguage(const QString& fileName, const RawUTF8& fileOwner);

// The owner whose template applies: the given owner when a TEMPLATE row for
// either name has it, else the common owner "ulvek" when a row for either
// name has that, else empty.
RawUTF8 TemplateOwner(const QString& name, const QString& secondName, const RawUTF8& owner);

// True when a TEMPLATE row of one of the installation's owners has the name,
// or the name with "_CZ" before its extension.
bool HasOwnTemplate(const QString& name);

// The "hash" of the first TEMPLATE row whose "n" is either name, whose "lic"
// is one of the owners (separated by ";") and whose "lng" is the language
// ("A" and an empty language match any); empty when none.
RawUTF8 TemplateHash(const QString& name, const QString& secondName, const RawUTF8& owners,
                     const RawUTF8& language = {});

// True when the template table is empty, or when the hash (the MD5 of the
// file's content when none is given) equals TemplateHash.
bool IsTemplateCurrent(const QString& file, const QString& name, const QString& secondName, const RawUTF8& hash,
                       const RawUTF8& owners, const RawUTF8& language = {});

// The parts joined, each followed by a path delimiter.
QString BuildFilePath(const QStringList& parts);

}  // namespace ulvek
