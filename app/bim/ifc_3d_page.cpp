/*
 * Lays out the page for one IFC model: an app bar, the 3D view and a side panel of tabs, all fed
 * from one shared Ifc3dPageState. Control runs in a loop: clicks here call the state, the state
 * sends commands to the viewer through a transport, viewer events go back into the state's
 * onMessage, and its changed signal runs refresh(). The state can outlive the page and serve a
 * page built later, so callbacks that may arrive late hold guarded pointers. The 3D view sits
 * either in the page or in a separate window, and the state's detached flag decides which. Issues
 * are placed at an element by loading data, opening a dialog and storing its answer.
 */
#include "bim/ifc_3d_page.h"

#include "bim/bim_3d_view.h"
#include "bim/bim_3d_window.h"
#include "bim/ifc_3d_4d_tab.h"
#include "bim/ifc_3d_bcf.h"
#include "bim/ifc_3d_element_links.h"
#include "bim/ifc_3d_element_tab.h"
#include "bim/ifc_3d_issue_dialog.h"
#include "bim/ifc_3d_quantities_tab.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString preparing = QStringLiteral("Dieser Bereich ist in Vorbereitung.");
// The slider moves in centimetres.
constexpr double sliderSteps = 100.0;

// The colour is written into the returned text, so a label keeps it until its style sheet is set
// again.
QString muted()
{
    return QStringLiteral("color: %1;").arg(css(zarn().textMuted));
}

// Also used for the second line of the detached notice, which wants the same centred, wrapping,
// muted text.
QLabel* spinnerLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet(muted());
    return l;
}

// Takes everything out of the layout; its widgets go once control is back in the event loop.
void clearLayout(QLayout* layout)
{
    // takeAt returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once because deletion waits for the event loop; until then the old widget
            // would still be painted beside its replacement. Deleting directly is no option: a
            // rebuild can start from the click of a button that sits in this very layout.
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // For a nested layout the item is the layout itself, so it must be emptied first; the
            // delete below then removes the layout.
            clearLayout(inner);
        }
        // Deleting the item of a widget leaves the widget alone, which is why that has its own
        // deleteLater above. Spacers and stretches are neither widget nor layout and need just
        // this line.
        delete item;
    }
}

// Takes the fields by value and adds the name under "cmd", replacing a field of that key if there
// is one. command("view", {{"name", "top"}}) gives {"cmd": "view", "name": "top"}.
QJsonObject command(const QString& name, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("cmd"), name);
    return fields;
}

} // namespace

