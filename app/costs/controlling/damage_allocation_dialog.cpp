/*
 * Records a supplementary claim together with the matching charge against the contractor who
 * caused the damage, and can then write a notice to that contractor. The entry point loads the
 * contracts, opens the allocation dialog and saves the confirmed input; if the notice was ticked,
 * it goes on to load the link and a template and opens the notice dialog. Database and file work
 * runs in background calls that get copies, while widgets are touched in the result callbacks.
 * Both dialog helpers are plain heap objects that delete themselves with their QDialog.
 */
#include "costs/controlling/damage_allocation_dialog.h"

#include "core/data/controlling/controlling_actor.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/platform/file_opener.h"
#include "core/reports/report_files.h"
#include "core/templates/template_store.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

QString mutedStyle()
{
    return QStringLiteral("color: %1;").arg(css(zarn().textMuted));
}

QLabel* mutedLine(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(mutedStyle() + QStringLiteral(" font-size: 12px;"));
    return label;
}

// A plain text field of `lines` lines.
QPlainTextEdit* linesField(const QString& name, const QString& text, int lines, QWidget* parent)
{
    auto* field = new QPlainTextEdit(text, parent);
    field->setObjectName(name);
    // Tab moves on to the next field here, where a text edit would normally insert a tab
    // character.
    field->setTabChangesFocus(true);
    // With a line spacing of 17, three lines give 67 pixels and the 16 lines of the notice give
    // 288.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * lines + 16);
    return field;
}

// Text of the position button, both before a choice, when it reads as a prompt, and after one.
QString positionText(const std::optional<CostPositionOption>& position)
{
    if (!position)
        return QStringLiteral("Kostenposition des Nachtrags zuordnen");
    return position->label();
}

