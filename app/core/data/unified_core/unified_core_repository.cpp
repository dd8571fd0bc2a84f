/*
 * Stores and loads the standards profile of a project, which is held in two places: the profile
 * columns of `projects` and a row of project_standard_profiles. Saving writes both in one
 * transaction. Loading prefers the profile row and falls back to the project columns, and both
 * ways end in profileOf, so the same defaults stand in for NULL.
 */
#include "core/data/unified_core/unified_core_repository.h"

#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_time.h"

namespace {

// Only NULL takes the fallback; a stored empty string is returned as it is.
QString textOr(const QVariant& value, const QString& fallback)
{
    return value.isNull() ? fallback : value.toString();
}

// Column values with the defaults of the `projects` profile columns in place of NULL.
UnifiedCore::ProjectStandardProfile profileOf(const QVariant& country, const QVariant& classification,
                                              const QVariant& library, const QVariant& exchange,
                                              const QVariant& currency)
{
    // The order is country, classification, library, exchange, currency. All five are strings, so
    // the compiler would not notice two that are swapped.
    return {textOr(country, QStringLiteral("LI")), textOr(classification, QStringLiteral("BKP")),
            textOr(library, QStringLiteral("NPK")), textOr(exchange, QStringLiteral("CRBX_IFA18")),
            textOr(currency, QStringLiteral("CHF"))};
}

} // namespace

void UnifiedCoreRepository::saveProjectProfile(const QString& projectId,
                                               const UnifiedCore::ProjectStandardProfile& profile)
{
    // Taken once, so both tables carry the same time.
    const QString updatedAt = ZarnClock::nowUtc().toIso8601();
    // One transaction keeps the two copies alike: if the second write fails, the first must not
    // remain alone.
    m_database.database().transaction([&](ZarnExecutor& tx) {
        tx.update(QStringLiteral("projects"),
                  {{QStringLiteral("country_profile"), profile.countryCode()},
                   {QStringLiteral("classification_system"), profile.classificationSystem()},
                   {QStringLiteral("library_system"), profile.librarySystem()},
                   {QStringLiteral("exchange_format"), profile.exchangeFormat()},
                   {QStringLiteral("currency"), profile.currency()},
                   {QStringLiteral("updated_at"), updatedAt}},
                  QStringLiteral("id = ?"), {projectId});
        // Loading reads this row first, so updating `projects` alone would have no visible effect
        // on a project that has one. With replace, a row that conflicts on a unique key gives way
        // to the new one. The country is named country_code here but country_profile in
        // `projects`.
        tx.insert(QStringLiteral("project_standard_profiles"),
                  {{QStringLiteral("project_id"), projectId},
                   {QStringLiteral("country_code"), profile.countryCode()},
                   {QStringLiteral("classification_system"), profile.classificationSystem()},
                   {QStringLiteral("library_system"), profile.librarySystem()},
                   {QStringLiteral("exchange_format"), profile.exchangeFormat()},
                   {QStringLiteral("currency"), profile.currency()},
                   {QStringLiteral("profile_version"), QStringLiteral("1")},
                   {QStringLiteral("updated_at"), updatedAt}},
                  ZarnConflict::replace);
    });
}

std::optional<UnifiedCore::ProjectStandardProfile> UnifiedCoreRepository::loadProjectProfile(const QString& projectId)
{
    ZarnConnection& db = m_database.database();
    ZarnQuery byProject;
    byProject.where = QStringLiteral("project_id = ?");
    byProject.whereArgs = {projectId};
    byProject.limit = 1;
    const ZarnRows profiles = db.query(QStringLiteral("project_standard_profiles"), byProject);
    // A profile row is used as a whole; its NULL fields take the defaults and not the values in
    // `projects`.
    if (!profiles.isEmpty())
        return profileFromRow(profiles.first());

    ZarnQuery byId;
    byId.columns = {QStringLiteral("country_profile"), QStringLiteral("classification_system"),
                    QStringLiteral("library_system"), QStringLiteral("exchange_format"), QStringLiteral("currency")};
    byId.where = QStringLiteral("id = ?");
    byId.whereArgs = {projectId};
    byId.limit = 1;
    const ZarnRows projects = db.query(QStringLiteral("projects"), byId);
    // nullopt means that the project itself is unknown. A project without a profile row still gets
    // a profile from its own columns.
    if (projects.isEmpty())
        return std::nullopt;
    const ZarnRow& row = projects.first();
    return profileOf(row.value(QStringLiteral("country_profile")), row.value(QStringLiteral("classification_system")),
                     row.value(QStringLiteral("library_system")), row.value(QStringLiteral("exchange_format")),
                     row.value(QStringLiteral("currency")));
}

// Differs from the fallback above only in the name of the country column.
UnifiedCore::ProjectStandardProfile UnifiedCoreRepository::profileFromRow(const ZarnRow& row)
{
    return profileOf(row.value(QStringLiteral("country_code")), row.value(QStringLiteral("classification_system")),
                     row.value(QStringLiteral("library_system")), row.value(QStringLiteral("exchange_format")),
                     row.value(QStringLiteral("currency")));
}
