/*
 * Reads and writes the directory of companies and trades and the companies taking part in a
 * project. A participant row ties a company to a project with a role, contact details and an
 * optional trade, and projectCompanies joins these tables into one value per row. Finding,
 * creating and importing entries is left to CompanyDirectorySchema, while plain field changes are
 * written here. Deleting only sets deleted_at; the lists of trades, companies and participants
 * leave out their own rows marked that way.
 */
#include "core/data/site_records/company_directory_repository.h"

#include "core/data/site_records/company_directory_schema.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

namespace {

const QString blankNameMessage = QStringLiteral("Bitte einen Firmennamen eingeben.");

// The prefix lets one mapping serve both a plain trades row and the participant join: with "t_"
// the group is read from t_group_name. The aliases in that join must match these names.
Trade tradeOf(const ZarnRow& row, const QString& prefix = {})
{
    return Trade{row.text(prefix + QStringLiteral("id")), row.text(prefix + QStringLiteral("code")),
                 row.text(prefix + QStringLiteral("name")), row.text(prefix + QStringLiteral("group_name")),
                 row.int64(prefix + QStringLiteral("is_custom")) == 1};
}

Company companyOf(const ZarnRow& row)
{
    Company company;
    company.id = row.text(QStringLiteral("id"));
    company.name = row.text(QStringLiteral("name"));
    company.shortName = row.text(QStringLiteral("short_name"));
    company.email = row.text(QStringLiteral("email"));
    company.phone = row.text(QStringLiteral("phone"));
    company.address = row.text(QStringLiteral("address"));
    company.countryCode = row.text(QStringLiteral("country_code"));
    company.notes = row.text(QStringLiteral("notes"));
    // A null column leaves deletedAt at its default; only a deleted company gets a time here.
    if (const std::optional<QString> deleted = row.optText(QStringLiteral("deleted_at")))
        company.deletedAt = ZarnDateTime::parse(*deleted);
    return company;
}

// Must name the columns companyOf reads. The join in projectCompanies lists them itself with the c
// alias, so a new field has to be added in both places.
const QString companyColumns = QStringLiteral("id, name, short_name, email, phone, address, country_code, notes, "
                                              "deleted_at");

} // namespace

CompanyDirectoryRepository::CompanyDirectoryRepository() : m_database(&ZarnDatabase::instance()) {}

CompanyDirectoryRepository::CompanyDirectoryRepository(ZarnDatabase& database) : m_database(&database) {}

ZarnConnection& CompanyDirectoryRepository::db()
{
    return m_database->database();
}

QList<Trade> CompanyDirectoryRepository::trades()
{
    QList<Trade> result;
    for (const ZarnRow& row : db().rawQuery(QStringLiteral("SELECT id, code, name, group_name, is_custom FROM trades "
                                                           "WHERE deleted_at IS NULL ORDER BY sort_order, name "
                                                           "COLLATE NOCASE")))
        result.append(tradeOf(row));
    return result;
}

QList<Company> CompanyDirectoryRepository::companies()
{
    QList<Company> result;
    // SQLite's NOCASE folds ASCII letters only, so a name starting with Ä sorts after those
    // starting with Z.
    for (const ZarnRow& row : db().rawQuery(QStringLiteral("SELECT %1 FROM companies WHERE deleted_at IS NULL "
                                                           "ORDER BY name COLLATE NOCASE")
                                                .arg(companyColumns)))
        result.append(companyOf(row));
    return result;
}

