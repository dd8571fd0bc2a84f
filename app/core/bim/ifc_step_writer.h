#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// The values of a STEP physical file (ISO 10303-21) as text, for the program's own model writers.
namespace IfcStepText {

// A real with a point ("3000.", "0.25", "1.E-05").
QString real(double v);
// A string: quotes and backslashes doubled, characters beyond ASCII as \X2\ groups.
QString text(const QString& value);
QString ref(int id);
// "(#1,#2)".
QString refs(const std::vector<int>& ids);
// The n-th GlobalId of a writer's own sequence: 22 characters of the IFC alphabet after the prefix.
QString sequenceGuid(const QString& prefix, int n, quint64 offset, quint64 step);

} // namespace IfcStepText

// Collects DATA records numbered from 1 and writes the whole file.
class IfcStepWriter {
public:
    // Appends "#n=TYPE(args);" and returns n.
    int add(const QString& type, const QString& args);
    // The file with its header: the schema ("IFC4"), the file name and a fixed time stamp, so the
    // same records always give the same bytes.
    QByteArray bytes(const QString& schema, const QString& fileName, const QString& timeStamp,
                     const QString& author) const;

private:
    int m_next = 1;
    QByteArray m_data;
};
