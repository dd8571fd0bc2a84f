// Entity geometry: one raw record into world-coordinate polylines and texts, with block inserts
// expanded through the matrix of each copy.
#include "core/cad/dxf_geometry.h"

#include "core/diagnostics/error_log.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

using DxfRaw::Record;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double turn = 2 * pi;
// Whole turns added to make a sweep positive, and the largest sweep drawn.
constexpr int maxTurns = 64;
// Tested with ">", so inserts and dimensions at depths 0 to 8 are expanded. This is what ends a
// block that contains itself.
constexpr int maxDepth = 8;
// The limit holds for rows and columns separately, so one insert makes at most 50 × 50 = 2500
// copies.
constexpr qint64 maxCopies = 50;

double radians(double degrees)
{
    return degrees * pi / 180.0;
}

// The sweep from start to end made positive by whole turns; false when that takes more than 64
// turns, the angles are not finite or the sweep is wider than 64 turns.
bool positiveSweep(double start, double end, double& sweep)
{
    if (!std::isfinite(start) || !std::isfinite(end))
        return false;
    // From 350° to 10° the difference is -340°, and one added turn makes it 20°. Equal angles give
    // 0, which also gains a turn and becomes a full circle.
    sweep = end - start;
    for (int i = 0; i < maxTurns && sweep <= 0; ++i)
        sweep += turn;
    return sweep > 0 && sweep <= maxTurns * turn;
}

qint64 segmentsFor(double value)
{
    return qint64(std::ceil(value));
}

} // namespace

double DxfMatrix::rotation() const
{
    // (a, b) is where the matrix sends the local x axis, so its angle is the turn that a text
    // along that axis receives.
    return std::atan2(b, a);
}

// The geometric mean of the two axis scales: factors 2 and 8 give sqrt(16) = 4. The sign of the
// determinant is dropped, so a mirrored copy keeps a positive text height.
double DxfMatrix::scale() const
{
    const double det = a * d - b * c;
    return det == 0 ? 0.0 : std::sqrt(std::abs(det));
}

// The result applies l first and this matrix second, so a parent calls after() with the matrix of
// its child. The shift of l passes through this matrix's scale and rotation before its own shift
// is added.
DxfMatrix DxfMatrix::after(const DxfMatrix& l) const
{
    return {a * l.a + c * l.b, b * l.a + d * l.b,     a * l.c + c * l.d,
            b * l.c + d * l.d, a * l.e + c * l.f + e, b * l.e + d * l.f + f};
}

// Layer "0" has two uses: it is the starting parent layer for top-level records and the name that,
// inside a block, stands for the layer of the insert.
DxfEmitter::DxfEmitter(DxfRaw::Store& store, const QHash<QString, DxfRaw::Block>& blocks, DxfDrawing& out)
    : m_store(store), m_blocks(blocks), m_out(out), m_layerZero(QStringLiteral("0"))
{
}

namespace {

// One segment for each 5°: a quarter turn gets 18. Short arcs are raised to 8 (30° would give 6)
// and sweeps beyond 480° are held at 96.
qint64 arcSegments(double sweep)
{
    return std::clamp<qint64>(segmentsFor(sweep / turn * 72), 8, 96);
}

// Stricter than ==, which takes 0.0 and -0.0 as equal; a match here guarantees the same stored
// sines and cosines as a fresh calculation.
bool sameBits(double a, double b)
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

} // namespace

std::vector<double> DxfEmitter::arcPoints(double cx, double cy, double r, double start, double end)
{
    double sweep = 0;
    if (!positiveSweep(start, end, sweep))
        return {};
    const qint64 k = arcSegments(sweep);
    std::vector<double> pts;
    pts.reserve(size_t(2 * (k + 1)));
    // Both ends are included, so k segments give k + 1 points. Each angle is worked out from the
    // start instead of adding a step, which keeps rounding errors from piling up.
    for (qint64 i = 0; i <= k; ++i) {
        const double a = start + double(i) * sweep / double(k);
        pts.push_back(cx + r * std::cos(a));
        pts.push_back(cy + r * std::sin(a));
    }
    return pts;
}