// The inner join drops participants whose company is deleted, and the left join keeps those
// without a trade. open_issues counts per company and project, so two rows of the same company
// show the same number. A missing trade sorts as 99999, after the trades with a smaller
// sort_order.
QList<ProjectCompany> CompanyDirectoryRepository::projectCompanies(const QString& projectId)
{
    // One query; the participant's own notes come as pc_notes, so they do not hide the firm's.
    const ZarnRows rows = db().rawQuery(
        QStringLiteral("SELECT pc.id AS pc_id, pc.role AS pc_role, pc.contact_name, pc.contact_email, "
                       "pc.contact_phone, pc.notes AS pc_notes, c.id, c.name, c.short_name, c.email, c.phone, "
                       "c.address, c.country_code, c.notes, c.deleted_at, t.id AS t_id, t.code AS t_code, t.name AS "
                       "t_name, t.group_name AS t_group_name, t.is_custom AS t_is_custom, "
                       "(SELECT COUNT(*) FROM project_issues i WHERE i.project_id = pc.project_id AND i.company_id = "
                       "pc.company_id AND i.deleted_at IS NULL AND i.status NOT IN ('done', 'closed')) AS open_issues "
                       "FROM project_companies pc "
                       "JOIN companies c ON c.id = pc.company_id AND c.deleted_at IS NULL "
                       "LEFT JOIN trades t ON t.id = pc.trade_id "
                       "WHERE pc.project_id = ? AND pc.deleted_at IS NULL "
                       "ORDER BY COALESCE(t.sort_order, 99999), c.name COLLATE NOCASE"),
        {projectId});
    QList<ProjectCompany> result;
    for (const ZarnRow& row : rows) {
        ProjectCompany participant;
        participant.id = row.text(QStringLiteral("pc_id"));
        participant.company = companyOf(row);
        participant.role = parseProjectCompanyRole(row.text(QStringLiteral("pc_role")));
        // The left join gives nulls where there is no trade; without this check the participant
        // would get a trade made of empty texts.
        if (!row.value(QStringLiteral("t_id")).isNull())
            participant.trade = tradeOf(row, QStringLiteral("t_"));
        participant.contactName = row.text(QStringLiteral("contact_name"));
        participant.contactEmail = row.text(QStringLiteral("contact_email"));
        participant.contactPhone = row.text(QStringLiteral("contact_phone"));
        participant.notes = row.text(QStringLiteral("pc_notes"));
        participant.openIssues = static_cast<int>(row.int64(QStringLiteral("open_issues")));
        result.append(participant);
    }
    return result;
}

Company CompanyDirectoryRepository::addCompany(const QString& name)
{
    const std::optional<QString> id = CompanyDirectorySchema::findOrCreateCompany(db(), name);
    if (!id)
        throw ZarnError(blankNameMessage);
    // Read back from the table, because the id may belong to a company that existed before and has
    // its own details.
    const ZarnRows rows =
        db().rawQuery(QStringLiteral("SELECT %1 FROM companies WHERE id = ?").arg(companyColumns), {*id});
    if (rows.isEmpty())
        throw ZarnError(blankNameMessage);
    return companyOf(rows.first());
}

void CompanyDirectoryRepository::saveCompany(const Company& company)
{
    // Checked before the write, so a name of blanks leaves the stored row unchanged.
    if (company.name.trimmed().isEmpty())
        throw ZarnError(blankNameMessage);
    // deleted_at is not among the columns, so saving neither deletes a company nor brings one
    // back. An id that matches no row changes nothing.
    db().update(QStringLiteral("companies"),
                {{QStringLiteral("name"), company.name.trimmed()},
                 {QStringLiteral("short_name"), company.shortName.trimmed()},
                 {QStringLiteral("email"), company.email.trimmed()},
                 {QStringLiteral("phone"), company.phone.trimmed()},
                 {QStringLiteral("address"), company.address.trimmed()},
                 {QStringLiteral("country_code"), company.countryCode.trimmed()},
                 {QStringLiteral("notes"), company.notes.trimmed()},
                 {QStringLiteral("updated_at"), ZarnClock::nowUtcIso()}},
                QStringLiteral("id = ?"), {company.id});
}

namespace {

// The row stays in its table, so ids that point to it still lead somewhere. A second call sets a
// new deletion time.
void softDelete(ZarnConnection& db, const QString& table, const QString& id)
{
    const QString now = ZarnClock::nowUtcIso();
    db.update(table, {{QStringLiteral("deleted_at"), now}, {QStringLiteral("updated_at"), now}},
              QStringLiteral("id = ?"), {id});
}

} // namespace

void CompanyDirectoryRepository::deleteCompany(const QString& companyId)
{
    // Participant rows are not touched; they drop out of projectCompanies because its join asks
    // for a live company.
    softDelete(db(), QStringLiteral("companies"), companyId);
}

Trade CompanyDirectoryRepository::addTrade(const QString& name)
{
    const QString id = CompanyDirectorySchema::insertOwnTrade(db(), name);
    // Put together here and not read back: the code is empty, the name is trimmed and the trade is
    // marked as custom.
    return Trade{id, QString(), name.trimmed(), CompanyDirectorySchema::ownTradesGroup, true};
}

