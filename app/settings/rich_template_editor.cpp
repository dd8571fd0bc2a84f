/*
 * Builds a word processor's surface around a text document it does not own: a tool bar,
 * placeholder chips and a white sheet that grows with its text. attach() binds a document to the
 * view and listens to its changes and its size, and it needs the tool bar and sheet built first. A
 * tool takes a copy of the view's cursor, has RichTemplateCodec write the attribute into the
 * document, and showState() then sets the buttons from what the caret stands in. Two flags steer
 * this: m_quiet holds back the change callback during the editor's own steps, and m_used tells
 * whether the caret position counts as the user's choice.
 */
#include "settings/rich_template_editor.h"

#include "core/reports/pdf_fonts.h"
#include "core/theme/zarn_theme.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_icons.h"

#include <QAbstractTextDocumentLayout>
#include <QColorDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

const QColor sheetBorder(0xD8, 0xE0, 0xE8);
const QColor sheetText(0x17, 0x21, 0x2B);
const QColor sheetHint(0x9A, 0xA5, 0xB1);
// Padding between the sheet's edge and the text. The sheet is 791 pixels wide, so the text gets
// 791 - 72 - 72 = 647; fitSheet() takes top and bottom off the minimum height, so these values and
// the layout margins must stay the same numbers.
constexpr int sheetLeft = 72;
constexpr int sheetTop = 64;
constexpr int sheetRight = 72;
constexpr int sheetBottom = 72;
// Serves both as the number of shadow rings painted and as the margin kept free around the sheet
// for them.
constexpr int shadowReach = 10;

// Text copied in the editor also goes to the clipboard as its delta: the toolkit's HTML would
// bring every run back with the sheet's font, size and colour as attributes of their own.
const QString deltaMime = QStringLiteral("application/x-zarnova-rich-delta");

// The editing view: pasted rich text goes through the toolkit's own import, then becomes part
// of the template.
class RichTemplateTextEdit : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

protected:
    // With a selection, the clipboard gets three forms of the same text: HTML and plain text for
    // other programs, and the delta that insertFromMimeData() prefers. Without a selection the
    // toolkit's own answer is kept.
    QMimeData* createMimeDataFromSelection() const override
    {
        const QTextCursor selection = textCursor();
        if (!selection.hasSelection())
            return QTextEdit::createMimeDataFromSelection();
        // The toolkit's own mime data lists only its fixed formats, so the delta needs its own.
        auto* data = new QMimeData;
        const QTextDocumentFragment fragment = selection.selection();
        data->setHtml(fragment.toHtml());
        data->setText(fragment.toPlainText());
        ordered_json delta = ordered_json::array();
        for (ordered_json& op : RichTemplateCodec::deltaOf(selection))
            delta.push_back(std::move(op));
        data->setData(deltaMime, ZarnJson::writeUtf8(delta));
        return data;
    }
    // The delta format is known only to this class, so it is accepted here before the toolkit is
    // asked; otherwise data carrying nothing but a delta would be refused.
    bool canInsertFromMimeData(const QMimeData* source) const override
    {
        return source->hasFormat(deltaMime) || QTextEdit::canInsertFromMimeData(source);
    }
    // The delta is tried first, because the same clipboard also holds HTML that the toolkit would
    // take. A delta that does not parse, is no array or is empty falls through to the toolkit's
    // import, so the HTML or plain text beside it is still pasted.
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!document())
            return;
        const std::optional<ordered_json> delta =
            source->hasFormat(deltaMime) ? ZarnJson::tryParse(source->data(deltaMime)) : std::nullopt;
        if (delta && delta->is_array() && !delta->empty()) {
            // textCursor() returns a copy, so the cursor has to be handed back after the insertion
            // for the view's caret to follow.
            QTextCursor cursor = textCursor();
            RichTemplateCodec::insertDelta(cursor, std::vector<ordered_json>(delta->begin(), delta->end()));
            setTextCursor(cursor);
            ensureCursorVisible();
            return;
        }
        QTextEdit::insertFromMimeData(source);
        // The import leaves toolkit formats in the document; adopt() is run over the whole
        // document afterwards, as the import does not report which part it inserted.
        RichTemplateCodec::adopt(*document());
    }
};

