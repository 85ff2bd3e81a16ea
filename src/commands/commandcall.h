#pragma once

#include "commandargs.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QTextStream>

namespace cdesk {

struct AddressRow;
struct DeviceContext;
class Station;

// What a command gets: the line's station and device context, its checked arguments, and where
// it prints: stdout and stderr on the command line, the job's record in the line service.
struct CommandCall {
    Station& station;
    DeviceContext& ctx;
    const CommandArgs& args;
    QTextStream& out; // what the command prints as its result
    QTextStream& err; // progress beside the operator's messages
    const TextSource& input;
};

// The addresses of the ticked rows of the address book, in list order; after "地址簿中没有打勾的设备"
// when there are none.
QList<int> tickedAddresses(CommandCall& call);
// The same, without a word when there are none.
QList<int> checkedAddresses(const QList<AddressRow>& rows);
// Addresses as a JSON array of numbers, and as text for a summary line ("3、7、9").
QJsonArray addressArray(const QList<int>& addresses);
QString addressText(const QList<int>& addresses);

} // namespace cdesk
