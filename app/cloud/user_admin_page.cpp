/*
 * Builds the administration page from the cloud service's state and draws it anew when the busy
 * flag, the banner or the theme changes, rather than patching single widgets. User actions start a
 * run on the runner; the service answers later through callbacks, which store lists in members,
 * and the runner's changed() leads to rebuild(), which draws them. Changes to the company reload
 * everything through runChange(), changes to a project's team reload that team through
 * loadThenEnd(). Each chain of callbacks has to reach its CloudRunEnd, or the page stays busy. The
 * projects tab and the scroll positions outlive a rebuild.
 */
#include "cloud/user_admin_page.h"

#include "cloud/cloud_blocks.h"
#include "cloud/cloud_page_runner.h"
#include "cloud/user_admin_blocks.h"
#include "cloud/user_admin_projects_tab.h"
#include "cloud/user_admin_rights_tab.h"
#include "core/cloud/user_admin.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/person_avatar.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using UserAdminBlocks::label;
using UserAdminBlocks::pill;

// The tabs take the height the page has and scroll inside it: the area around the page scrolls
// too, and heights for a width would make the page grow past its room.
class TabsHolder : public QWidget {
public:
    // The Ignored policy keeps the pages' preferred height out of the layout, so the holder gets
    // what is left below the header. The minimum of 320 pixels stops it from shrinking to nothing
    // in a low window.
    TabsHolder()
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        setMinimumHeight(320);
    }
    // QWidget's own version would ask the stacked layout; this one says no whatever the pages in
    // the stack report.
    bool hasHeightForWidth() const override { return false; }
};

// The square of a row's remove button.
constexpr int removeSlot = 32;

// The QColor constructor for a QRgb ignores the alpha byte, fromRgba() keeps it.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

// A given parent takes the layout as its own, so it must not have one yet. Margins start at zero;
// banner(), inviteRow() and others set theirs afterwards.
QHBoxLayout* line(QWidget* parent, int spacing = 10)
{
    auto* row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// The success and failure texts of the users tab.
QString roleChangedText(const CloudMember& member, const QString& role)
{
    return member.label() + QStringLiteral(" ist jetzt ") + cloudRoleLabel(role) + QStringLiteral(".");
}

} // namespace

// The runner is a child of the page and goes with it. Callbacks that arrive later find their
// QPointer to the page empty, and ending a run then has no effect.
UserAdminPage::UserAdminPage(UserAdminPageInputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_runner(new CloudPageRunner(this))
{
    setObjectName(QStringLiteral("admin.page"));
    // A QWidget subclass does not draw the background of its style sheet without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // This connection is what makes results visible: the loading methods just store their lists,
    // and the page is redrawn when the runner reports a change. It has to stand before the first
    // refresh(), or the start of that run would not be shown.
    connect(m_runner, &CloudPageRunner::changed, this, &UserAdminPage::rebuild);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::switched, this, &UserAdminPage::rebuild);
    // The page is drawn once before anything is loaded, so it has content at once, also when
    // nobody is signed in and no load follows.
    rebuild();
    if (online())
        refresh();
}

UserAdminPage::~UserAdminPage() = default;

// Both conditions count: a configured cloud without a session is offline for this page too. The
// answer is read from the service each time and not stored, so a rebuild after a sign-in or
// sign-out shows the right view.
bool UserAdminPage::online() const
{
    const CloudService& cloud = CloudService::instance();
    return cloud.isConfigured() && cloud.signedIn();
}

// Empty without a session, so a comparison with a member's id then finds no own row.
QString UserAdminPage::myId() const
{
    const std::optional<CloudSession> session = CloudService::instance().session();
    return session ? session->userId : QString();
}

// The current tab is written into the button styles and into the index of the stack, so a switch
// needs a full rebuild. Pressing the tab that is already open returns early and spares that work.
void UserAdminPage::showTab(Tab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    rebuild();
}

// Replaces the whole frame. What must survive is saved first: the focus of the search field, the
// scroll position of the tabs and the projects tab itself. Then the old frame is set aside, the
// new one is built from the current state, and the focus goes back. On the first call, from the
// constructor, there is no old frame and nothing to save.
void UserAdminPage::rebuild()
{
    // Asked before the old frame is touched, because hiding it or taking the tab out of it drops
    // the focus.
    const bool searching = m_projectsTab && m_projectsTab->search()->hasFocus();
    if (m_shown) {
        // Keep where each tab was scrolled to.
        const QList<QScrollArea*> areas = m_shown->findChildren<QScrollArea*>();
        // The search also finds scroll areas nested inside a tab. These have no "adminTab"
        // property, and its missing value would read as 0, the index of a real tab; isValid()
        // keeps them from overwriting that tab's position.
        for (QScrollArea* area : areas) {
            const int tab = area->property("adminTab").toInt();
            if (area->property("adminTab").isValid() && tab >= 0 && tab < 3)
                m_scroll[tab] = area->verticalScrollBar()->value();
        }
        // The projects tab outlives the frame.
        if (m_projectsTab)
            if (auto* area = m_shown->findChild<QScrollArea*>(QStringLiteral("admin.scroll.%1").arg(int(projects))))
                area->takeWidget();
        // The old frame may hold the sender of the signal that led here: it goes later.
        m_shown->hide();
        // Taken out of the column right away, or the old and the new frame would share the room
        // until the event loop deletes the old one.
        m_column->removeWidget(m_shown);
        m_shown->deleteLater();
    }
    // Set again on each rebuild, since the colour is fixed text and a theme switch has to replace
    // it. The dot in the object name is escaped because a selector would read it as the start of a
    // class; naming the object keeps the background off the child widgets.
    setStyleSheet(QStringLiteral("QWidget#admin\\.page { background: %1; }").arg(css(zarn().background)));
    m_shown = frame();
    m_column->addWidget(m_shown);
    // Shown now rather than on the next pass of the event loop, so the focus can go back.
    if (isVisible())
        m_shown->show();
    // The focus goes back just when the projects tab is still the open one; a search field on a
    // hidden page of the stack is left alone.
    if (searching && m_tab == projects)
        m_projectsTab->search()->setFocus();
}

