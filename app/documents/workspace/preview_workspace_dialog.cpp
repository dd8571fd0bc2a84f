/*
 * Runs the modal workspace window: a header, a breadcrumb, a tool bar, a tab strip and a work area
 * with sidebar, preview, project dock and tools drawer. PreviewWorkspaceState holds what is open
 * and selected. The widgets call its methods, and its changed() signal leads to rebuild(), which
 * renews tabs, sidebar rows and preview from the state and then places the work area by hand. The
 * frame is built once, before any signal is connected to a method that touches it, while tabs and
 * rows are thrown away on each rebuild. Answers that arrive later, such as a resolved PDF or an
 * entered text, are checked against the workspace that still exists.
 */
#include "documents/workspace/preview_workspace_dialog.h"

#include "core/diagnostics/error_log.h"
#include "core/documents/document_markup_pdf.h"
#include "core/documents/document_workspace_controller.h"
#include "core/documents/document_workspace_store.h"
#include "core/platform/file_opener.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_snack_bar.h"
#include "documents/previews/document_preview.h"
#include "documents/workspace/project_dock.h"
#include "documents/workspace/revision_compare_dialog.h"
#include "documents/workspace/workspace_markup_views.h"
#include "documents/workspace/workspace_tools.h"
#include "planviewer/interaction/pdf_viewer_controller.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The style sheet writes the colour with its alpha and clears the background, so the label shows
// whatever band it lies on. An elided label is also handed the colour through setInk().
void styleText(QLabel* label, double px, int weight, const QColor& color)
{
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    if (auto* line = qobject_cast<ZarnElidedLabel*>(label))
        line->setInk(color);
}

// The tooltip holds the full text for when the label is cut short. It is set only once here, so
// code that changes the text later must set the tooltip as well, as rebuild() does.
ZarnElidedLabel* elidedLabel(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new ZarnElidedLabel(text, parent);
    label->setObjectName(name);
    label->setToolTip(text);
    return label;
}

// Maps the state's icon kind to an icon name; a kind not listed here gets the generic file icon.
QString iconName(const ManagedDocument& document)
{
    const QString kind = PreviewWorkspaceState::iconKind(document);
    if (kind == QLatin1String("pdf"))
        return QStringLiteral("picture_as_pdf");
    if (kind == QLatin1String("text"))
        return QStringLiteral("description");
    if (kind == QLatin1String("table"))
        return QStringLiteral("table_chart");
    if (kind == QLatin1String("image"))
        return QStringLiteral("image");
    return QStringLiteral("insert_drive_file");
}

// Version 3 gives "V3"; a document without a current revision gives "V0" instead of reading a null
// pointer.
QString versionText(const ManagedDocument& document)
{
    const DocumentRevision* current = document.currentRevision();
    return QStringLiteral("V") + QString::number(current ? current->version : 0);
}

