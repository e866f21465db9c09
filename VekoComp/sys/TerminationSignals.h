#pragma once
// Turns the termination requests of the operating system (SIGINT, SIGTERM) into a Qt signal delivered
// through the event loop, so that a long run can stop at its next safe point.

#include <QObject>

class QSocketNotifier;

namespace tp::sys {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance per process.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    // count: how many requests have arrived so far (1 for the first).
    void requested(int count);

private:
    void readPipe();
    QSocketNotifier* m_notifier = nullptr;
    int m_count = 0;
};

} // namespace tp::sys
