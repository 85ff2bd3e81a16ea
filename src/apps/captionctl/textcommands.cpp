#include "cli.h"

namespace cdesk {

QList<CommandSpec> textCommands() {
    return {};
}

} // namespace cdesk
