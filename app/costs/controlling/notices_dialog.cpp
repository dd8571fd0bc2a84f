/*
 * Shows a project's notices in a dialog and lets a draft be marked as sent. The constructor opens
 * the frame with an empty list and starts reload(), whose database job hands its rows to show(),
 * which rebuilds the list from scratch. Marking a notice writes in a second job and then reloads,
 * so the list displays what is stored rather than a locally changed row. NoticesDialog is no
 * widget: it lives on the heap beside its dialog and deletes itself when that dialog is destroyed.
 * The two free functions for the detail line and the file check need no dialog.
 */
#include "costs/controlling/notices_dialog.h"

#include "core/data/controlling/controlling_actor.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/reports/report_files.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const ZarnColor draftOrange = ZarnColor::fromArgb(0xFFD9781E);
const ZarnColor sentGreen = ZarnColor::fromArgb(0xFF2D8A57);

// "05.03.2026 14:07" in local time; none when the text is no time.
std::optional<QString> noticeTime(const QString& stored)
{
    const std::optional<ZarnDateTime> at = ZarnDateTime::parse(stored);
    if (!at)
        return std::nullopt;
    return at->toLocal().toQDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Create it with new only and keep no pointer to it, as it ends in `delete self`. The callbacks
// below hold a plain `this`, which is valid as long as the dialog exists.
class NoticesDialog {
public:
    NoticesDialog(QWidget* parent, QString projectId, std::function<void()> closed)
        : m_projectId(std::move(projectId)), m_closed(std::move(closed))
    {
        m_frame = ZarnDialogFrame::make(parent, QStringLiteral("notices"), QStringLiteral("mail"),
                                        zarn().accent.toQColor(), QStringLiteral("Mitteilungen an Firmen"), 720);
        auto* list = new QWidget(m_frame.dialog);
        m_rows = new QVBoxLayout(list);
        m_rows->setContentsMargins(0, 0, 6, 0);
        m_rows->setSpacing(0);
        QScrollArea* scroll = ZarnForm::scrollingForm(list, m_frame.dialog);
        scroll->setObjectName(QStringLiteral("notices.list"));
        m_frame.content->addWidget(scroll, 1);
        QPushButton* close = m_frame.addButton(QStringLiteral("Schließen"), QStringLiteral("notices.close"), "text");
        QObject::connect(close, &QPushButton::clicked, m_frame.dialog, &QDialog::reject);
        // Connected to finished rather than to the button, so that Escape and the window's close
        // button report too. The exchange empties m_closed before the call, so it runs at most
        // once.
        QObject::connect(m_frame.dialog, &QDialog::finished, m_frame.dialog, [this](int) {
            if (auto closed = std::exchange(m_closed, {}))
                closed();
        });
        QObject::connect(m_frame.dialog, &QObject::destroyed, [self = this] { delete self; });
        // A fixed height keeps the dialog from changing size when the rows arrive after it has
        // opened; longer lists scroll.
        m_frame.dialog->setFixedHeight(420);
        m_frame.dialog->open();
        reload();
    }

private:
    void reload()
    {
        // The job gets the project id by value and touches nothing of this object, which can
        // disappear with the dialog while the read is still running.
        ZarnAsync::run(
            m_frame.dialog,
            [id = m_projectId] { return ControllingWorkflowRepository(ZarnDatabase::instance()).notices(id); },
            [this](ZarnRows notices) {
                m_frame.showError({});
                show(notices);
            },
            [this](std::exception_ptr error) { m_frame.showError(ZarnFailure::message(error)); });
    }

    void show(const ZarnRows& notices)
    {
        // Empties the layout completely: rows, dividers, the empty hint and the closing stretch,
        // whose widget() is null, which delete accepts. Taking an item out does not delete its
        // widget, hence the two deletes. The rows' buttons and their connections go as well.
        while (QLayoutItem* item = m_rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (notices.isEmpty()) {
            auto* empty = new QLabel(QStringLiteral("Noch keine Mitteilungen erstellt."));
            empty->setObjectName(QStringLiteral("notices.empty"));
            empty->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
            m_rows->addWidget(empty);
        }
        // Dividers stand between rows only: three notices give three rows and two dividers.
        for (qsizetype i = 0; i < notices.size(); ++i) {
            if (i > 0) {
                auto* divider = new QFrame;
                divider->setFixedHeight(1);
                divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().border)));
                m_rows->addWidget(divider);
            }
            m_rows->addWidget(row(notices[i], static_cast<int>(i)));
        }
        // Takes up the spare height, so that a few rows stay at the top instead of spreading over
        // the list.
        m_rows->addStretch(1);
    }

    QWidget* row(const ZarnRow& notice, int index)
    {
        // Any status other than "sent", an empty one included, counts as a draft; noticeDetailLine
        // draws the line the same way, so icon, button and text agree.
        const bool draft = notice.text(QStringLiteral("status")) != QLatin1String("sent");
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("notices.row.%1").arg(index));
        box->setProperty("noticeId", notice.text(QStringLiteral("id")));
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(4, 10, 4, 10);
        line->setSpacing(12);
        auto* icon = new QLabel(box);
        icon->setObjectName(QStringLiteral("notices.icon"));
        const ZarnColor& tone = draft ? draftOrange : sentGreen;
        icon->setPixmap(ZarnIcons::pixmap(draft ? QStringLiteral("drafts") : QStringLiteral("mark_email_read"), 24,
                                          tone.toQColor(), box->devicePixelRatioF()));
        icon->setProperty("iconColor", css(tone));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* head = new ZarnElidedLabel(notice.text(QStringLiteral("recipient")) + QStringLiteral(" · ") +
                                             notice.text(QStringLiteral("subject")),
                                         box);
        head->setObjectName(QStringLiteral("notices.head"));
        head->setStyleSheet(QStringLiteral("font-weight: 600;"));
        texts->addWidget(head);
        auto* detail = new QLabel(noticeDetailLine(notice), box);
        detail->setObjectName(QStringLiteral("notices.detail"));
        detail->setWordWrap(true);
        detail->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(zarn().textMuted)));
        texts->addWidget(detail);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(6);
        buttons->addWidget(fileButton(QStringLiteral("PDF öffnen"), QStringLiteral("notices.pdf"),
                                      notice.text(QStringLiteral("pdf_path")), QStringLiteral(".pdf"), box));
        buttons->addWidget(fileButton(QStringLiteral("E-Mail-Entwurf öffnen"), QStringLiteral("notices.eml"),
                                      notice.text(QStringLiteral("eml_path")), QStringLiteral(".eml"), box));
        if (draft) {
            QPushButton* sent = ZarnForm::button(QStringLiteral("notices.sent"), QStringLiteral("Versendet"), "filled",
                                                 QStringLiteral("done"), box);
            // `box` is the receiver, so the connection ends with the row when show() replaces it.
            // The id is copied, as `notice` belongs to rows that are gone by the time of a click.
            QObject::connect(sent, &QPushButton::clicked, box,
                             [this, sent, id = notice.text(QStringLiteral("id"))] { markSent(sent, id); });
            buttons->addWidget(sent);
        }
        buttons->addStretch(1);
        texts->addLayout(buttons);
        line->addLayout(texts, 1);
        return box;
    }

    // A path that noticeFileOpens refuses still gets its button, but disabled and without a
    // handler, so each row keeps the same layout.
    static QPushButton* fileButton(const QString& text, const QString& name, const QString& path,
                                   const QString& extension, QWidget* parent)
    {
        QPushButton* button = ZarnForm::button(name, text, "outlined", {}, parent);
        const bool opens = noticeFileOpens(path, extension);
        button->setEnabled(opens);
        if (opens)
            QObject::connect(button, &QPushButton::clicked, parent, [path] { ReportFiles::open(path); });
        return button;
    }

    void markSent(QPushButton* button, const QString& id)
    {
        // Blocks a second click while the write is on its way. The button is not enabled again by
        // hand: the reload replaces the whole row.
        button->setEnabled(false);
        // The acting person is read at the click and copied into the job, so a change while the
        // job runs does not alter who is recorded.
        const ControllingActor actor = ControllingActor::current();
        ZarnAsync::run(
            m_frame.dialog,
            [id, actor] { ControllingWorkflowRepository(ZarnDatabase::instance()).markNoticeSent(id, actor); },
            [this] { reload(); },
            [this](std::exception_ptr error) {
                m_frame.showError(ZarnFailure::message(error));
                reload();
            });
    }

    QString m_projectId;
    // Empty once it has been called, or when the caller passed none.
    std::function<void()> m_closed;
    ZarnDialogFrame m_frame;
    // Belongs to the list widget inside the scroll area; it has to be set before the first reload,
    // since show() uses it unchecked.
    QVBoxLayout* m_rows = nullptr;
};

} // namespace

