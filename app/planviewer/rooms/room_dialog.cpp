/*
 * Runs the modal form for one room and writes the input back only if it was saved. The fields
 * start from the passed room; "Speichern" checks the two numbers, builds an edited copy and stores
 * it in a shared result before closing the dialog. After the event loop ends, edit() looks at that
 * result and not at the dialog's return code, and only then touches the caller's room. Empty
 * number fields count as "no value", while unreadable ones keep the dialog open.
 */
#include "planviewer/rooms/room_dialog.h"

#include "core/format/zarn_format.h"
#include "core/plan/zarn_room.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "planviewer/controls/measurement_dialogs.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// A stored height or area as its field shows it: two decimals and a point.
QString decimalText(const std::optional<double>& value)
{
    // Shows 2.7 as "2.70", with a point in every locale; a missing value leaves the field empty,
    // which readNumber() turns back into no value.
    return value ? QString::number(*value, 'f', 2) : QString();
}

// A number field's reading: empty is no value; anything else must be a number above 0.
struct NumberReading {
    // The defaults describe an empty field: valid, but without a value. Only valid == false stops
    // the saving.
    bool valid = true;
    std::optional<double> value;
};

// Tells three cases apart: blank text is valid without a value, "2.70" is valid with 2.7, and
// "abc" is invalid.
NumberReading readNumber(const QLineEdit* field)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return {};
    // No thousands separators: "1.234,5" reads as 1.234.5, which is no number.
    const std::optional<double> value = MeasurementInputDialog::parsePositive(text);
    // Both members come from the same parse result, so past this point a valid reading always
    // carries a value.
    return {value.has_value(), value};
}

QLineEdit* numberField(const QString& name, const std::optional<double>& value, const QString& hint, QWidget* parent)
{
    QLineEdit* field = ZarnForm::lineField(name, decimalText(value), hint, parent);
    // Only a hint for on-screen keyboards. Other text can still be typed or pasted, which is why
    // readNumber() checks on saving.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

// One column of the read-only box: its caption above its value.
QWidget* figure(const QString& caption, const QString& value, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(css(zarn().text)));
    return ZarnForm::labelled(caption, label, parent);
}

} // namespace

