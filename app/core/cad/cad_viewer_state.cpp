/*
 * Turns pointer, wheel and key input on the CAD page into view changes, measurements, markups and
 * edit steps, and tells the panels by the changed signal which parts to refresh. Loading reads
 * markups and author beside the drawing, converts a DWG first, and ends in finish, which installs
 * the scene and then the session that refers to it. A run number drops answers of an overtaken
 * load, and a second one does so for selection scans. Questions go to the host, whose answers may
 * come late, so they hold a QPointer and check the state again.
 */
#include "core/cad/cad_viewer_state.h"

#include "core/cad/cad_format.h"
#include "core/cad/cad_plan_match.h"
#include "core/cad/dwg_converter.h"
#include "core/data/workspace/current_user.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

// The type behind an exception_ptr shows only when it is thrown again, so the catch clauses do the
// sorting. A null pointer must not be rethrown and counts as not absent. Other exceptions are
// swallowed here without loss, since the caller still holds the pointer and reports it.
bool isConverterAbsent(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const DwgConverterMissing&) {
        return true;
    } catch (...) {
    }
    return false;
}

// The TEMPO line of a wait that ends in a callback.
std::shared_ptr<QElapsedTimer> cadStopwatch()
{
    // Shared, because the success and the failure callback of one wait both capture the same timer
    // and either of them may be the one that reads it.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return timer;
}

double cadDistance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

void cadTempo(const QString& label, const QElapsedTimer& timer)
{
    ErrorLog::tempo(QStringLiteral("%1: %2 ms").arg(label).arg(timer.elapsed()));
}

} // namespace

QString cadToolName(CadTool tool)
{
    // The enumerator's value is the index, so the names must stand in the order of CadTool, with
    // one entry per tool. Cloud is sixth and thus has the value 5. A tool inserted in the enum
    // alone would shift the names of those after it.
    static const char* const names[] = {"pan",     "distance", "area",     "calibrate", "mkSelect",   "mkCloud",
                                        "mkArrow", "mkRect",   "mkLine",   "mkPen",     "mkText",     "select",
                                        "move",    "copy",     "drawLine", "drawRect",  "drawCircle", "drawText"};
    return QLatin1String(names[int(tool)]);
}

std::optional<CadTool> cadToolNamed(const QString& name)
{
    // drawText is taken as the last tool. One added behind it would be found neither here nor by
    // cadGroupTools, which counts to the same end. The comparison is exact, so a name in other
    // upper or lower case gives nothing.
    for (int i = 0; i <= int(CadTool::drawText); ++i)
        if (cadToolName(CadTool(i)) == name)
            return CadTool(i);
    return std::nullopt;
}

// The group follows from the tool's place in the enum, tested from the top down because edit tools
// also lie above mkSelect. mkPen is below select but not below mkSelect, hence markup; calibrate
// is below both, hence view. A new tool must therefore stand within its group's range.
CadToolGroup cadToolGroup(CadTool tool)
{
    if (tool >= CadTool::select)
        return CadToolGroup::edit;
    if (tool >= CadTool::mkSelect)
        return CadToolGroup::markup;
    return CadToolGroup::view;
}

// Lists the tools that measure or that make or shift drawing elements. Markup tools are left out,
// in line with tapByTool, which takes their points straight from toWorld.
bool cadToolSnaps(CadTool tool)
{
    switch (tool) {
    case CadTool::distance:
    case CadTool::area:
    case CadTool::calibrate:
    case CadTool::move:
    case CadTool::copy:
    case CadTool::drawLine:
    case CadTool::drawRect:
    case CadTool::drawCircle:
    case CadTool::drawText:
        return true;
    default:
        return false;
    }
}

QString cadToolLabel(CadTool tool)
{
    switch (tool) {
    case CadTool::distance:
        return QStringLiteral("Strecke");
    case CadTool::area:
        return QStringLiteral("Fläche");
    case CadTool::mkCloud:
        return QStringLiteral("Wolke");
    case CadTool::mkArrow:
        return QStringLiteral("Pfeil");
    case CadTool::mkText:
        return QStringLiteral("Text");
    case CadTool::select:
        return QStringLiteral("Auswählen");
    case CadTool::move:
        return QStringLiteral("Verschieben");
    case CadTool::copy:
        return QStringLiteral("Kopieren");
    case CadTool::drawLine:
        return QStringLiteral("Linie");
    // Tools such as pan, calibrate or drawRect have no short label, so a caller must be ready for
    // an empty string; cadToolTip has a text for each of them.
    default:
        return {};
    }
}

QString cadToolTip(CadTool tool)
{
    switch (tool) {
    case CadTool::pan:
        return QStringLiteral("Ansehen: ziehen = verschieben");
    case CadTool::distance:
        return QStringLiteral("Strecke messen");
    case CadTool::area:
        return QStringLiteral("Fläche messen");
    case CadTool::calibrate:
        return QStringLiteral("Maßstab mit bekannter Strecke festlegen");
    case CadTool::mkSelect:
        return QStringLiteral("Markierung auswählen (Entf löscht)");
    case CadTool::mkCloud:
        return QStringLiteral("Wolke: zwei Ecken anklicken");
    case CadTool::mkArrow:
        return QStringLiteral("Pfeil: Anfang und Spitze anklicken");
    case CadTool::mkRect:
    case CadTool::drawRect:
        return QStringLiteral("Rechteck: zwei Ecken");
    case CadTool::mkLine:
        return QStringLiteral("Linie: zwei Punkte");
    case CadTool::mkPen:
        return QStringLiteral("Freihand: ziehen");
    case CadTool::mkText:
    case CadTool::drawText:
        return QStringLiteral("Text: Stelle anklicken");
    case CadTool::select:
        return QStringLiteral("Auswählen: anklicken, Strg = dazu, Umschalt+Ziehen = Rechteck");
    case CadTool::move:
        return QStringLiteral("Verschieben: Basispunkt und Ziel anklicken");
    case CadTool::copy:
        return QStringLiteral("Kopieren: Basispunkt und Ziel anklicken");
    case CadTool::drawLine:
        return QStringLiteral("Linie/Polylinie: Punkte anklicken, letzten Punkt erneut = fertig (Enter)");
    case CadTool::drawCircle:
        return QStringLiteral("Kreis: Mittelpunkt und Radius");
    }
    // The switch has no default, so a compiler that checks enum switches can name a tool left out.
    // Only a value that is no enumerator arrives here.
    return {};
}

// The tools come in enum order, so the view group yields pan, distance, area, calibrate. That
// order is independent of the tool the group starts with.
std::vector<CadTool> cadGroupTools(CadToolGroup group)
{
    std::vector<CadTool> tools;
    for (int i = 0; i <= int(CadTool::drawText); ++i)
        if (cadToolGroup(CadTool(i)) == group)
            tools.push_back(CadTool(i));
    return tools;
}

namespace {

// Per group: its name, the switch's label, the label beside it and the tool it starts with.
struct CadGroupInfo {
    const char* name;
    const char* switchLabel;
    const char* label;
    CadTool start;
};

const CadGroupInfo& cadGroupInfo(CadToolGroup group)
{
    // Picked by the group's value, so the entries must stand in the order view, markup, edit. The
    // start tool need not be the group's first one: view starts with distance although pan
    // precedes it.
    static const CadGroupInfo infos[] = {{"view", "Messen", "ANSICHT", CadTool::distance},
                                         {"markup", "Markieren", "MARKIEREN", CadTool::mkCloud},
                                         {"edit", "Bearbeiten", "BEARBEITEN", CadTool::select}};
    return infos[int(group)];
}

} // namespace

CadTool cadGroupStartTool(CadToolGroup group)
{
    return cadGroupInfo(group).start;
}

QString cadGroupSwitchLabel(CadToolGroup group)
{
    return QString::fromUtf8(cadGroupInfo(group).switchLabel);
}

QString cadGroupLabel(CadToolGroup group)
{
    return QString::fromUtf8(cadGroupInfo(group).label);
}

QString cadGroupName(CadToolGroup group)
{
    return QString::fromUtf8(cadGroupInfo(group).name);
}

std::optional<CadToolGroup> cadGroupNamed(const QString& name)
{
    // The groups are listed by hand, so a new one must be added here as well as to the table
    // behind cadGroupName, or its name will not be recognised.
    for (const CadToolGroup group : {CadToolGroup::view, CadToolGroup::markup, CadToolGroup::edit})
        if (cadGroupName(group) == name)
            return group;
    return std::nullopt;
}

CadViewerSources CadViewerSources::standard()
{
    // The outside calls are held as replaceable functions: load uses toDxf for a DWG, sceneRead
    // asks pdfFor when no PDF was given, and fail sorts errors with converterMissing. Only the
    // last is tested for being set before use, so the other two must be there when their step is
    // reached.
    CadViewerSources sources;
    sources.toDxf = [](QObject* receiver, const QString& dwg, const QString& cacheDir, Done done, Failed failed) {
        DwgConverter::toDxf(receiver, dwg, cacheDir, std::move(done), std::move(failed));
    };
    sources.converterMissing = &isConverterAbsent;
    sources.pdfFor = &CadPlanMatch::pdfFor;
    return sources;
}

CadViewerState::CadViewerState(CadViewerArgs args, CadViewerHost* host, CadViewerSources sources, QObject* parent)
    : QObject(parent), m_args(std::move(args)), m_host(host), m_sources(std::move(sources)),
      m_markupRepo(ZarnDatabase::instance()), m_author(CurrentUser::fallbackName())
{
    // First among the receivers: the used layers follow every edit before the panels ask.
    connect(this, &CadViewerState::changed, this, [this](unsigned flags) {
        // Which layers are in use depends on the scene's texts and segments, and those change with
        // a new scene or a step of the history. Clearing only marks the cache stale; usedLayers
        // fills it again when next asked. View or selection changes keep it.
        if (flags & (CadViewerChange::scene | CadViewerChange::history))
            m_usedLayers.reset();
    });
}

CadViewerState::~CadViewerState() = default;

