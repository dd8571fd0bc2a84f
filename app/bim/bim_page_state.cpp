/*
 * Keeps the state behind a page of IFC models: a process-wide cache of read summaries, the ticking
 * of files found in a folder, and the page object that loads, selects, imports, removes and
 * restores models. Slow work runs through asynchronous calls whose callbacks change members and
 * emit changed(); answers for a model the user has left are not shown. Selecting a model brings
 * its stored storeys and type counts first and the summary read from its file later, unless the
 * cache already has it. The browser's rows, chips and counts are derived on demand and kept until
 * their inputs change. An import works through its files one after another and ends in a reload
 * that selects the last stored model.
 */
#include "bim/bim_page_state.h"

#include "core/bim/ifc_labels.h"
#include "core/bim/ifc_mesh_cache.h"
#include "core/cloud/cloud_files.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/platform/file_dialog_service.h"
#include "core/platform/folder_entries.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace {

using ZarnJson::str;

// The vector stands in insertion order, so its front is the oldest entry. No lock guards it: the
// page uses the cache from its own methods and from completion callbacks, not from the work
// lambdas.
std::vector<std::pair<QString, BimSummaryCache::Summary>>& cacheEntries()
{
    static std::vector<std::pair<QString, BimSummaryCache::Summary>> entries;
    return entries;
}

// The last part of a path after "\" or "/", as the model rows name their files.
QString lastSegment(const QString& path)
{
    BimModelRecord record;
    record.filePath = path;
    return record.fileName();
}

// A picked entry as a local path: file addresses and plain paths; other addresses are dropped.
std::optional<QString> localPathOf(const QString& entry)
{
    // This test has to come before the general address pattern, which a "file:" entry would match
    // too and then be dropped.
    if (entry.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QString local = QUrl(entry).toLocalFile();
        return local.isEmpty() ? std::nullopt : std::optional(local);
    }
    // The pattern wants at least two characters before the colon, so a drive letter as in
    // "C:\plans\a.ifc" stays a plain path while "https:" counts as an address.
    static const QRegularExpression address(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (address.match(entry).hasMatch())
        return std::nullopt;
    return entry.isEmpty() ? std::nullopt : std::optional(entry);
}

const QString groupWithoutHouse = QStringLiteral("Gesamt / ohne Haus");

} // namespace

// --- BimSummaryCache

BimSummaryCache::Summary BimSummaryCache::find(const QString& path)
{
    // Keys are compared exactly, including case. A hit does not move the entry, so eviction goes
    // by first insertion and not by last use; a miss gives null.
    for (const auto& [key, summary] : cacheEntries())
        if (key == path)
            return summary;
    return nullptr;
}

void BimSummaryCache::put(const QString& path, Summary summary)
{
    auto& entries = cacheEntries();
    // A key put in again keeps its first place, as an insertion-ordered map does.
    for (auto& entry : entries)
        if (entry.first == path) {
            entry.second = std::move(summary);
            return;
        }
    // Only a new key gets this far, so replacing a summary evicts nothing. With room for three and
    // a, b, c kept, putting a again just swaps its summary, and putting d then drops a. A page
    // that holds the dropped summary keeps it alive through its own pointer.
    if (static_cast<int>(entries.size()) >= capacity)
        entries.erase(entries.begin());
    entries.emplace_back(path, std::move(summary));
}

void BimSummaryCache::remove(const QString& path)
{
    std::erase_if(cacheEntries(), [&path](const auto& entry) { return entry.first == path; });
}

QStringList BimSummaryCache::paths()
{
    QStringList paths;
    for (const auto& entry : cacheEntries())
        paths.append(entry.first);
    return paths;
}

void BimSummaryCache::clear()
{
    cacheEntries().clear();
}

// --- BimFilePick

BimFilePick::BimFilePick(QString folder, QStringList found, const QSet<QString>& known)
    : m_folder(std::move(folder)), m_found(std::move(found)), m_known(known)
{
    // Files not yet in the project start out ticked. The known set must hold lower-case paths,
    // because only the found path is lowered here: "C:/P/A.ifc" matches a known "c:/p/a.ifc".
    for (const QString& path : m_found)
        if (!m_known.contains(path.toLower()))
            m_ticked.append(path);
}

// Sorts without regard to case. Each lower-case key is made once up front instead of in every
// comparison.
void BimFilePick::sortPaths(QStringList& paths)
{
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths)
        keyed.emplace_back(path.toLower(), path);
    // Stable, so paths that differ only in case keep the order they came in.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    paths.clear();
    for (auto& [lower, path] : keyed)
        paths.append(std::move(path));
}

// Walks the tree with a queue instead of recursion: each folder read adds its subfolders at the
// back, so upper levels come first. The result is unsorted, which is why addFolder() calls
// sortPaths() on it.
QStringList BimFilePick::scan(const QString& folder)
{
    QStringList found;
    QStringList folders{folder};
    while (!folders.isEmpty()) {
        const FolderEntries entries = FolderEntries::read(folders.takeFirst());
        // One unreadable subfolder does not end the scan. An unreadable root gives an empty list,
        // which the page reports like a folder without IFC files.
        if (!entries.readable)
            continue;
        folders.append(entries.folders);
        for (const QString& path : entries.files)
            if (path.toLower().endsWith(QLatin1String(".ifc")))
                found.append(path);
    }
    return found;
}

