#pragma once

#include <QByteArray>
#include <initializer_list>
#include <utility>

// DXF text from (code, value) pairs, one line each, LF line ends.
inline QByteArray dxfPairs(std::initializer_list<std::pair<int, QByteArray>> pairs)
{
    QByteArray out;
    for (const auto& [code, value] : pairs)
        out += QByteArray::number(code) + '\n' + value + '\n';
    return out;
}

// An ENTITIES section around the given records (already as DXF text), with an optional BLOCKS
// section before it.
inline QByteArray dxfEntities(const QByteArray& records, const QByteArray& blocks = {})
{
    QByteArray out;
    if (!blocks.isEmpty())
        out += "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n";
    return out + "0\nSECTION\n2\nENTITIES\n" + records + "0\nENDSEC\n0\nEOF\n";
}

// A LINE record on a layer.
inline QByteArray dxfLine(double x1, double y1, double x2, double y2, const QByteArray& layer = "A")
{
    return "0\nLINE\n8\n" + layer + "\n10\n" + QByteArray::number(x1) + "\n20\n" + QByteArray::number(y1) + "\n11\n" +
           QByteArray::number(x2) + "\n21\n" + QByteArray::number(y2) + "\n";
}

// One block definition with base point (bx, by).
inline QByteArray dxfBlock(const QByteArray& name, const QByteArray& content, double bx = 0, double by = 0)
{
    return "0\nBLOCK\n8\n0\n2\n" + name + "\n10\n" + QByteArray::number(bx) + "\n20\n" + QByteArray::number(by) + "\n" +
           content + "0\nENDBLK\n";
}
