/*
 * Checks the two stages behind a defect report: the loader, which picks, sorts and enriches the
 * issues, and the PDF builder, which lays out the resulting entries. Tests store issues,
 * attachments and comments through the fixture, load them with chosen options and either inspect
 * the entries or pass them on to the builder. Plan excerpts reach the loader through a callback,
 * so a test can plug in a stub or the real renderer. Finished PDFs are written to disk and read
 * back with the poppler tools; where these are missing, that part is skipped. A fixed time stands
 * in for today, as due dates are judged against it.
 */
#include "core/reports/defect_report.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/diagnostics/error_log.h"
#include "core/reports/plan_excerpt_renderer.h"
#include "core/reports/report_pdf_kit.h"
#include "support/database_fixture.h"
#include "support/issue_fixture.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/photo_fixture.h"
#include "support/test_env.h"
#include "support/test_ids.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using ZarnTestIds::project;
// Mid-morning on purpose for the due date checks: midnight of the same day is already past, yet
// must not count as overdue.
const ZarnDateTime now = ZarnDateTime::local(2025, 3, 12, 10, 30);

class DefectReportTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject(project);
    }

    // Fills in the project and supplies defaults, so a test names just the properties it is about.
    // The returned issue carries the id and number that later checks compare with.
    ProjectIssue add(ProjectIssueKind kind, const QString& title, ProjectIssueStatus status = ProjectIssueStatus::open,
                     const QString& company = {}, QList<ProjectIssueLocation> locations = {},
                     std::optional<ZarnDateTime> due = std::nullopt)
    {
        return ZarnIssueFixture::add(project, kind, title, status, company, std::move(locations), due);
    }

    ProjectIssueRepository issues;
};

// The revision travels in label, while the plan number goes into the payload and only if one is
// given. The id is derived from path and x alone, so two pins on one plan need different x values
// to get different ids.
ProjectIssueLocation pin(const QString& planPath, double x, double y, const QString& revision = {},
                         const QString& number = {})
{
    ProjectIssueLocation location;
    location.id = QStringLiteral("loc-") + QString::number(qHash(planPath + QString::number(x)));
    location.sourceType = QStringLiteral("plan");
    location.planPath = planPath;
    location.x = x;
    location.y = y;
    location.label = revision;
    if (!number.isEmpty())
        location.payload["planNumber"] = ZarnJson::str(number);
    return location;
}

// A small picture that really decodes, for tests in which the number of photos matters and not
// their content.
QByteArray png()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Uses EXPECT because the ASSERT macros return without a value and don't compile in a function
// that returns one. The file is closed when it goes out of scope, so its content is complete
// before the caller uses the path.
QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("f")) + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The tools read files, not memory, so the bytes are stored first. A caller that also wants
// metadata or the image list gets the path of that same file through the second argument.
QString pdfText(const QByteArray& pdf, QString* path = nullptr)
{
    const QString file = writeFile(QStringLiteral("bericht.pdf"), pdf);
    if (path)
        *path = file;
    return ZarnPdfTools::text(file);
}

// True only if the three programs are all there, so a test can use any of them after one check.
bool tools()
{
    return ZarnPdfTools::available({"pdftotext", "pdfinfo", "pdfimages"});
}

} // namespace

// A specific MIME type decides: "scan" counts as an image without any extension. With an empty
// type or application/octet-stream the extension decides, whatever its case, as with X.PNG and
// b.JPG. HEIC is refused although its type begins with image/.
TEST(DefectReportLoaderImage, ImagesByMimeTypeElseByExtension)
{
    struct Case {
        const char* name;
        const char* mime;
        bool image;
    };
    for (const Case& c : {Case{"x.HEIC", "image/heic", false}, Case{"X.PNG", "", true}, Case{"a.jpeg", "", true},
                          Case{"scan", "image/webp", true}, Case{"plan.pdf", "application/pdf", false},
                          Case{"b.JPG", "application/octet-stream", true}})
        EXPECT_EQ(DefectReportLoader::isImage(QString::fromUtf8(c.name), QString::fromUtf8(c.mime)), c.image) << c.name;
}

