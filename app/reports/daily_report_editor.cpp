/*
 * Edits one daily report in a modal dialog and hands the stored result to its creator through the
 * saved signal. The opened report stays unchanged in m_report, while working copies of status,
 * times, staff entries and photo paths take the edits and the text fields hold their own content;
 * edited() merges both into a new report. A change to a list updates the member first and then
 * rebuilds its widgets. Companies, earlier reports, photo copies and the save itself run as jobs
 * whose callbacks return to the dialog and emit settled or saved. While a save runs, m_busy blocks
 * editing and closing.
 */
#include "reports/daily_report_editor.h"

#include "core/data/site_records/company_directory_repository.h"
#include "core/data/site_records/daily_report_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/platform/file_dialog_service.h"
#include "core/reports/daily_report_photos.h"
#include "core/reports/daily_report_rules.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_task.h"
#include "reports/daily_reports_page.h"

#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Both tile measures are logical pixels. PhotoTile multiplies them by the device pixel ratio
// before decoding, so a ratio of 1.5 asks for a picture of 240 x 177 pixels.
constexpr int tileWidth = 160;
constexpr int tileHeight = 118;
// Larger pictures are not decoded for a tile.
constexpr qint64 tileMaxPixels = 120'000'000;

void editorStyle(QLabel* label, double px, int weight, const ZarnColor& color)
{
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
}

QLabel* editorLabel(const QString& text, double px, int weight, const ZarnColor& color, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    editorStyle(label, px, weight, color);
    return label;
}

QLabel* sectionTitle(const QString& text)
{
    return editorLabel(text, 14, 700, zarn().text);
}

// A bordered one-line placeholder.
QLabel* emptyInline(const QString& text, const QString& name)
{
    const ZarnThemeTokens& t = zarn();
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setFont(zarnFont(12.5));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: 1px dashed %2; "
                                        "border-radius: 8px; padding: 10px 12px;")
                             .arg(css(t.textMuted), css(t.border)));
    return label;
}

// A card frame in the theme's surface with a border.
QFrame* editorCard(const QString& name)
{
    // Colours are read from the theme when the card is made and become fixed text in its style
    // sheet, so a card takes on other colours only by being built again.
    const ZarnThemeTokens& t = zarn();
    auto* card = new QFrame;
    card->setObjectName(name);
    // The selector names the card by its id because QLabel is a QFrame too: a plain QFrame rule
    // would also draw the border around the labels inside. Dots in the name are escaped, since in
    // a style sheet an unescaped dot begins a class selector and a name such as daily.entry.card.0
    // would not match.
    card->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
            .arg(QString(name).replace(QLatin1Char('.'), QStringLiteral("\\.")), css(t.surfaceAlt), css(t.border)));
    return card;
}

QLabel* editorIcon(const QString& name, int px, const QColor& color, QWidget* parent = nullptr)
{
    auto* icon = new QLabel(parent);
    // The pixmap is rendered for the label's own pixel ratio, while the fixed size below stays in
    // logical pixels.
    icon->setPixmap(ZarnIcons::pixmap(name, px, color, icon->devicePixelRatioF()));
    icon->setFixedSize(px, px);
    icon->setStyleSheet(QStringLiteral("background: transparent;"));
    return icon;
}

// A multi-line field of `minLines` to `maxLines` lines with its hint and control key.
QPlainTextEdit* editorText(const QString& name, const QString& text, const QString& hint, int minLines, int maxLines)
{
    auto* field = new QPlainTextEdit(text);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    // Tab leaves the field instead of inserting a tab character, so the dialog can be walked
    // through with the keyboard.
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    // Adds what surrounds the text lines: frame and document margin on both sides plus 8 spare
    // pixels. With a line spacing of 16, a frame width of 1 and a margin of 4 this is 18, so a
    // field of 4 to 8 lines is between 82 and 146 pixels high.
    const int frame = 2 * (field->frameWidth() + int(field->document()->documentMargin())) + 8;
    field->setMinimumHeight(minLines * line + frame);
    field->setMaximumHeight(maxLines * line + frame);
    return field;
}

QToolButton* editorIconButton(const QString& name, const QString& icon, const QString& tooltip)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setToolTip(tooltip);
    // The button shows an icon without text, so the tooltip also serves as the name that screen
    // readers announce.
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(18, 18));
    button->setIcon(ZarnIcons::icon(icon, 18, zarn().textMuted.toQColor()));
    return button;
}