// The white sheet with its border and a soft shadow around it.
class RichTemplateSheetHolder : public QWidget {
public:
    explicit RichTemplateSheetHolder(QWidget* sheet) : m_sheet(sheet) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_sheet)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF page = QRectF(m_sheet->geometry());
        // Rings are drawn from the outermost inwards and overlap, so the shade adds up towards the
        // sheet. Ring 10 has alpha 14 - 10 = 4 and ring 1 has alpha 13. The shift of 2 pixels down
        // makes the shadow heavier below: ring 10 reaches 8 pixels above the sheet and 12 below.
        for (int i = shadowReach; i > 0; --i) {
            QColor shade(0x10, 0x2A, 0x43, std::max(1, 14 - i));
            painter.setPen(Qt::NoPen);
            painter.setBrush(shade);
            painter.drawRoundedRect(page.adjusted(-i, -i + 2, i, i + 2), i, i);
        }
        painter.setBrush(Qt::white);
        painter.setPen(QPen(sheetBorder, 1));
        // Half a pixel outwards puts the one pixel line just outside the sheet. For a sheet
        // starting at x = 50 the line is centred on 49.5 and fills 49 to 50; drawn further in, the
        // sheet would paint over it.
        painter.drawRect(page.adjusted(-0.5, -0.5, 0.5, 0.5));
    }

private:
    // Turns null by itself when the sheet is destroyed first, which paintEvent() tests for.
    QPointer<QWidget> m_sheet;
};

// Point size for the tool button: whole numbers without a decimal part, others with up to four
// significant digits. 11.0 gives "11" and 10.5 gives "10.5"; the small tolerance lets a size that
// is whole but for rounding error count as whole.
QString sizeText(double size)
{
    return std::abs(size - std::round(size)) < 1e-9 ? QString::number(qint64(std::round(size)))
                                                    : QString::number(size, 'g', 4);
}

} // namespace

// The order matters: attach() comes last because it sets the document on m_edit and refreshes
// buttons that the build methods create. Until then m_document is null, so a showState() set off
// while building returns at once.
RichTemplateEditor::RichTemplateEditor(QTextDocument* document, const QString& font, double size,
                                       const QColor& headingColor, QStringList placeholders,
                                       std::function<void()> changed, QWidget* parent)
    : QWidget(parent), m_font(font), m_size(size), m_headingColor(headingColor),
      m_placeholders(std::move(placeholders)), m_changed(std::move(changed))
{
    setObjectName(QStringLiteral("templates.rich"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(buildToolBar());
    if (!m_placeholders.isEmpty())
        column->addWidget(buildChips());
    column->addWidget(buildSheet(), 1);
    attach(document);
}

RichTemplateEditor::~RichTemplateEditor()
{
    // The connections are cut first, so that taking the document out of the view cannot reach the
    // change callback or the sheet fitting of an editor that is going away.
    QObject::disconnect(m_subscription);
    QObject::disconnect(m_sizeSubscription);
    // The document is the owner's: the view lets go of it before it goes.
    if (m_edit)
        m_edit->setDocument(nullptr);
}

// Returns a button without a parent; the caller places it in a layout, which gives it one. The
// object name is more than a label: showState() finds the checkable buttons by "templates.tool."
// and this name, so renaming one there or here stops it from showing its state.
QToolButton* RichTemplateEditor::toolButton(const QString& name, const QString& icon, const QString& tip)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("templates.tool.") + name);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // A click must not take the keyboard focus from the text, so that typing goes on right after a
    // format was chosen.
    button->setFocusPolicy(Qt::NoFocus);
    if (!icon.isEmpty()) {
        button->setIcon(ZarnIcons::icon(icon, 18, zarn().text.toQColor()));
        button->setIconSize(QSize(18, 18));
    }
    return button;
}

