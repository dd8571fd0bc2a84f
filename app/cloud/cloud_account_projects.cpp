// The account page's projects card: local and shared projects, the unfolded project's team with
// its dialogs, the responsibilities and the change history.
#include "cloud/cloud_account_page.h"
#include "cloud/cloud_blocks.h"
#include "cloud/cloud_history.h"
#include "cloud/cloud_page_runner.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_tap_box.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// Opaque ARGB value: the leading FF is the alpha byte, so it has to be turned into a colour with
// QColor::fromRgba, which keeps that byte. It is fixed here and does not follow the theme.
constexpr quint32 sharedGreen = 0xFF2F9E44;

// The colour is written into the style sheet when the label is built. A label that already exists
// therefore keeps its old colour after a theme change until the content is built again.
QLabel* muted(const QString& text, double px)
{
    auto* label = new QLabel(text);
    label->setFont(zarnFont(px));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    return label;
}

// The pixmap is requested for the label's own device pixel ratio, while the fixed size stays at px
// logical pixels. An icon thus takes the same room in the layout on a scaled screen.
QLabel* icon(const QString& name, int px, const QColor& ink)
{
    auto* label = new QLabel;
    label->setPixmap(ZarnIcons::pixmap(name, px, ink, label->devicePixelRatioF()));
    label->setFixedSize(px, px);
    return label;
}

// Packs the controls at the right end of a row into one widget, because CloudBlocks::memberRow
// takes a single trailing widget. Null entries are skipped, so a caller can pass an optional
// button without checking it first. Adding the items to the layout makes the box their parent, and
// they are deleted with it.
QWidget* side(const QList<QWidget*>& items, int spacing = 4)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget* item : items)
        if (item)
            row->addWidget(item);
    return box;
}

} // namespace

// Merges two lists into one set of rows: the projects on this machine first, then the shared ones
// that are missing here. With local A and B, shared B and C and an own company, the rows are A
// with the share button, B as shared, and C as shared but not on this machine. Without a company,
// A is left out and the rows are B and C.
QWidget* CloudAccountPage::projectsCard(const std::optional<CloudCompany>& company)
{
    QList<QWidget*> children{CloudBlocks::note(
        QStringLiteral("Geteilte Projekte werden mit dem Team abgeglichen: Mängel und Aufgaben (mit Kommentaren), "
                       "Tagesberichte, Termine, Protokolle, Projektfirmen und Projektstruktur, dazu Pläne, Modelle, "
                       "Dokumente und der Planviewer-Stand."),
        12.5)};
    if (!company)
        children.append(CloudBlocks::note(QStringLiteral("Du bist in Projekte anderer Firmen eingeladen. Um eigene "
                                                         "Projekte zu teilen, lege oben deine Firma an."),
                                          12.5, QStringLiteral("cloud.projects.noCompany")));
    // This local copy keeps the list alive for both loops and the lookup below. The hash is keyed
    // by project id, the one value that links a local project with its shared counterpart; number
    // and name are display text.
    const QList<CloudProject> shared = m_cloud.projects();
    QHash<QString, CloudProject> byId;
    for (const CloudProject& project : shared)
        byId.insert(project.id, project);
    QSet<QString> local;
    for (const CloudLocalProject& project : m_inputs.projects) {
        // Noted before the skip below, so the set holds the ids of the whole local list. The
        // second loop uses it to avoid a second row for a project that was already shown as local.
        local.insert(project.id);
        const auto found = byId.constFind(project.id);
        // Without an own company there is nothing to share a local project into, so a project that
        // is not shared yet gets no row. One that is already shared still appears, since the user
        // may be an invited member of it.
        if (!company && found == byId.constEnd())
            continue;
        // The local project goes in as a pointer into m_inputs.projects and is valid for this
        // call. projectRow copies it before a button handler needs it later.
        children.append(projectRow(project.id, project.number + QStringLiteral(" · ") + project.name,
                                   found != byId.constEnd() ? std::optional(*found) : std::nullopt, &project));
    }
    for (const CloudProject& project : shared)
        if (!local.contains(project.id))
            children.append(
                projectRow(project.id, project.number + QStringLiteral(" · ") + project.name, project, nullptr));
    return CloudBlocks::card(QStringLiteral("Projekte"), children);
}

