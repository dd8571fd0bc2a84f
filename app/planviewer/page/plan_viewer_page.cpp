/*
 * Builds the plan viewer's widgets and links the user with the session, which holds the state and
 * the controllers. Changes come in through follow, which either repaints the plan's layers or lets
 * refreshScreens choose the visible screen and update the split view's second pane. Pointer events
 * from the plan area and keys from an application-wide filter go the other way, to the session's
 * input router. When the session needs an answer from the user, it calls the page back as its
 * host, and the page opens the matching dialog. The widgets hold references into the session, so
 * they must be gone before it is destroyed.
 */
#include "planviewer/page/plan_viewer_page.h"

#include "core/platform/titled_file_picker.h"
#include "core/ui/zarn_page_scaffold.h"
#include "core/ui/zarn_snack_bar.h"
#include "planviewer/controls/measurement_dialogs.h"
#include "planviewer/controls/modal_dialog.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/controls/plan_document_tabs.h"
#include "planviewer/controls/plan_status_bar.h"
#include "planviewer/controls/plan_tool_settings_bar.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/lv/lv_position_dialog.h"
#include "planviewer/lv/performance_book_manager_dialog.h"
#include "planviewer/lv/quantity_adjustment_dialog.h"
#include "planviewer/lv/quantity_lv_assign_dialog.h"
#include "planviewer/lv/quantity_tool_dialog.h"
#include "planviewer/markups/lv_assign_dialog.h"
#include "planviewer/markups/markup_text_dialog.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/measurements/area_extras_widget.h"
#include "planviewer/page/pdf_area.h"
#include "planviewer/page/plan_export_dialog.h"
#include "planviewer/page/plan_info_dialogs.h"
#include "planviewer/page/plan_input_router.h"
#include "planviewer/page/plan_menu_row.h"
#include "planviewer/page/plan_side_panels.h"
#include "planviewer/page/plan_toolbar.h"
#include "planviewer/page/plan_tools_drawer.h"
#include "planviewer/page/plan_viewer_workspace_widget.h"
#include "planviewer/page/project_standard_dialogs.h"
#include "planviewer/page/quantity_panel_widget.h"
#include "planviewer/page/title_block_scale_dialog.h"
#include "planviewer/page/tool_name_dialog.h"
#include "planviewer/project_objects/project_object_dialogs.h"
#include "planviewer/revisions/revision_comparison_widget.h"
#include "planviewer/revisions/revision_link_dialog.h"
#include "planviewer/rooms/door_schedule_dialog.h"
#include "planviewer/rooms/room_dialog.h"
#include "planviewer/rooms/room_finish_dialog.h"
#include "planviewer/rooms/room_lv_dialog.h"
#include "planviewer/rooms/room_opening_dialogs.h"
#include "planviewer/rooms/room_stamp_review_dialog.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Placeholders for the toolbar, sidebars, inspector, bottom panel and status bar, which fill
// them when they exist.
QWidget* slot(const char* name, QWidget* parent)
{
    // Starts hidden, so a slot that is never filled takes no room in its layout; fillSlot shows
    // it.
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setVisible(false);
    return widget;
}

// Makes the content fill the whole slot and shows the slot. It may run once per slot, because a
// widget takes just one layout.
void fillSlot(QWidget* slot, QWidget* content)
{
    if (!slot)
        return;
    auto* layout = new QHBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    slot->show();
}

bool isSpace(const QKeyEvent* event)
{
    // The text is compared as well, so an event that types a blank under another key code counts
    // as a space.
    return event->key() == Qt::Key_Space || event->text() == QLatin1String(" ");
}