// Builds the header block, the banner if there is a message, and all three tabs, not just the open
// one. The usual widgets are new each time; the projects tab is the one that is put in again.
// rebuild() relies on this: it has taken that tab out of the old frame, and until it is placed
// here it has no parent.
QWidget* UserAdminPage::frame()
{
    const ZarnThemeTokens& t = zarn();
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QFrame;
    top->setObjectName(QStringLiteral("admin.top"));
    top->setStyleSheet(
        QStringLiteral("QFrame#admin\\.top { background: %1; border: none; border-bottom: 1px solid %2; }")
            .arg(css(t.surface), css(t.border)));
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(24, 18, 24, 0);
    topColumn->setSpacing(4);
    topColumn->addWidget(header());
    const CloudService& cloud = CloudService::instance();
    QLabel* status = label(UserAdmin::statusLine(cloud.isConfigured(), cloud.session(), cloud.company()), 11.5, 400,
                           t.textMuted, QStringLiteral("admin.status"));
    topColumn->addWidget(status);
    topColumn->addSpacing(6);
    topColumn->addWidget(tabBar());
    column->addWidget(top);

    // The banner stands between the tab bar and the tabs, outside their scroll areas, so it stays
    // in view whatever tab is open and however far it is scrolled.
    if (const std::optional<QString>& message = m_runner->message()) {
        auto* holder = new QWidget;
        auto* around = new QVBoxLayout(holder);
        around->setContentsMargins(24, 12, 24, 0);
        around->addWidget(banner(*message, m_runner->messageIsError()));
        column->addWidget(holder);
    }

    auto* views = new TabsHolder;
    auto* stack = new QStackedLayout(views);
    // The pages must go in by the order of the Tab values: setCurrentIndex() takes m_tab as the
    // index, and tabBar() turns the position of a button back into a Tab. Moving one of them alone
    // would open the wrong page.
    stack->addWidget(scrolling(usersTab(), users));
    stack->addWidget(scrolling(projectsTab(), projects));
    stack->addWidget(scrolling(new UserAdminRightsTab, rights));
    stack->setCurrentIndex(m_tab);
    column->addWidget(views, 1);
    return page;
}

// The busy circle and the state of the reload button are fixed when the header is built. They
// follow the runner because each change of its busy flag leads to a rebuild.
QWidget* UserAdminPage::header()
{
    const ZarnThemeTokens& t = zarn();
    auto* head = new QWidget;
    QHBoxLayout* row = line(head);
    auto* icon = new QLabel;
    icon->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("admin_panel_settings"), 24, t.accent.toQColor(), devicePixelRatioF()));
    row->addWidget(icon);
    row->addWidget(label(QStringLiteral("Benutzer & Projekte"), 20, 800, t.text, QStringLiteral("admin.title")));
    row->addStretch(1);
    if (m_runner->busy()) {
        auto* circle = new CloudBusyCircle;
        circle->setObjectName(QStringLiteral("admin.busy"));
        row->addWidget(circle);
    }
    if (online()) {
        QToolButton* reload = zarnIconButton(ZarnIcons::icon(QStringLiteral("refresh"), 20, t.text.toQColor()), 20,
                                             QStringLiteral("Neu laden"), QStringLiteral("admin.refresh"));
        // Runs may nest, so the runner does not turn away a second one by itself; the disabled
        // button is what stops a second reload while one is under way.
        reload->setEnabled(!m_runner->busy());
        connect(reload, &QToolButton::clicked, this, [this] { refresh(); });
        row->addWidget(reload);
    }
    return head;
}

// Each button carries its position as a captured number. The first entry is index 0, so pressing
// "Projekte", the second, calls showTab(Tab(1)).
QWidget* UserAdminPage::tabBar()
{
    const ZarnThemeTokens& t = zarn();
    auto* bar = new QWidget;
    QHBoxLayout* row = line(bar, 4);
    // The old buttons go with the old frame, so their pointers must leave the list before the new
    // ones come in.
    m_tabButtons.clear();
    const QList<std::pair<QString, QString>> tabs{{QStringLiteral("admin.tab.users"), QStringLiteral("Nutzer")},
                                                  {QStringLiteral("admin.tab.projects"), QStringLiteral("Projekte")},
                                                  {QStringLiteral("admin.tab.rights"), QStringLiteral("Rechte")}};
    for (int i = 0; i < int(tabs.size()); ++i) {
        auto* button = new QPushButton(tabs[i].second);
        button->setObjectName(tabs[i].first);
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        button->setCheckable(true);
        const bool current = i == m_tab;
        button->setChecked(current);
        // A tab that is not open has the same two-pixel border, just transparent, so the button
        // does not change its height when it becomes the open one. The weight goes from 500 to 700
        // and the text from muted to full colour.
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-bottom: 2px solid %1; padding: 8px 14px; color: %2; "
                           "font-weight: %3; background: transparent; }")
                .arg(current ? css(t.accent) : QStringLiteral("transparent"), css(current ? t.text : t.textMuted),
                     current ? QStringLiteral("700") : QStringLiteral("500")));
        connect(button, &QPushButton::clicked, this, [this, i] { showTab(Tab(i)); });
        m_tabButtons.append(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    return bar;
}

