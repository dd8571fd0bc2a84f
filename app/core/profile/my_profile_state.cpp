/*
 * Keeps the rules of the profile dialog and of its crop dialog apart from any widget.
 * loadAvatarCropSource turns a file into a source and a smaller preview, AvatarCropState tracks
 * zoom and offsets over a source size, and its crop gives the square to cut out. The resulting
 * JPEG comes back through takePicture. beginSave then hands out the profile to store and refuses
 * further saves until saveEnded is called.
 */
#include "core/profile/my_profile_state.h"

#include "core/profile/profile_identity.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <cmath>

namespace {

QString orPrefill(const QString& own, const QString& prefill)
{
    return own.trimmed().isEmpty() ? prefill : own;
}

} // namespace

// m_start is initialised first and must stay declared before the fields copied from it. A stored
// own picture counts as shown, but not as new.
MyProfileDialogState::MyProfileDialogState(const UserProfile& own, const std::optional<QByteArray>& ownAvatar,
                                           const UserProfile& prefill)
    : m_start(startProfile(own, prefill)), m_name(m_start.name), m_firm(m_start.firm), m_phone(m_start.phone),
      m_email(m_start.email), m_picture(ownAvatar)
{
}

UserProfile MyProfileDialogState::startProfile(const UserProfile& own, const UserProfile& prefill)
{
    return own.copyWith({.name = orPrefill(own.name, prefill.name),
                         .firm = orPrefill(own.firm, prefill.firm),
                         .phone = orPrefill(own.phone, prefill.phone),
                         .email = orPrefill(own.email, prefill.email)});
}

QString MyProfileDialogState::labelText() const
{
    const QString name = m_name.trimmed();
    return name.isEmpty() ? m_email.trimmed() : name;
}

QString MyProfileDialogState::previewInitials() const
{
    return profileInitials(labelText());
}

quint32 MyProfileDialogState::previewColor() const
{
    return profileColor(m_firm, labelText());
}

QString MyProfileDialogState::pickText() const
{
    return showsPicture() ? QStringLiteral("Anderes Bild …") : QStringLiteral("Bild wählen …");
}

void MyProfileDialogState::removePicture()
{
    m_picture.reset();
    m_newPicture.reset();
    m_removed = true;
}

void MyProfileDialogState::takePicture(const QByteArray& jpeg)
{
    m_picture = jpeg;
    m_newPicture = jpeg;
    m_removed = false;
    m_message.reset();
}

// A second call while saving answers none and leaves the message alone. The fields go onto
// currentOwn, not m_start, so values outside the dialog are as current as the caller's profile.
std::optional<UserProfile> MyProfileDialogState::beginSave(const UserProfile& currentOwn)
{
    if (m_saving)
        return std::nullopt;
    const QString name = m_name.trimmed();
    if (name.isEmpty()) {
        m_message = nameMissing;
        return std::nullopt;
    }
    m_saving = true;
    return currentOwn.copyWith(
        {.name = name, .firm = m_firm.trimmed(), .phone = m_phone.trimmed(), .email = m_email.trimmed()});
}

std::optional<AvatarCropSource> loadAvatarCropSource(const QString& path)
{
    // The size first: a huge file is never read whole.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MyProfileDialogState::maxPictureFileBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte beyond the limit is asked for, so a file that grew after the size check is still
    // noticed.
    const QByteArray bytes = file.read(MyProfileDialogState::maxPictureFileBytes + 1);
    if (bytes.size() > MyProfileDialogState::maxPictureFileBytes)
        return std::nullopt;
    std::optional<QImage> source = decodeAvatarSource(bytes);
    if (!source)
        return std::nullopt;
    const QSize size = AvatarCropState::previewSize(source->size());
    const QImage scaled =
        size == source->size() ? *source : source->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(AvatarCropState::previewJpegQuality);
    QImage preview;
    if (writer.write(scaled.convertToFormat(QImage::Format_RGB32)))
        preview = QImage::fromData(jpeg, "JPEG");
    // When the JPEG cannot be written or read back, the scaled picture itself serves as preview.
    if (preview.isNull())
        preview = scaled;
    return AvatarCropSource{*source, preview};
}

AvatarCropState::AvatarCropState(QSize source) : m_source(source) {}

QSize AvatarCropState::previewSize(QSize source)
{
    const int longer = std::max(source.width(), source.height());
    if (longer <= previewMaxSide)
        return source;
    // Both sides shrink by the same factor: 2048 × 1536 becomes 900 × 675.
    return {int(std::lround(double(source.width()) * previewMaxSide / longer)),
            int(std::lround(double(source.height()) * previewMaxSide / longer))};
}

int AvatarCropState::viewSizeFor(QSize window)
{
    int side = std::clamp(window.height() - 330, minView, maxView);
    if (window.width() - 120 < side)
        side = std::clamp(window.width() - 120, minView, maxView);
    return side;
}

void AvatarCropState::setZoom(double zoom)
{
    m_zoom = std::clamp(std::isfinite(zoom) ? zoom : minZoom, minZoom, maxZoom);
}

// At zoom 1 the shorter side fills the view: 2000 × 1000 in a view of 300 gives 0.3, and zoom 2
// gives 0.6. An empty source answers 1 instead of dividing by zero.
double AvatarCropState::scale() const
{
    const int shorter = std::min(m_source.width(), m_source.height());
    return shorter > 0 ? m_view * m_zoom / shorter : 1;
}

QRectF AvatarCropState::pictureRect() const
{
    const double s = scale();
    const double width = m_source.width() * s;
    const double height = m_source.height() * s;
    // For a picture 600 wide in a view of 300, offset -1 puts the left edge at 0, offset 0 at -150
    // and offset 1 at -300, where the right edges meet.
    return {-(width - m_view) / 2 * (1 + m_offsetX), -(height - m_view) / 2 * (1 + m_offsetY), width, height};
}

void AvatarCropState::drag(double dx, double dy)
{
    // Half the overhang is one unit of offset: with 300 over, a drag of 30 to the right lowers the
    // offset by 0.2, and the left edge moves from -150 to -120. An axis without overhang keeps its
    // offset, which also avoids a division by zero.
    const double s = scale();
    const double overX = m_source.width() * s - m_view;
    const double overY = m_source.height() * s - m_view;
    if (overX > 0)
        m_offsetX = std::clamp(m_offsetX - dx / (overX / 2), -1.0, 1.0);
    if (overY > 0)
        m_offsetY = std::clamp(m_offsetY - dy / (overY / 2), -1.0, 1.0);
}

void AvatarCropState::wheel(bool down)
{
    setZoom(m_zoom * (down ? 0.92 : 1.08));
}

AvatarCrop AvatarCropState::crop() const
{
    return AvatarCrop::fromView(m_source.width(), m_source.height(), m_offsetX, m_offsetY, m_zoom);
}
