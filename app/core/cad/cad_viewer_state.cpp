#include "core/cad/cad_viewer_state.h"

#include "core/cad/cad_format.h"
#include "core/cad/cad_plan_match.h"
#include "core/cad/dwg_converter.h"
#include "core/data/workspace/current_user.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_task.h"

#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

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
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return timer;
}

void cadTempo(const QString& label, const QElapsedTimer& timer)
{
    ErrorLog::tempo(QStringLiteral("%1: %2 ms").arg(label).arg(timer.elapsed()));
}

} // namespace

QString cadToolName(CadTool tool)
{
    static const char* const names[] = {"pan",     "distance", "area",     "calibrate", "mkSelect",   "mkCloud",
                                        "mkArrow", "mkRect",   "mkLine",   "mkPen",     "mkText",     "select",
                                        "move",    "copy",     "drawLine", "drawRect",  "drawCircle", "drawText"};
    return QLatin1String(names[int(tool)]);
}

std::optional<CadTool> cadToolNamed(const QString& name)
{
    for (int i = 0; i <= int(CadTool::drawText); ++i)
        if (cadToolName(CadTool(i)) == name)
            return CadTool(i);
    return std::nullopt;
}

CadToolGroup cadToolGroup(CadTool tool)
{
    if (tool >= CadTool::select)
        return CadToolGroup::edit;
    if (tool >= CadTool::mkSelect)
        return CadToolGroup::markup;
    return CadToolGroup::view;
}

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

CadViewerSources CadViewerSources::standard()
{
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
}

CadViewerState::~CadViewerState() = default;

QString CadViewerState::sourceName(const QString& path)
{
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

QString CadViewerState::unitName(std::optional<double> metersPerUnit)
{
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
    if (m_scene && m_scene->name())
        return *m_scene->name();
    return sourceName(m_args.filePath);
}

QString CadViewerState::subtitle() const
{
    return m_scene ? subtitleOf(*m_scene, m_metersPerUnit) : QString();
}

// What a load needs besides the scene: the markups and the author, read on the database worker
// while the drawing is read. Whichever of the two comes last finishes the load.
struct CadViewerState::LoadExtras {
    bool ready = false;
    QList<CadMarkup> markups;
    QString author = CurrentUser::fallbackName();
    // Failures of the reads, logged once the drawing is there.
    QStringList unreadable;
    // The scene's part when the scene came first.
    std::function<void(const LoadExtras&)> then;
};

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
    std::optional<QString> pdf = m_args.pdfPath;
    if (!pdf) {
        try {
            pdf = m_sources.pdfFor(m_args.filePath);
        } catch (...) {
            fail(std::current_exception(), run);
            return;
        }
    }
    auto shared = std::make_shared<CadScene>(std::move(scene));
    extras->then = [this, shared, path, pdf, run](const LoadExtras& done) {
        for (const QString& line : done.unreadable)
            ErrorLog::info(line);
        finish(shared, path, pdf, done.markups, done.author, run);
    };
    if (extras->ready)
        std::exchange(extras->then, {})(*extras);
}

void CadViewerState::loadExtras(std::shared_ptr<LoadExtras> extras)
{
    // Each failure is logged on its own; the drawing opens regardless.
    const auto unreadable = [extras](std::exception_ptr error) {
        extras->unreadable.append(QStringLiteral("CAD-Markierungen nicht lesbar: ") + ErrorLog::describe(error));
    };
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
    if (!current(run))
        return;
    // The session refers to the scene: the old one goes first.
    m_session.reset();
    m_scene = std::make_unique<CadScene>(std::move(*scene));
    m_session = std::make_unique<CadEditSession>(*m_scene);
    m_dxfPath = path;
    m_pdfPath = pdf;
    m_metersPerUnit = m_scene->metersPerUnit();
    m_markups = std::move(markups);
    m_author = author;
    m_fitted = false;
    m_fitPending = false;
    m_points.clear();
    m_penPoints.clear();
    m_hover.reset();
    m_boxStart.reset();
    m_boxEnd.reset();
    m_selectedMarkupId.reset();
    selectionChanged({});
    emit changed(CadViewerChange::all);
    // A drawing cut at a reader bound would otherwise miss lines in silence, also when measured.
    if (!m_scene->truncated().isEmpty())
        toast(QStringLiteral("Die Zeichnung ist sehr umfangreich; nicht alle Elemente werden angezeigt."));
}

void CadViewerState::fail(std::exception_ptr error, quint64 run)
{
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
    ErrorLog::info(line);
    if (current(run)) {
        m_error = text;
        emit changed(CadViewerChange::status);
    }
}

