/*
 * Stores what was read from each plan PDF, its scale and room stamps, so that an unchanged file
 * need not be opened again. Each file has one row, keyed by its folded path. Single and batch
 * reading both take the file's size and modification time, accept the stored row if it is still
 * fresh, and otherwise read the page and replace the row. Traced contours share that row but are
 * written, cleared and loaded separately, and they need the reading to exist first. Rows also name
 * a project and plan, which can be handed over when projects leave.
 */
#include "core/plans/plan_reading_repository.h"

#include "core/data/zarn_database.h"
#include "core/data/zarn_schema_builders.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"

#include <QFileInfo>
#include <QHash>

namespace {

// Used for inserts and updates; the SELECT texts and the schema spell the name out, so a rename
// has to touch those too.
const QString table = QStringLiteral("plan_readings");

// Every column but the contour columns, in table order.
const QString readingColumns = QStringLiteral("file_path, project_id, plan_id, file_size, file_mtime, scale, source, "
                                              "candidates, in_title_block, rooms_json, read_at, reader_version");

// UTC to the millisecond, so the same instant gives the same text on every run.
QString utcMillisText(const ZarnDateTime& time)
{
    // Going through whole milliseconds drops the finer digits: 1234 ms is rebuilt as 1234000 µs.
    // Modification times are compared as this text, so both sides must be made here.
    return ZarnDateTime::fromMicrosSinceEpoch(time.millisSinceEpoch() * 1000, true).toIso8601();
}

QList<PlanRoomStamp> stampsFromJson(const QString& text)
{
    // The column's default is the empty text, which simply means no rooms.
    if (text.isEmpty())
        return {};
    const std::optional<ordered_json> json = ZarnJson::tryParse(text.toUtf8());
    if (!json || !json->is_array())
        return {};
    QList<PlanRoomStamp> stamps;
    try {
        for (const ordered_json& item : *json) {
            // All or nothing: one entry that is not an object discards the stamps gathered so far,
            // so a partly readable list never passes as complete.
            if (!item.is_object())
                return {};
            stamps.append(PlanRoomStamp::fromJson(item));
        }
    } catch (const std::exception&) {
        // Broken stamps cost only the rooms; the scale and the rest of the row stay usable.
        return {};
    }
    return stamps;
}

// Rows of older readers count as not read.
bool isFresh(const PlanReading& reading, qint64 size, const QString& mtime)
{
    // Size and time must be equal, not just newer, so a file replaced by an older copy is read
    // again too.
    return reading.fileSize == size && reading.fileMtime == mtime && reading.readerVersion > 2;
}

QString stampsToJson(const QList<PlanRoomStamp>& stamps)
{
    // Starts as an array so that no rooms are written as an empty list, which stampsFromJson reads
    // back as such.
    ordered_json list = ordered_json::array();
    for (const PlanRoomStamp& stamp : stamps)
        list.push_back(stamp.toJson());
    return ZarnJson::writeString(list);
}

} // namespace

// One row per file however its path is spelled: 'C:/Plaene/A.PDF' and 'c:\plaene\a.pdf' share
// it. The lower-casing also merges files differing only in case on this system; stored rows
// rely on it.
QString PlanReadingRepository::storageKey(const QString& path)
{
    QString key = path;
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return key.toLower();
}

// A new reading column has to be added here, in fromRow, in readingColumns and in upgradeSchema.
// The contour columns are left out on purpose, as they are written on their own.
QVariantMap PlanReading::toRow() const
{
    QStringList candidates;
    // Joined with commas, so 50 and 100 are stored as "50,100" and split again in fromRow.
    for (int candidate : scaleReading.candidates)
        candidates.append(QString::number(candidate));
    return {
        {QStringLiteral("file_path"), filePath},
        {QStringLiteral("project_id"), projectId},
        {QStringLiteral("plan_id"), planId},
        {QStringLiteral("file_size"), fileSize},
        {QStringLiteral("file_mtime"), fileMtime},
        {QStringLiteral("scale"), scaleReading.scale ? QVariant(*scaleReading.scale) : QVariant()},
        {QStringLiteral("source"), PlanScaleReading::sourceName(scaleReading.source)},
        {QStringLiteral("candidates"), candidates.join(QLatin1Char(','))},
        {QStringLiteral("in_title_block"), scaleReading.inTitleBlock ? 1 : 0},
        {QStringLiteral("rooms_json"), stampsToJson(rooms)},
        {QStringLiteral("read_at"), utcMillisText(readAt)},
        {QStringLiteral("reader_version"), readerVersion},
    };
}