// A thin line between the bands of the frame.
QFrame* divider(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    // Only the thickness is fixed. The length comes from the layout, or from setGeometry() for the
    // two lines in the work area.
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

// One tab: drag handle, icon, title, version badge and close button. Tapping selects it; a
// dragged tab dropped here lands in front of it.
class DocumentTab : public QFrame {
public:
    // A tab is a snapshot: title, version, icon and selection are read once here and not updated
    // afterwards. A change becomes visible because rebuildTabs() replaces the tab.
    DocumentTab(PreviewWorkspaceState& state, const ManagedDocument& document, QWidget* parent)
        : QFrame(parent), m_state(state), m_document(document)
    {
        setObjectName(QStringLiteral("document-tab-") + document.id);
        setAcceptDrops(true);
        setFixedHeight(40);
        setMaximumWidth(260);
        const bool selected = document.id == state.selectedId();
        auto* row = new QHBoxLayout(this);
        // The selected tab keeps 3 px free at the bottom for the bar that paintEvent() draws
        // there.
        row->setContentsMargins(6, 0, 4, selected ? 3 : 0);
        row->setSpacing(6);
        m_handle = new QLabel(this);
        m_handle->setObjectName(QStringLiteral("documents.workspace.tabHandle"));
        m_handle->setCursor(Qt::OpenHandCursor);
        // The handle's mouse events pass through eventFilter() first, so a press on it can begin a
        // drag instead of counting as a click on the tab.
        m_handle->installEventFilter(this);
        row->addWidget(m_handle);
        auto* icon = new QLabel(this);
        icon->setPixmap(
            ZarnIcons::pixmap(iconName(document), 18, QColor(selected ? 0xFF0875D1 : 0xFF667587), devicePixelRatioF()));
        row->addWidget(icon);
        auto* title = elidedLabel(document.title, QStringLiteral("documents.workspace.tabTitle"), this);
        // The tabs keep their fixed light fills in both themes, so their text stays dark.
        styleText(title, 12.5, selected ? 700 : 500, QColor(0xFF1B2430));
        title->setMinimumWidth(40);
        row->addWidget(title, 1);
        auto* badge = new QLabel(versionText(document), this);
        badge->setObjectName(QStringLiteral("documents.workspace.tabVersion"));
        badge->setFont(zarnFont(10.5, 700));
        badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 5px; padding: 1px 5px;")
                                 .arg(css(zarn().accentSoft), css(zarn().accent)));
        row->addWidget(badge);
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("documents.workspace.tabClose"));
        close->setToolTip(QStringLiteral("Tab schließen"));
        close->setAutoRaise(true);
        close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 16, QColor(0xFF667587)));
        // The resulting rebuild may discard this tab while its button is still emitting clicked(),
        // which is why rebuildTabs() removes tabs with deleteLater().
        connect(close, &QToolButton::clicked, this, [this] { m_state.closeDocument(m_document); });
        row->addWidget(close);
        paintHandle(false);
        m_selected = selected;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (m_selected) {
            p.fillRect(rect(), Qt::white);
            p.fillRect(QRect(0, height() - 3, width(), 3), QColor(0xFF194D23));
        } else {
            p.fillRect(rect(), QColor(0xFFF3F6FA));
            p.setPen(QColor(0xFFD5DDE7));
            // A one pixel pen draws the right and bottom edges just outside the given rectangle,
            // so it is shrunk by one. In a tab 40 px high the lower edge then falls on row 39 and
            // stays visible.
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Selection happens on release and only inside the tab, so moving the pointer away before
        // letting go cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_state.select(m_document.id);
        QFrame::mouseReleaseEvent(event);
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Qt sends move and drop events only to a widget that accepted the enter event, so the
        // check has to run here already.
        if (accepts(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (accepts(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    void dropEvent(QDropEvent* event) override
    {
        // The test is repeated at the drop, because the state may have changed since the pointer
        // entered the tab.
        if (!accepts(event->mimeData())) {
            event->ignore();
            return;
        }
        // The drag carries only the document's id as UTF-8; the document itself is looked up among
        // the open ones below. An id that is no longer open leaves the loop and the drop is
        // ignored.
        const QString draggedId =
            QString::fromUtf8(event->mimeData()->data(QLatin1String(PreviewWorkspaceDialog::tabMimeType)));
        for (const ManagedDocument& open : m_state.openDocuments())
            if (open.id == draggedId) {
                event->acceptProposedAction();
                // Copied because the queued call runs after this loop and its reference are gone.
                // The state is the context object of that call, so Qt drops the call if the state
                // is destroyed first.
                const ManagedDocument dragged = open;
                // The move rebuilds the tab strip; this tab goes with it after the event.
                QMetaObject::invokeMethod(
                    &m_state,
                    [state = &m_state, dragged, target = m_document] { state->moveDocumentTab(dragged, target); },
                    Qt::QueuedConnection);
                return;
            }
        event->ignore();
    }

    // Follows press, move and release on the handle and consumes them, so they do not reach the
    // tab as a click. Events of other objects, and other events of the handle, go to the base
    // class.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_handle)
            return QFrame::eventFilter(watched, event);
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressAt = static_cast<QMouseEvent*>(event)->position().toPoint();
            m_pressed = true;
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            m_pressed = false;
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_pressed) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // The distance is the horizontal plus the vertical movement. With a start distance of
            // 10, moving 6 px right and 4 px down starts the drag, while 5 and 4 do not, so a
            // slightly shaky click moves nothing.
            if ((at - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
                // Cleared before startDrag(), because the drag runs its own event loop and takes
                // the mouse release. The handle would otherwise still count as pressed afterwards.
                m_pressed = false;
                startDrag();
            }
            return true;
        }
        return QFrame::eventFilter(watched, event);
    }

private:
    // Data without the tab format, such as a file dragged in from elsewhere, is turned away first.
    // For a tab, the state decides from the dragged id and this tab's id.
    bool accepts(const QMimeData* data) const
    {
        if (!data || !data->hasFormat(QLatin1String(PreviewWorkspaceDialog::tabMimeType)))
            return false;
        const QString draggedId = QString::fromUtf8(data->data(QLatin1String(PreviewWorkspaceDialog::tabMimeType)));
        return m_state.acceptsDrop(draggedId, m_document.id);
    }

    void paintHandle(bool dragging)
    {
        const QColor ink(0xFF667587);
        m_handle->setPixmap(ZarnIcons::pixmap(QStringLiteral("drag_indicator"), 16,
                                              dragging ? QColor(ink.red(), ink.green(), ink.blue(), 90) : ink,
                                              devicePixelRatioF()));
    }

    // Builds the drag data and the floating card, then blocks in exec() until the tab is dropped
    // or the drag is cancelled. The move itself is done by the tab that receives the drop.
    void startDrag()
    {
        auto* data = new QMimeData;
        data->setData(QLatin1String(PreviewWorkspaceDialog::tabMimeType), m_document.id.toUtf8());
        // The floating card: the title, anchored where the handle was grabbed.
        const QFont font = zarnFont(12.5, 700);
        // The card is the text width plus 12 px of padding on either side, at most 260. A text of
        // 100 px gives a card of 124; one of 300 px gives 260, and the title is shortened to the
        // remaining 236.
        const int width = std::min(260, QFontMetrics(font).horizontalAdvance(m_document.title) + 24);
        // The pixmap is allocated in physical pixels and then told its ratio, so the painting
        // below can use logical sizes. At a ratio of 2, a 124 by 34 card has 248 by 68 pixels and
        // stays sharp.
        QPixmap card(QSize(width, 34) * devicePixelRatioF());
        card.setDevicePixelRatio(devicePixelRatioF());
        card.fill(Qt::transparent);
        {
            // The painter lives in its own block, so it has finished with the pixmap before the
            // drag takes it over.
            QPainter p(&card);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::white);
            p.setPen(QColor(0xFFD5DDE7));
            // The half pixel offset puts the one pixel outline on pixel centres, which keeps the
            // straight edges crisp under antialiasing.
            p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, 33), 6, 6);
            p.setFont(font);
            p.setPen(QColor(0xFF1B2430));
            p.drawText(QRect(12, 0, width - 24, 34), Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(font).elidedText(m_document.title, Qt::ElideRight, width - 24));
        }
        // The drag takes ownership of the mime data, and Qt deletes the drag object itself, so
        // neither is freed here.
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->setPixmap(card);
        drag->setHotSpot(m_pressAt);
        paintHandle(true);
        drag->exec(Qt::MoveAction);
        // exec() has returned, whether by a drop or a cancel, so the handle gets its full colour
        // back.
        paintHandle(false);
    }

    PreviewWorkspaceState& m_state;
    // A copy, so the tab does not depend on the state's list keeping its elements in place.
    ManagedDocument m_document;
    QLabel* m_handle = nullptr;
    // In the handle's coordinates, not the tab's; it serves both for the drag distance and as the
    // hot spot of the card.
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_selected = false;
};

} // namespace

