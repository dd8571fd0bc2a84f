#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QPlainTextEdit;
class QPushButton;
class QWidget;

// The text of a text, note or callout markup: a field three lines high in which Enter starts a
// new line, so only "Einfügen" takes the text.
class MarkupTextDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int visibleLines = 3;

    explicit MarkupTextDialog(const QString& startText, QWidget* parent = nullptr);

    QPlainTextEdit* field() const { return m_field; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString trimmedText() const;

    // Modal over the context; the trimmed text, or nothing when cancelled or closed.
    static std::optional<QString> ask(QWidget* context, const QString& startText);

private:
    QPlainTextEdit* m_field = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_cancel = nullptr;
};