// Due dates are compared by day. With now at 10:30 on 12 March, 23:59 on the 11th is overdue,
// while 0:00 on the 12th is not, although it lies more than ten hours back. A done issue isn't
// overdue even with yesterday's date.
TEST(DefectReportPdfStatus, OverdueFromTheDayBeforeTodayAndTheColours)
{
    ProjectIssue issue;
    issue.kind = ProjectIssueKind::defect;
    const ZarnDateTime yesterday = ZarnDateTime::local(2025, 3, 11, 23, 59);
    const ZarnDateTime today = ZarnDateTime::local(2025, 3, 12, 0, 0);
    struct Case {
        ProjectIssueStatus status;
        std::optional<ZarnDateTime> due;
        bool overdue;
        QColor colour;
    };
    const QColor red(0xC9, 0x3C, 0x3C);
    // Red alone doesn't mean overdue: an open issue is red anyway, whereas a waiting one turns
    // from amber to red when its day has passed.
    for (const Case& c : {Case{ProjectIssueStatus::waiting, yesterday, true, red},
                          Case{ProjectIssueStatus::waiting, today, false, QColor(0xA8, 0x6A, 0x0C)},
                          Case{ProjectIssueStatus::review, std::nullopt, false, QColor(0x16, 0x77, 0xD2)},
                          Case{ProjectIssueStatus::open, today, false, red},
                          Case{ProjectIssueStatus::done, yesterday, false, ReportPdfKit::green()}}) {
        // The one issue is reused, so status and due date are both set on each pass; otherwise a
        // date from the case before would carry over.
        issue.status = c.status;
        issue.dueAt = c.due;
        EXPECT_EQ(DefectReportPdf::isOverdue(issue, now), c.overdue) << int(c.status);
        EXPECT_EQ(DefectReportPdf::statusColor(issue, now), c.colour) << int(c.status);
    }
}