// The open allocation dialog: the contracts offered, the chosen cost position and the fields.
class AllocationDialog {
public:
    // Builds the form and opens the dialog at once. Later either `confirmed` runs with the checked
    // input or `cancelled` runs when the dialog is rejected.
    AllocationDialog(QWidget* parent, ZarnRows contracts, DamageCostPicker picker,
                     std::function<void(DamageAllocationInput, bool notice)> confirmed, std::function<void()> cancelled)
        : m_contracts(std::move(contracts)), m_picker(std::move(picker)), m_confirmed(std::move(confirmed)),
          m_cancelled(std::move(cancelled))
    {
        m_frame = ZarnDialogFrame::make(parent, QStringLiteral("damage"), QStringLiteral("call_split"),
                                        zarn().accent.toQColor(), QStringLiteral("Nachtrag mit Schadensumlage"), 620);
        QDialog* dialog = m_frame.dialog;
        auto* form = new QWidget(dialog);
        auto* column = new QVBoxLayout(form);
        column->setContentsMargins(0, 0, 4, 0);
        column->setSpacing(10);
        auto* explanation = new QLabel(
            QStringLiteral("Firma A stellt einen Nachtrag, weil Firma C einen Schaden verursacht hat. Mit einem Klick "
                           "entstehen der Nachtrag für A und die verknüpfte Belastung für C – abgezogen in der "
                           "Schlussrechnung von C."),
            form);
        explanation->setObjectName(QStringLiteral("damage.explanation"));
        explanation->setWordWrap(true);
        explanation->setStyleSheet(mutedStyle());
        column->addWidget(explanation);

        // Labels are built in the order of `m_contracts` and none is skipped, so an index in
        // either list is also an index into the contracts. form() relies on this.
        QStringList labels;
        for (const ZarnRow& contract : m_contracts)
            labels << contract.text(QStringLiteral("contract_code")) + QStringLiteral(" · ") +
                          contract.text(QStringLiteral("bidder_name"));
        // The two lists are given index 0 and index 1, so that they start on different contracts.
        // Both exist because the caller turns away projects with fewer than two.
        m_claim = ZarnForm::choiceField(QStringLiteral("damage.claim"), labels, 0, form);
        m_charge = ZarnForm::choiceField(QStringLiteral("damage.charge"), labels, 1, form);
        column->addWidget(
            ZarnForm::labelled(QStringLiteral("Geschädigte Firma – stellt den Nachtrag (+)"), m_claim, form));
        column->addWidget(ZarnForm::labelled(QStringLiteral("Verursacher – wird belastet (−)"), m_charge, form));

        m_title = ZarnForm::lineField(QStringLiteral("damage.title"), {}, {}, form);
        column->addWidget(ZarnForm::labelled(
            QStringLiteral("Leistung / Bezeichnung (z. B. Estrich nach Leitungsschaden erneuern)"), m_title, form));

        // The label helper takes a single widget, so the amount and its currency are wrapped in
        // one box.
        auto* amountBox = new QWidget(form);
        auto* amountRow = new QHBoxLayout(amountBox);
        amountRow->setContentsMargins(0, 0, 0, 0);
        m_amount = ZarnForm::lineField(QStringLiteral("damage.amount"), {}, {}, amountBox);
        m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        m_amount->setAlignment(Qt::AlignRight);
        amountRow->addWidget(m_amount, 1);
        auto* currency = new QLabel(ZarnFormat::currency(), amountBox);
        currency->setObjectName(QStringLiteral("damage.currency"));
        amountRow->addWidget(currency);
        column->addWidget(ZarnForm::labelled(QStringLiteral("Betrag netto"), amountBox, form));

        m_cause = linesField(QStringLiteral("damage.cause"), {}, 3, form);
        column->addWidget(
            ZarnForm::labelled(QStringLiteral("Schadensursache (was, wo, wann, festgestellt von)"), m_cause, form));

        m_position = new QPushButton(positionText(std::nullopt), form);
        m_position->setObjectName(QStringLiteral("damage.position"));
        m_position->setIcon(ZarnIcons::icon(QStringLiteral("account_tree"), 18, zarn().accent.toQColor()));
        m_position->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 10px;"));
        // Push buttons in a QDialog are auto-default, so Enter in a line edit could otherwise
        // press this one and open the picker.
        m_position->setAutoDefault(false);
        column->addWidget(m_position);
        column->addWidget(mutedLine(QStringLiteral("Die Belastung wird der Hauptposition des Verursacher-Auftrags "
                                                   "zugeordnet."),
                                    QStringLiteral("damage.positionHint"), form));

        m_approved = new QCheckBox(QStringLiteral("Nachtrag bereits geprüft und genehmigt"), form);
        m_approved->setObjectName(QStringLiteral("damage.approved"));
        column->addWidget(m_approved);
        column->addWidget(mutedLine(QStringLiteral("Sonst „offen“ – Belastung folgt immer dem Status des Nachtrags."),
                                    QStringLiteral("damage.approvedHint"), form));
        m_notice = new QCheckBox(DamageAllocationRules::noticeOption(), form);
        m_notice->setObjectName(QStringLiteral("damage.notice"));
        m_notice->setChecked(true);
        column->addWidget(m_notice);

        QScrollArea* scroll = ZarnForm::scrollingForm(form, dialog);
        scroll->setObjectName(QStringLiteral("damage.form"));
        // The wrapped labels make the height depend on the width, so it is asked for the width
        // left inside the frame: 620 - 48 = 572. Zero means that the size hint below decides.
        const int inner = form->hasHeightForWidth() ? form->heightForWidth(m_frame.width - 48) : 0;
        // As high as the fields need while the screen has room; beyond that the column scrolls.
        const QScreen* screen = parent ? parent->screen() : nullptr;
        // Leaves 200 pixels of the usable screen height for what surrounds the form; without a
        // known screen 470 is assumed.
        const int room = screen ? screen->availableGeometry().height() - 200 : 470;
        // The needed height is capped by the room, and the room never counts as less than 240. A
        // form needing 700 gets 700 on a usable height of 1040 (room 840), 400 on one of 600, and
        // 240 on one of 400.
        scroll->setMinimumHeight(std::min(std::max(inner, form->sizeHint().height()), std::max(room, 240)));
        m_frame.content->addWidget(scroll);

        QPushButton* cancel = m_frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("damage.cancel"), "text");
        QPushButton* ok = m_frame.addButton(QStringLiteral("Nachtrag und Belastung anlegen"),
                                            QStringLiteral("damage.ok"), "filled", QStringLiteral("call_split"));
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        // Not connected to accept directly: confirm() closes the dialog only once the input has
        // passed the check.
        QObject::connect(ok, &QPushButton::clicked, dialog, [this] { confirm(); });
        QObject::connect(m_position, &QPushButton::clicked, dialog, [this] { pick(); });
        // Covers the cancel button and Escape alike. Accepting does not emit this signal.
        QObject::connect(dialog, &QDialog::rejected, dialog, [this] {
            if (m_cancelled)
                m_cancelled();
        });
        // The helper is no QObject and has no other owner, so its life is tied to the dialog's. It
        // must therefore be created with `new` and must not be deleted elsewhere.
        QObject::connect(dialog, &QObject::destroyed, [self = this] { delete self; });
        m_frame.open();
    }

