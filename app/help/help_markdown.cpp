/*
 * Turns an article's markdown into a column of widgets and shows its pictures, scaled in the text
 * and enlarged in a dialog. The text is parsed into blocks, each block becomes a label, a row, a
 * box or a picture, and its inline spans become rich text. A change of text or of selectability
 * throws the whole column away and builds it again. A picture derives its height from its width in
 * one function that layout and painting share. A click on it opens the dialog, which holds a zoom
 * factor and a pan offset and keeps both within limits.
 */
#include "help/help_markdown.h"

#include "core/help/help_block.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Size of paragraphs, list items and quotes; headings pass their own sizes.
constexpr double helpBaseText = 13.5;
constexpr int helpExtraBold = 800;

// Gives #aarrggbb, alpha first, so opaque red becomes #ffff0000; name() without the format would
// drop the alpha.
QString cssColor(const ZarnColor& color)
{
    return color.toQColor().name(QColor::HexArgb);
}

// The box in place of a picture that cannot be loaded.
QLabel* missingBox(const QString& path, QWidget* parent)
{
    auto* box = new QLabel(QStringLiteral("Bild fehlt: ") + path, parent);
    box->setObjectName(QStringLiteral("help.image.missing"));
    box->setAlignment(Qt::AlignCenter);
    box->setWordWrap(true);
    // Must match the 80 that HelpImage::pictureHeight returns without a picture and the height the
    // zoom view gives this box.
    box->setFixedHeight(80);
    box->setFont(zarnFont(12.5));
    box->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 0 12px; }")
                           .arg(cssColor(zarn().surfaceAlt), cssColor(zarn().textMuted)));
    return box;
}

} // namespace

QString helpCodeFamily()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Consolas");
#else
    return QStringLiteral("DejaVu Sans Mono");
#endif
}

HelpMarkdown::HelpMarkdown(const QString& markdown, std::function<void(const QString&)> onLink, QWidget* parent)
    : QWidget(parent), m_onLink(std::move(onLink))
{
    setObjectName(QStringLiteral("help.markdown"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The column has to exist by now, because build() starts by emptying it.
    setMarkdown(markdown);
}

void HelpMarkdown::setMarkdown(const QString& markdown)
{
    m_markdown = markdown;
    build();
}

void HelpMarkdown::setSelectable(bool selectable)
{
    // The flag is read only while labels are made, so a change needs a rebuild, and an unchanged
    // value keeps the existing labels.
    if (m_selectable == selectable)
        return;
    m_selectable = selectable;
    build();
}

// Writes the current theme's colours into the HTML, so a label keeps them until it is built again.
// Text and targets are escaped: a < shows as a character, and a quote in a target cannot end the
// href attribute.
QString HelpMarkdown::spansHtml(const QString& text, double px)
{
    const ZarnThemeTokens& tokens = zarn();
    QString html;
    for (const HelpSpan& span : HelpSpan::split(text)) {
        const QString escaped = span.text.toHtmlEscaped();
        switch (span.kind) {
        case HelpSpan::Kind::plain:
            html += escaped;
            break;
        case HelpSpan::Kind::bold:
            // The text goes in last, so a %1 inside it is not taken for a placeholder.
            html += QStringLiteral("<span style=\"font-weight:%1\">%2</span>").arg(helpExtraBold).arg(escaped);
            break;
        case HelpSpan::Kind::code:
            // Code is half a pixel smaller than the text around it: 13 in a paragraph of 13.5, 16
            // in an h2 of 16.5.
            html += QStringLiteral("<span style=\"font-family:'%1'; font-size:%2px; background-color:%3\">%4</span>")
                        .arg(helpCodeFamily())
                        .arg(px - 0.5)
                        .arg(cssColor(tokens.surfaceAlt), escaped);
            break;
        case HelpSpan::Kind::link:
            html +=
                QStringLiteral("<a href=\"%1\" style=\"color:%2; font-weight:bold; text-decoration:underline\">%3</a>")
                    .arg(span.target.toHtmlEscaped(), cssColor(tokens.accent), escaped);
            break;
        }
    }
    return html;
}

// Makes the label of one block and appends the block's link targets to m_links, so their order is
// the order in which build() calls this.
QLabel* HelpMarkdown::textLabel(const QString& text, double px, int weight)
{
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(cssColor(zarn().text)));
    label->setText(QStringLiteral("<p style=\"line-height:150%\">") + spansHtml(text, px) + QStringLiteral("</p>"));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard |
                                   (m_selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction));
    label->setOpenExternalLinks(false);
    for (const HelpSpan& span : HelpSpan::split(text))
        if (span.kind == HelpSpan::Kind::link)
            m_links.append(span.target);
    // The callback's result is not awaited; the label lives only until the next build.
    connect(label, &QLabel::linkActivated, this, [this](const QString& target) {
        // Calling an empty std::function would throw, so without a callback a click does nothing.
        if (m_onLink)
            m_onLink(target);
    });
    return label;
}