TEST_F(DefectReportTest, LoaderFiltersSortsAndPreparesEntries)
{
    // Added first but expected last in the full list: defects come before tasks, regardless of
    // when they were stored.
    add(ProjectIssueKind::task, QStringLiteral("Aufgabe"), ProjectIssueStatus::open, QStringLiteral("Muster Bau AG"));
    add(ProjectIssueKind::rfi, QStringLiteral("Frage"), ProjectIssueStatus::open, QStringLiteral("Muster Bau AG"));
    // The second location, on /a.pdf, is a probe. If the loader used more than the first one, a
    // third excerpt request would turn up below.
    const ProjectIssue first =
        add(ProjectIssueKind::defect, QStringLiteral("Riss"), ProjectIssueStatus::open, QStringLiteral("Muster Bau AG"),
            {pin(QStringLiteral("/b.pdf"), 10, 20, QStringLiteral(" B "), QStringLiteral("A-101")),
             pin(QStringLiteral("/a.pdf"), 1, 2)});
    add(ProjectIssueKind::defect, QStringLiteral("Fuge"), ProjectIssueStatus::done, QStringLiteral("Muster Bau AG"),
        {pin(QStringLiteral("/a.pdf"), 5, 6)});
    // Differs from the wanted firm only in case and must stay out of both results: the firm is
    // matched exactly after trimming.
    add(ProjectIssueKind::defect, QStringLiteral("Klein"), ProjectIssueStatus::open, QStringLiteral("muster bau ag"));
    // Has a plan path but no y. The entry stays in the report, without an excerpt request and
    // without a plan text.
    ProjectIssueLocation noPosition = pin(QStringLiteral("/c.pdf"), 0, 0);
    noPosition.y.reset();
    add(ProjectIssueKind::defect, QStringLiteral("Ohne Lage"), ProjectIssueStatus::inProgress,
        QStringLiteral("Muster Bau AG"), {noPosition});

    QList<DefectReportExcerptRequest> requests;
    QStringList progress;
    DefectReportLoader loader(
        issues,
        [&](const DefectReportExcerptRequest& request) -> std::optional<QByteArray> {
            // Records what the loader asks for and returns nothing for completed issues. That
            // covers an excerpt that can't be produced: the entry remains, just without a picture.
            requests.append(request);
            return request.completed ? std::nullopt : std::optional<QByteArray>(QByteArray("jpeg"));
        },
        [&](const QString& text) { progress.append(text); });

    DefectReportOptions options;
    options.company = QStringLiteral(" Muster Bau AG ");
    options.planExcerpts = true;
    QStringList titles;
    for (const DefectReportEntry& entry : loader.load(project, options))
        titles.append(entry.issue.title);
    // Fuge is done, Aufgabe is a task, Frage an RFI and Klein belongs to another spelling of the
    // firm, which leaves two of the six.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Riss"), QStringLiteral("Ohne Lage")}));

    options.includeDone = true;
    options.includeTasks = true;
    // The first load has already called both callbacks, so the lists are emptied to count the
    // second load alone.
    requests.clear();
    progress.clear();
    const QList<DefectReportEntry> entries = loader.load(project, options);
    titles.clear();
    for (const DefectReportEntry& entry : entries)
        titles.append(entry.issue.title);
    // The RFI is still missing with tasks and done entries switched on, as no option used here
    // lets it in.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Riss"), QStringLiteral("Fuge"), QStringLiteral("Ohne Lage"),
                                   QStringLiteral("Aufgabe")}));
    // Sorted by plan path; the first plan location only; the number without zeros.
    ASSERT_EQ(requests.size(), 2);
    // Requests follow the plan path, not the entry order: Fuge on /a.pdf comes before Riss on
    // /b.pdf. Its label 2 also shows that defects have their own numbering, because a task and an
    // RFI were stored earlier.
    EXPECT_EQ(requests[0].planPath, QStringLiteral("/a.pdf"));
    EXPECT_EQ(requests[0].label, QStringLiteral("2"));
    EXPECT_TRUE(requests[0].completed);
    EXPECT_EQ(requests[1].planPath, QStringLiteral("/b.pdf"));
    EXPECT_EQ(requests[1].label, QString::number(first.number));
    EXPECT_EQ(progress,
              (QStringList{QStringLiteral("Planausschnitte 1 von 2"), QStringLiteral("Planausschnitte 2 von 2")}));
    // The revision was stored as " B " and is trimmed before it is joined to the plan number.
    EXPECT_EQ(entries[0].plan, QStringLiteral("A-101 · Rev B"));
    EXPECT_EQ(entries[0].excerpt, QByteArray("jpeg"));
    EXPECT_FALSE(entries[1].excerpt);
    EXPECT_TRUE(entries[2].plan.isEmpty());

    // The selection narrows the other filters further: of the four entries only the one with this
    // id is left.
    options.onlyIssueIds = QSet<QString>{first.id};
    EXPECT_EQ(loader.load(project, options).size(), 1);
}