// Builds the fixed frame once; whatever depends on the state is left empty here and filled by the
// refresh() near the end. That call needs the widgets it writes to, so it has to stay after them.
Ifc3dPage::Ifc3dPage(std::shared_ptr<Ifc3dPageState> state, Ifc3dPageHost host, QWidget* parent)
    : QWidget(parent), m_host(std::move(host)), m_state(std::move(state)),
      m_controller(std::make_shared<Bim3dViewController>())
{
    setObjectName(QStringLiteral("ifc3d.page"));
    // The lambda holds a share of the controller and not the page, so a message the state sends
    // after the page is gone still reaches a live object.
    m_state->setTransport([controller = m_controller](const QJsonObject& message) { controller->send(message); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("ifc3d.appBar"));
    // The dot in the object name is escaped because a style sheet would otherwise read "appBar" as
    // a class name and the rule would not match.
    bar->setStyleSheet(QStringLiteral("QFrame#ifc3d\\.appBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(css(zarn().surface), css(zarn().border)));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 8, 6);
    barRow->setSpacing(6);
    auto* close = new QPushButton(QStringLiteral("Schließen"), bar);
    close->setObjectName(QStringLiteral("ifc3d.close"));
    close->setToolTip(QStringLiteral("Schließen"));
    close->setProperty("zarnKind", QStringLiteral("text"));
    close->setIcon(ZarnIcons::icon(QStringLiteral("arrow_back"), 18, zarn().text.toQColor()));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a host without this callback makes the button
        // do nothing.
        if (m_host.close)
            m_host.close();
    });
    barRow->addWidget(close);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    // The title gives way to the controls on a narrow window.
    m_title = new ZarnElidedLabel(m_state->args().modelName, bar);
    m_title->setObjectName(QStringLiteral("ifc3d.title"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(16);
    titleFont.setWeight(QFont::ExtraBold);
    m_title->setFont(titleFont);
    m_subtitle = new ZarnElidedLabel(bar);
    m_subtitle->setObjectName(QStringLiteral("ifc3d.subtitle"));
    m_subtitle->setStyleSheet(muted());
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    barRow->addLayout(titles, 1);
    // Empty for now: rebuildActions() clears and refills this row whenever what it shows has
    // changed.
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(2);
    barRow->addLayout(m_actions);
    column->addWidget(bar);

    m_body = new QStackedWidget(this);
    m_error = new QLabel(m_body);
    m_error->setObjectName(QStringLiteral("ifc3d.error"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setMargin(24);
    auto* main = new QWidget(m_body);
    auto* row = new QHBoxLayout(main);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_viewerArea = new QWidget(main);
    m_viewerArea->setObjectName(QStringLiteral("ifc3d.viewer"));
    m_viewerArea->setMinimumWidth(200);
    // Viewer, progress overlay and detached notice share cell 0,0 and so lie on top of each other;
    // raise() settles which one is seen. updateViewer() casts this layout back to QGridLayout, so
    // the two must change together.
    auto* stack = new QGridLayout(m_viewerArea);
    stack->setContentsMargins(0, 0, 0, 0);
    m_overlay = new QWidget(m_viewerArea);
    m_overlay->setObjectName(QStringLiteral("ifc3d.progress"));
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    // The overlay needs a filled background, since it covers a web view that may be only half
    // loaded.
    m_overlay->setStyleSheet(
        QStringLiteral("QWidget#ifc3d\\.progress { background: %1; }").arg(css(zarn().background)));
    auto* overlayColumn = new QVBoxLayout(m_overlay);
    overlayColumn->addStretch(1);
    // A still hourglass: an animation over the web view would have the view composed again on
    // every step while the model loads.
    auto* spinner = new QLabel(m_overlay);
    spinner->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("hourglass_top"), 28, zarn().textMuted.toQColor(), devicePixelRatioF()));
    spinner->setAlignment(Qt::AlignCenter);
    overlayColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    m_progress = spinnerLabel(m_state->progressText(), m_overlay);
    overlayColumn->addWidget(m_progress);
    overlayColumn->addStretch(1);
    stack->addWidget(m_overlay, 0, 0);
    m_detachedNotice = new QWidget(m_viewerArea);
    m_detachedNotice->setObjectName(QStringLiteral("ifc3d.detachedNotice"));
    m_detachedNotice->setAttribute(Qt::WA_StyledBackground);
    m_detachedNotice->setStyleSheet(
        QStringLiteral("QWidget#ifc3d\\.detachedNotice { background: %1; }").arg(css(zarn().background)));
    auto* noticeColumn = new QVBoxLayout(m_detachedNotice);
    noticeColumn->addStretch(1);
    auto* noticeIcon = new QLabel(m_detachedNotice);
    noticeIcon->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("open_in_new"), 40, zarn().textMuted.toQColor(), devicePixelRatioF()));
    noticeIcon->setAlignment(Qt::AlignCenter);
    noticeColumn->addWidget(noticeIcon);
    auto* noticeTitle = new QLabel(QStringLiteral("Das 3D-Modell ist im eigenen Fenster."), m_detachedNotice);
    QFont noticeFont = noticeTitle->font();
    noticeFont.setBold(true);
    noticeTitle->setFont(noticeFont);
    noticeTitle->setAlignment(Qt::AlignCenter);
    noticeTitle->setWordWrap(true);
    noticeColumn->addWidget(noticeTitle);
    noticeColumn->addWidget(
        spinnerLabel(QStringLiteral("Auswahl dort erscheint hier bei den Mengen."), m_detachedNotice));
    auto* attachButton = new QPushButton(QStringLiteral("3D zurückholen"), m_detachedNotice);
    attachButton->setObjectName(QStringLiteral("ifc3d.attach"));
    attachButton->setProperty("zarnKind", QStringLiteral("outlined"));
    attachButton->setCursor(Qt::PointingHandCursor);
    connect(attachButton, &QPushButton::clicked, this, &Ifc3dPage::attach);
    noticeColumn->addWidget(attachButton, 0, Qt::AlignHCenter);
    noticeColumn->addStretch(1);
    m_detachedNotice->hide();
    stack->addWidget(m_detachedNotice, 0, 0);
    row->addWidget(m_viewerArea, 1);

    auto* divider = new QFrame(main);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().border)));
    row->addWidget(divider);

    m_panel = new QWidget(main);
    m_panel->setObjectName(QStringLiteral("ifc3d.panel"));
    m_panel->setFixedWidth(panelWidth);
    auto* panelColumn = new QVBoxLayout(m_panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(0);
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(8, 6, 8, 0);
    tabRow->setSpacing(2);
    m_tabPages = new QStackedWidget(m_panel);
    // The position in this list is both the button's index and its page's index in m_tabPages, and
    // the click handler relies on that. The key picks the content in the loop below and completes
    // the button's object name; a key without a branch of its own gets the 4D tab.
    const QList<std::pair<QString, QString>> tabs = {{QStringLiteral("lv"), QStringLiteral("Mengen")},
                                                     {QStringLiteral("4d"), QStringLiteral("Termine")},
                                                     {QStringLiteral("element"), QStringLiteral("Bauteil")},
                                                     {QStringLiteral("view"), QStringLiteral("Ansicht")}};
    QList<QPushButton*> tabButtons;
    for (int i = 0; i < tabs.size(); ++i) {
        auto* b = new QPushButton(tabs[i].second, m_panel);
        b->setObjectName(QStringLiteral("ifc3d.tab.") + tabs[i].first);
        b->setCheckable(true);
        b->setChecked(i == 0);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-bottom: 2px solid transparent; padding: 6px "
                           "10px; color: %1; background: transparent; font-weight: 600; }"
                           "QPushButton:checked { color: %2; border-bottom-color: %2; }")
                .arg(css(zarn().textMuted), css(zarn().accent)));
        tabButtons << b;
        tabRow->addWidget(b);
        QWidget* content = nullptr;
        if (tabs[i].first == u"view") {
            auto* scroll = new QScrollArea(m_tabPages);
            scroll->setObjectName(QStringLiteral("ifc3d.viewTab"));
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto* inner = new QWidget(scroll);
            // Only the empty column is made here. rebuildViewTab() fills it once the state has a
            // mesh key, because the slider range and the type list come from the model.
            m_viewTab = new QVBoxLayout(inner);
            m_viewTab->setContentsMargins(14, 14, 14, 14);
            m_viewTab->setSpacing(6);
            scroll->setWidget(inner);
            content = scroll;
        } else if (tabs[i].first == u"lv") {
            content = new Ifc3dQuantitiesTab(
                m_state, [this](const QString& text) { snack(text); }, m_tabPages);
        } else if (tabs[i].first == u"element") {
            Ifc3dElementTabHost tabHost;
            tabHost.createIssue = [this](const QString& guid) { createIssue(guid); };
            // The element links live on the state and may answer after this page is gone.
            tabHost.say = [self = QPointer<Ifc3dPage>(this)](const QString& text, int milliseconds) {
                if (self)
                    self->snack(text, milliseconds);
            };
            content = new Ifc3dElementTab(*m_state, std::move(tabHost), m_tabPages);
        } else {
            content = new Ifc3d4dTab(
                *m_state,
                [self = QPointer<Ifc3dPage>(this)](const QString& text) {
                    if (self)
                        self->snack(text);
                },
                m_tabPages);
        }
        m_tabPages->addWidget(content);
    }
    // A loop of its own, since each handler copies tabButtons: connected in the loop above, the
    // first handler would hold a list with a single button.
    for (int i = 0; i < tabButtons.size(); ++i)
        connect(tabButtons[i], &QPushButton::clicked, this, [this, tabButtons, i] {
            // The buttons are checkable but not exclusive, so a click on the active tab would
            // uncheck it. Setting them all puts that right: a click on "Termine" (i = 1) leaves
            // just button 1 checked and shows page 1.
            for (int j = 0; j < tabButtons.size(); ++j)
                tabButtons[j]->setChecked(j == i);
            m_tabPages->setCurrentIndex(i);
        });
    tabRow->addStretch(1);
    panelColumn->addLayout(tabRow);
    panelColumn->addWidget(m_tabPages, 1);
    row->addWidget(m_panel);

    m_body->addWidget(main);
    m_body->addWidget(m_error);
    column->addWidget(m_body, 1);

    // With `this` as receiver, both connections end when the page is destroyed, although the state
    // and the links may go on sending their signals.
    connect(m_state.get(), &Ifc3dPageState::changed, this, &Ifc3dPage::refresh);
    connect(&Ifc3dElementLinks::of(*m_state), &Ifc3dElementLinks::changed, this, &Ifc3dPage::refresh);
    // The BCF object is reached through the state and can keep its host callbacks longer than the
    // page lives, so they hold a guarded pointer and do nothing once it is null.
    const QPointer<Ifc3dPage> self(this);
    Ifc3dBcfHost bcfHost;
    bcfHost.say = [self](const QString& text, int milliseconds) {
        if (self)
            self->snack(text, milliseconds);
    };
    bcfHost.sayWithAction = [self](const QString& text, const QString& label, std::function<void()> action) {
        if (!self)
            return;
        // Without actionSnack the user still gets the text, but the offered action is dropped.
        if (self->m_host.actionSnack)
            self->m_host.actionSnack(text, label, std::move(action));
        else
            self->snack(text);
    };
    bcfHost.dialogParent = [self]() -> QWidget* { return self.data(); };
    Ifc3dBcf::of(*m_state).setHost(std::move(bcfHost));
    // A page built again waits for its own viewer's ready.
    m_state->setViewerGone();
    // Called once by hand, because a state that has already been started may have nothing new to
    // signal and the page would stay blank.
    refresh();
    // Starting is done once per state. A page built later over the same state skips it and shows
    // what is already there.
    if (!m_state->started()) {
        m_state->start([](const QString& folder) { Bim3dView::ensureViewerFile(folder); });
        // The callback is kept by links that live on the state; a shared pointer in it could make
        // the state keep itself alive, hence the guarded one.
        Ifc3dElementLinks::of(*m_state).loadWhenModelIsRead([state = QPointer<Ifc3dPageState>(m_state.get())] {
            if (state)
                Ifc3d4dLinks::of(*state).load4d();
        });
    }
}