// Blocks until the dialog is closed. The caller's room must stay alive for that time, since it is
// written after the event loop has ended.
bool RoomDialog::edit(QWidget* context, ZarnRoom& room, bool isNew, const Complain& complain)
{
    // The frame adds its margins of 24 on either side of the fields.
    const ZarnDialogFrame d = ZarnDialogFrame::make(
        context, QStringLiteral("room"), QStringLiteral("meeting_room"), zarn().accent.toQColor(),
        isNew ? QStringLiteral("Raum anlegen") : QStringLiteral("Raum bearbeiten"), contentWidth + 48);
    // All fields are children of the dialog and go with it, so they may be read only while it
    // exists; the save handler does so before it closes the dialog.
    QWidget* parent = d.dialog;
    const auto labelled = [parent](const QString& caption, QWidget* field) {
        return ZarnForm::labelled(caption, field, parent);
    };

    QLineEdit* number =
        ZarnForm::lineField(QStringLiteral("room.number"), room.number, QStringLiteral("z. B. 1.03"), parent);
    QLineEdit* level =
        ZarnForm::lineField(QStringLiteral("room.level"), room.level, QStringLiteral("z. B. EG"), parent);
    d.content->addLayout(ZarnForm::formRow(
        {{labelled(QStringLiteral("Raum-Nr."), number), 1}, {labelled(QStringLiteral("Geschoss / Ebene"), level), 1}}));
    QLineEdit* name = ZarnForm::lineField(QStringLiteral("room.name"), room.name, QStringLiteral("z. B. Büro"), parent);
    d.content->addWidget(labelled(QStringLiteral("Raumname"), name));
    // Height and stamp area are optional in the room, so they use numberField(), which can show
    // "not set" as an empty field.
    QLineEdit* height =
        numberField(QStringLiteral("room.height"), room.heightMeters, QStringLiteral("z. B. 2,70"), parent);
    d.content->addWidget(labelled(QStringLiteral("Raumhöhe [m]"), height));
    QLineEdit* declaredArea = numberField(QStringLiteral("room.declaredArea"), room.declaredAreaSquareMeters,
                                          QStringLiteral("z. B. 2,71"), parent);
    d.content->addWidget(labelled(QStringLiteral("Fläche laut Raumstempel / NGF [m²]"), declaredArea));
    QLineEdit* wall = ZarnForm::lineField(QStringLiteral("room.wall"), room.wallFinish, {}, parent);
    QLineEdit* ceiling = ZarnForm::lineField(QStringLiteral("room.ceiling"), room.ceilingFinish, {}, parent);
    QLineEdit* floor = ZarnForm::lineField(QStringLiteral("room.floor"), room.floorFinish, {}, parent);
    d.content->addLayout(ZarnForm::formRow({{labelled(QStringLiteral("Wand / W"), wall), 1},
                                            {labelled(QStringLiteral("Decke / D"), ceiling), 1},
                                            {labelled(QStringLiteral("Boden / B"), floor), 1}}));

    // These figures are taken from the room once, at opening; typing another stamp area does not
    // change them while the dialog is open.
    const ZarnThemeTokens& t = zarn();
    auto* figures = new QFrame(parent);
    figures->setObjectName(QStringLiteral("room.figures"));
    // QLabel derives from QFrame, so the first rule would also give each caption and value a
    // border and a fill. The second rule takes them off again.
    figures->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                          " QLabel { background: transparent; border: none; }")
                               .arg(css(t.surfaceAlt), css(t.border)));
    auto* columns = new QHBoxLayout(figures);
    columns->setContentsMargins(12, 10, 12, 10);
    columns->setSpacing(12);
    columns->addWidget(figure(QStringLiteral("Fläche"),
                              ZarnFormat::number(room.areaSquareMeters) + QStringLiteral(" m²"),
                              QStringLiteral("room.area"), figures),
                       1);
    columns->addWidget(figure(QStringLiteral("Umfang"), ZarnFormat::number(room.perimeterMeters) + QStringLiteral(" m"),
                              QStringLiteral("room.perimeter"), figures),
                       1);
    d.content->addWidget(figures);

    QPushButton* cancel = d.addButton(isNew ? QStringLiteral("Abbrechen") : QStringLiteral("Schließen"),
                                      QStringLiteral("room.cancel"), QStringLiteral("text"));
    QPushButton* save = d.addButton(QStringLiteral("Speichern"), QStringLiteral("room.save"), QStringLiteral("filled"));
    QObject::connect(cancel, &QPushButton::clicked, d.dialog, &QDialog::reject);

    // The result lives outside the dialog, because the dialog may already be deleted when exec()
    // returns. It is shared between this function and the save handler and stays empty until the
    // input has been accepted.
    auto saved = std::make_shared<std::optional<ZarnRoom>>();
    // The handler copies what it uses, including the room as it was at opening. Building on that
    // copy keeps the members that have no field here, such as the contour.
    QObject::connect(save, &QPushButton::clicked, d.dialog, [=, start = room] {
        const NumberReading heightReading = readNumber(height);
        // Each failed check returns before the result is set, so the dialog stays open with the
        // input intact. Height comes first, so with two invalid numbers only the height is
        // reported.
        if (!heightReading.valid) {
            if (complain)
                complain(QStringLiteral("Bitte eine gültige Raumhöhe eingeben."));
            return;
        }
        const NumberReading areaReading = readNumber(declaredArea);
        if (!areaReading.valid) {
            // The callback is optional; calling an empty std::function would throw.
            if (complain)
                complain(QStringLiteral("Bitte eine gültige Raumfläche eingeben."));
            return;
        }
        ZarnRoom edited = start;
        edited.number = number->text().trimmed();
        edited.name = name->text().trimmed();
        edited.level = level->text().trimmed();
        // An emptied field clears the stored height; the same goes for the stamp's area below.
        edited.heightMeters = heightReading.value;
        edited.declaredAreaSquareMeters = areaReading.value;
        // A room from a stamp has no contour yet: its area is the stamp's until one is traced.
        if (edited.boundary.isEmpty() && areaReading.value)
            edited.areaSquareMeters = *areaReading.value;
        edited.wallFinish = wall->text().trimmed();
        edited.ceilingFinish = ceiling->text().trimmed();
        edited.floorFinish = floor->text().trimmed();
        // Saving counts as the user's confirmation even if no field was changed.
        edited.reviewStatus = RoomReviewStatus::confirmed;
        *saved = std::move(edited);
        // Must come after the result is stored, since closing ends exec() and edit() then relies
        // on that result alone.
        d.dialog->accept();
    });
    number->setFocus();

    // The frame's dialog deletes itself when it closes, which may report any close as a
    // rejection: what counts is whether "Speichern" took the input. The context may close while
    // the dialog runs and take it along.
    const QPointer<QDialog> dialog = d.dialog;
    // From here on only the guarded pointer may be used: it turns null when the dialog is deleted,
    // while d.dialog would keep pointing at freed memory.
    dialog->exec();
    // Covers a dialog that is still there; if it has already been deleted the pointer is null and
    // the delete does nothing.
    delete dialog.data();
    const std::optional<ZarnRoom> result = *saved;
    if (!result)
        return false;
    // The only write to the caller's room, so every other way out leaves it as it was.
    room = *result;
    return true;
}