private:
    DamageAllocationForm form() const
    {
        // A list without a current entry has index -1 and yields an empty id, which is left to the
        // check to judge.
        const auto idAt = [this](const QComboBox* choice) {
            const int index = choice->currentIndex();
            return index >= 0 && index < m_contracts.size() ? m_contracts[index].text(QStringLiteral("id")) : QString();
        };
        return {idAt(m_claim), idAt(m_charge), m_title->text(), m_amount->text(), m_cause->toPlainText(), m_chosen};
    }

    void pick()
    {
        if (!m_picker)
            return;
        // The picker may answer after this dialog has closed and the helper is deleted. The
        // guarded pointer is therefore tested before any member is touched through `this`.
        const QPointer<QDialog> dialog(m_frame.dialog);
        m_picker([this, dialog](std::optional<CostPositionOption> row) {
            // A cancelled picker gives no row and leaves an earlier choice in place.
            if (!dialog || !row)
                return;
            m_chosen = std::move(row);
            m_position->setText(positionText(m_chosen));
        });
    }

    void confirm()
    {
        const DamageAllocationForm typed = form();
        // The check returns the message to show, and an empty string means that the form is
        // complete. On an error the dialog stays open with everything typed still there.
        const QString error = DamageAllocationRules::check(typed);
        m_frame.showError(error);
        if (!error.isEmpty())
            return;
        DamageAllocationInput input;
        input.claimContractId = typed.claimContractId;
        input.chargeContractId = typed.chargeContractId;
        input.title = typed.title;
        input.cause = typed.cause;
        // This and the amount below are dereferenced without a test of their own. They depend on
        // the check having refused a missing position and an unreadable amount, so its rules must
        // not be loosened alone.
        input.zarnId = typed.costPosition->zarnId;
        input.amount = *DamageAllocationRules::parseAmount(typed.amountText);
        // The project id is not set here; the confirmed callback adds it.
        input.status = m_approved->isChecked() ? QStringLiteral("approved") : QStringLiteral("open");
        const bool notice = m_notice->isChecked();
        // Nothing more of the dialog is asked once it accepted: it deletes itself on closing.
        auto confirmed = std::move(m_confirmed);
        m_cancelled = {};
        m_frame.dialog->accept();
        confirmed(std::move(input), notice);
    }

    // Must keep its order while the dialog is open, as the list indexes point into it.
    ZarnRows m_contracts;
    DamageCostPicker m_picker;
    std::function<void(DamageAllocationInput, bool)> m_confirmed;
    std::function<void()> m_cancelled;
    // Empty until a position has been picked; the button text is derived from it.
    std::optional<CostPositionOption> m_chosen;
    ZarnDialogFrame m_frame;
    QComboBox* m_claim = nullptr;
    QComboBox* m_charge = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_amount = nullptr;
    QPlainTextEdit* m_cause = nullptr;
    QPushButton* m_position = nullptr;
    QCheckBox* m_approved = nullptr;
    QCheckBox* m_notice = nullptr;
};

