/*
 * Starts the probe executable as a process of its own with a list of steps on the command line,
 * and judges it by its exit code, its error text, the JSON it prints and the files it leaves
 * behind. runProbe splits the output into the one-line reports printed during the steps and the
 * indented result at the end, and returns both in a ProbeRun. Tests that build on an earlier run
 * pass the same appData folder again; otherwise a call gets a new one. A refused step leaves no
 * result, so reading the result presumes that the run succeeded.
 */
#include "core/format/zarn_json.h"
#include "core/plan/planviewer_storage.h"
#include "core/platform/detached_process.h"
#include "support/pdf_fixture.h"
#include "support/pdf_tools.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <set>

#ifndef Q_OS_WIN

// The developer probe started as a developer starts it, on a data folder of its own.
namespace {

// exitCode is -1 for a process that crashed. result stays empty if the output has no line with a
// lone "{" or if the text from there on is not valid JSON.
struct ProbeRun {
    int exitCode = -1;
    QString appData;
    std::vector<ordered_json> lines; // what it reported while the steps ran
    std::optional<ordered_json> result;
    QString error;

    // A report is recognised by a key it holds, such as "dialog", "snack" or "dump". The order of
    // printing is kept, so index 0 is the earliest. A line that was no JSON is stored as a string,
    // and contains is false for it.
    std::vector<ordered_json> linesWith(const char* key) const
    {
        std::vector<ordered_json> found;
        for (const ordered_json& line : lines)
            if (line.contains(key))
                found.push_back(line);
        return found;
    }
    // For failure messages.
    std::string report() const
    {
        std::string text = error.toStdString();
        for (const ordered_json& line : lines)
            text += line.dump() + "\n";
        return text;
    }
    ordered_json stateFile() const
    {
        // value() throws if the run gave no result. An unreadable file gives a null document, on
        // which the at() calls of the tests throw, so neither case passes unnoticed.
        QFile file(QString::fromStdString(result.value().at("stateFile").get<std::string>()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        return ZarnJson::tryParse(file.readAll()).value_or(ordered_json());
    }
};

// The default argument is evaluated anew at each call, so two calls without a folder share no
// data.
ProbeRun runProbe(const QStringList& arguments, const QString& appData = ZarnTestEnv::freshDir())
{
    ProbeRun run;
    run.appData = appData;
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // HOME and XDG of this test run
    // The program keeps its files in the folder ZARNOVA below this one, which is where the tests
    // look for them.
    env.insert(QStringLiteral("APPDATA"), appData);
    // Qt's offscreen platform draws without a display, so windows can be grabbed on a build
    // machine.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ZARNOVA_UI_TEST"), QStringLiteral("1"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(ZARN_PROBE_EXE), arguments);
    EXPECT_TRUE(probe.waitForFinished(60000));
    run.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    run.error = QString::fromUtf8(probe.readAllStandardError());
    // One JSON object a line while it runs, then the result with its two-blank indent.
    const QList<QByteArray> out = probe.readAllStandardOutput().split('\n');
    for (qsizetype i = 0; i < out.size(); ++i) {
        // A report has its whole object on one line, while the indented result opens with a line
        // that is only "{". Everything from there to the end is joined again and parsed as one
        // document, so the loop stops here.
        if (out[i] == "{") {
            run.result = ZarnJson::tryParse(out.mid(i).join('\n'));
            break;
        }
        // A line that does not parse is kept as a plain string, so that report() still shows it
        // when a test fails.
        if (!out[i].isEmpty())
            run.lines.push_back(ZarnJson::tryParse(out[i]).value_or(ordered_json(out[i].toStdString())));
    }
    return run;
}

// A plan with one rectangle far from the points the tests click, so nothing snaps.
QString plainPlan(const QString& name = QStringLiteral("plan.pdf"))
{
    // The frame's edges lie at x 20 and 575 and at y 20 and 820. The click nearest to them, at
    // (100, 150), is 80 units from the left edge.
    const QString path = ZarnTestEnv::freshDir() + QLatin1Char('/') + name;
    EXPECT_TRUE(ZarnPdfFixture::write(path, {{QSizeF(595, 842), [](QPainter& p) {
                                                  p.setPen(QPen(Qt::black, 2));
                                                  p.drawRect(QRectF(20, 20, 555, 800));
                                              }}}));
    return path;
}

std::string text(const QString& s)
{
    return s.toStdString();
}

const ordered_json& measurementsOf(const ordered_json& state, const QString& plan)
{
    // Measurements are stored under the plan's full path. The reference points into state, so the
    // caller must keep that document alive; an unknown plan throws.
    return state.at("measurementsByPlan").at(text(plan));
}

} // namespace

// The arguments are worked off in order: choose the tool, click two points, take the picture,
// clear, answer the question, undo. The state file is read after the process has ended, so it
// shows the outcome of all of them together.
TEST(ProbeProcess, ViewerDrawsWhereTheDocumentPointsAreAndAnswersTheDialogWithItsButton)
{
    const QString plan = plainPlan();
    const QString shot = ZarnTestEnv::freshDir() + QStringLiteral("/viewer.png");
    const ProbeRun run = runProbe({"viewer", "--plan", plan, "--project", "p-probe",   // plan and project
                                   "--op", "setTool:length", "--click-doc", "100,150", // a length
                                   "--click-doc", "300.5,150", "--shot", shot,         // drawn, then shot
                                   "--op", "clearAllMeasurementsForCurrentPlan",       // the question
                                   "--button", "1 löschen", "--key", "Ctrl+Z"});       // answered, undone
    ASSERT_EQ(run.exitCode, 0) << text(run.error);
    ASSERT_TRUE(run.result);

    // The clicks went through the viewer's mapping: the length lies on the document points given.
    const ordered_json state = run.stateFile();
    const ordered_json& measurements = measurementsOf(state, plan);
    ASSERT_EQ(measurements.size(), 1u) << "Ctrl+Z brought the cleared length back\n" << run.report();
    const ordered_json& length = measurements.at(0);
    EXPECT_EQ(length.at("kind"), "length");
    // The tolerance of 1 leaves room for rounding between document units and window pixels. The
    // end at 300.5 may thus come back between 299.5 and 301.5.
    EXPECT_NEAR(length.at("start").at("dx").get<double>(), 100, 1.0);
    EXPECT_NEAR(length.at("start").at("dy").get<double>(), 150, 1.0);
    EXPECT_NEAR(length.at("end").at("dx").get<double>(), 300.5, 1.0);
    EXPECT_NEAR(length.at("end").at("dy").get<double>(), 150, 1.0);

    // The question was printed before its button was pressed, then the snack of the clearing.
    const auto dialogs = run.linesWith("dialog");
    // The restored length alone would look the same if nothing had been cleared. The question and
    // the snack prove that the clearing did take place before Ctrl+Z.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].at("name"), "pv.clearMeasurements");
    const ordered_json& texts = dialogs[0].at("texts");
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), ordered_json("1 löschen")) != texts.end()) << texts.dump();
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), ordered_json("Abbrechen")) != texts.end()) << texts.dump();
    const auto snacks = run.linesWith("snack");
    // ordered_json compares the keys in their order too, so "snack" has to be printed before "ms"
    // for this to match.
    EXPECT_TRUE(std::find(snacks.begin(), snacks.end(),
                          ordered_json{{"snack", "1 Messung gelöscht. Rückgängig mit Strg+Z."}, {"ms", 1800}}) !=
                snacks.end())
        << run.report();

    // The window was grabbed at its size with the plan drawn.
    const auto shots = run.linesWith("shot");
    ASSERT_EQ(shots.size(), 1u);
    const QImage image(shot);
    // 1600 by 1000 is the window's size when no --size is given.
    EXPECT_EQ(image.size(), QSize(1600, 1000));
    EXPECT_EQ(shots[0].at("width"), 1600);
}

