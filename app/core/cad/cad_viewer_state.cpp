#include "core/cad/cad_viewer_state.h"

#include "core/cad/cad_format.h"
#include "core/cad/cad_plan_match.h"
#include "core/cad/dwg_converter.h"
#include "core/data/workspace/current_user.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"

#include <QElapsedTimer>
#include <QPointer>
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

void CadViewerState::requestFit()
{
    m_fitted = false;
    emit changed(CadViewerChange::view);
}

void CadViewerState::fitDone()
{
    m_fitted = true;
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