void BimFilePick::toggle(const QString& path)
{
    // Paths outside the scan are ignored, which keeps the ticked list a subset of the found one.
    if (!m_found.contains(path))
        return;
    // removeOne() tells whether the path was ticked; if it was not, this click ticks it. A path
    // unticked and ticked again moves to the end of the list.
    if (!m_ticked.removeOne(path))
        m_ticked.append(path);
}

std::vector<BimFilePickRow> BimFilePick::rows() const
{
    std::vector<BimFilePickRow> rows;
    rows.reserve(static_cast<size_t>(m_found.size()));
    for (const QString& path : m_found) {
        BimFilePickRow row;
        row.path = path;
        // The title is the path relative to the chosen folder: "C:/proj" and "C:/proj/A/x.ifc"
        // leave "/A/x.ifc", and the next step takes off the separator. A folder that already ends
        // in a separator leaves none to remove. A path that does not start with the folder is
        // shown in full.
        row.title = path.startsWith(m_folder) ? path.mid(m_folder.size()) : path;
        if (row.title.startsWith(QLatin1Char('\\')) || row.title.startsWith(QLatin1Char('/')))
            row.title.remove(0, 1);
        // A file gone since the scan has no size to show.
        const QFileInfo info(path);
        // The parts keep a fixed order of size, house, discipline and the mark for known files;
        // house and mark are left out when they do not apply.
        QStringList parts{info.isFile() ? BimPageState::size(info.size()) : QStringLiteral("–")};
        if (const QString house = BimRepository::buildingFor(path); !house.isEmpty())
            parts.append(QStringLiteral("Haus ") + house);
        parts.append(BimRepository::disciplineFor(path));
        if (m_known.contains(path.toLower()))
            parts.append(QStringLiteral("bereits im Projekt"));
        row.subtitle = parts.join(QStringLiteral(" · "));
        row.ticked = isTicked(path);
        rows.push_back(std::move(row));
    }
    return rows;
}

QString BimFilePick::title() const
{
    return QString::number(m_found.size()) + QStringLiteral(" IFC-Modelle gefunden");
}

QString BimFilePick::confirmText() const
{
    return QString::number(m_ticked.size()) + QStringLiteral(" einlesen");
}

// --- BimPageState

struct BimPageState::ImportRun {
    // Becomes null when the page is destroyed. The run therefore carries its own repository and
    // project id and can store the remaining files without the page.
    QPointer<BimPageState> state;
    BimRepository repo;
    QString projectId;
    QStringList paths;
    // Index of the next path to read. It moves on before the reading starts, so success and
    // failure callbacks both just call importNext() again.
    int next = 0;
    int stored = 0;
    int failed = 0;
    // Id of the model stored last, which the closing reload selects; it stays empty when no file
    // could be stored.
    QString lastId;
};

BimPageState::BimPageState(BimPageProject project, BimPageHost host, QObject* parent)
    : QObject(parent), m_project(std::move(project)), m_host(std::move(host))
{
}

BimPageState::~BimPageState() = default;

void BimPageState::say(const QString& text)
{
    // The text is dropped when the page is not shown or the host takes no messages.
    if (shown() && m_host.info)
        m_host.info(text);
}

void BimPageState::fail(const QString& action, std::exception_ptr error)
{
    // The error is reported in either case; only the host's own display of it depends on the page
    // being shown.
    ZarnFailure::report(action, error, shown() ? m_host.failure : FailureSink());
}

// Loads the model list and settles the selection: the asked-for id, else the current one, else the
// first model. done runs after success and failure alike, but it does not wait for the storeys and
// summary that select() may just have begun to load.
void BimPageState::reload(std::optional<QString> select, std::function<void()> done)
{
    // The work lambda takes copies of the repository and the id instead of this, so it touches no
    // member of the page while it runs.
    ZarnAsync::run(
        this, [repo = m_repo, projectId = m_project.id]() mutable { return repo.models(projectId); },
        [this, select, done](QList<BimModelRecord> models) {
            m_models = std::move(models);
            m_loading = false;
            emit changed();
            // No id given means keep the current selection. An empty id matches no stored model
            // and so leads to the first one below.
            const QString wanted = select ? *select : m_selected ? m_selected->id : QString();
            std::optional<BimModelRecord> target;
            for (const BimModelRecord& model : std::as_const(m_models))
                if (model.id == wanted) {
                    target = model;
                    break;
                }
            if (!target && !m_models.isEmpty())
                target = m_models.first();
            // select() clears the storey, type and element choice, so it is called only when the
            // selection really moves to another model.
            if (target && !isSelected(target->id)) {
                this->select(*target);
            } else if (target) {
                // The same model: its row may have new counts, the view stays.
                m_selected = target;
                emit changed();
            } else if (m_selected) {
                // This is reached only with an empty list, when nothing is left to select.
                m_selected.reset();
                emit changed();
            }
            if (done)
                done();
        },
        [this, done](std::exception_ptr error) {
            fail(QStringLiteral("Modelle laden"), error);
            // After a failure the earlier list and selection stay. changed() is emitted only if
            // the loading flag was still up, as nothing else has changed.
            if (m_loading) {
                m_loading = false;
                emit changed();
            }
            if (done)
                done();
        });
}