void HelpMarkdown::build()
{
    // takeAt only detaches: item and widget have to be deleted here, and spacers have no widget.
    // The widgets go through deleteLater, because the callback of a clicked link may set new text
    // while the signal of that very label is still running.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Cleared before the loop, since textLabel only appends.
    m_links.clear();

    const ZarnThemeTokens& tokens = zarn();
    const QList<HelpBlock> blocks = HelpBlock::parse(m_markdown);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const HelpBlock& block = blocks.at(i);
        // A heading or picture that opens the article gets no space above it.
        const bool first = i == 0;
        if (block.kind == QLatin1String("h2") || block.kind == QLatin1String("h3")) {
            const bool h2 = block.kind == QLatin1String("h2");
            if (!first)
                m_column->addSpacing(h2 ? 18 : 12);
            QLabel* label = textLabel(block.text, h2 ? 16.5 : 14.5, helpExtraBold);
            label->setObjectName(QStringLiteral("help.block.") + block.kind);
            m_column->addWidget(label);
            m_column->addSpacing(h2 ? 6 : 4);
        } else if (block.kind == QLatin1String("ol") || block.kind == QLatin1String("ul")) {
            auto* row = new QWidget(this);
            row->setObjectName(QStringLiteral("help.block.") + block.kind);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(0);
            auto* marker = new QLabel(row);
            marker->setFixedWidth(24);
            marker->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            if (block.kind == QLatin1String("ol")) {
                marker->setFont(zarnFont(helpBaseText, helpExtraBold));
                // The same line height as the item's text, so both stand on one baseline.
                marker->setTextFormat(Qt::RichText);
                marker->setText(QStringLiteral("<p style=\"line-height:150%\">") + block.extra.toHtmlEscaped() +
                                QStringLiteral(".</p>"));
                marker->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(cssColor(tokens.accent)));
            } else {
                QPixmap dot(24, 20);
                dot.fill(Qt::transparent);
                QPainter painter(&dot);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(tokens.textMuted.toQColor());
                painter.drawEllipse(QRectF(6, 8.5, 5, 5));
                painter.end();
                marker->setPixmap(dot);
            }
            marker->setObjectName(QStringLiteral("help.block.marker"));
            rowLayout->addWidget(marker, 0, Qt::AlignTop);
            QLabel* text = textLabel(block.text, helpBaseText);
            // textLabel made the label a child of this widget; the row takes it over, so it goes
            // when the row is deleted.
            text->setParent(row);
            rowLayout->addWidget(text, 1);
            m_column->addWidget(row);
            m_column->addSpacing(4);
        } else if (block.kind == QLatin1String("quote")) {
            m_column->addSpacing(8);
            auto* box = new QFrame(this);
            box->setObjectName(QStringLiteral("help.block.quote"));
            // The dots in the object name are escaped, as a bare dot would begin a class selector.
            // The rule addresses the box by its id, because the labels inside are QFrames too and
            // would otherwise get the same border.
            box->setStyleSheet(
                QStringLiteral("QFrame#help\\.block\\.quote { background: %1; border-left: 3px solid %2; "
                               "border-radius: 8px; }")
                    .arg(cssColor(tokens.accentSoft), cssColor(tokens.accent)));
            auto* boxLayout = new QHBoxLayout(box);
            boxLayout->setContentsMargins(12, 10, 14, 10);
            boxLayout->setSpacing(10);
            auto* bulb = new QLabel(box);
            bulb->setPixmap(
                ZarnIcons::pixmap(QStringLiteral("lightbulb"), 18, tokens.accent.toQColor(), devicePixelRatioF()));
            bulb->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
            boxLayout->addWidget(bulb, 0, Qt::AlignTop);
            QLabel* text = textLabel(block.text, helpBaseText);
            text->setParent(box);
            text->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; border: none; }")
                                    .arg(cssColor(tokens.text)));
            boxLayout->addWidget(text, 1);
            m_column->addWidget(box);
            m_column->addSpacing(8);
        } else if (block.kind == QLatin1String("img")) {
            if (!first)
                m_column->addSpacing(4);
            // For a picture, `extra` holds the path and `text` the caption.
            m_column->addWidget(new HelpImage(block.extra, block.text, this));
            m_column->addSpacing(10);
        } else {
            // Paragraphs, and also any kind not named above.
            QLabel* label = textLabel(block.text, helpBaseText);
            label->setObjectName(QStringLiteral("help.block.p"));
            m_column->addWidget(label);
            m_column->addSpacing(8);
        }
    }
    // Takes up spare height, so a short article stays at the top instead of being spread out.
    m_column->addStretch(1);
}