// Two attachments that aren't usable pictures and seven that are give six photos, so the limit
// counts pictures and not attachments. Of six comments the oldest is dropped and the newest comes
// first.
TEST_F(DefectReportTest, LoaderTakesSixPhotosAndFiveComments)
{
    const ProjectIssue issue = add(ProjectIssueKind::defect, QStringLiteral("Riss"));
    issues.addAttachment(issue, writeFile(QStringLiteral("plan.pdf"), "%PDF"), QStringLiteral("T"));
    issues.addAttachment(issue, writeFile(QStringLiteral("x.HEIC"), "heic"), QStringLiteral("T"));
    for (int i = 0; i < 7; ++i)
        issues.addAttachment(issue, writeFile(QStringLiteral("X%1.PNG").arg(i), png()), QStringLiteral("T"));
    for (int i = 1; i <= 6; ++i) {
        issues.addComment(issue.id, QStringLiteral("Kommentar %1").arg(i), QStringLiteral("Anna"));
        // The newest comment is expected first below, so comments sharing one timestamp would
        // leave that order open.
        QThread::usleep(2);
    }
    // Without an excerpt callback the loader still works, as long as the options don't ask for
    // excerpts.
    DefectReportLoader loader(issues, {});
    DefectReportOptions options;
    // Photos are off by default, so the same issue loads without any until the option is set.
    EXPECT_TRUE(loader.load(project, options)[0].photos.isEmpty());
    options.photos = true;
    options.history = true;
    const DefectReportEntry entry = loader.load(project, options)[0];
    EXPECT_EQ(entry.photos.size(), 6);
    ASSERT_EQ(entry.comments.size(), 5);
    EXPECT_EQ(entry.comments[0].body, QStringLiteral("Kommentar 6"));
    EXPECT_EQ(entry.comments[0].author, QStringLiteral("Anna"));
    EXPECT_TRUE(entry.comments[0].at);
}

// Eight attachments, one of them broken, leave seven drawable pictures for six places. Kept are
// kamera.jpg, flach.jpg and four of the five PNGs. The two large pictures share their pixel size
// but are treated differently: the first is reduced to 1600 x 1200, the second passes through the
// loader byte for byte.
TEST_F(DefectReportTest, CameraPhotosAreKeptAndPicturesThatCannotBeDrawnTakeNoPlace)
{
    const ProjectIssue issue = add(ProjectIssueKind::defect, QStringLiteral("Riss"));
    issues.addAttachment(issue, writeFile(QStringLiteral("kaputt.jpg"), QByteArray(5000, 'x')), QStringLiteral("T"));
    issues.addAttachment(issue,
                         writeFile(QStringLiteral("kamera.jpg"), ZarnPhotoFixture::flatJpeg(8000, 6000, 1000000)),
                         QStringLiteral("T"));
    const QByteArray flat = ZarnPhotoFixture::flatJpeg(8000, 6000);
    issues.addAttachment(issue, writeFile(QStringLiteral("flach.jpg"), flat), QStringLiteral("T"));
    for (int i = 0; i < 5; ++i)
        issues.addAttachment(issue, writeFile(QStringLiteral("X%1.PNG").arg(i), png()), QStringLiteral("T"));
    // Has to come before the load, since that is when the omitted photo is logged.
    ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
    DefectReportOptions options;
    options.photos = true;
    const QList<DefectReportEntry> entries = DefectReportLoader(issues, {}).load(project, options);
    ASSERT_EQ(entries.size(), 1);
    const QList<QByteArray>& photos = entries[0].photos;
    ASSERT_EQ(photos.size(), 6);
    // The broken picture takes none of the six places.
    EXPECT_EQ(QImage::fromData(photos[0]).size(), QSize(1600, 1200));
    EXPECT_EQ(photos[1], flat);
    // The message names just the broken file. The PNG beyond the limit of six isn't reported as
    // left out.
    const QString log = ErrorLog::current()->tail().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("Mängelbericht M-0001: 1 Foto ausgelassen: kaputt.jpg")))
        << log.toStdString();

    if (!tools())
        GTEST_SKIP() << "poppler-utils fehlen";
    QString path;
    pdfText(DefectReportPdf::build(QStringLiteral("Paula Planer"), now, entries, options, QString(),
                                   QStringLiteral("Neubau"), QStringLiteral("24-001"), QStringLiteral("Alle Firmen")),
            &path);
    // Looks at the pixel sizes inside the PDF. The picture the loader left alone is reduced on the
    // way into the document: 8000 x 6000 scaled to a width of 4096 gives 3072 in height.
    const QString images = ZarnPdfTools::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).out;
    EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral("image\\s+1600\\s+1200\\s"))))
        << images.toStdString();
    EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral("image\\s+4096\\s+3072\\s"))))
        << images.toStdString();
}

