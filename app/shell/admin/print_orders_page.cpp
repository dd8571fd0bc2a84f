/*
 * Shows the print orders of one project as cards and runs the actions on them. reload() fetches
 * the list in the background, keeps it in m_orders and lets showBody() rebuild the content from
 * it. Creating an order or changing its status does not touch m_orders: the action stores the
 * record and asks the shell for a redraw, which leads back to reload(). An export changes no order
 * and needs no redraw. Actions that were started finish in ended(), directly or by way of
 * failed().
 */
#include "shell/admin/print_orders_page.h"

#include "core/data/site_records/print_order_repository.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/failure_report.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_dialog_service.h"
#include "core/print/print_order_export.h"
#include "core/print/print_order_labels.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_page_scaffold.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/admin/print_order_dialog.h"
#include "shell/shell_context.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The label's number carries its alpha, which fromRgba() keeps; building a QColor straight from
// the number would drop it.
QColor statusColor(PrintOrderStatus status)
{
    return QColor::fromRgba(PrintOrderLabels::statusColor(status));
}

// The print symbol in the status colour on a square tinted with it.
class StatusTile : public QWidget {
public:
    StatusTile(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A copy is thinned to a tenth, so that m_color keeps its full strength for the symbol.
        QColor tint = m_color;
        tint.setAlphaF(0.10);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(rect(), 8, 8);
        const QPixmap icon = ZarnIcons::pixmap(QStringLiteral("print"), 22, m_color, devicePixelRatioF());
        // Centres by the logical size, not by the pixel count, which grows with the screen's
        // scale. A symbol of 22 x 22 starts at (40 - 22) / 2 = 9 on both axes.
        const QSizeF size = icon.deviceIndependentSize();
        p.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), icon);
    }

private:
    QColor m_color;
};

QLabel* text(const QString& value, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    label->setObjectName(name);
    // Providers and titles are typed by users: never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

PrintOrdersPage::PrintOrdersPage(ShellContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("print.page"));
    setProperty("moduleIndex", moduleIndex);
    const ZarnThemeTokens& t = zarn();
    const ProjectInfo& project = context.workspace().activeProject();
    // Kept from the construction on: each reload() lists this project, whichever one is active by
    // then.
    m_projectId = project.id;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(68);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(24, 0, 24, 0);
    QPushButton* create = ZarnForm::button(QStringLiteral("print.create"), QStringLiteral("Plotauftrag erstellen"),
                                           QStringLiteral("filled"), QStringLiteral("add"), bar);
    connect(create, &QPushButton::clicked, this, [this] { createOrder(); });
    auto* header =
        new ZarnPageHeader(QStringLiteral("Druck & Plot"),
                           project.number + QStringLiteral(" · Pläne und Dokumente für Druckereien zusammenstellen"),
                           ZarnIcons::icon(QStringLiteral("print"), 20, t.accent.toQColor()), {create}, bar);
    header->setObjectName(QStringLiteral("print.header"));
    barRow->addWidget(header);
    column->addWidget(bar);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(t.border)));
    column->addWidget(divider);
    // Must exist before showBody() runs, which puts its content in here.
    m_body = ZarnPageScaffold::contentRoom(QStringLiteral("print.body"), this);
    column->addWidget(m_body, 1);

    // Nothing has been loaded yet, so this first call shows the busy bar until reload() delivers.
    showBody();
    reload();
    // This is how new and changed orders reach the cards: the actions ask for a redraw, and the
    // redraw loads the list again.
    m_context.followRedraws(this, [this] { reload(); });
}

void PrintOrdersPage::reload()
{
    // Loads may overlap, so each takes a number and only the newest may change the page. If load 2
    // arrives before load 1, its orders are shown; load 1 then finds 1 != 2 and is merely counted.
    const int number = ++m_loadsStarted;
    // The work gets its own copy of the id and so does not reach into the page.
    const QString projectId = m_projectId;
    ZarnAsync::run(
        this, [projectId] { return PrintOrderRepository().list(projectId); },
        [this, number](const QList<PrintOrder>& orders) {
            // Overtaken loads count too, so the number of ended loads catches up with the started
            // ones once none is running.
            ++m_loadsEnded;
            // A load overtaken by a newer one changes nothing.
            if (number == m_loadsStarted) {
                m_orders = orders;
                // reload() does not raise this flag again, so it speaks only of the time before
                // the first result.
                m_loading = false;
                // Has to be set before showBody(), which would otherwise show the busy bar again.
                m_everLoaded = true;
                showBody();
            }
            emit loaded();
        },
        [this, number](std::exception_ptr error) {
            ++m_loadsEnded;
            ZarnFailure::report(QStringLiteral("Plotaufträge laden"), error);
            // The failure is reported in any case, but only the newest load may empty the list.
            // The page then shows the empty state, not the older cards.
            if (number == m_loadsStarted) {
                m_orders.clear();
                m_loading = false;
                m_everLoaded = true;
                showBody();
            }
            emit loaded();
        });
}

