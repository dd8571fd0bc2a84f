#include "core/data/controlling/cost_controlling_repository.h"

#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_time.h"

namespace {

const QString masterVersion = QStringLiteral("V2");

QVariant score(const ordered_json& item, const char* key)
{
    const auto it = item.find(key);
    if (it == item.end() || it->is_null())
        return QVariant();
    if (!it->is_number())
        throw ZarnError(QStringLiteral("ZARNOVA Masterklassifikation: „%1“ ist keine Zahl.").arg(QLatin1String(key)));
    return it->get<double>();
}

qint64 level(const ordered_json& item)
{
    const auto it = item.find("level");
    if (it == item.end() || it->is_null())
        return 1;
    if (!it->is_number())
        throw ZarnError(QStringLiteral("ZARNOVA Masterklassifikation: „level“ ist keine Zahl."));
    return static_cast<qint64>(it->get<double>());
}

struct System {
    const char* code;
    const char* country;
    const char* edition;
    const char* codeKey;
    const char* titleKey;
    const char* scoreKey; // null: the source system, no confidence
};

const System systems[] = {
    {"OENORM", "AT", "B 1801-1:2022", "oenormCode", "oenormTitle", nullptr},
    {"DIN", "DE", "DIN 276:2018", "dinCode", "dinTitle", "scoreDin"},
    {"BKP", "CH", "BKP 2017", "bkpCode", "bkpTitle", "scoreBkp"},
};

} // namespace

void CostControllingRepository::importMasterClassification(const ordered_json& items)
{
    m_database.database().transaction([&](ZarnExecutor& tx) {
        qint64 position = 0;
        for (const ordered_json& item : items) {
            if (!item.is_object())
                continue;
            const QString zarnId = ZarnJson::readText(item, "zarnId", {}, ZarnJson::Mode::record);
            if (zarnId.isEmpty())
                continue;
            const QString parent = ZarnJson::readText(item, "parentZarnId", {}, ZarnJson::Mode::record);
            const QString status = ZarnJson::readText(item, "status", {}, ZarnJson::Mode::record);
            // An upsert, not INSERT OR REPLACE: a replace deletes the row and its cascades take
            // references, prices and project cost structure with it.
            tx.execute(
                QStringLiteral(
                    "INSERT INTO zarn_cost_items (zarn_id, parent_zarn_id, name, unit, level, sort_order, active, "
                    "legacy_id, object_type, mapping_status, mapping_note, master_version) "
                    "VALUES (?, ?, ?, '', ?, ?, 1, ?, ?, ?, ?, ?) "
                    "ON CONFLICT(zarn_id) DO UPDATE SET parent_zarn_id = excluded.parent_zarn_id, "
                    "name = excluded.name, unit = excluded.unit, level = excluded.level, "
                    "sort_order = excluded.sort_order, active = 1, legacy_id = excluded.legacy_id, "
                    "object_type = excluded.object_type, mapping_status = excluded.mapping_status, "
                    "mapping_note = excluded.mapping_note, master_version = excluded.master_version"),
                {zarnId, parent.isEmpty() ? QVariant() : QVariant(parent),
                 ZarnJson::readText(item, "name", {}, ZarnJson::Mode::record), level(item), position,
                 ZarnJson::readText(item, "legacyId", {}, ZarnJson::Mode::record),
                 ZarnJson::readText(item, "objectType", {}, ZarnJson::Mode::record), status,
                 ZarnJson::readText(item, "note", {}, ZarnJson::Mode::record), masterVersion});
            for (const System& system : systems) {
                const QString code = ZarnJson::readText(item, system.codeKey, {}, ZarnJson::Mode::record).trimmed();
                if (code.isEmpty())
                    continue;
                const QString systemCode = QString::fromLatin1(system.code);
                const QString mappingType = !system.scoreKey   ? QStringLiteral("source")
                                            : status.isEmpty() ? QStringLiteral("proposal")
                                                               : status.toLower();
                tx.execute(
                    QStringLiteral("INSERT OR REPLACE INTO cost_classification_refs (id, zarn_id, system, "
                                   "country_code, code, title, edition, mapping_type, mapping_confidence, source) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {zarnId + QLatin1Char('-') + systemCode + QLatin1Char('-') + code, zarnId, systemCode,
                     QString::fromLatin1(system.country), code,
                     ZarnJson::readText(item, system.titleKey, {}, ZarnJson::Mode::record),
                     QString::fromLatin1(system.edition), mappingType,
                     system.scoreKey ? score(item, system.scoreKey) : QVariant(),
                     QStringLiteral("ZARNOVA Masterklassifikation V2")});
            }
            ++position;
        }
        const QList<std::pair<QString, QString>> markers = {
            {QStringLiteral("master_classification_version"), masterVersion},
            {QStringLiteral("master_classification_rows"), QString::number(position)},
            {QStringLiteral("master_classification_imported_at"), ZarnClock::nowUtc().toIso8601()},
        };
        for (const auto& [key, value] : markers)
            tx.execute(QStringLiteral("INSERT OR REPLACE INTO app_metadata (key, value) VALUES (?, ?)"), {key, value});
    });
}

qint64 CostControllingRepository::costItemCount()
{
    return m_database.database()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM zarn_cost_items WHERE active = 1"))
        .toLongLong();
}

std::optional<QString> CostControllingRepository::metadataValue()
{
    const QVariant value = m_database.database().scalar(
        QStringLiteral("SELECT value FROM app_metadata WHERE key = 'master_classification_version'"));
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}
