#include "planviewer/page/plan_viewer_page.h"

#include "core/data/master_classification_service.h"
#include "core/diagnostics/error_log.h"
#include "core/domain/id_factory.h"
#include "core/plan/calibration_service.h"
#include "core/plan/plan_identity.h"
#include "core/plan/project_object_service.h"
#include "core/platform/titled_file_picker.h"
#include "core/theme/zarn_theme_context.h"
#include "planviewer/controls/pdf_area.h"
#include "planviewer/controls/pdf_viewer_widget.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <type_traits>

namespace {

// Placeholders for the toolbar, sidebars, inspector, bottom panel and status bar, which fill
// them when they exist.
QWidget* slot(const char* name, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setVisible(false);
    return widget;
}

QString lastPathSegment(const QString& path)
{
    const QStringList parts = path.split(QRegularExpression(QStringLiteral("[\\\\/]")));
    return parts.isEmpty() ? path : parts.last();
}

QString titleOf(const QString& name)
{
    return name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? name.left(name.size() - 4) : name;
}

bool given(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

template <class T> PlanList<T> listFor(PlanPathMap<PlanList<T>>& map, const QString& path)
{
    PlanList<T>& list = map[path];
    if (!list)
        list = makePlanList<T>();
    return list;
}

template <class T> void moveListKey(PlanPathMap<PlanList<T>>& map, const QString& from, const QString& to)
{
    PlanList<T>* list = map.find(from);
    if (!list || from == to)
        return;
    PlanList<T> moved = std::move(*list);
    map.remove(from);
    map.insert(to, std::move(moved));
}

// Records that an undo entry kept aside still name the old path; once one is back in a list of
// another plan it takes the new path, as the rehome gave every other record.
template <class T> void renamePlanPath(PlanPathMap<PlanList<T>>& map, const QString& from, const QString& to)
{
    for (auto& [key, list] : map) {
        if (!list || key == from)
            continue;
        for (T& item : *list) {
            if constexpr (std::is_same_v<T, PlanMeasurementPtr>) {
                if (item && item->planPath == from)
                    item->planPath = to;
            } else if (item.planPath == from) {
                item.planPath = to;
            }
        }
    }
}

} // namespace

PlanViewerPage::PlanViewerPage(Params params, QWidget* parent)
    : QWidget(parent), m_params(std::move(params)), m_storage(m_params.projectId)
{
    setObjectName(QStringLiteral("planViewerPage"));
    m_state.currentUserName = CurrentUser::fallbackName();
    m_state.pageOpenedAt = ZarnDateTime::nowLocal();
    setFocusPolicy(Qt::StrongFocus);
    buildLayout();

    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setTimerType(Qt::PreciseTimer);
    m_saveTimer->setInterval(saveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, [this] { saveState(); });

    connect(&m_pdfController, &PdfViewerController::changed, this, &PlanViewerPage::handlePdfViewChanged);
    installInput();
    installKeys();
    loadState();

    m_centralPullTimer = new QTimer(this);
    m_centralPullTimer->setInterval(centralPullIntervalMs);
    connect(m_centralPullTimer, &QTimer::timeout, this, [this] { pullCentralIssueUpdates(); });
    m_centralPullTimer->start();
    QTimer::singleShot(0, this, [this] { setFocus(); });
}

PlanViewerPage::~PlanViewerPage()
{
    // The application-wide key listener must not reach a page that is going away.
    delete m_keyFilter;
    m_keyFilter = nullptr;
    closeDown();
}

void PlanViewerPage::closeEvent(QCloseEvent* event)
{
    closeDown();
    QWidget::closeEvent(event);
}

void PlanViewerPage::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(slot("pv.menuRow", this));
    QWidget* toolbarSlot = slot("pv.primaryToolbar", this);
    root->addWidget(toolbarSlot);
    root->addWidget(slot("pv.toolSettings", this));

    m_screens = new QStackedWidget(this);
    root->addWidget(m_screens, 1);

