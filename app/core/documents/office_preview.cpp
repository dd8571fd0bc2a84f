/*
 * Turns an Office file into PDF previews by running an external converter as a child process, and
 * keeps the results on disk under a key made from the file's state. Both create functions go
 * through request(), which joins a running conversion of the same key or starts a new OfficeRun.
 * That object runs prepare() as a task, then the child, then finishWord() or finishExcel() as a
 * second task, and finally answers the callers that still wait. Conversion happens in a work
 * folder inside the cache folder, and only a finished result moves to the key's place. The table
 * of running conversions has no lock, so request(), start() and finish() must stay on one thread.
 */
#include "core/documents/office_preview.h"

#include "core/diagnostics/error_log.h"
#include "core/platform/child_run.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_task.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <variant>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Stands outside the anonymous namespace because Q_INIT_RESOURCE declares an external function and
// cannot be used inside a namespace. The Windows branch of prepare() does not call it, hence
// maybe_unused.
[[maybe_unused]] static void initOfficeResources()
{
    // The sheet script lives in the static core library; without this the linker may drop it.
    static const bool registered = [] {
        // Being the initialiser of a local static, this runs once even when several tasks get here
        // at the same time.
        Q_INIT_RESOURCE(office);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

// Atomic because setTimeLimitMs() may change a limit while a task reads it through timeLimitMs().
std::atomic<int> wordLimit{OfficePreview::defaultWordLimitMs};
std::atomic<int> excelLimit{OfficePreview::defaultExcelLimitMs};

// The converter is told to write this name and readManifest() looks for it, so both sides depend
// on the one constant.
const QString manifestName = QStringLiteral("sheets.txt");

#ifdef Q_OS_UNIX
// A folder only this user can enter: made with mode 0700, or an existing one checked for it.
void ensurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // Creating first and looking afterwards leaves no gap between a check and the creation. mkdir
    // makes one level only, so the parent folder must exist already.
    if (::mkdir(native.constData(), 0700) == 0)
        return;
    // Kept at once, since building the message below may overwrite errno.
    const int error = errno;
    if (error != EEXIST)
        throw ZarnError(
            QStringLiteral("Der Ordner „%1“ für die Office-Vorschauen kann nicht angelegt werden.").arg(path),
            QString::fromLocal8Bit(::strerror(error)));
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails S_ISDIR. The
    // mask 077 covers the rights of group and others: 0700 & 077 is 0 and passes, 0750 & 077 is
    // 050 and is refused.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
        throw ZarnError(QStringLiteral("Der Ordner „%1“ für die Office-Vorschauen gehört einem anderen Benutzer oder "
                                       "ist für andere zugänglich; er wird nicht benutzt.")
                            .arg(path));
}
#endif

QString programLabel()
{
#ifdef Q_OS_WIN
    return QStringLiteral("powershell.exe");
#else
    return QStringLiteral("LibreOffice");
#endif
}

// A converter can fail without writing anything to its error output; the fallback keeps the
// message from being empty.
QString trimmedOrFallback(const ChildRunOutcome& run, const QString& fallback)
{
    const QString text = run.errorOutput.trimmed();
    return text.isEmpty() ? fallback : text;
}

// What a run that left no result reports.
std::exception_ptr runFailure(const ChildRunOutcome& run, OfficePreviewKind kind, const QString& program)
{
    // The order of the checks matters: a program that never started has no exit code or output
    // worth reporting, and one ended by the time limit is reported as such, whatever code it left.
    if (!run.started)
        return std::make_exception_ptr(
            ZarnError(QStringLiteral("%1 konnte nicht gestartet werden.").arg(programLabel()), run.startError));
    if (run.timedOut)
        return std::make_exception_ptr(OfficeConverterTimeout(OfficePreview::timeLimitMs(kind)));
    return std::make_exception_ptr(OfficeProcessError(
        program, trimmedOrFallback(
                     run, QStringLiteral("Die Office-Vorschau wurde nicht erzeugt (Code %1).").arg(run.exitCode))));
}

// The run's own folder in the cache folder: the copy, the profile, the script and the output.
QString makeWorkFolder(const QString& cache, const QString& key)
{
    // QTemporaryDir replaces the X characters with random ones, so two processes converting the
    // same key get separate folders.
    QTemporaryDir dir(QDir(cache).filePath(QStringLiteral("work_") + key + QStringLiteral("_XXXXXX")));
    if (!dir.isValid())
        throw ZarnError(QStringLiteral("Im Ordner „%1“ kann kein Arbeitsordner angelegt werden.").arg(cache),
                        dir.errorString());
    // Without this the folder would vanish when dir goes out of scope on return. From here on the
    // removal falls to prepare() if it fails, otherwise to finishWord() or finishExcel().
    dir.setAutoRemove(false);
    return dir.path();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // QFile buffers what it is given, so a full disk may show only at flush(); that is why its
    // result counts as much as that of write().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden.").arg(path), file.errorString());
}

#ifndef Q_OS_WIN
// LibreOffice leaves a lock file beside what it opens: it gets a copy under a fixed name.
QString copySource(const QString& source, const QString& work, const QString& extension)
{
    // The base name decides the name of the output: LibreOffice writes source.pdf for source.docx,
    // and finishWord() looks for exactly that file.
    const QString copy = QDir(work).filePath(QStringLiteral("source.") + extension);
    QFile file(source);
    if (!file.copy(copy))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(source), file.errorString());
    // QFile::copy takes over the permissions of the source. A read-only document would otherwise
    // give a read-only copy in the work folder.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

// LibreOffice expects its UserInstallation as a file URL, with a blank written as %20. A profile
// of its own lets the conversion run beside an open LibreOffice, which holds a lock on the user's
// normal profile.
QString profileUrl(const QString& work)
{
    return QUrl::fromLocalFile(QDir(work).filePath(QStringLiteral("profile"))).toString(QUrl::FullyEncoded);
}
#else
// ErrorActionPreference "Stop" turns an error into the end of the script and so into a failing
// exit code, which finishWord() checks. The finally block closes the document before Word quits
// and then releases both COM objects, because a reference still held can keep the Word process
// alive.
const char* const wordScript = R"ps1(param([string]$Source, [string]$Target)
$ErrorActionPreference = 'Stop'
$word = $null
$doc = $null
try {
    $word = New-Object -ComObject Word.Application
    $word.Visible = $false
    $word.DisplayAlerts = 0
    $doc = $word.Documents.Open($Source, $false, $true)
    $doc.ExportAsFixedFormat($Target, 17)
} finally {
    if ($doc -ne $null) { $doc.Close(0) }
    if ($word -ne $null) { $word.Quit() }
    if ($doc -ne $null) { [void][System.Runtime.InteropServices.Marshal]::FinalReleaseComObject($doc) }
    if ($word -ne $null) { [void][System.Runtime.InteropServices.Marshal]::FinalReleaseComObject($word) }
    [GC]::Collect()
    [GC]::WaitForPendingFinalizers()
}
)ps1";