void BimPageState::select(const BimModelRecord& model)
{
    m_selected = model;
    // A cached summary fills the browser at once, and afterStoreys() then skips reading the file.
    m_summary = BimSummaryCache::find(model.filePath);
    m_error.reset();
    m_reading = false;
    m_storeys.clear();
    // storeyRows() compares this number rather than the list itself, so every change of m_storeys
    // has to raise it.
    ++m_storeysRevision;
    m_typeCounts.clear();
    m_storeyGuid.reset();
    m_typeFilter.reset();
    m_selectedElement.reset();
    // Must come before changed(), whose listeners may ask for rows. The search text is
    // deliberately absent from the resets above: it carries over to the next model.
    forgetBrowser();
    emit changed();
    ZarnAsync::run(
        this, [repo = m_repo, id = model.id]() mutable { return std::pair(repo.storeys(id), repo.typeCounts(id)); },
        [this, model](std::pair<QList<BimStoreyRecord>, std::vector<std::pair<QString, qint64>>> stored) {
            // The user may have gone on to another model while the query ran. If A's answer
            // arrives after B was selected, it must not replace B's storeys.
            if (!isSelected(model.id))
                return;
            m_storeys = std::move(stored.first);
            ++m_storeysRevision;
            m_typeCounts = std::move(stored.second);
            emit changed();
            afterStoreys(model);
        },
        [this, model](std::exception_ptr error) {
            if (!isSelected(model.id))
                return;
            fail(QStringLiteral("Modell laden"), error);
            // The file is read even when the stored rows could not be loaded, since the summary
            // does not depend on them.
            afterStoreys(model);
        });
}

// Second stage of select(): with no cached summary the file is read, after trying to make it
// available locally if it is not there. The stored storeys already show meanwhile.
void BimPageState::afterStoreys(const BimModelRecord& model)
{
    if (m_summary)
        return;
    m_reading = true;
    emit changed();
    if (model.fileExists()) {
        readSummary(model);
        return;
    }
    // Answers for ensureLocal() and for its exception alike. The guard is needed because the
    // answer may come after the page is gone.
    const auto available = [guard = QPointer<BimPageState>(this), model](bool local) {
        if (!guard)
            return;
        // The selection is not checked here: a file that has become local is read even if the user
        // moved on, and readSummary() then puts it in the cache.
        if (local) {
            guard->readSummary(model);
            return;
        }
        if (!guard->isSelected(model.id))
            return;
        guard->m_reading = false;
        guard->m_error = QStringLiteral("Datei nicht gefunden: ") + model.filePath;
        emit guard->changed();
    };
    try {
        CloudFiles().ensureLocal(model.filePath, available);
    } catch (...) {
        // An exception counts as "not local", so the reading flag is taken down and the error text
        // appears instead of an endless wait.
        available(false);
    }
}

void BimPageState::readSummary(const BimModelRecord& model)
{
    IfcModelReader::readFile(
        model.filePath, this,
        [this, model](IfcModelSummary read) {
            // Cache and page share this one immutable summary. The derived browser data recognise
            // a new summary by its pointer, so each read needs a new object.
            auto summary = std::make_shared<const IfcModelSummary>(std::move(read));
            BimSummaryCache::put(model.filePath, summary);
            // A model the user has left keeps only its place in the cache.
            if (!isSelected(model.id))
                return;
            m_summary = std::move(summary);
            m_reading = false;
            emit changed();
        },
        [this, model](const QString& message) {
            // A read error of a model no longer selected is dropped, as m_error belongs to the
            // selected one.
            if (!isSelected(model.id))
                return;
            m_error = QStringLiteral("Modell konnte nicht gelesen werden: ") + message;
            m_reading = false;
            emit changed();
        },
        QStringLiteral("IFC lesen ") + model.fileName());
}

void BimPageState::open3d(const BimModelRecord& model)
{
    Ifc3dPageArgs args;
    args.cacheFolder = IfcMeshCache::defaultFolder();
    args.modelId = model.id;
    args.ifcPath = model.filePath;
    args.projectId = m_project.id;
    args.modelName = model.name;
    const bool selected = isSelected(model.id);
    // The selected model uses the page's own pointer, which outlives an eviction from the cache.
    // Another model gets what the cache has, so the summary may be null in both cases.
    args.summary = selected ? m_summary : BimSummaryCache::find(model.filePath);
    if (selected && m_selectedElement)
        args.selectGuid = m_selectedElement->guid;
    if (m_host.open3d)
        m_host.open3d(std::move(args));
}

void BimPageState::compare(const BimModelRecord& model)
{
    if (m_host.compare)
        m_host.compare(model, m_models);
}

void BimPageState::remove(const BimModelRecord& model)
{
    ZarnAsync::run(
        this, [repo = m_repo, id = model.id]() mutable { repo.deleteModel(id); },
        [this, model] {
            // Cleared before the reload, which would otherwise look for the removed id; with no
            // selection it goes to the first remaining model.
            if (isSelected(model.id))
                m_selected.reset();
            // The undo offer waits for the reload so that it appears over the updated list. If the
            // page is hidden by then, the removal stands without an offer.
            reload(std::nullopt, [this, model] {
                if (!shown() || !m_host.infoWithAction)
                    return;
                m_host.infoWithAction(QStringLiteral("„") + model.name +
                                          QStringLiteral("“ entfernt. Die Datei selbst bleibt unverändert."),
                                      QStringLiteral("Rückgängig"), [guard = QPointer<BimPageState>(this), model] {
                                          // The message can outlive the page, so the button works
                                          // in two ways: with the page it restores and reloads,
                                          // without it it only restores.
                                          if (guard) {
                                              guard->restore(model);
                                              return;
                                          }
                                          // The page went meanwhile: the model still comes back.
                                          ZarnAsync::run(
                                              QCoreApplication::instance(),
                                              [id = model.id] { BimRepository().restoreModel(id); }, [] {},
                                              [](std::exception_ptr error) {
                                                  ZarnFailure::report(QStringLiteral("Wiederherstellen"), error);
                                              });
                                      });
            });
        },
        [this](std::exception_ptr error) { fail(QStringLiteral("Entfernen"), error); });
}

