/*
 * Shows the appearance settings and applies a choice at once. A click on a card, swatch or chip
 * copies the current appearance with one field changed and hands it to set(), which passes it to
 * the controller or, without one, keeps it in m_fallback. refresh() then writes the marks on the
 * controls, reached through the controller's changed signal or called directly. The build methods
 * must run first, since they fill the lists refresh() walks and create the hex field the
 * constructor writes to. Font and size chips are matched to their choices by index.
 */
#include "settings/appearance_page.h"

#include "core/theme/theme_controller.h"
#include "core/theme/window_backdrop_windows.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "settings/theme_miniature_painter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Inset of a style card's content in pixels. textHeight(), sizeHint() and paintEvent() all count
// with it, so the measured and the painted layout agree.
constexpr int cardPad = 10;

// The colour is read from the theme when the label is made and written into its style sheet as a
// fixed value.
QLabel* mutedLabel(const QString& text, double size)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(zarnFont(size, 400));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    return label;
}

// The font has to be part of the sheet because a font given there takes precedence over setFont().
// All six values go in through one arg() call, which replaces them in a single pass, so a percent
// sign inside fontCss is not taken for a placeholder. %6 stands twice: a checked chip has its text
// and its border in the accent colour.
QString chipSheet(const QString& fontCss)
{
    const ZarnThemeTokens& t = zarn();
    return QStringLiteral("QPushButton { %1 border-radius: 8px; padding: 5px 12px; background: %2; color: %3;"
                          " border: 1px solid %4; }"
                          "QPushButton:checked { background: %5; color: %6; border: 1px solid %6; }")
        .arg(fontCss, css(t.surface), css(t.text), css(t.border), css(t.accentSoft), css(t.accent));
}

QPushButton* chip(const QString& name, const QString& text, const QString& fontCss)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setCheckable(true);
    // Selecting the chip that is already selected sets it again; the controller decides the mark.
    button->setAutoExclusive(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(chipSheet(fontCss));
    return button;
}

// Writes a font as style sheet properties, with the families in order of preference. The quotes
// keep a name with a space, such as "Segoe UI", together as one family.
QString fontCss(const QFont& font, const QStringList& families)
{
    QStringList quoted;
    for (const QString& family : families)
        quoted.append(QLatin1Char('"') + family + QLatin1Char('"'));
    // A font set in pixels reports a point size of -1, so its size is converted at 96 dpi, where a
    // pixel is 0.75 points: 16 px gives "12.00pt".
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    return QStringLiteral("font-family: %1; font-size: %2pt; font-weight: %3;")
        .arg(quoted.join(QStringLiteral(", ")), QString::number(points, 'f', 2))
        .arg(font.weight());
}

} // namespace

// ---- style card

