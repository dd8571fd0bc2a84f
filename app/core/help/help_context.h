#pragma once

#include <QString>

// Which article of the manual belongs to a module of the shell (the context help of F1).
class HelpContext {
public:
    // The module's article; "erste-schritte" for an index without one of its own.
    static QString forModule(int moduleIndex);
};
