#pragma once

#include <QByteArray>
#include <vector>

// The module matrix of a QR code over bytes in 8-bit mode, error correction level M, in the
// smallest version that holds them. Pure; safe on any thread.
class QrSymbol {
public:
    // Throws ZarnError when the bytes do not fit into any QR code version.
    static QrSymbol encode(const QByteArray& bytes);

    // Modules per side (without the quiet zone).
    int size() const { return m_size; }
    int version() const { return m_version; }
    bool dark(int x, int y) const { return m_modules[size_t(y) * size_t(m_size) + size_t(x)]; }

private:
    QrSymbol() = default;

    int m_size = 0;
    int m_version = 0;
    std::vector<bool> m_modules;
};
