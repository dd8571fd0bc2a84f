/*
 * Runs the staged check of an invoice: a database job loads the approval state, the dialog shows a
 * tile per stage, and each decision goes back through another job. What the dialog holds is a copy
 * of the state last read, so after a recorded decision the state is loaded again and the whole
 * view is rebuilt from it rather than patched. Session data is read on the calling thread before a
 * job starts, and each job makes its own repository. Closing reports whether a decision went
 * through, and the dialog's state is freed together with its window.
 */
#include "costs/controlling/invoice_approval_dialog.h"

#include "core/cloud/cloud_service.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/util/zarn_error.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

const ZarnColor green = ZarnColor::fromArgb(0xFF2D8A57);
const ZarnColor red = ZarnColor::fromArgb(0xFFC0392B);
const ZarnColor grey = ZarnColor::fromArgb(0xFF9AA6B2);
const ZarnColor orange = ZarnColor::fromArgb(0xFFD9781E);

// Cut to the minute, so two decisions taken within the same minute look alike in the tiles.
QString dateTimeText(const ZarnDateTime& at)
{
    return at.toQDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString messageOf(std::exception_ptr error)
{
    // Rethrowing is the way back to the typed exception. The ZarnError handler stands first, so
    // its own message wins wherever both handlers could match.
    try {
        std::rethrow_exception(error);
    } catch (const ZarnError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// A stage tile: a rounded box with its border line and, once confirmed, a green fill.
class ApprovalTile : public QWidget {
public:
    // Neither setter asks for a repaint; tile() calls them before the new tile is first painted.
    void setLine(qreal width, const ZarnColor& color)
    {
        m_lineWidth = width;
        m_line = color.toQColor();
    }
    void setFill(const ZarnColor& color) { m_fill = color.toQColor(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is drawn centred on its path, so the box shrinks by half the line width to keep
        // the border inside the widget: 1.5 wide gives an inset of 0.75 on each side.
        const qreal inset = m_lineWidth / 2;
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(m_line, m_lineWidth));
        painter.setBrush(m_fill);
        painter.drawRoundedRect(box, 10, 10);
    }

private:
    qreal m_lineWidth = 1;
    QColor m_line;
    QColor m_fill = Qt::transparent;
};

// What the load hands to the dialog. Either the state and the name are filled, or just the error.
struct Opened {
    InvoiceApprovalState state;
    QString actorName;
    // Why the state could not be read; the dialog shows it.
    QString error;
};

// The open dialog: the state shown, the fields that keep what was typed, and the decided flag.
class ApprovalDialog {
public:
    // Only the state is moved out of `opened` here; the name and the error are still read from it
    // further down. The project id comes from m_request, because the parameter has already been
    // moved away.
    ApprovalDialog(QWidget* parent, InvoiceApprovalRequest request, Opened opened, std::function<void(bool)> closed)
        : m_request(std::move(request)), m_state(std::move(opened.state)),
          m_cloudProject(CloudService::instance().projectById(m_request.projectId))
    {
        m_frame = ZarnDialogFrame::make(parent, QStringLiteral("invoiceApproval"), QStringLiteral("verified"),
                                        zarn().accent.toQColor(),
                                        QStringLiteral("Rechnungskontrolle · ") + m_request.titleSuffix, 600);
        QWidget* dialog = m_frame.dialog;
        if (!m_request.detail.isEmpty()) {
            m_frame.addText(m_request.detail, QStringLiteral("invoiceApproval.detail"),
                            QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
        }
        // Created without text; rebuild() fills and shows it while a rejection stands.
        m_notice = m_frame.addText({}, QStringLiteral("invoiceApproval.rejection"),
                                   QStringLiteral("color: %1; font-weight: 700; background: %2; border: 1px solid %3; "
                                                  "border-radius: 8px; padding: 10px;")
                                       .arg(css(red), css(red.withAlpha(0.07)), css(red.withAlpha(0.4))));
        m_tiles = new QVBoxLayout;
        m_tiles->setSpacing(8);
        m_frame.content->addLayout(m_tiles);
        m_complete = m_frame.addText(
            QStringLiteral("Alle drei Stufen sind bestätigt – die Zahlung darf angewiesen werden."),
            QStringLiteral("invoiceApproval.complete"), QStringLiteral("color: %1; font-weight: 700;").arg(css(green)));

        m_form = new QWidget(dialog);
        auto* form = new QVBoxLayout(m_form);
        form->setContentsMargins(0, 4, 0, 0);
        form->addWidget(new QLabel(QStringLiteral("Prüfende Person"), m_form));
        m_name = new QLineEdit(opened.actorName, m_form);
        m_name->setObjectName(QStringLiteral("invoiceApproval.name"));
        m_name->setReadOnly(true);
        m_name->setToolTip(QStringLiteral("Die angemeldete Person prüft; der Name lässt sich hier nicht ändern."));
        form->addWidget(m_name);
        form->addWidget(new QLabel(QStringLiteral("Vermerk (bei Zurückweisung oder Vertretung Pflicht)"), m_form));
        m_note = new QPlainTextEdit(m_form);
        m_note->setObjectName(QStringLiteral("invoiceApproval.note"));
        // Two lines of the current font, plus 16 pixels for frame and margins.
        m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 2 + 16);
        form->addWidget(m_note);
        m_hint = new QLabel(m_form);
        m_hint->setObjectName(QStringLiteral("invoiceApproval.deputyHint"));
        m_hint->setWordWrap(true);
        m_hint->setStyleSheet(QStringLiteral("color: %1;").arg(css(orange)));
        form->addWidget(m_hint);
        m_deputy =
            new QCheckBox(QStringLiteral("In Vertretung bestätigen (gleiche Person wie eine frühere Stufe)"), m_form);
        m_deputy->setObjectName(QStringLiteral("invoiceApproval.deputy"));
        form->addWidget(m_deputy);
        m_frame.content->addWidget(m_form);

        QPushButton* close =
            m_frame.addButton(QStringLiteral("Schließen"), QStringLiteral("invoiceApproval.close"), "text");
        m_reject = m_frame.addButton(QStringLiteral("Zurückweisen"), QStringLiteral("invoiceApproval.reject"),
                                     "outlined", QStringLiteral("undo"));
        m_reject->setStyleSheet(QStringLiteral("color: %1; border-color: %1;").arg(css(red)));
        m_approve =
            m_frame.addButton({}, QStringLiteral("invoiceApproval.approve"), "filled", QStringLiteral("verified"));
        QObject::connect(close, &QPushButton::clicked, m_frame.dialog, &QDialog::reject);
        // The dialog is the context of these connections, because the lambdas use `this`, which
        // goes away with the dialog.
        QObject::connect(m_approve, &QPushButton::clicked, m_frame.dialog, [this] { decide(true); });
        QObject::connect(m_reject, &QPushButton::clicked, m_frame.dialog, [this] { decide(false); });
        QObject::connect(m_frame.dialog, &QDialog::finished, m_frame.dialog, [this, closed = std::move(closed)](int) {
            // Reports the decided flag and not the dialog's result code: the dialog is closed by
            // rejecting it, even after a successful confirmation.
            if (closed)
                closed(m_decided);
        });
        // The dialog owns this state: it goes when the dialog deletes itself on closing.
        QObject::connect(m_frame.dialog, &QObject::destroyed, [self = this] { delete self; });
        // The state has to be in the widgets before the dialog opens. After a good load the error
        // text is empty.
        rebuild();
        m_frame.showError(opened.error);
        m_frame.open();
    }

private:
    // Brings all widgets in line with m_state and can be called any number of times. If
    // nextStage() gives 2, the second tile gets the accent border and the button reads "Stufe 2
    // bestätigen"; if it gives nothing, the completion line replaces the form and both decision
    // buttons.
    void rebuild()
    {
        const std::optional<int> next = m_state.nextStage();
        const bool rejected = m_state.rejected();
        if (rejected) {
            // Dereferenced without a check of its own, relying on rejected() meaning that a last
            // rejection exists. The three texts go into one arg() call, so a "%1" typed in the
            // note is not taken for a placeholder.
            const InvoiceApproval rejection = *m_state.lastRejection();
            m_notice->setText(QStringLiteral("Zurückgewiesen von %1 (%2): %3\nNach der Korrektur beginnt die Kontrolle "
                                             "wieder bei Stufe 1.")
                                  .arg(rejection.byName, dateTimeText(rejection.decidedAt), rejection.note));
        }
        m_notice->setVisible(rejected);
        // takeAt() removes the item from the layout but deletes nothing, so the tile and its
        // layout item are both freed here. It returns null once the layout is empty, which ends
        // the loop.
        while (QLayoutItem* item = m_tiles->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const InvoiceApprovalStage& stage : InvoiceApprovalStage::all())
            m_tiles->addWidget(tile(stage, next));
        m_complete->setVisible(!next);
        m_form->setVisible(next.has_value());
        m_reject->setVisible(next.has_value());
        m_approve->setVisible(next.has_value());
        // The duty depends on the stage that is due, so it is worked out again on each rebuild,
        // from the project read when the dialog was made.
        m_duty = InvoiceApprovalDuty::of(m_cloudProject, next);
        // Hint and check box exclude each other: where the duty already makes the person a deputy
        // there is nothing to tick, and decide() takes the deputy flag from either source.
        m_hint->setVisible(m_duty.deputy);
        m_deputy->setVisible(!m_duty.deputy);
        if (m_duty.deputy)
            m_hint->setText(m_duty.hint());
        if (next)
            m_approve->setText(QStringLiteral("Stufe %1 bestätigen").arg(*next));
        fit();
    }

    // The dialog at its width and the height its content needs, after a change of what it shows.
    void fit() const { m_frame.fit(); }

    // An empty text clears an earlier error. The dialog is fitted afterwards, since the error line
    // changes the height it needs.
    void showError(const QString& text) const
    {
        m_frame.showError(text);
        fit();
    }

    // Returns a tile without a parent; adding it to the layout in rebuild() hands it over. With no
    // stage due, `next` equals no number and no tile is highlighted.
    QWidget* tile(const InvoiceApprovalStage& stage, std::optional<int> next) const
    {
        const std::optional<InvoiceApproval> approval = m_state.approvalOf(stage.number);
        const bool isNext = next == stage.number;
        auto* box = new ApprovalTile;
        box->setObjectName(QStringLiteral("invoiceApproval.stage%1").arg(stage.number));
        box->setLine(isNext ? 1.5 : 1, isNext ? zarn().accent : zarn().border);
        if (approval)
            box->setFill(green.withAlpha(0.05));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        auto* badge = new QLabel(approval ? QStringLiteral("✓") : QString::number(stage.number), box);
        badge->setObjectName(box->objectName() + QStringLiteral(".badge"));
        badge->setFixedSize(26, 26);
        badge->setAlignment(Qt::AlignCenter);
        // The radius of 13 is half of the 26 pixel badge, which makes it a circle. A confirmation
        // takes precedence over the accent of the due stage, and stages still to come are grey.
        badge->setStyleSheet(QStringLiteral("color: white; font-weight: 700; border-radius: 13px; background: %1;")
                                 .arg(css(approval ? green
                                          : isNext ? zarn().accent
                                                   : grey)));
        row->addWidget(badge, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* heading = new QLabel(QStringLiteral("%1 · %2").arg(stage.title, stage.role), box);
        heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
        texts->addWidget(heading);
        auto* description = new QLabel(stage.description, box);
        description->setWordWrap(true);
        description->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(zarn().textMuted)));
        texts->addWidget(description);
        if (approval) {
            // Built up as name, " (Vertretung)" for a deputy, the time and the note; the last
            // separator is left out when there is no note.
            QString line = approval->byName;
            if (approval->deputy)
                line += QStringLiteral(" (Vertretung)");
            line += QStringLiteral(" · ") + dateTimeText(approval->decidedAt);
            if (!approval->note.isEmpty())
                line += QStringLiteral(" · ") + approval->note;
            auto* confirmed = new QLabel(line, box);
            confirmed->setObjectName(box->objectName() + QStringLiteral(".confirmed"));
            confirmed->setWordWrap(true);
            confirmed->setStyleSheet(QStringLiteral("color: %1;").arg(css(green)));
            texts->addWidget(confirmed);
        }
        row->addLayout(texts, 1);
        return box;
    }

    // Confirms or rejects the stage that is due in the state on screen. Both choices share the
    // same callbacks: success clears the entries and reloads, failure shows the message and leaves
    // note and tick as they were.
    void decide(bool approve)
    {
        const std::optional<int> next = m_state.nextStage();
        if (!next)
            return;
        const QString invoiceId = m_request.invoiceId;
        const QString note = m_note->toPlainText();
        // The forced deputy role counts even though its check box is hidden then. The flag is used
        // for confirming only; a rejection does not carry it.
        const bool deputy = m_deputy->isChecked() || m_duty.deputy;
        const int stage = *next;
        // The acting person is read when the decision is made, not taken from the field; the
        // worker gets a copy, the cloud session stays on the UI thread.
        const ControllingActor actor = ControllingActor::current();
        ZarnAsync::run(
            m_frame.dialog,
            [invoiceId, stage, deputy, note, approve, actor] {
                // Made inside the job, so the repository is used on the thread that created it.
                ControllingWorkflowRepository repository(ZarnDatabase::instance());
                if (approve)
                    repository.approveInvoiceStage(invoiceId, stage, actor, deputy, note);
                else
                    repository.rejectInvoice(invoiceId, stage, actor, note);
            },
            [this] {
                // Set before the reload, so the caller still learns of the decision if reading the
                // new state fails. It is not set back while the dialog is open.
                m_decided = true;
                m_note->clear();
                m_deputy->setChecked(false);
                // Removes the message of an earlier failed attempt.
                showError({});
                reload();
            },
            [this](std::exception_ptr error) { showError(messageOf(error)); });
    }

    // Replaces the whole state with what the database holds now. If the read fails, the previous
    // state stays on screen with the error shown along with it.
    void reload()
    {
        ZarnAsync::run(
            m_frame.dialog,
            [id = m_request.invoiceId] {
                return ControllingWorkflowRepository(ZarnDatabase::instance()).invoiceApprovals(id);
            },
            [this](InvoiceApprovalState state) {
                m_state = std::move(state);
                rebuild();
            },
            [this](std::exception_ptr error) { showError(messageOf(error)); });
    }

    // Must stay declared before m_cloudProject, whose initialiser reads the project id from it;
    // members are initialised in the order of their declaration.
    InvoiceApprovalRequest m_request;
    // The state last read from the database. Decisions do not alter it directly; reload() replaces
    // it.
    InvoiceApprovalState m_state;
    std::optional<CloudProject> m_cloudProject;
    InvoiceApprovalDuty m_duty;
    bool m_decided = false;
    ZarnDialogFrame m_frame;
    QLabel* m_notice = nullptr;
    QVBoxLayout* m_tiles = nullptr;
    QLabel* m_complete = nullptr;
    QWidget* m_form = nullptr;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QLabel* m_hint = nullptr;
    QCheckBox* m_deputy = nullptr;
    QPushButton* m_reject = nullptr;
    QPushButton* m_approve = nullptr;
};

} // namespace

void showInvoiceApprovalDialog(QWidget* context, const InvoiceApprovalRequest& request,
                               std::function<void(bool decided)> closed)
{
    // The context can be destroyed while the job runs, so it is checked again before a dialog is
    // put over it.
    const QPointer<QWidget> parent(context);
    // The person's name is read in the capture list, thus on the calling thread and before the job
    // starts.
    ZarnAsync::run(
        context,
        [id = request.invoiceId, actor = ControllingActor::current().name] {
            return Opened{ControllingWorkflowRepository(ZarnDatabase::instance()).invoiceApprovals(id), actor};
        },
        [parent, request, closed](Opened opened) mutable {
            if (!parent)
                return;
            new ApprovalDialog(parent, request, std::move(opened), std::move(closed));
        },
        [parent, request, closed](std::exception_ptr error) mutable {
            if (!parent)
                return;
            // A failed load still opens the dialog, with an empty state and the message, so the
            // user sees the reason. Closing it then calls `closed` as usual.
            new ApprovalDialog(parent, request, Opened{{}, {}, messageOf(error)}, std::move(closed));
        });
}
