#pragma once
// TxHTMLAnchorButton: a transparent stand-in laid over one anchor of a markup label, so that the anchor can
// be reached with the keyboard (Tab, then Space or Enter) and by assistive technology as a link under its
// text.

#include <QString>
#include <QWidget>

namespace tp::controls {

class TxHTMLLabel;

class TxHTMLAnchorButton : public QWidget {
    Q_OBJECT
public:
    TxHTMLAnchorButton(TxHTMLLabel* label, const QString& linkType, const QString& linkName,
                       const QString& text);

    QString LinkType() const { return m_linkType; }
    QString LinkName() const { return m_linkName; }
    QString Text() const { return m_text; }
    // Acts as a click on the anchor.
    void Activate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TxHTMLLabel* m_label;
    QString m_linkType;
    QString m_linkName;
    QString m_text;
};

// Lets assistive technology see markup labels by their plain text and anchor stand-ins as links that can be
// pressed. Installed once by the first markup label.
void InstallHTMLLabelAccessibility();

} // namespace tp::controls
