/*
 * Moves building issues in and out of BCF archives for the 3D model. An import reads the archive
 * on a worker, stores the topics through the database worker, then reloads the issues and
 * refreshes the model's marks. An export loads the topics, walks them one by one to fetch a
 * picture and camera from the viewer, and writes the archive on a worker. Both share the page
 * state's busy flag, so one action runs at a time, and both end in `done()`. Callbacks hold a
 * guarded pointer because the object can be gone when a result arrives.
 */
#include "bim/ifc_3d_bcf.h"

#include "bim/ifc_3d_element_links.h"
#include "core/bim/bcf.h"
#include "core/bim/ifc_3d_page_state.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/platform/file_dialog_service.h"
#include "core/reports/report_files.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_task.h"

#include <QDir>
#include <QJsonArray>
#include <QPointer>
#include <memory>

namespace {

// Puts the GUIDs into the JSON form that the viewer's "selectMany" command takes, in the order
// given.
QJsonArray guidList(const QStringList& guids)
{
    QJsonArray list;
    for (const QString& guid : guids)
        list.append(guid);
    return list;
}

// A missing or non-numeric entry becomes 0, so an array that is too short still gives three
// numbers: [4, 5] is read as {4, 5, 0}.
std::array<double, 3> triple(const QJsonArray& values)
{
    return {values.at(0).toDouble(0), values.at(1).toDouble(0), values.at(2).toDouble(0)};
}

// The archive as read and the model's elements to match it with, both made on a worker.
struct Ifc3dBcfRead {
    QList<BcfTopic> topics;
    QHash<QString, BcfModelElement> elements;
};

// The topics to export and where they go.
struct Ifc3dBcfTopics {
    QList<BcfTopic> topics;
    QString projectNumber;
};

} // namespace

// Parenting to the state ties this object's life to it and is also what lets `of()` find it again.
Ifc3dBcf::Ifc3dBcf(Ifc3dPageState& state) : QObject(&state), m_state(state) {}