// Lenient with single values: an unknown source becomes none, an unreadable time becomes the
// epoch, and a missing reader version counts as 1. The filePath it gives is the folded key, not
// the path as the user spelled it.
PlanReading PlanReading::fromRow(const ZarnRow& row)
{
    PlanReading reading;
    reading.filePath = row.text(QStringLiteral("file_path"));
    reading.projectId = row.text(QStringLiteral("project_id"));
    reading.planId = row.text(QStringLiteral("plan_id"));
    reading.fileSize = row.int64(QStringLiteral("file_size"));
    reading.fileMtime = row.text(QStringLiteral("file_mtime"));

    PlanScaleReading& scale = reading.scaleReading;
    scale.source = PlanScaleReading::sourceFromName(row.text(QStringLiteral("source"))).value_or(PlanScaleSource::none);
    // NULL leaves the scale unset, which keeps "no scale found" apart from a number.
    if (const std::optional<qint64> value = row.optInt64(QStringLiteral("scale")))
        scale.scale = int(*value);
    // Parts that are not numbers are skipped: "50,x,100" gives 50 and 100.
    for (const QString& part : row.text(QStringLiteral("candidates")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int candidate = part.trimmed().toInt(&ok);
        if (ok)
            scale.candidates.append(candidate);
    }
    scale.inTitleBlock = row.int64(QStringLiteral("in_title_block")) == 1;

    reading.rooms = stampsFromJson(row.text(QStringLiteral("rooms_json")));
    reading.readAt =
        ZarnDateTime::parse(row.text(QStringLiteral("read_at"))).value_or(ZarnDateTime::fromMicrosSinceEpoch(0, true));
    reading.readerVersion = int(row.optInt64(QStringLiteral("reader_version")).value_or(1));
    return reading;
}

// Groups the sources into phrases and drops those with a count of zero. With 3 from the title
// block, 1 single, 1 multiple and 1 missing it gives "3 aus dem Plankopf · 2 bitte prüfen · 1
// Datei fehlt"; with nothing to count the text is empty.
QString PlanReadingSummary::text() const
{
    const auto count = [this](std::initializer_list<PlanScaleSource> sources) {
        int sum = 0;
        for (PlanScaleSource source : sources) {
            // Looks up with find because a source that never occurred has no entry.
            const auto it = bySource.find(source);
            if (it != bySource.end())
                sum += it->second;
        }
        return sum;
    };
    QStringList parts;
    const auto add = [&parts](int number, const QString& words) {
        if (number > 0)
            parts.append(QString::number(number) + words);
    };
    add(count({PlanScaleSource::titleBlock}), QStringLiteral(" aus dem Plankopf"));
    add(count({PlanScaleSource::viewLabel}), QStringLiteral(" aus der Beschriftung"));
    add(count({PlanScaleSource::single, PlanScaleSource::multiple}), QStringLiteral(" bitte prüfen"));
    add(count({PlanScaleSource::none, PlanScaleSource::noText}), QStringLiteral(" ohne Maßstab"));
    add(missing, missing == 1 ? QStringLiteral(" Datei fehlt") : QStringLiteral(" Dateien fehlt"));
    add(unreadable, QStringLiteral(" nicht lesbar"));
    return parts.join(QStringLiteral(" · "));
}

// Can run on every start: table and index are created only if absent. The primary key on file_path
// is what lets an insert with replace overwrite a file's earlier row.
void PlanReadingRepository::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS plan_readings (
        file_path TEXT PRIMARY KEY,
        project_id TEXT NOT NULL DEFAULT '',
        plan_id TEXT NOT NULL DEFAULT '',
        file_size INTEGER NOT NULL DEFAULT 0,
        file_mtime TEXT NOT NULL DEFAULT '',
        scale INTEGER,
        source TEXT NOT NULL,
        candidates TEXT NOT NULL DEFAULT '',
        in_title_block INTEGER NOT NULL DEFAULT 0,
        rooms_json TEXT NOT NULL DEFAULT '',
        read_at TEXT NOT NULL))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_plan_readings_project ON plan_readings(project_id)"));
    // These columns are not in the CREATE text, so new and old tables alike get them here, after
    // the table exists. Rows from before reader_version get 1 and are therefore read anew.
    ZarnSchema::addMissingColumns(tx, QStringLiteral("plan_readings"),
                                  {
                                      {QStringLiteral("reader_version"), QStringLiteral("INTEGER NOT NULL DEFAULT 1")},
                                      {QStringLiteral("contours_json"), QStringLiteral("TEXT")},
                                      {QStringLiteral("contour_scale"), QStringLiteral("REAL")},
                                  },
                                  false);
}

