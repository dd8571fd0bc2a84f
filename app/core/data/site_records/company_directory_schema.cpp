#include "core/data/site_records/company_directory_schema.h"

#include "core/data/zarn_schema_builders.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_time.h"

#include <QRegularExpression>

namespace {

struct CatalogueTrade {
    const char* id;
    const char* code;
    const char* group;
    const char* name;
};

// The built-in construction trades in catalogue order; sort order is 10 times the position.
const CatalogueTrade catalogue[] = {
    {"trade_site_setup", "ZRNV-1000", "Vorbereitung", "Baustelleneinrichtung"},
    {"trade_demolition", "ZRNV-1100", "Vorbereitung", "Abbruch / Rückbau"},
    {"trade_earthworks", "ZRNV-1200", "Tiefbau", "Erdarbeiten"},
    {"trade_special_foundation", "ZRNV-1300", "Tiefbau", "Spezialtiefbau"},
    {"trade_drainage", "ZRNV-1400", "Tiefbau", "Entwässerung / Kanalisation"},
    {"trade_concrete", "ZRNV-2000", "Rohbau", "Baumeister / Betonbau"},
    {"trade_masonry", "ZRNV-2100", "Rohbau", "Mauerwerk"},
    {"trade_steel", "ZRNV-2200", "Rohbau", "Stahlbau"},
    {"trade_timber", "ZRNV-2300", "Rohbau", "Holzbau"},
    {"trade_roofing", "ZRNV-3000", "Gebäudehülle", "Dachdecker"},
    {"trade_waterproofing", "ZRNV-3100", "Gebäudehülle", "Abdichtungen"},
    {"trade_sheet_metal", "ZRNV-3200", "Gebäudehülle", "Spengler / Klempner"},
    {"trade_facade", "ZRNV-3300", "Gebäudehülle", "Fassade"},
    {"trade_windows", "ZRNV-3400", "Gebäudehülle", "Fenster"},
    {"trade_sunshade", "ZRNV-3500", "Gebäudehülle", "Sonnenschutz"},
    {"trade_metalwork", "ZRNV-3600", "Gebäudehülle", "Metallbau / Schlosser"},
    {"trade_glazing", "ZRNV-3700", "Gebäudehülle", "Verglasungen"},
    {"trade_drywall", "ZRNV-4000", "Ausbau", "Trockenbau"},
    {"trade_plaster", "ZRNV-4100", "Ausbau", "Gipser / Verputz"},
    {"trade_screed", "ZRNV-4200", "Ausbau", "Estrich / Unterlagsboden"},
    {"trade_raised_floor", "ZRNV-4300", "Ausbau", "Hohlboden / Doppelboden"},
    {"trade_tiles", "ZRNV-4400", "Ausbau", "Fliesen / Platten"},
    {"trade_flooring", "ZRNV-4500", "Ausbau", "Bodenbeläge"},
    {"trade_painting", "ZRNV-4600", "Ausbau", "Maler"},
    {"trade_joinery", "ZRNV-4700", "Ausbau", "Schreiner / Tischler"},
    {"trade_doors", "ZRNV-4800", "Ausbau", "Innentüren"},
    {"trade_acoustics", "ZRNV-4900", "Ausbau", "Akustikbau"},
    {"trade_sanitary", "ZRNV-5000", "Gebäudetechnik", "Sanitär"},
    {"trade_heating", "ZRNV-5100", "Gebäudetechnik", "Heizung"},
    {"trade_hvac", "ZRNV-5200", "Gebäudetechnik", "Lüftung / Klima"},
    {"trade_electrical_power", "ZRNV-5300", "Gebäudetechnik", "Elektro Starkstrom"},
    {"trade_electrical_low", "ZRNV-5400", "Gebäudetechnik", "Elektro Schwachstrom"},
    {"trade_automation", "ZRNV-5500", "Gebäudetechnik", "Gebäudeautomation / MSR"},
    {"trade_pv", "ZRNV-5600", "Gebäudetechnik", "Photovoltaik"},
    {"trade_lift", "ZRNV-6000", "Fördertechnik", "Aufzüge"},
    {"trade_fire_protection", "ZRNV-7000", "Sicherheit", "Brandschutz"},
    {"trade_landscape", "ZRNV-8000", "Außenanlagen", "Landschaftsbau"},
    {"trade_paving", "ZRNV-8100", "Außenanlagen", "Straßen / Beläge"},
    {"trade_scaffold", "ZRNV-9000", "Baustelle", "Gerüstbau"},
    {"trade_cleaning", "ZRNV-9100", "Baustelle", "Baureinigung"},
    {"trade_other", "ZRNV-9900", "Sonstige", "Projektspezifisch / Sonstige"},
};

} // namespace

