/*
 * Shows the history of an invoice as a scrolling list of headed sections and reports which
 * booking, if one was picked, is to be reversed. `showInvoiceHistoryDialog` builds a widget per
 * line, and a line's reverse button stores its booking in a shared holder before accepting the
 * dialog. The finished handler passes on whatever the holder contains, so an empty holder is the
 * sign of a plain close. The reversal itself is left to the caller.
 */
#include "costs/invoice_history_dialog.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

const QString historyDialog = QStringLiteral("invoiceHistory");

// Lays out icon, texts and, for a reversible line, the button that runs `reverse`. For other lines
// the callback is never connected.
QWidget* historyLineWidget(const InvoiceHistoryLine& line, QWidget* parent, const std::function<void()>& reverse)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(historyDialog + QStringLiteral(".line"));
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(12);
    auto* icon = new QLabel(widget);
    icon->setObjectName(historyDialog + QStringLiteral(".icon"));
    // The pixmap does not tell which icon it came from, so the name is kept on the label as a
    // dynamic property.
    icon->setProperty("icon", line.icon);
    icon->setPixmap(ZarnIcons::pixmap(line.icon, 22, zarn().textMuted.toQColor(), widget->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(line.title, widget);
    title->setObjectName(historyDialog + QStringLiteral(".lineTitle"));
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* subtitle = new QLabel(line.subtitle, widget);
    subtitle->setObjectName(historyDialog + QStringLiteral(".lineSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    subtitle->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(css(zarn().textMuted)));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    if (line.reversible) {
        QPushButton* button = ZarnForm::button(historyDialog + QStringLiteral(".reverse"), QStringLiteral("Stornieren"),
                                               QStringLiteral("text"), {}, widget);
        QObject::connect(button, &QPushButton::clicked, widget, reverse);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    return widget;
}

QFrame* historyDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().border)));
    return line;
}

} // namespace

void showInvoiceHistoryDialog(QWidget* parent, const QList<InvoiceHistorySection>& sections,
                              std::function<void(std::optional<ZarnRow> reverse)> closed)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, historyDialog, QStringLiteral("history"), zarn().accent.toQColor(),
                              QStringLiteral("Revisionshistorie"), 720);
    QDialog* dialog = frame.dialog;
    // The booking whose "Stornieren" closed the dialog.
    auto chosen = std::make_shared<std::optional<ZarnRow>>();

    auto* list = new QWidget(dialog);
    list->setObjectName(historyDialog + QStringLiteral(".list"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(4);
    // The divider goes before a section and is left out for the first, so four sections get three
    // dividers and an empty list gets none.
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (i > 0) {
            column->addSpacing(6);
            column->addWidget(historyDivider(list));
            column->addSpacing(6);
        }
        auto* heading = new QLabel(sections[i].heading, list);
        heading->setObjectName(historyDialog + QStringLiteral(".heading"));
        heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
        column->addWidget(heading);
        // The booking is copied into the click handler, because `line` refers to the caller's
        // list, which need not exist any more when the button is pressed.
        for (const InvoiceHistoryLine& line : sections[i].lines)
            column->addWidget(historyLineWidget(line, list, [dialog, chosen, booking = line.reversible] {
                *chosen = booking;
                // Accepting emits finished, whose handler reads the holder, so the booking has to
                // be stored first.
                dialog->accept();
            }));
    }
    // Takes up the spare height when the scroll area is taller than its content, so that short
    // lists stay at the top.
    column->addStretch();

    QScrollArea* scroll = ZarnForm::scrollingForm(list, dialog);
    scroll->setObjectName(historyDialog + QStringLiteral(".scroll"));
    const QScreen* screen = parent ? parent->screen() : nullptr;
    // Of the screen's usable height 260 pixels are kept back from the list; without a parent there
    // is no screen to ask and 480 is assumed.
    const int room = screen ? screen->availableGeometry().height() - 260 : 480;
    const int wanted = list->sizeHint().height();
    // The list gets its wanted height within limits. With 900 usable pixels the room is 640 and
    // the upper limit 560: a list of 800 gets 560, one of 90 gets 120. With 400 usable pixels the
    // room is 140, yet the limit stays at 240. The inner maximum thus keeps the upper bound above
    // 120, as std::clamp requires.
    scroll->setFixedHeight(std::clamp(wanted, 120, std::max(240, std::min(room, 560))));
    frame.content->addWidget(scroll);

    QPushButton* close =
        frame.addButton(QStringLiteral("Schließen"), historyDialog + QStringLiteral(".close"), "filled");
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->reject(); });
    // The result code is ignored, as the holder already says whether a booking was picked.
    QObject::connect(dialog, &QDialog::finished, dialog, [chosen, closed = std::move(closed)](int) {
        if (closed)
            closed(*chosen);
    });
    frame.open();
}