QString CadViewerState::sourceName(const QString& path)
{
    // Both separators are looked for, whatever the platform, and the later one counts: in
    // C:\a/b.dxf the cut is at the slash, leaving b.dxf. Without a separator the position is -1,
    // so the cut starts at 0 and the whole text stays.
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

QString CadViewerState::unitName(std::optional<double> metersPerUnit)
{
    // The factor is compared exactly, so only 0.001, 0.01 and 1 get a unit name, and a file unit
    // with another factor, such as 0.0254, also reads as calibrated. No factor counts as metres.
    const double m = metersPerUnit.value_or(1.0);
    if (m == 0.001)
        return QStringLiteral("mm");
    if (m == 0.01)
        return QStringLiteral("cm");
    if (m == 1.0)
        return QStringLiteral("m");
    return QStringLiteral("kalibriert");
}

QString CadViewerState::leaveText(qint64 changes)
{
    return QString::number(changes) + QStringLiteral(" Änderung") + (changes == 1 ? QString() : QStringLiteral("en")) +
           QStringLiteral(
               " an der Zeichnung sind noch nicht gespeichert. Markierungen bleiben in jedem Fall erhalten.");
}

QString CadViewerState::subtitleOf(const CadScene& scene, std::optional<double> metersPerUnit)
{
    return scene.version() + QStringLiteral(" · ") + CadFormat::fmt(double(scene.segmentCount()), 0) +
           QStringLiteral(" Linien · ") + QString::number(scene.layers().size()) + QStringLiteral(" Layer · Einheit ") +
           unitName(metersPerUnit);
}

QString CadViewerState::title() const
{
    // The scene's own name wins; before a scene is there, or when it has none, the file name of
    // the page's path stands in.
    if (m_scene && m_scene->name())
        return *m_scene->name();
    return sourceName(m_args.filePath);
}

QString CadViewerState::subtitle() const
{
    // Takes the viewer's factor and not the scene's, so that the unit shown follows a calibration.
    return m_scene ? subtitleOf(*m_scene, m_metersPerUnit) : QString();
}

double CadViewerState::length(const std::vector<QPointF>& points, double metersPerUnit, bool closed)
{
    double sum = 0;
    for (size_t i = 1; i < points.size(); ++i)
        sum += std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
    // The closing side counts from three points on; with two it would only run back over the same
    // line and double the length. For (0,0), (3,0), (3,4) at factor 1 the open length is 7 and the
    // closed one 12.
    if (closed && points.size() > 2)
        sum += std::hypot(points.front().x() - points.back().x(), points.front().y() - points.back().y());
    return sum * metersPerUnit;
}

double CadViewerState::area(const std::vector<QPointF>& points, double metersPerUnit)
{
    if (points.size() < 3)
        return 0;
    // The shoelace sum is twice the signed area, with the last corner joined to the first by the
    // modulo. For (0,0), (4,0), (4,3) the terms are 0, 12 and 0, giving 6. Taking the absolute
    // value makes the direction of the points irrelevant; in an outline that crosses itself, parts
    // running opposite ways cancel out.
    double sum = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % points.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    // An area takes the factor twice: 6 square units at 0.01 metres per unit are 0.0006 square
    // metres.
    return std::abs(sum) / 2 * metersPerUnit * metersPerUnit;
}

double CadViewerState::readTextHeight(const QString& text)
{
    bool ok = false;
    const double h = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok && h > 0 && std::isfinite(h) ? h : 0.25;
}

// Turns the decimal comma into a point and drops apostrophes used for grouping, so 1'250,5 gives
// 1250.5. Points are not taken for grouping: 1.250,5 becomes 1.250.5 and is refused. Zero and
// negative values pass here and are turned down where they are used, as in calibrate.
std::optional<double> CadViewerState::readLength(const QString& text)
{
    bool ok = false;
    const double v =
        QString(text).replace(QLatin1Char(','), QLatin1Char('.')).remove(QLatin1Char('\'')).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString CadViewerState::calibrationProposal(double units, std::optional<double> metersPerUnit)
{
    // The distance in drawing units becomes metres at the factor in force, with two decimals and a
    // comma: 2500 units at 0.001 are proposed as 2,50. readLength understands this form.
    return QString::number(units * metersPerUnit.value_or(1.0), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The base point matters only to move and copy, whose hint goes from picking the base to picking
// the target. hint passes on whether any input point has been set.
QString CadViewerState::hintFor(CadTool tool, bool hasBasePoint)
{
    switch (tool) {
    case CadTool::pan:
        return QStringLiteral("Ziehen = verschieben · Mausrad = zoomen · Doppelklick = einpassen");
    case CadTool::distance:
        return QStringLiteral("Punkte anklicken (fängt Endpunkte) · Rücktaste = letzten Punkt löschen · Esc = neu");
    case CadTool::area:
        return QStringLiteral("Eckpunkte anklicken – die Fläche schließt sich automatisch · Esc = neu");
    case CadTool::calibrate:
        return QStringLiteral("Maßstab: Anfang und Ende einer bekannten Strecke anklicken (z. B. Bemaßung), dann "
                              "echte Länge eingeben");
    case CadTool::mkSelect:
        return QStringLiteral("Markierung anklicken · Entf = löschen · Farbe oben ändern");
    case CadTool::mkCloud:
    case CadTool::mkRect:
        return QStringLiteral(
            "Zwei Ecken anklicken · die Markierung wird im Projekt gespeichert, die Datei bleibt unverändert");
    case CadTool::mkArrow:
        return QStringLiteral("Anfang und Spitze anklicken");
    case CadTool::mkLine:
        return QStringLiteral("Anfang und Ende anklicken");
    case CadTool::mkPen:
        return QStringLiteral("Mit gedrückter Maustaste zeichnen");
    case CadTool::mkText:
    case CadTool::drawText:
        return QStringLiteral("Stelle anklicken und Text eingeben");
    case CadTool::select:
        return QStringLiteral("Anklicken = auswählen · Strg = dazu · Umschalt+Ziehen = Rechteck · Entf = löschen · "
                              "Strg+Z = rückgängig");
    case CadTool::move:
        return hasBasePoint ? QStringLiteral("Ziel anklicken · Esc = abbrechen")
                            : QStringLiteral("Verschieben: Basispunkt anklicken (fängt Endpunkte)");
    case CadTool::copy:
        return hasBasePoint ? QStringLiteral("Ziel anklicken · Esc = abbrechen")
                            : QStringLiteral("Kopieren: Basispunkt anklicken (fängt Endpunkte)");
    case CadTool::drawLine:
        return QStringLiteral(
            "Punkte anklicken · letzten Punkt erneut oder Enter = fertig · ersten Punkt = geschlossen");
    case CadTool::drawRect:
        return QStringLiteral("Zwei Ecken anklicken");
    case CadTool::drawCircle:
        return QStringLiteral("Mittelpunkt, dann Radius anklicken");
    }
    return {};
}

QString CadViewerState::selectionLabel() const
{
    // Details make sense for a single element only and need the session to look them up; none,
    // several or a missing session give just the count.
    if (m_selection.size() != 1 || !m_session)
        return QString::number(m_selection.size()) + QStringLiteral(" Elemente ausgewählt");
    const qint32 id = *m_selection.begin();
    QString text = m_session->typeOf(id) + QStringLiteral(" · Layer ") + m_session->layerOf(id);
    // Ids from baseCount upwards belong to elements made in this session: with a base count of
    // 100, id 99 is an old element and id 100 a new one.
    if (id >= m_session->baseCount())
        text += QStringLiteral(" · neu");
    return text;
}

QStringList CadViewerState::measureResults() const
{
    const double m = meters();
    const auto metres = [](double v) { return CadFormat::fmt(v) + QStringLiteral(" m"); };
    QStringList lines;
    switch (m_tool) {
    // The last leg is listed from three points on, because with two it equals the total. For
    // (0,0), (3,0), (3,4) at factor 1 the lines say 7 and 4.
    case CadTool::distance:
        if (m_points.size() >= 2)
            lines << QStringLiteral("Länge: ") + metres(length(m_points, m));
        if (m_points.size() >= 3)
            lines << QStringLiteral("Letzte Strecke: ") +
                         metres(cadDistance(m_points[m_points.size() - 2], m_points.back()) * m);
        break;
    case CadTool::area:
        if (m_points.size() >= 3)
            lines << QStringLiteral("Fläche: ") + CadFormat::fmt(area(m_points, m)) + QStringLiteral(" m²")
                  << QStringLiteral("Umfang: ") + metres(length(m_points, m, true));
        break;
    // Shows the shift from the base point to the hover point. hoverAt has already snapped that
    // point, so the figures match what a click at the same place would carry out.
    case CadTool::move:
    case CadTool::copy:
        if (!m_points.empty() && m_hover)
            lines << QStringLiteral("Δx ") + metres((m_hover->x() - m_points.front().x()) * m) +
                         QStringLiteral(" · Δy ") + metres((m_hover->y() - m_points.front().y()) * m);
        break;
    default:
        break;
    }
    return lines;
}

QString CadViewerState::hint() const
{
    return hintFor(m_tool, !m_points.empty());
}

// What a load needs besides the scene: the markups and the author, read on the database worker
// while the drawing is read. Whichever of the two comes last finishes the load.
struct CadViewerState::LoadExtras {
    // Set once both reads have answered, whether with a value or a failure, so a broken database
    // cannot hold the drawing back.
    bool ready = false;
    QList<CadMarkup> markups;
    // Starts as the fallback name and is replaced only when the author has been read, so a failed
    // read needs no handling of its own.
    QString author = CurrentUser::fallbackName();
    // Failures of the reads, logged once the drawing is there.
    QStringList unreadable;
    // The scene's part when the scene came first.
    std::function<void(const LoadExtras&)> then;
};

// Starts one attempt under a new run number, which the later steps hand to current to see whether
// they are still wanted. The markups are requested before the drawing so that the two waits
// overlap. Only a path ending in .dwg, in upper or lower case, is converted first; any other goes
// straight to the DXF reader.
void CadViewerState::load()
{
    if (m_closed)
        return;
    const quint64 run = ++m_run;
    const QString name = sourceName(m_args.filePath);
    auto extras = std::make_shared<LoadExtras>();
    loadExtras(extras);
    if (!m_args.filePath.toLower().endsWith(QLatin1String(".dwg"))) {
        readScene(m_args.filePath, run, extras);
        return;
    }
    m_status = QStringLiteral("DWG wird umgewandelt (ODA File Converter) …");
    emit changed(CadViewerChange::status);
    const auto timer = cadStopwatch();
    const QString label = QStringLiteral("DWG umwandeln ") + name;
    m_sources.toDxf(
        this, m_args.filePath, m_args.cacheDir,
        [this, run, timer, label, extras](QString dxf) {
            // The time is logged before the run is checked, so that an overtaken conversion leaves
            // its line in the log too.
            cadTempo(label, *timer);
            if (current(run))
                readScene(dxf, run, extras);
        },
        [this, run, timer, label](std::exception_ptr error) {
            cadTempo(label, *timer);
            fail(error, run);
        });
}

void CadViewerState::retry()
{
    if (m_closed)
        return;
    // The traces of the failed attempt go first and are signalled, so the page leaves its error
    // view at once; load then sets a status of its own as it proceeds.
    m_converterMissing = false;
    m_error.reset();
    m_status = QStringLiteral("Zeichnung wird geladen …");
    emit changed(CadViewerChange::status);
    load();
}

void CadViewerState::readScene(const QString& path, quint64 run, std::shared_ptr<LoadExtras> extras)
{
    m_status = QStringLiteral("Zeichnung wird gelesen …");
    emit changed(CadViewerChange::status);
    // For a converted DWG the path is that of the DXF in between, so the scene takes its name from
    // the page's original file and the title shows what the user opened.
    const QString name = sourceName(m_args.filePath);
    const auto timer = cadStopwatch();
    const QString label = QStringLiteral("CAD lesen ") + name;
    CadScene::loadDxf(
        this, path, name,
        [this, run, timer, label, path, extras](CadScene scene) {
            cadTempo(label, *timer);
            if (current(run))
                sceneRead(std::move(scene), path, run, extras);
        },
        [this, run, timer, label](std::exception_ptr error) {
            cadTempo(label, *timer);
            fail(error, run);
        });
}

void CadViewerState::sceneRead(CadScene scene, const QString& path, quint64 run, std::shared_ptr<LoadExtras> extras)
{
    // A PDF given with the page wins. Otherwise it is looked for beside the original file, not
    // beside a converted DXF, and an exception from that search ends the load like a reading
    // error.
    std::optional<QString> pdf = m_args.pdfPath;
    if (!pdf) {
        try {
            pdf = m_sources.pdfFor(m_args.filePath);
        } catch (...) {
            fail(std::current_exception(), run);
            return;
        }
    }
    // The scene can only be moved, while a std::function must be copyable, so the closure holds it
    // through a shared pointer. finish moves the scene out of it.
    auto shared = std::make_shared<CadScene>(std::move(scene));
    extras->then = [this, shared, path, pdf, run](const LoadExtras& done) {
        for (const QString& line : done.unreadable)
            ErrorLog::info(line);
        finish(shared, path, pdf, done.markups, done.author, run);
    };
    // If markups and author are already there, the load is finished here; otherwise arrived does
    // it later. The exchange empties the stored function before it is called, so it runs once and
    // does not keep the scene alive afterwards. No lock guards the two fields, so both arrivals
    // must run on the same thread.
    if (extras->ready)
        std::exchange(extras->then, {})(*extras);
}

// Chains the two reads, markups first and then the author. A failure of the first goes on with an
// empty list and a failure of the second keeps the fallback name, so every path ends in arrived.
void CadViewerState::loadExtras(std::shared_ptr<LoadExtras> extras)
{
    // Each failure is logged on its own; the drawing opens regardless.
    const auto unreadable = [extras](std::exception_ptr error) {
        extras->unreadable.append(QStringLiteral("CAD-Markierungen nicht lesbar: ") + ErrorLog::describe(error));
    };
    // The counterpart of the test at the end of sceneRead: the flag is set for a scene still to
    // come, and a scene already waiting is finished at once.
    const auto arrived = [extras] {
        extras->ready = true;
        if (extras->then)
            std::exchange(extras->then, {})(*extras);
    };
    const auto withAuthor = [this, extras, unreadable, arrived](QList<CadMarkup> markups) {
        extras->markups = std::move(markups);
        ZarnAsync::run(
            this, [] { return CurrentUser::load(); },
            [extras, arrived](QString author) {
                extras->author = std::move(author);
                arrived();
            },
            [unreadable, arrived](std::exception_ptr error) {
                unreadable(error);
                arrived();
            });
    };
    m_markupRepo.forFile(this, m_args.filePath, withAuthor, [withAuthor, unreadable](std::exception_ptr error) {
        unreadable(error);
        withAuthor({});
    });
}

void CadViewerState::finish(std::shared_ptr<CadScene> scene, const QString& path, const std::optional<QString>& pdf,
                            QList<CadMarkup> markups, const QString& author, quint64 run)
{
    // Asked again, because the wait for markups and author may have outlasted this load.
    if (!current(run))
        return;
    // The session refers to the scene: the old one goes first.
    m_session.reset();
    m_scene = std::make_unique<CadScene>(std::move(*scene));
    // The session keeps referring to the object behind m_scene, so the scene must neither be
    // replaced nor freed before the session has gone.
    m_session = std::make_unique<CadEditSession>(*m_scene);
    m_dxfPath = path;
    m_pdfPath = pdf;
    m_metersPerUnit = m_scene->metersPerUnit();
    m_markups = std::move(markups);
    m_author = author;
    // Lets the next layoutCanvas fit the new drawing into the view instead of keeping the position
    // of the one before.
    m_fitted = false;
    m_fitPending = false;
    m_points.clear();
    m_penPoints.clear();
    m_hover.reset();
    m_boxStart.reset();
    m_boxEnd.reset();
    m_selectedMarkupId.reset();
    // Clears the selection without a signal of its own. The one that follows goes out only when
    // all the members above match the new scene, so no receiver sees old and new mixed.
    selectionChanged({});
    emit changed(CadViewerChange::all);
    // A drawing cut at a reader bound would otherwise miss lines in silence, also when measured.
    if (!m_scene->truncated().isEmpty())
        toast(QStringLiteral("Die Zeichnung ist sehr umfangreich; nicht alle Elemente werden angezeigt."));
}

void CadViewerState::fail(std::exception_ptr error, quint64 run)
{
    // A missing converter is a state the page shows, not an error: it sets a flag and leaves no
    // line in the log. A source without this test treats the case like any other failure.
    if (m_sources.converterMissing && m_sources.converterMissing(error)) {
        if (current(run)) {
            m_converterMissing = true;
            emit changed(CadViewerChange::status);
        }
        return;
    }
    const QString text = ErrorLog::describe(error);
    QString line = QStringLiteral("CAD öffnen fehlgeschlagen: ") + m_args.filePath + QStringLiteral(" – ") + text;
    // C++ has no stack trace to give; the technical cause stands in its place where there is one.
    if (const QString cause = ErrorLog::cause(error); cause != text)
        line += QLatin1Char('\n') + cause;
    // Logged even for an overtaken load, whereas the message on the page below is only for the
    // load still current.
    ErrorLog::info(line);
    if (current(run)) {
        m_error = text;
        emit changed(CadViewerChange::status);
    }
}

void CadViewerState::setMetersPerUnit(double metersPerUnit)
{
    // A factor not yet set compares unequal to any number, so the first one always gets through;
    // setting the same factor again sends no signal.
    if (m_closed || m_metersPerUnit == metersPerUnit)
        return;
    m_metersPerUnit = metersPerUnit;
    emit changed(CadViewerChange::unit);
}

void CadViewerState::toggleDark()
{
    m_dark = !m_dark;
    emit changed(CadViewerChange::view);
}

void CadViewerState::toggleLayers()
{
    m_showLayers = !m_showLayers;
    emit changed(CadViewerChange::panels);
}

void CadViewerState::toggleMarkups()
{
    m_showMarkups = !m_showMarkups;
    emit changed(CadViewerChange::panels);
}

void CadViewerState::setShowPdf(bool show)
{
    m_showPdf = show;
    // Makes the next layout of the canvas fit the drawing again, as its place and size may differ
    // after the switch.
    m_fitted = false;
    emit changed(CadViewerChange::panels | CadViewerChange::view);
}

void CadViewerState::notifyEdited()
{
    // For edits made on the session directly and not through the methods here. The history flag
    // also makes the constructor's receiver drop the cached used layers.
    emit changed(CadViewerChange::history);
}

void CadViewerState::toast(const QString& text)
{
    if (m_host && !m_closed)
        m_host->toast(text);
}

bool CadViewerState::mayLeave() const
{
    // Without a session there is nothing to lose. requestLeave makes use of this when it drops the
    // session after the user has agreed.
    return !m_session || !m_session->hasDrawingChanges();
}

void CadViewerState::confirmLeave(std::function<void(bool)> answer)
{
    // With no unsaved changes the answer is yes at once. With changes but no host to ask, it is
    // no, so edits are not thrown away unasked.
    if (mayLeave() || !m_host) {
        answer(mayLeave());
        return;
    }
    const QPointer<CadViewerState> self(this);
    m_host->askLeave(QStringLiteral("Änderungen nicht gespeichert"), leaveText(m_session->changeCount()),
                     [self, answer = std::move(answer)](CadLeaveChoice choice) {
                         // Only discarding means leaving. Saving under a new name answers no
                         // first, so the page stays open, and then starts the save; the page may
                         // be gone or closed after that answer and is therefore checked again.
                         answer(choice == CadLeaveChoice::discard);
                         if (choice == CadLeaveChoice::saveAs && self && !self->m_closed)
                             self->saveAs();
                     });
}

// Leaves at once when nothing is unsaved and otherwise asks. While a question is open, further
// requests are ignored, so a second click does not open a second dialog.
void CadViewerState::requestLeave()
{
    if (m_closed || m_asking)
        return;
    if (mayLeave()) {
        markClosed();
        if (m_host)
            m_host->leave();
        return;
    }
    m_asking = true;
    const QPointer<CadViewerState> self(this);
    confirmLeave([self](bool leave) {
        if (!self)
            return;
        // Reset before anything else, so that after a refusal the user can ask to leave again.
        self->m_asking = false;
        if (!leave || self->m_closed)
            return;
        // Without the session the guard lets go.
        self->m_session.reset();
        // Closed before the host is told, so that input or late answers arriving while the page is
        // taken down no longer change the state.
        self->markClosed();
        if (self->m_host)
            self->m_host->leave();
    });
}

void CadViewerState::markClosed()
{
    m_closed = true;
}

// ---- The canvas ----

namespace {

// Used by zoomAt and zoomTo. fit does without it, so that a drawing of any extent is shown whole.
double cadClampScale(double scale)
{
    return std::clamp(scale, CadViewerState::minScale, CadViewerState::maxScale);
}

} // namespace

QPointF CadViewerState::toWorld(const QPointF& p) const
{
    // The inverse of screen. The offset is where the scene's origin lies on the canvas, and y is
    // turned because the scene's axis points up and the canvas's down. With offset (100,200) and
    // scale 2, the pixel (110,180) is the point (5,10).
    return {(p.x() - m_offset.x()) / m_scale, (m_offset.y() - p.y()) / m_scale};
}

QPointF CadViewerState::screen(const QPointF& scenePoint) const
{
    return {m_offset.x() + scenePoint.x() * m_scale, m_offset.y() - scenePoint.y() * m_scale};
}

void CadViewerState::layoutCanvas(QSize size)
{
    if (m_closed)
        return;
    if (size != m_canvasSize)
        m_canvasSize = size;
    // Once fitted, a change of size keeps the user's view. Loading a drawing or switching the PDF
    // clears the mark and so asks for a new fit.
    if (m_fitted)
        return;
    // Set before the fit has run, so that several layouts in a row queue only one. If no scene is
    // there yet, fit does nothing, and finish clears the mark again when the drawing arrives.
    m_fitted = true;
    m_fitPending = true;
    // After the layout in progress, at the size it ends with.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fitPending = false;
            fit();
        },
        Qt::QueuedConnection);
}

void CadViewerState::zoomAt(const QPointF& p, double factor)
{
    // The scene point under the cursor is noted first and the offset then solved so that it stays
    // there. With offset (100,200), scale 2 and p (110,180) it is (5,10); doubling the scale gives
    // offset (90,220), and (5,10) is still at (110,180).
    const QPointF w = toWorld(p);
    // The offset is worked out from the clamped scale, so at a limit of the zoom the picture
    // stands still instead of drifting.
    m_scale = cadClampScale(m_scale * factor);
    m_offset = QPointF(p.x() - w.x() * m_scale, p.y() + w.y() * m_scale);
    emit changed(CadViewerChange::view);
}

void CadViewerState::wheel(const QPointF& p, double dy)
{
    // Only the sign of the turn counts, not its size. The two factors are reciprocal, so a step
    // one way and a step back restore the scale unless a limit came between.
    zoomAt(p, dy > 0 ? 1 / wheelStep : wheelStep);
}

void CadViewerState::fit()
{
    const int w = m_canvasSize.width(), h = m_canvasSize.height();
    if (!m_scene || w <= 0 || h <= 0)
        return;
    // The tighter axis decides, so the whole extent fits between the margins. An axis without
    // extent divides to infinity and leaves the choice to the other; when both do, or the canvas
    // is too small, the test below gives up and the view stays.
    const double scale = std::min((w - 2 * fitMargin) / (m_scene->maxX() - m_scene->minX()),
                                  (h - 2 * fitMargin) / (m_scene->maxY() - m_scene->minY()));
    // A canvas narrower than its margins has no picture to fit into.
    if (!(scale > 0) || !std::isfinite(scale))
        return;
    m_scale = scale;
    const double cx = (m_scene->minX() + m_scene->maxX()) / 2, cy = (m_scene->minY() + m_scene->maxY()) / 2;
    // Puts the middle of the drawing on the middle of the canvas, with the sign of y turned as in
    // screen. Dividing by 2.0 keeps the half pixel of an odd width.
    m_offset = QPointF(w / 2.0 - cx * scale, h / 2.0 + cy * scale);
    emit changed(CadViewerChange::view);
}

void CadViewerState::zoomTo(double minX, double minY, double maxX, double maxY)
{
    const int w = m_canvasSize.width(), h = m_canvasSize.height();
    if (w <= 0 || h <= 0)
        return;
    // A box without extent would divide by zero, so each side is taken as at least a millionth of
    // a unit. The scale then becomes very large and the clamp brings it down to the limit.
    const double width = std::max(maxX - minX, 1e-6), height = std::max(maxY - minY, 1e-6);
    const double scale = cadClampScale(std::min((w - 2 * zoomToMargin) / width, (h - 2 * zoomToMargin) / height));
    m_scale = scale;
    const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
    m_offset = QPointF(w / 2.0 - cx * scale, h / 2.0 + cy * scale);
    emit changed(CadViewerChange::view);
}

QPointF CadViewerState::snap(const QPointF& p)
{
    // Returns the nearest vertex in reach or else the plain scene point, and records in m_snapped
    // which it was. The reach is given in pixels and divided by the scale, so it looks the same at
    // any zoom: at scale 2, ten pixels would be 5 units.
    const QPointF w = toWorld(p);
    m_snapped = false;
    if (!snapping() || !m_scene)
        return w;
    if (const auto vertex = m_scene->nearestVertex(w.x(), w.y(), snapPixels / m_scale)) {
        m_snapped = true;
        return {vertex->first, vertex->second};
    }
    return w;
}

void CadViewerState::setTool(CadTool tool)
{
    if (m_closed)
        return;
    m_tool = tool;
    // Points begun with one tool mean nothing to the next, so half-finished input is dropped, also
    // when the same tool is chosen again.
    m_points.clear();
    m_penPoints.clear();
    m_boxStart.reset();
    m_boxEnd.reset();
    const CadToolGroup group = cadToolGroup(tool);
    // Selected elements survive a change between edit tools, which is how a selection reaches move
    // or copy. The selected markup likewise survives only within the markup group.
    if (group != CadToolGroup::edit)
        selectionChanged({});
    if (group != CadToolGroup::markup)
        m_selectedMarkupId.reset();
    unsigned flags = CadViewerChange::tool | CadViewerChange::input | CadViewerChange::selection;
    // Picking a markup tool brings the markups into view, so that what is drawn next can be seen.
    if (group == CadToolGroup::markup && !m_showMarkups) {
        m_showMarkups = true;
        flags |= CadViewerChange::panels;
    }
    emit changed(flags);
}

void CadViewerState::panStart(const QPointF& p, Qt::KeyboardModifiers modifiers)
{
    if (m_closed)
        return;
    // A drag moves the view unless the pen is active, which records a stroke, or Shift is held
    // with the select tool, which opens a box. The choice is made once here and holds until
    // panEnd.
    m_dragPans = true;
    if (m_tool == CadTool::mkPen) {
        m_dragPans = false;
        m_penPoints = {toWorld(p)};
    } else if (m_tool == CadTool::select && (modifiers & Qt::ShiftModifier)) {
        m_dragPans = false;
        // The corners are kept in canvas pixels and turned into scene points only at the end. Both
        // start at the same place, so panUpdate can tell from the first corner that a box is open.
        m_boxStart = m_boxEnd = p;
    }
    emit changed(CadViewerChange::input);
}

void CadViewerState::panUpdate(const QPointF& p, const QPointF& delta)
{
    if (m_closed)
        return;
    if (m_dragPans) {
        m_offset += delta;
        emit changed(CadViewerChange::view);
        return;
    }
    if (m_tool == CadTool::mkPen)
        m_penPoints.push_back(toWorld(p));
    else if (m_boxStart)
        m_boxEnd = p;
    else
        return;
    emit changed(CadViewerChange::input);
}

void CadViewerState::panEnd(Qt::KeyboardModifiers modifiers)
{
    if (m_closed)
        return;
    // A stroke needs two points; a single one is dropped by the clearing at the end.
    if (m_tool == CadTool::mkPen && m_penPoints.size() >= 2) {
        // Taken out before addMarkup sends its signal, so that the finished markup and the stroke
        // in progress are not both there for the receivers.
        const std::vector<QPointF> stroke = std::exchange(m_penPoints, {});
        addMarkup(CadMarkupKind::pen, stroke);
        emit changed(CadViewerChange::input);
    } else if (m_boxStart && m_boxEnd && m_scene) {
        const QPointF a = toWorld(*m_boxStart), b = toWorld(*m_boxEnd);
        const std::vector<qint32> found = m_scene->entitiesInRect(a.x(), a.y(), b.x(), b.y());
        // With Ctrl the box adds to what is selected, and unlike a Ctrl click it does not take
        // elements away. Without Ctrl it replaces the selection, also when it catches nothing.
        QSet<qint32> ids = (modifiers & Qt::ControlModifier) ? m_selection : QSet<qint32>();
        ids.unite(QSet<qint32>(found.begin(), found.end()));
        m_boxStart.reset();
        m_boxEnd.reset();
        setSelection(ids);
        emit changed(CadViewerChange::input);
    }
    m_penPoints.clear();
    m_dragPans = true;
}

void CadViewerState::tap(const QPointF& p, Qt::KeyboardModifiers modifiers)
{
    // tapByTool uses the scene and the session without tests of its own and relies on this one.
    if (!ready())
        return;
    tapByTool(p, modifiers & Qt::ControlModifier);
}

void CadViewerState::tapByTool(const QPointF& p, bool ctrl)
{
    const unsigned input = CadViewerChange::input;
    switch (m_tool) {
    case CadTool::pan:
    case CadTool::mkPen:
        return;
    case CadTool::distance:
    case CadTool::area:
    case CadTool::calibrate:
        m_points.push_back(snap(p));
        emit changed(input);
        // The second point is signalled before the question opens, so the picked distance is
        // already visible behind the dialog.
        if (m_tool == CadTool::calibrate && m_points.size() == 2)
            calibrate();
        return;
    case CadTool::select: {
        const QPointF w = toWorld(p);
        // The reach is set in pixels and turned into drawing units, so that thin lines are as easy
        // to hit when zoomed out as when zoomed in.
        const std::optional<qint32> id = m_scene->pickEntity(w.x(), w.y(), pickPixels / m_scale);
        if (!id) {
            // A Ctrl click that misses keeps a selection built up step by step; a plain click on
            // empty ground clears it.
            if (!ctrl)
                setSelection({});
            return;
        }
        // With Ctrl a click toggles the element within the selection; without it the element
        // becomes the whole selection.
        QSet<qint32> ids = ctrl ? m_selection : QSet<qint32>();
        if (ctrl && ids.contains(*id))
            ids.remove(*id);
        else
            ids.insert(*id);
        setSelection(ids);
        return;
    }
    case CadTool::move:
    case CadTool::copy: {
        if (m_selection.isEmpty()) {
            toast(QStringLiteral("Zuerst Elemente auswählen."));
            return;
        }
        const QPointF q = snap(p);
        // The first click sets the base point and the second gives the shift as the difference:
        // base (2,3) and target (5,7) move by (3,4).
        if (m_points.empty()) {
            m_points = {q};
            emit changed(input);
        } else {
            carryMoveOrCopy(q - m_points.front());
        }
        return;
    }
    case CadTool::drawLine: {
        const QPointF q = snap(p);
        // Ending by a click needs a line, hence two points. Closing needs three, as two points
        // enclose nothing, and is tested first, so the line closes when its first and last points
        // are both in reach. The reach is in pixels, as for picking.
        if (m_points.size() >= 2) {
            const double t = pickPixels / m_scale;
            if (m_points.size() >= 3 && cadDistance(q, m_points.front()) <= t) {
                finishPolyline(true);
                return;
            }
            if (cadDistance(q, m_points.back()) <= t) {
                finishPolyline(false);
                return;
            }
        }
        m_points.push_back(q);
        emit changed(input);
        return;
    }
    case CadTool::drawRect:
    case CadTool::drawCircle: {
        const QPointF q = snap(p);
        if (m_points.empty()) {
            m_points = {q};
            emit changed(input);
        } else if (m_tool == CadTool::drawRect) {
            addRectangle(m_points.front(), q);
        } else if (const double r = cadDistance(q, m_points.front()); r > 0) {
            // A second click on the centre itself gives radius 0 and does not come this far; the
            // centre stays set and the next click decides the radius.
            addCircle(m_points.front(), r);
        }
        return;
    }
    case CadTool::drawText:
        askDrawText(snap(p));
        return;
    case CadTool::mkSelect: {
        const std::optional<CadMarkup> hit = markupAt(p);
        // A click beside all markups clears the markup selection.
        m_selectedMarkupId = hit ? std::optional<QString>(hit->id) : std::nullopt;
        emit changed(CadViewerChange::selection | CadViewerChange::markups);
        return;
    }
    case CadTool::mkText:
        askMarkupText(toWorld(p));
        return;
    case CadTool::mkCloud:
    case CadTool::mkArrow:
    case CadTool::mkRect:
    case CadTool::mkLine: {
        const QPointF q = toWorld(p);
        if (m_points.empty()) {
            m_points = {q};
        } else {
            const std::vector<QPointF> two = {m_points.front(), q};
            // Emptied before addMarkup, which signals on its own, so its receivers find no first
            // corner left over from the finished markup.
            m_points.clear();
            addMarkup(m_tool == CadTool::mkCloud   ? CadMarkupKind::cloud
                      : m_tool == CadTool::mkArrow ? CadMarkupKind::arrow
                      : m_tool == CadTool::mkRect  ? CadMarkupKind::rect
                                                   : CadMarkupKind::line,
                      two);
        }
        emit changed(input);
        return;
    }
    }
}

void CadViewerState::doubleTap(const QPointF&)
{
    if (m_closed)
        return;
    // Finishing by double click leaves the polyline open; closing it takes a click on its first
    // point.
    if (m_tool == CadTool::pan)
        fit();
    else if (m_tool == CadTool::drawLine)
        finishPolyline(false);
}

void CadViewerState::hoverAt(const QPointF& p)
{
    if (m_closed)
        return;
    if (m_tool == CadTool::pan) {
        // With the pan tool there is no hover point, and once it is gone further mouse moves send
        // no signal, which spares the painter.
        if (!m_hover)
            return;
        m_hover.reset();
        m_snapped = false;
    } else {
        m_hover = snap(p);
    }
    emit changed(CadViewerChange::input);
}

void CadViewerState::leaveCanvas()
{
    if (m_closed || !m_hover)
        return;
    m_hover.reset();
    emit changed(CadViewerChange::input);
}

// The result tells whether the key was used, so that an unused one can go on to others. Only key
// presses count.
bool CadViewerState::onKey(int key, Qt::KeyboardModifiers modifiers, bool keyDown)
{
    if (!keyDown || m_closed)
        return false;
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (ctrl && key == Qt::Key_Z) {
        undo();
        return true;
    }
    if (ctrl && key == Qt::Key_Y) {
        redo();
        return true;
    }
    if (key == Qt::Key_Escape) {
        // Escape works in two stages: points in progress go first and the selections stay, and
        // only the next press clears those.
        if (!m_points.empty()) {
            m_points.clear();
            emit changed(CadViewerChange::input);
        } else {
            m_selectedMarkupId.reset();
            setSelection({});
        }
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_tool == CadTool::drawLine) {
        finishPolyline(false);
        return true;
    }
    if (key == Qt::Key_Delete || (key == Qt::Key_Backspace && m_points.empty())) {
        // Backspace comes here only when no points are set and then acts like Delete. Selected
        // elements go first, but only with an edit tool; otherwise the selected markup is deleted.
        if (cadToolGroup(m_tool) == CadToolGroup::edit && !m_selection.isEmpty()) {
            deleteSelection();
            return true;
        }
        if (m_selectedMarkupId) {
            const QString id = *m_selectedMarkupId;
            const auto found =
                std::find_if(m_markups.begin(), m_markups.end(), [&](const CadMarkup& m) { return m.id == id; });
            if (found != m_markups.end()) {
                deleteMarkup(*found);
                return true;
            }
        }
        return false;
    }
    if (key == Qt::Key_Backspace) {
        // There is at least one point here, because Backspace without points has returned above.
        m_points.pop_back();
        emit changed(CadViewerChange::input);
        return true;
    }
    return false;
}

void CadViewerState::undo()
{
    if (!ready() || !m_session->canUndo())
        return;
    m_session->undo();
    // The step may have removed selected elements or put them elsewhere, so the selection is
    // checked against the scene before the signal tells the panels.
    refreshSelectionQuietly();
    emit changed(CadViewerChange::history | CadViewerChange::selection);
}

void CadViewerState::redo()
{
    if (!ready() || !m_session->canRedo())
        return;
    m_session->redo();
    refreshSelectionQuietly();
    emit changed(CadViewerChange::history | CadViewerChange::selection);
}

// Sets the selection with what the painter needs of it: the selected texts and the segments to
// highlight. It sends no signal for the change itself, so callers can finish their other changes
// first and send one. Only a highlight worked out on the worker signals later by itself.
void CadViewerState::selectionChanged(const QSet<qint32>& ids)
{
    // Nothing selected before and after: the painter keeps its highlight layer.
    if (ids.isEmpty() && m_selection.isEmpty() && m_selectionSegments && m_selectionSegments->empty())
        return;
    m_selection = ids;
    // Outdates a scan still running for the previous selection; its answer compares this number
    // and is dropped.
    const quint64 run = ++m_selectionRun;
    m_selectionPending = false;
    std::vector<qint32> list(ids.begin(), ids.end());
    std::sort(list.begin(), list.end());
    m_selectedTexts.clear();
    // The list is sorted, so its last id is the largest and sets the size of the bitmap: for 3 and
    // 7 it has eight flags, two of them set. Texts with larger ids fall outside and are skipped,
    // as are hidden ones.
    if (m_scene && !list.empty() && list.back() >= 0) {
        // A bit per id: every text of the drawing is looked at.
        std::vector<bool> wanted(size_t(list.back()) + 1, false);
        for (const qint32 id : list)
            if (id >= 0)
                wanted[size_t(id)] = true;
        for (const CadTextPtr& t : m_scene->texts())
            if (t->id >= 0 && size_t(t->id) < wanted.size() && wanted[size_t(t->id)] && !t->hidden)
                m_selectedTexts.push_back(t);
    }
    // A select click in a drawing of millions of segments would wait for their scan: the
    // highlight follows from a worker, over the scene's batches as they are now.
    constexpr qint64 scanOnWorker = qint64(1) << 18;
    // Up to 262144 segments are scanned at once below, which spares a small drawing the moment
    // without a highlight; from one more on, the worker does it.
    if (m_session && !list.empty() && m_scene && m_scene->segmentCount() > scanOnWorker) {
        // An empty highlight stands in until the worker answers, and the pending flag tells it
        // apart from a selection that has no segments.
        m_selectionSegments = std::make_shared<const std::vector<float>>();
        m_selectionPending = true;
        ZarnTask::run(
            this,
            [batches = m_scene->batches(), list = std::move(list)] {
                return std::make_shared<const std::vector<float>>(CadEditSession::segmentsOf(batches, list));
            },
            [this, run](CadFloats segments) {
                // Another selection or the closing of the page has overtaken this scan, and its
                // segments would mark the wrong elements.
                if (run != m_selectionRun || m_closed)
                    return;
                m_selectionPending = false;
                m_selectionSegments = std::move(segments);
                emit changed(CadViewerChange::selection);
            });
    } else {
        m_selectionSegments = std::make_shared<const std::vector<float>>(
            m_session && !list.empty() ? m_session->selectionSegments(list) : std::vector<float>());
    }
}

void CadViewerState::setSelection(const QSet<qint32>& ids)
{
    if (m_closed)
        return;
    selectionChanged(ids);
    emit changed(CadViewerChange::selection);
}

void CadViewerState::refreshSelection()
{
    if (m_closed)
        return;
    // The same check as after an undo, followed by a signal; callers that send a signal of their
    // own use the quiet form.
    refreshSelectionQuietly();
    emit changed(CadViewerChange::selection);
}

// Keeps of the selection only the ids that still occur in a segment or a visible text, then builds
// the highlight again. It needs one pass over the scene, however many elements are selected.
void CadViewerState::refreshSelectionQuietly()
{
    if (!m_scene || m_selection.isEmpty()) {
        selectionChanged({});
        return;
    }
    // A bit per id: the scan looks at every segment of the drawing.
    qint32 top = 0;
    for (const qint32 id : m_selection)
        top = std::max(top, id);
    std::vector<bool> wanted(size_t(top) + 1, false);
    for (const qint32 id : m_selection)
        if (id >= 0)
            wanted[size_t(id)] = true;
    std::vector<bool> found(wanted.size(), false);
    // Also guards the bitmap: ids in a scanned block may be larger than any selected one.
    const auto keep = [&](qint32 id) {
        if (id >= 0 && size_t(id) < wanted.size() && wanted[size_t(id)])
            found[size_t(id)] = true;
    };
    // The id range of a block spares the look at its ids when it lies wholly above the largest
    // selected id. With 50 as the largest, a block of ids 60 to 90 is skipped and one of 10 to 90
    // is read.
    for (const CadBatch& batch : m_scene->batches())
        for (const CadBlock& block : batch.blocks)
            if (block.minId <= top && block.maxId >= 0)
                for (const qint32 id : *block.ids)
                    keep(id);
    for (const CadTextPtr& t : m_scene->texts())
        if (!t->hidden)
            keep(t->id);
    QSet<qint32> kept;
    kept.reserve(m_selection.size());
    for (const qint32 id : m_selection)
        if (id >= 0 && found[size_t(id)])
            kept.insert(id);
    // The same ids as before still need their highlight anew: the entities may have moved.
    m_selection.clear();
    // The null pointer takes selectionChanged past its early return, so texts and segments are
    // worked out again even if no id was kept.
    m_selectionSegments.reset();
    selectionChanged(kept);
}

void CadViewerState::deleteSelection()
{
    if (!ready() || m_selection.isEmpty())
        return;
    std::vector<qint32> ids(m_selection.begin(), m_selection.end());
    std::sort(ids.begin(), ids.end());
    m_session->remove(ids);
    // Called after the removal, so nothing is left selected that the scene no longer has.
    selectionChanged({});
    emit changed(CadViewerChange::history | CadViewerChange::selection);
}

std::optional<QPointF> CadViewerState::moveOffset() const
{
    // The shift for a preview exists only between the first and second click of move or copy, and
    // only while the cursor is over the canvas.
    if ((m_tool != CadTool::move && m_tool != CadTool::copy) || m_points.empty() || !m_hover)
        return std::nullopt;
    return *m_hover - m_points.front();
}

// The tools' commands: each drawing change is one step of the session.

namespace {

std::vector<qint32> cadSortedIds(const QSet<qint32>& ids)
{
    // A QSet has no dependable order, so the ids are sorted before they go to the session and the
    // same selection always yields the same list.
    std::vector<qint32> list(ids.begin(), ids.end());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

void CadViewerState::finishPolyline(bool closed)
{
    if (m_closed)
        return;
    // Too few points make no line: what was begun is dropped, and a signal goes out only if there
    // was something to drop.
    if (!m_session || m_points.size() < 2) {
        if (!m_points.empty()) {
            m_points.clear();
            emit changed(CadViewerChange::input);
        }
        return;
    }
    std::vector<std::pair<double, double>> points;
    points.reserve(m_points.size());
    for (const QPointF& p : m_points)
        points.emplace_back(p.x(), p.y());
    m_points.clear();
    const std::optional<qint32> id = m_session->addPolyline(points, m_drawLayer, closed);
    // The session may decline to make a polyline; then nothing is selected, instead of an element
    // that does not exist.
    selectionChanged(id ? QSet<qint32>{*id} : QSet<qint32>());
    emit changed(CadViewerChange::history | CadViewerChange::selection | CadViewerChange::input);
}

void CadViewerState::carryMoveOrCopy(const QPointF& by)
{
    const std::vector<qint32> ids = cadSortedIds(m_selection);
    if (m_tool == CadTool::copy) {
        // After copying, the copies are selected and not the originals, so the next command
        // applies to the new elements.
        const std::vector<qint32> copies = m_session->copy(ids, by.x(), by.y());
        selectionChanged(QSet<qint32>(copies.begin(), copies.end()));
    } else {
        m_session->move(ids, by.x(), by.y());
        // Moved entities all stay: the same ids, their highlight made anew at the new place.
        const QSet<qint32> same = std::exchange(m_selection, {});
        m_selectionSegments.reset();
        selectionChanged(same);
    }
    m_points.clear();
    // Straight to select: a tool switch would drop the selection it just made.
    m_tool = CadTool::select;
    emit changed(CadViewerChange::history | CadViewerChange::selection | CadViewerChange::input |
                 CadViewerChange::tool);
}

void CadViewerState::addRectangle(const QPointF& a, const QPointF& b)
{
    m_points.clear();
    // The two clicked corners are completed along the axes and the outline is closed: (1,2) and
    // (4,6) give (1,2), (4,2), (4,6), (1,6).
    const std::optional<qint32> id =
        m_session->addPolyline({{a.x(), a.y()}, {b.x(), a.y()}, {b.x(), b.y()}, {a.x(), b.y()}}, m_drawLayer, true);
    selectionChanged(id ? QSet<qint32>{*id} : QSet<qint32>());
    emit changed(CadViewerChange::history | CadViewerChange::selection | CadViewerChange::input);
}

void CadViewerState::addCircle(const QPointF& centre, double radius)
{
    m_points.clear();
    const qint32 id = m_session->addCircle(m_drawLayer, centre.x(), centre.y(), radius);
    selectionChanged({id});
    emit changed(CadViewerChange::history | CadViewerChange::selection | CadViewerChange::input);
}

void CadViewerState::askDrawText(const QPointF& at)
{
    if (!m_host)
        return;
    // The place is fixed by the click, while layer and unit are read when the answer comes. The
    // height is asked in metres and divided by the factor: 0.25 metres in a millimetre drawing at
    // 0.001 become 250 units.
    const QPointer<CadViewerState> self(this);
    m_host->askText(QStringLiteral("Text in die Zeichnung schreiben"), true,
                    [self, at](std::optional<CadTextAnswer> answer) {
                        if (!self || !answer || !self->ready())
                            return;
                        // h metres high whatever the drawing's unit.
                        const qint32 id = self->m_session->addText(answer->text, self->m_drawLayer, at.x(), at.y(),
                                                                   answer->heightMeters / self->meters());
                        self->selectionChanged({id});
                        emit self->changed(CadViewerChange::history | CadViewerChange::selection);
                    });
}

void CadViewerState::calibrate()
{
    if (m_points.size() != 2)
        return;
    // The distance is fixed before the question, so later input does not alter what the answer
    // refers to.
    const double d = cadDistance(m_points[0], m_points[1]);
    const QPointer<CadViewerState> self(this);
    const auto done = [self, d](std::optional<double> answer) {
        if (!self || self->m_closed)
            return;
        unsigned flags = CadViewerChange::input | CadViewerChange::tool;
        // The known length divided by the picked distance is the new factor: 5 metres over 2000
        // units give 0.0025. A cancelled question, a length of zero or less, or two equal points
        // leave the old factor in place.
        if (answer && *answer > 0 && d > 0) {
            self->m_metersPerUnit = *answer / d;
            flags |= CadViewerChange::unit;
        }
        self->m_points.clear();
        // Directly: the selection and the markup state stay.
        self->m_tool = CadTool::distance;
        emit self->changed(flags);
    };
    // Without a host the input ends as if the question had been cancelled: the points go and the
    // tool becomes distance.
    if (m_host)
        m_host->askCalibration(calibrationProposal(d, m_metersPerUnit), done);
    else
        done(std::nullopt);
}

void CadViewerState::setGroup(CadToolGroup group)
{
    setTool(cadGroupStartTool(group));
}

void CadViewerState::setMarkupColor(quint32 argb)
{
    if (m_closed)
        return;
    // The colour is kept for markups drawn later and also given to the selected one, if there is
    // one. This recolouring makes no step in the history.
    m_markupColor = argb;
    unsigned flags = CadViewerChange::tool;
    if (m_selectedMarkupId) {
        for (CadMarkup& markup : m_markups) {
            if (markup.id != *m_selectedMarkupId)
                continue;
            markup = markup.copyWith(argb);
            // Not awaited: a failure reaches the error log.
            m_markupRepo.save(this, markup);
            flags |= CadViewerChange::markups;
            break;
        }
    }
    emit changed(flags);
}

void CadViewerState::selectMarkup(const std::optional<QString>& id)
{
    if (m_closed)
        return;
    m_selectedMarkupId = id;
    emit changed(CadViewerChange::selection | CadViewerChange::markups);
}

void CadViewerState::setDrawLayer(const QString& layer)
{
    // A blank name is refused. Any other is kept as given, since the comparison and the new
    // elements use it unchanged.
    if (m_closed || layer.trimmed().isEmpty() || layer == m_drawLayer)
        return;
    m_drawLayer = layer;
    emit changed(CadViewerChange::tool);
}

// ---- Markups ----

QList<CadMarkup> CadViewerState::newestFirst(QList<CadMarkup> markups)
{
    // Sorts the latest creation time to the front; markups of the same instant keep their order in
    // the list. markupRows and showMarkupRow both use this order, and that is what makes a row
    // number mean the same markup in both.
    std::stable_sort(markups.begin(), markups.end(), [](const CadMarkup& a, const CadMarkup& b) {
        return a.createdAt.microsSinceEpoch() > b.createdAt.microsSinceEpoch();
    });
    return markups;
}

QString CadViewerState::markupTitle(const CadMarkup& markup)
{
    return markup.text.isEmpty() ? CadMarkupKinds::label(markup.kind) : markup.text;
}

QString CadViewerState::markupMeta(const CadMarkup& markup)
{
    // Shown in local time. Day, month, hour and minute are padded to two digits, so 7 becomes 07
    // and the lines align.
    const ZarnDateTime t = markup.createdAt.toLocal();
    const auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    return markup.author + QStringLiteral(" · ") + two(t.day()) + QLatin1Char('.') + two(t.month()) + QLatin1Char('.') +
           QString::number(t.year()) + QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute());
}

std::vector<CadMarkupRow> CadViewerState::markupRows() const
{
    std::vector<CadMarkupRow> rows;
    const QList<CadMarkup> sorted = newestFirst(m_markups);
    rows.reserve(size_t(sorted.size()));
    for (const CadMarkup& m : sorted) {
        // The line is built from author and creation time alone, so it is cached per id; a new
        // colour or another selection leaves it valid.
        auto meta = m_markupMeta.constFind(m.id);
        if (meta == m_markupMeta.constEnd())
            meta = m_markupMeta.insert(m.id, markupMeta(m));
        rows.push_back({m.id, m.kind, m.color, markupTitle(m), *meta, m_selectedMarkupId == m.id});
    }
    return rows;
}

bool CadViewerState::showMarkupRow(int row)
{
    const QList<CadMarkup> sorted = newestFirst(m_markups);
    // The list may have become shorter since the row was shown, so a row outside it is refused and
    // not looked up.
    if (row < 0 || row >= sorted.size())
        return false;
    showMarkup(sorted[row]);
    return true;
}

void CadViewerState::storeFailed(const QString& logPrefix, const QString& message, std::exception_ptr error)
{
    ErrorLog::info(logPrefix + ErrorLog::describe(error));
    toast(message);
}

void CadViewerState::addMarkup(CadMarkupKind kind, const std::vector<QPointF>& points, const QString& text)
{
    if (m_closed || !m_scene || points.empty())
        return;
    std::vector<double> coordinates;
    coordinates.reserve(points.size() * 2);
    for (const QPointF& p : points) {
        // Markups are kept in the file's coordinates, so the origin shift of the scene is added
        // back: with an origin of 5000, scene x 12.5 is stored as 5012.5. markupBounds and
        // markupsToDrawing subtract it again.
        coordinates.push_back(p.x() + m_scene->originX());
        coordinates.push_back(p.y() + m_scene->originY());
    }
    const CadMarkup markup(CadMarkup::newId(), m_args.projectId, ZarnDatabase::pathKey(m_args.filePath),
                           sourceName(m_args.filePath), kind, m_markupColor, std::move(coordinates), text, m_author);
    // In the list and selected at once, without waiting for the database.
    m_markups.append(markup);
    m_selectedMarkupId = markup.id;
    const QPointer<CadViewerState> self(this);
    // The list keeps the markup for this visit whatever the database answers.
    m_markupRepo.save(this, markup, {}, [self](std::exception_ptr error) {
        if (self)
            self->storeFailed(QStringLiteral("Markierung nicht gespeichert: "),
                              QStringLiteral("Die Markierung konnte nicht gespeichert werden."), error);
        else
            ErrorLog::info(QStringLiteral("Markierung nicht gespeichert: ") + ErrorLog::describe(error));
    });
    // The history gets the pair of undo, which drops the markup, and redo, which brings it back.
    // Both hold the page weakly and do nothing once it has gone.
    if (m_session)
        m_session->pushCustom(CadEditOp::custom(
            CadMarkupKinds::label(kind) + QStringLiteral(" markieren"),
            [self, id = markup.id] {
                if (self)
                    self->dropMarkup(id);
            },
            [self, markup] {
                if (self)
                    self->appendMarkup(markup);
            }));
    emit changed(CadViewerChange::markups | CadViewerChange::selection | CadViewerChange::history);
}

// One half of the markup steps in the history, with appendMarkup as the other. Both change list
// and database but push no step, since they run while the history is being walked.
void CadViewerState::dropMarkup(const QString& id)
{
    m_markups.removeIf([&](const CadMarkup& m) { return m.id == id; });
    if (m_selectedMarkupId == id)
        m_selectedMarkupId.reset();
    const QPointer<CadViewerState> self(this);
    m_markupRepo.remove(this, id, {}, [self](std::exception_ptr error) {
        if (self)
            self->storeFailed(QStringLiteral("Markierung nicht gespeichert: "),
                              QStringLiteral("Die Markierung konnte nicht gespeichert werden."), error);
    });
    emit changed(CadViewerChange::markups | CadViewerChange::selection);
}

void CadViewerState::appendMarkup(const CadMarkup& markup)
{
    // Never twice in the list.
    m_markups.removeIf([&](const CadMarkup& m) { return m.id == markup.id; });
    // The markup returns to the end of the list and not to its old place; the panel does not show
    // this, as its rows are sorted by creation time.
    m_markups.append(markup);
    const QPointer<CadViewerState> self(this);
    m_markupRepo.restore(this, markup.id, {}, [self](std::exception_ptr error) {
        if (self)
            self->storeFailed(QStringLiteral("Markierung nicht gespeichert: "),
                              QStringLiteral("Die Markierung konnte nicht gespeichert werden."), error);
    });
    emit changed(CadViewerChange::markups);
}

// Takes the markup out of the list at once and out of the database afterwards. The step for undo
// is pushed only when the database has agreed, and a failure puts everything back.
void CadViewerState::deleteMarkup(const CadMarkup& markup)
{
    if (m_closed)
        return;
    const qsizetype at =
        std::find_if(m_markups.begin(), m_markups.end(), [&](const CadMarkup& m) { return m.id == markup.id; }) -
        m_markups.begin();
    // No match gives the end of the list and thus its size: the markup has already gone and
    // nothing is to be done.
    if (at >= m_markups.size())
        return;
    // Copied before the removal, because the argument may refer to the very list element that is
    // about to go, as it does when called from onKey.
    const CadMarkup gone = m_markups[at];
    m_markups.remove(at);
    const bool wasSelected = m_selectedMarkupId == gone.id;
    if (wasSelected)
        m_selectedMarkupId.reset();
    emit changed(CadViewerChange::markups | CadViewerChange::selection);
    const QPointer<CadViewerState> self(this);
    m_markupRepo.remove(
        this, gone.id,
        [self, gone] {
            // The answer may come after the page was closed or left without a session, and then
            // there is no history to add to.
            if (!self || self->m_closed || !self->m_session)
                return;
            self->m_session->pushCustom(CadEditOp::custom(
                QStringLiteral("Markierung löschen"),
                [self, gone] {
                    if (self)
                        self->appendMarkup(gone);
                },
                [self, id = gone.id] {
                    if (self)
                        self->dropMarkup(id);
                }));
            emit self->changed(CadViewerChange::history);
        },
        [self, gone, at, wasSelected](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("Markierung nicht gelöscht: ") + ErrorLog::describe(error));
            // The failure is logged in any case; list and selection are restored only while the
            // page is open.
            if (!self || self->m_closed)
                return;
            // Still in the table: back into the list where it was, so list and table agree.
            if (std::none_of(self->m_markups.begin(), self->m_markups.end(),
                             [&](const CadMarkup& m) { return m.id == gone.id; }))
                self->m_markups.insert(std::min(at, self->m_markups.size()), gone);
            // Selected again only if the user has not picked another markup in the meantime.
            if (wasSelected && !self->m_selectedMarkupId)
                self->m_selectedMarkupId = gone.id;
            self->toast(QStringLiteral("Die Markierung konnte nicht gelöscht werden."));
            emit self->changed(CadViewerChange::markups | CadViewerChange::selection);
        });
}

QRectF CadViewerState::markupBounds(const CadMarkup& markup) const
{
    // Gives the box in scene coordinates. Points are read in pairs, so an odd number at the end is
    // ignored, and no points at all give an empty box at the origin. Since y points up in the
    // scene, the rectangle's top is the smaller y and so the lower edge on screen.
    const double ox = m_scene ? m_scene->originX() : 0, oy = m_scene ? m_scene->originY() : 0;
    double left = 0, right = 0, top = 0, bottom = 0;
    for (size_t i = 0; i + 1 < markup.points.size(); i += 2) {
        const double x = markup.points[i] - ox, y = markup.points[i + 1] - oy;
        if (i == 0) {
            left = right = x;
            top = bottom = y;
        } else {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::optional<CadMarkup> CadViewerState::markupAt(const QPointF& p) const
{
    const QPointF w = toWorld(p);
    std::optional<CadMarkup> best;
    double bestDistance = 0;
    for (const CadMarkup& m : m_markups) {
        const QRectF b = markupBounds(m);
        // The box is widened by a reach in pixels, which at scale 2 is 30 units for a text and 5
        // for other kinds. A text has only its insertion point for a box, so it needs the larger
        // reach to be hit on its letters.
        const double r = (m.kind == CadMarkupKind::text ? 60.0 : 10.0) / m_scale;
        if (!(b.left() - r <= w.x() && w.x() < b.right() + r && b.top() - r <= w.y() && w.y() < b.bottom() + r))
            continue;
        // Where widened boxes overlap, the markup whose centre is nearest to the click is chosen,
        // not the one whose line is nearest.
        const double d = cadDistance(b.center(), w);
        // A later markup wins only when strictly nearer.
        if (!best || d < bestDistance) {
            best = m;
            bestDistance = d;
        }
    }
    return best;
}

void CadViewerState::showMarkup(const CadMarkup& markup)
{
    if (m_closed)
        return;
    const QRectF b = markupBounds(markup);
    const double side = std::max(b.width(), b.height());
    // The margin grows with the markup and has one metre added, so a markup of a single point
    // still gets surroundings. A box of 10 by 4 units at factor 1 gets a margin of 7 and is shown
    // in a field of 24 by 18.
    const double margin = 0.6 * side + 1 / meters();
    zoomTo(b.left() - margin, b.top() - margin, b.right() + margin, b.bottom() + margin);
    m_selectedMarkupId = markup.id;
    unsigned flags = CadViewerChange::selection | CadViewerChange::markups;
    if (cadToolGroup(m_tool) != CadToolGroup::markup) {
        // Directly, without the resets of a tool switch.
        m_tool = CadTool::mkSelect;
        flags |= CadViewerChange::tool;
    }
    emit changed(flags);
}

void CadViewerState::askMarkupText(const QPointF& at)
{
    if (!m_host)
        return;
    // The place is already a scene point, so zooming or panning while the question is open does
    // not shift the text.
    const QPointer<CadViewerState> self(this);
    m_host->askText(QStringLiteral("Text-Markierung"), false, [self, at](std::optional<CadTextAnswer> answer) {
        if (self && answer && !self->m_closed)
            self->addMarkup(CadMarkupKind::text, {at}, answer->text);
    });
}

// ---- Layers ----

namespace {

bool cadLowerLess(const QString& a, const QString& b)
{
    // Character code by character code, as the names' lower-case forms.
    return a.toLower() < b.toLower();
}

} // namespace

std::vector<int> CadViewerState::usedLayers(const CadScene& scene)
{
    const std::vector<CadLayer>& layers = scene.layers();
    std::vector<bool> used(layers.size(), false);
    // Three sources count: polylines in the drawing as read, texts and segments now in the
    // batches. The first does not follow edits, so a layer emptied by the user stays in the list,
    // and hidden texts keep theirs as well.
    for (size_t i = 0; i < layers.size(); ++i)
        used[i] = layers[i].count > 0;
    for (const CadTextPtr& t : scene.texts())
        if (t->layer >= 0 && size_t(t->layer) < used.size())
            used[size_t(t->layer)] = true;
    for (const CadBatch& b : scene.batches())
        if (b.layer >= 0 && size_t(b.layer) < used.size() && b.segmentCount() > 0)
            used[size_t(b.layer)] = true;
    // The lower-case names are made once per layer and not at every comparison. Layers whose names
    // differ only in case keep their order in the scene.
    std::vector<std::pair<QString, int>> keyed;
    for (size_t i = 0; i < layers.size(); ++i)
        if (used[i])
            keyed.emplace_back(layers[i].name.toLower(), int(i));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed)
        out.push_back(k.second);
    return out;
}

QStringList CadViewerState::pickerNames(const CadScene& scene)
{
    QStringList names;
    for (const CadLayer& layer : scene.layers())
        names << layer.name;
    std::stable_sort(names.begin(), names.end(), cadLowerLess);
    // The layer ZARNOVA is on offer even if the drawing lacks it, and then comes first. If it
    // exists in exactly this spelling, it stays at its sorted place.
    if (!names.contains(QStringLiteral("ZARNOVA")))
        names.prepend(QStringLiteral("ZARNOVA"));
    return names;
}

std::optional<QString> CadViewerState::newLayerName(const QString& typed, QString* refusal)
{
    if (refusal)
        refusal->clear();
    // Trimming comes first, so a line break at the end of the input is simply removed and only one
    // inside the name is refused. An empty name gives nothing and no message, while a refused one
    // fills refusal if the caller passed it.
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    // A line break would split the DXF's code and value lines once saved.
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control) {
            if (refusal)
                *refusal = QStringLiteral("Der Layername darf keine Zeilenumbrüche oder Steuerzeichen enthalten.");
            return std::nullopt;
        }
    }
    return name;
}

const std::vector<int>& CadViewerState::usedLayers() const
{
    // Worked out on first use after a scene or history change. m_usedLower runs parallel to the
    // list, position by position, and must be filled along with it. The returned reference holds
    // only until the next such change clears the cache.
    if (!m_usedLayers) {
        m_usedLayers = m_scene ? usedLayers(*m_scene) : std::vector<int>();
        m_usedLower.clear();
        m_usedLower.reserve(m_usedLayers->size());
        for (const int i : *m_usedLayers)
            m_usedLower.push_back(m_scene->layers()[size_t(i)].name.toLower());
    }
    return *m_usedLayers;
}

std::vector<CadLayerRow> CadViewerState::layerRows() const
{
    std::vector<CadLayerRow> rows;
    if (!m_scene)
        return rows;
    const QString filter = m_layerFilter.trimmed().toLower();
    const std::vector<CadLayer>& layers = m_scene->layers();
    // Must come before m_usedLower is read below, as this call is what fills it.
    const std::vector<int>& used = usedLayers();
    rows.reserve(used.size());
    for (size_t k = 0; k < used.size(); ++k) {
        // The filter matches anywhere in the name regardless of case, and a blank filter lets
        // everything through.
        if (!filter.isEmpty() && !m_usedLower[k].contains(filter))
            continue;
        const CadLayer& layer = layers[size_t(used[k])];
        // The row carries the layer's index in the scene, not its place in the filtered list;
        // toggleLayer and setShownLayersVisible depend on that.
        rows.push_back({layer.name, used[k], layer.color, layer.visible, layer.count});
    }
    return rows;
}

void CadViewerState::setLayerFilter(const QString& text)
{
    if (m_closed || text == m_layerFilter)
        return;
    m_layerFilter = text;
    emit changed(CadViewerChange::filter);
}

void CadViewerState::setShownLayersVisible(bool visible)
{
    if (m_closed || !m_scene)
        return;
    // Layers the filter hides keep their state.
    for (const CadLayerRow& row : layerRows())
        m_scene->setLayerVisible(row.index, visible);
    emit changed(CadViewerChange::layers);
}

void CadViewerState::toggleLayer(int index)
{
    // The index refers to the scene's layers and may stem from a list shown before a reload, so it
    // is checked against the present count.
    if (m_closed || !m_scene || index < 0 || size_t(index) >= m_scene->layers().size())
        return;
    m_scene->setLayerVisible(index, !m_scene->layers()[size_t(index)].visible);
    emit changed(CadViewerChange::layers);
}

void CadViewerState::pickDrawLayer()
{
    if (m_closed || !m_scene || !m_host)
        return;
    const QPointer<CadViewerState> self(this);
    m_host->askLayer(QStringLiteral("Layer für neue Elemente"), m_drawLayer, pickerNames(*m_scene),
                     [self](std::optional<QString> name) {
                         if (self && name)
                             self->setDrawLayer(*name);
                     });
}

void CadViewerState::changeLayer()
{
    if (!ready() || m_selection.isEmpty() || !m_host)
        return;
    // The first id in the order of selection: the ids as a sorted list stand in for that order.
    const std::vector<qint32> ids = cadSortedIds(m_selection);
    const QString current = m_session->layerOf(ids.front());
    const QPointer<CadViewerState> self(this);
    m_host->askLayer(
        QStringLiteral("Auf Layer legen"), current, pickerNames(*m_scene), [self](std::optional<QString> name) {
            // The question may stay open for long, so state and selection are tested again. The
            // layer goes to what is selected now, not to what was selected when the question
            // opened.
            if (!self || !name || !self->ready() || self->m_selection.isEmpty())
                return;
            self->m_session->setLayer(cadSortedIds(self->m_selection), *name);
            self->refreshSelectionQuietly();
            emit self->changed(CadViewerChange::history | CadViewerChange::selection | CadViewerChange::layers);
        });
}

// ---- Markups into the drawing ----

std::vector<QPointF> CadViewerState::cloudPoints(const QPointF& a, const QPointF& b)
{
    // Any two opposite corners will do; sorting them lets the tour below always run
    // counter-clockwise from the lower left.
    const double left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
    const double low = std::min(a.y(), b.y()), high = std::max(a.y(), b.y());
    const double w = right - left, h = high - low;
    // Without extent on an axis the sides have no direction.
    if (!(w > 0) || !(h > 0))
        return {};
    const std::array<QPointF, 4> corners = {QPointF(left, low), QPointF(right, low), QPointF(right, high),
                                            QPointF(left, high)};
    // An arc is about a sixth of the short side wide, but at least a thirtieth of the long one, so
    // a thin cloud does not dissolve into tiny arcs. For 12 by 6 the width is 1, which gives 36
    // arcs; for 60 by 1 it is 2 and not 0.17.
    const double bump = std::max(std::min(w, h) / 6, std::max(w, h) / 30);
    std::vector<QPointF> out;
    for (size_t i = 0; i < corners.size(); ++i) {
        const QPointF& from = corners[i];
        const QPointF& to = corners[(i + 1) % corners.size()];
        const double length = cadDistance(from, to);
        // A whole number of arcs fills the side, so the arcs meet at the corners; a side shorter
        // than one arc still gets one.
        const int n = std::max(1, int(std::lround(length / bump)));
        const QPointF v = (to - from) / length;
        // On a counter-clockwise tour the outside lies to the right: along the lower side v is
        // (1,0) and this is (0,-1), pointing down and away from the box.
        const QPointF outwards(v.y(), -v.x());
        const double r = length / n / 2;
        for (int j = 0; j < n; ++j) {
            const QPointF m = from + v * ((j + 0.5) * length / n);
            // Eight points per arc from angle 0 to seven eighths of a half circle. The end of the
            // arc is left out because the next one begins there, and closing the outline joins the
            // last arc to the first.
            for (int k = 0; k < 8; ++k) {
                const double theta = k * std::numbers::pi / 8;
                out.push_back(m - v * (r * std::cos(theta)) + outwards * (0.9 * r * std::sin(theta)));
            }
        }
    }
    return out;
}

QString CadViewerState::markupsTakenText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" Markierung") + (count == 1 ? QString() : QStringLiteral("en")) +
           QStringLiteral(" auf den Layer „") + markupLayer() +
           QStringLiteral("“ übernommen – mit „Speichern unter …“ in eine neue Datei schreiben.");
}

