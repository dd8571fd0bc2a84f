/*
 * Checks the acceptance protocol on two levels: the wording, colours and entry selection straight
 * from AcceptanceReport, and the finished PDF through its extracted text, metadata and rendered
 * pixels. The PDF tests build an acceptance in memory, turn it into bytes with build, store them
 * with write and hand the path to the poppler tools. Defects reach a report as database issues:
 * add creates them, their ids go into issueIds, and loadEntries turns those ids into the entries
 * that build receives. The tests that read PDFs are skipped when the tools are absent.
 */
#include "core/reports/acceptance_report.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/pdf/pdf_engine.h"
#include "core/reports/report_pdf_kit.h"
#include "support/database_fixture.h"
#include "support/pdf_tools.h"
#include "support/test_env.h"
#include "support/test_ids.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using ZarnTestIds::project;
// Print time handed to build. It lies a year after the protocol date of acceptanceOf, so a page
// showing 15.03.2024 must have taken it from the protocol.
const ZarnDateTime now = ZarnDateTime::local(2025, 3, 12, 10, 30);

// Fills in just enough for a report; tests add deadline, retention, names and issue ids as they
// need them. The stored type stays Abnahmeprotokoll for every basis, which lets the ÖNORM test
// prove that the printed title follows the basis instead of this string.
AcceptanceProtocol acceptanceOf(AcceptanceBasis basis, AcceptanceResult result)
{
    AcceptanceProtocol acceptance;
    acceptance.protocol.id = QStringLiteral("pr1");
    acceptance.protocol.projectId = project;
    acceptance.protocol.protocolType = QStringLiteral("Abnahmeprotokoll");
    acceptance.protocol.protocolDate = ZarnDateTime::local(2024, 3, 15);
    acceptance.acceptance.basis = basis;
    acceptance.acceptance.result = result;
    return acceptance;
}

class AcceptanceReportTest : public ZarnDatabaseFixture {
protected:
    // The base goes first because the project row is written to the database it provides. The
    // issues created later carry this project's id.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject(project);
    }

    // Goes through the repository so that the returned issue has the id an acceptance links to.
    // Status defaults to open; one test passes done to show that finished issues stay in the
    // report.
    ProjectIssue add(ProjectIssueKind kind, const QString& title, ProjectIssueStatus status = ProjectIssueStatus::open)
    {
        NewProjectIssue draft;
        draft.projectId = project;
        draft.kind = kind;
        draft.title = title;
        draft.status = status;
        draft.actor = QStringLiteral("Test");
        return issues.create(draft);
    }

    // The PDF's path; its text through pdftotext, pages first to last.
    QString write(const QByteArray& pdf)
    {
        const QString path = ZarnTestEnv::freshDir(QStringLiteral("abnahme")) + QStringLiteral("/protokoll.pdf");
        QFile file(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a QString. The local QFile closes when the function ends, so the bytes are on disk
        // before a tool opens the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        return path;
    }

    // Creates one defect per title and links them in the given order, which loadEntries keeps.
    // Basis and result of this local acceptance matter just for loading; the caller builds its PDF
    // from its own acceptance.
    QList<DefectReportEntry> entriesOf(const QStringList& titles)
    {
        AcceptanceProtocol acceptance = acceptanceOf(AcceptanceBasis::vob, AcceptanceResult::acceptedWithDefects);
        for (const QString& title : titles)
            acceptance.issueIds.append(add(ProjectIssueKind::defect, title).id);
        return AcceptanceReport::loadEntries(issues, acceptance, {});
    }

    // Constructed together with the test object, before SetUp runs, and first used after it.
    ProjectIssueRepository issues;
};

bool tools()
{
    return ZarnPdfTools::available({"pdftotext", "pdfinfo"});
}