void CompanyDirectorySchema::create(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS trades (
        id TEXT PRIMARY KEY,
        code TEXT NOT NULL DEFAULT '',
        name TEXT NOT NULL,
        group_name TEXT NOT NULL DEFAULT '',
        sort_order INTEGER NOT NULL DEFAULT 0,
        is_custom INTEGER NOT NULL DEFAULT 0 CHECK(is_custom IN (0, 1)),
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        deleted_at TEXT))"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS companies (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        short_name TEXT NOT NULL DEFAULT '',
        email TEXT NOT NULL DEFAULT '',
        phone TEXT NOT NULL DEFAULT '',
        address TEXT NOT NULL DEFAULT '',
        country_code TEXT NOT NULL DEFAULT '',
        notes TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        deleted_at TEXT))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_companies_name ON companies(name COLLATE NOCASE)"));
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS project_companies (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
        role TEXT NOT NULL DEFAULT 'contractor',
        trade_id TEXT REFERENCES trades(id) ON DELETE SET NULL,
        contact_name TEXT NOT NULL DEFAULT '',
        contact_email TEXT NOT NULL DEFAULT '',
        contact_phone TEXT NOT NULL DEFAULT '',
        notes TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        deleted_at TEXT))"));
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_project_companies_project ON project_companies(project_id, company_id)"));

    ZarnSchema::addMissingColumns(
        tx, QStringLiteral("ava_bidders"),
        {{QStringLiteral("company_id"), QStringLiteral("TEXT REFERENCES companies(id) ON DELETE SET NULL")}}, true);

    seedTrades(tx);
}

void CompanyDirectorySchema::seedTrades(ZarnExecutor& tx)
{
    const QString stamp = ZarnClock::nowUtc().toIso8601();
    int position = 0;
    for (const CatalogueTrade& trade : catalogue) {
        ++position;
        tx.execute(QStringLiteral("INSERT OR IGNORE INTO trades "
                                  "(id, code, name, group_name, sort_order, is_custom, created_at, updated_at) "
                                  "VALUES (?, ?, ?, ?, ?, 0, ?, ?)"),
                   {QString::fromUtf8(trade.id), QString::fromUtf8(trade.code), QString::fromUtf8(trade.name),
                    QString::fromUtf8(trade.group), position * 10, stamp, stamp});
    }
}

void CompanyDirectorySchema::upgradeSchedule(ZarnExecutor& tx)
{
    ZarnSchema::addMissingColumns(
        tx, QStringLiteral("schedule_tasks"),
        {
            {QStringLiteral("company"), QStringLiteral("TEXT NOT NULL DEFAULT ''")},
            {QStringLiteral("company_id"), QStringLiteral("TEXT REFERENCES companies(id) ON DELETE SET NULL")},
            {QStringLiteral("trade_id"), QStringLiteral("TEXT REFERENCES trades(id) ON DELETE SET NULL")},
        },
        true);
}

// ---- finding and creating directory entries -------------------------------------------------

namespace {

QString nowIso()
{
    return ZarnClock::nowUtc().toIso8601();
}

} // namespace

QString name(ProjectCompanyRole role)
{
    switch (role) {
    case ProjectCompanyRole::contractor:
        return QStringLiteral("contractor");
    case ProjectCompanyRole::planner:
        return QStringLiteral("planner");
    case ProjectCompanyRole::client:
        return QStringLiteral("client");
    case ProjectCompanyRole::authority:
        return QStringLiteral("authority");
    case ProjectCompanyRole::supplier:
        return QStringLiteral("supplier");
    case ProjectCompanyRole::other:
        return QStringLiteral("other");
    case ProjectCompanyRole::bidder:
        return QStringLiteral("bidder");
    }
    return QStringLiteral("contractor");
}

