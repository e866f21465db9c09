#include "SourceReader.h"

#include "TypeInference.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <new>

namespace tp::db::readers {

QString TableSource::resolveTable(const QString& name) const {
    QString wanted = name.trimmed();
    if (wanted.startsWith(u'[') && wanted.endsWith(u']'))
        wanted = wanted.mid(1, wanted.size() - 2);
    QString match;
    for (const TableInfo& t : tables()) {
        if (t.name == wanted)
            return t.name;
        if (match.isEmpty() && t.name.compare(wanted, Qt::CaseInsensitive) == 0)
            match = t.name;
    }
    return match;
}

void TableSource::CheckDataFile(const QString& path, const ReaderOptions& options) {
    const QFileInfo info(path);
    if (!info.isFile())
        throw ReaderError(QStringLiteral("no such file"));
    if (info.size() > options.limits.fileBytes)
        throw ReaderError(QStringLiteral("the file is larger than %1 bytes").arg(options.limits.fileBytes));
}

QList<TableInfo> FolderSource::tables() const {
    QList<TableInfo> result;
    for (const QString& f : m_files)
        result.append({f, false});
    return result;
}

void FolderSource::openFolder(const QString& path, const std::function<bool(const QString&)>& isTable,
                              QDir::Filters filters) {
    m_files.clear();
    const QFileInfo info(path);
    if (info.isDir()) {
        m_dir = info.absoluteFilePath();
        for (const QString& name : QDir(m_dir).entryList(filters, QDir::Name | QDir::IgnoreCase))
            if (isTable(name))
                m_files.append(name);
    } else if (info.isFile()) {
        m_dir = info.absolutePath();
        m_files.append(info.fileName());
    } else {
        throw ReaderError(QStringLiteral("no such file or directory"));
    }
}

QString FolderSource::findFile(const QString& name, bool byBaseName) const {
    QString wanted = name.trimmed();
    if (wanted.startsWith(u'[') && wanted.endsWith(u']'))
        wanted = wanted.mid(1, wanted.size() - 2);
    // The name as written first (a file may hold "#" in its name), then with "#" for the dot (data#csv).
    for (const QString& form : {wanted, QString(wanted).replace(u'#', u'.')})
        for (const QString& f : m_files)
            if (f.compare(form, Qt::CaseInsensitive) == 0 ||
                (byBaseName && QFileInfo(f).completeBaseName().compare(form, Qt::CaseInsensitive) == 0))
                return f;
    return {};
}

QString WorkbookSource::resolveTable(const QString& name) const {
    QString n = name.trimmed();
    if (n.startsWith(u'[') && n.endsWith(u']'))
        n = n.mid(1, n.size() - 2);
    if (n.size() >= 2 && n.startsWith(u'\'') && n.endsWith(u'\''))
        n = n.mid(1, n.size() - 2);
    return TableSource::resolveTable(n);
}

QStringList UniqueColumnNames(const QStringList& names) {
    QStringList result;
    QSet<QString> taken;
    for (const QString& n : names)
        if (!n.trimmed().isEmpty())
            taken.insert(n.trimmed().toLower());
    QSet<QString> used;
    for (int i = 0; i < names.size(); ++i) {
        QString name = names[i].trimmed();
        if (name.isEmpty())
            name = QStringLiteral("F%1").arg(i + 1);
        if (used.contains(name.toLower())) {
            const QString base = name;
            for (int k = 1;; ++k) {
                name = base + QString::number(k);
                if (!used.contains(name.toLower()) && !taken.contains(name.toLower()))
                    break;
            }
        }
        used.insert(name.toLower());
        result.append(name);
    }
    return result;
}

SourceReader::SourceReader(std::unique_ptr<TableSource> source) : m_source(std::move(source)) {}

bool SourceReader::open(const QString& path, const ReaderOptions& options) {
    close();
    clearError();
    clearWarnings();
    m_path = path;
    m_options = options;
    try {
        m_source->open(path, options);
        m_tables = m_source->tables();
        m_open = true;
    } catch (const ReaderError& e) {
        setError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), e.message()));
    } catch (const std::bad_alloc&) {
        setError(QStringLiteral("%1: out of memory").arg(QDir::toNativeSeparators(path)));
    } catch (const std::exception& e) {
        setError(
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(e.what())));
    }
    for (const QString& w : m_source->warnings())
        addWarning(w);
    return m_open;
}