// Builds one row in one of two forms. A shared project can be tapped to unfold and shows the
// user's role; a project that is only local gets the share button and no tap. `shared` takes
// precedence: when both are given, the local pointer merely decides whether the hint about this
// machine is shown.
QWidget* CloudAccountPage::projectRow(const QString& projectId, const QString& label,
                                      const std::optional<CloudProject>& shared, const CloudLocalProject* local)
{
    const ZarnThemeTokens& t = zarn();
    // An empty m_openProjectId compares unequal to every id, so nothing is unfolded then. The
    // check for `shared` comes first because the unfolded part below dereferences it; a remembered
    // id whose project is no longer shared gives a folded row.
    const bool open = shared && m_openProjectId == projectId;
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("cloud.projectRow.") + projectId);
    box->setProperty("unfolded", open);
    // The rule names this frame by its object name because labels, the divider and the
    // responsibilities box are QFrames too, and a plain QFrame rule would draw a border around
    // them as well. Dots in the name are escaped, since a bare dot starts a class selector: for
    // the id p1 the selector is QFrame#cloud\.projectRow\.p1.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 10px; }")
                           .arg(QString(box->objectName()).replace(QLatin1Char('.'), QStringLiteral("\\.")),
                                open ? css(t.accent.withAlpha(0.5)) : css(t.border)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new ZarnTapBox(Qt::transparent, std::nullopt, 10);
    head->setObjectName(QStringLiteral("cloud.project.") + projectId);
    auto* line = new QHBoxLayout(head);
    line->setContentsMargins(12, 9, 12, 9);
    line->setSpacing(10);
    line->addWidget(shared ? icon(QStringLiteral("cloud_done"), 17, QColor::fromRgba(sharedGreen))
                           : icon(QStringLiteral("cloud_off"), 17, t.textMuted.toQColor()));
    auto* name = new ZarnElidedLabel(label);
    name->setObjectName(QStringLiteral("cloud.project.label"));
    name->setFont(zarnFont(13.5, 600));
    name->setInk(t.text.toQColor());
    line->addWidget(name, 1);
    if (shared) {
        QString state = QStringLiteral("geteilt · ");
        if (shared->ownRole)
            state += cloudRoleLabel(*shared->ownRole);
        if (!local)
            state += QStringLiteral(" · noch nicht auf diesem Rechner");
        QLabel* stateLabel = muted(state, 12);
        stateLabel->setObjectName(QStringLiteral("cloud.project.state"));
        line->addWidget(stateLabel);
        line->addWidget(
            icon(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 18, t.textMuted.toQColor()));
        head->setTap([this, projectId] { toggleProject(projectId); });
    } else if (local) {
        auto* share = ZarnForm::button(QStringLiteral("cloud.share.") + projectId, QStringLiteral("Teilen"),
                                       QStringLiteral("outlined"), {}, nullptr);
        share->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; }")
                                 .arg(css(t.accentSoft), css(t.accent)));
        // The busy state is read once, while the row is built. The button does not follow the
        // runner by itself; it changes when the rows are built anew.
        share->setEnabled(!m_runner->busy());
        // The project is copied into the handler, because the click comes long after this call and
        // the pointed-to list entry may have changed by then.
        connect(share, &QPushButton::clicked, this, [this, project = *local] { shareProject(project); });
        line->addWidget(share);
    }
    column->addWidget(head);
    if (open) {
        auto* divider = new QFrame;
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(t.border)));
        column->addSpacing(6);
        column->addWidget(divider);
        column->addSpacing(5);
        // Builds the team from m_projectMembers and m_projectInvites, which exist once per page
        // and not once per project. That works because at most one id is remembered as unfolded.
        column->addWidget(projectTeam(*shared));
    }
    return box;
}