    m_progress = new QWidget(m_screens);
    {
        auto* layout = new QVBoxLayout(m_progress);
        auto* bar = new QProgressBar(m_progress);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumWidth(220);
        layout->addStretch();
        layout->addWidget(bar, 0, Qt::AlignCenter);
        layout->addStretch();
    }
    m_screens->addWidget(m_progress);

    m_emptyState = new QWidget(m_screens);
    m_emptyState->setObjectName(QStringLiteral("pv.emptyState"));
    {
        auto* layout = new QVBoxLayout(m_emptyState);
        auto* open = new QPushButton(QStringLiteral("PDF-Plan öffnen"), m_emptyState);
        open->setObjectName(QStringLiteral("pv.emptyState.open"));
        connect(open, &QPushButton::clicked, this, [this] { openPdf(); });
        layout->addStretch();
        layout->addWidget(open, 0, Qt::AlignCenter);
        layout->addStretch();
    }
    m_screens->addWidget(m_emptyState);

    QWidget* tabsSlot = nullptr;
    QWidget* statusSlot = nullptr;
    m_workspace = new QWidget(m_screens);
    m_workspace->setObjectName(QStringLiteral("pv.workspace"));
    {
        auto* column = new QVBoxLayout(m_workspace);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        tabsSlot = slot("pv.documentTabs", m_workspace);
        column->addWidget(tabsSlot);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(slot("pv.leftPanel", m_workspace));
        m_pdfArea = new PdfArea(*this, m_workspace);
        row->addWidget(m_pdfArea, 1);
        m_secondaryArea = new QWidget(m_workspace);
        m_secondaryArea->setObjectName(QStringLiteral("pv.secondaryArea"));
        m_secondaryArea->setVisible(false);
        row->addWidget(m_secondaryArea, 1);
        row->addWidget(slot("pv.rightPanel", m_workspace));
        column->addLayout(row, 1);
        column->addWidget(slot("pv.bottomPanel", m_workspace));
        statusSlot = slot("pv.statusBar", m_workspace);
        column->addWidget(statusSlot);
    }
    m_screens->addWidget(m_workspace);
    m_screens->setCurrentWidget(m_progress);
    installFrame(tabsSlot, toolbarSlot, statusSlot);
}

void PlanViewerPage::refresh()
{
    if (m_closed)
        return;
    refreshScreens();
    emit refreshed();
}

void PlanViewerPage::refreshScreens()
{
    if (!m_state.loaded)
        m_screens->setCurrentWidget(m_progress);
    else if (m_state.document.openPdfPaths.isEmpty())
        m_screens->setCurrentWidget(m_emptyState);
    else
        m_screens->setCurrentWidget(m_workspace);
    m_pdfArea->rebuild();

    // The second pane of the split view.
    const QStringList& paths = m_state.document.openPdfPaths;
    m_secondaryArea->setVisible(m_state.loaded && m_state.splitViewEnabled);
    // Not isVisible(): that is false while the whole page is hidden, and the pane must still follow.
    if (!(m_state.loaded && m_state.splitViewEnabled))
        return;
    const QString key =
        paths.isEmpty() ? QString() : paths.at(std::clamp(m_state.splitViewIndex, 0, int(paths.size()) - 1));
    // The availability is part of the key, so "Erneut prüfen" in this pane shows a file found again.
    const QString paneKey = key.isEmpty() ? key : key + QLatin1Char('\n') + QString::number(int(pdfAvailability(key)));
    if (m_secondaryArea->property("pvPath").toString() == paneKey && m_secondaryArea->layout())
        return;
    m_secondaryArea->setProperty("pvPath", paneKey);
    if (QLayout* old = m_secondaryArea->layout()) {
        while (QLayoutItem* item = old->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete old;
    }
    auto* column = new QVBoxLayout(m_secondaryArea);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (key.isEmpty()) {
        column->addWidget(new QLabel(QStringLiteral("Kein Vergleichsplan geöffnet."), m_secondaryArea), 1,
                          Qt::AlignCenter);
        return;
    }
    const PlanRecord* record = m_state.document.planRecords.find(key);
    const int index = int(paths.indexOf(key));
    const QString title = record ? record->title : m_state.document.openPdfNames.value(index);
    const QString revision = record ? record->revision : QStringLiteral("A");
    auto* header = new QWidget(m_secondaryArea);
    header->setFixedHeight(28);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 0, 4, 0);
    auto* label = new QLabel(title + QStringLiteral(" · Rev. ") + revision, header);
    label->setObjectName(QStringLiteral("pv.secondary.label"));
    headerRow->addWidget(label, 1);
    auto* close = new QPushButton(QStringLiteral("×"), header);
    close->setObjectName(QStringLiteral("pv.secondary.close"));
    connect(close, &QPushButton::clicked, this, [this] {
        m_state.splitViewEnabled = false;
        refresh();
    });
    headerRow->addWidget(close);
    column->addWidget(header);
    if (pdfAvailability(key) == PdfAvailability::available) {
        auto* viewer = new PdfViewerWidget(m_secondaryArea);
        viewer->setController(&m_comparisonPdfController);
        PdfArea::followDamage(*this, *viewer, key);
        viewer->openFile(key);
        column->addWidget(viewer, 1);
    } else {
        column->addWidget(PdfArea::buildUnavailablePdfState(*this, key, pdfAvailability(key), false, m_secondaryArea),
                          1);
    }
}