// Text and kind come from the runner. One base colour, red or green, gives the icon at full
// strength, the border at 40 % and the fill at 8 %.
QWidget* UserAdminPage::banner(const QString& text, bool error)
{
    const ZarnColor base = ZarnColor::fromArgb(error ? UserAdmin::red : UserAdmin::green);
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("admin.message"));
    box->setProperty("error", error);
    box->setStyleSheet(QStringLiteral("QFrame#admin\\.message { background: %1; border: 1px solid %2; "
                                      "border-radius: 8px; }")
                           .arg(css(base.withAlpha(0.08)), css(base.withAlpha(0.40))));
    QHBoxLayout* row = line(box);
    row->setContentsMargins(12, 8, 6, 8);
    auto* icon = new QLabel;
    icon->setPixmap(ZarnIcons::pixmap(error ? QStringLiteral("error") : QStringLiteral("check_circle"), 18,
                                      base.toQColor(), devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel* words = label(text, 11.5, 400, zarn().text, QStringLiteral("admin.message.text"));
    // Lets the user mark and copy the text, which helps with a long error.
    words->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(words, 1);
    QToolButton* close = zarnIconButton(ZarnIcons::icon(QStringLiteral("close"), 16, zarn().textMuted.toQColor()), 16,
                                        QStringLiteral("Schließen"), QStringLiteral("admin.message.close"));
    // The banner is not removed here: clearMessage() empties the runner's message, and the rebuild
    // that follows leaves the banner out.
    connect(close, &QToolButton::clicked, this, [this] { m_runner->clearMessage(); });
    row->addWidget(close, 0, Qt::AlignTop);
    return box;
}

// The view for the two cases in which the users tab has nothing to list: not online, or signed in
// without a company. The text tells them apart, the button is the same.
QWidget* UserAdminPage::needsAccount(const QString& text)
{
    const ZarnThemeTokens& t = zarn();
    auto* holder = new QWidget;
    auto* outer = new QHBoxLayout(holder);
    outer->setContentsMargins(24, 48, 24, 24);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("admin.needsAccount"));
    box->setMaximumWidth(460);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(14);
    auto* icon = new QLabel;
    QColor faint = t.textMuted.toQColor();
    // The factor is applied to the opacity the colour already has: at 0.5 the icon gets 0.2, at
    // 1.0 it gets 0.4.
    faint.setAlphaF(faint.alphaF() * 0.4);
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("groups"), 48, faint, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    QLabel* words = label(text, 13, 400, t.textMuted, QStringLiteral("admin.needsAccount.text"));
    words->setAlignment(Qt::AlignCenter);
    column->addWidget(words);
    // In the text of a button a single & marks the shortcut letter, so two are needed to show one.
    // The labels above the button have no such rule and write it once.
    QPushButton* open = ZarnForm::button(QStringLiteral("admin.openAccount"), QStringLiteral("Zu Konto && Team"),
                                         QStringLiteral("filled"), QStringLiteral("cloud"), nullptr);
    // The callback is optional and is checked when the button is pressed; calling an empty
    // std::function would throw.
    connect(open, &QPushButton::clicked, this, [this] {
        if (m_inputs.onOpenAccount)
            m_inputs.onOpenAccount();
    });
    column->addWidget(open, 0, Qt::AlignHCenter);
    outer->addWidget(box, 0, Qt::AlignTop);
    return holder;
}

// Wraps the content of a tab and takes it over as its own. The object name lets rebuild() find the
// area of the projects tab, and the property tells it under which index to save the scroll
// position.
QScrollArea* UserAdminPage::scrolling(QWidget* content, Tab tab)
{
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("admin.scroll.%1").arg(int(tab)));
    area->setProperty("adminTab", int(tab));
    area->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the area, so labels wrap instead of running out on the right,
    // where no scroll bar would reach them.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    area->setWidget(content);
    // The projects tab comes back from the last frame hidden.
    content->show();
    const int at = m_scroll[tab];
    if (at > 0) {
        QPointer<QScrollArea> guard(area);
        // The scroll bar has no range before the content is laid out: with a maximum of 0, a saved
        // position of 180 would be cut to 0. The timer waits for the next pass of the event loop.
        // The area may be gone by then, if another rebuild came first.
        QTimer::singleShot(0, area, [guard, at] {
            if (guard)
                guard->verticalScrollBar()->setValue(at);
        });
    }
    return area;
}

// ---- reload

void UserAdminPage::refresh(std::function<void()> then)
{
    QPointer<UserAdminPage> self(this);
    m_runner->run(
        [self](const CloudRunEnd& end) {
            // loadLists() asks the service for the company, so the context has to be there first.
            CloudService::instance().loadContext(
                [self, end] {
                    if (!self)
                        return end.ok();
                    // The unfolded project's team comes anew with the lists.
                    if (const std::optional<QString> open = self->m_openProjectId)
                        self->loadProject(
                            *open,
                            [self, end] {
                                if (self)
                                    self->loadLists(end);
                                else
                                    end.ok();
                            },
                            end.failed());
                    else
                        self->loadLists(end);
                },
                end.failed());
        },
        std::nullopt, std::move(then));
}

// Last step of a reload; it ends the run it was given on each path. Members come first,
// invitations after them and just for those who may manage the company. The lists are stored
// without drawing, as the end of the run leads to the rebuild.
void UserAdminPage::loadLists(const CloudRunEnd& end)
{
    CloudService& cloud = CloudService::instance();
    const std::optional<CloudCompany> company = cloud.company();
    if (!company) {
        // Without a company the lists are not shown and keep what they held.
        end.ok();
        return;
    }
    QPointer<UserAdminPage> self(this);
    // Rights and id are taken once, before the first request, so both requests and the choice
    // between them are about the same company even if the service's company changes in between.
    const bool mayManage = company->canManage();
    const QString companyId = company->id;
    cloud.companyMembers(
        companyId,
        [self, end, mayManage, companyId](QList<CloudMember> members) {
            if (!self) {
                end.ok();
                return;
            }
            // Stored before the invitations are asked for: if that second request fails, the new
            // members stay and the old invitations remain.
            self->m_companyMembers = std::move(members);
            if (!mayManage) {
                // Someone who may no longer manage the company must not keep invitations from an
                // earlier load.
                self->m_companyInvites = {};
                end.ok();
                return;
            }
            CloudService::instance().openInvitations(
                companyId, std::nullopt,
                [self, end](QList<CloudInvitation> invitations) {
                    if (self)
                        self->m_companyInvites = std::move(invitations);
                    end.ok();
                },
                end.failed());
        },
        end.failed());
}

// The common path for changes to the company's users and invitations, with one run inside another.
// Once the service confirms the change, refresh() starts the inner run, and its end calls end.ok()
// on the outer one, which then shows the success text over the reloaded lists. A change that fails
// skips the reload and shows its error. If just the reload fails, the outer run still ends well,
// because the change itself was made.
void UserAdminPage::runChange(ChangeCall call, const QString& ok)
{
    QPointer<UserAdminPage> self(this);
    m_runner->run(
        [self, call = std::move(call)](const CloudRunEnd& end) {
            call(
                [self, end] {
                    if (self)
                        self->refresh([end] { end.ok(); });
                    else
                        end.ok();
                },
                end.failed());
        },
        ok);
}

// For calls that need the company's id. The company is looked up when the action runs, not when
// the button was built. A missing one is reported through `failed` as a CloudException, so it
// takes the same way to the red banner as an error of the service.
void UserAdminPage::runCompanyChange(CompanyCall call, const QString& ok)
{
    runChange(
        [call = std::move(call)](std::function<void()> done, CloudFailure failed) {
            const std::optional<CloudCompany> company = CloudService::instance().company();
            if (!company) {
                failed(CloudException(QStringLiteral("Zuerst eine Firma anlegen.")));
                return;
            }
            call(company->id, std::move(done), std::move(failed));
        },
        ok);
}

