/*
 * Computes a project's mail folder tree and finds the firm a mail belongs to, using only its
 * arguments and constant tables. build names each participant's folder, picks its category, drops
 * duplicates and places the firms' folders behind their category. companyForFolder reads that tree
 * backwards and so depends on the names build produced. matchCompanyByEmail is independent of the
 * tree and works from addresses alone.
 */
#include "core/mail/mail_folder_plan.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

QString trimmedLower(const QString& text)
{
    return text.trimmed().toLower();
}

bool isArchitect(const ProjectCompany& participant)
{
    // Name, trade, code and notes are searched as one text, so a mention in the notes is enough.
    // The blanks between them keep two neighbouring fields from forming a word together. The
    // search words are stems: "architekt" also finds "Architekturbüro".
    const QString text = QStringList{participant.company.name, participant.trade ? participant.trade->name : QString(),
                                     participant.trade ? participant.trade->code : QString(), participant.notes}
                             .join(QLatin1Char(' '))
                             .toLower();
    for (const char* word : {"architekt", "architects", "architecture", "generalplan"}) {
        if (text.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

QString domainOf(const QString& address)
{
    // Without an "@" lastIndexOf gives -1 and the whole text comes back, so callers check for the
    // "@" first.
    return address.mid(address.lastIndexOf(QLatin1Char('@')) + 1);
}

} // namespace

const QStringList& freeMailDomains()
{
    // Compared as whole strings with lower-case domains, so entries must be lower case, and a
    // subdomain does not match.
    static const QStringList domains{// international
                                     QStringLiteral("gmail.com"), QStringLiteral("googlemail.com"),
                                     QStringLiteral("outlook.com"), QStringLiteral("hotmail.com"),
                                     QStringLiteral("yahoo.com"), QStringLiteral("icloud.com"),
                                     // Germany
                                     QStringLiteral("gmx.de"), QStringLiteral("gmx.net"), QStringLiteral("web.de"),
                                     QStringLiteral("t-online.de"), QStringLiteral("freenet.de"),
                                     // Austria
                                     QStringLiteral("gmx.at"), QStringLiteral("aon.at"),
                                     // Switzerland
                                     QStringLiteral("bluewin.ch"), QStringLiteral("gmx.ch")};
    return domains;
}

QString MailFolderPlan::clean(const QString& text)
{
    static const QRegularExpression forbidden(QStringLiteral(R"([\\/:*?"<>|\[\]]+)"));
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    QString result = text;
    // Forbidden characters become blanks before blanks are merged, so the gaps they leave close
    // too: "Holz / Glas: Nord" becomes "Holz Glas Nord". Removing slashes also keeps a name to one
    // part of the "/"-joined path that companyForFolder splits. A text of forbidden characters
    // alone ends up empty.
    result.replace(forbidden, QStringLiteral(" "));
    result.replace(blanks, QStringLiteral(" "));
    return result.trimmed();
}

QString MailFolderPlan::companyFolder(const ProjectCompany& participant)
{
    QString firm = participant.company.shortName.trimmed();
    if (firm.isEmpty())
        firm = participant.company.name.trimmed();
    QStringList trade;
    if (participant.trade) {
        const QString code = participant.trade->code.trimmed();
        // The built-in catalogue's codes mean nothing to the reader of a folder name.
        if (!code.isEmpty() && !code.toUpper().startsWith(QLatin1String("ZRNV")))
            trade.push_back(code);
        if (const QString name = participant.trade->name.trimmed(); !name.isEmpty())
            trade.push_back(name);
    }
    const QString tradeText = trade.join(QLatin1Char(' '));
    // With code "12", trade "Elektro" and firm "Muster" this gives "12 Elektro – Muster"; without
    // a trade, just "Muster". Cleaning comes last, so it covers all the parts, and the dash is not
    // among the characters it removes.
    return clean(tradeText.isEmpty() ? firm : tradeText + QStringLiteral(" – ") + firm);
}

MailCategory MailFolderPlan::categoryOf(const ProjectCompany& participant)
{
    // There is no default branch, so a compiler that checks enum switches can point out a role
    // added later. Until it is handled, such a role ends in allgemein.
    switch (participant.role) {
    case ProjectCompanyRole::client:
        return MailCategory::bauherr;
    case ProjectCompanyRole::planner:
        return isArchitect(participant) ? MailCategory::architekt : MailCategory::fachplaner;
    case ProjectCompanyRole::authority:
        return MailCategory::behoerden;
    case ProjectCompanyRole::contractor:
    case ProjectCompanyRole::supplier:
    case ProjectCompanyRole::bidder:
        return MailCategory::gewerke;
    case ProjectCompanyRole::other:
        break;
    }
    return MailCategory::allgemein;
}

MailFolderPlan MailFolderPlan::build(const QList<ProjectCompany>& participants, const QString& projectName,
                                     const QString& projectNumber)
{
    struct Firm {
        QString folder;
        // Points into the caller's list, which outlives the vector; sorting moves only these small
        // records.
        const ProjectCompany* participant;
    };
    std::vector<Firm> firms;
    firms.reserve(size_t(participants.size()));
    for (const ProjectCompany& participant : participants)
        firms.push_back({companyFolder(participant), &participant});
    // By code unit: of two names that differ only in case, the first keeps the folder.
    std::stable_sort(firms.begin(), firms.end(), [](const Firm& a, const Firm& b) { return a.folder < b.folder; });

    QMap<int, QList<MailFolderNode>> firmNodes;
    QSet<QString> keys;
    for (const Firm& firm : firms) {
        const MailCategory category = categoryOf(*firm.participant);
        // Only these two categories are divided by firm. Mails of clients, architects and
        // authorities stay in the category folder itself.
        if ((category != MailCategory::fachplaner && category != MailCategory::gewerke) || firm.folder.isEmpty())
            continue;
        // Two firms whose names differ only in case would share one folder in the mail program.
        const QString key = name(category) + QLatin1Char('/') + firm.folder.toLower();
        if (keys.contains(key))
            continue;
        keys.insert(key);
        MailFolderNode node;
        node.path = {mailFolderName(category), firm.folder};
        node.category = category;
        node.companyId = firm.participant->company.id;
        node.relative = node.path.join(QLatin1Char('/'));
        firmNodes[int(category)].push_back(node);
    }

    MailFolderPlan plan;
    // Each category gets its node even without firms, and value() then adds an empty list. These
    // nodes carry no companyId, which is how companyForFolder tells them from firm folders.
    for (const MailCategory category : mailCategories()) {
        MailFolderNode node;
        node.path = {mailFolderName(category)};
        node.category = category;
        node.relative = node.path.first();
        plan.nodes.push_back(node);
        plan.nodes.append(firmNodes.value(int(category)));
    }
    QStringList project;
    // Blank parts are left out before joining, so no stray blank appears. "P-17" and "Neubau /
    // Nord" give "P-17 Neubau Nord" after cleaning.
    for (const QString& part : {projectNumber.trimmed(), projectName.trimmed()}) {
        if (!part.isEmpty())
            project.push_back(part);
    }
    QString folder = clean(project.join(QLatin1Char(' ')));
    // Tested after cleaning, because a name made up of forbidden characters is empty only then.
    if (folder.isEmpty())
        folder = QStringLiteral("Projekt");
    plan.root = {QStringLiteral("Projekte"), folder};
    return plan;
}

std::optional<QString> MailFolderPlan::companyForFolder(const QString& folderPath) const
{
    const QStringList parts = folderPath.split(QLatin1Char('/'));
    // A mail lying directly in a category folder names no firm.
    if (parts.size() < 2)
        return std::nullopt;
    // Only the first two names count, so "05 Gewerke/12 Elektro – Muster/Rechnungen" still finds
    // the firm. The path must begin at the category folder, not at the mailbox root, and case is
    // ignored.
    const QString wanted = (parts[0] + QLatin1Char('/') + parts[1]).toLower();
    for (const MailFolderNode& node : nodes) {
        if (node.companyId && node.relative.toLower() == wanted)
            return node.companyId;
    }
    return std::nullopt;
}

std::optional<QString> matchCompanyByEmail(const QString& address, const QList<ProjectCompany>& participants)
{
    const QString wanted = trimmedLower(address);
    // Also keeps an empty address from matching a participant whose own address is empty.
    if (!wanted.contains(QLatin1Char('@')))
        return std::nullopt;
    // The exact pass covers all participants before any domain is compared. Otherwise an earlier
    // participant sharing the domain would win over a later one who has this very address.
    for (const ProjectCompany& participant : participants) {
        if (trimmedLower(participant.contactEmail) == wanted || trimmedLower(participant.company.email) == wanted)
            return participant.company.id;
    }
    const QString domain = domainOf(wanted);
    // A free-mail domain is shared by everyone: only an exact address tells the firm.
    if (freeMailDomains().contains(domain))
        return std::nullopt;
    for (const ProjectCompany& participant : participants) {
        for (const QString& own : {trimmedLower(participant.contactEmail), trimmedLower(participant.company.email)}) {
            // An entry without "@" is skipped, since domainOf would return it whole and a bare
            // "firma.de" would pass for a domain. Domains must be equal: "mail.firma.de" does not
            // match "firma.de".
            if (own.contains(QLatin1Char('@')) && domainOf(own) == domain)
                return participant.company.id;
        }
    }
    return std::nullopt;
}