QWidget* RichTemplateEditor::buildToolBar()
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("templates.toolbar"));
    frame->setProperty("zarnCard", true);
    auto* flow = new ZarnFlowLayout(2, Qt::AlignLeft, frame);
    flow->setContentsMargins(6, 4, 6, 4);
    // Buttons that open a menu pass an empty action: their menu entries do the work, and nothing
    // is connected to the click itself.
    const auto add = [&](QToolButton* button, std::function<void()> action) {
        if (action)
            connect(button, &QToolButton::clicked, this, std::move(action));
        flow->addWidget(button);
        return button;
    };
    const auto divider = [&] {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::VLine);
        line->setFixedHeight(22);
        flow->addWidget(line);
    };
    add(toolButton(QStringLiteral("undo"), QStringLiteral("undo"), QStringLiteral("Rückgängig")), [this] {
        if (m_document)
            m_document->undo();
    });
    add(toolButton(QStringLiteral("redo"), QStringLiteral("redo"), QStringLiteral("Wiederholen")), [this] {
        if (m_document)
            m_document->redo();
    });
    divider();

    m_fontButton = toolButton(QStringLiteral("font"), QString(), QStringLiteral("Schrift"));
    m_fontButton->setPopupMode(QToolButton::InstantPopup);
    m_fontButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The button is made the menu's parent because setMenu() does not take ownership.
    auto* fonts = new QMenu(m_fontButton);
    fonts->setObjectName(QStringLiteral("templates.tool.font.menu"));
    for (const QString& family : fontChoices)
        fonts->addAction(family, this, [this, family] { chooseFont(family); });
    fonts->addSeparator();
    // No value means the template's base font again, not a font of that name. The size menu's last
    // entry works the same way.
    fonts->addAction(QStringLiteral("Grundschrift"), this, [this] { chooseFont(std::nullopt); });
    m_fontButton->setMenu(fonts);
    add(m_fontButton, {});

    m_sizeButton = toolButton(QStringLiteral("size"), QString(), QStringLiteral("Schriftgrösse (pt)"));
    m_sizeButton->setPopupMode(QToolButton::InstantPopup);
    m_sizeButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* sizes = new QMenu(m_sizeButton);
    sizes->setObjectName(QStringLiteral("templates.tool.size.menu"));
    for (const int points : sizeChoices)
        sizes->addAction(QString::number(points), this, [this, points] { chooseSize(points); });
    sizes->addSeparator();
    sizes->addAction(QStringLiteral("Grundgrösse"), this, [this] { chooseSize(std::nullopt); });
    m_sizeButton->setMenu(sizes);
    add(m_sizeButton, {});
    divider();

    // The key is used twice: as the tail of the button's object name and as the attribute name
    // that toggleInline() hands to the codec. Both uses, and the names in showState(), have to
    // agree.
    const struct {
        const char* key;
        const char* icon;
        const char* tip;
    } toggles[] = {{"bold", "format_bold", "Fett"},
                   {"italic", "format_italic", "Kursiv"},
                   {"underline", "format_underlined", "Unterstrichen"},
                   {"strike", "format_strikethrough", "Durchgestrichen"}};
    for (const auto& toggle : toggles) {
        QToolButton* button = toolButton(QString::fromLatin1(toggle.key), QString::fromLatin1(toggle.icon),
                                         QString::fromUtf8(toggle.tip));
        // A checkable button flips itself before its click is delivered. The action's closing
        // showState() then sets it to what the text really has, so the button's own state is never
        // the source of truth.
        button->setCheckable(true);
        add(button, [this, key = std::string(toggle.key)] { toggleInline(key); });
    }
    add(toolButton(QStringLiteral("color"), QStringLiteral("format_color_text"), QStringLiteral("Textfarbe")), [this] {
        // The dialog starts from the sheet's text colour, and gives an invalid colour when it is
        // cancelled, in which case the text stays as it is.
        const QColor color = QColorDialog::getColor(sheetText, this, QStringLiteral("Textfarbe"));
        if (color.isValid())
            chooseColor(color);
    });
    add(toolButton(QStringLiteral("clear"), QStringLiteral("format_clear"), QStringLiteral("Formatierung entfernen")),
        [this] { clearFormatting(); });
    divider();

    const struct {
        const char* name;
        const char* icon;
        const char* tip;
    } alignments[] = {{"left", "format_align_left", "Linksbündig"},
                      {"center", "format_align_center", "Zentriert"},
                      {"right", "format_align_right", "Rechtsbündig"},
                      {"justify", "format_align_justify", "Blocksatz"}};
    // These four behave as one group although no button group ties them: showState() checks the
    // one that matches the caret's line and unchecks the rest. Pressing the active one again
    // unchecks it for a moment, then showState() checks it again.
    for (const auto& alignment : alignments) {
        QToolButton* button = toolButton(QString::fromLatin1(alignment.name), QString::fromLatin1(alignment.icon),
                                         QString::fromUtf8(alignment.tip));
        button->setCheckable(true);
        add(button, [this, name = QString::fromLatin1(alignment.name)] { align(name); });
    }
    divider();

    QToolButton* heading =
        toolButton(QStringLiteral("heading"), QStringLiteral("title"), QStringLiteral("Überschrift"));
    heading->setPopupMode(QToolButton::InstantPopup);
    auto* headings = new QMenu(heading);
    headings->setObjectName(QStringLiteral("templates.tool.heading.menu"));
    headings->addAction(QStringLiteral("Normaler Text"), this, [this] { chooseHeading(0); });
    for (int level = 1; level <= 3; ++level)
        headings->addAction(QStringLiteral("Überschrift %1").arg(level), this, [this, level] { chooseHeading(level); });
    heading->setMenu(headings);
    add(heading, {});
    QToolButton* ordered = toolButton(QStringLiteral("ordered"), QStringLiteral("format_list_numbered"),
                                      QStringLiteral("Nummerierte Liste"));
    ordered->setCheckable(true);
    add(ordered, [this] { toggleList(QStringLiteral("ordered")); });
    QToolButton* bullet =
        toolButton(QStringLiteral("bullet"), QStringLiteral("format_list_bulleted"), QStringLiteral("Aufzählung"));
    bullet->setCheckable(true);
    add(bullet, [this] { toggleList(QStringLiteral("bullet")); });
    add(toolButton(QStringLiteral("indent"), QStringLiteral("format_indent_increase"),
                   QStringLiteral("Einzug vergrössern")),
        [this] { indent(1); });
    add(toolButton(QStringLiteral("outdent"), QStringLiteral("format_indent_decrease"),
                   QStringLiteral("Einzug verkleinern")),
        [this] { indent(-1); });
    return frame;
}

