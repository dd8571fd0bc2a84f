/*
 * Builds the side panel for one document and the dialog that lists its revisions, both from data
 * prepared by DocumentCards. The panel creates a complete new body on each showDocument call and
 * swaps it in at the end. Its buttons call the public callbacks, which are looked up when clicked,
 * with a copy of the document that was shown. The history dialog stands alone: it opens without
 * blocking, deletes itself on closing and reports the chosen revision's path through the function
 * it was given.
 */
#include "documents/document_details_panel.h"

#include "core/documents/document_cards.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFrame* line(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(zarn().border)));
    return divider;
}

QLabel* text(const QString& value, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    // Titles, descriptions and values come from records. Plain text keeps Qt from reading
    // characters such as "<b>" in them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

} // namespace

DocumentDetailsPanel::DocumentDetailsPanel(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("documents.details"));
    setFixedWidth(panelWidth);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The width is fixed and the labels wrap, so long content grows downwards and scrolls
    // vertically.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void DocumentDetailsPanel::showDocument(const ManagedDocument& document)
{
    const ZarnThemeTokens& t = zarn();
    // The dots in the object names are escaped because an unescaped dot starts a class selector in
    // a style sheet. The sheet is set again on each call, so the colours follow the theme in force
    // at that moment.
    setStyleSheet(QStringLiteral("QScrollArea#documents\\.details { background: %1; border-left: 1px solid %2; }")
                      .arg(css(t.surface), css(t.border)));
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("documents.details.body"));
    body->setStyleSheet(QStringLiteral("QWidget#documents\\.details\\.body { background: %1; }").arg(css(t.surface)));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);

    auto* head = new QHBoxLayout;
    auto* heading = text(QStringLiteral("Dokumentdetails"), QStringLiteral("font-weight: 700; font-size: 15px;"), body);
    head->addWidget(heading, 1);
    auto* close = new QToolButton(body);
    close->setObjectName(QStringLiteral("documents.details.close"));
    close->setToolTip(QStringLiteral("Schließen"));
    close->setAccessibleName(QStringLiteral("Schließen"));
    close->setAutoRaise(true);
    close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 18, t.textMuted.toQColor()));
    // The callback is tested on the click, not here, so it may be assigned after the document is
    // shown or left empty.
    connect(close, &QToolButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    head->addWidget(close);
    column->addLayout(head);

    auto* icon = new QLabel(body);
    icon->setObjectName(QStringLiteral("documents.details.icon"));
    // The icon follows from the name of the current file, not from the title. The kind is also
    // kept as a property of the label.
    const DocumentFileIcon kind = DocumentCards::fileIcon(DocumentCards::currentFileName(document));
    icon->setProperty("iconKind", DocumentCards::iconWord(kind));
    icon->setPixmap(ZarnIcons::pixmap(DocumentCards::iconGlyph(kind), 56, t.accent.toQColor(), devicePixelRatioF()));
    column->addWidget(icon);
    auto* title = text(document.title, QStringLiteral("font-weight: 700; font-size: 15px;"), body);
    title->setObjectName(QStringLiteral("documents.details.title"));
    column->addWidget(title);
    column->addWidget(line(body));

    const QString mutedStyle = QStringLiteral("color: %1; font-size: 11px;").arg(css(t.textMuted));
    // The rows and their order come from DocumentCards. Each value label carries its row's label
    // as a property, since all of them share one object name.
    for (const DocumentCards::DetailRow& row : DocumentCards::detailRows(document)) {
        auto* pair = new QVBoxLayout;
        pair->setSpacing(1);
        pair->addWidget(text(row.label, mutedStyle, body));
        auto* value = text(row.value, QString(), body);
        value->setObjectName(QStringLiteral("documents.details.value"));
        value->setProperty("label", row.label);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        pair->addWidget(value);
        column->addLayout(pair);
    }
    if (!document.description.isEmpty()) {
        auto* description = text(document.description, QString(), body);
        description->setObjectName(QStringLiteral("documents.details.description"));
        column->addWidget(description);
    }
    column->addSpacing(6);
    // Makes one button and wires it. The document is captured by value because the caller's
    // reference may be gone by the time of the click. The callback is captured as a pointer to the
    // panel's member, so the click uses what is assigned then; the panel is the connection's
    // context, so the pointer cannot outlive it.
    const auto action = [this, body, column, document](const QString& key, const QString& label, const QString& kind,
                                                       const QString& glyph,
                                                       const std::function<void(const ManagedDocument&)>* run) {
        QPushButton* button = ZarnForm::button(QStringLiteral("documents.details.") + key, label, kind, glyph, body);
        connect(button, &QPushButton::clicked, this, [run, document] {
            if (*run)
                (*run)(document);
        });
        column->addWidget(button);
        return button;
    };
    action(QStringLiteral("preview"), QStringLiteral("Nur ansehen"), QStringLiteral("filled"),
           QStringLiteral("visibility"), &onPreview);
    // Without a current revision there is no file to download, so the button is shown but
    // disabled.
    action(QStringLiteral("download"), QStringLiteral("Herunterladen"), QStringLiteral("outlined"),
           QStringLiteral("download"), &onDownload)
        ->setEnabled(document.currentRevision() != nullptr);
    action(QStringLiteral("history"), QStringLiteral("Versionsverlauf"), QStringLiteral("text"),
           QStringLiteral("history"), &onHistory);
    column->addStretch(1);
    // The old body goes after the event that may have come from one of its buttons.
    if (QWidget* old = takeWidget())
        old->deleteLater();
    // Set last, with the layout complete. The old body had to be taken out first, because
    // setWidget deletes the widget it replaces at once.
    setWidget(body);
}