// The order matters: the state comes first because buildFrame() connects to it and hands it to the
// dock, and the frame comes before the signals whose slots use its widgets. The state is started
// last.
PreviewWorkspaceDialog::PreviewWorkspaceDialog(PreviewWorkspaceInputs inputs, QWidget* parent)
    : QDialog(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("documents.workspace"));
    setWindowTitle(QStringLiteral("Dokument-Arbeitsbereich"));
    setModal(true);
    // With a parent the dialog has no frame of its own, since coverWindow() lays it exactly over
    // the parent's window. Without a parent it stays an ordinary window.
    setWindowFlag(Qt::FramelessWindowHint, parent != nullptr);
    // Closing also destroys the dialog, so code that keeps a pointer to it beyond that needs one
    // that notices, like the QPointer used for the record asker below.
    setAttribute(Qt::WA_DeleteOnClose);
    DocumentWorkspaceStore* store = m_inputs.store ? m_inputs.store : &DocumentWorkspaceStore::instance();
    m_state = new PreviewWorkspaceState(m_inputs.document, m_inputs.projectLabel, m_inputs.documents,
                                        m_inputs.controller, store, this);
    // Previews passed in stay with the caller; the ones created here are children of the dialog
    // and end with it.
    m_previews = m_inputs.previews ? m_inputs.previews.data() : new DocumentPreviews(this);
    m_state->detachable = bool(m_inputs.onDetach);
    // A caller that sets no handler gets the system's file opener. It reports a failure as a text,
    // and an empty text means success.
    if (!m_inputs.onOpenPath)
        m_inputs.onOpenPath = [](const QString& path) {
            const QString error = FileOpener::open(path);
            if (!error.isEmpty())
                ErrorLog::info(QStringLiteral("Datei nicht geöffnet: ") + error);
        };
    // The resolver answers through a callback with an optional path; no value means there is no
    // PDF to draw on, and buildMarkedPreview() falls back to the image view.
    if (!m_inputs.resolveMarkupPdf)
        m_inputs.resolveMarkupPdf = [](const DocumentRevision& revision, QObject* receiver,
                                       std::function<void(std::optional<QString>)> done) {
            DocumentMarkupPdf::resolve(revision, receiver, {}, std::move(done));
        };
    buildFrame();
    connect(m_state, &PreviewWorkspaceState::changed, this, &PreviewWorkspaceDialog::rebuild);
    connect(m_state, &PreviewWorkspaceState::markupViewChanged, this, &PreviewWorkspaceDialog::repaintMarkups);
    connect(m_state, &PreviewWorkspaceState::closed, this, &QDialog::close);
    connect(m_state, &PreviewWorkspaceState::compareRequested, this, [this](const ManagedDocument& document) {
        m_compare = RevisionCompareDialog::showFor(document, m_previews, this);
    });
    m_snack = new ZarnSnackBar(this);
    m_snack->setObjectName(QStringLiteral("documents.workspace.snack"));
    connect(m_state, &PreviewWorkspaceState::saveFailed, this,
            [this](const QString& message) { m_snack->showError(message, 5000); });
    // The state may ask for a record when the dialog is already gone. It then still gets an
    // answer, an empty one, so the asker is not left waiting.
    m_state->setRecordAsker([dialog = QPointer<PreviewWorkspaceDialog>(this)](
                                const QString& type, std::function<void(std::optional<DocumentRecordDraft>)> answer) {
        if (!dialog)
            return answer(std::nullopt);
        WorkspaceDialogs::requestRecord(dialog, type, std::move(answer));
    });
    // Both steps are needed: restyle() colours the fixed frame, while tabs and sidebar rows take
    // their colours when they are created and so have to be made anew.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] {
        restyle();
        rebuild();
    });
    // Lets eventFilter() see when the window below is moved or resized, so that the dialog can
    // follow it.
    if (parent)
        parent->window()->installEventFilter(this);
    coverWindow();
    // restyle() has to run before rebuild(), because rebuild() measures the breadcrumb names with
    // the fonts that are set here.
    restyle();
    rebuild();
    // Started last, so anything the state announces meets finished widgets and connected slots.
    m_state->start();
}

PreviewWorkspaceDialog::~PreviewWorkspaceDialog()
{
    // The state ends with the dialog; its closed() must not reach a dialog being destroyed.
    disconnect(m_state, nullptr, this, nullptr);
    // After the close button this is a second call to close(), since the state was closed first
    // and that led to the deletion of the dialog.
    m_state->close();
}

// The dialog is a window of its own, so the parent window's corner is converted to screen
// coordinates. Without a parent there is nothing to cover and the geometry is left alone.
void PreviewWorkspaceDialog::coverWindow()
{
    if (!parentWidget())
        return;
    const QWidget* window = parentWidget()->window();
    setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
}

// Watches two objects: the parent's window, to stay on top of it, and the work area, whose
// children have no layout and must be placed again when it changes size. No event is swallowed;
// each goes on to the base class.
bool PreviewWorkspaceDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (parentWidget() && watched == parentWidget()->window() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        coverWindow();
    if (watched == m_workArea && event->type() == QEvent::Resize)
        layoutWorkArea();
    return QDialog::eventFilter(watched, event);
}

void PreviewWorkspaceDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutWorkArea();
}

