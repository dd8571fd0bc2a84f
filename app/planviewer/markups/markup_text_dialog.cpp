#include "planviewer/markups/markup_text_dialog.h"

#include "planviewer/controls/modal_dialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

MarkupTextDialog::MarkupTextDialog(const QString& startText, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("markup-text"));
    setWindowTitle(QStringLiteral("Notiz"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("Text"), this);
    layout->addWidget(caption);
    m_field = new QPlainTextEdit(startText, this);
    m_field->setObjectName(QStringLiteral("text"));
    m_field->setTabChangesFocus(true);
    caption->setBuddy(m_field);
    const int height = QFontMetrics(m_field->font()).lineSpacing() * visibleLines +
                       2 * int(m_field->document()->documentMargin()) + 2 * m_field->frameWidth();
    m_field->setFixedHeight(height);
    m_field->setMinimumWidth(320);
    m_field->moveCursor(QTextCursor::End);
    layout->addWidget(m_field);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_insert = new QPushButton(QStringLiteral("Einfügen"), this);
    m_insert->setObjectName(QStringLiteral("insert"));
    // Enter belongs to the field; a button is pressed only by a click or while it has the focus.
    for (QPushButton* button : {m_cancel, m_insert}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_insert, &QPushButton::clicked, this, &QDialog::accept);
    m_field->setFocus();
}

QString MarkupTextDialog::trimmedText() const
{
    return m_field->toPlainText().trimmed();
}

std::optional<QString> MarkupTextDialog::ask(QWidget* context, const QString& startText)
{
    return runModalDialog<MarkupTextDialog, QString>(
        new MarkupTextDialog(startText, context),
        [](const MarkupTextDialog& dialog) { return std::optional<QString>(dialog.trimmedText()); });
}