// One prepared answer meets two openPdf steps. The first dialog takes it and opens second.pdf, the
// second finds none left and counts as cancelled. So two plans are open at the end: the one from
// --plan and the answered one.
TEST(ProbeProcess, ViewerAnswersTheNextFileDialogAndAppliesAStateKeyThatIsSaved)
{
    const QString first = plainPlan(QStringLiteral("first.pdf"));
    const QString second = plainPlan(QStringLiteral("second.pdf"));
    const ProbeRun run = runProbe({"viewer", "--plan", first, "--answer-file", second, "--op", "openPdf", "--op",
                                   "openPdf", "--set", "showQuantityLegend=true", "--dump", "pv.documentTabs"});
    ASSERT_EQ(run.exitCode, 0) << text(run.error);
    const auto files = run.linesWith("fileDialog");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].at("answer"), text(second));
    EXPECT_TRUE(files[1].at("answer").is_null()) << "one answer serves one dialog; the next is cancelled";

    const ordered_json state = run.stateFile();
    // The paths are compared in order: the plan of the command line first, then the one opened
    // later.
    EXPECT_EQ(state.at("openPdfPaths"), (ordered_json{text(first), text(second)}));
    EXPECT_EQ(state.at("showQuantityLegend"), true);
    // Without --project the viewer's state is stored under the id "detached", and the file name is
    // derived from that.
    EXPECT_EQ(
        run.result->at("stateFile"),
        text(QDir(run.appData)
                 .filePath(QStringLiteral("ZARNOVA/") + PlanviewerStorage::stateFileName(QStringLiteral("detached")))));
    const auto dumps = run.linesWith("dump");
    ASSERT_EQ(dumps.size(), 1u);
    // Each tab: its label (the name the open dialog gave) and the revision badge.
    EXPECT_EQ(dumps[0].at("texts"), (ordered_json{"first", "REV A", "second", "REV A"}));
    // The tab bar spans the full window width.
    EXPECT_EQ(dumps[0].at("w"), 1600);
}

TEST(ProbeProcess, AWrongStepEndsWithItsGermanMessageAndExitOne)
{
    const QString plan = plainPlan();
    struct Case {
        QStringList steps;
        QString message;
    };
    // The cases form two groups. An error found while reading the arguments has no step prefix.
    // One found while running starts with "Schritt 1" and repeats the step. The comparison is by
    // prefix, because the list of known operations follows the text for "nope".
    const Case cases[] = {
        // Refused before a window opens.
        {{"--bogus", "1"}, "Unbekannter Schritt: --bogus\n"},
        {{"--click-doc", "10;20"}, "Der Schritt --click-doc erwartet „x,y“ in Dokumenteinheiten, nicht „10;20“.\n"},
        {{"--op", "nope"}, "Unbekannte Seitenoperation: nope (bekannt: "},
        {{"--key"}, "Dem Schritt --key fehlt sein Wert.\n"},
        // Refused while the steps run: the run stops there.
        {{"--set", "noSuchKey=1", "--op", "setTool:length"},
         "Schritt 1 (--set noSuchKey=1): Der Planviewer-Zustand hat keinen Schlüssel „noSuchKey“.\n"},
        {{"--op", "renameMeasurement"}, "Schritt 1 (--op renameMeasurement): Es ist keine Messung ausgewählt.\n"},
        {{"--op", "setTool:lasso"}, "Schritt 1 (--op setTool:lasso): „lasso“ ist kein Wert von PlanTool.\n"},
        {{"--module", "1"}, "Schritt 1 (--module 1): Module gibt es nur im Hauptfenster.\n"},
    };
    for (const Case& c : cases) {
        // --plan comes first in each run, yet the failing step is reported as number 1, so the
        // plan argument is not counted as a step.
        const ProbeRun run = runProbe(QStringList{"viewer", "--plan", plan} + c.steps);
        EXPECT_EQ(run.exitCode, 1) << text(c.message);
        EXPECT_TRUE(run.error.startsWith(c.message)) << text(run.error);
        EXPECT_FALSE(run.result) << "no result after a failure";
    }
}

// A --menu value of "title|entry" chooses the entry, while a title alone opens the menu and leaves
// it open. The two shots lie on either side of that last kind, so comparing them shows the open
// menu.
TEST(ProbeProcess, ViewerMenuStepChoosesMenuRowEntriesAndShowsAnOpenMenuInTheShot)
{
    const QString plan = plainPlan();
    const QString dir = ZarnTestEnv::freshDir();
    const ProbeRun run = runProbe({"viewer", "--plan", plan,                                   // plan
                                   "--menu", "Ansicht|Beschriftung der Werkzeuge anzeigen",    // saved flag
                                   "--menu", "Vergleich|Revisions-Overlay …", "--wait", "300", // one plan
                                   "--shot", dir + "/closed.png", "--menu", "Markup",          // menu opened
                                   "--shot", dir + "/open.png"});
    ASSERT_EQ(run.exitCode, 0) << text(run.error);
    EXPECT_EQ(run.stateFile().at("showToolbarLabels"), true);
    const auto snacks = run.linesWith("snack");
    // The overlay needs two revisions and only one plan is open, so choosing the entry leads to
    // this hint.
    EXPECT_TRUE(std::find(snacks.begin(), snacks.end(),
                          ordered_json{{"snack", "Öffne zuerst mindestens zwei Planrevisionen."}, {"ms", 4000}}) !=
                snacks.end())
        << run.report();
    // The open menu is drawn over the window where it lies, below its title.
    const QImage closed(dir + "/closed.png");
    const QImage open(dir + "/open.png");
    ASSERT_EQ(open.size(), QSize(1600, 1000));
    // Equal sizes make sure that the pixel loop below reads inside both images.
    ASSERT_EQ(closed.size(), open.size());
    // Between the two shots only the menu opened under its title, the fourth of eight.
    int changedUnderMarkup = 0;
    int changedFarRight = 0;
    // Every fourth pixel is compared: 65 rows of 45 columns, so 2925 samples in each region. More
    // than 100 must differ where the menu opens. In the region far to the right none may, which
    // rules out that the window changed as a whole.
    for (int y = 40; y < 300; y += 4) {
        for (int x = 260; x < 440; x += 4)
            changedUnderMarkup += closed.pixel(x, y) != open.pixel(x, y);
        for (int x = 1100; x < 1280; x += 4)
            changedFarRight += closed.pixel(x, y) != open.pixel(x, y);
    }
    EXPECT_GT(changedUnderMarkup, 100);
    EXPECT_EQ(changedFarRight, 0);
}