// Creates the parts that last as long as the dialog and stacks them from top to bottom. Texts,
// buttons, tabs and rows are filled in by rebuild() and most colours by restyle(), so both have to
// follow.
void PreviewWorkspaceDialog::buildFrame()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("documents.workspace.header"));
    m_header->setFixedHeight(60);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(12);
    m_logo = new QLabel(m_header);
    m_logo->setObjectName(QStringLiteral("documents.workspace.logo"));
    const QPixmap logo(QStringLiteral(":/assets/branding/ZARNOVA_Master_Dark_8192.png"));
    // A missing or unreadable image gives a null pixmap, and the name is then shown as text.
    // Otherwise the image is scaled to 26 px high and keeps its proportions.
    if (!logo.isNull())
        m_logo->setPixmap(logo.scaledToHeight(26, Qt::SmoothTransformation));
    else
        m_logo->setText(QStringLiteral("ZARNOVA"));
    row->addWidget(m_logo, 0, Qt::AlignVCenter);
    auto* separator = divider(Qt::Vertical, m_header);
    separator->setFixedHeight(28);
    // Lines collected in m_dividers are recoloured by restyle().
    m_dividers << separator;
    row->addWidget(separator, 0, Qt::AlignVCenter);
    row->addWidget(new ZarnIconTile(ZarnIcons::icon(QStringLiteral("folder_open"), 20, zarn().accent.toQColor()), 36,
                                    20, 8, m_header),
                   0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addStretch();
    // Both lines shorten, so the workspace also fits a narrow window.
    m_title =
        elidedLabel(QStringLiteral("Dokument-Arbeitsbereich"), QStringLiteral("documents.workspace.title"), m_header);
    titles->addWidget(m_title);
    m_subtitle = elidedLabel(QString(), QStringLiteral("documents.workspace.subtitle"), m_header);
    titles->addWidget(m_subtitle);
    titles->addStretch();
    row->addLayout(titles, 1);
    m_close = new QToolButton(m_header);
    m_close->setObjectName(QStringLiteral("documents.workspace.close"));
    m_close->setToolTip(QStringLiteral("Arbeitsbereich schließen"));
    m_close->setAutoRaise(true);
    m_close->setIconSize(QSize(20, 20));
    // Closing goes through the state, which ends the workspace; its closed() signal then closes
    // the dialog.
    connect(m_close, &QToolButton::clicked, m_state, &PreviewWorkspaceState::close);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addWidget(m_header);
    m_dividers << divider(Qt::Horizontal, this);
    column->addWidget(m_dividers.last());

    auto* crumbs = new QWidget(this);
    crumbs->setObjectName(QStringLiteral("documents.workspace.breadcrumb"));
    crumbs->setFixedHeight(36);
    auto* crumbRow = new QHBoxLayout(crumbs);
    crumbRow->setContentsMargins(16, 0, 16, 0);
    crumbRow->setSpacing(6);
    m_crumbIcon = new QLabel(crumbs);
    m_crumbIcon->setFixedSize(16, 16);
    crumbRow->addWidget(m_crumbIcon);
    // The first two entries are fetched by index right below, so nothing may be put into m_muted
    // before them.
    m_muted << new QLabel(QStringLiteral("Dokumente"), crumbs) << new QLabel(QStringLiteral("›"), crumbs);
    crumbRow->addWidget(m_muted.at(0));
    crumbRow->addWidget(m_muted.at(1));
    m_crumbProject =
        elidedLabel(m_inputs.projectLabel, QStringLiteral("documents.workspace.breadcrumb.project"), crumbs);
    crumbRow->addWidget(m_crumbProject, 1);
    m_muted << new QLabel(QStringLiteral("›"), crumbs);
    crumbRow->addWidget(m_muted.last());
    m_crumbDocument = elidedLabel(QString(), QStringLiteral("documents.workspace.breadcrumb.document"), crumbs);
    crumbRow->addWidget(m_crumbDocument, 2);
    // rebuild() limits both names to the width of their text, so the space left over goes to this
    // stretch at the end of the row.
    crumbRow->addStretch();
    column->addWidget(crumbs);
    m_dividers << divider(Qt::Horizontal, this);
    column->addWidget(m_dividers.last());

    m_toolBarSlot = new QWidget(this);
    m_toolBarSlot->setObjectName(QStringLiteral("documents.workspace.toolbar"));
    auto* toolRow = new QHBoxLayout(m_toolBarSlot);
    toolRow->setContentsMargins(0, 0, 0, 0);
    m_toolBar = new WorkspaceToolBar(m_toolBarSlot);
    // The tool bar and the drawer share runAction(), so an action behaves the same wherever it is
    // pressed.
    m_toolBar->onAction = [this](const WorkspaceToolButton& button) { runAction(button); };
    m_toolBar->onDrawerTab = [this] { m_state->setToolsDrawerOpen(!m_state->toolsDrawerOpen); };
    toolRow->addWidget(m_toolBar);
    column->addWidget(m_toolBarSlot);
    m_dividers << divider(Qt::Horizontal, this);
    column->addWidget(m_dividers.last());

    auto* tabs = new QWidget(this);
    tabs->setObjectName(QStringLiteral("documents.workspace.tabs"));
    tabs->setFixedHeight(44);
    auto* tabsRow = new QHBoxLayout(tabs);
    tabsRow->setContentsMargins(8, 2, 8, 0);
    tabsRow->setSpacing(4);
    auto* scroll = new QScrollArea(tabs);
    scroll->setObjectName(QStringLiteral("documents.workspace.tabScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tabStrip = new QWidget(scroll);
    m_tabRow = new QHBoxLayout(m_tabStrip);
    m_tabRow->setContentsMargins(0, 0, 0, 0);
    m_tabRow->setSpacing(4);
    // This stretch stays the last item in the row. rebuildTabs() relies on it: it removes items
    // until one is left and inserts the tabs in front of it.
    m_tabRow->addStretch();
    scroll->setWidget(m_tabStrip);
    tabsRow->addWidget(scroll, 1);
    m_addTab = new QToolButton(tabs);
    m_addTab->setObjectName(QStringLiteral("documents.workspace.addTab"));
    m_addTab->setToolTip(QStringLiteral("Weiteres Dokument als Tab öffnen"));
    m_addTab->setAutoRaise(true);
    m_addTab->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_addTab);
    menu->setObjectName(QStringLiteral("documents.workspace.addTabMenu"));
    // Filled each time it opens, so it offers what can be added at that moment. clear() also
    // deletes the entries of the last opening.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        const QFontMetrics metrics(menu->font());
        for (const ManagedDocument& document : m_state->addableDocuments()) {
            QAction* item = menu->addAction(metrics.elidedText(document.title, Qt::ElideRight, 360));
            item->setData(document.id);
            // Keeps the id rather than a pointer into the state's list and looks the document up
            // when clicked; if it is gone by then, nothing happens.
            connect(item, &QAction::triggered, this, [this, id = document.id] {
                if (const ManagedDocument* found = m_state->findDocument(id))
                    m_state->addDocument(*found);
            });
        }
    });
    m_addTab->setMenu(menu);
    tabsRow->addWidget(m_addTab);
    column->addWidget(tabs);
    m_dividers << divider(Qt::Horizontal, this);
    column->addWidget(m_dividers.last());

    m_workArea = new QWidget(this);
    m_workArea->setObjectName(QStringLiteral("documents.workspace.workArea"));
    // The work area has no layout, because the dock and the drawer can lie over the preview. Its
    // resize events are what triggers layoutWorkArea().
    m_workArea->installEventFilter(this);
    column->addWidget(m_workArea, 1);

    m_sidebar = new QWidget(m_workArea);
    m_sidebar->setObjectName(QStringLiteral("documents.workspace.sidebar"));
    auto* side = new QVBoxLayout(m_sidebar);
    side->setContentsMargins(12, 12, 12, 8);
    side->setSpacing(8);
    auto* heading = new QHBoxLayout;
    auto* headingText = new QLabel(QStringLiteral("DOKUMENTE"), m_sidebar);
    headingText->setObjectName(QStringLiteral("documents.workspace.sidebar.heading"));
    m_muted << headingText;
    heading->addWidget(headingText);
    heading->addStretch();
    m_sidebarCount = new QLabel(m_sidebar);
    m_sidebarCount->setObjectName(QStringLiteral("documents.workspace.sidebar.count"));
    heading->addWidget(m_sidebarCount);
    side->addLayout(heading);
    m_sidebarSearch = new QLineEdit(m_sidebar);
    m_sidebarSearch->setObjectName(QStringLiteral("documents.workspace.sidebar.search"));
    m_sidebarSearch->setPlaceholderText(QStringLiteral("Dokument suchen …"));
    m_sidebarSearch->addAction(ZarnIcons::icon(QStringLiteral("search"), 16, zarn().textMuted.toQColor()),
                               QLineEdit::LeadingPosition);
    // The search field belongs to the fixed frame, so replacing the rows while the user types
    // leaves its text and cursor alone.
    connect(m_sidebarSearch, &QLineEdit::textChanged, m_state, &PreviewWorkspaceState::setSidebarQuery);
    side->addWidget(m_sidebarSearch);
    side->addWidget(divider(Qt::Horizontal, m_sidebar));
    auto* list = new QScrollArea(m_sidebar);
    list->setFrameShape(QFrame::NoFrame);
    list->setWidgetResizable(true);
    auto* rows = new QWidget(list);
    m_sidebarRows = new QVBoxLayout(rows);
    m_sidebarRows->setContentsMargins(0, 0, 0, 0);
    m_sidebarRows->setSpacing(2);
    // Kept as the last item, as in the tab row, so the rows stay at the top of the list.
    m_sidebarRows->addStretch();
    list->setWidget(rows);
    side->addWidget(list, 1);
    // These must remain the last two lines added: layoutWorkArea() takes the sidebar's line from
    // the second last place and the dock's line from the last.
    m_dividers << divider(Qt::Vertical, m_workArea) << divider(Qt::Vertical, m_workArea);

    m_dock = new ProjectDock(*m_state, m_workArea);

    m_drawer = new WorkspaceToolsDrawer(m_workArea);
    m_drawer->onAction = [this](const WorkspaceToolButton& button) { runAction(button); };
    // The drawer's colour control comes without a button, so one is made up with just the action
    // name. runAction() skips disabled buttons, so this depends on a new button being enabled by
    // default.
    m_drawer->onColour = [this] {
        WorkspaceToolButton colour;
        colour.action = QStringLiteral("colour");
        runAction(colour);
    };
    m_drawer->onClose = [this] { m_state->setToolsDrawerOpen(false); };
    m_drawer->hide();
}