void CompanyDirectoryRepository::renameTrade(const QString& tradeId, const QString& name)
{
    db().update(QStringLiteral("trades"),
                {{QStringLiteral("name"), name.trimmed()}, {QStringLiteral("updated_at"), ZarnClock::nowUtcIso()}},
                QStringLiteral("id = ?"), {tradeId});
}

void CompanyDirectoryRepository::deleteTrade(const QString& tradeId)
{
    // Participants keep their trade_id, and projectCompanies goes on showing the trade there,
    // since its join doesn't ask for the trade's deleted_at.
    softDelete(db(), QStringLiteral("trades"), tradeId);
}

QString CompanyDirectoryRepository::addToProject(const QString& projectId, const QString& companyId,
                                                 ProjectCompanyRole role, const std::optional<QString>& tradeId)
{
    return CompanyDirectorySchema::ensureProjectCompany(db(), companyId, projectId, role, tradeId);
}

void CompanyDirectoryRepository::updateProjectCompany(const QString& projectCompanyId, const QString& contactName,
                                                      const QString& notes, ProjectCompanyRole role,
                                                      const std::optional<QString>& tradeId,
                                                      const QString& contactEmail, const QString& contactPhone)
{
    // Every column listed is overwritten, so the caller must pass the current value for whatever
    // should stay. An empty text clears a contact field, and no tradeId writes NULL. The row's
    // company and project can't be changed here.
    db().update(QStringLiteral("project_companies"),
                {{QStringLiteral("role"), name(role)},
                 {QStringLiteral("trade_id"), ZarnValue::orNull(tradeId)},
                 {QStringLiteral("contact_name"), contactName.trimmed()},
                 {QStringLiteral("contact_email"), contactEmail.trimmed()},
                 {QStringLiteral("contact_phone"), contactPhone.trimmed()},
                 {QStringLiteral("notes"), notes.trimmed()},
                 {QStringLiteral("updated_at"), ZarnClock::nowUtcIso()}},
                QStringLiteral("id = ?"), {projectCompanyId});
}

void CompanyDirectoryRepository::removeFromProject(const QString& projectCompanyId)
{
    // Takes the id of the participant row, not of the company, so the company stays in the
    // directory and in other projects.
    softDelete(db(), QStringLiteral("project_companies"), projectCompanyId);
}

QString CompanyDirectoryRepository::addParticipant(const QString& projectId, const QString& companyName,
                                                   const QString& email, ProjectCompanyRole role,
                                                   const QString& tradeName)
{
    // One transaction for all steps, so a failure at the project row doesn't leave a new company
    // or trade behind. The helpers are given tx and not db() for that reason.
    return db().transaction([&](ZarnExecutor& tx) {
        const std::optional<QString> companyId = CompanyDirectorySchema::findOrCreateCompany(tx, companyName);
        if (!companyId)
            throw ZarnError(blankNameMessage);
        // Fills a gap only: a company without an email gets the given one, while an address
        // already stored is kept.
        if (!email.trimmed().isEmpty())
            tx.execute(QStringLiteral("UPDATE companies SET email = ? WHERE id = ? AND (email IS NULL OR email = '')"),
                       {email.trimmed(), *companyId});
        std::optional<QString> tradeId;
        // A blank trade name means no trade, and tradeId then stays empty.
        if (!tradeName.trimmed().isEmpty())
            tradeId = CompanyDirectorySchema::findOrCreateTrade(tx, tradeName);
        const QString rowId = CompanyDirectorySchema::ensureProjectCompany(tx, *companyId, projectId, role, tradeId);
        // Sets the role by row id once more, so the role passed in holds also when the participant
        // row was there before.
        tx.update(QStringLiteral("project_companies"),
                  {{QStringLiteral("role"), name(role)}, {QStringLiteral("updated_at"), ZarnClock::nowUtcIso()}},
                  QStringLiteral("id = ?"), {rowId});
        return rowId;
    });
}

int CompanyDirectoryRepository::importFromProjectData(const QString& projectId)
{
    // The whole import runs in one transaction, so it takes effect completely or not at all.
    return db().transaction(
        [&](ZarnExecutor& tx) { return CompanyDirectorySchema::importFromProjectData(tx, projectId); });
}
