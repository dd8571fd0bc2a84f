/*
 * Turns the parsed scenario data into finished file contents in memory: plans as PDF, a building
 * model as IFC4, tenders and offers as ÖNORM text, and generated JPEG pictures. all() drives the
 * work and pairs each result with a relative path; writing to disk is left to the caller. Plans
 * and model share the building's size and the column and post positions defined here, so the
 * drawings and the geometry agree. Time stamps, ids and pseudo-random values are fixed or derived
 * from the data, so that a repeated run gives the same bytes.
 */
#include "scenario_files.h"

#include "core/ava/onorm_export.h"
#include "core/bim/ifc_step_writer.h"
#include "core/reports/pdf_fonts.h"
#include "core/training/training_project_seeder.h"
#include "core/util/zarn_error.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <cmath>

namespace ScenarioFiles {
namespace {

using namespace IfcStepText;

// A value that is not a string gives an empty string instead of the exception get() would throw.
QString qs(const ordered_json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The key is tested first because operator[] on a const JSON object must not be given a missing
// key. Missing and non-string values both come back empty, so callers cannot tell them apart.
QString textOf(const ordered_json& obj, const char* key)
{
    return obj.contains(key) ? qs(obj[key]) : QString();
}

// Missing keys and values of another type count as 0; a number written as a string is not
// converted.
double numberOf(const ordered_json& obj, const char* key)
{
    return obj.contains(key) && obj[key].is_number() ? obj[key].get<double>() : 0.0;
}

// Texts on paper and in pictures are never neutralised on loading: they carry the sample names.
QString shown(const QString& raw)
{
    return TrainingProjectSeeder::neutralText(raw);
}

// Points per millimetre, from 72 points to the inch of 25.4 mm. The 420 × 297 mm page thus
// measures about 1190.6 × 841.9 points.
constexpr double mm = 72.0 / 25.4;
const double pageWidth = 420 * mm;
const double pageHeight = 297 * mm;

// Maps model metres to points on the page. The model's y grows upwards and the page's downwards,
// so at() measures y from y1. With x0 = -1, x1 = 19 and w = 1000 the scale is 50 points per metre
// and x = 0 lands at 50. scale() looks at the width alone, so symbol sizes fit the vertical
// positions only if frame and paper have the same proportions; x1 must differ from x0, and y1 from
// y0.
struct Frame {
    double x0, y0, x1, y1; // model metres shown
    double w, h;           // drawing area in points, at the page's top left
    QPointF at(double x, double y) const { return {(x - x0) / (x1 - x0) * w, (y1 - y) / (y1 - y0) * h}; }
    double scale() const { return w / (x1 - x0); } // points per metre
};

// The frame of plan a101 serves all plans, so the same model point lies at the same place on each
// sheet that maps through it. Without that plan nothing can be drawn, hence the exception.
Frame frameOf(const ordered_json& data)
{
    for (const ordered_json& plan : data["plaene"])
        if (textOf(plan, "id") == u"a101") {
            // The order is x0, y0, x1, y1 in metres; the paper size follows as width and height in
            // millimetres and is converted to points here.
            const ordered_json& r = plan["rahmen_m"];
            const ordered_json& p = plan["papier_mm"];
            return {r[0].get<double>(), r[1].get<double>(),      r[2].get<double>(),
                    r[3].get<double>(), p[0].get<double>() * mm, p[1].get<double>() * mm};
        }
    throw ZarnError(QStringLiteral("Das Szenario hat keinen Plan „a101“."));
}

// A component key with its centre in metres. model() looks the key up in the scenario's
// components, so a key generated here without an entry there stops the model.
struct Column {
    QString key;
    double x, y;
};

// The 15 round columns in three rows of five.
QList<Column> roundColumns()
{
    QList<Column> columns;
    const double xs[] = {0.3, 3.65, 7.0, 10.35, 13.7};
    const double ys[] = {0.3, 4.98, 9.66};
    int n = 1;
    // Numbers run along x first, then to the next row: STB-S01 to STB-S05 lie at y = 0.3, STB-S06
    // starts the row at 4.98 and STB-S15 ends at (13.7, 9.66). The number is padded to two digits
    // to match the keys in the data.
    for (double y : ys)
        for (double x : xs)
            columns.append({QStringLiteral("STB-S%1").arg(n++, 2, 10, QLatin1Char('0')), x, y});
    return columns;
}

// Six posts stand in a line at y = 5.1 and two at y = 2.6. The two arrays are read in parallel and
// the loop's bound is written out, so a new post needs a value in both and a higher bound. These
// keys are not padded: TWP-D1 to TWP-D8.
QList<Column> timberPosts()
{
    QList<Column> posts;
    const double xs[] = {2.0, 4.5, 6.1, 8.1, 9.7, 11.9, 3.65, 10.35};
    const double ys[] = {5.1, 5.1, 5.1, 5.1, 5.1, 5.1, 2.6, 2.6};
    for (int i = 0; i < 8; ++i)
        posts.append({QStringLiteral("TWP-D%1").arg(i + 1), xs[i], ys[i]});
    return posts;
}

// The outline in metres, with its corner at the model's origin. The outer columns sit 0.3 m inside
// it: 14.0 - 0.3 = 13.7 and 9.96 - 0.3 = 9.66.
const double buildingW = 14.0;
const double buildingD = 9.96;

void drawText(QPainter& painter, const QFont& font, const QPointF& at, const QString& text)
{
    painter.setFont(font);
    painter.drawText(at, text);
}

// Plan kinds by their number: floor plans, elevations, sections and details.
void drawFloor(QPainter& painter, const ordered_json& data, const Frame& f, const QString& key, const PdfFontSet& fonts)
{
    // The top left corner on paper is the model point with the largest y, because Frame::at turns
    // the y axis round.
    const QPointF a = f.at(0, buildingD), b = f.at(buildingW, 0);
    painter.setPen(QPen(Qt::black, 2.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(a, b));
    // Plan ids starting with t get tinted columns and labelled posts; the other floor plans show
    // both without labels.
    const bool structure = key.startsWith(u't');
    // Rooms from the data file, with their numbers where the pins expect them.
    if (key != u"t101" && key != u"a102") {
        painter.setPen(QPen(QColor(60, 60, 60), 0.8));
        for (const ordered_json& room : data["raeume"]) {
            QPolygonF polygon;
            double cx = 0, cy = 0;
            for (const ordered_json& p : room["punkte_m"]) {
                polygon << f.at(p[0].get<double>(), p[1].get<double>());
                cx += p[0].get<double>();
                cy += p[1].get<double>();
            }
            // The number and name are placed at the mean of the corner points, not at the centroid
            // of the area. Corners (0,0), (4,0), (4,3), (0,3) give (2, 1.5); in an angled room the
            // mean can lie off the middle. A room needs at least one point, or this divides by
            // zero.
            const double n = double(room["punkte_m"].size());
            painter.drawPolygon(polygon);
            const QPointF centre = f.at(cx / n, cy / n);
            drawText(painter, fonts.bold.font(10), centre + QPointF(-18, -4), textOf(room, "nummer"));
            drawText(painter, fonts.regular.font(8), centre + QPointF(-18, 8), textOf(room, "name"));
        }
    }
    if (key == u"a102") {
        painter.setPen(QPen(Qt::black, 1.0));
        // The ridge runs at half the depth, y = 4.98, which is also the line of the middle column
        // row.
        painter.drawLine(f.at(0, buildingD / 2), f.at(buildingW, buildingD / 2));
        drawText(painter, fonts.regular.font(9), f.at(6.0, buildingD / 2 + 0.6),
                 QStringLiteral("First, Satteldach 18°"));
    }
    painter.setPen(QPen(Qt::black, 1.0));
    painter.setBrush(QColor(structure ? 150 : 200, 200, 200));
    // 0.15 m is the radius model() gives the same columns, so a change belongs in both places.
    const double r = 0.15 * f.scale();
    for (const Column& c : roundColumns()) {
        painter.drawEllipse(f.at(c.x, c.y), r, r);
        if (key == u"t101") {
            const QPointF footing = f.at(c.x, c.y);
            // The footing is outlined without a fill, as a filled square would cover the column
            // just drawn. The fill is set again afterwards for the next column; its colour equals
            // the one chosen above for ids starting with t, which t101 is.
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(footing - QPointF(0.5 * f.scale(), 0.5 * f.scale()), QSizeF(f.scale(), f.scale())));
            painter.setBrush(QColor(150, 200, 200));
            // mid(4) cuts the prefix off the key, so STB-S01 is labelled S01 and, further down,
            // TWP-D1 becomes D1.
            drawText(painter, fonts.regular.font(7), footing + QPointF(r + 2, -r - 2), c.key.mid(4));
        }
    }
    if (key != u"t101") {
        painter.setBrush(QColor(181, 137, 84));
        // Half the side of a post: 2 × 0.08 m gives the 16 cm square that model() extrudes.
        const double s = 0.08 * f.scale();
        for (const Column& c : timberPosts()) {
            painter.drawRect(QRectF(f.at(c.x, c.y) - QPointF(s, s), QSizeF(2 * s, 2 * s)));
            if (structure)
                drawText(painter, fonts.regular.font(7), f.at(c.x, c.y) + QPointF(s + 2, -s - 2), c.key.mid(4));
        }
    }
    painter.setBrush(Qt::NoBrush);
    if (key == u"e101" || key == u"h101") {
        painter.setPen(QPen(key == u"e101" ? QColor(200, 60, 40) : QColor(40, 90, 200), 1.2, Qt::DashLine));
        // One main run along y = 7.5 with two branches down to y = 1.0, at x = 13 and x = 7. Both
        // plans share the route and differ in colour.
        painter.drawLine(f.at(13.0, 7.5), f.at(1.0, 7.5));
        painter.drawLine(f.at(13.0, 7.5), f.at(13.0, 1.0));
        painter.drawLine(f.at(7.0, 7.5), f.at(7.0, 1.0));
    }
}

// Elevation and section share one drawing and differ in the line width of the box and roof.
// Lengths are metres times the frame's scale, but positions start from base and not from
// Frame::at.
void drawElevation(QPainter& painter, const Frame& f, bool section, const PdfFontSet& fonts)
{
    // Ground line, the columns standing on their footings, the box and the gable roof.
    const double k = f.scale();
    // base is the floor level at the building's left edge. The page's y grows downwards, so the
    // columns are drawn with positive y below it and the box with negative y above it. One metre
    // on the left leaves room for the roof's overhang of 0.5 m.
    const QPointF base(1.0 * k, f.h * 0.7);
    painter.setPen(QPen(Qt::black, 1.0));
    painter.drawLine(QPointF(0.2 * k, base.y() + 1.0 * k), QPointF(f.w - 0.2 * k, base.y() + 1.0 * k));
    for (const double x : {0.3, 3.65, 7.0, 10.35, 13.7})
        painter.drawRect(QRectF(base + QPointF((x - 0.15) * k, 0), QSizeF(0.3 * k, 1.0 * k)));
    painter.setPen(QPen(Qt::black, section ? 2.2 : 1.4));
    // 2.9 m is also the elevation of the roof storey in model().
    painter.drawRect(QRectF(base + QPointF(0, -2.9 * k), QSizeF(buildingW * k, 2.9 * k)));
    QPainterPath roof;
    roof.moveTo(base + QPointF(-0.5 * k, -2.9 * k));
    // The ridge rises by half the width times the tangent of 18°: 7 m × 0.325 is about 2.27 m, so
    // it lies about 5.17 m above the floor.
    roof.lineTo(base + QPointF(buildingW / 2 * k, -(2.9 + std::tan(18 * M_PI / 180) * buildingW / 2) * k));
    roof.lineTo(base + QPointF((buildingW + 0.5) * k, -2.9 * k));
    painter.drawPath(roof);
    drawText(painter, fonts.regular.font(8), base + QPointF(buildingW * k + 12, 0),
             QStringLiteral("±0,00 = OK Holzbodenplatte"));
}

// The sizes here are points, not scaled metres; the frame supplies nothing but the centre of the
// drawing area.
void drawDetail(QPainter& painter, const Frame& f, const PdfFontSet& fonts)
{
    // The round column in plan and its head plate, ten times larger.
    const QPointF centre(f.w / 2, f.h / 2);
    painter.setPen(QPen(Qt::black, 1.6));
    painter.setBrush(QColor(210, 210, 210));
    painter.drawEllipse(centre, 150, 150);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 0.8));
    for (int i = 0; i < 8; ++i) {
        // Eight bars at steps of 45° on a circle of 120 points, inside the column's 150. For i = 1
        // the offset is about (84.9, 84.9).
        const double a = i * M_PI / 4;
        painter.drawEllipse(centre + QPointF(120 * std::cos(a), 120 * std::sin(a)), 6, 6);
    }
    painter.drawRect(QRectF(centre - QPointF(190, 230), QSizeF(380, 30)));
    drawText(painter, fonts.regular.font(9), centre + QPointF(170, 160), QStringLiteral("Rundstütze Ø 30 cm, 8 Ø 16"));
}

void titleBlock(QPainter& painter, const ordered_json& data, const ordered_json& plan, const PdfFontSet& fonts)
{
    // 328 mm from the left edge: the block is 82 mm wide and keeps a margin of 10 mm to the right.
    const double left = pageWidth - 92 * mm;
    painter.setPen(QPen(Qt::black, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(left, 10 * mm, 82 * mm, pageHeight - 20 * mm));
    // The data holds the raw name. A PDF is not rewritten when the program loads it, so the name
    // must be neutralised before it is drawn.
    const QString client = shown(qs(data["projekt"]["bauherr"]));
    const QString index = textOf(plan, "index");
    const QStringList lines{
        shown(QStringLiteral("ROH-PM Projektsteuerung GmbH")),
        QStringLiteral("Bauherr: ") + client,
        QStringLiteral("Skiverleih Musterdorf, Neubau"),
        QString(),
        textOf(plan, "nummer") + QStringLiteral(" · Index ") + (index == u"0" ? index : index.toUpper()),
        textOf(plan, "titel"),
        QStringLiteral("Maßstab ") + textOf(plan, "massstab") + QStringLiteral(" · ") + textOf(plan, "format"),
        textOf(plan, "status"),
        QString(),
        QStringLiteral("Schulungsplan, für die Schulung gezeichnet."),
        QStringLiteral("Nicht für die Ausführung."),
    };
    // Empty entries still take up 6 mm and act as spacing. Eleven lines from 24 mm on leave y at
    // 90 mm, so the note on the change stands at 94 mm.
    double y = 24 * mm;
    for (int i = 0; i < lines.size(); ++i) {
        // Entries 4 and 5, the plan number and the title, are set in bold. They are picked by
        // position, so a line inserted before them has to move these indices too.
        drawText(painter, i == 4 || i == 5 ? fonts.bold.font(11) : fonts.regular.font(9), QPointF(left + 4 * mm, y),
                 lines[i]);
        y += 6 * mm;
    }
    const QString change = textOf(plan, "aenderung");
    if (!change.isEmpty())
        drawText(painter, fonts.regular.font(8), QPointF(left + 4 * mm, y + 4 * mm),
                 QStringLiteral("Index ") + index.toUpper() + QStringLiteral(": ") + change);
}

// A fixed stand-in of the same length as the matched text, from the seed.
QByteArray filler(const QByteArray& seed, qsizetype length, bool hex)
{
    // A digest has 64 hex characters; it is repeated until the length is reached and then cut, so
    // any length can be filled.
    const QByteArray digest = QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex();
    QByteArray out;
    while (out.size() < length)
        out += digest;
    out.truncate(length);
    // Where only decimal digits are wanted, each character's code is reduced modulo 10: 'a' is 97
    // and becomes 7, '0' is 48 and becomes 8.
    if (!hex)
        for (char& c : out)
            c = char('0' + (uchar(c) % 10));
    return out;
}

// The IFC4 file being written.
class Model {
public:
    // Returns the number of the new entity, which the other helpers pass on as a reference. An
    // entity is therefore added after the ones it refers to.
    int add(const QString& type, const QString& args) { return m_writer.add(type, args); }
    // Each call uses up the next number of the sequence. Inserting a call early in model() changes
    // the GUIDs of everything after it that takes its GUID from here; building elements take
    // theirs from the data.
    QString guid() { return text(sequenceGuid(QStringLiteral("2Ski"), ++m_guids, 977, 13)); }
    int point(double x, double y, double z)
    {
        return add(QStringLiteral("IFCCARTESIANPOINT"), QStringLiteral("(%1,%2,%3)").arg(real(x), real(y), real(z)));
    }
    int point2(double x, double y)
    {
        return add(QStringLiteral("IFCCARTESIANPOINT"), QStringLiteral("(%1,%2)").arg(real(x), real(y)));
    }
    int axis(double x, double y, double z)
    {
        // The two $ leave the axes at the IFC default, so placements shift and never rotate.
        return add(QStringLiteral("IFCAXIS2PLACEMENT3D"), QStringLiteral("%1,$,$").arg(ref(point(x, y, z))));
    }
    // Coordinates are relative to the parent placement; 0 stands for no parent and gives a
    // placement in world coordinates.
    int placement(int relativeTo, double x, double y, double z)
    {
        return add(QStringLiteral("IFCLOCALPLACEMENT"),
                   QStringLiteral("%1,%2").arg(relativeTo ? ref(relativeTo) : QStringLiteral("$"), ref(axis(x, y, z))));
    }
    int extrude(int profile, double height)
    {
        const int up = add(QStringLiteral("IFCDIRECTION"), QStringLiteral("(0.,0.,1.)"));
        return add(QStringLiteral("IFCEXTRUDEDAREASOLID"),
                   QStringLiteral("%1,%2,%3,%4").arg(ref(profile), ref(axis(0, 0, 0)), ref(up), real(height)));
    }
    // Refers to context, so model() has to create the representation context before the first
    // solid is wrapped.
    int shape(int solid)
    {
        const int rep = add(QStringLiteral("IFCSHAPEREPRESENTATION"),
                            QStringLiteral("%1,'Body','SweptSolid',(%2)").arg(ref(context), ref(solid)));
        return add(QStringLiteral("IFCPRODUCTDEFINITIONSHAPE"), QStringLiteral("$,$,(%1)").arg(ref(rep)));
    }
    // A box w × d × h with its corner at the placement.
    int box(double w, double d, double h)
    {
        // IFC centres a rectangle profile on its position. Moving it by half the sides puts the
        // corner at the placement: a post of 0.16 × 0.16 m gets its centre at (0.08, 0.08).
        const int pos =
            add(QStringLiteral("IFCAXIS2PLACEMENT2D"), QStringLiteral("%1,$").arg(ref(point2(w / 2, d / 2))));
        const int profile = add(QStringLiteral("IFCRECTANGLEPROFILEDEF"),
                                QStringLiteral(".AREA.,$,%1,%2,%3").arg(ref(pos), real(w), real(d)));
        return shape(extrude(profile, h));
    }
    // Unlike box(), the body is centred on the placement, so callers pass the column's axis and
    // not a corner.
    int cylinder(double radius, double h)
    {
        const int pos = add(QStringLiteral("IFCAXIS2PLACEMENT2D"), QStringLiteral("%1,$").arg(ref(point2(0, 0))));
        const int profile =
            add(QStringLiteral("IFCCIRCLEPROFILEDEF"), QStringLiteral(".AREA.,$,%1,%2").arg(ref(pos), real(radius)));
        return shape(extrude(profile, h));
    }
    // Extrudes an outline given in order, without repeating its first point. At least one point is
    // required, since ids.front() is read without a check.
    int prism(const QList<std::pair<double, double>>& points, double h)
    {
        std::vector<int> ids;
        for (const auto& [x, y] : points)
            ids.push_back(point2(x, y));
        // The profile's curve has to be closed. Repeating the first point's id closes it exactly,
        // with no second point of equal coordinates.
        ids.push_back(ids.front());
        const int line = add(QStringLiteral("IFCPOLYLINE"), refs(ids));
        const int profile =
            add(QStringLiteral("IFCARBITRARYCLOSEDPROFILEDEF"), QStringLiteral(".AREA.,$,%1").arg(ref(line)));
        return shape(extrude(profile, h));
    }
    // Writes three linked entities: the area, the set holding it and the relation that ties the
    // set to the element. The area is the caller's figure and is not computed from the geometry.
    void quantity(int element, const char* set, const char* name, double area)
    {
        const int q = add(QStringLiteral("IFCQUANTITYAREA"),
                          QStringLiteral("'%1',$,$,%2,$").arg(QLatin1String(name), real(area)));
        // This local qs hides the function qs() for the rest of the method.
        const int qs = add(QStringLiteral("IFCELEMENTQUANTITY"),
                           QStringLiteral("%1,$,'%2',$,$,(%3)").arg(guid(), QLatin1String(set), ref(q)));
        add(QStringLiteral("IFCRELDEFINESBYPROPERTIES"),
            QStringLiteral("%1,$,$,$,(%2),%3").arg(guid(), ref(element), ref(qs)));
    }

    IfcStepWriter m_writer;
    // Stays 0, which is no valid reference, until model() sets it.
    int context = 0;
    int m_guids = 0;
};

} // namespace

// Overwrites what Qt's PDF writer makes different on each run, namely dates, the document's UUID
// and the file ID, with text derived from the seed. Each replacement is as long as the original,
// because a PDF's cross-reference table holds byte offsets that a shift would break.
QByteArray fixedPdf(QByteArray pdf, const QString& seed)
{
    const QByteArray key = seed.toUtf8();
    const auto replaceAll = [&](const char* pattern, bool hex) {
        const QRegularExpression re(QString::fromLatin1(pattern));
        // Latin-1 maps each byte to one character, so match positions are also byte positions in
        // pdf. The text is a snapshot taken before the replacements; its positions stay valid
        // because no length changes.
        const QString latin = QString::fromLatin1(pdf);
        for (auto it = re.globalMatch(latin); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // The pattern is part of the seed, so different fields get different filler, such as
            // the two halves of the file ID. Equal-length matches of one pattern get the same
            // filler, which keeps a repeated UUID consistent.
            const QByteArray fill = filler(key + pattern, m.capturedLength(1), hex);
            pdf.replace(m.capturedStart(1), fill.size(), fill);
        }
    };
    replaceAll(R"(\(D:([0-9+\-'Z]+)\))", false);
    replaceAll(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:[+\-]\d\d:\d\d|Z)?))", false);
    replaceAll(R"(uuid:([0-9a-fA-F\-]{36}))", true);
    replaceAll(R"(/ID\s*\[\s*<([0-9a-fA-F]+)>)", true);
    // Skips over the first half of the ID, which the call before has already replaced. It still
    // matches, since that filler is hexadecimal too.
    replaceAll(R"(/ID\s*\[\s*<[0-9a-fA-F]+>\s*<([0-9a-fA-F]+)>)", true);
    return pdf;
}

