#pragma once
// TxDBFindForm: the dialog "Find record" over a dataset: the search text with its history, the fields
// searched, the comparison and its options, and Find, Find next and Previous; ShowFindDialog opens it.

#include "xDBFind.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tp::db {
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

class TxDBFindForm : public QDialog {
    Q_OBJECT
public:
    // fields: the captions and fields offered (a grid's visible columns, or the dataset's visible fields).
    TxDBFindForm(db::QueryDataSet& dataSet, const QList<QPair<QString, const db::Field*>>& fields,
                 QWidget* parent = nullptr);

    // The search as the buttons run it; true when a record was found.
    bool Search(TFindStart start);
    QString ResultText() const;

private:
    void takeOptions();
    void moveField(int step);

    db::QueryDataSet& m_dataSet;
    QList<QPair<QString, const db::Field*>> m_fields;
    TxDBFindState m_state;
    QComboBox* cbFind = nullptr;
    QListWidget* lbFields = nullptr;
    QRadioButton* rbWhole = nullptr;
    QRadioButton* rbBeginning = nullptr;
    QRadioButton* rbAnyPart = nullptr;
    QCheckBox* chCase = nullptr;
    QCheckBox* chDiacritics = nullptr;
    QCheckBox* chQuotes = nullptr;
    QCheckBox* chClose = nullptr;
    QCheckBox* chWarning = nullptr;
    QLabel* lbResult = nullptr;
    QPlainTextEdit* mResult = nullptr;
    QPushButton* btNext = nullptr;
    QPushButton* btPrevious = nullptr;
};

// Opens the dialog modally over the dataset's visible fields that can be filtered or are memo-like (or the
// fields given); true when it was closed after a record was found.
bool ShowFindDialog(db::QueryDataSet* dataSet, QWidget* parent = nullptr,
                    const QList<QPair<QString, const db::Field*>>& fields = {});

} // namespace tp::grid
