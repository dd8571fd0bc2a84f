/*
 * Shows a single text field in a modal dialog and hands back either a checked name or a checked
 * number. The public functions at the end choose the purpose, the start text and the getter, and
 * run passes them to runModalDialog, which calls the getter only after acceptance. The accept
 * button, and Enter where it is wired, lead to tryAccept, which stores the value first and closes
 * the dialog second.
 */
#include "planviewer/controls/measurement_dialogs.h"

#include "planviewer/controls/modal_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

MeasurementInputDialog::MeasurementInputDialog(Purpose purpose, const QString& startText, QWidget* parent)
    : QDialog(parent), m_purpose(purpose)
{
    QString title, label, acceptText;
    switch (purpose) {
    case Purpose::renameQuantity:
        title = QStringLiteral("Menge umbenennen");
        label = QStringLiteral("Bezeichnung");
        acceptText = QStringLiteral("Speichern");
        break;
    case Purpose::referenceLength:
        title = QStringLiteral("Referenzstrecke");
        label = QStringLiteral("Bekannte Länge in Metern");
        acceptText = QStringLiteral("Übernehmen");
        break;
    case Purpose::localScale:
        title = QStringLiteral("Bereichsmaßstab");
        label = QStringLiteral("Maßstab des markierten Bereichs");
        acceptText = QStringLiteral("Übernehmen");
        break;
    }
    setWindowTitle(title);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(label, this);
    layout->addWidget(caption);
    auto* row = new QHBoxLayout();
    if (purpose == Purpose::localScale)
        row->addWidget(new QLabel(QStringLiteral("1 : "), this));
    m_field = new QLineEdit(startText, this);
    m_field->setObjectName(QStringLiteral("value"));
    caption->setBuddy(m_field);
    if (purpose == Purpose::referenceLength)
        m_field->setPlaceholderText(QStringLiteral("z. B. 5.00"));
    // The hint only suggests a number keyboard to input methods. It does not restrict what can be
    // typed or pasted, so parsePositive still has to check the text.
    if (purpose != Purpose::renameQuantity)
        m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row->addWidget(m_field);
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_accept = new QPushButton(acceptText, this);
    m_accept->setObjectName(QStringLiteral("accept"));
    // No default button: Enter in the field accepts only where it is wired below.
    for (QPushButton* b : {m_cancel, m_accept}) {
        // Push buttons inside a QDialog start out as auto-default, so the flag must be cleared
        // explicitly or Enter would still press one of them.
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_accept, &QPushButton::clicked, this, &MeasurementInputDialog::tryAccept);
    if (purpose != Purpose::localScale)
        connect(m_field, &QLineEdit::returnPressed, this, &MeasurementInputDialog::tryAccept);
    m_field->setFocus();
}

// Every comma becomes a point before the conversion: " 2,50 " gives 2.5, while "1.234,5" turns
// into "1.234.5" and is refused, as are "0", "-3" and an empty field.
std::optional<double> MeasurementInputDialog::parsePositive(const QString& text)
{
    QString normalised = text;
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normalised.trimmed().toDouble(&ok);
    // A non-finite value would give no usable scale.
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// Returning without accept() is what keeps the dialog open on a bad input; the stored results are
// then left untouched.
void MeasurementInputDialog::tryAccept()
{
    if (m_purpose == Purpose::renameQuantity) {
        const QString name = m_field->text().trimmed();
        if (name.isEmpty())
            return;
        m_text = name;
    } else {
        const auto value = parsePositive(m_field->text());
        if (!value)
            return;
        m_number = *value;
    }
    // This ends the exec() loop in runModalDialog, after which the getter is read, so m_text or
    // m_number must be set before it.
    accept();
}

namespace {

// Result is deduced from the getter, QString for the name and double for the numbers. The dialog
// is handed over to runModalDialog, which deletes it unless its parent, the context, has already
// done so.
template <class Result>
std::optional<Result> run(MeasurementInputDialog::Purpose purpose, const QString& start, QWidget* context,
                          Result (MeasurementInputDialog::*result)() const)
{
    return runModalDialog<MeasurementInputDialog, Result>(
        new MeasurementInputDialog(purpose, start, context),
        [result](const MeasurementInputDialog& dialog) { return std::optional<Result>((dialog.*result)()); });
}

} // namespace

std::optional<QString> MeasurementDialogs::renameMeasurement(QWidget* context, const QString& currentName)
{
    return run(MeasurementInputDialog::Purpose::renameQuantity, currentName, context,
               &MeasurementInputDialog::textResult);
}

std::optional<double> MeasurementDialogs::referenceLengthMeters(QWidget* context)
{
    return run(MeasurementInputDialog::Purpose::referenceLength, QString(), context,
               &MeasurementInputDialog::numberResult);
}

std::optional<double> MeasurementDialogs::localScaleDenominator(QWidget* context)
{
    // Accepting the start text unchanged returns 10, the scale 1 : 10.
    return run(MeasurementInputDialog::Purpose::localScale, QStringLiteral("10"), context,
               &MeasurementInputDialog::numberResult);
}