void BimPageState::restore(const BimModelRecord& model)
{
    // The reload is given the id, so the restored model becomes the selected one.
    ZarnAsync::run(
        this, [repo = m_repo, id = model.id]() mutable { repo.restoreModel(id); }, [this, model] { reload(model.id); },
        [this](std::exception_ptr error) { fail(QStringLiteral("Wiederherstellen"), error); });
}

void BimPageState::refresh(const BimModelRecord& model)
{
    // Dropped before the import starts, so that a file that can no longer be read leaves no
    // outdated summary for select() to find.
    BimSummaryCache::remove(model.filePath);
    import({model.filePath});
}

void BimPageState::addFiles()
{
    FileDialogRequest request;
    request.title = QStringLiteral("IFC-Modelle wählen");
    request.allowedExtensions = {QStringLiteral("ifc")};
    request.fileType = QStringLiteral("IFC-Modelle");
    request.parent = m_host.dialogParent ? m_host.dialogParent() : nullptr;
    const std::optional<QStringList> picked = FileDialogService::instance()->pickFiles(request);
    // No value means that nothing was picked, and the page stays as it is.
    if (!picked)
        return;
    // Entries that have no local path fall out here; if none is left, no import starts.
    QStringList paths;
    for (const QString& entry : *picked)
        if (const std::optional<QString> path = localPathOf(entry))
            paths.append(*path);
    if (!paths.isEmpty())
        import(paths);
}

void BimPageState::addFolder()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Ordner mit IFC-Modellen wählen (mit Unterordnern)");
    request.parent = m_host.dialogParent ? m_host.dialogParent() : nullptr;
    const std::optional<QString> folder = FileDialogService::instance()->getDirectoryPath(request);
    if (!folder || folder->isEmpty() || !shown())
        return;
    // Scan and sorting both belong to the work lambda, which holds only a copy of the folder path
    // and leaves the page's members alone.
    ZarnTask::run(
        this,
        [root = *folder] {
            QStringList found = BimFilePick::scan(root);
            BimFilePick::sortPaths(found);
            return found;
        },
        [this, root = *folder](QStringList found) {
            // Asked again because the page may have been left during the scan.
            if (!shown())
                return;
            if (found.isEmpty()) {
                say(QStringLiteral("Keine IFC-Dateien in diesem Ordner gefunden."));
                return;
            }
            // Lower-case paths, as BimFilePick expects them.
            QSet<QString> known;
            for (const BimModelRecord& model : std::as_const(m_models))
                known.insert(model.filePath.toLower());
            auto pick = std::make_shared<BimFilePick>(root, std::move(found), known);
            if (!m_host.pickFiles)
                return;
            // The host shares ownership of the pick and answers later with the chosen paths. An
            // empty answer starts nothing, and neither does one that comes after the page is gone.
            m_host.pickFiles(pick, [guard = QPointer<BimPageState>(this)](const QStringList& paths) {
                if (guard && !paths.isEmpty())
                    guard->import(paths);
            });
        },
        [this](std::exception_ptr error) { fail(QStringLiteral("Ordner lesen"), error); });
}

void BimPageState::import(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // Each callback of the chain holds this shared run, which keeps it alive from one file to the
    // next and lets it go after the last.
    auto run = std::make_shared<ImportRun>();
    run->state = this;
    run->repo = m_repo;
    run->projectId = m_project.id;
    run->paths = paths;
    importNext(run);
}

// One step of the import: takes the next path, reads it, stores it and calls itself from the
// callback. Files are thus handled strictly one after another, and the counters need no lock.
void BimPageState::importNext(const std::shared_ptr<ImportRun>& run)
{
    if (run->next >= run->paths.size()) {
        importDone(run);
        return;
    }
    // With three paths, the second call takes position 1, sets next to 2 and shows "Lese Modell 2
    // von 3"; the fourth call finds next at 3 and finishes the run.
    const int position = run->next++;
    const QString path = run->paths.at(position);
    const QString name = lastSegment(path);
    if (BimPageState* state = run->state) {
        // The name is filled in last, so a "%1" inside a file name is not taken for a placeholder.
        state->m_busy = QStringLiteral("Lese Modell %1 von %2: %3").arg(position + 1).arg(run->paths.size()).arg(name);
        emit state->changed();
    }
    // Files go on after a failure; the run outlives a page closed meanwhile, so it answers to the
    // application, not to the page.
    const auto failed = [run, path](const QString& message) {
        // Single failures go to the log only; the user gets their number in the closing message. A
        // file that was read but could not be stored ends here too.
        ErrorLog::info(QStringLiteral("IFC einlesen fehlgeschlagen: ") + path + QStringLiteral(" – ") + message);
        ++run->failed;
        importNext(run);
    };
    IfcModelReader::readFile(
        path, QCoreApplication::instance(),
        [run, path, name, failed](IfcModelSummary read) {
            auto summary = std::make_shared<const IfcModelSummary>(std::move(read));
            // The summary is shared by the storing task and its callback, so it is neither read
            // again nor moved away before it can be cached.
            ZarnAsync::run(
                QCoreApplication::instance(),
                [repo = run->repo, projectId = run->projectId, path, name, summary]() mutable {
                    return ErrorLog::measure(QStringLiteral("IFC speichern ") + name,
                                             [&] { return repo.saveModel(projectId, path, *summary); });
                },
                [run, path, summary](BimModelRecord stored) {
                    // Cached only after storing succeeded, so a model that could not be saved adds
                    // nothing to the cache.
                    BimSummaryCache::put(path, summary);
                    run->lastId = stored.id;
                    ++run->stored;
                    importNext(run);
                },
                [failed](std::exception_ptr error) { failed(ErrorLog::cause(error)); });
        },
        failed, QStringLiteral("IFC einlesen ") + name);
}

