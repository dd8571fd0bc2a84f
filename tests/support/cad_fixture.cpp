/*
 * Writes a small house plan as DXF text in three versions, together with the result that a reader
 * and a scene must give for it. Sketch gathers both sides: tables(), blocks() and entities() write
 * group pairs and record expected layers, polylines, texts and counts as they go. house() runs
 * them in file order, puts a header in front and turns the records into JSON, with sceneTruth()
 * deriving the scene's part. readJson() and sceneJson() put real results under matching keys.
 * gross() makes a large file of repeated rooms; scanPick() and scanRect() search a scene without
 * an index.
 */
#include "support/cad_fixture.h"

#include "core/cad/cad_scene.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <tuple>
#include <unordered_set>

using nlohmann::ordered_json;
using ZarnJson::str;

namespace CadFixture {

namespace {

// The version decides more than the header: ac1009 has no handles, subclass markers or newer
// entity types, ac1015 has CRLF line ends, and ac1027 is UTF-8 and adds an MLINE.
enum class Flavor { ac1027, ac1015, ac1009 };

// A text as the reader must give it, after block placement and with control codes resolved; the
// colour is the final number, not "by layer".
struct ExpectedText {
    double x, y, height, rotation;
    QString text, layer;
    qint64 color;
    // 0 is left and 1 is centred; scanPick() also knows 2, right.
    int align;
};

// A polyline as the reader must give it: world points, layer and resolved colour number.
struct ExpectedLine {
    QString layer;
    qint64 color;
    // Flat x, y pairs, so the point count is half the size.
    std::vector<double> points;
    // The first point may or may not be repeated at the end of a closed line; sceneTruth() copes
    // with both.
    bool closed;
};

constexpr double fullTurn = 2 * std::numbers::pi;

// Points of an arc of k segments from start through sweep (degrees, counter-clockwise).
std::vector<double> arcPoints(double cx, double cy, double r, double startDegrees, double sweepDegrees, qint64 k)
{
    // The sweep is relative to the start, so an arc across 0° needs no special case here: 350°
    // with a sweep of 20° simply runs on to 370°.
    const double start = startDegrees * std::numbers::pi / 180;
    const double sweep = sweepDegrees * std::numbers::pi / 180;
    std::vector<double> pts;
    // k segments need k + 1 points: a 90° sweep with k = 18 gives 19 points, 5° apart. k must be
    // positive, since it is the divisor below.
    for (qint64 i = 0; i <= k; ++i) {
        const double a = start + double(i) * sweep / double(k);
        pts.push_back(cx + r * std::cos(a));
        pts.push_back(cy + r * std::sin(a));
    }
    return pts;
}

// A half circle from (x1, y) to (x2, y) bulging below (bulge 1): 24 segments, without its start.
std::vector<double> halfCircle(double x1, double x2, double y)
{
    // x1 must be the left end, because the angles below start at 180°.
    const double cx = (x1 + x2) / 2;
    const double r = std::abs(x2 - x1) / 2;
    std::vector<double> pts;
    // The start is left out because callers have it in their list already; i = 1 to 23 are the
    // inner points.
    for (int i = 1; i < 24; ++i) {
        // Running from 180° to 360° passes through 270°, the lowest point. From 7000 to 8000 at y
        // = 8000 the radius is 500, and i = 12 gives (7500, 7500).
        const double a = std::numbers::pi + double(i) * std::numbers::pi / 24;
        pts.push_back(cx + r * std::cos(a));
        pts.push_back(y + r * std::sin(a));
    }
    // The end is appended as given rather than computed, so that rounding in the sine cannot move
    // it.
    pts.push_back(x2);
    pts.push_back(y);
    return pts;
}

// Closes an outline by repeating its first point at the end; it needs at least one point.
std::vector<double> ring(std::vector<double> pts)
{
    pts.push_back(pts[0]);
    pts.push_back(pts[1]);
    return pts;
}

// Writes DXF pairs and keeps, entity by entity, what a reader must make of them.
class Sketch {
public:
    explicit Sketch(Flavor flavor) : m_flavor(flavor) {}

    // Guards whatever AC1009 does without: handles, subclass markers, block records, the OBJECTS
    // section and the newer entities.
    bool modern() const { return m_flavor != Flavor::ac1009; }
    bool newest() const { return m_flavor == Flavor::ac1027; }

    // One DXF group: the code, right-aligned to three places, and the value, on a line each. Line
    // ends stay plain here; bytes() converts them for the version that needs it.
    void pair(int code, const QString& value)
    {
        m_text += QStringLiteral("%1").arg(code, 3);
        m_text += QLatin1Char('\n');
        m_text += value;
        m_text += QLatin1Char('\n');
    }
    // 17 significant digits bring a double back unchanged when it is parsed, so the truth can hold
    // the same numbers as the file.
    void pair(int code, double value) { pair(code, QString::number(value, 'g', 17)); }
    // The argument's type picks the overload, so flags and counts are passed as int and measures
    // as double.
    void pair(int code, int value) { pair(code, QString::number(value)); }

    // Handles are a running hexadecimal number, which keeps them unique within one Sketch; the
    // first is "100".
    QString handle() { return QString::number(m_nextHandle++, 16).toUpper(); }
    // The header's next free handle must lie above those in use, so ask for it after the whole
    // body has been written.
    QString handseed() const { return QString::number(m_nextHandle + 0x1000, 16).toUpper(); }

    // The head of an entity record: type, handle, layer and subclass markers.
    void head(const QString& type, const QString& layer, std::initializer_list<const char*> subclasses = {},
              int color = 256)
    {
        // Group 0 starts a new record, so it has to come before anything that belongs to the
        // entity.
        pair(0, type);
        if (modern()) {
            pair(5, handle());
            pair(100, QStringLiteral("AcDbEntity"));
        }
        pair(8, layer);
        // 256 is DXF's "by layer", which is also what a missing colour means, so it is not
        // written. 0, "by block", differs from 256 and is written.
        if (color != 256)
            pair(62, color);
        if (modern())
            for (const char* s : subclasses)
                pair(100, QString::fromLatin1(s));
    }
    // DXF spreads a point over three codes ten apart: code 10 gives 10 for x, 20 for y and 30 for
    // z, which is 0 here.
    void point(int code, double x, double y)
    {
        pair(code, x);
        pair(code + 10, y);
        pair(code + 20, 0.0);
    }

    QByteArray bytes() const
    {
        // Works on a copy, so the collected text keeps its plain line ends.
        QString text = m_text;
        if (m_flavor == Flavor::ac1015)
            text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        // The two older versions go out as Latin-1, so a text used in them must not hold
        // characters beyond that set; the umlauts and "Ø" fit.
        return m_flavor == Flavor::ac1027 ? text.toUtf8() : text.toLatin1();
    }