// Joins up to three parts with " · ", for example "erstellt 05.03.2026 14:07 von Büro · Entwurf –
// noch nicht als versendet markiert" and then the address. If created_at is no time, the whole
// first part is left out, its author too.
QString noticeDetailLine(const ZarnRow& notice)
{
    QStringList parts;
    // arg() with two texts fills both places in one pass, so a "%2" inside the first text would
    // not be replaced.
    if (const std::optional<QString> created = noticeTime(notice.text(QStringLiteral("created_at"))))
        parts << QStringLiteral("erstellt %1 von %2").arg(*created, notice.text(QStringLiteral("created_by")));
    if (notice.text(QStringLiteral("status")) == QLatin1String("sent"))
        parts << QStringLiteral("versendet %1 (%2)")
                     .arg(noticeTime(notice.text(QStringLiteral("sent_at"))).value_or(QString()),
                          notice.text(QStringLiteral("sent_by")));
    else
        parts << QStringLiteral("Entwurf – noch nicht als versendet markiert");
    parts << notice.text(QStringLiteral("email"));
    return parts.join(QStringLiteral(" · "));
}

// Judges the text alone and does not look at the disk. "brief.PDF" passes for ".pdf"; a bare
// ".pdf" fails on the length, and "brief.pdf " fails because the trimming serves only the test for
// emptiness.
bool noticeFileOpens(const QString& path, const QString& extension)
{
    return !path.trimmed().isEmpty() && path.endsWith(extension, Qt::CaseInsensitive) && path.size() > extension.size();
}

// With a null context `closed` is not called either. The result of new is dropped on purpose: the
// object deletes itself along with its dialog.
void showNoticesDialog(QWidget* context, const QString& projectId, std::function<void()> closed)
{
    if (!context)
        return;
    new NoticesDialog(context, projectId, std::move(closed));
}