// Keeps the sines and cosines of recent angle pairs, so circles and equal arcs that differ in
// centre and radius cost only a multiplication and an addition per coordinate.
std::vector<double> DxfEmitter::arc(double cx, double cy, double r, double start, double end)
{
    double sweep = 0;
    if (!positiveSweep(start, end, sweep))
        return {};
    // The same angles as arcPoints, so the same points to the bit.
    const auto found = std::find_if(m_arcs.begin(), m_arcs.end(), [&](const ArcAngles& a) {
        return sameBits(a.start, start) && sameBits(a.sweep, sweep);
    });
    const ArcAngles* angles = found != m_arcs.end() ? &*found : nullptr;
    if (!angles) {
        constexpr size_t kept = 8;
        const bool room = m_arcs.size() < kept;
        if (room)
            m_arcs.emplace_back();
        // The first eight angle pairs fill the list; after that the slots are overwritten in turn.
        ArcAngles& slot = room ? m_arcs.back() : m_arcs[m_nextArc++ % kept];
        const qint64 k = arcSegments(sweep);
        slot.start = start;
        slot.sweep = sweep;
        // A reused slot may hold another number of angles, and the length set here is what
        // determines the point count below.
        slot.cos.resize(size_t(k + 1));
        slot.sin.resize(size_t(k + 1));
        for (qint64 i = 0; i <= k; ++i) {
            const double a = start + double(i) * sweep / double(k);
            slot.cos[size_t(i)] = std::cos(a);
            slot.sin[size_t(i)] = std::sin(a);
        }
        angles = &slot;
    }
    const size_t n = angles->cos.size();
    std::vector<double> pts(2 * n);
    for (size_t i = 0; i < n; ++i) {
        pts[2 * i] = cx + r * angles->cos[i];
        pts[2 * i + 1] = cy + r * angles->sin[i];
    }
    return pts;
}

// Returns the points after the start, ending exactly on (x2, y2), so that the caller can chain
// segments without doubling a vertex. A bulge or chord too small to curve yields just the end
// point.
std::vector<double> DxfEmitter::bulgeSegment(double x1, double y1, double x2, double y2, double bulge)
{
    const double chord = std::hypot(x2 - x1, y2 - y1);
    // Written as negated comparisons so that NaN, for which every comparison is false, also takes
    // the straight way.
    if (!(std::abs(bulge) >= 1e-9) || !(chord >= 1e-12))
        return {x2, y2};
    // A bulge is the tangent of a quarter of the arc's angle, so 1 means a half circle and the
    // sign gives the direction. From (0,0) to (2,0) with bulge 1, s is 0, the centre (1,0), the
    // radius 1, and the arc passes through (1,-1).
    const double theta = 4 * std::atan(bulge);
    // The signed distance from the middle of the chord to the centre, measured to the left of the
    // direction of travel. It changes sign beyond a half circle, where the centre lies on the
    // other side.
    const double s = (1 - bulge * bulge) * chord / (4 * bulge);
    const double cx = (x1 + x2) / 2 + s * -(y2 - y1) / chord;
    const double cy = (y1 + y2) / 2 + s * (x2 - x1) / chord;
    const double r = std::hypot(x1 - cx, y1 - cy);
    // A bulge so large that the centre runs off to infinity draws the chord.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r))
        return {x2, y2};
    const double start = std::atan2(y1 - cy, x1 - cx);
    // 24 segments for a half circle and at least 2, so even a flat arc gets a point between its
    // ends.
    const qint64 k = std::clamp<qint64>(segmentsFor(std::abs(theta) / pi * 24), 2, 64);
    std::vector<double> pts;
    pts.reserve(size_t(2 * k));
    for (qint64 i = 1; i < k; ++i) {
        const double a = start + double(i) * theta / double(k);
        pts.push_back(cx + r * std::cos(a));
        pts.push_back(cy + r * std::sin(a));
    }
    // The given end point is used instead of a calculated one, so rounding leaves no gap to the
    // next segment.
    pts.push_back(x2);
    pts.push_back(y2);
    return pts;
}

