#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>

// What an avatar shows, worked out from its inputs and the profile directory.
struct PersonAvatarLook {
    QString name; // shown name
    QString firm; // shown firm
    bool hasImage = false;
    QImage image; // null when there is none or it could not be decoded
    QString key() const { return hasImage ? QStringLiteral("avatar.image") : QStringLiteral("avatar.initials"); }
    QString tooltip() const;

    static PersonAvatarLook resolve(const QString& name, const QString& userId, const QString& email,
                                    const QString& firm);
};

class PersonAvatarPainter {
public:
    static void paint(QPainter& p, const QRectF& rect, const PersonAvatarLook& look);
    // The picture covering the circle, or without one the initials in white on the colour, at
    // `fontFactor` × the diameter.
    static void paintCircle(QPainter& p, const QRectF& rect, const QImage& image, const QColor& color,
                            const QString& initials, double fontFactor);
};

// A round picture of a person, or their initials on their firm's colour.
class PersonAvatar : public QWidget {
    Q_OBJECT
public:
    PersonAvatar(const QString& name, const QString& userId, const QString& email, const QString& firm, int size,
                 QWidget* parent = nullptr);

    const PersonAvatarLook& look() const { return m_look; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    QString m_name, m_userId, m_email, m_firm;
    int m_size;
    PersonAvatarLook m_look;
};