// What the notice dialog starts with; no link: the charge has none.
struct NoticeStart {
    // Passed from the database step to the UI step. The company name is filled in only when a link
    // was found.
    std::optional<ZarnRow> link;
    QString company;
};

// The open notice dialog: writes the letter, records it and opens the draft.
class NoticeDialog {
public:
    NoticeDialog(QWidget* context, DamageNoticeDraft draft, DamageProject project, DamageSnack snack,
                 std::function<void()> done)
        : m_context(context), m_draft(std::move(draft)), m_project(std::move(project)), m_snack(std::move(snack)),
          m_done(std::move(done))
    {
        m_frame =
            ZarnDialogFrame::make(context, QStringLiteral("notice"), QStringLiteral("mail"), zarn().accent.toQColor(),
                                  QStringLiteral("Mitteilung an ") + m_draft.recipient, 640);
        QDialog* dialog = m_frame.dialog;
        m_email = ZarnForm::lineField(QStringLiteral("notice.email"), m_draft.email, {}, dialog);
        m_frame.content->addWidget(ZarnForm::labelled(QStringLiteral("E-Mail des Verursachers"), m_email, dialog));
        m_subject = ZarnForm::lineField(QStringLiteral("notice.subject"), m_draft.subject, {}, dialog);
        m_frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Betreff"), m_subject, dialog));
        m_body = linesField(QStringLiteral("notice.body"), m_draft.body, 16, dialog);
        m_frame.content->addWidget(
            ZarnForm::labelled(QStringLiteral("Text der Mitteilung (bitte prüfen und anpassen)"), m_body, dialog));
        m_frame.addText(DamageAllocationRules::noticeHint(), QStringLiteral("notice.hint"),
                        mutedStyle() + QStringLiteral(" font-size: 12px;"));
        QPushButton* later = m_frame.addButton(QStringLiteral("Später"), QStringLiteral("notice.later"), "text");
        m_create = m_frame.addButton(QStringLiteral("PDF und E-Mail-Entwurf erstellen"),
                                     QStringLiteral("notice.create"), "filled", QStringLiteral("picture_as_pdf"));
        QObject::connect(later, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(m_create, &QPushButton::clicked, dialog, [this] { create(); });
        // Postponing the notice still ends the whole process, so the waiting caller is told.
        QObject::connect(dialog, &QDialog::rejected, dialog, [this] { finish(); });
        QObject::connect(dialog, &QObject::destroyed, [self = this] { delete self; });
        m_frame.open();
    }

private:
    void finish()
    {
        // The callback is taken out before it is called, so a second call finds it empty and
        // `done` runs once at most.
        if (auto done = std::exchange(m_done, {}))
            done();
    }

    void failed(const QString& message)
    {
        if (m_snack)
            m_snack(QStringLiteral("Mitteilung konnte nicht erstellt werden: ") + message, true);
        // Reached when writing or recording failed. The dialog stays open with the edited text,
        // `done` is still outstanding, and the button works again for another try.
        m_create->setEnabled(true);
    }

    void create()
    {
        // Off while the work runs, so a second click cannot start the same notice twice.
        m_create->setEnabled(false);
        // Starts from the original draft, so the recipient and the charge keep their values and
        // just the three editable fields are replaced. The address and the subject are trimmed,
        // the body is kept as typed.
        DamageNoticeDraft edited = m_draft;
        edited.email = m_email->text().trimmed();
        edited.subject = m_subject->text().trimmed();
        edited.body = m_body->toPlainText();
        const DamageProject project = m_project;
        // The sender is read now, on the UI thread; the workers get copies.
        const ControllingActor actor = ControllingActor::current();
        const QPointer<QDialog> dialog(m_frame.dialog);
        // The worker lambda captures copies and not `this`, since widgets may be read on the UI
        // thread only. The files come first and the database entry second, because the entry holds
        // the paths of the PDF and of the mail draft.
        ZarnTask::run(
            m_frame.dialog,
            [edited, project] {
                return DamageNoticeFiles::write(edited.body, edited.email, project.id, project.name, project.number,
                                                edited.recipient, edited.chargeCode, edited.subject);
            },
            [this, edited, project, actor](DamageNoticeFiles::Written files) { record(edited, project, actor, files); },
            [this](std::exception_ptr error) { failed(ZarnFailure::message(error)); });
    }

    void record(const DamageNoticeDraft& edited, const DamageProject& project, const ControllingActor& actor,
                const DamageNoticeFiles::Written& files)
    {
        const DamageNoticeRecord notice{project.id,     edited.chargeId, edited.recipient, edited.email,
                                        edited.subject, files.pdf,       files.eml};
        ZarnAsync::run(
            m_frame.dialog,
            [notice, actor] {
                return ControllingWorkflowRepository(ZarnDatabase::instance()).recordNotice(notice, actor);
            },
            [this, eml = files.eml](const QString&) {
                // The entry is saved by now, so the dialog closes even if the draft cannot be
                // opened. finish() is called here because accept() does not emit `rejected`, the
                // other place that calls it.
                openDraft(eml);
                finish();
                m_frame.dialog->accept();
            },
            [this](std::exception_ptr error) { failed(ZarnFailure::message(error)); });
    }

    void openDraft(const QString& eml) const
    {
        QString error;
        if (!FileOpener::tryOpen(eml, &error)) {
            // Failing to open the draft is reported apart from a failed creation and undoes
            // nothing. The return keeps the success message from following the error.
            ZarnFailure::report(QStringLiteral("E-Mail-Entwurf öffnen"), error, [snack = m_snack](const QString& text) {
                if (snack)
                    snack(text, true);
            });
            return;
        }
        if (m_snack)
            m_snack(DamageAllocationRules::noticeWrittenSnack(), false);
    }

    QPointer<QWidget> m_context;
    DamageNoticeDraft m_draft;
    DamageProject m_project;
    DamageSnack m_snack;
    // Empty once it has been called; see finish().
    std::function<void()> m_done;
    ZarnDialogFrame m_frame;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_subject = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QPushButton* m_create = nullptr;
};

// Shows a message if there is somewhere to show it; `error` tells the receiver which kind it is.
void tell(const DamageSnack& snack, const QString& text, bool error)
{
    if (snack)
        snack(text, error);
}

} // namespace

