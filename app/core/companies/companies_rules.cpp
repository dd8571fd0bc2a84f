/*
 * Supplies the search rules, texts and selections of a companies page as functions over the
 * records passed in. For many rows, query() runs once per search and searchKey() once per row, and
 * keyMatches() then compares the two; matches() does all of it in one call. Taking over firms from
 * plans leads from existingKeys() to initialSelection(), and both must fold names with
 * ParticipantFinder::fold(), or their keys would not meet.
 */
#include "core/companies/companies_rules.h"

namespace CompaniesRules {

bool matches(const QString& search, const QStringList& texts)
{
    const QString query = search.trimmed().toLower();
    if (query.isEmpty())
        return true;
    for (const QString& text : texts)
        if (text.toLower().contains(query))
            return true;
    return false;
}

QString searchKey(const QStringList& texts)
{
    // A line break never reaches a one-line search field, so no query spans two texts.
    return texts.join(QLatin1Char('\n')).toLower();
}

QString query(const QString& search)
{
    return search.trimmed().toLower();
}

// Both arguments must already be in lower case, as query() and searchKey() return them, because
// contains() is case-sensitive here.
bool keyMatches(const QString& query, const QString& key)
{
    return query.isEmpty() || key.contains(query);
}

// The limit itself counts: 25 characters get a tooltip, 24 do not. The size is in UTF-16 units,
// not in visible width.
bool wantsTooltip(const QString& text)
{
    return text.size() >= tooltipFrom;
}

QString tradeText(const Trade& trade)
{
    return trade.code.isEmpty() ? trade.name : trade.code + QStringLiteral(" · ") + trade.name;
}

QString tradeText(const std::optional<Trade>& trade)
{
    return trade ? tradeText(*trade) : QString();
}

QString origin(const Trade& trade)
{
    return trade.isCustom ? QStringLiteral("Eigenes") : QStringLiteral("ZARNOVA-Katalog");
}

QString contactText(const ProjectCompany& participant)
{
    // Phone and e-mail fall back separately, so a contact with a phone but no e-mail shows their
    // own phone beside the firm's e-mail. Empty parts are left out before joining, so no separator
    // stands alone.
    const QString phone = participant.contactPhone.isEmpty() ? participant.company.phone : participant.contactPhone;
    const QString email = participant.contactEmail.isEmpty() ? participant.company.email : participant.contactEmail;
    QStringList parts;
    for (const QString& part : {phone, email})
        if (!part.isEmpty())
            parts.append(part);
    return parts.join(QStringLiteral(" · "));
}

// A missing trade becomes an empty text, which no query with content can match.
QStringList participantTexts(const ProjectCompany& participant)
{
    return {participant.company.name, participant.trade ? participant.trade->name : QString(), label(participant.role),
            participant.contactName, participant.company.email};
}

QStringList companyTexts(const Company& company)
{
    return {company.name, company.shortName, company.email, company.phone, company.address};
}

QStringList tradeTexts(const Trade& trade)
{
    return {trade.name, trade.code, trade.groupName};
}

QString figures(const QString& projectNumber, const QString& projectName, int participants, int companies, int trades)
{
    return QStringLiteral("%1 · %2 · %3 Beteiligte · %4 Firmen im Adressbuch · %5 Gewerke")
        .arg(projectNumber, projectName)
        .arg(participants)
        .arg(companies)
        .arg(trades);
}

const QList<ProjectCompanyRole>& roles()
{
    static const QList<ProjectCompanyRole> all{ProjectCompanyRole::contractor, ProjectCompanyRole::planner,
                                               ProjectCompanyRole::client,     ProjectCompanyRole::authority,
                                               ProjectCompanyRole::supplier,   ProjectCompanyRole::other,
                                               ProjectCompanyRole::bidder};
    return all;
}

const QList<ParticipantRole>& candidateRoles()
{
    static const QList<ParticipantRole> all{ParticipantRole::client, ParticipantRole::authority,
                                            ParticipantRole::planner, ParticipantRole::contractor};
    return all;
}

// Contractor leaves the switch and shares the final return, which also gives a value outside the
// enumeration a defined result.
ProjectCompanyRole projectRole(ParticipantRole role)
{
    switch (role) {
    case ParticipantRole::client:
        return ProjectCompanyRole::client;
    case ParticipantRole::authority:
        return ProjectCompanyRole::authority;
    case ParticipantRole::planner:
        return ProjectCompanyRole::planner;
    case ParticipantRole::contractor:
        break;
    }
    return ProjectCompanyRole::contractor;
}

QStringList addSuggestions(const QStringList& names, const QString& input)
{
    const QString query = input.trimmed().toLower();
    QStringList found;
    // Every name contains the empty string, so without this exit a blank input would offer the
    // first twelve names.
    if (query.isEmpty())
        return found;
    for (const QString& name : names) {
        if (!name.toLower().contains(query))
            continue;
        found.append(name);
        // Checked right after an append, so the list stops at exactly maxSuggestions. Which names
        // make it depends on their order in the list, not on how well they fit.
        if (found.size() == maxSuggestions)
            break;
    }
    return found;
}

QStringList namesOf(const QList<Company>& companies)
{
    QStringList names;
    names.reserve(companies.size());
    for (const Company& company : companies)
        names.append(company.name);
    return names;
}

QSet<QString> existingKeys(const QList<ProjectCompany>& participants)
{
    QSet<QString> keys;
    for (const ProjectCompany& participant : participants)
        keys.insert(ParticipantFinder::fold(participant.company.name));
    return keys;
}

QSet<QString> initialSelection(const QList<ParticipantCandidate>& candidates, const QSet<QString>& existing)
{
    QSet<QString> selection;
    for (const ParticipantCandidate& candidate : candidates) {
        const QString key = ParticipantFinder::fold(candidate.name);
        if (!existing.contains(key))
            selection.insert(key);
    }
    // The flag falls at the first client of the list, even when that firm is already in the
    // project. With clients A and B and A existing, the first pass selects B; this pass spends the
    // flag on A and removes B, so no client is preselected.
    bool firstClient = true;
    for (const ParticipantCandidate& candidate : candidates) {
        if (candidate.role != ParticipantRole::client)
            continue;
        if (!firstClient)
            selection.remove(ParticipantFinder::fold(candidate.name));
        firstClient = false;
    }
    return selection;
}

// A code without a trade name gives nothing. A name without a code starts with the joining blank,
// which trimmed() takes off.
QString candidateTrade(const ParticipantCandidate& candidate)
{
    if (candidate.trade.isEmpty())
        return QString();
    return (candidate.tradeCode + QLatin1Char(' ') + candidate.trade).trimmed();
}

// The folder count is added in every case, so the line is never empty, even for a candidate
// without trade and e-mail.
QString candidateSubtitle(const ParticipantCandidate& candidate, bool inProject)
{
    QStringList parts;
    if (const QString trade = candidateTrade(candidate); !trade.isEmpty())
        parts.append(trade);
    if (!candidate.email.isEmpty())
        parts.append(candidate.email);
    parts.append(QString::number(candidate.folders.size()) + QStringLiteral(" Planordner"));
    if (inProject)
        parts.append(QStringLiteral("schon im Projekt"));
    return parts.join(QStringLiteral(" · "));
}

QString progressText(int done, int total)
{
    // A total of 0 reads as a search still under way, so "0 von 0" never appears.
    if (total == 0)
        return QStringLiteral("Pläne werden gesucht …");
    return QStringLiteral("%1 von %2 Plänen (bis zu 3 je Planordner)").arg(done).arg(total);
}

QString appliedNotice(int count, const QString& client)
{
    QString text = QString::number(count) + QStringLiteral(" Firmen aus den Planköpfen übernommen");
    if (!client.isEmpty())
        text += QStringLiteral(" · Bauherr: ") + client;
    return text + QLatin1Char('.');
}

// The count only decides between the two sentences; the number itself is not shown.
QString importNotice(int count)
{
    return count != 0 ? QStringLiteral("Firmen aus AVA, Aufgaben, Mängeln und RFIs übernommen.")
                      : QStringLiteral("Keine Firmen in AVA, Aufgaben, Mängeln oder RFIs gefunden.");
}

} // namespace CompaniesRules