Ifc3dPage::~Ifc3dPage() = default;

// Null until the state has a mesh key, and null again while the model is shown in its own window,
// so callers have to check it.
Bim3dView* Ifc3dPage::view() const
{
    return m_view.data();
}

QToolButton* Ifc3dPage::iconButton(const QString& icon, const QString& tip, const QString& name, QWidget* parent)
{
    return zarnIconButton(ZarnIcons::icon(icon, 20, zarn().text.toQColor()), 20, tip, name, parent);
}

// Sizes the heading relative to the label's own font, so a 10 point font gives 8.5 points and the
// heading follows a change of the base font.
QLabel* Ifc3dPage::section(const QString& title, QWidget* parent)
{
    auto* l = new QLabel(title, parent);
    QFont font = l->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    l->setFont(font);
    l->setStyleSheet(muted());
    l->setContentsMargins(14, 12, 14, 6);
    return l;
}

// The text is lost silently when the host gave no snack callback.
void Ifc3dPage::snack(const QString& text) const
{
    if (m_host.snack)
        m_host.snack(text);
}

// Falls back to the plain snack, and so to the host's own duration, when the host cannot take a
// time.
void Ifc3dPage::snack(const QString& text, int milliseconds) const
{
    if (m_host.snackFor)
        m_host.snackFor(text, milliseconds);
    else
        snack(text);
}

