/*
 * Checks what the user administration shows, from the status line and the people with their
 * project roles to the rights table and the project list. All of it is computed from values passed
 * in, so the tests need neither a server nor a database. Members and projects are built by small
 * helpers, and results are flattened to strings so that content and order are compared in one
 * step. The expected texts and their order are part of what is tested.
 */
#include "core/cloud/user_admin.h"

#include <gtest/gtest.h>

namespace {

CloudMember member(const QString& id, const QString& name, const QString& role, const QString& firm = {})
{
    CloudMember m;
    m.userId = id;
    m.displayName = name;
    m.email = id + QStringLiteral("@zarn.test");
    m.role = role;
    m.firm = firm;
    return m;
}

CloudProject project(const QString& id, const QString& number, const QList<CloudMember>& members)
{
    CloudProject p;
    p.id = id;
    p.number = number;
    p.members = members;
    return p;
}

// Turns pills into their display text, number and role label, so whole lists can be compared.
QStringList pillTexts(const QList<UserAdmin::ProjectPill>& pills)
{
    QStringList texts;
    for (const UserAdmin::ProjectPill& pill : pills)
        texts << pill.text();
    return texts;
}

} // namespace

TEST(UserAdminTest, StatusLineNamesTheFirstMissingStep)
{
    CloudSession session;
    session.userId = QStringLiteral("u-a");
    session.email = QStringLiteral("a@zarn.test");
    // Same company with two roles, so the two lines can differ only in the role label.
    const CloudCompany owner{QStringLiteral("c-1"), QStringLiteral("Muster AG"), QStringLiteral("owner")};
    const CloudCompany member{QStringLiteral("c-1"), QStringLiteral("Muster AG"), QStringLiteral("member")};
    // A session may lack an email; the line is then built with a gap where the address would be.
    CloudSession withoutMail = session;
    withoutMail.email.clear();
    struct Case {
        bool configured;
        std::optional<CloudSession> session;
        std::optional<CloudCompany> company;
        QString line;
    };
    // The steps are checked in order: connection, then sign-in, then company. The first one
    // missing decides the line, and later values are ignored even if they are set.
    const QList<Case> cases{
        // A session left over from before does not count without a connection.
        {false, session, owner,
         "Keine Cloud verbunden. Projekte kannst du hier trotzdem verwalten, Nutzer und Rechte brauchen ein Konto."},
        {true, std::nullopt, std::nullopt,
         "Nicht angemeldet. Projekte kannst du hier trotzdem verwalten, Nutzer und Rechte brauchen eine Anmeldung."},
        {true, session, std::nullopt, "Angemeldet als a@zarn.test · noch keine eigene Firma"},
        {true, session, owner, "Angemeldet als a@zarn.test · Muster AG · deine Rolle: Inhaber"},
        // The company role "member" reads as every role label does.
        {true, session, member, "Angemeldet als a@zarn.test · Muster AG · deine Rolle: Mitarbeit"},
        {true, withoutMail, std::nullopt, "Angemeldet als  · noch keine eigene Firma"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserAdmin::statusLine(c.configured, c.session, c.company), c.line);
}

TEST(UserAdminTest, OnlyManagersChangeOthersButNeverTheOwnerOrThemselves)
{
    struct Case {
        QString role;
        QString id;
        bool mayManage;
        bool editable;
    };
    // Three conditions have to hold together: the viewer may manage, the person is not the owner,
    // and the person is not the viewer. "u-me" is the viewer, so even an admin cannot change their
    // own entry.
    const QList<Case> cases{
        {"member", "u-b", true, true},  {"admin", "u-b", true, true},   {"owner", "u-b", true, false},
        {"admin", "u-me", true, false}, {"owner", "u-me", true, false}, {"member", "u-b", false, false},
        {"admin", "u-b", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserAdmin::editable(member(c.id, "X", c.role), "u-me", c.mayManage), c.editable)
            << c.role.toStdString() << " " << c.id.toStdString() << " " << c.mayManage;
}

TEST(UserAdminTest, ProjectsOfListsDirectMembershipsInProjectOrderWithTheirRoles)
{
    const QList<CloudProject> projects{
        project("p-1", "24-001", {member("u-a", "A", "lead"), member("u-b", "B", "viewer")}),
        project("p-2", "24-002", {member("u-a", "A", "member")}),
        project("p-3", "24-003", {member("u-b", "B", "member"), member("u-a", "A", "viewer")}),
    };
    // The order comes from the projects and not from a member's place in them: in p-3 "u-a" is
    // listed second.
    EXPECT_EQ(pillTexts(UserAdmin::projectsOf(projects, "u-a")),
              (QStringList{"24-001 · Bauleitung", "24-002 · Mitarbeit", "24-003 · Nur lesen"}));
    EXPECT_TRUE(UserAdmin::projectsOf(projects, "u-c").isEmpty());
    // Someone without a direct membership may still reach projects: owners and admins act as lead
    // in all projects of the company, a plain member in none.
    EXPECT_EQ(UserAdmin::withoutProjects("member"), "in keinem Projekt");
    EXPECT_EQ(UserAdmin::withoutProjects("admin"), "alle Firmenprojekte (als Bauleitung)");
    EXPECT_EQ(UserAdmin::withoutProjects("owner"), "alle Firmenprojekte (als Bauleitung)");
}

TEST(UserAdminTest, PeopleOfOtherFirmsAreListedOnceSortedByTheirLabelWithFirm)
{
    // Passed to externalMembers as a company user, which is what keeps Otto out of the result
    // although p-1 lists him.
    const CloudMember own = member("u-own", "Otto", "owner");
    // The company user is a project member too and never shows among the others.
    const QList<CloudProject> projects{
        project("p-1", "24-001",
                {member("u-z", "Zoe", "member", "Zimmerei Holz"), own, member("u-x", "Xaver", "lead", "Ärztehaus")}),
        project("p-2", "24-002", {member("u-z", "Zoe Z.", "viewer", "Zimmerei Holz"), member("u-b", "Bau", "member")}),
        project("p-3", "24-003",
                {member("u-z", "Zoe", "lead", "Zimmerei Holz"), member("u-g", "Gerd", "member", "bau GmbH")}),
    };
    const QList<UserAdmin::ExternalPerson> persons = UserAdmin::externalMembers({own}, projects);
    QStringList labels;
    for (const UserAdmin::ExternalPerson& person : persons)
        labels << person.member.labelWithFirm();
    // Lower-cased and by UTF-16 unit: a prefix first, "ä" after "z".
    EXPECT_EQ(labels, (QStringList{"Bau", "bau GmbH (Gerd)", "Zimmerei Holz (Zoe)", "Ärztehaus (Xaver)"}));
    // Zoe is in three projects but listed once. Her details come from the first project she
    // appears in, so the "Zoe Z." from p-2 is not used.
    const UserAdmin::ExternalPerson& zoe = persons[2];
    EXPECT_EQ(zoe.member.displayName, "Zoe");
    // The roles are still collected from every project, each with its own label, so merging the
    // person loses none of them.
    EXPECT_EQ(pillTexts(zoe.projects),
              (QStringList{"24-001 · Mitarbeit", "24-002 · Nur lesen", "24-003 · Bauleitung"}));
    // People are found only through projects, so without projects the list is empty.
    EXPECT_TRUE(UserAdmin::externalMembers({own}, {}).isEmpty());
}

TEST(UserAdminTest, RightsTableHasNineRowsColouredByTheirValue)
{
    // The first heading belongs to the name of the right, which is why there are seven headings
    // but six cells in each row.
    EXPECT_EQ(UserAdmin::rightsHeader(),
              (QStringList{"Recht", "Inhaber", "Admin", "Mitglied", "Bauleitung", "Mitarbeit", "Nur lesen"}));
    const QList<UserAdmin::RightsRow>& rows = UserAdmin::rightsRows();
    // Stops on a wrong count, because rows 1 and 7 are read by index further down.
    ASSERT_EQ(rows.size(), 9);
    QStringList rights;
    for (const UserAdmin::RightsRow& row : rows) {
        rights << row.right;
        EXPECT_EQ(row.cells.size(), 6) << row.right.toStdString();
    }
    EXPECT_EQ(rights,
              (QStringList{"Nutzer in die Firma einladen", "Firmenrolle ändern, Nutzer entfernen", "Projekt teilen",
                           "Projektdaten ändern", "Personen ins Projekt einladen, Rolle ändern",
                           "Projektinhalte ansehen", "Pläne, Mängel, Dokumente, Protokolle ändern", "Terminplan ändern",
                           "Kosten, Rechnungen, Verträge ändern"}));
    // The raised digits are part of the cell text and refer to the footnote: ¹ limits what an
    // admin may do, ² ties the right to being responsible.
    EXPECT_EQ(rows[1].cells, (QStringList{"ja", "ja¹", "nein", "–", "–", "–"}));
    EXPECT_EQ(rows[7].cells, (QStringList{"ja", "ja", "–", "ja²", "ja²", "nein"}));

    const std::optional<quint32> none;
    // A footnote digit does not change the colour: "ja", "ja¹" and "ja²" are all green. A dash
    // means the role does not apply to that right, so it gets no colour rather than red.
    const QList<std::pair<QString, std::optional<quint32>>> colours{
        {"ja", UserAdmin::green},
        {"ja¹", UserAdmin::green},
        {"ja²", UserAdmin::green},
        {"nein", UserAdmin::red},
        {"–", none},
        {"-", none},
        {"", none},
    };
    for (const auto& [cell, colour] : colours)
        EXPECT_EQ(UserAdmin::rightsColor(cell), colour) << cell.toStdString();

    EXPECT_EQ(UserAdmin::rightsFootnote(), "¹ nicht den Inhaber.   ² wenn zuständig, als Projektleitung, oder wenn im "
                                           "Projekt noch niemand dafür zuständig ist.");
}

namespace {

AdminProject local(const QString& id, const QString& number, const QString& name, const QString& client,
                   const QString& status)
{
    AdminProject p;
    p.id = id;
    p.number = number;
    p.name = name;
    p.client = client;
    p.status = status;
    return p;
}

// Writes a row as number, status, cloud and PC mark, so "24-001|Aktiv|cloud|pc" is a project found
// in both places and "-" stands for the place where it is missing.
QStringList rowsOf(const QList<UserAdmin::ProjectRow>& rows)
{
    QStringList texts;
    for (const UserAdmin::ProjectRow& row : rows)
        texts << row.number + "|" + row.status + "|" + (row.cloud ? "cloud" : "-") + "|" + (row.local ? "pc" : "-");
    return texts;
}

} // namespace

TEST(UserAdminTest, ProjectRowsFilterAndSearchLocalThenCloudOnly)
{
    const QList<AdminProject> pc{
        local("p-1", "24-001", "Kita Sonnenschein", "STADT LINZ", "Aktiv"),
        local("p-2", "24-002", "Halle", "", "Pausiert"),
        local("p-3", "24-003", "Schule", "Land", "Zurückgestellt"),
        local("p-4", "24-004", "Turm", "", "In Vorbereitung"),
        local("p-5", "24-005", "Brücke", "", "Gespeichert"),
        local("p-6", "23-009", "Altbau", "Stadt Linz", "Archiviert"),
    };
    // Shares its id with a local project, so the two must become one row marked for both places
    // and not two rows.
    CloudProject sharedLocal = project("p-1", "24-001", {member("u-a", "A", "lead")});
    sharedLocal.ownRole = QStringLiteral("lead");
    // c-1 and c-2 exist only in the cloud. Their rows come after the local ones and get a status
    // of their own.
    const QList<CloudProject> shared{sharedLocal, project("c-1", "25-100", {}), project("c-2", "25-101", {})};

    struct Case {
        bool online;
        QString filter;
        QString query;
        QStringList rows;
    };
    // The filter "aktiv" lets through every status except "Archiviert", including paused projects
    // and those only in the cloud.
    const QStringList allActive{"24-001|Aktiv|cloud|pc",          "24-002|Pausiert|-|pc",
                                "24-003|Zurückgestellt|-|pc",     "24-004|In Vorbereitung|-|pc",
                                "24-005|Gespeichert|-|pc",        "25-100|Nur in der Cloud|cloud|-",
                                "25-101|Nur in der Cloud|cloud|-"};
    // The search term is trimmed and ignores case, so " linz " finds both "STADT LINZ" and "Stadt
    // Linz". Offline the cloud-only rows disappear, but p-1 keeps its cloud mark.
    const QList<Case> cases{
        {true, "aktiv", "", allActive},
        // Blanks only search nothing.
        {true, "aktiv", "   ", allActive},
        {true, "archiv", "", {"23-009|Archiviert|-|pc"}},
        // A lower-case term finds a client in capitals; cloud-only rows have no client to find.
        {true, "alle", " linz ", {"24-001|Aktiv|cloud|pc", "23-009|Archiviert|-|pc"}},
        {true, "alle", "25-10", {"25-100|Nur in der Cloud|cloud|-", "25-101|Nur in der Cloud|cloud|-"}},
        {false,
         "alle",
         "",
         {"24-001|Aktiv|cloud|pc", "24-002|Pausiert|-|pc", "24-003|Zurückgestellt|-|pc", "24-004|In Vorbereitung|-|pc",
          "24-005|Gespeichert|-|pc", "23-009|Archiviert|-|pc"}},
        {true, "aktiv", "nichts", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsOf(UserAdmin::projectRows(pc, shared, c.online, c.filter, c.query)), c.rows)
            << c.filter.toStdString() << " '" << c.query.toStdString() << "'";

    // Only the local projects are counted: five that are not archived and one that is.
    EXPECT_EQ(UserAdmin::filterCounts(pc), std::make_pair(5, 1));
    EXPECT_EQ(UserAdmin::teamText(sharedLocal), "1 Beteiligte · Bauleitung");
    // Without an own role the part after the separator stays empty, but the separator remains.
    EXPECT_EQ(UserAdmin::teamText(shared[1]), "0 Beteiligte · ");
    EXPECT_EQ(UserAdmin::statusColor("Aktiv"), UserAdmin::green);
    // An archived project has no colour, which is not the same as an amber or red one.
    EXPECT_EQ(UserAdmin::statusColor("Archiviert"), std::nullopt);
    EXPECT_EQ(UserAdmin::statusColor("Zurückgestellt"), UserAdmin::amber);
    EXPECT_EQ(UserAdmin::statusColor("Nur in der Cloud"), UserAdmin::blue);
}
