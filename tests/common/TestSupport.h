#pragma once
// Helpers shared by the tests: the real-data fixture folder and small file utilities.

#include <QByteArray>
#include <QString>

namespace tp::test {

// The folder of real data files made by other programs, or an empty text when it is absent
// (TALLYPORT_REAL_FIXTURES overrides the default beside the project).
QString RealFixturesDir();

// The project's source folder.
QString SourceDir();

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);

} // namespace tp::test

// Skips the current test with a message when the real-data fixtures are absent.
#define TP_REQUIRE_REAL_FIXTURES()                                                                           \
    do {                                                                                                     \
        if (::tp::test::RealFixturesDir().isEmpty())                                                         \
            GTEST_SKIP() << "real-data fixtures not found (../shared/fixtures/real); skipped";               \
    } while (false)

#include <QStringList>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
    *os << '}';
}
