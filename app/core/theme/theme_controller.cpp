/*
 * Holds the appearance together with the light, dark or system mode derived from it, and sends
 * each change through one setter that stores, notifies and then saves. Until the queued load has
 * run, the defaults apply.
 */
#include "core/theme/theme_controller.h"

#include <QTimer>

ZarnThemeController::ZarnThemeController(QObject* parent) : QObject(parent)
{
    // Loads on the next turn of the event loop; nobody waits for it.
    QTimer::singleShot(0, this, &ZarnThemeController::load);
}

ZarnThemeMode ZarnThemeController::modeFor(ZarnThemeStyle style)
{
    // Glass has no brightness of its own, so it follows the system just like `system` does.
    switch (style) {
    case ZarnThemeStyle::light:
        return ZarnThemeMode::light;
    case ZarnThemeStyle::dark:
        return ZarnThemeMode::dark;
    case ZarnThemeStyle::glass:
    case ZarnThemeStyle::system:
        break;
    }
    return ZarnThemeMode::system;
}

void ZarnThemeController::setStyle(ZarnThemeStyle style)
{
    set(m_appearance.copyWith({.style = style}));
}

void ZarnThemeController::setAppearance(const ZarnAppearance& appearance)
{
    set(appearance);
}

void ZarnThemeController::set(const ZarnAppearance& appearance, bool save)
{
    // Both members are updated before the signal, so a slot reading value() and appearance() sees
    // a matching pair.
    m_appearance = appearance;
    m_mode = modeFor(appearance.style);
    emit changed();
    if (save)
        ZarnAppearanceFiles::save(m_appearance); // a failed write is not the user's concern
}

void ZarnThemeController::load()
{
    // Loaded values are not written back; with outcome `none` the defaults stay and no signal is
    // sent.
    const ZarnAppearanceFiles::LoadResult result = ZarnAppearanceFiles::load();
    if (result.outcome == ZarnAppearanceFiles::LoadOutcome::appearance)
        set(result.appearance, false);
    else if (result.outcome == ZarnAppearanceFiles::LoadOutcome::legacyStyle)
        set(m_appearance.copyWith({.style = result.style}), false);
}