// Runs in stages, each begun by the answer to the one before: look the element up in the model,
// load the setup from the database, open the dialog, store the issue, then reload the issues and
// announce the new one. The page may be destroyed between any two of them, so the later stages
// check the guarded pointer before they touch it.
void Ifc3dPage::createIssue(const QString& guid)
{
    // An element the metadata does not know cannot be described in the dialog, so the request ends
    // here without a message.
    const std::optional<Ifc3dIssueElement> element = Ifc3dIssueElement::of(m_state->model(), guid);
    if (!element)
        return;
    Ifc3dIssueSetup setup;
    setup.projectId = m_state->args().projectId;
    setup.modelId = m_state->args().modelId;
    setup.modelName = m_state->args().modelName;
    setup.element = *element;
    const QPointer<Ifc3dPage> self(this);
    // Shared by both jobs below, which copy it. The failure is reported even when the page is
    // gone; just the snack is left out then.
    const auto failed = [self](const QString& action, std::exception_ptr error) {
        ZarnFailure::report(action, error, [self](const QString& text) {
            if (self)
                self->snack(text);
        });
    };
    ZarnAsync::run(
        this,
        [setup]() mutable {
            // The job works on its own copy of `setup`, mutable so that it can be filled, and
            // returns it for the dialog. It uses no member of the page, which may vanish while the
            // job runs.
            ZarnDatabase& database = ZarnDatabase::instance();
            setup.context = BimIssueRepository(database).context(setup.modelId, setup.projectId,
                                                                 setup.element.storeyGuid, setup.element.storeyName);
            // Without the company list the field only loses its proposals.
            try {
                for (const ProjectCompany& company :
                     CompanyDirectoryRepository(database).projectCompanies(setup.projectId))
                    setup.companies.append({company.company.name, company.trade ? company.trade->name : QString()});
            } catch (...) {
                // Drops entries already added, so the dialog proposes either the full list or
                // nothing.
                setup.companies.clear();
            }
            // Not guarded like the company list: if the context or the rooms cannot be loaded, the
            // job fails as a whole, the error is reported and no dialog opens.
            const QMap<QString, BimRoomRef> rooms =
                BimRoomRepository(database).roomsOfModel(setup.projectId, setup.modelId);
            // An element without a room link is a normal case and leaves `room` unset.
            if (const auto found = rooms.constFind(setup.element.guid); found != rooms.cend())
                setup.room = *found;
            return setup;
        },
        [self, failed](const Ifc3dIssueSetup& loaded) {
            if (!self)
                return;
            // open() returns at once and the answer comes later, so the handler keeps its own copy
            // of the loaded setup; the reference is not valid that long.
            Ifc3dIssueDialog::open(self, loaded, [self, failed, loaded](std::optional<Ifc3dIssueDraft> draft) {
                // No draft means the user cancelled, and nothing is stored.
                if (!self || !draft)
                    return;
                // The actor stays empty here and is filled in by the job below, since reading the
                // profile needs the database. The time is taken now, when the user confirms, and
                // not when the job gets its turn.
                std::optional<NewBimIssue> input = Ifc3dIssueDialog::issueOf(loaded, *draft, {}, ZarnClock::nowLocal());
                // issueOf() gives nothing for a title that is blank after trimming.
                if (!input)
                    return;
                ZarnAsync::run(
                    self.data(),
                    [input = std::move(*input)]() mutable {
                        ZarnDatabase& database = ZarnDatabase::instance();
                        // Without the profile the issue is stored without an author.
                        try {
                            input.actor = CompanyProfileRepository(database).load().userName;
                        } catch (...) {
                            // Clears the actor so that a failed read cannot stop the issue itself
                            // from being stored.
                            input.actor.clear();
                        }
                        return BimIssueRepository(database).create(input);
                    },
                    [self](const ProjectIssue& issue) {
                        // By now the issue is stored. A page that has gone in the meantime only
                        // misses the reload and the message.
                        if (!self)
                            return;
                        // The links hold their own list of issues, which does not know the new one
                        // yet.
                        Ifc3dElementLinks::of(*self->m_state).loadIssues();
                        self->snack(issue.displayId() + QStringLiteral(" angelegt: ") + issue.title);
                    },
                    [failed](std::exception_ptr error) { failed(QStringLiteral("Vorgang anlegen"), error); });
            });
        },
        [failed](std::exception_ptr error) { failed(QStringLiteral("Vorgang am Bauteil"), error); });
}

