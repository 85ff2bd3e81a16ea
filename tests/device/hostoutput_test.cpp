#include "device/hostoutput.h"

#include <QByteArray>
#include <cerrno>
#include <gtest/gtest.h>

using namespace cdesk::device;

namespace {

// A host that takes `first` bytes, then is full for `fullFor` attempts, then takes everything.
// Even a writer that retried at once would finish, with its retries counted.
struct StalledHost {
    qsizetype first = 0;
    int fullFor = 1000;
    QByteArray taken;

    HostOutput::WriteCall call() {
        return [this](int, const char* data, size_t size) -> ssize_t {
            if (first > 0) {
                const auto n = std::min<qsizetype>(first, static_cast<qsizetype>(size));
                first -= n;
                taken.append(data, n);
                return n;
            }
            if (fullFor > 0) {
                --fullFor;
                errno = EAGAIN;
                return -1;
            }
            taken.append(data, static_cast<qsizetype>(size));
            return static_cast<ssize_t>(size);
        };
    }
};

// A host that stops reading costs one failed write per flush, never a loop of them.
TEST(HostOutputTest, FullHostCostsOneAttemptPerFlush) {
    StalledHost host;
    host.first = 4;
    HostOutput output(host.call());
    output.append(QByteArray::fromHex("00010203040506070809"));
    EXPECT_FALSE(output.flush(7));
    EXPECT_EQ(output.writeAttempts(), 2); // four bytes taken, then one "would block"
    EXPECT_EQ(output.pendingBytes(), 6);
    // Flushing again while the host is still full is one more attempt.
    EXPECT_FALSE(output.flush(7));
    EXPECT_EQ(output.writeAttempts(), 3);

    // The host reads again: the rest goes out in order, after what came first.
    host.fullFor = 0;
    output.append(QByteArray::fromHex("0A"));
    EXPECT_TRUE(output.flush(7));
    EXPECT_FALSE(output.pending());
    EXPECT_EQ(host.taken, QByteArray::fromHex("000102030405060708090A"));
}

TEST(HostOutputTest, BrokenHostDropsWhatIsPending) {
    int attempts = 0;
    HostOutput output([&attempts](int, const char*, size_t) -> ssize_t {
        ++attempts;
        errno = EPIPE;
        return -1;
    });
    output.append(QByteArray("abc"));
    EXPECT_TRUE(output.flush(7));
    EXPECT_FALSE(output.pending());
    EXPECT_EQ(attempts, 1);
}

} // namespace