// Tells whether typing into the widget is meant as text. Text edits count unless they are
// read-only, so the plan's keys keep working while a read-only one has the focus; line edits and
// spin boxes count in either case.
bool isEditableText(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        return !edit->isReadOnly();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return !edit->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

bool focusInTextField()
{
    // Walks up the parents because the focus may lie on an inner part of a field and not on the
    // field itself.
    for (const QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        if (isEditableText(widget))
            return true;
    return false;
}

// Whether a key belongs to the page: always, unless it was typed in a window (or a dialog over
// one) that shows another plan viewer page, so two open viewers do not both act on one key.
bool keyIsFor(const PlanViewerPage& page, QObject* receiver)
{
    // The focus widget is the best sign of where a key was typed, then the active window, then the
    // receiver. The receiver may be a window object that is no widget; the cast then gives null,
    // and a key without any origin is accepted.
    const QWidget* from = QApplication::focusWidget();
    if (!from)
        from = QApplication::activeWindow();
    if (!from)
        from = qobject_cast<const QWidget*>(receiver);
    if (!from)
        return true;
    const QWidget* own = page.window();
    bool otherPage = false;
    // Climbs from a window to the window that owns it. A dialog over this page leads from the
    // dialog to the page's own window and counts as its own. A window chain without any plan
    // viewer page leaves otherPage false, so the key is taken as well.
    for (const QWidget* window = from->window(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (window == own)
            return true;
        otherPage =
            otherPage || qobject_cast<const PlanViewerPage*>(window) || window->findChild<const PlanViewerPage*>();
    }
    return !otherPage;
}

// Listens to every key of the application on the page's behalf. A key the page does not handle
// travels on to its receiver, and Qt shows it to this filter again for every parent it is passed
// to; the filter looks at each key event only once.
class PlanKeyFilter : public QObject {
public:
    // Listens on the application object, so it sees keys whichever widget has the focus. The
    // filter has no parent; the page's destructor deletes it.
    explicit PlanKeyFilter(PlanViewerPage& page) : m_page(page) { qApp->installEventFilter(this); }
    ~PlanKeyFilter() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        // The filter stays installed while the page is hidden, so a hidden page has to turn keys
        // away here.
        if (!m_page.isVisible() || !keyIsFor(m_page, watched))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::ShortcutOverride) {
            // Keys of the plan win over shortcuts of menus and buttons; the key press follows.
            if (focusInTextField() || !m_page.session().input().claimsKey(key))
                return false;
            // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary KeyPress
            // instead of firing a shortcut. That press comes through this filter again and then
            // reaches handleGlobalKeyEvent.
            event->accept();
            return true;
        }
        if (isRepeatDelivery(key))
            return false;
        return m_page.handleGlobalKeyEvent(key);
    }

private:
    // Compares the key with the last one seen. The address alone is not enough, since a later
    // event can be created at the same place in memory. A press handed from a button to its parent
    // matches in all five values and is skipped; the release that follows differs in its type and
    // is new.
    bool isRepeatDelivery(const QKeyEvent* key)
    {
        const Seen seen{key, key->type(), key->key(), key->timestamp(), key->isAutoRepeat()};
        if (seen == m_last)
            return true;
        m_last = seen;
        return false;
    }

    struct Seen {
        // Kept only as an address to compare. The event may be gone by the time the next key
        // arrives, so it must not be dereferenced.
        const QKeyEvent* event = nullptr;
        QEvent::Type type = QEvent::None;
        int key = 0;
        quint64 timestamp = 0;
        bool autoRepeat = false;
        bool operator==(const Seen&) const = default;
    };

    PlanViewerPage& m_page;
    Seen m_last;
};

} // namespace

// The order of the steps matters. The widgets must exist before the change signal is connected,
// because follow uses them without null checks, and the signal must be connected before start(),
// so that changes reported during the start reach the page.
PlanViewerPage::PlanViewerPage(Params params, QWidget* parent)
    : QWidget(parent), m_session(std::make_unique<PlanViewerSession>(std::move(params)))
{
    setObjectName(QStringLiteral("planViewerPage"));
    setFocusPolicy(Qt::StrongFocus);
    m_session->setHost(this);
    buildLayout();
    connect(m_session.get(), &PlanViewerSession::changed, this, &PlanViewerPage::follow);
    installInput();
    m_keyFilter = new PlanKeyFilter(*this);
    m_session->start();
    // Waits for the event loop, so the caller can first place and show the new page. With the page
    // as context object the call is dropped if the page is destroyed before that.
    QTimer::singleShot(0, this, [this] { setFocus(); });
}

PlanViewerPage::~PlanViewerPage()
{
    // The application-wide key listener must not reach a page that is going away.
    delete m_keyFilter;
    m_keyFilter = nullptr;
    // Closing down comes while the widgets still exist and the page is still the host. Only then
    // is the host cleared, so the session does not call a page that is being taken apart. The loop
    // below is needed because m_session is a member and would be destroyed before QWidget's own
    // destructor removes the children.
    m_session->closeDown();
    m_session->setHost(nullptr);
    // The widgets observe the session and hold its controllers: they go before it.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
}

