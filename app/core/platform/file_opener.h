#pragma once

#include <QString>
#include <functional>

// Opens a file or folder the way a double click in the file manager would.
class FileOpener {
public:
    // Returns once the opening program has been started: empty then, else the error text, which
    // also goes to the debug channel, for callers that tell the user.
    static QString open(const QString& path);
    // The same without the log line: false and the error text when the program did not start,
    // for callers that log a failure in their own words.
    static bool tryOpen(const QString& path, QString* error = nullptr);
    // A web page or a new mail ("https://…", "mailto:…") in the user's browser or mail program;
    // false and the error text when that program did not start.
    static bool tryOpenLink(const QString& address, QString* error = nullptr);

    // Tests and the probe: while the Override lives, every open (of a link too) goes to `open` (its result and
    // error text) instead of starting a program. Set and dropped on the UI thread.
    using Handler = std::function<bool(const QString& path, QString* error)>;
    class Override {
    public:
        explicit Override(Handler open);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        Handler m_previous;
    };
};