// Numbers the worksheets from 1 and exports sheet 1 as sheet_001.pdf, the name sheetFileName()
// builds. Each manifest line holds the number, a tab and the sheet name as Base64 of its UTF-8
// bytes, so no character of a name can break the line format. The manifest is written after the
// last export; an export that stops halfway leaves none, and readManifest() then finds nothing.
const char* const excelScript = R"ps1(param([string]$Source, [string]$Folder, [string]$Manifest)
$ErrorActionPreference = 'Stop'
$excel = $null
$book = $null
try {
    $excel = New-Object -ComObject Excel.Application
    $excel.Visible = $false
    $excel.DisplayAlerts = $false
    $book = $excel.Workbooks.Open($Source, 0, $true)
    $lines = New-Object System.Collections.Generic.List[string]
    $number = 0
    foreach ($sheet in $book.Worksheets) {
        $number++
        $pdf = Join-Path $Folder ('sheet_{0:D3}.pdf' -f $number)
        $sheet.ExportAsFixedFormat(0, $pdf)
        $name = [Convert]::ToBase64String([System.Text.Encoding]::UTF8.GetBytes($sheet.Name))
        $lines.Add(('{0}`t{1}' -f $number, $name))
    }
    if ($number -eq 0) { throw 'Die Arbeitsmappe enthält keine Tabellenblätter.' }
    $text = ($lines -join "`r`n") + "`r`n"
    [System.IO.File]::WriteAllText($Manifest, $text, (New-Object System.Text.UTF8Encoding($false)))
} finally {
    if ($book -ne $null) { $book.Close($false) }
    if ($excel -ne $null) { $excel.Quit() }
    if ($book -ne $null) { [void][System.Runtime.InteropServices.Marshal]::FinalReleaseComObject($book) }
    if ($excel -ne $null) { [void][System.Runtime.InteropServices.Marshal]::FinalReleaseComObject($excel) }
    [GC]::Collect()
    [GC]::WaitForPendingFinalizers()
}
)ps1";