void BimPageState::importDone(const std::shared_ptr<ImportRun>& run)
{
    BimPageState* state = run->state;
    // Without the page there is nobody to tell; the models are stored all the same.
    if (!state)
        return;
    state->m_busy.reset();
    // The selection is cleared so that reload() runs select() even for the same id. After
    // refresh() it would otherwise take the branch for an unchanged model and keep the old summary
    // and browser.
    state->m_selected.reset();
    emit state->changed();
    // One stored file gives "1 Modell eingelesen.", two give "2 Modelle eingelesen."; three stored
    // and one failed give "3 eingelesen, 1 nicht lesbar (Details im Protokoll).".
    const QString message =
        run->failed > 0
            ? QStringLiteral("%1 eingelesen, %2 nicht lesbar (Details im Protokoll).").arg(run->stored).arg(run->failed)
            : QStringLiteral("%1 Modell%2 eingelesen.")
                  .arg(run->stored)
                  .arg(run->stored == 1 ? QString() : QStringLiteral("e"));
    // If nothing was stored, reload() gets no id and, with the selection cleared, goes to the
    // first model.
    const std::optional<QString> select = run->lastId.isEmpty() ? std::nullopt : std::optional(run->lastId);
    // Said from the reload's done callback, so the list is up to date when the message appears; a
    // failed reload still lets it through.
    state->reload(select, [guard = QPointer<BimPageState>(state), message] {
        if (guard)
            guard->say(message);
    });
}

// --- the structure take-over

void BimPageState::applyStructure(const BimModelRecord& model)
{
    // The take-over runs in stages: build the proposal, let the host confirm it, have the host
    // apply it in takeOver(), then store the links in linkTakeOver(). Declining ends it before
    // anything is changed.
    ZarnAsync::run(
        this, [repo = m_repo, model]() mutable { return repo.structureProposal(model); },
        [this, model](BimStructureProposal proposal) {
            if (!shown() || !m_host.confirmStructure)
                return;
            // Shared with the host, so confirmed() is read at the moment of confirming and
            // reflects what was chosen in the meantime.
            auto choice = std::make_shared<BimStructureChoice>(std::move(proposal));
            m_host.confirmStructure(choice, [guard = QPointer<BimPageState>(this), choice, model](bool confirmed) {
                if (guard && confirmed)
                    guard->takeOver(model, choice->confirmed());
            });
        },
        [this](std::exception_ptr error) { failTakeOver(error); });
}

void BimPageState::takeOver(const BimModelRecord& model, const BimStructureProposal& proposal)
{
    if (!m_host.applyStructure)
        return;
    // The host may answer after the page is gone. A success then goes without linking, while an
    // error is still reported, just not through the page.
    const QPointer<BimPageState> guard(this);
    m_host.applyStructure(
        proposal,
        [guard, model](const BimStructureResult& result) {
            if (guard)
                guard->linkTakeOver(model, result);
        },
        [guard](std::exception_ptr error) {
            if (guard)
                guard->failTakeOver(error);
            else
                ZarnFailure::report(QStringLiteral("In Projektstruktur übernehmen"), error);
        });
}

void BimPageState::linkTakeOver(const BimModelRecord& model, const BimStructureResult& result)
{
    ZarnAsync::run(
        this,
        [repo = m_repo, levels = result.levelIds, rooms = result.roomIds]() mutable {
            repo.linkStructure(levels, rooms);
        },
        [this, model, message = result.message] {
            // The link marks of the browser follow the stored links.
            if (isSelected(model.id))
                ZarnAsync::run(
                    this, [repo = m_repo, id = model.id]() mutable { return repo.storeys(id); },
                    [this, model](QList<BimStoreyRecord> storeys) {
                        // Checked a second time, because the selection can change again while the
                        // storeys are being read.
                        if (!isSelected(model.id))
                            return;
                        m_storeys = std::move(storeys);
                        // Raising the revision makes storeyRows() rebuild with the new link marks.
                        ++m_storeysRevision;
                        emit changed();
                    },
                    [this](std::exception_ptr error) { fail(QStringLiteral("Modell laden"), error); });
            // Does not wait for the storeys to be read again: the links are already stored at this
            // point.
            say(message);
        },
        [this](std::exception_ptr error) { failTakeOver(error); });
}

