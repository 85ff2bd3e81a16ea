/*
 * Pairs a device's read-back status report with the report the expected display computes for the
 * same address. compareStatusLines aligns the two line lists by caption using a
 * longest-common-subsequence table, so lines one report lacks stand opposite an empty string
 * instead of shifting every later pair. checkExpectedStatus reads the device first and builds the
 * expected lines only when that read was Sent. ExpectedCheck then counts the differing pairs and
 * words the summary.
 */
#include "maintenance/expectedcheck.h"

#include "expected/expecteddisplay.h"
#include "maintenance/statusreport.h"

#include <vector>

namespace cdesk {

namespace {

// What a line reports on: its caption, or the whole line when it has none (the title, an empty
// line).
QString captionOf(const QString& line) {
    // The full-width colon is searched, and the caption keeps it: "地址：3" gives "地址：". A line with
    // no colon, an empty one included, is its own caption, so two empty lines match.
    const qsizetype colon = line.indexOf(u'：');
    return colon < 0 ? line : line.left(colon + 1);
}

} // namespace

QList<ComparedLine> compareStatusLines(const QStringList& readBack, const QStringList& expected) {
    // The longest run of captions both reports share, in order; the rest stands alone.
    const qsizetype n = readBack.size();
    const qsizetype m = expected.size();
    std::vector<std::vector<int>> common(static_cast<size_t>(n + 1),
                                         std::vector<int>(static_cast<size_t>(m + 1)));
    // common[i][j] is the longest shared caption run of readBack[i..] and expected[j..]. The extra
    // row and column stay zero, so the lookups at i+1 and j+1 never leave the table.
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j) {
            const auto ui = static_cast<size_t>(i);
            const auto uj = static_cast<size_t>(j);
            common[ui][uj] = captionOf(readBack[i]) == captionOf(expected[j])
                                 ? common[ui + 1][uj + 1] + 1
                                 : std::max(common[ui + 1][uj], common[ui][uj + 1]);
        }
    }
    QList<ComparedLine> lines;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n || j < m) {
        const auto ui = static_cast<size_t>(i);
        const auto uj = static_cast<size_t>(j);
        if (i < n && j < m && captionOf(readBack[i]) == captionOf(expected[j])) {
            lines.append({readBack[i], expected[j], readBack[i] != expected[j]});
            ++i;
            ++j;
        } else if (j >= m || (i < n && common[ui + 1][uj] >= common[ui][uj + 1])) {
            lines.append({readBack[i], QString(), true});
            ++i;
        } else {
            lines.append({QString(), expected[j], true});
            ++j;
        }
    }
    return lines;
}

// Unpaired lines always count. Paired lines count only when their full text, not just the caption,
// differs.
int ExpectedCheck::differences() const {
    int count = 0;
    for (const ComparedLine& line : lines)
        count += line.differs ? 1 : 0;
    return count;
}

QString ExpectedCheck::summary() const {
    const int count = differences();
    return count == 0 ? QStringLiteral("设备读回与预计一致")
                      : QStringLiteral("有%1项不一致（标有“%2”）").arg(count).arg(kDiffersMark);
}

// Outcome and address are copied before the check, so a refused or cancelled read still reports
// both with no lines.
ExpectedCheck checkExpectedStatus(DeviceContext& ctx, ExpectedDisplay& model, quint8 address) {
    ExpectedCheck check;
    const StatusReport report = scrollStatusReport(ctx, address);
    check.outcome = report.outcome;
    check.address = report.address;
    if (report.outcome != SendOutcome::Sent)
        return check;
    const QByteArray answer = model.scrollStatusAnswer(address);
    const QStringList expected =
        scrollStatusLines(report.addressText, answer.left(protocol::status::kScrollHeadBytes),
                          answer.mid(protocol::status::kScrollHeadBytes));
    check.lines = compareStatusLines(report.lines, expected);
    return check;
}

} // namespace cdesk