// The one slot for changes of the state and of the element links. It may run very often, for
// instance while a slider is dragged, so rebuildActions() and rebuildViewTab() compare a key and
// return early when their widgets still fit.
void Ifc3dPage::refresh()
{
    const Ifc3dPageState& s = *m_state;
    m_subtitle->setText(s.subtitle());
    // Hidden when empty, so the title does not share its height with a blank line.
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());
    if (!s.errorText().isEmpty()) {
        m_error->setText(s.errorText());
        m_body->setCurrentWidget(m_error);
    }
    m_progress->setText(s.progressText());
    rebuildActions();
    updateViewer();
    rebuildViewTab();
}

// Brings the viewer area in line with the state and can be repeated freely: it removes the
// embedded view when the model is detached, creates one when it is needed and missing, and
// otherwise only sets what is visible.
void Ifc3dPage::updateViewer()
{
    const Ifc3dPageState& s = *m_state;
    if (s.detached() && m_view) {
        // The window shows the model now: the embedded view gives up its web view.
        m_view->hide();
        m_view->deleteLater();
        // Cleared now and not when the deletion happens, so that a refresh after a quick return
        // from the window sees no view and builds a new one.
        m_view = nullptr;
    }
    // An embedded view needs a mesh to load, no window already showing the model and no error. An
    // existing view is kept, so later refreshes do not load the model again.
    if (s.meshKey() && !m_view && !s.detached() && s.errorText().isEmpty()) {
        const QPointer<Ifc3dPageState> state(m_state.get());
        m_view = new Bim3dView(
            s.args().cacheFolder, *s.meshKey(),
            [state](const QJsonObject& event) {
                if (state)
                    state->onMessage(event);
            },
            m_controller, m_viewerArea);
        m_view->setObjectName(QStringLiteral("view-") + *s.meshKey());
        static_cast<QGridLayout*>(m_viewerArea->layout())->addWidget(m_view, 0, 0);
        // A widget added later lies above its siblings, so the new view would hide the progress
        // until the overlay is raised again.
        m_overlay->raise();
    }
    // Covers the view from the first refresh until the viewer reports ready. While detached it
    // stays hidden, because the notice takes the area instead.
    m_overlay->setVisible(!s.ready() && !s.detached());
    m_detachedNotice->setVisible(s.detached());
    if (s.detached())
        m_detachedNotice->raise();
    m_panel->setFixedWidth(s.detached() ? detachedPanelWidth : panelWidth);
}