TEST_F(DefectReportTest, PdfWithOverviewTablesEntriesExcerptAndMetadata)
{
    if (!tools())
        GTEST_SKIP() << "poppler-utils fehlen";
    const QString plan = ZarnTestEnv::freshDir(QStringLiteral("plan")) + QStringLiteral("/A-101.pdf");
    ASSERT_TRUE(ZarnPdfFixture::write(plan, {{QSizeF(595, 842), {}}}));
    // Entry 1 is waiting and was due the day before, entry 2 is waiting and due today, and the
    // other 83 are open without a date. Just one of the 85 should therefore be overdue. Only entry
    // 1 has a plan position.
    for (int i = 1; i <= 85; ++i) {
        const bool late = i == 1;
        const bool today = i == 2;
        add(ProjectIssueKind::defect, QStringLiteral("Mangel %1").arg(i),
            late || today ? ProjectIssueStatus::waiting : ProjectIssueStatus::open, QStringLiteral("Muster Bau AG"),
            i == 1 ? QList<ProjectIssueLocation>{pin(plan, 308, 408, QStringLiteral("B"), QStringLiteral("A-101"))}
                   : QList<ProjectIssueLocation>{},
            late    ? std::optional(ZarnDateTime::local(2025, 3, 11))
            : today ? std::optional(now)
                    : std::nullopt);
    }
    const ProjectIssue first = issues.list(project)[0];
    for (int i = 1; i <= 6; ++i)
        issues.addComment(first.id, QStringLiteral("Notiz %1").arg(i), QStringLiteral("Anna"));

    PlanExcerptRenderer renderer;
    // The renderer is captured by reference, so it must stay alive and undisposed until load() has
    // returned.
    DefectReportLoader loader(issues, [&](const DefectReportExcerptRequest& r) {
        return renderer.render(r.planPath, r.x, r.y, r.label, PlanExcerptRenderer::pinColor(r.completed));
    });
    DefectReportOptions options;
    options.planExcerpts = true;
    options.history = true;
    const QList<DefectReportEntry> entries = loader.load(project, options);
    // Possible at this point because the entries hold their excerpts as bytes, so building the PDF
    // doesn't need the renderer.
    renderer.dispose();
    ASSERT_EQ(entries.size(), 85);
    ASSERT_TRUE(entries[0].excerpt);

    QString path;
    const QString text = pdfText(DefectReportPdf::build(QStringLiteral("Paula Planer"), now, entries, options,
                                                        QStringLiteral("Vaduz"), QStringLiteral("Neubau"),
                                                        QStringLiteral("24-001"), QStringLiteral("Alle Firmen")),
                                 &path);
    // Three tables of 40, 40 and 5; a table that runs over a page break repeats its header there.
    EXPECT_GE(text.count(QStringLiteral("Titel")), 3);
    // Extracted text has the figures in one line and their captions in the next; simplified()
    // joins them. The waiting entries count as open: 83 + 2 = 85. The overdue one is included
    // there and counted once more under its own caption.
    EXPECT_TRUE(
        text.simplified().contains(QStringLiteral("85 85 0 1 0 Einträge Offen In Bearbeitung Überfällig Erledigt")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Wartet (überfällig)")));
    EXPECT_TRUE(text.contains(QStringLiteral("Wartet · überfällig")));
    // The two wordings checked above account for both hits. The caption "Überfällig" isn't
    // counted, because count() distinguishes upper and lower case. If entry 2 were taken as
    // overdue, the number would rise.
    EXPECT_EQ(text.count(QStringLiteral("überfällig")), 2) << "due today is not overdue";
    EXPECT_TRUE(text.contains(QStringLiteral("PLANAUSSCHNITT")));
    EXPECT_TRUE(text.contains(QStringLiteral("A-101 · Rev B")));
    EXPECT_TRUE(text.contains(QStringLiteral("VERLAUF")));
    // With six notes and room for five, Notiz 2 is the oldest one that still appears.
    EXPECT_TRUE(text.contains(QStringLiteral("Notiz 2")));
    EXPECT_FALSE(text.contains(QStringLiteral("Notiz 1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Mängelbericht")));
    EXPECT_EQ(ZarnPdfTools::info(path, QStringLiteral("Title")), QStringLiteral("Mängelbericht 24-001"));
    EXPECT_EQ(ZarnPdfTools::info(path, QStringLiteral("Author")), QStringLiteral("Paula Planer"));
    EXPECT_EQ(ZarnPdfTools::info(path, QStringLiteral("Creator")), QStringLiteral("ZARNOVA"));
    const QString images = ZarnPdfTools::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).out;
    EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral("image\\s+1200\\s+462\\s")))) << images.toStdString();

    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("maengel"));
    // 85 entries split into 40 + 40 + 5. Exactly 40 must fit into one table, with no empty second
    // one after it.
    EXPECT_EQ(DefectReportPdf::overviewTables(kit, entries, now).size(), 3);
    EXPECT_EQ(DefectReportPdf::overviewTables(kit, entries.mid(0, 40), now).size(), 1);
}

