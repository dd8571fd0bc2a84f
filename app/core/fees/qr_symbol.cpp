#include "core/fees/qr_symbol.h"

#include "core/util/zarn_error.h"

#include <memory>
#include <qrencode.h>

QrSymbol QrSymbol::encode(const QByteArray& bytes)
{
    // Version 0 asks the library for the smallest version that holds the data.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        throw ZarnError(QStringLiteral("Der QR-Code kann nicht erzeugt werden: %1 Bytes passen in keinen QR-Code.")
                            .arg(bytes.size()));
    QrSymbol symbol;
    symbol.m_size = code->width;
    symbol.m_version = code->version;
    const size_t count = size_t(code->width) * size_t(code->width);
    symbol.m_modules.resize(count);
    // The lowest bit of each byte is the module's colour (1 dark).
    for (size_t i = 0; i < count; ++i)
        symbol.m_modules[i] = (code->data[i] & 1) != 0;
    return symbol;
}
