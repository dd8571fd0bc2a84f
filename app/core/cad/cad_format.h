#pragma once

#include <QString>

// Numbers of the CAD viewer: fixed notation, "'" between groups of three digits, "," before the
// decimals (1234567.891 with 2 decimals is "1'234'567,89").
class CadFormat {
public:
    static QString fmt(double value, int decimals = 2);
};