// Three ways to miss an entry, each with its own sentence: it exists but is disabled, the menu
// lacks it, or the menu itself does not exist. Printing is disabled here because no plan is open.
TEST(ProbeProcess, ViewerMenuStepRefusesAMissingOrDisabledEntry)
{
    struct Case {
        QString value;
        QString message;
    };
    // Without a plan, in the probe's own window, which has no open-in-own-window operation.
    const Case cases[] = {
        {"Datei|Drucken", "Der Eintrag „Drucken“ ist gesperrt."},
        {"Datei|In eigenem Fenster öffnen", "Das Menü „Datei“ hat keinen Eintrag „In eigenem Fenster öffnen“."},
        {"Extras|Optionen", "Die Menüzeile hat kein Menü „Extras“."},
    };
    for (const Case& c : cases) {
        const ProbeRun run = runProbe({"viewer", "--menu", c.value});
        EXPECT_EQ(run.exitCode, 1);
        // arg with two values fills both places in one pass, so a percent sign inside a value
        // would not be taken for a place marker.
        EXPECT_TRUE(run.error.startsWith(QStringLiteral("Schritt 1 (--menu %1): %2\n").arg(c.value, c.message)))
            << text(run.error);
    }
}

// The probe writes a PDF and external tools read it back, so the checks do not depend on the
// program's own PDF reader. Without those tools the test is skipped.
TEST(ProbeProcess, PdfSelfTestKeepsItsTextFontsInformationTableAndKeptBlock)
{
    if (!ZarnPdfTools::available({"pdftotext", "pdffonts", "pdfinfo", "pdfimages", "qpdf"}))
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    const QString pdf = ZarnTestEnv::freshDir() + QStringLiteral("/selbsttest.pdf");
    const ProbeRun run = runProbe({"pdf-selftest", "--author", "Jörg Müller", pdf});
    ASSERT_EQ(run.exitCode, 0) << run.report();

    EXPECT_EQ(ZarnPdfTools::run("qpdf", {"--check", pdf}).exitCode, 0);
    // The sentence mixes a middle dot, an en dash, a multiplication sign, the euro sign and
    // umlauts. It is extracted intact only if the fonts map their glyphs back to the right
    // characters.
    EXPECT_TRUE(ZarnPdfTools::text(pdf).contains(
        QStringLiteral("Maßstab 1:100 · 08:30 Uhr · M-0007 – 3×4 m² · 1.234,50 € · äöüß")));
    const QString fonts = ZarnPdfTools::run("pdffonts", {pdf}).out;
    // pdffonts lists the columns embedded, subset and Unicode in this order. The pattern wants
    // yes, anything, yes. The name has to start the line, so a face with a subset prefix such as
    // "ABCDEF+" would not match.
    for (const char* face : {"Inter-Regular", "Inter-SemiBold", "Inter-Bold"})
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("(^|\\n)%1\\s.*\\byes\\s+\\S+\\s+yes").arg(face)).match(fonts).hasMatch())
            << face << "\n"
            << text(fonts);
    EXPECT_EQ(ZarnPdfTools::info(pdf, "Title"), "PDF-Selbsttest");
    EXPECT_EQ(ZarnPdfTools::info(pdf, "Author"), "Jörg Müller");
    EXPECT_EQ(ZarnPdfTools::info(pdf, "Creator"), "ZARNOVA");
    EXPECT_EQ(ZarnPdfTools::info(pdf, "Page size"), "595 x 842 pts (A4)");
    // toInt gives 0 for a missing or unreadable number, which the next line catches before pages
    // are fetched.
    const int count = ZarnPdfTools::info(pdf, "Pages").toInt();
    ASSERT_GE(count, 3);

    // Every page that holds rows of the table starts them with its header; each row is on one page.
    QStringList pages;
    for (int p = 1; p <= count; ++p)
        pages.append(ZarnPdfTools::text(pdf, p, p));
    // arg replaces both occurrences of %1, so three pages give "Seite 3 von 3".
    EXPECT_TRUE(pages.last().contains(QStringLiteral("Seite %1 von %1").arg(count)));
    // Counts how often each row number occurs in the whole document. "R017" is stored as "017",
    // and the word boundaries keep longer numbers out.
    QMap<QString, int> rows;
    int pagesWithRows = 0;
    for (const QString& page : pages) {
        bool any = false;
        for (auto it = QRegularExpression(QStringLiteral("\\bR(\\d{3})\\b")).globalMatch(page); it.hasNext();) {
            ++rows[it.next().captured(1)];
            any = true;
        }
        if (any) {
            ++pagesWithRows;
            // Only pages with rows need the column titles, so the first or last page may go
            // without them.
            EXPECT_TRUE(page.contains(QStringLiteral("Pos.")) && page.contains(QStringLiteral("Betrag")));
        }
        // A block's first and last line must be on the same page or both be absent from it. A
        // block split by a page break would have one without the other and fail on both pages.
        for (int block = 1; block <= 5; ++block)
            EXPECT_EQ(page.contains(QStringLiteral("Block %1 Anfang").arg(block)),
                      page.contains(QStringLiteral("Block %1 Ende").arg(block)))
                << "block " << block;
    }
    EXPECT_GE(pagesWithRows, 2);
    // 120 different numbers show that no row is lost, and the count of 1 for each shows that none
    // is repeated or drawn on two pages.
    EXPECT_EQ(rows.size(), 120);
    for (auto it = rows.begin(); it != rows.end(); ++it)
        EXPECT_EQ(it.value(), 1) << "R" << text(it.key());
    const QString images = ZarnPdfTools::run("pdfimages", {"-list", pdf}).out;
    // pdfimages prints the type followed by width and height, so the pattern looks for the pixel
    // size. The pictures must keep their original resolution in the file.
    for (const char* size : {"640\\s+480", "300\\s+500", "800\\s+200", "256\\s+256", "1024\\s+768"})
        EXPECT_TRUE(QRegularExpression(QStringLiteral("image\\s+%1\\s").arg(size)).match(images).hasMatch()) << size;

    // The Helvetica set: Latin-1 only, through the fallback.
    const QString plain = ZarnTestEnv::freshDir() + QStringLiteral("/helvetica.pdf");
    ASSERT_EQ(runProbe({"pdf-selftest", "--font", "helvetica", plain}).exitCode, 0);
    const QString latin = ZarnPdfTools::text(plain);
    // The fallback rewrites what Latin-1 cannot hold: the euro sign becomes EUR, the en dash a
    // hyphen and the tick box "[x]", and a character without a replacement becomes a question
    // mark. The multiplication sign, the degree sign and the umlauts belong to Latin-1 and stay.
    for (const char* kept : {"1.234,50 EUR", "M-0007 - 3×4 m²", "Prüfung [x] erledigt", "90°", "?-Wert", "äöüß"})
        EXPECT_TRUE(latin.contains(QString::fromUtf8(kept))) << kept << "\n" << text(latin);
    // Nimbus Sans is the free face with Helvetica's metrics, and it is the name that shows up in
    // the file.
    EXPECT_TRUE(ZarnPdfTools::run("pdffonts", {plain}).out.contains(QStringLiteral("NimbusSans")));
}