// ---- Accessors ----

std::optional<QString> PlanViewerPage::activePlanPath() const
{
    const QStringList& paths = m_state.document.openPdfPaths;
    const int index = m_state.document.activePdfIndex;
    if (index < 0 || index >= paths.size())
        return std::nullopt;
    return paths.at(index);
}

MarkupList PlanViewerPage::activeMarkups()
{
    const auto path = activePlanPath();
    return path ? listFor(m_state.document.markupsByPlan, *path) : makePlanList<PlanMarkup>();
}

MeasurementList PlanViewerPage::activeMeasurements()
{
    const auto path = activePlanPath();
    return path ? listFor(m_state.document.measurementsByPlan, *path) : makePlanList<PlanMeasurementPtr>();
}

RoomList PlanViewerPage::activeRooms()
{
    const auto path = activePlanPath();
    return path ? listFor(m_state.document.roomsByPlan, *path) : makePlanList<ZarnRoom>();
}

ProjectObjectList PlanViewerPage::activeProjectObjects()
{
    const auto path = activePlanPath();
    return path ? listFor(m_state.document.projectObjectsByPlan, *path) : makePlanList<PlanProjectObject>();
}

AdjustmentList PlanViewerPage::activeAdjustments()
{
    const auto path = activePlanPath();
    return path ? listFor(m_state.document.adjustmentsByPlan, *path) : makePlanList<QuantityAdjustment>();
}

std::optional<PlanCalibration> PlanViewerPage::activeCalibration() const
{
    const auto path = activePlanPath();
    const PlanCalibration* calibration = path ? m_state.document.calibrationsByPlan.find(*path) : nullptr;
    return calibration ? std::optional(*calibration) : std::nullopt;
}

std::optional<PlanRecord> PlanViewerPage::activePlanRecord() const
{
    const auto path = activePlanPath();
    const PlanRecord* record = path ? m_state.document.planRecords.find(*path) : nullptr;
    return record ? std::optional(*record) : std::nullopt;
}

QString PlanViewerPage::activeSelectedScale() const
{
    const auto path = activePlanPath();
    const QString* scale = path ? m_state.document.selectedScaleByPlan.find(*path) : nullptr;
    return scale ? *scale : QStringLiteral("1:100");
}

double PlanViewerPage::scaleFactor() const
{
    const auto path = activePlanPath();
    const double* calibrated = path ? m_state.document.calibratedScaleByPlan.find(*path) : nullptr;
    return CalibrationService::resolveScaleFactor(calibrated ? std::optional(*calibrated) : std::nullopt,
                                                  activeSelectedScale());
}

