/*
 * Works out what to show for a person and paints it as a circle. PersonAvatarLook::resolve merges
 * the caller's details with the match from the profile directory, PersonAvatar keeps the result
 * and renews it when the directory changes, and PersonAvatarPainter draws it with any painter, so
 * it can be used without the widget.
 */
#include "core/ui/person_avatar.h"

#include "core/profile/profile_directory.h"
#include "core/profile/profile_identity.h"
#include "core/theme/zarn_theme_context.h"

#include <QPainterPath>

QString PersonAvatarLook::tooltip() const
{
    if (name.isEmpty())
        return {};
    return firm.isEmpty() ? name : name + QStringLiteral(" · ") + firm;
}

PersonAvatarLook PersonAvatarLook::resolve(const QString& name, const QString& userId, const QString& email,
                                           const QString& firm)
{
    const std::optional<ProfileMatch> found =
        ProfileDirectory::instance().find({.userId = userId, .email = email, .name = name});
    PersonAvatarLook look;
    // The caller's name wins if it is more than blanks, then the label of the profile found; the
    // email is used only when there is no match.
    look.name = !name.trimmed().isEmpty() ? name.trimmed() : found ? found->profile.label() : email.trimmed();
    look.firm = !firm.trimmed().isEmpty() ? firm.trimmed() : found ? found->profile.firm : QString();
    if (found && found->avatar) {
        look.hasImage = true;
        look.image = QImage::fromData(*found->avatar); // a corrupt picture stays null: initials instead
    }
    return look;
}

void PersonAvatarPainter::paint(QPainter& p, const QRectF& rect, const PersonAvatarLook& look)
{
    paintCircle(p, rect, look.image, QColor::fromRgba(profileColor(look.firm, look.name)), profileInitials(look.name),
                0.38);
}

void PersonAvatarPainter::paintCircle(QPainter& p, const QRectF& rect, const QImage& image, const QColor& color,
                                      const QString& initials, double fontFactor)
{
    // Clip, pen, brush and font set below would otherwise stay in force for the caller's later
    // drawing.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(rect);
    if (!image.isNull()) {
        // Scaled to cover the circle.
        const QSizeF src = image.size();
        // The larger factor lets the shorter side fill the circle and crops the longer one. A 200
        // × 100 picture in a 40 × 40 rectangle gives max(0.2, 0.4) = 0.4, so a part of 100 × 100
        // is shown, starting at x = 50.
        const double scale = std::max(rect.width() / src.width(), rect.height() / src.height());
        const QSizeF shown(rect.width() / scale, rect.height() / scale);
        const QRectF source((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2, shown.width(),
                            shown.height());
        p.setClipPath(circle);
        p.drawImage(rect, image, source);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(circle);
        p.setPen(Qt::white);
        // The initials grow with the circle: a width of 40 and a factor of 0.38 give a size of
        // 15.2.
        p.setFont(zarnFont(rect.width() * fontFactor, 800));
        p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, initials);
    }
    p.restore();
}

PersonAvatar::PersonAvatar(const QString& name, const QString& userId, const QString& email, const QString& firm,
                           int size, QWidget* parent)
    : QWidget(parent), m_name(name), m_userId(userId), m_email(email), m_firm(firm), m_size(size)
{
    setFixedSize(size, size);
    rebuild();
    connect(&ProfileDirectory::instance(), &ProfileDirectory::changed, this, &PersonAvatar::rebuild);
}

void PersonAvatar::rebuild()
{
    PersonAvatarLook next = PersonAvatarLook::resolve(m_name, m_userId, m_email, m_firm);
    m_look = next;
    // The object name follows the look, so it can change between the two keys when the directory
    // does.
    setObjectName(m_look.key());
    setToolTip(m_look.tooltip());
    update();
}

void PersonAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PersonAvatarPainter::paint(p, QRectF(0, 0, m_size, m_size), m_look);
}
