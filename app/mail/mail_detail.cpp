/*
 * Shows one mail in a fixed-width side panel and passes what the user does with it on to the page
 * state. The constructor only sets up an empty scroll area; setMail fills it by building a new
 * content widget from the mail and the participants and swapping it for the old one. The handlers
 * capture their data by value, so they keep working after setMail has returned. They don't touch
 * the widgets themselves: an added or removed link appears with the next setMail call.
 */
#include "mail/mail_detail.h"

#include "core/mail/mail_page_texts.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "mail/mail_page_state.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Wrapping makes a long text grow downwards, which the panel needs because its width is fixed and
// it has no horizontal scroll bar. The text can be marked with the mouse for copying.
QLabel* textLine(const QString& text, const QString& name, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11.5px; font-weight: 700; margin-top: 8px;").arg(css(zarn().textMuted)));
    return label;
}

// Any kind other than "change" and "invoice", including an unknown one, gets the warning symbol,
// so a chip is never without an icon name.
QString linkIcon(const QString& kind)
{
    if (kind == QLatin1String("change"))
        return QStringLiteral("difference");
    if (kind == QLatin1String("invoice"))
        return QStringLiteral("receipt_long");
    return QStringLiteral("warning_amber");
}

} // namespace

MailDetailPanel::MailDetailPanel(ProjectMailPageState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("mail.detail"));
    setFixedWidth(panelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, which makes the labels wrap. Without this it
    // would keep its own width, and anything too wide would be cut off out of reach.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);
}

