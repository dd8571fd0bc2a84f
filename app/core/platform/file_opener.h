#pragma once

#include <QString>

// Opens a file or folder the way a double click in the file manager would.
class FileOpener {
public:
    // Returns once the opening program has been started; a failure only goes to the debug channel.
    static void open(const QString& path);
};