// Gives rows of leaving projects to a remaining project whose plan uses the same file, so its
// reading and contours are kept. Returns the number of rows moved; rows without another user are
// not touched.
int PlanReadingRepository::handOverReadings(ZarnExecutor& tx, const QSet<QString>& leaving,
                                            const QList<PlanFileUse>& staying)
{
    // Points into staying, which stays unchanged during the call.
    QHash<QString, const PlanFileUse*> users;
    for (const PlanFileUse& use : staying) {
        // A use by a project that is leaving too must not count, or a row could be handed to a
        // project that is about to go.
        if (leaving.contains(use.projectId) || use.path.isEmpty())
            continue;
        const QString key = storageKey(use.path);
        // The first use in the list gets the row when several plans share a file.
        if (!users.contains(key))
            users.insert(key, &use);
    }
    if (users.isEmpty())
        return 0;
    int moved = 0;
    for (const QString& projectId : leaving) {
        const ZarnRows rows =
            tx.rawQuery(QStringLiteral("SELECT file_path FROM plan_readings WHERE project_id = ?"), {projectId});
        for (const ZarnRow& row : rows) {
            // The stored path is already folded by storageKey, so it can be compared with the keys
            // directly.
            const QString key = row.value(QStringLiteral("file_path")).toString();
            const auto user = users.constFind(key);
            if (user == users.constEnd())
                continue;
            // The new owner is never among the leaving projects, so a moved row is not found again
            // in a later round and is counted once.
            moved += tx.update(
                table,
                {{QStringLiteral("project_id"), (*user)->projectId}, {QStringLiteral("plan_id"), (*user)->planId}},
                QStringLiteral("file_path = ?"), {key});
        }
    }
    return moved;
}

// Size and modification time stand for the file's state; the content is not read. Nothing is
// returned for a file that does not exist.
std::optional<PlanReadingRepository::FileStamp> PlanReadingRepository::stampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return FileStamp{info.size(), utcMillisText(ZarnDateTime::fromQDateTime(info.lastModified()))};
}

// Returns the row whatever its age; callers check it with isFresh before they use it.
std::optional<PlanReading> PlanReadingRepository::stored(const QString& path)
{
    const ZarnRows rows = m_database.database().rawQuery(
        QStringLiteral("SELECT %1 FROM plan_readings WHERE file_path = ? LIMIT 1").arg(readingColumns),
        {storageKey(path)});
    if (rows.isEmpty())
        return std::nullopt;
    return PlanReading::fromRow(rows.first());
}

PlanReading PlanReadingRepository::readAndStore(const QString& path, const FileStamp& stamp, const QString& planId,
                                                const QString& projectId)
{
    // Comes first, so a reader that throws leaves the earlier row as it was. The stamp was taken
    // before reading: if the file changes meanwhile, the row carries the old stamp and the next
    // check reads again.
    PlanPageReading page = m_pageReader(path);
    PlanReading reading;
    reading.filePath = storageKey(path);
    reading.projectId = projectId;
    reading.planId = planId;
    reading.fileSize = stamp.size;
    reading.fileMtime = stamp.mtime;
    reading.scaleReading = std::move(page.scaleReading);
    reading.readAt = ZarnClock::nowUtc();
    reading.rooms = std::move(page.rooms);
    reading.readerVersion = readerVersion;
    // Replacing the row also drops contours traced from the file's earlier state.
    m_database.database().insert(table, reading.toRow(), ZarnConflict::replace);
    return reading;
}

PlanScaleReading PlanReadingRepository::scaleFor(const QString& path, bool force, const QString& projectId)
{
    const std::optional<FileStamp> stamp = stampOf(path);
    if (!stamp)
        return m_pageReader(path).scaleReading; // the engine says why the file cannot be read
    if (!force) {
        // A fresh row is returned as it is, without changing the project or plan it names.
        const std::optional<PlanReading> reading = stored(path);
        if (reading && isFresh(*reading, stamp->size, stamp->mtime))
            return reading->scaleReading;
    }
    // No plan is known here, so the new row gets an empty plan id; readAll fills it in when it
    // later reuses the row.
    return readAndStore(path, *stamp, QString(), projectId).scaleReading;
}