TEST_F(DefectReportTest, OneFirmWithConfirmationAndAnEmptyReport)
{
    if (!tools())
        GTEST_SKIP() << "poppler-utils fehlen";
    CompanyProfile profile;
    profile.name = QStringLiteral("Planbüro Rhein AG");
    profile.userName = QStringLiteral("Paula Planer");
    // Saved before the PDF is built, because the closing lines expected below contain the firm
    // from this profile.
    CompanyProfileRepository().save(profile);
    add(ProjectIssueKind::defect, QStringLiteral("Riss"), ProjectIssueStatus::done, QStringLiteral("Muster Bau AG"));
    DefectReportOptions options;
    // Needed because the only entry is done and would otherwise not be loaded.
    options.includeDone = true;
    options.company = QStringLiteral("Muster Bau AG");
    options.confirmation = true;
    options.introText = QStringLiteral("  Bitte beheben Sie die Mängel.  ");
    const QList<DefectReportEntry> entries = DefectReportLoader(issues, {}).load(project, options);
    ASSERT_EQ(entries.size(), 1);
    // Line breaks depend on the layout, so simplified() turns them into single spaces and the
    // expected phrases can span several lines.
    const QString letter = pdfText(DefectReportPdf::build(QStringLiteral("Paula Planer"), now, entries, options, {},
                                                          QStringLiteral("Neubau"), QStringLiteral("24-001"),
                                                          QStringLiteral("Firma: Muster Bau AG")))
                               .simplified();
    for (const char* expected : {"Bitte beheben Sie die Mängel.", "Freundliche Grüße Paula Planer Planbüro Rhein AG",
                                 "Behebung bestätigt – Muster Bau AG", "Die oben aufgeführten Mängel wurden behoben.",
                                 "ORT, DATUM", "UNTERSCHRIFT / FIRMENSTEMPEL"})
        EXPECT_TRUE(letter.contains(QString::fromUtf8(expected))) << expected << "\n" << letter.toStdString();

    // Keeps the options, including the confirmation, and passes no entries. An empty report has no
    // confirmation block, as there is nothing whose repair could be confirmed.
    const QString empty = pdfText(DefectReportPdf::build(QStringLiteral("Paula Planer"), now, {}, options, {},
                                                         QStringLiteral("Neubau"), QStringLiteral("24-001"), {}))
                              .simplified();
    EXPECT_TRUE(empty.contains(QStringLiteral("Keine Einträge für diesen Umfang.")));
    // The introduction says "beheben" and so can't trigger this check, which is case-sensitive and
    // looks for "Behebung".
    EXPECT_FALSE(empty.contains(QStringLiteral("Behebung")));
    // The key figures are printed for an empty report too, as five zeros rather than left out.
    EXPECT_TRUE(empty.contains(QStringLiteral("0 0 0 0 0 Einträge Offen In Bearbeitung Überfällig Erledigt")))
        << empty.toStdString();
}