void SourceReader::close() {
    m_open = false;
    m_tables.clear();
    m_layouts.clear();
}

QList<TableInfo> SourceReader::tables() const {
    return m_tables;
}

QString SourceReader::describe(const QString& table) const {
    return QStringLiteral("%1 (table %2)").arg(QDir::toNativeSeparators(m_path), table);
}

bool SourceReader::onTable(const QString& name, const std::function<void(const QString& table)>& work) {
    clearError();
    if (!m_open)
        return fail(name, QStringLiteral("the file is not open"));
    const QString table = m_source->resolveTable(name);
    if (table.isEmpty())
        return fail(name, QStringLiteral("no such table"));
    try {
        work(table);
    } catch (const ReaderError& e) {
        return fail(table, e.message());
    } catch (const std::bad_alloc&) {
        return fail(table, QStringLiteral("out of memory"));
    }
    for (const QString& w : m_source->warnings())
        addWarning(w);
    return true;
}

bool SourceReader::fail(const QString& table, const QString& reason) {
    setError(QStringLiteral("%1: %2").arg(describe(table), reason));
    for (const QString& w : m_source->warnings())
        addWarning(w);
    return false;
}

const SourceReader::Layout& SourceReader::layout(const QString& table) {
    auto it = m_layouts.find(table);
    if (it == m_layouts.end())
        it = m_layouts.insert(table, analyse(table));
    return *it;
}

SourceReader::Layout SourceReader::analyse(const QString& table) {
    const ReaderLimits& limits = m_options.limits;
    const QList<DeclaredColumn> declared = m_source->declaredColumns(table);
    const bool trim = m_source->trimsToUsedRange(table);
    const bool header = declared.isEmpty() && m_source->hasHeader(table, m_options.header);
    const QList<int> maskOverrides = m_source->columnMaskOverrides(table);
    const TokenFormat format = m_source->tokenFormat(table);

    QList<int> masks;
    QList<int> sizes;
    for (const DeclaredColumn& c : declared) {
        masks.append(c.mask);
        sizes.append(c.size);
    }
    QList<Cell> headerCells;
    qint64 headerIndex = -1;
    qint64 firstUsed = -1;
    qint64 lastUsed = -1;
    int minColumn = INT_MAX;
    int width = int(declared.size());
    std::shared_ptr<CellSpool> spool;
    if (m_source->rereadIsCostly())
        spool = std::make_shared<CellSpool>(std::min<qint64>(limits.memoryBytes / 4, qint64(512) << 20));

    m_source->scan(table, [&](qint64 index, const QList<Cell>& cells) {
        if (spool)
            spool->append(index, cells);
        if (cells.size() > limits.columns)
            throw ReaderError(
                QStringLiteral("row %1: more than %2 columns").arg(index + 1).arg(limits.columns));
        int firstValue = -1;
        int lastValue = -1;
        for (int i = 0; i < cells.size(); ++i) {
            const Cell& c = cells[i];
            if ((c.text.size() > limits.cellChars || c.utf8.size() > limits.cellChars) &&
                c.textLength() > limits.cellChars)
                throw ReaderError(QStringLiteral("row %1: a value is longer than %2 characters")
                                      .arg(index + 1)
                                      .arg(limits.cellChars));
            if (!c.isEmpty()) {
                if (firstValue < 0)
                    firstValue = i;
                lastValue = i;
            }
        }
        if (trim && firstValue < 0)
            return true;
        const int rowWidth = trim ? lastValue + 1 : int(cells.size());
        if (firstValue >= 0)
            minColumn = std::min(minColumn, firstValue);
        width = std::max(width, rowWidth);
        if (firstUsed < 0) {
            firstUsed = index;
            if (header) {
                headerIndex = index;
                headerCells.clear();
                for (const Cell& c : cells)
                    headerCells.append(c.owned());
                return true;
            }
        }
        lastUsed = index;
        if (lastUsed - firstUsed + (header ? 0 : 1) > limits.rows)
            throw ReaderError(QStringLiteral("more than %1 rows").arg(limits.rows));
        while (masks.size() < rowWidth) {
            const qsizetype i = masks.size();
            masks.append(i < maskOverrides.size() && maskOverrides[i] >= 0 ? maskOverrides[i]
                                                                           : TypeMask::All);
            sizes.append(0);
        }
        for (int i = 0; i < rowWidth && i < cells.size(); ++i) {
            const Cell& c = cells[i];
            if (c.isEmpty())
                continue;
            if (masks[i])
                masks[i] &= CellTypeMask(c, format);
            if (c.kind == Cell::Kind::String || c.kind == Cell::Kind::Token || c.kind == Cell::Kind::Utf8)
                sizes[i] = std::max(sizes[i], int(c.textLength()));
        }
        return true;
    });

    Layout l;
    l.format = format;
    if (spool && !spool->full())
        l.spool = spool;
    l.firstColumn = declared.isEmpty() && trim && minColumn != INT_MAX ? minColumn : 0;
    l.headerIndex = headerIndex;
    l.firstIndex = header ? headerIndex + 1 : (trim && firstUsed >= 0 ? firstUsed : 0);
    l.lastIndex = lastUsed;
    if (header && firstUsed < 0)
        l.firstIndex = 0;
    const int count = std::max(0, width - l.firstColumn);

    QStringList names;
    if (!declared.isEmpty()) {
        for (const DeclaredColumn& c : declared)
            names.append(c.name);
    } else {
        const QStringList overrides = m_source->columnNameOverrides(table);
        for (int i = 0; i < count; ++i) {
            const int abs = l.firstColumn + i;
            QString name;
            if (abs < overrides.size() && !overrides[abs].isEmpty())
                name = overrides[abs];
            else if (header && abs < headerCells.size())
                name = CellText(headerCells[abs]);
            names.append(name);
        }
        if (names.isEmpty())
            names.append(QString());
        names = UniqueColumnNames(names);
    }
    for (int i = 0; i < names.size(); ++i) {
        const int abs = l.firstColumn + i;
        ColumnInfo c;
        c.name = names[i];
        int mask = abs < masks.size() ? masks[abs] : TypeMask::All;
        if (abs >= masks.size() && abs < maskOverrides.size() && maskOverrides[abs] >= 0)
            mask = maskOverrides[abs];
        c.type = TypeFromMask(mask);
        if (!declared.isEmpty() && mask == declared[i].mask && mask != TypeMask::None &&
            mask != TypeMask::All)
            c.type = TypeFromMask(mask);
        const int observed = abs < sizes.size() ? sizes[abs] : 0;
        c.size = c.type == ColumnType::Text ? std::max(1, observed) : (c.type == ColumnType::Boolean ? 1 : 8);
        if (c.type == ColumnType::Text && i < declared.size())
            c.size = std::max({1, declared[i].size, observed});
        l.columns.append(c);
    }
    return l;
}

