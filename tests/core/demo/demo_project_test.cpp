/*
 * Exercises the sample project from two sides: the plan PDF is built in memory and measured
 * through PdfEngine, and whole runs go through DemoProjectRun against a stored workspace and
 * database. In the run tests the fixture plays the host, waits for the outcome and reads the
 * tables back with plain SQL as lines of text. A second project, "own", sits beside the sample, so
 * its rows can be compared before and after. Rebuild and select act on a sample that a create run
 * has left, so these tests run create first.
 */
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/demo/demo_project_run.h"
#include "core/demo/demo_project_seeder.h"
#include "core/pdf/pdf_engine.h"
#include "core/workspace/zarn_workspace.h"
#include "own_project_fixture.h"
#include "support/database_fixture.h"
#include "support/pdf_tools.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives the first hit on page 0. Without a hit it records a failure and returns an empty
// rectangle, so the caller's remaining checks still run.
QRectF onlyMatch(const PdfEngine& pdf, const QString& text)
{
    const QList<QRectF> found = pdf.search(0, text, true);
    EXPECT_FALSE(found.isEmpty()) << text.toStdString();
    return found.value(0);
}

TEST(DemoPlanPdf, DrawsTheA3PlanWithItsLabelsTheSameOnEveryCall)
{
    const QByteArray bytes = DemoProjectSeeder::buildPlanPdf();
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::openBytes(bytes, QStringLiteral("plan"), PdfEngine::Use::reader);
    ASSERT_EQ(pdf->pageCount(), 1);
    // A3 landscape in points: 420 mm / 25.4 * 72 = 1190.55 and 297 mm / 25.4 * 72 = 841.89.
    EXPECT_NEAR(pdf->pageSize(0).width(), 1190.55, 1);
    EXPECT_NEAR(pdf->pageSize(0).height(), 841.89, 1);
    // The corridor's column: number, name, area, one under the other at 118 points.
    const QRectF number = onlyMatch(*pdf, QStringLiteral("0.04"));
    const QRectF name = onlyMatch(*pdf, QStringLiteral("Gang"));
    const QRectF area = onlyMatch(*pdf, QStringLiteral("52,50 m²"));
    for (const QRectF& box : {number, name, area})
        EXPECT_NEAR(box.left(), 118, 0.5);
    EXPECT_NEAR(number.top(), 384.77, 5);
    EXPECT_LT(number.bottom(), name.top() + 1);
    EXPECT_LT(name.bottom(), area.top() + 1);
    // One metre of building is 28.3465 points, a centimetre on paper at 1:100, so this label
    // starts 6 m to the right of the corridor's.
    EXPECT_NEAR(onlyMatch(*pdf, QStringLiteral("72,00 m²")).left(), 6 * 28.3465 + 118, 0.5);
    EXPECT_FALSE(pdf->search(0, QStringLiteral("GRUNDRISS ERDGESCHOSS"), true).isEmpty());
    EXPECT_FALSE(pdf->search(0, QStringLiteral("Beispielplan, nicht für die Ausführung"), true).isEmpty());

    // Built a second time, not just opened twice: text and pixels must match, so nothing that
    // changes between calls may show on the page.
    const std::unique_ptr<PdfEngine> again =
        PdfEngine::openBytes(DemoProjectSeeder::buildPlanPdf(), QStringLiteral("again"), PdfEngine::Use::reader);
    EXPECT_EQ(pdf->pageText(0).text, again->pageText(0).text);
    EXPECT_EQ(pdf->render(0, 400, 283), again->render(0, 400, 283));

    // The checks above have run by now; without the tool the document's metadata goes unchecked
    // and the test is reported as skipped.
    if (!ZarnPdfTools::available({QStringLiteral("pdfinfo")}))
        GTEST_SKIP() << "pdfinfo not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes QFile's buffer; pdfinfo is a separate process and could otherwise read a
    // short or empty file.
    file.close();
    const QString info = ZarnPdfTools::run(QStringLiteral("pdfinfo"), {path}).out;
    EXPECT_TRUE(info.contains(QStringLiteral("MUSTER A-101 Grundriss EG"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author:\\s+ZARNOVA\\n")))) << info.toStdString();
}

TEST(DemoPlanPdf, StoredBoundariesLieEightPointsOffTheDrawing)
{
    const DemoRoom& classroom = DemoProjectSeeder::rooms()[1];
    ASSERT_EQ(classroom.number, QStringLiteral("0.02"));
    // The room is 9 m by 8 m: 9 * 28.3465 = 255.12 leads from 288.08 to 543.20, and 8 * 28.3465 =
    // 226.77 leads from 158 to 384.77. The corners run top left, top right, bottom right, bottom
    // left.
    const ordered_json corners = DemoProjectSeeder::boundary(classroom);
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_NEAR(corners[0]["dx"].get<double>(), 288.08, 0.01);
    EXPECT_NEAR(corners[0]["dy"].get<double>(), 158, 0.01);
    EXPECT_NEAR(corners[2]["dx"].get<double>(), 543.20, 0.01);
    EXPECT_NEAR(corners[2]["dy"].get<double>(), 384.77, 0.01);
    EXPECT_NEAR(corners[1]["dx"].get<double>(), 543.20, 0.01);
    EXPECT_NEAR(corners[3]["dy"].get<double>(), 384.77, 0.01);
}

class DemoProjectTest : public OwnProjectFixture {
protected:
    // Runs the sample builder to its end and hands back the outcome. The host callbacks finish
    // their work and call done before they return. A reported error or a timeout fails the test
    // here, and the default outcome returned then lets the caller's checks go on.
    DemoProjectOutcome run(DemoProjectChoice choice)
    {
        DemoProjectHost host;
        host.shown = [] { return true; };
        host.redraw = [](const std::function<void()>& change) { change(); };
        host.save = [this](std::function<void()> done) {
            save();
            done();
        };
        host.refreshCounts = [](std::function<void()> done) { done(); };
        std::optional<DemoProjectOutcome> outcome;
        std::optional<QString> failure;
        DemoProjectRun::run(
            &context, workspace, choice, host, [&](const DemoProjectOutcome& o) { outcome = o; },
            [&](std::exception_ptr error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    failure = QString::fromUtf8(e.what());
                }
            });
        // qWaitFor keeps processing events, so callbacks queued to this thread can arrive. Both
        // results are captured by reference, and the wait keeps them in scope meanwhile.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome || failure; }, 60000));
        EXPECT_FALSE(failure) << failure.value_or(QString()).toStdString();
        return outcome.value_or(DemoProjectOutcome{});
    }

    // Takes one value from each row, so the queries join what they compare into a single column;
    // first() then does not depend on how a row orders its keys.
    static QStringList column(const QString& sql)
    {
        QStringList out;
        for (const ZarnRow& row : db().rawQuery(sql, {}))
            out << row.values().first().toString();
        return out;
    }

    // Every row of the other project, column by column, in one text.
    static QString ownRows()
    {
        QStringList out;
        // The tables are found through the schema by their project_id column, so a table added
        // later is compared without a change here.
        for (const QString& table : column(QStringLiteral(
                 "SELECT m.name FROM sqlite_master m JOIN pragma_table_info(m.name) p WHERE m.type = 'table' "
                 "AND p.name = 'project_id' ORDER BY m.name"))) {
            // A table name cannot be bound as a parameter, hence the quoted identifier. Rowid
            // order keeps two snapshots comparable.
            for (const ZarnRow& row : db().rawQuery(
                     QStringLiteral("SELECT * FROM \"%1\" WHERE project_id = 'own' ORDER BY rowid").arg(table)))
                for (auto it = row.begin(); it != row.end(); ++it)
                    out << table + QLatin1Char('.') + it.key() + QLatin1Char('=') + it.value().toString();
        }
        for (const ZarnRow& row : db().rawQuery(QStringLiteral(
                 "SELECT n.* FROM ava_lv_nodes n JOIN ava_tenders t ON t.id = n.tender_id WHERE t.project_id = 'own'")))
            for (auto it = row.begin(); it != row.end(); ++it)
                out << it.key() + QLatin1Char('=') + it.value().toString();
        return out.join(QLatin1Char('\n'));
    }

    // The reason has to stand right before the ending, so before_demo_project does not also count
    // the files of before_demo_project_rebuild.
    static QStringList backups(const QString& reason)
    {
        return QDir(service().dataDirectory() + QStringLiteral("/backups"))
            .entryList({QStringLiteral("*_") + reason + QStringLiteral(".sqlite.bak")}, QDir::Files);
    }

    // Compares the stored sample with fixed figures, after create and after rebuild alike. Amounts
    // pass through printf with two decimals, which keeps floating-point noise in the sums out of
    // the comparison.
    void checkSample()
    {
        const QString p = QStringLiteral("'demo-musterprojekt'");
        EXPECT_EQ(column(QStringLiteral("SELECT t.tender_code || ' ' || printf('%.2f', SUM(n.quantity * "
                                        "n.calculation_unit_price)) FROM ava_tenders t JOIN ava_lv_nodes n ON "
                                        "n.tender_id = t.id WHERE t.project_id = %1 GROUP BY t.id ORDER BY 1")
                             .arg(p)),
                  (QStringList{QStringLiteral("LV01 8150.00"), QStringLiteral("LV02 6835.00")}));
        EXPECT_EQ(
            column(QStringLiteral("SELECT b.name || ' ' || printf('%.2f', SUM(i.total_price)) FROM ava_offers o "
                                  "JOIN ava_bidders b ON b.id = o.bidder_id JOIN ava_offer_items i ON "
                                  "i.offer_id = o.id JOIN ava_tenders t ON t.id = o.tender_id WHERE "
                                  "t.project_id = %1 GROUP BY o.id ORDER BY o.rowid")
                       .arg(p)),
            (QStringList{QStringLiteral("Musterfirma Boden 7824.00"), QStringLiteral("Musterfirma Belag 8802.00"),
                         QStringLiteral("Musterfirma Maler 6698.30"), QStringLiteral("Musterfirma Farbe 7108.40")}));
        // There is no project filter here: an offer left over from an earlier build, with its
        // bidder and node, would add a second line.
        EXPECT_EQ(column(QStringLiteral("SELECT printf('%.2f', i.unit_price) FROM ava_offer_items i JOIN ava_offers o "
                                        "ON o.id = i.offer_id JOIN ava_bidders b ON b.id = o.bidder_id JOIN "
                                        "ava_lv_nodes n ON n.id = i.lv_node_id WHERE b.name = 'Musterfirma Boden' "
                                        "AND n.position_no = '01.01'")),
                  QStringList{QStringLiteral("46.56")});
        // The amounts hang together: 8.1 % of 3480.00 is 281.88, and 3480.00 + 281.88 = 3761.88.
        EXPECT_EQ(column(QStringLiteral("SELECT invoice_no || ' ' || code || ' ' || printf('%.2f %.2f %.2f', "
                                        "performance_net, vat_amount, gross_amount) FROM ava_invoices WHERE "
                                        "project_id = %1")
                             .arg(p)),
                  QStringList{QStringLiteral("TR-1 RE-001 3480.00 281.88 3761.88")});
        EXPECT_EQ(column(QStringLiteral("SELECT kind || ' ' || title FROM project_issues WHERE project_id = %1 AND "
                                        "deleted_at IS NULL ORDER BY kind, title")
                             .arg(p)),
                  (QStringList{QStringLiteral("defect Farbabplatzer an Türzarge"),
                               QStringLiteral("defect Riss im Unterlagsboden"),
                               QStringLiteral("task Bodenaufbau vor Verlegung prüfen")}));
        EXPECT_EQ(column(QStringLiteral("SELECT predecessor_id || '>' || successor_id || ' ' || lag_workdays FROM "
                                        "schedule_dependencies WHERE project_id = %1 ORDER BY 1")
                             .arg(p)),
                  (QStringList{QStringLiteral("demo-task-T-010>demo-task-T-020 10"),
                               QStringLiteral("demo-task-T-020>demo-task-T-030 0"),
                               QStringLiteral("demo-task-T-030>demo-task-T-040 0")}));
        // 9 m by 8 m gives 72.0 and 34.0; 21 m by 2.5 m gives 52.5 and 47.0. SQLite writes a REAL
        // with its decimal point, so an area stored as an integer would read 72 and fail.
        EXPECT_EQ(column(QStringLiteral("SELECT number || ' ' || area_m2 || ' ' || perimeter_m FROM plan_rooms WHERE "
                                        "project_id = %1 AND number IN ('0.02', '0.04') ORDER BY number")
                             .arg(p)),
                  (QStringList{QStringLiteral("0.02 72.0 34.0"), QStringLiteral("0.04 52.5 47.0")}));
        EXPECT_TRUE(column(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
    }
};

TEST_F(DemoProjectTest, CreateBacksUpFillsTheSampleAndRebuildsLeaveOtherProjectsAlone)
{
    // The other project's own data, which no run of the sample may touch.
    CostControllingRepository costs(service());
    const QString tender =
        costs.createManualAvaTender(QStringLiteral("own"), QStringLiteral("ZARNOVA"), QStringLiteral("Rohbau"))
            .value(QStringLiteral("id"))
            .toString();
    // Puts a node under the tender, so the second query of ownRows() has something to compare.
    costs.createAvaLvNode(tender, QStringLiteral("position"), QStringLiteral("01.01"), QStringLiteral("Beton"), 10,
                          QStringLiteral("m³"), 150);
    // Taken before the first run, so it also catches changes made by create and not just by the
    // rebuilds.
    const QString ownBefore = ownRows();

    const DemoProjectOutcome created = run(DemoProjectChoice::create);
    EXPECT_TRUE(created.finished);
    EXPECT_EQ(created.log,
              (QStringList{
                  QStringLiteral("Firmen: Bauherr und Planer angelegt"),
                  QStringLiteral("AVA: LV Bodenbeläge (3 Pos.) und Malerarbeiten (2 Pos.)"),
                  QStringLiteral("Angebote: je LV zwei Bieter mit Preisen"),
                  QStringLiteral("Vergabe: Musterfirma Boden und Musterfirma Maler, Verträge erstellt"),
                  QStringLiteral("Rechnung: 1. Teilrechnung Bodenbeläge"),
                  QStringLiteral("Plan: 5 Räume, 3 Messungen an LV-Positionen, 2 Mängel, 1 Aufgabe, 1 Markup"),
                  QStringLiteral("Termine: Estrich → Bodenbeläge → Maler → Übergabe, mit LV und Räumen"),
                  QStringLiteral("Bautagebuch: Eintrag für heute"),
              }));
    EXPECT_EQ(backups(QStringLiteral("before_demo_project")).size(), 1);
    EXPECT_EQ(workspace.activeProjectId(), QStringLiteral("demo-musterprojekt"));
    EXPECT_EQ(workspace.projects().size(), 2);
    EXPECT_TRUE(workspace.findStructure(QStringLiteral("demo-musterprojekt")));
    checkSample();

    // The invoice's audit trail refuses deletion: a plain reset would stop there every time.
    for (int i = 0; i < 2; ++i) {
        // The second pass rebuilds a sample that was itself rebuilt; checkSample() would show rows
        // doubled or left behind.
        const DemoProjectOutcome rebuilt = run(DemoProjectChoice::rebuild);
        EXPECT_TRUE(rebuilt.finished);
        EXPECT_EQ(rebuilt.log.size(), 8);
        checkSample();
    }
    EXPECT_EQ(backups(QStringLiteral("before_demo_project_rebuild")).size(), 2);
    EXPECT_EQ(ownRows(), ownBefore);
    EXPECT_EQ(workspace.projects().size(), 2);
    EXPECT_EQ(workspace.plansOf(QStringLiteral("demo-musterprojekt")).size(), 1);
    EXPECT_EQ(workspace.plans().last().planId, QStringLiteral("demo-plan-a101"));
}

TEST_F(DemoProjectTest, SelectOnlyMakesTheSampleActive)
{
    run(DemoProjectChoice::create);
    // create has left the sample active, so the own project is made active first; otherwise the
    // switch below would prove nothing.
    workspace.setActiveProject(QStringLiteral("own"));
    ASSERT_TRUE(save());
    const qint64 tasks = scalar(QStringLiteral("SELECT COUNT(*) FROM schedule_tasks")).toLongLong();
    const QStringList backupsBefore = backups(QStringLiteral("before_demo_project_rebuild"));

    const DemoProjectOutcome selected = run(DemoProjectChoice::select);
    EXPECT_TRUE(selected.finished);
    EXPECT_TRUE(selected.log.isEmpty());
    EXPECT_FALSE(selected.backup);
    EXPECT_EQ(workspace.activeProjectId(), QStringLiteral("demo-musterprojekt"));
    EXPECT_EQ(backups(QStringLiteral("before_demo_project_rebuild")), backupsBefore);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM schedule_tasks")).toLongLong(), tasks);
}

TEST_F(DemoProjectTest, KnownCostItemsStayAndARebuildOnALaterDayMovesTheDates)
{
    // The item exists under a name of its own before the sample uses the same id. The name must
    // stay, while the sample's budget of 9000 goes into project_cost_control.
    CostControllingRepository(service()).upsertCostItem(QStringLiteral("ZRNV-000685"), QStringLiteral("Eigener Name"));
    {
        // The override lives until the closing brace, so the run sees 2 March 2026 as today.
        ZarnClock::Override day(ZarnDateTime::local(2026, 3, 2, 9));
        run(DemoProjectChoice::create);
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM zarn_cost_items WHERE zarn_id = 'ZRNV-000685'")).toString(),
              QStringLiteral("Eigener Name"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT budget FROM project_cost_control WHERE zarn_id = 'ZRNV-000685' AND "
                                    "project_id = 'demo-musterprojekt'"))
                  .toDouble(),
              9000.0);
    EXPECT_EQ(workspace.findProject(QStringLiteral("demo-musterprojekt"))->startDate, QStringLiteral("02.03.2026"));
    // Five calendar days after the start: 2 March gives 7 March, a Saturday, and 10 April gives 15
    // April below. The workspace writes dates as day.month.year, the schedule table in ISO form.
    EXPECT_EQ(scalar(QStringLiteral("SELECT start_date FROM schedule_tasks WHERE id = 'demo-task-T-020'")).toString(),
              QStringLiteral("2026-03-07"));

    {
        ZarnClock::Override day(ZarnDateTime::local(2026, 4, 10, 9));
        run(DemoProjectChoice::rebuild);
    }
    EXPECT_EQ(workspace.findProject(QStringLiteral("demo-musterprojekt"))->startDate, QStringLiteral("10.04.2026"));
    EXPECT_EQ(workspace.findPlan(QStringLiteral("demo-musterprojekt"), QStringLiteral("demo-plan-a101"))
                  ->revisions.value(0)
                  .date,
              QStringLiteral("10.04.2026"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT start_date FROM schedule_tasks WHERE id = 'demo-task-T-020'")).toString(),
              QStringLiteral("2026-04-15"));
    // The rebuild on the later day must replace the report of the first day, not add one beside
    // it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM daily_reports WHERE project_id = 'demo-musterprojekt'"))
                  .toLongLong(),
              1);
    checkSample();
}

} // namespace
