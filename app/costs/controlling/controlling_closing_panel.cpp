/*
 * Loads a project's closing state in a background job, draws it as one box and lets the user close
 * the controlling through a dialog. load() fetches facts and blockers together, stores them in the
 * members and calls rebuild(), which draws from those members alone, so a theme change can redraw
 * without a new read. startClosing() asks for the note, writes the closing in a second job and
 * then goes through load() again, so the box shows what is stored. While m_blockers has no value
 * the box holds only a progress bar or a failure text, so the start button appears only after a
 * successful load.
 */
#include "costs/controlling/controlling_closing_panel.h"

#include "core/data/controlling/controlling_actor.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_snack_bar.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace {

constexpr int closingSnackMs = 5000;
constexpr int closingBoxWidth = 760;
const ZarnColor closedGreen = ZarnColor::fromArgb(0xFF2D8A57);
const ZarnColor openOrange = ZarnColor::fromArgb(0xFFD9781E);
const ZarnColor failureRed = ZarnColor::fromArgb(0xFFC0392B);

// Both results travel from the worker to the panel as one value, so m_facts and m_blockers are
// always replaced together.
struct ClosingPanelRead {
    ControllingLifecycleFacts facts;
    QStringList blockers;
};

QLabel* closingIcon(const QString& icon, int px, const ZarnColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The pixmap is requested for the parent's device pixel ratio, while the label below stays at
    // px logical pixels on every screen.
    label->setPixmap(ZarnIcons::pixmap(icon, px, color.toQColor(), parent->devicePixelRatioF()));
    label->setFixedSize(px, px);
    return label;
}

// One compact line: an icon and its text.
QWidget* closingLine(const QString& name, const QString& icon, const ZarnColor& color, const QString& text,
                     QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(name);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    row->addWidget(closingIcon(icon, 18, color, line));
    auto* label = new QLabel(text, line);
    label->setObjectName(name + QStringLiteral(".text"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(css(zarn().text)));
    // The stretch of 1 gives the text all the width left beside the icon, and it wraps there.
    row->addWidget(label, 1);
    return line;
}

} // namespace

