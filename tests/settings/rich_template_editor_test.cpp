/*
 * Checks the rich text editor for templates on a QTextDocument built by RichTemplateCodec. Tests
 * change the text through the tool bar, the placeholder chips, the clipboard or a cursor, and
 * mostly read the document back as delta JSON or plain text, so the stored form is compared and
 * not just the display. The fixture owns the document and the editor holds a pointer to it, which
 * fixes the order in which the two are replaced and destroyed.
 */
#include "settings/rich_template_editor.h"

#include "support/test_env.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

class RichTemplateEditorTest : public ::testing::Test {
protected:
    // The old editor goes before its document is replaced, because it still points to it. changes
    // keeps counting across calls, so a test that needs an exact number sets it to zero after
    // opening.
    void open(const RichTemplate& rich, const QStringList& placeholders = {})
    {
        editor.reset();
        document = RichTemplateCodec::document(rich);
        editor = std::make_unique<RichTemplateEditor>(document.get(), rich.font(), rich.size(),
                                                      QColor(0x10, 0x2A, 0x43), placeholders, [this] { ++changes; });
        editor->resize(1000, 680);
        editor->show();
    }
    void TearDown() override
    {
        editor.reset();
        document.reset();
    }
    QString delta() const
    {
        return ZarnJson::writeString(
            RichTemplateCodec::toTemplate(*document, QStringLiteral("Inter"), 10).toJson()["delta"]);
    }
    QToolButton* tool(const QString& name) const
    {
        return editor->findChild<QToolButton*>(QStringLiteral("templates.tool.") + name);
    }
    // Triggers the entry by its visible text without opening the menu. ASSERT and FAIL mark the
    // test as failed but leave only this helper, so the test body runs on.
    void pick(const QString& tool, const QString& entry)
    {
        QToolButton* button = this->tool(tool);
        ASSERT_NE(button, nullptr) << tool.toStdString();
        for (QAction* action : button->menu()->actions()) {
            if (action->text() == entry) {
                action->trigger();
                return;
            }
        }
        FAIL() << "Kein Eintrag " << entry.toStdString();
    }

    // Declared before the editor, so that destruction in reverse order takes the editor down
    // first.
    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<RichTemplateEditor> editor;
    int changes = 0;
};

