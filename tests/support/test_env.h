#pragma once

#include <QString>

// Every test process runs in its own temporary folder: APPDATA, HOME and the
// XDG folders point there, so no test can touch real user data.
namespace ZarnTestEnv {

// The process-wide temporary root (set up before any test runs).
QString root();

// A new, empty folder below the root, unique for each call.
QString freshDir(const QString& name = QStringLiteral("t"));

// Path of a committed fixture file under tests/fixtures.
QString fixture(const QString& relative);

// Points APPDATA at a fresh folder and returns it (the data folder is <it>/ZARNOVA).
QString freshAppData();

} // namespace ZarnTestEnv