// Shows the responsibilities, the members, the open invitations and, for a lead, the invite
// button. For other users memberRow receives a null trailing widget and falls back to the plain
// role text, so the edit and remove buttons do not appear.
QWidget* CloudAccountPage::projectTeam(const CloudProject& project)
{
    auto* team = new QWidget;
    team->setObjectName(QStringLiteral("cloud.team.") + project.id);
    auto* column = new QVBoxLayout(team);
    column->setContentsMargins(12, 0, 12, 10);
    column->setSpacing(6);
    column->addWidget(responsibilities(project));
    const bool lead = project.isLead();
    for (const CloudMember& member : m_projectMembers)
        column->addWidget(CloudBlocks::memberRow(member, lead ? projectMemberTrailing(project, member) : nullptr));
    // There is no check for lead here, although the rows carry a withdraw button. It rests on
    // CloudBlocks::loadProjectTeam, which hands back an empty invitation list unless the user
    // leads the project.
    for (const CloudInvitation& invitation : m_projectInvites)
        column->addWidget(projectInvitationRow(project, invitation));
    if (lead) {
        auto* invite =
            ZarnForm::button(QStringLiteral("cloud.invite.") + project.id, QStringLiteral("In dieses Projekt einladen"),
                             QStringLiteral("text"), QStringLiteral("person_add"), nullptr);
        // The id is copied into the handler: `project` refers to an object of the caller that is
        // gone when the button is clicked.
        connect(invite, &QPushButton::clicked, this, [this, id = project.id] { inviteIntoProject(id); });
        column->addWidget(side({invite}), 0, Qt::AlignLeft);
    }
    return team;
}

// The trailing part of a member row as a lead sees it: role, edit and, except on the user's own
// row, remove. Because it replaces the role text memberRow would add itself, the role label has to
// be built here again.
QWidget* CloudAccountPage::projectMemberTrailing(const CloudProject& project, const CloudMember& member)
{
    const QColor ink = zarn().textMuted.toQColor();
    QLabel* role = muted(cloudRoleLabel(member.role), 12);
    role->setObjectName(QStringLiteral("cloud.member.role"));
    QToolButton* edit = zarnIconButton(ZarnIcons::icon(QStringLiteral("manage_accounts"), 17, ink), 17,
                                       QStringLiteral("Firma, Rolle und Zuständigkeiten"),
                                       QStringLiteral("cloud.member.edit.") + member.email);
    // The whole member is captured by value, so the dialog opens with the firm, role and functions
    // this row was built from, even if the member list has been reloaded in between.
    connect(edit, &QToolButton::clicked, this,
            [this, projectId = project.id, member] { memberDialog(projectId, member); });
    QToolButton* remove = nullptr;
    const std::optional<CloudSession> session = m_cloud.session();
    // Nobody takes themselves out of a project they lead.
    if (!session || member.userId != session->userId) {
        remove = zarnIconButton(ZarnIcons::icon(QStringLiteral("person_remove"), 17, ink), 17,
                                QStringLiteral("Aus dem Projekt entfernen"),
                                QStringLiteral("cloud.member.remove.") + member.email);
        connect(remove, &QToolButton::clicked, this,
                [this, projectId = project.id, userId = member.userId] { removeFromProject(projectId, userId); });
    }
    return side({role, edit, remove});
}

// Reuses the member row for someone who has no account data yet: invitedMember turns the
// invitation into a member with email and role. The handler keeps two ids, the invitation's for
// the withdrawal and the project's for the reload after it.
QWidget* CloudAccountPage::projectInvitationRow(const CloudProject& project, const CloudInvitation& invitation)
{
    QLabel* label = muted(QStringLiteral("eingeladen · ") + cloudRoleLabel(invitation.role), 12);
    QToolButton* withdraw = zarnIconButton(ZarnIcons::icon(QStringLiteral("close"), 16, zarn().textMuted.toQColor()),
                                           16, QStringLiteral("Einladung zurückziehen"),
                                           QStringLiteral("cloud.cancelInvite.") + invitation.email);
    connect(withdraw, &QToolButton::clicked, this,
            [this, projectId = project.id, id = invitation.id] { cancelProjectInvitation(projectId, id); });
    return CloudBlocks::memberRow(CloudBlocks::invitedMember(invitation), side({label, withdraw}, 6));
}

