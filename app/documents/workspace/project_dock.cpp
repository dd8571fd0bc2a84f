/*
 * Shows the selected document's side panel inside the workspace: a row of section buttons above a
 * scrolling body that holds either the document's details and revisions or the records of one
 * type. All content is read from PreviewWorkspaceState, and clicks only call back into that state,
 * so the panel changes when refresh() runs next. refresh() compares a JSON description of what is
 * to be shown with the last one and rebuilds both areas only if they differ. The constructor
 * creates just the frame, the title, the close button and two empty scroll areas, so refresh() has
 * to run before there is anything to see.
 */
#include "documents/workspace/project_dock.h"

#include "core/documents/document_dock.h"
#include "core/documents/preview_workspace_state.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "documents/workspace/workspace_tools.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared label for text that comes from documents and records. The parent owns the label, and
// wrapping is on, so callers that need a single line must switch it off again.
QLabel* plain(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Left on automatic detection, a title or note containing something like <b> would be rendered
    // as rich text instead of being shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(style + QStringLiteral(" background: transparent;"));
    return label;
}

// The orientation names the one direction that may scroll. With the horizontal bar off and the
// widget resizable, the body gets the viewport's width, which is what makes its wrapping labels
// break there.
QScrollArea* scroller(Qt::Orientation orientation, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    if (orientation == Qt::Horizontal) {
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    return scroll;
}

// Drops the alpha channel, so 0x80336699 becomes "#336699". Use it only where an opaque colour is
// meant.
QString hex(quint32 argb)
{
    return QColor::fromRgba(argb).name(QColor::HexRgb);
}

} // namespace

// Keeps a reference to the state, not a copy, so the state must outlive the dock. The close button
// has no icon yet because its colour comes from the theme, which refresh() applies.
ProjectDock::ProjectDock(PreviewWorkspaceState& state, QWidget* parent) : QFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("documents.workspace.dock"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("PROJEKT-DOCK"), this);
    title->setObjectName(QStringLiteral("documents.workspace.dock.title"));
    title->setFont(zarnFont(11.5, 700));
    head->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("docws.dock.close"));
    close->setToolTip(QStringLiteral("Dock schließen"));
    close->setAccessibleName(QStringLiteral("Dock schließen"));
    close->setAutoRaise(true);
    // The dock doesn't hide itself here; it only records the wish in the state.
    connect(close, &QToolButton::clicked, this, [this] { m_state.setShowProjectDock(false); });
    head->addWidget(close);
    column->addLayout(head);
    m_sectionScroll = scroller(Qt::Horizontal, this);
    column->addWidget(m_sectionScroll);
    m_bodyScroll = scroller(Qt::Vertical, this);
    m_bodyScroll->setObjectName(QStringLiteral("documents.workspace.dock.body"));
    column->addWidget(m_bodyScroll, 1);
}

// The comparison key for refresh(). It yields JSON null when no document is selected. Anything
// newly drawn in the rebuild methods must also change this value, or the dock will keep showing
// the old content.
ordered_json ProjectDock::describe() const
{
    const ManagedDocument* document = m_state.selected();
    if (!document)
        return nullptr;
    return DocumentDock::describe(m_state.workspaceRecords(), *document, m_state.dockSection,
                                  m_state.showProjectDock());
}

void ProjectDock::refresh()
{
    ordered_json look = describe();
    // describe() knows nothing of colours, so a theme switch alone would look like no change; the
    // surface and text colours are added to make it one. Assigning a key to a JSON null turns it
    // into an object, so this also works with no document selected.
    look["theme"] = ZarnJson::str(css(zarn().surface) + css(zarn().text));
    if (m_shown == look)
        return;
    // Stored before the rebuild, so a further call with the same content returns early.
    m_shown = std::move(look);
    const ZarnThemeTokens& t = zarn();
    // The dots in the object names are escaped because a style sheet would otherwise read them as
    // class selectors. Selecting by name also keeps the background off nested frames such as the
    // record cards.
    setStyleSheet(QStringLiteral("QFrame#documents\\.workspace\\.dock { background: %1; } "
                                 "QLabel#documents\\.workspace\\.dock\\.title { color: %2; }")
                      .arg(css(t.surface), css(t.textMuted)));
    if (auto* close = findChild<QToolButton*>(QStringLiteral("docws.dock.close")))
        close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 18, t.textMuted.toQColor()));
    rebuildSections();
    rebuildBody();
}