void PlanViewerPage::closeEvent(QCloseEvent* event)
{
    // Closing a widget normally just hides it, so the session is closed down here and not left to
    // the destructor. The destructor calls closeDown again, which must therefore bear a second
    // call.
    m_session->closeDown();
    QWidget::closeEvent(event);
}

// Stacks the menu row, the tool row and the tool settings above m_screens, which takes the
// remaining height. m_screens holds three screens: the busy bar, the empty state and the
// workspace. The tabs, side panels, bottom panel and status line lie inside the workspace and so
// appear only together with it.
void PlanViewerPage::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    QWidget* menuSlot = slot("pv.menuRow", this);
    root->addWidget(menuSlot);
    fillSlot(menuSlot, new PlanMenuRow(m_session->menu(), menuSlot));
    QWidget* toolbarSlot = slot("pv.primaryToolbar", this);
    root->addWidget(toolbarSlot);
    QWidget* settingsSlot = slot("pv.toolSettings", this);
    root->addWidget(settingsSlot);
    // The bar shows its controls after the tool, the armed kind and the selection.
    fillSlot(settingsSlot, toolSettingsBar(*m_session, settingsSlot));

    m_screens = new QStackedWidget(this);
    root->addWidget(m_screens, 1);

    m_progress = new QWidget(m_screens);
    {
        auto* layout = new QVBoxLayout(m_progress);
        auto* bar = new QProgressBar(m_progress);
        // An empty range makes the bar a busy indicator without a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumWidth(220);
        layout->addStretch();
        layout->addWidget(bar, 0, Qt::AlignCenter);
        layout->addStretch();
    }
    m_screens->addWidget(m_progress);

    m_emptyState = new PlanViewerEmptyState(*m_session, m_screens);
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
        using Side = PlanViewerSidePanelHost::Side;
        row->addWidget(new PlanViewerSidePanelHost(*m_session, Side::left, {}, m_workspace));
        // The plan area lies in the revision comparison, which shows over it or in its place.
        PlanViewerSession* session = m_session.get();
        // The functions capture the plain session pointer. It stays valid for them because the
        // page's destructor deletes the widgets before the session goes.
        RevisionComparisonWidget::Viewers viewers{
            session->pdfController(),
            session->comparisonPdfController(),
            [session](const QString& path) { return session->pdfAvailability(path); },
            [session](const QString& path, PdfAvailability availability, QWidget* parent) {
                return PdfArea::buildUnavailablePdfState(*session, path, availability, false, parent);
            },
            [session](PdfViewerWidget& viewer, const QString& path) { PdfArea::followDamage(*session, viewer, path); },
            [session] { session->syncOverlayView(); }};
        auto* mainArea =
            new RevisionComparisonWidget(session->revisions(), session->model(), std::move(viewers), m_workspace);
        // The comparison widget has to be made first, since it is the plan area's parent.
        m_pdfArea = new PdfArea(*m_session, mainArea);
        mainArea->setPlanArea(m_pdfArea);
        row->addWidget(mainArea, 1);
        m_splitDivider = new PlanViewerSplitDivider(m_workspace);
        m_splitDivider->setVisible(false);
        row->addWidget(m_splitDivider);
        m_secondaryArea = new QWidget(m_workspace);
        m_secondaryArea->setObjectName(QStringLiteral("pv.secondaryArea"));
        m_secondaryArea->setVisible(false);
        // The same stretch as the main area, so the two share the width evenly in a split view.
        // While hidden the pane takes no width.
        row->addWidget(m_secondaryArea, 1);
        // The right host gets a function that makes the extra widgets for an area measurement; the
        // left one above gets an empty function.
        row->addWidget(new PlanViewerSidePanelHost(
            *m_session, Side::right,
            [this](const AreaMeasurement& area, QWidget* parent) { return areaExtras(area, parent); }, m_workspace));
        column->addLayout(row, 1);
        m_bottomPanel = slot("pv.bottomPanel", m_workspace);
        column->addWidget(m_bottomPanel);
        statusSlot = slot("pv.statusBar", m_workspace);
        column->addWidget(statusSlot);
    }
    m_screens->addWidget(m_workspace);
    // The busy bar stays until refreshScreens finds the state loaded. installFrame comes last
    // because it needs the slots and m_bottomPanel, and because the drawer and the snack bar it
    // makes must be younger than m_screens to lie above it.
    m_screens->setCurrentWidget(m_progress);
    installFrame(tabsSlot, toolbarSlot, statusSlot);
}