void DxfEmitter::stop(const QString& bound)
{
    // From here on emitEntity can skip geometry at once, as the loss has been recorded.
    if (bound == u"points")
        m_pointsStopped = true;
    truncate(m_out, bound, !quiet);
}

void DxfEmitter::truncate(DxfDrawing& out, const QString& bound, bool log)
{
    // A bound is listed once however often it is hit, so the log gets at most one message for it
    // from here.
    if (out.truncated.contains(bound))
        return;
    out.truncated.append(bound);
    if (log)
        logTruncated(bound);
}

void DxfEmitter::logTruncated(const QString& bound)
{
    if (ErrorLog* current = ErrorLog::current())
        current->write(QStringLiteral("WARN"),
                       QStringLiteral("DXF gekürzt: Grenze „%1“ erreicht, der Rest der Zeichnung fehlt.").arg(bound));
}

void DxfEmitter::addLine(std::vector<double> pts, const DxfMatrix& m, const QString& layer, qint64 color, bool closed,
                         bool filled)
{
    // Two points are the least that can be drawn. Shapes that could not be read arrive empty and
    // end here without counting as truncated.
    if (pts.size() < 4)
        return;
    // The check comes before adding, so the polyline that crosses the budget is kept whole and the
    // total may end above maxPoints; the next one is refused and reported.
    if (points > DxfReader::maxPoints) {
        pointsFull = true;
        stop(QStringLiteral("points"));
        return;
    }
    DxfPolyline line;
    line.entity = m_entity;
    // Mapped in place: the list is this polyline's own.
    pts.resize(pts.size() & ~size_t(1));
    line.points = std::move(pts);
    const size_t n = line.points.size();
    for (size_t i = 0; i < n; i += 2) {
        const double px = line.points[i];
        const double py = line.points[i + 1];
        const double x = m.x(px, py);
        const double y = m.y(px, py);
        line.points[i] = x;
        line.points[i + 1] = y;
        box.grow(x, y);
    }
    points += qint64(n / 2);
    if (points > DxfReader::maxPoints)
        pointsFull = true;
    line.layer = layer;
    line.color = color;
    line.closed = closed;
    line.filled = filled;
    m_out.polylines.push_back(std::move(line));
}

void DxfEmitter::addText(DxfText text)
{
    // Unlike points, texts stop exactly at their limit: the flag is set by the last one that fits,
    // and text() tests it before making another.
    m_out.texts.push_back(std::move(text));
    if (qint64(m_out.texts.size()) >= DxfReader::maxTexts)
        textsFull = true;
}

void DxfEmitter::emitTop(const Record& record)
{
    // Kept for the whole expansion, so everything drawn from nested blocks carries the entity of
    // the top-level record it came from.
    m_entity = record.entity;
    // 256 is also the value for a record without group 62, so a top-level record with colour 0,
    // which takes its parent's colour, ends up the same as one with no colour.
    emitEntity(record, DxfMatrix{}, m_layerZero, 256, 0);
}

bool DxfEmitter::worthExpanding(const DxfRaw::Block& block)
{
    // No report is needed here, as emitEntity made it when it set the flag.
    if (recordsFull)
        return false;
    if (!pointsFull)
        return true;
    // Past the point budget only texts can still come.
    if (block.mayHoldTexts && !textsFull)
        return true;
    stop(QStringLiteral("points"));
    if (block.mayHoldTexts)
        stop(QStringLiteral("texts"));
    return false;
}

