/*
 * Builds the sample project in two stages around a save of the workspace. The first draws the plan
 * PDF and returns project, structure and plan as JSON; the second fills the database with
 * companies, costs, LVs, offers, contracts, an invoice, viewer state, schedule and diary. The room
 * table feeds the drawing, the structure, the viewer records and the schedule scopes, so they
 * agree on numbers and sizes. Ids created in one seeding step are used by later ones, which fixes
 * their order. A reset clears the project's data so that the second stage can run again.
 */
#include "core/demo/demo_project_seeder.h"

#include "core/data/ava/ava_lv_source.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/data/site_records/daily_report_repository.h"
#include "core/data/site_records/project_schedule_repository.h"
#include "core/data/site_records/schedule_scope_repository.h"
#include "core/data/workspace/project_purge.h"
#include "core/data/zarn_database.h"
#include "core/plan/ava_lv_sync.h"
#include "core/plan/planviewer_state_store.h"
#include "core/platform/durable_file.h"
#include "core/reports/pdf_fonts.h"
#include "core/reports/pdf_info.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <cmath>
#include <vector>

namespace {

using ZarnJson::str;

// Key of the sample in the workspace records, the database rows and the reset. With another value
// exists() would no longer find a sample stored under this one, and resetData() would leave its
// rows alone.
const QString demoId = QStringLiteral("demo-musterprojekt");
const QString demoTitle = QStringLiteral("MUSTER A-101 Grundriss EG");
const QString demoAuthor = QStringLiteral("ZARNOVA");
// These two codes serve both as cost item ids and as the zarn_id of the LV nodes, and positions()
// uses them to tell which LV a line belongs to.
const QString floorLv = QStringLiteral("ZRNV-000685");
const QString paintLv = QStringLiteral("ZRNV-000711");

// 1:100 at 72 points per inch: 10 mm on paper per metre.
constexpr double pointsPerMetre = 28.34645669291339;
// An A3 sheet lying on its long side: 420 mm / 25.4 × 72 = 1190.55 points wide and 297 mm / 25.4 ×
// 72 = 841.89 points high.
constexpr double pageWidth = 1190.551181102362;
constexpr double pageHeight = 841.8897637795275;
// Walls are drawn from this origin, while stored points use the one below, 8 points further right
// and down. The left edge of room 0.02 at 6 m is drawn at 6 × 28.346 + 110 = 280.08 and stored as
// 288.08. Room labels use the stored origin too, which puts them 8 points inside the walls.
constexpr double drawLeft = 110;
constexpr double drawTop = 150;
constexpr double storedLeft = 118;
constexpr double storedTop = 158;

struct Finish {
    QString floor;
    QString wall;
    QString ceiling;
};

// Keyed by the numbers in rooms(). An unknown number yields three empty finishes rather than an
// error, so a new room needs its own case here.
Finish finishOf(const QString& number)
{
    const QString d = QStringLiteral("Dispersion");
    if (number == u"0.01")
        return {QStringLiteral("Feinsteinzeug"), d, QStringLiteral("Akustikplatte")};
    if (number == u"0.02" || number == u"0.03")
        return {QStringLiteral("Linoleum"), d, d};
    if (number == u"0.04")
        return {QStringLiteral("Linoleum"), d, QStringLiteral("Akustikplatte")};
    if (number == u"0.05")
        return {QStringLiteral("Fliesen"), QStringLiteral("Fliesen"), d};
    return {};
}

struct DemoPosition {
    QString lv;
    QString number;
    QString text;
    double quantity;
    QString unit;
    double price;
};

// The order within an LV matters: seed() collects node ids in this order and later picks them by
// index, 0 for the linoleum and 1 for the skirting. Quantity times price gives 5820 + 1190 + 1140
// = 8150 for the floor LV and 4510 + 2325 = 6835 for the paint LV.
const QList<DemoPosition>& positions()
{
    static const QList<DemoPosition> table{
        {floorLv, QStringLiteral("01.01"), QStringLiteral("Linoleum 2,5 mm verlegen"), 120, QStringLiteral("m²"),
         48.50},
        {floorLv, QStringLiteral("01.02"), QStringLiteral("Sockelleiste Holz"), 85, QStringLiteral("m"), 14.00},
        {floorLv, QStringLiteral("01.03"), QStringLiteral("Untergrund spachteln"), 120, QStringLiteral("m²"), 9.50},
        {paintLv, QStringLiteral("02.01"), QStringLiteral("Dispersionsanstrich Wände"), 410, QStringLiteral("m²"),
         11.00},
        {paintLv, QStringLiteral("02.02"), QStringLiteral("Dispersionsanstrich Decken"), 186, QStringLiteral("m²"),
         12.50},
    };
    return table;
}

// Returns a reference into the static table, so it stays valid after the call. A number that is
// not in the table throws, which stops the seed instead of placing a pin or measurement nowhere.
const DemoRoom& roomNumbered(const QString& number)
{
    for (const DemoRoom& room : DemoProjectSeeder::rooms())
        if (room.number == number)
            return room;
    throw ZarnError(QStringLiteral("Raum %1 fehlt im Musterplan.").arg(number));
}

// Day.month.year, as the workspace records write dates.
QString dayText(const QDate& day)
{
    // Day and month are padded to two digits: 3 February 2025 becomes 03.02.2025.
    return QStringLiteral("%1.%2.%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year());
}

// Start of the day in local time, so a date taken from the clock's today keeps its calendar day.
ZarnDateTime midnight(const QDate& day)
{
    return ZarnDateTime::local(day.year(), day.month(), day.day());
}

QString areaText(double squareMetres)
{
    // QString::number writes a point whatever the locale, hence the replacement: 21 × 2.5 gives
    // "52,50 m²".
    return QString::number(squareMetres, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" m²");
}

// A column of lines whose first top is `top`: each text's top is its line's top.
void drawColumn(QPainter& painter, QPaintDevice* device, double left, double top,
                const QList<std::pair<QFont, QString>>& lines)
{
    double y = top;
    for (const auto& [font, text] : lines) {
        // Measured for the target device, because metrics without one follow the screen's
        // resolution and the lines would be spaced wrongly in the PDF.
        const QFontMetricsF metrics(font, device);
        painter.setFont(font);
        // drawText takes the baseline, so the ascent is added to turn the line's top into it.
        painter.drawText(QPointF(left, y + metrics.ascent()), text);
        y += metrics.height();
    }
}

} // namespace

QString DemoProjectSeeder::projectId()
{
    return demoId;
}

QString DemoProjectSeeder::planId()
{
    // replaceParts finds the plan to replace by this id together with the project id. If it
    // changed, a rebuild would append a second plan beside the old one.
    return QStringLiteral("demo-plan-a101");
}

QString DemoProjectSeeder::pdfFileName()
{
    return QStringLiteral("MUSTER_A-101_Grundriss_EG_RevA.pdf");
}

// Position and size are in metres from the building's top left corner. Rooms 0.01 to 0.03 stand
// side by side from 0 to 6, 15 and 21 m, 0.04 runs below them from y = 8 to 10.5, and 0.05 adjoins
// at x = 21. The number is the key for finishes, pins, measurements and schedule scopes.
const QList<DemoRoom>& DemoProjectSeeder::rooms()
{
    static const QList<DemoRoom> table{
        {QStringLiteral("demo-raum-001"), QStringLiteral("0.01"), QStringLiteral("Eingang / Foyer"), 0, 0, 6, 8},
        {QStringLiteral("demo-raum-002"), QStringLiteral("0.02"), QStringLiteral("Klassenzimmer"), 6, 0, 9, 8},
        {QStringLiteral("demo-raum-003"), QStringLiteral("0.03"), QStringLiteral("Gruppenraum"), 15, 0, 6, 8},
        {QStringLiteral("demo-raum-004"), QStringLiteral("0.04"), QStringLiteral("Gang"), 0, 8, 21, 2.5},
        {QStringLiteral("demo-raum-005"), QStringLiteral("0.05"), QStringLiteral("WC"), 21, 0, 4, 4},
    };
    return table;
}

// Turns metres into the points kept in the viewer state: (15.5, 0.5) becomes dx = 15.5 × 28.346 +
// 118 = 557.37 and dy = 0.5 × 28.346 + 158 = 172.17.
ordered_json DemoProjectSeeder::pagePoint(double x, double y)
{
    return {{"dx", x * pointsPerMetre + storedLeft}, {"dy", y * pointsPerMetre + storedTop}};
}

// Four corners, clockwise on the page from the top left; the first is not repeated at the end.
ordered_json DemoProjectSeeder::boundary(const DemoRoom& r)
{
    return ordered_json::array(
        {pagePoint(r.x, r.y), pagePoint(r.x + r.w, r.y), pagePoint(r.x + r.w, r.y + r.h), pagePoint(r.x, r.y + r.h)});
}

QByteArray DemoProjectSeeder::buildPlanPdf()
{
    QByteArray bytes;
    {
        // The inner block closes painter, writer and buffer before the bytes are moved out below.
        // The painter is declared last and so destroyed first, as it must not outlive the device
        // it paints on.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, so the coordinates computed from
        // pointsPerMetre need no further scaling.
        writer.setResolution(72);
        writer.setTitle(demoTitle);
        writer.setCreator(demoAuthor);
        // The size is given wider than high and Portrait keeps it that way; Landscape would swap
        // the two sides.
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        const PdfFontSet fonts = PdfFonts::builtIn(QStringLiteral("Helvetica"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw ZarnError(QStringLiteral("Der Musterplan konnte nicht gezeichnet werden."));
        painter.setRenderHint(QPainter::Antialiasing);
        const double k = pointsPerMetre;
        // Strokes a whole path with one pen. The brush is cleared so that rectangles stay outlines
        // and do not cover what was drawn before.
        auto stroke = [&](const QPainterPath& path, const QColor& colour, double width) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(colour, width));
            painter.drawPath(path);
        };

        QPainterPath walls;
        for (const DemoRoom& r : rooms())
            walls.addRect(QRectF(r.x * k + drawLeft, r.y * k + drawTop, r.w * k, r.h * k));
        stroke(walls, Qt::black, 2.2);

        QPainterPath doors;
        for (const DemoRoom& r : rooms()) {
            // Door marks sit on a room's lower edge, which for 0.01 to 0.03 is the upper edge of
            // 0.04, so that room gets none of its own.
            if (r.number == u"0.04")
                continue;
            // The mark is 24 points long, about 0.85 m at this scale. For room 0.02 the middle is
            // (6 + 4.5) × 28.346 + 110 = 407.64, so it runs from 395.64 to 419.64.
            const double middle = (r.x + r.w / 2) * k + drawLeft;
            const double top = (r.y + r.h) * k + drawTop;
            doors.moveTo(middle - 12, top);
            doors.lineTo(middle + 12, top);
        }
        // Stroked after the walls, otherwise the thinner grey line would vanish under the black
        // one.
        stroke(doors, QColor(97, 97, 97), 0.6);

        QPainterPath frame;
        frame.addRect(QRectF(20, 20, pageWidth - 40, pageHeight - 40));
        // The title block ends 20 points from the right and bottom page edges, so two of its sides
        // coincide with the frame.
        frame.addRect(QRectF(pageWidth - 340, pageHeight - 110, 320, 90));
        stroke(frame, Qt::black, 1);

        QPainterPath scaleBar;
        // Five metres are 5 × 28.346 = 141.73 points, 50 mm on paper. The bar lies at y = 12 m,
        // below the building's lowest edge at 10.5 m.
        scaleBar.moveTo(110, 12 * k + drawTop);
        scaleBar.lineTo(110 + 5 * k, 12 * k + drawTop);
        stroke(scaleBar, Qt::black, 1.5);

        // Text takes its colour from the pen, and the pen still holds what the last stroke set.
        painter.setPen(Qt::black);
        for (const DemoRoom& r : rooms())
            drawColumn(painter, &writer, r.x * k + storedLeft, r.y * k + storedTop,
                       {{fonts.bold.font(11), r.number},
                        {fonts.regular.font(9), r.name},
                        {fonts.regular.font(8), areaText(r.w * r.h)}});
        drawColumn(painter, &writer, 110, 12 * k + drawTop + 4,
                   {{fonts.regular.font(8), QStringLiteral("0           5 m    M 1:100")}});
        drawColumn(painter, &writer, 40, 32, {{fonts.bold.font(16), QStringLiteral("GRUNDRISS ERDGESCHOSS")}});
        drawColumn(painter, &writer, pageWidth - 330, pageHeight - 104,
                   {{fonts.bold.font(10), QStringLiteral("ZARNOVA Musterprojekt - Schulhaus")},
                    {fonts.regular.font(9), QStringLiteral("Plan A-101 · Grundriss EG · Index A")},
                    {fonts.regular.font(9), QStringLiteral("Maßstab 1:100 · Format A3")},
                    {fonts.regular.font(8), QStringLiteral("Beispielplan, nicht für die Ausführung")}});
        // Ended explicitly so that a failure throws; the destructor would end the painter too, but
        // its result would be lost.
        if (!painter.end())
            throw ZarnError(QStringLiteral("Der Musterplan konnte nicht gezeichnet werden."));
    }
    return pdfSetInfo(std::move(bytes), demoTitle, demoAuthor, demoAuthor);
}

// Looks at the stored project row alone. A plan file left on disk or a sample not yet saved does
// not count.
bool DemoProjectSeeder::exists()
{
    return !m_database.database()
                .rawQuery(QStringLiteral("SELECT id FROM projects WHERE id = ? LIMIT 1"), {demoId})
                .isEmpty();
}

// Clears the sample's data but lists neither projects nor companies, so the project row that
// exists() looks for is not among the tables named here. The plan file is left alone as well;
// prepareWorkspace() writes it anew.
void DemoProjectSeeder::resetData()
{
    // Deleting these tables row by row would stop at the invoice's audit trail, which refuses
    // deletion: the purge's own plan removes them with everything that hangs on them.
    static const QStringList tables{
        QStringLiteral("daily_reports"),         QStringLiteral("zarn_entity_links"),
        QStringLiteral("schedule_dependencies"), QStringLiteral("schedule_tasks"),
        QStringLiteral("project_issues"),        QStringLiteral("project_issue_counters"),
        QStringLiteral("quantity_items"),        QStringLiteral("plan_rooms"),
        QStringLiteral("planviewer_states"),     QStringLiteral("ava_invoices"),
        QStringLiteral("ava_change_orders"),     QStringLiteral("ava_dayworks"),
        QStringLiteral("ava_contracts"),         QStringLiteral("ava_tenders"),
        QStringLiteral("ava_bidders"),           QStringLiteral("calculation_snapshots"),
        QStringLiteral("project_companies"),     QStringLiteral("project_cost_control"),
    };
    ProjectPurge(m_database).purgeData(demoId, tables, [](ZarnExecutor& tx) {
        // Compares the prefix with substr because an underscore is a wildcard in LIKE. ?1 appears
        // twice but is bound once. The closing underscore keeps out keys of a project whose id
        // merely begins with this one.
        tx.execute(QStringLiteral("DELETE FROM app_metadata WHERE substr(key, 1, length(?1)) = ?1"),
                   {QStringLiteral("deleted_issue_") + demoId + QLatin1Char('_')});
        // Counts uses in all projects, as the query has no project filter; a cost item still
        // referred to elsewhere must stay. The two codes that seed() writes are not touched, which
        // is why seed() checks for them before inserting.
        const ZarnRows counts =
            tx.rawQuery(QStringLiteral("SELECT (SELECT COUNT(*) FROM ava_lv_nodes WHERE zarn_id = 'MUSTER-BODEN') + "
                                       "(SELECT COUNT(*) FROM ava_invoice_items WHERE zarn_id = 'MUSTER-BODEN') AS n"));
        if (counts.isEmpty() || counts.first().value(QStringLiteral("n")).toLongLong() == 0) {
            // References go before the item they point to, so none is left pointing at a missing
            // one.
            tx.execute(QStringLiteral("DELETE FROM cost_classification_refs WHERE zarn_id = 'MUSTER-BODEN'"));
            tx.execute(QStringLiteral("DELETE FROM zarn_cost_items WHERE zarn_id = 'MUSTER-BODEN'"));
        }
    });
}

// Makes the file and returns the records without storing them. The caller adds them to the
// workspace, saves it and only then calls seed() with pdfPath.
DemoWorkspaceParts DemoProjectSeeder::prepareWorkspace()
{
    // mkpath also succeeds when the folder already exists, so a rebuild passes here.
    const QString folder = QDir(m_database.dataDirectory()).filePath(QStringLiteral("musterprojekt"));
    if (!QDir().mkpath(folder))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.").arg(folder));
    const QString pdfPath = QDir(folder).filePath(pdfFileName());
    QString error;
    // A plan open in a viewer may refuse to be replaced: the one there stays.
    if (!ZarnPlatform::writeFileAtomically(pdfPath, buildPlanPdf(), &error) && !QFileInfo::exists(pdfPath))
        throw ZarnError(QStringLiteral("Der Musterplan „%1“ konnte nicht geschrieben werden: %2").arg(pdfPath, error));

    const QDate today = ZarnClock::today();
    DemoWorkspaceParts parts;
    // The same path goes into the plan's revision and, through the caller, into seed(), where it
    // becomes the key of the viewer state. The spellings have to stay identical.
    parts.pdfPath = pdfPath;
    // The end date is 90 days after the start: a sample made on 1 March ends on 30 May.
    parts.project = {
        {"id", str(demoId)},
        {"number", "MUSTER-01"},
        {"name", "ZARNOVA Musterprojekt – Schulhaus"},
        {"location", "Vaduz, Liechtenstein"},
        {"client", "Gemeinde Musterdorf"},
        {"type", "Umbau"},
        {"phase", "Ausführung / Bau"},
        {"status", "Aktiv"},
        {"projectManager", "Bauleitung Muster"},
        {"startDate", str(dayText(today))},
        {"endDate", str(dayText(today.addDays(90)))},
        {"description", "Beispielprojekt für Praxistest und Vorführung: Plan, Räume, Mengen, LV, Vergabe, Rechnung, "
                        "Termine, Mängel."},
        {"imagePath", ""},
        {"colorValue", qint64(0xFF2E9D59)},
    };
    // This local hides the member function of the same name, hence the qualified call in the loop.
    ordered_json rooms = ordered_json::array();
    for (const DemoRoom& r : DemoProjectSeeder::rooms())
        rooms.push_back({{"id", str(r.id)}, {"number", str(r.number)}, {"name", str(r.name)}, {"usage", ""}});
    // The plan below refers to demo-haus and demo-eg, and seed() looks up demo-eg as a schedule
    // place, so these ids must change together. The arrays are written with ordered_json::array
    // because nested braces of name and value pairs would otherwise be read as objects.
    parts.structure = {
        {"projectId", str(demoId)},
        {"buildings",
         ordered_json::array(
             {{{"id", "demo-haus"},
               {"code", "H1"},
               {"name", "Schulhaus"},
               {"levels",
                ordered_json::array({{{"id", "demo-eg"}, {"code", "EG"}, {"name", "Erdgeschoss"}, {"rooms", rooms}},
                                     {{"id", "demo-og"},
                                      {"code", "OG"},
                                      {"name", "Obergeschoss"},
                                      {"rooms", ordered_json::array()}}})}}})},
    };
    // The revision id is repeated in seed()'s plan record, which ties the viewer's entry to this
    // revision.
    parts.plan = {
        {"projectId", str(demoId)},
        {"planId", str(planId())},
        {"number", "A-101"},
        {"title", "Grundriss Erdgeschoss"},
        {"discipline", "Architektur"},
        {"planType", "Grundriss"},
        {"planStatus", "Freigegeben"},
        {"description", "Musterplan 1:100"},
        {"building", "Schulhaus"},
        {"floor", "Erdgeschoss"},
        {"buildingId", "demo-haus"},
        {"levelId", "demo-eg"},
        {"sortOrder", 0},
        {"revisions", ordered_json::array({{{"id", "demo-plan-a101-rev-a"},
                                            {"revision", "A"},
                                            {"date", str(dayText(today))},
                                            {"status", "Freigegeben"},
                                            {"isCurrent", true},
                                            {"localPath", str(pdfPath)},
                                            {"fileName", str(pdfFileName())}}})},
    };
    return parts;
}

// Expects the project to be saved with its structure, since step 12 throws when the level or a
// room is missing. A rebuild must run resetData() first, because the steps below create tenders,
// offers and contracts without looking for earlier ones.
QStringList DemoProjectSeeder::seed(const QString& pdfPath)
{
    QStringList log;
    // Read once, so the dates derived from it share one day even if midnight passes during the
    // run. createdAt is the start of that day, not the moment of seeding.
    const QDate today = ZarnClock::today();
    const QString createdAt = midnight(today).toIso8601();

    // 1. The client and the planner.
    CompanyDirectoryRepository directory(m_database);
    directory.addToProject(demoId, directory.addCompany(QStringLiteral("Gemeinde Musterdorf")).id,
                           ProjectCompanyRole::client, std::nullopt);
    directory.addToProject(demoId, directory.addCompany(QStringLiteral("Musterbüro Architektur")).id,
                           ProjectCompanyRole::planner, std::nullopt);
    log << QStringLiteral("Firmen: Bauherr und Planer angelegt");

    // 2. Cost items already in the master classification stay as they are.
    CostControllingRepository costs(m_database);
    const QList<std::tuple<QString, QString, double>> items{
        {floorLv, QStringLiteral("Bodenbeläge in Kunststoffen, Textilien"), 9000.0},
        {paintLv, QStringLiteral("Innere Malerarbeiten"), 7000.0},
    };
    for (const auto& [code, name, budget] : items) {
        // Only the item itself depends on this check, as an upsert would overwrite the name and
        // unit of an existing one. The project's budget is saved in either case.
        if (m_database.database()
                .rawQuery(QStringLiteral("SELECT zarn_id FROM zarn_cost_items WHERE zarn_id = ? LIMIT 1"), {code})
                .isEmpty()) {
            CostItemFields fields;
            fields.unit = QStringLiteral("m²");
            costs.upsertCostItem(code, name, fields);
        }
        costs.saveProjectCostControl(code, demoId, {{QStringLiteral("budget"), budget}});
    }

    // 3. The two LVs.
    struct Lv {
        QString code;
        QString title;
        QString tenderId;
        QStringList nodeIds;
    };
    // Index 0 is the floor LV and index 1 the paint LV; the bidders, measurements and scopes below
    // rely on that.
    std::vector<Lv> lvs{{floorLv, QStringLiteral("Bodenbeläge"), {}, {}},
                        {paintLv, QStringLiteral("Malerarbeiten"), {}, {}}};
    // Taken by reference because the loop fills in tenderId and nodeIds for the later steps.
    for (Lv& lv : lvs) {
        lv.tenderId = costs.createManualAvaTender(demoId, QStringLiteral("ZARNOVA"), lv.title)
                          .value(QStringLiteral("id"))
                          .toString();
        for (const DemoPosition& p : positions()) {
            if (p.lv != lv.code)
                continue;
            const QString node = costs.createAvaLvNode(lv.tenderId, QStringLiteral("position"), p.number, p.text,
                                                       p.quantity, p.unit, p.price);
            // createAvaLvNode is not given the cost item code, so the node is tied to it in a
            // second call.
            costs.updateAvaLvNode(node, {{QStringLiteral("zarn_id"), lv.code}});
            lv.nodeIds << node;
        }
    }
    log << QStringLiteral("AVA: LV Bodenbeläge (3 Pos.) und Malerarbeiten (2 Pos.)");

    // 4. Two bidders per LV, priced by a factor on the calculation.
    const QList<std::tuple<QString, size_t, double>> bidders{
        {QStringLiteral("Musterfirma Boden"), 0, 0.96},
        {QStringLiteral("Musterfirma Belag"), 0, 1.08},
        {QStringLiteral("Musterfirma Maler"), 1, 0.98},
        {QStringLiteral("Musterfirma Farbe"), 1, 1.04},
    };
    QStringList offerIds;
    for (const auto& [bidder, lv, factor] : bidders) {
        const QString offer = costs.createAvaOfferFromLv(bidder, demoId, lvs[lv].tenderId);
        for (const ZarnRow& item : costs.avaOfferItems(offer)) {
            const QVariant calculation = item.value(QStringLiteral("calculation_unit_price"));
            // A position without a calculated price is offered at 0 instead of stopping the seed.
            const double base = calculation.isNull() ? 0.0 : calculation.toDouble();
            // Rounded to two decimals: 48.50 × 0.96 gives 46.56, and 48.50 × 1.08 gives 52.38.
            costs.updateAvaOfferItemPrice(item.value(QStringLiteral("id")).toString(),
                                          std::round(base * factor * 100.0) / 100.0);
        }
        // Offer ids follow the bidder list: 0 and 1 are for the floor LV, 2 and 3 for the paint
        // LV. The awards below take 0 and 2, the lower factor of each pair (0.96 against 1.08,
        // 0.98 against 1.04).
        offerIds << offer;
    }
    log << QStringLiteral("Angebote: je LV zwei Bieter mit Preisen");

    // 5. Awards and contracts.
    const QString floorContract = costs.createContractFromAward(costs.awardAvaOffer(offerIds[0]));
    // This contract's id is not kept, because only the floor contract receives an invoice.
    costs.createContractFromAward(costs.awardAvaOffer(offerIds[2]));
    log << QStringLiteral("Vergabe: Musterfirma Boden und Musterfirma Maler, Verträge erstellt");

    // 6. The first partial invoice.
    AvaExecutionEntryOptions invoice;
    invoice.invoiceNo = QStringLiteral("TR-1");
    invoice.invoiceDate = midnight(today);
    invoice.dueDate = midnight(today.addDays(30));
    invoice.vatPct = 8.1;
    // The amount is fixed and not derived from the offer, so changing quantities or prices in
    // positions() does not move it.
    costs.createAvaExecutionEntry(floorContract, floorLv, QStringLiteral("invoice"), demoId,
                                  QStringLiteral("1. Teilrechnung Bodenbeläge"), 3480.0, invoice);
    log << QStringLiteral("Rechnung: 1. Teilrechnung Bodenbeläge");

    // 7. The plan's LV positions, aligned with the LVs.
    std::vector<LvPosition> lvPositions;
    // Only floor nodes become plan positions. The "pv-lv-" prefix must match the one used for
    // lvPositionId below, or the measurements would point at no position.
    for (const QString& node : lvs[0].nodeIds) {
        LvPosition position;
        position.id = QStringLiteral("pv-lv-") + node;
        position.trade = QStringLiteral("Bodenbeläge");
        position.avaNodeId = node;
        lvPositions.push_back(position);
    }
    // Needs the LV nodes from step 3 and has to run before lvJson is built, so that the saved
    // state holds the aligned positions.
    syncLvWithAva(lvPositions, StoredAvaLvSource(m_database).positions(demoId));

    // 8. The plan viewer's state: rooms, measurements, pins and a markup on the plan.
    const QString p = pdfPath;
    ordered_json roomRecords = ordered_json::array();
    for (const DemoRoom& r : rooms()) {
        const Finish finish = finishOf(r.number);
        // The record id is the structure's room id with "pv-" in front. Area and perimeter come
        // from the metre sizes, not from the page points: room 0.02 has 9 × 8 = 72 m² and 2 × (9 +
        // 8) = 34 m.
        roomRecords.push_back({{"id", str(QStringLiteral("pv-") + r.id)},
                               {"planPath", str(p)},
                               {"planRevision", "A"},
                               {"level", "Erdgeschoss"},
                               {"number", str(r.number)},
                               {"name", str(r.name)},
                               {"boundary", boundary(r)},
                               {"areaSquareMeters", r.w * r.h},
                               {"perimeterMeters", 2 * (r.w + r.h)},
                               {"heightMeters", 3.0},
                               {"openings", ordered_json::array()},
                               {"floorFinish", str(finish.floor)},
                               {"wallFinish", str(finish.wall)},
                               {"ceilingFinish", str(finish.ceiling)},
                               {"captureSource", "manual"},
                               {"reviewStatus", "confirmed"},
                               {"createdAt", str(createdAt)}});
    }
    ordered_json lvJson = ordered_json::array();
    for (const LvPosition& position : lvPositions)
        lvJson.push_back(position.toJson());
    // Covers a whole room as an area measurement. `node` is the bare LV node id, and the prefix is
    // added inside.
    const auto measurement = [&](const char* id, const QString& room, const char* name, const QString& node,
                                 qint64 colour) {
        const DemoRoom& r = roomNumbered(room);
        return ordered_json{{"id", id},
                            {"kind", "area"},
                            {"planPath", str(p)},
                            {"scale", "1:100"},
                            {"createdAt", str(createdAt)},
                            {"quantityName", name},
                            {"lvPositionId", str(QStringLiteral("pv-lv-") + node)},
                            {"colorValue", colour},
                            {"fillColorValue", colour},
                            {"fillPattern", "diagonal"},
                            {"points", boundary(r)},
                            {"areaSquareMeters", r.w * r.h},
                            {"perimeterMeters", 2 * (r.w + r.h)}};
    };
    // Starts as an area measurement and is turned into a perimeter one, so the record still
    // carries the room's 72 m². value() returns an empty string for a missing index instead of
    // failing.
    ordered_json m3 = measurement("demo-m3", QStringLiteral("0.02"), "Sockelleiste Klassenzimmer",
                                  lvs[0].nodeIds.value(1), 0xFF00796B);
    m3["kind"] = "perimeter";
    m3["fillPattern"] = "transparent";
    // Equals 2 × (9 + 8) for room 0.02. As a literal it has to be changed along with that room's
    // size.
    m3["perimeterMeters"] = 34.0;
    // The two linoleum areas, 72 m² and 48 m², add up to the 120 m² of LV position 01.01.
    const ordered_json measurements = ordered_json::array(
        {measurement("demo-m1", QStringLiteral("0.02"), "Linoleum Klassenzimmer", lvs[0].nodeIds.value(0), 0xFF1565C0),
         measurement("demo-m2", QStringLiteral("0.03"), "Linoleum Gruppenraum", lvs[0].nodeIds.value(0), 0xFF1565C0),
         m3});
    struct Pin {
        const char* id;
        const char* type;
        // Numbered per type: the defects are 1 and 2, the task starts again at 1.
        int number;
        const char* room;
        const char* title;
        const char* company;
        const char* trade;
        const char* status;
        const char* priority;
        // Days from the day of seeding, so the due dates lie ahead whenever the sample is made.
        int dueDays;
    };
    const Pin pins[] = {
        {"demo-d1", "defect", 1, "0.02", "Riss im Unterlagsboden", "Musterfirma Estrich", "Estrich / Unterlagsboden",
         "open", "high", 7},
        {"demo-d2", "defect", 2, "0.04", "Farbabplatzer an Türzarge", "Musterfirma Maler", "Maler", "inProgress",
         "normal", 14},
        {"demo-t1", "task", 1, "0.03", "Bodenaufbau vor Verlegung prüfen", "Musterfirma Boden", "Bodenbeläge", "open",
         "normal", 3},
    };
    ordered_json pinRecords = ordered_json::array();
    for (const Pin& pin : pins) {
        const DemoRoom& r = roomNumbered(QString::fromLatin1(pin.room));
        // The titles contain umlauts and are decoded as UTF-8; Latin-1 suffices for the room
        // numbers, which are plain digits and a point.
        const QString title = QString::fromUtf8(pin.title);
        // The pin sits at 70 % of the room's width and 72 % of its depth, away from the label at
        // the top left. In room 0.02 that is (12.3, 5.76) m, stored as dx = 466.66 and dy =
        // 321.28.
        pinRecords.push_back({{"id", pin.id},
                              {"type", pin.type},
                              {"projectNumber", pin.number},
                              {"planPath", str(p)},
                              {"planRevision", "A"},
                              {"position", pagePoint(r.x + 0.7 * r.w, r.y + 0.72 * r.h)},
                              {"createdAt", str(createdAt)},
                              {"title", str(title)},
                              {"description", str(QStringLiteral("Musterprojekt: ") + title)},
                              {"status", pin.status},
                              {"priority", pin.priority},
                              {"responsible", ""},
                              {"company", pin.company},
                              {"trade", pin.trade},
                              {"dueDate", str(midnight(today.addDays(pin.dueDays)).toIso8601())}});
    }
    // The corners are given in metres and lie inside room 0.03, which spans x 15 to 21 and y 0 to
    // 8. They are not computed from rooms(), so moving the room would leave the cloud behind.
    const ordered_json markup{{"id", "demo-markup-1"},
                              {"planPath", str(p)},
                              {"kind", "cloud"},
                              {"createdAt", str(createdAt)},
                              {"start", pagePoint(15.5, 0.5)},
                              {"end", pagePoint(20.5, 3.0)},
                              {"text", "Fensterbank fehlt"},
                              {"colorValue", qint64(0xFFD32F2F)},
                              {"fillColorValue", qint64(0xFFD32F2F)},
                              {"fillOpacity", 0.08},
                              {"lineWidth", 2.0},
                              {"author", "Bauleitung Muster"},
                              {"status", "open"}};
    ordered_json state = ordered_json::object();
    // Shared key of the per-plan maps below. It must equal the planPath inside the records, so a
    // path with other separators or another spelling would split the plan from its data.
    const std::string key = p.toStdString();
    state["openPdfPaths"] = ordered_json::array({str(p)});
    state["openPdfNames"] = ordered_json::array({str(pdfFileName())});
    state["selectedScale"] = "1:100";
    // The doubled braces make an object with one entry, the path as its name; the other per-plan
    // maps use the same form.
    state["selectedScaleByPlan"] = {{key, "1:100"}};
    state["planRecords"] = ordered_json::array({{{"id", "demo-record-a101"},
                                                 {"path", str(p)},
                                                 {"projectId", str(demoId)},
                                                 {"planId", str(planId())},
                                                 {"revisionId", "demo-plan-a101-rev-a"},
                                                 {"fileName", str(pdfFileName())},
                                                 {"title", "Grundriss Erdgeschoss"},
                                                 {"planNumber", "A-101"},
                                                 {"revision", "A"},
                                                 {"status", "Freigegeben"},
                                                 {"favorite", false},
                                                 {"updatedAt", str(createdAt)}}});
    state["roomsByPlan"] = {{key, roomRecords}};
    state["lvPositions"] = lvJson;
    state["measurementsByPlan"] = {{key, measurements}};
    state["projectObjectsByPlan"] = {{key, pinRecords}};
    state["markupsByPlan"] = {{key, ordered_json::array({markup})}};
    // Has to precede the next step, which is given only the project id and takes the pins from the
    // stored state.
    PlanviewerStateStore(m_database).save(demoId, state);

    // 9. The pins into the issue store.
    ProjectIssueRepository(m_database).syncFromPlanviewer(demoId);
    // The counts are plain text, so adding a room, measurement or pin above means changing this
    // line too.
    log << QStringLiteral("Plan: 5 Räume, 3 Messungen an LV-Positionen, 2 Mängel, 1 Aufgabe, 1 Markup");

    // 10. The schedule.
    struct Task {
        const char* code;
        const char* title;
        const char* trade;
        const char* company;
        // Days relative to today; a negative value places the start in the past.
        int start;
        int duration;
        // Percent, where 100 marks a finished task and 0 one that has not begun.
        double progress;
        bool milestone;
        const char* responsible;
    };
    const Task tasks[] = {
        {"T-010", "Estrich Erdgeschoss", "Estrich / Unterlagsboden", "Musterfirma Estrich", -10, 4, 100, false,
         "Ansprechperson Estrich"},
        {"T-020", "Bodenbeläge Erdgeschoss", "Bodenbeläge", "Musterfirma Boden", 5, 6, 0, false,
         "Ansprechperson Boden"},
        {"T-030", "Malerarbeiten Erdgeschoss", "Maler", "Musterfirma Maler", 12, 8, 0, false, "Ansprechperson Maler"},
        {"T-040", "Übergabe Erdgeschoss", "", "", 25, 0, 0, true, "Bauleitung Muster"},
    };
    ProjectScheduleRepository schedule(m_database);
    const ZarnDateTime now = ZarnClock::nowUtc();
    for (const Task& t : tasks) {
        ScheduleTask task;
        const QString code = QString::fromLatin1(t.code);
        task.id = QStringLiteral("demo-task-") + code;
        task.projectId = demoId;
        task.code = code;
        task.title = QString::fromUtf8(t.title);
        task.trade = QString::fromUtf8(t.trade);
        task.building = QStringLiteral("Schulhaus");
        task.responsible = QString::fromUtf8(t.responsible);
        task.company = QString::fromUtf8(t.company);
        // With today as 20 March, T-010 runs from 10 to 14 March and T-020 from 25 to 31 March.
        task.startDate = today.addDays(t.start);
        // A milestone ends on the day it starts, whatever duration the table gives.
        task.endDate = t.milestone ? task.startDate : task.startDate.addDays(t.duration);
        // Actual dates stay unset until progress supports them: a start above 0, an end from 100
        // on.
        if (t.progress > 0)
            task.actualStart = task.startDate;
        if (t.progress >= 100)
            task.actualEnd = task.startDate.addDays(t.duration);
        task.progress = t.progress;
        task.status = t.progress >= 100 ? QStringLiteral("completed")
                      : t.progress > 0  ? QStringLiteral("in_progress")
                                        : QStringLiteral("planned");
        task.isMilestone = t.milestone;
        // Drops the "T-" and reads the rest as a number, so "T-010" sorts as 10. A code without
        // digits after the prefix would sort as 0.
        task.sortOrder = code.mid(2).toLongLong();
        task.createdAt = now;
        task.updatedAt = now;
        // Saved before the links are made, since these refer to the tasks by id.
        schedule.saveTask(task);
    }

    // 11. Estrich → Bodenbeläge → Maler → Übergabe.
    const auto taskId = [](const char* code) { return QStringLiteral("demo-task-") + QString::fromLatin1(code); };
    // The first id is the predecessor, the third the successor. The table's dates fit the chain:
    // T-010 ends on day -6 and T-020 starts on day 5, T-020 ends on day 11 and T-030 starts on day
    // 12, T-030 ends on day 20 and T-040 follows on day 25.
    schedule.replaceDependencyForSuccessor(taskId("T-010"), demoId, taskId("T-020"), ScheduleRelation::finishStart, 10);
    schedule.replaceDependencyForSuccessor(taskId("T-020"), demoId, taskId("T-030"));
    schedule.replaceDependencyForSuccessor(taskId("T-030"), demoId, taskId("T-040"));

    // 12. What each task covers.
    ScheduleScopeRepository scopes(m_database);
    // Both lists are read once and searched by the helpers below, so the structure and the LV
    // nodes must be stored by now.
    const QList<ScheduleScopeItem> places = scopes.placeOptions(demoId);
    const QList<ScheduleScopeItem> lvItems = scopes.lvOptions(demoId);
    // Returns the first place of the kind that matches. A miss throws with `what` in the message,
    // so a task is not saved with an incomplete scope.
    const auto place = [&](ScheduleScopeKind kind, const std::function<bool(const ScheduleScopeItem&)>& match,
                           const QString& what) {
        for (const ScheduleScopeItem& item : places)
            if (item.kind == kind && match(item))
                return item;
        throw ZarnError(QStringLiteral("Für den Bauzeitenplan fehlt %1 im Musterprojekt.").arg(what));
    };
    // Compares node ids. An empty id from value() on a short nodeIds list finds no match and ends
    // in the error.
    const auto lvItem = [&](const QString& node) {
        for (const ScheduleScopeItem& item : lvItems)
            if (item.id == node)
                return item;
        throw ZarnError(QStringLiteral("Für den Bauzeitenplan fehlt eine LV-Position im Musterprojekt."));
    };
    const ScheduleScopeItem level = place(
        ScheduleScopeKind::level, [](const ScheduleScopeItem& i) { return i.id == u"demo-eg"; },
        QStringLiteral("das Geschoss EG"));
    // Matches by the beginning of the label, so room numbers must not be prefixes of one another:
    // with a room 0.021 listed first, "0.02" would pick that one.
    const auto room = [&](const QString& number) {
        return place(
            ScheduleScopeKind::room, [&](const ScheduleScopeItem& i) { return i.label.startsWith(number); },
            QStringLiteral("der Raum ") + number);
    };
    scopes.setScope(demoId, taskId("T-010"), {level});
    // The floor task covers the two LV positions and the two rooms that the measurements refer to.
    scopes.setScope(demoId, taskId("T-020"),
                    {lvItem(lvs[0].nodeIds.value(0)), lvItem(lvs[0].nodeIds.value(1)), room(QStringLiteral("0.02")),
                     room(QStringLiteral("0.03"))});
    // Painting covers both paint positions and the whole level rather than single rooms.
    scopes.setScope(demoId, taskId("T-030"), {lvItem(lvs[1].nodeIds.value(0)), lvItem(lvs[1].nodeIds.value(1)), level});
    log << QStringLiteral("Termine: Estrich → Bodenbeläge → Maler → Übergabe, mit LV und Räumen");

    // 13. Today's site diary entry.
    DailyReportRepository(m_database)
        .createOrGet(
            midnight(today), demoId,
            ordered_json{
                {"temperatureMin", 8.0}, {"temperatureMax", 17.0}, {"precipitation", 0.0}, {"model", "Musterwerte"}});
    log << QStringLiteral("Bautagebuch: Eintrag für heute");

    // 14. The firms' contacts; firms that are not among the project's stay as they are.
    const QList<std::tuple<QString, QString, QString>> contacts{
        {QStringLiteral("Gemeinde Musterdorf"), QStringLiteral("Ansprechperson Bauherr"),
         QStringLiteral("+423 000 00 01")},
        {QStringLiteral("Musterbüro Architektur"), QStringLiteral("Ansprechperson Planung"),
         QStringLiteral("+423 000 00 02")},
        {QStringLiteral("Musterfirma Boden"), QStringLiteral("Ansprechperson Boden"), QStringLiteral("+423 000 00 03")},
        {QStringLiteral("Musterfirma Maler"), QStringLiteral("Ansprechperson Maler"), QStringLiteral("+423 000 00 04")},
        {QStringLiteral("Musterfirma Estrich"), QStringLiteral("Ansprechperson Estrich"),
         QStringLiteral("+423 000 00 05")},
    };
    // Firms are found by name, so the spelling must equal the directory's. The project condition
    // keeps the same company's contacts in other projects as they are, and a firm without a row in
    // this project updates nothing and raises no error.
    for (const auto& [firm, name, phone] : contacts)
        m_database.database().execute(
            QStringLiteral("UPDATE project_companies SET contact_name = ?, contact_phone = ? WHERE project_id = ? "
                           "AND company_id IN (SELECT id FROM companies WHERE name = ?)"),
            {name, phone, demoId, firm});
    return log;
}
