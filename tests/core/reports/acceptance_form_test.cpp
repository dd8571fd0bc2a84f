/*
 * Follows an acceptance protocol through its form. Opening derives data and editable texts from
 * the stored protocol, a template and the project; collecting parses the edited texts back into a
 * protocol with its linked issue ids. The result then feeds the deadline updates and the PDF,
 * while warranty, company and candidate helpers supply suggestions along the way. These steps work
 * on plain values, apart from the PDF test, which needs a database and a data directory. The basis
 * recurs throughout, since it decides the wording and the warranty period.
 */
#include "core/reports/acceptance_form.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/acceptance_protocol_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_format.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"
#include "support/issue_fixture.h"
#include "support/pdf_tools.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Shared by the tests, so expected texts with 03.02.2025 or 2025-02-03 depend on it.
const ZarnDateTime day = ZarnDateTime::local(2025, 2, 3);

// With the default empty payload the form treats the protocol as new; an "acceptance" entry in the
// payload makes it an existing one.
ProjectProtocol protocol(const ordered_json& payload = ordered_json::object())
{
    ProjectProtocol p;
    p.id = QStringLiteral("protocol-1");
    p.projectId = QStringLiteral("p1");
    p.protocolType = QStringLiteral("Abnahmeprotokoll");
    p.title = QStringLiteral("Abnahmeprotokoll");
    p.protocolDate = day;
    p.payload = payload;
    return p;
}

// The company is kept in the payload, and without one the key is left out altogether rather than
// stored empty.
ProjectIssue issue(const QString& id, ProjectIssueKind kind, qint64 number, ProjectIssueStatus status,
                   const QString& company = {}, std::optional<ZarnDateTime> due = std::nullopt)
{
    ProjectIssue i;
    i.id = id;
    i.kind = kind;
    i.number = number;
    i.status = status;
    i.dueAt = due;
    if (!company.isEmpty())
        i.payload["company"] = ZarnJson::str(company);
    return i;
}

// Keeps the order of the list, so comparing ids checks the sorting too.
QStringList ids(const QList<ProjectIssue>& issues)
{
    QStringList out;
    for (const ProjectIssue& i : issues)
        out << i.id;
    return out;
}

} // namespace

TEST(AcceptanceFormOpen, ANewProtocolTakesBasisSignerAndCurrency)
{
    // Country and currency codes are accepted in lower case: "at" selects oenorm and "eur" becomes
    // the sign €.
    const AcceptanceFormStart austria = AcceptanceForm::open(protocol(), std::nullopt, "at", "eur", "Wien");
    EXPECT_TRUE(austria.isNew);
    EXPECT_EQ(austria.data.basis, AcceptanceBasis::oenorm);
    EXPECT_EQ(austria.data.currency, "€");
    EXPECT_EQ(austria.texts.location, "Wien") << "an empty protocol location is the project's";
    EXPECT_EQ(AcceptanceBasisText::acceptanceWord(austria.data.basis), "Übernahme");

    AcceptanceData sia;
    sia.basis = AcceptanceBasis::sia;
    sia.clientSigner = QStringLiteral("Bauleitung Meier");
    // Company and result are filled with values a new form would not have, so that anything copied
    // from the template besides basis and signer is noticed.
    sia.company = QStringLiteral("Holzbau Gruber");
    sia.result = AcceptanceResult::refused;
    const AcceptanceFormStart german = AcceptanceForm::open(protocol(), sia, "DE", "chf", "Berlin");
    EXPECT_EQ(german.data.basis, AcceptanceBasis::sia) << "the template wins over the country";
    EXPECT_EQ(german.texts.clientSigner, "Bauleitung Meier");
    EXPECT_EQ(german.texts.company, "") << "nothing else of the template";
    EXPECT_EQ(german.data.result, AcceptanceResult::acceptedWithDefects);
    EXPECT_EQ(german.data.currency, "CHF");
    // With neither template nor country the basis falls back to vob, and a blank currency falls
    // back to €.
    EXPECT_EQ(AcceptanceForm::open(protocol(), std::nullopt, "", "", "").data.basis, AcceptanceBasis::vob);
    EXPECT_EQ(AcceptanceForm::open(protocol(), std::nullopt, "", "", "").data.currency, "€");

    AcceptanceData stored;
    stored.currency = QStringLiteral("CHF");
    stored.retention = 1250.5;
    stored.warrantyYears = 2;
    // Stored data outranks the arguments of open: CHF stays despite "eur", and vob stays despite
    // the country AT.
    ProjectProtocol existing = protocol({{"acceptance", stored.toJson()}});
    existing.location = QStringLiteral("Baustelle Nord");
    const AcceptanceFormStart kept = AcceptanceForm::open(existing, std::nullopt, "AT", "eur", "Wien");
    EXPECT_FALSE(kept.isNew);
    EXPECT_EQ(kept.data.currency, "CHF");
    EXPECT_EQ(kept.data.basis, AcceptanceBasis::vob);
    EXPECT_EQ(kept.texts.clientSigner, "") << "an existing blank signer stays blank";
    EXPECT_EQ(kept.texts.location, "Baustelle Nord");
    // Numbers reach the text fields in German notation, with a point for thousands and a comma for
    // decimals; collect has to read the same form back.
    EXPECT_EQ(kept.texts.retention, "1.250,50");
    EXPECT_EQ(kept.texts.warrantyYears, "2");
}

