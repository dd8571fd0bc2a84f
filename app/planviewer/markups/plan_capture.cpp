/*
 * Cuts a region out of a rendered plan image and stores it as a PNG with a unique name in the
 * media folder. The steps run as one chain in which the first failure sets the message and skips
 * the rest.
 */
#include "planviewer/markups/plan_capture.h"

#include "core/domain/id_factory.h"
#include "core/platform/data_folder.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_path.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <cmath>

namespace {

constexpr double minPixels = 4;

} // namespace

namespace PlanCapture {

QString folder()
{
    return ZarnPath::join(ZarnPlatform::dataDirectory(), QStringLiteral("media"));
}

std::optional<QString> write(const QImage& area, const QRectF& region, QString* error)
{
    // Clipped before measuring: a region from -10 to 3 has only 3 pixels inside the image and
    // yields no file.
    const QRectF shown = region.normalized().intersected(QRectF(QPointF(0, 0), QSizeF(area.size())));
    // Leaves error untouched, so a caller must pass it in empty to tell this case from a failure.
    if (shown.width() < minPixels || shown.height() < minPixels)
        return std::nullopt;
    // std::round takes halves away from zero.
    const QRect crop(int(std::round(shown.left())), int(std::round(shown.top())), int(std::round(shown.width())),
                     int(std::round(shown.height())));
    const QImage picture = area.copy(crop);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    QString failure;
    const QString dir = folder();
    const QString file = ZarnPath::join(dir, QStringLiteral("capture_%1.png").arg(ZarnIdFactory::uniqueMicros()));
    // Encoding goes to memory first, so a picture that cannot be encoded creates neither folder
    // nor file. The general write message is used only when the writer left none.
    if (picture.isNull())
        failure = QStringLiteral("Der Ausschnitt ist leer.");
    else if (!writer.write(picture))
        failure = writer.errorString();
    else if (!QDir().mkpath(dir))
        failure = QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(dir);
    else if (!ZarnPlatform::writeFileAtomically(file, bytes, &failure) && failure.isEmpty())
        failure = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(file);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return std::nullopt;
    }
    return file;
}

} // namespace PlanCapture