// Dispatches on the action's name; an unknown name does nothing. Each action, even closing or
// toggling the dock, needs a selected document and an enabled button.
void PreviewWorkspaceDialog::runAction(const WorkspaceToolButton& button)
{
    const ManagedDocument* selected = m_state->selected();
    if (!selected || !button.enabled)
        return;
    // Copied because the calls below can change the state's list that the pointer leads into. The
    // revision pointer refers to this copy and is valid until the method ends.
    const ManagedDocument document = *selected;
    const DocumentRevision* current = document.currentRevision();
    const QString& action = button.action;
    if (action == QLatin1String("download")) {
        if (m_inputs.onDownload)
            m_inputs.onDownload(document);
    } else if (action == QLatin1String("open")) {
        if (current && m_inputs.onOpenPath)
            m_inputs.onOpenPath(current->localPath);
    } else if (action == QLatin1String("tool")) {
        m_state->activateMarkupTool(button.tool, button.dockSection);
    } else if (action == QLatin1String("colour")) {
        // The palette may answer after the workspace has ended, so the state is held weakly and
        // also asked whether it is still open before the colour is set.
        QPointer<PreviewWorkspaceState> state(m_state);
        WorkspaceDialogs::showPalette(this, m_state->markupColorValue, [state](quint32 color) {
            if (state && state->isOpen())
                state->setMarkupColor(color);
        });
    } else if (action == QLatin1String("info")) {
        WorkspaceDialogs::showDocumentInfo(this, document);
    } else if (action == QLatin1String("compare")) {
        m_state->showRevisionCompare(document);
    } else if (action == QLatin1String("comment")) {
        m_state->createAndShowWorkspaceRecord();
    } else if (action == QLatin1String("detach")) {
        if (m_inputs.onDetach) {
            // The detach handler is the caller's code and may end this dialog. The state is
            // therefore checked again before it is closed, and no member is used after the call.
            QPointer<PreviewWorkspaceState> state(m_state);
            m_inputs.onDetach(document, m_inputs.documents);
            if (state)
                state->close();
        }
    } else if (action == QLatin1String("tools")) {
        m_state->setToolsDrawerOpen(!m_state->toolsDrawerOpen);
    } else if (action == QLatin1String("dock")) {
        m_state->setShowProjectDock(!m_state->showProjectDock());
    } else if (action == QLatin1String("close")) {
        m_state->close();
    }
}