// PowerShell hands everything after -File and the script path to the script, so that pair must
// come last here. prepare() appends the script's own arguments in the order of its param list.
QStringList powershellArguments(const QString& script)
{
    return {QStringLiteral("-NoLogo"),          QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
            QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),     QStringLiteral("-File"),
            QDir::toNativeSeparators(script)};
}
#endif

// The finished work of one run: the command to start, or what the cache already held.
struct Prepared {
    // When true, just pdf or sheets is filled, depending on the kind, and no child is started.
    // When false, work names an existing folder that the finish step has to remove, and program
    // and arguments hold the command.
    bool cached = false;
    QString pdf;
    std::vector<OfficeSheetPreview> sheets;
    QString work;
    QString program;
    QStringList arguments;
};

// Passed by value into the tasks, so that they work on their own copy and do not reach into the
// OfficeRun.
struct Request {
    OfficePreviewKind kind = OfficePreviewKind::word;
    QString source;
    QString extension;
    QString key;
    // Empty when no LibreOffice was found; prepare() complains about that only after the cache has
    // missed. It stays empty on Windows.
    QString soffice;
};

// A document is cached as the file "<key>.pdf", a workbook as a folder named by the bare key.
QString wordTarget(const QString& cache, const QString& key)
{
    return QDir(cache).filePath(key + QStringLiteral(".pdf"));
}

