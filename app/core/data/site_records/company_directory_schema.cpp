/*
 * Stores firms, trades and project participants in SQLite and ties bidders, issues and schedule
 * tasks to them by name. Names are compared through a normalised key: a lookup takes a live row
 * with that key or inserts a new one, and a participant row then joins firm, project and trade.
 * Linking a record resolves its texts to ids first, ensures the participant row and writes changed
 * ids back to the record. The methods hold no state and work on the executor they are given, so
 * the caller decides the transaction. The tables must exist before any lookup or link runs.
 */
#include "core/data/site_records/company_directory_schema.h"

#include "core/data/zarn_schema_builders.h"
#include "core/diagnostics/error_log.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_time.h"

#include <QSet>
#include <algorithm>

namespace {

struct CatalogueTrade {
    // Identity of the trade across runs: seeding skips a row whose id exists. Changing an id here
    // would insert a second trade beside the old one in a database that is already seeded.
    const char* id;
    // Matched as well as the name in findOrCreateTrade, so a record whose trade text is
    // "zrnv-2100" resolves to Mauerwerk.
    const char* code;
    // Stands before the name here but after it in the INSERT of seedTrades; the initialisers of
    // the catalogue depend on this order.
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

// Every statement tolerates tables and indexes that are already there. Seeding comes last because
// it writes into the trades table made at the top.
void CompanyDirectorySchema::create(ZarnExecutor& tx)
{
    // A null deleted_at marks a live row. Lookups by name filter on it, so a deleted trade keeps
    // its row and its id but is no longer found.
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
    // Text columns default to the empty string rather than null. findOrCreateCompany relies on
    // this by inserting just id, name and times, and the import tests for '' to see whether a
    // contact value is lacking.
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
    // Not unique: the schema itself lets two firms share a name, and findOrCreateCompany is what
    // avoids duplicates. NOCASE folds ASCII letters only, so this ordering is weaker than
    // directoryNameKey for names with umlauts.
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_companies_name ON companies(name COLLATE NOCASE)"));
    // One firm can have several rows in a project, one for each trade. The ON DELETE rules act
    // when a row is really deleted; setting deleted_at on a firm or trade triggers none of them
    // and leaves the participant rows as they are.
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
    // Serves the lookup by project and firm in ensureProjectCompany. It is not unique because a
    // firm may take part with more than one trade.
    tx.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_project_companies_project ON project_companies(project_id, company_id)"));

    // The column has to stay nullable without a default: with foreign keys on, SQLite refuses to
    // add a REFERENCES column whose default is not null. Null also means "not linked yet" to
    // linkBidder.
    ZarnSchema::addMissingColumns(
        tx, QStringLiteral("ava_bidders"),
        {{QStringLiteral("company_id"), QStringLiteral("TEXT REFERENCES companies(id) ON DELETE SET NULL")}}, true);

    seedTrades(tx);
}

// Position in the array gives the sort order, so the first entry gets 10 and Mauerwerk, the
// seventh, gets 70. An entry added in the middle shifts the numbers of later entries for fresh
// databases only; rows already stored keep theirs.
void CompanyDirectorySchema::seedTrades(ZarnExecutor& tx)
{
    const QString stamp = ZarnClock::nowUtc().toIso8601();
    int position = 0;
    for (const CatalogueTrade& trade : catalogue) {
        ++position;
        // IGNORE keeps a stored row with the same id untouched, so a renamed built-in trade keeps
        // its new name and one marked deleted stays deleted when seeding runs again.
        tx.execute(QStringLiteral("INSERT OR IGNORE INTO trades "
                                  "(id, code, name, group_name, sort_order, is_custom, created_at, updated_at) "
                                  "VALUES (?, ?, ?, ?, ?, 0, ?, ?)"),
                   {QString::fromUtf8(trade.id), QString::fromUtf8(trade.code), QString::fromUtf8(trade.name),
                    QString::fromUtf8(trade.group), position * 10, stamp, stamp});
    }
}

// The free text company column stays beside the two ids, because linkScheduleTask derives the ids
// from the texts. Its NOT NULL needs the default, since SQLite cannot otherwise add such a column
// to a table.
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

// Covers blank, tab, line feed, vertical tab, form feed and carriage return, the same ASCII
// characters QChar::isSpace accepts. The two must agree, or the fast comparison and
// directoryNameKey would judge a name differently.
bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Whether the stored name has the key, without building the name's key: every issue save
// compares the key of every firm. Names beyond ASCII take the full key.
bool hasNameKey(const QByteArray& utf8, const QString& key)
{
    // Any byte from 0x80 up belongs to a multi-byte UTF-8 character, where lower case and white
    // space need Unicode rules. "Müller" therefore goes the slow way, "Acme" does not.
    if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return CompanyDirectorySchema::directoryNameKey(QString::fromUtf8(utf8)) == key;
    // Index of the next key character to match. For the name " ACME  Bau " and the key "acme bau",
    // it reaches 4 after "ACME", 5 after the single blank and 8 at the end, which is the key's
    // length.
    qsizetype at = 0;
    bool blank = false;
    for (const char c : utf8) {
        if (isAsciiSpace(c)) {
            // White space is only remembered here, and not at all before the first matched
            // character. Leading blanks are thereby skipped, and trailing ones are never compared
            // because no character follows to use them up.
            blank = at > 0;
            continue;
        }
        // A pending run of white space counts as exactly one blank in the key, however long it
        // was.
        if (blank) {
            if (at >= key.size() || key[at] != QLatin1Char(' '))
                return false;
            ++at;
            blank = false;
        }
        // Only the stored name is lowered; the key must already come from directoryNameKey, or
        // capital letters in it would never match.
        const char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        if (at >= key.size() || key[at] != QLatin1Char(lower))
            return false;
        ++at;
    }
    // Rejects a name that is merely the beginning of the key, such as "Acme" against "acme bau".
    return at == key.size();
}

} // namespace

QString CompanyDirectorySchema::directoryNameKey(const QString& text)
{
    // One pass without a regular expression: every issue save computes the key of every firm.
    QString key;
    // The key before lowering is never longer than the text, since white space is dropped or
    // shortened, so one allocation is enough for the loop.
    key.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // Stays false until a character has been appended, which trims the start. A blank
            // pending at the end is never written, which trims the end: " Müller \t Bau " gives
            // "müller bau".
            blank = !key.isEmpty();
            continue;
        }
        if (blank) {
            key.append(QLatin1Char(' '));
            blank = false;
        }
        key.append(c);
    }
    // Plain lower case, not full case folding: "Straße" and "STRASSE" keep different keys. Any
    // change to this rule must also be made in hasNameKey, which repeats it for ASCII names.
    return key.toLower();
}

