#include "core/help/support_package.h"

#ifndef ZARN_SUPPORT_EMAIL
#define ZARN_SUPPORT_EMAIL ""
#endif

// Alone in its own compile step: the build setting reaches this file only.
QString SupportPackage::builtInEmail()
{
    return QStringLiteral(ZARN_SUPPORT_EMAIL).trimmed();
}