void CadViewerState::setMetersPerUnit(double metersPerUnit)
{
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
    m_fitted = false;
    emit changed(CadViewerChange::panels | CadViewerChange::view);
}

void CadViewerState::notifyEdited()
{
    emit changed(CadViewerChange::history);
}

void CadViewerState::toast(const QString& text)
{
    if (m_host && !m_closed)
        m_host->toast(text);
}

bool CadViewerState::mayLeave() const
{
    return !m_session || !m_session->hasDrawingChanges();
}

void CadViewerState::confirmLeave(std::function<void(bool)> answer)
{
    if (mayLeave() || !m_host) {
        answer(mayLeave());
        return;
    }
    const QPointer<CadViewerState> self(this);
    m_host->askLeave(QStringLiteral("Änderungen nicht gespeichert"), leaveText(m_session->changeCount()),
                     [self, answer = std::move(answer)](CadLeaveChoice choice) {
                         answer(choice == CadLeaveChoice::discard);
                         if (choice == CadLeaveChoice::saveAs && self && !self->m_closed && self->onSaveAs)
                             self->onSaveAs();
                     });
}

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
        self->m_asking = false;
        if (!leave || self->m_closed)
            return;
        // Without the session the guard lets go.
        self->m_session.reset();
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

double cadClampScale(double scale)
{
    return std::clamp(scale, CadViewerState::minScale, CadViewerState::maxScale);
}

double cadDistance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

QPointF CadViewerState::toWorld(const QPointF& p) const
{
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
    if (m_fitted)
        return;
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
    const QPointF w = toWorld(p);
    m_scale = cadClampScale(m_scale * factor);
    m_offset = QPointF(p.x() - w.x() * m_scale, p.y() + w.y() * m_scale);
    emit changed(CadViewerChange::view);
}

void CadViewerState::wheel(const QPointF& p, double dy)
{
    zoomAt(p, dy > 0 ? 1 / wheelStep : wheelStep);
}

void CadViewerState::fit()
{
    const int w = m_canvasSize.width(), h = m_canvasSize.height();
    if (!m_scene || w <= 0 || h <= 0)
        return;
    const double scale = std::min((w - 2 * fitMargin) / (m_scene->maxX() - m_scene->minX()),
                                  (h - 2 * fitMargin) / (m_scene->maxY() - m_scene->minY()));
    // A canvas narrower than its margins has no picture to fit into.
    if (!(scale > 0) || !std::isfinite(scale))
        return;
    m_scale = scale;
    const double cx = (m_scene->minX() + m_scene->maxX()) / 2, cy = (m_scene->minY() + m_scene->maxY()) / 2;
    m_offset = QPointF(w / 2.0 - cx * scale, h / 2.0 + cy * scale);
    emit changed(CadViewerChange::view);
}

void CadViewerState::zoomTo(double minX, double minY, double maxX, double maxY)
{
    const int w = m_canvasSize.width(), h = m_canvasSize.height();
    if (w <= 0 || h <= 0)
        return;
    const double width = std::max(maxX - minX, 1e-6), height = std::max(maxY - minY, 1e-6);
    const double scale = cadClampScale(std::min((w - 2 * zoomToMargin) / width, (h - 2 * zoomToMargin) / height));
    m_scale = scale;
    const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
    m_offset = QPointF(w / 2.0 - cx * scale, h / 2.0 + cy * scale);
    emit changed(CadViewerChange::view);
}