namespace DocumentHistoryDialog {

// Shows the dialog and returns immediately. The dialog deletes itself on closing, so nothing is
// handed back to the caller.
void show(QWidget* parent, const ManagedDocument& document, std::function<void(const QString& path)> openPath)
{
    const ZarnThemeTokens& t = zarn();
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("documents.history.dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(DocumentCards::historyTitle(document));
    auto* layout = new QVBoxLayout(dialog);
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("documents.history.list"));
    scroll->setFixedSize(620, 340);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Puts dividers between entries: the first entry gets none above it, so a single revision
    // shows no line.
    bool first = true;
    for (const DocumentCards::HistoryEntry& entry : DocumentCards::history(document)) {
        if (!first)
            rows->addWidget(line(list));
        first = false;
        auto* row = new QWidget(list);
        row->setObjectName(QStringLiteral("documents.history.entry"));
        row->setProperty("revisionId", entry.revisionId);
        row->setProperty("current", entry.current);
        // From here to the end of the loop body this layout hides the helper function of the same
        // name, so the divider has to be added before it.
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 8, 4, 8);
        auto* icon = new QLabel(row);
        // The current revision gets a check mark in the success colour, the others a muted clock.
        // The pixmap is drawn for the row's device pixel ratio.
        icon->setPixmap(ZarnIcons::pixmap(entry.current ? QStringLiteral("check_circle") : QStringLiteral("history"),
                                          20, (entry.current ? t.success : t.textMuted).toQColor(),
                                          row->devicePixelRatioF()));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(text(entry.text, QStringLiteral("font-weight: 600;"), row));
        texts->addWidget(
            text(entry.createdAt, QStringLiteral("color: %1; font-size: 11px;").arg(css(t.textMuted)), row));
        line->addLayout(texts, 1);
        auto* open = new QToolButton(row);
        open->setObjectName(QStringLiteral("documents.history.open"));
        open->setToolTip(QStringLiteral("Diese Version öffnen"));
        open->setAccessibleName(QStringLiteral("Diese Version öffnen"));
        open->setAutoRaise(true);
        open->setIcon(ZarnIcons::icon(QStringLiteral("open_in_new"), 18, t.accent.toQColor()));
        // Copies of the function and the path are captured because the click comes after this call
        // has returned and the entry is gone. Nothing closes the dialog here, so several versions
        // can be opened in turn.
        QObject::connect(open, &QToolButton::clicked, dialog, [openPath, path = entry.localPath] {
            if (openPath)
                openPath(path);
        });
        line->addWidget(open);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(dialog);
    // The reject role makes the box emit rejected, which closes the dialog and thereby deletes it.
    buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Window-modal and non-blocking, unlike exec, so the caller goes on while the dialog is shown.
    dialog->open();
}

} // namespace DocumentHistoryDialog
