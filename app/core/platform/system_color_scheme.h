#pragma once

#include <QObject>

// Whether the system asks for dark apps. On Windows the "AppsUseLightTheme" setting; elsewhere (or when
// that cannot be read) the lightness of the platform palette's window colour. Checked again whenever
// the platform announces a theme change (its palette included); `changed` fires when the answer flips.
class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    // Must be made before the program puts a palette of its own on the application.
    explicit SystemColorScheme(QObject* parent = nullptr);

    bool prefersDark() const { return m_dark; }
    // Reads the system again (the program's own palette is set aside for the reading).
    void refresh();

signals:
    void changed(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool read() const;

    bool m_dark = false;
    bool m_reading = false;
    bool m_pending = false;
};