void CadViewerState::markupsToDrawing()
{
    if (!ready() || m_markups.isEmpty())
        return;
    const double u = meters();
    const QString layer = markupLayer();
    using Points = std::vector<std::pair<double, double>>;
    const auto line = [&](const Points& points, bool closed) { m_session->addPolyline(points, layer, closed); };
    for (const CadMarkup& markup : m_markups) {
        Points p;
        // Back from the file's coordinates to those of the scene, which the session works with.
        for (size_t i = 0; i + 1 < markup.points.size(); i += 2)
            p.emplace_back(markup.points[i] - m_scene->originX(), markup.points[i + 1] - m_scene->originY());
        if (p.empty())
            continue;
        // Kinds defined by two points use the first and the last; with a single point both are the
        // same.
        const QPointF s(p.front().first, p.front().second), e(p.back().first, p.back().second);
        switch (markup.kind) {
        case CadMarkupKind::text:
            // A quarter of a metre high in any drawing: at 0.001 metres per unit the height is 250
            // units.
            m_session->addText(markup.text, layer, s.x(), s.y(), 0.25 / u);
            break;
        case CadMarkupKind::rect:
            line({{s.x(), s.y()}, {e.x(), s.y()}, {e.x(), e.y()}, {s.x(), e.y()}}, true);
            break;
        case CadMarkupKind::cloud: {
            const std::vector<QPointF> outline = cloudPoints(s, e);
            if (!outline.empty()) {
                Points chain;
                chain.reserve(outline.size());
                for (const QPointF& q : outline)
                    chain.emplace_back(q.x(), q.y());
                line(chain, true);
            } else if (s != e) {
                // A cloud drawn flat is the line between its corners.
                line({{s.x(), s.y()}, {e.x(), e.y()}}, false);
            }
            break;
        }
        case CadMarkupKind::arrow: {
            const double d = cadDistance(s, e);
            // An arrow without length has no direction, and dividing by its length would give no
            // usable numbers.
            if (!(d > 0))
                break;
            line({{s.x(), s.y()}, {e.x(), e.y()}}, false);
            const QPointF v = (e - s) / d;
            const QPointF n(-v.y(), v.x());
            // The head is a quarter of the arrow's length but at most 0.6 metres: at factor 1 an
            // arrow of 2 has a head of 0.5 and one of 10 a head of 0.6.
            const double head = std::min(0.25 * d, 0.6 / u);
            const QPointF back = e - head * v;
            // The wing ends lie back along the shaft by the length of the head and 0.45 of it to
            // either side; one open polyline joins them through the tip.
            const QPointF wing1 = back + 0.45 * head * n, wing2 = back - 0.45 * head * n;
            line({{wing1.x(), wing1.y()}, {e.x(), e.y()}, {wing2.x(), wing2.y()}}, false);
            break;
        }
        case CadMarkupKind::line:
        case CadMarkupKind::pen:
            line(p, false);
            break;
        }
    }
    // Set directly, because setTool would also drop points and a selected markup. The markups
    // themselves stay in the list beside their drawn copies.
    m_tool = CadTool::select;
    refreshSelectionQuietly();
    emit changed(CadViewerChange::history | CadViewerChange::tool | CadViewerChange::selection |
                 CadViewerChange::input);
    toast(markupsTakenText(m_markups.size()));
}

