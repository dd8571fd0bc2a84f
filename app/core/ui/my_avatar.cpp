/*
 * Shows the user's own picture or initials in a circle. The constructor and each change of the
 * profile directory run rebuild, which decodes the stored bytes, names the widget after its look
 * and asks for a repaint; painting uses the decoded image.
 */
#include "core/ui/my_avatar.h"

#include "core/profile/profile_directory.h"
#include "core/profile/profile_identity.h"
#include "core/ui/person_avatar.h"

#include <QPainter>

MyAvatar::MyAvatar(const QString& name, const QString& firm, int size, const QString& uiKey, QWidget* parent)
    : QWidget(parent), m_name(name), m_firm(firm), m_uiKey(uiKey), m_size(size)
{
    setFixedSize(size, size);
    rebuild();
    connect(&ProfileDirectory::instance(), &ProfileDirectory::changed, this, &MyAvatar::rebuild);
}

QString MyAvatar::lookKey() const
{
    return showsImage() ? QStringLiteral("myAvatar.image") : QStringLiteral("myAvatar.initials");
}

void MyAvatar::rebuild()
{
    const std::optional<QByteArray>& bytes = ProfileDirectory::instance().ownAvatar();
    if (!bytes) {
        m_bytes.clear();
        m_image = QImage();
    } else if (*bytes != m_bytes) {
        // A picture that does not decode keeps the one shown before.
        const QImage decoded = QImage::fromData(*bytes);
        // Bytes and image change together. Undecodable bytes after a good picture are not
        // recorded, so the next change tries them again; without an earlier picture they are
        // recorded and the initials stay.
        if (!decoded.isNull() || m_image.isNull()) {
            m_bytes = *bytes;
            m_image = decoded;
        }
    }
    setObjectName(m_uiKey.isEmpty() ? lookKey() : m_uiKey);
    setProperty("lookKey", lookKey());
    update();
}

void MyAvatar::paintEvent(QPaintEvent*)
{
    const QString ownFirm = ProfileDirectory::instance().own().firm;
    const QColor color = QColor::fromRgba(profileColor(ownFirm.trimmed().isEmpty() ? m_firm : ownFirm, m_name));
    QPainter p(this);
    PersonAvatarPainter::paintCircle(p, QRectF(0, 0, m_size, m_size), m_image, color, profileInitials(m_name), 0.37);
}