// Works in three steps: find the link of this charge in the database, build the draft from the
// template, open the dialog. Every step runs after this function has returned, so `project` and
// the callbacks are captured by value.
void createDamageNotice(QWidget* context, const QString& chargeId, const DamageProject& project, DamageSnack snack,
                        std::function<void()> done)
{
    const QPointer<QWidget> parent(context);
    const auto finish = [done] {
        if (done)
            done();
    };
    // Shared by both background steps: the user sees the reason and the caller still learns that
    // the matter is over.
    const auto fail = [snack, finish](std::exception_ptr error) {
        tell(snack, ZarnFailure::message(error), true);
        finish();
    };
    ZarnAsync::run(
        context,
        [chargeId, projectId = project.id] {
            NoticeStart start;
            // Looks through the project's links for the one with this charge and stops at the
            // first match.
            for (const ZarnRow& link : ControllingWorkflowRepository(ZarnDatabase::instance()).damageLinks(projectId))
                if (link.text(QStringLiteral("charge_change_id")) == chargeId) {
                    start.link = link;
                    break;
                }
            if (start.link)
                start.company = CompanyProfileRepository(ZarnDatabase::instance()).load().name;
            return start;
        },
        [parent, project, snack, finish, fail](NoticeStart start) {
            // Without a link there is nothing to write about, and without the parent widget no
            // place for a dialog. Neither is shown as an error; the caller just gets its `done`.
            if (!start.link || !parent) {
                finish();
                return;
            }
            // Read here in the result callback, so the worker below gets the name as a plain copy.
            const QString sender = ControllingActor::current().name;
            // The template is loaded and filled in a second background step, because it needs the
            // link and the company name from the first.
            ZarnTask::run(
                parent.data(),
                [link = *start.link, company = start.company, project, sender] {
                    return DamageNoticeDraft::of(
                        link, project, sender,
                        TemplateStore::inDataFolder().load(QStringLiteral("mitteilung_schadensumlage"), company));
                },
                [parent, project, snack, finish](DamageNoticeDraft draft) {
                    // The widget may have gone while the draft was built, so it is tested again.
                    // The dialog object is not kept, as it deletes itself.
                    if (parent)
                        new NoticeDialog(parent, std::move(draft), project, snack, finish);
                },
                fail);
        },
        fail);
}