QPointF CadViewerState::snap(const QPointF& p)
{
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
    m_points.clear();
    m_penPoints.clear();
    m_boxStart.reset();
    m_boxEnd.reset();
    const CadToolGroup group = cadToolGroup(tool);
    if (group != CadToolGroup::edit)
        selectionChanged({});
    if (group != CadToolGroup::markup)
        m_selectedMarkupId.reset();
    unsigned flags = CadViewerChange::tool | CadViewerChange::input | CadViewerChange::selection;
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
    m_dragPans = true;
    if (m_tool == CadTool::mkPen) {
        m_dragPans = false;
        m_penPoints = {toWorld(p)};
    } else if (m_tool == CadTool::select && (modifiers & Qt::ShiftModifier)) {
        m_dragPans = false;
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
    if (m_tool == CadTool::mkPen && m_penPoints.size() >= 2) {
        const std::vector<QPointF> stroke = std::exchange(m_penPoints, {});
        addMarkup(CadMarkupKind::pen, stroke);
        emit changed(CadViewerChange::input);
    } else if (m_boxStart && m_boxEnd && m_scene) {
        const QPointF a = toWorld(*m_boxStart), b = toWorld(*m_boxEnd);
        const std::vector<qint32> found = m_scene->entitiesInRect(a.x(), a.y(), b.x(), b.y());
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
        if (m_tool == CadTool::calibrate && m_points.size() == 2)
            calibrate();
        return;
    case CadTool::select: {
        const QPointF w = toWorld(p);
        const std::optional<qint32> id = m_scene->pickEntity(w.x(), w.y(), pickPixels / m_scale);
        if (!id) {
            if (!ctrl)
                setSelection({});
            return;
        }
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
            addCircle(m_points.front(), r);
        }
        return;
    }
    case CadTool::drawText:
        askDrawText(snap(p));
        return;
    case CadTool::mkSelect:
        m_selectedMarkupId = markupAt(p);
        emit changed(CadViewerChange::selection);
        return;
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
        if (cadToolGroup(m_tool) == CadToolGroup::edit && !m_selection.isEmpty()) {
            deleteSelection();
            return true;
        }
        if (m_selectedMarkupId) {
            const QString id = *m_selectedMarkupId;
            if (std::any_of(m_markups.begin(), m_markups.end(), [&](const CadMarkup& m) { return m.id == id; })) {
                deleteMarkup(id);
                return true;
            }
        }
        return false;
    }
    if (key == Qt::Key_Backspace) {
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
    refreshSelection();
    emit changed(CadViewerChange::history);
}

void CadViewerState::redo()
{
    if (!ready() || !m_session->canRedo())
        return;
    m_session->redo();
    refreshSelection();
    emit changed(CadViewerChange::history);
}

void CadViewerState::selectionChanged(const QSet<qint32>& ids)
{
    // Nothing selected before and after: the painter keeps its highlight layer.
    if (ids.isEmpty() && m_selection.isEmpty() && m_selectionSegments && m_selectionSegments->empty())
        return;
    m_selection = ids;
    const quint64 run = ++m_selectionRun;
    m_selectionPending = false;
    std::vector<qint32> list(ids.begin(), ids.end());
    std::sort(list.begin(), list.end());
    m_selectedTexts.clear();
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
    if (m_session && !list.empty() && m_scene && m_scene->segmentCount() > scanOnWorker) {
        m_selectionSegments = std::make_shared<const std::vector<float>>();
        m_selectionPending = true;
        ZarnTask::run(
            this,
            [batches = m_scene->batches(), list = std::move(list)] {
                return std::make_shared<const std::vector<float>>(CadEditSession::segmentsOf(batches, list));
            },
            [this, run](CadFloats segments) {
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
    if (!m_scene || m_selection.isEmpty()) {
        setSelection({});
        return;
    }
    QSet<qint32> kept;
    for (const CadBatch& batch : m_scene->batches())
        if (batch.ids)
            for (const qint32 id : *batch.ids)
                if (m_selection.contains(id))
                    kept.insert(id);
    for (const CadTextPtr& t : m_scene->texts())
        if (!t->hidden && m_selection.contains(t->id))
            kept.insert(t->id);
    setSelection(kept);
}

void CadViewerState::deleteSelection()
{
    if (!ready() || m_selection.isEmpty())
        return;
    std::vector<qint32> ids(m_selection.begin(), m_selection.end());
    std::sort(ids.begin(), ids.end());
    m_session->remove(ids);
    selectionChanged({});
    emit changed(CadViewerChange::history | CadViewerChange::selection);
}

std::optional<QPointF> CadViewerState::moveOffset() const
{
    if ((m_tool != CadTool::move && m_tool != CadTool::copy) || m_points.empty() || !m_hover)
        return std::nullopt;
    return *m_hover - m_points.front();
}

// The tools' commands. Until the tool bar's edit commands, measuring and the markup panel are
// in place, each only ends the tool's input as the command would: nothing is drawn, measured or
// stored yet.

void CadViewerState::finishPolyline(bool)
{
    m_points.clear();
    emit changed(CadViewerChange::input);
}

void CadViewerState::carryMoveOrCopy(const QPointF&)
{
    m_points.clear();
    emit changed(CadViewerChange::input);
}

void CadViewerState::addRectangle(const QPointF&, const QPointF&)
{
    m_points.clear();
    emit changed(CadViewerChange::input);
}

void CadViewerState::addCircle(const QPointF&, double)
{
    m_points.clear();
    emit changed(CadViewerChange::input);
}

void CadViewerState::askDrawText(const QPointF&) {}

void CadViewerState::calibrate() {}

void CadViewerState::addMarkup(CadMarkupKind, const std::vector<QPointF>&) {}

void CadViewerState::askMarkupText(const QPointF&) {}

std::optional<QString> CadViewerState::markupAt(const QPointF&) const
{
    return std::nullopt;
}

void CadViewerState::deleteMarkup(const QString&) {}