// Archives one of the two sample projects through its card menu, then opens and cancels the dialog
// for a new one. The screen is checked through the dumps and snacks, the stored data through the
// workspace file once the process has ended.
TEST(ProbeProcess, ShellDrivesTheMainWindowOfTheProgramsStartAndClosesItSoTheWorkspaceIsSaved)
{
    const ProbeRun run = runProbe({"shell", "--module", "1", "--dump", "projects.count",         // the projects page
                                   "--press", "project.card.project-rheinblick.menu",            // the card's menu
                                   "--entry", "Archivieren", "--dump", "projects.tile.archived", //
                                   "--press", "projects.new", "--button", "Abbrechen"});         // a dialog shown
    ASSERT_EQ(run.exitCode, 0) << run.report();
    const auto dumps = run.linesWith("dump");
    ASSERT_EQ(dumps.size(), 2u) << run.report();
    // A braced list with one string is a JSON array of one element, which is the form of "texts".
    EXPECT_EQ(dumps[0].at("texts"), ordered_json{"2 Projekte"});
    EXPECT_EQ(dumps[0].at("enabled"), true);
    EXPECT_EQ(dumps[1].at("texts"), (ordered_json{"1", "Archiviert"}));
    EXPECT_GT(dumps[1].at("w").get<int>(), 0);
    const auto snacks = run.linesWith("snack");
    // Exactly one snack: the cancelled dialog reports nothing.
    ASSERT_EQ(snacks.size(), 1u) << run.report();
    EXPECT_EQ(snacks[0].at("snack"), "Wohnanlage Rheinblick wurde archiviert.");
    const auto dialogs = run.linesWith("dialog");
    ASSERT_EQ(dialogs.size(), 1u) << run.report();
    EXPECT_EQ(dialogs[0].at("dialog"), "Neues Projekt anlegen");

    // The program's start seeded the sample workspace; the archive reached the file on closing.
    QFile file(QString::fromStdString(run.result->at("workspaceFile").get<std::string>()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ordered_json workspace = ZarnJson::tryParse(file.readAll()).value_or(ordered_json());
    EXPECT_EQ(workspace.at("activeProjectId"), "project-demo");
    // Only the archived project may have changed its status; the other has to stay active.
    for (const ordered_json& project : workspace.at("projects"))
        EXPECT_EQ(project.at("status"), project.at("id") == "project-rheinblick" ? "Archiviert" : "Aktiv");
}

// The workspace file the shell writes beside the database, as JSON.
ordered_json workspaceFileOf(const QString& appData)
{
    // The path is built from appData rather than taken from a result, so the file can also be read
    // after a run that was refused.
    QFile file(appData + QStringLiteral("/ZARNOVA/workspace_v1.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return ZarnJson::tryParse(file.readAll()).value_or(ordered_json());
}

// The revisions of a plan in a workspace document, by their revision letter: "localPath".
std::map<std::string, ordered_json> revisionPaths(const ordered_json& workspace, const char* planId)
{
    // A revision without a file has null here. An unknown plan id gives an empty map, on which
    // at() throws.
    std::map<std::string, ordered_json> paths;
    for (const ordered_json& plan : workspace.at("plans"))
        if (plan.at("planId") == planId)
            for (const ordered_json& revision : plan.at("revisions"))
                paths[revision.at("revision").get<std::string>()] = revision.at("localPath");
    return paths;
}

TEST(ProbeProcess, WorkspaceSetPdfGivesTheCurrentRevisionItsFileInBothStoresTheShellLoads)
{
    const QString appData = ZarnTestEnv::freshDir();
    const QString first = plainPlan(QStringLiteral("haus-b.pdf"));
    const QString second = plainPlan(QStringLiteral("haus-c.pdf"));

    // Never saved: the sample workspace is the start; numbers match regardless of case.
    const ProbeRun set = runProbe({"workspace", "set-pdf", "a-b-201=" + first}, appData);
    ASSERT_EQ(set.exitCode, 0) << set.report();
    EXPECT_EQ(set.result->at("project"), "project-rheinblick");
    // The number was typed in lower case and comes back as "A-B-201". No revision was named, so
    // the current one, A, received the file.
    EXPECT_EQ(set.result->at("set"), (ordered_json::array({{{"number", "A-B-201"},
                                                            {"planId", "plan-b-2og"},
                                                            {"revision", "A"},
                                                            {"localPath", text(first)},
                                                            {"fileName", "haus-b.pdf"},
                                                            {"exists", true}}})));
    const ordered_json stored = workspaceFileOf(appData);
    // Revision 0 still has no path, so only the current revision was touched.
    EXPECT_EQ(revisionPaths(stored, "plan-b-2og"),
              (std::map<std::string, ordered_json>{{"A", text(first)}, {"0", nullptr}}));
    EXPECT_EQ(stored.at("projects").size(), 2u) << "the whole sample is stored";

    // Without the file the next change starts from the database, so the first one is kept there.
    ASSERT_TRUE(QFile::remove(appData + QStringLiteral("/ZARNOVA/workspace_v1.json")));
    // A named revision instead of the current one.
    const ProbeRun again = runProbe({"workspace", "set-pdf", "A-C-101=" + second, "A-B-201:0=" + second}, appData);
    ASSERT_EQ(again.exitCode, 0) << again.report();
    const ordered_json both = workspaceFileOf(appData);
    // The JSON file was deleted before this run, so the path of revision A can only have come back
    // from the database. The suffix ":0" sent the second file to the older revision.
    EXPECT_EQ(revisionPaths(both, "plan-b-2og"),
              (std::map<std::string, ordered_json>{{"A", text(first)}, {"0", text(second)}}));
    EXPECT_EQ(revisionPaths(both, "plan-c-1og").at("A"), text(second));

    // A wrong pair stops before anything is written.
    const std::pair<QString, QString> refused[] = {
        {"X-999=" + first, "Im Projekt P-2026-001 gibt es keinen Plan mit der Nummer „X-999“."},
        {"A-B-201:Z=" + first, "Der Plan A-B-201 hat keine Revision „Z“."},
        {"A-B-201", "„A-B-201“ ist keine Zuordnung <Plan-Nr.>[:<Revision>]=<PDF>."},
    };
    for (const auto& [pair, message] : refused) {
        // A valid pair stands in front of the wrong one. A-C-101 currently has the second file and
        // this pair would give it the first, so a change written too early would show in the
        // comparison after the loop.
        const ProbeRun run = runProbe({"workspace", "set-pdf", "A-C-101=" + first, pair}, appData);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.error, message + "\n");
    }
    // The complete document is unchanged, so a call takes over either all of its pairs or none.
    EXPECT_EQ(workspaceFileOf(appData), both);

    // The shell starts on it at the size asked for; the dump names what it shows.
    const ProbeRun shell = runProbe({"shell", "--size", "1400x900", "--module", "2", "--dump", "window"}, appData);
    ASSERT_EQ(shell.exitCode, 0) << shell.report();
    const auto dumps = shell.linesWith("dump");
    ASSERT_EQ(dumps.size(), 1u) << shell.report();
    // The values of --size, 1400 by 900, come back as the size of the dumped window.
    EXPECT_EQ(dumps[0].at("w"), 1400);
    EXPECT_EQ(dumps[0].at("h"), 900);
    const ordered_json& names = dumps[0].at("names");
    EXPECT_TRUE(std::find(names.begin(), names.end(), ordered_json("shell")) != names.end()) << names.dump();
    EXPECT_EQ(dumps[0].at("snacks"), ordered_json::array());
}

TEST(ProbeProcess, ShellStartsThePlanViewersOwnWindowFromTheProgramAndEndsItAfterTheRun)
{
    const QString appData = ZarnTestEnv::freshDir();
    // The plan needs a real file first, or there would be nothing for the viewer to open.
    ASSERT_EQ(runProbe({"workspace", "set-pdf", "A-B-201=" + plainPlan()}, appData).exitCode, 0);
    // Both runs below share these steps and differ only in the program started for the viewer. The
    // first wait gives the plan time to open, the second covers the start of the other process.
    const QStringList steps = {"--module", "2",    "--press", "plan.open.A-B-201",
                               "--wait",   "500",  "--menu",  "Datei|In eigenem Fenster öffnen",
                               "--wait",   "1500", "--dump",  "plans.module"};

    const ProbeRun started = runProbe(QStringList{"shell"} + steps, appData);
    ASSERT_EQ(started.exitCode, 0) << started.report();
    const ordered_json& viewer = started.result->at("planViewer");
    ASSERT_TRUE(viewer.is_object()) << started.report();
    // The shell has to start the application itself as the viewer, not the probe again.
    EXPECT_EQ(viewer.at("program"), ZARN_APP_EXE);
    EXPECT_EQ(viewer.at("running"), true);
    EXPECT_EQ(viewer.at("ended"), true) << "it ran the program as a plan viewer";
    // The end is asked for; the process takes a moment to go.
    const qint64 pid = viewer.at("pid").get<qint64>();
    // Polls up to 100 times at 100 ms, so for ten seconds at most, and stops as soon as the
    // process is gone.
    for (int i = 0; i < 100 && DetachedProcess::running(pid); ++i)
        QThread::msleep(100);
    EXPECT_FALSE(DetachedProcess::running(pid));

    // A program that does not start: the plan shows embedded again.
    const ProbeRun failed = runProbe(QStringList{"shell", "--viewer-program", appData + "/fehlt"} + steps, appData);
    ASSERT_EQ(failed.exitCode, 0) << failed.report();
    EXPECT_TRUE(failed.result->at("planViewer").is_null());
    const auto snacks = failed.linesWith("snack");
    ASSERT_EQ(snacks.size(), 1u) << failed.report();
    // Only the start is compared, because the reason for the failure follows the colon.
    EXPECT_TRUE(QString::fromStdString(snacks[0].at("snack").get<std::string>())
                    .startsWith(QStringLiteral("Separates Planviewer-Fenster konnte nicht geöffnet werden: ")))
        << failed.report();
    const auto dumps = failed.linesWith("dump");
    ASSERT_EQ(dumps.size(), 1u) << failed.report();
    const ordered_json& texts = dumps[0].at("texts");
    // The revision badge appears in the dump of the plans page, so the plan is shown inside the
    // main window again.
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), ordered_json("REV A")) != texts.end()) << texts.dump();
}