void DxfEmitter::emitEntity(const Record& r, const DxfMatrix& m, const QString& parentLayer, qint64 parentColor,
                            int depth)
{
    if (recordsFull)
        return;
    // Each visit counts, including the children of every block copy, so nested inserts that
    // multiply each other still come to an end.
    if (++visits > DxfReader::maxRecords) {
        recordsFull = true;
        stop(QStringLiteral("records"));
        return;
    }
    const DxfRaw::Store& s = m_store;
    using DxfRaw::Kind;
    const Kind kind = r.kind;
    const bool geometry = kind != Kind::text && kind != Kind::attrib && kind != Kind::mtext && kind != Kind::insert &&
                          kind != Kind::dimension && kind != Kind::other;
    // Past the reported budget a polyline would be dropped unseen anyway.
    if (geometry && m_pointsStopped)
        return;
    const QString* ownLayer = r.layer;
    if (!ownLayer)
        if (const DxfRaw::Pair* p = s.find(r, 8))
            ownLayer = &m_store.intern(s.view(*p));
    // Inside a block, "0" gives way to the parent's layer: a child on "0" in an insert on "WALLS"
    // is drawn on "WALLS". At the top level "0" remains "0", and a record without a layer takes
    // the parent's.
    const QString& layer = ownLayer && !(depth > 0 && *ownLayer == m_layerZero) ? *ownLayer : parentLayer;
    qint64 color = s.integer(r, 62, 256);
    if (color == 0)
        color = parentColor;

    // A line always has two points, so its loss can be reported unread. Other kinds may turn out
    // to have no points at all, so they are read first and addLine decides whether anything was
    // lost.
    if (geometry) {
        // Geometry is dropped unseen once the budget is spent, without reading its groups.
        if (kind == Kind::line && pointsFull) {
            stop(QStringLiteral("points"));
            return;
        }
        // A top-level record is drawn once, so its points are moved along and not remembered.
        if (depth == 0) {
            Shape shape = shapeOf(r);
            addLine(std::move(shape.points), m, layer, color, shape.closed, shape.filled);
            return;
        }
        // The cache holds local points under the address of the record, so a block's records must
        // not move while the emitter is in use. Each copy of the block then needs just its own
        // matrix.
        auto it = m_blockShapes.find(&r);
        if (it == m_blockShapes.end()) {
            Shape shape = shapeOf(r);
            // A large outline is read again at each copy rather than held twice.
            if (shape.points.size() > 1024) {
                addLine(std::move(shape.points), m, layer, color, shape.closed, shape.filled);
                return;
            }
            it = m_blockShapes.emplace(&r, std::move(shape)).first;
        }
        addLine(it->second.points, m, layer, color, it->second.closed, it->second.filled);
    } else if (kind == Kind::text || kind == Kind::attrib) {
        text(r, m, layer, color, false, depth > 0);
    } else if (kind == Kind::mtext) {
        text(r, m, layer, color, true, depth > 0);
    } else if (kind == Kind::insert) {
        insert(r, m, layer, color, depth);
    } else if (kind == Kind::dimension) {
        // A dimension is drawn through the block named in group 2. That block's contents are
        // placed with the current matrix as it is, without the shift, scale or rotation an insert
        // would add.
        if (depth > maxDepth)
            return;
        const auto it = m_blocks.constFind(m_store.intern(s.trimmedView(r, 2)));
        if (it == m_blocks.constEnd() || !worthExpanding(*it))
            return;
        for (const Record& child : it->entities)
            emitEntity(child, m, layer, color, depth + 1);
    }
}

