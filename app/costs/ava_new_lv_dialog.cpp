/*
 * Asks for the name, profile and description of a new LV and hands the result to a callback.
 * open() builds the fields inside a ZarnDialogFrame, wires both buttons and returns the dialog;
 * the answer comes later through the callback. Confirming and rejecting share one holder of that
 * callback, and whichever comes first empties it, so it runs at most once.
 */
#include "costs/ava_new_lv_dialog.h"

#include "core/ava/ava_page_rules.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace NewLvDialog {

QDialog* open(QWidget* parent, const QString& profileCode, std::function<void(std::optional<AvaNewLvAnswer>)> answer)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("ava.newLv"), QStringLiteral("description"),
                              zarn().accent.toQColor(), QStringLiteral("Neues Leistungsverzeichnis"), contentWidth);
    QDialog* dialog = frame.dialog;
    QLineEdit* name =
        ZarnForm::lineField(QStringLiteral("ava.newLv.name"), QStringLiteral("Neues Leistungsverzeichnis"),
                            QStringLiteral("z. B. Baumeisterarbeiten"), dialog);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Bezeichnung"), name, dialog));
    QStringList labels;
    for (const auto& [code, label] : AvaPageRules::profiles())
        labels << label;
    QComboBox* profile = ZarnForm::choiceField(QStringLiteral("ava.newLv.profile"), labels, -1, dialog);
    // Labels and codes come from the same list in the same order, so index i pairs them; the code
    // stored here is what confirming reads back.
    for (int i = 0; i < AvaPageRules::profiles().size(); ++i)
        profile->setItemData(i, AvaPageRules::profiles()[i].first);
    // findData gives -1 for an unknown code, which max turns into 0, the first profile; a code
    // found at index 2 stays 2.
    profile->setCurrentIndex(std::max(0, profile->findData(profileCode)));
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("LV-System / Länderprofil"), profile, dialog));
    auto* description = new QPlainTextEdit(dialog);
    description->setObjectName(QStringLiteral("ava.newLv.description"));
    description->setTabChangesFocus(true);
    const int line = description->fontMetrics().lineSpacing();
    // Between two and four text lines plus 16: with a line spacing of 15 that is 46 to 76.
    description->setMinimumHeight(2 * line + 16);
    description->setMaximumHeight(4 * line + 16);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Beschreibung / Vergabeeinheit"), description, dialog));
    frame.addText(QStringLiteral("Das LV wird als Entwurf angelegt. Danach kannst du Titel, Untertitel und Positionen "
                                 "direkt im Editor erfassen."),
                  QStringLiteral("ava.newLv.hint"),
                  QStringLiteral("font-size: 11px; color: %1;").arg(css(zarn().textMuted)));
    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("ava.newLv.cancel"), "text");
    QPushButton* confirm = frame.addButton(QStringLiteral("LV anlegen && öffnen"), QStringLiteral("ava.newLv.confirm"),
                                           "filled", QStringLiteral("description"));
    auto reply = std::make_shared<std::function<void(std::optional<AvaNewLvAnswer>)>>(std::move(answer));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [frame, dialog, name, profile, description, reply] {
        if (name->text().trimmed().isEmpty()) {
            frame.showError(QStringLiteral("Bitte eine Bezeichnung eingeben."));
            name->setFocus();
            return;
        }
        // The fields are read and the callback is taken out before accept(), so nothing after it
        // touches the widgets or the holder.
        const AvaNewLvAnswer typed{name->text(), profile->currentData().toString(), description->toPlainText()};
        auto call = std::exchange(*reply, {});
        dialog->accept();
        if (call)
            call(typed);
    });
    // Escape also ends in rejected, so it answers with nullopt just as the cancel button does.
    QObject::connect(dialog, &QDialog::rejected, dialog, [reply] {
        if (auto call = std::exchange(*reply, {}))
            call(std::nullopt);
    });
    frame.open();
    name->setFocus();
    // The suggested name is selected, so typing replaces it.
    name->selectAll();
    return dialog;
}

} // namespace NewLvDialog