// Builds the whole content anew from m_everLoaded and m_orders: busy bar, empty state or cards.
// Whatever changes one of them has to call this for the change to be seen.
void PrintOrdersPage::showBody()
{
    const ZarnThemeTokens& t = zarn();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(9);
    if (!m_everLoaded) {
        // The first load only: later ones keep the cards in view until the new list is there.
        auto* busy = new QProgressBar(content);
        busy->setObjectName(QStringLiteral("print.loading"));
        // A range from 0 to 0 makes Qt show a moving bar without a percentage, as the length of
        // the load is unknown.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedWidth(160);
        column->addStretch(1);
        column->addWidget(busy, 0, Qt::AlignCenter);
        column->addStretch(1);
    } else if (m_orders.isEmpty()) {
        auto* empty = new ZarnEmptyState(ZarnIcons::icon(QStringLiteral("print"), 56, t.textMuted.toQColor()),
                                         QStringLiteral("Noch keine Plotaufträge"),
                                         QStringLiteral("Wähle Pläne und Dokumente und erstelle daraus einen "
                                                        "Druckauftrag."),
                                         {}, {}, std::nullopt, content);
        empty->setObjectName(QStringLiteral("print.empty"));
        // One part above and two below set the message higher than the middle: of 300 free pixels,
        // 100 lie above and 200 below.
        column->addStretch(1);
        column->addWidget(empty, 0, Qt::AlignCenter);
        column->addStretch(2);
    } else {
        // The cards keep the order of the loaded list; nothing is sorted here.
        for (const PrintOrder& order : m_orders)
            column->addWidget(card(order));
        column->addStretch(1);
    }
    ZarnPageScaffold::replaceContent(m_body, content);
}

