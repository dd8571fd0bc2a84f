#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <exception>
#include <variant>

namespace ProbeAwait {

// Starts a call with (onResult, onError) and runs the event loop until it has answered; its
// error is thrown again.
template <class Result, class Start> Result answer(Start start)
{
    std::variant<std::monostate, Result, std::exception_ptr> answer;
    start([&answer](const Result& result) { answer = result; },
          [&answer](std::exception_ptr error) { answer = error; });
    while (std::holds_alternative<std::monostate>(answer))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (const auto* error = std::get_if<std::exception_ptr>(&answer))
        std::rethrow_exception(*error);
    return std::get<Result>(answer);
}

} // namespace ProbeAwait
