#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QLineEdit;
class QPushButton;
class QWidget;

// The one-field input dialog of the measuring tools: renaming a quantity, the real length
// of a calibration line, the scale of a local region. An input that breaks the rule keeps
// the dialog open and unchanged.
class MeasurementInputDialog : public QDialog {
    Q_OBJECT
public:
    enum class Purpose { renameQuantity, referenceLength, localScale };

    MeasurementInputDialog(Purpose purpose, const QString& startText, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* cancelButton() const { return m_cancel; }

    // After acceptance: the trimmed name, or the number.
    QString textResult() const { return m_text; }
    double numberResult() const { return m_number; }

    // The text with "," read as "." as a finite decimal number above 0, else nothing.
    static std::optional<double> parsePositive(const QString& text);

private:
    void tryAccept();

    Purpose m_purpose;
    QLineEdit* m_field = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_cancel = nullptr;
    QString m_text;
    double m_number = 0;
};

// Modal dialogs over the given context; each returns nothing when cancelled or closed.
class MeasurementDialogs {
public:
    static std::optional<QString> renameMeasurement(QWidget* context, const QString& currentName);
    static std::optional<double> referenceLengthMeters(QWidget* context);
    static std::optional<double> localScaleDenominator(QWidget* context);
};