// Lists the functions from CloudBlocks::functions() in table order, including those without a
// holder, so a gap in the assignments stays visible. The work goes on in a copy of the project,
// whose member list can be swapped before holderText is asked for the names.
QWidget* CloudAccountPage::responsibilities(const CloudProject& project)
{
    const ZarnThemeTokens& t = zarn();
    // The unfolded project's members once loaded, else those that came with the context.
    CloudProject holders = project;
    if (!m_projectMembers.isEmpty())
        holders.members = m_projectMembers;
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("cloud.functions.") + project.id);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                           .arg(QString(box->objectName()).replace(QLatin1Char('.'), QStringLiteral("\\.")),
                                css(t.background), css(t.border)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Zuständigkeiten"));
    title->setFont(zarnFont(13, 800));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    head->addWidget(title, 1);
    auto* history = ZarnForm::button(QStringLiteral("cloud.history.") + project.id, QStringLiteral("Verlauf"),
                                     QStringLiteral("text"), QStringLiteral("history"), nullptr);
    // Takes a copy of the project, as historyDialog needs its id for the request and its number
    // for the window.
    connect(history, &QPushButton::clicked, this, [this, project] { historyDialog(project); });
    head->addWidget(history);
    column->addLayout(head);
    column->addWidget(CloudBlocks::note(QStringLiteral("Alle Beteiligten sehen das ganze Projekt. Einen Bereich ändern "
                                                       "nur die zuständige Firma und die Projektleitung – ist niemand "
                                                       "zuständig, dürfen alle mit Mitarbeit ändern."),
                                        12));
    for (const CloudFunction& function : CloudBlocks::functions()) {
        auto* line = new QHBoxLayout;
        line->setSpacing(0);
        auto* slot = new QWidget;
        // The same fixed width in each line makes the holder texts start at one edge, however long
        // the chip's label is. The stretch after the chip keeps it at the left of the slot.
        slot->setFixedWidth(150);
        auto* slotLine = new QHBoxLayout(slot);
        slotLine->setContentsMargins(0, 0, 0, 0);
        slotLine->addWidget(CloudBlocks::functionChip(function.key));
        slotLine->addStretch(1);
        line->addWidget(slot);
        const QString text = holders.holderText(function.key);
        QLabel* holder = muted(text.isEmpty() ? QStringLiteral("nicht vergeben") : text, 12.5);
        holder->setObjectName(QStringLiteral("cloud.holders.") + function.key);
        holder->setWordWrap(true);
        line->addWidget(holder, 1);
        column->addLayout(line);
    }
    return box;
}

// ---- actions

void CloudAccountPage::toggleProject(const QString& projectId)
{
    // Folding needs no request and ends the run at once. Unfolding remembers the id first and then
    // loads the team, and the run ends with that answer. Tapping B while A is open replaces the
    // id, so A counts as folded. Each path has to end the run exactly once.
    m_runner->run([this, projectId](const CloudRunEnd& end) {
        if (m_openProjectId == projectId) {
            m_openProjectId.reset();
            end.ok();
            return;
        }
        m_openProjectId = projectId;
        loadProject(projectId, end.done(), end.failed());
    });
}

// Runs four steps in a row, each started by the answer of the one before: upload, sync of the
// cloud context, loading the team, and the message with the number of uploaded records. The page
// may be destroyed while an answer is pending, so the callbacks hold a QPointer and end the run
// even when the page is gone.
void CloudAccountPage::shareProject(const CloudLocalProject& local)
{
    QPointer<CloudAccountPage> page(this);
    m_runner->run([this, page, local](const CloudRunEnd& end) {
        m_cloud.shareProject(
            local.id, local.number, local.name, local.json,
            [page, end, id = local.id](int rows) {
                if (!page)
                    return end.ok();
                // The sync has to come before the team is loaded: loadProjectTeam looks the
                // project up in the service to see whether the user leads it, and a project it
                // does not find there yields no invitations.
                page->sync([page, end, id, rows] {
                    if (!page)
                        return end.ok();
                    // Unfolded at once, ready for invitations.
                    page->m_openProjectId = id;
                    page->loadProject(
                        id,
                        [page, end, rows] {
                            // The text is set here and not handed to run(), because the number of
                            // records is known only after the upload. It is set before end.ok(),
                            // while the run is still going.
                            if (page)
                                page->m_runner->setMessage(
                                    QStringLiteral("Projekt geteilt – %1 Datensätze hochgeladen. "
                                                   "Jetzt Mitarbeiter einladen.")
                                        .arg(rows),
                                    false);
                            end.ok();
                        },
                        end.failed());
                });
            },
            end.failed());
    });
}