QWidget* PrintOrdersPage::card(const PrintOrder& order)
{
    const ZarnThemeTokens& t = zarn();
    const QColor color = statusColor(order.status);
    // The status colour as text, moved just far enough to read on the card in either theme.
    const QString ink =
        css(ZarnThemeFactory::readableOn(ZarnColor::fromArgb(PrintOrderLabels::statusColor(order.status)), t.surface));
    // Has no parent yet; it gets one when showBody() adds it to the column.
    auto* card = new QFrame;
    const QString key = QStringLiteral("print.card.") + order.id;
    card->setObjectName(key);
    // The selector names this one frame, because a plain QFrame rule would also draw the border
    // around the labels, which are QFrames too. A dot has its own meaning in a selector, so
    // print.card.7 is written as print\.card\.7.
    card->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
            .arg(QString(key).replace(QLatin1Char('.'), QStringLiteral("\\.")), css(t.surface), css(t.border)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(14);
    row->addWidget(new StatusTile(color, card));

    QLabel* id = text(order.displayId(), key + QStringLiteral(".id"), card);
    id->setFont(zarnFont(14, 900));
    id->setStyleSheet(QStringLiteral("color: %1;").arg(ink));
    // The same width on each card, so that the columns after it start at the same place.
    id->setFixedWidth(86);
    row->addWidget(id);

    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    QLabel* provider = text(PrintOrderLabels::cardProvider(order), key + QStringLiteral(".provider"), card);
    provider->setFont(zarnFont(13, 700));
    provider->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    QLabel* summary = text(PrintOrderLabels::cardSummary(order), key + QStringLiteral(".summary"), card);
    summary->setFont(zarnFont(11.5));
    summary->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    who->addWidget(provider);
    who->addWidget(summary);
    // The stretches 2, 1 and 1 give this column about half of the free width, and status and
    // delivery a quarter each.
    row->addLayout(who, 2);

    QLabel* status = text(label(order.status), key + QStringLiteral(".status"), card);
    status->setFont(zarnFont(13, 700));
    status->setStyleSheet(QStringLiteral("color: %1;").arg(ink));
    row->addWidget(status, 1);
    QLabel* delivery =
        text(PrintOrderLabels::cardDelivery(order.deliveryType), key + QStringLiteral(".delivery"), card);
    delivery->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    row->addWidget(delivery, 1);

    QToolButton* exporting = zarnIconButton(ZarnIcons::icon(QStringLiteral("archive"), 20, t.text.toQColor()), 20,
                                            QStringLiteral("Bestellblatt und Dateien exportieren"),
                                            QStringLiteral("print.export.") + order.id, card);
    // Captures a copy of the order, since the list behind the reference is replaced by the next
    // load. The export thus uses the order as this card shows it.
    connect(exporting, &QToolButton::clicked, this, [this, order] { exportOrder(order); });
    row->addWidget(exporting);

    QToolButton* change =
        zarnIconButton(ZarnIcons::icon(QStringLiteral("more_vert"), 20, t.text.toQColor()), 20,
                       QStringLiteral("Status ändern"), QStringLiteral("print.status.") + order.id, card);
    // A press opens the menu at once. The rule below hides the small arrow Qt would draw for it.
    change->setPopupMode(QToolButton::InstantPopup);
    change->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // setMenu() does not take ownership, so the button is made the parent and the menu goes away
    // with it.
    auto* menu = new QMenu(change);
    menu->setObjectName(QStringLiteral("print.status.") + order.id + QStringLiteral(".menu"));
    // Offers all statuses, the present one included, and puts no limit on the step from one to
    // another.
    for (const PrintOrderStatus next : allPrintOrderStatuses()) {
        QAction* action = menu->addAction(label(next));
        action->setObjectName(QStringLiteral("print.status.") + order.id + QLatin1Char('.') + name(next));
        connect(action, &QAction::triggered, this, [this, order, next] { changeStatus(order, next); });
    }
    change->setMenu(menu);
    row->addWidget(change);
    return card;
}

// Returns while the dialog is still open. The pointer holds only until the dialog closes, as it
// then deletes itself.
PrintOrderDialog* PrintOrdersPage::createOrder()
{
    const ZarnWorkspace& workspace = m_context.workspace();
    // Read once, so that the order is stored under the project its candidates came from.
    const QString projectId = workspace.activeProjectId();
    auto* dialog = new PrintOrderDialog(
        PrintOrderCandidates::of(projectId, workspace.plansOf(projectId), workspace.documentsOf(projectId)),
        m_context.dialogParent() ? m_context.dialogParent() : window());
    // Shell and page may be gone by the time the user confirms, so both are held in a form that
    // can be tested first.
    const ShellGuard guard(m_context);
    QPointer<PrintOrdersPage> page(this);
    // The dialog is the context of the connection, which therefore does not end with the page. The
    // handler has to test the page itself.
    connect(dialog, &QDialog::accepted, dialog, [dialog, guard, page, projectId] {
        if (!guard || !page)
            return;
        // Reads the controls now, while the dialog still exists; the background work gets only the
        // finished record.
        const PrintOrderRepository::NewOrder order = dialog->draft().newOrder(projectId, guard->userName());
        ZarnAsync::run(
            page, [order] { PrintOrderRepository().create(order); },
            [guard, page] {
                if (guard && guard->shown())
                    guard->redraw();
                page->ended();
            },
            [page](std::exception_ptr error) { page->failed(QStringLiteral("Speichern"), error); });
    });
    // open() returns at once, unlike exec(), and the outcome arrives through accepted.
    dialog->open();
    return dialog;
}

// The card keeps the old status until the redraw has loaded the list again. If saving fails, it
// simply stays, because m_orders was not changed.
void PrintOrdersPage::changeStatus(const PrintOrder& order, PrintOrderStatus status)
{
    // The time is that of the user's choice, not of the later write.
    const PrintOrder changed = order.copyWith(status, ZarnClock::nowUtc());
    const ShellGuard guard(m_context);
    ZarnAsync::run(
        this, [changed] { PrintOrderRepository().save(changed); },
        [this, guard] {
            // Without a shell in view there is nothing to redraw, but the action still counts as
            // ended.
            if (guard && guard->shown())
                guard->redraw();
            ended();
        },
        [this](std::exception_ptr error) { failed(QStringLiteral("Speichern"), error); });
}

// Runs in two steps: the archive is built in the background, and only when it is complete does the
// callback ask for a file name and write it.
void PrintOrdersPage::exportOrder(const PrintOrder& order)
{
    const ProjectInfo& project = m_context.workspace().activeProject();
    // Copied out of the workspace, so that the background work does not depend on the project
    // reference.
    const QString number = project.number;
    const QString projectName = project.name;
    ZarnTask::run(
        this, [order, number, projectName] { return PrintOrderExport::build(order, number, projectName); },
        [this, order, number](const PrintOrderArchive& archive) {
            FileDialogRequest request;
            request.title = QStringLiteral("Plotauftrag speichern");
            request.fileName = PrintOrderExport::suggestedFileName(order, number);
            request.allowedExtensions = {QStringLiteral("zip")};
            request.fileType = QStringLiteral("ZIP-Archiv");
            request.parent = m_context.dialogParent() ? m_context.dialogParent() : window();
            const std::optional<QString> chosen = FileDialogService::instance()->saveFile(request);
            QString error;
            // No path or an empty one means the user chose no file: nothing is written and nothing
            // reported. A failed write is reported here and not through failed(), which would call
            // ended() a second time.
            if (chosen && !chosen->isEmpty() && !ZarnPlatform::writeFileAtomically(*chosen, archive.bytes, &error)) {
                ZarnFailure::report(QStringLiteral("Export"), error, [this](const QString& text) {
                    if (m_context.shown())
                        m_context.showErrorSnack(text);
                });
            }
            ended();
        },
        [this](std::exception_ptr error) { failed(QStringLiteral("Export"), error); });
}

// To be called once for each action that ends. The counter rises before the signal, so a listener
// already reads the new number.
void PrintOrdersPage::ended()
{
    ++m_actionsEnded;
    emit actionEnded();
}

// Ends the action as well, so a caller must not call ended() after it. The message appears on the
// page only while the shell is shown.
void PrintOrdersPage::failed(const QString& action, std::exception_ptr error)
{
    ZarnFailure::report(action, error, [this](const QString& text) {
        if (m_context.shown())
            m_context.showErrorSnack(text);
    });
    ended();
}