// Whether the check box in front of the text is filled: its middle is not white.
bool ticked(const QString& pdf, const QString& text)
{
    // Finds the label, renders that page and samples one pixel where the box should be. The first
    // page with a hit decides, so the text passed in should occur first beside its box.
    const std::unique_ptr<PdfEngine> engine = PdfEngine::open(pdf, PdfEngine::Use::reader);
    for (int page = 0; page < engine->pageCount(); ++page) {
        const QList<QRectF> hits = engine->search(page, text, true);
        if (hits.isEmpty())
            continue;
        const QSizeF size = engine->pageSize(page);
        // Four pixels per page unit make the 8 unit box 32 pixels wide, which keeps the sampled
        // middle well clear of the outline.
        const double scale = 4;
        const QImage image = engine->render(page, int(size.width() * scale), int(size.height() * scale));
        // The box is 8 wide and sits 6 before the text.
        const QPointF centre(hits.first().left() - 10, hits.first().center().y());
        // 6 units of gap plus half of the 8 unit box give the 10 above: a label starting at x = 70
        // has its box centre at 60, which is pixel 240. An empty box must be pure white there;
        // another colour counts as filled.
        return image.pixelColor((centre * scale).toPoint()) != QColor(Qt::white);
    }
    // Recorded as a failure because the false below would otherwise satisfy an EXPECT_FALSE when
    // the label is missing from the page.
    ADD_FAILURE() << "not found: " << text.toStdString();
    return false;
}

} // namespace

// Needs neither database nor PDF tools, so it runs everywhere.
TEST(AcceptanceReportStatement, SentencesByResultBasisDefectsAndDeadline)
{
    // The defect count is separate from the acceptance because statement takes it as an argument;
    // issueIds stays empty in these cases.
    struct Case {
        AcceptanceBasis basis;
        AcceptanceResult result;
        const char* reason;
        std::optional<ZarnDateTime> deadline;
        qsizetype defects;
        const char* sentence;
    };
    const ZarnDateTime deadline = ZarnDateTime::local(2024, 4, 30);
    // A refusal trims its reason and drops "Grund:" when only blanks remain. With defects, a count
    // of 1 gives the singular, 3 gives the plural with its number, and 0 gives the plural without
    // one; a deadline replaces "innerhalb der angegebenen Fristen". A plain acceptance ignores the
    // deadline. ÖNORM says Übernahme and übernommen, while VOB and SIA say Abnahme and abgenommen.
    for (const Case& c : {
             Case{AcceptanceBasis::oenorm, AcceptanceResult::refused, "  Dach undicht ", std::nullopt, 2,
                  "Die Übernahme wird verweigert. Grund: Dach undicht"},
             Case{AcceptanceBasis::vob, AcceptanceResult::refused, "   ", std::nullopt, 0,
                  "Die Abnahme wird verweigert."},
             Case{AcceptanceBasis::vob, AcceptanceResult::acceptedWithDefects, "", std::nullopt, 1,
                  "Die Leistung wird abgenommen. Der nachstehend aufgeführte Mangel ist innerhalb der angegebenen "
                  "Fristen zu beheben; die Behebung ist schriftlich anzuzeigen."},
             Case{AcceptanceBasis::vob, AcceptanceResult::acceptedWithDefects, "", deadline, 3,
                  "Die Leistung wird abgenommen. Die nachstehend aufgeführten 3 Mängel sind bis 30.04.2024 zu beheben; "
                  "die Behebung ist schriftlich anzuzeigen."},
             Case{AcceptanceBasis::oenorm, AcceptanceResult::acceptedWithDefects, "", deadline, 0,
                  "Die Leistung wird übernommen. Die nachstehend aufgeführten Mängel sind bis 30.04.2024 zu beheben; "
                  "die Behebung ist schriftlich anzuzeigen."},
             Case{AcceptanceBasis::sia, AcceptanceResult::accepted, "", deadline, 0,
                  "Die Leistung wird abgenommen. Bei der Begehung wurden keine Mängel festgestellt."},
         }) {
        AcceptanceProtocol acceptance = acceptanceOf(c.basis, c.result);
        acceptance.acceptance.refusalReason = QString::fromUtf8(c.reason);
        acceptance.acceptance.defectDeadline = c.deadline;
        EXPECT_EQ(AcceptanceReport::statement(acceptance, c.defects), QString::fromUtf8(c.sentence));
    }
    EXPECT_EQ(AcceptanceReport::resultColor(AcceptanceResult::accepted), ReportPdfKit::green());
    EXPECT_EQ(AcceptanceReport::resultColor(AcceptanceResult::acceptedWithDefects), QColor(0xA8, 0x6A, 0x0C));
    EXPECT_EQ(AcceptanceReport::resultColor(AcceptanceResult::refused), QColor(0xC9, 0x3C, 0x3C));
}

