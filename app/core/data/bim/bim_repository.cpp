#include "core/data/bim/bim_repository.h"

#include "core/data/zarn_database.h"
#include "core/plans/plan_file_name.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

// The last segment after "\" or "/".
QString fileNameOf(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

} // namespace

BimModelRecord BimModelRecord::fromRow(const ZarnRow& row)
{
    BimModelRecord record;
    record.id = row.text(QStringLiteral("id"));
    record.name = row.text(QStringLiteral("name"));
    record.filePath = row.text(QStringLiteral("file_path"));
    record.fileSize = row.int64(QStringLiteral("file_size"));
    record.schemaName = row.text(QStringLiteral("schema_name"));
    record.application = row.text(QStringLiteral("application"));
    record.discipline = row.text(QStringLiteral("discipline"));
    record.building = row.text(QStringLiteral("building"));
    record.storeyCount = row.int64(QStringLiteral("storey_count"));
    record.spaceCount = row.int64(QStringLiteral("space_count"));
    record.elementCount = row.int64(QStringLiteral("element_count"));
    record.importedAt = row.text(QStringLiteral("imported_at"));
    return record;
}

QString BimModelRecord::fileName() const
{
    return fileNameOf(filePath);
}

bool BimModelRecord::fileExists() const
{
    return !filePath.isEmpty() && QFileInfo(filePath).isFile();
}

BimRepository::BimRepository() : m_database(&ZarnDatabase::instance()) {}

BimRepository::BimRepository(ZarnDatabase& database) : m_database(&database) {}

QList<BimModelRecord> BimRepository::models(const QString& projectId)
{
    QList<BimModelRecord> records;
    const ZarnRows rows = m_database->database().rawQuery(
        QStringLiteral("SELECT * FROM bim_models WHERE project_id = ? AND deleted_at IS NULL ORDER BY building, "
                       "discipline, name"),
        {projectId});
    for (const ZarnRow& row : rows)
        records.append(BimModelRecord::fromRow(row));
    return records;
}

void BimRepository::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS bim_models (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL,
        name TEXT NOT NULL DEFAULT '',
        file_path TEXT NOT NULL DEFAULT '',
        file_size INTEGER NOT NULL DEFAULT 0,
        file_modified TEXT NOT NULL DEFAULT '',
        schema_name TEXT NOT NULL DEFAULT '',
        application TEXT NOT NULL DEFAULT '',
        discipline TEXT NOT NULL DEFAULT '',
        building TEXT NOT NULL DEFAULT '',
        length_unit REAL NOT NULL DEFAULT 1,
        storey_count INTEGER NOT NULL DEFAULT 0,
        space_count INTEGER NOT NULL DEFAULT 0,
        element_count INTEGER NOT NULL DEFAULT 0,
        imported_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        deleted_at TEXT))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_models_project ON bim_models(project_id)"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS bim_storeys (
        id TEXT PRIMARY KEY,
        model_id TEXT NOT NULL REFERENCES bim_models(id) ON DELETE CASCADE,
        guid TEXT NOT NULL DEFAULT '',
        name TEXT NOT NULL DEFAULT '',
        long_name TEXT NOT NULL DEFAULT '',
        elevation REAL,
        element_count INTEGER NOT NULL DEFAULT 0,
        space_count INTEGER NOT NULL DEFAULT 0,
        sort_order INTEGER NOT NULL DEFAULT 0,
        level_id TEXT NOT NULL DEFAULT ''))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_storeys_model ON bim_storeys(model_id)"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS bim_spaces (
        id TEXT PRIMARY KEY,
        model_id TEXT NOT NULL REFERENCES bim_models(id) ON DELETE CASCADE,
        storey_id TEXT NOT NULL DEFAULT '',
        guid TEXT NOT NULL DEFAULT '',
        number TEXT NOT NULL DEFAULT '',
        name TEXT NOT NULL DEFAULT '',
        area REAL,
        volume REAL,
        room_id TEXT NOT NULL DEFAULT ''))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_spaces_model ON bim_spaces(model_id)"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS bim_elements (
        id TEXT PRIMARY KEY,
        model_id TEXT NOT NULL REFERENCES bim_models(id) ON DELETE CASCADE,
        storey_id TEXT NOT NULL DEFAULT '',
        guid TEXT NOT NULL DEFAULT '',
        ifc_type TEXT NOT NULL DEFAULT '',
        name TEXT NOT NULL DEFAULT '',
        tag TEXT NOT NULL DEFAULT '',
        object_type TEXT NOT NULL DEFAULT '',
        material TEXT NOT NULL DEFAULT ''))"));
    tx.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_elements_model ON bim_elements(model_id, storey_id)"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bim_elements_guid ON bim_elements(guid)"));
}

QString BimRepository::disciplineFor(const QString& path)
{
    static const std::pair<const char*, const char*> codes[] = {
        {"AR", "Architektur"},    {"BI", "Tragwerk"}, {"HI", "Tragwerk"}, {"TW", "Tragwerk"},
        {"ST", "Tragwerk"},       {"EL", "Elektro"},  {"SA", "Sanitär"},  {"HZ", "Heizung"},
        {"HE", "Heizung"},        {"LU", "Lüftung"},  {"KL", "Lüftung"},  {"AS", "Haustechnik"},
        {"HLKSE", "Haustechnik"}, {"WL", "Umgebung"}, {"UM", "Umgebung"}, {"FA", "Fassade"},
    };
    static const QRegularExpression bareHouse(QStringLiteral("HAUS[\\s_\\-]?[A-Z](?![A-Z0-9])"));
    const QString name = fileNameOf(path).toUpper();
    const QStringList parts = name.split(QLatin1Char('-'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i] != QLatin1String("MODEL") && parts[i] != QLatin1String("PLAN") && parts[i] != QLatin1String("REV"))
            continue;
        if (i > 0) {
            const QString code = parts[i - 1].trimmed();
            for (const auto& [key, label] : codes)
                if (code == QLatin1String(key))
                    return QString::fromUtf8(label);
        }
        break;
    }
    if (name.contains(QLatin1String("FASSADE")) || name.contains(QLatin1String("FAS_")))
        return QStringLiteral("Fassade");
    const QString fromFolders = PlanFileName::disciplineFromPath(path);
    if (!fromFolders.isEmpty() && fromFolders != QLatin1String("Sonstige"))
        return fromFolders;
    return bareHouse.match(name).hasMatch() ? QStringLiteral("Architektur") : QStringLiteral("Sonstige");
}

QString BimRepository::buildingFor(const QString& path)
{
    static const QRegularExpression house(QStringLiteral("Haus[\\s_\\-]?([A-Z])(?=$|[^A-Za-z])"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString name = fileNameOf(path);
    if (const QRegularExpressionMatch match = house.match(name); match.hasMatch())
        return match.captured(1).toUpper();
    const QStringList parts = name.toUpper().split(QLatin1Char('-'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i] != QLatin1String("MODEL") && parts[i] != QLatin1String("PLAN"))
            continue;
        if (i + 1 < parts.size()) {
            const QString next = parts[i + 1].trimmed();
            if (next.size() == 1 && next[0] >= u'A' && next[0] <= u'Z' && next != QLatin1String("T"))
                return next;
        }
        break;
    }
    return {};
}