TEST(ProbeProcess, WindowDumpNamesTheShownWidgetsAndTheSnacksSoFarWhileAFolderAnswerWaitsForAFolderDialog)
{
    const QString plan = plainPlan();
    // The prepared answer is a folder, while openPdf asks for a file. The answer is not used for
    // that dialog, which is therefore cancelled, and no folder dialog appears in the run.
    const ProbeRun run = runProbe({"viewer", "--plan", plan, "--answer-folder", ZarnTestEnv::freshDir(), // kept
                                   "--op", "openPdf", "--dump", "window",                                // no snack
                                   "--menu", "Vergleich|Revisions-Overlay …", "--wait", "300",           // a snack
                                   "--dump", "window"});
    ASSERT_EQ(run.exitCode, 0) << run.report();
    const auto files = run.linesWith("fileDialog");
    ASSERT_EQ(files.size(), 1u) << run.report();
    EXPECT_TRUE(files[0].at("answer").is_null()) << "a folder answer is not a file";
    EXPECT_TRUE(run.linesWith("folderDialog").empty());

    const auto dumps = run.linesWith("dump");
    ASSERT_EQ(dumps.size(), 2u) << run.report();
    EXPECT_EQ(dumps[0].at("dump"), "window");
    EXPECT_EQ(dumps[0].at("w"), 1600);
    EXPECT_EQ(dumps[0].at("snacks"), ordered_json::array());
    // The list in a window dump grows over the run. It was empty in the first dump and has one
    // text after the menu step.
    EXPECT_EQ(dumps[1].at("snacks"), ordered_json{"Öffne zuerst mindestens zwei Planrevisionen."});
    const ordered_json& names = dumps[1].at("names");
    EXPECT_TRUE(std::find(names.begin(), names.end(), ordered_json("pv.documentTabs")) != names.end()) << names.dump();
    // A set drops repeated entries, so equal sizes mean that no widget name is listed twice.
    EXPECT_EQ(std::set<ordered_json>(names.begin(), names.end()).size(), names.size()) << "each name once";
    const ordered_json& texts = dumps[1].at("texts");
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), ordered_json("REV A")) != texts.end()) << texts.dump();
}