AppearanceStyleCard::AppearanceStyleCard(ZarnThemeStyle style, QWidget* parent)
    : QAbstractButton(parent), m_style(style)
{
    // The stored name of the style keeps the object name independent of the German title shown on
    // the card.
    setObjectName(QStringLiteral("appearance.style.") + storedName(style));
    setText(AppearancePage::cardTitle(style));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Fixed in both directions, so a layout gives the card exactly its sizeHint(), for which the
    // painting is laid out.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The accent counts for cards that are not current too, because their miniatures are painted in
// it. The early return saves a repaint when neither value changes.
void AppearanceStyleCard::setState(bool current, quint32 accent)
{
    if (current == m_current && accent == m_accent)
        return;
    m_current = current;
    m_accent = accent;
    update();
}

// Height of the title line, a gap of 4 and the description wrapped to the inner width. The fonts
// must be the ones paintEvent() draws with, or the description could wrap into more lines than the
// card has room for.
int AppearanceStyleCard::textHeight() const
{
    const int inner = cardWidth - 2 * cardPad;
    const QFontMetrics title(zarnFont(12.5, 700));
    const QFontMetrics description(zarnFont(9.5, 400));
    // The 1000 is only a generous height for the measuring; the rectangle returned is as high as
    // the wrapped lines need.
    const QRect text =
        description.boundingRect(QRect(0, 0, inner, 1000), Qt::TextWordWrap, AppearancePage::cardDescription(m_style));
    return title.height() + 4 + text.height();
}

QSize AppearanceStyleCard::sizeHint() const
{
    // From top to bottom: inset, miniature, a gap of 8, the text block, inset. paintEvent() places
    // its parts by the same numbers, so a change here needs one there.
    return {cardWidth, cardPad + miniatureHeight + 8 + textHeight() + cardPad};
}

void AppearanceStyleCard::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = m_current ? 2.0 : 1.0;
    QPainterPath outline;
    // A pen paints half its width to each side of the path. Moving the path in by that half, 1 px
    // for the 2 px border of the current card, keeps the whole stroke inside the widget.
    outline.addRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 12, 12);
    p.fillPath(outline, t.surface.toQColor());
    p.setPen(QPen((m_current ? t.accent : t.border).toQColor(), border));
    p.drawPath(outline);

    const QRectF mini(cardPad, cardPad, width() - 2 * cardPad, miniatureHeight);
    switch (m_style) {
    case ZarnThemeStyle::light:
        ThemeMiniaturePainter::paint(p, mini, ZarnThemeFactory::tokens(m_style, ZarnBrightness::light, m_accent));
        break;
    // The glass miniature is painted with the light tokens whatever brightness is in force.
    case ZarnThemeStyle::glass:
        ThemeMiniaturePainter::paint(p, mini, ZarnThemeFactory::tokens(m_style, ZarnBrightness::light, m_accent));
        break;
    case ZarnThemeStyle::dark:
        ThemeMiniaturePainter::paint(p, mini, ZarnThemeFactory::tokens(m_style, ZarnBrightness::dark, m_accent));
        break;
    // Two miniatures side by side, light on the left and dark on the right, with a gap of 6
    // between them: in an area 206 wide each gets (206 - 6) / 2 = 100.
    case ZarnThemeStyle::system: {
        const double half = (mini.width() - 6) / 2;
        ThemeMiniaturePainter::paint(p, QRectF(mini.left(), mini.top(), half, mini.height()),
                                     ZarnThemeFactory::tokens(ZarnThemeStyle::light, ZarnBrightness::light, m_accent));
        ThemeMiniaturePainter::paint(p, QRectF(mini.right() - half, mini.top(), half, mini.height()),
                                     ZarnThemeFactory::tokens(ZarnThemeStyle::dark, ZarnBrightness::dark, m_accent));
        break;
    }
    }

    const QFont titleFont = zarnFont(12.5, 700);
    const QFontMetrics titleMetrics(titleFont);
    const double top = mini.bottom() + 8;
    const double radio = 14;
    // Centres the 14 px radio mark on the title line: with a line height of 18 it starts (18 - 14)
    // / 2 = 2 px below the top.
    const QRectF mark(cardPad, top + (titleMetrics.height() - radio) / 2, radio, radio);
    if (m_current) {
        p.setPen(QPen(t.accent.toQColor(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent.toQColor());
        // Moving in by 4 on all sides leaves a dot 14 - 8 = 6 px wide in the middle of the ring.
        p.drawEllipse(mark.adjusted(4, 4, -4, -4));
    } else {
        p.setPen(QPen(t.textMuted.toQColor(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mark.adjusted(1, 1, -1, -1));
    }
    // The mark ends at 10 + 14 = 24, so the title starts at 32. It gets the width up to the right
    // inset and is cut with an ellipsis if it is longer.
    const int titleLeft = int(mark.right()) + 8;
    const int titleWidth = width() - cardPad - titleLeft;
    p.setFont(titleFont);
    p.setPen(t.text.toQColor());
    p.drawText(QRect(titleLeft, int(top), titleWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(text(), Qt::ElideRight, titleWidth));
    p.setFont(zarnFont(9.5, 400));
    p.setPen(t.textMuted.toQColor());
    // The rectangle reaches past the lower edge of the card. That does no harm to the layout, as
    // the text is aligned to the top and sizeHint() has counted its wrapped height.
    p.drawText(QRect(cardPad, int(top) + titleMetrics.height() + 4, width() - 2 * cardPad, height()),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, AppearancePage::cardDescription(m_style));
}

// ---- swatch

AppearanceSwatchButton::AppearanceSwatchButton(const AppearanceSwatch& swatch, QWidget* parent)
    : QAbstractButton(parent), m_swatch(swatch)
{
    setObjectName(QStringLiteral("appearance.accent.") + swatch.name);
    setToolTip(swatch.name);
    setAccessibleName(swatch.name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

// Repaints on a real change only, so refresh() can call this for all swatches each time.
void AppearanceSwatchButton::setRinged(bool ringed)
{
    if (ringed == m_ringed)
        return;
    m_ringed = ringed;
    update();
}

void AppearanceSwatchButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter, diameter);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(m_swatch.argb));
    p.drawEllipse(circle);
    if (!m_ringed)
        return;
    // The ring's centre line lies half a pen width outside the circle, so the ring begins at the
    // circle's edge and covers none of the colour. It needs 2.5 px of room around the circle.
    const double ring = 2.5;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(zarn().text.toQColor(), ring));
    p.drawEllipse(circle.adjusted(-ring / 2, -ring / 2, ring / 2, ring / 2));
    // The tick is drawn by offsets from the centre, so it stays in the middle if the widget is
    // resized. It is white in all themes because it lies on the swatch's own colour, not on the
    // page.
    QPainterPath check;
    const QPointF c = circle.center();
    check.moveTo(c + QPointF(-7, 0));
    check.lineTo(c + QPointF(-2, 5));
    check.lineTo(c + QPointF(8, -6));
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(check);
}

// ---- page

const QList<AppearanceSwatch>& AppearancePage::swatches()
{
    // The alpha byte is FF throughout. refresh() compares the full 32-bit value with the accent,
    // so an entry with another alpha would not match the same colour typed as hex.
    static const QList<AppearanceSwatch> table{
        {QStringLiteral("Blau"), 0xFF1677D2},    {QStringLiteral("ZARN-Grün"), 0xFF2E7D4F},
        {QStringLiteral("Petrol"), 0xFF0F766E},  {QStringLiteral("Indigo"), 0xFF4F46E5},
        {QStringLiteral("Violett"), 0xFF7A3E9D}, {QStringLiteral("Orange"), 0xFFC2410C},
        {QStringLiteral("Rot"), 0xFFB91C1C},     {QStringLiteral("Graphit"), 0xFF475569},
    };
    return table;
}

const QList<double>& AppearancePage::sizeSteps()
{
    // Factors, not percentages: 1.1 is shown as "110 %". buildSizes() makes the chips in this
    // order and refresh() looks the steps up by the chip's index.
    static const QList<double> steps{0.9, 1.0, 1.1, 1.2, 1.3};
    return steps;
}

// The system style leaves the switch and takes the text after it, so a value outside the enum gets
// that text too. cardDescription() is built the same way.
QString AppearancePage::cardTitle(ZarnThemeStyle style)
{
    switch (style) {
    case ZarnThemeStyle::light:
        return QStringLiteral("Hell");
    case ZarnThemeStyle::dark:
        return QStringLiteral("Dunkel");
    case ZarnThemeStyle::glass:
        return QStringLiteral("Glas (Windows)");
    case ZarnThemeStyle::system:
        break;
    }
    return QStringLiteral("Wie Windows");
}

QString AppearancePage::cardDescription(ZarnThemeStyle style)
{
    switch (style) {
    case ZarnThemeStyle::light:
        return QStringLiteral("Klar und kontrastreich – fürs Büro und auf der Baustelle bei Tageslicht.");
    case ZarnThemeStyle::dark:
        return QStringLiteral("Schont die Augen am Abend; Titelleiste von Windows ebenfalls dunkel.");
    case ZarnThemeStyle::glass:
        return QStringLiteral("Durchscheinend wie Windows 11 (Mica) – Hell oder Dunkel folgt Windows.");
    case ZarnThemeStyle::system:
        break;
    }
    return QStringLiteral("Hell oder Dunkel wie in den Windows-Einstellungen.");
}

// Drops the alpha byte and pads with zeros to six digits, so a colour with a small red part keeps
// its length: 0xFF0F766E gives "#0F766E".
QString AppearancePage::hexOf(quint32 argb)
{
    return QStringLiteral("#%1").arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// Takes exactly six hex digits, with or without a "#", and blanks around them. "#1677D2" gives
// 0xFF1677D2, while the short form "#FFF" and an empty text give nullopt.
std::optional<quint32> AppearancePage::parseHex(const QString& text)
{
    QString rest = text.trimmed();
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.remove(hash, 1);
    static const QRegularExpression six(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    if (!six.match(rest).hasMatch())
        return std::nullopt;
    // The pattern has already ruled out anything toUInt() could fail on. The alpha byte is set to
    // opaque so that the result can equal a swatch's value.
    return 0xFF000000u | rest.toUInt(nullptr, 16);
}

// Chooses the hint by build number: below glassBuild it says that the glass colours appear without
// the translucent background.
QString AppearancePage::themeHint(int windowsBuild)
{
    if (windowsBuild < glassBuild)
        return QStringLiteral("Glas braucht Windows 11 – auf diesem PC werden die Glas-Farben ohne durchscheinenden "
                              "Hintergrund gezeigt.");
    return QStringLiteral("Glas nutzt den Mica-Effekt von Windows 11 – der Desktop scheint dezent durch.");
}

// Compares with a tolerance because the factors are doubles without an exact binary form. 0.01 is
// far below the distance of 0.1 between the steps, so at most one chip matches: 1.0999 selects
// 1.1, and 1.05 selects none.
bool AppearancePage::sizeSelected(double current, double step)
{
    return std::abs(current - step) < 0.01;
}

AppearancePage::AppearancePage(ZarnThemeController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("appearance.page"));
    const ZarnThemeTokens& t = zarn();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("palette"), 24, t.accent.toQColor(), devicePixelRatioF()));
    titleRow->addWidget(icon, 0, Qt::AlignVCenter);
    auto* title = new QLabel(QStringLiteral("Darstellung"));
    title->setFont(zarnFont(20, 800));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    titleRow->addWidget(title, 1, Qt::AlignVCenter);
    column->addLayout(titleRow);
    column->addSpacing(4);
    column->addWidget(mutedLabel(
        QStringLiteral("Gilt für diesen PC und wirkt sofort. Ausdrucke stellst du unter Vorlagen → Druckbild ein."),
        11.5));
    column->addSpacing(22);

    // The build calls create the controls and put them into the member lists; the code at the end
    // of the constructor relies on that.
    column->addWidget(section(QStringLiteral("Thema"), themeHint(WindowBackdrop::windowsBuild()), buildStyles()));
    column->addWidget(section(QStringLiteral("Akzentfarbe"),
                              QStringLiteral("Für Schaltflächen, Auswahl, Links und die markierte Seite in der "
                                             "Navigation."),
                              buildAccents()));
    column->addWidget(section(QStringLiteral("Schrift"),
                              QStringLiteral("Inter ist eingebaut; die anderen Schriften kommen von Windows."),
                              buildFonts()));
    column->addWidget(section(QStringLiteral("Grösse"),
                              QStringLiteral("Vergrössert Text und Bedienelemente – z. B. für grosse Bildschirme oder "
                                             "das Tablet auf der Baustelle."),
                              buildSizes()));
    column->addWidget(buildPreview());
    column->addSpacing(16);
    auto* resetButton =
        ZarnForm::button(QStringLiteral("appearance.reset"), QStringLiteral("Auf Standard zurücksetzen"),
                         QStringLiteral("text"), QStringLiteral("restart_alt"), nullptr);
    connect(resetButton, &QPushButton::clicked, this, &AppearancePage::reset);
    column->addWidget(resetButton, 0, Qt::AlignLeft);
    column->addStretch(1);

    // The hex field is filled once here and afterwards by a swatch click or reset(). refresh()
    // leaves it alone, so a change arriving from the controller does not overwrite what is being
    // typed.
    m_hex->setText(hexOf(current().accent));
    if (m_controller)
        connect(m_controller, &ZarnThemeController::changed, this, &AppearancePage::refresh);
    // Sets the first marks, as no changed signal has come yet.
    refresh();
}

// The one place that decides where the appearance is read from. Callers ask at the moment of use,
// so they build on the latest values.
ZarnAppearance AppearancePage::current() const
{
    return m_controller ? m_controller->appearance() : m_fallback;
}

// With a controller this does not touch the marks itself: they follow from the changed signal. The
// fallback has no signal, so refresh() is called here.
void AppearancePage::set(const ZarnAppearance& appearance)
{
    if (m_controller)
        m_controller->setAppearance(appearance);
    else {
        m_fallback = appearance;
        refresh();
    }
}

// The lower margin of 22 is the distance to the next section, which is why the page's own column
// can have a spacing of 0.
QWidget* AppearancePage::section(const QString& title, const QString& hint, QWidget* content)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 22);
    layout->setSpacing(4);
    auto* heading = new QLabel(title);
    heading->setFont(zarnFont(15, 800));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().text)));
    layout->addWidget(heading);
    layout->addWidget(mutedLabel(hint, 11.5));
    layout->addSpacing(8);
    layout->addWidget(content);
    return box;
}

