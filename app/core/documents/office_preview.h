#pragma once

#include "core/util/zarn_error.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QObject;

// One exported worksheet of a workbook's print view.
struct OfficeSheetPreview {
    QString name;
    QString pdfPath;
    bool operator==(const OfficeSheetPreview&) const = default;
};

enum class OfficePreviewKind { word, excel };

// The office suite wrote nothing usable or ended with an error; the message is its error output.
class OfficeProcessError : public ZarnError {
public:
    OfficeProcessError(const QString& program, const QString& message);
    const QString& program() const noexcept { return m_program; }

private:
    QString m_program;
};

// The conversion ran past its time limit; it was ended with everything it started.
class OfficeConverterTimeout : public ZarnError {
public:
    explicit OfficeConverterTimeout(int limitMs);
};

// No office suite to convert with on this computer.
class OfficeConverterMissing : public ZarnError {
public:
    OfficeConverterMissing();
};

struct OfficePdfResult {
    QString pdf;
    bool cached = false;
};

struct OfficeSheetsResult {
    std::vector<OfficeSheetPreview> sheets;
    bool cached = false;
};

// Word documents as one PDF and workbooks as one PDF per worksheet, rendered by the office suite
// (Word and Excel through PowerShell on Windows, LibreOffice elsewhere) and kept in a cache in the
// user's temporary folder under a key of the file's path, time stamp, size and extension. Results
// appear in the cache only when complete; requests for a key that is being converted join that run.
// Calls start on the UI thread and answer there while the receiver lives (a null receiver: always).
class OfficePreview {
public:
    static constexpr int defaultWordLimitMs = 120000;
    static constexpr int defaultExcelLimitMs = 240000;

    static QString prefix(OfficePreviewKind kind);
    // SHA-256 (lower-case hex) of "<absolute path>|<ms>|<size>|<extension>" in UTF-8.
    static QString digest(const QString& absolutePath, qint64 modifiedMs, qint64 size, const QString& extension);
    // The file's path made absolute against the current folder, nothing else changed.
    static QString absolutePath(const QString& file);
    // The prefixed key of the file's present state; throws when it is not a readable file.
    static QString key(const QString& file, const QString& extension, OfficePreviewKind kind);
    // "sheet_" + the number padded to three digits + ".pdf".
    static QString sheetFileName(int number);

    // "office_preview" in the user's own "ZARNOVA-<uid>" folder of the temporary folder (created
    // with mode 0700; a folder of another owner or open to others is refused), "ZARNOVA" on Windows.
    static QString cacheFolder();
    // The sheets the folder's "sheets.txt" names, in its order; empty when there is none, when a
    // named PDF is missing or empty, or when a name does not decode (an incomplete cache).
    static std::vector<OfficeSheetPreview> readManifest(const QString& sheetFolder);

    // ZARNOVA_SOFFICE when set (empty: none), else "soffice" on the search path.
    static std::optional<QString> findSoffice();
    // The Python that drives LibreOffice: its own beside soffice when it brings one, else the system's.
    static QString pythonFor(const QString& soffice);

    static void createOfficePdfPreview(QObject* receiver, const QString& file, const QString& extension,
                                       std::function<void(const OfficePdfResult&)> onResult,
                                       std::function<void(std::exception_ptr)> onError);
    static void createExcelSheetPreviews(QObject* receiver, const QString& file, const QString& extension,
                                         std::function<void(const OfficeSheetsResult&)> onResult,
                                         std::function<void(std::exception_ptr)> onError);

    static int timeLimitMs(OfficePreviewKind kind);
    // Tests and the probe lower it; 0 or less restores the default.
    static void setTimeLimitMs(OfficePreviewKind kind, int ms);

    // The print view's title for n sheets.
    static QString sheetsTitle(int count);
};
