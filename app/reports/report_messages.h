#pragma once

#include "core/ui/app_export.h"

#include <QString>
#include <functional>

class ZarnSnackBar;

// Where a report screen's messages go: its host's snack bar. The host hands it over when it makes
// the screen; a copy taken at the start of a run still reaches the snack bar when the screen was
// replaced meanwhile, and goes silent once the snack bar is gone.
class ZARN_APP_EXPORT ReportMessages {
public:
    // The standard display time of a plain message.
    static constexpr int standardMilliseconds = 5000;

    using Plain = std::function<void(const QString& text, int milliseconds)>;
    using WithAction = std::function<void(const QString& text, int milliseconds, const QString& actionLabel,
                                          std::function<void()> onAction)>;

    // Silent.
    ReportMessages() = default;
    ReportMessages(Plain plain, WithAction withAction);
    // The snack bar, held weakly.
    static ReportMessages onSnackBar(ZarnSnackBar* snackBar);

    void show(const QString& text, int milliseconds = standardMilliseconds) const;
    // 0 ms: the message stays until its action or its close button is pressed.
    void showAction(const QString& text, int milliseconds, const QString& actionLabel,
                    std::function<void()> onAction) const;

private:
    Plain m_plain;
    WithAction m_withAction;
};