// ---- Saving under a new name ----

CadSaveAsRequest CadViewerState::saveProposal(const QString& filePath, qint64 changeCount)
{
    // The kind of the source decides the ending proposed, whatever its case: PLAN.DWG leads to a
    // name ending in _ZARNOVA.dwg, any other file to one ending in _ZARNOVA.dxf.
    const bool dwg = filePath.toLower().endsWith(QLatin1String(".dwg"));
    const QString base = CadSaveAsDialogState::withoutDrawingExtension(sourceName(filePath));
    return {QDir::toNativeSeparators(QFileInfo(filePath).absolutePath()),
            base + QStringLiteral("_ZARNOVA.") + (dwg ? QStringLiteral("dwg") : QStringLiteral("dxf")), filePath,
            changeCount};
}

QStringList CadViewerState::saveParts(const DxfWriteResult& result)
{
    // Counts of zero are left out: two deleted and one added give 2 gelöscht and 1 neu. An empty
    // list makes saved report the file without details.
    QStringList parts;
    if (result.deleted > 0)
        parts << QString::number(result.deleted) + QStringLiteral(" gelöscht");
    if (result.changed > 0)
        parts << QString::number(result.changed) + QStringLiteral(" geändert");
    if (result.added > 0)
        parts << QString::number(result.added) + QStringLiteral(" neu");
    if (!result.newLayers.isEmpty())
        parts << QStringLiteral("neuer Layer ") + result.newLayers.join(QStringLiteral(", "));
    return parts;
}

