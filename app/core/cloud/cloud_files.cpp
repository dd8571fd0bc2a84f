#include "core/cloud/cloud_files.h"

#include "core/cloud/cloud_service.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

CloudFiles::CloudFiles() : m_cloud(CloudService::instance()) {}

void CloudFiles::ensureLocal(const QString& path, std::function<void(bool)> done) const
{
    bool local = false;
    if (path.trimmed().isEmpty())
        local = false;
    else if (QFileInfo(path).isFile())
        local = true;
    else if (!m_cloud.signedIn())
        local = false;
    else
        local = false; // the download from the project's cloud storage is not built yet
    if (!done)
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done), local] { done(local); });
}