// Looks in the cache first and creates a work folder only on a miss. On return either the result
// is complete or the child can be started as described; a failure leaves no work folder behind.
Prepared prepare(const Request& request)
{
    const QString cache = OfficePreview::cacheFolder();
    Prepared prepared;
    if (request.kind == OfficePreviewKind::word) {
        const QFileInfo target(wordTarget(cache, request.key));
        // An empty file does not count as a hit, so the document is converted again and the file
        // replaced.
        if (target.isFile() && target.size() > 0) {
            prepared.cached = true;
            prepared.pdf = target.filePath();
            return prepared;
        }
    } else {
        // readManifest() returns nothing for an incomplete folder as well as for a missing one, so
        // both lead to a new export.
        prepared.sheets = OfficePreview::readManifest(QDir(cache).filePath(request.key));
        if (!prepared.sheets.empty()) {
            prepared.cached = true;
            return prepared;
        }
    }
#ifndef Q_OS_WIN
    // Comes after the cache lookup on purpose: earlier results can still be shown on a computer
    // without LibreOffice.
    if (request.soffice.isEmpty())
        throw OfficeConverterMissing();
#endif
    prepared.work = makeWorkFolder(cache, request.key);
    try {
        const QDir work(prepared.work);
#ifdef Q_OS_WIN
        const QString script = work.filePath(QStringLiteral("convert_") + request.key + QStringLiteral(".ps1"));
        prepared.program = QStringLiteral("powershell.exe");
        prepared.arguments = powershellArguments(script);
        prepared.arguments << QDir::toNativeSeparators(request.source);
        // Both branches append positional arguments: source and target PDF for Word; source, sheet
        // folder and manifest for Excel.
        if (request.kind == OfficePreviewKind::word) {
            // Windows PowerShell reads a script without a byte-order mark in the ANSI code page.
            writeFile(script, QByteArray("\xEF\xBB\xBF") + wordScript);
            prepared.arguments << QDir::toNativeSeparators(work.filePath(QStringLiteral("source.pdf")));
        } else {
            writeFile(script, QByteArray("\xEF\xBB\xBF") + excelScript);
            work.mkpath(QStringLiteral("sheets"));
            prepared.arguments << QDir::toNativeSeparators(work.filePath(QStringLiteral("sheets")))
                               << QDir::toNativeSeparators(work.filePath(QStringLiteral("sheets/") + manifestName));
        }
#else
        const QString copy = copySource(request.source, prepared.work, request.extension);
        if (request.kind == OfficePreviewKind::word) {
            prepared.program = request.soffice;
            prepared.arguments = {QStringLiteral("--headless"),
                                  QStringLiteral("--norestore"),
                                  QStringLiteral("-env:UserInstallation=") + profileUrl(prepared.work),
                                  QStringLiteral("--convert-to"),
                                  QStringLiteral("pdf"),
                                  QStringLiteral("--outdir"),
                                  prepared.work,
                                  copy};
        } else {
            // Must come before the first access to the ":/" path, which could not be opened if the
            // resource were not registered.
            initOfficeResources();
            QFile resource(QStringLiteral(":/assets/office/export_sheets.py"));
            if (!resource.open(QIODevice::ReadOnly))
                throw ZarnError(QStringLiteral("Das Programm für die Tabellenblatt-Vorschauen fehlt."));
            const QString script = work.filePath(QStringLiteral("export_sheets.py"));
            writeFile(script, resource.readAll());
            if (!work.mkpath(QStringLiteral("sheets")))
                throw ZarnError(QStringLiteral("Im Ordner „%1“ kann kein Ordner angelegt werden.").arg(prepared.work));
            prepared.program = OfficePreview::pythonFor(request.soffice);
            prepared.arguments = {script,
                                  request.soffice,
                                  profileUrl(prepared.work),
                                  copy,
                                  work.filePath(QStringLiteral("sheets")),
                                  work.filePath(QStringLiteral("sheets/") + manifestName)};
        }
#endif
    } catch (...) {
        // A throw here means that no finish step will ever see the folder, so it has to go now.
        QDir(prepared.work).removeRecursively();
        throw;
    }
    return prepared;
}

// Moves the finished PDF to its place in the cache and returns that path. The work folder is
// removed whether this succeeds or throws.
QString finishWord(const Request& request, const QString& work, const QString& program, const ChildRunOutcome& run)
{
    const QString cache = OfficePreview::cacheFolder();
    const QString target = wordTarget(cache, request.key);
    const QFileInfo made(QDir(work).filePath(QStringLiteral("source.pdf")));
    // Exit code 0 alone is not enough: the PDF must also exist and hold at least one byte.
    const bool ok =
        run.started && !run.timedOut && !run.crashed && run.exitCode == 0 && made.isFile() && made.size() > 0;
    if (!ok) {
        QDir(work).removeRecursively();
        // A PDF left under the key by someone else is never reused after a failed run.
        QFile::remove(target);
        // The run ended normally and only the PDF is missing or empty. Handling it here gives a
        // fitting message instead of runFailure()'s text with "Code 0".
        if (run.started && !run.timedOut && !run.crashed && run.exitCode == 0)
            throw OfficeProcessError(program,
                                     trimmedOrFallback(run, QStringLiteral("Es wurde keine PDF-Datei erzeugt.")));
        std::rethrow_exception(runFailure(run, request.kind, program));
    }
    QString error;
    // The move has to come before the work folder is removed, since the PDF still lies in it.
    const bool moved = ZarnPlatform::replaceFile(made.filePath(), target, &error);
    QDir(work).removeRecursively();
    if (!moved)
        throw ZarnError(QStringLiteral("Die Vorschau kann nicht in den Zwischenspeicher gelegt werden."), error);
    return target;
}

