#pragma once

#include "core/platform/file_opener.h"
#include "core/util/zarn_task.h"
#include "costs/controlling/damage_allocation_dialog.h"
#include "support/worker_settle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>

// What a user types into the damage allocation dialog and, when it follows, the notice dialog.
struct DamageDialogScript {
    // Contract codes; empty keeps the preselected contract.
    QString claimCode;
    QString chargeCode;
    QString title;
    QString amount;
    QString cause;
    // What the cost position picker answers; none: the position is not chosen.
    std::optional<CostPositionOption> position;
    bool approved = false;
    bool notice = true;
    // None keeps the e-mail the notice dialog starts with.
    std::optional<QString> email;
    // Whether the e-mail program opens the draft.
    bool opens = true;
    // Each dialog once it is filled in, before its confirm button is pressed (a screenshot).
    std::function<void(QDialog* dialog)> filled;
};

// What the dialogs showed and did.
struct DamageDialogRun {
    bool dialogShown = false;
    // The two preselected contracts, as their choices show them.
    QString claimChoice;
    QString chargeChoice;
    // The dialog's error text after the confirm button; the dialog is cancelled then.
    QString error;
    std::optional<bool> attempted;
    bool noticeShown = false;
    QString noticeTitle;
    QString noticeEmail;
    QString noticeSubject;
    QString noticeBody;
    QList<std::pair<QString, bool>> snacks;
    QStringList opened;
};

namespace DamageDialogDriver {

inline QDialog* openDialog(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* self = qobject_cast<QDialog*>(top);
        if (self && self->objectName() == name && self->isVisible())
            return self;
        for (QDialog* dialog : top->findChildren<QDialog*>(name))
            if (dialog->isVisible())
                return dialog;
    }
    return nullptr;
}

inline bool choose(QComboBox* choice, const QString& code)
{
    if (code.isEmpty())
        return true;
    for (int i = 0; i < choice->count(); ++i)
        if (choice->itemText(i).startsWith(code + QStringLiteral(" · "))) {
            choice->setCurrentIndex(i);
            return true;
        }
    return false;
}

// Runs both dialogs over `host` as scripted, up to the end of the allocation and its notice.
inline DamageDialogRun run(QWidget* host, const DamageProject& project, const DamageDialogScript& script)
{
    auto result = std::make_shared<DamageDialogRun>();
    const FileOpener::Override opener([result, opens = script.opens](const QString& path, QString* error) {
        if (!opens) {
            *error = QStringLiteral("kein Programm zum Öffnen gefunden");
            return false;
        }
        result->opened << path;
        return true;
    });
    const std::optional<CostPositionOption> position = script.position;
    showDamageAllocationDialog(
        host, project, [position](std::function<void(std::optional<CostPositionOption>)> picked) { picked(position); },
        [result](const QString& text, bool error) {
            result->snacks.append({text, error});
        },
        [result](bool attempted) { result->attempted = attempted; });
    QPointer<QDialog> dialog;
    ZarnSettle::until([&] { return (dialog = openDialog(QStringLiteral("damage"))) || result->attempted; });
    if (!dialog)
        return *result;
    result->dialogShown = true;
    auto* claim = dialog->findChild<QComboBox*>(QStringLiteral("damage.claim"));
    auto* charge = dialog->findChild<QComboBox*>(QStringLiteral("damage.charge"));
    result->claimChoice = claim->currentText();
    result->chargeChoice = charge->currentText();
    if (!choose(claim, script.claimCode) || !choose(charge, script.chargeCode)) {
        result->error = QStringLiteral("Kein Auftrag „%1“ zur Auswahl.")
                            .arg(choose(claim, script.claimCode) ? script.chargeCode : script.claimCode);
        dialog->reject();
        return *result;
    }
    dialog->findChild<QLineEdit*>(QStringLiteral("damage.title"))->setText(script.title);
    dialog->findChild<QLineEdit*>(QStringLiteral("damage.amount"))->setText(script.amount);
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("damage.cause"))->setPlainText(script.cause);
    dialog->findChild<QCheckBox*>(QStringLiteral("damage.approved"))->setChecked(script.approved);
    dialog->findChild<QCheckBox*>(QStringLiteral("damage.notice"))->setChecked(script.notice);
    if (script.position)
        dialog->findChild<QPushButton*>(QStringLiteral("damage.position"))->click();
    if (script.filled)
        script.filled(dialog);
    dialog->findChild<QPushButton*>(QStringLiteral("damage.ok"))->click();
    if (dialog && dialog->isVisible()) {
        result->error = dialog->findChild<QLabel*>(QStringLiteral("damage.error"))->text();
        dialog->reject();
        ZarnSettle::until([&] { return result->attempted.has_value(); });
        return *result;
    }
    // The notice dialog deletes itself once it closes.
    QPointer<QDialog> notice;
    ZarnSettle::until([&] { return (notice = openDialog(QStringLiteral("notice"))) || result->attempted; });
    if (notice) {
        result->noticeShown = true;
        result->noticeTitle = notice->windowTitle();
        auto* email = notice->findChild<QLineEdit*>(QStringLiteral("notice.email"));
        result->noticeEmail = email->text();
        result->noticeSubject = notice->findChild<QLineEdit*>(QStringLiteral("notice.subject"))->text();
        result->noticeBody = notice->findChild<QPlainTextEdit*>(QStringLiteral("notice.body"))->toPlainText();
        if (script.email)
            email->setText(*script.email);
        if (script.filled)
            script.filled(notice);
        notice->findChild<QPushButton*>(QStringLiteral("notice.create"))->click();
        ZarnSettle::until([&] {
            ZarnTask::waitForIdle();
            return result->attempted.has_value() || !result->snacks.isEmpty();
        });
        if (notice && notice->isVisible() && !result->attempted)
            notice->reject();
    }
    ZarnSettle::until([&] { return result->attempted.has_value(); });
    return *result;
}

} // namespace DamageDialogDriver