// The four functions are matched by position: assign the screenshot, delete the media, save the
// tool, change the drawing style. They hold references to the session and its markup controller,
// so the bar must not outlive the session.
PlanToolSettingsBar* PlanViewerPage::toolSettingsBar(PlanViewerSession& session, QWidget* parent)
{
    PlanMarkupController& markups = session.markups();
    return new PlanToolSettingsBar(
        session.model(),
        {[&markups] { markups.assignSelectedScreenshotToLv(); }, [&markups] { markups.deleteSelectedMedia(); },
         [&session] { session.saveCurrentAsTool(); },
         [&session](const std::function<void(PlanViewerPageState&)>& change) { session.changeDrawingStyle(change); }},
        parent);
}

// The functions are matched by position: activate, close, open. The first two have the same
// signature, so swapping them would still compile.
PlanDocumentTabs::Plans PlanViewerPage::planTabs(PlanViewerSession& session)
{
    return {[&session](int index) { session.activatePdfIndex(index); },
            [&session](int index) { session.closePlan(index); }, [&session] { session.openProjectPlan(); }};
}

void PlanViewerPage::installFrame(QWidget* tabsSlot, QWidget* toolbarSlot, QWidget* statusSlot)
{
    PlanViewerSession* session = m_session.get();
    if (tabsSlot)
        fillSlot(tabsSlot, new PlanDocumentTabs(session->navigation(), session->model(), planTabs(*session), tabsSlot));
    if (toolbarSlot)
        fillSlot(toolbarSlot, new PlanToolbar(*m_session, toolbarSlot));
    if (statusSlot)
        fillSlot(statusSlot,
                 new PlanStatusBar(m_session->model(), m_session->scale(), m_session->pdfController(), statusSlot));
    if (m_bottomPanel) {
        // A low window scrolls the panel rather than pushing the status line off the page.
        QScrollArea* room = ZarnPageScaffold::contentRoom(QStringLiteral("pv.bottomPanel.room"), m_bottomPanel);
        room->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        room->setWidget(new QuantityPanelWidget(*m_session, room));
        fillSlot(m_bottomPanel, room);
        // fillSlot has just shown the panel, so the document's own choice must be applied after
        // it.
        m_bottomPanel->setVisible(m_session->document().data().bottomPanelVisible);
    }
    // Over the right edge of the whole page while it is open; under the snack bar.
    new PlanToolsDrawer(m_session->menu(), m_session->exports(), m_session->model(), this);
    // Made last, so it lies over the page's other children.
    m_snack = new ZarnSnackBar(this);
    m_snack->setObjectName(QStringLiteral("pv.snack"));
}

// Needs the plan area that buildLayout made. Qt reports a double click as press, release, double
// click, release, so the press passed on in the last handler gives the second release its partner.
void PlanViewerPage::installInput()
{
    m_pdfArea->onPointerDown = [this](QMouseEvent* event) { m_session->input().onPointerDown(event); };
    m_pdfArea->onPointerMove = [this](QMouseEvent* event) { m_session->input().onPointerMove(event); };
    m_pdfArea->onPointerUp = [this](QMouseEvent*) { m_session->input().onPointerUp(); };
    m_pdfArea->onDoubleClick = [this](QMouseEvent* event) {
        // The second press of a double click is a press of its own before the double tap.
        m_session->input().onPointerDown(event);
        m_session->input().handlePlanDoubleTap();
    };
}

void PlanViewerPage::follow(PlanChanges changes)
{
    // What only the layers show repaints them; everything else rebuilds the screen.
    const PlanChanges layersOnly = PlanChange::selection | PlanChange::drawing | PlanChange::measurements |
                                   PlanChange::markups | PlanChange::rooms | PlanChange::projectObjects |
                                   PlanChange::saveState;
    // The revision comparison follows its own detection.
    if (changes == PlanChanges(PlanChange::revisions))
        return;
    // A change of the selection alone leaves nothing after the mask and repaints the layers.
    // Selection together with a tool change leaves the tool bit and refreshes the screens.
    // Revisions alone have returned above, but combined with another kind they refresh the screens
    // too.
    if (changes & ~layersOnly)
        refreshScreens();
    else
        m_pdfArea->repaintLayers(changes);
}