// ---- users tab

QWidget* UserAdminPage::usersTab()
{
    // Two early returns come first, because without a sign-in or a company there are no lists to
    // show. After them come up to three cards: the company's users, the open invitations for those
    // who may manage, and people from other companies. The rights are asked once and decide over
    // the invite button, the invitations and the controls in the rows.
    const ZarnThemeTokens& t = zarn();
    if (!online())
        return needsAccount(QStringLiteral("Nutzer verwaltest du über das ZARNOVA-Konto deiner Firma. Melde dich unter "
                                           "Konto & Team an oder richte dort die Cloud ein."));
    const CloudService& cloud = CloudService::instance();
    const std::optional<CloudCompany> company = cloud.company();
    if (!company)
        return needsAccount(
            QStringLiteral("Du bist angemeldet, hast aber noch keine eigene Firma. Lege sie unter Konto "
                           "& Team an, dann kannst du hier Nutzer einladen."));
    const bool mayManage = company->canManage();

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("admin.users"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(14);

    QList<QWidget*> members;
    // This note comes before the rows, so a reader learns first why they have no controls. With an
    // empty list both the note and the "not loaded" text can appear in the same card.
    if (!mayManage)
        members << label(QStringLiteral("Nur Inhaber und Admins können Nutzer einladen und Rollen ändern."), 12.5, 400,
                         t.textMuted, QStringLiteral("admin.users.readOnly"));
    for (const CloudMember& member : m_companyMembers)
        members << userRow(member, mayManage);
    if (m_companyMembers.isEmpty())
        members << label(QStringLiteral("Noch keine Nutzer geladen."), 12.5, 400, t.textMuted,
                         QStringLiteral("admin.users.empty"));
    // Stays null for users without the right to manage; the card is then made without a button.
    QPushButton* invite = nullptr;
    if (mayManage) {
        invite = ZarnForm::button(QStringLiteral("admin.inviteUser"), QStringLiteral("Nutzer einladen"),
                                  QStringLiteral("filled"), QStringLiteral("person_add"), nullptr);
        invite->setEnabled(!m_runner->busy());
        connect(invite, &QPushButton::clicked, this, [this] { inviteUserDialog(); });
    }
    column->addWidget(CloudBlocks::card(
        QStringLiteral("Nutzer der Firma · ") + QString::number(m_companyMembers.size()), members, invite));

    if (mayManage) {
        QList<QWidget*> invitations;
        if (m_companyInvites.isEmpty())
            invitations << label(QStringLiteral("Keine offenen Einladungen."), 12.5, 400, t.textMuted,
                                 QStringLiteral("admin.invites.empty"));
        // The row's callback holds its own copy of the invitation, since a reload replaces
        // m_companyInvites while the old row still exists.
        for (const CloudInvitation& invitation : m_companyInvites)
            invitations << inviteRow(invitation, [this, invitation] { withdrawInvitation(invitation); });
        column->addWidget(CloudBlocks::card(
            QStringLiteral("Offene Einladungen · ") + QString::number(m_companyInvites.size()), invitations));
    }

    QList<QWidget*> others{label(QStringLiteral("Planer, Controlling oder Projektleitung anderer Firmen lädst du "
                                                "direkt in ein Projekt ein (Reiter Projekte). Sie sehen dann nur "
                                                "dieses Projekt."),
                                 12.5, 400, t.textMuted, QStringLiteral("admin.externals.hint"))};
    // Worked out on each rebuild from the loaded members and the service's projects and not kept
    // in a member of its own, so it cannot fall behind those two.
    for (const UserAdmin::ExternalPerson& person : UserAdmin::externalMembers(m_companyMembers, cloud.projects())) {
        QStringList pills;
        for (const UserAdmin::ProjectPill& project : person.projects)
            pills << project.text();
        others << externalRow(person.member, pills);
    }
    column->addWidget(CloudBlocks::card(QStringLiteral("Projektbeteiligte anderer Firmen"), others));
    column->addStretch(1);
    return content;
}

// One row: avatar, names, projects, role. UserAdmin::editable() decides between the two forms of
// the last column, a dropdown with a remove button or plain text. Names and projects share the
// free width 2 to 3 in both forms, so the columns line up from row to row.
QWidget* UserAdminPage::userRow(const CloudMember& member, bool mayManage)
{
    const ZarnThemeTokens& t = zarn();
    const bool own = member.userId == myId();
    const bool editable = UserAdmin::editable(member, myId(), mayManage);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("admin.user.") + member.email);
    row->setProperty("editable", editable);
    auto* stacked = new QVBoxLayout(row);
    stacked->setContentsMargins(0, 0, 0, 0);
    stacked->setSpacing(0);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(12);
    columns->setContentsMargins(0, 8, 0, 8);
    stacked->addLayout(columns);
    // The line takes 60 % of the border colour's own opacity: a border at 0.5 gives 0.3.
    // withAlpha() sets the value, so the factor has to be multiplied in here.
    stacked->addWidget(UserAdminBlocks::separator(t.border.withAlpha(0.6 * t.border.a)));
    columns->addWidget(new PersonAvatar(member.displayName, member.userId, member.email, member.firm, 30), 0,
                       Qt::AlignTop);

    auto* names = new QWidget;
    auto* nameColumn = new QVBoxLayout(names);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(1);
    nameColumn->addWidget(label(member.label(), 13, 700, t.text, QStringLiteral("admin.user.name")));
    if (!member.displayName.isEmpty())
        nameColumn->addWidget(label(member.email, 12, 400, t.textMuted, QStringLiteral("admin.user.email")));
    if (own)
        nameColumn->addWidget(
            label(QStringLiteral("Das bist du"), 12, 400, t.textMuted, QStringLiteral("admin.user.self")));
    columns->addWidget(names, 2);

    // The pills come from the service's project list, not from the member, so they change with the
    // next load of the context.
    const QList<UserAdmin::ProjectPill> memberships =
        UserAdmin::projectsOf(CloudService::instance().projects(), member.userId);
    if (memberships.isEmpty()) {
        columns->addWidget(
            label(UserAdmin::withoutProjects(member.role), 12, 400, t.textMuted, QStringLiteral("admin.user.projects")),
            3);
    } else {
        QList<QWidget*> pills;
        for (const UserAdmin::ProjectPill& membership : memberships)
            pills << pill(membership.text(), std::nullopt);
        auto* wrap = new ZarnWrapRow(pills, 4, false);
        wrap->setObjectName(QStringLiteral("admin.user.projects"));
        columns->addWidget(wrap, 3);
    }

    if (editable) {
        auto* role = new QComboBox;
        role->setObjectName(QStringLiteral("admin.user.role.") + member.email);
        role->addItem(QStringLiteral("Admin"), QStringLiteral("admin"));
        role->addItem(QStringLiteral("Mitglied"), QStringLiteral("member"));
        // For a role that is neither of the two entries findData() returns -1, and the box then
        // shows no choice.
        role->setCurrentIndex(role->findData(member.role));
        role->setFixedWidth(140);
        role->setEnabled(!m_runner->busy());
        // activated() comes from the user's choice alone, so filling the box above starts no
        // change. It also comes when the same entry is picked again, which changeRole() sorts out.
        // After a failed change the rebuild makes a new box from the stored member, and the old
        // role is shown again.
        connect(role, &QComboBox::activated, this, [this, role, member](int index) {
            const QString chosen = role->itemData(index).toString();
            changeRole(member, chosen);
        });
        columns->addWidget(role, 0, Qt::AlignVCenter);
        QToolButton* remove = zarnIconButton(ZarnIcons::icon(QStringLiteral("person_remove"), 20, argb(UserAdmin::red)),
                                             20, QStringLiteral("Aus der Firma entfernen"),
                                             QStringLiteral("admin.user.remove.") + member.email);
        // The fixed width matters for the rows without this button, which leave the same room
        // free.
        remove->setFixedSize(removeSlot, removeSlot);
        remove->setEnabled(!m_runner->busy());
        connect(remove, &QToolButton::clicked, this, [this, member] { removeUser(member); });
        columns->addWidget(remove, 0, Qt::AlignVCenter);
    } else {
        QLabel* role = label(cloudRoleLabel(member.role), 12.5, 600, t.text, QStringLiteral("admin.user.roleLabel"));
        // The same 140 pixels as the dropdown. The space added below stands for the missing
        // button: 32 for the slot and 12 for the spacing before it, 44 together. Where nobody may
        // be edited, no row has a button and the space is left out.
        role->setFixedWidth(140);
        columns->addWidget(role, 0, Qt::AlignVCenter);
        // The role stays in line with the dropdowns of the rows beside it.
        if (mayManage)
            columns->addSpacing(removeSlot + columns->spacing());
    }
    return row;
}

