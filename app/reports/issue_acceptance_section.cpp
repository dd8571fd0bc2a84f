/*
 * Shows an issue's acceptance protocols as a box of read-only entries. The constructor and
 * setIds() start a load; its result replaces m_protocols, and rebuild() then makes all entries
 * anew, as it also does when the theme changes. Loads are numbered through m_loads, and m_ended
 * takes the number of the newest one once that has ended, which is what loading() compares. Both
 * size hints depend on m_protocols, so a rebuild has to announce the changed geometry.
 */
#include "reports/issue_acceptance_section.h"

#include "core/data/site_records/acceptance_protocol_repository.h"
#include "core/data/zarn_async.h"
#include "core/reports/protocol_texts.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

IssueAcceptanceSection::IssueAcceptanceSection(QString projectId, QString issueId, QString planObjectId,
                                               QWidget* parent)
    : QWidget(parent), m_projectId(std::move(projectId)), m_issueId(std::move(issueId)),
      m_planObjectId(std::move(planObjectId))
{
    setObjectName(QStringLiteral("issue.acceptance.slot"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("issue.acceptance"));
    // Lets the box paint the background and border that rebuild() sets by style sheet.
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_entries = new QVBoxLayout(m_box);
    m_entries->setContentsMargins(12, 10, 12, 10);
    m_entries->setSpacing(6);
    column->addWidget(m_box);
    m_box->hide();
    // Hidden until a load has brought protocols; rebuild() shows the section and its box together.
    hide();
    // The colours are written into the style sheets and the icon, so a theme change needs a
    // rebuild and not just a repaint.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &IssueAcceptanceSection::rebuild);
    load();
}

void IssueAcceptanceSection::setIds(const QString& projectId, const QString& issueId, const QString& planObjectId)
{
    if (projectId == m_projectId && issueId == m_issueId && planObjectId == m_planObjectId)
        return;
    m_projectId = projectId;
    m_issueId = issueId;
    m_planObjectId = planObjectId;
    // The entries of the former ids stay in place until this load ends.
    load();
}

void IssueAcceptanceSection::load()
{
    // Example: setIds() during load 1 starts load 2. When 1 ends, 1 != 2, so m_ended stays 0 and
    // loading() stays true; when 2 ends, m_ended becomes 2.
    const int load = ++m_loads;
    // Copies for the worker, so that it does not read members that setIds() may change meanwhile.
    const QString projectId = m_projectId;
    const QString issueId = m_issueId;
    const QString objectId = m_planObjectId;
    ZarnAsync::run(
        this,
        [projectId, issueId, objectId] {
            AcceptanceProtocolRepository repository;
            return issueId.isEmpty() ? repository.protocolsForPlanObject(projectId, objectId)
                                     : repository.protocolsForIssue(projectId, issueId);
        },
        [this, load](QList<ProjectProtocol> protocols) {
            // An older load's result is dropped.
            if (load == m_loads) {
                m_ended = load;
                m_protocols = std::move(protocols);
                rebuild();
            }
            emit loadEnded();
        },
        // A failure keeps what was shown.
        [this, load](std::exception_ptr) {
            if (load == m_loads)
                m_ended = load;
            emit loadEnded();
        });
}

void IssueAcceptanceSection::rebuild()
{
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here; null means that the layout is empty.
    while (QLayoutItem* item = m_entries->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool shown = !m_protocols.isEmpty();
    m_box->setVisible(shown);
    setVisible(shown);
    if (!shown) {
        // The hints may just have dropped to zero, so the parent's layout has to ask for them
        // again.
        updateGeometry();
        return;
    }
    const ZarnThemeTokens& t = zarn();
    // The dot in the object name is escaped, else the selector would read it as the start of a
    // class name.
    m_box->setStyleSheet(QStringLiteral("QWidget#issue\\.acceptance { background: %1; border: 1px solid %2;"
                                        " border-radius: 8px; }")
                             .arg(css(t.accentSoft), css(t.border)));
    for (const ProjectProtocol& protocol : m_protocols) {
        auto* entry = new QWidget;
        entry->setObjectName(QStringLiteral("issue.acceptance.") + protocol.id);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* icon = new QLabel;
        icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("checklist"), 20, t.accent.toQColor(), devicePixelRatioF()));
        icon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(1);
        auto* heading = new QLabel(ProtocolTexts::recordedIn(protocol));
        heading->setObjectName(QStringLiteral("issue.acceptance.heading"));
        heading->setFont(zarnFont(12.5, 700));
        heading->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(css(t.text)));
        auto* line = new QLabel(ProtocolTexts::recordedLine(protocol));
        line->setObjectName(QStringLiteral("issue.acceptance.line"));
        line->setWordWrap(true);
        line->setFont(zarnFont(11.5));
        line->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(css(t.textMuted)));
        lines->addWidget(heading);
        lines->addWidget(line);
        row->addLayout(lines, 1);
        m_entries->addWidget(entry);
    }
    updateGeometry();
}

QSize IssueAcceptanceSection::sizeHint() const
{
    return m_protocols.isEmpty() ? QSize(0, 0) : QWidget::sizeHint();
}

QSize IssueAcceptanceSection::minimumSizeHint() const
{
    return m_protocols.isEmpty() ? QSize(0, 0) : QWidget::minimumSizeHint();
}