QWidget* AppearancePage::buildStyles()
{
    QList<QWidget*> cards;
    for (ZarnThemeStyle style :
         {ZarnThemeStyle::light, ZarnThemeStyle::dark, ZarnThemeStyle::glass, ZarnThemeStyle::system}) {
        auto* card = new AppearanceStyleCard(style);
        // The style is captured by value because the loop variable is gone by the time of the
        // click. current() is read inside the handler, so choices made since the page was built
        // are kept.
        connect(card, &QAbstractButton::clicked, this, [this, style] { set(current().copyWith({.style = style})); });
        m_cards.append(card);
        cards.append(card);
    }
    return new ZarnWrapRow(cards, 12, false);
}

QWidget* AppearancePage::buildAccents()
{
    QList<QWidget*> items;
    for (const AppearanceSwatch& swatch : swatches()) {
        auto* button = new AppearanceSwatchButton(swatch);
        // Copies the colour instead of referring to the swatch. The hex field is created only
        // after this loop, which works because the handler reads m_hex when clicked.
        connect(button, &QAbstractButton::clicked, this, [this, argb = swatch.argb] {
            m_hex->setText(hexOf(argb));
            set(current().copyWith({.accent = argb}));
        });
        m_swatches.append(button);
        items.append(button);
    }
    m_hex = ZarnForm::lineField(QStringLiteral("appearance.hex"), QString(), QStringLiteral("#RRGGBB"), nullptr);
    m_hex->setFixedWidth(120);
    // Typed text is taken over on Enter alone; leaving the field changes nothing.
    connect(m_hex, &QLineEdit::returnPressed, this, &AppearancePage::submitHex);
    auto* field = new QWidget;
    auto* fieldColumn = new QVBoxLayout(field);
    fieldColumn->setContentsMargins(8, 0, 0, 0);
    fieldColumn->setSpacing(2);
    fieldColumn->addWidget(ZarnForm::fieldLabel(QStringLiteral("Eigene (#RRGGBB)"), nullptr));
    fieldColumn->addWidget(m_hex);
    items.append(field);
    return new ZarnWrapRow(items, 8, false);
}

