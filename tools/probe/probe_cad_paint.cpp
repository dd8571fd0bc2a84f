// `cad paint`: one picture of a drawing through the tiled canvas and through the one-pass
// painter, and how far they differ.
#include "zarn_tool.h"

#include "cad/painting/cad_painter.h"
#include "cad/painting/cad_tiled_painter.h"
#include "core/cad/cad_edit_session.h"
#include "core/cad/cad_scene.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace {

using ZarnJson::str;

// Reads exactly count finite numbers separated by commas. Reading stops at the first bad part,
// which leaves out shorter than count and leads to the error; "1,x,3" with count 3 yields one
// number and is refused. Infinity and NaN are refused as well.
std::vector<double> cadPaintNumbers(const QString& text, int count, const QString& what)
{
    const QStringList parts = text.split(QLatin1Char(','));
    std::vector<double> out;
    for (const QString& p : parts) {
        bool ok = false;
        const double v = p.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            break;
        out.push_back(v);
    }
    if (int(out.size()) != count || int(parts.size()) != count)
        throw ZarnError(
            QStringLiteral("%1 erwartet %2 Zahlen, durch Kommas getrennt: „%3“").arg(what).arg(count).arg(text));
    return out;
}

// Reads [[x, y], …] in file coordinates and subtracts shift, the scene's origin. The list may also
// be the discarded value of a failed parse; that is not an array, so broken JSON ends in the first
// error here.
std::vector<QPointF> cadPaintPoints(const nlohmann::json& list, QPointF shift)
{
    std::vector<QPointF> out;
    if (!list.is_array())
        throw ZarnError(QStringLiteral("Punkte erwartet als Liste [[x, y], …]."));
    for (const auto& p : list) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
            throw ZarnError(QStringLiteral("Ein Punkt ist kein Paar von Zahlen."));
        out.emplace_back(p[0].get<double>() - shift.x(), p[1].get<double>() - shift.y());
    }
    return out;
}

CadTool cadPaintTool(const QString& name)
{
    // Goes through the enum by number, which needs its values to run from 0 to drawText without
    // gaps. A tool placed after drawText in the enum would not be found by name.
    for (int i = 0; i <= int(CadTool::drawText); ++i)
        if (cadToolName(CadTool(i)) == name)
            return CadTool(i);
    throw ZarnError(QStringLiteral("Unbekanntes Werkzeug „%1“.").arg(name));
}

QList<CadMarkup> cadPaintMarkups(const QString& text)
{
    // With exceptions switched off a syntax error gives a discarded value instead of a throw. It
    // is not an array, so the next check reports it together with JSON of the wrong shape.
    const nlohmann::json doc = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (!doc.is_array())
        throw ZarnError(QStringLiteral("--markups erwartet eine JSON-Liste von Markierungen."));
    QList<CadMarkup> out;
    int n = 0;
    for (const auto& m : doc) {
        if (!m.is_object())
            throw ZarnError(QStringLiteral("Eine Markierung ist kein JSON-Objekt."));
        std::vector<double> points;
        // Points are a flat list of numbers and are passed on without the origin shift. Entries
        // that are not numbers are left out, and a missing list gives a markup without points.
        for (const auto& v : m.value("points", nlohmann::json::array()))
            if (v.is_number())
                points.push_back(v.get<double>());
        // A colour counts only as an unsigned number; a text or a negative value gives the default
        // colour. JSON has no hexadecimal numbers, so 0xFFFF0000 has to be written as 4294901760.
        const quint32 color = m.contains("color") && m["color"].is_number_unsigned() ? m["color"].get<quint32>()
                                                                                     : CadMarkup::defaultColor;
        out.append(CadMarkup(QStringLiteral("probe-%1").arg(++n), QString(), QString(), QString(),
                             CadMarkupKinds::fromName(QString::fromStdString(m.value("kind", std::string("line")))),
                             color, points, QString::fromStdString(m.value("text", std::string())), QString()));
    }
    return out;
}

