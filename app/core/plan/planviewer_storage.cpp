#include "core/plan/planviewer_storage.h"

#include "core/data/project_issue_repository.h"
#include "core/data/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString describe(const std::exception& e)
{
    if (const auto* z = dynamic_cast<const ZarnError*>(&e))
        return z->message();
    return QString::fromLocal8Bit(e.what());
}

[[noreturn]] void fileFailed(const QString& file, const QString& detail)
{
    throw ZarnError(QStringLiteral("Der Planviewer-Zustand konnte nicht in „%1“ gespeichert werden: %2")
                        .arg(QDir::toNativeSeparators(file), detail));
}

} // namespace

PlanviewerStorage::PlanviewerStorage(QString projectId) : m_projectId(std::move(projectId)) {}

QString PlanviewerStorage::stateFileName(const QString& projectId)
{
    const QString id = projectId.trimmed();
    if (id.isEmpty())
        return QStringLiteral("planviewer_v7_state.json");
    QString cleaned;
    cleaned.reserve(id.size());
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool keep =
            (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        cleaned.append(keep ? c : QLatin1Char('_'));
    }
    return QStringLiteral("planviewer_project_") + cleaned + QStringLiteral("_state.json");
}

QString PlanviewerStorage::stateFile() const
{
    const QString folder = ZarnDatabase::instance().dataDirectory();
    QDir().mkpath(folder);
    return ZarnPath::join(folder, stateFileName(m_projectId));
}

QString PlanviewerStorage::pendingMarkerFile() const
{
    return stateFile() + QStringLiteral(".dbpending");
}

void PlanviewerStorage::save(const ordered_json& state)
{
    const QString id = m_projectId.trimmed();
    if (!id.isEmpty()) {
        bool stored = false;
        try {
            WorkspaceRepository(ZarnDatabase::instance()).savePlanviewerState(id, state);
            stored = true;
        } catch (const std::exception& e) {
            ErrorLog::info(QStringLiteral("Planviewer: Zustand nicht in der Datenbank gespeichert: ") + describe(e));
        }
        // The marker must exist before the file is replaced, so a file newer than the row is
        // never mistaken for an older one.
        if (stored)
            markDatabaseCurrent();
        else
            markDatabaseBehind();
        try {
            ProjectIssueRepository(ZarnDatabase::instance()).syncFromPlanviewer(id);
        } catch (const std::exception& e) {
            ErrorLog::info(QStringLiteral("Planviewer: Vorgänge nicht abgeglichen: ") + describe(e));
        }
    }
    writeFile(state);
}

void PlanviewerStorage::writeFile(const ordered_json& state) const
{
    const QString file = stateFile();
    const QString temp = file + QStringLiteral(".tmp");
    const QString backup = file + QStringLiteral(".bak");

    {
        QFile out(temp);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fileFailed(temp, out.errorString());
        const std::string text = ZarnJson::write(state, ZarnJson::Style::indented);
        const auto size = static_cast<qint64>(text.size());
        if (out.write(text.data(), size) != size || !ZarnPlatform::syncToDisk(out))
            fileFailed(temp, out.errorString());
    }
    if (QFileInfo::exists(file)) {
        if (QFileInfo::exists(backup) && !QFile::remove(backup))
            fileFailed(backup, QStringLiteral("die alte Sicherung lässt sich nicht ersetzen."));
        QFile current(file);
        if (!current.copy(backup))
            fileFailed(backup, current.errorString());
    }
    // One atomic rename over the old file: a crash leaves either the old or the new state.
    QString error;
    if (!ZarnPlatform::replaceFile(temp, file, &error))
        fileFailed(file, error);
}

std::optional<ordered_json> PlanviewerStorage::readFile() const
{
    try {
        QFile in(stateFile());
        if (!in.exists() || !in.open(QIODevice::ReadOnly))
            return std::nullopt;
        std::optional<ordered_json> decoded = ZarnJson::tryParse(in.readAll());
        if (!decoded || !decoded->is_object())
            return std::nullopt;
        return decoded;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<ordered_json> PlanviewerStorage::loadFromDatabase(const QString& id) const
{
    try {
        ordered_json state = WorkspaceRepository(ZarnDatabase::instance()).loadPlanviewerState(id);
        if (state.is_object())
            return state;
    } catch (const std::exception& e) {
        ErrorLog::info(QStringLiteral("Planviewer: Zustand nicht aus der Datenbank gelesen: ") + describe(e));
    }
    return std::nullopt;
}

std::optional<ordered_json> PlanviewerStorage::load()
{
    const QString id = m_projectId.trimmed();
    // After a failed database write the file holds the newer state.
    const bool databaseBehind = !id.isEmpty() && QFileInfo::exists(pendingMarkerFile());
    if (!id.isEmpty() && !databaseBehind)
        if (std::optional<ordered_json> state = loadFromDatabase(id))
            return state;

    std::optional<ordered_json> state = readFile();
    if (!state) {
        if (databaseBehind)
            return loadFromDatabase(id);
        return std::nullopt;
    }
    if (!id.isEmpty())
        migrateFile(id, *state);
    return state;
}

void PlanviewerStorage::migrateFile(const QString& id, const ordered_json& state) const
{
    try {
        WorkspaceRepository repository(ZarnDatabase::instance());
        repository.backupLegacyFile(stateFile(), QStringLiteral("before_planviewer_migration"));
        repository.savePlanviewerState(id, state);
        markDatabaseCurrent();
    } catch (const std::exception& e) {
        ErrorLog::info(QStringLiteral("Planviewer: Zustandsdatei nicht in die Datenbank übernommen: ") + describe(e));
    }
}

void PlanviewerStorage::markDatabaseBehind() const
{
    QFile marker(pendingMarkerFile());
    if (!marker.exists() && !marker.open(QIODevice::WriteOnly))
        ErrorLog::info(QStringLiteral("Planviewer: Markierung „%1“ nicht angelegt: %2")
                           .arg(QDir::toNativeSeparators(marker.fileName()), marker.errorString()));
}

void PlanviewerStorage::markDatabaseCurrent() const
{
    const QString marker = pendingMarkerFile();
    if (QFileInfo::exists(marker) && !QFile::remove(marker))
        ErrorLog::info(
            QStringLiteral("Planviewer: Markierung „%1“ nicht entfernt.").arg(QDir::toNativeSeparators(marker)));
}