void BimPageState::failTakeOver(std::exception_ptr error)
{
    fail(QStringLiteral("In Projektstruktur übernehmen"), error);
}

// --- the model browser

void BimPageState::changedChoice()
{
    emit changed();
}

void BimPageState::chooseStorey(const std::optional<QString>& guid)
{
    // No value stands for all storeys, an empty string for the row of elements without a storey.
    // Type filter and selected element are dropped because they may not occur in the new storey.
    m_storeyGuid = guid;
    m_typeFilter.reset();
    m_selectedElement.reset();
    changedChoice();
}

void BimPageState::chooseType(const std::optional<QString>& type)
{
    // Choosing the active type again switches the filter off; no value means all types.
    if (type && m_typeFilter == type)
        m_typeFilter.reset();
    else
        m_typeFilter = type;
    changedChoice();
}

void BimPageState::chooseElement(const IfcElementInfo& element)
{
    m_selectedElement = element;
    changedChoice();
}

void BimPageState::setSearch(const QString& text)
{
    // Unchanged text emits nothing, which spares the listeners a needless refresh.
    if (text == m_search)
        return;
    m_search = text;
    changedChoice();
}

// The reference points into a kept list that the next rebuild overwrites, so callers should not
// hold on to it across a change of state.
const std::vector<BimStoreyRow>& BimPageState::storeyRows() const
{
    // The count comes from the summary once it is read, before that from the stored record, and is
    // 0 with nothing selected.
    const qint64 all = m_summary ? qint64(m_summary->elements.size()) : m_selected ? m_selected->elementCount : 0;
    StoreyRows& kept = m_storeyRows;
    // Revision 0 means never built. Without that test, a page with no summary and no storeys could
    // match the empty initial values and get a list lacking even the row for all storeys.
    if (kept.revision > 0 && kept.summary == m_summary && kept.storeysRevision == m_storeysRevision && kept.all == all)
        return kept.rows;
    kept.summary = m_summary;
    kept.storeysRevision = m_storeysRevision;
    kept.all = all;
    ++kept.revision;
    std::vector<BimStoreyRow>& rows = kept.rows;
    rows.clear();
    rows.push_back({std::nullopt, QStringLiteral("Alle Geschosse"), std::nullopt, all, false});
    // Until the file is read, the rows come from the database and show elevation and link but no
    // room count.
    if (!m_summary) {
        for (const BimStoreyRecord& storey : m_storeys)
            rows.push_back(
                {storey.guid, storey.name,
                 storey.elevation ? std::optional(BimBrowser::elevation(*storey.elevation, false)) : std::nullopt,
                 storey.elementCount, !storey.levelId.isEmpty()});
        return rows;
    }
    // The link to a project level is known only to the stored storeys, so it is carried over to
    // the summary's storeys by guid.
    QSet<QString> linked;
    for (const BimStoreyRecord& storey : m_storeys)
        if (!storey.levelId.isEmpty())
            linked.insert(storey.guid);
    // The two extra places are for the row of all storeys and the one without a storey.
    rows.reserve(size_t(m_summary->storeys.size()) + 2);
    for (const IfcStoreyInfo& storey : m_summary->storeys) {
        QStringList parts;
        if (storey.elevation)
            parts.append(BimBrowser::elevation(*storey.elevation, true));
        if (!storey.spaces.isEmpty())
            parts.append(QString::number(storey.spaces.size()) + QStringLiteral(" Räume"));
        rows.push_back({storey.guid, BimBrowser::storeyTitle(storey), parts.join(QStringLiteral(" · ")),
                        storey.elementCount, linked.contains(storey.guid)});
    }
    // Its key is a present but empty string, distinct from the missing value of the first row; the
    // two can therefore be selected separately.
    if (const int without = withoutStoreyCount(); without > 0)
        rows.push_back({QString(), QStringLiteral("Ohne Geschoss"), std::nullopt, without, false});
    return rows;
}

const BimTypeIndex& BimPageState::typeIndex() const
{
    // Comparing pointers is enough, since a summary is not changed after reading. The pointer kept
    // here also holds the old summary alive, so a new one cannot turn up at the same address.
    if (m_types.summary != m_summary) {
        m_types.summary = m_summary;
        m_types.index = m_summary ? BimTypeIndex::of(*m_summary) : BimTypeIndex();
    }
    return m_types.index;
}

int BimPageState::withoutStoreyCount() const
{
    if (m_unplaced.summary != m_summary) {
        m_unplaced.summary = m_summary;
        m_unplaced.count = m_summary ? BimBrowser::withoutStorey(*m_summary) : 0;
    }
    return m_unplaced.count;
}

// Gives positions in m_summary->elements, valid only together with that summary. The list is
// rebuilt when summary, storey, type or search differs from the last call, so repeated calls
// during one refresh cost little.
const std::vector<int>& BimPageState::filtered() const
{
    const BimBrowserFilter filter{m_storeyGuid, m_typeFilter, m_search};
    if (m_filtered.summary != m_summary || m_filtered.filter.storeyGuid != filter.storeyGuid ||
        m_filtered.filter.typeFilter != filter.typeFilter || m_filtered.filter.search != filter.search) {
        m_filtered.summary = m_summary;
        m_filtered.filter = filter;
        m_filtered.rows = m_summary ? BimBrowser::filtered(*m_summary, filter, typeIndex()) : std::vector<int>();
    }
    return m_filtered.rows;
}

