/*
 * Turns a DWG into a DXF, or back, by running an outside program on a private pair of folders. A
 * run copies its source into "in" on a worker task, starts the program, then moves what it finds
 * in "out" to the cache's key folder or copies it over the target DWG. Run objects belong to the
 * application, not to a caller, and delete themselves after answering. DXF requests for the same
 * DWG state meet in a map of running conversions that has no lock, so they must come from one
 * thread.
 */
#include "core/cad/dwg_converter.h"

#include "core/diagnostics/error_log.h"
#include "core/platform/child_run.h"
#include "core/platform/durable_file.h"
#include "core/util/fnv64.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <memory>
#include <variant>
#include <vector>

namespace {

std::atomic<int> timeLimit{DwgConverter::defaultTimeLimitMs};

QString programFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("ODAFileConverter.exe");
#else
    return QStringLiteral("ODAFileConverter");
#endif
}

// Runs call on the UI thread through the event loop, dropped when the receiver is gone by then.
void deliverLater(QObject* receiver, std::function<void()> call)
{
    // A null receiver falls back to the application object, so its call still runs. Callers must
    // therefore sort out a receiver that has died before they get here, because its cleared
    // pointer looks just like "none given".
    QObject* target = receiver ? receiver : QCoreApplication::instance();
    if (target)
        QMetaObject::invokeMethod(target, std::move(call), Qt::QueuedConnection);
}

// Failures of a run go to the error log with their cause as well.
void logFailure(const QString& what, std::exception_ptr error)
{
    ErrorLog::info(what + QStringLiteral(": ") + ErrorLog::cause(error));
}

using RunOutcome = ChildRunOutcome;

// Starts the converter (never through a shell) and calls done once, when it has ended, could not
// start, or was ended at the time limit. Its output goes to the error log.
void runConverter(QObject* owner, const QString& program, const QStringList& arguments,
                  std::function<void(const RunOutcome&)> done)
{
    ChildRun::start(owner, QStringLiteral("DWG converter"), program, arguments, DwgConverter::timeLimitMs(),
                    std::move(done));
}

// The arguments are positional: input folder, output folder, output version, then the output type,
// "DXF" or "DWG" by direction. The name at the end is that of the one file copied into the input
// folder.
QStringList converterArguments(const QString& in, const QString& out, const char* type, const QString& name)
{
    return {QDir::toNativeSeparators(in),
            QDir::toNativeSeparators(out),
            QStringLiteral("ACAD2018"),
            QString::fromLatin1(type),
            QStringLiteral("0"),
            QStringLiteral("1"),
            name};
}

// "<prefix><µs since 1970>" inside parent with its sub-folders "in" and "out"; a stamp that is
// taken already moves on by one.
QString makeStampFolder(const QString& parent, const QString& prefix)
{
    const QDir root(parent);
    qint64 stamp = ZarnClock::nowMicros();
    // With "run_500" already there, stamp 500 becomes 501, so two runs begun in the same
    // microsecond do not mix their files.
    while (QFileInfo::exists(root.filePath(prefix + QString::number(stamp))))
        ++stamp;
    const QString folder = root.filePath(prefix + QString::number(stamp));
    for (const char* sub : {"in", "out"}) {
        // mkpath also creates missing parents, so the cache's key folder or the work folder comes
        // into being here on first use.
        if (!QDir().mkpath(QDir(folder).filePath(QString::fromLatin1(sub))))
            throw ZarnError(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden.").arg(folder));
    }
    return folder;
}

void copyInto(const QString& source, const QString& target)
{
    // QFile::copy refuses to overwrite an existing file; the targets used here lie in a fresh
    // stamp folder, so the name is free.
    QFile file(source);
    if (!file.copy(target))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht kopiert werden: %2").arg(source, file.errorString()));
}

// The first file of the folder whose name ends in the extension (any case), in name order.
std::optional<QString> firstWithExtension(const QString& folder, const QString& extension)
{
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (entry.fileName().endsWith(extension, Qt::CaseInsensitive))
            return entry.filePath();
    }
    return std::nullopt;
}