// Gives the outline in the record's own coordinates, before any matrix, layer or colour; that is
// why one result can serve all copies of a block.
DxfEmitter::Shape DxfEmitter::shapeOf(const Record& r)
{
    const DxfRaw::Store& s = m_store;
    using DxfRaw::Kind;
    switch (r.kind) {
    case Kind::line:
        return {{s.num(r, 10), s.num(r, 20), s.num(r, 11), s.num(r, 21)}};
    case Kind::lwpolyline:
        return lwpolyline(r);
    case Kind::circle:
        return {arc(s.num(r, 10), s.num(r, 20), s.num(r, 40), 0, turn), true};
    case Kind::arc:
        return {arc(s.num(r, 10), s.num(r, 20), s.num(r, 40), radians(s.num(r, 50)), radians(s.num(r, 51)))};
    case Kind::ellipse: {
        const double cx = s.num(r, 10);
        const double cy = s.num(r, 20);
        const double mx = s.num(r, 11);
        const double my = s.num(r, 21);
        const double ratio = s.num(r, 40, 1);
        // Ellipse parameters are already in radians, unlike the degrees of an arc; without group
        // 42 the ellipse is drawn to a full turn.
        const double start = s.num(r, 41);
        double sweep = 0;
        if (!positiveSweep(start, s.num(r, 42, turn), sweep))
            return {};
        const qint64 k = std::max<qint64>(segmentsFor(sweep / turn * 72), 12);
        const double len = std::hypot(mx, my);
        const double theta = std::atan2(my, mx);
        const double ct = std::cos(theta);
        const double st = std::sin(theta);
        std::vector<double> pts;
        pts.reserve(size_t(2 * (k + 1)));
        for (qint64 i = 0; i <= k; ++i) {
            const double t = start + double(i) * sweep / double(k);
            // The point is taken on an unrotated ellipse with half axes len and ratio * len, then
            // turned by theta. For the major axis (0, 2) and ratio 0.5, t = 0 gives (cx, cy + 2)
            // and t = 90° gives (cx - 1, cy).
            pts.push_back(cx + len * std::cos(t) * ct - ratio * len * std::sin(t) * st);
            pts.push_back(cy + len * std::cos(t) * st + ratio * len * std::sin(t) * ct);
        }
        return {std::move(pts)};
    }
    case Kind::spline:
        // Two or more fit points (group 11) lie on the curve and are preferred; otherwise the
        // control points (group 10) are joined by straight lines.
        return {pairsOf(r, s.occurrences(r, 11) >= 2 ? 11 : 10, 0)};
    case Kind::solid:
    case Kind::trace:
    case Kind::face3d:
        // Solids and traces store their last two corners crosswise, so 13 is taken before 12.
        // Corners (0,0), (1,0), (0,1), (1,1) become a square outline instead of a bow tie.
        return {{s.num(r, 10), s.num(r, 20), s.num(r, 11), s.num(r, 21), s.num(r, 13), s.num(r, 23), s.num(r, 12),
                 s.num(r, 22)},
                true,
                r.kind == Kind::solid};
    case Kind::hatch:
        // Three x values are the elevation point plus the two points that a line needs.
        if (s.occurrences(r, 10) < 3)
            return {};
        // The first pair is the elevation point.
        return {pairsOf(r, 10, 1), true, s.decode(s.trimmedView(r, 2)).toUpper() == u"SOLID"};
    case Kind::mline:
        return {pairsOf(r, 11, 0), (s.integer(r, 71) & 2) != 0};
    default:
        return {};
    }
}

std::vector<double> DxfEmitter::pairsOf(const Record& r, int32_t xCode, size_t from) const
{
    const std::vector<double> xs = m_store.all(r, xCode);
    const std::vector<double> ys = m_store.all(r, xCode + 10);
    // An x without a y, or the reverse, is dropped. When "from" reaches n the result is empty.
    const size_t n = std::min(xs.size(), ys.size());
    std::vector<double> pts;
    pts.reserve(2 * n);
    for (size_t i = from; i < n; ++i) {
        pts.push_back(xs[i]);
        pts.push_back(ys[i]);
    }
    return pts;
}