const std::vector<std::pair<QString, int>>& BimPageState::typeChips() const
{
    // Type filter and search are left out of the key on purpose: the chips show all types of the
    // chosen storey, whichever of them is active.
    if (m_chips.summary != m_summary || m_chips.storeyGuid != m_storeyGuid) {
        m_chips.summary = m_summary;
        m_chips.storeyGuid = m_storeyGuid;
        m_chips.counts = m_summary ? BimBrowser::typeChips(*m_summary, m_storeyGuid, typeIndex())
                                   : std::vector<std::pair<QString, int>>();
    }
    return m_chips.counts;
}

// Sums the chips, so it follows the storey but not type or search: chips of 120, 30 and 5 give
// 155.
qint64 BimPageState::storeyElementCount() const
{
    qint64 count = 0;
    for (const auto& chip : typeChips())
        count += chip.second;
    return count;
}

QString BimPageState::chipLabel(const QString& ifcType, qint64 count)
{
    return ifcTypeLabel(ifcType) + QLatin1Char(' ') + num(count);
}

std::array<QString, 4> BimPageState::elementCells(const IfcModelSummary& summary, const IfcElementInfo& element)
{
    // An element whose storey is not found in the summary shows a dash.
    const IfcStoreyInfo* storey = BimBrowser::storeyOf(summary, element.storeyGuid);
    return {BimBrowser::displayName(element), ifcTypeLabel(element.ifcType), element.material,
            storey ? storey->name : QStringLiteral("–")};
}

ordered_json BimPageState::describeBrowser() const
{
    ordered_json storeys = ordered_json::array();
    // The row for all storeys has no guid and gets the key "bim.storey.all". Comparing the
    // optional values marks it as selected while no storey is chosen.
    for (const BimStoreyRow& row : storeyRows())
        storeys.push_back({{"key", str(QStringLiteral("bim.storey.") + row.guid.value_or(QStringLiteral("all")))},
                           {"title", str(row.title)},
                           {"sub", row.sub ? str(*row.sub) : ordered_json(nullptr)},
                           {"count", str(num(row.count))},
                           {"link", row.link},
                           {"selected", row.guid == m_storeyGuid}});
    ordered_json browser{{"storeys", storeys}};
    if (!m_summary) {
        ordered_json chips = ordered_json::array();
        // Without a summary only the stored type counts can be given, at most the first 20; there
        // are no rows to search or filter yet.
        for (size_t i = 0; i < m_typeCounts.size() && i < 20; ++i)
            chips.push_back(str(chipLabel(m_typeCounts[i].first, m_typeCounts[i].second)));
        browser["storedTypes"] = chips;
    } else {
        ordered_json chips = ordered_json::array();
        chips.push_back({{"key", "bim.type.all"},
                         {"label", str(QStringLiteral("Alle ") + num(storeyElementCount()))},
                         {"selected", !m_typeFilter}});
        for (const auto& [type, count] : typeChips())
            chips.push_back({{"key", str(QStringLiteral("bim.type.") + type)},
                             {"label", str(chipLabel(type, count))},
                             {"selected", m_typeFilter == type}});
        const std::vector<int>& shown = filtered();
        ordered_json rows = ordered_json::array();
        // At most 30 rows are written, while "count" below gives the full number of matches.
        for (size_t i = 0; i < shown.size() && i < 30; ++i) {
            const IfcElementInfo& element = m_summary->elements.at(shown[i]);
            const std::array<QString, 4> cells = elementCells(*m_summary, element);
            // The key follows the position in the filtered list, so it names another element once
            // the filter changes; the guid identifies the element itself.
            rows.push_back({{"key", str(QStringLiteral("bim.row.") + QString::number(i))},
                            {"guid", str(element.guid)},
                            {"cells", {str(cells[0]), str(cells[1]), str(cells[2]), str(cells[3])}}});
        }
        browser["search"] = str(m_search);
        browser["types"] = chips;
        browser["count"] = str(num(qint64(shown.size())));
        browser["rows"] = rows;
    }
    ordered_json properties;
    // Both are needed, because the label rows are looked up in the summary. Otherwise the rooms of
    // the chosen storey take the place of the properties.
    if (m_selectedElement && m_summary) {
        ordered_json labels = ordered_json::array();
        for (const auto& [label, value] : BimBrowser::labelRows(*m_summary, *m_selectedElement))
            labels.push_back({str(label), str(value)});
        ordered_json groups = ordered_json::array();
        for (const BimPropertyGroup& group : BimBrowser::propertyGroups(m_selectedElement->properties)) {
            ordered_json entries = ordered_json::array();
            for (const auto& [name, value] : group.properties)
                entries.push_back({str(name), str(value)});
            groups.push_back({{"name", str(group.name)}, {"properties", entries}});
        }
        properties = {
            {"title", str(BimBrowser::propertyTitle(*m_selectedElement))}, {"rows", labels}, {"groups", groups}};
    } else {
        ordered_json rooms = ordered_json::array();
        if (m_summary)
            for (const IfcSpaceInfo* space : BimBrowser::spacesOf(*m_summary, m_storeyGuid))
                rooms.push_back({str(space->number), str(space->name),
                                 str(space->area ? BimBrowser::area(*space->area) : QString())});
        properties = {{"heading", "EIGENSCHAFTEN"}, {"rooms", rooms}};
    }
    browser["properties"] = properties;
    return browser;
}