// Replaces the whole button row. Without a selected document the row is built empty, which also
// removes the buttons of the previous document.
void ProjectDock::rebuildSections()
{
    const ZarnThemeTokens& t = zarn();
    auto* row = new QWidget(m_sectionScroll);
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 4);
    line->setSpacing(4);
    const ManagedDocument* document = m_state.selected();
    const QList<DocumentDock::Section> sections =
        document ? DocumentDock::sections(m_state.workspaceRecords(), *document) : QList<DocumentDock::Section>{};
    for (const DocumentDock::Section& section : sections) {
        const bool current = section.name == m_state.dockSection;
        auto* button = new QToolButton(row);
        button->setObjectName(QStringLiteral("docws.dock.section.") + section.name);
        button->setText(section.label());
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        const QString glyph =
            section.type.isEmpty() ? QStringLiteral("comment") : WorkspaceDialogs::recordIcon(section.type);
        button->setIcon(ZarnIcons::icon(glyph, 16, (current ? t.accent : t.textMuted).toQColor()));
        button->setStyleSheet(
            QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 8px; padding: 3px 8px; color: %2; "
                           "background: %3; font-weight: %4; }")
                .arg(current ? css(t.accent) : css(t.border), current ? css(t.accent) : css(t.text),
                     current ? css(t.accentSoft) : QStringLiteral("transparent"),
                     current ? QStringLiteral("700") : QStringLiteral("500")));
        // The handler needs its own copy, since the section list is local and gone by the time of
        // a click.
        const QString name = section.name;
        connect(button, &QToolButton::clicked, this, [this, name] { m_state.chooseDockSection(name); });
        line->addWidget(button);
    }
    line->addStretch(1);
    // setWidget() deletes the widget it replaces at once. Taking the old row out first and using
    // deleteLater() keeps it alive until the event loop runs again, so a button whose click leads
    // to this rebuild isn't destroyed inside its own signal.
    if (QWidget* old = m_sectionScroll->takeWidget())
        old->deleteLater();
    m_sectionScroll->setWidget(row);
    // Ties the area's height to its buttons, so the body gets the rest of the column. A row with a
    // height hint of 34 gives an area 44 pixels high.
    m_sectionScroll->setFixedHeight(row->sizeHint().height() + 10);
}

