#pragma once

#include <QByteArray>
#include <QString>

namespace cdesk::test {

// The master side of a pseudo-terminal, played by a test; the program under test opens `slave`.
// A raw slave descriptor stays open, so the master never sees a hang-up between runs.
class TestPty {
public:
    TestPty();
    ~TestPty();
    TestPty(const TestPty&) = delete;
    TestPty& operator=(const TestPty&) = delete;

    bool valid() const { return !m_slave.isEmpty(); }
    const QString& slave() const { return m_slave; }

    // True once a byte waits on the master, within ms.
    bool readable(int ms) const;
    // Appends what arrives until the line has been quiet for quietMs.
    void readInto(QByteArray& bytes, int quietMs) const;
    QByteArray drain(int quietMs = 200) const;
    // Writes bytes as the device would, in one write.
    bool answer(const QByteArray& bytes) const;

private:
    int m_master = -1;
    int m_keeper = -1;
    QString m_slave;
};

} // namespace cdesk::test
