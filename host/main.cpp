/*
 * Hands the program's arguments to pelvoraMain and returns its result.
 */
#include "programentry.h"

int main(int argc, char** argv) {
    return pelvoraMain(argc, argv);
}