void BimPageState::forgetBrowser()
{
    m_filtered = {};
    m_chips = {};
    m_unplaced = {};
    m_types = {};
    // The storey rows are not reset as a whole, so their own revision keeps counting up. Letting
    // go of the summary releases it, and the raised storeys revision forces the rebuild.
    m_storeyRows.summary.reset();
    ++m_storeysRevision;
}

// --- what the screen shows

QString BimPageState::num(qint64 value)
{
    // The sign is set aside before grouping; counted as a character it would turn -123 into
    // "-'123".
    const QString digits = QString::number(value < 0 ? -value : value);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    // A mark goes in wherever the digits still to come are a multiple of three: for 1234567 that
    // is before the 2 (six left) and before the 5 (three left), giving "1'234'567".
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped.append(QLatin1Char('\''));
        grouped.append(digits.at(i));
    }
    return value < 0 ? QStringLiteral("-") + grouped : grouped;
}

QString BimPageState::size(qint64 bytes)
{
    constexpr qint64 mebibyte = 1048576;
    bytes = std::max<qint64>(bytes, 0);
    // Kilobytes are rounded up, so a file of 1 byte shows "1 KB" and only an empty one "0 KB".
    // From 1048576 bytes on it is megabytes with one decimal and a comma: 1572864 gives "1,5 MB".
    if (bytes < mebibyte)
        return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
    return QString::number(double(bytes) / double(mebibyte), 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" MB");
}

QString BimPageState::subtitle() const
{
    qint64 elements = 0;
    for (const BimModelRecord& model : m_models)
        elements += model.elementCount;
    return m_project.number + QStringLiteral(" · ") + m_project.name + QStringLiteral(" · ") +
           QString::number(m_models.size()) +
           (m_models.size() == 1 ? QStringLiteral(" Modell") : QStringLiteral(" Modelle")) + QStringLiteral(" · ") +
           num(elements) + QStringLiteral(" Bauteile");
}

std::vector<BimModelGroup> BimPageState::groups() const
{
    std::vector<BimModelGroup> groups;
    for (const BimModelRecord& model : m_models) {
        const QString title = model.building.isEmpty() ? groupWithoutHouse : QStringLiteral("Haus ") + model.building;
        auto group =
            std::find_if(groups.begin(), groups.end(), [&title](const BimModelGroup& g) { return g.title == title; });
        // insert() returns the place of the new group; the iterator from the search may no longer
        // be valid once the vector has grown.
        if (group == groups.end())
            group = groups.insert(groups.end(), BimModelGroup{title, {}});
        group->models.append(model);
    }
    // Stable, though titles are unique here; models keep the list's order within their group.
    // "Gesamt" sorts before every "Haus ..." title, and the comparison goes by character, so "Haus
    // 10" comes before "Haus 2".
    std::stable_sort(groups.begin(), groups.end(),
                     [](const BimModelGroup& a, const BimModelGroup& b) { return a.title < b.title; });
    return groups;
}

QString BimPageState::tileDetail(const BimModelRecord& model)
{
    QString text = model.discipline + QStringLiteral(" · ") + QString::number(model.storeyCount) +
                   QStringLiteral(" Geschosse · ") + num(model.elementCount) + QStringLiteral(" Bauteile");
    // The room count is left out when there are none, unlike storeys and elements, which show a 0.
    if (model.spaceCount >= 1)
        text += QStringLiteral(" · ") + QString::number(model.spaceCount) + QStringLiteral(" Räume");
    return text;
}

QString BimPageState::selectedInfo() const
{
    if (!m_selected)
        return {};
    QStringList parts;
    if (!m_selected->schemaName.isEmpty())
        parts.append(m_selected->schemaName);
    if (!m_selected->application.isEmpty())
        parts.append(m_selected->application);
    parts.append(size(m_selected->fileSize));
    // The project name is known only from the summary, so this part joins the line once the file
    // has been read.
    if (m_summary && !m_summary->project.isEmpty())
        parts.append(QStringLiteral("Projekt „") + m_summary->project + QStringLiteral("“"));
    return parts.join(QStringLiteral(" · "));
}

ordered_json BimPageState::describe() const
{
    ordered_json groups = ordered_json::array();
    for (const BimModelGroup& group : this->groups()) {
        ordered_json models = ordered_json::array();
        for (const BimModelRecord& model : group.models)
            models.push_back({{"id", str(model.id)},
                              {"name", str(model.name)},
                              {"detail", str(tileDetail(model))},
                              {"missing", !model.fileExists()}});
        groups.push_back({{"title", str(group.title.toUpper())}, {"models", models}});
    }
    // Stays null without a selection, as does "browser" below.
    ordered_json selected = nullptr;
    if (m_selected)
        selected = {{"id", str(m_selected->id)},
                    {"name", str(m_selected->name)},
                    {"info", str(selectedInfo())},
                    {"summary", m_summary != nullptr},
                    {"reading", m_reading}};
    // "reading" and "error" tell apart why "summary" may be false: the file is still being read,
    // or it was missing or could not be read.
    return {{"header", str(subtitle())},
            {"loading", m_loading},
            {"groups", groups},
            {"selected", selected},
            {"busy", m_busy ? str(*m_busy) : ordered_json(nullptr)},
            {"error", m_error ? str(*m_error) : ordered_json(nullptr)},
            {"browser", m_selected ? describeBrowser() : ordered_json(nullptr)}};
}