HelpImage::HelpImage(const QString& path, const QString& caption, QWidget* parent)
    : QWidget(parent), m_path(path), m_caption(caption), m_pixmap(load(path))
{
    setObjectName(QStringLiteral("help.image.") + path);
    // Qt has no zoom-in shape of its own: the magnifier symbol stands in.
    if (loaded())
        setCursor(QCursor(ZarnIcons::pixmap(QStringLiteral("zoom_in"), 24, zarn().text.toQColor()), 10, 10));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height follows width here, so the layout has to ask heightForWidth instead of relying on the
    // size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (!loaded())
        m_missing = missingBox(path, this);
    if (!caption.isEmpty()) {
        m_captionLabel = new QLabel(caption, this);
        m_captionLabel->setWordWrap(true);
        m_captionLabel->setFont(zarnFont(12));
        m_captionLabel->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: transparent; }").arg(cssColor(zarn().textMuted)));
    }
}

// An empty resource path or a missing file gives a null pixmap, which the article and the zoom
// view both answer with the placeholder box.
QPixmap HelpImage::load(const QString& path)
{
    const QString resource = HelpBlock::resourceOf(path);
    if (resource.isEmpty() || !QFile::exists(resource))
        return {};
    return QPixmap(resource);
}

// Height of the picture area without the caption. Two pixels stay free on each side, the picture
// is not enlarged beyond its own width, and four rows are added for margin and shadow. A picture
// of 1200 by 800 at width 604 is drawn 600 wide and needs 600 * 800 / 1200 + 4 = 404.
int HelpImage::pictureHeight(int width) const
{
    if (!loaded())
        return 80;
    const int drawn = std::min(width - 4, m_pixmap.width());
    return qRound(double(drawn) * m_pixmap.height() / std::max(1, m_pixmap.width())) + 4;
}

int HelpImage::heightForWidth(int width) const
{
    int height = pictureHeight(width);
    // The gap of 6 has to agree with resizeEvent, or the caption would be cut off.
    if (m_captionLabel)
        height += 6 + m_captionLabel->heightForWidth(width);
    return height;
}

QSize HelpImage::sizeHint() const
{
    // The picture's own width plus the margins, up to 640: a picture 300 wide asks for 304.
    const int width = loaded() ? std::min(640, m_pixmap.width() + 4) : 320;
    return {width, heightForWidth(width)};
}

void HelpImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int height = pictureHeight(width());
    if (!m_missing) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const int drawnWidth = std::min(width() - 4, m_pixmap.width());
        // Four less than the area, so the shadow, drawn 2 further down, still fits: in an area of
        // 404 it ends at 403.
        const QRectF frame(2, 1, drawnWidth, height - 4);
        // A faint shadow, a thin border and rounded corners around the picture.
        painter.setPen(Qt::NoPen);
        QColor shadow(0, 0, 0, 28);
        painter.setBrush(shadow);
        painter.drawRoundedRect(frame.translated(0, 2), 8, 8);
        QPainterPath clip;
        clip.addRoundedRect(frame, 8, 8);
        // The clip applies to the picture alone; the border comes after restore, as the clip would
        // cut off its outer half.
        painter.save();
        painter.setClipPath(clip);
        painter.drawPixmap(frame, m_pixmap, QRectF(m_pixmap.rect()));
        painter.restore();
        painter.setPen(QPen(zarn().border.toQColor(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, 8, 8);
    }
}

void HelpImage::resizeEvent(QResizeEvent* event)
{
    // Box and caption are in no layout, so they are placed by hand with the measures of
    // heightForWidth.
    QWidget::resizeEvent(event);
    const int height = pictureHeight(width());
    if (m_missing)
        m_missing->setGeometry(0, 0, width(), height);
    if (m_captionLabel)
        m_captionLabel->setGeometry(0, height + 6, width(), m_captionLabel->heightForWidth(width()));
}

void HelpImage::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing the button outside the picture cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openZoom();
    QWidget::mouseReleaseEvent(event);
}

// open() returns at once and the dialog deletes itself on closing, so the returned pointer must
// not be used after that.
QDialog* HelpImage::openZoom()
{
    auto* zoom = new HelpImageZoom(m_path, m_caption, window());
    zoom->setAttribute(Qt::WA_DeleteOnClose);
    zoom->open();
    return zoom;
}