// Checks the exported sheets in the work folder, moves them as a whole to the key's folder and
// returns them with their final paths.
std::vector<OfficeSheetPreview> finishExcel(const Request& request, const QString& work, const QString& program,
                                            const ChildRunOutcome& run)
{
    // Removes the work folder on every way out, by return or by exception. After a successful
    // rename the sheets no longer lie in it and survive.
    struct Cleanup {
        QString folder;
        ~Cleanup() { QDir(folder).removeRecursively(); }
    } cleanup{work};
    if (!run.started || run.timedOut || run.crashed || run.exitCode != 0)
        std::rethrow_exception(runFailure(run, request.kind, program));
    const QString made = QDir(work).filePath(QStringLiteral("sheets"));
    // Checked before the cache is touched, so a broken export changes nothing there.
    if (OfficePreview::readManifest(made).empty())
        throw ZarnError(QStringLiteral("Excel hat keine lesbaren Tabellenblatt-Vorschauen erzeugt."));
    const QString folder = QDir(OfficePreview::cacheFolder()).filePath(request.key);
    // An incomplete folder under the key gives way to the complete one.
    if (QFileInfo::exists(folder) && OfficePreview::readManifest(folder).empty())
        QDir(folder).removeRecursively();
    // A failed rename is an error only if the key's folder is still not readable afterwards.
    // Another process may have put a complete one there between the check and the rename, and that
    // one serves just as well.
    if (!QFileInfo::exists(folder) && !QDir().rename(made, folder) && OfficePreview::readManifest(folder).empty())
        throw ZarnError(
            QStringLiteral("Die Tabellenblatt-Vorschauen können nicht in den Zwischenspeicher gelegt werden."));
    // Read again from the final place because the entries hold absolute PDF paths; those read from
    // the work folder would point to files that have moved.
    std::vector<OfficeSheetPreview> sheets = OfficePreview::readManifest(folder);
    if (sheets.empty())
        throw ZarnError(QStringLiteral("Excel hat keine lesbaren Tabellenblatt-Vorschauen erzeugt."));
    return sheets;
}

using Outcome = std::variant<OfficePdfResult, OfficeSheetsResult, std::exception_ptr>;

struct Caller {
    QPointer<QObject> receiver;
    // Tells two kinds of null receiver apart: false means none was given and the caller is
    // answered anyway, true with a null pointer means the receiver has been destroyed and the
    // answer is dropped.
    bool bound = false;
    std::function<void(const Outcome&)> deliver;
};

// The call is queued, so a callback does not run inside the function that asked, even for an
// immediate error. Qt drops a queued call whose target is destroyed first. Without a receiver the
// application object stands in, and without that nothing is delivered.
void deliverLater(QObject* receiver, std::function<void()> call)
{
    QObject* target = receiver ? receiver : QCoreApplication::instance();
    if (target)
        QMetaObject::invokeMethod(target, std::move(call), Qt::QueuedConnection);
}

// One conversion of one key; later requests for the key join it.
class OfficeRun : public QObject {
public:
    // The object manages its own life: start() enters it in running(), and finish() takes it out
    // and calls deleteLater(). Callers must not delete it or keep a pointer to it.
    explicit OfficeRun(Request request) : QObject(QCoreApplication::instance()), m_request(std::move(request)) {}

    // Maps a key to the conversion in progress for it. The pointers own nothing; an entry is valid
    // because finish() removes it before the object goes.
    static QHash<QString, OfficeRun*>& running()
    {
        static QHash<QString, OfficeRun*> runs;
        return runs;
    }

    void join(Caller caller) { m_callers.push_back(std::move(caller)); }

    void start()
    {
        // Entered before the task starts, so that a request for the same key arriving during the
        // cache lookup joins instead of starting a second conversion.
        running().insert(m_request.key, this);
        ZarnTask::run(
            this, [request = m_request] { return prepare(request); },
            [this](const Prepared& prepared) { prepared.cached ? finishCached(prepared) : convert(prepared); },
            [this](std::exception_ptr error) { finish(error); });
    }

private:
    // The true flag tells the callers that the result came from the cache without a new
    // conversion.
    void finishCached(const Prepared& prepared)
    {
        if (m_request.kind == OfficePreviewKind::word)
            finish(OfficePdfResult{prepared.pdf, true});
        else
            finish(OfficeSheetsResult{prepared.sheets, true});
    }

