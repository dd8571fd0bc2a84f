/*
 * Chooses between exporting and importing marked symbols, by whether ZARN_APP_LIBRARY is defined.
 */
#pragma once

#include <QtGlobal>

#if defined(ZARN_APP_LIBRARY)
#define ZARN_APP_EXPORT Q_DECL_EXPORT
#else
#define ZARN_APP_EXPORT Q_DECL_IMPORT
#endif