// The picture scaled to cover the size (in device pixels), decoded at that size; none when the
// file is missing, unreadable or too large to decode.
QPixmap coverPicture(const QString& path, const QSize& size)
{
    QImageReader reader(path);
    // Applies the orientation stored in the picture. This happens after decoding, so the image
    // read below can have width and height swapped against reader.size().
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // A missing or unreadable file gives an invalid size and ends here before any decoding. The
    // product is formed in 64 bits because 50000 x 50000 would already overflow an int; a picture
    // of exactly 120,000,000 pixels is still accepted.
    if (!full.isValid() || qint64(full.width()) * full.height() > tileMaxPixels)
        return {};
    // Expanding keeps the proportions and lets one side exceed the target. For 4000 x 3000 and a
    // target of 160 x 118 the result is 160 x 120.
    const QSize scaled = full.scaled(size, Qt::KeepAspectRatioByExpanding);
    // The bound keeps the reader from enlarging small pictures: one of 80 x 60 is read as it is,
    // although covering the tile needs 160 x 120, and the smooth scaling below does the enlarging.
    reader.setScaledSize(scaled.boundedTo(full));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    // Scales a second time because the decoded image may be smaller than the target or turned by
    // its orientation. A 160 x 120 decode turned to 120 x 160 becomes 160 x 213 here and so covers
    // the width again.
    const QImage covered = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Cuts equal parts off both ends of the longer side. From 160 x 120 the crop starts at (0, 1),
    // from 160 x 213 at (0, 47), and both give 160 x 118.
    const QRect middle((covered.width() - size.width()) / 2, (covered.height() - size.height()) / 2, size.width(),
                       size.height());
    return QPixmap::fromImage(covered.copy(middle));
}

// A photo tile: the picture covering the tile with rounded corners, or the broken-image fallback
// with the file name; a round remove button at the top right and the name on a dark strip below.
class PhotoTile : public QWidget {
public:
    // Decodes the picture right here, so creating a tile costs a file read on the calling thread.
    // A null picture is no error: the tile then paints its fallback, and the remove button works
    // the same way in both cases.
    PhotoTile(const QString& path, QWidget* parent = nullptr)
        : QWidget(parent), m_name(DailyReportEditor::fileName(path))
    {
        setObjectName(QStringLiteral("daily.photo"));
        setToolTip(path);
        setFixedSize(tileWidth, tileHeight);
        const qreal ratio = devicePixelRatioF();
        m_picture = coverPicture(path, QSize(tileWidth, tileHeight) * ratio);
        // Tells Qt that the pixmap holds device pixels, so on a scaled display it keeps its full
        // sharpness at the logical tile size.
        m_picture.setDevicePixelRatio(ratio);
        remove = new QToolButton(this);
        remove->setObjectName(QStringLiteral("daily.photo.remove"));
        remove->setToolTip(QStringLiteral("Foto entfernen"));
        remove->setAccessibleName(QStringLiteral("Foto entfernen"));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setIcon(ZarnIcons::icon(QStringLiteral("close"), 14, Qt::white));
        remove->setIconSize(QSize(14, 14));
        remove->setFixedSize(24, 24);
        // Leaves 6 pixels to the top and right edges, which puts the button at x = 130. Its corner
        // radius of 12 is half of its side of 24 and makes it a circle.
        remove->move(tileWidth - 24 - 6, 6);
        remove->setStyleSheet(
            QStringLiteral("QToolButton { background: rgba(0,0,0,160); border: none; "
                           "border-radius: 12px; } QToolButton:hover { background: rgba(0,0,0,210); }"));
    }

    bool decoded() const { return !m_picture.isNull(); }
    // Public so that rebuildPhotos can connect it. The tile itself knows nothing of the photo
    // list; as the tile's child, the button is deleted with it.
    QToolButton* remove = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& t = zarn();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The clip comes before any drawing because the picture, the fallback background and the
        // name strip are plain rectangles that get their round corners from it.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        p.setClipPath(clip);
        const QFont small = zarnFont(11);
        const QFontMetrics metrics(small);
        if (decoded()) {
            p.drawPixmap(rect(), m_picture);
        } else {
            p.fillRect(rect(), t.surfaceAlt.toQColor());
            ZarnIcons::icon(QStringLiteral("broken_image"), 28, t.textMuted.toQColor())
                .paint(&p, QRect((width() - 28) / 2, 18, 28, 28), Qt::AlignCenter);
            p.setPen(t.textMuted.toQColor());
            p.setFont(small);
            // Leaves room for two lines below the icon, which ends at y = 46. Wrapping anywhere is
            // needed because file names often have no spaces to break at.
            p.drawText(QRect(10, 50, width() - 20, 2 * metrics.height()), Qt::AlignHCenter | Qt::TextWrapAnywhere,
                       m_name);
        }
        // The strip is laid over the bottom edge after the picture or fallback, so the name stays
        // readable on bright photos. Its height follows the font, with 8 pixels added.
        const QRect strip(0, height() - metrics.height() - 8, width(), metrics.height() + 8);
        p.fillRect(strip, QColor(0, 0, 0, 150));
        p.setPen(Qt::white);
        p.setFont(small);
        // The text is inset by 8 pixels on each side, which is why the elided width is the strip's
        // width less 16. Eliding in the middle keeps the start of the name and its extension
        // visible.
        p.drawText(strip.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(m_name, Qt::ElideMiddle, strip.width() - 16));
    }