DxfEmitter::Shape DxfEmitter::lwpolyline(const Record& r) const
{
    const DxfRaw::Store& s = m_store;
    // The i-th x and the i-th y make vertex i, up to the shorter list; a bulge belongs to the
    // vertex of the last x before it. One pass over the groups, straight into the point list.
    const size_t xCount = size_t(s.occurrences(r, 10));
    const size_t n = std::min(xCount, size_t(s.occurrences(r, 20)));
    if (n == 0)
        return {};
    const bool closed = (s.integer(r, 70) & 1) != 0;
    // Room for one more point lets a closed outline repeat its first vertex without growing the
    // list.
    std::vector<double> vertices(2 * n + 2);
    // Bulges that are not zero, by vertex, the last one of a vertex kept.
    std::vector<std::pair<size_t, double>> bulges;
    size_t xs = 0;
    size_t ys = 0;
    const DxfRaw::Pair* p = s.pairs.data() + r.first;
    for (const DxfRaw::Pair* end = p + r.count; p != end; ++p) {
        double v = 0;
        if (p->code == 10) {
            // Surplus values are not stored but still counted, because the counter tells which
            // vertex a later bulge belongs to.
            if (xs < n)
                vertices[2 * xs] = DxfRaw::parseNumber(s.view(*p), v) ? v : 0.0;
            ++xs;
        } else if (p->code == 20) {
            if (ys < n)
                vertices[2 * ys + 1] = DxfRaw::parseNumber(s.view(*p), v) ? v : 0.0;
            ++ys;
        } else if (p->code == 42 && xs > 0 && xs - 1 < n) {
            const double bulge = DxfRaw::parseNumber(s.view(*p), v) ? v : 0.0;
            if (!bulges.empty() && bulges.back().first == xs - 1)
                bulges.back().second = bulge;
            else
                bulges.emplace_back(xs - 1, bulge);
        }
    }
    // One infinite or NaN bulge drops the whole outline. The test runs after the pass, so a value
    // that was replaced by a later one for the same vertex does no harm.
    for (const auto& [vertex, bulge] : bulges)
        if (!std::isfinite(bulge))
            return {};
    // With the tiny values gone, a polyline that is straight in effect takes the short way below,
    // and 0.0 can mean "no bulge" in the loop.
    bulges.erase(std::remove_if(bulges.begin(), bulges.end(), [](const auto& b) { return std::abs(b.second) < 1e-9; }),
                 bulges.end());
    if (bulges.empty()) {
        // Straight segments: the vertices themselves, the first again when closed.
        if (closed) {
            vertices[2 * n] = vertices[0];
            vertices[2 * n + 1] = vertices[1];
        } else {
            vertices.resize(2 * n);
        }
        return {std::move(vertices), closed};
    }
    std::vector<double> pts;
    pts.reserve(2 * n + 2);
    // The first vertex is put in here because each segment adds only the points after its start.
    pts.push_back(vertices[0]);
    pts.push_back(vertices[1]);
    size_t nextBulge = 0;
    for (size_t j = 0; j < n; ++j) {
        size_t next = j + 1;
        if (next == n) {
            if (!closed)
                break;
            next = 0;
        }
        // The bulges were gathered in rising vertex order, so one index moving forward finds them
        // all without a search.
        const double bulge =
            nextBulge < bulges.size() && bulges[nextBulge].first == j ? bulges[nextBulge++].second : 0.0;
        if (bulge == 0.0) {
            pts.push_back(vertices[2 * next]);
            pts.push_back(vertices[2 * next + 1]);
            continue;
        }
        const std::vector<double> seg =
            bulgeSegment(vertices[2 * j], vertices[2 * j + 1], vertices[2 * next], vertices[2 * next + 1], bulge);
        pts.insert(pts.end(), seg.begin(), seg.end());
    }
    return {std::move(pts), closed};
}

DxfText DxfEmitter::localText(const Record& r, bool multi) const
{
    const DxfRaw::Store& s = m_store;
    DxfText t;
    if (multi) {
        t.x = s.num(r, 10);
        t.y = s.num(r, 20);
        // A direction vector takes precedence over the angle in group 50.
        t.rotation = s.has(r, 11) ? std::atan2(s.num(r, 21), s.num(r, 11)) : radians(s.num(r, 50));
        const qint64 attachment = s.integer(r, 71, 1);
        // The attachment numbers run in rows of three, so 1, 4 and 7 give 0 (left), 2, 5 and 8
        // give 1, and 3, 6 and 9 give 2. Adding 3 keeps the result from going negative for values
        // below 1.
        t.align = int(((attachment - 1) % 3 + 3) % 3);
        // Returning before the text is set leaves it empty, and text() drops empty texts.
        if (!std::isfinite(t.rotation))
            return t;
        QString raw;
        const DxfRaw::Pair* p = s.pairs.data() + r.first;
        for (const DxfRaw::Pair* end = p + r.count; p != end; ++p)
            if (p->code == 3)
                raw += s.decode(s.view(*p));
        // Long texts come as pieces in group 3 with the rest in group 1. They are joined before
        // cleaning, since a formatting code may be split between two pieces.
        raw += s.str(r, 1);
        t.text = DxfReader::cleanText(raw);
    } else {
        const qint64 h = s.integer(r, 72);
        const qint64 v = s.integer(r, 73);
        if (h != 0 || v != 0) {
            // An aligned text is anchored at its second point; a coordinate missing there is taken
            // from the first.
            t.x = s.has(r, 11) ? s.num(r, 11) : s.num(r, 10);
            t.y = s.has(r, 21) ? s.num(r, 21) : s.num(r, 20);
        } else {
            t.x = s.num(r, 10);
            t.y = s.num(r, 20);
        }
        t.rotation = radians(s.num(r, 50));
        t.align = h == 1 || h == 4 ? 1 : h == 2 ? 2 : 0;
        if (!std::isfinite(t.rotation))
            return t;
        t.text = DxfReader::cleanText(s.str(r, 1));
    }
    t.height = s.num(r, 40, 1);
    return t;
}