QWidget* AppearancePage::buildFonts()
{
    QList<QWidget*> items;
    for (const ZarnFontChoice& choice : ZarnAppearance::fonts()) {
        QFont font = zarnFont(12.5, 500);
        // The choice's own family comes first. If it is not installed, Qt goes on to Segoe UI and
        // then Arial.
        const QStringList families{choice.family, QStringLiteral("Segoe UI"), QStringLiteral("Arial")};
        font.setFamilies(families);
        QPushButton* button =
            chip(QStringLiteral("appearance.font.") + choice.key, choice.label, fontCss(font, families));
        button->setFont(font);
        connect(button, &QPushButton::clicked, this,
                [this, key = choice.key] { set(current().copyWith({.font = key})); });
        // Chips must be appended in the order of ZarnAppearance::fonts(), since refresh() finds
        // the font of a chip by its position.
        m_fontChips.append(button);
        items.append(button);
    }
    return new ZarnWrapRow(items, 8, false);
}

QWidget* AppearancePage::buildSizes()
{
    QList<QWidget*> items;
    for (double step : sizeSteps()) {
        // Rounded rather than cut off, because a product such as step * 100 can fall just short of
        // the whole number, and the object name is formed from it as well.
        const int percent = int(std::lround(step * 100));
        QFont font = zarnFont(12.5, 500);
        QPushButton* button = chip(QStringLiteral("appearance.scale.%1").arg(percent),
                                   QStringLiteral("%1 %").arg(percent), cssFont(font));
        connect(button, &QPushButton::clicked, this, [this, step] { set(current().copyWith({.scale = step})); });
        m_sizeChips.append(button);
        items.append(button);
    }
    return new ZarnWrapRow(items, 8, false);
}

