#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QPlainTextEdit;
class QPushButton;
class QWidget;

// The text of a text, note or callout markup: a field three lines high in which Enter starts a
// new line, so only "Einfügen" takes the text. The editing form of an existing markup is titled
// by its caller, takes the text with "Übernehmen" and grows its field from one to five lines.
class MarkupTextDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int visibleLines = 3;
    static constexpr int editMaxLines = 5;

    explicit MarkupTextDialog(const QString& startText, QWidget* parent = nullptr);
    MarkupTextDialog(const QString& title, const QString& startText, QWidget* parent);

    QPlainTextEdit* field() const { return m_field; }
    // "Einfügen", or "Übernehmen" in the editing form.
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString trimmedText() const;

    // Modal over the context; the trimmed text, or nothing when cancelled or closed.
    static std::optional<QString> ask(QWidget* context, const QString& startText);
    // The editing form, modal over the context; the text as typed (an empty one too), or nothing
    // when cancelled or closed.
    static std::optional<QString> askEdit(QWidget* context, const QString& title, const QString& startText);

private:
    MarkupTextDialog(const QString& title, const QString& startText, const QString& acceptLabel, bool growing,
                     QWidget* parent);
    // The field's height for the given number of lines.
    int fieldHeight(int lines) const;
    void fitLines();

    QPlainTextEdit* m_field = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_cancel = nullptr;
};