void DxfEmitter::text(const Record& r, const DxfMatrix& m, const QString& layer, qint64 color, bool multi, bool inBlock)
{
    if (textsFull) {
        stop(QStringLiteral("texts"));
        return;
    }
    DxfText t;
    if (inBlock) {
        auto it = m_blockTexts.find(&r);
        if (it == m_blockTexts.end())
            it = m_blockTexts.emplace(&r, localText(r, multi)).first;
        // A copy, because the fields below are overwritten with world values while the cached text
        // must stay local for the next copy of the block.
        t = it->second;
    } else {
        t = localText(r, multi);
    }
    if (t.text.isEmpty())
        return;
    // Both local coordinates are saved first, since t.x is already overwritten when the new y is
    // calculated from them.
    const double x = t.x;
    const double y = t.y;
    t.entity = m_entity;
    t.layer = layer;
    t.color = color;
    t.x = m.x(x, y);
    t.y = m.y(x, y);
    box.grow(t.x, t.y);
    t.height *= m.scale();
    t.rotation += m.rotation();
    addText(std::move(t));
}

void DxfEmitter::insert(const Record& r, const DxfMatrix& m, const QString& layer, qint64 color, int depth)
{
    if (depth > maxDepth)
        return;
    const DxfRaw::Store& s = m_store;
    const auto it = m_blocks.constFind(m_store.intern(s.trimmedView(r, 2)));
    if (it == m_blocks.constEnd())
        return;
    const DxfRaw::Block& block = *it;
    const double sx = s.num(r, 41, 1);
    const double sy = s.num(r, 42, 1);
    const double rho = radians(s.num(r, 50));
    if (!std::isfinite(rho))
        return;
    // A missing or zero count means one copy, and 200 is cut to 50.
    const qint64 columns = std::clamp<qint64>(s.integer(r, 70, 1), 1, maxCopies);
    const qint64 rows = std::clamp<qint64>(s.integer(r, 71, 1), 1, maxCopies);
    const double cs = s.num(r, 44);
    const double rs = s.num(r, 45);
    const double ix = s.num(r, 10);
    const double iy = s.num(r, 20);
    const double cr = std::cos(rho);
    const double sr = std::sin(rho);
    DxfMatrix l;
    // Scale comes first and rotation second: (a, b) is the block's x axis after both, (c, d) its y
    // axis.
    l.a = sx * cr;
    l.b = sx * sr;
    l.c = -sy * sr;
    l.d = sy * cr;
    for (qint64 i = 0; i < rows; ++i) {
        for (qint64 j = 0; j < columns; ++j) {
            // Asked again for each copy, as a budget can run out midway; returning leaves both
            // loops.
            if (!worthExpanding(block))
                return;
            // The last term moves the block's base point onto the insertion point: with base x 5,
            // scale 2 and insertion x 10 the shift is 0, and 2 * 5 lands on 10. Row and column
            // spacing is rotated with the insert but not scaled.
            l.e = ix + double(j) * cs * cr - double(i) * rs * sr - (l.a * block.baseX + l.c * block.baseY);
            l.f = iy + double(j) * cs * sr + double(i) * rs * cr - (l.b * block.baseX + l.d * block.baseY);
            const DxfMatrix child = m.after(l);
            for (const Record& e : block.entities)
                emitEntity(e, child, layer, color, depth + 1);
        }
    }
}