TEST(AcceptanceFormCollect, TitleRetentionAndYears)
{
    AcceptanceData data;
    data.basis = AcceptanceBasis::oenorm;
    AcceptanceFormTexts texts;
    // A title of blanks counts as missing and is replaced by the word of the basis plus
    // "protokoll".
    texts.title = QStringLiteral("   ");
    texts.retention = QStringLiteral("1.250,50");
    // Unreadable years are dropped without an error, whereas an unreadable retention stops the
    // collecting with an exception.
    texts.warrantyYears = QStringLiteral("x");
    texts.company = QStringLiteral("  Holzbau Gruber ");
    texts.location = QStringLiteral(" Wien ");
    const AcceptanceProtocol collected =
        AcceptanceForm::collect(protocol(), data, day, QStringLiteral("Offen"), texts, {"issue-1"});
    EXPECT_EQ(collected.protocol.title, "Übernahmeprotokoll");
    EXPECT_EQ(collected.protocol.status, "Offen");
    EXPECT_EQ(collected.protocol.location, "Wien");
    EXPECT_EQ(collected.acceptance.retention, 1250.5);
    EXPECT_FALSE(collected.acceptance.warrantyYears);
    EXPECT_EQ(collected.acceptance.company, "Holzbau Gruber");
    EXPECT_EQ(collected.issueIds, QStringList{"issue-1"});
    const ordered_json json = collected.acceptance.toJson();
    ASSERT_EQ(json.size(), 19u);
    // ordered_json keeps the order of insertion, so the position of a key can be checked.
    EXPECT_EQ(json.begin().key(), "basis");
    EXPECT_TRUE(json["warrantyYears"].is_null());

    // A number followed by a word is refused as a whole; "12 Euro" is not cut down to 12.
    for (const char* bad : {"abc", "12 Euro"}) {
        texts.retention = QString::fromUtf8(bad);
        try {
            AcceptanceForm::collect(protocol(), data, day, QStringLiteral("Offen"), texts, {});
            // Reached when collect does not throw, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << bad;
        } catch (const ZarnError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Der Einbehalt „%1“ ist keine Zahl.").arg(bad));
        }
    }
    // The texts win over the data passed in: a blank field clears the retention of 10 set below
    // instead of keeping it.
    texts.retention = QStringLiteral("  ");
    texts.warrantyYears = QStringLiteral(" 3 ");
    const AcceptanceProtocol cleared = AcceptanceForm::collect(protocol(), data.copyWith({.retention = 10.0}), day,
                                                               QStringLiteral("Offen"), texts, {});
    EXPECT_FALSE(cleared.acceptance.retention);
    EXPECT_EQ(cleared.acceptance.warrantyYears, 3);
}

