/*
 * Works out the texts, rows and colours of a page about cloud users, projects and rights from the
 * lists its caller hands in. The functions keep no changing state between calls and leave their
 * inputs untouched. Where two lists must be matched, a hash or set of ids is filled and the list
 * is walked in its given order against it, so hashing never decides the order of a result. The
 * rights table is fixed text: rightsValue() reads its cells back and rightsColor() turns that
 * reading into a colour.
 */
#include "core/cloud/user_admin.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace UserAdmin {

// The checks go from the most basic lack upwards, and each clears the way for the next: session
// and company are dereferenced only once they are known to be set. Someone signed in without a
// company still sees their e-mail.
QString statusLine(bool configured, const std::optional<CloudSession>& session,
                   const std::optional<CloudCompany>& company)
{
    if (!configured)
        return QStringLiteral("Keine Cloud verbunden. Projekte kannst du hier trotzdem verwalten, Nutzer und Rechte "
                              "brauchen ein Konto.");
    if (!session)
        return QStringLiteral("Nicht angemeldet. Projekte kannst du hier trotzdem verwalten, Nutzer und Rechte "
                              "brauchen eine Anmeldung.");
    const QString signedInAs = QStringLiteral("Angemeldet als ") + session->email;
    if (!company)
        return signedInAs + QStringLiteral(" · noch keine eigene Firma");
    return signedInAs + QStringLiteral(" · ") + company->name + QStringLiteral(" · deine Rolle: ") +
           cloudRoleLabel(company->role);
}

QString ProjectPill::text() const
{
    return number + QStringLiteral(" · ") + cloudRoleLabel(role);
}

// Looks only at each project's own member list, so a user who belongs to the company alone gets an
// empty list. Two entries of one user in the same project give two pills, each with its own role.
QList<ProjectPill> projectsOf(const QList<CloudProject>& projects, const QString& userId)
{
    QList<ProjectPill> pills;
    for (const CloudProject& project : projects)
        for (const CloudMember& member : project.members)
            if (member.userId == userId)
                pills.append({project.id, project.number, member.role});
    return pills;
}

// Only the exact text "member" counts as being in no project; any other role text, an empty one
// included, reads as access to all company projects.
QString withoutProjects(const QString& companyRole)
{
    return companyRole == QLatin1String("member") ? QStringLiteral("in keinem Projekt")
                                                  : QStringLiteral("alle Firmenprojekte (als Bauleitung)");
}

bool editable(const CloudMember& member, const QString& myId, bool mayManage)
{
    return mayManage && member.userId != myId && member.role != QLatin1String("owner");
}

QList<ExternalPerson> externalMembers(const QList<CloudMember>& companyMembers, const QList<CloudProject>& projects)
{
    QSet<QString> company;
    for (const CloudMember& member : companyMembers)
        company.insert(member.userId);
    QList<ExternalPerson> persons;
    // Maps a user id to the person's position in persons. A position stays right while the list
    // grows, whereas a pointer into it could dangle after append(). The sort at the end breaks
    // these positions, so the hash must not be used after it.
    QHash<QString, qsizetype> indexOf;
    for (const CloudProject& project : projects) {
        for (const CloudMember& member : project.members) {
            if (company.contains(member.userId))
                continue;
            auto at = indexOf.constFind(member.userId);
            if (at == indexOf.constEnd()) {
                // The position is taken before the append, when size() is the index the new entry
                // is about to get: with two persons present, the third is stored under 2. Later
                // projects find that index and only add a pill.
                at = indexOf.insert(member.userId, persons.size());
                persons.append({member, {}});
            }
            // The role of the person's first membership in this project.
            const auto first = std::find_if(project.members.begin(), project.members.end(),
                                            [&](const CloudMember& m) { return m.userId == member.userId; });
            persons[*at].projects.append({project.id, project.number, first->role});
        }
    }
    // Lower-cased, then by UTF-16 code unit, a prefix first; equal labels keep the order met.
    std::stable_sort(persons.begin(), persons.end(), [](const ExternalPerson& a, const ExternalPerson& b) {
        return a.member.labelWithFirm().toLower().compare(b.member.labelWithFirm().toLower(), Qt::CaseSensitive) < 0;
    });
    return persons;
}

namespace {

const QString archived = QStringLiteral("Archiviert");

// Compares two answers: is the project archived, and is the archive asked for. An archived project
// under filterActive gives true == false and is dropped; a paused one gives false == false and
// stays. A filter key other than filterAll and filterArchive therefore acts like filterActive.
bool keptBy(const QString& filter, const QString& status)
{
    if (filter == filterAll)
        return true;
    return (status == archived) == (filter == filterArchive);
}

} // namespace

