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
    ProgressForm() : QWidget(nullptr, Qt::Tool) {
        setWindowTitle(QApplication::translate("ShowProgress", "Information"));
        setFixedSize(300, 120);
        setAttribute(Qt::WA_DeleteOnClose, false);
        label_ = new TxHTMLLabel(this);
        label_->setObjectName(QStringLiteral("lblProgress"));
        label_->setWordWrap(true);
        label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        bar_ = new QProgressBar(this);
        bar_->setObjectName(QStringLiteral("pbProgress"));
        bar_->setRange(0, 100);
        abort_ = new TxURLLabel(QApplication::translate("ShowProgress", "Abort"), this);
        abort_->setObjectName(QStringLiteral("lblAbort"));
        abort_->OnClick = [this](TxURLLabel*) {
            if (const auto handler = onAbort_)
                handler();
        };
        auto* bottom = new QHBoxLayout;
        bottom->addWidget(bar_, 1);
        bottom->addWidget(abort_);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label_, 1);
        layout->addLayout(bottom);
    }

    void Update(const QString& text, int percent, std::function<void()> onAbort) {
        label_->SetCaption(text);
        bar_->setVisible(percent >= 0);
        if (percent >= 0)
            bar_->setValue(qMin(percent, 100));
        onAbort_ = std::move(onAbort);
        abort_->setVisible(bool(onAbort_));
    }

private:
    TxHTMLLabel* label_;
    QProgressBar* bar_;
    TxURLLabel* abort_;
    std::function<void()> onAbort_;
};

QPointer<ProgressForm> g_window;
bool g_waitCursor = false;

void SetWaitCursor(bool on) {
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
            g_window->deleteLater();
            g_window = nullptr;
        }
        SetWaitCursor(false);
        return;
    }
    if (!g_window)
        g_window = new ProgressForm;
    SetWaitCursor(!onAbort);
    g_window->Update(text, percent, std::move(onAbort));
    if (owner) {
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        g_window->move(centre - QPoint(g_window->width() / 2, g_window->height() / 2));
    }
    g_window->show();
    g_window->repaint();
    QCoreApplication::processEvents();
}

QWidget* ProgressWindow() {
    return g_window;
}

} // namespace tp::controls
