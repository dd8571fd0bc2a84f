#pragma once

#include <QString>

class ShellContext;

// Opens the administration area (module 16) at one of its sections, from anywhere.
class AdminNavigation {
public:
    virtual ~AdminNavigation() = default;
    // Shows module 16 with the section chosen, inside one redraw.
    virtual void openSection(ShellContext& context, const QString& key) = 0;
    // The key of the section chosen now ("firma" at start).
    virtual QString section(const ShellContext& context) const = 0;
};