PlanMeasurementPtr PlanViewerPage::selectedMeasurement()
{
    if (!m_state.selectedMeasurementId)
        return nullptr;
    for (const PlanMeasurementPtr& m : *activeMeasurements())
        if (m && m->id == *m_state.selectedMeasurementId)
            return m;
    return nullptr;
}

std::optional<ZarnRoom> PlanViewerPage::selectedRoom()
{
    if (!m_state.selectedRoomId)
        return std::nullopt;
    for (const ZarnRoom& room : *activeRooms())
        if (room.id == *m_state.selectedRoomId)
            return room;
    return std::nullopt;
}

std::optional<PlanProjectObject> PlanViewerPage::selectedProjectObject()
{
    if (!m_state.selectedObjectId)
        return std::nullopt;
    for (const PlanProjectObject& object : *activeProjectObjects())
        if (object.id == *m_state.selectedObjectId)
            return object;
    return std::nullopt;
}

std::vector<PlanProjectObject> PlanViewerPage::allProjectObjects() const
{
    std::vector<PlanProjectObject> all;
    for (const auto& [path, list] : m_state.document.projectObjectsByPlan)
        if (list)
            all.insert(all.end(), list->begin(), list->end());
    return all;
}

QString PlanViewerPage::objectDisplayId(const PlanProjectObject& object) const
{
    return ProjectObjectService::displayId(object, allProjectObjects());
}

