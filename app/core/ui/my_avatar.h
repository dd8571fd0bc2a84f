#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

// The round avatar of the signed-in user: the own picture of the profile directory, else the
// initials of the given name on the own firm's colour (the given firm without one). Redraws
// whenever the directory changes.
class MyAvatar : public QWidget {
    Q_OBJECT
public:
    // `uiKey`, when set, names the widget; its look is "myAvatar.image" or "myAvatar.initials".
    MyAvatar(const QString& name, const QString& firm, int size, const QString& uiKey = {}, QWidget* parent = nullptr);

    QString lookKey() const;
    bool showsImage() const { return !m_image.isNull(); }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    QString m_name, m_firm, m_uiKey;
    int m_size;
    QByteArray m_bytes; // what m_image was decoded from
    QImage m_image;
};