// One chip for each placeholder name. The chips refuse the focus like the tools do, and
// pressPlaceholder() gives it to the text itself after the insertion.
QWidget* RichTemplateEditor::buildChips()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("templates.placeholders"));
    auto* flow = new ZarnFlowLayout(6, Qt::AlignLeft, row);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Platzhalter einfügen:"));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    flow->addWidget(label);
    for (const QString& name : m_placeholders) {
        auto* chip = new QPushButton(u'{' + name + u'}');
        chip->setObjectName(QStringLiteral("templates.placeholder.") + name);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 11px; padding: 2px 10px; }"
                           "QPushButton:hover { background: %4; }")
                .arg(css(zarn().surfaceAlt), css(zarn().text), css(zarn().border), css(zarn().accentSoft)));
        connect(chip, &QPushButton::clicked, this, [this, name] { pressPlaceholder(name); });
        flow->addWidget(chip);
    }
    return row;
}

// Nests the view in the sheet, the sheet in the painted holder and that in a scroll area. The view
// itself never scrolls: fitSheet() makes it as tall as its text and the outer area does the
// scrolling.
QWidget* RichTemplateEditor::buildSheet()
{
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("templates.sheet.scroll"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);

    auto* holder = new QWidget;
    auto* rows = new QVBoxLayout(holder);
    // Keeps the holder clear of the scroll area's edges; the stretch after it holds a short sheet
    // at the top of a tall window.
    rows->setContentsMargins(shadowReach + 4, shadowReach, shadowReach + 4, shadowReach + 4);
    m_sheet = new QWidget;
    m_sheet->setObjectName(QStringLiteral("templates.sheet"));
    m_sheet->setFixedWidth(int(std::lround(sheetWidth)));
    m_sheet->setMinimumHeight(sheetMinHeight);
    m_sheet->setCursor(Qt::IBeamCursor);
    // The sheet, the view and its viewport are all watched, because a press on the padding reaches
    // the sheet, a press on the text reaches the viewport, and keys reach the view. The filter
    // runs from here on, before m_edit exists, hence its null tests.
    m_sheet->installEventFilter(this);
    auto* painted = new RichTemplateSheetHolder(m_sheet);
    auto* centre = new QHBoxLayout(painted);
    centre->setContentsMargins(shadowReach, shadowReach, shadowReach, shadowReach);
    centre->addStretch(1);
    centre->addWidget(m_sheet, 0, Qt::AlignTop);
    centre->addStretch(1);
    rows->addWidget(painted);
    rows->addStretch(1);

    auto* inside = new QVBoxLayout(m_sheet);
    inside->setContentsMargins(sheetLeft, sheetTop, sheetRight, sheetBottom);
    m_edit = new RichTemplateTextEdit;
    m_edit->setObjectName(QStringLiteral("templates.rich.editor"));
    m_edit->setPlaceholderText(QStringLiteral("Text der Vorlage …"));
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setAcceptRichText(true);
    // The sheet is light in every theme of the program.
    const ZarnThemeData light = ZarnTheme::light();
    QPalette palette = light.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Text, sheetText);
    palette.setColor(QPalette::PlaceholderText, sheetHint);
    m_sheet->setPalette(palette);
    m_sheet->setAutoFillBackground(true);
    m_edit->setPalette(palette);
    m_edit->installEventFilter(this);
    inside->addWidget(m_edit);
    m_edit->viewport()->installEventFilter(this);
    // Moving the caret changes no text, so this is the only way the buttons learn of it. It
    // belongs to the view and outlives a change of document, unlike the two connections made in
    // attach().
    connect(m_edit, &QTextEdit::cursorPositionChanged, this, [this] { showState(); });
    area->setWidget(holder);
    return area;
}