// Builds one of three bodies: nothing without a document, details and revisions when the section
// has no record type, otherwise a create button and one card per record.
void ProjectDock::rebuildBody()
{
    const ZarnThemeTokens& t = zarn();
    auto* body = new QWidget(m_bodyScroll);
    body->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(8);
    const QString muted = QStringLiteral("color: %1; font-size: 10.5px; font-weight: 700;").arg(css(t.textMuted));
    const QString value = QStringLiteral("color: %1;").arg(css(t.text));
    const ManagedDocument* document = m_state.selected();
    const QString type = DocumentDock::typeOfSection(m_state.dockSection);
    if (!document) {
        // Nothing selected: the dock stays empty.
    } else if (type.isEmpty()) {
        for (const DocumentCards::DetailRow& row : DocumentDock::info(*document)) {
            auto* pair = new QVBoxLayout;
            pair->setSpacing(1);
            pair->addWidget(plain(row.label.toUpper(), muted, body));
            QLabel* shown = plain(row.value, value, body);
            shown->setObjectName(QStringLiteral("docws.dock.info"));
            // The value labels all share one object name; this property tells them apart.
            shown->setProperty("label", row.label);
            shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
            pair->addWidget(shown);
            column->addLayout(pair);
        }
        column->addSpacing(4);
        column->addWidget(plain(QStringLiteral("REVISIONEN"), muted, body));
        const DocumentRevision* newest = document->currentRevision();
        // Walks the list backwards, so revisions stored as 1, 2, 3 appear as V3, V2, V1.
        for (auto it = document->revisions.crbegin(); it != document->revisions.crend(); ++it) {
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            auto* badge = new QLabel(QStringLiteral("V") + QString::number(it->version), body);
            badge->setAlignment(Qt::AlignCenter);
            badge->setFixedSize(32, 32);
            badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 16px; font-weight: 700;")
                                     .arg(css(t.accentSoft), css(t.accent)));
            line->addWidget(badge);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            auto* name = new ZarnElidedLabel(it->fileName, body);
            name->setToolTip(it->fileName);
            name->setInk(t.text.toQColor());
            texts->addWidget(name);
            texts->addWidget(
                plain(it->createdAt, QStringLiteral("color: %1; font-size: 11px;").arg(css(t.textMuted)), body));
            line->addLayout(texts, 1);
            // The tick follows the id of currentRevision(), not the position in the list, and is
            // left out when there is no current revision.
            if (newest && it->id == newest->id) {
                auto* tick = new QLabel(body);
                tick->setObjectName(QStringLiteral("docws.dock.newest"));
                tick->setPixmap(
                    ZarnIcons::pixmap(QStringLiteral("check_circle"), 18, t.success.toQColor(), devicePixelRatioF()));
                line->addWidget(tick);
            }
            column->addLayout(line);
        }
    } else {
        const QColor colour = QColor::fromRgba(DocumentRecordTypes::color(type));
        auto* create = new QPushButton(type + QStringLiteral(" erstellen"), body);
        create->setObjectName(QStringLiteral("docws.dock.create"));
        create->setIcon(ZarnIcons::icon(WorkspaceDialogs::recordIcon(type), 18, colour));
        create->setProperty("zarnKind", QStringLiteral("outlined"));
        // Push buttons in a dialog are auto-default, so Enter pressed in another field, such as
        // the sidebar search, could otherwise create a record.
        create->setAutoDefault(false);
        connect(create, &QPushButton::clicked, this, [this, type] { m_state.createWorkspaceRecord(type); });
        column->addWidget(create);
        const QList<DocumentWorkspaceRecord> records =
            DocumentDock::recordsFor(m_state.workspaceRecords(), *document, type);
        if (records.isEmpty()) {
            QLabel* empty = plain(DocumentDock::emptyText(m_state.dockSection),
                                  QStringLiteral("color: %1;").arg(css(t.textMuted)), body);
            empty->setObjectName(QStringLiteral("docws.dock.empty"));
            empty->setAlignment(Qt::AlignCenter);
            column->addSpacing(12);
            column->addWidget(empty);
        }
        for (const DocumentWorkspaceRecord& record : records) {
            auto* card = new QFrame(body);
            card->setObjectName(QStringLiteral("docws.dock.record"));
            card->setProperty("recordId", record.id);
            card->setStyleSheet(QStringLiteral("QFrame#docws\\.dock\\.record { background: %1; border: 1px solid %2; "
                                               "border-radius: 10px; }")
                                    .arg(css(t.surfaceAlt), css(t.border)));
            auto* lines = new QVBoxLayout(card);
            lines->setContentsMargins(10, 8, 6, 8);
            lines->setSpacing(4);
            auto* top = new QHBoxLayout;
            auto* symbol = new QLabel(card);
            symbol->setPixmap(
                ZarnIcons::pixmap(WorkspaceDialogs::recordIcon(type), 18, colour, card->devicePixelRatioF()));
            top->addWidget(symbol);
            auto* badge = plain(DocumentDock::numberBadge(record),
                                QStringLiteral("color: #FFFFFF; font-weight: 700; font-size: 10.5px; "
                                               "border-radius: 6px; padding: 1px 6px; background: %1;")
                                    .arg(hex(DocumentRecordTypes::color(type))),
                                card);
            badge->setObjectName(QStringLiteral("docws.dock.badge"));
            badge->setWordWrap(false);
            top->addWidget(badge);
            top->addStretch(1);
            auto* more = new QToolButton(card);
            more->setObjectName(QStringLiteral("docws.dock.recordMenu"));
            more->setAutoRaise(true);
            more->setIcon(ZarnIcons::icon(QStringLiteral("more_vert"), 18, t.textMuted.toQColor()));
            more->setPopupMode(QToolButton::InstantPopup);
            // setMenu() doesn't take ownership, so the button is made the parent and the menu goes
            // away with its card.
            auto* menu = new QMenu(more);
            QPointer<PreviewWorkspaceState> state(&m_state);
            // The record is captured by value because the list is local to this call. The state is
            // watched through a QPointer and must still be open, otherwise choosing the entry does
            // nothing.
            menu->addAction(QStringLiteral("Zuordnung und Markierung entfernen"), this, [state, record] {
                if (state && state->isOpen())
                    state->deleteWorkspaceRecord(record);
            });
            more->setMenu(menu);
            top->addWidget(more);
            lines->addLayout(top);
            lines->addWidget(
                plain(record.title, QStringLiteral("color: %1; font-weight: 700;").arg(css(t.text)), card));
            lines->addWidget(
                plain(record.status, QStringLiteral("color: %1;").arg(hex(DocumentRecordTypes::color(type))), card));
            const QString small = QStringLiteral("color: %1; font-size: 11.5px;").arg(css(t.textMuted));
            // Responsible person, due date and note get a line only when filled, while title and
            // status are added even if empty.
            if (!record.responsible.isEmpty())
                lines->addWidget(plain(QStringLiteral("Verantwortlich: ") + record.responsible, small, card));
            if (!record.dueDate.isEmpty())
                lines->addWidget(plain(QStringLiteral("Termin: ") + record.dueDate, small, card));
            if (!record.note.isEmpty())
                lines->addWidget(plain(record.note, small, card));
            column->addWidget(card);
        }
    }
    // Takes up the spare height, so short content stays at the top instead of being spread out.
    column->addStretch(1);
    // Same order as in rebuildSections(): the create button and the record menus live in the old
    // body and may have triggered this rebuild.
    if (QWidget* old = m_bodyScroll->takeWidget())
        old->deleteLater();
    m_bodyScroll->setWidget(body);
}
