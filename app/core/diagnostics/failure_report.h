#pragma once

#include <QString>
#include <exception>
#include <functional>

// Where a screen shows a failure to the user (the shell's or a page's snack bar). Code without a
// screen passes none and only logs.
using FailureSink = std::function<void(const QString& text)>;

// A failed action, reported in the one form the program uses: "<Aktion> fehlgeschlagen: <Meldung>".
namespace ZarnFailure {

// The message part: a ZarnError's own sentence, the sentence for exhausted memory, else the error
// log's description of the error.
QString message(std::exception_ptr error);
QString outOfMemory();

QString text(const QString& action, const QString& message);
QString text(const QString& action, std::exception_ptr error);

// The message as a clause a sentence goes on after: trimmed, without its closing full stop.
QString clause(const QString& message);

// Writes the text as an INFO line of the error log, hands it to `show` when there is one and
// returns it.
QString report(const QString& action, const QString& message, const FailureSink& show = {});
QString report(const QString& action, std::exception_ptr error, const FailureSink& show = {});

} // namespace ZarnFailure