// Picks the screen, rebuilds the plan area and then brings the second pane in line with the state.
// The pane is built anew only when its key has changed, so unrelated changes do not open its file
// again.
void PlanViewerPage::refreshScreens()
{
    const PlanViewerPageState& m_state = m_session->state();
    // Asked first, because an empty list of plans means "no plan open" only once the state is
    // loaded.
    if (!m_state.loaded)
        m_screens->setCurrentWidget(m_progress);
    else if (m_session->document().data().openPdfPaths.isEmpty())
        m_screens->setCurrentWidget(m_emptyState);
    else
        m_screens->setCurrentWidget(m_workspace);
    m_pdfArea->rebuild();
    m_bottomPanel->setVisible(m_session->document().data().bottomPanelVisible);

    // The second pane of the split view.
    const QStringList& paths = m_session->document().data().openPdfPaths;
    // A revision overlay takes the main area: no second pane then.
    const bool splitShown = m_state.loaded && m_session->navigation().splitViewShown();
    m_secondaryArea->setVisible(splitShown);
    m_splitDivider->setVisible(splitShown);
    // Not isVisible(): that is false while the whole page is hidden, and the pane must still follow.
    if (!splitShown)
        return;
    // The index may be out of date after plans were closed: with three plans open an index of 5
    // becomes 2 and -1 becomes 0. The empty list must be ruled out first, since the upper bound
    // would be -1 and std::clamp needs bounds in order.
    const QString key =
        paths.isEmpty() ? QString() : paths.at(std::clamp(m_state.splitViewIndex, 0, int(paths.size()) - 1));
    // The availability is part of the key, so "Erneut prüfen" in this pane shows a file found again.
    // So are the header's title and revision, which the plan information may change.
    QString paneKey;
    // For a plan with a record the key has four parts on separate lines: path, availability as a
    // number, title and revision. Without a record it has the first two, and without a plan it
    // stays empty.
    if (!key.isEmpty()) {
        QStringList parts{key, QString::number(int(m_session->pdfAvailability(key)))};
        if (const PlanRecord* keyRecord = m_session->document().data().planRecords.find(key))
            parts << keyRecord->title << keyRecord->revision;
        paneKey = parts.join(QLatin1Char('\n'));
    }
    // The layout is tested too because a new pane has no "pvPath" yet. That reads as an empty
    // string and equals the key for "no plan", so without the test the pane would never get its
    // message.
    if (m_secondaryArea->property("pvPath").toString() == paneKey && m_secondaryArea->layout()) {
        // The revision comparison may have had the controller meanwhile.
        if (auto* viewer = m_secondaryArea->findChild<PdfViewerWidget*>())
            viewer->setController(&m_session->comparisonPdfController());
        return;
    }
    m_secondaryArea->setProperty("pvPath", paneKey);
    // The old layout must be deleted before the new one can be installed on the same widget.
    // Deleting a layout does not delete the widgets it arranges, so they go one by one; items
    // without a widget give null, which delete ignores.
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
    const PlanRecord* record = m_session->document().data().planRecords.find(key);
    const int index = int(paths.indexOf(key));
    // A plan without a record takes its title from the list of open names, which is read at the
    // plan's place in the path list. If that list is shorter, value() gives an empty title. The
    // revision then falls back to "A".
    const QString title = record ? record->title : m_session->document().data().openPdfNames.value(index);
    const QString revision = record ? record->revision : QStringLiteral("A");
    auto* header = new QWidget(m_secondaryArea);
    header->setFixedHeight(28);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 0, 4, 0);
    auto* label = new QLabel(title + QStringLiteral(" · Rev. ") + revision, header);
    label->setObjectName(QStringLiteral("pv.secondary.label"));
    headerRow->addWidget(label, 1);
    auto* swap = new QPushButton(QStringLiteral("⇄"), header);
    swap->setObjectName(QStringLiteral("pv.secondary.swap"));
    swap->setToolTip(QStringLiteral("Anderen Plan wählen"));
    // Queued: the dialog's choice rebuilds this header, which holds the button.
    connect(
        swap, &QPushButton::clicked, this, [this] { m_session->navigation().chooseSplitView(); }, Qt::QueuedConnection);
    headerRow->addWidget(swap);
    auto* close = new QPushButton(QStringLiteral("×"), header);
    close->setObjectName(QStringLiteral("pv.secondary.close"));
    // Connected directly, unlike the swap button. Once the split view is no longer shown,
    // refreshScreens hides the pane and returns before it takes the header apart, so the clicked
    // button stays alive.
    connect(close, &QPushButton::clicked, this, [this] { m_session->navigation().closeSplitView(); });
    headerRow->addWidget(close);
    column->addWidget(header);
    // The viewer runs on the comparison controller, not on the one of the main plan area. The
    // availability is part of the pane's key, so a file that appears or vanishes switches between
    // the two branches at the next refresh.
    if (m_session->pdfAvailability(key) == PdfAvailability::available) {
        auto* viewer = new PdfViewerWidget(m_secondaryArea);
        viewer->setController(&m_session->comparisonPdfController());
        PdfArea::followDamage(*m_session, *viewer, key);
        viewer->openFile(key);
        column->addWidget(viewer, 1);
    } else {
        column->addWidget(
            PdfArea::buildUnavailablePdfState(*m_session, key, m_session->pdfAvailability(key), false, m_secondaryArea),
            1);
    }
}

