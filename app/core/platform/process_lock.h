#pragma once

#include <QString>

// An advisory lock on a file shared by the processes of the program: each holds it
// shared while it uses the database; a step that replaces the database file needs it
// exclusively. The lock ends with the object (or the process).
class ProcessLock {
public:
    enum class State { none, shared, exclusive };

    explicit ProcessLock(QString path);
    ~ProcessLock();
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    // Takes the lock exclusively without waiting; false when another holder has it.
    // A held shared lock may be lost when this fails: take it again with lockShared.
    bool tryExclusive();
    // Takes (or turns an exclusive lock into) a shared lock, waiting while another
    // holder has it exclusively. False when the lock file cannot be used.
    bool lockShared();
    void unlock();

    State state() const { return m_state; }
    const QString& path() const { return m_path; }

private:
    bool ensureOpen();

    QString m_path;
    State m_state = State::none;
#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
