/*
 * Checks how a project's participants become a tree of mail folders and how folders and addresses
 * lead back to a firm. The build step sorts each participant into one of seven fixed categories
 * and hangs firm folders below some of them; companyForFolder reads the finished plan in the other
 * direction. Matching by sender address works on the participant list alone and needs no plan.
 * Many expectations go by a node's position, so a change in folder order breaks them.
 */
#include "core/mail/mail_folder_plan.h"

#include <gtest/gtest.h>

namespace {

// Builds a participant from the fields these tests vary. The record gets its own id with a pc-
// prefix, apart from the company's plain id; plan nodes and address matches answer with the plain
// one, so mixing up the two would show.
ProjectCompany participant(const QString& id, ProjectCompanyRole role, const QString& name,
                           const QString& shortName = {}, std::optional<Trade> trade = std::nullopt,
                           const QString& email = {}, const QString& contactEmail = {}, const QString& notes = {})
{
    ProjectCompany p;
    p.id = QStringLiteral("pc-") + id;
    p.company.id = id;
    p.company.name = name;
    p.company.shortName = shortName;
    p.company.email = email;
    p.role = role;
    p.trade = std::move(trade);
    p.contactEmail = contactEmail;
    p.notes = notes;
    return p;
}

Trade trade(const QString& code, const QString& name)
{
    Trade t;
    t.id = QStringLiteral("trade-") + name;
    t.code = code;
    t.name = name;
    return t;
}

QStringList relatives(const MailFolderPlan& plan)
{
    QStringList out;
    for (const MailFolderNode& node : plan.nodes)
        out << node.relative;
    return out;
}

// The category folders in plan order. The number belongs to the name and keeps a mail client that
// sorts by name in the same order.
const QStringList categoryFolders{"01 Allgemein", "02 Bauherr",  "03 Architekt", "04 Fachplaner",
                                  "05 Gewerke",   "06 Behörden", "07 Intern"};

TEST(MailFolderPlan, WithoutParticipantsTheProjectGetsTheSevenCategoryFolders)
{
    // A slash inside a folder name would read as another level, so it is dropped together with the
    // doubled space: the number and the cleaned name join to P-12 Schule Turnhalle.
    const MailFolderPlan plan = MailFolderPlan::build({}, QStringLiteral("Schule / Turnhalle"), QStringLiteral("P-12"));
    EXPECT_EQ(plan.root, (QStringList{"Projekte", "P-12 Schule Turnhalle"}));
    EXPECT_EQ(relatives(plan), categoryFolders);
    for (const MailFolderNode& node : plan.nodes) {
        EXPECT_FALSE(node.companyId.has_value());
        EXPECT_EQ(node.path, QStringList{node.relative});
    }
    // Without firm folders the index equals the folder's number less one, so 4 is 05 Gewerke.
    EXPECT_EQ(plan.nodes[4].category, MailCategory::gewerke);
    // A blank name without a number would leave the folder nameless, so Projekt stands in.
    EXPECT_EQ(MailFolderPlan::build({}, QStringLiteral("  "), QString()).root, (QStringList{"Projekte", "Projekt"}));
    EXPECT_EQ(MailFolderPlan::build({}, QStringLiteral("Halle [alt]"), QString()).root.last(),
              QStringLiteral("Halle alt"));
}

TEST(MailFolderPlan, FirmFoldersNameTradeAndFirm)
{
    struct Case {
        std::optional<Trade> trade;
        QString shortName;
        QString expected;
    };
    // A trade code starting with ZRNV- is left out of the name in either case, while a code such
    // as 310 stays in front. A trade with blank code and name adds nothing, not even the dash.
    const std::vector<Case> cases = {
        {trade("ZRNV-1000", "Elektro"), "Meier", "Elektro – Meier"},
        {trade("zrnv-2000", "Elektro"), "Meier", "Elektro – Meier"},
        {trade("310", "Elektro"), "Meier", "310 Elektro – Meier"},
        {std::nullopt, "Meier", "Meier"},
        {trade("", " "), "Meier", "Meier"},
        // Without a short name the firm's name stands, cleaned for a folder.
        {trade("", "Fenster/Türen"), " ", "Fenster Türen – Meier Elektro GmbH"},
        {std::nullopt, "", "Meier Elektro GmbH"},
    };
    for (const Case& c : cases) {
        const ProjectCompany p = participant("c1", ProjectCompanyRole::contractor,
                                             QStringLiteral("Meier: Elektro GmbH"), c.shortName, c.trade);
        EXPECT_EQ(MailFolderPlan::companyFolder(p), c.expected) << c.expected.toStdString();
    }
    const MailFolderPlan plan =
        MailFolderPlan::build({participant("meier", ProjectCompanyRole::contractor, "Meier Elektro GmbH", "Meier",
                                           trade("ZRNV-1000", "Elektro"))},
                              "Turnhalle", "P-12");
    // Seven category folders and one firm folder make eight. The firm's node directly follows its
    // category at index 4, so it sits at index 5 and pushes the later categories back by one.
    ASSERT_EQ(plan.nodes.size(), 8);
    EXPECT_EQ(plan.nodes[5].path, (QStringList{"05 Gewerke", "Elektro – Meier"}));
    EXPECT_EQ(plan.nodes[5].relative, QStringLiteral("05 Gewerke/Elektro – Meier"));
    EXPECT_EQ(plan.nodes[5].companyId, QStringLiteral("meier"));
    EXPECT_EQ(plan.nodes[5].category, MailCategory::gewerke);
}

TEST(MailFolderPlan, RolesDecideTheCategoryAndOnlyPlannersAndTradesGetFirmFolders)
{
    using R = ProjectCompanyRole;
    // Planners are told apart by more than their role: the trade Architektur leads to the
    // architect category, as does Generalplanung in the notes when no trade is set, while another
    // trade such as Tragwerksplanung makes a specialist planner.
    const QList<ProjectCompany> participants{
        participant("client", R::client, "Gemeinde Musterdorf"),
        participant("authority", R::authority, "Bauamt"),
        participant("other", R::other, "Nachbar"),
        participant("arch", R::planner, "Huber", {}, trade("", "Architektur")),
        participant("gp", R::planner, "Plan AG", {}, std::nullopt, {}, {}, "Generalplanung Los 2"),
        participant("static", R::planner, "Statik Berger", {}, trade("", "Tragwerksplanung")),
        participant("supplier", R::supplier, "Baustoff Lager"),
        participant("bidder", R::bidder, "Bieter Bau"),
        participant("zeta", R::contractor, "Zeta Bau"),
    };
    // Has to stay in the order of the participants above, since the loop pairs the two lists by
    // index; the id serves only as a label in the failure text.
    const QList<std::pair<const char*, MailCategory>> expected{
        {"client", MailCategory::bauherr},   {"authority", MailCategory::behoerden},
        {"other", MailCategory::allgemein},  {"arch", MailCategory::architekt},
        {"gp", MailCategory::architekt},     {"static", MailCategory::fachplaner},
        {"supplier", MailCategory::gewerke}, {"bidder", MailCategory::gewerke},
        {"zeta", MailCategory::gewerke},
    };
    for (int i = 0; i < participants.size(); ++i)
        EXPECT_EQ(MailFolderPlan::categoryOf(participants[i]), expected[i].second) << expected[i].first;

    const MailFolderPlan plan = MailFolderPlan::build(participants, "Halle", "P-1");
    // Firm folders appear below 04 and 05 only. The two planners filed under 03 Architekt get none
    // of their own, nor do the client, the authority and the other participant; their mail stays
    // in the category folder.
    EXPECT_EQ(relatives(plan),
              (QStringList{"01 Allgemein", "02 Bauherr", "03 Architekt", "04 Fachplaner",
                           "04 Fachplaner/Tragwerksplanung – Statik Berger", "05 Gewerke", "05 Gewerke/Baustoff Lager",
                           "05 Gewerke/Bieter Bau", "05 Gewerke/Zeta Bau", "06 Behörden", "07 Intern"}));
}

TEST(MailFolderPlan, NamesDifferingInCaseShareOneFolderOfTheFirstByCodeUnit)
{
    using R = ProjectCompanyRole;
    // The directory's order puts "meier" first; by code unit "Meier" comes first.
    const MailFolderPlan plan =
        MailFolderPlan::build({participant("small", R::contractor, "meier"), participant("big", R::contractor, "Meier"),
                               participant("plan", R::planner, "Meier")},
                              "Halle", "P-1");
    EXPECT_EQ(relatives(plan),
              (QStringList{"01 Allgemein", "02 Bauherr", "03 Architekt", "04 Fachplaner", "04 Fachplaner/Meier",
                           "05 Gewerke", "05 Gewerke/Meier", "06 Behörden", "07 Intern"}));
    // An upper-case M (0x4D) comes before a lower-case m (0x6D), so the second contractor gives
    // the shared folder its name and its company id. The planner of the same name keeps a separate
    // node, because names are merged only within one category.
    EXPECT_EQ(plan.nodes[6].companyId, QStringLiteral("big"));
    EXPECT_EQ(plan.nodes[4].companyId, QStringLiteral("plan"));
}

TEST(MailFolderPlan, FoldersReadBackToCategoryAndFirm)
{
    struct Case {
        QString folder;
        MailCategory category;
        std::optional<QString> company;
    };
    const MailFolderPlan plan = MailFolderPlan::build(
        {participant("meier", ProjectCompanyRole::contractor, "Meier GmbH", "Meier", trade("ZRNV-1000", "Elektro"))},
        "Halle", "P-1");
    // A subfolder such as Angebote still belongs to the firm above it. Case, outer spaces and a
    // missing number do not matter for the category, and a first part that is unknown or empty
    // falls back to allgemein. The category folder alone names no firm.
    const std::vector<Case> cases = {
        {"05 Gewerke/Elektro – Meier/Angebote", MailCategory::gewerke, "meier"},
        {"05 gewerke/elektro – meier/Rechnungen", MailCategory::gewerke, "meier"},
        {"05 gewerke", MailCategory::gewerke, std::nullopt},
        {"05 Gewerke", MailCategory::gewerke, std::nullopt},
        {" Gewerke /x", MailCategory::gewerke, std::nullopt},
        {"06 behörden", MailCategory::behoerden, std::nullopt},
        {"Intern", MailCategory::intern, std::nullopt},
        {"08 Sonstiges", MailCategory::allgemein, std::nullopt},
        {"", MailCategory::allgemein, std::nullopt},
        // The firm's name alone is no category folder.
        {"Elektro – Meier", MailCategory::allgemein, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mailCategoryFromFolder(c.folder), c.category) << c.folder.toStdString();
        EXPECT_EQ(plan.companyForFolder(c.folder), c.company) << c.folder.toStdString();
    }
    EXPECT_EQ(parseMailCategory(QStringLiteral("gewerke")), MailCategory::gewerke);
    // Unlike the folder lookup, parseMailCategory expects the exact lower-case key; a folder label
    // or a capital letter already leads to the fallback.
    for (const char* unknown : {"", "Gewerke", "05 Gewerke", "sonstiges"})
        EXPECT_EQ(parseMailCategory(QLatin1String(unknown)), MailCategory::allgemein) << unknown;
}

TEST(MailFolderPlan, AddressesFindTheirFirm)
{
    using R = ProjectCompanyRole;
    // In the directory's order.
    const QList<ProjectCompany> participants{
        participant("meier", R::contractor, "Meier", {}, std::nullopt, "info@meier-elektro.de", "j.meier@gmail.com"),
        participant("meier2", R::supplier, "Meier Lager", {}, std::nullopt, " Lager@Meier-Elektro.de "),
        participant("huber", R::planner, "Huber", {}, std::nullopt, "huber@gmx.at"),
        participant("nomail", R::client, "Gemeinde", {}, std::nullopt, "keine Adresse"),
    };
    struct Case {
        const char* address;
        std::optional<QString> company;
    };
    // A full address counts before a domain: lager@ finds the second firm, although the first one
    // shares the domain and stands earlier in the list. An unknown mailbox such as rechnung@ falls
    // back to the domain and gets the first firm using it. Company and contact address both count,
    // with case and outer spaces ignored. The stored text without an @ matches nothing, not even
    // the same text as a query.
    const std::vector<Case> cases = {
        {"J.Meier@GMAIL.com ", "meier"},
        {"lager@meier-elektro.de", "meier2"},
        {"info@meier-elektro.de", "meier"},
        {"rechnung@meier-elektro.de", "meier"},
        {"huber@gmx.at", "huber"},
        // A free-mail domain says nothing about the firm.
        {"anna@gmail.com", std::nullopt},
        {"kollege@gmx.at", std::nullopt},
        {"someone@other.example", std::nullopt},
        {"keine Adresse", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchCompanyByEmail(QLatin1String(c.address), participants), c.company) << c.address;
}

} // namespace
