#pragma once

#include "core/profile/avatar_image.h"
#include "core/profile/user_profile.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <optional>

// The rules of "Mein Profil" without its widgets: the four fields started from the own profile
// (blank values from the prefill), the picture shown, a new one, the removed flag, the saving flag
// and the red message.
class MyProfileDialogState {
public:
    static inline const QString unreadablePicture =
        QStringLiteral("Das Bild konnte nicht gelesen werden. Bitte ein JPG- oder PNG-Bild wählen.");
    static inline const QString nameMissing = QStringLiteral("Bitte einen Namen eintragen.");
    // A chosen file above this is refused before it is read.
    static constexpr qint64 maxPictureFileBytes = 20LL * 1024 * 1024;

    MyProfileDialogState(const UserProfile& own, const std::optional<QByteArray>& ownAvatar,
                         const UserProfile& prefill);

    // The own profile with each blank name, firm, phone and e-mail taken from the prefill.
    static UserProfile startProfile(const UserProfile& own, const UserProfile& prefill);

    const UserProfile& start() const { return m_start; }
    QString name() const { return m_name; }
    QString firm() const { return m_firm; }
    QString phone() const { return m_phone; }
    QString email() const { return m_email; }
    void setName(const QString& text) { m_name = text; }
    void setFirm(const QString& text) { m_firm = text; }
    void setPhone(const QString& text) { m_phone = text; }
    void setEmail(const QString& text) { m_email = text; }

    // The trimmed name, else the trimmed e-mail.
    QString labelText() const;
    QString previewInitials() const;
    // The circle's colour: the firm field as key, the label as fallback.
    quint32 previewColor() const;

    const std::optional<QByteArray>& picture() const { return m_picture; }
    bool showsPicture() const { return m_picture.has_value(); }
    const std::optional<QByteArray>& newPicture() const { return m_newPicture; }
    bool removed() const { return m_removed; }
    QString pickText() const;

    bool saving() const { return m_saving; }
    const std::optional<QString>& message() const { return m_message; }

    // "Bild löschen": no picture shown, none new, the stored one goes with the save.
    void removePicture();
    void pictureUnreadable() { m_message = unreadablePicture; }
    // The crop's answer: shown and new, not removed, the message gone.
    void takePicture(const QByteArray& jpeg);

    // "Speichern": the profile to save (the directory's current own profile with the four trimmed
    // fields) with the saving flag set, or none with the message for a blank name.
    std::optional<UserProfile> beginSave(const UserProfile& currentOwn);
    void saveEnded() { m_saving = false; }

private:
    UserProfile m_start;
    QString m_name, m_firm, m_phone, m_email;
    std::optional<QByteArray> m_picture;
    std::optional<QByteArray> m_newPicture;
    bool m_removed = false;
    bool m_saving = false;
    std::optional<QString> m_message;
};

// A chosen picture ready for the crop dialog: the decoded source and its smaller preview.
struct AvatarCropSource {
    QImage source;  // upright, at most 2048 pixels on the longer side
    QImage preview; // at most 900 pixels on the longer side, from a JPEG of quality 85
};

// Reads and decodes a chosen file for cropping; none for a file that is missing, above 20 MB or
// no picture. For a worker: it reads the disk.
std::optional<AvatarCropSource> loadAvatarCropSource(const QString& path);

// The rules of "Bildausschnitt wählen": the view square V, zoom, the two offsets, dragging and the
// wheel, over a source of the given pixel size.
class AvatarCropState {
public:
    static constexpr int previewMaxSide = 900;
    static constexpr int previewJpegQuality = 85;
    static constexpr int minView = 160;
    static constexpr int maxView = 300;
    static constexpr double minZoom = 1;
    static constexpr double maxZoom = 4;

    explicit AvatarCropState(QSize source);

    // The preview's size: the longer side scaled to 900 (rounded), a smaller source unscaled.
    static QSize previewSize(QSize source);
    // V of a window: its height − 330 in 160 … 300, or its width − 120 (same bounds) when smaller.
    static int viewSizeFor(QSize window);

    int viewSize() const { return m_view; }
    void setViewSize(int side) { m_view = std::max(1, side); }
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    double offsetX() const { return m_offsetX; }
    double offsetY() const { return m_offsetY; }

    // Pixels of view per source pixel.
    double scale() const;
    // Where the picture lies in the square's coordinates.
    QRectF pictureRect() const;
    // The pointer moved by (dx, dy): the picture follows until its edge meets the square's.
    void drag(double dx, double dy);
    // A wheel turn: towards the user zooms out by 0.92, any other turn in by 1.08.
    void wheel(bool down);
    // The region of the source the circle shows.
    AvatarCrop crop() const;

private:
    QSize m_source;
    int m_view = maxView;
    double m_zoom = 1;
    double m_offsetX = 0;
    double m_offsetY = 0;
};
