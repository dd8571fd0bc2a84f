#pragma once

#include "core/theme/zarn_theme.h"
#include "core/ui/app_export.h"

#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <optional>

// The room of a module page in the main window. The page never raises the window's minimum size:
// what does not fit the room scrolls inside it. After a theme switch the page is built again from
// its factory, so nothing of it keeps a colour, font or size of the theme it was built in.
class ZARN_APP_EXPORT ZarnPageScaffold : public QScrollArea {
    Q_OBJECT
public:
    using Make = std::function<QWidget*()>;

    explicit ZarnPageScaffold(Make make, QWidget* parent = nullptr);

    QWidget* page() const { return widget(); }

    // The part of a page beside its fixed rails (navigation, side panels) that scrolls on its own
    // when its content needs more than the room, so the rails stay in view.
    static QScrollArea* contentRoom(const QString& objectName, QWidget* parent = nullptr);
    // Puts `content` into the room in place of what stood there, which goes once control is back
    // in the event loop (a handler of its own may be below this call).
    static void replaceContent(QScrollArea* room, QWidget* content);
    // How often the page was built (1 after the first).
    int builds() const { return m_builds; }

signals:
    // A new page stands in the room (after a theme switch).
    void pageRebuilt(QWidget* page);

private:
    struct Look {
        ZarnThemeTokens tokens;
        QString family;
        double scale = 1.0;
        bool operator==(const Look&) const = default;
    };
    static Look currentLook();
    void build();
    void themeSwitched();

    Make m_make;
    std::optional<Look> m_builtWith;
    int m_builds = 0;
    bool m_pending = false;
};