// Picking the role the member already has sends nothing and leaves the banner as it is. Otherwise
// id and role are copied into the call, because the references are not to be relied on once the
// answer comes, and the success text is made now from the old member and the new role.
void UserAdminPage::changeRole(const CloudMember& member, const QString& role)
{
    if (role == member.role)
        return;
    const QString userId = member.userId;
    runCompanyChange(
        [userId, role](const QString& companyId, std::function<void()> done, CloudFailure failed) {
            CloudService::instance().setCompanyRole(companyId, userId, role, std::move(done), std::move(failed));
        },
        roleChangedText(member, role));
}

// Asks first, then removes. The method does not wait for the answer: the removal hangs on the
// dialog's finished() signal, with a copy of the member, since the list may have been replaced by
// then.
void UserAdminPage::removeUser(const CloudMember& member)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("admin.user.removeDialog"), QStringLiteral("person_remove"),
                              argb(UserAdmin::red), member.label() + QStringLiteral(" aus der Firma entfernen?"), 420);
    frame.addText(QStringLiteral("Die Person sieht danach Adressbuch und Gewerke der Firma nicht mehr. In Projekte, in "
                                 "die sie direkt eingeladen ist, bleibt sie Beteiligte – dort entfernst du sie im "
                                 "Reiter Projekte."),
                  QStringLiteral("admin.user.removeDialog.text"));
    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("admin.user.remove.cancel"),
                                          QStringLiteral("text"));
    QPushButton* confirm =
        frame.addButton(QStringLiteral("Entfernen"), QStringLiteral("admin.user.remove.ok"), QStringLiteral("filled"));
    confirm->setStyleSheet(UserAdminBlocks::dangerButtonStyle());
    QDialog* dialog = frame.dialog;
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    QPointer<UserAdminPage> self(this);
    // finished() comes for both buttons, so the result has to be checked; a cancel starts no run
    // and leaves the page as it was.
    connect(dialog, &QDialog::finished, this, [self, member](int result) {
        if (!self || result != QDialog::Accepted)
            return;
        const QString userId = member.userId;
        self->runCompanyChange(
            [userId](const QString& companyId, std::function<void()> done, CloudFailure failed) {
                CloudService::instance().removeFromCompany(companyId, userId, std::move(done), std::move(failed));
            },
            member.label() + QStringLiteral(" wurde aus der Firma entfernt."));
    });
    frame.open();
}