// Deletes two presets and then presses the action of the snack bar. At that moment the first snack
// is still shown and the second waits behind it, so the undo belongs to the first deletion. The
// tool chest must end with the first preset restored and the second one gone.
TEST(ProbeProcess, ViewerPressesAPaintedPresetMenuAndTheUndoOfTheSnackBar)
{
    const QString plan = plainPlan();
    const QString appData = ZarnTestEnv::freshDir();
    const ProbeRun run =
        runProbe({"viewer", "--plan", plan, "--press", "pv.sidebar.tab.1",                   // the tool chest
                  "--press", "pv.preset.default-hinweis-callout.menu", "--entry", "Löschen", // a painted row
                  "--op", "deleteMarkupPreset:default-marker-gelb",                          // a second one
                  "--press", "pv.snack.action", "--wait", "100",                             // the first undone
                  "--dump", "pv.toolChest"},
                 appData);
    ASSERT_EQ(run.exitCode, 0) << run.report();
    const auto snacks = run.linesWith("snack");
    ASSERT_EQ(snacks.size(), 2u) << run.report();
    // The snack with an action has no "ms" key, and exact equality checks that too.
    EXPECT_EQ(snacks[0],
              (ordered_json{{"snack", "Vorlage „Hinweis – Callout blau“ gelöscht."}, {"action", "Rückgängig"}}));
    EXPECT_EQ(snacks[1].at("snack"), "Vorlage „Markieren – gelber Marker“ gelöscht.") << "shown once the first is done";
    // The search field's hint, then the painted rows.
    const ordered_json texts = run.linesWith("dump").at(0).at("texts");
    ASSERT_GE(texts.size(), 5u) << texts.dump();
    // Index 0 is the hint of the search field, so the four rows begin at index 1. The size check
    // above keeps this range inside the list. The restored preset is back in its old place, right
    // after "Mangel – rote Wolke".
    const std::vector<std::string> head(texts.begin() + 1, texts.begin() + 5);
    EXPECT_EQ(head, (std::vector<std::string>{"VORLAGEN · BAUSTELLE", "Mangel – rote Wolke", "Hinweis – Callout blau",
                                              "VORLAGEN · PRÜFUNG"}));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), ordered_json("Markieren – gelber Marker")), 0);
}

// Creates the first issue and then addresses it by number in three ways: with lower-case letters
// for its history, by ticking it, and through the bulk action that works on what is ticked.
TEST(ProbeProcess, ShellIssueOperationsFindTheIssueByItsNumberAndTickItForTheBulkActions)
{
    const ProbeRun run = runProbe({"shell", "--module", "5", "--op", "createOrEditIssue", "--type", "Riss Wand",
                                   "--button", "Erstellen",                                      // M-0001 stored
                                   "--op", "manageIssueHistory:m-0001", "--button", "Schließen", // any case
                                   "--op", "select:M-0001", "--op", "bulkEditSelectedIssues", "--button", "Abbrechen"});
    ASSERT_EQ(run.exitCode, 0) << run.report();
    std::vector<std::string> names;
    // A dialog without a name adds an empty string, so the comparison below fails with a readable
    // list instead of an exception.
    for (const ordered_json& dialog : run.linesWith("dialog"))
        names.push_back(dialog.value("name", ""));
    EXPECT_EQ(names, (std::vector<std::string>{"issue.dialog", "issue.history", "issue.bulk"})) << run.report();
    const auto dialogs = run.linesWith("dialog");
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[1].at("dialog"), "M-0001 · Verlauf");
    // The title begins with the number of issues the bulk action would change. A 1 shows that the
    // select step ticked exactly one.
    EXPECT_TRUE(QString::fromStdString(dialogs[2].at("dialog").get<std::string>()).startsWith(QStringLiteral("1 ")))
        << "the one ticked issue";
}

TEST(ProbeProcess, ShellIssueOperationsRefuseAWrongIssueNumberWithTheirStep)
{
    struct Case {
        QString op;
        QString message;
    };
    // The number is unknown, missing where it is needed, or given to an operation that works on
    // the selection. The whole error text is compared, unlike in the viewer's step test.
    const Case cases[] = {
        {"select:M-0042", "Im Projekt P-2026-001 gibt es keinen Vorgang „M-0042“."},
        {"manageIssueComments", "manageIssueComments braucht eine Vorgangsnummer wie „M-0001“ "
                                "(--op manageIssueComments:M-0001)."},
        {"completeSelectedIssues:M-0001", "completeSelectedIssues wirkt auf die Auswahl und nimmt keine "
                                          "Vorgangsnummer."},
    };
    for (const Case& c : cases) {
        const ProbeRun run = runProbe({"shell", "--op", c.op});
        EXPECT_EQ(run.exitCode, 1) << run.report();
        EXPECT_EQ(run.error, QStringLiteral("Schritt 1 (--op %1): %2\n").arg(c.op, c.message)) << text(run.error);
    }
}

TEST(ProbeProcess, DirectoryCommandsUpgradeAnOldFileAndAddParticipantsByName)
{
    const QString appData = ZarnTestEnv::freshDir();
    const QString file = appData + QStringLiteral("/ZARNOVA/zarnova_v18.sqlite");
    // The old database is written before the program has run on this folder, so its directory must
    // be made here. The file has the name and place where the later commands look for their data.
    QDir().mkpath(appData + QStringLiteral("/ZARNOVA"));
    const ProbeRun old = runProbe({"old-db", "--version", "28", "--sample", file}, appData);
    ASSERT_EQ(old.exitCode, 0) << old.report();

    // The first open upgrades the file: the bidder and both spellings of the issues are one firm.
    const ProbeRun listed = runProbe({"directory", "participants", "--project", "p-altbestand"}, appData);
    // Listing participants is the first command to open the old file, so the upgrade happens
    // within this run and must already be complete in its answer.
    ASSERT_EQ(listed.exitCode, 0) << listed.report();
    const ordered_json& participants = listed.result->at("participants");
    ASSERT_EQ(participants.size(), 1u);
    EXPECT_EQ(participants[0]["company"]["name"], "Muster Bau AG");
    EXPECT_EQ(participants[0]["company"]["email"], "info@muster-bau.example");
    EXPECT_EQ(participants[0]["tradeId"], "trade_drywall");

    ASSERT_EQ(runProbe({"project", "add", "p-neu", "2024-002", "Neubau"}, appData).exitCode, 0);
    // The name is typed in lower case with surplus blanks before, between and after the words. It
    // still finds "Muster Bau AG", so no second firm with a variant spelling is created. The role
    // "planner" comes back with its German label.
    const ProbeRun added = runProbe({"directory", "add-participant", "--project", "p-neu", "--role", "planner",
                                     "--trade", "Trockenbau", "  muster  bau ag "},
                                    appData);
    ASSERT_EQ(added.exitCode, 0) << added.report();
    EXPECT_EQ(added.result->at("participants")[0]["roleLabel"], "Planer");
    EXPECT_EQ(added.result->at("participants")[0]["company"]["name"], "Muster Bau AG");

    // A title only needs to contain the trade's name: "Trockenbau Haus A" leads to the same id as
    // the plain "Trockenbau".
    const ProbeRun title = runProbe({"directory", "trade-for-title", "Trockenbau Haus A"}, appData);
    EXPECT_EQ(title.result->at("tradeId"), "trade_drywall");
    // A name of blanks counts as empty and is refused.
    const ProbeRun blank = runProbe({"directory", "add-participant", "--project", "p-neu", " "}, appData);
    EXPECT_EQ(blank.exitCode, 1);
    EXPECT_EQ(blank.error.trimmed(), "Bitte einen Firmennamen eingeben.");
}