QString PlanViewerPage::formatDate(const std::optional<ZarnDateTime>& date)
{
    if (!date)
        return QStringLiteral("—");
    const QDate day = date->date();
    return QStringLiteral("%1.%2.%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year());
}

// ---- View of the active plan ----

void PlanViewerPage::captureActiveViewState()
{
    const auto path = activePlanPath();
    if (!path || !m_pdfController.isReady())
        return;
    const double zoom = m_pdfController.zoom();
    const std::optional<QPointF> center = m_pdfController.centerPosition();
    if (!std::isfinite(zoom) || zoom <= 0 || !center || !std::isfinite(center->x()) || !std::isfinite(center->y()))
        return;
    m_state.document.zoomByPlan.insert(*path, zoom);
    m_state.document.centerByPlan.insert(*path, *center);
}

void PlanViewerPage::restoreActiveViewState()
{
    const auto path = activePlanPath();
    if (!path) {
        m_state.restoringView = false;
        return;
    }
    m_state.restoringView = true;
    const int generation = ++m_state.viewRestoreGeneration;
    const double* zoom = m_state.document.zoomByPlan.find(*path);
    const QPointF* center = m_state.document.centerByPlan.find(*path);
    const QPointer<PlanViewerPage> self(this);
    auto current = [self, generation, path = *path] {
        return self && !self->m_closed && self->m_state.viewRestoreGeneration == generation &&
               self->activePlanPath() == path;
    };
    if (!zoom || !center) {
        QTimer::singleShot(250, this, [this, current] {
            if (current())
                m_state.restoringView = false;
        });
        return;
    }
    // Tries after 80, 160, 350 and 700 ms; the viewer's first layout must not win over the stored view.
    struct Attempt {
        static void after(PlanViewerPage* page, std::function<bool()> current, double zoom, QPointF center, int step)
        {
            static constexpr int waits[] = {80, 160, 350, 700};
            if (step >= 4) {
                if (current())
                    page->m_state.restoringView = false;
                return;
            }
            QTimer::singleShot(waits[step], page, [page, current, zoom, center, step] {
                if (!current())
                    return;
                if (page->m_pdfController.isReady()) {
                    page->m_pdfController.showPoint(center, zoom, 200);
                    page->m_state.restoringView = false;
                    return;
                }
                after(page, current, zoom, center, step + 1);
            });
        }
    };
    Attempt::after(this, current, *zoom, *center, 0);
}

void PlanViewerPage::holdViewForRestore()
{
    // A viewer made by this rebuild reports its first layout at once; that layout must not be
    // stored over the plan's view before the restore re-applies it.
    m_state.restoringView = true;
    refresh();
}

void PlanViewerPage::handlePdfViewChanged()
{
    if (!m_state.loaded || m_state.restoringView)
        return;
    captureActiveViewState();
    syncOverlayView();
    scheduleSave();
}

void PlanViewerPage::syncOverlayView()
{
    if (!m_state.revisionOverlayEnabled || !m_pdfController.isReady() || !m_comparisonPdfController.isReady())
        return;
    if (const std::optional<QPointF> center = m_pdfController.centerPosition())
        m_comparisonPdfController.showPoint(*center, m_pdfController.zoom(), 0);
}

// ---- Opening and closing plans ----

void PlanViewerPage::clearInProgressMeasurement()
{
    m_state.lengthStart.reset();
    m_state.lengthEnd.reset();
    m_state.lengthValue.reset();
    m_state.polygonPoints.clear();
    m_state.calibrationStart.reset();
    m_state.calibrationEnd.reset();
}

void PlanViewerPage::addPlanEntries(const QString& path, const QString& name, const PlanRecord& record)
{
    PlanStateDocument& doc = m_state.document;
    doc.openPdfPaths.append(path);
    doc.openPdfNames.append(name);
    doc.activePdfIndex = int(doc.openPdfPaths.size()) - 1;
    listFor(doc.measurementsByPlan, path);
    listFor(doc.markupsByPlan, path);
    listFor(doc.adjustmentsByPlan, path);
    listFor(doc.projectObjectsByPlan, path);
    listFor(doc.roomsByPlan, path);
    if (!doc.selectedScaleByPlan.contains(path))
        doc.selectedScaleByPlan.insert(path, QStringLiteral("1:100"));
    if (!doc.planRecords.contains(path))
        doc.planRecords.insert(path, record);
    clearInProgressMeasurement();
}

void PlanViewerPage::openPdf()
{
    FileDialogRequest request;
    request.allowedExtensions = {QStringLiteral("pdf")};
    request.parent = this;
    const std::optional<QString> chosen = FileDialogService::instance()->pickFile(request);
    if (!chosen || chosen->isEmpty() || m_closed)
        return;
    const QString path = *chosen;
    const QString name = QFileInfo(path).fileName();
    captureActiveViewState();
    PlanRecord record;
    record.id = QString::number(ZarnIdFactory::uniqueMicros());
    record.path = path;
    record.projectId = m_params.projectId;
    record.fileName = name;
    record.title = titleOf(name);
    record.updatedAt = ZarnDateTime::nowLocal();
    addPlanEntries(path, name, record);
    holdViewForRestore();
    restoreActiveViewState();
    scheduleSave();
}

void PlanViewerPage::openPdfFromPath(const QString& path, const std::optional<QString>& name,
                                     const std::optional<QString>& planId, const std::optional<QString>& projectId,
                                     const std::optional<QString>& revision, const std::optional<QString>& revisionId)
{
    std::vector<PlanRecord> records;
    for (const auto& [key, record] : m_state.document.planRecords)
        records.push_back(record);
    if (const std::optional<QString> former = PlanIdentity::movedFrom(records, path, projectId, revisionId))
        rehomePlan(*former, path);

    if (m_state.document.openPdfPaths.contains(path)) {
        applyStablePlanIdentity(path, planId, projectId, revision, revisionId);
        activatePdfIndex(int(m_state.document.openPdfPaths.indexOf(path)));
        return;
    }
    captureActiveViewState();
    const QString display = given(name) ? *name : lastPathSegment(path);
    PlanRecord record;
    record.id = QString::number(ZarnIdFactory::uniqueMicros());
    record.path = path;
    record.projectId = projectId.value_or(QString());
    record.planId = planId.value_or(QString());
    record.revisionId = revisionId.value_or(QString());
    record.fileName = display;
    record.title = titleOf(display);
    record.revision = revision && !revision->trimmed().isEmpty() ? revision->trimmed() : QStringLiteral("A");
    record.updatedAt = ZarnDateTime::nowLocal();
    addPlanEntries(path, display, record);
    holdViewForRestore();
    applyStablePlanIdentity(path, planId, projectId, revision, revisionId);
    restoreActiveViewState();
    scheduleSave();
}

void PlanViewerPage::openProjectPlan()
{
    if (!m_params.choosePlan) {
        openPdf();
        return;
    }
    const QPointer<PlanViewerPage> self(this);
    m_params.choosePlan([self](std::optional<ProjectPlanOpenRequest> answer) {
        if (!self || self->m_closed || !answer || answer->pdfPath.trimmed().isEmpty())
            return;
        self->openPdfFromPath(answer->pdfPath, answer->label, answer->planId, answer->projectId, answer->revision,
                              answer->revisionId);
    });
}

void PlanViewerPage::openInitialPdf()
{
    if (m_closed || !m_params.initialPdfPath || m_params.initialPdfPath->trimmed().isEmpty())
        return;
    openPdfFromPath(*m_params.initialPdfPath, m_params.initialPdfName, m_params.planId, m_params.planProjectId,
                    m_params.revisionLabel, m_params.revisionId);
}

void PlanViewerPage::activatePdfIndex(int index)
{
    PlanStateDocument& doc = m_state.document;
    if (index < 0 || index >= doc.openPdfPaths.size() || index == doc.activePdfIndex)
        return;
    captureActiveViewState();
    doc.activePdfIndex = index;
    m_state.selectedMeasurementId.reset();
    m_state.selectedObjectId.reset();
    m_state.selectedRoomId.reset();
    m_state.roomTracing = false;
    m_state.roomAutoDetect = false;
    m_state.tracePoints.clear();
    m_state.retraceRoomId.reset();
    clearInProgressMeasurement();
    holdViewForRestore();
    restoreActiveViewState();
    scheduleSave();
}

void PlanViewerPage::closePlan(int index)
{
    PlanStateDocument& doc = m_state.document;
    if (index < 0 || index >= doc.openPdfPaths.size())
        return;
    captureActiveViewState();
    doc.openPdfPaths.removeAt(index);
    if (index < doc.openPdfNames.size())
        doc.openPdfNames.removeAt(index);
    const int n = int(doc.openPdfPaths.size());
    if (n == 0)
        doc.activePdfIndex = -1;
    else if (doc.activePdfIndex >= n)
        doc.activePdfIndex = n - 1;
    else if (index < doc.activePdfIndex)
        --doc.activePdfIndex;
    m_state.selectedMeasurementId.reset();
    clearInProgressMeasurement();
    holdViewForRestore();
    restoreActiveViewState();
    scheduleSave();
}

void PlanViewerPage::applyStablePlanIdentity(const QString& path, const std::optional<QString>& planId,
                                             const std::optional<QString>& projectId,
                                             const std::optional<QString>& revision,
                                             const std::optional<QString>& revisionId)
{
    PlanRecord* record = m_state.document.planRecords.find(path);
    if (!record)
        return;
    bool changed = false;
    auto take = [&changed](QString& field, const std::optional<QString>& value) {
        if (given(value) && *value != field) {
            field = *value;
            changed = true;
        }
    };
    take(record->projectId, projectId);
    take(record->planId, planId);
    take(record->revisionId, revisionId);
    if (revision && !revision->trimmed().isEmpty() && revision->trimmed() != record->revision) {
        record->revision = revision->trimmed();
        changed = true;
    }
    if (changed)
        scheduleSave();
}

void PlanViewerPage::rehomePlan(const QString& oldPath, const QString& newPath)
{
    const ordered_json moved = PlanIdentity::rehome(currentProjectStateData(), {{oldPath, newPath}});
    // The plan's list objects go with it, so undo entries and drags on them still act on its records.
    PlanStateDocument& doc = m_state.document;
    const auto moveLists = [&doc](const QString& from, const QString& to) {
        moveListKey(doc.measurementsByPlan, from, to);
        moveListKey(doc.localScaleRegionsByPlan, from, to);
        moveListKey(doc.markupsByPlan, from, to);
        moveListKey(doc.adjustmentsByPlan, from, to);
        moveListKey(doc.projectObjectsByPlan, from, to);
        moveListKey(doc.roomsByPlan, from, to);
    };
    moveLists(oldPath, newPath);
    try {
        applyStateData(moved);
        m_state.restoringView = false;
    } catch (const std::exception&) {
        moveLists(newPath, oldPath);
        ErrorLog::info(QStringLiteral("ZARNOVA Plan konnte nicht umgezogen werden: ") +
                       ErrorLog::describe(std::current_exception()));
        return;
    }
    PlanViewerPageState* state = &m_state;
    const auto renamed = [state, oldPath, newPath] {
        PlanStateDocument& d = state->document;
        renamePlanPath(d.measurementsByPlan, oldPath, newPath);
        renamePlanPath(d.markupsByPlan, oldPath, newPath);
        renamePlanPath(d.roomsByPlan, oldPath, newPath);
        renamePlanPath(d.projectObjectsByPlan, oldPath, newPath);
    };
    for (std::vector<PlanHistoryEntry>* stack : {&m_state.undoStack, &m_state.redoStack}) {
        for (PlanHistoryEntry& entry : *stack) {
            for (std::function<void()>* action : {&entry.undo, &entry.redo}) {
                if (*action)
                    *action = [inner = std::move(*action), renamed] {
                        inner();
                        renamed();
                    };
            }
        }
    }
    scheduleSave();
    if (!m_closed)
        showSnack(QStringLiteral("Plan wurde an einem neuen Ort gefunden – Messungen, Räume, Markups und Vorgänge "
                                 "wurden übernommen."));
}

// ---- Availability ----

PdfAvailability PlanViewerPage::testPdfFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return PdfAvailability::missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PdfAvailability::unreadable;
    constexpr qint64 window = 262144;
    const qint64 length = file.size();
    const qint64 start = length > window ? length - window : 0;
    if (!file.seek(start))
        return PdfAvailability::unreadable;
    const QByteArray tail = file.read(length - start);
    if (tail.size() != length - start)
        return PdfAvailability::unreadable;
    return tail.contains(QByteArrayLiteral("/Encrypt")) ? PdfAvailability::encrypted : PdfAvailability::available;
}