    void convert(const Prepared& prepared)
    {
        const QString label = m_request.kind == OfficePreviewKind::word ? QStringLiteral("Office PDF converter")
                                                                        : QStringLiteral("Office sheet converter");
        // Starts the child with the limit in force at this moment and the work folder as its last
        // argument. The callback gets the outcome for success and failure alike; finishWord() and
        // finishExcel() tell them apart.
        ChildRun::start(
            this, label, prepared.program, prepared.arguments, OfficePreview::timeLimitMs(m_request.kind),
            [this, work = prepared.work, program = prepared.program](const ChildRunOutcome& run) {
                // Checking, moving and deleting files is a task of its own. It gets copies of the
                // request, paths and outcome; an exception from the finish functions arrives in
                // the second callback and becomes the outcome.
                ZarnTask::run(
                    this,
                    [request = m_request, work, program, run]() -> Outcome {
                        if (request.kind == OfficePreviewKind::word)
                            return OfficePdfResult{finishWord(request, work, program, run), false};
                        return OfficeSheetsResult{finishExcel(request, work, program, run), false};
                    },
                    [this](const Outcome& outcome) { finish(outcome); },
                    [this](std::exception_ptr error) { finish(error); });
            },
            prepared.work);
    }

    void finish(const Outcome& outcome)
    {
        // Taken out first: a request coming in from now on must not join a run that has already
        // handed out its answers.
        running().remove(m_request.key);
        // Logged once for the run, however many callers joined it.
        if (const auto* error = std::get_if<std::exception_ptr>(&outcome))
            ErrorLog::info(QStringLiteral("Office preview not made: ") + m_request.source + QStringLiteral(": ") +
                           ErrorLog::cause(*error));
        for (Caller& caller : m_callers) {
            // Skips callers whose receiver has died, but not those that never named one.
            if (caller.bound && !caller.receiver)
                continue;
            // Each caller gets its own copy of the outcome, while its callback is moved, since it
            // is used just once.
            deliverLater(caller.receiver, [deliver = std::move(caller.deliver), outcome] { deliver(outcome); });
        }
        m_callers.clear();
        // finish() runs inside callbacks belonging to this object, so deletion has to wait for the
        // event loop.
        deleteLater();
    }

    Request m_request;
    std::vector<Caller> m_callers;
};

// Common way in for both kinds. The key contains the time stamp and size, so a file changed during
// a conversion gets another key and a run of its own.
void request(QObject* receiver, OfficePreviewKind kind, const QString& file, const QString& extension,
             std::function<void(const Outcome&)> deliver)
{
    Caller caller{receiver, receiver != nullptr, std::move(deliver)};
    try {
        Request request;
        request.kind = kind;
        request.source = OfficePreview::absolutePath(file);
        request.extension = extension;
        request.key = OfficePreview::key(file, extension, kind);
        // value() yields a null pointer for an unknown key, which here means that nothing is
        // running for it.
        if (OfficeRun* run = OfficeRun::running().value(request.key)) {
            run->join(std::move(caller));
            return;
        }
#ifndef Q_OS_WIN
        // Without LibreOffice a finished result in the cache still serves.
        request.soffice = OfficePreview::findSoffice().value_or(QString());
#endif
        auto* run = new OfficeRun(request);
        // Joined before start(), so that the run has its first caller before any answer can come.
        run->join(std::move(caller));
        run->start();
    } catch (...) {
        // A missing file makes key() throw. The caller learns of it through the error callback,
        // later and in the same way as a failed conversion.
        deliverLater(receiver, [deliver = std::move(caller.deliver), error = std::current_exception()] {
            deliver(Outcome(error));
        });
    }
}

// The caller's two callbacks as one delivery of the outcome.
template <class Result>
std::function<void(const Outcome&)> answerTo(std::function<void(const Result&)> onResult,
                                             std::function<void(std::exception_ptr)> onError)
{
    // Either callback may be empty. Whatever is not a Result is taken to be an exception, and
    // std::get would throw on anything else, so the Result type has to match the requested kind.
    return [onResult = std::move(onResult), onError = std::move(onError)](const Outcome& outcome) {
        if (const auto* result = std::get_if<Result>(&outcome)) {
            if (onResult)
                onResult(*result);
        } else if (onError) {
            onError(std::get<std::exception_ptr>(outcome));
        }
    };
}

} // namespace

