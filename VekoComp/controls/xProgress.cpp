/*
 * Keeps one shared progress tool window alive between calls to ShowProgress. The first call with a
 * non-empty text creates a ProgressForm, later calls update its text, bar and abort link, and an
 * empty text hides the window and schedules its deletion. The window is held through a QPointer,
 * so ProgressWindow returns null once the widget is gone. The wait cursor is tracked by a flag, so
 * override cursors are set and restored in pairs however often the same state is asked for.
 */
#include "xProgress.h"

#include "xHTMLLabel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPointer>
#include <QProgressBar>

namespace tp::controls {

namespace {

// The window itself: the text over a row holding the bar and the abort link.
class ProgressForm : public QWidget {
public:
    // With no parent, the tool window belongs to no widget; only ShowProgress creates and frees
    // it.
    ProgressForm() : QWidget(nullptr, Qt::Tool) {
        setWindowTitle(QApplication::translate("ShowProgress", "Information"));
        setFixedSize(300, 120);
        // When the user closes the window it is only hidden, so g_window stays valid until an
        // empty text frees it.
        setAttribute(Qt::WA_DeleteOnClose, false);
        m_label = new TxHTMLLabel(this);
        m_label->setObjectName(QStringLiteral("lblProgress"));
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("pbProgress"));
        m_bar->setRange(0, 100);
        m_abort = new TxURLLabel(QApplication::translate("ShowProgress", "Abort"), this);
        m_abort->setObjectName(QStringLiteral("lblAbort"));
        m_abort->OnClick = [this](TxURLLabel*) {
            // The handler is copied before the call. An abort handler that calls ShowProgress
            // again replaces m_onAbort, and the copy keeps the running function alive.
            if (const auto handler = m_onAbort)
                handler();
        };
        auto* bottom = new QHBoxLayout;
        bottom->addWidget(m_bar, 1);
        bottom->addWidget(m_abort);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_label, 1);
        layout->addLayout(bottom);
    }

    void Update(const QString& text, int percent, std::function<void()> onAbort) {
        m_label->SetCaption(text);
        // A negative percent hides the bar, and values over 100 are clamped: 140 shows as 100.
        m_bar->setVisible(percent >= 0);
        if (percent >= 0)
            m_bar->setValue(qMin(percent, 100));
        m_onAbort = std::move(onAbort);
        m_abort->setVisible(bool(m_onAbort));
    }

private:
    TxHTMLLabel* m_label;
    QProgressBar* m_bar;
    TxURLLabel* m_abort;
    std::function<void()> m_onAbort;
};

QPointer<ProgressForm> g_window;
bool g_waitCursor = false;

void SetWaitCursor(bool on) {
    // The flag keeps the override cursor balanced: two calls with true set it once, so one call
    // with false restores it.
    if (on == g_waitCursor)
        return;
    g_waitCursor = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace

void ShowProgress(const QString& text, QWidget* owner, int percent, std::function<void()> onAbort) {
    if (text.isEmpty()) {
        if (g_window) {
            g_window->hide();
            // deleteLater defers destruction to the event loop, so a call made from inside the
            // window's own event handling does not delete the object it is running in.
            g_window->deleteLater();
            g_window = nullptr;
        }
        SetWaitCursor(false);
        return;
    }
    if (!g_window)
        g_window = new ProgressForm;
    // With an abort handler the user must be able to click the link, so the wait cursor is shown
    // only when there is none.
    SetWaitCursor(!onAbort);
    g_window->Update(text, percent, std::move(onAbort));
    if (owner) {
        // For example, an owner centred at (500,400) puts this 300 by 120 window's top-left corner
        // at (350,340).
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        g_window->move(centre - QPoint(g_window->width() / 2, g_window->height() / 2));
    }
    g_window->show();
    // Repainting and processing events lets the text appear at once, even when the caller goes on
    // to block the GUI thread with long work.
    g_window->repaint();
    QCoreApplication::processEvents();
}

QWidget* ProgressWindow() {
    return g_window;
}

} // namespace tp::controls