void CadViewerState::saveAs()
{
    // One save at a time: the flag is set in saveTo and cleared when the save has ended.
    if (!ready() || !m_dxfPath || m_saving)
        return;
    if (!m_session->hasDrawingChanges()) {
        toast(QStringLiteral("Keine Änderungen an der Zeichnung. Markierungen sind bereits im Projekt gespeichert."));
        return;
    }
    if (!m_host)
        return;
    const QPointer<CadViewerState> self(this);
    m_host->askSaveAs(saveProposal(m_args.filePath, m_session->changeCount()), [self](std::optional<QString> target) {
        // Tested again because the dialog may have been open while the state changed or another
        // save began.
        if (self && target && self->ready() && !self->m_saving)
            self->saveTo(*target);
    });
}

void CadViewerState::saveTo(const QString& target)
{
    m_saving = true;
    emit changed(CadViewerChange::saving);
    // The ending of the target decides, not that of the source, so a DWG can be saved as DXF
    // without the converter.
    const bool dwg = target.toLower().endsWith(QLatin1String(".dwg"));
    const QString workDir = QDir(m_args.cacheDir).filePath(QStringLiteral("edit"));
    const QString intermediate = QDir(workDir).filePath(
        CadSaveAsDialogState::withoutDrawingExtension(sourceName(m_args.filePath)) + QStringLiteral(".dxf"));
    const QString shown = QDir::toNativeSeparators(target);
    const QPointer<CadViewerState> self(this);
    // Not tied to the page: a save that has begun ends whole, also when the page goes meanwhile.
    ZarnTask::run(
        QCoreApplication::instance(),
        [bytes = m_scene->sourceBytes(), dxf = *m_dxfPath, edits = m_session->toEdits(), dwg, workDir, intermediate,
         target, shown](const ZarnTask::Token& token) {
            // Works only on what was captured when the save began: the shared source bytes and a
            // copy of the edits. The user may go on editing meanwhile. The bytes in memory are
            // preferred; the DXF file is read only for a scene that has none.
            DxfWriteResult result = ErrorLog::measure(QStringLiteral("CAD speichern ") + shown, [&] {
                return bytes ? DxfWriter::apply(*bytes, edits, token) : DxfWriter::applyFile(dxf, edits, token);
            });
            if (dwg && !QDir().mkpath(workDir))
                throw ZarnError(QStringLiteral("Der Arbeitsordner „%1“ kann nicht angelegt werden.")
                                    .arg(QDir::toNativeSeparators(workDir)));
            // A DXF goes straight to its target. A DWG needs a DXF in the work folder first, which
            // the converter then turns into the target.
            const QString written = dwg ? intermediate : target;
            QString error;
            if (!ZarnPlatform::writeFileAtomically(written, result.bytes, &error))
                throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.")
                                    .arg(QDir::toNativeSeparators(written)),
                                error);
            return saveParts(result);
        },
        [self, dwg, target, workDir, intermediate](QStringList parts) {
            // For a DXF the save is complete here; for a DWG only the first half is, and success
            // is reported after the conversion.
            if (!dwg) {
                if (self)
                    self->saved(target, parts);
                return;
            }
            DwgWriter::fromDxf(
                nullptr, intermediate, target, workDir,
                [self, target, parts] {
                    if (self)
                        self->saved(target, parts);
                },
                [self](std::exception_ptr error) { saveFailed(self, error); });
        },
        [self](std::exception_ptr error) { saveFailed(self, error); });
}