// ---- Questions of the session ----

void PlanViewerPage::showSnack(const QString& text, int milliseconds)
{
    // Messages that arrive without a snack bar or after the session has closed are dropped.
    if (m_snack && !m_session->closed())
        m_snack->showText(text, milliseconds);
}

void PlanViewerPage::showActionSnack(const QString& text, int milliseconds, const QString& actionLabel,
                                     std::function<void()> onAction)
{
    // When the message is dropped, its action is dropped with it and is never called.
    if (m_snack && !m_session->closed())
        m_snack->showAction(text, milliseconds, actionLabel, std::move(onAction));
}

std::optional<QString> PlanViewerPage::askToolName(const QString& title, const QString& initialText)
{
    return ToolNameDialog::ask(this, title, initialText);
}

void PlanViewerPage::hideSnack()
{
    // Works on a closed session too, unlike showing a message.
    if (m_snack)
        m_snack->hideNow();
}

void PlanViewerPage::focusPlanArea()
{
    if (m_pdfArea)
        m_pdfArea->setFocus(Qt::OtherFocusReason);
}

std::optional<QString> PlanViewerPage::pickFile(const FileDialogRequest& request)
{
    // The request is constant, so a copy gets this page as its parent. A parent set by the caller
    // is overwritten, which ties the file dialog to the page's window.
    FileDialogRequest own = request;
    own.parent = this;
    return FileDialogService::instance()->pickFile(own);
}

std::optional<QString> PlanViewerPage::saveFile(const FileDialogRequest& request)
{
    FileDialogRequest own = request;
    own.parent = this;
    return FileDialogService::instance()->saveFile(own);
}

std::optional<double> PlanViewerPage::askReferenceLengthMeters()
{
    return MeasurementDialogs::referenceLengthMeters(this);
}

std::optional<double> PlanViewerPage::askLocalScaleDenominator()
{
    return MeasurementDialogs::localScaleDenominator(this);
}

std::optional<QString> PlanViewerPage::askText(const QString& title, const QString& label, const QString& text)
{
    auto* dialog = new QInputDialog(this);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setTextValue(text);
    dialog->setOkButtonText(QStringLiteral("Übernehmen"));
    dialog->setCancelButtonText(QStringLiteral("Abbrechen"));
    // The reader puts even an empty text into a filled optional, so the caller can tell an empty
    // entry from no entry at all.
    return runModalDialog<QInputDialog, QString>(
        dialog, [](const QInputDialog& asked) { return std::optional<QString>(asked.textValue()); });
}

std::optional<QString> PlanViewerPage::askMarkupText(const QString& startText)
{
    return MarkupTextDialog::ask(this, startText);
}

