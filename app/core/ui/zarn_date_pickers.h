#pragma once

#include "core/ui/app_export.h"
#include "core/ui/zarn_dialog_frame.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <QTime>
#include <memory>
#include <optional>

class QCalendarWidget;
class QPushButton;
class QWidget;

// What a date picker is asked: its help text (the dialog's title), the day it starts on and the
// first and last day that can be chosen. `name` is the dialog's object name; its parts are named
// after it (".calendar", ".ok", ".cancel").
struct ZarnDateRequest {
    QWidget* parent = nullptr;
    QString helpText;
    QDate initial;
    QDate first;
    QDate last;
    QString name = QStringLiteral("picker.date");
};

struct ZarnDateRange {
    QDate start;
    QDate end;
    friend bool operator==(const ZarnDateRange&, const ZarnDateRange&) = default;
};

// A range picker: two calendars (".start", ".end"); the end cannot lie before the start.
struct ZarnRangeRequest {
    QWidget* parent = nullptr;
    QString helpText;
    ZarnDateRange initial;
    QDate first;
    QDate last;
    QString name = QStringLiteral("picker.range");
};

// A time picker: one time field (".time", hours and minutes).
struct ZarnTimeRequest {
    QWidget* parent = nullptr;
    QString helpText;
    QTime initial;
    QString name = QStringLiteral("picker.time");
};

// The process-wide date, range and time pickers, modal; a cancelled picker gives nullopt. The
// default shows the program's dialogs; tests and the probe install their own answers, as for the
// file dialogs. Starting values outside the selectable days are held to the nearest one.
class ZARN_APP_EXPORT ZarnDatePickers {
public:
    virtual ~ZarnDatePickers() = default;
    virtual std::optional<QDate> pickDate(const ZarnDateRequest& request) = 0;
    virtual std::optional<ZarnDateRange> pickRange(const ZarnRangeRequest& request) = 0;
    virtual std::optional<QTime> pickTime(const ZarnTimeRequest& request) = 0;

    // The installed pickers; the program's dialogs until something else is installed.
    static std::shared_ptr<ZarnDatePickers> instance();
    static void setInstance(std::shared_ptr<ZarnDatePickers> pickers);

    // The date picker's dialog, made but not opened, for a caller that opens it without waiting
    // (window-modal) and takes the day from its calendar when it is accepted.
    struct DateDialog {
        ZarnDialogFrame frame;
        QCalendarWidget* calendar = nullptr;
        QPushButton* ok = nullptr;
        QPushButton* cancel = nullptr;
    };
    static DateDialog dateDialog(const ZarnDateRequest& request, const QColor& accent);

    // The day held to first … last (an invalid bound holds nothing).
    static QDate held(const QDate& day, const QDate& first, const QDate& last);
};