bool SourceReader::columns(const QString& name, QList<ColumnInfo>* out) {
    return onTable(name, [&](const QString& table) { *out = layout(table).columns; });
}

qint64 SourceReader::rowCount(const QString& name) {
    const auto it = m_layouts.constFind(m_source->resolveTable(name));
    if (it == m_layouts.constEnd())
        return -1;
    return std::max<qint64>(0, it->lastIndex - it->firstIndex + 1);
}

bool SourceReader::readRows(const QString& name, const RowSink& sink) {
    return onTable(name, [&](const QString& table) {
        const Layout l = layout(table);
        // Kept rows are replayed once, then let go.
        const std::shared_ptr<CellSpool> spool = std::exchange(m_layouts[table].spool, nullptr);
        const TokenFormat& format = l.format;
        const qsizetype n = l.columns.size();
        QVariantList row;
        row.resize(n);
        QVariantList emptyRow(n);
        qint64 next = l.firstIndex;
        bool go = true;
        const CellRowSink convert = [&](qint64 index, const QList<Cell>& cells) {
            if (index < l.firstIndex)
                return true;
            if (index > l.lastIndex)
                return false;
            for (; next < index && go; ++next)
                go = sink(emptyRow);
            if (!go)
                return false;
            for (qsizetype i = 0; i < n; ++i) {
                const qsizetype abs = l.firstColumn + i;
                row[i] = abs < cells.size() ? ConvertCell(cells[abs], l.columns[i].type, format) : QVariant();
            }
            next = index + 1;
            go = sink(row);
            return go;
        };
        if (spool)
            spool->replay(convert);
        else
            m_source->scan(table, convert);
    });
}

} // namespace tp::db::readers