// The order matters: a run that did not start has no meaningful exit code, and an ended one gets
// its own error type. What is left, a crash or a run without a result file, is worded by the text
// function of the direction concerned.
std::exception_ptr runFailure(const RunOutcome& run, const std::function<QString(int, const QString&)>& text)
{
    if (!run.started)
        return std::make_exception_ptr(
            ZarnError(QStringLiteral("Der DWG-Konverter konnte nicht gestartet werden."), run.startError));
    if (run.timedOut)
        return std::make_exception_ptr(DwgConverterTimeout(DwgConverter::timeLimitMs()));
    return std::make_exception_ptr(ZarnError(text(run.exitCode, run.errorOutput)));
}

// The DWG's name without its last four characters (its extension), then ".dxf".
QString dxfNameFor(const QString& dwgName)
{
    // "plan.dwg" has 8 characters, so the first 4 are kept and give "plan.dxf". The lower bound of
    // 0 is needed for names under four characters, since left() with a negative count would return
    // the whole name.
    return dwgName.left(std::max<qsizetype>(0, dwgName.size() - 4)) + QStringLiteral(".dxf");
}

// The folder of the DWG's present state inside the cache folder.
QString keyFolder(const QString& dwgPath, const QString& cacheDir)
{
    const QFileInfo info(dwgPath);
    if (!info.isFile())
        throw ZarnError(QStringLiteral("Die DWG-Datei „%1“ ist nicht vorhanden.").arg(dwgPath));
    if (!info.isReadable())
        throw ZarnError(QStringLiteral("Die DWG-Datei „%1“ kann nicht gelesen werden.").arg(dwgPath));
    // Size and modification time are part of the folder name, so an edited DWG leads to another
    // folder and the DXF of its earlier state is no longer found.
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    return QDir(cacheDir).filePath(DwgConverter::cacheKey(dwgPath, info.size(), modified));
}

struct Caller {
    QPointer<QObject> receiver;
    // Tells "no receiver was given" from "the receiver has been destroyed"; the QPointer is null
    // in both cases, but only the second one cancels the answer.
    bool bound = false;
    std::function<void(const QString&)> onResult;
    std::function<void(std::exception_ptr)> onError;
};

// One conversion of one DWG state; later callers of the same key folder join it.
class ToDxfRun : public QObject {
public:
    // The application is the parent, so the run outlives the caller that began it and can still
    // serve others that joined.
    ToDxfRun(const QString& keyDir, const QString& dwgPath, const QString& name, const QString& program)
        : QObject(QCoreApplication::instance()), m_keyDir(keyDir), m_dwgPath(dwgPath), m_name(name), m_program(program)
    {
    }

    // Live runs by key folder. An entry is added in start() and taken out in finish(), before the
    // run is deleted, so a pointer found here can still be joined.
    static QHash<QString, ToDxfRun*>& running()
    {
        static QHash<QString, ToDxfRun*> runs;
        return runs;
    }

    void join(Caller caller) { m_callers.push_back(std::move(caller)); }

    void start()
    {
        // Registered before the first step that can fail, so that finish() has the same clean-up
        // to do on each path.
        running().insert(m_keyDir, this);
        try {
            m_stampDir = makeStampFolder(m_keyDir, QStringLiteral("run_"));
        } catch (...) {
            finish(std::current_exception());
            return;
        }
        const QString target = QDir(QDir(m_stampDir).filePath(QStringLiteral("in"))).filePath(m_name);
        // The worker gets its paths by value and touches no member of the run; the follow-up steps
        // are the ones that use the object.
        ZarnTask::run(
            this, [source = m_dwgPath, target] { copyInto(source, target); }, [this] { convert(); },
            [this](std::exception_ptr error) {
                QDir(m_stampDir).removeRecursively();
                finish(error);
            });
    }

private:
    QString inDir() const { return QDir(m_stampDir).filePath(QStringLiteral("in")); }
    QString outDir() const { return QDir(m_stampDir).filePath(QStringLiteral("out")); }