// Throws the row away and builds it anew from the state, which spares updating each button, but
// only when the key below has changed.
void Ifc3dPage::rebuildActions()
{
    const Ifc3dPageState& s = *m_state;
    // Joins what the row depends on. A ready, idle, embedded model "abc" with measuring off, no
    // measured value and no storey filter gives "abc|r|-|off||*|-". A control that starts to show
    // something else of the state needs that value in here, or it will go stale.
    const QString builtFor =
        QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
            .arg(s.meshKey().value_or(QString()), s.ready() ? "r" : "-", s.busy() ? "b" : "-", s.measureMode(),
                 s.measureText(), s.storeyFilter().value_or(QStringLiteral("*")), s.detached() ? "d" : "-");
    // Besides saving work, this keeps an open menu alive: the BCF menu belongs to its button and
    // would disappear with it on a rebuild.
    if (builtFor == m_actionsBuiltFor)
        return;
    m_actionsBuiltFor = builtFor;
    clearLayout(m_actions);
    // The title was created with the bar as parent, so this finds the bar without a member for it.
    QWidget* bar = m_title->parentWidget();
    m_actions->addWidget(
        new HelpButton(QStringLiteral("mengen-aus-modell"), QStringLiteral("Modell 3D"), m_host.openHelp, bar));
    // Until there is a mesh, help is all the bar offers. The mesh key is part of the built-for
    // text, so its arrival brings the rest.
    if (!s.meshKey())
        return;
    const QList<std::tuple<QString, QString, QString, QJsonObject>> views = {
        {QStringLiteral("fit_screen"), QStringLiteral("Einpassen"), QStringLiteral("fit"), command("fit")},
        {QStringLiteral("grid_on"), QStringLiteral("Ansicht von oben"), QStringLiteral("top"),
         command(QStringLiteral("view"), {{QStringLiteral("name"), QStringLiteral("top")}})},
        {QStringLiteral("crop_portrait"), QStringLiteral("Ansicht von vorne"), QStringLiteral("front"),
         command(QStringLiteral("view"), {{QStringLiteral("name"), QStringLiteral("front")}})},
        {QStringLiteral("view_in_ar"), QStringLiteral("Isometrie"), QStringLiteral("iso"),
         command(QStringLiteral("view"), {{QStringLiteral("name"), QStringLiteral("iso")}})},
    };
    for (const auto& [icon, tip, key, message] : views) {
        QToolButton* b = iconButton(icon, tip, QStringLiteral("ifc3d.view.") + key, bar);
        // The copy by name is needed because a structured binding cannot be captured directly
        // before C++20. The message was built with the list and is sent unchanged.
        connect(b, &QToolButton::clicked, this, [this, message = message] { m_state->send(message); });
        m_actions->addWidget(b);
    }

    auto* modes = new QFrame(bar);
    modes->setObjectName(QStringLiteral("ifc3d.measure"));
    // Measuring needs a viewer that is ready. That flag is in the key, so the row is rebuilt with
    // this enabled when it turns true.
    modes->setEnabled(s.ready());
    modes->setStyleSheet(QStringLiteral("QFrame#ifc3d\\.measure { border: 1px solid %1; border-radius: 6px; }"
                                        "QToolButton:checked { background: %2; color: %3; }")
                             .arg(css(zarn().border), css(zarn().accentSoft), css(zarn().text)));
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(2, 2, 2, 2);
    modeRow->setSpacing(0);
    // An empty label marks the mode that gets an icon, a tooltip and an accessible name in place
    // of a text: "off", which means plain selecting.
    const QList<std::pair<QString, QString>> measureModes = {{QStringLiteral("off"), QString()},
                                                             {QStringLiteral("distance"), QStringLiteral("Strecke")},
                                                             {QStringLiteral("height"), QStringLiteral("Höhe")},
                                                             {QStringLiteral("area"), QStringLiteral("Fläche")}};
    for (const auto& [mode, label] : measureModes) {
        auto* b = new QToolButton(modes);
        b->setObjectName(QStringLiteral("ifc3d.measure.") + mode);
        b->setCheckable(true);
        // Taken from the state and not from the last click, so the mark is also right when the
        // mode was changed elsewhere.
        b->setChecked(s.measureMode() == mode);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        if (label.isEmpty()) {
            b->setIcon(ZarnIcons::icon(QStringLiteral("near_me"), 18, zarn().text.toQColor()));
            b->setToolTip(QStringLiteral("Auswählen"));
            b->setAccessibleName(QStringLiteral("Auswählen"));
        } else {
            b->setText(label);
        }
        connect(b, &QToolButton::clicked, this, [this, mode = mode] { m_state->setMeasure(mode); });
        modeRow->addWidget(b);
    }
    m_actions->addWidget(modes);
    if (!s.measureText().isEmpty()) {
        auto* value = new QLabel(s.measureText(), bar);
        value->setObjectName(QStringLiteral("ifc3d.measure.value"));
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        m_actions->addWidget(value);
    }

    auto* bcf = new QToolButton(bar);
    bcf->setObjectName(QStringLiteral("ifc3d.bcf"));
    bcf->setText(QStringLiteral("BCF"));
    bcf->setToolTip(QStringLiteral("BCF – Austausch mit Planern"));
    bcf->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bcf->setIcon(ZarnIcons::icon(s.busy() ? QStringLiteral("hourglass_top") : QStringLiteral("swap_horiz"), 18,
                                 zarn().text.toQColor()));
    // While the state is busy the menu cannot be opened, so no second export or import starts from
    // here; the hourglass shows why.
    bcf->setEnabled(!s.busy());
    bcf->setPopupMode(QToolButton::InstantPopup);
    bcf->setAutoRaise(true);
    auto* bcfMenu = new QMenu(bcf);
    bcfMenu->setObjectName(QStringLiteral("ifc3d.bcf.menu"));
    Ifc3dBcf* bcfActions = &Ifc3dBcf::of(*m_state);
    const QList<std::tuple<QString, QString, std::function<void()>>> bcfEntries = {
        {QStringLiteral("open"), QStringLiteral("Offene Mängel als BCF exportieren"),
         [bcfActions] { bcfActions->exportBcf(true); }},
        {QStringLiteral("all"), QStringLiteral("Alle Vorgänge als BCF exportieren"),
         [bcfActions] { bcfActions->exportBcf(false); }},
        {QStringLiteral("import"), QStringLiteral("BCF einlesen …"), [bcfActions] { bcfActions->importBcf(); }},
    };
    // The BCF object is the receiver, so the entries lose their effect if it is destroyed before
    // the menu.
    for (const auto& [key, entry, run] : bcfEntries)
        bcfMenu->addAction(entry, bcfActions, run)->setObjectName(QStringLiteral("ifc3d.bcf.") + key);
    // setMenu takes no ownership. The menu goes with the button because it was created as its
    // child.
    bcf->setMenu(bcfMenu);
    m_actions->addWidget(bcf);

    const QList<QJsonObject>& storeys = s.model().storeys;
    if (!storeys.isEmpty()) {
        auto* storey = new QToolButton(bar);
        storey->setObjectName(QStringLiteral("ifc3d.storey"));
        storey->setPopupMode(QToolButton::InstantPopup);
        storey->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        storey->setIcon(ZarnIcons::icon(QStringLiteral("layers"), 18, zarn().text.toQColor()));
        storey->setAutoRaise(true);
        QString current = QStringLiteral("Alle Geschosse");
        // If the filter names a storey that is not in the model's list, the button keeps the text
        // "Alle Geschosse".
        if (const std::optional<QString> filter = s.storeyFilter()) {
            for (const QJsonObject& entry : storeys)
                if (entry.value(QStringLiteral("g")).toString() == *filter) {
                    current = Ifc3dPageState::storeyLabel(entry);
                    break;
                }
        }
        storey->setText(current);
        storey->setMenu(storeyMenu());
        m_actions->addWidget(storey);
    }

    auto* detach =
        new QPushButton(s.detached() ? QStringLiteral("3D zurückholen") : QStringLiteral("3D auswerfen"), bar);
    detach->setObjectName(QStringLiteral("ifc3d.detach"));
    detach->setProperty("zarnKind", QStringLiteral("outlined"));
    detach->setIcon(ZarnIcons::icon(QStringLiteral("open_in_new"), 18, zarn().text.toQColor()));
    // `this->` is required: the local button of the same name hides the method. The choice is made
    // at the click from the state as it is then.
    connect(detach, &QPushButton::clicked, this, [this] { m_state->detached() ? attach() : this->detach(); });
    m_actions->addWidget(detach);
}