std::optional<QString> PlanViewerPage::askMarkupTextEdit(const QString& title, const QString& startText)
{
    return MarkupTextDialog::askEdit(this, title, startText);
}

QWidget* PlanViewerPage::areaExtras(const AreaMeasurement& area, QWidget* parent)
{
    return new AreaExtrasWidget(m_session->quantities(), *m_session, area, parent);
}

std::optional<QString> PlanViewerPage::askMeasurementName(const QString& currentName)
{
    return MeasurementDialogs::renameMeasurement(this, currentName);
}

std::optional<PlanMetadataInput> PlanViewerPage::askPlanMetadata(const PlanMetadataInput& current)
{
    return PlanInfoDialogs::editPlanMetadata(this, current);
}

std::optional<PlanExportOptions> PlanViewerPage::askPlanExportOptions(const PlanExportOptions& start)
{
    return PlanExportDialog::ask(this, start);
}

std::optional<int> PlanViewerPage::askSplitView(const QStringList& planNames, int startIndex, bool shown)
{
    return PlanInfoDialogs::chooseSplitView(this, planNames, startIndex, shown);
}

void PlanViewerPage::showPerformanceBookManager()
{
    // The page may close while the dialog runs and take it along.
    const QPointer<PerformanceBookManagerDialog> dialog =
        new PerformanceBookManagerDialog(m_session->lv(), m_session->document(), this);
    dialog->exec();
    // If the page has taken the dialog along, the pointer has become null and delete does nothing.
    // Nothing after exec() may touch the page's members, because the page may be gone as well.
    delete dialog.data();
}

std::optional<LvPositionForm> PlanViewerPage::askLvPosition(const LvPositionForm& start)
{
    return LvPositionDialog::ask(this, start);
}

std::optional<QuantityToolEdit> PlanViewerPage::askQuantityTool(const QuantityToolEdit& start,
                                                                const std::vector<LvPosition>& positions)
{
    return QuantityToolDialog::ask(this, start, positions);
}

std::optional<QuantityAdjustmentInput> PlanViewerPage::askQuantityAdjustment(bool subtract,
                                                                             const std::vector<LvPosition>& positions)
{
    return QuantityAdjustmentDialog::ask(this, subtract, positions);
}

std::optional<ProjectCountry> PlanViewerPage::askProjectStandard(ProjectCountry current)
{
    return ProjectStandardDialogs::editProjectStandard(this, current);
}

std::optional<QString> PlanViewerPage::askProjectName(const QString& current)
{
    return ProjectStandardDialogs::editProjectName(this, current);
}

std::optional<std::pair<int, int>> PlanViewerPage::askRevisionLink(const QStringList& labels, int newIndex,
                                                                   int oldIndex)
{
    // The dialog expects the two indexes before the labels. Both are plain int, so the compiler
    // would not notice if the new and the old one were swapped.
    return showRevisionLinkDialog(this, newIndex, oldIndex, labels);
}

std::optional<QString> PlanViewerPage::askLvPositionForMarkup(const std::vector<LvPosition>& positions)
{
    return LvAssignDialog::ask(this, positions);
}

std::optional<QString> PlanViewerPage::askQuantityLvPosition(const std::vector<LvPosition>& positions)
{
    return QuantityLvAssignDialog::ask(this, positions);
}

std::optional<QImage> PlanViewerPage::renderPlanArea()
{
    // Without a viewer or with an empty area there is nothing to capture, and an image of no size
    // could not be painted on.
    if (!m_pdfArea || !m_pdfArea->viewer() || m_pdfArea->size().isEmpty())
        return std::nullopt;
    // One pixel per logical pixel whatever the screen: the capture follows the view, not the display.
    QImage image(m_pdfArea->size(), QImage::Format_ARGB32_Premultiplied);
    // A plan area of 800 by 600 gives an image of 800 by 600 pixels, even on a display scaled to
    // 200 percent. The white fill is needed because a new QImage holds undefined pixels.
    image.setDevicePixelRatio(1);
    image.fill(Qt::white);
    m_pdfArea->renderWhole(image);
    return image;
}

bool PlanViewerPage::editRoom(ZarnRoom& room, bool isNew)
{
    // The dialog gets the caller's room by reference, so whatever it writes lands in the caller's
    // object. Its messages appear in the page's snack bar for four seconds.
    return RoomDialog::edit(this, room, isNew, [this](const QString& message) { showSnack(message, 4000); });
}