TEST(AcceptanceFormWarranty, TheEndFollowsTypedYearsOrTheBasis)
{
    AcceptanceData vob;
    struct Case {
        const char* years;
        ZarnDateTime end;
    };
    // From 3 February 2025 the default vob adds four years and a typed "2" adds two. Text that is
    // no number counts as nothing typed, so "x" ends in 2029 like the empty field.
    for (const Case& c : {Case{"", ZarnDateTime::local(2029, 2, 3)}, Case{"2", ZarnDateTime::local(2027, 2, 3)},
                          Case{"x", ZarnDateTime::local(2029, 2, 3)}})
        EXPECT_EQ(AcceptanceForm::warrantyEnd(vob, day, QString::fromUtf8(c.years)).date(), c.end.date()) << c.years;
    AcceptanceData oenorm;
    oenorm.basis = AcceptanceBasis::oenorm;
    // Three years after 29 February 2024 would be 29 February 2027, a day that does not exist, so
    // the end moves on to 1 March.
    EXPECT_EQ(ZarnFormat::date(AcceptanceForm::warrantyEnd(oenorm, ZarnDateTime::local(2024, 2, 29), "")),
              "01.03.2027");
    // A warranty start of its own replaces the acceptance day as the base: 1 May 2025 plus one
    // typed year.
    oenorm.warrantyStart = ZarnDateTime::local(2025, 5, 1);
    EXPECT_EQ(ZarnFormat::date(AcceptanceForm::warrantyEnd(oenorm, day, "1")), "01.05.2026") << "the start wins";
    EXPECT_EQ(AcceptanceForm::warrantyHint(AcceptanceBasis::oenorm),
              "Vorschlag ÖNORM B 2110: 3 Jahre – Vertrag prüfen");
}

TEST(AcceptanceFormCompany, TitleProposalsAndOfferedNames)
{
    struct Case {
        const char* title;
        const char* trade;
        AcceptanceBasis basis;
        std::optional<QString> proposed;
    };
    // The trade names the proposal, and the company steps in when the trade is empty. An earlier
    // "Abnahme …" title may be replaced, while a title of another kind is left alone, which
    // nullopt signals.
    for (const Case& c : {
             Case{"Abnahmeprotokoll", "Fliesenarbeiten", AcceptanceBasis::vob,
                  QStringLiteral("Abnahme Fliesenarbeiten")},
             Case{"", "", AcceptanceBasis::vob, QStringLiteral("Abnahme Holzbau Gruber")},
             Case{"Abnahme Estrich", "Fliesen", AcceptanceBasis::vob, QStringLiteral("Abnahme Fliesen")},
             Case{"Mängelbegehung Haus B", "Fliesen", AcceptanceBasis::vob, std::nullopt},
             Case{"Abnahmeprotokoll", "Holzbau", AcceptanceBasis::oenorm, QStringLiteral("Übernahme Holzbau")},
             Case{"Übernahmeprotokoll", "Holzbau", AcceptanceBasis::oenorm, std::nullopt},
         })
        EXPECT_EQ(AcceptanceForm::proposedTitle(QString::fromUtf8(c.title), QString::fromUtf8(c.trade),
                                                QStringLiteral("Holzbau Gruber"), c.basis),
                  c.proposed)
            << c.title;

    ProjectCompany first;
    first.company.name = QStringLiteral("Holzbau Gruber");
    first.contactName = QStringLiteral("Anna Gruber");
    // Same company name with another contact and a trade, so both entries meet under one key.
    ProjectCompany later = first;
    later.contactName = QStringLiteral("Max Gruber");
    later.trade = Trade{};
    later.trade->name = QStringLiteral("Holzbau");
    ProjectIssue named = issue("i1", ProjectIssueKind::defect, 1, ProjectIssueStatus::open, " Maler Huber ");
    named.trade = QStringLiteral("Maler");
    // Names come from the project companies and from the issues, trimmed before they become keys.
    // The second issue carries no trade and must not blank what is already known about Holzbau
    // Gruber.
    const auto map = AcceptanceForm::companies(
        {first, later}, {named, issue("i2", ProjectIssueKind::task, 2, ProjectIssueStatus::open, "Holzbau Gruber")});
    EXPECT_EQ(map.value("Holzbau Gruber").contact, "Max Gruber");
    EXPECT_EQ(map.value("Holzbau Gruber").trade, "Holzbau");
    EXPECT_EQ(map.value("Maler Huber").trade, "Maler");
    EXPECT_EQ(AcceptanceForm::offeredCompanies(map, ""), (QStringList{"Holzbau Gruber", "Maler Huber"}));
    // The search trims, ignores case and matches inside the name: "hub" is found in "Maler Huber".
    EXPECT_EQ(AcceptanceForm::offeredCompanies(map, " HUB "), QStringList{"Maler Huber"});
}