    // What the model space must give.
    std::map<QString, qint64> counts;
    // Top-level entities, with a POLYLINE and its vertices, or an INSERT and its attributes, taken
    // as one.
    qint64 groups = 0;
    qint64 polylines = 0;
    // Points over the recorded polylines; text positions are not in it.
    qint64 points = 0;
    std::vector<ExpectedText> texts;
    std::vector<ExpectedLine> lines;
    // The table's layers in file order. sceneTruth() takes its layer indexes from this order.
    std::vector<std::pair<QString, ordered_json>> layers;
    // Counts raw records by type, so VERTEX, ATTRIB and SEQEND have entries of their own.
    void record(const QString& type, qint64 n = 1) { counts[type] += n; }
    // Records one expected polyline. It writes nothing to the file, so it has to be paired by hand
    // with the entity that yields it.
    void line(const QString& layer, qint64 color, std::vector<double> pts, bool closed = false)
    {
        ++polylines;
        // The size must be read before the points are moved away below.
        points += qint64(pts.size() / 2);
        lines.push_back({layer, color, std::move(pts), closed});
    }

private:
    Flavor m_flavor;
    QString m_text;
    qint64 m_nextHandle = 0x100;
};

// A row of the layer table as it is written, before a reader has made sense of sign and flags.
struct Layer {
    QString name;
    // A negative number is DXF's way to say that the layer is off; its colour is the absolute
    // value.
    int color;
    // Bit 1 means frozen.
    int flags;
    // When false, the colour group is left out of the file while the truth still names the colour
    // above, so the reader has to arrive at it by default.
    bool hasColor = true;
};

// The rows cover the special cases: "Fenster" is off with -5, "Möbel" is frozen, and "Achsen" has
// no colour group and must come out as 7.
const QList<Layer>& tableLayers()
{
    static const QList<Layer> layers{
        {QStringLiteral("0"), 7, 0},
        {QStringLiteral("Wände"), 1, 0},
        {QStringLiteral("Fenster"), -5, 0},
        {QStringLiteral("Möbel"), 3, 1},
        {QStringLiteral("Türen"), 4, 0},
        {QStringLiteral("Bemaßung"), 2, 0},
        {QStringLiteral("Achsen"), 7, 0, false},
        {QStringLiteral("Text"), 7, 0},
        {QStringLiteral("Schraffur"), 8, 0},
    };
    return layers;
}

// A polyline through the points, old style or light-weight, with one bulge per vertex.
void polyline(Sketch& s, const QString& layer, const std::vector<std::array<double, 3>>& vertices, bool closed,
              bool topLevel)
{
    // Light-weight polylines are a single record with the vertices inside, so this branch ends
    // early and counts one record whatever the number of vertices.
    if (s.modern()) {
        s.head(QStringLiteral("LWPOLYLINE"), layer, {"AcDbPolyline"});
        s.pair(90, int(vertices.size()));
        s.pair(70, closed ? 1 : 0);
        for (const auto& v : vertices) {
            s.pair(10, v[0]);
            s.pair(20, v[1]);
            // The bulge belongs to the segment that starts at this vertex; leaving it out means a
            // straight one.
            if (v[2] != 0)
                s.pair(42, v[2]);
        }
        // Block content is not counted: the counts cover model space only.
        if (topLevel)
            s.record(QStringLiteral("LWPOLYLINE"));
        return;
    }
    s.head(QStringLiteral("POLYLINE"), layer);
    // Announces that VERTEX records follow, up to the SEQEND.
    s.pair(66, 1);
    s.point(10, 0, 0);
    s.pair(70, closed ? 1 : 0);
    for (const auto& v : vertices) {
        s.head(QStringLiteral("VERTEX"), layer);
        s.point(10, v[0], v[1]);
        if (v[2] != 0)
            s.pair(42, v[2]);
    }
    s.head(QStringLiteral("SEQEND"), layer);
    // The old style is counted record by record: a square gives one POLYLINE, four VERTEX and one
    // SEQEND, six in place of the one LWPOLYLINE. The group is left to the caller in both styles.
    if (topLevel) {
        s.record(QStringLiteral("POLYLINE"));
        s.record(QStringLiteral("VERTEX"), qint64(vertices.size()));
        s.record(QStringLiteral("SEQEND"));
    }
}

// Writes a TEXT and records nothing, because the expected place, size and colour of a text in a
// block depend on the insert that shows it.
void text(Sketch& s, const QString& layer, double x, double y, double height, const QString& value, int h = 0)
{
    s.head(QStringLiteral("TEXT"), layer, {"AcDbText"});
    s.point(10, x, y);
    s.pair(40, height);
    s.pair(1, value);
    // Horizontal alignment, left out for 0. No second alignment point is written, so the expected
    // position remains that of group 10.
    if (h != 0)
        s.pair(72, h);
    // A TEXT carries this marker twice, before its first and its second part.
    if (s.modern())
        s.pair(100, QStringLiteral("AcDbText"));
}

// (bx, by) is the block's base point, the one that lands on the insertion point of an INSERT.
void beginBlock(Sketch& s, const QString& name, double bx = 0, double by = 0)
{
    s.head(QStringLiteral("BLOCK"), QStringLiteral("0"), {"AcDbBlockBegin"});
    s.pair(2, name);
    s.pair(70, 0);
    s.point(10, bx, by);
    s.pair(3, name);
}

void endBlock(Sketch& s)
{
    s.head(QStringLiteral("ENDBLK"), QStringLiteral("0"), {"AcDbBlockEnd"});
}

// Names for the block record table. Keep them in step with what blocks() defines; "Tisch" stands
// here once although it is defined twice.
QStringList blockNames()
{
    return {QStringLiteral("Tür"), QStringLiteral("Fenster"), QStringLiteral("Tisch"), QStringLiteral("Schild"),
            QStringLiteral("*D1")};
}

// Writes the layer table and, for the newer versions, the block records, and fills Sketch::layers
// on the way. The truth depends on that list, so this has to run before sceneTruth().
void tables(Sketch& s)
{
    s.pair(0, QStringLiteral("SECTION"));
    s.pair(2, QStringLiteral("TABLES"));
    s.pair(0, QStringLiteral("TABLE"));
    s.pair(2, QStringLiteral("LAYER"));
    if (s.modern()) {
        s.pair(5, s.handle());
        s.pair(100, QStringLiteral("AcDbSymbolTable"));
    }
    s.pair(70, int(tableLayers().size()));
    for (const Layer& l : tableLayers()) {
        s.pair(0, QStringLiteral("LAYER"));
        if (s.modern()) {
            s.pair(5, s.handle());
            s.pair(100, QStringLiteral("AcDbSymbolTableRecord"));
            s.pair(100, QStringLiteral("AcDbLayerTableRecord"));
        }
        s.pair(2, l.name);
        s.pair(70, l.flags);
        if (l.hasColor)
            s.pair(62, l.color);
        s.pair(6, QStringLiteral("CONTINUOUS"));
        // Sign and flags are resolved here: -5 becomes colour 5 with "on" false, and flag 1
        // becomes "frozen".
        s.layers.emplace_back(l.name, ordered_json{{"name", str(l.name)},
                                                   {"color", std::abs(l.color)},
                                                   {"on", l.color >= 0},
                                                   {"frozen", (l.flags & 1) != 0}});
    }
    s.pair(0, QStringLiteral("ENDTAB"));
    if (s.modern()) {
        s.pair(0, QStringLiteral("TABLE"));
        s.pair(2, QStringLiteral("BLOCK_RECORD"));
        s.pair(5, s.handle());
        s.pair(100, QStringLiteral("AcDbSymbolTable"));
        // The two spaces are blocks too and need records, ahead of the drawing's own blocks.
        QStringList names{QStringLiteral("*Model_Space"), QStringLiteral("*Paper_Space")};
        names += blockNames();
        s.pair(70, int(names.size()));
        for (const QString& name : names) {
            s.pair(0, QStringLiteral("BLOCK_RECORD"));
            s.pair(5, s.handle());
            s.pair(100, QStringLiteral("AcDbSymbolTableRecord"));
            s.pair(100, QStringLiteral("AcDbBlockTableRecord"));
            s.pair(2, name);
        }
        s.pair(0, QStringLiteral("ENDTAB"));
    }
    s.pair(0, QStringLiteral("ENDSEC"));
}

void blocks(Sketch& s)
{
    s.pair(0, QStringLiteral("SECTION"));
    s.pair(2, QStringLiteral("BLOCKS"));
    if (s.modern()) {
        // The spaces' blocks stay empty, as their entities are written in the ENTITIES section.
        for (const QString& space : {QStringLiteral("*Model_Space"), QStringLiteral("*Paper_Space")}) {
            beginBlock(s, space);
            endBlock(s);
        }
    }
    // The door: a leaf on layer 0 by block and a swing by layer, with an attribute definition.
    beginBlock(s, QStringLiteral("Tür"));
    // Colour 0 takes the colour of the insert. That is by layer on "Türen", so the leaf must come
    // out with colour 4.
    s.head(QStringLiteral("LINE"), QStringLiteral("0"), {"AcDbLine"}, 0);
    s.point(10, 0, 0);
    s.point(11, 900, 0);
    // Content on layer 0 takes the insert's layer, so the swing too ends up on "Türen" with colour
    // 4.
    s.head(QStringLiteral("ARC"), QStringLiteral("0"), {"AcDbCircle"});
    s.point(10, 0, 0);
    s.pair(40, 900.0);
    if (s.modern())
        s.pair(100, QStringLiteral("AcDbArc"));
    s.pair(50, 0.0);
    s.pair(51, 90.0);
    // A definition is only a template: "T00" must not show up among the texts, while the insert's
    // ATTRIB values do.
    s.head(QStringLiteral("ATTDEF"), QStringLiteral("0"), {"AcDbText"});
    s.point(10, 0, 0);
    s.pair(40, 100.0);
    s.pair(1, QStringLiteral("T00"));
    if (s.modern())
        s.pair(100, QStringLiteral("AcDbAttributeDefinition"));
    s.pair(3, QStringLiteral("Nummer"));
    s.pair(2, QStringLiteral("NR"));
    s.pair(70, 0);
    endBlock(s);
    // The window on a layer of its own, closed.
    beginBlock(s, QStringLiteral("Fenster"));
    // Being on its own layer, this outline does not depend on the layer of the insert. It is 1000
    // wide and reaches 100 to either side of the base point.
    polyline(s, QStringLiteral("Fenster"), {{{0, -100, 0}}, {{1000, -100, 0}}, {{1000, 100, 0}}, {{0, 100, 0}}}, true,
             false);
    endBlock(s);
    // Defined twice: the table (a circle) replaces the first drawing (a line).
    beginBlock(s, QStringLiteral("Tisch"));
    s.head(QStringLiteral("LINE"), QStringLiteral("0"), {"AcDbLine"});
    s.point(10, 0, 0);
    // Far outside the 12000 × 9000 plan, so a reader that kept this first definition would show it
    // in the bounds.
    s.point(11, 50000, 50000);
    endBlock(s);
    // The base point equals the circle's centre, so the centre falls exactly on the insertion
    // point.
    beginBlock(s, QStringLiteral("Tisch"), 100, 100);
    s.head(QStringLiteral("CIRCLE"), QStringLiteral("0"), {"AcDbCircle"});
    s.point(10, 100, 100);
    s.pair(40, 400.0);
    endBlock(s);
    beginBlock(s, QStringLiteral("Schild"));
    text(s, QStringLiteral("0"), 0, 0, 100, QStringLiteral("Raum 1"));
    endBlock(s);
    // The dimension's picture.
    beginBlock(s, QStringLiteral("*D1"));
    s.head(QStringLiteral("LINE"), QStringLiteral("0"), {"AcDbLine"});
    // The picture is drawn at its final place, so entities() expects these coordinates unchanged.
    s.point(10, 2000, 500);
    s.point(11, 5000, 500);
    text(s, QStringLiteral("0"), 3500, 600, 100, QStringLiteral("3000"));
    endBlock(s);
    s.pair(0, QStringLiteral("ENDSEC"));
}

// Writes the model space and, next to each entity, what must come of it. Texts are compared as a
// list and batches are listed by first use, so moving an entity also changes the expected order.
void entities(Sketch& s)
{
    s.pair(0, QStringLiteral("SECTION"));
    s.pair(2, QStringLiteral("ENTITIES"));
    // For entities that are one record and one group. polyline() counts its own records, so after
    // it only the group is added.
    auto top = [&](const QString& type) {
        s.record(type);
        ++s.groups;
    };
    const QString walls = QStringLiteral("Wände");

    // The outer wall sets the bounds of the whole drawing, (0, 0) to (12000, 9000); house() states
    // them as fixed numbers, so nothing else may reach beyond.
    polyline(s, walls, {{{0, 0, 0}}, {{12000, 0, 0}}, {{12000, 9000, 0}}, {{0, 9000, 0}}}, true, true);
    ++s.groups;
    s.line(walls, 1, ring({0, 0, 12000, 0, 12000, 9000, 0, 9000}), true);

    top(QStringLiteral("LINE"));
    s.head(QStringLiteral("LINE"), walls, {"AcDbLine"});
    s.point(10, 6000, 0);
    s.point(11, 6000, 9000);
    s.line(walls, 1, {6000, 0, 6000, 9000});

    // A layer the table lacks.
    top(QStringLiteral("LINE"));
    s.head(QStringLiteral("LINE"), QStringLiteral("Hilfslinien"), {"AcDbLine"});
    s.point(10, 0, 5000);
    s.point(11, 6000, 5000);
    s.line(QStringLiteral("Hilfslinien"), 7, {0, 5000, 6000, 5000});

    top(QStringLiteral("CIRCLE"));
    // The entity's own colour 3 goes before the layer's 1, which also gives the scene a second
    // batch on the same layer.
    s.head(QStringLiteral("CIRCLE"), walls, {"AcDbCircle"}, 3);
    s.point(10, 3000, 3000);
    s.pair(40, 200.0);
    s.line(walls, 3, arcPoints(3000, 3000, 200, 0, 360, 72), true);

    // Centre, radius, start and end angle, and the number of segments expected: 18 of 5° for the
    // quarter circle, 8 of 2.5° for the short arc.
    for (const auto& [cx, cy, r, a0, a1, k] :
         {std::array<double, 6>{9000, 6000, 500, 0, 90, 18}, std::array<double, 6>{9000, 3000, 300, 350, 10, 8}}) {
        top(QStringLiteral("ARC"));
        s.head(QStringLiteral("ARC"), QStringLiteral("Türen"), {"AcDbCircle"});
        s.point(10, cx, cy);
        s.pair(40, r);
        if (s.modern())
            s.pair(100, QStringLiteral("AcDbArc"));
        s.pair(50, a0);
        s.pair(51, a1);
        // DXF arcs run counter-clockwise, so an end below the start passes 0°: from 350° to 10°
        // the sweep is 10 + 360 - 350 = 20°.
        s.line(QStringLiteral("Türen"), 4, arcPoints(cx, cy, r, a0, a1 > a0 ? a1 - a0 : a1 + 360 - a0, qint64(k)));
    }

    // A bay of a half circle, open and closed.
    polyline(s, walls, {{{7000, 8000, 1}}, {{8000, 8000, 0}}}, false, true);
    ++s.groups;
    // The start, 23 inner points and the end: 25 points for the open bay.
    std::vector<double> bay{7000, 8000};
    for (double v : halfCircle(7000, 8000, 8000))
        bay.push_back(v);
    s.line(walls, 1, bay);
    polyline(s, walls, {{{7000, 7000, 1}}, {{8000, 7000, 0}}}, true, true);
    ++s.groups;
    std::vector<double> closedBay{7000, 7000};
    for (double v : halfCircle(7000, 8000, 7000))
        closedBay.push_back(v);
    // The second vertex has no bulge, so the closing side is the straight chord back to the start,
    // a 26th point.
    s.line(walls, 1, ring(closedBay), true);

    for (const QString& type : {QStringLiteral("SOLID"), QStringLiteral("TRACE"), QStringLiteral("3DFACE")}) {
        top(type);
        s.head(type, QStringLiteral("Schraffur"), {type == u"3DFACE" ? "AcDbFace" : "AcDbTrace"});
        s.point(10, 1000, 1000);
        s.point(11, 1500, 1000);
        s.point(12, 1000, 1500);
        s.point(13, 1500, 1500);
        // The third and fourth corners change places against the file, so that the outline runs
        // round the square instead of crossing itself. The first point is not repeated.
        s.line(QStringLiteral("Schraffur"), 8, {1000, 1000, 1500, 1000, 1500, 1500, 1000, 1500}, true);
    }

    // Counted as a record and a group, but it yields no polyline.
    top(QStringLiteral("POINT"));
    s.head(QStringLiteral("POINT"), QStringLiteral("Achsen"), {"AcDbPoint"});
    s.point(10, 5000, 5000);

    top(QStringLiteral("TEXT"));
    text(s, QStringLiteral("Text"), 1000, 6000, 250, QStringLiteral("Bad / Wäsche"));
    s.texts.push_back({1000, 6000, 250, 0, QStringLiteral("Bad / Wäsche"), QStringLiteral("Text"), 7, 0});
    top(QStringLiteral("TEXT"));
    text(s, QStringLiteral("Text"), 7000, 4500, 200, QStringLiteral("Flur"), 1);
    s.texts.push_back({7000, 4500, 200, 0, QStringLiteral("Flur"), QStringLiteral("Text"), 7, 1});
    // A layer the table lacks, named by a text only: not added, by-layer colour 7.
    top(QStringLiteral("TEXT"));
    // "%%c" is DXF's code for the diameter sign, expected as "Ø".
    text(s, QStringLiteral("Notizen"), 500, 500, 100, QStringLiteral("%%c100 Stütze"));
    s.texts.push_back({500, 500, 100, 0, QStringLiteral("Ø100 Stütze"), QStringLiteral("Notizen"), 7, 0});

    // The door with two attributes.
    s.head(QStringLiteral("INSERT"), QStringLiteral("Türen"), {"AcDbBlockReference"});
    // Announces the ATTRIB records that follow, up to the SEQEND.
    s.pair(66, 1);
    s.pair(2, QStringLiteral("Tür"));
    s.point(10, 6000, 2000);
    for (const auto& [value, tag] : {std::pair{QStringLiteral("T01"), QStringLiteral("NR")},
                                     std::pair{QStringLiteral("Holz"), QStringLiteral("MAT")}}) {
        s.head(QStringLiteral("ATTRIB"), QStringLiteral("Türen"), {"AcDbText"});
        // Attributes have positions in the drawing, not in the block, so they are expected where
        // they are written.
        s.point(10, 6100, value == u"T01" ? 2100 : 2300);
        s.pair(40, 80.0);
        s.pair(1, value);
        if (s.modern())
            s.pair(100, QStringLiteral("AcDbAttribute"));
        s.pair(2, tag);
        s.pair(70, 0);
        s.texts.push_back({6100, value == u"T01" ? 2100.0 : 2300.0, 80, 0, value, QStringLiteral("Türen"), 4, 0});
    }
    s.head(QStringLiteral("SEQEND"), QStringLiteral("Türen"));
    // Four records, yet a single group, so top() would not fit here.
    s.record(QStringLiteral("INSERT"));
    s.record(QStringLiteral("ATTRIB"), 2);
    s.record(QStringLiteral("SEQEND"));
    ++s.groups;
    // The leaf of 900 moved to the insertion point: from x = 6000 to 6900.
    s.line(QStringLiteral("Türen"), 4, {6000, 2000, 6900, 2000});
    s.line(QStringLiteral("Türen"), 4, arcPoints(6000, 2000, 900, 0, 90, 18));

    // Three windows in a row.
    top(QStringLiteral("INSERT"));
    s.head(QStringLiteral("INSERT"), QStringLiteral("Fenster"), {"AcDbBlockReference"});
    s.pair(2, QStringLiteral("Fenster"));
    s.point(10, 1000, 8800);
    // Three columns, with their distance in group 44; without a row count there is one row.
    s.pair(70, 3);
    s.pair(44, 2000.0);
    for (int column = 0; column < 3; ++column) {
        // Columns start at x = 1000, 3000 and 5000; the insertion height 8800 and the block's ±100
        // give 8700 and 8900.
        const double x = 1000 + 2000 * column;
        s.line(QStringLiteral("Fenster"), 5, ring({x, 8700, x + 1000, 8700, x + 1000, 8900, x, 8900}), true);
    }

    // On a frozen layer, still read; the later definition of the block counts.
    top(QStringLiteral("INSERT"));
    s.head(QStringLiteral("INSERT"), QStringLiteral("Möbel"), {"AcDbBlockReference"});
    s.pair(2, QStringLiteral("Tisch"));
    s.point(10, 3000, 7000);
    // Base point and circle centre cancel out, leaving the insertion point as the centre. The
    // colour comes from the layer, frozen or not.
    s.line(QStringLiteral("Möbel"), 3, arcPoints(3000, 7000, 400, 0, 360, 72), true);

    // Scaled 2 × 3: the text grows by √6.
    top(QStringLiteral("INSERT"));
    s.head(QStringLiteral("INSERT"), QStringLiteral("Text"), {"AcDbBlockReference"});
    s.pair(2, QStringLiteral("Schild"));
    s.point(10, 9000, 8000);
    s.pair(41, 2.0);
    s.pair(42, 3.0);
    // An uneven scale has no single text height, so the geometric mean of the factors is expected:
    // 100 × √(2 × 3), about 244.9.
    s.texts.push_back({9000, 8000, 100 * std::sqrt(6.0), 0, QStringLiteral("Raum 1"), QStringLiteral("Text"), 7, 0});

    top(QStringLiteral("DIMENSION"));
    s.head(QStringLiteral("DIMENSION"), QStringLiteral("Bemaßung"), {"AcDbDimension"});
    // The geometry comes from this block; the definition points below add no lines of their own.
    s.pair(2, QStringLiteral("*D1"));
    s.point(10, 5000, 500);
    s.point(11, 3500, 600);
    s.pair(70, 1);
    if (s.modern()) {
        s.pair(3, QStringLiteral("Standard"));
        s.pair(100, QStringLiteral("AcDbAlignedDimension"));
    }
    s.point(13, 2000, 500);
    s.point(14, 5000, 500);
    s.line(QStringLiteral("Bemaßung"), 2, {2000, 500, 5000, 500});
    s.texts.push_back({3500, 600, 100, 0, QStringLiteral("3000"), QStringLiteral("Bemaßung"), 2, 0});

    // Entity types that AC1009 does not have, so its expected counts, points and texts are
    // smaller.
    if (s.modern()) {
        top(QStringLiteral("ELLIPSE"));
        s.head(QStringLiteral("ELLIPSE"), QStringLiteral("Möbel"), {"AcDbEllipse"});
        s.point(10, 10000, 2000);
        // The end of the major axis, relative to the centre: a half axis of 800 along x. The ratio
        // 0.5 below makes the other 400.
        s.point(11, 800, 0);
        s.pair(40, 0.5);
        s.pair(41, 0.0);
        s.pair(42, 2 * std::numbers::pi);
        std::vector<double> ellipse;
        // 73 points for 72 segments, the last back at the start; the line is not marked closed.
        for (int i = 0; i <= 72; ++i) {
            const double t = double(i) * fullTurn / 72;
            ellipse.push_back(10000 + 800 * std::cos(t));
            ellipse.push_back(2000 + 400 * std::sin(t));
        }
        s.line(QStringLiteral("Möbel"), 3, ellipse);

        // One fit point and five control points: drawn through the control points.
        top(QStringLiteral("SPLINE"));
        s.head(QStringLiteral("SPLINE"), QStringLiteral("Achsen"), {"AcDbSpline"});
        s.pair(70, 8);
        s.pair(71, 3);
        s.pair(72, 9);
        s.pair(73, 5);
        s.pair(74, 1);
        // Nine knots, as a cubic curve with five control points needs: 5 + 3 + 1.
        for (double k : {0, 0, 0, 0, 1, 2, 2, 2, 2})
            s.pair(40, k);
        // The control points zigzag between y = 3000 and 3300, which the expected line repeats
        // point by point.
        for (int i = 0; i < 5; ++i)
            s.point(10, 1000 + 500 * i, 3000 + (i % 2) * 300);
        s.point(11, 1000, 3000);
        s.line(QStringLiteral("Achsen"), 7, {1000, 3000, 1500, 3300, 2000, 3000, 2500, 3300, 3000, 3000});

        top(QStringLiteral("HATCH"));
        s.head(QStringLiteral("HATCH"), QStringLiteral("Schraffur"), {"AcDbHatch"});
        // The elevation point uses the same codes 10 and 20 as the boundary below and must not be
        // read as one of its corners.
        s.point(10, 0, 0);
        s.pair(210, 0.0);
        s.pair(220, 0.0);
        s.pair(230, 1.0);
        s.pair(2, QStringLiteral("solid"));
        s.pair(70, 1);
        s.pair(71, 0);
        s.pair(91, 1);
        // Bit 2 marks a boundary given as a polyline; then come no bulges, closed, and four
        // vertices.
        s.pair(92, 2);
        s.pair(72, 0);
        s.pair(73, 1);
        s.pair(93, 4);
        for (const auto& [x, y] : {std::pair{2000.0, 1000.0}, std::pair{2500.0, 1000.0}, std::pair{2500.0, 1500.0},
                                   std::pair{2000.0, 1500.0}}) {
            // Boundary vertices have no z, so they are written as two pairs and not with point().
            s.pair(10, x);
            s.pair(20, y);
        }
        s.pair(97, 0);
        s.pair(75, 0);
        s.pair(76, 1);
        s.pair(98, 0);
        s.line(QStringLiteral("Schraffur"), 8, {2000, 1000, 2500, 1000, 2500, 1500, 2000, 1500}, true);

        top(QStringLiteral("MTEXT"));
        s.head(QStringLiteral("MTEXT"), QStringLiteral("Text"), {"AcDbMText"});
        s.point(10, 2000, 4000);
        s.pair(40, 200.0);
        s.pair(71, 1);
        // The formatting has to go: the braces and the font switch vanish, and "\P" becomes a line
        // break.
        s.pair(1, QStringLiteral("{\\fArial|b1;Wand}\\PTür"));
        s.texts.push_back({2000, 4000, 200, 0, QStringLiteral("Wand\nTür"), QStringLiteral("Text"), 7, 0});
        top(QStringLiteral("MTEXT"));
        s.head(QStringLiteral("MTEXT"), QStringLiteral("Text"), {"AcDbMText"}, 5);
        s.point(10, 10000, 5000);
        s.pair(40, 150.0);
        // Attachment 5 is the middle centre, expected as align 1; the 1 of the text before it is
        // top left and gives 0.
        s.pair(71, 5);
        // Long texts come in pieces: those of group 3 go before the last one in group 1, so the
        // two are joined in this order.
        s.pair(3, QStringLiteral("Lange "));
        s.pair(1, QStringLiteral("Notiz \\U+00D8 50"));
        s.texts.push_back({10000, 5000, 150, 0, QStringLiteral("Lange Notiz Ø 50"), QStringLiteral("Text"), 5, 1});
    }
    // MLINE is written in one version only, so the three expected counts differ from one another.
    if (s.newest()) {
        top(QStringLiteral("MLINE"));
        s.head(QStringLiteral("MLINE"), walls, {"AcDbMline"});
        s.pair(2, QStringLiteral("STANDARD"));
        s.pair(40, 1.0);
        s.pair(70, 0);
        // Flag 2 within the 3 says closed, hence the closed line expected below without a repeated
        // first point.
        s.pair(71, 3);
        s.pair(72, 3);
        s.pair(73, 2);
        s.point(10, 4000, 6000);
        // Every vertex brings its direction, its mitre and the parameters of two parallel
        // elements; the expected line runs through the vertices alone.
        for (const auto& [x, y] : {std::pair{4000.0, 6000.0}, std::pair{5000.0, 6000.0}, std::pair{5000.0, 7000.0}}) {
            s.point(11, x, y);
            s.point(12, 1, 0);
            s.point(13, 0, 1);
            s.pair(74, 2);
            s.pair(41, 0.0);
            s.pair(41, 0.0);
            s.pair(75, 0);
            s.pair(74, 2);
            s.pair(41, 0.0);
            s.pair(41, 0.0);
            s.pair(75, 0);
        }
        s.line(walls, 1, {4000, 6000, 5000, 6000, 5000, 7000}, true);
    }

    // Paper space: no geometry, no group, no count.
    s.head(QStringLiteral("LINE"), QStringLiteral("0"), {"AcDbLine"});
    s.pair(67, 1);
    s.point(10, 100000, 100000);
    s.point(11, 200000, 200000);
    s.pair(0, QStringLiteral("ENDSEC"));
}

// Writes a dictionary tree holding one named group. It records nothing, since Sketch::groups
// counts top-level entities and not GROUP objects.
void objects(Sketch& s)
{
    s.pair(0, QStringLiteral("SECTION"));
    s.pair(2, QStringLiteral("OBJECTS"));
    // The handles are drawn in advance, because a parent names its child before the child has been
    // written.
    const QString root = s.handle();
    const QString groups = s.handle();
    const QString group = s.handle();
    s.pair(0, QStringLiteral("DICTIONARY"));
    s.pair(5, root);
    // Owner 0: the root dictionary belongs to nothing.
    s.pair(330, QStringLiteral("0"));
    s.pair(100, QStringLiteral("AcDbDictionary"));
    s.pair(281, 1);
    s.pair(3, QStringLiteral("ACAD_GROUP"));
    s.pair(350, groups);
    s.pair(0, QStringLiteral("DICTIONARY"));
    s.pair(5, groups);
    s.pair(330, root);
    s.pair(100, QStringLiteral("AcDbDictionary"));
    s.pair(281, 1);
    s.pair(3, QStringLiteral("AUSSENWAENDE"));
    s.pair(350, group);
    s.pair(0, QStringLiteral("GROUP"));
    s.pair(5, group);
    s.pair(330, groups);
    s.pair(100, QStringLiteral("AcDbGroup"));
    s.pair(300, QStringLiteral("Außenwände"));
    s.pair(70, 0);
    s.pair(71, 1);
    s.pair(0, QStringLiteral("ENDSEC"));
}

struct House {
    QByteArray bytes;
    ordered_json truth;
};

QString rgbHex(quint32 rgb)
{
    // The mask drops a possible alpha byte, and zeros fill up to six digits: 0xFF00 gives
    // "00FF00".
    return QStringLiteral("%1").arg(rgb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// The scene of the house by the scene's rules, from the generator's own polylines and texts.
ordered_json sceneTruth(const Sketch& s, bool modern)
{
    // Parallel lists, indexed by the scene's layer number. An entry in the second is null for a
    // layer that the table lacks.
    std::vector<QString> names;
    std::vector<const ordered_json*> table;
    // Finds a layer or appends it, so the order is the table's first, then first use by a line,
    // then by a text.
    auto indexOf = [&](const QString& name) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return i;
        names.push_back(name);
        table.push_back(nullptr);
        for (const auto& [n, json] : s.layers)
            if (n == name)
                table.back() = &json;
        return names.size() - 1;
    };
    for (const auto& [name, json] : s.layers)
        indexOf(name);
    double sumX = 0;
    double sumY = 0;
    for (const ExpectedLine& l : s.lines) {
        sumX += l.points[0];
        sumY += l.points[1];
    }
    // The origin is the mean of the polylines' first points, rounded to whole units; there must be
    // at least one line. The 18 polylines of the AC1009 house give (4016, 4030).
    const double ox = std::round(sumX / double(s.lines.size()));
    const double oy = std::round(sumY / double(s.lines.size()));

    std::vector<qint64> counts;
    // Layer, colour and segment count, one entry per pair of layer and colour, in order of first
    // use.
    std::vector<std::tuple<size_t, quint32, qint64>> batches;
    std::vector<double> xs;
    std::vector<double> ys;
    qint64 segments = 0;
    for (const ExpectedLine& l : s.lines) {
        const size_t layer = indexOf(l.layer);
        // indexOf() may just have added a layer, so the counts have to grow before they are
        // indexed.
        counts.resize(names.size(), 0);
        ++counts[layer];
        const quint32 rgb = aciToRgb(l.color) & 0xFFFFFFu;
        const size_t n = l.points.size() / 2;
        // A closed line gets one more segment only when its ends differ. The outer wall repeats
        // its first point and has 5 points and 4 segments; the SOLID has 4 points, 3 segments and
        // the closing one.
        const bool closing =
            l.closed && n > 2 && !(l.points[0] == l.points[2 * n - 2] && l.points[1] == l.points[2 * n - 1]);
        const qint64 made = qint64(n) - 1 + (closing ? 1 : 0);
        segments += made;
        auto it = std::find_if(batches.begin(), batches.end(),
                               [&](const auto& b) { return std::get<0>(b) == layer && std::get<1>(b) == rgb; });
        if (it == batches.end())
            batches.emplace_back(layer, rgb, made);
        else
            std::get<2>(*it) += made;
        for (size_t i = 0; i < n; ++i) {
            // Rounded to float after the origin is taken off, as the scene's segments are floats;
            // rounding the full coordinate instead would give other digits.
            xs.push_back(double(float(l.points[2 * i] - ox)));
            ys.push_back(double(float(l.points[2 * i + 1] - oy)));
        }
    }
    for (const ExpectedText& t : s.texts) {
        // A layer that only a text uses enters the list here. Texts do not raise its count, so
        // "Notizen" stays at 0.
        indexOf(t.layer);
        xs.push_back(double(float(t.x - ox)));
        ys.push_back(double(float(t.y - oy)));
    }
    // Once more for layers added by the texts, as the loop over the names below reads a count for
    // each.
    counts.resize(names.size(), 0);
    const qint64 vertices = qint64(xs.size());
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    // The extent leaves out the outermost half per cent at either end, so that strays do not
    // stretch it. The AC1009 house has 291 vertices: m is 290, and the indexes are round(1.45) = 1
    // and round(288.55) = 289.
    const double m = double(xs.size() - 1);
    const size_t lo = size_t(std::llround(0.005 * m));
    const size_t hi = size_t(std::llround(0.995 * m));

    ordered_json layers = ordered_json::array();
    for (size_t i = 0; i < names.size(); ++i) {
        const ordered_json* t = table[i];
        // Layers that the table lacks are shown in colour 7 and visible.
        const qint64 color = t != nullptr ? t->at("color").get<qint64>() : 7;
        const bool visible = t == nullptr || (t->at("on").get<bool>() && !t->at("frozen").get<bool>());
        layers.push_back({{"name", str(names[i])},
                          {"rgb", str(rgbHex(aciToRgb(color)))},
                          {"visible", visible},
                          {"count", counts[i]}});
    }
    ordered_json batchJson = ordered_json::array();
    for (const auto& [layer, rgb, n] : batches)
        batchJson.push_back({{"layer", str(names[layer])}, {"color", str(rgbHex(rgb))}, {"segments", n}});
    const double width = xs[hi] - xs[lo];
    // The newer files state millimetres. AC1009 states no unit, so the scene has to judge by the
    // width: 12000 is more than 2000 and is taken as millimetres.
    return {{"metersPerUnit", modern || width > 2000 ? 0.001 : 1.0},
            {"origin", {ox, oy}},
            {"extent", {xs[lo] + ox, ys[lo] + oy, xs[hi] + ox, ys[hi] + oy}},
            {"segments", segments},
            {"batches", batchJson},
            {"layers", layers},
            {"texts", qint64(s.texts.size())},
            {"vertices", vertices},
            {"skipped", 0}};
}

House house(Flavor flavor)
{
    // The body comes before the header, because $HANDSEED depends on how many handles the body has
    // used.
    Sketch body(flavor);
    tables(body);
    blocks(body);
    entities(body);
    if (body.modern())
        objects(body);
    body.pair(0, QStringLiteral("EOF"));

    const QString version = flavor == Flavor::ac1027   ? QStringLiteral("AC1027")
                            : flavor == Flavor::ac1015 ? QStringLiteral("AC1015")
                                                       : QStringLiteral("AC1009");
    Sketch head(flavor);
    // Group 999 is a comment, which a reader has to skip even before the first section.
    head.pair(999, QStringLiteral("Zarnova Testhaus"));
    head.pair(0, QStringLiteral("SECTION"));
    head.pair(2, QStringLiteral("HEADER"));
    head.pair(9, QStringLiteral("$ACADVER"));
    head.pair(1, version);
    if (body.modern()) {
        head.pair(9, QStringLiteral("$HANDSEED"));
        head.pair(5, body.handseed());
        head.pair(9, QStringLiteral("$INSUNITS"));
        // Unit 4 is millimetres.
        head.pair(70, 4);
    }
    head.pair(9, QStringLiteral("$EXTMIN"));
    head.point(10, 0, 0);
    head.pair(9, QStringLiteral("$EXTMAX"));
    head.point(10, 12000, 9000);
    head.pair(0, QStringLiteral("ENDSEC"));

    House out;
    out.bytes = head.bytes() + body.bytes();

    ordered_json layers = ordered_json::array();
    for (const auto& [name, json] : body.layers)
        layers.push_back(json);
    // Added after the table, in order of first use by a polyline.
    layers.push_back({{"name", "Hilfslinien"}, {"color", 7}, {"on", true}, {"frozen", false}});
    // The map yields the types sorted by name, and the stable sort keeps that order among equal
    // counts, so the list is the same on every run.
    std::vector<std::pair<QString, qint64>> counts(body.counts.begin(), body.counts.end());
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    ordered_json countJson = ordered_json::object();
    qint64 records = 0;
    for (const auto& [type, n] : counts) {
        countJson[type.toStdString()] = n;
        records += n;
    }
    ordered_json texts = ordered_json::array();
    for (const ExpectedText& t : body.texts)
        texts.push_back({{"x", t.x},
                         {"y", t.y},
                         {"height", t.height},
                         {"rotation", t.rotation},
                         {"text", str(t.text)},
                         {"layer", str(t.layer)},
                         {"color", t.color},
                         {"align", t.align}});
    // Without $INSUNITS the drawing reports unit 0 and 1.0 metres per unit; only the scene goes on
    // to judge by the width.
    const qint64 units = body.modern() ? 4 : 0;
    out.truth = {{"version", str(version)},
                 {"units", units},
                 {"metersPerUnit", units == 4 ? 0.001 : 1.0},
                 {"layers", layers},
                 {"entities", records},
                 {"entityCounts", countJson},
                 {"groups", body.groups},
                 {"polylines", body.polylines},
                 {"points", body.points},
                 {"texts", qint64(body.texts.size())},
                 {"bounds", {0.0, 0.0, 12000.0, 9000.0}},
                 {"truncated", ordered_json::array()},
                 {"text", texts},
                 {"scene", sceneTruth(body, body.modern())}};
    return out;
}

void save(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden.").arg(path));
}

} // namespace

QByteArray houseAc1027()
{
    return house(Flavor::ac1027).bytes;
}

QByteArray houseAc1015()
{
    return house(Flavor::ac1015).bytes;
}

QByteArray houseAc1009()
{
    return house(Flavor::ac1009).bytes;
}

ordered_json truth()
{
    // The keys are the file names used in writeAll(); change them together.
    return {{"haus_ac1027.dxf", house(Flavor::ac1027).truth},
            {"haus_ac1015.dxf", house(Flavor::ac1015).truth},
            {"haus_ac1009.dxf", house(Flavor::ac1009).truth}};
}

// Returns a drawing of at least the given size. It stops after a whole room, so the text ends a
// little above it.
QByteArray gross(qint64 bytes)
{
    QByteArray out;
    // The extra room is for the last room and the closing lines, which go past the requested size.
    out.reserve(bytes + 4096);
    out += "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$INSUNITS\n 70\n4\n  0\nENDSEC\n";
    out += "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n";
    for (const char* layer : {"Wand", "Tuer", "Stuetze", "Text"})
        out += QByteArray("  0\nLAYER\n  2\n") + layer + "\n 70\n0\n 62\n1\n";
    out += "  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    // Rooms of 5 m in a square grid, each with walls, a door swing, a column and a label.
    qint64 room = 0;
    // A record must fit in here: the length that snprintf() returns is what it wanted to write,
    // and append() takes that many bytes.
    char buf[512];
    while (out.size() < bytes) {
        // 400 rooms to a row: room 401 is in column 1 of row 1, at (5000, 5000).
        const double x = double(room % 400) * 5000;
        const double y = double(room / 400) * 5000;
        for (int w = 0; w < 10; ++w) {
            // Ten walls in two columns and five rows: w = 7 gives an offset of 2500 across and, by
            // integer division, 3 × 1000 up.
            const double ox = x + (w % 2) * 2500;
            const double oy = y + (w / 2) * 1000;
            const int n =
                std::snprintf(buf, sizeof buf, "  0\nLINE\n  8\nWand\n 10\n%.1f\n 20\n%.1f\n 11\n%.1f\n 21\n%.1f\n", ox,
                              oy, ox + 2400, oy);
            out.append(buf, n);
        }
        int n = std::snprintf(
            buf, sizeof buf,
            "  0\nLWPOLYLINE\n  8\nWand\n 90\n4\n 70\n1\n 10\n%.1f\n 20\n%.1f\n 10\n%.1f\n 20\n%.1f\n 10\n"
            "%.1f\n 20\n%.1f\n 10\n%.1f\n 20\n%.1f\n",
            x, y, x + 5000, y, x + 5000, y + 5000, x, y + 5000);
        out.append(buf, n);
        n = std::snprintf(buf, sizeof buf, "  0\nARC\n  8\nTuer\n 10\n%.1f\n 20\n%.1f\n 40\n900\n 50\n0\n 51\n90\n",
                          x + 1000, y + 100);
        out.append(buf, n);
        n = std::snprintf(buf, sizeof buf, "  0\nCIRCLE\n  8\nStuetze\n 10\n%.1f\n 20\n%.1f\n 40\n150\n", x + 4000,
                          y + 4000);
        out.append(buf, n);
        n = std::snprintf(buf, sizeof buf, "  0\nTEXT\n  8\nText\n 10\n%.1f\n 20\n%.1f\n 40\n200\n  1\nRaum %lld\n",
                          x + 500, y + 2500, room);
        out.append(buf, n);
        ++room;
    }
    out += "  0\nENDSEC\n  0\nEOF\n";
    return out;
}

// Writes the three houses, their truth and, for a positive size, the large file, and returns the
// names in that order. The first failure throws and leaves the files written before it in place.
QStringList writeAll(const QString& dir, qint64 grossBytes)
{
    if (!QDir().mkpath(dir))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden.").arg(dir));
    QStringList names;
    for (const auto& [name, flavor] : {std::pair{QStringLiteral("haus_ac1027.dxf"), Flavor::ac1027},
                                       std::pair{QStringLiteral("haus_ac1015.dxf"), Flavor::ac1015},
                                       std::pair{QStringLiteral("haus_ac1009.dxf"), Flavor::ac1009}}) {
        save(QDir(dir).filePath(name), house(flavor).bytes);
        names.append(name);
    }
    save(QDir(dir).filePath(QStringLiteral("truth.json")), ZarnJson::writeUtf8(truth(), ZarnJson::Style::indented));
    names.append(QStringLiteral("truth.json"));
    if (grossBytes > 0) {
        save(QDir(dir).filePath(QStringLiteral("gross.dxf")), gross(grossBytes));
        names.append(QStringLiteral("gross.dxf"));
    }
    return names;
}

// Describes a drawing that was read, under the keys of the truth. The two numbers limit how many
// polylines and texts are listed in full; with 0 the list is left out altogether.
ordered_json readJson(const DxfDrawing& d, qint64 polylines, qint64 texts)
{
    ordered_json layers = ordered_json::array();
    for (const auto& [name, l] : d.layers)
        layers.push_back({{"name", str(name)}, {"color", l.color}, {"on", l.on}, {"frozen", l.frozen}});
    ordered_json counts = ordered_json::object();
    for (const auto& [type, n] : d.entityCounts)
        counts[type.toStdString()] = n;
    ordered_json truncated = ordered_json::array();
    for (const QString& t : d.truncated)
        truncated.push_back(str(t));
    ordered_json out = {{"version", str(d.version)},
                        {"units", d.units},
                        {"metersPerUnit", d.metersPerUnit()},
                        {"layers", layers},
                        {"entities", d.recordCount()},
                        {"entityCounts", counts},
                        {"groups", qint64(d.entities.size())},
                        {"polylines", qint64(d.polylines.size())},
                        {"points", d.pointCount()},
                        {"texts", qint64(d.texts.size())},
                        {"bounds", {d.minX, d.minY, d.maxX, d.maxY}},
                        {"truncated", truncated}};
    if (polylines > 0) {
        ordered_json list = ordered_json::array();
        // Asking for more than there are lists what there is.
        for (qint64 i = 0; i < std::min<qint64>(polylines, qint64(d.polylines.size())); ++i) {
            const DxfPolyline& p = d.polylines[size_t(i)];
            ordered_json pts = ordered_json::array();
            for (double v : p.points)
                pts.push_back(v);
            list.push_back({{"entity", p.entity},
                            {"layer", str(p.layer)},
                            {"color", p.color},
                            {"closed", p.closed},
                            {"filled", p.filled},
                            {"points", pts}});
        }
        out["polyline"] = list;
    }
    if (texts > 0) {
        ordered_json list = ordered_json::array();
        for (qint64 i = 0; i < std::min<qint64>(texts, qint64(d.texts.size())); ++i) {
            const DxfText& t = d.texts[size_t(i)];
            list.push_back({{"entity", t.entity},
                            {"x", t.x},
                            {"y", t.y},
                            {"height", t.height},
                            {"rotation", t.rotation},
                            {"text", str(t.text)},
                            {"layer", str(t.layer)},
                            {"color", t.color},
                            {"align", t.align}});
        }
        out["text"] = list;
    }
    return out;
}

ordered_json sceneJson(const CadScene& scene)
{
    // The scene's limits are relative to its origin, so the origin is added back to give drawing
    // coordinates, as in sceneTruth().
    const double ox = scene.originX();
    const double oy = scene.originY();
    ordered_json batches = ordered_json::array();
    for (const CadBatch& b : scene.batches())
        batches.push_back({{"layer", str(scene.layers()[size_t(b.layer)].name)},
                           {"color", str(rgbHex(b.color))},
                           {"segments", qint64(b.segmentCount())}});
    ordered_json layers = ordered_json::array();
    for (const CadLayer& l : scene.layers())
        layers.push_back(
            {{"name", str(l.name)}, {"rgb", str(rgbHex(l.color))}, {"visible", l.visible}, {"count", l.count}});
    ordered_json out = {{"name", scene.name() ? ordered_json(str(*scene.name())) : ordered_json(nullptr)},
                        {"version", str(scene.version())},
                        {"metersPerUnit", scene.metersPerUnit()},
                        {"origin", {ox, oy}},
                        {"extent", {scene.minX() + ox, scene.minY() + oy, scene.maxX() + ox, scene.maxY() + oy}},
                        {"cell", scene.cell()},
                        {"segments", scene.segmentCount()},
                        {"batches", batches},
                        {"layers", layers},
                        {"texts", qint64(scene.texts().size())},
                        {"vertices", qint64(scene.vertexCount())},
                        {"skipped", scene.skipped()}};
    return out;
}

// Finds the entity at a point by testing every segment on the visible layers. x, y and tol are in
// the scene's own coordinates, like the segments.
std::optional<qint32> scanPick(const CadScene& s, double x, double y, double tol)
{
    // Distances stay squared throughout, which saves the roots; a hit has to be within tol to
    // start with.
    double best = tol * tol;
    std::optional<qint32> out;
    for (const CadBatch& b : s.batches()) {
        if (!s.layers()[size_t(b.layer)].visible)
            continue;
        const std::vector<float> seg = batchSegments(b);
        const std::vector<qint32> ids = batchIds(b);
        for (size_t i = 0; i < ids.size(); ++i) {
            const double x1 = seg[4 * i];
            const double y1 = seg[4 * i + 1];
            const double x2 = seg[4 * i + 2];
            const double y2 = seg[4 * i + 3];
            // Skips a segment that lies wholly to one side of the square around the point, before
            // the costlier distance.
            if ((x1 < x - tol && x2 < x - tol) || (x1 > x + tol && x2 > x + tol) || (y1 < y - tol && y2 < y - tol) ||
                (y1 > y + tol && y2 > y + tol))
                continue;
            const double dx = x2 - x1;
            const double dy = y2 - y1;
            const double len = dx * dx + dy * dy;
            // The nearest place on the segment, held between its ends; one without length counts
            // as a point. For (0, 0) to (10, 0) and the point (12, 1), 1.2 becomes 1 and the
            // squared distance is 4 + 1 = 5.
            const double t = std::clamp(len > 0 ? ((x - x1) * dx + (y - y1) * dy) / len : 0.0, 0.0, 1.0);
            const double ex = x1 + t * dx - x;
            const double ey = y1 + t * dy - y;
            const double d = ex * ex + ey * ey;
            // With "or equal", a distance of exactly tol still hits, and of two equally near
            // segments the later one wins.
            if (d <= best) {
                best = d;
                out = ids[i];
            }
        }
    }
    for (const CadTextPtr& t : s.texts()) {
        if (t->hidden || !s.layers()[size_t(t->layer)].visible)
            continue;
        // The width is an estimate of 0.7 heights per character: "Flur" at 200 is 4 × 200 × 0.7 =
        // 560 wide.
        const double w = double(t->text.size()) * t->height * 0.7;
        // Where the text begins along its own line: centred, the 560 above start at -280.
        const double start = t->align == 1 ? -w / 2 : t->align == 2 ? -w : 0.0;
        const double dx = x - t->x;
        const double dy = y - t->y;
        // Turns the offset into the text's own axes, so that the box test below also works for
        // rotated texts.
        const double u = dx * std::cos(t->rotation) + dy * std::sin(t->rotation);
        const double v = -dx * std::sin(t->rotation) + dy * std::cos(t->rotation);
        // The first text hit goes before a line, unless that line is within half the tolerance:
        // the squares make that a quarter.
        if (start - tol <= u && u <= start + w + tol && -tol <= v && v <= t->height + tol &&
            (!out || best > tol * tol / 4))
            return t->id;
    }
    return out;
}

// Collects the entities in a rectangle whose corners may come in any order. Each id appears once,
// lines before texts.
std::vector<qint32> scanRect(const CadScene& s, double x1, double y1, double x2, double y2)
{
    const double lx = std::min(x1, x2);
    const double hx = std::max(x1, x2);
    const double ly = std::min(y1, y2);
    const double hy = std::max(y1, y2);
    std::vector<qint32> out;
    std::unordered_set<qint32> seen;
    // The edge belongs to the rectangle.
    auto inside = [&](double x, double y) { return x >= lx && x <= hx && y >= ly && y <= hy; };
    for (const CadBatch& b : s.batches()) {
        if (!s.layers()[size_t(b.layer)].visible)
            continue;
        const std::vector<float> seg = batchSegments(b);
        const std::vector<qint32> ids = batchIds(b);
        // One end inside is enough, while a segment that crosses the rectangle with both ends
        // outside is not found. An entity has many segments, so the set keeps its id from being
        // added twice.
        for (size_t i = 0; i < ids.size(); ++i)
            if ((inside(seg[4 * i], seg[4 * i + 1]) || inside(seg[4 * i + 2], seg[4 * i + 3])) &&
                seen.insert(ids[i]).second)
                out.push_back(ids[i]);
    }
    for (const CadTextPtr& t : s.texts())
        if (!t->hidden && s.layers()[size_t(t->layer)].visible && inside(t->x, t->y) && seen.insert(t->id).second)
            out.push_back(t->id);
    return out;
}

// Joins the blocks' coordinates into one new list, four floats per segment: x1, y1, x2, y2.
std::vector<float> batchSegments(const CadBatch& batch)
{
    std::vector<float> out;
    for (const CadBlock& block : batch.blocks)
        out.insert(out.end(), block.segments->begin(), block.segments->end());
    return out;
}

// Goes through the blocks in the same order as batchSegments(), so id i belongs to the four floats
// from 4 × i on.
std::vector<qint32> batchIds(const CadBatch& batch)
{
    std::vector<qint32> out;
    for (const CadBlock& block : batch.blocks)
        out.insert(out.end(), block.ids->begin(), block.ids->end());
    return out;
}

} // namespace CadFixture
