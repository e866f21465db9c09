/*
 * Shows and edits the picture held in one binary field of a dataset's current record. The
 * constructor reads the field's bytes and hands them to ShowBytes, which decodes them, keeps their
 * format and sets which tool buttons are enabled. Load, paste and clear all go through Write.
 * Write stores the value in the field and, on success, shows the field's stored value again. The
 * file prompts are replaceable function members that default to file dialogs.
 */
#include "xDBGraphicForm.h"

#include "DbError.h"
#include "DialogParts.h"
#include "Field.h"
#include "Messages.h"
#include "QueryDataSet.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tp::grid {

// Only the data type counts, so any BLOB field is offered as a picture, whatever its bytes hold.
bool IsGraphicField(const db::Field& field) {
    return field.dataType() == db::FieldType::Blob;
}

TxDBGraphicForm::TxDBGraphicForm(db::QueryDataSet& dataSet, db::Field& field, bool readOnly, QWidget* parent)
    : QDialog(parent), m_dataSet(dataSet), m_field(field), m_readOnly(readOnly) {
    setObjectName(QStringLiteral("xDBGraphicForm"));
    setWindowTitle(field.displayLabel());
    resize(480, 400);
    // Both default prompts return an empty name on cancel, which the callers treat as doing
    // nothing.
    AskLoadFileName = [this] {
        return QFileDialog::getOpenFileName(this, tr("Load from file"), QString(),
                                            tr("Pictures (*.png *.jpg *.jpeg *.bmp *.gif);;All files (*)"));
    };
    AskSaveFileName = [this](const QString& suffix) {
        // The filter follows the detected format, so "png" gives "*.png"; with no format, all
        // files are offered.
        const QString filter = suffix.isEmpty() ? tr("All files (*)") : QStringLiteral("*.") + suffix;
        return QFileDialog::getSaveFileName(this, tr("Save to file"), QString(), filter);
    };

    auto* tools = new QHBoxLayout;
    // Makes one auto-raised tool button whose click calls the given member, and adds it to the
    // tool row.
    const auto addTool = [this, tools](const QString& caption, const char* name,
                                       void (TxDBGraphicForm::*run)()) {
        auto* button = new QToolButton(this);
        button->setText(caption);
        button->setToolTip(caption);
        button->setAccessibleName(caption);
        button->setObjectName(QLatin1String(name));
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, run);
        tools->addWidget(button);
        return button;
    };
    m_load = addTool(tr("Load from file..."), "btLoad", &TxDBGraphicForm::LoadFromFile);
    m_save = addTool(tr("Save to file..."), "btSave", &TxDBGraphicForm::SaveToFile);
    m_copy = addTool(tr("Copy"), "btCopy", &TxDBGraphicForm::CopyToClipboard);
    m_paste = addTool(tr("Paste"), "btPaste", &TxDBGraphicForm::PasteFromClipboard);
    m_clear = addTool(tr("Clear"), "btClear", &TxDBGraphicForm::ClearPicture);
    tools->addStretch();
    auto* close = new QPushButton(tr("Close"), this);
    close->setAccessibleName(close->text());
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    tools->addWidget(close);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("imgPicture"));
    m_picture->setAccessibleName(field.displayLabel());
    m_picture->setAlignment(Qt::AlignCenter);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(m_picture);
    scroll->setWidgetResizable(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(scroll);

    QByteArray bytes;
    // A database error on reading leaves the bytes empty, so the dialog still opens, showing no
    // picture.
    try {
        bytes = field.value().toByteArray();
    } catch (const db::DbError&) {
        bytes.clear();
    }
    ShowBytes(bytes);
}

void TxDBGraphicForm::ShowBytes(const QByteArray& bytes) {
    // Bytes that are no readable picture leave the viewer empty.
    m_bytes = bytes;
    // The reader works on the member, so m_bytes keeps the exact stored bytes that SaveToFile
    // writes out.
    QBuffer buffer(&m_bytes);
    QImageReader reader(&buffer);
    // The format is taken from the reader and cleared again when decoding fails, so bytes that are
    // no picture report no format.
    m_format = reader.format();
    m_image = reader.read();
    if (m_image.isNull())
        m_format.clear();
    m_picture->setPixmap(m_image.isNull() ? QPixmap() : QPixmap::fromImage(m_image));
    UpdateButtons();
}

void TxDBGraphicForm::UpdateButtons() {
    // Save and copy need a decoded picture. Load and paste need a writable field. Clear also needs
    // bytes to remove, even unreadable ones.
    m_save->setEnabled(!m_image.isNull());
    m_copy->setEnabled(!m_image.isNull());
    m_load->setEnabled(!m_readOnly);
    m_paste->setEnabled(!m_readOnly);
    m_clear->setEnabled(!m_readOnly && !m_bytes.isEmpty());
}

bool TxDBGraphicForm::Write(const QVariant& value) {
    // An empty result means the write was taken; otherwise it is the reason, and m_bytes and the
    // view stay as they were.
    const QString refused = WriteFieldValue(m_dataSet, m_field, value);
    if (!refused.isEmpty()) {
        sys::ShowErrorBox(tr("The picture could not be saved."), refused);
        return false;
    }
    // Shows what the field now holds rather than the value passed in.
    ShowBytes(m_field.value().toByteArray());
    return true;
}

void TxDBGraphicForm::LoadFromFile() {
    if (m_readOnly || !AskLoadFileName)
        return;
    const QString path = AskLoadFileName();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        sys::ShowErrorBox(tr("The file \"%1\" could not be read.").arg(path), file.errorString());
        return;
    }
    // The file's bytes are stored as they are, so the picture keeps its format.
    const QByteArray bytes = file.readAll();
    // Bytes that Qt cannot decode are refused before the field is touched.
    if (QImage::fromData(bytes).isNull()) {
        sys::ShowErrorBox(tr("The file \"%1\" could not be read.").arg(path),
                          tr("It holds no known picture."));
        return;
    }
    Write(bytes);
}

void TxDBGraphicForm::SaveToFile() {
    if (m_image.isNull() || !AskSaveFileName)
        return;
    const QString path = AskSaveFileName(QString::fromLatin1(m_format));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed write leaves any earlier file in
    // place.
    if (!file.open(QIODevice::WriteOnly) || file.write(m_bytes) != m_bytes.size() || !file.commit())
        sys::ShowErrorBox(tr("Error during saving file \"%1\".").arg(path), file.errorString());
}

void TxDBGraphicForm::CopyToClipboard() {
    if (!m_image.isNull())
        QApplication::clipboard()->setImage(m_image);
}

void TxDBGraphicForm::PasteFromClipboard() {
    if (m_readOnly)
        return;
    // A clipboard picture has no file bytes, so it is encoded as PNG before it is stored.
    const QImage image = QApplication::clipboard()->image();
    if (image.isNull())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    Write(bytes);
}

void TxDBGraphicForm::ClearPicture() {
    // An empty QVariant is written, which clears the field.
    if (!m_readOnly)
        Write(QVariant());
}

} // namespace tp::grid