// Reports through `done` whether anything was submitted: false after a load error, with too few
// contracts or on cancel, true once saving was tried, whatever came of it.
void showDamageAllocationDialog(QWidget* context, const DamageProject& project, DamageCostPicker picker,
                                DamageSnack snack, std::function<void(bool attempted)> done)
{
    const QPointer<QWidget> parent(context);
    const auto finish = [done](bool attempted) {
        if (done)
            done(attempted);
    };
    ZarnAsync::run(
        context,
        [projectId = project.id] {
            return CostControllingRepository(ZarnDatabase::instance()).avaContracts(projectId);
        },
        [parent, project, picker, snack, finish](ZarnRows contracts) {
            if (!parent)
                return;
            // One contract has to claim and another has to be charged, so with 0 or 1 the dialog
            // would offer no valid pair.
            if (contracts.size() < 2) {
                tell(
                    snack,
                    QStringLiteral("Für eine Schadensumlage braucht es mindestens zwei Aufträge (geschädigte Firma und "
                                   "Verursacher)."),
                    true);
                finish(false);
                return;
            }
            // Runs after the allocation dialog has accepted and uses nothing of it: the input
            // arrives by value and the rest is captured here.
            const auto confirmed = [parent, project, snack, finish](DamageAllocationInput input, bool notice) {
                input.projectId = project.id;
                const ControllingActor actor = ControllingActor::current();
                ZarnAsync::run(
                    parent.data(),
                    [input, actor] {
                        return ControllingWorkflowRepository(ZarnDatabase::instance())
                            .createDamageAllocation(input, actor);
                    },
                    [parent, project, snack, finish, notice](DamageAllocationIds ids) {
                        // Without a notice the process ends here with a short confirmation.
                        if (!notice) {
                            tell(snack, QStringLiteral("Nachtrag und Belastung angelegt."), false);
                            finish(true);
                            return;
                        }
                        // The notice dialog takes over and `done` waits for its end. It then
                        // reports true even if the notice was postponed, because claim and charge
                        // are already saved.
                        createDamageNotice(parent, ids.chargeId, project, snack, [finish] { finish(true); });
                    },
                    [snack, finish](std::exception_ptr error) {
                        // A failed save still counts as attempted, in contrast to the load error
                        // further down.
                        tell(snack, ZarnFailure::message(error), true);
                        finish(true);
                    });
            };
            // Hands over both outcomes: `confirmed` goes on to save, the last lambda reports a
            // cancel as not attempted.
            new AllocationDialog(parent, std::move(contracts), picker, confirmed, [finish] { finish(false); });
        },
        [snack, finish](std::exception_ptr error) {
            tell(snack, ZarnFailure::message(error), true);
            finish(false);
        });
}