QList<ProjectRow> projectRows(const QList<AdminProject>& local, const QList<CloudProject>& shared, bool online,
                              const QString& filter, const QString& query)
{
    const QString term = query.trimmed().toLower();
    // Holds pointers into shared, which must not change while the rows are built; the rows
    // themselves receive copies. If an id occurs twice, the later project wins.
    QHash<QString, const CloudProject*> sharedById;
    sharedById.reserve(shared.size());
    for (const CloudProject& project : shared)
        sharedById.insert(project.id, &project);
    QList<ProjectRow> rows;
    QSet<QString> localIds;
    localIds.reserve(local.size());
    const QChar blank = QLatin1Char(' ');
    for (const AdminProject& project : local) {
        // Must come before the filter and the search: a local project hidden by either would
        // otherwise turn up again below as a cloud-only row.
        localIds.insert(project.id);
        if (!keptBy(filter, project.status))
            continue;
        // The fields are searched as one text, so a query may run across them: number "12" and
        // name "Halle" are found by "12 halle".
        if (!term.isEmpty() &&
            !(project.number + blank + project.name + blank + project.client).toLower().contains(term))
            continue;
        const CloudProject* cloud = sharedById.value(project.id);
        rows.append({project.id, project.number, project.name, project.client, project.phase, project.status,
                     cloud ? std::optional<CloudProject>(*cloud) : std::nullopt, project});
    }
    // Local rows carry their shared project even when offline; only the rows that exist solely in
    // the cloud depend on online.
    if (!online || filter == filterArchive)
        return rows;
    for (const CloudProject& project : shared) {
        if (localIds.contains(project.id))
            continue;
        // A cloud-only project carries no client to be found by.
        if (!term.isEmpty() && !(project.number + blank + project.name + blank).toLower().contains(term))
            continue;
        rows.append(
            {project.id, project.number, project.name, QString(), QString(), cloudOnlyStatus, project, std::nullopt});
    }
    return rows;
}

// Whatever is not archived counts as running, a paused project or an unknown status included, so
// the two numbers add up to the size of the list. Five projects with two archived give {3, 2}.
std::pair<int, int> filterCounts(const QList<AdminProject>& local)
{
    const int running = int(std::count_if(local.begin(), local.end(),
                                          [](const AdminProject& project) { return project.status != archived; }));
    return {running, int(local.size()) - running};
}

std::optional<quint32> statusColor(const QString& status)
{
    if (status == QLatin1String("Aktiv"))
        return green;
    if (status == archived)
        return std::nullopt;
    // The umlaut needs a UTF-16 literal: QLatin1String would read its two UTF-8 bytes as two
    // characters and never match.
    if (status == QLatin1String("Pausiert") || status == QStringLiteral("Zurückgestellt"))
        return amber;
    // An unknown or empty status ends up here as well.
    return blue;
}

QString teamText(const CloudProject& project)
{
    return QString::number(project.members.size()) + QStringLiteral(" Beteiligte · ") +
           cloudRoleLabel(project.ownRole.value_or(QString()));
}

const QStringList& rightsHeader()
{
    static const QStringList header{QStringLiteral("Recht"),      QStringLiteral("Inhaber"),
                                    QStringLiteral("Admin"),      QStringLiteral("Mitglied"),
                                    QStringLiteral("Bauleitung"), QStringLiteral("Mitarbeit"),
                                    QStringLiteral("Nur lesen")};
    return header;
}

// The cells follow the columns of rightsHeader() after the first, so a row needs six of them and a
// new column means changing both. Company rights have a dash under the three project roles,
// project rights one under "Mitglied". The raised digits point to rightsFootnote().
const QList<RightsRow>& rightsRows()
{
    const QString ja = QStringLiteral("ja");
    const QString nein = QStringLiteral("nein");
    const QString dash = QStringLiteral("–");
    const QString ja1 = QStringLiteral("ja¹");
    const QString ja2 = QStringLiteral("ja²");
    static const QList<RightsRow> rows{
        {QStringLiteral("Nutzer in die Firma einladen"), {ja, ja, nein, dash, dash, dash}},
        {QStringLiteral("Firmenrolle ändern, Nutzer entfernen"), {ja, ja1, nein, dash, dash, dash}},
        {QStringLiteral("Projekt teilen"), {ja, ja, nein, dash, dash, dash}},
        {QStringLiteral("Projektdaten ändern"), {ja, ja, dash, ja, nein, nein}},
        {QStringLiteral("Personen ins Projekt einladen, Rolle ändern"), {ja, ja, dash, ja, nein, nein}},
        {QStringLiteral("Projektinhalte ansehen"), {ja, ja, dash, ja, ja, ja}},
        {QStringLiteral("Pläne, Mängel, Dokumente, Protokolle ändern"), {ja, ja, dash, ja, ja, nein}},
        {QStringLiteral("Terminplan ändern"), {ja, ja, dash, ja2, ja2, nein}},
        {QStringLiteral("Kosten, Rechnungen, Verträge ändern"), {ja, ja, dash, ja2, ja2, nein}},
    };
    return rows;
}

QString rightsFootnote()
{
    return QStringLiteral("¹ nicht den Inhaber.   ² wenn zuständig, als Projektleitung, oder wenn im Projekt noch "
                          "niemand dafür zuständig ist.");
}

QString rightsScope()
{
    return QStringLiteral("Die Rechte prüft der Cloud-Server bei jedem Abgleich. Wer ohne Anmeldung nur lokal "
                          "arbeitet, hat am eigenen PC keine Sperre. Für Projekte mit mehreren Firmen deshalb immer "
                          "teilen und über die Cloud arbeiten.");
}

// Strips the raised 1 and 2 from a copy, so "ja¹" and "ja²" both become "ja" and count as yes. A
// new footnote mark must be removed here too, or its cells would read as none and lose their
// colour.
RightsValue rightsValue(const QString& cell)
{
    QString value = cell;
    value.remove(QChar(0x00B9)).remove(QChar(0x00B2));
    if (value == QLatin1String("ja"))
        return RightsValue::yes;
    if (value == QLatin1String("nein"))
        return RightsValue::no;
    return RightsValue::none;
}

std::optional<quint32> rightsColor(const QString& cell)
{
    switch (rightsValue(cell)) {
    case RightsValue::yes:
        return green;
    case RightsValue::no:
        return red;
    case RightsValue::none:
        break;
    }
    return std::nullopt;
}

} // namespace UserAdmin
