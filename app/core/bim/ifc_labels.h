#pragma once

#include <QString>

// The German display label of an IFC entity type.

// From the readable type name of the model reader ("IfcWall" gives "Wand"); a name not in the
// table comes back without its first "Ifc" ("IfcSpace" gives "Space").
QString ifcTypeLabel(const QString& typeName);
// From the upper-case entity name of the mesh metadata ("IFCWALL" gives "Wand"); a name not in the
// table and of at least four characters that begins with "ifc" in any case gives its fourth
// character in upper case and the rest in lower case ("IFCSPACE" gives "Space").
QString ifcTypeLabelUpper(const QString& typeName);