// Asks for an address and a role, then sends an invitation to the company. The role starts as
// "member", the one with fewer rights, and the note below the choice explains the chosen role.
void UserAdminPage::inviteUserDialog()
{
    const ZarnThemeTokens& t = zarn();
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("admin.invite"), QStringLiteral("person_add"), t.accent.toQColor(),
                              QStringLiteral("Nutzer in die Firma einladen"), 440);
    QLineEdit* email = ZarnForm::lineField(QStringLiteral("admin.invite.email"), QString(), QString(), frame.dialog);
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("E-Mail"), email, frame.dialog));
    auto* role = new CloudSegments(
        QStringLiteral("admin.invite.role"),
        {{QStringLiteral("member"), QStringLiteral("Mitglied")}, {QStringLiteral("admin"), QStringLiteral("Admin")}},
        QStringLiteral("member"), frame.dialog);
    frame.content->addWidget(role, 0, Qt::AlignLeft);
    // A lambda without captures, so it can be copied into the connection below and still works
    // after this method has returned.
    const auto roleNote = [](const QString& value) {
        return value == QLatin1String("admin")
                   ? QStringLiteral("Admins verwalten Nutzer und sind in allen Firmenprojekten Bauleitung.")
                   : QStringLiteral("Mitglieder sehen Adressbuch und Gewerke und arbeiten in den Projekten, in die du "
                                    "sie einlädst.");
    };
    QLabel* note = label(roleNote(role->value()), 12, 400, t.textMuted, QStringLiteral("admin.invite.roleNote"));
    frame.content->addWidget(note);
    // The note is the context of the connection, so the update ends with the label it writes to.
    connect(role, &CloudSegments::chosen, note,
            [note, roleNote](const QString& value) { note->setText(roleNote(value)); });
    frame.content->addWidget(label(QStringLiteral("Die Person meldet sich in ZARNOVA mit dieser E-Mail an (oder legt "
                                                  "ein Konto an). Die Einladung wird dabei angenommen."),
                                   12, 400, t.textMuted, QStringLiteral("admin.invite.note")));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("admin.invite.cancel"), QStringLiteral("text"));
    QPushButton* ok =
        frame.addButton(QStringLiteral("Einladen"), QStringLiteral("admin.invite.ok"), QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QPointer<UserAdminPage> self(this);
    QPointer<QLineEdit> field(email);
    QPointer<CloudSegments> segments(role);
    // The guards cover fields that are already gone: the address is then empty and fails the check
    // for @, the role falls back to "member". Both values are read before anything else, so the
    // later call does not depend on the dialog.
    connect(dialog, &QDialog::finished, this, [self, field, segments](int result) {
        const QString address = field ? field->text().trimmed() : QString();
        const QString chosen = segments ? segments->value() : QStringLiteral("member");
        if (!self || result != QDialog::Accepted)
            return;
        // Just the @ is checked here, after blanks at both ends are cut: "anna" is turned away
        // without a run. The dialog has closed by now, so the message goes to the page's banner.
        if (!address.contains(QLatin1Char('@'))) {
            self->m_runner->setMessage(QStringLiteral("Bitte eine gültige E-Mail-Adresse eingeben."), true);
            return;
        }
        // runChange() is enough, as this call takes no company id. The std::nullopt stands where
        // projectInviteDialog() passes its project; firm and functions are left empty with it.
        self->runChange(
            [address, chosen](std::function<void()> done, CloudFailure failed) {
                CloudService::instance().invite(address, chosen, std::nullopt, QString(), {}, std::move(done),
                                                std::move(failed));
            },
            address + QStringLiteral(" eingeladen. Sag der Person: ZARNOVA öffnen, Administration, Konto & Team, mit "
                                     "dieser E-Mail anmelden."));
    });
    frame.open();
    email->setFocus();
}

// Goes through runChange(), so the reload afterwards takes the row out of the list. The address is
// put into the success text beforehand, while the invitation is still at hand.
void UserAdminPage::withdrawInvitation(const CloudInvitation& invitation)
{
    const QString id = invitation.id;
    runChange(
        [id](std::function<void()> done, CloudFailure failed) {
            CloudService::instance().cancelInvitation(id, std::move(done), std::move(failed));
        },
        QStringLiteral("Einladung an ") + invitation.email + QStringLiteral(" zurückgezogen."));
}

// Used by the users tab and by a project's team. The row does not know how to withdraw: the caller
// passes that in, because the two places reload different lists afterwards.
QWidget* UserAdminPage::inviteRow(const CloudInvitation& invitation, std::function<void()> withdraw)
{
    const ZarnThemeTokens& t = zarn();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("admin.invite.") + invitation.email);
    QHBoxLayout* columns = line(row, 12);
    columns->setContentsMargins(0, 6, 0, 6);
    // An invitation brings no user id or firm here, so the avatar gets the address as its name and
    // empty strings for those two.
    columns->addWidget(new PersonAvatar(invitation.email, QString(), invitation.email, QString(), 30));
    columns->addWidget(label(invitation.email, 13, 400, t.text), 1);
    columns->addWidget(pill(QStringLiteral("eingeladen · ") + cloudRoleLabel(invitation.role), argb(UserAdmin::amber)));
    QToolButton* cancel = zarnIconButton(ZarnIcons::icon(QStringLiteral("close"), 18, t.textMuted.toQColor()), 18,
                                         QStringLiteral("Einladung zurückziehen"),
                                         QStringLiteral("admin.invite.cancel.") + invitation.email);
    // Off during a run, so a second press cannot send the same withdrawal again while the first is
    // under way.
    cancel->setEnabled(!m_runner->busy());
    connect(cancel, &QToolButton::clicked, this, [withdraw = std::move(withdraw)] { withdraw(); });
    columns->addWidget(cancel);
    return row;
}

// Has no controls, since the roles of these people belong to their projects and are changed in the
// projects tab. The caller turns the projects into texts, and each becomes one pill. The widths
// are again shared 2 to 3.
QWidget* UserAdminPage::externalRow(const CloudMember& member, const QStringList& pills)
{
    const ZarnThemeTokens& t = zarn();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("admin.external.") + member.userId);
    QHBoxLayout* columns = line(row, 12);
    columns->setContentsMargins(0, 6, 0, 6);
    columns->addWidget(new PersonAvatar(member.displayName, member.userId, member.email, member.firm, 30), 0,
                       Qt::AlignTop);
    columns->addWidget(label(member.labelWithFirm(), 13, 600, t.text, QStringLiteral("admin.external.name")), 2);
    QList<QWidget*> items;
    for (const QString& text : pills)
        items << pill(text, std::nullopt);
    auto* wrap = new ZarnWrapRow(items, 4, false);
    wrap->setObjectName(QStringLiteral("admin.external.projects"));
    columns->addWidget(wrap, 3);
    return row;
}

// ---- projects tab

QWidget* UserAdminPage::projectsTab()
{
    // Made on the first build and then kept, so that the search field and its focus survive a
    // rebuild; rebuild() moves the tab from frame to frame. The hooks are therefore set once: a
    // later change to the callbacks in m_inputs would not reach them.
    if (!m_projectsTab) {
        UserAdminProjectsTab::Hooks hooks;
        hooks.onCreateProject = m_inputs.onCreateProject;
        hooks.onProjectAction = m_inputs.onProjectAction;
        hooks.onDeleteAll = m_inputs.onDeleteAll;
        // These hooks hold a plain pointer to the page, so the tab must not outlive it.
        hooks.share = [this](const AdminProject& project) { share(project); };
        hooks.toggle = [this](const QString& id) { toggleProject(id); };
        hooks.team = [this](const CloudProject& project) { return projectTeam(project); };
        m_projectsTab = new UserAdminProjectsTab(std::move(hooks));
    }
    // The kept tab is not built anew, so it has to be told the current state on each rebuild. An
    // empty id means that no project is unfolded.
    m_projectsTab->update(m_inputs.projects, online(), m_runner->busy(), m_openProjectId.value_or(QString()));
    return m_projectsTab;
}