// Stores the two answers as they arrive, members first, and calls `done` after the second. A user
// who does not lead the project gets an empty invitation list, which also clears what an earlier
// project left behind. `done` runs even if the page is gone; otherwise the run waiting for it
// would not end.
void CloudAccountPage::loadProject(const QString& projectId, std::function<void()> done, CloudFailure failed)
{
    QPointer<CloudAccountPage> page(this);
    CloudBlocks::loadProjectTeam(
        m_cloud, projectId,
        [page](QList<CloudMember> members) {
            if (page)
                page->m_projectMembers = std::move(members);
        },
        [page, done = std::move(done)](QList<CloudInvitation> invitations) {
            if (page)
                page->m_projectInvites = std::move(invitations);
            if (done)
                done();
        },
        std::move(failed));
}

// Makes the success callback for a change to a project: it reloads the team and lets that answer,
// good or bad, end the run. The rows thus show what the service reports, not what was typed. If
// the page is gone, there is nothing to reload and the run ends directly.
std::function<void()> CloudAccountPage::loadThenEnd(const QString& projectId, const CloudRunEnd& end)
{
    QPointer<CloudAccountPage> page(this);
    return [page, projectId, end] {
        if (page)
            page->loadProject(projectId, end.done(), end.failed());
        else
            end.ok();
    };
}

// The run starts inside the answer, not before the dialog, so a cancelled dialog starts none and
// the page is not busy while someone types. The QPointer covers the time in which the dialog is
// open and the page might go away.
void CloudAccountPage::inviteIntoProject(const QString& projectId)
{
    QPointer<CloudAccountPage> page(this);
    CloudBlocks::inviteDialog(window(), projectId, [page, projectId](const CloudInviteAnswer& answer) {
        if (!page)
            return;
        page->m_runner->run(
            [page, projectId, answer](const CloudRunEnd& end) {
                page->m_cloud.invite(answer.email, answer.role, projectId, answer.firm, answer.functions,
                                     page->loadThenEnd(projectId, end), end.failed());
            },
            CloudBlocks::invitedText(answer.email));
    });
}

void CloudAccountPage::memberDialog(const QString& projectId, const CloudMember& member)
{
    QPointer<CloudAccountPage> page(this);
    // The dialog reports firm, role and functions, while setProjectMember expects firm, functions
    // and role; mind the changed order when touching either side. The user id comes from the row,
    // as the dialog does not return one.
    CloudBlocks::memberDialog(window(), QStringLiteral("cloud.member"), 460, member,
                              [page, projectId, userId = member.userId](const QString& firm, const QString& role,
                                                                        const QStringList& functions) {
                                  if (!page)
                                      return;
                                  page->m_runner->run(
                                      [page, projectId, userId, firm, role, functions](const CloudRunEnd& end) {
                                          page->m_cloud.setProjectMember(projectId, userId, firm, functions, role,
                                                                         page->loadThenEnd(projectId, end),
                                                                         end.failed());
                                      },
                                      QStringLiteral("Gespeichert."));
                              });
}

void CloudAccountPage::removeFromProject(const QString& projectId, const QString& userId)
{
    m_runner->run([this, projectId, userId](const CloudRunEnd& end) {
        m_cloud.removeFromProject(projectId, userId, loadThenEnd(projectId, end), end.failed());
    });
}

void CloudAccountPage::cancelProjectInvitation(const QString& projectId, const QString& invitationId)
{
    m_runner->run([this, projectId, invitationId](const CloudRunEnd& end) {
        // The invitation id alone identifies what is withdrawn. The project id serves to reload
        // that project's team afterwards.
        m_cloud.cancelInvitation(invitationId, loadThenEnd(projectId, end), end.failed());
    });
}

void CloudAccountPage::historyDialog(const CloudProject& project)
{
    // Outside the runner: no circle, the banner stays as it is.
    QPointer<CloudAccountPage> page(this);
    m_cloud.history(
        project.id,
        [page, number = project.number](QList<CloudChange> changes) {
            if (page)
                CloudHistory::show(page->window(), number, changes);
        },
        [page](const CloudException& error) {
            if (page)
                page->m_runner->setMessage(error.message(), true);
        });
}