QString CompanyDirectorySchema::directoryNameKey(const QString& text)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    return text.trimmed().toLower().replace(whitespace, QStringLiteral(" "));
}

std::optional<QString> CompanyDirectorySchema::findOrCreateTrade(ZarnExecutor& db, const QString& trade)
{
    const QString key = directoryNameKey(trade);
    if (key.isEmpty())
        return std::nullopt;
    for (const ZarnRow& row :
         db.rawQuery(QStringLiteral("SELECT id, name, code FROM trades WHERE deleted_at IS NULL"))) {
        if (directoryNameKey(row.text(QStringLiteral("name"))) == key ||
            directoryNameKey(row.text(QStringLiteral("code"))) == key)
            return row.text(QStringLiteral("id"));
    }
    const QString id = ZarnIdFactory::create(QStringLiteral("trade"));
    const QString now = nowIso();
    db.insert(QStringLiteral("trades"), {{QStringLiteral("id"), id},
                                         {QStringLiteral("code"), QString()},
                                         {QStringLiteral("name"), trade.trimmed()},
                                         {QStringLiteral("group_name"), QStringLiteral("Eigene Gewerke")},
                                         {QStringLiteral("sort_order"), 9000},
                                         {QStringLiteral("is_custom"), 1},
                                         {QStringLiteral("created_at"), now},
                                         {QStringLiteral("updated_at"), now}});
    return id;
}

std::optional<QString> CompanyDirectorySchema::findOrCreateCompany(ZarnExecutor& db, const QString& companyName)
{
    const QString key = directoryNameKey(companyName);
    if (key.isEmpty())
        return std::nullopt;
    for (const ZarnRow& row : db.rawQuery(QStringLiteral("SELECT id, name FROM companies WHERE deleted_at IS NULL"))) {
        if (directoryNameKey(row.text(QStringLiteral("name"))) == key)
            return row.text(QStringLiteral("id"));
    }
    const QString id = ZarnIdFactory::create(QStringLiteral("company"));
    const QString now = nowIso();
    db.insert(QStringLiteral("companies"), {{QStringLiteral("id"), id},
                                            {QStringLiteral("name"), companyName.trimmed()},
                                            {QStringLiteral("created_at"), now},
                                            {QStringLiteral("updated_at"), now}});
    return id;
}

QString CompanyDirectorySchema::ensureProjectCompany(ZarnExecutor& db, const QString& companyId,
                                                     const QString& projectId, ProjectCompanyRole role,
                                                     const std::optional<QString>& tradeId)
{
    const ZarnRows rows = db.rawQuery(QStringLiteral("SELECT id, trade_id FROM project_companies WHERE project_id = ? "
                                                     "AND company_id = ? AND deleted_at IS NULL"),
                                      {projectId, companyId});
    for (const ZarnRow& row : rows) {
        const QString id = row.text(QStringLiteral("id"));
        const QVariant rowTrade = row.value(QStringLiteral("trade_id"));
        if (!tradeId)
            return id;
        if (!rowTrade.isNull() && rowTrade.toString() == *tradeId)
            return id;
        if (rowTrade.isNull()) {
            db.update(QStringLiteral("project_companies"),
                      {{QStringLiteral("trade_id"), *tradeId}, {QStringLiteral("updated_at"), nowIso()}},
                      QStringLiteral("id = ?"), {id});
            return id;
        }
    }
    const QString id = ZarnIdFactory::create(QStringLiteral("project_company"));
    const QString now = nowIso();
    db.insert(QStringLiteral("project_companies"),
              {{QStringLiteral("id"), id},
               {QStringLiteral("project_id"), projectId},
               {QStringLiteral("company_id"), companyId},
               {QStringLiteral("role"), name(role)},
               {QStringLiteral("trade_id"), tradeId ? QVariant(*tradeId) : QVariant()},
               {QStringLiteral("created_at"), now},
               {QStringLiteral("updated_at"), now}});
    return id;
}