OfficeProcessError::OfficeProcessError(const QString& program, const QString& message)
    : ZarnError(message), m_program(program)
{
}

// Shows seconds in German notation with up to six significant digits: 120000 ms becomes "120",
// 1500 ms becomes "1,5".
OfficeConverterTimeout::OfficeConverterTimeout(int limitMs)
    : ZarnError(QStringLiteral("Die Office-Vorschau wurde nach %1 Sekunden ohne Ergebnis abgebrochen.")
                    .arg(QLocale(QLocale::German).toString(limitMs / 1000.0, 'g', 6)))
{
}

OfficeConverterMissing::OfficeConverterMissing()
    : ZarnError(QStringLiteral("LibreOffice ist auf diesem Rechner nicht installiert."))
{
}

// Different prefixes keep the two kinds of preview apart for the same file. After a change here,
// results cached under the former prefix are no longer found.
QString OfficePreview::prefix(OfficePreviewKind kind)
{
    return kind == OfficePreviewKind::word ? QStringLiteral("v1841_") : QStringLiteral("v1842_excel_");
}

// The extension enters as it was passed, so "docx" and "DOCX" give different digests. A change to
// the order, the separators or the time unit makes every cached result unreachable.
QString OfficePreview::digest(const QString& absolutePath, qint64 modifiedMs, qint64 size, const QString& extension)
{
    const QString text = absolutePath + QLatin1Char('|') + QString::number(modifiedMs) + QLatin1Char('|') +
                         QString::number(size) + QLatin1Char('|') + extension;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// cleanPath resolves "." and ".." in the text alone: "../a.docx" seen from /home/docs becomes
// /home/a.docx. Symbolic links stay as they are, so two links to one file have separate keys.
QString OfficePreview::absolutePath(const QString& file)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(file));
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(absolute);
#else
    return absolute;
#endif
}

QString OfficePreview::key(const QString& file, const QString& extension, OfficePreviewKind kind)
{
    const QFileInfo info(file);
    // Tests that the path is an existing file, not that it can be read; an unreadable one still
    // gets a key and fails during the conversion.
    if (!info.isFile())
        throw ZarnError(QStringLiteral("Die Datei „%1“ ist nicht vorhanden.").arg(file));
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    return prefix(kind) + digest(absolutePath(file), modified, info.size(), extension);
}

// Must agree with the names the export writes. Three digits are a minimum: 7 gives sheet_007.pdf,
// 1000 gives sheet_1000.pdf.
QString OfficePreview::sheetFileName(int number)
{
    return QStringLiteral("sheet_%1.pdf").arg(number, 3, 10, QLatin1Char('0'));
}

// Creates the folder when needed on each call, so it can throw wherever a cache path is asked for.
QString OfficePreview::cacheFolder()
{
    const QString temp = QDir::tempPath();
#ifdef Q_OS_WIN
    const QString folder = QDir(temp).filePath(QStringLiteral("ZARNOVA/office_preview"));
    if (!QDir().mkpath(folder))
        throw ZarnError(
            QStringLiteral("Der Ordner „%1“ für die Office-Vorschauen kann nicht angelegt werden.").arg(folder));
    return folder;
#else
    // The user id in the name gives each user a separate folder, since the temporary folder may be
    // shared.
    const QString base = QDir(temp).filePath(QStringLiteral("ZARNOVA-") + QString::number(::getuid()));
    // The outer folder comes first, because ensurePrivateFolder() creates one level at a time.
    ensurePrivateFolder(base);
    const QString folder = QDir(base).filePath(QStringLiteral("office_preview"));
    ensurePrivateFolder(folder);
    return folder;
#endif
}