TEST_F(RichTemplateEditorTest, ToolBarSheetAndChipsAreLaidOutInOrder)
{
    open(RichTemplate::fromPlain(QString()), {QStringLiteral("Projekt"), QStringLiteral("Leistung")});
    QStringList names;
    // Buttons nested deeper do not count, and the names come in child order, which makes this a
    // check of the sequence as well as the set.
    for (QToolButton* button : editor->findChild<QWidget*>(QStringLiteral("templates.toolbar"))
                                   ->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        names << button->objectName().mid(QStringLiteral("templates.tool.").size());
    EXPECT_EQ(names,
              (QStringList{"undo", "redo", "font", "size", "bold", "italic", "underline", "strike", "color", "clear",
                           "left", "center", "right", "justify", "heading", "ordered", "bullet", "indent", "outdent"}));
    EXPECT_EQ(tool(QStringLiteral("font"))->text(), QStringLiteral("Schrift"));
    EXPECT_EQ(tool(QStringLiteral("size"))->text(), QStringLiteral("Grösse"));
    EXPECT_EQ(tool(QStringLiteral("size"))->toolTip(), QStringLiteral("Schriftgrösse (pt)"));
    EXPECT_EQ(tool(QStringLiteral("font"))->menu()->actions().constLast()->text(), QStringLiteral("Grundschrift"));
    EXPECT_EQ(tool(QStringLiteral("size"))->menu()->actions().constLast()->text(), QStringLiteral("Grundgrösse"));

    auto* chip = editor->findChild<QPushButton*>(QStringLiteral("templates.placeholder.Projekt"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), QStringLiteral("{Projekt}"));
    EXPECT_EQ(editor->findChild<QLabel*>()->text(), QStringLiteral("Platzhalter einfügen:"));

    QWidget* sheet = editor->findChild<QWidget*>(QStringLiteral("templates.sheet"));
    EXPECT_EQ(sheet->width(), 791);
    EXPECT_GE(sheet->height(), RichTemplateEditor::sheetMinHeight);
    EXPECT_EQ(editor->editView()->placeholderText(), QStringLiteral("Text der Vorlage …"));
    EXPECT_EQ(editor->editView()->palette().color(QPalette::Base), QColor(Qt::white));

    // Without placeholders there is no chip row.
    editor = std::make_unique<RichTemplateEditor>(document.get(), QStringLiteral("Inter"), 10, QColor(0x10, 0x2A, 0x43),
                                                  QStringList(), [] {});
    EXPECT_EQ(editor->findChild<QWidget*>(QStringLiteral("templates.placeholders")), nullptr);
}

TEST_F(RichTemplateEditorTest, ToolsFormatTheSelection)
{
    const RichTemplate rich(
        std::vector<ordered_json>{{{"insert", "Preis "}},
                                  {{"insert", "netto"}, {"attributes", {{"font", "Arial"}, {"size", 14}}}},
                                  {{"insert", "\nPunkt eins\n"}}});
    open(rich);
    // The text is Preis netto, a line break and Punkt eins: 0 to 5 covers Preis, 6 to 11 covers
    // netto, and the second line starts at 12. The carets at 2 and 14 further down select no text,
    // because heading and list apply to the paragraph around them.
    editor->select(0, 5);
    tool(QStringLiteral("bold"))->click();
    EXPECT_TRUE(tool(QStringLiteral("bold"))->isChecked());
    editor->select(6, 11);
    EXPECT_EQ(tool(QStringLiteral("font"))->text(), QStringLiteral("Arial"));
    // The base entries remove the run's own font and size instead of writing the base values, so
    // netto loses its attributes and joins the blank before it in one run of the delta.
    pick(QStringLiteral("font"), QStringLiteral("Grundschrift"));
    pick(QStringLiteral("size"), QStringLiteral("Grundgrösse"));
    EXPECT_EQ(tool(QStringLiteral("font"))->text(), QStringLiteral("Schrift"));
    editor->select(2, 2);
    pick(QStringLiteral("heading"), QStringLiteral("Überschrift 1"));
    editor->select(14, 14);
    tool(QStringLiteral("bullet"))->click();
    EXPECT_TRUE(tool(QStringLiteral("bullet"))->isChecked());
    // Heading and list sit on the line break that ends their paragraph, as the delta format has
    // it, and not on the text.
    EXPECT_EQ(delta(), QString::fromUtf8(R"([{"insert":"Preis","attributes":{"bold":true}},{"insert":" netto"},)"
                                         R"({"insert":"\n","attributes":{"header":1}},{"insert":"Punkt eins"},)"
                                         R"({"insert":"\n","attributes":{"list":"bullet"}}])"));
    // The heading shows larger in the heading colour; the run keeps what it said.
    const QTextCharFormat shown = document->firstBlock().begin().fragment().charFormat();
    EXPECT_DOUBLE_EQ(shown.fontPointSize(), 16);
    EXPECT_EQ(shown.foreground().color(), QColor(0x10, 0x2A, 0x43));

    tool(QStringLiteral("undo"))->click();
    EXPECT_FALSE(delta().contains(QStringLiteral("bullet")));
    tool(QStringLiteral("redo"))->click();
    EXPECT_TRUE(delta().contains(QStringLiteral("bullet")));
    EXPECT_GT(changes, 0);
}

TEST_F(RichTemplateEditorTest, PlaceholderChipsReplaceTheSelectionOrAppend)
{
    // The starting text has 16 characters and {Leistung} has 10. Replacing 4 to 10, the word
    // Arbeit, puts the caret at 4 + 10 = 14; without a selection the chip is appended, 16 + 10 =
    // 26. An end of 99 is clipped to 16, so 10 to 99 replaces what follows Arbeit and gives 20,
    // while 99 to 120 shrinks to the end of the text and appends.
    const struct {
        RichTemplateSelection selection;
        const char* text;
        int caret;
    } cases[] = {
        {std::pair(4, 10), "Die {Leistung} gilt.", 14},
        {std::nullopt, "Die Arbeit gilt.{Leistung}", 26},
        {std::pair(10, 99), "Die Arbeit{Leistung}", 20},
        {std::pair(99, 120), "Die Arbeit gilt.{Leistung}", 26},
    };
    for (const auto& c : cases) {
        open(RichTemplate::fromPlain(QStringLiteral("Die Arbeit gilt.")), {QStringLiteral("Leistung")});
        changes = 0;
        if (c.selection)
            editor->select(c.selection->first, c.selection->second);
        const int caret =
            RichTemplateEditor::insertPlaceholder(*document, editor->selection(), QStringLiteral("Leistung"));
        EXPECT_EQ(document->toPlainText(), QString::fromUtf8(c.text));
        EXPECT_EQ(caret, c.caret);
        // The same through the chip, on the same starting text.
        open(RichTemplate::fromPlain(QStringLiteral("Die Arbeit gilt.")), {QStringLiteral("Leistung")});
        changes = 0;
        if (c.selection)
            editor->select(c.selection->first, c.selection->second);
        editor->findChild<QPushButton*>(QStringLiteral("templates.placeholder.Leistung"))->click();
        EXPECT_EQ(document->toPlainText(), QString::fromUtf8(c.text));
        EXPECT_EQ(editor->editView()->textCursor().position(), c.caret);
        EXPECT_FALSE(editor->editView()->textCursor().hasSelection());
        // Replacing a selection removes and inserts, yet it must reach the callback as a single
        // change.
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(document->blockCount(), 1);
    }
    // The clipping is the function's own, for a selection the view could not hold.
    const int caret = RichTemplateEditor::insertPlaceholder(*document, std::pair(30, 500), QStringLiteral("X"));
    EXPECT_EQ(document->toPlainText(), QStringLiteral("Die Arbeit gilt.{Leistung}{X}"));
    EXPECT_EQ(caret, 29);
}

// The clipboard offers HTML and plain text together. Bold and the list can come only from the
// HTML, so finding them in the delta shows which of the two was used.
TEST_F(RichTemplateEditorTest, PastedHtmlKeepsBoldAndList)
{
    open(RichTemplate::fromPlain(QStringLiteral("Vorher")));
    editor->select(6, 6);
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<p>ein <b>fettes</b> Wort</p><ul><li>erster Punkt</li></ul>"));
    mime->setText(QStringLiteral("ein fettes Wort\nerster Punkt"));
    QApplication::clipboard()->setMimeData(mime);
    editor->editView()->paste();
    const QString text = delta();
    EXPECT_TRUE(text.contains(QString::fromUtf8(R"({"insert":"fettes","attributes":{"bold":true}})")))
        << text.toStdString();
    // The break after Wort has no attributes and merges with the text on both sides, while the
    // break that ends the list item carries the list.
    EXPECT_TRUE(text.contains(
        QString::fromUtf8(R"({"insert":" Wort\nerster Punkt"},{"insert":"\n","attributes":{"list":"bullet"}})")))
        << text.toStdString();
}

// The size here is the word large, not a number of points, and must come back from the clipboard
// unchanged along with the link.
TEST_F(RichTemplateEditorTest, CopyAndPasteInTheEditorKeepTheAttributesAsTheyWere)
{
    open(RichTemplate(std::vector<ordered_json>{
        {{"insert", "Siehe "}},
        {{"insert", "AGB"}, {"attributes", {{"link", "https://example.org"}, {"size", "large"}}}},
        {{"insert", " hier\nEnde\n"}}}));
    // 0 to 9 is Siehe AGB, and 19 is the end of the text: 14 characters, a line break and the 4 of
    // Ende. The pasted Siehe has no attributes, so the result joins it to hier and Ende in one
    // run.
    editor->select(0, 9);
    editor->editView()->copy();
    editor->select(19, 19);
    editor->editView()->paste();
    EXPECT_EQ(delta(),
              QString::fromUtf8(R"([{"insert":"Siehe "},)"
                                R"({"insert":"AGB","attributes":{"link":"https://example.org","size":"large"}},)"
                                R"({"insert":" hier\nEndeSiehe "},)"
                                R"({"insert":"AGB","attributes":{"link":"https://example.org","size":"large"}},)"
                                R"({"insert":"\n"}])"));
}

// After the switch an edit in the old document must not reach the callback, while an edit in the
// new one must.
TEST_F(RichTemplateEditorTest, AnotherDocumentMovesTheSubscription)
{
    open(RichTemplate::fromPlain(QStringLiteral("alt")));
    auto other =
        RichTemplateCodec::document(RichTemplate::fromPlain(QStringLiteral("neu"), QStringLiteral("Arial"), 12));
    editor->setDocument(other.get());
    changes = 0;
    QTextCursor(document.get()).insertText(QStringLiteral("x"));
    EXPECT_EQ(changes, 0);
    QTextCursor(other.get()).insertText(QStringLiteral("y"));
    EXPECT_EQ(changes, 1);
    // A new base size shows the text anew without counting as an edit.
    editor->setBase(QStringLiteral("Inter"), 14);
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(other->firstBlock().begin().fragment().charFormat().fontPointSize(), 14);
    // other is local and dies before TearDown runs, so the editor that points to it has to go
    // first.
    editor.reset();
}

} // namespace
