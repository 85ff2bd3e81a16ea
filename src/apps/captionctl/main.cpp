/*
 * Starts the program by passing argc and argv to runCaptionCtl and returning its exit code.
 */
#include "cli.h"

int main(int argc, char** argv) {
    return cdesk::runCaptionCtl(argc, argv);
}