// Pixels of the tiled picture found nowhere in the reference's 3 × 3 neighbourhood: a tile may
// lie half a device pixel off, which moves an edge by one pixel at most.
std::pair<qint64, qint64> cadPaintDiff(const QImage& tiled, const QImage& reference)
{
    // Both pictures are brought to the same 32-bit format, so that one pixel is one quint32 and
    // can be compared as a whole. The loops run over the size of the first picture, so both must
    // have the same size.
    const QImage a = tiled.convertToFormat(QImage::Format_RGB32);
    const QImage b = reference.convertToFormat(QImage::Format_RGB32);
    qint64 beyond = 0, exact = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(a.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const quint32 v = row[x];
            if (v == reinterpret_cast<const quint32*>(b.constScanLine(y))[x])
                continue;
            // Counts every pixel that differs at its own place; beyond counts those among them
            // without a match nearby, so beyond is never larger than exact.
            ++exact;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    // Neighbours outside the picture are skipped, so a corner pixel has four
                    // candidates, its own place included, instead of nine.
                    if (yy >= 0 && yy < b.height() && xx >= 0 && xx < b.width())
                        found = reinterpret_cast<const quint32*>(b.constScanLine(yy))[xx] == v;
                }
            if (!found)
                ++beyond;
        }
    }
    return {beyond, exact};
}

} // namespace