// Called by the markup views when a text is to be placed. The position and page are kept from that
// click, so the text lands there however long the input takes; no text means nothing is placed.
void PreviewWorkspaceDialog::requestMarkupText(const QString& type, const QPointF& point, int page)
{
    QPointer<PreviewWorkspaceState> state(m_state);
    WorkspaceDialogs::requestMarkupText(this, type, [state, type, point, page](std::optional<QString> text) {
        // A workspace closed meanwhile stores nothing.
        if (text && state && state->isOpen())
            state->placeTextMarkup(type, point, page, *text);
    });
}

// Redraws the marks without a full rebuild. Both views are checked, because the preview may be
// either of them, or a plain label or progress bar that has no marks.
void PreviewWorkspaceDialog::repaintMarkups()
{
    if (m_imageView)
        m_imageView->repaintMarkups();
    if (m_pdfView)
        m_pdfView->repaintMarkups();
}

void PreviewWorkspaceDialog::restyle()
{
    const ZarnThemeTokens& tokens = zarn();
    // A dot in a selector would start a class name, so the dots of the object name are escaped.
    // Naming the widget also keeps the background from passing on to the child widgets.
    setStyleSheet(QStringLiteral("QDialog#documents\\.workspace { background: %1; }").arg(css(tokens.background)));
    // Without a selector the background also applies to the header's children; it is the same
    // surface colour for them unless they set their own, as styleText() does.
    m_header->setStyleSheet(QStringLiteral("background: %1;").arg(css(tokens.surface)));
    m_sidebar->setStyleSheet(
        QStringLiteral("QWidget#documents\\.workspace\\.sidebar { background: %1; }").arg(css(tokens.surface)));
    m_sidebar->setAttribute(Qt::WA_StyledBackground);
    for (QWidget* line : std::as_const(m_dividers))
        line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(tokens.border)));
    styleText(m_title, 13, 700, tokens.text.toQColor());
    styleText(m_subtitle, 11.5, 400, tokens.textMuted.toQColor());
    for (QLabel* label : std::as_const(m_muted))
        styleText(label, 12, 400, tokens.textMuted.toQColor());
    styleText(m_crumbProject, 12, 400, tokens.textMuted.toQColor());
    styleText(m_crumbDocument, 12, 700, tokens.text.toQColor());
    styleText(m_sidebarCount, 11.5, 700, tokens.textMuted.toQColor());
    // The logo's letters are dark: on a dark theme it sits on a light field.
    const bool dark = tokens.background.toQColor().lightnessF() < 0.5;
    m_logo->setStyleSheet(dark ? QStringLiteral("background: #FFFFFF; border-radius: 6px; padding: 3px 8px;")
                               : QStringLiteral("background: transparent;"));
    m_close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 20, tokens.textMuted.toQColor()));
    m_addTab->setIcon(ZarnIcons::icon(QStringLiteral("add"), 20, tokens.accent.toQColor()));
    m_crumbIcon->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("folder"), 16, tokens.textMuted.toQColor(), m_crumbIcon->devicePixelRatioF()));
}

// Brings the whole window in line with the state and runs on each changed(). The preview is
// renewed before layoutWorkArea(), because a new one has no position or size yet.
void PreviewWorkspaceDialog::rebuild()
{
    const ManagedDocument* selected = m_state->selected();
    const QString title = selected ? selected->title : QString();
    // Three open tabs give "3 geöffnet · " followed by the selected title; with no selection the
    // title part is empty.
    const QString line = QString::number(m_state->openDocuments().size()) + QStringLiteral(" geöffnet · ") + title;
    m_subtitle->setText(line);
    m_subtitle->setToolTip(line);
    m_crumbDocument->setText(title);
    m_crumbDocument->setToolTip(title);
    // Each name at most as wide as its text, so the row does not spread them apart.
    for (QLabel* name : {static_cast<QLabel*>(m_crumbProject), static_cast<QLabel*>(m_crumbDocument)})
        name->setMaximumWidth(QFontMetrics(name->font()).horizontalAdvance(name->text()) + 6);
    m_addTab->setEnabled(m_state->canAddTab());
    m_toolBar->setButtons(PreviewWorkspaceTools::toolbar(*m_state, m_state->detachable), m_state->toolsDrawerOpen);
    m_drawer->setTiles(PreviewWorkspaceTools::drawer(*m_state), m_state->markupColorValue);
    m_drawer->setVisible(m_state->toolsDrawerOpen);
    rebuildTabs();
    rebuildSidebar();
    rebuildPreview();
    m_dock->refresh();
    layoutWorkArea();
}