// Takes a new project list from outside. An equal list changes nothing. A different one goes
// straight into the existing tab instead of through rebuild(), so the frame, its scroll positions
// and the other tabs stay as they are.
void UserAdminPage::setProjects(const QList<AdminProject>& projects)
{
    if (projects == m_inputs.projects)
        return;
    m_inputs.projects = projects;
    if (m_projectsTab)
        m_projectsTab->update(m_inputs.projects, online(), m_runner->busy(), m_openProjectId.value_or(QString()));
}

// Shares a project in four steps within one run: upload, sync through the owner's hook, unfold the
// project, load its team. The run is given no success text, because the number of uploaded rows is
// known just after the first step; the last step sets the message itself.
void UserAdminPage::share(const AdminProject& project)
{
    QPointer<UserAdminPage> self(this);
    m_runner->run([self, project](const CloudRunEnd& end) {
        CloudService::instance().shareProject(
            project.id, project.number, project.name, project.json,
            [self, end, project](int rows) {
                // Without a sync hook the run ends here after the upload, with no message and
                // without unfolding the project.
                if (!self || !self->m_inputs.onSync)
                    return end.ok();
                self->m_inputs.onSync([self, end, project, rows] {
                    if (!self)
                        return end.ok();
                    // Set before the team is loaded, so the rebuild at the end of the run already
                    // draws the project unfolded.
                    self->m_openProjectId = project.id;
                    self->loadProject(
                        project.id,
                        [self, end, project, rows] {
                            // For the project number "4711" and 120 rows the text begins "4711
                            // geteilt, 120 Datensätze hochgeladen." It is set before the run ends,
                            // and since the run has no text of its own, it stays in the banner.
                            if (self)
                                self->m_runner->setMessage(project.number + QStringLiteral(" geteilt, ") +
                                                               QString::number(rows) +
                                                               QStringLiteral(" Datensätze hochgeladen. Jetzt "
                                                                              "Beteiligte einladen."),
                                                           false);
                            end.ok();
                        },
                        end.failed());
                });
            },
            end.failed());
    });
}

// Folding needs no load but still goes through a run, because the runner's changed() is what
// redraws the page. One project can be open at a time: unfolding another replaces the id, and its
// team replaces the lists of the one before.
void UserAdminPage::toggleProject(const QString& projectId)
{
    QPointer<UserAdminPage> self(this);
    m_runner->run([self, projectId](const CloudRunEnd& end) {
        // An empty optional equals no id, so with nothing unfolded this goes on to the load.
        if (self->m_openProjectId == projectId) {
            // Folded; the team lists stay until the next load.
            self->m_openProjectId.reset();
            end.ok();
            return;
        }
        self->m_openProjectId = projectId;
        self->loadProject(projectId, end.done(), end.failed());
    });
}

// Fills the two team lists for one project. It starts no run of its own: the caller is already in
// one and passes the ways to end or continue it.
void UserAdminPage::loadProject(const QString& projectId, std::function<void()> done, CloudFailure failed)
{
    QPointer<UserAdminPage> self(this);
    CloudBlocks::loadProjectTeam(
        CloudService::instance(), projectId,
        [self](QList<CloudMember> members) {
            if (self)
                self->m_projectMembers = std::move(members);
        },
        [self, done = std::move(done)](QList<CloudInvitation> invitations) {
            if (self)
                self->m_projectInvites = std::move(invitations);
            if (done)
                done();
        },
        std::move(failed));
}

// Gives the success callback for a change to a project's team: load the team again, then end the
// run with the result of that load. It holds copies of the id and the end, as it is called after
// the caller has returned. Unlike runChange() it leaves the company's lists alone.
std::function<void()> UserAdminPage::loadThenEnd(const QString& projectId, const CloudRunEnd& end)
{
    QPointer<UserAdminPage> self(this);
    return [self, projectId, end] {
        if (self)
            self->loadProject(projectId, end.done(), end.failed());
        else
            end.ok();
    };
}

