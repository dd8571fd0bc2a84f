/*
 * Asks for a markup's text in a modal dialog with a plain text field and two buttons. Both public
 * constructors delegate to the private one, which either fixes the field's height or lets it
 * follow the text. ask and askEdit create the matching form and pass it to runModalDialog with a
 * function that reads the result out of the field.
 */
#include "planviewer/markups/markup_text_dialog.h"

#include "planviewer/controls/modal_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

MarkupTextDialog::MarkupTextDialog(const QString& startText, QWidget* parent)
    : MarkupTextDialog(QStringLiteral("Notiz"), startText, QStringLiteral("Einfügen"), false, parent)
{
}

MarkupTextDialog::MarkupTextDialog(const QString& title, const QString& startText, QWidget* parent)
    : MarkupTextDialog(title, startText, QStringLiteral("Übernehmen"), true, parent)
{
}

// growing selects the editing form, whose height is refitted whenever the document's size changes;
// otherwise the height is set once.
MarkupTextDialog::MarkupTextDialog(const QString& title, const QString& startText, const QString& acceptLabel,
                                   bool growing, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("markup-text"));
    setWindowTitle(title);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("Text"), this);
    layout->addWidget(caption);
    m_field = new QPlainTextEdit(startText, this);
    m_field->setObjectName(QStringLiteral("text"));
    m_field->setTabChangesFocus(true);
    caption->setBuddy(m_field);
    m_field->setMinimumWidth(320);
    if (growing) {
        m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Also after a new width wraps the lines anew.
        connect(m_field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                &MarkupTextDialog::fitLines);
        // The start text was laid in before the signal was connected, so the first fit has to be
        // made by hand.
        fitLines();
    } else {
        m_field->setFixedHeight(fieldHeight(visibleLines));
    }
    // Typing continues after the start text instead of in front of it.
    m_field->moveCursor(QTextCursor::End);
    layout->addWidget(m_field);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_insert = new QPushButton(acceptLabel, this);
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

// Adds the document margin and the frame on both sides to the lines. With a line spacing of 16, a
// margin of 4 and a frame of 1, three lines give 48 + 8 + 2 = 58. It reads m_field, so the field
// must exist first.
int MarkupTextDialog::fieldHeight(int lines) const
{
    return QFontMetrics(m_field->font()).lineSpacing() * lines + 2 * int(m_field->document()->documentMargin()) +
           2 * m_field->frameWidth();
}

void MarkupTextDialog::fitLines()
{
    // The plain text layout measures its height in lines, wrapped ones included.
    const int lines = int(std::ceil(m_field->document()->documentLayout()->documentSize().height()));
    // An empty text still gets one line; eight lines are held at editMaxLines, and the rest is
    // reached with the scroll bar.
    m_field->setFixedHeight(fieldHeight(std::clamp(lines, 1, editMaxLines)));
}

// Strips white space at both ends only; line breaks within the text stay.
QString MarkupTextDialog::trimmedText() const
{
    return m_field->toPlainText().trimmed();
}

// Accepting a blank field yields an empty string, which callers must tell apart from the missing
// value after a cancel.
std::optional<QString> MarkupTextDialog::ask(QWidget* context, const QString& startText)
{
    return runModalDialog<MarkupTextDialog, QString>(
        new MarkupTextDialog(startText, context),
        [](const MarkupTextDialog& dialog) { return std::optional<QString>(dialog.trimmedText()); });
}

// Unlike ask, this does not trim, so leading and trailing spaces and line breaks of an existing
// text survive editing.
std::optional<QString> MarkupTextDialog::askEdit(QWidget* context, const QString& title, const QString& startText)
{
    return runModalDialog<MarkupTextDialog, QString>(
        new MarkupTextDialog(title, startText, context),
        [](const MarkupTextDialog& dialog) { return std::optional<QString>(dialog.field()->toPlainText()); });
}