TEST(ProbeProcess, SiteRecordCommandsKeepProtocolsAcceptanceLinksAndOneDailyReportPerDay)
{
    const QString appData = ZarnTestEnv::freshDir();
    ASSERT_EQ(runProbe({"project", "add", "p-bau", "2025-001", "Neubau"}, appData).exitCode, 0);

    // --now replaces the clock, so the protocol's date can be compared with a fixed value.
    const ProbeRun created =
        runProbe({"protocol", "new", "--project", "p-bau", "--now", "2025-03-14T09:00:00Z"}, appData);
    ASSERT_EQ(created.exitCode, 0) << created.report();
    const QString id = QString::fromStdString(created.result->at("id").get<std::string>());
    EXPECT_EQ(created.result->at("protocolDate"), "2025-03-14");
    // The deleted protocol leaves the list but can be brought back by its id, so the record itself
    // is not destroyed.
    EXPECT_EQ(runProbe({"protocol", "delete", id, "--project", "p-bau"}, appData).result->at("protocols").size(), 0u);
    EXPECT_EQ(runProbe({"protocol", "restore", id, "--project", "p-bau"}, appData).result->at("protocols").size(), 1u);

    const ProbeRun acceptance = runProbe(
        {"acceptance", "new", "--project", "p-bau", "--data", R"({"basis":"oenorm","kind":"partial"})"}, appData);
    ASSERT_EQ(acceptance.exitCode, 0) << acceptance.report();
    // Basis and kind choose the wording: "oenorm" gives the title "Übernahmeprotokoll" and
    // "partial" the label "Teilübernahme".
    EXPECT_EQ(acceptance.result->at("documentTitle"), "Übernahmeprotokoll");
    EXPECT_EQ(acceptance.result->at("kindLabel"), "Teilübernahme");
    const QString acceptanceId = QString::fromStdString(acceptance.result->at("protocol").at("id").get<std::string>());
    // issue-1 is passed twice and linked once; the order of first mention is kept.
    const ProbeRun linked =
        runProbe({"acceptance", "link", acceptanceId, "--project", "p-bau", "issue-1", "issue-2", "issue-1"}, appData);
    ASSERT_EQ(linked.exitCode, 0) << linked.report();
    EXPECT_EQ(linked.result->at("issueIds"), ordered_json({"issue-1", "issue-2"}));

    // The two entries are made on either side of midnight but carry the same --date. They must end
    // up in one report, so its day comes from the argument and not from the clock.
    for (const char* now : {"2025-03-14T23:59:00", "2025-03-15T00:01:00"}) {
        const ProbeRun added = runProbe({"daily", "add", "--project", "p-bau", "--date", "2025-03-14", "--company",
                                         "Bau AG", "--workers", "3", "--hours", "8", "--now", now},
                                        appData);
        ASSERT_EQ(added.exitCode, 0) << added.report();
    }
    const ProbeRun days = runProbe({"daily", "list", "--project", "p-bau"}, appData);
    ASSERT_EQ(days.result->at("reports").size(), 1u);
    // Each call adds 3 workers of 8 hours, so the day has 3 + 3 = 6 workers and 2 × 3 × 8 = 48
    // hours. A second call therefore adds to the report instead of replacing it.
    EXPECT_EQ(days.result->at("reports")[0]["totalWorkers"], 6);
    EXPECT_EQ(days.result->at("reports")[0]["totalWorkerHours"], 48.0);

    const ProbeRun wrong = runProbe({"daily", "get", "--project", "p-bau", "--date", "morgen"}, appData);
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.error.trimmed(), "--date ist kein Datum: morgen");
}

TEST(ProbeProcess, ScheduleCommandsSaveLinkFreezeAndScope)
{
    const QString appData = ZarnTestEnv::freshDir();
    ASSERT_EQ(runProbe({"project", "add", "p1", "2025-001", "Neubau"}, appData).exitCode, 0);
    // Firm and trade are given by name, and the saved task has ids for both. The firm was not
    // entered before, so saving the task also provides its id.
    const ProbeRun saved = runProbe({"schedule", "save-task", "--project", "p1", "--id", "t1", "--code", "A-1",
                                     "--title", "Wände", "--start", "2025-03-03", "--end", "2025-03-07", "--company",
                                     "Muster Bau AG", "--trade", "Trockenbau"},
                                    appData);
    ASSERT_EQ(saved.exitCode, 0) << saved.report();
    EXPECT_EQ(saved.result->at("tradeId"), "trade_drywall");
    EXPECT_TRUE(saved.result->at("companyId").is_string());

    // The end lies one day before the start, so the task is refused. Nothing is stored under t2,
    // and the next call can use the id with correct dates.
    const ProbeRun backwards = runProbe({"schedule", "save-task", "--project", "p1", "--id", "t2", "--code", "A-2",
                                         "--title", "Maler", "--start", "2025-03-10", "--end", "2025-03-09"},
                                        appData);
    EXPECT_EQ(backwards.exitCode, 1);
    EXPECT_EQ(backwards.error.trimmed(), "Das Enddatum darf nicht vor dem Startdatum liegen.");
    ASSERT_EQ(runProbe({"schedule", "save-task", "--project", "p1", "--id", "t2", "--code", "A-2", "--title", "Maler",
                        "--start", "2025-03-10", "--end", "2025-03-12", "--predecessor", "t1"},
                       appData)
                  .exitCode,
              0);
    const ProbeRun baseline = runProbe({"schedule", "baseline", "--project", "p1", "--title", "Basisplan 1"}, appData);
    ASSERT_EQ(baseline.exitCode, 0) << baseline.report();
    // The baseline takes in both tasks saved so far.
    EXPECT_EQ(baseline.result->at("items").size(), 2u);
    // By now t1 is the predecessor of t2 and part of the baseline, and deleting it is refused. The
    // list that follows still has two tasks.
    EXPECT_EQ(runProbe({"schedule", "delete-task", "t1"}, appData).exitCode, 1);

    const ProbeRun listed = runProbe({"schedule", "list", "--project", "p1"}, appData);
    ASSERT_EQ(listed.exitCode, 0) << listed.report();
    EXPECT_EQ(listed.result->at("tasks").size(), 2u);
    EXPECT_EQ(listed.result->at("dependencies")[0]["predecessorId"], "t1");
    EXPECT_EQ(listed.result->at("baseline")["title"], "Basisplan 1");

    ASSERT_EQ(
        runProbe({"scope", "set", "--project", "p1", "--task", "t2", "lv:n1", "room:r1", "level:l1"}, appData).exitCode,
        0);
    const ProbeRun summaries = runProbe({"scope", "summaries", "--project", "p1"}, appData);
    ASSERT_EQ(summaries.exitCode, 0) << summaries.report();
    // The three items are counted in two groups: "lv:n1" gives lvCount 1, while the room and the
    // level are both places and give placeCount 2.
    EXPECT_EQ(summaries.result->at("summaries")["t2"]["lvCount"], 1);
    EXPECT_EQ(summaries.result->at("summaries")["t2"]["placeCount"], 2);
    // The prefix "doc" is not among the kinds of item a task can cover, so the call fails.
    const ProbeRun wrongItem = runProbe({"scope", "set", "--project", "p1", "--task", "t2", "doc:1"}, appData);
    EXPECT_EQ(wrongItem.exitCode, 1);
}