void PreviewWorkspaceDialog::rebuildTabs()
{
    while (m_tabRow->count() > 1) {
        QLayoutItem* item = m_tabRow->takeAt(0);
        // Deferred, because the rebuild may have been started by a click inside this very tab,
        // whose code is still running.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        // takeAt() hands over the layout item, which does not own the widget, so the two are freed
        // separately.
        delete item;
    }
    // Counting up from 0 keeps the state's order and leaves the stretch behind: three tabs take
    // places 0 to 2 and the stretch moves to 3.
    int at = 0;
    for (const ManagedDocument& document : m_state->openDocuments())
        m_tabRow->insertWidget(at++, new DocumentTab(*m_state, document, m_tabStrip));
}

void PreviewWorkspaceDialog::rebuildSidebar()
{
    // The number counts documents(), while the rows below come from sidebarDocuments(), so the two
    // may differ.
    m_sidebarCount->setText(QString::number(m_state->documents().size()));
    while (m_sidebarRows->count() > 1) {
        QLayoutItem* item = m_sidebarRows->takeAt(0);
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const ZarnThemeTokens& tokens = zarn();
    int at = 0;
    for (const ManagedDocument& document : m_state->sidebarDocuments()) {
        const bool selected = document.id == m_state->selectedId();
        auto* row = new QPushButton(m_sidebarRows->parentWidget());
        row->setObjectName(QStringLiteral("documents.workspace.sidebar.row"));
        row->setProperty("documentId", document.id);
        row->setFlat(true);
        row->setFixedHeight(46);
        // The left border is 3 px wide in either case and merely transparent when the row is not
        // selected.
        row->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; border: none; border-left: 3px solid %1; background: %2; "
                           "border-radius: 0; padding: 0; }")
                .arg(selected ? css(tokens.accent) : QStringLiteral("transparent"),
                     selected ? css(tokens.accentSoft) : QStringLiteral("transparent")));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 4, 6, 4);
        line->setSpacing(8);
        auto* icon = new QLabel(row);
        // The labels let the mouse through, so hovering and clicking anywhere in the row reach the
        // button beneath them.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setPixmap(ZarnIcons::pixmap(
            iconName(document), 18, (selected ? tokens.accent : tokens.textMuted).toQColor(), devicePixelRatioF()));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = elidedLabel(document.title, QStringLiteral("documents.workspace.sidebar.title"), row);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        styleText(name, 12.5, selected ? 700 : 500, (selected ? tokens.accent : tokens.text).toQColor());
        texts->addWidget(name);
        auto* meta = new QLabel(versionText(document) + QStringLiteral(" · ") + document.status, row);
        meta->setAttribute(Qt::WA_TransparentForMouseEvents);
        styleText(meta, 11, 400, tokens.textMuted.toQColor());
        texts->addWidget(meta);
        line->addLayout(texts, 1);
        auto* more = new QLabel(row);
        more->setAttribute(Qt::WA_TransparentForMouseEvents);
        more->setPixmap(
            ZarnIcons::pixmap(QStringLiteral("more_vert"), 16, tokens.textMuted.toQColor(), devicePixelRatioF()));
        line->addWidget(more);
        // The handler holds its own copy of the document, since the row outlives the loop and the
        // list it came from.
        connect(row, &QPushButton::clicked, this, [this, document] { m_state->addDocument(document); });
        m_sidebarRows->insertWidget(at++, row);
    }
}

// Replaces the preview only when another document or revision is to be shown; otherwise the
// existing view is refreshed in place instead of being built again.
void PreviewWorkspaceDialog::rebuildPreview()
{
    const ManagedDocument* selected = m_state->selected();
    const DocumentRevision* current = selected ? selected->currentRevision() : nullptr;
    // Document "a" with revision "r2" gives "a:r2", so a new revision of the same document also
    // changes the key. Without a revision the key is empty and the note that there is no preview
    // is shown.
    const QString key = current ? selected->id + QLatin1Char(':') + current->id : QString();
    if (key == m_previewKey && m_preview) {
        if (m_imageView)
            m_imageView->refresh();
        if (m_pdfView)
            m_pdfView->refresh();
        return;
    }
    m_previewKey = key;
    delete m_preview;
    m_preview = nullptr;
    if (current) {
        buildMarkedPreview(*current);
    } else {
        auto* none = new QLabel(QStringLiteral("Keine Vorschau verfügbar."), m_workArea);
        none->setAlignment(Qt::AlignCenter);
        m_preview = none;
    }
    // Relies on each path above having set m_preview; buildMarkedPreview() does so at each of its
    // three exits.
    m_preview->setObjectName(QStringLiteral("documents.workspace.preview"));
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_preview->show();
    // A new child is placed above its siblings, so the panels are lifted over the preview again,
    // the drawer last and so on top.
    m_sidebar->raise();
    m_dock->raise();
    m_drawer->raise();
}