private:
    QString m_name;
    QPixmap m_picture;
};

} // namespace

// Must be created with new, since closing deletes the dialog. The title and the working copies are
// set before build(), which reads them to fill the widgets; m_report is kept as opened, as the
// base for edited() and for the search for an earlier report.
DailyReportEditor::DailyReportEditor(DailyReport report, ReportProject project, ReportMessages messages,
                                     QWidget* parent)
    : QDialog(parent), m_report(std::move(report)), m_project(std::move(project)), m_messages(std::move(messages))
{
    setObjectName(QStringLiteral("daily.editor"));
    setWindowTitle(QStringLiteral("Tagesbericht ") + ZarnFormat::date(m_report.reportDate));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    m_status = m_report.status;
    m_workStart = m_report.workStart;
    m_workEnd = m_report.workEnd;
    m_entries = m_report.workforceEntries;
    m_photos = m_report.photoPaths;
    build();
}

// Splits at both kinds of slash, so paths of either platform style work wherever the program runs:
// C:\fotos\a.jpg gives a.jpg. The split has at least one part even for an empty path, so last() is
// valid; a path ending in a slash gives an empty name.
QString DailyReportEditor::fileName(const QString& path)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]+"));
    return path.split(separators).last();
}

// Creates the widgets once, from top to bottom. The entry list, staff box, totals and photo area
// start empty and are filled by the two rebuild calls at the end, which need all four to exist.
void DailyReportEditor::build()
{
    const ZarnThemeTokens& t = zarn();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    QLabel* title = nullptr;
    QHBoxLayout* head = ZarnForm::dialogHead(
        ZarnIcons::pixmap(QStringLiteral("description"), 24, t.accent.toQColor(), devicePixelRatioF()), windowTitle(),
        this, &title);
    title->setObjectName(QStringLiteral("daily.editor.title"));
    // Kept because refreshStatus later swaps the pill inside this layout.
    m_head = head;
    head->addStretch(1);
    column->addLayout(head);
    m_pill = DailyReportsPage::statusBadge(m_status, this);
    m_pill->setObjectName(QStringLiteral("daily.status.pill"));
    head->addWidget(m_pill);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("daily.editor.content"));
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 12, 0);
    body->setSpacing(12);
    body->addWidget(weatherBlock());

    // Closed selects the second choice and any other status the first. A stored status of another
    // wording is then put in front as a third choice and selected, so opening and saving the
    // report does not change it.
    m_statusField =
        ZarnForm::choiceField(QStringLiteral("daily.status"), {DailyReportRules::draft, DailyReportRules::closed},
                              m_status == DailyReportRules::closed ? 1 : 0, content);
    if (m_status != DailyReportRules::draft && m_status != DailyReportRules::closed) {
        // A stored status of another wording stays until another is chosen.
        m_statusField->insertItem(0, m_status);
        m_statusField->setCurrentIndex(0);
    }
    m_statusField->setFixedHeight(36);
    // Connected after the initial selection, so setting up the field does not trigger a refresh.
    // From here on m_status follows the choice, and edited() reads the member, not the field.
    connect(m_statusField, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        m_status = text;
        refreshStatus();
    });
    // Building this row also sets m_startField and m_endField through the pointers passed to
    // timeField, so refreshTimes can run only after it.
    body->addLayout(ZarnForm::formRow(
        {{ZarnForm::labelled(QStringLiteral("Status"), m_statusField, content), 1},
         {timeField(QStringLiteral("Arbeitsbeginn"), QStringLiteral("daily.start"), &m_startField), 1},
         {timeField(QStringLiteral("Arbeitsende"), QStringLiteral("daily.end"), &m_endField), 1}}));
    refreshTimes();

    body->addSpacing(4);
    body->addWidget(sectionTitle(QStringLiteral("Ausgeführte Arbeiten")));
    m_work = editorText(QStringLiteral("daily.work"), m_report.workPerformed,
                        QStringLiteral("Welche Arbeiten wurden heute ausgeführt?"), 4, 8);
    body->addWidget(m_work);

    body->addSpacing(4);
    auto* staffHead = new QHBoxLayout;
    staffHead->addWidget(sectionTitle(QStringLiteral("Firmen & Personal")), 1);
    QPushButton* previous = ZarnForm::button(QStringLiteral("daily.previous"), QStringLiteral("Vom letzten Bericht"),
                                             QStringLiteral("text"), QStringLiteral("history"), content);
    QPushButton* addCompany = ZarnForm::button(QStringLiteral("daily.addCompany"), QStringLiteral("Firma hinzufügen"),
                                               QStringLiteral("text"), QStringLiteral("add"), content);
    connect(previous, &QPushButton::clicked, this, &DailyReportEditor::copyPrevious);
    connect(addCompany, &QPushButton::clicked, this, &DailyReportEditor::addEntry);
    staffHead->addWidget(previous);
    staffHead->addWidget(addCompany);
    body->addLayout(staffHead);
    m_entryList = new QVBoxLayout;
    m_entryList->setSpacing(8);
    body->addLayout(m_entryList);
    // The field is created and stored in m_staff within the call, and m_staffBox holds it together
    // with its label, so hiding the box hides both. The text is still part of the report while
    // hidden.
    m_staffBox = ZarnForm::labelled(
        QStringLiteral("Bisherige Personal-/Firmenangabe"),
        m_staff = editorText(QStringLiteral("daily.workforce"), m_report.workforce, {}, 2, 4), content);
    body->addWidget(m_staffBox);
    m_totals = editorLabel({}, 12.5, 600, t.text, content);
    m_totals->setObjectName(QStringLiteral("daily.totals"));
    body->addWidget(m_totals);

    body->addSpacing(4);
    auto* photoHead = new QHBoxLayout;
    photoHead->addWidget(sectionTitle(QStringLiteral("Baustellenfotos")), 1);
    QPushButton* addPhotos = ZarnForm::button(QStringLiteral("daily.addPhotos"), QStringLiteral("Fotos hinzufügen"),
                                              QStringLiteral("text"), QStringLiteral("add_a_photo"), content);
    connect(addPhotos, &QPushButton::clicked, this, &DailyReportEditor::addPhotos);
    photoHead->addWidget(addPhotos);
    body->addLayout(photoHead);
    m_photoArea = new QWidget(content);
    m_photoArea->setObjectName(QStringLiteral("daily.photos"));
    // The layout installs itself on the photo area through its parent argument, so no variable is
    // kept; rebuildPhotos fetches it again with layout().
    new ZarnFlowLayout(8, Qt::AlignLeft, m_photoArea);
    m_photoArea->layout()->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_photoArea);

    body->addSpacing(4);
    body->addWidget(sectionTitle(QStringLiteral("Besondere Vorkommnisse / Behinderungen")));
    m_incidents =
        editorText(QStringLiteral("daily.incidents"), m_report.incidents,
                   QStringLiteral("z. B. Stillstand, Lieferverzug, Behinderung, Unfall, Zusatzanweisung"), 3, 6);
    body->addWidget(m_incidents);
    body->addSpacing(4);
    body->addWidget(sectionTitle(QStringLiteral("Notizen")));
    m_notes = editorText(QStringLiteral("daily.notes"), m_report.notes,
                         QStringLiteral("Weitere Informationen zum Bautag"), 3, 6);
    body->addWidget(m_notes);
    body->addStretch(1);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("daily.editor.scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->setWidget(content);
    // Takes the height from the top-level window behind the dialog, or 900 without a parent. The
    // scroll area gets a share of it but at least 240 pixels, so a share of 200 becomes 240. The
    // size is fixed once and does not follow later changes of that window.
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const int windowHeight = window ? window->height() : 900;
    m_scroll->setFixedSize(contentWidth, std::max(240, int(std::lround(windowHeight * contentHeightShare))));
    column->addWidget(m_scroll, 1);

    // Placed below the scroll area, so a failed save is visible wherever the form is scrolled to.
    // It takes no space while hidden.
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("daily.editor.error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(t.danger)));
    m_error->hide();
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel =
        ZarnForm::button(QStringLiteral("daily.cancel"), QStringLiteral("Abbrechen"), QStringLiteral("text"), {}, this);
    QPushButton* store = ZarnForm::button(QStringLiteral("daily.save"), QStringLiteral("Speichern"),
                                          QStringLiteral("outlined"), QStringLiteral("save"), this);
    QPushButton* storePdf = ZarnForm::button(QStringLiteral("daily.savePdf"), QStringLiteral("Speichern und PDF"),
                                             QStringLiteral("filled"), QStringLiteral("picture_as_pdf"), this);
    // Goes through the overridden reject, so cancelling obeys the same rule as Escape.
    connect(cancel, &QPushButton::clicked, this, &DailyReportEditor::reject);
    connect(store, &QPushButton::clicked, this, [this] { save(false); });
    connect(storePdf, &QPushButton::clicked, this, [this] { save(true); });
    // The list lets setBusy disable the buttons together; they sit outside the scroll area and
    // would otherwise stay active during a save.
    m_actions = {cancel, store, storePdf};
    for (QPushButton* button : m_actions)
        buttons->addWidget(button);
    column->addLayout(buttons);

    // Sets the first visibility of the staff box and totals as well as the cards, so it is needed
    // for an empty list too.
    rebuildEntries();
    rebuildPhotos();
    m_work->setFocus();
}

QWidget* DailyReportEditor::weatherBlock()
{
    const ZarnThemeTokens& t = zarn();
    QFrame* card = editorCard(QStringLiteral("daily.weather"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    // Without a weather record the card shows just a notice. The early return also guarantees that
    // m_report.weather has a value where it is dereferenced below.
    if (!m_report.weather) {
        row->addWidget(editorIcon(QStringLiteral("cloud_off"), 22, t.textMuted.toQColor()));
        row->addWidget(
            editorLabel(QStringLiteral("Kein Wetterdatensatz für diesen Tag verfügbar."), 12.5, 400, t.textMuted), 1);
        return card;
    }
    row->addWidget(editorIcon(QStringLiteral("cloud"), 26, t.accent.toQColor()), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(editorLabel(QStringLiteral("Gespeichertes Projektwetter"), 13, 700, t.text));
    QLabel* line = editorLabel(DailyReportRules::weatherLine(m_report.weather), 12.5, 400, t.text);
    line->setObjectName(QStringLiteral("daily.weather.line"));
    texts->addWidget(line);
    const ordered_json& weather = *m_report.weather;
    // A value that cannot be read counts as empty text, so a missing model leaves the place
    // followed by the separator.
    const QString place = ZarnJson::readOptString(weather, "resolvedLocation").value_or(QString()) +
                          QStringLiteral(" · ") + ZarnJson::readOptString(weather, "model").value_or(QString());
    texts->addWidget(editorLabel(place, 11.5, 400, t.textMuted));
    row->addLayout(texts, 1);
    return card;
}

// Returns the labelled field for the layout and hands the button itself out through `field`,
// because refreshTimes needs it to show the time.
QWidget* DailyReportEditor::timeField(const QString& label, const QString& name, QPushButton** field)
{
    const ZarnThemeTokens& t = zarn();
    auto* button = new QPushButton;
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    // Keeps the button from becoming the dialog's default, so Enter pressed elsewhere does not
    // open the time picker.
    button->setAutoDefault(false);
    button->setFixedHeight(36);
    button->setIcon(ZarnIcons::icon(QStringLiteral("schedule"), 18, t.textMuted.toQColor()));
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 10px; background: %1; "
                                         "border: 1px solid %2; border-radius: 8px; color: %3; }")
                              .arg(css(t.surface), css(t.border), css(t.text)));
    // The object name decides which time the button edits: daily.start means the start, anything
    // else the end. Renaming the control therefore changes its behaviour.
    const bool start = name == QLatin1String("daily.start");
    connect(button, &QPushButton::clicked, this, [this, start] { pickTime(start); });
    *field = button;
    return ZarnForm::labelled(label, button, this);
}

// Takes the same path as a click on the start button, including the busy check.
void DailyReportEditor::pickStart()
{
    pickTime(true);
}

void DailyReportEditor::pickEnd()
{
    pickTime(false);
}

// Shared by both times: the reference selects the member to read and write. A cancelled picker
// returns before the assignment, so the old time stays.
void DailyReportEditor::pickTime(bool start)
{
    if (m_busy)
        return;
    QString& value = start ? m_workStart : m_workEnd;
    const std::optional<QTime> chosen = ZarnDatePickers::instance()->pickTime(
        {.parent = this,
         .helpText = start ? QStringLiteral("Arbeitsbeginn") : QStringLiteral("Arbeitsende"),
         .initial = DailyReportRules::parseTime(value).value_or(QTime(7, 0)),
         .name = QStringLiteral("daily.timePicker")});
    if (!chosen)
        return;
    value = DailyReportRules::formatTime(*chosen);
    refreshTimes();
}

// The dash stands for an empty time on the button alone; the member stays empty and is saved that
// way.
void DailyReportEditor::refreshTimes()
{
    m_startField->setText(m_workStart.isEmpty() ? QStringLiteral("–") : m_workStart);
    m_endField->setText(m_workEnd.isEmpty() ? QStringLiteral("–") : m_workEnd);
}

// Builds a new pill for the changed status and puts it in the old one's place in the header.
void DailyReportEditor::refreshStatus()
{
    ZarnPill* pill = DailyReportsPage::statusBadge(m_status, this);
    // The new pill takes over the name, so lookups by object name still find it.
    pill->setObjectName(m_pill->objectName());
    // replaceWidget gives back the old layout item, which the caller must delete. That does not
    // delete the widget it held, so the old pill is deleted separately.
    delete m_head->replaceWidget(m_pill, pill);
    delete m_pill;
    m_pill = pill;
}

// The old free text is shown only while no structured entries exist. The test looks at the report
// as opened, so clearing the field does not hide it, and removing the last entry brings it back.
bool DailyReportEditor::legacyStaffShown() const
{
    return !m_report.workforce.trimmed().isEmpty() && m_entries.isEmpty();
}

// Must follow each change to m_entries. Cards and their handlers carry list positions: after entry
// 1 of three is removed, the former entry 2 is at position 1, and rebuilding gives its buttons
// that number.
void DailyReportEditor::rebuildEntries()
{
    const ZarnThemeTokens& t = zarn();
    // takeAt hands over the layout item but leaves the widget with its parent, so both need
    // deleting.
    while (QLayoutItem* item = m_entryList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_entries.isEmpty())
        m_entryList->addWidget(emptyInline(QStringLiteral("Noch keine Firma / Mannschaft erfasst."),
                                           QStringLiteral("daily.entries.empty")));
    for (int i = 0; i < m_entries.size(); ++i) {
        const DailyReportWorkforceEntry& entry = m_entries[i];
        QFrame* card = editorCard(QStringLiteral("daily.entry.card.%1").arg(i));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 8, 10);
        row->setSpacing(12);
        row->addWidget(editorIcon(QStringLiteral("business"), 22, t.accent.toQColor()), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(editorLabel(entry.company, 13, 700, t.text));
        QLabel* line = editorLabel(DailyReportRules::workforceLine(entry), 12, 400, t.textMuted);
        line->setObjectName(QStringLiteral("daily.entry.line"));
        texts->addWidget(line);
        if (!entry.note.isEmpty()) {
            QLabel* note = editorLabel(entry.note, 12, 400, t.text);
            note->setWordWrap(true);
            texts->addWidget(note);
        }
        row->addLayout(texts, 1);
        QToolButton* edit = editorIconButton(QStringLiteral("daily.entry.edit.%1").arg(i), QStringLiteral("edit"),
                                             QStringLiteral("Bearbeiten"));
        QToolButton* remove = editorIconButton(QStringLiteral("daily.entry.remove.%1").arg(i),
                                               QStringLiteral("delete_outline"), QStringLiteral("Entfernen"));
        // The position is captured by value, because the loop variable is gone when the click
        // comes.
        connect(edit, &QToolButton::clicked, this, [this, i] { editEntry(i); });
        connect(remove, &QToolButton::clicked, this, [this, i] { removeEntry(i); });
        row->addWidget(edit, 0, Qt::AlignTop);
        row->addWidget(remove, 0, Qt::AlignTop);
        m_entryList->addWidget(card);
    }
    // Staff box and totals depend on whether the list is empty, so they are updated here, where
    // each change to the entries ends up.
    m_staffBox->setVisible(legacyStaffShown());
    m_totals->setVisible(!m_entries.isEmpty());
    m_totals->setText(DailyReportRules::totalsLine(m_entries));
}

// Makes all tiles anew from m_photos, which also decodes each picture again. The order of the
// tiles is the order of the paths in the report.
void DailyReportEditor::rebuildPhotos()
{
    QLayout* flow = m_photoArea->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_photos.isEmpty())
        flow->addWidget(
            emptyInline(QStringLiteral("Noch keine Fotos angehängt."), QStringLiteral("daily.photos.empty")));
    for (const QString& path : m_photos) {
        auto* tile = new PhotoTile(path, m_photoArea);
        // Tiles identify their photo by a copy of its path instead of a position, so the handler
        // does not depend on the order of the list.
        connect(tile->remove, &QToolButton::clicked, this, [this, path] { removePhoto(path); });
        flow->addWidget(tile);
    }
}

// The index -1 lies outside the list, which editEntry turns into "no entry" and so into adding a
// new one.
void DailyReportEditor::addEntry()
{
    editEntry(-1);
}

// Loads the project's companies for the completion first and opens the entry dialog from the
// callback, on success and on failure alike. It therefore returns before that dialog is shown.
void DailyReportEditor::editEntry(int index)
{
    if (m_busy)
        return;
    const std::optional<int> at = index >= 0 && index < m_entries.size() ? std::optional(index) : std::nullopt;
    // The job gets its own copy of the id and does not touch the dialog's members.
    const QString projectId = m_project.id;
    // Any failure leaves the completion empty; free names are still taken.
    ZarnAsync::run(
        this, [projectId] { return CompanyDirectoryRepository().projectCompanies(projectId); },
        [this, at](QList<ProjectCompany> companies) {
            showEntryDialog(at, DailyReportRules::companyTrades(companies));
        },
        [this, at](std::exception_ptr) { showEntryDialog(at, {}); });
}

// An index is checked again here because the list may have become shorter while the companies were
// loading; an index past the end is then treated as a new entry.
void DailyReportEditor::showEntryDialog(std::optional<int> index, const QMap<QString, QString>& companies)
{
    // A copy of the entry, so the field values do not depend on the list staying as it is.
    const std::optional<DailyReportWorkforceEntry> existing =
        index && *index < m_entries.size() ? std::optional(m_entries[*index]) : std::nullopt;
    const ZarnDialogFrame frame = ZarnDialogFrame::make(
        this, QStringLiteral("daily.entry"), QStringLiteral("business"), zarn().accent.toQColor(),
        existing ? QStringLiteral("Firma / Personal bearbeiten") : QStringLiteral("Firma / Personal hinzufügen"), 520);
    QDialog* dialog = frame.dialog;
    QLineEdit* company = ZarnForm::lineField(QStringLiteral("daily.company"), existing ? existing->company : QString(),
                                             QStringLiteral("aus dem Adressbuch oder frei"), dialog);
    auto* completer =
        new QCompleter(new QStringListModel(DailyReportRules::companyChoices(companies, {}), dialog), dialog);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Matches the typed text anywhere in a name and in either case, so "bau" also finds "Hochbau".
    // The completer only suggests; other names can be entered freely.
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    company->setCompleter(completer);
    QLineEdit* trade =
        ZarnForm::lineField(QStringLiteral("daily.trade"), existing ? existing->trade : QString(), {}, dialog);
    QLineEdit* persons =
        ZarnForm::lineField(QStringLiteral("daily.persons"),
                            existing ? QString::number(existing->workers) : QStringLiteral("1"), {}, dialog);
    persons->setInputMethodHints(Qt::ImhDigitsOnly);
    QLineEdit* hours =
        ZarnForm::lineField(QStringLiteral("daily.hours"),
                            existing ? ZarnFormat::compact(existing->hours, 1) : QStringLiteral("8"), {}, dialog);
    hours->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QPlainTextEdit* note = editorText(QStringLiteral("daily.note"), existing ? existing->note : QString(), {}, 2, 3);
    // Choosing a suggestion fills in the company's trade only while that field is blank, so a
    // trade already typed is kept. An unknown name gives an empty text.
    connect(completer, qOverload<const QString&>(&QCompleter::activated), dialog,
            [companies, trade](const QString& name) {
                if (trade->text().trimmed().isEmpty())
                    trade->setText(companies.value(name));
            });
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Firma *"), company, dialog));
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Gewerk / Tätigkeit"), trade, dialog));
    frame.content->addLayout(
        ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Personen"), persons, dialog), 1},
                           {ZarnForm::labelled(QStringLiteral("Std. je Person"), hours, dialog), 1}}));
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Bemerkung"), note, dialog));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("daily.entry.cancel"), QStringLiteral("text"));
    QPushButton* take =
        frame.addButton(QStringLiteral("Übernehmen"), QStringLiteral("daily.entry.ok"), QStringLiteral("filled"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(take, &QPushButton::clicked, this, [this, dialog, index, company, trade, persons, hours, note] {
        // entryOf turns the raw texts into an entry. If it returns none, the handler stops and the
        // dialog stays open with the input kept.
        const std::optional<DailyReportWorkforceEntry> entry = DailyReportRules::entryOf(
            company->text(), trade->text(), persons->text(), hours->text(), note->toPlainText());
        if (!entry)
            return;
        // The index is tested once more at the moment of writing. If the position no longer
        // exists, the entry is appended, so the input is not lost.
        if (index && *index < m_entries.size())
            m_entries[*index] = *entry;
        else
            m_entries << *entry;
        dialog->accept();
        rebuildEntries();
    });
    frame.open();
    company->setFocus();
    // Marks the end of the loading that editEntry began, with the entry dialog set up; it does not
    // mean that an entry was taken.
    emit settled();
}

void DailyReportEditor::removeEntry(int index)
{
    if (m_busy || index < 0 || index >= m_entries.size())
        return;
    m_entries.removeAt(index);
    rebuildEntries();
}

// Brings staff entries of an earlier report into this one. Existing entries are passed to the
// merge along with the earlier ones, and the result stays in the dialog until the report is saved.
void DailyReportEditor::copyPrevious()
{
    if (m_busy)
        return;
    const QString projectId = m_project.id;
    ZarnAsync::run(
        this, [projectId] { return DailyReportRepository().listForProject(projectId); },
        [this](QList<DailyReport> reports) {
            // The search gets the report as opened, not the edited state. When it finds nothing,
            // m_entries stays as it was and the user gets a message.
            const std::optional<DailyReport> previous = DailyReportRules::previousWithWorkforce(reports, m_report);
            if (!previous)
                m_messages.show(QStringLiteral("Kein früherer Bericht mit Personal vorhanden."), 4000);
            else
                m_entries = DailyReportRules::withEntriesOf(m_entries, previous->workforceEntries);
            rebuildEntries();
            emit settled();
        },
        [this](std::exception_ptr error) {
            ZarnFailure::report(QStringLiteral("Früheren Bericht laden"), error);
            m_messages.show(QStringLiteral("Früherer Bericht konnte nicht geladen werden: ") +
                            ZarnFailure::message(error));
            emit settled();
        });
}

// Copies the picked files into the data directory right away, before any save; the report gets
// their new paths through edited().
void DailyReportEditor::addPhotos()
{
    if (m_busy)
        return;
    FileDialogRequest request;
    request.allowedExtensions = {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                 QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("bmp")};
    request.fileType = QStringLiteral("Bilder");
    request.parent = this;
    const std::optional<QStringList> picked = FileDialogService::instance()->pickFiles(request);
    if (!picked || picked->isEmpty())
        return;
    // A project without a number is labelled by its id, so the storage label does not depend on
    // the number being filled in.
    const QString label = m_project.number.isEmpty() ? m_project.id : m_project.number;
    // Directory, day and label are fetched before the job starts, so the job works on captured
    // values and needs neither the dialog nor the database object.
    const QString dataDirectory = ZarnDatabase::instance().dataDirectory();
    const QDate day = m_report.reportDate.date();
    // One job copies the photos one after the other.
    ZarnTask::run(
        this,
        [paths = *picked, day, label, dataDirectory] {
            return DailyReportPhotos::storeAll(paths, day, label, dataDirectory);
        },
        [this](QStringList kept) {
            // Paths already in the list are skipped, so a photo stored under the same path twice
            // gets one tile.
            for (const QString& path : kept)
                if (!m_photos.contains(path))
                    m_photos << path;
            rebuildPhotos();
            emit settled();
        },
        [this](std::exception_ptr error) {
            ZarnFailure::report(QStringLiteral("Fotos übernehmen"), error);
            emit settled();
        });
}

// Takes the path off the list without touching the file. removeAll also covers a stored report
// that names the same path more than once.
void DailyReportEditor::removePhoto(const QString& path)
{
    if (m_busy)
        return;
    m_photos.removeAll(path);
    rebuildPhotos();
}

// Builds the report from the current input without changing m_report, so it can be called at any
// time after build().
DailyReport DailyReportEditor::edited() const
{
    DailyReportChanges changes;
    changes.status = m_status;
    changes.workStart = m_workStart;
    changes.workEnd = m_workEnd;
    changes.workPerformed = m_work->toPlainText().trimmed();
    // Read even while the staff box is hidden, so the old free text survives when structured
    // entries replace it on screen.
    changes.workforce = m_staff->toPlainText().trimmed();
    changes.incidents = m_incidents->toPlainText().trimmed();
    changes.notes = m_notes->toPlainText().trimmed();
    changes.workforceEntries = m_entries;
    changes.photoPaths = m_photos;
    return m_report.copyWith(changes);
}

// Stores a snapshot of the input and, on success, closes the dialog. The pdf flag is merely passed
// on with the saved signal; making the PDF is up to the receiver.
void DailyReportEditor::save(bool pdf)
{
    if (m_busy)
        return;
    // The snapshot is taken before the job starts and captured by value, so the report stored and
    // the one sent with the signal are the same.
    const DailyReport report = edited();
    setBusy(true);
    m_error->hide();
    ZarnAsync::run(
        this,
        [report] {
            DailyReportRepository().save(report);
            return report;
        },
        [this, pdf](DailyReport stored) {
            setBusy(false);
            // Emitted before accept(), because closing sets off the deletion of the dialog.
            // Success sends saved and not settled.
            emit saved(stored, pdf);
            accept();
        },
        [this](std::exception_ptr error) {
            // Unlocks the form first, so after a failure the input is still there and can be
            // corrected or saved again.
            setBusy(false);
            ZarnFailure::report(QStringLiteral("Tagesbericht speichern"), error);
            m_error->setText(QStringLiteral("Speichern nicht möglich: ") + ZarnFailure::message(error));
            m_error->show();
            emit settled();
        });
}

// Disabling the scroll area also disables the fields and buttons within it. The flag is needed
// besides, because the editing methods and reject can be reached without those buttons.
void DailyReportEditor::setBusy(bool busy)
{
    m_busy = busy;
    m_scroll->setEnabled(!busy);
    for (QPushButton* button : m_actions)
        button->setEnabled(!busy);
}

// Escape and the window's close button arrive here too, since QDialog routes both through reject.
// Returning without the base call leaves the dialog open, so the callbacks of a running save still
// find it.
void DailyReportEditor::reject()
{
    // A save under way finishes first.
    if (m_busy)
        return;
    QDialog::reject();
}