// Shows m_projectMembers and m_projectInvites, which hold one team at a time and are not matched
// against `project` here. The panel therefore has to be asked for the unfolded project. Its rights
// decide over the edit, remove and invite buttons, and the busy flag is read once for all of them.
QWidget* UserAdminPage::projectTeam(const CloudProject& project)
{
    const ZarnThemeTokens& t = zarn();
    const bool lead = project.isLead();
    const bool busy = m_runner->busy();
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("admin.team.") + project.id);
    // The id is part of the object name, so the dots are escaped when the selector is made:
    // "admin.team.p1" becomes "admin\.team\.p1". Unescaped, the rule would not match the panel and
    // it would have no background.
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                             .arg(QString(panel->objectName()).replace(QLatin1Char('.'), QStringLiteral("\\.")),
                                  css(t.surfaceAlt.withAlpha(0.5 * t.surfaceAlt.a))));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);
    if (!lead)
        column->addWidget(label(QStringLiteral("Nur die Bauleitung des Projekts kann Beteiligte ändern."), 12, 400,
                                t.textMuted, QStringLiteral("admin.team.readOnly")));
    for (const CloudMember& member : m_projectMembers) {
        auto* trailing = new QWidget;
        QHBoxLayout* row = line(trailing, 4);
        row->addWidget(label(cloudRoleLabel(member.role), 12.5, 600, t.text, QStringLiteral("admin.member.role")));
        if (lead) {
            // Project and address together keep the button names apart when the same person is in
            // several projects.
            const QString key = project.id + QLatin1Char('.') + member.email;
            QToolButton* edit = zarnIconButton(ZarnIcons::icon(QStringLiteral("edit"), 18, t.textMuted.toQColor()), 18,
                                               QStringLiteral("Rolle, Firma und Zuständigkeiten"),
                                               QStringLiteral("admin.member.edit.") + key);
            edit->setEnabled(!busy);
            // The id and the member are copied, because `project` is the caller's and the loop
            // variable points into a list that the next load replaces.
            connect(edit, &QToolButton::clicked, this, [this, id = project.id, member] { memberDialog(id, member); });
            row->addWidget(edit);
            QToolButton* remove = zarnIconButton(
                ZarnIcons::icon(QStringLiteral("person_remove"), 18, argb(UserAdmin::red)), 18,
                QStringLiteral("Aus dem Projekt entfernen"), QStringLiteral("admin.member.remove.") + key);
            // The button in the user's own row stays off also when nothing runs, so a project lead
            // cannot remove themselves here.
            remove->setEnabled(!busy && member.userId != myId());
            connect(remove, &QToolButton::clicked, this, [this, id = project.id, member] {
                QPointer<UserAdminPage> self(this);
                m_runner->run(
                    [self, id, member](const CloudRunEnd& end) {
                        CloudService::instance().removeFromProject(
                            id, member.userId,
                            [self, id, end] {
                                if (!self)
                                    return end.ok();
                                // A removal loads the service's context before the team, since the
                                // project pills in the users tab are made from the service's
                                // projects. Either load can fail and then ends the run in its
                                // place.
                                CloudService::instance().loadContext(self->loadThenEnd(id, end), end.failed());
                            },
                            end.failed());
                    },
                    member.label() + QStringLiteral(" aus dem Projekt entfernt."));
            });
            row->addWidget(remove);
        }
        QWidget* entry = CloudBlocks::memberRow(member, trailing, {30, 600, argb(UserAdmin::blue)});
        entry->setObjectName(QStringLiteral("admin.member.") + project.id + QLatin1Char('.') + member.email);
        column->addWidget(entry);
    }
    // Rows and this text exclude each other: the loop above made none if the list is empty.
    if (m_projectMembers.isEmpty())
        column->addWidget(label(QStringLiteral("Noch niemand direkt eingeladen. Inhaber und Admins der Firma haben "
                                               "trotzdem Zugriff."),
                                12, 400, t.textMuted, QStringLiteral("admin.team.empty")));
    // Withdrawing here runs without a success text and reloads this project's team, while the
    // users tab goes through withdrawInvitation() and reloads everything.
    for (const CloudInvitation& invitation : m_projectInvites)
        column->addWidget(inviteRow(invitation, [this, id = project.id, invitationId = invitation.id] {
            QPointer<UserAdminPage> self(this);
            m_runner->run([self, id, invitationId](const CloudRunEnd& end) {
                CloudService::instance().cancelInvitation(invitationId, self->loadThenEnd(id, end), end.failed());
            });
        }));
    if (lead) {
        QPushButton* invite =
            ZarnForm::button(QStringLiteral("admin.project.invite.") + project.id, QStringLiteral("Person einladen"),
                             QStringLiteral("text"), QStringLiteral("person_add"), nullptr);
        invite->setEnabled(!busy);
        connect(invite, &QPushButton::clicked, this, [this, id = project.id] { projectInviteDialog(id); });
        column->addWidget(invite, 0, Qt::AlignLeft);
    }
    return panel;
}

// The shared dialog hands back firm, role and functions; here they become one run that saves them
// and then loads the team again. The user id is copied beforehand, since `member` may be gone when
// the dialog is answered.
void UserAdminPage::memberDialog(const QString& projectId, const CloudMember& member)
{
    QPointer<UserAdminPage> self(this);
    CloudBlocks::memberDialog(this, QStringLiteral("admin.member"), 480, member,
                              [self, projectId, userId = member.userId](const QString& firm, const QString& role,
                                                                        const QStringList& functions) {
                                  if (!self)
                                      return;
                                  // setProjectMember() takes the functions before the role, the
                                  // other way round from how the dialog hands them over.
                                  self->m_runner->run(
                                      [self, projectId, userId, firm, role, functions](const CloudRunEnd& end) {
                                          CloudService::instance().setProjectMember(
                                              projectId, userId, firm, functions, role,
                                              self->loadThenEnd(projectId, end), end.failed());
                                      },
                                      QStringLiteral("Gespeichert."));
                              });
}

// The counterpart of inviteUserDialog() for one project: it also asks for the firm and the
// functions and sends them along. The id of the project in the call is what ties the invitation to
// it.
void UserAdminPage::projectInviteDialog(const QString& projectId)
{
    const ZarnThemeTokens& t = zarn();
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("admin.pinvite"), QStringLiteral("person_add"), t.accent.toQColor(),
                              QStringLiteral("Person in das Projekt einladen"), 480);
    QLineEdit* email = ZarnForm::lineField(QStringLiteral("admin.pinvite.email"), QString(), QString(), frame.dialog);
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("E-Mail"), email, frame.dialog));
    QLineEdit* firm = ZarnForm::lineField(QStringLiteral("admin.pinvite.firm"), QString(), QString(), frame.dialog);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Firma (z. B. Planer GmbH)"), firm, frame.dialog));
    CloudSegments* role = CloudBlocks::roleSegments(QStringLiteral("member"), frame.dialog);
    frame.content->addWidget(role, 0, Qt::AlignLeft);
    auto* picker = new CloudFunctionPicker({}, frame.dialog);
    frame.content->addWidget(picker);
    frame.content->addWidget(label(QStringLiteral("Personen anderer Firmen sehen nur dieses Projekt, nicht dein "
                                                  "Adressbuch."),
                                   12, 400, t.textMuted, QStringLiteral("admin.pinvite.note")));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("admin.pinvite.cancel"), QStringLiteral("text"));
    QPushButton* ok =
        frame.addButton(QStringLiteral("Einladen"), QStringLiteral("admin.pinvite.ok"), QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QPointer<UserAdminPage> self(this);
    // Just accepted() is followed, so a cancel needs no check. The fields are read into plain
    // values first, because the run goes on after the dialog and its widgets are gone.
    connect(dialog, &QDialog::accepted, this, [self, projectId, email, firm, role, picker] {
        const QString address = email->text().trimmed();
        const QString firmText = firm->text();
        const QString roleKey = role->value();
        const QStringList functions = picker->chosen();
        // The same check as for the company: without an @ no run starts, and the error goes to the
        // page's banner as the dialog has already been accepted.
        if (!address.contains(QLatin1Char('@'))) {
            self->m_runner->setMessage(QStringLiteral("Bitte eine gültige E-Mail-Adresse eingeben."), true);
            return;
        }
        // After the invitation is sent, the team is loaded again so the new entry appears in the
        // panel; the green text follows when that load has ended well.
        self->m_runner->run(
            [self, projectId, address, firmText, roleKey, functions](const CloudRunEnd& end) {
                CloudService::instance().invite(address, roleKey, projectId, firmText, functions,
                                                self->loadThenEnd(projectId, end), end.failed());
            },
            address + QStringLiteral(" eingeladen."));
    });
    frame.open();
    email->setFocus();
}