#endif

// Date and time pickers are answered by values prepared on the command line, with "cancel" for a
// dismissed one. The first run contains the time "7:30" and must fail, the second repeats the
// steps with "07:30" and must leave one saved report.
TEST(ProbeProcess, TheDailyReportsScreenTakesThePickersAnswersAndRefusesMalformedOnes)
{
    const QString appData = ZarnTestEnv::freshDir();
    // The location consists of blanks only, which is why the report below has no weather.
    ASSERT_EQ(runProbe({"project", "add", "--location", "  ", "p-daily", "P-12", "Neubau Nord"}, appData).exitCode, 0);
    const ProbeRun run =
        runProbe({"reports",       "show",       "daily",         "--project",
                  "p-daily",                                                             // the page
                  "--answer-date", "cancel",     "--press",       "report.daily.create", // nothing made
                  "--answer-date", "2026-12-14", "--press",       "report.daily.create",
                  "--wait",        "200",        "--answer-time", "7:30",
                  "--answer-time", "07:30",      "--press",       "daily.start",
                  "--press",       "daily.save", "--wait",        "300"},
                 appData);
    ASSERT_EQ(run.exitCode, 1) << "7:30 is no HH:mm";
    EXPECT_TRUE(run.error.contains("Der Schritt --answer-time erwartet „HH:mm“ oder „cancel“, nicht „7:30“."))
        << text(run.error);

    const ProbeRun made = runProbe(
        {"reports",       "show",        "daily",   "--project",           "p-daily", // the page
         "--answer-date", "cancel",      "--press", "report.daily.create",            // nothing made
         "--answer-date", "2026-12-14",  "--press", "report.daily.create", "--wait",  "200", "--answer-time", "07:30",
         "--press",       "daily.start", "--press", "daily.save",          "--wait",  "300"},
        appData);
    ASSERT_EQ(made.exitCode, 0) << made.report();
    const auto asked = made.linesWith("datePicker");
    // Two presses on create asked for a date twice, and the answers were used in order: first the
    // cancel, reported as null, then the date.
    ASSERT_EQ(asked.size(), 2u) << made.report();
    EXPECT_EQ(asked[0].at("datePicker"), "Datum des Tagesberichts");
    EXPECT_TRUE(asked[0].at("answer").is_null());
    EXPECT_EQ(asked[1].at("answer"), "2026-12-14");
    ASSERT_EQ(made.linesWith("timePicker").size(), 1u);
    // The picker opens at 07:00, so the stored 07:30 must come from the answer and not from the
    // default.
    EXPECT_EQ(made.linesWith("timePicker")[0].at("initial"), "07:00");
    const ordered_json& reports = made.result.value().at("reports");
    // A single report: the cancelled date picker created nothing.
    ASSERT_EQ(reports.size(), 1u) << made.report();
    EXPECT_EQ(reports[0].at("reportDate"), "2026-12-14");
    EXPECT_EQ(reports[0].at("status"), "Entwurf");
    EXPECT_EQ(reports[0].at("workStart"), "07:30");
    EXPECT_TRUE(reports[0].at("weather").is_null()) << "a blank location gives no weather";
    EXPECT_EQ(reports[0].at("weatherLine"), "Ohne Wetterdatensatz");
    EXPECT_EQ(reports[0].at("meta"), "07:30––");
}

TEST(ProbeProcess, HelpCheckListsABrokenLinkAndAMissingPictureAndEndsWithExitOneOnTheLink)
{
    const QString folder = ZarnTestEnv::freshDir();
    // Writes an article with the header fields id, title and chapter. Opening for writing
    // truncates, so a second call with the same id replaces the article. A failed assertion leaves
    // only this lambda, not the test.
    const auto write = [&folder](const QString& id, const QString& body) {
        QFile file(folder + QLatin1Char('/') + id + QStringLiteral(".md"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("---\nid: " + id + "\ntitle: " + id + "\nchapter: Grundlagen\n---\n" + body).toUtf8());
    };
    // Article a has one good link and one to an id that does not exist; article b has a good link
    // and a picture that is not there.
    write(QStringLiteral("a"), QStringLiteral("Siehe [B](help:b) und [weg](help:gibt-es-nicht).\n"));
    write(QStringLiteral("b"), QStringLiteral("![Bild](bilder/fehlt-hier.png)\n\nZurück zu [A](help:a).\n"));

    const ProbeRun broken = runProbe({"help", "check", folder});
    EXPECT_EQ(broken.exitCode, 1) << broken.report();
    // The sentence counts broken links only, so it says 1 although two problems are listed.
    EXPECT_TRUE(broken.error.startsWith("Das Handbuch hat 1 defekte Verweise.")) << text(broken.error);
    // Unlike a refused step, a check that finds broken links still prints its result along with
    // exit code 1.
    ASSERT_TRUE(broken.result) << broken.report();
    const ordered_json& problems = broken.result->at("problems");
    ASSERT_EQ(problems.size(), 2u) << problems.dump();
    EXPECT_EQ(problems[0], (ordered_json{{"article", "a"}, {"kind", "link"}, {"detail", "help:gibt-es-nicht"}}));
    EXPECT_EQ(problems[1], (ordered_json{{"article", "b"}, {"kind", "picture"}, {"detail", "bilder/fehlt-hier.png"}}));

    // A missing picture alone is listed, not a failure.
    write(QStringLiteral("a"), QStringLiteral("Siehe [B](help:b).\n"));
    const ProbeRun pictures = runProbe({"help", "check", folder});
    EXPECT_EQ(pictures.exitCode, 0) << pictures.report();
    ASSERT_TRUE(pictures.result);
    // The broken link is gone from article a, so the missing picture of b is the one problem left.
    EXPECT_EQ(pictures.result->at("problems").size(), 1u);
}