void CadViewerState::saved(const QString& target, const QStringList& parts)
{
    const QString shown = QDir::toNativeSeparators(target);
    QString line = QStringLiteral("CAD gespeichert: ") + shown;
    if (!parts.isEmpty())
        line += QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    // Logged before the test for closing, so that a save that outlived its page leaves a record.
    ErrorLog::info(line);
    if (m_closed)
        return;
    QString message = QStringLiteral("Gespeichert: ") + sourceName(shown);
    if (!parts.isEmpty())
        message += QStringLiteral(" · ") + parts.join(QStringLiteral(" · "));
    toast(message);
    m_saving = false;
    emit changed(CadViewerChange::saving);
}

// Takes the page as a weak pointer instead of being called on it, because the failure must be
// handled when the page has gone. A missing converter only brings a hint to the user; any other
// error is logged in every case and shown if the page is still open.
void CadViewerState::saveFailed(QPointer<CadViewerState> self, std::exception_ptr error)
{
    const bool alive = self && !self->m_closed;
    if (isConverterAbsent(error)) {
        if (alive)
            self->toast(QStringLiteral("Für DWG wird der ODA File Converter benötigt – bitte als DXF speichern oder "
                                       "den Konverter installieren."));
    } else {
        const QString text = ErrorLog::describe(error);
        QString line = QStringLiteral("CAD speichern fehlgeschlagen: ") + text;
        // The technical cause stands where a stack trace would.
        if (const QString cause = ErrorLog::cause(error); cause != text)
            line += QLatin1Char('\n') + cause;
        ErrorLog::info(line);
        if (alive)
            self->toast(QStringLiteral("Speichern fehlgeschlagen: ") + text);
    }
    if (alive) {
        // Allows the next attempt, as saveAs refuses to start while the flag is set.
        self->m_saving = false;
        emit self->changed(CadViewerChange::saving);
    }
}