// A sample panel in the theme's colours. Its buttons and search field are connected to nothing
// here and serve for show.
QWidget* AppearancePage::buildPreview()
{
    const ZarnThemeTokens& t = zarn();
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("appearance.preview"));
    // The dot in the object name is escaped, or the selector would read ".preview" as a class.
    // Naming the panel also matters because QLabel derives from QFrame: a plain QFrame rule would
    // give the labels inside a border and background too.
    panel->setStyleSheet(QStringLiteral("QFrame#appearance\\.preview { background: %1; border: 1px solid %2; "
                                        "border-radius: 12px; }")
                             .arg(css(t.surface), css(t.border)));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(18, 16, 18, 18);
    layout->setSpacing(6);
    auto* heading = new QLabel(QStringLiteral("Vorschau"));
    heading->setFont(zarnFont(15, 800));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    layout->addWidget(heading);
    layout->addWidget(mutedLabel(QStringLiteral("Mängelliste Musterhaus · 24 offen, 3 überfällig"), 11.5));
    layout->addSpacing(6);
    QPushButton* add = ZarnForm::button(QStringLiteral("appearance.sample.add"), QStringLiteral("Mangel erfassen"),
                                        QStringLiteral("filled"), QStringLiteral("add"), nullptr);
    QPushButton* report = ZarnForm::button(QStringLiteral("appearance.sample.report"), QStringLiteral("Bericht"),
                                           QStringLiteral("outlined"), QString(), nullptr);
    QPushButton* all = ZarnForm::button(QStringLiteral("appearance.sample.all"), QStringLiteral("Alle anzeigen"),
                                        QStringLiteral("text"), QString(), nullptr);
    auto* open = new ZarnPill(QStringLiteral("Offen"), t.accentSoft.toQColor());
    open->setFont(zarnFont(11.5, 600));
    open->setStyleSheet(QStringLiteral("color: %1; padding: 4px 10px;").arg(css(t.accent)));
    auto* search = new QLineEdit;
    search->setObjectName(QStringLiteral("appearance.sample.search"));
    search->setPlaceholderText(QStringLiteral("Suchen …"));
    search->setFixedWidth(220);
    search->addAction(ZarnIcons::icon(QStringLiteral("search"), 16, t.textMuted.toQColor()),
                      QLineEdit::LeadingPosition);
    layout->addWidget(new ZarnWrapRow({add, report, all, open, search}, 10, false));
    return panel;
}