// Rebuilds everything on each call, so no state of an earlier mail remains in the widgets. The
// order of the participants matters, since the company list is resolved by position.
void MailDetailPanel::setMail(const ProjectMail& mail, const QList<ProjectCompany>& participants)
{
    const ZarnThemeTokens& t = zarn();
    // Has no parent until setWidget at the end hands it to the scroll area.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("mail.detail.content"));
    // A bare dot in a style sheet selector would start a class name, so the dots of the object
    // name are escaped. Selecting by name keeps the background off the child widgets.
    content->setStyleSheet(QStringLiteral("QWidget#mail\\.detail\\.content { background: %1; }").arg(css(t.surface)));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(18, 14, 18, 18);
    layout->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->addWidget(textLine(ProjectMailTexts::subjectText(mail), QStringLiteral("mail.detail.subject"),
                            QStringLiteral("color: %1; font-size: 15px; font-weight: 700;").arg(css(t.text)), content),
                   1);
    auto* close = new QToolButton(content);
    close->setObjectName(QStringLiteral("mail.detail.close"));
    close->setToolTip(QStringLiteral("Schließen"));
    close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 18, t.textMuted.toQColor()));
    close->setAutoRaise(true);
    // Closing clears the selection in the page state; the panel doesn't hide itself here.
    connect(close, &QToolButton::clicked, this, [this] { m_state.select(std::nullopt); });
    top->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(top);

    const QString body = QStringLiteral("color: %1; font-size: 12.5px;").arg(css(t.text));
    const QString muted = QStringLiteral("color: %1; font-size: 12px;").arg(css(t.textMuted));
    layout->addWidget(textLine(ProjectMailTexts::senderLine(mail), QStringLiteral("mail.detail.from"), body, content));
    layout->addWidget(textLine(ProjectMailTexts::recipientLine(mail), QStringLiteral("mail.detail.to"), body, content));
    layout->addWidget(
        textLine(ProjectMailTexts::folderLine(mail), QStringLiteral("mail.detail.folder"), muted, content));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton* open = ZarnForm::button(QStringLiteral("mail.open"), QStringLiteral("Im Mailprogramm öffnen"),
                                         QStringLiteral("filled"), QStringLiteral("open_in_new"), content);
    connect(open, &QPushButton::clicked, this, [this, mail] { m_state.openMail(mail); });
    buttons->addWidget(open);
    // The archived copy is only offered when the mail has a path to one.
    if (!mail.msgPath.isEmpty()) {
        QPushButton* archived = ZarnForm::button(QStringLiteral("mail.archived"), QStringLiteral("Archivierte Mail"),
                                                 QStringLiteral("outlined"), QStringLiteral("inventory_2"), content);
        connect(archived, &QPushButton::clicked, this, [this, mail] { m_state.openArchived(mail); });
        buttons->addWidget(archived);
    }
    buttons->addStretch(1);
    layout->addSpacing(4);
    layout->addLayout(buttons);

    if (!mail.attachmentNames.isEmpty()) {
        layout->addWidget(heading(QStringLiteral("Anhänge"), content));
        for (const QString& name : mail.attachmentNames) {
            auto* row = new QHBoxLayout;
            auto* symbol = new QLabel(content);
            // Drawn for the device pixel ratio, so the symbol stays sharp on high-density screens.
            symbol->setPixmap(
                ZarnIcons::pixmap(QStringLiteral("attach_file"), 16, t.textMuted.toQColor(), devicePixelRatioF()));
            row->addWidget(symbol);
            auto* label = new QLabel(content);
            label->setStyleSheet(body);
            // Of the 80 pixels held back, the side margins take 36 and the icon 16, which leaves
            // 28 for spacing and a vertical scroll bar. The tooltip keeps the full name.
            label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, panelWidth - 80));
            label->setToolTip(name);
            row->addWidget(label, 1);
            layout->addLayout(row);
        }
    }

    layout->addWidget(heading(QStringLiteral("Firma"), content));
    // This entry comes first, so each participant sits one place further down in the list than in
    // participants.
    QStringList names{QStringLiteral("– keine –")};
    for (const ProjectCompany& participant : participants)
        names.append(participant.company.name);
    QComboBox* firm = ZarnForm::choiceField(QStringLiteral("mail.company.") + mail.id, names,
                                            ProjectMailTexts::companyChoice(mail, participants), content);
    // The activated signal comes only from a choice by the user, so preselecting the current
    // company doesn't write it back. Index 2 means participants[1]; index 0 or below clears the
    // company. The captured copy of the list keeps the positions matching the entries shown.
    connect(firm, &QComboBox::activated, this, [this, mailId = mail.id, participants](int index) {
        m_state.setCompany(mailId,
                           index <= 0 ? std::nullopt : std::optional<QString>(participants[index - 1].company.id));
    });
    layout->addWidget(firm);

    auto* linkHead = new QHBoxLayout;
    linkHead->addWidget(heading(QStringLiteral("Verknüpft mit"), content), 1);
    auto* menuButton = new QToolButton(content);
    menuButton->setObjectName(QStringLiteral("mail.link"));
    menuButton->setText(QStringLiteral("Verknüpfen"));
    menuButton->setToolTip(QStringLiteral("Verknüpfen"));
    menuButton->setIcon(ZarnIcons::icon(QStringLiteral("add_link"), 18, t.accent.toQColor()));
    menuButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    // The button doesn't take ownership in setMenu, so the parent given here is what deletes the
    // menu along with it.
    auto* menu = new QMenu(menuButton);
    menu->setObjectName(QStringLiteral("mail.link.menu"));
    for (const QString& kind : ProjectMailTexts::linkKinds()) {
        QAction* action = menu->addAction(ProjectMailTexts::linkMenuText(kind));
        action->setObjectName(QStringLiteral("mail.link.") + kind);
        connect(action, &QAction::triggered, this, [this, mailId = mail.id, kind] { m_state.link(mailId, kind); });
    }
    menuButton->setMenu(menu);
    linkHead->addWidget(menuButton);
    layout->addLayout(linkHead);
    if (mail.links.isEmpty()) {
        layout->addWidget(
            textLine(QStringLiteral("Noch nicht verknüpft."), QStringLiteral("mail.links.none"), muted, content));
    }
    for (const ProjectMailLink& link : mail.links) {
        auto* chip = new QWidget(content);
        chip->setObjectName(QStringLiteral("mail.chip.") + link.type + QLatin1Char('.') + link.id);
        // The name is copied before the replacement, which changes a string in place. A link of
        // type "invoice" with id "7" is named mail.chip.invoice.7 and is selected as
        // mail\.chip\.invoice\.7, so the border applies to the chip alone and not to its labels.
        chip->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                                .arg(QString(chip->objectName()).replace(QLatin1Char('.'), QStringLiteral("\\.")),
                                     css(t.surfaceAlt), css(t.border)));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 4, 4, 4);
        auto* symbol = new QLabel(chip);
        symbol->setPixmap(ZarnIcons::pixmap(linkIcon(link.type), 16, t.warning.toQColor(), devicePixelRatioF()));
        row->addWidget(symbol);
        auto* label = new QLabel(chip);
        label->setStyleSheet(body);
        // Holds back 30 pixels more than the attachment rows, since a chip adds its own margins
        // and the remove button.
        label->setText(
            label->fontMetrics().elidedText(ProjectMailTexts::chipText(link), Qt::ElideRight, panelWidth - 110));
        row->addWidget(label, 1);
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("mail.unlink.") + link.type + QLatin1Char('.') + link.id);
        remove->setToolTip(QStringLiteral("Verknüpfung lösen"));
        remove->setAutoRaise(true);
        remove->setIcon(ZarnIcons::icon(QStringLiteral("close"), 14, t.textMuted.toQColor()));
        connect(remove, &QToolButton::clicked, this, [this, mailId = mail.id, link] { m_state.unlink(mailId, link); });
        row->addWidget(remove);
        layout->addWidget(chip);
    }

    layout->addWidget(heading(QStringLiteral("Vorschau"), content));
    layout->addWidget(
        textLine(ProjectMailTexts::previewText(mail.preview), QStringLiteral("mail.detail.preview"), body, content));
    // Takes up spare height, so a short mail stays at the top.
    layout->addStretch(1);

    // The old content is taken out first because setWidget would delete it at once. If a click
    // inside it led to this call, its button would be destroyed while still handling the signal;
    // deleteLater waits for the event loop. On the first call there is nothing to take.
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(content);
    if (old)
        old->deleteLater();
}