TEST(AcceptanceFormDefects, CandidatesFollowTheCompanyAndTheTicks)
{
    // Deliberately out of number order, so that a sorted result cannot come from the input order.
    const QList<ProjectIssue> issues = {
        issue("d3", ProjectIssueKind::defect, 3, ProjectIssueStatus::open, "Holzbau Gruber"),
        issue("t1", ProjectIssueKind::task, 1, ProjectIssueStatus::open, "Holzbau Gruber"),
        issue("d1", ProjectIssueKind::defect, 1, ProjectIssueStatus::open),
        issue("d2", ProjectIssueKind::defect, 2, ProjectIssueStatus::done),
        issue("d4", ProjectIssueKind::defect, 4, ProjectIssueStatus::closed, "Holzbau Gruber"),
    };
    // With no company chosen, open defects of all companies are offered by number; the task and
    // the finished defects drop out.
    EXPECT_EQ(ids(AcceptanceForm::candidates(issues, {}, "")), (QStringList{"d1", "d3"}));
    // A ticked issue stays listed even when it is done, otherwise it could not be unticked.
    EXPECT_EQ(ids(AcceptanceForm::candidates(issues, {"d2"}, "")), (QStringList{"d1", "d2", "d3"}));
    const QStringList gruber = ids(AcceptanceForm::candidates(issues, {}, " Holzbau Gruber "));
    // For a chosen company its open tasks count too, while the closed d4 and d1, which names no
    // company, are left out. The order is not part of this check.
    EXPECT_EQ(gruber.size(), 2);
    EXPECT_TRUE(gruber.contains("t1") && gruber.contains("d3"));
    // The company is trimmed but compared with its case, unlike the search in offeredCompanies.
    EXPECT_TRUE(AcceptanceForm::candidates(issues, {}, "holzbau gruber").isEmpty());
    EXPECT_EQ(AcceptanceForm::noCandidatesText("holzbau gruber"), "Keine offenen Mängel für holzbau gruber.");
    EXPECT_EQ(AcceptanceForm::noCandidatesText(" "), "Firma wählen, um ihre offenen Mängel zu sehen.");

    EXPECT_EQ(AcceptanceForm::linkedText(0), "Keine Mängel verbunden.");
    EXPECT_EQ(AcceptanceForm::linkedText(1), "1 Mangel im Protokoll");
    EXPECT_EQ(AcceptanceForm::linkedText(2), "2 Mängel im Protokoll");
    // An empty text stands for nothing to take over.
    EXPECT_EQ(AcceptanceForm::takeOverText(0), "");
    EXPECT_EQ(AcceptanceForm::takeOverText(1), "Offenen Mangel übernehmen");
    EXPECT_EQ(AcceptanceForm::takeOverText(2), "Alle 2 offenen übernehmen");
    // Company, status and deadline are joined in this order.
    EXPECT_EQ(AcceptanceForm::candidateDetails(
                  issue("x", ProjectIssueKind::defect, 5, ProjectIssueStatus::waiting, "Bau AG", day)),
              "Bau AG · Wartet · Frist 03.02.2025");
}

