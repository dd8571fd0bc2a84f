#pragma once

#include "core/util/zarn_error.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class QObject;

// No outside DWG converter is installed; callers test for it by its type.
class DwgConverterMissing : public ZarnError {
public:
    static const DwgConverterMissing& instance();

private:
    DwgConverterMissing();
};

// The converter did not end within the time limit; it has been ended.
class DwgConverterTimeout : public ZarnError {
public:
    explicit DwgConverterTimeout(int limitMs);
};

// DWG drawings through the outside converter program, which reads a folder and writes another.
// Calls start on the UI thread and answer there, through the event loop, while the receiver lives
// (a null receiver: always); the converter runs as a process of its own, file copies on ZarnTask.
class DwgConverter {
public:
    static constexpr int defaultTimeLimitMs = 180000;

    // ZARNOVA_ODA_CONVERTER when it names a file; else the newest "ODAFileConverter*" folder's
    // program under the roots (by default the program folders on Windows, the search path elsewhere).
    static std::optional<QString> findExecutable(const std::optional<QStringList>& roots = std::nullopt);
    // 16 hexadecimal digits of the lower-cased path, the size and the modification time (ms UTC).
    static QString cacheKey(const QString& path, qint64 size, qint64 modifiedMs);

    // The DXF of the DWG's present state in its key folder under cacheDir when it is there and not
    // empty (no converter needed); throws ZarnError when the DWG is missing or unreadable.
    static std::optional<QString> cachedDxf(const QString& dwgPath, const QString& cacheDir);

    // The DXF of the DWG in its key folder under cacheDir, converted unless a non-empty one is
    // there. Conversions of one DWG at the same time share one converter run.
    static void toDxf(QObject* receiver, const QString& dwgPath, const QString& cacheDir,
                      std::function<void(const QString& dxfPath)> onResult,
                      std::function<void(std::exception_ptr)> onError);

    // How long a converter run may take before it is ended (tests lower it).
    static int timeLimitMs();
    static void setTimeLimitMs(int ms);

    // The texts of a run that left no result.
    static QString conversionFailedText(int exitCode, const QString& errorOutput);
    static QString writeFailedText(int exitCode, const QString& errorOutput);
};

class DwgWriter {
public:
    // Writes the DWG of the DXF through the converter, working in a fresh "out_<µs>" folder under
    // workDir; the target is replaced in one step, so a failure leaves it as it was. Without a
    // converter no file is touched.
    static void fromDxf(QObject* receiver, const QString& dxfPath, const QString& dwgPath, const QString& workDir,
                        std::function<void()> onDone, std::function<void(std::exception_ptr)> onError);
};