// The map tells four cases apart. No entry: not asked yet. Empty entry: asked, still waiting, so a
// progress bar is shown. Entry holding an empty path: no PDF, so the image view is used. Entry
// holding a path: the PDF viewer is used.
void PreviewWorkspaceDialog::buildMarkedPreview(const DocumentRevision& revision)
{
    // Each revision's PDF is asked for once while the workspace is open.
    if (!m_markupPdfs.contains(revision.id)) {
        // The entry is made before the request, so a rebuild during the wait finds it and does not
        // ask a second time.
        m_markupPdfs.insert(revision.id, std::nullopt);
        ++m_markupPdfRequests;
        QPointer<PreviewWorkspaceDialog> self(this);
        m_inputs.resolveMarkupPdf(revision, this, [self, id = revision.id](std::optional<QString> path) {
            if (!self)
                return;
            // The answer is wrapped once more so that "no PDF" is stored as a finished answer.
            // Stored as an empty entry, it would look like a request still running and the
            // progress bar would never go away.
            self->m_markupPdfs.insert(id, std::optional<std::optional<QString>>(path));
            const ManagedDocument* shown = self->m_state->selected();
            const DocumentRevision* now = shown ? shown->currentRevision() : nullptr;
            // The user may have switched documents meanwhile. The answer is kept in any case, but
            // the preview is rebuilt only if this revision is the one on show.
            if (now && now->id == id) {
                // The key is still that of the waiting view; without clearing it, rebuildPreview()
                // would take the refresh path and leave the progress bar in place.
                self->m_previewKey.clear();
                self->rebuildPreview();
                // The new preview is outside any layout and needs its geometry set, which
                // rebuildPreview() does not do.
                self->layoutWorkArea();
            }
        });
    }
    const std::optional<std::optional<QString>> resolved = m_markupPdfs.value(revision.id);
    if (!resolved) {
        auto* waiting = new QWidget(m_workArea);
        auto* column = new QVBoxLayout(waiting);
        auto* bar = new QProgressBar(waiting);
        bar->setObjectName(QStringLiteral("documents.workspace.resolving"));
        // A range from 0 to 0 makes the bar show activity without a percentage.
        bar->setRange(0, 0);
        bar->setFixedWidth(160);
        bar->setTextVisible(false);
        column->addWidget(bar, 0, Qt::AlignCenter);
        waiting->setProperty(DocumentPreviews::kindProperty, QStringLiteral("loading"));
        m_preview = waiting;
        return;
    }
    const auto placeText = [this](const QString& type, const QPointF& point, int page) {
        requestMarkupText(type, point, page);
    };
    if (*resolved) {
        // A reference into the map: the first access adds a null entry, and the controller made
        // for it is stored there. It belongs to the dialog, not to the view, so coming back to a
        // revision finds the same controller.
        PdfViewerController*& controller = m_pdfControllers[revision.id];
        if (!controller)
            controller = new PdfViewerController(this);
        m_pdfView = new PdfMarkupViewer(*m_state, controller, **resolved, m_workArea);
        m_pdfView->onPlaceText = placeText;
        // What is placed in the work area is the inner viewer, while m_pdfView remains the object
        // that refreshes and repaints the marks.
        m_preview = m_pdfView->viewer();
        return;
    }
    // The ordinary preview of the revision is wrapped in the markup view, so files without a PDF
    // can be marked as well.
    m_imageView = new ImageMarkupView(*m_state, m_previews->previewWidget(revision), m_workArea);
    m_imageView->onPlaceText = placeText;
    m_preview = m_imageView;
}

RevisionCompareDialog* PreviewWorkspaceDialog::compareDialog() const
{
    return m_compare.data();
}

QWidget* PreviewWorkspaceDialog::dockSlot() const
{
    return m_dock;
}

int PreviewWorkspaceDialog::workAreaWidth() const
{
    return m_workArea->width();
}

// Places sidebar, preview, dock and drawer by hand from the layout the state returns for this
// width. Say the width is 1200, the sidebar 250 and the dock 300: the preview starts at 251, the
// dock at 900 and its line at 899, leaving 648 for the preview. As an overlay the dock covers the
// preview, which then runs on to 1200.
void PreviewWorkspaceDialog::layoutWorkArea()
{
    if (!m_workArea)
        return;
    const int width = m_workArea->width();
    const int height = m_workArea->height();
    const PreviewWorkspaceLayout layout = m_state->layoutFor(width);
    // Found by position, which holds only while buildFrame() adds these two lines last.
    QWidget* sideLine = m_dividers.value(m_dividers.size() - 2);
    QWidget* dockLine = m_dividers.value(m_dividers.size() - 1);
    int left = 0;
    int right = width;
    m_sidebar->setVisible(layout.sidebar);
    sideLine->setVisible(layout.sidebar);
    if (layout.sidebar) {
        m_sidebar->setGeometry(0, 0, PreviewWorkspaceLayout::sidebarWidth, height);
        sideLine->setGeometry(PreviewWorkspaceLayout::sidebarWidth, 0, 1, height);
        left = PreviewWorkspaceLayout::sidebarWidth + 1;
    }
    const bool dockShown = layout.dockWidth > 0;
    m_dock->setVisible(dockShown);
    dockLine->setVisible(dockShown && !layout.overlay);
    if (dockShown) {
        m_dock->setGeometry(width - layout.dockWidth, 0, layout.dockWidth, height);
        if (!layout.overlay) {
            dockLine->setGeometry(width - layout.dockWidth - 1, 0, 1, height);
            right = width - layout.dockWidth - 1;
        }
    }
    // In a very narrow window the panels can need more than there is, so the width is kept from
    // going below zero.
    if (m_preview)
        m_preview->setGeometry(left, 0, std::max(0, right - left), height);
    // The state is told the size the preview really got, after all panels have taken their share;
    // without a preview it gets a default size.
    m_state->previewSize = m_preview ? QSizeF(m_preview->size()) : QSizeF();
    m_dock->raise();
    // Over everything at the work area's right edge.
    m_drawer->setGeometry(width - WorkspaceToolsDrawer::drawerWidth, 0, WorkspaceToolsDrawer::drawerWidth, height);
    // Raised after the dock, so the open drawer covers it.
    m_drawer->raise();
}