// Also serves as the test for a complete cache entry: one bad name or missing PDF discards the
// whole list. For example "1", a tab and "VGFiZWxsZTE=" give the sheet "Tabelle1" with
// sheet_001.pdf.
std::vector<OfficeSheetPreview> OfficePreview::readManifest(const QString& sheetFolder)
{
    QFile file(QDir(sheetFolder).filePath(manifestName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    std::vector<OfficeSheetPreview> sheets;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // A byte-order mark before the number would make toInt() fail and the first sheet would be
        // skipped.
        if (line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        // Also takes off the carriage return left by Windows line ends after splitting at the line
        // feed.
        line = line.trimmed();
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // Skips lines without a tab, such as the empty rest after the last line break, and lines
        // with nothing before the tab.
        if (tab <= 0)
            continue;
        bool ok = false;
        const int number = line.left(tab).toInt(&ok);
        if (!ok || number < 1)
            continue;
        const auto decoded =
            QByteArray::fromBase64Encoding(line.mid(tab + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // A name that does not decode is an incomplete cache: the workbook is exported again.
        if (!decoded)
            return {};
        // Stateless, so a character cut off at the end counts as an error instead of waiting for
        // more input.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() does its work only when the result is turned into a QString, so this line must
        // come before hasError().
        const QString name = utf8.decode(*decoded);
        if (utf8.hasError())
            return {};
        const QFileInfo pdf(QDir(sheetFolder).filePath(sheetFileName(number)));
        if (!pdf.isFile() || pdf.size() == 0)
            return {};
        sheets.push_back({name, pdf.absoluteFilePath()});
    }
    return sheets;
}

std::optional<QString> OfficePreview::findSoffice()
{
    // A variable that is set decides alone: if it is empty or names no file the answer is "none",
    // without a look at the search path.
    if (qEnvironmentVariableIsSet("ZARNOVA_SOFFICE")) {
        const QString configured = qEnvironmentVariable("ZARNOVA_SOFFICE");
        if (configured.isEmpty() || !QFileInfo(configured).isFile())
            return std::nullopt;
        return QFileInfo(configured).absoluteFilePath();
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (onPath.isEmpty())
        return std::nullopt;
    return onPath;
}

QString OfficePreview::pythonFor(const QString& soffice)
{
    const QFileInfo program(soffice);
    // Looks beside soffice as given and beside the file it really is. A link such as
    // /usr/bin/soffice leads into LibreOffice's own program folder, where a bundled Python would
    // lie.
    for (const QString& folder : {program.absolutePath(), QFileInfo(program.canonicalFilePath()).absolutePath()}) {
        const QString own = QDir(folder).filePath(QStringLiteral("python"));
        if (QFileInfo(own).isFile())
            return own;
    }
    // Debian's LibreOffice runs in the system's Python, which python3-uno serves.
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isFile())
        return QStringLiteral("/usr/bin/python3");
    // The last resort is a bare name, left to the search path when the child starts.
    return QStringLiteral("python3");
}

void OfficePreview::createOfficePdfPreview(QObject* receiver, const QString& file, const QString& extension,
                                           std::function<void(const OfficePdfResult&)> onResult,
                                           std::function<void(std::exception_ptr)> onError)
{
    // The kind and the result type of answerTo() belong together: word yields an OfficePdfResult,
    // excel an OfficeSheetsResult.
    request(receiver, OfficePreviewKind::word, file, extension, answerTo(std::move(onResult), std::move(onError)));
}

void OfficePreview::createExcelSheetPreviews(QObject* receiver, const QString& file, const QString& extension,
                                             std::function<void(const OfficeSheetsResult&)> onResult,
                                             std::function<void(std::exception_ptr)> onError)
{
    request(receiver, OfficePreviewKind::excel, file, extension, answerTo(std::move(onResult), std::move(onError)));
}

int OfficePreview::timeLimitMs(OfficePreviewKind kind)
{
    return kind == OfficePreviewKind::word ? wordLimit.load() : excelLimit.load();
}

void OfficePreview::setTimeLimitMs(OfficePreviewKind kind, int ms)
{
    // convert() reads the limit as it starts a child, so a change counts for children started
    // afterwards.
    if (kind == OfficePreviewKind::word)
        wordLimit.store(ms > 0 ? ms : defaultWordLimitMs);
    else
        excelLimit.store(ms > 0 ? ms : defaultExcelLimitMs);
}

QString OfficePreview::sheetsTitle(int count)
{
    // Count 1 gives "1 Tabellenblatt"; any other number, 0 included, takes the plural.
    return QStringLiteral("Excel-Office-Druckansicht · %1 %2")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("Tabellenblatt") : QStringLiteral("Tabellenblätter"));
}