    void convert()
    {
        runConverter(this, m_program, converterArguments(inDir(), outDir(), "DXF", m_name),
                     [this](const RunOutcome& run) { converted(run); });
    }

    void converted(const RunOutcome& run)
    {
        // The input copy has served its purpose whatever the outcome, so it goes before the result
        // is judged.
        QDir(inDir()).removeRecursively();
        // A run that was ended or crashed may have left a partial drawing: nothing of it is kept.
        if (!run.started || run.timedOut || run.crashed) {
            QDir(m_stampDir).removeRecursively();
            finish(runFailure(run, DwgConverter::conversionFailedText));
            return;
        }
        const QString expected = dxfNameFor(m_name);
        std::optional<QString> made;
        // The expected name wins; failing that, the first DXF in name order is taken, in case the
        // program named its output differently. "made" holds a bare file name, because the file is
        // about to change folders.
        if (QFileInfo(QDir(outDir()).filePath(expected)).isFile())
            made = expected;
        else if (const std::optional<QString> any = firstWithExtension(outDir(), QStringLiteral(".dxf")))
            made = QFileInfo(*any).fileName();
        // The finished files move into the key folder, where the cache finds them.
        QString moveError;
        for (const QFileInfo& entry : QDir(outDir()).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
            QString error;
            // Everything in "out" is moved, side files included, but only a failure on the drawing
            // itself counts. This has to happen before the stamp folder is deleted below.
            if (!ZarnPlatform::replaceFile(entry.filePath(), QDir(m_keyDir).filePath(entry.fileName()), &error) &&
                made && entry.fileName() == *made)
                moveError = error;
        }
        QDir(m_stampDir).removeRecursively();
        // The presence of a DXF decides, not the exit code: a run that ended with a non-zero code
        // but left a drawing is a success, and the code is used just for the error text.
        if (!made) {
            finish(runFailure(run, DwgConverter::conversionFailedText));
            return;
        }
        if (!moveError.isEmpty()) {
            finish(std::make_exception_ptr(ZarnError(
                QStringLiteral("Die umgewandelte Zeichnung kann nicht in den Zwischenspeicher gelegt werden."),
                moveError)));
            return;
        }
        finish(QDir(m_keyDir).filePath(*made));
    }

    // Ends the run once, with either the path or the error. The map entry goes first, so a later
    // request for the same DWG looks at the cache or starts a new run instead of joining one that
    // has already answered.
    void finish(std::variant<QString, std::exception_ptr> result)
    {
        running().remove(m_keyDir);
        if (const auto* error = std::get_if<std::exception_ptr>(&result))
            logFailure(QStringLiteral("DWG not converted: ") + m_dwgPath, *error);
        for (Caller& caller : m_callers) {
            // Without this test the null pointer of a destroyed receiver would make deliverLater
            // use the application object and run a callback whose owner is gone.
            if (caller.bound && !caller.receiver)
                continue;
            // Each callback belongs to one caller and is moved out, while the path is copied
            // because all the joined callers share it.
            if (const auto* path = std::get_if<QString>(&result))
                deliverLater(caller.receiver, [onResult = std::move(caller.onResult), dxf = *path] { onResult(dxf); });
            else
                deliverLater(caller.receiver, [onError = std::move(caller.onError),
                                               error = std::get<std::exception_ptr>(result)] { onError(error); });
        }
        m_callers.clear();
        // Deferred, since finish() is reached from callbacks that were handed this object and may
        // still be on the stack.
        deleteLater();
    }