ordered_json probeCadPaint(const ZarnToolArgs& args)
{
    const QString file = args.positional(0, QStringLiteral("<Datei>"));
    const QString out = args.positional(1, QStringLiteral("<Bild.png>"));
    const std::vector<double> size = [&] {
        const QString s = args.requireOption(QStringLiteral("size"));
        // replace() changes the string it is called on, hence the copy. "1024x700" becomes
        // "1024,700" and is read as two numbers; the comma form is accepted too.
        return cadPaintNumbers(QString(s).replace(QLatin1Char('x'), QLatin1Char(',')), 2, QStringLiteral("--size"));
    }();
    // Fractions are cut off before the range check, so 800.9 counts as 800 and 0.5 as 0, which is
    // refused.
    const int w = int(size[0]), h = int(size[1]);
    if (w < 1 || h < 1 || w > 8000 || h > 8000)
        throw ZarnError(QStringLiteral("--size erwartet eine Breite und Höhe von 1 bis 8000 Pixeln."));
    CadScene scene = CadScene::open(file);
    const QPointF shift(scene.originX(), scene.originY());
    for (const QString& name : args.options(QStringLiteral("hidden"))) {
        bool found = false;
        // The loop does not stop at the first match, so all layers with this name are hidden. This
        // comes before the selection and the painting, so both work on the scene with its final
        // visibility.
        for (size_t i = 0; i < scene.layers().size(); ++i)
            if (scene.layers()[i].name == name) {
                scene.setLayerVisible(int(i), false);
                found = true;
            }
        if (!found)
            throw ZarnError(QStringLiteral("Die Zeichnung hat keinen Layer „%1“.").arg(name));
    }
    CadPaintInput in;
    // The input holds a plain pointer to the local scene, which therefore has to live until both
    // painters are done.
    in.scene = &scene;
    in.dark = args.flag(QStringLiteral("dark"));
    in.background = in.dark ? CadPaintInput::darkBackground : CadPaintInput::lightBackground;
    in.metersPerUnit = scene.metersPerUnit();
    const QString view = args.option(QStringLiteral("view")).value_or(QStringLiteral("fit"));
    if (view == u"fit") {
        // The smaller of the two ratios makes the whole drawing fit with 20 pixels free on each
        // side. For 840 × 640 pixels and a drawing of 400 × 200 units the ratios are 800 / 400 = 2
        // and 600 / 200 = 3, so the scale is 2.
        in.scale = std::min((w - 40) / (scene.maxX() - scene.minX()), (h - 40) / (scene.maxY() - scene.minY()));
        const QPointF c((scene.minX() + scene.maxX()) / 2, (scene.minY() + scene.maxY()) / 2);
        // Puts the drawing's centre in the middle of the picture. The y term has the opposite sign
        // because y grows upwards in the drawing and downwards in the picture.
        in.offset = QPointF(w / 2.0 - c.x() * in.scale, h / 2.0 + c.y() * in.scale);
    } else {
        const std::vector<double> v = cadPaintNumbers(view, 3, QStringLiteral("--view"));
        if (!(v[2] > 0))
            throw ZarnError(QStringLiteral("--view: der Maßstab muss größer als 0 sein."));
        in.scale = v[2];
        // The view is given as x, y and scale with x and y in file coordinates, so the origin is
        // subtracted before the point is placed in the middle of the picture.
        in.offset = QPointF(w / 2.0 - (v[0] - shift.x()) * in.scale, h / 2.0 + (v[1] - shift.y()) * in.scale);
    }
    if (const auto ids = args.option(QStringLiteral("select"))) {
        std::vector<qint32> picked;
        QSet<qint32> set;
        // Takes single numbers and ranges with both ends included: "2,5-7" gives 2, 5, 6 and 7.
        // picked feeds the line segments, and set is for looking up the texts.
        for (const QString& part : ids->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            if (part.contains(QLatin1Char('-'))) {
                const QStringList range = part.split(QLatin1Char('-'));
                const int from = range.value(0).toInt(&ok), to = range.value(1).toInt();
                for (int i = from; ok && i <= to; ++i)
                    picked.push_back(i), set.insert(i);
            } else {
                // toInt() gives 0 for a bad number, which is stored for a moment, but the check of
                // ok below throws before the list is used.
                picked.push_back(part.toInt(&ok));
                set.insert(picked.back());
            }
            if (!ok)
                throw ZarnError(QStringLiteral("--select erwartet Elementnummern: „%1“").arg(part));
        }
        CadEditSession session(scene);
        // The segments are copied into a shared vector of their own, so the input can keep them
        // after the session ends with this block. Texts are not part of them and are collected
        // separately below.
        in.selectionSegments = std::make_shared<const std::vector<float>>(session.selectionSegments(picked));
        for (const CadTextPtr& t : scene.texts())
            if (!t->hidden && set.contains(t->id))
                in.selectedTexts.push_back(t);
    }
    if (const auto move = args.option(QStringLiteral("move"))) {
        const std::vector<double> d = cadPaintNumbers(*move, 2, QStringLiteral("--move"));
        // A move is a difference between two positions, so the origin shift does not apply to it.
        in.moveOffset = QPointF(d[0], d[1]);
    }
    if (const auto markups = args.option(QStringLiteral("markups")))
        in.markups = cadPaintMarkups(*markups);
    // Points and the hover position are read only together with a tool, and --snapped only
    // together with --hover; without them these options have no effect on the picture.
    if (const auto tool = args.option(QStringLiteral("tool"))) {
        in.tool = cadPaintTool(*tool);
        if (const auto points = args.option(QStringLiteral("points"))) {
            const nlohmann::json list = nlohmann::json::parse(points->toStdString(), nullptr, false);
            in.points = cadPaintPoints(list, shift);
        }
        if (const auto hover = args.option(QStringLiteral("hover"))) {
            const std::vector<double> p = cadPaintNumbers(*hover, 2, QStringLiteral("--hover"));
            in.hover = QPointF(p[0], p[1]) - shift;
            in.snapped = args.flag(QStringLiteral("snapped"));
        }
    }

    QElapsedTimer clock;
    clock.start();
    QImage reference(w, h, QImage::Format_RGB32);
    {
        // The painter has to end before the picture is read or saved; the block around it sees to
        // that.
        QPainter p(&reference);
        CadPainter::paint(p, in, QSize(w, h));
    }
    const qint64 referenceMs = clock.elapsed();

    CadTiledPainter tiles;
    QImage tiled(w, h, QImage::Format_RGB32);
    clock.restart();
    int frames = 0;
    // Paints the same view again until no tiles are pending, so the last pass shows the complete
    // picture. Between passes waiting events are handled for up to 5 ms and the thread rests for
    // 200 µs. After 120 seconds the loop gives up.
    do {
        if (frames > 0) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
        QPainter p(&tiled);
        tiles.paint(p, in, QSize(w, h));
        ++frames;
    } while (tiles.pending() && clock.elapsed() < 120000);
    const qint64 tiledMs = clock.elapsed();
    // The loop ends either way with a painted picture, so the time limit has to be told apart from
    // success here, before an incomplete picture is compared or saved.
    if (tiles.pending())
        throw ZarnError(QStringLiteral("Die Kacheln wurden nicht rechtzeitig fertig."));
    const auto [beyond, exact] = cadPaintDiff(tiled, reference);
    // With --reference the one-pass picture is saved and timed instead. Both are painted and
    // compared in either case, but the two difference counts are then reported as 0, while tiles,
    // frames and tileMb still describe the tiled run.
    const bool asReference = args.flag(QStringLiteral("reference"));
    if (!(asReference ? reference : tiled).save(out, "PNG"))
        throw ZarnError(QStringLiteral("Das Bild konnte nicht geschrieben werden: %1").arg(out));
    return {{"ms", asReference ? referenceMs : tiledMs},
            {"tiles", tiles.tilesPainted()},
            {"textsDrawn", asReference ? int(CadPainter::chooseTexts(scene, in.scale, in.offset, QSizeF(w, h)).size())
                                       : tiles.textsDrawn()},
            {"diffPixels", asReference ? 0 : beyond},
            {"differingPixels", asReference ? 0 : exact},
            {"frames", frames},
            {"tileMb", std::round(double(tiles.bytes()) / (1 << 20) * 10) / 10},
            {"scale", in.scale},
            {"image", str(out)}};
}