// The page owns the menu and setMenu takes no ownership, so clearing the app bar deletes the
// storey button but leaves the menu for the next one.
QMenu* Ifc3dPage::storeyMenu()
{
    // A model of many buildings has thousands of storeys: the menu is the page's, made once, and
    // gets its entries when it first opens, so no rebuild of the app bar waits for them.
    if (m_storeyMenu)
        return m_storeyMenu;
    m_storeyMenu = new QMenu(this);
    m_storeyMenu->setObjectName(QStringLiteral("ifc3d.storey.menu"));
    connect(m_storeyMenu, &QMenu::aboutToShow, this, [this] {
        // The entries are read from the model on the first opening; after that the menu is not
        // empty and is shown as it is.
        if (!m_storeyMenu->isEmpty())
            return;
        // Passes nullopt and not an empty id: no filter is a value of its own in the state.
        QAction* all = m_storeyMenu->addAction(QStringLiteral("Alle Geschosse"), this,
                                               [this] { m_state->setStoreyFilter(std::nullopt); });
        all->setObjectName(QStringLiteral("ifc3d.storey.all"));
        for (const QJsonObject& entry : m_state->model().storeys) {
            const QString guid = entry.value(QStringLiteral("g")).toString();
            QAction* a = m_storeyMenu->addAction(Ifc3dPageState::storeyLabel(entry), this,
                                                 [this, guid] { m_state->setStoreyFilter(guid); });
            a->setObjectName(QStringLiteral("ifc3d.storey.") + guid);
        }
    });
    return m_storeyMenu;
}

// The window is a child of the state and not of the page, so a page built again finds the one
// opened earlier. Null when none has been created.
Bim3dExternalWindow* Ifc3dPage::externalWindow() const
{
    return m_state->findChild<Bim3dExternalWindow*>(QString(), Qt::FindDirectChildrenOnly);
}

// Moves the model into its own window. The state is marked detached last, after open() has
// succeeded, since that mark is what makes updateViewer() give up the embedded view.
void Ifc3dPage::detach()
{
    const std::optional<QString> key = m_state->meshKey();
    if (!key || m_state->detached())
        return;
    // A window from an earlier detach is used again; a new one gets the state as parent, which is
    // what externalWindow() searches.
    Bim3dExternalWindow* window = externalWindow();
    if (!window)
        window = new Bim3dExternalWindow(m_state->args().cacheFolder, m_state.get());
    // Set before the window opens, so the route for commands exists by the time the first event
    // from it can arrive.
    m_state->setDetachedTransport([window = QPointer<Bim3dExternalWindow>(window)](const QJsonObject& message) {
        if (window)
            window->send(message);
    });
    const QPointer<Ifc3dPage> self(this);
    const QPointer<Ifc3dPageState> state(m_state.get());
    try {
        window->open(
            *key,
            [self, state](const std::optional<QString>& reason) {
                // State and page are checked separately: the window can close after the page is
                // gone, and the state must still learn of it. The user is told something only if
                // there is a page and the window gave a reason.
                if (state)
                    state->setDetached(false);
                if (self && reason)
                    self->snack(*reason);
            },
            [state](const QJsonObject& event) {
                if (state)
                    state->onMessage(event);
            },
            m_state->args().modelName + QStringLiteral(" – ZARNOVA 3D"));
    } catch (const ZarnError& e) {
        // The state has not been marked detached yet, so the embedded view stays in place and goes
        // on showing the model. Errors of another type pass through to the caller.
        snack(QStringLiteral("3D-Fenster konnte nicht geöffnet werden: ") + e.message());
        return;
    }
    m_state->setDetached(true);
}

void Ifc3dPage::attach()
{
    if (Bim3dExternalWindow* window = externalWindow())
        window->close();
    // Closing may already have reset the flag through the callback given to open(). The check
    // avoids doing it twice, and the call covers a state that is detached with no window to close.
    if (m_state->detached())
        m_state->setDetached(false);
}