TEST_F(AcceptanceReportTest, EntriesInLinkOrderWithoutRfisAndDeletedIssues)
{
    // Created as done to show that the status does not filter entries.
    const ProjectIssue first = add(ProjectIssueKind::defect, QStringLiteral("Erster"), ProjectIssueStatus::done);
    const ProjectIssue task = add(ProjectIssueKind::task, QStringLiteral("Aufgabe"));
    const ProjectIssue rfi = add(ProjectIssueKind::rfi, QStringLiteral("Frage"));
    const ProjectIssue gone = add(ProjectIssueKind::defect, QStringLiteral("Gelöscht"));
    const ProjectIssue last = add(ProjectIssueKind::defect, QStringLiteral("Letzter"));
    // Deleted after its id is known, so the acceptance below can still link to an issue that no
    // longer loads.
    issues.deleteIssue(gone);

    AcceptanceProtocol acceptance = acceptanceOf(AcceptanceBasis::vob, AcceptanceResult::acceptedWithDefects);
    int calls = 0;
    // Counts requests for plan excerpts and supplies none.
    const auto render = [&](const DefectReportExcerptRequest&) -> std::optional<QByteArray> {
        ++calls;
        return std::nullopt;
    };
    // Without linked ids the result is empty, although the project already holds issues: entries
    // come from the links, not from the project.
    EXPECT_TRUE(AcceptanceReport::loadEntries(issues, acceptance, render).isEmpty());

    // An id linked twice counts at its last place.
    acceptance.issueIds = {first.id, last.id, rfi.id, gone.id, task.id, first.id};
    // Traced through the six ids: the leading first gives way to its repeat at the end, rfi and
    // gone drop out, and last, task, first remain. A task is kept beside the defects.
    QStringList titles;
    for (const DefectReportEntry& entry : AcceptanceReport::loadEntries(issues, acceptance, render))
        titles.append(entry.issue.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Letzter"), QStringLiteral("Aufgabe"), QStringLiteral("Erster")}));
    EXPECT_EQ(calls, 0) << "no issue has a plan pin";
}

TEST_F(AcceptanceReportTest, RefusedUnderOenormSpeaksOfUebernahme)
{
    if (!tools())
        GTEST_SKIP() << "poppler-utils fehlen";
    AcceptanceProtocol acceptance = acceptanceOf(AcceptanceBasis::oenorm, AcceptanceResult::refused);
    acceptance.acceptance.refusalReason = QStringLiteral(" Dach undicht ");
    // Expected on the page as 1.500,00 €, so a retention is printed for a refused acceptance too.
    acceptance.acceptance.retention = 1500;
    const QString path =
        write(AcceptanceReport::build(acceptance, QStringLiteral("Paula Planer"), now, {}, QStringLiteral("Linz"),
                                      QStringLiteral("Neubau"), QStringLiteral("24-001")));
    // simplified turns line breaks and runs of blanks into single blanks, so a sentence matches
    // even where the page wraps it.
    const QString text = ZarnPdfTools::text(path).simplified();
    for (const char* expected :
         {"Übernahmeprotokoll", "24-001 · Neubau · Linz", "Übernahme verweigert",
          "Die Übernahme wird verweigert. Grund: Dach undicht", "Die Gewährleistung beginnt erst mit der Übernahme.",
          "DATUM DER ÜBERNAHME", "ÖNORM B 2110", "1.500,00 €", "Unterlagen noch nicht übergeben"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The blank after the word tells this heading from "Fristen, Einbehalt und Gewährleistung",
    // used once a warranty runs. A refusal starts no warranty, so both warranty dates must be
    // absent as well.
    EXPECT_TRUE(text.contains(QStringLiteral("Fristen ")));
    // The match is case-sensitive, and "Abnahme" would also catch the stored protocol type leaking
    // into title, labels or footer. "Anhang" is absent because no entries were passed.
    for (const char* absent : {"Fristen, Einbehalt", "GEWÄHRLEISTUNG AB", "GEWÄHRLEISTUNG BIS", "Abnahme", "Anhang"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent;
    EXPECT_EQ(ZarnPdfTools::info(path, QStringLiteral("Title")), QStringLiteral("Übernahmeprotokoll 24-001"));
    EXPECT_EQ(ZarnPdfTools::info(path, QStringLiteral("Author")), QStringLiteral("Paula Planer"));
}

TEST_F(AcceptanceReportTest, AReasonAndReservationsLongerThanAPageAreWrittenToTheirEnd)
{
    if (!tools())
        GTEST_SKIP() << "poppler-utils fehlen";
    AcceptanceProtocol acceptance = acceptanceOf(AcceptanceBasis::vob, AcceptanceResult::refused);
    const QString sentence = QStringLiteral("Die Abdichtung der Dachterrasse ist an mehreren Stellen undicht. ");
    // 160 repeats of 65 characters make 10,400, more than a page holds. The closing marker shows
    // whether the text was cut at a page end.
    acceptance.acceptance.refusalReason = sentence.repeated(160) + QStringLiteral("SCHLUSSDESGRUNDES");
    acceptance.acceptance.otherReservations = sentence.repeated(160) + QStringLiteral("SCHLUSSDERVORBEHALTE");
    const QString text = ZarnPdfTools::text(write(AcceptanceReport::build(
        acceptance, QStringLiteral("Paula Planer"), now, {}, {}, QStringLiteral("Neubau"), QStringLiteral("24-001"))));
    // Exactly one hit rules out both a lost ending and text printed twice after a page break. The
    // 320 further down is 2 × 160, one "undicht" per sentence of both texts. Single words are
    // counted, so the extracted text can stay unsimplified.
    EXPECT_EQ(text.count(QStringLiteral("SCHLUSSDESGRUNDES")), 1);
    EXPECT_EQ(text.count(QStringLiteral("SCHLUSSDERVORBEHALTE")), 1);
    EXPECT_EQ(text.count(QStringLiteral("undicht")), 320);
}

TEST_F(AcceptanceReportTest, DefectsWarrantySignaturesAndTheAppendixOnANewPage)
{
    if (!tools())
        GTEST_SKIP() << "poppler-utils fehlen";
    AcceptanceProtocol acceptance = acceptanceOf(AcceptanceBasis::vob, AcceptanceResult::acceptedWithDefects);
    // The blanks around company and signer must be gone in the expected "Max Muster, Muster Bau
    // AG".
    acceptance.acceptance.company = QStringLiteral(" Muster Bau AG ");
    acceptance.acceptance.contractorSigner = QStringLiteral(" Max Muster ");
    // A retention of zero is treated like none: the check below finds no "0,00" in the text. That
    // check works only while no other amount is printed, since 1.500,00 contains the same
    // characters.
    acceptance.acceptance.retention = 0;
    acceptance.acceptance.reserveKnownDefects = true;
    const QList<DefectReportEntry> entries = entriesOf({QStringLiteral("Riss im Estrich")});
    // The singular sentence and heading expected below depend on exactly one entry.
    ASSERT_EQ(entries.size(), 1);
    const QString path = write(AcceptanceReport::build(acceptance, QStringLiteral("Paula Planer"), now, entries, {},
                                                       QStringLiteral("Neubau"), QStringLiteral("24-001")));
    const QString text = ZarnPdfTools::text(path).simplified();
    // The warranty end is the protocol date plus four years, 15.03.2024 to 15.03.2028. The subject
    // of the acceptance was not filled in and prints as a dash.
    for (const char* expected :
         {"Abnahmeprotokoll · 24-001 · 15.03.2024", "Abgenommen – mit Mängeln",
          "Die Leistung wird abgenommen. Der nachstehend aufgeführte Mangel ist innerhalb der angegebenen Fristen zu "
          "beheben; die Behebung ist schriftlich anzuzeigen.",
          "Festgestellter Mangel", "Fristen, Einbehalt und Gewährleistung", "15.03.2028 (4 Jahre)",
          "Max Muster, Muster Bau AG", "Gegenstand der Abnahme –"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("0,00")));
    // One box was switched on above and the other left alone, so the pair shows that a tick
    // follows its own field.
    EXPECT_TRUE(ticked(path, QStringLiteral("Die Rechte wegen der aufgeführten Mängel")));
    EXPECT_FALSE(ticked(path, QStringLiteral("Der Anspruch auf eine vereinbarte")));

    const int pages = ZarnPdfTools::info(path, QStringLiteral("Pages")).toInt();
    // With a single page, the last page would be the whole report and the appendix checks would
    // prove nothing about a page break.
    ASSERT_GE(pages, 2);
    const QString appendix = ZarnPdfTools::text(path, pages, pages);
    EXPECT_TRUE(appendix.contains(QStringLiteral("Anhang: Mängel im Einzelnen")));
    EXPECT_TRUE(appendix.contains(QStringLiteral("Riss im Estrich")));
    // The signatures belong to the main part; finding them here would mean that the appendix did
    // not start on a fresh page.
    EXPECT_FALSE(appendix.contains(QStringLiteral("Unterschriften")));
}

TEST_F(AcceptanceReportTest, ThreeDefectsWithDeadlineAndNoDefectsAtAll)
{
    if (!tools())
        GTEST_SKIP() << "poppler-utils fehlen";
    AcceptanceProtocol acceptance = acceptanceOf(AcceptanceBasis::vob, AcceptanceResult::acceptedWithDefects);
    acceptance.acceptance.defectDeadline = ZarnDateTime::local(2024, 4, 30);
    const QList<DefectReportEntry> entries =
        entriesOf({QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei")});
    // Author and place are empty here, which build accepts.
    const QString three =
        ZarnPdfTools::text(write(AcceptanceReport::build(acceptance, {}, now, entries, {}, QStringLiteral("Neubau"),
                                                         QStringLiteral("24-001"))))
            .simplified();
    EXPECT_TRUE(three.contains(QStringLiteral("Die nachstehend aufgeführten 3 Mängel sind bis 30.04.2024 zu beheben;")))
        << three.toStdString();
    EXPECT_TRUE(three.contains(QStringLiteral("Festgestellte Mängel (3)")));

    // A company without a signer must stand alone, with no leading comma; ", Muster Bau AG" is
    // therefore among the absent strings.
    acceptance.acceptance.company = QStringLiteral("Muster Bau AG");
    acceptance.acceptance.retention.reset();
    // Same result and deadline but no entries: the sentence falls back to the plural without a
    // number, and the list of defects and the appendix disappear.
    const QString path =
        write(AcceptanceReport::build(acceptance, {}, now, {}, {}, QStringLiteral("Neubau"), QStringLiteral("24-001")));
    const QString none = ZarnPdfTools::text(path).simplified();
    EXPECT_TRUE(none.contains(QStringLiteral("Die nachstehend aufgeführten Mängel sind bis 30.04.2024")));
    EXPECT_TRUE(none.contains(QStringLiteral("AUFTRAGNEHMER Muster Bau AG"))) << none.toStdString();
    for (const char* absent : {"Festgestellte", "Anhang", ", Muster Bau AG"})
        EXPECT_FALSE(none.contains(QString::fromUtf8(absent))) << absent;
    // Without an appendix the protocol fits on one page.
    EXPECT_EQ(ZarnPdfTools::info(path, QStringLiteral("Pages")), QStringLiteral("1"));
    // Nothing listed, so nothing is reserved for it.
    EXPECT_FALSE(ticked(path, QStringLiteral("Die Rechte wegen der aufgeführten Mängel")));
}