// Compares keys in C++ rather than SQL, because SQLite's own case rules do not cover letters such
// as Ü. Only live trades count, so the name of a deleted trade leads to a new own trade.
std::optional<QString> CompanyDirectorySchema::findOrCreateTrade(ZarnExecutor& db, const QString& trade)
{
    const QString key = directoryNameKey(trade);
    // Has to come before the search: own trades are stored without a code, and an empty key would
    // equal the key of that empty code.
    if (key.isEmpty())
        return std::nullopt;
    std::optional<QString> found;
    db.forEach(QStringLiteral("SELECT id, name, code FROM trades WHERE deleted_at IS NULL"), {},
               [&](const ZarnRowView& row) {
                   // The scan visits every live trade, and the guard keeps the first hit. The
                   // query sets no order, so with several trades of one name the choice is
                   // SQLite's.
                   if (!found && (directoryNameKey(row.text(1)) == key || directoryNameKey(row.text(2)) == key))
                       found = row.text(0);
               });
    if (found)
        return found;
    return insertOwnTrade(db, trade);
}

// Does not look for an existing trade of that name; findOrCreateTrade does so before calling it.
// Sort order 9000 lies behind the catalogue, whose 41 entries end at 410.
QString CompanyDirectorySchema::insertOwnTrade(ZarnExecutor& db, const QString& name)
{
    const QString id = ZarnIdFactory::create(QStringLiteral("trade"));
    const QString now = ZarnClock::nowUtcIso();
    db.insert(QStringLiteral("trades"), {{QStringLiteral("id"), id},
                                         {QStringLiteral("code"), QString()},
                                         {QStringLiteral("name"), name.trimmed()},
                                         {QStringLiteral("group_name"), ownTradesGroup},
                                         {QStringLiteral("sort_order"), 9000},
                                         {QStringLiteral("is_custom"), 1},
                                         {QStringLiteral("created_at"), now},
                                         {QStringLiteral("updated_at"), now}});
    return id;
}