PlanReadingSummary PlanReadingRepository::readAll(const QList<PlanFileRef>& files, bool force, const StopQuery& stop,
                                                  const Progress& progress, const QString& projectId)
{
    PlanReadingSummary summary;
    const int total = int(files.size());
    for (int i = 0; i < total; ++i) {
        // Asked between files only, so a file being read is finished and the summary covers those
        // handled so far.
        if (stop && stop())
            break;
        const PlanFileRef& file = files[i];
        // Reported before the file is handled, so i is the number of files already done.
        if (progress)
            progress(i, total, file);
        // Inside the loop, so that one failing file does not end the run.
        try {
            const std::optional<FileStamp> stamp = stampOf(file.path);
            if (!stamp) {
                ++summary.missing;
                continue;
            }
            if (!force) {
                const std::optional<PlanReading> reading = stored(file.path);
                if (reading && isFresh(*reading, stamp->size, stamp->mtime)) {
                    // Only the owner columns are updated, which keeps rooms and contours;
                    // replacing the row would drop the contours.
                    if (reading->projectId != projectId || reading->planId != file.planId)
                        m_database.database().update(
                            table,
                            {{QStringLiteral("project_id"), projectId}, {QStringLiteral("plan_id"), file.planId}},
                            QStringLiteral("file_path = ?"), {reading->filePath});
                    ++summary.reused;
                    // Reused files count by source as well, so the summary text describes all
                    // files with a reading and not just those read now.
                    ++summary.bySource[reading->scaleReading.source];
                    continue;
                }
            }
            const PlanReading reading = readAndStore(file.path, *stamp, file.planId, projectId);
            ++summary.read;
            ++summary.bySource[reading.scaleReading.source];
        } catch (const std::exception&) {
            ++summary.unreadable; // counted for the summary line; the run goes on
        }
    }
    // Closes the progress at total of total; with an empty list there is no last file, so a
    // default one is passed.
    if (progress)
        progress(total, total, files.isEmpty() ? PlanFileRef{} : files.last());
    return summary;
}

// Loads the project's rows in one query for use with lookup. They are not compared with the files
// on disk, so a reading may be older than its file.
PlanReadingRepository::Readings PlanReadingRepository::ofProject(const QString& projectId)
{
    Readings readings;
    const ZarnRows rows = m_database.database().rawQuery(
        QStringLiteral("SELECT %1 FROM plan_readings WHERE project_id = ?").arg(readingColumns), {projectId});
    for (const ZarnRow& row : rows) {
        PlanReading reading = PlanReading::fromRow(row);
        // Copied first, because the reading that holds the path is moved in the next step.
        const QString key = reading.filePath;
        readings.insert(key, std::move(reading));
    }
    return readings;
}

std::optional<PlanReading> PlanReadingRepository::lookup(const Readings& readings, const std::optional<QString>& path)
{
    if (!path)
        return std::nullopt;
    // Folds the path just as the stored keys were, so any spelling of it finds the reading; no
    // query is made.
    const auto it = readings.constFind(storageKey(*path));
    if (it == readings.constEnd())
        return std::nullopt;
    return *it;
}

QMap<QString, PlanStoredContours> PlanReadingRepository::contoursOf(const QString& projectId)
{
    QMap<QString, PlanStoredContours> contours;
    m_database.database().forEach(QStringLiteral("SELECT file_path, contours_json, contour_scale FROM plan_readings "
                                                 "WHERE project_id = ? AND contours_json IS NOT NULL"),
                                  {projectId}, [&](const ZarnRowView& row) {
                                      // Columns are read by position, so 0, 1 and 2 have to follow
                                      // the order in the SELECT above.
                                      contours.insert(row.text(0), PlanStoredContours{row.text(1), row.real(2)});
                                  });
    return contours;
}

void PlanReadingRepository::saveContours(const QString& path, double scale, const QString& json)
{
    // Readers compare the stored value with their present scale + 0.002.
    m_database.database().update(
        table, {{QStringLiteral("contours_json"), json}, {QStringLiteral("contour_scale"), scale + 0.002}},
        QStringLiteral("file_path = ?"), {storageKey(path)});
}

void PlanReadingRepository::clearContours(const QString& path)
{
    // Empty values are stored as NULL, which contoursOf filters out. The row itself stays, so the
    // reading remains usable.
    m_database.database().update(
        table, {{QStringLiteral("contours_json"), QVariant()}, {QStringLiteral("contour_scale"), QVariant()}},
        QStringLiteral("file_path = ?"), {storageKey(path)});
}