TEST(AcceptanceFormDefects, TheDeadlineGoesToLinkedOpenIssuesWithoutOne)
{
    AcceptanceProtocol acceptance;
    acceptance.protocol = protocol();
    acceptance.protocol.title = QStringLiteral("Abnahme Fliesenarbeiten");
    // One id for each case: open without a date, already dated, done, and an id that matches no
    // issue in the list. Just the first may receive the deadline.
    acceptance.issueIds = {"free", "due", "done", "missing"};
    const QList<ProjectIssue> issues = {
        issue("due", ProjectIssueKind::defect, 2, ProjectIssueStatus::open, {}, ZarnDateTime::local(2025, 3, 10)),
        issue("free", ProjectIssueKind::defect, 1, ProjectIssueStatus::open),
        issue("done", ProjectIssueKind::defect, 3, ProjectIssueStatus::done),
        issue("unlinked", ProjectIssueKind::defect, 4, ProjectIssueStatus::open),
    };
    const ZarnDateTime now = ZarnDateTime::utc(2025, 2, 3, 10);
    EXPECT_TRUE(AcceptanceForm::deadlineUpdates(issues, acceptance, "Anna", now).isEmpty()) << "no deadline";
    acceptance.acceptance.defectDeadline = ZarnDateTime::local(2025, 3, 31);
    const QList<AcceptanceDeadlineUpdate> updates = AcceptanceForm::deadlineUpdates(issues, acceptance, "Anna", now);
    // Stops here on a wrong count, because the checks below index into the list.
    ASSERT_EQ(updates.size(), 1);
    // The update holds a changed copy; the const list keeps "free" without a date, so the last
    // call below finds it again.
    EXPECT_EQ(updates[0].issue.id, "free");
    EXPECT_EQ(updates[0].issue.dueAt->date(), QDate(2025, 3, 31));
    EXPECT_EQ(updates[0].issue.updatedBy, "Anna");
    EXPECT_EQ(updates[0].action, "Frist aus Abnahme");
    EXPECT_EQ(updates[0].details, "Frist 31.03.2025 aus „Abnahme Fliesenarbeiten“");
    acceptance.acceptance.basis = AcceptanceBasis::oenorm;
    // The action text takes its word from the basis, so switching to oenorm changes it.
    EXPECT_EQ(AcceptanceForm::deadlineUpdates(issues, acceptance, "Anna", now)[0].action, "Frist aus Übernahme");
}

class AcceptanceFormPdfTest : public ZarnDatabaseFixture {};

TEST_F(AcceptanceFormPdfTest, ThePdfGoesIntoTheProjectFolderUnderItsName)
{
    // The project comes first because the issue added next belongs to it.
    ZarnTestDatabase::insertProject("p1");
    const ProjectIssue defect = ZarnIssueFixture::add("p1", ProjectIssueKind::defect, "Fuge offen");
    AcceptanceProtocol acceptance;
    acceptance.protocol = protocol();
    acceptance.protocol.title = QStringLiteral("Übernahme Holzbau");
    acceptance.acceptance.basis = AcceptanceBasis::oenorm;
    acceptance.acceptance.company = QStringLiteral(" Holzbau Gruber ");
    acceptance.issueIds = {defect.id};
    // Built from project number, protocol word of the basis, trimmed company and ISO date; the
    // title plays no part. The blank inside the company name survives here and becomes an
    // underscore in the file name that createPdf writes.
    EXPECT_EQ(AcceptanceForm::pdfName(acceptance, "P-12"), "P-12_Übernahmeprotokoll_Holzbau Gruber_2025-02-03");
    ProjectIssueRepository issues;
    // The protocol holds just issue ids, so the repository is handed over to look up their texts
    // for the PDF.
    const ReportRunFile file = AcceptanceForm::createPdf(acceptance, "Wien", "Neubau", "P-12", issues);
    EXPECT_EQ(QFileInfo(file.path).absoluteFilePath(),
              QFileInfo(ZarnDatabase::instance().dataDirectory() +
                        "/Berichte/P-12/P-12_Übernahmeprotokoll_Holzbau_Gruber_2025-02-03.pdf")
                  .absoluteFilePath());
    EXPECT_EQ(file.fileName, "P-12_Übernahmeprotokoll_Holzbau_Gruber_2025-02-03.pdf");
    // Reading the PDF needs an external tool. Path and name are checked before this point, so they
    // are covered even where it is not installed.
    if (!ZarnPdfTools::available({"pdftotext"}))
        GTEST_SKIP() << "pdftotext fehlt";
    const QString text = ZarnPdfTools::text(file.path);
    EXPECT_TRUE(text.contains("Übernahmeprotokoll")) << text.toStdString();
    // The title of the linked issue appears in the text, which shows that its id was resolved.
    EXPECT_TRUE(text.contains("Fuge offen"));
}