// The key of the wanted name is built once and each stored name is checked against it as raw
// UTF-8, which spares a string conversion for ASCII names. A deleted firm is not revived; its name
// gets a new row.
std::optional<QString> CompanyDirectorySchema::findOrCreateCompany(ZarnExecutor& db, const QString& companyName)
{
    const QString key = directoryNameKey(companyName);
    if (key.isEmpty())
        return std::nullopt;
    std::optional<QString> found;
    db.forEach(QStringLiteral("SELECT name, id FROM companies WHERE deleted_at IS NULL"), {},
               [&](const ZarnRowView& row) {
                   if (!found && hasNameKey(row.utf8(0), key))
                       found = row.text(1);
               });
    if (found)
        return found;
    const QString id = ZarnIdFactory::create(QStringLiteral("company"));
    const QString now = ZarnClock::nowUtcIso();
    // Only the ends are trimmed for storage. A name with two blanks inside keeps them for display,
    // yet is found again by its key.
    db.insert(QStringLiteral("companies"), {{QStringLiteral("id"), id},
                                            {QStringLiteral("name"), companyName.trimmed()},
                                            {QStringLiteral("created_at"), now},
                                            {QStringLiteral("updated_at"), now}});
    return id;
}

// Picks among the firm's live rows in the project. A row with the same trade is reused, a row
// without trade takes on the wanted one, and a row with a different trade is passed over. The role
// goes only into a new row; an existing row keeps its own, so callers that need a change must
// write it themselves.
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
        // Without a wanted trade any live row will do, whatever trade it carries, since the firm
        // already takes part in the project.
        if (!tradeId)
            return id;
        if (!rowTrade.isNull() && rowTrade.toString() == *tradeId)
            return id;
        if (rowTrade.isNull()) {
            db.update(QStringLiteral("project_companies"),
                      {{QStringLiteral("trade_id"), *tradeId}, {QStringLiteral("updated_at"), ZarnClock::nowUtcIso()}},
                      QStringLiteral("id = ?"), {id});
            return id;
        }
    }
    const QString id = ZarnIdFactory::create(QStringLiteral("project_company"));
    const QString now = ZarnClock::nowUtcIso();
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

// ---- linking the records of other modules ----------------------------------------------------

