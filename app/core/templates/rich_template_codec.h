#pragma once

#include "core/templates/rich_template.h"

#include <QColor>
#include <QTextFormat>
#include <memory>
#include <vector>

class QTextBlock;
class QTextCharFormat;
class QTextCursor;
class QTextDocument;

// How the editor shows a template's text; what is saved does not depend on it.
struct RichTemplateLook {
    QString font = QStringLiteral("Inter");
    double size = 10;
    QColor headingColor = QColor(0x10, 0x2A, 0x43);
    // The family the base font is shown in (the editor gives the installed one); the base font
    // itself when empty.
    QString shownFont;

    bool operator==(const RichTemplateLook&) const = default;
};

// Converts between a rich template and the editor's text document, both ways. Each character
// format keeps the attributes of its operation and each block format those of its line break as
// user properties, so what the editor has no control for (links, backgrounds, the size words,
// unknown keys) is saved as it was loaded; the visible formats follow from them. Text that came
// from elsewhere (pasted rich text) is read from how it looks.
class RichTemplateCodec {
public:
    enum Property {
        // Compact JSON of the characters' attributes.
        inlineProperty = QTextFormat::UserProperty + 0x2160,
        // Compact JSON of the attributes of the line break that ends the block.
        lineProperty,
        // Compact JSON of an embedded object's insert.
        embedProperty,
        // Compact JSON of the operation's keys other than "insert" and "attributes".
        extrasProperty,
    };

    // The editor document of the template, shown in `look` (its font and size are the
    // template's); falls back to the plain text when the operations cannot be read.
    static std::unique_ptr<QTextDocument> document(const RichTemplate& rich,
                                                   const QColor& headingColor = RichTemplateLook().headingColor);
    // The template of the document: runs of equal attributes merge into one operation.
    static RichTemplate toTemplate(const QTextDocument& document, const QString& font, double size);
    // The operations of the selection, for the clipboard: a line break only where the selection
    // holds one.
    static std::vector<ordered_json> deltaOf(const QTextCursor& selection);
    // Puts operations in place of the selection, each line break's attributes on the line it
    // ends, the characters in the document's look.
    static void insertDelta(QTextCursor& cursor, const std::vector<ordered_json>& delta);

    static RichTemplateLook look(const QTextDocument& document);
    // Shows the whole text in a new look at once; the edit history starts anew.
    static void setLook(QTextDocument& document, const RichTemplateLook& look);

    // The attributes of characters in this format.
    static ordered_json inlineAttributes(const QTextCharFormat& format, int header = 0);
    // The attributes of the line break ending the block, as the block now shows them.
    static ordered_json lineAttributes(const QTextBlock& block);
    // The inline attributes all characters of the selection share; of the cursor's format when
    // nothing is selected.
    static ordered_json commonInline(const QTextCursor& cursor);

    // Sets an inline attribute on the selection's characters (a null value removes it); without
    // a selection on the cursor's format for what is typed next.
    static void setInline(QTextCursor& cursor, const std::string& key, const ordered_json& value);
    // Removes every inline attribute of the selection's characters.
    static void clearInline(QTextCursor& cursor);
    // Sets a line attribute on every line the selection touches (null removes it).
    static void setLine(QTextCursor& cursor, const std::string& key, const ordered_json& value);
    // Moves the indent of every line the selection touches by `by` levels, within 0 to 8.
    static void shiftIndent(QTextCursor& cursor, int by);
    // Takes text without attributes (pasted rich text) into the template: its attributes are
    // read from how it looks and it is shown in the document's look.
    static void adopt(QTextDocument& document);
};