Ifc3dBcf& Ifc3dBcf::of(Ifc3dPageState& state)
{
    // Searching only direct children keeps the lookup to objects that the state itself owns. The
    // state thus serves as the registry, and no separate pointer to the instance is needed.
    if (auto* found = state.findChild<Ifc3dBcf*>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    // Not leaked: the constructor hands the new object to the state as its parent.
    return *new Ifc3dBcf(state);
}

void Ifc3dBcf::say(const QString& text, int milliseconds) const
{
    if (m_host.say)
        m_host.say(text, milliseconds);
}

// Common end of an import or export that got as far as setting the busy flag. Calls that return
// early, such as a cancelled dialog or an export with nothing to write, do not come here and so do
// not emit `finished()`.
void Ifc3dBcf::done()
{
    // The flag is released before the signal goes out, so a listener that starts the next action
    // from `finished()` is not turned away.
    if (m_state.busy())
        m_state.setBusy(false);
    emit finished();
}

// ---- Import ----

void Ifc3dBcf::importBcf()
{
    // The flag is only tested here, not set: while the dialog is open the state is not marked
    // busy, and cancelling leaves nothing to undo.
    if (m_state.busy())
        return;
    FileDialogRequest request;
    request.title = QStringLiteral("BCF-Datei einlesen");
    request.allowedExtensions = {QStringLiteral("bcfzip"), QStringLiteral("bcf")};
    request.fileType = QStringLiteral("BCF-Dateien");
    request.parent = m_host.dialogParent ? m_host.dialogParent() : nullptr;
    const QPointer<Ifc3dBcf> self(this);
    const std::optional<QString> path = FileDialogService::instance()->pickFile(request);
    // The page may have closed while the dialog was open.
    if (!self || !path || path->isEmpty())
        return;
    importFile(*path);
}

void Ifc3dBcf::importFile(const QString& path)
{
    // Tested again because another action may have started while the dialog was open, and because
    // this method can be called directly with a path.
    if (m_state.busy())
        return;
    m_state.setBusy(true);
    const QPointer<Ifc3dBcf> self(this);
    // Shared by both stages of the import, reading and storing, so a failure in either one is
    // logged with the path, shown to the user and ends in `done()`.
    const auto failed = [self, path](std::exception_ptr error) {
        if (!self)
            return;
        ErrorLog::info(ZarnFailure::text(QStringLiteral("BCF-Import"), error) + QStringLiteral(" (") +
                       QDir::toNativeSeparators(path) + u')');
        self->say(QStringLiteral("Die BCF-Datei konnte nicht gelesen werden: ") + ZarnFailure::message(error),
                  failureSayMs);
        self->done();
    };
    const Ifc3dPageArgs& args = m_state.args();
    // Elements and storeys are captured by value, so the worker matches against its own lists and
    // does not reach into the page state from another thread.
    ZarnTask::run(
        this,
        [path, elements = m_state.model().elements, storeys = m_state.model().storeys] {
            Ifc3dBcfRead read;
            read.topics = Bcf::readFile(path);
            read.elements = modelElements(elements, storeys);
            return read;
        },
        [self, failed, path, project = args.projectId, model = args.modelId,
         modelName = args.modelName](Ifc3dBcfRead read) {
            if (!self)
                return;
            // The second stage starts only once the archive has been read completely, so an
            // unreadable file fails before anything is stored. Project and model were captured at
            // the start, so the issues go to the model the import began with.
            ZarnAsync::run(
                self.data(),
                [read = std::move(read), project, model, modelName] {
                    ZarnDatabase& database = ZarnDatabase::instance();
                    // Without the profile the issues are stored without an author.
                    QString actor;
                    try {
                        actor = CompanyProfileRepository(database).load().userName;
                    } catch (...) {
                        actor.clear();
                    }
                    return BimBcfRepository(database).importTopics(project, model, modelName, read.topics,
                                                                   read.elements, actor);
                },
                [self, path](const BcfImportResult& result) {
                    if (!self)
                        return;
                    // The reload's callback needs the state rather than this object, so it gets a
                    // guarded pointer of its own.
                    const QPointer<Ifc3dPageState> state(&self->m_state);
                    Ifc3dElementLinks& links = Ifc3dElementLinks::of(self->m_state);
                    // The stored issues must be loaded again before the marks are refreshed. The
                    // open list is built from the reloaded issues with the same `takesPart` rule
                    // as the "open only" export, and it is set before `refreshMarks()` is called.
                    links.loadIssues([state, &links] {
                        if (!state)
                            return;
                        QStringList open;
                        for (const BimElementIssue& issue : links.issues())
                            if (takesPart(issue, true))
                                open.append(issue.guid);
                        state->setOpenIssues(std::move(open));
                        state->refreshMarks();
                    });
                    ErrorLog::info(importLogLine(QDir::toNativeSeparators(path), result));
                    self->say(importMessage(result), importSayMs);
                    self->done();
                },
                failed);
        },
        failed);
}

// ---- Export ----

void Ifc3dBcf::exportBcf(bool openOnly)
{
    // Unlike the import, the export needs a ready viewer, because the pictures and cameras come
    // from it.
    if (!m_state.ready() || m_state.busy())
        return;
    // Decided from the issues already held by the element links, so an export with nothing to
    // write ends before the flag is set or the viewer is touched.
    bool any = false;
    for (const BimElementIssue& issue : Ifc3dElementLinks::of(m_state).issues())
        any = any || takesPart(issue, openOnly);
    if (!any) {
        say(QStringLiteral("Keine Mängel oder Aufgaben an Bauteilen dieses Modells."), nothingToExportMs);
        return;
    }
    m_state.setBusy(true);
    // The pictures then carry no measuring lines.
    m_state.setMeasure(QStringLiteral("off"));
    // Remembered because the export focuses one element after another; `writeArchive` sends this
    // selection back to the viewer at the end.
    const QStringList former = m_state.selection();
    const QPointer<Ifc3dBcf> self(this);
    // The topics come first and the views after them, on this thread: the database worker never
    // waits for the viewer.
    ZarnAsync::run(
        this,
        [project = m_state.args().projectId, model = m_state.args().modelId, openOnly] {
            BimBcfRepository repository(ZarnDatabase::instance());
            Ifc3dBcfTopics loaded;
            loaded.topics = repository.topicsOfModel(project, model, openOnly, {});
            loaded.projectNumber = repository.projectNumber(project);
            return loaded;
        },
        [self, former](Ifc3dBcfTopics loaded) {
            // The list moves into a shared pointer so that each step of the callback chain fills
            // in the same topics instead of a copy.
            if (self)
                self->gatherViews(std::make_shared<QList<BcfTopic>>(std::move(loaded.topics)), 0, loaded.projectNumber,
                                  former);
        },
        [self](std::exception_ptr error) {
            if (self)
                self->exportFailed(error);
        });
}

// Walks the topics by calling itself from the viewer's answer, so the next element is focused only
// after the previous picture has come back. With two topics it runs with `from` 0 and 1, and the
// call with 2 writes the archive. An empty list goes straight to writing.
void Ifc3dBcf::gatherViews(std::shared_ptr<QList<BcfTopic>> topics, qsizetype from, QString projectNumber,
                           QStringList formerSelection)
{
    if (from >= topics->size()) {
        writeArchive(std::move(*topics), projectNumber, formerSelection);
        return;
    }
    const QPointer<Ifc3dBcf> self(this);
    // The first selected element stands for the whole topic, even if the topic names several. A
    // view without picture or camera does not stop the chain; the next topic follows all the same.
    viewOf((*topics)[from].selection.value(0),
           [self, topics, from, projectNumber, formerSelection](const BcfView& view) {
               if (!self)
                   return;
               BimBcfRepository::applyView((*topics)[from], view);
               self->gatherViews(topics, from + 1, projectNumber, formerSelection);
           });
}

void Ifc3dBcf::viewOf(const QString& guid, std::function<void(BcfView view)> done)
{
    // Focus has to be sent before the snapshot is asked for, or the picture would show the
    // previous topic's element. The origin is captured by value, since the answer may come later.
    m_state.send({{QStringLiteral("cmd"), QStringLiteral("focus")}, {QStringLiteral("guid"), guid}});
    m_state.ask({{QStringLiteral("cmd"), QStringLiteral("snapshot")}},
                [origin = m_state.model().origin, done = std::move(done)](std::optional<QJsonObject> answer) {
                    done(viewOfAnswer(answer, origin));
                });
}

// Runs after the last view is in. The file name, with its time stamp, and the data directory are
// settled here on the calling thread; the worker only packs and writes.
void Ifc3dBcf::writeArchive(QList<BcfTopic> topics, const QString& projectNumber, const QStringList& formerSelection)
{
    const Ifc3dPageArgs& args = m_state.args();
    const QString name = fileName(args.modelName, ZarnClock::nowLocal());
    const QPointer<Ifc3dBcf> self(this);
    ZarnTask::run(
        this,
        [topics, projectNumber, name, ifcName = ZarnPath::fileName(args.ifcPath), modelName = args.modelName,
         dataDirectory = ZarnDatabase::instance().dataDirectory()] {
            // The archive is built in memory first, so a failure while packing happens before the
            // report folder is created.
            const QByteArray archive = Bcf::write(topics, ifcName, modelName);
            const QString path = QDir(reportDir(dataDirectory, projectNumber)).filePath(name);
            // Into place in one step: a failed write leaves no half archive.
            ReportFiles::writeBytes(path, archive);
            return path;
        },
        [self, topics, name, formerSelection](const QString& path) {
            if (!self)
                return;
            ErrorLog::info(exportLogLine(QDir::toNativeSeparators(path), topics));
            Ifc3dPageState& state = self->m_state;
            // An empty former selection sends no command; the view is fitted to the model in
            // either case.
            if (!formerSelection.isEmpty())
                state.send({{QStringLiteral("cmd"), QStringLiteral("selectMany")},
                            {QStringLiteral("guids"), guidList(formerSelection)}});
            state.send({{QStringLiteral("cmd"), QStringLiteral("fit")}});
            const QString text = exportMessage(topics.size(), name);
            // The button's action holds its own copy of the path, so it does not depend on this
            // object when it is pressed later. A host without action messages gets the plain text.
            if (self->m_host.sayWithAction)
                self->m_host.sayWithAction(text, QStringLiteral("Ordner öffnen"),
                                           [path] { ReportFiles::reveal(path); });
            else
                self->say(text, 0);
            self->done();
        },
        [self](std::exception_ptr error) {
            if (self)
                self->exportFailed(error);
        });
}

// Both export workers, loading and writing, report their errors here; `done()` then releases the
// busy flag so that another action can start.
void Ifc3dBcf::exportFailed(std::exception_ptr error)
{
    ZarnFailure::report(QStringLiteral("BCF-Export"), error, [this](const QString& text) { say(text, failureSayMs); });
    done();
}

// ---- Rules ----

std::array<double, 3> Ifc3dBcf::toProject(const std::array<double, 3>& value, const std::array<double, 3>& origin,
                                          bool direction)
{
    // The viewer's height y becomes the project's z, and its z becomes the negative project y.
    // With origin {100, 200, 10} the point {1, 2, 3} gives {101, 197, 12}. A direction is only
    // turned, never shifted by the origin: {0, 0, -1} gives {0, 1, 0}.
    const auto [x, y, z] = value;
    if (direction)
        return {x, -z, y};
    return {x + origin[0], origin[1] - z, y + origin[2]};
}

BcfView Ifc3dBcf::viewOfAnswer(const std::optional<QJsonObject>& answer, const std::array<double, 3>& origin)
{
    BcfView view;
    if (!answer)
        return view;
    const QString png = answer->value(QStringLiteral("png")).toString();
    // The picture is expected as a data URL: everything up to the first comma is its header, and
    // the rest is Base64. Text without a comma, or starting with one, yields no picture.
    if (const qsizetype comma = png.indexOf(u','); comma > 0) {
        // Strict decoding rejects the whole picture at the first invalid character instead of
        // skipping it, which would produce damaged image bytes. The camera below is still read in
        // that case.
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(png.mid(comma + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && !decoded.decoded.isEmpty())
            view.png = decoded.decoded;
    }
    const QJsonValue cameraValue = answer->value(QStringLiteral("camera"));
    const QJsonObject camera = cameraValue.toObject();
    const QJsonValue eye = camera.value(QStringLiteral("eye"));
    const QJsonValue dir = camera.value(QStringLiteral("dir"));
    const QJsonValue up = camera.value(QStringLiteral("up"));
    // The camera is taken only when eye, direction and up are all arrays, so a partial answer
    // leaves it unset. A missing field of view alone does not discard it; 45 is used instead.
    if (cameraValue.isObject() && eye.isArray() && dir.isArray() && up.isArray()) {
        BcfCamera c;
        c.viewPoint = toProject(triple(eye.toArray()), origin);
        c.direction = toProject(triple(dir.toArray()), origin, true);
        c.upVector = toProject(triple(up.toArray()), origin, true);
        const QJsonValue fov = camera.value(QStringLiteral("fov"));
        c.fieldOfView = fov.isDouble() ? fov.toDouble() : 45;
        view.camera = c;
    }
    return view;
}

QString Ifc3dBcf::namePart(const QString& text)
{
    // The trimmed copy only serves the test below: "..." has three dots in three characters and
    // becomes "Projekt", while "A.1" has one dot in three and is kept.
    const QString safe = ZarnPath::withoutReserved(text);
    const QString trimmed = safe.trimmed();
    // Blank, "." or "..": no name of its own, nor one that leads out of the folder.
    if (trimmed.isEmpty() || trimmed.count(u'.') == trimmed.size())
        return QStringLiteral("Projekt");
    return safe;
}

QString Ifc3dBcf::fileName(const QString& modelName, const ZarnDateTime& at)
{
    // The `arg` calls apply to the pattern alone, before the model name is put in front, so a "%1"
    // within a model name is left as it is. Month 3, day 5 and 07:09 become "03", "05" and "0709",
    // which keeps the names of one model in order of time when sorted.
    return namePart(modelName) + QStringLiteral("_%1-%2-%3_%4%5.bcfzip")
                                     .arg(at.year())
                                     .arg(at.month(), 2, 10, QLatin1Char('0'))
                                     .arg(at.day(), 2, 10, QLatin1Char('0'))
                                     .arg(at.hour(), 2, 10, QLatin1Char('0'))
                                     .arg(at.minute(), 2, 10, QLatin1Char('0'));
}

QString Ifc3dBcf::reportDir(const QString& dataDirectory, const QString& projectNumber)
{
    // The number passes through `namePart`, so a slash in it cannot open a further folder level:
    // "A/12" becomes "A_12". A blank number shares the folder "Projekt".
    const QString folder =
        ZarnPath::join({dataDirectory, QStringLiteral("Berichte"), namePart(projectNumber), QStringLiteral("BCF")});
    // `mkpath` also succeeds when the folder already exists, so only a real failure throws. Thrown
    // on the export's worker, the error ends in `exportFailed`.
    if (!QDir().mkpath(folder))
        throw ZarnError(
            QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.").arg(QDir::toNativeSeparators(folder)));
    return folder;
}

// Storey names are gathered first so that each element finds its own by GUID without searching the
// list. If two elements carry the same GUID, the later one replaces the earlier.
QHash<QString, BcfModelElement> Ifc3dBcf::modelElements(const QList<QJsonObject>& elements,
                                                        const QList<QJsonObject>& storeys)
{
    QHash<QString, QString> storeyNames;
    for (const QJsonObject& storey : storeys)
        storeyNames.insert(storey.value(QStringLiteral("g")).toString(), storey.value(QStringLiteral("n")).toString());
    QHash<QString, BcfModelElement> described;
    described.reserve(elements.size());
    for (const QJsonObject& element : elements) {
        BcfModelElement e;
        e.guid = element.value(QStringLiteral("g")).toString();
        e.typeName = Ifc3dPageState::typeName(element.value(QStringLiteral("t")).toString());
        const QString name = element.value(QStringLiteral("n")).toString();
        // An unnamed element is described by its type name. Likewise, an element whose storey is
        // not in the list keeps the storey's GUID but gets an empty storey name.
        e.name = name.isEmpty() ? e.typeName : name;
        e.storeyGuid = element.value(QStringLiteral("s")).toString();
        e.storeyName = e.storeyGuid.isEmpty() ? QString() : storeyNames.value(e.storeyGuid);
        described.insert(e.guid, e);
    }
    return described;
}

// With `openOnly` false every issue takes part; with true, only those whose status is not
// finished.
bool Ifc3dBcf::takesPart(const BimElementIssue& issue, bool openOnly)
{
    return !openOnly || !isFinished(issue.status);
}

QString Ifc3dBcf::importMessage(const BcfImportResult& result)
{
    // The count of created issues is always stated, even when it is 0; the other parts appear only
    // above 0. One created at an element and two skipped give "1 Vorgang aus BCF angelegt · 1 am
    // Bauteil · 2 schon vorhanden".
    QStringList parts{QStringLiteral("%1 %2 aus BCF angelegt")
                          .arg(result.created)
                          .arg(result.created == 1 ? QStringLiteral("Vorgang") : QStringLiteral("Vorgänge"))};
    if (result.atElement > 0)
        parts << QStringLiteral("%1 am Bauteil").arg(result.atElement);
    if (result.withoutElement > 0)
        parts << QStringLiteral("%1 ohne Bauteil in diesem Modell").arg(result.withoutElement);
    if (result.skipped > 0)
        parts << QStringLiteral("%1 schon vorhanden").arg(result.skipped);
    return parts.join(QStringLiteral(" · "));
}

QString Ifc3dBcf::importLogLine(const QString& path, const BcfImportResult& result)
{
    return QStringLiteral("BCF eingelesen: %1 – %2 neu, %3 schon vorhanden, %4 am Bauteil")
        .arg(path)
        .arg(result.created)
        .arg(result.skipped)
        .arg(result.atElement);
}

QString Ifc3dBcf::exportMessage(qsizetype topics, const QString& fileName)
{
    // Word and file name are filled in by one `arg` call, so a "%2" in the file name is not taken
    // for a placeholder.
    return QStringLiteral("BCF mit %1 %2 gespeichert: %3")
        .arg(topics)
        .arg(topics == 1 ? QStringLiteral("Thema") : QStringLiteral("Themen"), fileName);
}

QString Ifc3dBcf::exportLogLine(const QString& path, const QList<BcfTopic>& topics)
{
    qsizetype pictures = 0;
    // `has_value()` counts as 0 or 1, so three topics of which one got no picture are logged as 3
    // topics and 2 pictures.
    for (const BcfTopic& topic : topics)
        pictures += topic.snapshot.has_value();
    return QStringLiteral("BCF exportiert: %1 (%2 Themen, %3 Bilder)").arg(path).arg(topics.size()).arg(pictures);
}