// Text that is not a colour is left in the field for correction and the accent stays as it is.
// Valid text is not rewritten either, so "2e7d4f" remains as typed.
void AppearancePage::submitHex()
{
    const std::optional<quint32> accent = parseHex(m_hex->text());
    if (!accent)
        return;
    set(current().copyWith({.accent = *accent}));
}

void AppearancePage::reset()
{
    // Written here because refresh() does not fill the field. The appearance below comes from the
    // defaults of ZarnAppearance, so defaultAccent has to equal the accent there for the field to
    // show the colour in use.
    m_hex->setText(hexOf(defaultAccent));
    set(ZarnAppearance{});
}

// Brings all marks in line with the current appearance. It sets states and never calls set(), so
// it cannot start another change.
void AppearancePage::refresh()
{
    const ZarnAppearance now = current();
    for (AppearanceStyleCard* card : m_cards)
        card->setState(card->style() == now.style, now.accent);
    // An accent of the user's own equals no swatch, and then no ring is shown.
    for (AppearanceSwatchButton* swatch : m_swatches)
        swatch->setRinged(swatch->argb() == now.accent);
    // Relies on one chip per font in the same order; the index is used without a check against the
    // size of the list.
    const auto& fonts = ZarnAppearance::fonts();
    for (int i = 0; i < m_fontChips.size(); ++i)
        m_fontChips[i]->setChecked(fonts[size_t(i)].key == now.font);
    // A scale between the steps leaves all size chips unchecked.
    for (int i = 0; i < m_sizeChips.size(); ++i)
        m_sizeChips[i]->setChecked(sizeSelected(now.scale, sizeSteps()[i]));
}
