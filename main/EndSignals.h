#pragma once
// The saver ended from outside: a daemon, an idle manager, a terminal or the session's end sends a
// signal, and the saver ends as a close does, its settings saved, with 0.
#include <memory>

class QSocketNotifier;

class TEndSignals {
public:
    // Watches SIGTERM, SIGINT and SIGHUP from now on, MainForm being made or made. Without a way to
    // watch them they keep their default actions.
    TEndSignals();
    ~TEndSignals();
    TEndSignals(const TEndSignals&) = delete;
    TEndSignals& operator=(const TEndSignals&) = delete;

    // Closes MainForm through its normal close, once, however many ends arrive.
    void Close();
    bool Closing() const { return closing_; }

private:
    bool closing_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};