HelpImageZoom::HelpImageZoom(const QString& path, const QString& caption, QWidget* parent)
    : QDialog(parent), m_path(path), m_caption(caption), m_pixmap(HelpImage::load(path))
{
    setObjectName(QStringLiteral("help.image.zoom"));
    setWindowTitle(caption.isEmpty() ? path : caption);
    setModal(true);
    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("help.image.close"));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    m_close = close;
    if (parent) {
        // Leaves 24 pixels of the window in view on each side: over 1200 by 800 the dialog
        // measures 1152 by 752.
        const QRect area = parent->window()->geometry();
        setGeometry(area.adjusted(24, 24, -24, -24));
    } else {
        resize(900, 600);
    }
    if (m_pixmap.isNull())
        m_missing = missingBox(path, this);
    else
        setCursor(Qt::OpenHandCursor);
}

// Where the picture lies at the present size, zoom and pan. The fit leaves 24 pixels on each side
// and does not enlarge; the zoom then multiplies it. For 1600 by 1200 in a view of 900 by 600 the
// fit is min(1, 852 / 1600, 552 / 1200) = 0.46, so zoom 1 draws 736 by 552.
QRectF HelpImageZoom::pictureRect() const
{
    if (m_pixmap.isNull())
        return {};
    const QSizeF room = QSizeF(size()) - QSizeF(48, 48);
    const double fit = std::min({1.0, room.width() / m_pixmap.width(), room.height() / m_pixmap.height()});
    const QSizeF drawn = QSizeF(m_pixmap.size()) * fit * m_zoom;
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + m_pan;
    return {centre - QPointF(drawn.width() / 2, drawn.height() / 2), drawn};
}

void HelpImageZoom::clampPan()
{
    if (m_pixmap.isNull()) {
        m_pan = {};
        return;
    }
    // The picture can be pushed until its edge meets the window's edge, never further.
    const QRectF rect = pictureRect().translated(-m_pan);
    // Half of what sticks out on both sides together. The picture of 736 by 552 is 2944 by 2208 at
    // zoom 4, which allows 1022 sideways and 804 up or down. At zoom 1 nothing sticks out, both
    // are 0 and the picture returns to the centre.
    const double spareX = std::max(0.0, (rect.width() - width()) / 2);
    const double spareY = std::max(0.0, (rect.height() - height()) / 2);
    m_pan.setX(std::clamp(m_pan.x(), -spareX, spareX));
    m_pan.setY(std::clamp(m_pan.y(), -spareY, spareY));
}

void HelpImageZoom::setZoom(double zoom)
{
    // The zoom is set before the pan is clamped, because zooming out leaves less room to move.
    m_zoom = std::clamp(zoom, 1.0, 4.0);
    clampPan();
    update();
}

void HelpImageZoom::panBy(QPointF delta)
{
    m_pan += delta;
    clampPan();
    update();
}

void HelpImageZoom::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), zarn().background.toQColor());
    if (!m_pixmap.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(pictureRect(), m_pixmap, QRectF(m_pixmap.rect()));
    }
    if (!m_caption.isEmpty()) {
        QFont font = zarnFont(13);
        painter.setFont(font);
        const int band = QFontMetrics(font).height() + 20;
        const QRect bar(0, height() - band, width(), band);
        painter.fillRect(bar, QColor(0, 0, 0, 150));
        painter.setPen(Qt::white);
        painter.drawText(bar.adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, m_caption);
    }
}

void HelpImageZoom::wheelEvent(QWheelEvent* event)
{
    // A wheel notch counts 120 and scales by 1.25; finer devices send parts of it, and 60 scales
    // by about 1.118. From zoom 1 the seventh notch would reach 4.77 and is held at 4.
    const double steps = event->angleDelta().y() / 120.0;
    setZoom(m_zoom * std::pow(1.25, steps));
    event->accept();
}

void HelpImageZoom::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !m_pixmap.isNull()) {
        // A set value marks a running drag, which mouseMoveEvent tests; without a picture none
        // starts.
        m_dragFrom = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
    QDialog::mousePressEvent(event);
}

void HelpImageZoom::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragFrom) {
        const QPoint now = event->position().toPoint();
        panBy(QPointF(now - *m_dragFrom));
        // The start moves along, so each event adds only its own step: from 100 to 110 and on to
        // 130 pans by 10, then by 20.
        m_dragFrom = now;
    }
    QDialog::mouseMoveEvent(event);
}

void HelpImageZoom::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragFrom) {
        m_dragFrom.reset();
        setCursor(Qt::OpenHandCursor);
    }
    QDialog::mouseReleaseEvent(event);
}

void HelpImageZoom::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Sized first, as the distance from the right edge depends on the button's width.
    m_close->adjustSize();
    m_close->move(width() - m_close->width() - 16, 16);
    m_close->raise();
    if (m_missing)
        m_missing->setGeometry(48, height() / 2 - 40, width() - 96, 80);
    // A new size changes how far the picture sticks out, so the old pan may lie beyond the limit.
    clampPan();
}