    // Also the key of this run in running(), so it must stay unchanged between start() and
    // finish().
    QString m_keyDir;
    QString m_dwgPath;
    QString m_name;
    QString m_program;
    QString m_stampDir;
    std::vector<Caller> m_callers;
};

// One write of a DWG from a DXF, in its own stamp folder.
class FromDxfRun : public QObject {
public:
    // Whether a receiver was given is recorded now, as m_receiver alone can't tell that later.
    // There is no map of running writes: each call gets a run and a folder of its own.
    FromDxfRun(QObject* receiver, const QString& dxfPath, const QString& dwgPath, const QString& workDir,
               const QString& program, std::function<void()> onDone, std::function<void(std::exception_ptr)> onError)
        : QObject(QCoreApplication::instance()), m_receiver(receiver), m_bound(receiver != nullptr), m_dxfPath(dxfPath),
          m_dwgPath(dwgPath), m_workDir(workDir), m_program(program), m_onDone(std::move(onDone)),
          m_onError(std::move(onError))
    {
    }

    void start()
    {
        try {
            m_stampDir = makeStampFolder(m_workDir, QStringLiteral("out_"));
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        // Set before the copy starts, as convert() later passes the same name to the program to
        // pick out the file in "in".
        m_name = ZarnPath::fileName(m_dxfPath);
        const QString target = QDir(inDir()).filePath(m_name);
        ZarnTask::run(
            this, [source = m_dxfPath, target] { copyInto(source, target); }, [this] { convert(); },
            [this](std::exception_ptr error) {
                // Nothing has been converted yet, so the folder holds nothing worth keeping;
                // failures from convert() onwards leave it in place.
                QDir(m_stampDir).removeRecursively();
                fail(error);
            });
    }

private:
    QString inDir() const { return QDir(m_stampDir).filePath(QStringLiteral("in")); }
    QString outDir() const { return QDir(m_stampDir).filePath(QStringLiteral("out")); }

    void convert()
    {
        runConverter(this, m_program, converterArguments(inDir(), outDir(), "DWG", m_name),
                     [this](const RunOutcome& run) { converted(run); });
    }

    void converted(const RunOutcome& run)
    {
        // The temporary folders stay for a look at what went wrong; an ended run's input goes.
        if (!run.started || run.timedOut || run.crashed) {
            if (run.timedOut)
                QDir(inDir()).removeRecursively();
            fail(runFailure(run, DwgConverter::writeFailedText));
            return;
        }
        // The name of the output is not checked: the first DWG in name order is the result, and as
        // in the other direction its presence counts rather than the exit code.
        const std::optional<QString> made = firstWithExtension(outDir(), QStringLiteral(".dwg"));
        if (!made) {
            fail(runFailure(run, DwgConverter::writeFailedText));
            return;
        }
        // Writing the target is a second worker task. The stamp folder is removed only after it
        // succeeds, so when the target can't be written the finished DWG is still in "out".
        ZarnTask::run(
            this,
            [source = *made, target = m_dwgPath] {
                QString error;
                if (!ZarnPlatform::copyFileAtomically(source, target, &error))
                    throw ZarnError(QStringLiteral("Die DWG-Datei „%1“ kann nicht geschrieben werden.").arg(target),
                                    error);
            },
            [this] {
                QDir(m_stampDir).removeRecursively();
                // A receiver that died in the meantime gets no answer, but the run still has to
                // delete itself.
                if (!m_bound || m_receiver)
                    deliverLater(m_receiver, std::move(m_onDone));
                deleteLater();
            },
            [this](std::exception_ptr error) { fail(error); });
    }

    // The common end of the failing paths: it logs the cause even when nobody is left to be told,
    // then answers and deletes the run. It leaves the folders alone, so a caller that wants them
    // gone removes them first.
    void fail(std::exception_ptr error)
    {
        logFailure(QStringLiteral("DWG not written: ") + m_dwgPath, error);
        if (!m_bound || m_receiver)
            deliverLater(m_receiver, [onError = std::move(m_onError), error] { onError(error); });
        deleteLater();
    }

    QPointer<QObject> m_receiver;
    bool m_bound;
    QString m_dxfPath;
    QString m_dwgPath;
    QString m_workDir;
    QString m_program;
    QString m_stampDir;
    QString m_name;
    std::function<void()> m_onDone;
    std::function<void(std::exception_ptr)> m_onError;
};

} // namespace

