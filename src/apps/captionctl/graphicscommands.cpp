/*
 * Supplies the graphics command entries, which is an empty list.
 */
#include "cli.h"

namespace cdesk {

QList<CommandSpec> graphicsCommands() {
    return {};
}

} // namespace cdesk