// Works in two parts: the widgets are rebuilt only for another mesh or model height, while the two
// labels at the end are updated on every call that has a mesh.
void Ifc3dPage::rebuildViewTab()
{
    const Ifc3dPageState& s = *m_state;
    if (!s.meshKey())
        return;
    // The height belongs to the key because the slider's range depends on it and may become known
    // after the mesh key.
    const QString builtFor = *s.meshKey() + u'|' + QString::number(s.modelHeight());
    // Skipping the rebuild matters while the slider is dragged: each step changes the state and
    // may lead back here, and a rebuild would delete the slider under the mouse.
    if (builtFor != m_viewTabBuiltFor) {
        m_viewTabBuiltFor = builtFor;
        QWidget* inner = m_viewTab->parentWidget();
        clearLayout(m_viewTab);
        m_viewTab->addWidget(section(QStringLiteral("SCHNITT"), inner));
        auto* clipRow = new QHBoxLayout;
        m_clip = new QSlider(Qt::Horizontal, inner);
        m_clip->setObjectName(QStringLiteral("ifc3d.clip"));
        // Rounded and not cut off, since 0.29 * 100 is slightly below 29 in floating point and
        // would become 28. A maximum of 12.5 gives the range 0 to 1250.
        m_clip->setRange(0, int(std::lround(s.sliderMax() * sliderSteps)));
        // Comes after the range, because the default range ends at 99 and would clamp the value,
        // and before the connect, so that the initial position is not sent back to the state as a
        // user's move.
        m_clip->setValue(int(std::lround(s.sliderValue() * sliderSteps)));
        connect(m_clip, &QSlider::valueChanged, this,
                [this](int value) { m_state->setSectionFromSlider(value / sliderSteps); });
        m_clipLabel = new QLabel(inner);
        m_clipLabel->setObjectName(QStringLiteral("ifc3d.clip.label"));
        m_clipLabel->setMinimumWidth(56);
        m_clipLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        clipRow->addWidget(m_clip, 1);
        clipRow->addWidget(m_clipLabel);
        m_viewTab->addLayout(clipRow);

        m_viewTab->addWidget(section(QStringLiteral("RÄUME"), inner));
        // Decides between two forms of the section: without rooms there is a hint to assign them
        // by hand, with rooms their number and the button that links elements automatically.
        const std::size_t spaces = s.model().spaces.size();
        auto* roomsText =
            new QLabel(spaces == 0 ? QStringLiteral("Dieses Modell enthält keine Räume (IfcSpace). Bauteile im Reiter "
                                                    "„Bauteil“ von Hand einem Raum zuweisen – auch mehrere auf einmal.")
                                   : QStringLiteral("%1 Räume im Modell. Bauteile, deren Mitte in einem Raum liegt, "
                                                    "werden ihm zugeordnet (Wände und Decken nicht).")
                                         .arg(spaces),
                       inner);
        roomsText->setObjectName(QStringLiteral("ifc3d.rooms"));
        roomsText->setWordWrap(true);
        m_viewTab->addWidget(roomsText);
        auto* roomRow = new QHBoxLayout;
        if (spaces > 0) {
            auto* autoRooms = new QPushButton(QStringLiteral("Räume aus dem Modell"), inner);
            autoRooms->setObjectName(QStringLiteral("ifc3d.autoRooms"));
            autoRooms->setProperty("zarnKind", QStringLiteral("outlined"));
            connect(autoRooms, &QPushButton::clicked, this, [this] {
                // The answer may come after the page is gone, so the message goes through a
                // guarded pointer.
                Ifc3dElementLinks::of(*m_state).autoRooms(
                    [self = QPointer<Ifc3dPage>(this)](const QString& text, int milliseconds) {
                        if (self)
                            self->snack(text, milliseconds);
                    });
            });
            roomRow->addWidget(autoRooms);
        }
        m_roomLinks = new QLabel(inner);
        m_roomLinks->setObjectName(QStringLiteral("ifc3d.roomLinks"));
        m_roomLinks->setStyleSheet(muted());
        roomRow->addWidget(m_roomLinks);
        roomRow->addStretch(1);
        m_viewTab->addLayout(roomRow);

        m_viewTab->addWidget(section(QStringLiteral("BAUTEILARTEN"), inner));
        for (const auto& [type, count] : s.model().typeCounts) {
            auto* box = new QCheckBox(QStringLiteral("%1 (%2)").arg(Ifc3dPageState::typeName(type)).arg(count), inner);
            box->setObjectName(QStringLiteral("ifc3d.type.") + type);
            // Read from the state, so types hidden before a rebuild stay unchecked. As it happens
            // before the connect, it triggers no call to setTypeHidden.
            box->setChecked(!s.hiddenTypes().contains(type));
            connect(box, &QCheckBox::toggled, this,
                    [this, type = type](bool shown) { m_state->setTypeHidden(type, !shown); });
            // As wide as its text: the row beside it is no part of the box.
            m_viewTab->addWidget(box, 0, Qt::AlignLeft);
        }
        m_viewTab->addStretch(1);
    }
    // Kept outside the key, since the cut position and the number of room links change while the
    // widgets stay the same.
    if (m_clipLabel)
        m_clipLabel->setText(s.sectionLabel());
    if (m_roomLinks)
        m_roomLinks->setText(Ifc3dElementFigures::linkedText(Ifc3dElementLinks::of(*m_state).rooms().size()));
}