std::optional<RoomLvSelection> PlanViewerPage::askRoomLvSelection(const RoomLvDialogContent& content,
                                                                  const RoomLvSelection& selection)
{
    return RoomLvDialog::ask(this, content, selection);
}

void PlanViewerPage::showRoomFinishDialog()
{
    RoomFinishDialog::show(this, m_session->rooms(), m_session->model());
}

std::optional<QStringList> PlanViewerPage::askRoomStampReview(const RoomStampReview& review)
{
    return RoomStampReviewDialog::ask(this, review);
}

std::optional<int> PlanViewerPage::askTitleBlockScale(const QList<int>& candidates)
{
    return TitleBlockScaleDialog::ask(this, candidates);
}

std::optional<QString> PlanViewerPage::askDoorScheduleFile(const QStringList& files)
{
    return DoorScheduleDialog::ask(this, files);
}

std::optional<ProjectObjectForm> PlanViewerPage::askProjectObject(const ProjectObjectForm& start,
                                                                  const std::vector<LvPosition>& positions)
{
    return ProjectObjectDialogs::ask(this, start, positions);
}

std::optional<QString> PlanViewerPage::askProjectObjectComment()
{
    return ProjectObjectDialogs::askComment(this);
}

std::optional<RoomOpening> PlanViewerPage::askRoomOpening(const QString& kind,
                                                          const std::optional<double>& initialWidth)
{
    // Over the openings list when it asks, so the list stays behind it.
    QWidget* context = this;
    // The active modal dialog becomes the parent only if its chain of parents leads to this page.
    // A dialog that belongs to another window is passed over, and the page itself stays the
    // parent.
    if (QWidget* modal = QApplication::activeModalWidget())
        for (const QWidget* w = modal->parentWidget(); w; w = w->parentWidget())
            if (w == this)
                context = modal;
    return RoomOpeningDialogs::create(context, kind, initialWidth,
                                      [this](const QString& message) { showSnack(message, 4000); });
}

void PlanViewerPage::showRoomOpenings(const QString& roomId)
{
    RoomOpeningDialogs::showList(this, m_session->rooms(), m_session->model(), roomId);
}

bool PlanViewerPage::confirmDelete(const QString& key, const QString& title, const QString& text)
{
    // A confirmation with the fixed label "Löschen"; the default button and the object names come
    // from confirmAction.
    return confirmAction(key, title, text, QStringLiteral("Löschen"));
}

bool PlanViewerPage::confirmAction(const QString& key, const QString& title, const QString& text,
                                   const QString& confirmLabel)
{
    const QPointer<PlanViewerPage> self(this);
    QMessageBox box(this);
    box.setObjectName(key);
    box.setWindowTitle(title);
    box.setText(title);
    box.setInformativeText(text);
    // The key also names the two buttons: the key "pv.x" gives "pv.x.cancel" and "pv.x.confirm".
    // As the only button with the reject role, cancel also answers Esc.
    QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    cancel->setObjectName(key + QStringLiteral(".cancel"));
    QPushButton* confirm = box.addButton(confirmLabel, QMessageBox::DestructiveRole);
    confirm->setObjectName(key + QStringLiteral(".confirm"));
    confirm->setStyleSheet(QStringLiteral("color: #D94A4A;"));
    // Enter pressed right away cancels, so the action needs a deliberate choice of the other
    // button.
    box.setDefaultButton(cancel);
    box.exec();
    return self && box.clickedButton() == confirm;
}

// ---- Keys ----

bool PlanViewerPage::handleGlobalKeyEvent(QKeyEvent* event)
{
    // False lets the key travel on to its receiver, so text fields get what is typed into them and
    // a closed session no longer reacts.
    if (m_session->closed() || focusInTextField())
        return false;
    // A modal dialog keeps the keys that answer it: Esc cancels, Enter confirms, Space presses the focused button.
    if (QApplication::activeModalWidget()) {
        // Other keys still go to the input router while a dialog is open, as long as no text field
        // has the focus. Return and the keypad's Enter are separate key codes, so both are listed.
        const int key = event->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || isSpace(event))
            return false;
    }
    return m_session->input().handleKeyEvent(event);
}