ControllingClosingPanel::ControllingClosingPanel(QString projectId, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), m_projectId(std::move(projectId)), m_changed(std::move(changed))
{
    setObjectName(QStringLiteral("controllingClosing"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_box = new QFrame(this);
    m_box->setObjectName(QStringLiteral("closing.box"));
    m_box->setFixedWidth(closingBoxWidth);
    auto* boxColumn = new QVBoxLayout(m_box);
    boxColumn->setContentsMargins(20, 18, 20, 18);
    outer->addWidget(m_box, 0, Qt::AlignLeft | Qt::AlignTop);
    // The stretch takes the spare height, which keeps the box at the top of a tall panel.
    outer->addStretch(1);

    // The snack bar belongs to the panel, not to the replaceable content, so a message survives a
    // rebuild(). It has to exist before load() starts, because the failure handlers use it.
    m_snack = new ZarnSnackBar(this);
    m_snack->setObjectName(QStringLiteral("closing.snack"));
    // Colours end up as fixed values in style sheets and pixmaps, so a new theme only shows once
    // the content is built again.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &ControllingClosingPanel::rebuild);

    // m_blockers has no value yet, so this draws the progress bar that stays until the first
    // load() answers.
    rebuild();
    load({}, true);
}

void ControllingClosingPanel::rebuild()
{
    // The shown content is replaced as a whole; the old one leaves the panel at once.
    if (m_content) {
        // Hidden before it loses its parent, since a widget without a parent counts as a window of
        // its own. Taking the parent away also removes it from the box's layout, leaving room for
        // the new content.
        m_content->hide();
        m_content->setParent(nullptr);
        // Deletion waits for the event loop, so a rebuild is possible even while a signal of one
        // of the old widgets is still being handled.
        m_content->deleteLater();
    }
    m_content = new QWidget(m_box);
    m_box->layout()->addWidget(m_content);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    QWidget* const content = m_content;
    // The backslash escapes the dot in the object name; without it the style sheet would read
    // ".box" as a class selector and the frame would get no border.
    m_box->setStyleSheet(QStringLiteral("QFrame#closing\\.box { border: 1px solid %1; border-radius: 10px; "
                                        "background: %2; }")
                             .arg(css(zarn().border), css(zarn().surface)));
    // No value means nothing has been loaded; an empty list means loaded without open points and
    // takes the full path below.
    if (!m_blockers) {
        // The failure text is kept in a member, so a rebuild after a theme change shows it again
        // instead of going back to the progress bar.
        if (!m_loadFailure.isEmpty()) {
            auto* failure = new QLabel(m_loadFailure, content);
            failure->setObjectName(QStringLiteral("closing.failure"));
            failure->setWordWrap(true);
            failure->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(failureRed)));
            m_column->addWidget(failure);
            return;
        }
        auto* progress = new QProgressBar(content);
        progress->setObjectName(QStringLiteral("closing.progress"));
        // A range from 0 to 0 makes Qt show a busy indicator without a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedWidth(160);
        auto* holder = new QWidget(content);
        holder->setFixedHeight(120);
        auto* centre = new QVBoxLayout(holder);
        centre->addWidget(progress, 0, Qt::AlignCenter);
        m_column->addWidget(holder);
        return;
    }

    // This flag changes only the icon, the title and the button text. The button stays in both
    // states, so a closed project can be closed again with a new snapshot.
    const bool closed = m_facts.value(QStringLiteral("closed")) > 0;
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(closed ? closingIcon(QStringLiteral("verified"), 24, closedGreen, content)
                           : closingIcon(QStringLiteral("flag"), 24, zarn().accent, content));
    auto* title = new QLabel(
        closed ? QStringLiteral("Controlling abgeschlossen") : QStringLiteral("Projektabschluss Controlling"), content);
    title->setObjectName(QStringLiteral("closing.title"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(css(zarn().text)));
    head->addWidget(title, 1);
    m_column->addLayout(head);

    auto* lead = new QLabel(QStringLiteral("Vor dem Abschluss müssen alle Aufträge schlussgerechnet, Nachträge und "
                                           "Regie entschieden, Rechnungen bezahlt, Budgetverschiebungen entschieden "
                                           "und Mitteilungen versendet sein."),
                            content);
    lead->setObjectName(QStringLiteral("closing.lead"));
    lead->setWordWrap(true);
    lead->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(css(zarn().textMuted)));
    m_column->addWidget(lead);

    if (m_blockers->isEmpty()) {
        m_column->addWidget(closingLine(QStringLiteral("closing.none"), QStringLiteral("check_circle"), closedGreen,
                                        QStringLiteral("Keine offenen Punkte"), content));
    } else {
        // The blocker text serves both as the visible line and as the end of its object name, so a
        // line can be looked up by its text.
        for (const QString& blocker : *m_blockers)
            m_column->addWidget(closingLine(QStringLiteral("closing.blocker.") + blocker,
                                            QStringLiteral("radio_button_unchecked"), openOrange, blocker, content));
    }

    QPushButton* start = ZarnForm::button(QStringLiteral("closing.start"),
                                          closed ? QStringLiteral("Erneut abschließen (neuer Stichtag)")
                                                 : QStringLiteral("Controlling abschließen"),
                                          QStringLiteral("filled"), QStringLiteral("lock"), content);
    connect(start, &QPushButton::clicked, this, &ControllingClosingPanel::startClosing);
    m_column->addSpacing(6);
    m_column->addWidget(start, 0, Qt::AlignLeft);
}