DwgConverterMissing::DwgConverterMissing() : ZarnError(QStringLiteral("ODA File Converter ist nicht installiert.")) {}

// One shared object is enough because the error carries no details. "throw instance()" throws a
// copy of it with the same type, which is what handlers test for.
const DwgConverterMissing& DwgConverterMissing::instance()
{
    static const DwgConverterMissing missing;
    return missing;
}

// Milliseconds become seconds in German notation: 180000 gives "180" and 1500 gives "1,5".
DwgConverterTimeout::DwgConverterTimeout(int limitMs)
    : ZarnError(QStringLiteral("Der DWG-Konverter hat nach %1 Sekunden kein Ergebnis geliefert und wurde beendet.")
                    .arg(QLocale(QLocale::German).toString(limitMs / 1000.0, 'g', 6)))
{
}

std::optional<QString> DwgConverter::findExecutable(const std::optional<QStringList>& roots)
{
    const QString configured = qEnvironmentVariable("ZARNOVA_ODA_CONVERTER");
    // A value that does not name an existing file is passed over without an error, and the normal
    // search follows.
    if (!configured.isEmpty() && QFileInfo(configured).isFile())
        return configured;
    QStringList folders;
    if (roots) {
        folders = *roots;
    } else {
#ifdef Q_OS_WIN
        folders = {QStringLiteral("C:\\Program Files\\ODA"), QStringLiteral("C:\\Program Files (x86)\\ODA")};
#else
        const QString onPath = QStandardPaths::findExecutable(programFileName());
        if (onPath.isEmpty())
            return std::nullopt;
        // The search path already yields one complete program path, so the folder scan below is
        // left to given roots and to Windows.
        return onPath;
#endif
    }
    QStringList candidates;
    for (const QString& root : folders) {
        const QFileInfo rootInfo(root);
        // A root that does not exist is normal and skipped, whereas one that exists but can't be
        // listed is an error, so that it isn't mistaken for a missing converter.
        if (!rootInfo.isDir())
            continue;
        if (!rootInfo.isReadable())
            throw ZarnError(QStringLiteral("Der Ordner „%1“ kann nicht gelesen werden.").arg(root));
        for (const QFileInfo& entry : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
            if (!entry.fileName().toLower().startsWith(QLatin1String("odafileconverter")))
                continue;
            const QString program = QDir(entry.filePath()).filePath(programFileName());
            if (QFileInfo(program).isFile())
                candidates << QDir::toNativeSeparators(program);
        }
    }
    // Needed before the choice below, as max_element on an empty list returns the end iterator,
    // which must not be dereferenced.
    if (candidates.isEmpty())
        return std::nullopt;
    // By characters, not version numbers: "9.0" comes after "26.1.0".
    return *std::max_element(candidates.begin(), candidates.end(),
                             [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
}

// The separators keep the parts apart: without them size 1 with time 23 and size 12 with time 3
// would give the same text. Lower-casing makes spellings that differ only in case share one
// folder.
QString DwgConverter::cacheKey(const QString& path, qint64 size, qint64 modifiedMs)
{
    return fnv1a64Hex(path.toLower() + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                      QString::number(modifiedMs));
}

std::optional<QString> DwgConverter::cachedDxf(const QString& dwgPath, const QString& cacheDir)
{
    const QString name = ZarnPath::fileName(dwgPath);
    const QFileInfo cached(QDir(keyFolder(dwgPath, cacheDir)).filePath(dxfNameFor(name)));
    // An empty file counts as absent, so toDxf converts again and puts the new result in its
    // place.
    if (cached.isFile() && cached.size() > 0)
        return cached.filePath();
    return std::nullopt;
}

void DwgConverter::toDxf(QObject* receiver, const QString& dwgPath, const QString& cacheDir,
                         std::function<void(const QString& dxfPath)> onResult,
                         std::function<void(std::exception_ptr)> onError)
{
    // Calling an empty std::function throws, and that would happen later inside the event loop, so
    // missing callbacks become ones that do nothing.
    if (!onResult)
        onResult = [](const QString&) {};
    if (!onError)
        onError = [](std::exception_ptr) {};
    Caller caller{receiver, receiver != nullptr, std::move(onResult), std::move(onError)};
    // Whatever the lookups throw, such as a missing DWG, an unreadable root or no converter,
    // reaches onError through the event loop.
    try {
        // The cache is asked before the converter is looked for, so a drawing converted earlier
        // opens on a machine without the program.
        if (const std::optional<QString> cached = cachedDxf(dwgPath, cacheDir)) {
            deliverLater(receiver, [onResult = std::move(caller.onResult), path = *cached] { onResult(path); });
            return;
        }
        const QString keyDir = keyFolder(dwgPath, cacheDir);
        const QString name = ZarnPath::fileName(dwgPath);
        // value() gives a null pointer for an unknown key. Joining needs no program lookup, as the
        // run already has its path.
        if (ToDxfRun* run = ToDxfRun::running().value(keyDir)) {
            run->join(std::move(caller));
            return;
        }
        const std::optional<QString> program = findExecutable();
        if (!program)
            throw DwgConverterMissing::instance();
        auto* run = new ToDxfRun(keyDir, dwgPath, name, *program);
        // The caller must join before start(), because start() calls finish() directly when the
        // stamp folder can't be made, and finish() answers just those who are in the list.
        run->join(std::move(caller));
        run->start();
    } catch (...) {
        deliverLater(receiver,
                     [onError = std::move(caller.onError), error = std::current_exception()] { onError(error); });
    }
}

int DwgConverter::timeLimitMs()
{
    return timeLimit.load();
}

void DwgConverter::setTimeLimitMs(int ms)
{
    // Zero and negative values restore the default, so a run always has a limit.
    timeLimit.store(ms > 0 ? ms : defaultTimeLimitMs);
}

QString DwgConverter::conversionFailedText(int exitCode, const QString& errorOutput)
{
    // The code is filled in before the program's output is appended, so a "%1" within that output
    // stays as it is. Trimming removes the space left at the end when there was no output.
    return (QStringLiteral("DWG konnte nicht umgewandelt werden (Code %1). ").arg(exitCode) + errorOutput).trimmed();
}

QString DwgConverter::writeFailedText(int exitCode, const QString& errorOutput)
{
    return (QStringLiteral("DWG konnte nicht geschrieben werden (Code %1). ").arg(exitCode) + errorOutput).trimmed();
}

void DwgWriter::fromDxf(QObject* receiver, const QString& dxfPath, const QString& dwgPath, const QString& workDir,
                        std::function<void()> onDone, std::function<void(std::exception_ptr)> onError)
{
    if (!onDone)
        onDone = [] {};
    if (!onError)
        onError = [](std::exception_ptr) {};
    std::optional<QString> program;
    try {
        // The lookup comes before the run is created, so without a converter no work folder
        // appears.
        program = DwgConverter::findExecutable();
        if (!program)
            throw DwgConverterMissing::instance();
    } catch (...) {
        deliverLater(receiver, [onError = std::move(onError), error = std::current_exception()] { onError(error); });
        return;
    }
    (new FromDxfRun(receiver, dxfPath, dwgPath, workDir, *program, std::move(onDone), std::move(onError)))->start();
}