namespace {

// Lets the links and the import skip modules whose tables are not in this database; SQLite rejects
// a statement that names a missing table. Views do not count.
bool tableExists(ZarnExecutor& db, const QString& table)
{
    return !db.rawQuery(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
                .isEmpty();
}

// The "company" entry of an issue payload; an unreadable payload names no firm.
QString payloadCompany(const QVariant& stored)
{
    // An empty result makes findOrCreateCompany return nothing, so the import passes over the
    // issue without making a firm.
    if (stored.isNull())
        return {};
    const std::optional<ordered_json> payload = ZarnJson::tryParse(stored.toString().toUtf8());
    if (!payload || !payload->is_object())
        return {};
    return ZarnJson::readText(*payload, "company");
}

} // namespace

// The texts are the source and the ids follow them: both are resolved anew on each call, and an
// emptied text sets its id to null. A participant row made for an earlier firm or trade stays.
void CompanyDirectorySchema::linkScheduleTask(ZarnExecutor& db, const QString& taskId)
{
    const ZarnRows rows = db.rawQuery(QStringLiteral("SELECT project_id, trade, company, trade_id, company_id FROM "
                                                     "schedule_tasks WHERE id = ? LIMIT 1"),
                                      {taskId});
    if (rows.isEmpty())
        return;
    const ZarnRow& row = rows.first();
    const std::optional<QString> tradeId = findOrCreateTrade(db, row.text(QStringLiteral("trade")));
    const std::optional<QString> companyId = findOrCreateCompany(db, row.text(QStringLiteral("company")));
    if (companyId)
        ensureProjectCompany(db, *companyId, row.text(QStringLiteral("project_id")), ProjectCompanyRole::contractor,
                             tradeId);
    // Skips the write when both ids already match; two missing values count as equal. The
    // participant row has been ensured by then, so it is restored even if the task itself needs no
    // change.
    if (row.optText(QStringLiteral("trade_id")) == tradeId && row.optText(QStringLiteral("company_id")) == companyId)
        return;
    db.update(QStringLiteral("schedule_tasks"),
              {{QStringLiteral("trade_id"), ZarnValue::orNull(tradeId)},
               {QStringLiteral("company_id"), ZarnValue::orNull(companyId)}},
              QStringLiteral("id = ?"), {taskId});
}

void CompanyDirectorySchema::linkAllScheduleTasks(ZarnExecutor& db)
{
    if (!tableExists(db, QStringLiteral("schedule_tasks")))
        return;
    for (const ZarnRow& row : db.rawQuery(QStringLiteral("SELECT id FROM schedule_tasks"))) {
        const QString id = row.text(QStringLiteral("id"));
        try {
            // Its own savepoint: a failing task leaves nothing half linked and spoils no outer transaction.
            db.transaction([&](ZarnExecutor& tx) { linkScheduleTask(tx, id); });
        } catch (const std::exception& e) {
            // The loop goes on with the next task. Exceptions not derived from std::exception are
            // not caught here and would end the run.
            ErrorLog::info(QStringLiteral("ZARNOVA schedule task %1 not linked to the directory: %2")
                               .arg(id, QString::fromUtf8(e.what())));
        }
    }
}

// Unlike findOrCreateTrade it never creates a trade, as a tender title is free wording. The prefix
// need not end at a word, so "Malerarbeiten Haus B" finds Maler.
std::optional<QString> CompanyDirectorySchema::tradeForTitle(ZarnExecutor& db, const QString& title)
{
    const QString key = directoryNameKey(title);
    if (key.size() < 3)
        return std::nullopt;
    QList<QString> exact;
    QList<QString> prefix;
    db.forEach(QStringLiteral("SELECT id, name FROM trades WHERE deleted_at IS NULL"), {}, [&](const ZarnRowView& row) {
        const QString nameKey = directoryNameKey(row.text(1));
        if (nameKey == key)
            exact.append(row.text(0));
        // Trade names under four characters are left out, as they would begin too many unrelated
        // titles.
        if (nameKey.size() >= 4 && key.startsWith(nameKey))
            prefix.append(row.text(0));
    });
    // An exact hit is tried first because it is usually in the prefix list too. With trades
    // "Holzbau" and "Holzbau innen", the title "Holzbau innen" has two prefix hits but one exact
    // one. Two trades of the same name remain undecided.
    if (exact.size() == 1)
        return exact.first();
    if (prefix.size() == 1)
        return prefix.first();
    return std::nullopt;
}

void CompanyDirectorySchema::linkBidder(ZarnExecutor& db, const QString& bidderId,
                                        const std::optional<QString>& tenderId)
{
    const ZarnRows rows = db.rawQuery(
        QStringLiteral("SELECT project_id, name, company_id FROM ava_bidders WHERE id = ? LIMIT 1"), {bidderId});
    if (rows.isEmpty())
        return;
    const ZarnRow& row = rows.first();
    const QString projectId = row.text(QStringLiteral("project_id"));
    std::optional<QString> companyId = row.optText(QStringLiteral("company_id"));
    // A stored firm wins over the bidder's name, so renaming a linked bidder does not move it to
    // another firm. This differs from schedule tasks, which are resolved from their texts each
    // time.
    if (!companyId) {
        companyId = findOrCreateCompany(db, row.text(QStringLiteral("name")));
        if (!companyId)
            return;
        db.update(QStringLiteral("ava_bidders"), {{QStringLiteral("company_id"), *companyId}}, QStringLiteral("id = ?"),
                  {bidderId});
    }

    // A single contract for the bidder is enough to make the firm a contractor. Without the
    // contracts table it counts as a bidder.
    const bool contractor =
        tableExists(db, QStringLiteral("ava_contracts")) &&
        !db.rawQuery(QStringLiteral("SELECT 1 FROM ava_contracts WHERE bidder_id = ? LIMIT 1"), {bidderId}).isEmpty();
    const ProjectCompanyRole role = contractor ? ProjectCompanyRole::contractor : ProjectCompanyRole::bidder;

    QList<QString> tradeIds;
    // Takes the given tender together with those the bidder has offers for. When no tender is
    // given, the comparison with null matches nothing and only the offers count.
    const ZarnRows titles = db.rawQuery(
        QStringLiteral("SELECT DISTINCT COALESCE(title, '') AS title FROM ava_tenders WHERE id = ? OR id IN "
                       "(SELECT tender_id FROM ava_offers WHERE bidder_id = ?) ORDER BY rowid"),
        {ZarnValue::orNull(tenderId), bidderId});
    for (const ZarnRow& title : titles) {
        const std::optional<QString> tradeId = tradeForTitle(db, title.text(QStringLiteral("title")));
        // Several tenders can lead to the same trade; the check keeps one entry for it.
        if (tradeId && !tradeIds.contains(*tradeId))
            tradeIds.append(*tradeId);
    }
    // With no recognised trade the firm still becomes a participant, by a row without trade that a
    // later call with a trade can take over.
    if (tradeIds.isEmpty())
        ensureProjectCompany(db, *companyId, projectId, role);
    for (const QString& tradeId : tradeIds)
        ensureProjectCompany(db, *companyId, projectId, role, tradeId);

    // Needed because ensureProjectCompany leaves the role of a row it finds. All live bidder rows
    // of the firm in this project are raised, whatever their trade; rows with another role are
    // left alone.
    if (contractor)
        db.execute(QStringLiteral("UPDATE project_companies SET role = 'contractor', updated_at = ? WHERE project_id = "
                                  "? AND company_id = ? AND role = 'bidder' AND deleted_at IS NULL"),
                   {ZarnClock::nowUtcIso(), projectId, *companyId});
}

int CompanyDirectorySchema::importFromProjectData(ZarnExecutor& db, const std::optional<QString>& projectId)
{
    // The filter text and its argument list must stay in step: both are empty for all projects,
    // and one placeholder goes with one value for a single project.
    const QString scope = projectId ? QStringLiteral(" WHERE project_id = ?") : QString();
    const QVariantList scopeArgs = projectId ? QVariantList{*projectId} : QVariantList{};
    int linked = 0;

    if (tableExists(db, QStringLiteral("ava_bidders"))) {
        for (const ZarnRow& bidder : db.rawQuery(
                 QStringLiteral("SELECT id, name, email, phone, company_id FROM ava_bidders") + scope, scopeArgs)) {
            const QString bidderId = bidder.text(QStringLiteral("id"));
            std::optional<QString> companyId = bidder.optText(QStringLiteral("company_id"));
            // Remembered before the lookup by name, so that contact details are handed over only
            // when the bidder is linked for the first time.
            const bool hadFirm = companyId.has_value();
            if (!companyId)
                companyId = findOrCreateCompany(db, bidder.text(QStringLiteral("name")));
            if (!companyId)
                continue;
            if (!hadFirm) {
                // Written before linkBidder, which reads the bidder again and then finds this firm
                // instead of searching by name a second time.
                db.update(QStringLiteral("ava_bidders"), {{QStringLiteral("company_id"), *companyId}},
                          QStringLiteral("id = ?"), {bidderId});
                // The bidder's contact fills only what the firm lacks.
                for (const char* column : {"email", "phone"}) {
                    const QString value = bidder.text(QLatin1String(column)).trimmed();
                    // The column name comes from the fixed list above and fills both places of %1.
                    // The test for '' keeps an entry of the firm, so of two bidders with different
                    // e-mails the first one processed supplies it.
                    if (!value.isEmpty())
                        db.execute(QStringLiteral("UPDATE companies SET %1 = ? WHERE id = ? AND %1 = ''")
                                       .arg(QLatin1String(column)),
                                   {value, *companyId});
                }
            }
            linkBidder(db, bidderId);
            // Counts records handled, not rows created, so bidders that were linked before are
            // included.
            ++linked;
        }
    }

    if (tableExists(db, QStringLiteral("project_issues"))) {
        for (const ZarnRow& issue : db.rawQuery(
                 QStringLiteral("SELECT project_id, trade, payload_json FROM project_issues") + scope, scopeArgs)) {
            // Resolved before the firm is checked, so an issue that names a trade but no firm
            // still adds that trade to the directory, though it is not counted.
            const std::optional<QString> tradeId = findOrCreateTrade(db, issue.text(QStringLiteral("trade")));
            const std::optional<QString> companyId =
                findOrCreateCompany(db, payloadCompany(issue.value(QStringLiteral("payload_json"))));
            if (!companyId)
                continue;
            ensureProjectCompany(db, *companyId, issue.text(QStringLiteral("project_id")),
                                 ProjectCompanyRole::contractor, tradeId);
            ++linked;
        }
    }

    if (tableExists(db, QStringLiteral("schedule_tasks"))) {
        // Begins with AND because the query already has a WHERE. Tasks contribute only their
        // trades here and do not raise the count; their firms and ids are handled by
        // linkScheduleTask.
        const QString where = projectId ? QStringLiteral(" AND project_id = ?") : QString();
        for (const ZarnRow& task :
             db.rawQuery(QStringLiteral("SELECT trade FROM schedule_tasks WHERE trade <> ''") + where, scopeArgs))
            findOrCreateTrade(db, task.text(QStringLiteral("trade")));
    }
    return linked;
}