// Drops the connections to the former document, then binds the new one. m_used is cleared because
// the old position says nothing about the new text. With null it stops there, and the actions
// return at once since they test m_document.
void RichTemplateEditor::attach(QTextDocument* document)
{
    QObject::disconnect(m_subscription);
    QObject::disconnect(m_sizeSubscription);
    m_document = document;
    m_used = false;
    if (!document)
        return;
    // The look is written only when it differs, which leaves a document that already fits
    // untouched. It happens before the change signal is connected, so opening a document does not
    // report an edit.
    const RichTemplateLook wanted{m_font, m_size, m_headingColor, PdfFonts::normalize(m_font)};
    if (!(RichTemplateCodec::look(*document) == wanted))
        RichTemplateCodec::setLook(*document, wanted);
    m_edit->setDocument(document);
    styleView();
    m_subscription = connect(document, &QTextDocument::contentsChanged, this, [this] {
        if (!m_quiet && m_changed)
            m_changed();
    });
    // This listens to the document's layout object, not to the document, so it has to be made anew
    // for each document. Setting the height cannot set it off endlessly: the width is fixed and
    // the scroll bars are off, so the lines do not wrap anew.
    m_sizeSubscription = connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                                 [this] { fitSheet(); });
    fitSheet();
    showState();
}

void RichTemplateEditor::setDocument(QTextDocument* document)
{
    if (document == m_document)
        return;
    attach(document);
}

// Stores the values first, because setLook(), styleView() and showState() read them. Without a
// document they are kept and used by the next attach().
void RichTemplateEditor::setBase(const QString& font, double size)
{
    if (font == m_font && size == m_size)
        return;
    m_font = font;
    m_size = size;
    if (m_document) {
        // A new base look is no edit of the template, so the change callback stays silent while
        // the document is restyled. The flag works because the signal arrives within the call.
        m_quiet = true;
        RichTemplateCodec::setLook(*m_document, {m_font, m_size, m_headingColor, PdfFonts::normalize(m_font)});
        m_quiet = false;
        styleView();
    }
    fitSheet();
    showState();
}

void RichTemplateEditor::styleView()
{
    // The program's style sheet gives every text field its font; the view keeps the template's,
    // which is the document's default.
    m_edit->setStyleSheet(QStringLiteral("QTextEdit { background: #ffffff; color: %1; border: none; padding: 0;"
                                         " font-family: \"%2\"; font-size: %3pt; }")
                              .arg(sheetText.name(), PdfFonts::normalize(m_font), QString::number(m_size)));
}

// Sets the view's height from the laid out text, rounded up plus 4 pixels, but at least 420 - 64 -
// 72 = 284 so that an empty sheet keeps its minimum of 420. A text of 500.3 pixels gives 501 + 4 =
// 505, and with the padding a sheet of 641.
void RichTemplateEditor::fitSheet()
{
    if (!m_document || !m_edit)
        return;
    const int text = int(std::ceil(m_document->documentLayout()->documentSize().height())) + 4;
    m_edit->setFixedHeight(std::max(text, sheetMinHeight - sheetTop - sheetBottom));
}

// Only watches and passes the event on, so the view still handles the press or key itself.
bool RichTemplateEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_sheet && event->type() == QEvent::MouseButtonPress && m_edit) {
        // A tap anywhere on the sheet starts typing.
        m_edit->setFocus(Qt::MouseFocusReason);
        m_used = true;
    }
    // The selection counts once the user has put it somewhere; focus alone (a window that opens)
    // does not, so a chip then goes to the end of the text.
    if ((watched == m_edit && event->type() == QEvent::KeyPress) ||
        (m_edit && watched == m_edit->viewport() && event->type() == QEvent::MouseButtonPress))
        m_used = true;
    return QWidget::eventFilter(watched, event);
}

