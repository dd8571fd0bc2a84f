/*
 * Builds the form in which a BimStructureChoice is edited and hands its outcome to `done`. The
 * fields are filled from the choice first and connected afterwards, so filling them writes nothing
 * back. Edits go straight into the choice, which therefore holds them even when the dialog is
 * cancelled. Whether the confirm button is enabled is asked of the choice again after each tick.
 * The handlers share ownership of the choice, so it lives as long as the widgets that write to it.
 */
#include "bim/bim_structure_dialog.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

void BimStructureDialog::show(QWidget* parent, std::shared_ptr<BimStructureChoice> choice,
                              std::function<void(bool)> done)
{
    const ZarnThemeTokens& t = zarn();
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("bim.structure.dialog"), QStringLiteral("account_tree"),
                              t.accent.toQColor(), QStringLiteral("In Projektstruktur übernehmen"), 520);
    frame.content->setSpacing(8);
    frame.addText(QStringLiteral("Vorhandene Häuser, Geschosse und Räume werden wiederverwendet, fehlende angelegt. "
                                 "Nichts wird gelöscht."),
                  QStringLiteral("bim.structure.note"),
                  QStringLiteral("color: %1; font-size: 12px;").arg(css(t.textMuted)));
    QLineEdit* building =
        ZarnForm::lineField(QStringLiteral("bim.structure.building"), choice->building(), QString(), frame.dialog);
    frame.content->addWidget(
        ZarnForm::labelled(QStringLiteral("Haus / Gebäude (Kürzel, z. B. A)"), building, frame.dialog));
    QObject::connect(building, &QLineEdit::textChanged, building,
                     [choice](const QString& text) { choice->setBuilding(text); });

    // The levels scroll inside the dialog once they pass a fixed height.
    auto* levels = new QWidget;
    levels->setObjectName(QStringLiteral("bim.structure.levels"));
    auto* column = new QVBoxLayout(levels);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPushButton* confirm = nullptr;
    for (const BimLevelProposal& level : choice->proposal().levels) {
        // The first storey id stands for the whole level, both in the object names and in
        // setTicked. value(0) gives an empty string for a level without storeys instead of reading
        // past the end of the list.
        const QString first = level.storeyIds.value(0);
        auto* box = new QCheckBox(BimStructureChoice::levelTitle(level));
        box->setObjectName(QStringLiteral("bim.structure.level.") + first);
        box->setChecked(choice->isTicked(level));
        column->addWidget(box);
        auto* sub = new QLabel(BimStructureChoice::levelSubtitle(level));
        sub->setObjectName(QStringLiteral("bim.structure.level.sub.") + first);
        sub->setContentsMargins(26, 0, 0, 6);
        sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(t.textMuted)));
        column->addWidget(sub);
        // The confirm button does not exist yet while the rows are built, so it is looked up by
        // name in the box's window at the moment of the tick.
        QObject::connect(box, &QCheckBox::toggled, box, [choice, first, box](bool ticked) {
            choice->setTicked(first, ticked);
            if (auto* ok = box->window()->findChild<QPushButton*>(QStringLiteral("bim.structure.ok")))
                ok->setEnabled(choice->canConfirm());
        });
    }
    // Takes up spare height, so a few levels stay together at the top.
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("bim.structure.scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(levels);
    scroll->setMaximumHeight(levelListHeight);
    // A short list gets its whole height and a long one stops at the limit: a size hint of 120
    // gives a minimum of 120, while a hint of 700 gives 260, which equals the maximum and so fixes
    // the height.
    scroll->setMinimumHeight(std::min(levelListHeight, levels->sizeHint().height()));
    frame.content->addWidget(scroll);
    if (!choice->hasRooms())
        frame.addText(QStringLiteral("Dieses Modell enthält keine Räume (IfcSpace). Es werden nur Haus und Geschosse "
                                     "übernommen."),
                      QStringLiteral("bim.structure.hint"), QStringLiteral("color: %1;").arg(css(t.warning)));

    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("bim.structure.cancel"), QStringLiteral("text"));
    confirm =
        frame.addButton(QStringLiteral("Übernehmen"), QStringLiteral("bim.structure.ok"), QStringLiteral("filled"));
    // Sets the starting state, since the tick handler runs only when a box changes.
    confirm->setEnabled(choice->canConfirm());
    QDialog* dialog = frame.dialog;
    // Stays empty until "Übernehmen" is pressed; an empty answer counts as not confirmed below.
    auto given = std::make_shared<std::optional<bool>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The answer is stored before accept(), because accept() emits finished at once and the answer
    // would still be empty then.
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, given] {
        *given = true;
        dialog->accept();
    });
    zarnAnswerWhenFinished<bool>(dialog, given, [done = std::move(done)](std::optional<bool> confirmed) {
        if (done)
            done(confirmed.value_or(false));
    });
    frame.open();
}