void ControllingClosingPanel::load(std::function<void()> then, bool first)
{
    // The worker gets a copy of the project id and never touches the panel; the members are
    // written only in the result handlers.
    ZarnAsync::run(
        this,
        [project = m_projectId] {
            // One reading of the facts gives both the title and the open points.
            ControllingLifecycleFacts facts =
                ControllingWorkflowRepository(ZarnDatabase::instance()).lifecycleFacts(project);
            // Derived before the facts are moved into the result, as they must not be read after
            // that.
            QStringList blockers = ControllingLifecycle::closingBlockers(facts);
            return ClosingPanelRead{std::move(facts), std::move(blockers)};
        },
        [this, then = std::move(then)](ClosingPanelRead read) {
            m_facts = std::move(read.facts);
            m_blockers = std::move(read.blockers);
            // Cleared before rebuild(), so that a success leaves no old failure text behind.
            m_loadFailure.clear();
            rebuild();
            emit loaded();
            // The continuation comes last, when the members and the box already hold the new
            // state.
            if (then)
                then();
        },
        [this, first](std::exception_ptr error) {
            // Only a failed first load has nothing to show, so its text takes the place of the
            // progress bar. Later failures keep the last good content and appear in the snack bar
            // alone.
            if (first && !m_blockers) {
                m_loadFailure =
                    ZarnFailure::report(QStringLiteral("Abschluss laden"), error,
                                        [this](const QString& text) { m_snack->showError(text, closingSnackMs); });
                rebuild();
                // Sent on this path too, so whoever waits for the first load also hears of its
                // failure.
                emit loaded();
                return;
            }
            fail(error);
        });
}

void ControllingClosingPanel::fail(std::exception_ptr error)
{
    m_snack->showError(ZarnFailure::message(error), closingSnackMs);
}

void ControllingClosingPanel::startClosing()
{
    // A copy taken when the dialog opens: the wording, the label of the note and the check on
    // confirming all rest on the same list, even if m_blockers is replaced meanwhile.
    const QStringList blockers = m_blockers.value_or(QStringList());
    const bool open = !blockers.isEmpty();
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("closing.dialog"), QStringLiteral("lock"), zarn().accent.toQColor(),
                              QStringLiteral("Controlling abschließen"), 520);
    frame.error->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(failureRed)));
    QDialog* dialog = frame.dialog;
    frame.addText(open ? QStringLiteral("Es gibt noch offene Punkte. Ein Abschluss ist trotzdem möglich – die offenen "
                                        "Punkte werden im Abschluss vermerkt.")
                       : QStringLiteral("Alle Punkte sind erledigt. Der Abschluss wird als unveränderbarer Stichtag "
                                        "mit Prüfsumme gespeichert."),
                  QStringLiteral("closing.text"), QStringLiteral("color: %1;").arg(css(zarn().text)));
    auto* note = new QPlainTextEdit(dialog);
    note->setObjectName(QStringLiteral("closing.note"));
    // Room for three text lines plus 16 pixels for frame and margins: a line spacing of 17 gives
    // 17 * 3 + 16 = 67.
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 3 + 16);
    frame.content->addWidget(ZarnForm::labelled(
        open ? QStringLiteral("Begründung (Pflicht)") : QStringLiteral("Vermerk (optional)"), note, dialog));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("closing.cancel"), QStringLiteral("text"));
    QPushButton* ok =
        frame.addButton(QStringLiteral("Abschließen"), QStringLiteral("closing.ok"), QStringLiteral("filled"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The frame is captured by value, so the handler does not depend on this function's locals.
    // With the dialog as context, the connection ends when the dialog is destroyed.
    connect(ok, &QPushButton::clicked, dialog, [this, frame, note, blockers, open] {
        const QString text = note->toPlainText();
        // The reason is asked for while the dialog is open, so what was typed stays.
        const QString refusal = ControllingLifecycle::closingReasonRefusal(blockers, text);
        if (!refusal.isEmpty()) {
            frame.showError(refusal);
            return;
        }
        // The dialog closes before the job starts, so the closing cannot be confirmed twice and a
        // failure is shown in the panel. The note was already copied into text, so the worker
        // needs no widget.
        frame.dialog->accept();
        // The acting person is read here and handed to the worker as a copy.
        const ControllingActor actor = ControllingActor::current();
        ZarnAsync::run(
            this,
            [project = m_projectId, actor, open, text] {
                return ControllingWorkflowRepository(ZarnDatabase::instance())
                    .closeControlling(project, actor, open, text);
            },
            [this](const QString&) {
                // Reloads first and passes the rest on as `then`: the callback and the
                // confirmation run when the box already shows the new closing.
                load([this] {
                    if (m_changed)
                        m_changed();
                    m_snack->showText(
                        QStringLiteral("Controlling abgeschlossen – der Abschluss-Stichtag ist gespeichert."),
                        closingSnackMs);
                });
            },
            [this](std::exception_ptr error) { fail(error); });
    });
    frame.open();
}