// Gives the selection in document order, start before end whichever way it was dragged; a bare
// caret gives the same number twice.
RichTemplateSelection RichTemplateEditor::selection() const
{
    if (!m_used || !m_edit)
        return std::nullopt;
    const QTextCursor cursor = m_edit->textCursor();
    return std::pair(cursor.selectionStart(), cursor.selectionEnd());
}

// Start becomes the anchor and end the caret, both limited to the text. In "Hallo", select(0, 99)
// marks 0 to 5. It counts as use, so a chip pressed next replaces this selection.
void RichTemplateEditor::select(int start, int end)
{
    if (!m_document)
        return;
    const int last = std::max(0, m_document->characterCount() - 1);
    QTextCursor cursor(m_document);
    cursor.setPosition(std::clamp(start, 0, last));
    cursor.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
    m_edit->setTextCursor(cursor);
    m_used = true;
    // Called directly because the view reports a moved caret only; a change of the anchor alone
    // would leave the buttons stale.
    showState();
}

int RichTemplateEditor::insertPlaceholder(QTextDocument& document, RichTemplateSelection selection, const QString& name)
{
    const QString text = u'{' + name + u'}';
    // The character count includes the final line break: "Hallo" counts 6, so the last position is
    // 5, and an empty document gives 0.
    const int last = std::max(0, document.characterCount() - 1);
    int start = last;
    int end = last;
    // A missing or negative selection keeps both ends at the end of the text. Otherwise the ends
    // are put in order and limited: (8, 2) in "Hallo" becomes 2 to 5, so the name "Ort" turns it
    // into "Ha{Ort}" and the result is 2 + 5 = 7.
    if (selection && selection->first >= 0 && selection->second >= 0) {
        start = std::clamp(std::min(selection->first, selection->second), 0, last);
        end = std::clamp(std::max(selection->first, selection->second), start, last);
    }
    QTextCursor cursor(&document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    return start + int(text.size());
}

void RichTemplateEditor::pressPlaceholder(const QString& name)
{
    if (!m_document)
        return;
    // The document's own signal is held back, so the callback at the end is the single report, and
    // it comes when the caret already stands behind the placeholder.
    m_quiet = true;
    const int caret = insertPlaceholder(*m_document, selection(), name);
    m_quiet = false;
    QTextCursor cursor(m_document);
    cursor.setPosition(caret);
    m_edit->setTextCursor(cursor);
    // From now on the caret counts, so a second chip lands right after the first instead of being
    // sent to the end of the text.
    m_used = true;
    m_edit->setFocus(Qt::OtherFocusReason);
    if (m_changed)
        m_changed();
}

// A copy of the view's cursor: edits through it change the document, but a format set without a
// selection stays with the copy until finishAction() hands it over. Needs m_edit, which
// buildSheet() has made.
QTextCursor RichTemplateEditor::cursorForAction() const
{
    return m_edit->textCursor();
}

// Without a selection there is no text to format, so the format is given to the view for the next
// characters typed. With one, the document already has it.
void RichTemplateEditor::finishAction(QTextCursor cursor)
{
    if (!cursor.hasSelection())
        m_edit->setCurrentCharFormat(cursor.charFormat());
    showState();
}

// The attribute counts as on only when commonInline() reports it as the boolean true for the
// cursor. Then null is passed to take it away, otherwise true is set.
void RichTemplateEditor::toggleInline(const std::string& key)
{
    if (!m_document)
        return;
    QTextCursor cursor = cursorForAction();
    const ordered_json common = RichTemplateCodec::commonInline(cursor);
    const auto found = common.find(key);
    const bool on = found != common.end() && found->is_boolean() && found->get<bool>();
    RichTemplateCodec::setInline(cursor, key, on ? ordered_json() : ordered_json(true));
    finishAction(cursor);
}

void RichTemplateEditor::chooseFont(const std::optional<QString>& font)
{
    if (!m_document)
        return;
    QTextCursor cursor = cursorForAction();
    RichTemplateCodec::setInline(cursor, "font", font ? ordered_json(ZarnJson::toStd(*font)) : ordered_json());
    finishAction(cursor);
}

void RichTemplateEditor::chooseSize(const std::optional<int>& size)
{
    if (!m_document)
        return;
    QTextCursor cursor = cursorForAction();
    RichTemplateCodec::setInline(cursor, "size", size ? ordered_json(*size) : ordered_json());
    finishAction(cursor);
}

// Stored as "#rrggbb", so an alpha value in the colour is dropped.
void RichTemplateEditor::chooseColor(const QColor& color)
{
    if (!m_document || !color.isValid())
        return;
    QTextCursor cursor = cursorForAction();
    RichTemplateCodec::setInline(cursor, "color", ZarnJson::toStd(color.name(QColor::HexRgb)));
    finishAction(cursor);
}

void RichTemplateEditor::clearFormatting()
{
    if (!m_document)
        return;
    QTextCursor cursor = cursorForAction();
    RichTemplateCodec::clearInline(cursor);
    finishAction(cursor);
}

// Left is the default and is passed as null instead of a value. Line attributes belong to the
// block and not to the typing format, so showState() is enough here and finishAction() is not
// needed.
void RichTemplateEditor::align(const QString& alignment)
{
    if (!m_document)
        return;
    QTextCursor cursor = cursorForAction();
    RichTemplateCodec::setLine(cursor, "align",
                               alignment == u"left" ? ordered_json() : ordered_json(ZarnJson::toStd(alignment)));
    showState();
}

// Level 0 takes the heading away; the menu offers 1 to 3.
void RichTemplateEditor::chooseHeading(int level)
{
    if (!m_document)
        return;
    QTextCursor cursor = cursorForAction();
    RichTemplateCodec::setLine(cursor, "header", level > 0 ? ordered_json(level) : ordered_json());
    showState();
}

// The first line of the selection decides. If it already has this kind the list is taken away,
// otherwise the kind is set: pressing "bullet" on an "ordered" line changes the list's kind and
// does not end it.
void RichTemplateEditor::toggleList(const QString& kind)
{
    if (!m_document)
        return;
    QTextCursor cursor = cursorForAction();
    const ordered_json line = RichTemplateCodec::lineAttributes(m_document->findBlock(cursor.selectionStart()));
    const bool on = ZarnJson::readText(line, "list") == kind;
    RichTemplateCodec::setLine(cursor, "list", on ? ordered_json() : ordered_json(ZarnJson::toStd(kind)));
    showState();
}

void RichTemplateEditor::indent(int by)
{
    if (!m_document)
        return;
    QTextCursor cursor = cursorForAction();
    RichTemplateCodec::shiftIndent(cursor, by);
    showState();
}

// Reads the document and writes only to the buttons. setChecked() does not raise clicked, so
// refreshing them starts no action. Character formats come from the cursor with its selection,
// line formats from the block the caret is in.
void RichTemplateEditor::showState()
{
    if (!m_document || !m_edit)
        return;
    const QTextCursor cursor = m_edit->textCursor();
    const ordered_json common = RichTemplateCodec::commonInline(cursor);
    const RichSpan style = RichTemplate::spanStyle(common, m_size);
    // Without a font or size in the common style, the button falls back to its general caption.
    if (m_fontButton)
        m_fontButton->setText(style.font ? *style.font : QStringLiteral("Schrift"));
    if (m_sizeButton)
        m_sizeButton->setText(style.size ? sizeText(*style.size) : QStringLiteral("Grösse"));
    const auto check = [this](const QString& name, bool on) {
        if (auto* button = findChild<QToolButton*>(QStringLiteral("templates.tool.") + name))
            button->setChecked(on);
    };
    check(QStringLiteral("bold"), style.bold);
    check(QStringLiteral("italic"), style.italic);
    check(QStringLiteral("underline"), style.underline);
    check(QStringLiteral("strike"), style.strike);
    const RichLine line = RichTemplate::lineStyle(RichTemplateCodec::lineAttributes(cursor.block()));
    for (const char* name : {"left", "center", "right", "justify"})
        check(QString::fromLatin1(name), line.align == QLatin1String(name));
    check(QStringLiteral("ordered"), line.list == u"ordered");
    // A list of a kind other than "ordered" is shown as a bullet list, so exactly one of the two
    // buttons is checked whenever the line has a list.
    check(QStringLiteral("bullet"), !line.list.isEmpty() && line.list != u"ordered");
}
