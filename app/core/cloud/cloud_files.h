#pragma once

#include <QString>
#include <functional>

class CloudService;

// Files of synchronised projects that may have to be brought onto this computer.
class CloudFiles {
public:
    // Uses the process-wide cloud service.
    CloudFiles();

    // Answers on the UI thread, never before this returns: true when the file exists locally.
    // False for a blank path and when nobody is signed in. Downloading cloud files is not
    // there yet, so a missing file of a signed-in user also gives false.
    void ensureLocal(const QString& path, std::function<void(bool)> done) const;

private:
    CloudService& m_cloud;
};
