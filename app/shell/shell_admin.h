#pragma once

#include "core/ui/app_export.h"

class QWidget;
class ShellContext;

// The page of the module indexes that have no page of their own.
class ZARN_APP_EXPORT ShellAdmin {
public:
    // The page of a module that has no page of its own yet: an empty state with "In Vorbereitung".
    static QWidget* placeholderArea(ShellContext& context, int moduleIndex);
};
