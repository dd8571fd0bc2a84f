#pragma once

#include <QString>
#include <QtGlobal>

// Initials of a person: the part before an at sign, split at blanks, ".", "_" and "-";
// "?" when nothing is left, else the first code point of the first (and of the last) part, upper-cased.
QString profileInitials(const QString& name);

// The avatar colour for a person, keyed by the firm when it is set, else by the name.
quint32 profileColor(const QString& firm, const QString& name);