PdfAvailability PlanViewerPage::pdfAvailability(const QString& path)
{
    const auto it = m_state.availabilityByPath.constFind(path);
    if (it != m_state.availabilityByPath.constEnd())
        return *it;
    const PdfAvailability availability = testPdfFile(path);
    if (availability == PdfAvailability::missing)
        fetchFromCloud(path);
    m_state.availabilityByPath.insert(path, availability);
    return availability;
}

void PlanViewerPage::recheckPdf(const QString& path)
{
    m_state.availabilityByPath.remove(path);
    refresh();
}

void PlanViewerPage::markPdfDamaged(const QString& path)
{
    ErrorLog::error(QStringLiteral("Planviewer: „%1“ ließ sich nicht in der Zeitgrenze zeichnen und wird als "
                                   "beschädigt angezeigt.")
                        .arg(path));
    m_state.availabilityByPath.insert(path, PdfAvailability::unreadable);
    refresh();
}

void PlanViewerPage::reloadPdfViewer()
{
    ++m_state.pdfViewerGeneration;
    refresh();
}

// ---- State document ----

ordered_json PlanViewerPage::currentProjectStateData()
{
    captureActiveViewState();
    return m_state.document.toJson();
}

int PlanViewerPage::applyStateData(const ordered_json& document)
{
    const int migrated = m_state.document.apply(document);
    m_state.loaded = true;
    holdViewForRestore();
    return migrated;
}
