#pragma once

#include "core/theme/zarn_appearance.h"

#include <QObject>

enum class ZarnThemeMode { system, light, dark };

// Owns the program's appearance: loads appearance.json after construction, saves after every change
// and notifies exactly once per change (also when only accent, font or size changed).
class ZarnThemeController : public QObject {
    Q_OBJECT
public:
    explicit ZarnThemeController(QObject* parent = nullptr);

    ZarnThemeMode value() const { return m_mode; }
    const ZarnAppearance& appearance() const { return m_appearance; }

    void useLight() { setStyle(ZarnThemeStyle::light); }
    void useDark() { setStyle(ZarnThemeStyle::dark); }
    void useSystem() { setStyle(ZarnThemeStyle::system); }
    void useGlass() { setStyle(ZarnThemeStyle::glass); }
    void setStyle(ZarnThemeStyle style);
    void setAppearance(const ZarnAppearance& appearance);

    static ZarnThemeMode modeFor(ZarnThemeStyle style);

signals:
    void changed();

private:
    void set(const ZarnAppearance& appearance, bool save = true);
    void load();

    ZarnAppearance m_appearance;
    ZarnThemeMode m_mode = ZarnThemeMode::system;
};