QByteArray planPdf(const ordered_json& data, const ordered_json& plan)
{
    const QString key = textOf(plan, "id");
    const QString number = textOf(plan, "nummer");
    QByteArray bytes;
    {
        // The block ends the lifetime of painter, writer and buffer before bytes is read, so the
        // PDF is complete by then.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dpi one painter unit is one point, the unit Frame and the drawing functions use.
        // It is set before painting begins.
        writer.setResolution(72);
        writer.setTitle(number + QStringLiteral(" ") + textOf(plan, "titel"));
        writer.setCreator(QStringLiteral("ZARNOVA Schulungsszenario"));
        // The size is already wider than high, so the orientation stays Portrait; Landscape would
        // swap the sides. Without margins the painter's origin is the corner of the page.
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        const PdfFontSet fonts = PdfFonts::builtIn(QStringLiteral("Helvetica"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw ZarnError(QStringLiteral("Der Plan „%1“ konnte nicht gezeichnet werden.").arg(number));
        painter.setRenderHint(QPainter::Antialiasing);
        const Frame frame = frameOf(data);
        // The kind comes from the plan's number, while drawFloor picks its content by the plan's
        // id; a new plan needs both to fit. Kinds not named below are drawn as the detail.
        const QString kind = TrainingProjectSeeder::planType(number);
        if (kind == u"Grundriss")
            drawFloor(painter, data, frame, key, fonts);
        else if (kind == u"Ansicht" || kind == u"Schnitt")
            drawElevation(painter, frame, kind == u"Schnitt", fonts);
        else
            drawDetail(painter, frame, fonts);
        titleBlock(painter, data, plan, fonts);
        // end() completes the document, so its result is checked like that of begin().
        if (!painter.end())
            throw ZarnError(QStringLiteral("Der Plan „%1“ konnte nicht gezeichnet werden.").arg(number));
    }
    // Seeded with the plan number, so a plan keeps its filler from run to run and plans with
    // different numbers get different filler.
    return fixedPdf(bytes, number);
}

// Builds the file from the outside in: units and context, then project, site, building and
// storeys, then elements and rooms, and last the relations, which need the ids collected on the
// way. Geometry comes from the constants here and the room outlines, while names, GUIDs and most
// quantities come from the data.
QByteArray model(const ordered_json& data)
{
    Model m;
    const ordered_json& parts = data["bauteile"];
    // Looks a component up and names a missing key in the error; the const operator[] alone must
    // not be used on a key that is absent.
    const auto component = [&](const QString& key) -> const ordered_json& {
        const std::string k = key.toStdString();
        if (!parts.contains(k))
            throw ZarnError(QStringLiteral("Das Szenario hat kein Bauteil „%1“.").arg(key));
        return parts[k];
    };
    QList<int> units;
    units << m.add(QStringLiteral("IFCSIUNIT"), QStringLiteral("*,.LENGTHUNIT.,$,.METRE."))
          << m.add(QStringLiteral("IFCSIUNIT"), QStringLiteral("*,.AREAUNIT.,$,.SQUARE_METRE."))
          << m.add(QStringLiteral("IFCSIUNIT"), QStringLiteral("*,.VOLUMEUNIT.,$,.CUBIC_METRE."))
          << m.add(QStringLiteral("IFCSIUNIT"), QStringLiteral("*,.PLANEANGLEUNIT.,$,.RADIAN."));
    QStringList unitRefs;
    for (int u : units)
        unitRefs << ref(u);
    const int assignment =
        m.add(QStringLiteral("IFCUNITASSIGNMENT"), QStringLiteral("(%1)").arg(unitRefs.join(QLatin1Char(','))));
    // Has to exist before any shape, since shape() writes its id into each representation.
    m.context = m.add(QStringLiteral("IFCGEOMETRICREPRESENTATIONCONTEXT"),
                      QStringLiteral("$,'Model',3,1.E-05,%1,$").arg(ref(m.axis(0, 0, 0))));
    // Raw names, neutralised when the program loads the file.
    const QString client = qs(data["projekt"]["bauherr"]);
    const int project =
        m.add(QStringLiteral("IFCPROJECT"),
              QStringLiteral("%1,$,'Skiverleih',%2,$,%3,$,(%4),%5")
                  .arg(m.guid(), text(QStringLiteral("Bauherr ") + client),
                       text(QStringLiteral("Planung ROH-PM Projektsteuerung GmbH")), ref(m.context), ref(assignment)));
    // Placements form a chain from site to building to storey to element, so an element's z counts
    // from its storey.
    const int sitePlace = m.placement(0, 0, 0, 0);
    const int site =
        m.add(QStringLiteral("IFCSITE"), QStringLiteral("%1,$,%2,$,$,%3,$,$,.ELEMENT.,$,$,$,$,$")
                                             .arg(m.guid(), text(QStringLiteral("Grundstück")), ref(sitePlace)));
    const int buildingPlace = m.placement(sitePlace, 0, 0, 0);
    const int building = m.add(QStringLiteral("IFCBUILDING"),
                               QStringLiteral("%1,$,'Skiverleih',$,$,%2,$,'Skiverleih Musterdorf',.ELEMENT.,$,$,$")
                                   .arg(m.guid(), ref(buildingPlace)));
    // id and place are filled in once the storey is written; contained collects its elements for
    // the relation at the end.
    struct Storey {
        QString name, longName;
        double elevation;
        int id = 0, place = 0;
        std::vector<int> contained;
    };
    std::vector<Storey> storeys{{QStringLiteral("Gründung"), QStringLiteral("Gründung"), -1.0},
                                {QStringLiteral("EG"), QStringLiteral("Erdgeschoss"), 0.0},
                                {QStringLiteral("Dach"), QStringLiteral("Dach"), 2.9}};
    std::vector<int> storeyIds;
    for (Storey& s : storeys) {
        s.place = m.placement(buildingPlace, 0, 0, s.elevation);
        s.id = m.add(QStringLiteral("IFCBUILDINGSTOREY"),
                     QStringLiteral("%1,$,%2,$,$,%3,$,%4,.ELEMENT.,%5")
                         .arg(m.guid(), text(s.name), ref(s.place), text(s.longName), real(s.elevation)));
        storeyIds.push_back(s.id);
    }
    // These references point into the vector, so no storey may be added after this line.
    Storey& foundation = storeys[0];
    Storey& ground = storeys[1];
    Storey& roof = storeys[2];

    // Writes one building element and records it in its storey. GUID and name come from the data,
    // and the key is written as the element's tag. shape is the id of a finished product shape,
    // and x, y, z are relative to the storey.
    const auto element = [&](const char* type, const QString& key, Storey& storey, double x, double y, double z,
                             int shape, const char* predefined) {
        const ordered_json& c = component(key);
        const int id = m.add(QLatin1String(type),
                             QStringLiteral("%1,$,%2,$,$,%3,%4,%5,%6")
                                 .arg(text(qs(c["guid"])), text(qs(c["name"])), ref(m.placement(storey.place, x, y, z)),
                                      ref(shape), text(key), QLatin1String(predefined)));
        storey.contained.push_back(id);
        return id;
    };
    for (const Column& c : roundColumns())
        element("IFCCOLUMN", c.key, foundation, c.x, c.y, 0, m.cylinder(0.15, 1.0), ".COLUMN.");
    // box() starts at a corner, so half the side of 0.16 m is taken off the centre.
    for (const Column& c : timberPosts())
        element("IFCMEMBER", c.key, ground, c.x - 0.08, c.y - 0.08, 0, m.box(0.16, 0.16, 2.8), ".POST.");
    // Placed 0.2 m below the storey with a thickness of 0.2 m, so the upper face lies at the floor
    // level 0.0.
    const int slab =
        element("IFCSLAB", QStringLiteral("HB-BP"), ground, 0, 0, -0.2, m.box(buildingW, buildingD, 0.2), ".FLOOR.");
    m.quantity(slab, "Qto_SlabBaseQuantities", "NetArea", numberOf(component(QStringLiteral("HB-BP")), "menge"));
    struct Wall {
        const char* key;
        double x, y, length, depth;
    };
    // Each wall runs the full length of its side, so the bodies overlap in the corners. The areas
    // are unaffected, as they are taken from the data.
    const Wall walls[] = {{"HB-WA-S", 0, 0, buildingW, 0.2},
                          {"HB-WA-N", 0, buildingD - 0.2, buildingW, 0.2},
                          {"HB-WA-W", 0, 0, 0.2, buildingD},
                          {"HB-WA-O", buildingW - 0.2, 0, 0.2, buildingD}};
    for (const Wall& w : walls) {
        const QString key = QLatin1String(w.key);
        const int wall = element("IFCWALL", key, ground, w.x, w.y, 0, m.box(w.length, w.depth, 2.8), ".STANDARD.");
        m.quantity(wall, "Qto_WallBaseQuantities", "NetSideArea", numberOf(component(key), "menge"));
    }
    // The roof is a flat box 15 × 11 m. It projects 0.5 m at the ends (-0.5 to 14.5) and 0.52 m at
    // the long sides (-0.52 to 10.48).
    const int cover =
        element("IFCSLAB", QStringLiteral("DA-01"), roof, -0.5, -0.52, 0, m.box(15.0, 11.0, 0.25), ".ROOF.");
    m.quantity(cover, "Qto_SlabBaseQuantities", "NetArea", numberOf(component(QStringLiteral("DA-01")), "menge"));

    std::vector<int> spaces;
    int roomIndex = 0;
    for (const ordered_json& room : data["raeume"]) {
        ++roomIndex;
        QList<std::pair<double, double>> points;
        for (const ordered_json& p : room["punkte_m"])
            points.append({p[0].get<double>(), p[1].get<double>()});
        const QString number = textOf(room, "nummer");
        const int space = m.add(QStringLiteral("IFCSPACE"),
                                QStringLiteral("%1,$,%2,$,$,%3,%4,%5,.ELEMENT.,.SPACE.,$")
                                    .arg(m.guid(), text(number), ref(m.placement(ground.place, 0, 0, 0)),
                                         ref(m.prism(points, numberOf(room, "hoehe_m"))), text(textOf(room, "name"))));
        std::vector<std::pair<double, double>> corners(points.begin(), points.end());
        // A room's area is computed from its outline, whereas the floor covering below takes its
        // quantity from the data.
        m.quantity(space, "Qto_SpaceBaseQuantities", "NetFloorArea", TrainingProjectSeeder::polygonArea(corners));
        spaces.push_back(space);
        // The key follows the room's place in the list, counted from 1, so the first room needs
        // the component BOD-EG01. Reordering the rooms assigns the coverings differently.
        const QString floorKey = QStringLiteral("BOD-EG%1").arg(roomIndex, 2, 10, QLatin1Char('0'));
        const int floorCover = element("IFCCOVERING", floorKey, ground, 0, 0, 0, m.prism(points, 0.02), ".FLOORING.");
        m.quantity(floorCover, "Qto_CoveringBaseQuantities", "NetArea", numberOf(component(floorKey), "menge"));
    }

    m.add(QStringLiteral("IFCRELAGGREGATES"),
          QStringLiteral("%1,$,$,$,%2,(%3)").arg(m.guid(), ref(project), ref(site)));
    m.add(QStringLiteral("IFCRELAGGREGATES"),
          QStringLiteral("%1,$,$,$,%2,(%3)").arg(m.guid(), ref(site), ref(building)));
    m.add(QStringLiteral("IFCRELAGGREGATES"),
          QStringLiteral("%1,$,$,$,%2,%3").arg(m.guid(), ref(building), refs(storeyIds)));
    // Rooms belong to the storey as parts of the spatial structure and are aggregated; building
    // elements are linked by containment below.
    m.add(QStringLiteral("IFCRELAGGREGATES"),
          QStringLiteral("%1,$,$,$,%2,%3").arg(m.guid(), ref(ground.id), refs(spaces)));
    for (const Storey& s : storeys)
        m.add(QStringLiteral("IFCRELCONTAINEDINSPATIALSTRUCTURE"),
              QStringLiteral("%1,$,$,$,%2,%3").arg(m.guid(), refs(s.contained), ref(s.id)));
    // The fixed time stamp keeps the file identical from run to run.
    return m.m_writer.bytes(QStringLiteral("IFC4"), qs(data["modell"]), QStringLiteral("2026-10-31T00:00:00"),
                            QStringLiteral("ROH-VORNAME ROH-NACHNAME"));
}

namespace {

// Builds two heading rows and one row per position. With bidder null the rows carry no price, as a
// tender needs; with a bidder each position gets that bidder's price.
ZarnRows lvRows(const ordered_json& lv, const ordered_json* bidder)
{
    const QString title = textOf(lv, "titel");
    ZarnRows rows;
    const auto heading = [&](const char* id, const char* type, qint64 level, const char* number) {
        ZarnRow row;
        row.insert(QStringLiteral("id"), QString::fromLatin1(id));
        row.insert(QStringLiteral("node_type"), QString::fromLatin1(type));
        row.insert(QStringLiteral("hierarchy_level"), level);
        row.insert(QStringLiteral("position_no"), QString::fromLatin1(number));
        row.insert(QStringLiteral("short_text"), title);
        row.insert(QStringLiteral("long_text"), QString());
        rows.append(row);
    };
    heading("lg01", "title", 0, "01");
    heading("ulg0101", "subtitle", 1, "01.01");
    int index = 0;
    // ordered_json keeps the order of the data file, so rows appear as written there. index counts
    // along and feeds offerPrice(), so moving a position changes the offered prices.
    for (const auto& [oz, position] : lv["positionen"].items()) {
        const QString number = QString::fromStdString(oz);
        ZarnRow row;
        row.insert(QStringLiteral("id"), QStringLiteral("p") + number);
        row.insert(QStringLiteral("node_type"), QStringLiteral("position"));
        row.insert(QStringLiteral("hierarchy_level"), qint64(2));
        row.insert(QStringLiteral("position_no"), number);
        row.insert(QStringLiteral("short_text"), textOf(position, "kurztext"));
        row.insert(QStringLiteral("long_text"), textOf(position, "kurztext") + QStringLiteral(", gemäß ") +
                                                    textOf(lv, "normen") + QStringLiteral(" und Plänen."));
        row.insert(QStringLiteral("quantity"), numberOf(position, "menge"));
        row.insert(QStringLiteral("unit"), textOf(position, "einheit"));
        // Any other kind, a missing one included, becomes eventual.
        row.insert(QStringLiteral("position_kind"), textOf(position, "art") == u"Normalposition"
                                                        ? QStringLiteral("normal")
                                                        : QStringLiteral("eventual"));
        if (bidder)
            row.insert(QStringLiteral("calculation_unit_price"),
                       offerPrice(lv, *bidder, index, numberOf(position, "ep")));
        rows.append(row);
        ++index;
    }
    return rows;
}

// The title is passed in because an offer may carry another one than its tender.
LvExportMeta lvMeta(const ordered_json& data, const ordered_json& lv, const QString& title)
{
    LvExportMeta meta;
    meta.projectNumber = TrainingProjectSeeder::projectNumber();
    meta.projectName = QStringLiteral("Skiverleih Musterdorf");
    meta.tenderCode = textOf(lv, "code");
    meta.tenderTitle = title;
    meta.currency = QStringLiteral("EUR");
    meta.client = qs(data["projekt"]["bauherr"]);
    meta.date = ZarnDateTime::local(2026, 11, 2, 9, 0, 0);
    meta.normRules = textOf(lv, "normen");
    return meta;
}

} // namespace

// Derives a repeatable price from the calculation price. The best bidder gets factors from 0.95 to
// 0.99, the others start at 1.02 plus 0.04 per bidder number, so before rounding the best bidder
// is lowest on each position with a positive price. Example: bidder 2, not the best, at position 3
// has base 1.10 and spread (21 + 6) % 5 = 2 hundredths, so 100 becomes 112.
double offerPrice(const ordered_json& lv, const ordered_json& bidder, int position, double calculationPrice)
{
    const int nr = textOf(bidder, "nr").toInt();
    const bool best = textOf(bidder, "nr") == textOf(lv, "bestbieter");
    const double base = best ? 0.95 : 1.02 + 0.04 * nr;
    const double spread = ((position * 7 + nr * 3) % 5) * 0.01;
    return TrainingProjectSeeder::_round2(calculationPrice * (base + spread));
}

QByteArray tender(const ordered_json& data, const ordered_json& lv)
{
    return OnormExport::build(lvRows(lv, nullptr), lvMeta(data, lv, textOf(lv, "titel")), textOf(lv, "datei"),
                              QStringLiteral("ROH-PM Projektsteuerung GmbH"))
        .toUtf8();
}

QByteArray offer(const ordered_json& data, const ordered_json& lv, const ordered_json& bidder)
{
    // The steel firm's offer carries its own title.
    const bool steel = textOf(lv, "nr") == u"06" && textOf(bidder, "nr") == u"1";
    const QString title = steel ? QStringLiteral("Angebot ROH-STAHLBAU Nr. 26-117") : textOf(lv, "titel");
    return OnormExport::buildOffer(lvRows(lv, &bidder), lvMeta(data, lv, title), textOf(bidder, "datei"),
                                   QStringLiteral("ROH-PM Projektsteuerung GmbH"), textOf(bidder, "name"))
        .toUtf8();
}

// Draws a picture from its index alone: the index seeds the gravel, moves the footings and tilts
// the conduits, so each run repeats it.
QByteArray photo(int index)
{
    // A foundation seen from above: gravel, footings, round columns and conduits.
    QImage image(960, 720, QImage::Format_RGB32);
    image.fill(QColor(132, 118, 98));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    quint32 state = 2463534242u + quint32(index) * 977u;
    // A 32-bit xorshift generator. Its state must not be 0, as it would then return 0 forever.
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 2500; ++i) {
        // Gives 90 to 169; with the 20 added for red the highest value is 189, within the colour
        // range.
        const int grey = 90 + int(next() % 80);
        painter.setBrush(QColor(grey + 20, grey + 10, grey));
        painter.drawEllipse(QPointF(next() % 960, next() % 720), 2 + next() % 4, 2 + next() % 3);
    }
    const int shift = index * 70;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            // The shift is kept below 120 pixels by the modulo: index 1 moves the footings by 70,
            // index 2 by 140 % 120 = 20.
            const QPointF c(170 + col * 300 - shift % 120, 210 + row * 300);
            painter.setBrush(QColor(150, 150, 145));
            painter.drawRect(QRectF(c - QPointF(90, 90), QSizeF(180, 180)));
            // The bright centre lies up and to the left of the column's middle, which makes the
            // flat disc look round.
            QRadialGradient shade(c - QPointF(15, 15), 60);
            shade.setColorAt(0, QColor(215, 215, 210));
            shade.setColorAt(1, QColor(150, 150, 145));
            painter.setBrush(shade);
            painter.drawEllipse(c, 48, 48);
        }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(230, 120, 30), 9, Qt::SolidLine, Qt::RoundCap));
    // The ends move in opposite directions as the index grows. For index 0 the first line falls
    // from 360 to 330 in y, for index 1 from 366 to 322.
    for (int i = 0; i < 3; ++i)
        painter.drawLine(QPointF(0, 360 + i * 24 + index * 6), QPointF(960, 330 + i * 30 - index * 8));
    // Painting has to be finished before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 82))
        throw ZarnError(QStringLiteral("Das Schulungsbild konnte nicht als JPEG geschrieben werden."));
    return bytes;
}

// The order is plans, model, each tender followed by its offers, then pictures. File names come
// from the data and get a folder in front; they are not checked for duplicates, and of two equal
// paths the later one replaces the earlier when written.
QList<File> all(const ordered_json& data)
{
    QList<File> files;
    for (const ordered_json& plan : data["plaene"])
        files.append({QStringLiteral("plaene/") + textOf(plan, "datei"), planPdf(data, plan)});
    files.append({QStringLiteral("modell/") + qs(data["modell"]), model(data)});
    for (const ordered_json& lv : data["lvs"]) {
        files.append({QStringLiteral("lv/") + textOf(lv, "datei"), tender(data, lv)});
        for (const ordered_json& bidder : lv["bieter"])
            files.append({QStringLiteral("angebote/") + textOf(bidder, "datei"), offer(data, lv, bidder)});
    }
    int index = 0;
    // The picture depends on the place in the list and not on the name, so reordering the names
    // swaps the contents.
    for (const ordered_json& name : data["fotos"])
        files.append({QStringLiteral("fotos/") + qs(name), photo(index++)});
    return files;
}

} // namespace ScenarioFiles
